// Text into every parser. An input is one byte that chooses the type, then the text.
//
// A text is either refused with a RangeException or gives something that prints and reads back.
#include <random>

#include "Nat/Nat.h"
#include "Registry.h"
#include "Vesk/runtime/Dir.h"

namespace Fuzz {
namespace {

using Op = GenericIf::AttributeOp;

/// A type that has a text form, and one such text.
struct Parser {
  VeskType const* type;
  String8 sample;
};

/// The tree in which references are looked up. Returns its deepest entity.
Ptr<Entity> plantTree() {
  auto const config = Ip::Nat::configFactory("nat");
  Dir::root().entityIs(config);
  config->poolConfigIs("a/'b", 24);
  return config->intfConfigIs("Ethernet1/1")->twiceNatIs(3);
}

std::vector<Parser> const& parsers() {
  static auto const all = [] {
    String8 const reference = strepOf(plantTree());
    std::vector<Parser> found;
    for (VeskType const* const type : allTypes()) {
      try {
        found.push_back(
            {type, type->isEntity() ? reference : type->genericIf(nullptr, true)->strRep()});
      } catch (OpNotSupportedException const&) {
        // The result of a function, which is never read from a text.
      }
    }
    return found;
  }();
  return all;
}

void checkReadsBack(VeskType const& type, Ptr<GenericIf> const& value) {
  // The text of a collection does not say what it holds.
  if (type.isValue() && !attributesOf(type, Flags::collection).empty()) return;
  String8 const text = value->strRep();
  Ptr<GenericIf> const again = type.genericIf(text, true);
  if (again->strRep() != text) fail(text + " reads back as " + again->strRep());

  bool const compares = !type.isEntity() && !type.isEnumType() && !type.valAttr();
  if (!compares || text.view().find("nan") != std::string_view::npos) return;
  if (!value->attributeOp({GenericIf::wholeValueId, Op::equal}, again, nullptr)->as<bool>()) {
    fail(text + " reads back as another value");
  }
}

void parse(VeskType const& type, String8 const& text) {
  Ptr<GenericIf> value;
  try {
    value = type.genericIf(text, true);
  } catch (RangeException const&) {
    return;
  }
  checkReadsBack(type, value);
}

}  // namespace
}  // namespace Fuzz

using namespace Fuzz;

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  if (size == 0) return 0;
  parse(*parsers()[data[0] % parsers().size()].type,
        std::string_view(reinterpret_cast<char const*>(data + 1), size - 1));
  return 0;
}

/// Now and then starts afresh from a type's sample, which stands in for a corpus.
extern "C" std::size_t LLVMFuzzerCustomMutator(U8* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  std::minstd_rand random(seed);
  if (random() % 100 != 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::size_t const index = random() % parsers().size();
  data[0] = static_cast<U8>(index);
  return 1 + parsers()[index].sample.view().copy(reinterpret_cast<char*>(data + 1), maxSize - 1);
}
