/*
 * Lets reflection call a table's control operations by name or id. ControlType wraps a
 * CollectionControl in a ControlAdapter; the adapter looks for the requested operation among those
 * that ControlOperations declares, runs it on the table through a short-lived ControlOperations,
 * and leaves anything else to GenericIf. The read-only mark travels from the adapter into that
 * object, where operations that go through changeable() are refused.
 */
#include "VeskMerla/runtime/CollectionControl.h"

#include "Vesk/model/EntityReflection.h"

namespace VeskMerla {

using namespace Vesk;
using Merla::ControlBase;

/// The operations in reflection's own types, declared as an entity's functions are.
class ControlOperations {
 public:
  using VeskSelf = ControlOperations;
  static constexpr AttributeId firstAttributeId = 2;

  ControlOperations(ControlBase& table, bool readOnly) : table_(table), readOnly_(readOnly) {}

  // The mode comes as a number because the arguments are limited to builtins; it becomes a
  // MerlaType only here.
  void init(U32 mode, bool localMem, U32 size) {
    changeable().init(Merla::MerlaType{mode}, localMem, size);
  }
  void cleanup() { changeable().cleanup(); }
  String8 rootPath() { return table_.rootPath(); }
  String8 merlaName() { return table_.merlaName(); }
  bool validate() { return changeable().validate(); }
  bool validateFiles() { return changeable().validateFiles(); }
  U32 mountStatus() { return table_.mountStatus(); }
  U64 sequence() { return table_.sequence(); }
  U32 fenixId() { return table_.fenixId(); }
  String8 owner() { return table_.owner(); }
  void controlDetach() { changeable().controlDetach(); }
  U32 maxSize() { return table_.maxSize(); }
  U32 capacity() { return table_.capacity(); }
  void notifying(bool on) { table_.notifying(on); }
  void yieldTimeIs(Seconds const& seconds) { table_.yieldTimeIs(seconds); }
  void sampleIs(U32 slots) { table_.sampleIs(slots); }

  VESK_FUNCTION(2, init, "mode", "localMem", "size")
  VESK_FUNCTION(3, cleanup)
  VESK_FUNCTION(4, rootPath)
  VESK_FUNCTION(5, merlaName)
  VESK_FUNCTION(6, validate)
  VESK_FUNCTION(7, validateFiles)
  VESK_FUNCTION(8, mountStatus)
  VESK_FUNCTION(9, sequence)
  VESK_FUNCTION(10, fenixId)
  VESK_FUNCTION(11, owner)
  VESK_FUNCTION(12, controlDetach)
  VESK_FUNCTION(13, maxSize)
  VESK_FUNCTION(14, capacity)
  VESK_FUNCTION(15, notifying, "on")
  VESK_FUNCTION(16, yieldTimeIs, "seconds")
  VESK_FUNCTION(17, sampleIs, "slots")

 private:
  // An operation that takes the table from here instead of from table_ is refused on a read-only
  // adapter before it reaches the table.
  ControlBase& changeable() const {
    if (readOnly_) GenericIf::refuseChange();
    return table_;
  }

  ControlBase& table_;
  bool readOnly_;
};

namespace {

class ControlAdapter final : public GenericIf {
 public:
  ControlAdapter(CollectionControl control, bool readOnly)
      : GenericIf(readOnly), control_(std::move(control)) {}

  VeskType* type() const override { return CollectionControl::_fwkType(); }
  // The pointer leads into this adapter and holds only while the adapter lives. control_ is
  // mutable so that this const method can hand it out.
  void* voidPtrIs(Ptr<VeskType const> const& wanted) const override {
    if (wanted != type()) throwTypeException(CollectionControl::veskShortName);
    return &control_;
  }
  String8 strRep() const override { return strepOf(String8(control_->merlaName())); }
  // The clone leads to the same table and holds its own reference to the owner; the table itself
  // is not copied.
  Ptr<GenericIf> clone() override { return makePtr<ControlAdapter>(control_, readOnly()); }

  AttributeId attributeId(String8 name) const override {
    auto const id = findId(ownAttributesOf<ControlOperations>(), name);
    return id ? *id : GenericIf::attributeId(std::move(name));
  }
  String8 attributeString(AttributeId id) const override {
    char const* const name = findName(ownAttributesOf<ControlOperations>(), id);
    return name != nullptr ? name : GenericIf::attributeString(id);
  }
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override {
    refuseChangeIfReadOnly(op);
    ControlOperations operations(*control_, readOnly());
    AttributeRequest const request{op.opId(), index.ptr(), value.ptr(), readOnly()};
    Ptr<GenericIf> result;
    // The flag, not the result, decides on the fallback, so a known operation that yields null is
    // not passed on to GenericIf.
    bool const known = withAttribute<ControlOperations>(
        op.attributeId(), [&]<class A>(A) { result = functionOp<A>(operations, request); });
    return known ? result : GenericIf::attributeOp(op, index, value);
  }

 private:
  mutable CollectionControl control_;
};

class ControlType final : public VeskType {
 public:
  using VeskType::genericIf;
  using VeskType::VeskType;

  Ptr<GenericIf> genericIf(void const* control, bool readOnly) const override {
    // A CollectionControl has no default value, since it must refer to a table, so null is refused
    // here.
    if (control == nullptr) throwCannotBeMadeFrom("nothing");
    return makePtr<ControlAdapter>(*static_cast<CollectionControl const*>(control), readOnly);
  }
};

// Runs when the library is loaded, so the type can be found by name before anyone has used it.
[[gnu::constructor]] void loadCollectionControl() { createDescriptors<CollectionControl>(); }

}  // namespace

VeskType* CollectionControl::_fwkType() {
  return platformDescriptor<CollectionControl, ControlType>();
}

}  // namespace VeskMerla
