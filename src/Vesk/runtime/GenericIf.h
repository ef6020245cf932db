// Reflection: the interface through which a value or an entity is used without knowing its type.
#pragma once

#include <functional>
#include <memory>

#include "Vesk/ListRaw.h"
#include "Vesk/runtime/Notifiee.h"
#include "Vesk/runtime/ReflectionException.h"
#include "Vesk/runtime/TypeOf.h"

namespace Vesk {

/// A reflection adapter. Arguments and results are adapters too; a result that is a value holds
/// a copy, and is read-only when the adapter that gave it is.
///
///   Ptr<GenericIf> const view = reflect(config);
///   auto const observer = view->observe([](AttributeId id, Ptr<GenericIf const> const& key) {});
///   view->attributeIs("connLimit", reflect(100U));
///   U32 const limit = view->attribute("connLimit")->as<U32>();
class GenericIf : public PtrInterface::Notifiee {
 public:
  class List;
  class List_;
  class Cursor;
  class AttributeIteratorConst;
  class Observer;

  /// Hears of a change. `key` is null unless the change is that of one member of a collection.
  using Callback = std::function<void(AttributeId id, Ptr<GenericIf const> const& key)>;

  /// What to do, and to which attribute.
  class AttributeOp {
   public:
    enum OpId : S32 {
      get = 0,
      count = 1,
      changeCount = 2,
      contains = 3,
      set = 128,
      del = 129,
      lastModifying = 255,
      // On a value as a whole; the index is the other operand.
      equal = 256,
      notEqual = 257,
      greater = 258,
      less = 259,
      greaterOrEqual = 260,
      lessOrEqual = 261,
      isDefault = 262,
      add = 267,
    };

    AttributeOp(AttributeId attributeId, S32 opId)
        : attributeId_(attributeId), opId_(static_cast<OpId>(opId)) {}
    AttributeId attributeId() const { return attributeId_; }
    OpId opId() const { return opId_; }
    bool isModifying() const { return opId_ >= set && opId_ <= lastModifying; }

   private:
    AttributeId attributeId_;
    OpId opId_;
  };

  /// The attribute id that stands for a value as a whole.
  static constexpr AttributeId wholeValueId = 0;

  bool readOnly() const { return readOnly_; }
  virtual VeskType* type() const = 0;
  /// The address of what is reflected; a TypeException unless that is a `type`.
  virtual void* voidPtrIs(Ptr<VeskType const> const& type) const = 0;
  virtual String8 strRep() const = 0;
  virtual Ptr<GenericIf> clone() = 0;
  Ptr<GenericIf const> clone() const { return const_cast<GenericIf*>(this)->clone(); }

  /// What is reflected, for as long as the adapter lives; a TypeException unless that is a T.
  /// An entity may also be asked for as a Ptr, which is null when the adapter is over none.
  template <class T>
  decltype(auto) as() const {
    if constexpr (isPtr<T>) {
      return T(static_cast<typename T::element_type*>(addressAs(typeOf<T>())));
    } else {
      return valid(static_cast<T const*>(addressAs(typeOf<T>())));
    }
  }

  /// These two know the attributes that were declared to the type's descriptor; any other is an
  /// UnknownAttrException.
  virtual AttributeId attributeId(String8 name) const;
  virtual String8 attributeString(AttributeId id) const;

  /// Here, the refusal of whatever a derived adapter does not answer.
  virtual Ptr<GenericIf> attributeOp(AttributeOp const& request, Ptr<GenericIf const> const& index,
                                     Ptr<GenericIf> const& value);

  // The commonest operations, by the attribute's name.

  /// Reads an attribute, looks a key up in a collection, or calls a function with a list.
  Ptr<GenericIf> attribute(String8 const& name, Ptr<GenericIf const> const& index = nullptr);
  /// Sets an attribute, enters a member that holds its own key, or makes a child from a list.
  Ptr<GenericIf> attributeIs(String8 const& name, Ptr<GenericIf> const& value);
  /// Sets the value of a key in a map.
  void attributeIs(String8 const& name, Ptr<GenericIf const> const& key,
                   Ptr<GenericIf> const& value);

  /// Has `callback` called for each change of the reflected entity, whoever makes it, for as long
  /// as the result is held. After isDeferredIs(true) the calls come from the event loop, where
  /// several changes of a collection count as one without a key, and changes of several
  /// attributes as one of every attribute that is no collection.
  [[nodiscard]] Ptr<Observer> observe(Callback callback);
  /// Tell the observers. All are told even if one fails; the first failure is then passed on.
  void onAttribute(AttributeId id) override;
  void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);

  /// Starts a walk of a collection at its first member, or at a key.
  virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
  virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                           Ptr<GenericIf const> const& key) const;
  AttributeIteratorConst attributeIterator(AttributeId id);
  AttributeIteratorConst attributeIteratorKey(AttributeId id, Ptr<GenericIf const> const& key);

  // The steps of a walk. At the end there is no key and no object, and a step does nothing.
  bool attributeIterator_nonNull(AttributeIteratorConst const& iterator) const;
  /// Always read-only.
  Ptr<GenericIf const> attributeIterator_iterKey(AttributeIteratorConst const& iterator) const;
  Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst const& iterator);
  Ptr<GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& iterator) const;
  Ptr<GenericIf> attributeIterator_iterInc(AttributeIteratorConst const& iterator) const;
  AttributeIteratorConst attributeIterator_iterClone(AttributeIteratorConst const& iterator) const;
  /// Ends the walk early; the iterator's destructor does the same.
  Ptr<GenericIf> attributeIterator_iterDel(AttributeIteratorConst const& iterator) const;

  [[noreturn]] static void throwTypeException(char const* subject);
  [[noreturn]] static void throwBadIndexAttrException(char const* attribute);
  [[noreturn]] static void throwUnknownArgException(char const* subject);
  [[noreturn]] static void throwUnknownAttrException(char const* subject);
  [[noreturn]] static void throwOpNotSupportedException(char const* subject, S32 opId,
                                                        bool = false);
  [[noreturn]] static void throwConstException(char const* text);
  /// The ConstException of a read-only adapter.
  [[noreturn]] static void refuseChange();

 protected:
  explicit GenericIf(bool readOnly) : readOnly_(readOnly) {}

  bool hasObservers() const { return !observers_.empty(); }
  /// The first step of attributeOp(), whatever the attribute.
  void refuseChangeIfReadOnly(AttributeOp const& request) const;

 private:
  void* addressAs(VeskType const* type) const;
  [[noreturn]] void throwNoCollection(AttributeId id) const;

  bool readOnly_;
  ListRaw<Observer> observers_;
};

/// A callback on an adapter's list. It holds the adapter, and so the entity.
class GenericIf::Observer final : public PtrInterface, public ListRawLink {
 public:
  Observer(ValidPtr<GenericIf> const& adapter, Callback callback);

  Ptr<GenericIf> const& notifier() const { return adapter_; }

 private:
  friend GenericIf;
  ~Observer() override;

  Ptr<GenericIf> adapter_;
  Callback callback_;
};

/// A place in one collection. It keeps its member alive, and survives changes to the collection.
class GenericIf::Cursor {
 public:
  virtual ~Cursor() = default;
  virtual std::unique_ptr<Cursor> clone() const = 0;
  virtual bool hasMember() const = 0;
  // These three need a member.
  virtual Ptr<GenericIf> key() const = 0;
  virtual Ptr<GenericIf> object(bool readOnly) const = 0;
  virtual void advance() = 0;
};

/// A walk of a collection attribute. It keeps the adapter, and so the collection, alive.
class GenericIf::AttributeIteratorConst {
 public:
  /// Without a cursor the walk is at its end.
  AttributeIteratorConst(Ptr<GenericIf const> adapter, AttributeId id,
                         std::unique_ptr<Cursor> cursor)
      : adapter_(std::move(adapter)), id_(id), cursor_(std::move(cursor)) {}
  AttributeIteratorConst(AttributeIteratorConst const& other)
      : AttributeIteratorConst(other.adapter_, other.id_,
                               other.cursor_ ? other.cursor_->clone() : nullptr) {}
  AttributeIteratorConst(AttributeIteratorConst&&) = default;
  AttributeIteratorConst& operator=(AttributeIteratorConst other) {
    std::swap(adapter_, other.adapter_);
    std::swap(id_, other.id_);
    std::swap(cursor_, other.cursor_);
    return *this;
  }

  AttributeId attributeId() const { return id_; }
  explicit operator bool() const { return cursor_ && cursor_->hasMember(); }
  Ptr<GenericIf const> key() const { return *this ? cursor_->key() : nullptr; }
  Ptr<GenericIf> object() const { return *this ? cursor_->object(adapter_->readOnly()) : nullptr; }
  AttributeIteratorConst& operator++() {
    adapter_->attributeIterator_iterInc(*this);
    return *this;
  }

 private:
  friend GenericIf;

  Ptr<GenericIf const> adapter_;
  AttributeId id_;
  mutable std::unique_ptr<Cursor> cursor_;
};

}  // namespace Vesk
