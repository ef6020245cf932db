// The lines from which an entity type is declared. They only spell names; what the operations do
// is in EntityOf.h, AdapterOf.h and EntityReflection.h.
//
//   class PoolConfig : public Vesk::EntityOf<PoolConfig>, public Vesk::HashMapLink {
//     VESK_ENTITY(Ip::Nat, PoolConfig, .hasFactory = true)
//     VESK_MAP(258, poolRange, PoolRange, PoolRange, bool)
//     VESK_SETTABLE_PARAMETER(259, prefixLen, PrefixLen, Vesk::U32)
//   };
//
// Each line gives the attribute's id, its name, its name with a capital, its types, and last any
// Vesk::Option. The parameters, in id order and after the name, are the constructor's.
#pragma once

#include "Vesk/model/EntityOf.h"

// clang-format off

/// Opens the entity type T of the namespace `Scope`; the further arguments are its EntityOptions.
#define VESK_ENTITY(Scope, T, ...)                                                                 \
 public:                                                                                           \
  static constexpr char const* veskTypeName = #Scope "::" #T;                                      \
  static constexpr char const* veskShortName = #T;                                                 \
  static constexpr Vesk::EntityOptions entityOptions{__VA_ARGS__};                                 \
  static Vesk::VeskType* _fwkType();                                                               \
  template <class... Args, class Self = T> requires Vesk::EntityArguments<Self, Args const&...>    \
  explicit T(Args const&... parameters) { veskConstruct(parameters...); }                          \
  ~T() override { veskDestruct(); }

// What the lines below are made of.

/// Describes `attr`; the further arguments are further members of the description.
#define VESK_DESCRIBE(id_, attr, kind_, options_, V, ...)                                          \
 public:                                                                                           \
  struct attr##Attribute {                                                                         \
    static constexpr Vesk::AttributeId id = id_;                                                   \
    static constexpr char const* name = #attr;                                                     \
    [[maybe_unused]] static constexpr Vesk::AttributeKind kind = Vesk::AttributeKind::kind_;       \
    [[maybe_unused]] static constexpr Vesk::Option options = options_;                             \
    using Value = V;                                                                               \
    __VA_ARGS__                                                                                    \
  };                                                                                               \
  static attr##Attribute attribute(Vesk::Id<id_>);

// Both functions take the entity as `auto`, because these lines are never told the name of the
// class that they expand in. `of` hands out the member itself, const only when the entity is
// const, so a write through it reaches no mutator and no callback; `get` is the read-only form and
// copies nothing, which matters for a whole map. The description may name the private `attr_`
// because it is nested in the class that declares it. A line that uses this must therefore declare
// a member with exactly that name, as VESK_SETTABLE, VESK_COLLECTION, VESK_PARAMETER and
// VESK_CHILD do. VESK_CONSTANT has no member and writes its own `get`.
#define VESK_DESCRIBE_STORAGE(attr)                                                                \
  static auto& of(auto& entity) { return entity.attr##_; }                                         \
  static auto const& get(auto const& entity) { return entity.attr##_; }

/// The callback of an attribute that is no collection, and its dirty bit.
#define VESK_DESCRIBE_CHANGE(attr, Attr)                                                           \
  static void notify(auto& observer) { observer.on##Attr(); }                                      \
  template <class Base> struct Callbacks : Base { virtual void on##Attr() {} };                    \
  template <class Base> struct Forwarders : Base {                                                 \
    void on##Attr() override { this->template forward<attr##Attribute>(); }                        \
  };                                                                                               \
  template <class Base> struct Handlers : Base {                                                   \
    using Base::Base;                                                                              \
    virtual void on##Attr() { this->template handleChange<attr##Attribute>(); }                    \
  };                                                                                               \
  template <class Base> struct DirtyFlags : Base {                                                 \
    using Base::Base;                                                                              \
    bool veskIs##Attr##Dirty() const { return this->template bitOf<attr##Attribute>(); }           \
    void veskIs##Attr##DirtyIs(bool on) { this->template bitOfIs<attr##Attribute>(on); }           \
  };

/// The callbacks of a collection whose description has a Key.
#define VESK_DESCRIBE_KEY_CHANGE(attr, Attr)                                                       \
  static void notify(auto& observer, Key const& key) { observer.on##Attr(key); }                   \
  template <class Base> struct Callbacks : Base {                                                  \
    virtual void on##Attr(Vesk::Argument<Key>) {}                                                  \
    virtual void on##Attr##veskImmediate() {}                                                      \
    virtual void on##Attr() {}                                                                     \
  };                                                                                               \
  template <class Base> struct Forwarders : Base {                                                 \
    void on##Attr(Vesk::Argument<Key> key) override {                                              \
      this->template forward<attr##Attribute>(key);                                                \
    }                                                                                              \
    void on##Attr() override { this->forwardWhole(id); }                                           \
  };                                                                                               \
  template <class Base> struct Handlers : Base {                                                   \
    using Base::Base;                                                                              \
    virtual void on##Attr(Vesk::Argument<Key> key) {                                               \
      this->template handleChange<attr##Attribute>(key);                                           \
    }                                                                                              \
    void on##Attr() { this->onAttribute(id); }                                                     \
  };

/// A collection's has-synced bit and its set of dirty keys.
#define VESK_DESCRIBE_DIRTY_KEYS(attr, Attr)                                                       \
  template <class Base> struct DirtyFlags : Base {                                                 \
    using Base::Base;                                                                              \
    using VeskVeskIs##Attr##Dirty = typename Base::template DirtyKey<attr##Attribute>;             \
    bool vesk##Attr##HasSynced() const { return this->template bitOf<attr##Attribute>(); }         \
    void vesk##Attr##HasSyncedIs(bool on) { this->template bitOfIs<attr##Attribute>(on); }         \
    auto& veskIs##Attr##Dirty() { return this->template dirtyKeys<attr##Attribute>(); }            \
    auto newVeskIs##Attr##Dirty(Vesk::Argument<Key> key, bool value) {                             \
      return Vesk::addMember(veskIs##Attr##Dirty(), key, value);                                   \
    }                                                                                              \
    void veskIs##Attr##DirtyIs(Vesk::Argument<Key> key, bool value) {                              \
      Vesk::putMember(veskIs##Attr##Dirty(), key, value);                                          \
    }                                                                                              \
    bool veskIs##Attr##DirtyDel(Vesk::Argument<Key> key) {                                         \
      return this->template dirtyKeyDel<attr##Attribute>(key);                                     \
    }                                                                                              \
    bool veskIs##Attr##DirtyDel(                                                                   \
        typename Base::template DirtyKeyMap<attr##Attribute>::Iterator& at) {                      \
      return this->template dirtyKeyDel<attr##Attribute>(at);                                      \
    }                                                                                              \
  };

/// The adapter's operations for an attribute; the further arguments are further ones.
#define VESK_DESCRIBE_SERIALIZERS(...)                                                             \
  template <class Base> struct Serializers : Base {                                                \
    using Base::Base;                                                                              \
    __VA_ARGS__                                                                                    \
  };

// The whole-collection operation, kept apart because value and entity collections share it and
// differ only in how they send one member. It passes on the bool that sendMembers returns.
// `this->template` is required: Base is a template parameter, so the compiler looks for
// sendMembers there only when it is reached through `this`, and without `template` it would read
// the following `<` as less-than.
#define VESK_COLLECTION_SERIALIZER(attr, Attr)                                                     \
  bool veskHandle##Attr##SerializeColl() { return this->template sendMembers<attr##Attribute>(); }

// The member operation for VESK_MAP and VESK_KEYED. Key and Value are the aliases of the enclosing
// description, so this must expand after both: VESK_DESCRIBE declares Value, and VESK_COLLECTION
// puts `using Key` ahead of everything else. The caller supplies the key and the value, and
// nothing here looks them up in the map; a removal is the same call with `removed` set to true.
// For the attribute poolRange with the capital form PoolRange, the operations are
// veskHandlePoolRangeSerializeColl() and veskHandlePoolRangeSerializeSing(key, value, removed).
#define VESK_VALUE_SERIALIZERS(attr, Attr)                                                         \
  VESK_COLLECTION_SERIALIZER(attr, Attr)                                                           \
  void veskHandle##Attr##SerializeSing(Vesk::Argument<Key> key, Vesk::Argument<Value> value,       \
                                       bool removed = false) {                                     \
    this->template sendGivenValue<attr##Attribute>(key, value, removed);                           \
  }

// The member operation where Value is a pointer to an entity: Ptr<T> for VESK_REFERENCES and
// Ptr<C> for VESK_CHILDREN. Unlike the value form it has no `removed` argument, so code that
// handles both sorts of collection cannot pass three arguments to each. It has the same two macro
// parameters as VESK_VALUE_SERIALIZERS, because VESK_NODE_COLLECTION receives one of the two names
// and applies it to (attr, Attr); a change to the parameters of one must be made to the other.
#define VESK_ENTITY_SERIALIZERS(attr, Attr)                                                        \
  VESK_COLLECTION_SERIALIZER(attr, Attr)                                                           \
  void veskHandle##Attr##SerializeSing(Vesk::Argument<Key> key, Value const& entity) {             \
    this->template sendGivenEntity<attr##Attribute>(key, entity);                                  \
  }

// What the adapter of an owner adds for its children, whether a collection or a single child. The
// announcing operation takes an Out pointer to fit its signature but leaves it unnamed and does
// not pass it on; the other arguments go to announceChild, with the child ahead of `value` as in
// the signature. detachChild is not told the attribute, so its result is cast here to the adapter
// type of this Child. In the non-const lookup, std::as_const selects the const overload; without
// it the call would resolve to the same function again.
#define VESK_CHILD_SERIALIZERS(attr)                                                               \
  auto attr##NboAttrLogAdapterIs(Vesk::Vesk_BitSet flags, Value const& child, Vesk::U32 value,     \
                                 Vesk::Ptr<Vesk::NboAttrLog::Out> const&,                          \
                                 Vesk::PtrInterface* channelEntry) {                               \
    return this->template announceChild<attr##Attribute>(flags, child, value, channelEntry);       \
  }                                                                                                \
  auto attr##NboAttrLogAdapterDel(Value const& child) {                                            \
    return Vesk::dynamicCast<Vesk::AdapterOf<Child>>(this->detachChild(child.ptr()));              \
  }                                                                                                \
  auto attr##NboAttrLogAdapter(Vesk::Ptr<Child const> const&) const {                              \
    return Vesk::Ptr<Vesk::AdapterOf<Child>>();                                                    \
  }                                                                                                \
  auto attr##NboAttrLogAdapter(Vesk::Ptr<Child const> const& child) {                              \
    return std::as_const(*this).attr##NboAttrLogAdapter(child);                                    \
  }

// The common body of every single value that can be set. A write by name and a write through
// reflection take one path: `set` calls attrIs(), which calls veskSet with the description as its
// template argument, so whatever veskSet does applies to both. The order matters for access:
// `attr_` falls under `private:`, then VESK_DESCRIBE opens `public:`, which also covers the getter
// and mutator after it. The preprocessor splits arguments at commas outside parentheses, even
// inside angle brackets, so a type such as std::pair<A, B> needs an alias before it can be V.
#define VESK_SETTABLE(id, attr, Attr, kind, V, initial, options)                                   \
 private:                                                                                          \
  V attr##_ = initial;                                                                             \
  VESK_DESCRIBE(id, attr, kind, options, V,                                                        \
      VESK_DESCRIBE_STORAGE(attr) VESK_DESCRIBE_CHANGE(attr, Attr)                                 \
      VESK_DESCRIBE_SERIALIZERS(                                                                   \
          bool veskHandle##Attr##Serialize() {                                                     \
            return this->template sendValue<attr##Attribute>();                                    \
          })                                                                                       \
      static void set(auto& entity, Value const& value) { entity.attr##Is(value); })               \
  Vesk::Result<V> attr() const { return attr##_; }                                                 \
  void attr##Is(Vesk::Argument<V> value) { veskSet<attr##Attribute>(value); }

/// What every collection has, given its node type Vesk<Attr> and what the map holds in a node.
#define VESK_COLLECTION(id, attr, Attr, kind, K, V, Held, keyName_, options, ...)                  \
  using Attr##Map = Vesk::PolicyFor<options>::Map<Vesk##Attr, K, Held>;                            \
 private:                                                                                          \
  Attr##Map attr##_;                                                                               \
  VESK_DESCRIBE(id, attr, kind, options, V,                                                        \
      using Key = K;                                                                               \
      static constexpr char const* keyName = keyName_;                                             \
      VESK_DESCRIBE_STORAGE(attr) VESK_DESCRIBE_KEY_CHANGE(attr, Attr)                             \
      VESK_DESCRIBE_DIRTY_KEYS(attr, Attr)                                                         \
      static Value del(auto& entity, Key const& key) { return entity.attr##Del(key); }             \
      __VA_ARGS__)                                                                                 \
  Attr##Map const& attr() const { return attr##_; }                                                \
  bool attr##Has(Vesk::Argument<K> key) const { return attr##_[key] != nullptr; }                  \
  Vesk::U32 attr##Count() const { return attr##_.size(); }                                         \
  Attr##Map::IteratorConst attr##Iterator() const { return attr##_.begin(); }                      \
  V attr##Del(Vesk::Argument<K> key) { return veskRemove<attr##Attribute>(attr##_[key]); }         \
  V attr##Del(Attr##Map::Iterator& at) { return veskRemove<attr##Attribute>(at.ptr()); }           \
  V attr##Del(Attr##Map::IteratorConst const& at) {                                                \
    return veskRemove<attr##Attribute>(at.ptr());                                                  \
  }                                                                                                \
  void attr##DelAll() { veskRemoveAll<attr##Attribute>(); }                                        \
  void attr##Notify(Vesk::Argument<K> key) { veskNotify<attr##Attribute>(key); }

/// A collection whose members are nodes of their own. An absent key reads as the default value.
/// `serializers` is VESK_VALUE_SERIALIZERS or VESK_ENTITY_SERIALIZERS.
#define VESK_NODE_COLLECTION(id, attr, Attr, kind, K, V, Held, keyName, options, serializers, ...) \
  VESK_COLLECTION(id, attr, Attr, kind, K, V, Held, keyName, options,                              \
      VESK_DESCRIBE_SERIALIZERS(serializers(attr, Attr))                                           \
      static void put(auto& entity, auto const&... member) { entity.attr##Is(member...); }         \
      __VA_ARGS__)                                                                                 \
  V attr(Vesk::Argument<K> key) const { return Vesk::valueOrDefault(attr##_[key]); }

// The common body of VESK_KEYED and VESK_REFERENCES, whose members carry their own key. V is what
// a caller passes and T the class that has the accessor: they are the same for values, while
// references have V = Ptr<T>. std::invoke covers both, since it applies `&T::key` to an object
// directly and to a pointer after dereferencing it. The accessor must not be overloaded, or
// `&T::key` would be ambiguous there. For a value whose key is 7, keyOf gives 7 and newAttr calls
// addMember(attr_, 7, value), without the veskPut or veskPutReference step of attrIs(). The node
// alias comes first because VESK_COLLECTION builds the map type from it.
#define VESK_KEYED_NODES(id, attr, Attr, kind, V, T, key, K, options, serializers)                 \
 public:                                                                                           \
  using Vesk##Attr = Vesk::KeyedMember<Vesk::PolicyFor<options>::Link, V, &T::key>;                \
  VESK_NODE_COLLECTION(id, attr, Attr, kind, K, V, T, #key, options, serializers,                  \
      static decltype(auto) keyOf(Value const& value) { return std::invoke(&T::key, value); })     \
  Vesk::Ptr<Vesk##Attr> new##Attr(V const& value) {                                                \
    return Vesk::addMember(attr##_, attr##Attribute::keyOf(value), value);                         \
  }

// Lets generic code create a child without knowing the attribute's name: `make` passes its
// arguments, in order, to the public attrIs() and returns that call's pointer. For VESK_CHILDREN
// the first argument is the key and the rest are C's other parameters; for VESK_CHILD the pack
// holds the name or is empty. Child must be declared before VESK_CHILD_SERIALIZERS expands, since
// the signatures there use it, and so both child lines put this macro ahead of the serializers.
#define VESK_DESCRIBE_CHILD(attr, C)                                                               \
  using Child = C;                                                                                 \
  static Value make(auto& entity, auto const&... parameters) {                                     \
    return entity.attr##Is(parameters...);                                                         \
  }

// The lines themselves.

#define VESK_CONSTANT(id, attr, V, value)                                                          \
  VESK_DESCRIBE(id, attr, constant, Vesk::Option::none, V,                                         \
      static Value get(auto const& entity) { return entity.attr(); })                              \
  static V attr() { return value; }

/// A constructor parameter that never changes.
#define VESK_PARAMETER(id, attr, V, ...)                                                           \
 private:                                                                                          \
  V attr##_{};                                                                                     \
  VESK_DESCRIBE(id, attr, fixedParameter, VESK_OPTIONS(__VA_ARGS__), V,                            \
      VESK_DESCRIBE_STORAGE(attr))                                                                 \
  Vesk::Result<V> attr() const { return attr##_; }

// A constructor parameter that can still be set afterwards. Unlike VESK_PARAMETER it has a
// mutator, a callback, a dirty bit and a serializer, and isChangeable holds for its kind, so
// changeableOf keeps it. The member starts from `{}`, which for a U32 such as prefixLen means 0
// until a value is set. There is no trailing argument for options: they are fixed to none.
#define VESK_SETTABLE_PARAMETER(id, attr, Attr, V)                                                 \
  VESK_SETTABLE(id, attr, Attr, settableParameter, V, {}, Vesk::Option::none)

// A value that starts from `initial` and is changed through attrIs(). VESK_COUNTER and VESK_GAUGE
// build on it, and their attrInc() and attrDec() go through the same veskSet. The initial value is
// required and is written after `=`, so an explicit constructor of V cannot accept it. Braces do
// not protect commas from the preprocessor: with `{1, 2}` as the initial value, `{1` would become
// `initial` and `2}` would be taken as an option. Wrap such a value in a parenthesised expression,
// such as (V{1, 2}).
#define VESK_ATTRIBUTE(id, attr, Attr, V, initial, ...)                                            \
  VESK_SETTABLE(id, attr, Attr, plain, V, initial, VESK_OPTIONS(__VA_ARGS__))

/// A number that starts at 0 and has attrInc(), which wraps and returns the new value.
#define VESK_COUNTER(id, attr, Attr, V)                                                            \
  VESK_ATTRIBUTE(id, attr, Attr, V, 0)                                                             \
  V attr##Inc(Vesk::Argument<V> delta = 1) { return veskSet<attr##Attribute>(attr##_ + delta); }

/// A counter that also has attrDec().
#define VESK_GAUGE(id, attr, Attr, V)                                                              \
  VESK_COUNTER(id, attr, Attr, V)                                                                  \
  V attr##Dec(Vesk::Argument<V> delta = 1) { return veskSet<attr##Attribute>(attr##_ - delta); }

/// An entity T that lives elsewhere, or none.
#define VESK_REFERENCE(id, attr, Attr, T)                                                          \
  VESK_SETTABLE(id, attr, Attr, reference, Vesk::Ptr<T>, nullptr, Vesk::Option::none)

/// From K to V. newAttr() does not notify.
#define VESK_MAP(id, attr, Attr, K, V, ...)                                                        \
 public:                                                                                           \
  using Vesk##Attr = Vesk::MapMember<Vesk::PolicyFor<VESK_OPTIONS(__VA_ARGS__)>::Link, K, V>;      \
  VESK_NODE_COLLECTION(id, attr, Attr, map, K, V, V, nullptr, VESK_OPTIONS(__VA_ARGS__),           \
                       VESK_VALUE_SERIALIZERS)                                                     \
  Vesk::Ptr<Vesk##Attr> new##Attr(Vesk::Argument<K> key, Vesk::Argument<V> value) {                \
    return Vesk::addMember(attr##_, key, value);                                                   \
  }                                                                                                \
  void attr##Is(Vesk::Argument<K> key, Vesk::Argument<V> value) {                                  \
    veskPut<attr##Attribute>(key, value);                                                          \
  }

/// Values of V, each under its own field `key`, a K.
#define VESK_KEYED(id, attr, Attr, V, key, K, ...)                                                 \
  VESK_KEYED_NODES(id, attr, Attr, keyedCollection, V, V, key, K, VESK_OPTIONS(__VA_ARGS__),       \
                   VESK_VALUE_SERIALIZERS)                                                         \
  void attr##Is(V const& value) { veskPut<attr##Attribute>(value.key(), value); }

/// Entities T that live elsewhere, each under its parameter `key`, a K. They are never re-parented.
#define VESK_REFERENCES(id, attr, Attr, T, key, K, ...)                                            \
  VESK_KEYED_NODES(id, attr, Attr, referenceCollection, Vesk::Ptr<T>, std::remove_const_t<T>, key, \
                   K, VESK_OPTIONS(__VA_ARGS__), VESK_ENTITY_SERIALIZERS)                          \
  void attr##Is(Vesk::Ptr<T> const& target) { veskPutReference<attr##Attribute>(target); }

/// Children of the type C, each under its first parameter. attrIs() takes all of C's parameters
/// and returns the child, which it makes when there is none. The parameters after the key are
/// deduced, so that a host may take the function's address with the types that it spells.
#define VESK_CHILDREN(id, attr, Attr, C, ...)                                                      \
 public:                                                                                           \
  using Vesk##Attr = C;                                                                            \
  using Attr##Key = Vesk::KeyParameter<C>::Value;                                                  \
  VESK_COLLECTION(id, attr, Attr, childCollection, Attr##Key, Vesk::Ptr<C>, C,                     \
      Vesk::KeyParameter<C>::name, VESK_OPTIONS(__VA_ARGS__), VESK_DESCRIBE_CHILD(attr, C)         \
      VESK_DESCRIBE_SERIALIZERS(VESK_ENTITY_SERIALIZERS(attr, Attr) VESK_CHILD_SERIALIZERS(attr))) \
  Vesk::Ptr<C const> attr(Vesk::Argument<Attr##Key> key) const { return attr##_[key]; }            \
  Vesk::Ptr<C> attr(Vesk::Argument<Attr##Key> key) { return attr##_[key]; }                        \
  Attr##Map::Iterator attr##Iterator() { return attr##_.begin(); }                                 \
  Vesk::Ptr<C> new##Attr(Vesk::Argument<Attr##Key> key, auto... parameters) {                      \
    return veskNewChild<attr##Attribute>(key, parameters...);                                      \
  }                                                                                                \
  Vesk::Ptr<C> attr##Is(Vesk::Argument<Attr##Key> key, auto... parameters) {                       \
    return veskChildIs<attr##Attribute>(key, parameters...);                                       \
  }

/// One child of the type C, or none. attrIs() takes its name, if it has one, deduced as above.
#define VESK_CHILD(id, attr, Attr, C)                                                              \
 private:                                                                                          \
  Vesk::Ptr<C> attr##_;                                                                            \
  VESK_DESCRIBE(id, attr, singleChild, Vesk::Option::none, Vesk::Ptr<C>,                           \
      VESK_DESCRIBE_STORAGE(attr) VESK_DESCRIBE_CHANGE(attr, Attr) VESK_DESCRIBE_CHILD(attr, C)    \
      VESK_DESCRIBE_SERIALIZERS(VESK_CHILD_SERIALIZERS(attr))                                      \
      static Value del(auto& entity) { return entity.attr##Del(); })                               \
  Vesk::Ptr<C const> attr() const { return attr##_; }                                              \
  Vesk::Ptr<C> attr() { return attr##_; }                                                          \
  Vesk::Ptr<C> new##Attr(auto... name) { return veskNewChild<attr##Attribute>(name...); }          \
  Vesk::Ptr<C> attr##Is(auto... name) {                                                            \
    return veskSingleChildIs<attr##Attribute>(name...);                                            \
  }                                                                                                \
  Vesk::Ptr<C> attr##Del() { return veskSingleChildDel<attr##Attribute>(); }

/// Lets reflection call the member function `attr`, which is declared above this line. The further
/// arguments are the names of its parameters, in quotes. `id` may be that of a base's function.
#define VESK_FUNCTION(id, attr, ...)                                                               \
  VESK_DESCRIBE(id, attr, function, Vesk::Option::none,                                            \
      Vesk::Signature<decltype(&VeskSelf::attr)>::Result,                                          \
      using Function = Vesk::Signature<decltype(&VeskSelf::attr)>;                                 \
      static constexpr char const* parameterNames[] = {__VA_ARGS__ __VA_OPT__(,) nullptr};         \
      static decltype(auto) call(auto& entity, auto const&... arguments) {                         \
        return entity.attr(arguments...);                                                          \
      })

// clang-format on

namespace Vesk {

/// The framework's attribute of every entity, described like any other.
struct IsNondestructingAttribute {
  using isNondestructingAttribute = IsNondestructingAttribute;
  // ownAttributesOf finds an entity's attributes by counting up from X::firstAttributeId until an
  // id has no description, and allAttributesOf leaves out the framework's. This one therefore has
  // to be added by hand, which ChangeableAttributes does by putting it in front. That list is in
  // id order only if this id is lower than those of the attributes that entities declare.
  static constexpr AttributeId id = FrameworkAttribute::isNondestructing;
  // Spelled out because VESK_DESCRIBE, which would make the string from the attribute's name, is
  // not used here. findId compares the whole text, case included, so in a list that holds this
  // description "IsNondestructing" does not find it.
  static constexpr char const* name = "isNondestructing";
  // A plain attribute is changeable by the test of isChangeable, and neither owns children nor
  // refers to entities. ChangeableAttributes adds this description outside the changeableOf
  // filter, so the kind does not decide whether it is listed there; it still has to be a
  // changeable one, or the list and isChangeable would disagree.
  static constexpr AttributeKind kind = AttributeKind::plain;
  // PolicyFor reads Option::ordered to choose between an ordered and a hashed map, which has no
  // bearing on a single bool.
  static constexpr Option options = Option::none;
  using Value = bool;
  // Reads through Entity's accessor and returns a copy, so one description serves every class
  // derived from Entity. There is no `of` here, unlike in NameAttribute, so generic code that
  // wants a reference to an attribute's storage cannot treat this one like the others.
  static bool get(Entity const& entity) { return entity.isNondestructing(); }
  // Goes through the mutator, as the `set` of VESK_SETTABLE does, so a change made through the
  // description is handled exactly like a direct call of isNondestructingIs(). It needs a
  // non-const entity.
  static void set(Entity& entity, bool value) { entity.isNondestructingIs(value); }
  // The macro joins `isNondestructing` and `Attribute` to name the description, which gives a
  // small first letter; the alias at the top of the struct makes that name resolve to this type.
  // The callback is onIsNondestructing(), and the dirty bit's accessor is
  // veskIsIsNondestructingDirty(), with the doubled "Is". The empty serializers line below still
  // defines a Serializers layer that adds no operation, because Stacked applies its layer to each
  // attribute of a list and would not compile for one that lacks the template. With attributes A
  // then B, Stacked yields B's layer over A's over Base, and the inherited constructors carry
  // arguments down to Base.
  VESK_DESCRIBE_CHANGE(isNondestructing, IsNondestructing)
  VESK_DESCRIBE_SERIALIZERS()
};

/// The attributes of X that can change, in id order.
template <class X>
using ChangeableAttributes = decltype(AttributeList<IsNondestructingAttribute>{} +
                                      changeableOf(allAttributesOf<X>()));

}  // namespace Vesk
