// The reflection adapter of everything that is copied: builtins, enumerations and values.
//
// Its members are in ValueImpl.h, and are instantiated once, where the type is defined.
#pragma once

#include "Vesk/Argument.h"
#include "Vesk/Text.h"
#include "Vesk/runtime/GenericIf.h"
#include "Vesk/runtime/Wire.h"

namespace Vesk {

/// The descriptor of a T.
template <class T>
class ValueType;

/// A box that holds its own copy of a T: a change made through it reaches no other value.
template <class T>
class ValueAdapter final : public GenericIf {
 public:
  ValueAdapter(Argument<T> value, bool readOnly);
  static Ptr<ValueAdapter> GenericIf_Is(Argument<T> value, bool readOnly);
  /// A writable adapter over the value that the arguments construct; none give the default value.
  static Ptr<GenericIf> genericIfListConstructor(Ptr<GenericIf const> const& arguments);

  /// Replaces the value, even that of a read-only adapter.
  ValueAdapter* valIs(Argument<T> value);

  VeskType* type() const override;
  void* voidPtrIs(Ptr<VeskType const> const& type) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override;
  AttributeId attributeId(String8 name) const override;
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override;
  AttributeIteratorConst attributeIteratorConst(AttributeId id) const override;
  AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                   Ptr<GenericIf const> const& key) const override;

 private:
  ~ValueAdapter() override;

  mutable T value_;
};

}  // namespace Vesk
