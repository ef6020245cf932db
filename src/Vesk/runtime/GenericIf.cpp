/*
 * Gives reflection adapters the behaviour they share, leaving what depends on the reflected type
 * to virtual methods. Access by name turns the name into an id and hands an AttributeOp to
 * attributeOp(), whose version here only refuses. Observers link themselves into the adapter's
 * list, and onAttribute() calls them in turn. The iterator methods act on the cursor inside the
 * iterator they are given, so a walk's position lives there and not in the adapter.
 */
#include "Vesk/runtime/GenericIf.h"

#include "Vesk/runtime/VeskType.h"

namespace Vesk {

using Iterator = GenericIf::AttributeIteratorConst;

void* GenericIf::addressAs(VeskType const* type) const { return voidPtrIs(type); }

// Goes from the type up through its bases and takes the first match, so an attribute of a derived
// type hides a base's of the same name.
AttributeId GenericIf::attributeId(String8 name) const {
  // A type that was loaded while the registry was inactive lacks even its bases' attributes.
  for (VeskType const* owner = type(); owner; owner = owner->baseType()) {
    if (Ptr<VeskAttr> const attribute = owner->attrScope()->attr(name)) return attribute->id();
  }
  throwUnknownAttrException(name.charPtr());
}

String8 GenericIf::attributeString(AttributeId id) const {
  if (VeskAttr const* attribute = type()->attribute(id)) return attribute->name();
  throwUnknownAttrException(type()->name().charPtr());
}

void GenericIf::refuseChangeIfReadOnly(AttributeOp const& request) const {
  // Modifying ids run from 128 to 255: set (128) and del (129) are refused, while get (0) and
  // equal (256) pass.
  if (readOnly_ && request.isModifying()) refuseChange();
}

void GenericIf::refuseChange() { throwConstException("attempting to modify a const instance"); }

Ptr<GenericIf> GenericIf::attributeOp(AttributeOp const& request, Ptr<GenericIf const> const&,
                                      Ptr<GenericIf> const&) {
  refuseChangeIfReadOnly(request);
  AttributeId const id = request.attributeId();
  // Id 0 has no attribute to look up, so the type's name stands in. For another id
  // attributeString() may throw first, and an unknown attribute is then reported as such.
  String8 const subject = id == wholeValueId ? String8(type()->name()) : attributeString(id);
  throwOpNotSupportedException(subject.charPtr(), request.opId());
}

Ptr<GenericIf> GenericIf::attribute(String8 const& name, Ptr<GenericIf const> const& index) {
  return attributeOp({attributeId(name), AttributeOp::get}, index, nullptr);
}

Ptr<GenericIf> GenericIf::attributeIs(String8 const& name, Ptr<GenericIf> const& value) {
  // The name is resolved first, so on a read-only adapter an unknown name still gives
  // UnknownAttrException, not ConstException.
  return attributeOp({attributeId(name), AttributeOp::set}, nullptr, value);
}

void GenericIf::attributeIs(String8 const& name, Ptr<GenericIf const> const& key,
                            Ptr<GenericIf> const& value) {
  attributeOp({attributeId(name), AttributeOp::set}, key, value);
}

GenericIf::Observer::Observer(ValidPtr<GenericIf> const& adapter, Callback callback)
    : adapter_(adapter), callback_(std::move(callback)) {
  adapter_->observers_.pushBack(this);
}

// Runs before adapter_ is released, so the list is still there to be unlinked from.
GenericIf::Observer::~Observer() { adapter_->observers_.remove(this); }

Ptr<GenericIf::Observer> GenericIf::observe(Callback callback) {
  return makePtr<Observer>(this, std::move(callback));
}

void GenericIf::onAttribute(AttributeId id) { onAttribute(id, nullptr); }

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) {
  std::exception_ptr failure;
  for (SnapshotIterator<ListRaw<Observer>> observer(observers_); observer; observer.advance()) {
    try {
      observer->callback_(id, key);
    } catch (...) {
      // If the second and third of three observers throw, all three are called and the second's
      // exception leaves here.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void GenericIf::throwNoCollection(AttributeId id) const {
  String8 const name = attributeString(id);
  throw OpNotSupportedException(name + " is not a collection", name);
}

Iterator GenericIf::attributeIteratorConst(AttributeId id) const { throwNoCollection(id); }

Iterator GenericIf::attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const&) const {
  throwNoCollection(id);
}

Iterator GenericIf::attributeIterator(AttributeId id) { return attributeIteratorConst(id); }

Iterator GenericIf::attributeIteratorKey(AttributeId id, Ptr<GenericIf const> const& key) {
  return attributeIteratorKeyConst(id, key);
}

bool GenericIf::attributeIterator_nonNull(Iterator const& iterator) const {
  return static_cast<bool>(iterator);
}

Ptr<GenericIf const> GenericIf::attributeIterator_iterKey(Iterator const& iterator) const {
  return iterator.key();
}

// Whether the object is read-only depends on the adapter held by the iterator, not on this one.
Ptr<GenericIf> GenericIf::attributeIterator_iterObj(Iterator const& iterator) {
  return iterator.object();
}

Ptr<GenericIf const> GenericIf::attributeIterator_iterObj(Iterator const& iterator) const {
  return iterator.object();
}

Ptr<GenericIf> GenericIf::attributeIterator_iterInc(Iterator const& iterator) const {
  // The cursor is mutable, so the caller's const iterator moves. The check is needed because
  // advance() requires a member.
  if (iterator) iterator.cursor_->advance();
  return nullptr;
}

Iterator GenericIf::attributeIterator_iterClone(Iterator const& iterator) const { return iterator; }

Ptr<GenericIf> GenericIf::attributeIterator_iterDel(Iterator const& iterator) const {
  // Without a cursor the iterator tests false, so later steps do nothing and its key and object
  // are null.
  iterator.cursor_.reset();
  return nullptr;
}

void GenericIf::throwTypeException(char const* subject) {
  throw TypeException(format("missing or mistyped argument: %s", subject), subject);
}

void GenericIf::throwBadIndexAttrException(char const* attribute) {
  throw BadIndexAttrException(format("unexpected index: %s", attribute), attribute);
}

void GenericIf::throwUnknownArgException(char const* subject) {
  throw UnknownArgException(format("too many arguments: %s", subject), subject);
}

void GenericIf::throwUnknownAttrException(char const* subject) {
  throw UnknownAttrException(format("unknown attribute: %s", subject), subject);
}

void GenericIf::throwOpNotSupportedException(char const* subject, S32 opId, bool) {
  throw OpNotSupportedException(format("operation %d not supported: %s", opId, subject), subject);
}

void GenericIf::throwConstException(char const* text) { throw ConstException(text, text); }

}  // namespace Vesk
