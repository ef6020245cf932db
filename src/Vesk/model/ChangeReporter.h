// How the reflection adapter of an entity reports changes to its observers: at once or, when it is
// deferred, from the event loop. What waits costs one key and one count for each collection.
#pragma once

#include "Vesk/model/DeclareEntity.h"
#include "Vesk/model/GenericIfEntity.h"
#include "Vesk/runtime/Reflect.h"

namespace Vesk {

template <class A>
concept KeyedAttribute = requires {
  typename A::Key;
};

/// The changes of the collection A that are still to be reported.
template <class A>
struct PendingKeys {
  /// Means something only when there is exactly one.
  typename A::Key key{};
  U8 count = 0;
};

template <class... A>
std::tuple<PendingKeys<A>...> pendingKeysOf(AttributeList<A...>);

template <class X>
class ChangeReporter : public GenericIfEntity {
 public:
  using GenericIfEntity::GenericIfEntity;

  void handleNotification(ActivityConfig* config) override {
    AttributeId const pending = pendingAttribute();
    if (pending == severalAttributes || pending == allAttributes) {
      GenericIfEntity::handleNotification(config);
      forEach(ChangeableAttributes<X>{}, [&]<class A>(A) { replay<A>(pending == allAttributes); });
      return;
    }
    bool const known = anyOf(ChangeableAttributes<X>{}, [&]<class A>(A) {
      if (A::id != pending) return false;
      pendingAttributeIs(0);
      replay<A>(false);
      return true;
    });
    if (!known) GenericIfEntity::handleNotification(config);
  }

 protected:
  template <class A>
  void handleChange() {
    if (!veskOnAttribute(A::id, nullptr) && isReported<A>) onAttribute(A::id);
  }

  template <class A>
  void handleChange(typename A::Key const& key) {
    auto& pending = std::get<PendingKeys<A>>(pendingKeys_);
    // A change that is made during a replay must not displace a key whose turn has yet to come.
    if (pending.count == 0 && isDeferred()) pending.key = key;
    if (veskOnAttribute(A::id, &pending.count) || !hasObservers()) return;
    onAttribute(A::id, reflect(key, readOnly() || hasOption<A>(Option::readOnlyKey)));
  }

 private:
  template <class A>
  static constexpr bool isReported =
      std::is_same_v<A, IsNondestructingAttribute> ? X::entityOptions.reportsIsNondestructing
                                                   : !hasOption<A>(Option::unreported);

  /// An observer that fails over one attribute still hears of the others.
  template <class A>
  void replay([[maybe_unused]] bool whole) try {
    bool const listening = redispatch(actsm());
    if constexpr (KeyedAttribute<A>) {
      auto const pending = std::exchange(std::get<PendingKeys<A>>(pendingKeys_), {});
      if (listening && (whole || pending.count > 1)) return onAttribute(A::id);
      if (listening && pending.count == 1) handleChange<A>(pending.key);
    } else if (listening) {
      handleChange<A>();
    }
  } catch (...) {
    onNotificationException(A::id);
  }

  static constexpr auto isKeyed = []<class A>(A) { return KeyedAttribute<A>; };
  decltype(pendingKeysOf(filter(ChangeableAttributes<X>{}, isKeyed))) pendingKeys_;
};

}  // namespace Vesk
