// A seeded random run, written over the declarations: expectCopiesConverge<X>() changes an X in
// every way there is, through links that stall, dribble and break, and a relay to a third copy.
#pragma once

#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "Nat/Nat.h"
#include "Vesk/LogTesting.h"

namespace Vesk::Testing {

/// Makes random changes. Values come from small domains, so that keys meet again.
class Mutator {
 public:
  explicit Mutator(U32 seed) : random_(seed) {}

  // `bound` must not be zero, since the remainder would be undefined. The result runs from 0 to
  // bound - 1, so below(6) gives 0 to 5.
  U32 below(U32 bound) { return random_() % bound; }
  bool oneIn(U32 cases) { return below(cases) == 0; }

  template <class X>
  Ptr<X> make() {
    // The braces around the tuple's values matter: they fix evaluation from left to right, so the
    // draws follow the parameter order and a seed does not depend on the compiler here. A
    // parameter that is itself a pointer comes back to make() through value().
    return [&]<class... P>(AttributeList<P...>) {
      return std::apply(Parameters<X>::make, std::tuple{value<typename P::Value>()...});
    }(entityParametersOf<X>());
  }

  template <class X>
  void change(X& entity) {
    using Attributes = decltype(changeableOf(allAttributesOf<X>()));
    // What holds members gets more of the turns.
    constexpr auto weight = []<class A>(A) { return isCollection<A> || ownsChildren<A> ? 8U : 1U; };
    U32 total = 0;
    forEach(Attributes{}, [&](auto attribute) { total += weight(attribute); });
    // Without this, an entity that has nothing to change would call below(0).
    if (total == 0) return;
    U32 turn = below(total);
    anyOf(Attributes{}, [&]<class A>(A) {
      // The weights lie end to end and `turn` is a point on them. With weights 1, 8, 1 and turn 5,
      // the first attribute is passed (5 - 1 = 4) and the second is taken (4 < 8). Subtracting
      // only when turn >= weight keeps the unsigned number from wrapping.
      if (turn >= weight(A{})) return turn -= weight(A{}), false;
      return changeAttribute<A>(entity), true;
    });
  }

  /// Removed children that a host still holds and changes.
  std::vector<std::function<void()>> strays;

 private:
  template <class T>
  T value() {
    if constexpr (requires { typename T::element_type; }) {
      using Target = std::remove_const_t<typename T::element_type>;
      // A pointer to plain Entity names no concrete type to make, so a ServiceListConfig stands in
      // for it.
      if constexpr (std::is_same_v<Target, Entity>) {
        return make<Ip::Nat::ServiceListConfig>();
      } else {
        return make<Target>();
      }
    } else if constexpr (ModelValue<T>) {
      return record<T>();
    } else if constexpr (std::is_enum_v<T>) {
      // Draws again until a number from 0 to 7 is a literal. An enumeration needs at least one
      // literal below 8, or this never ends.
      for (;;) {
        if (auto const literal = static_cast<T>(below(8)); isLiteral(literal)) return literal;
      }
    } else if constexpr (std::is_arithmetic_v<T>) {
      return static_cast<T>(below(std::is_same_v<T, bool> ? 2 : 6));
    } else if constexpr (std::is_same_v<T, Keplo::IpAddr>) {
      return T(below(6));
    } else if constexpr (std::is_same_v<T, Keplo::ConnTuple>) {
      return T(value<Keplo::IpAddr>(), Keplo::IpAddr(), below(8), 0, 0);
    } else if constexpr (std::is_constructible_v<T, Keplo::IpAddr, U16>) {
      return T(value<Keplo::IpAddr>(), below(2));
    } else {
      // What no earlier branch takes must be constructible from a String8: empty one time in six,
      // otherwise Vlan1 to Vlan5.
      return T(oneIn(6) ? String8() : format("Vlan%u", 1 + below(5)));
    }
  }

  template <class T>
  T record() {
    T made;
    if (oneIn(8)) return made;
    forEachField<T>([&]<class A>(A) {
      if constexpr (isCollection<A>) {
        for (U32 count = below(3); count != 0; --count) put<A>(made);
        A::del(made, {});  // The default key cannot travel inside a value.
      } else {
        A::store(made, value<typename A::Value>());
      }
    });
    return made;
  }

  template <class A, class Owner>
  void put(Owner& owner) {
    if constexpr (isKind<A, AttributeKind::map>) {
      // The key is drawn in its own statement, because the order of evaluation among call
      // arguments is unspecified and both draws use the same generator.
      auto const key = keyOf<A>(owner);
      A::put(owner, key, value<typename A::Value>());
    } else {
      A::put(owner, value<typename A::Value>());
    }
  }

  /// A member, or null.
  template <class A, class Owner>
  auto* pick(Owner& owner) {
    auto at = A::get(owner).begin();
    // One step more than the last member is allowed, and gives null. With three members, 0 to 2
    // steps find one and 3 steps find none; an empty collection draws below(1), which is 0, and
    // gives null too.
    for (U32 steps = below(A::get(owner).size() + 1); steps != 0; --steps) at.advance();
    return at.ptr();
  }

  template <class A, class Owner>
  typename A::Key keyOf(Owner& owner) {
    // A known key is reused half the time that pick() finds a member, so replacements and real
    // removals happen; a fresh key also tries removals of what may be absent.
    auto const* const member = pick<A>(owner);
    return member && oneIn(2) ? member->fwkKey() : value<typename A::Key>();
  }

  template <class A, class X>
  void makeChild(X& entity) {
    [&]<class... P>(AttributeList<P...>) {
      auto const make = [&](auto const&... parameter) { A::make(entity, parameter...); };
      try {
        // Only a name in use is tolerated. Another exception passes through and ends the test.
        std::apply(make, std::tuple{value<typename P::Value>()...});
      } catch (NameInUseException const&) {
        // Refused, which changes nothing.
      }
    }(entityParametersOf<typename A::Child>());
  }

  template <class Child>
  void maybeKeep(Ptr<Child> const& removed) {
    // The closure holds a Ptr, which keeps the removed child alive, and `this`, so the Mutator
    // must stay where it is while strays exist.
    if (removed && oneIn(4)) strays.push_back([this, removed] { change(*removed); });
  }

  template <class T>
  bool changeTarget(T* target) {
    // Answers false when nothing could be changed, for a null target or for one known only as
    // Entity; the callers that test the result then make or set a new one.
    if constexpr (std::is_same_v<std::remove_const_t<T>, Entity>) {
      return false;
    } else {
      if (target) change(const_cast<std::remove_const_t<T>&>(*target));
      return target != nullptr;
    }
  }

  template <class A, class X>
  void changeAttribute(X& entity) {
    if constexpr (isKind<A, AttributeKind::singleChild>) {
      if (oneIn(5)) return maybeKeep(A::del(entity));
      // Short-circuiting decides: on a one-in-three draw a child is made without touching the
      // present one; otherwise the present one is changed, and a child is made only if there was
      // none.
      if (oneIn(3) || !changeTarget(A::get(entity).ptr())) makeChild<A>(entity);
    } else if constexpr (isKind<A, AttributeKind::childCollection>) {
      if (oneIn(12)) return maybeKeep(A::del(entity, keyOf<A>(entity)));
      if (oneIn(8) || !changeTarget(pick<A>(entity))) makeChild<A>(entity);
    } else if constexpr (isCollection<A>) {
      if (oneIn(3)) return void(A::del(entity, keyOf<A>(entity)));
      if constexpr (refersToEntities<A>) {
        // Half the time the entity behind the member changes instead of the collection, so a copy
        // must also follow what it refers to.
        if (auto* const member = pick<A>(entity); member && oneIn(2)) {
          return void(changeTarget(member->fwkValue().ptr()));
        }
      }
      put<A>(entity);
    } else if constexpr (refersToEntities<A>) {
      if (oneIn(8)) return A::set(entity, nullptr);
      if (oneIn(4) || !changeTarget(A::get(entity).ptr()))
        A::set(entity, value<typename A::Value>());
    } else if constexpr (hasOption<A>(Option::sentInPieces)) {
      // Parentheses select the constructor of count and character. A third of the texts have
      // 100,000 characters, the rest 0 to 2.
      A::set(entity,
             std::string(oneIn(3) ? 100'000 : below(3), static_cast<char>('a' + below(26))));
    } else {
      A::set(entity, value<typename A::Value>());
    }
  }

  std::mt19937 random_;
};

/// Calls `visit(entity, isReferredTo)` for an entity, its children and all that they refer to.
template <class X, class Visit>
void walk(X const& entity, Visit const& visit, bool isReferredTo = false) {
  // An entity reached by two paths is visited twice, and a cycle of references would never end.
  visit(entity, isReferredTo);
  forEach(allAttributesOf<X>(), [&]<class A>(A) {
    if constexpr (isKind<A, AttributeKind::childCollection>) {
      for (auto const& child : A::get(entity)) walk(child, visit);
    } else if constexpr (isKind<A, AttributeKind::referenceCollection>) {
      for (auto const& target : A::get(entity)) walk(*target, visit, true);
    } else if constexpr (requires { A::get(entity).ptr(); }) {
      if (A::get(entity)) walk(*A::get(entity), visit, !ownsChildren<A>);
    }
  });
}

/// The path of the first attribute in which two entities differ; empty when there is none.
template <class T>
std::string difference(T const& a, T const& b) {
  std::string path;
  if constexpr (requires { a.ptr(); }) {
    if (a && b) return difference(*a, *b);
    if (a || b) return "(null)";
  } else if constexpr (std::is_base_of_v<Entity, T>) {
    if (a.name() != b.name()) return "name";
    anyOf(allAttributesOf<T>(), [&]<class A>(A) {
      if constexpr (isChangeable<A> || isParameter<A>) path = difference(A::get(a), A::get(b));
      if (!path.empty()) path = std::string(A::name) + "." + path;
      return !path.empty();
    });
  } else if constexpr (std::is_base_of_v<BaseCollection, T>) {
    // Equal sizes let the loop below test only `x` before it reads both. The members are compared
    // in iteration order.
    if (a.size() != b.size()) return "(size)";
    for (auto x = a.begin(), y = b.begin(); x && path.empty(); ++x, ++y) {
      path = x.key() == y.key() ? difference(x.value(), y.value()) : "(key)";
    }
  } else if (!(a == b)) {
    return "(value)";
  }
  return path;
}

/// One link of the chain, which keeps `copy` equal to `source`.
template <class X>
class Hop {
 public:
  explicit Hop(Ptr<X> source) : source_(std::move(source)), copy(log_->copyOf(source_)) {}

  void reconnect() {
    // The old log takes its errors with it, so they are checked before it is replaced.
    expectClean();
    log_ = std::make_unique<Log>();
    // The existing copy is handed to the new receiver, not a new one made: the next link holds
    // this very object as its source.
    log_->receiver->resynchronise(copy);
    log_->sender->publish(source_);
  }

  void publishTargets() {
    walk(*source_, [&](Entity const& entity, bool isReferredTo) {
      if (isReferredTo) log_->sender->publish(&entity);
    });
  }

  /// Leaves room for only a few records, so that passes and texts are cut short.
  void congest(std::size_t room) {
    auto const& out = log_->sender->out();
    if (out->freeSpace() > out->maxMessageSize() + room + 64 &&
        source_->entityId(out, false, false)) {
      log_->leaveRoom(*source_, room);
    }
  }

  void carryForth(std::size_t limit) { carry(*log_->sender, *log_->receiver, limit); }
  void carryBack() {
    auto const bytes = carry(*log_->receiver, *log_->sender);
    log_->returned.insert(log_->returned.end(), bytes.begin(), bytes.end());
  }

  void expectConverged() {
    publishTargets();
    // Replies go back first, since they may give the sender more to send. The loop ends when the
    // sender has drained and its output is still empty, or when either end has closed.
    while (log_->sender->isOpen() && log_->receiver->isOpen()) {
      carryBack();
      log_->sender->drain();
      if (log_->sender->out()->size() == 0) break;
      carryForth(1 << 20);
    }
    expectClean();
    EXPECT_EQ(difference(*source_, *copy), "");
  }

  /// Both ends hold an adapter for each entity there is, and no more.
  void expectNothingLeaked() {
    expectConverged();
    // Not before: a removed child that is still held may wait for a target that nobody publishes.
    EXPECT_TRUE(log_->sender->isIdle());
    // A set, because walk() may meet a shared target more than once while the counts below are of
    // distinct entities.
    std::set<Entity const*> entities;
    walk(*source_, [&](Entity const& entity, bool) { entities.insert(&entity); });
    EXPECT_EQ(log_->sender->reactorCount(), entities.size());
    EXPECT_EQ(log_->receiver->reactorCount(), entities.size());
  }

 private:
  void expectClean() {
    EXPECT_EQ(log_->sender->error(), "");
    EXPECT_EQ(log_->receiver->error(), "");
    EXPECT_EQ(log_->echoes(), "");
  }

  // Members are initialised in this order: `copy` is made from both `log_` and `source_`, so it
  // must stay declared after them.
  std::unique_ptr<Log> log_ = std::make_unique<Log>();
  Ptr<X> source_;

 public:
  Ptr<X> const copy;
};

template <class X>
void expectCopiesConverge(U32 seeds = 6, U32 steps = 3000) {
  for (U32 seed = 1; seed <= seeds && !testing::Test::HasFailure(); ++seed) {
    SCOPED_TRACE(testing::Message() << X::veskTypeName << ", seed " << seed);
    Mutator random(seed);
    Ptr<X> const source = random.make<X>();
    Hop<X> first(source);
    Hop<X> second(first.copy);
    for (U32 step = 0; step < steps; ++step) {
      random.change(*source);
      if (!random.strays.empty() && random.oneIn(10)) {
        random.strays[random.below(random.strays.size())]();
        if (random.oneIn(4)) random.strays.erase(random.strays.begin());
      }
      Hop<X>& hop = random.oneIn(2) ? first : second;
      if (random.oneIn(3))
        hop.carryForth(random.oneIn(20) ? random.below(400'000) : random.below(150));
      if (random.oneIn(8)) hop.congest(random.below(200));
      if (random.oneIn(10)) hop.publishTargets();
      if (random.oneIn(20)) hop.carryBack();
      if (random.oneIn(300)) hop.reconnect();
      if (random.oneIn(700)) {
        // The order matters: the source of `second` is the copy of `first`, which still changes
        // while `first` converges.
        first.expectConverged();
        second.expectConverged();
      }
    }
    // Strays keep removed children alive, so they are let go before the adapters are counted.
    random.strays.clear();
    first.expectNothingLeaked();
    second.expectNothingLeaked();
  }
}

}  // namespace Vesk::Testing
