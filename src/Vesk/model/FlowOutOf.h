// X::VeskNboAttrLogSa::FlowOut: what an adapter of an X still owes its peer.
#pragma once

#include <limits>

#include "Vesk/model/DeclareEntity.h"
#include "Vesk/runtime/EntityAdapter.h"

namespace Vesk {

/// The keys of a collection that are still to be sent, in the collection's own order. One that is
/// marked for deletion is unknown to the peer, and goes with its member.
template <class A>
struct DirtyKeys {
  using Policy = PolicyFor<A::options>;
  using Node = MapMember<typename Policy::Link, typename A::Key, bool>;
  // The bool is the flag that dirtyKeyDel hands back; EntitySender enters each key with true.
  typename Policy::template Map<Node, typename A::Key, bool> keys;
};

template <class X>
constexpr auto collectionsOf() {
  return filter(allAttributesOf<X>(), []<class A>(A) { return isCollection<A>; });
}

// The defaulted second parameter turns the list of collections into a pack, so that the
// specialization can inherit one DirtyKeys for each.
template <class X, class Collections = decltype(collectionsOf<X>())>
class DirtyState;

template <class X, class... Collection>
class DirtyState<X, AttributeList<Collection...>> : public EntityFlowOut, DirtyKeys<Collection>... {
 public:
  template <class A>
  using DirtyKey = typename DirtyKeys<A>::Node;
  template <class A>
  using DirtyKeyMap = decltype(DirtyKeys<A>::keys);

  // Takes the arguments that EntitySender::flowOutIs passes on; the output and the connection
  // description are not used at this level.
  DirtyState(Ptr<NboAttrLog::Out> const&, Ptr<Entity::VeskNboAttrLogSa> const& adapter,
             ConnectDesc const&, bool withoutPasses, AttributeId start)
      : EntityFlowOut(adapter.ptr(), withoutPasses, start) {}

  bool hasDirtyAttributes() const override {
    // For an X without collections the fold is over nothing and yields false, which leaves the
    // base's answer.
    return EntityFlowOut::hasDirtyAttributes() || (!DirtyKeys<Collection>::keys.empty() || ...);
  }

  template <class A>
  static constexpr unsigned stepOf = indexIn<A>(ChangeableAttributes<X>{});
  // The bit means opposite things by kind. EntitySender sets it for a plain attribute whose value
  // is still owed, but for a collection once its pass is over and the commit marker is due.
  template <class A>
  bool bitOf() const {
    return bit(stepOf<A>);
  }
  template <class A>
  void bitOfIs(bool on) {
    static_assert(stepOf<A> < std::numeric_limits<U64>::digits,
                  "a transfer has one 64-bit word of dirty bits");
    bitIs(stepOf<A>, on);
  }

  template <class A>
  auto& dirtyKeys() {
    return DirtyKeys<A>::keys;
  }
  // True if the key was there with its flag set, false if it was not owed.
  // EntitySender::sendMembers gets here through sendMember while its iterator stands on that very
  // key, so the map has to allow removal during iteration.
  template <class A>
  bool dirtyKeyDel(typename A::Key const& key) {
    return !dirtyKeys<A>().empty() && valueOrDefault(dirtyKeys<A>()._memberDel(key).ptr());
  }
  // An iterator at the end gives false and erases nothing.
  template <class A, class Map>
  bool dirtyKeyDel(MapIteratorConst<Map> const& at) {
    return at && dirtyKeys<A>().erase(at.ptr()) && at.value();
  }
};

template <class A, class Base>
using WithDirtyFlags = typename A::template DirtyFlags<Base>;

// Each changeable attribute may put its DirtyFlags layer on top of DirtyState<X>. The constructors
// are inherited so that the arguments reach DirtyState through the layers.
template <class X>
class FlowOutOf : public Stacked<WithDirtyFlags, DirtyState<X>, ChangeableAttributes<X>> {
  using Flags = Stacked<WithDirtyFlags, DirtyState<X>, ChangeableAttributes<X>>;

 public:
  using Flags::Flags;
};

}  // namespace Vesk
