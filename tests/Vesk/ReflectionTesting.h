// What the tests of reflection share: an adapter's refusals, reports and walks as text.
#pragma once

#include "Vesk/ValueTesting.h"

namespace Vesk::Testing {

/// The subject of the Error with which the adapter refuses an operation.
template <class Error>
std::string refusal(Ptr<GenericIf> const& adapter, AttributeId id, S32 op,
                    Ptr<GenericIf> const& index = nullptr, Ptr<GenericIf> const& value = nullptr) {
  return errorOf<Error>([&] { call(adapter, id, op, index, value); });
}

/// The keys from the iterator on, each followed by a blank.
inline std::string keysFrom(GenericIf::AttributeIteratorConst at) {
  std::string keys;
  for (; at; ++at) keys += at.key()->strRep().stdString() + " ";
  return keys;
}

/// Notes what an adapter reports: "258 " for an attribute, "259[key] " for a member.
class Reports {
 public:
  explicit Reports(Ptr<GenericIf> const& adapter)
      : observer_(adapter->observe([this](AttributeId id, Ptr<GenericIf const> const& key) {
          text_ += std::to_string(id) + (key ? "[" + key->strRep().stdString() + "] " : " ");
          lastKey = key;
        })) {}

  /// What has been reported since the last call.
  std::string take() { return std::exchange(text_, {}); }

  Ptr<GenericIf const> lastKey;

 private:
  std::string text_;
  Ptr<GenericIf::Observer> observer_;
};

}  // namespace Vesk::Testing
