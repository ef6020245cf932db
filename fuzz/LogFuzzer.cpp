// Attribute-log bytes into a host that holds every entity type.
//
//   hostile peer <--> host <--> hostile peer
//                      `--> honest mirror
//
// The host publishes entities of its own and relays what either peer publishes, so each log also
// sees changes that are not its peer's. Its observers read, interfere and throw. Besides what the
// sanitizers see, it is a fault if the mirror's log breaks, if the mirror ends up different, or if
// an entity outlives the host.
#include <array>
#include <map>

#include "Forger.h"
#include "Oskel/EventLoop.h"

namespace Fuzz {
namespace {

using Op = GenericIf::AttributeOp;

/// Knows the entities that have been seen and still live, without holding them.
class Census {
 public:
  void add(Entity* entity) {
    auto& watch = watches_[entity];
    if (watch && watch->rawNotifier()) return;
    watch = makePtr<PtrInterface::NotifieeConst>();
    watch->isWeakReferenceIs(true);
    watch->notifierIs(entity);
  }

  /// A peer may pin an entity or tie it to itself; nothing else may keep one alive.
  void expectAllToEnd() {
    forEachLiving([](Ptr<Entity> const& entity) {
      entity->isNondestructingIs(false);
      auto const view = VeskType::genericIf(entity.ptr(), false);
      for (auto* const attribute : attributesOf(*entity->fwkType(), Flags::holdsEntities)) {
        if (has(*attribute, Flags::changeable)) clear(*view, *attribute);
      }
    });
    forEachLiving([](Ptr<Entity> const& entity) {
      fail("a " + String8(entity->fwkType()->name()) + " is never released");
    });
  }

 private:
  static void clear(GenericIf& view, VeskAttr const& attribute) {
    AttributeId const id = attribute.id();
    if (!attribute.keyType()) {
      view.attributeOp({id, has(attribute, Flags::createsEntities) ? Op::del : Op::set}, nullptr,
                       nullptr);
      return;
    }
    for (auto at = view.attributeIterator(id); at; ++at) {
      view.attributeOp({id, Op::del}, at.key(), nullptr);
    }
  }

  void forEachLiving(auto const& visit) {
    for (auto const& [entity, watch] : watches_) {
      if (watch->rawNotifier()) visit(entity);
    }
  }

  std::map<Entity*, Ptr<PtrInterface::NotifieeConst>> watches_;
};

/// What can change of an entity, with a dot for each other entity that it holds.
std::string stateOf(Entity& entity) {
  auto const view = VeskType::genericIf(&entity, true);
  std::string state;
  for (auto* const attribute : attributesOf(*entity.fwkType(), Flags::logged)) {
    // Such a reference may lead to a removed child, of which a peer has no copy any more.
    if (attribute->valueType() == typeOf<Entity>()) continue;
    auto const add = [&](Ptr<GenericIf> const& value) {
      String8 const text = value ? value->strRep() : "None";
      if (has(*attribute, Flags::holdsEntities) && text != "None") {
        state += ".";
      } else {
        state += text == "-0" ? "0" : text.view();  // A mutator takes the two zeros for one.
      }
    };
    state.append("\n").append(attribute->name().view()).append(": ");
    if (!attribute->keyType()) {
      add(view->attributeOp({attribute->id(), Op::get}, nullptr, nullptr));
      continue;
    }
    for (auto at = view->attributeIterator(attribute->id()); at; ++at) {
      state += at.key()->strRep().view();
      add(at.object());
    }
  }
  return state;
}

/// One of the host's logs, whose peer may stop reading.
struct Connection {
  /// Leaves room for a few records at most, with a filling that is never delivered.
  void stall(std::size_t room) {
    auto const& out = log->out();
    if (out->size() != 0) return;
    filling = out->freeSpace() - out->maxMessageSize() - room + 1;
    out->extend(filling);
  }

  std::vector<U8> take() {
    log->drain();
    auto const bytes = log->out()->bytes();
    std::vector<U8> taken(bytes.begin() + std::exchange(filling, 0), bytes.end());
    log->out()->consume(bytes.size());
    return taken;
  }

  Ptr<Demuxer> log = makePtr<Demuxer>();
  std::size_t filling = 0;
};

class Host {
 public:
  Host(Script& script, Census& census) : script_(script), census_(census) {
    for (Connection& peer : peers_) connect(peer);
  }

  void step() {
    Connection& peer = peers_[script_.oneIn(4)];
    switch (script_.below(32)) {
      case 1: publishOwn(*peer.log); break;
      case 2:
      case 3: observe(*peer.log); break;
      case 4: interfere(*peer.log); break;
      case 5:
      case 6:
      case 7:
        peer.take();
        if (script_.oneIn(2)) peer.stall(script_.byte());
        break;
      case 8:
      case 9:
      case 10:
        carryToMirror();
        if (script_.oneIn(2)) relay_.stall(script_.byte());
        break;
      case 11: Oskel::EventLoop::global().dispatch(); break;
      default: peer.log->receive(Forger(script_, *peer.log).record());
    }
    for (Connection& each : peers_) {
      if (!each.log->isOpen()) connect(each);
      for (auto* const adapter : adaptersOf(*each.log)) census_.add(adapter->veskNotifierEntity());
    }
  }

  /// Ends only if every transfer does.
  void finish() {
    for (Connection& peer : peers_) {
      while (!peer.take().empty()) continue;
    }
    while (carryToMirror()) continue;
    if (relay_.log->isIdle()) compareWithMirror();
    observers_.clear();
    for (Connection& peer : peers_) peer.log->close();
  }

 private:
  void connect(Connection& peer) {
    peer = {};
    Demuxer* const log = peer.log.ptr();
    log->peerIsReadOnlyIs(script_.oneIn(32));
    log->copiesAreReadOnlyIs(script_.oneIn(16));
    log->onRootIs([this, log](Ptr<Entity> const& root) { adopt(root, log); });
    log->onSynchronisedIs([this, log](Ptr<Entity> const&) { interfere(*log); });
    for (Ptr<Entity> const& root : held_) {
      script_.oneIn(2) ? log->resynchronise(root) : log->publish(root);
    }
  }

  void adopt(Ptr<Entity> const& root, Demuxer const* origin) {
    census_.add(root.ptr());
    if (!origin || script_.oneIn(2)) held_.push_back(root);
    if (script_.oneIn(32)) return;
    relay_.log->publish(root);
    for (Connection& peer : peers_) {
      if (peer.log != origin) peer.log->publish(root);
    }
  }

  void publishOwn(Demuxer const& log) {
    try {
      adopt(Forger(script_, log).entity(), nullptr);
    } catch (RangeException const&) {
      // A parameter was out of range, such as a name that no interface id can hold.
    }
  }

  Ptr<Entity> anyEntity(Demuxer const& log) {
    auto const adapters = adaptersOf(log);
    return adapters.empty() ? nullptr : script_.pick(adapters)->veskNotifierEntity();
  }

  void observe(Demuxer const& log) {
    Ptr<GenericIf> const view = VeskType::genericIf(anyEntity(log).ptr(), false);
    if (!view) return;
    view->isDeferredIs(script_.oneIn(4));
    observers_.push_back(view->observe(
        [this, raw = view.ptr()](AttributeId id, auto const& key) { react(raw, id, key); }));
  }

  void react(Ptr<GenericIf> const& view, AttributeId id, Ptr<GenericIf const> const& key) {
    bool const isCollection = view->type()->attribute(id)->keyType() != nullptr;
    if (key || !isCollection) {
      if (auto const value = view->attributeOp({id, Op::get}, key, nullptr)) value->strRep();
    }
    switch (script_.below(8)) {
      case 1: return interfere(*script_.pick(peers_).log);
      case 2: throw std::runtime_error("an observer fails");
      case 3:
        if (key) view->attributeOp({id, Op::del}, key, nullptr);
    }
  }

  /// What a host may do at any moment, also from inside a record.
  void interfere(Demuxer& log) {
    switch (script_.below(8)) {
      case 1: return log.close();
      case 2: return log.drain();
      case 3: return void(std::exchange(held_, {}));
      case 4: return void(std::exchange(observers_, {}));
      case 5:
        if (auto const entity = anyEntity(log)) log.withdraw(entity);
        return;
      case 6:
        if (auto const entity = anyEntity(log); entity && !entity->parent()) adopt(entity, nullptr);
    }
  }

  bool carryToMirror() {
    auto const forth = relay_.take();
    mirror_.log->receive(forth);
    for (auto* const adapter : adaptersOf(*mirror_.log)) census_.add(adapter->veskNotifierEntity());
    relay_.log->receive(mirror_.take());
    if (!mirror_.log->isOpen()) fail("the mirror refuses a record: " + mirror_.log->error());
    if (!relay_.log->isOpen()) fail("the log to the mirror breaks: " + relay_.log->error());
    return !forth.empty();
  }

  /// False for a child that has left its tree and is only held by an observer.
  bool isRelayed(Entity const& entity) const {
    if (entity.parent()) return isRelayed(*entity.parent());
    auto const adapter = entity.veskNboAttrLogSa(relay_.log->out());
    return adapter && adapter->isRoot();
  }

  void compareWithMirror() const {
    for (auto* const original : adaptersOf(*relay_.log)) {
      if (!isRelayed(*original->veskNotifierEntity())) continue;
      auto* const copy = mirror_.log->reactor(original->entityId().seenFromOtherEnd());
      std::string const wanted = stateOf(*original->veskNotifierEntity());
      std::string const found = copy ? stateOf(*copy->veskNotifierEntity()) : " nothing";
      if (found != wanted) fail("the mirror has" + found + "\nin place of" + wanted);
    }
  }

  Script& script_;
  Census& census_;
  std::array<Connection, 2> peers_;
  Connection relay_;
  Connection mirror_;
  std::vector<Ptr<Entity>> held_;
  std::vector<Ptr<GenericIf::Observer>> observers_;
};

}  // namespace
}  // namespace Fuzz

using namespace Fuzz;

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  Script script({data, size});
  Expect const observersFail(Exception::Id::any);
  Census census;
  {
    Host host(script, census);
    while (!script.atEnd()) host.step();
    host.finish();
  }
  census.expectAllToEnd();
  return 0;
}
