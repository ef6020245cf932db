// X::VeskNboAttrLogSa: the adapter that keeps an X and its copy at the other end of a log equal.
#pragma once

#include <array>

#include "Vesk/model/EntityReceiver.h"
#include "Vesk/model/ObserverAdapter.h"

namespace Vesk {

template <class A, class Base>
using WithSerializers = typename A::template Serializers<Base>;

template <class X>
using AdapterLayers =
    Observing<X, AdapterOf<X>,
              Stacked<WithSerializers, EntityReceiver<X>, ChangeableAttributes<X>>>;

// Holds what needs the exact type X. steps() gives untyped code a table with one entry for each
// changeable attribute, and the functions in an entry cast the adapter back to this class to call
// the templates for that attribute.
template <class X>
class AdapterOf : public AdapterLayers<X> {
  using Untyped = Entity::VeskNboAttrLogSa;

 public:
  using VeskNboAttrLogSaAdapter_ = ObserverAdapter<X, AdapterOf>;

  AdapterOf(Vesk_BitSet flags, Ptr<X> const& entity, U32 value, Ptr<NboAttrLog::Out> const& out,
            PtrInterface* channelEntry)
      : AdapterLayers<X>(flags, value, out, channelEntry) {
    this->isWeakReferenceIs(flags.has(AdapterFlag::weak));
    this->observe(entity);
    this->bracketCollections();
  }

  static Ptr<VeskNboAttrLogSaAdapter_> VeskNboAttrLogSaAdapter_Is(Ptr<X> const& entity,
                                                                  Ptr<AdapterOf> const& adapter) {
    return makePtr<VeskNboAttrLogSaAdapter_>(entity, adapter);
  }

  std::span<StreamedAttribute const> steps() const final {
    // Calling the lambda at once unpacks the attribute list in its order. The table is static, so
    // the returned span outlives the adapter. The array's type is deduced from its entries, so the
    // list must not be empty.
    static constexpr auto table = []<class... A>(AttributeList<A...>) {
      return std::array{describe<A>()...};
    }(ChangeableAttributes<X>{});
    return table;
  }

 private:
  // The cast is unchecked: a step may only be given an adapter made for the same X.
  static AdapterOf& typed(Untyped& adapter) { return static_cast<AdapterOf&>(adapter); }

  template <class A>
  static constexpr StreamedAttribute::Shape shapeOf() {
    using enum StreamedAttribute::Shape;
    // The first match wins, so order matters: a collection that owns children must not end up as a
    // mere collection, and a parameter sent in pieces is text, not parameter.
    if (ownsChildren<A>) return isCollection<A> ? childCollection : singleChild;
    if (isCollection<A>) return collection;
    if (hasOption<A>(Option::sentInPieces)) return text;
    return isParameter<A> ? parameter : plain;
  }

  template <class A>
  static constexpr StreamedAttribute describe() {
    StreamedAttribute step{.id = A::id, .shape = shapeOf<A>()};
    step.receive = [](Untyped& adapter, IncomingRecord const& record) {
      typed(adapter).template receive<A>(record);
    };
    if constexpr (isCollection<A>) {
      // `key` must point to an A::Key here; the variant for attributes without members ignores it.
      step.send = [](Untyped& adapter, void const* key) {
        A::notify(typed(adapter), *static_cast<typename A::Key const*>(key));
      };
      step.transfer = [](Untyped& adapter) { return typed(adapter).template sendMembers<A>(); };
    } else {
      step.send = [](Untyped& adapter, void const*) { A::notify(typed(adapter)); };
    }
    if constexpr (hasOption<A>(Option::sentInPieces)) {
      step.transfer = [](Untyped& adapter) { return typed(adapter).template sendValue<A>(); };
    }
    // A child collection thus gets all five functions, while a plain attribute that is not sent in
    // pieces has only receive and send.
    if constexpr (isCollection<A> || ownsChildren<A>) {
      step.transact = [](Untyped& adapter, StreamAdapter::AttrTransactionType type) {
        typed(adapter).template transact<A>(type);
      };
    }
    if constexpr (ownsChildren<A>) {
      step.detachChildren = [](Untyped& adapter) { typed(adapter).template detachChildren<A>(); };
    }
    return step;
  }
};

}  // namespace Vesk
