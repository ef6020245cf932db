// Connections on an attribute log: how they are referred to, and how long they live.
#include "NatSync/SyncTesting.h"

namespace Ip::Nat::Sync {
namespace {

/// Knows whether an entity is still there, without holding it.
template <class X>
struct Watch : X::Notifiee {
  // A strong observer would keep the entity alive. A weak one lets it go, and notifier() is null
  // from then on.
  explicit Watch(Ptr<X> const& entity) : X::Notifiee(entity) { this->isWeakReferenceIs(true); }
};

// Holds the source status at the sending end and its copy at the receiving end, so a test can
// change either and carry the records across. The two collections, natAdvertisedConnection as 259
// and rstConn as 260, may refer to the same connection.
class AdvertisedLog : public Replicated<AdvertisedIntfStatus> {
 protected:
  AdvertisedLog() : Replicated(advertisedIntfStatusFactory(ethernet1)) {}

  Ptr<AdvertisedConnection> advertise(U32 number, U32 connMark = 0) {
    auto made = connection(number, connMark);
    // Published first, so that the connection has an id when its entry is sent. Tests that need an
    // entry to wait add an unpublished connection instead.
    log.sender->publish(made);
    source->natAdvertisedConnectionIs(made);
    return made;
  }
  void withdraw(U32 number) { source->natAdvertisedConnectionDel(tuple(number)); }
  U32 dirtyKeys() const {
    auto const flowOut = log.adapterOf(source)->flowOut();
    // Without a pending pass there is no key set to ask, and nothing is waiting.
    return flowOut ? flowOut->veskIsNatAdvertisedConnectionDirty().size() : 0;
  }
};

TEST_F(AdvertisedLog, AMemberTravelsAsItsIdAndItsRemovalAsItsKey) {
  auto const made = connection(1, 7);
  log.sender->publish(made);
  auto records = log.settle();
  EXPECT_EQ(labels(records), "136 6 262 263 264 265 266 267 135");

  source->natAdvertisedConnectionIs(made);
  source->rstConnIs(made);
  withdraw(1);
  // The withdrawn connection is still in rstConn and still published, so this change is sent and
  // reaches the peer.
  made->connMarkIs(8);
  records = log.settle();
  ASSERT_EQ(labels(records), "259 260 -259 261");
  // Adding sends only the id, since the connection's content went out when it was published.
  // Removing sends the key, which the peer can look up without the connection.
  EXPECT_EQ(records[0].payload, bytesOf(idOf(*made)));
  EXPECT_EQ(records[2].payload, bytesOf(tuple(1)));
  EXPECT_EQ(copy->rstConn(tuple(1))->connMark(), 8U);

  // Without a member the key goes out as a removal, although the source still has the entry. The
  // next call sends the whole collection and puts it back.
  log.adapterOf(source)->veskHandleRstConnSerializeSing(tuple(1), nullptr);
  log.adapterOf(source)->veskHandleRstConnSerializeColl();
  EXPECT_EQ(settle(), "-260 260");
}

TEST_F(AdvertisedLog, ATransferGoesOnWhenThePeerRemovesTheMemberThatItWaitsFor) {
  advertise(1);
  log.settle();
  // Replaces the member with one that has no id, so the transfer stops and waits for its
  // publication.
  source->natAdvertisedConnectionIs(connection(1));  // Never published.
  log.settle();
  // The peer's removal takes away the entry being waited for. The wait must end with it, or the
  // sender would never be idle again.
  copy->natAdvertisedConnectionDel(tuple(1));
  log.settle();
  EXPECT_TRUE(log.sender->isIdle());
}

TEST_F(AdvertisedLog, APassResumesAtTheMemberThatHadNoId) {
  for (U32 const number : {1, 2, 3}) source->rstConnIs(connection(number));
  log.adapterOf(source)->doThis();
  // Walks the collection along with the pass, so each call publishes just the member the pass is
  // waiting for. The lambda is mutable because the captured iterator advances.
  auto publishNext = [&, at = source->rstConnIterator()]() mutable {
    log.sender->publish(at.value());
    at.advance();
    std::string const sent = settle();
    // Drops the records of the publication itself: three digits and a space after them, four
    // characters.
    return sent.substr(sent.find("267") + 4);
  };
  // The empty collection 259 passes at once; 260 opens and stops at its first member.
  EXPECT_EQ(settle(), "259:begin 259:commit 260:begin");
  EXPECT_EQ(publishNext(), "260");
  EXPECT_EQ(publishNext(), "260");
  // The last member lets the collection commit. The three 135 records come only after that, one
  // for each publication.
  EXPECT_EQ(publishNext(), "260 260:commit 135 135 135");
  EXPECT_EQ(copy->rstConnCount(), 3U);
}

TEST_F(AdvertisedLog, ResynchronisationMarksEntriesAndNotTheirSharedMembers) {
  source->rstConnIs(advertise(1));
  auto const kept = advertise(2);
  settle();
  // Marks the entries of 259 as stale. Key 2 is sent again and loses its mark; key 1 is not, so
  // the commit removes it.
  forgeMarker(259, Transaction::begin);
  source->natAdvertisedConnectionNotify(tuple(2));
  forgeMarker(259, Transaction::commit);
  // A commit with no begin before it finds nothing marked. Connection 1 therefore stays in 260,
  // although its entry in 259 was just swept.
  forgeMarker(260, Transaction::commit);
  settle();
  EXPECT_FALSE(copy->natAdvertisedConnectionHas(tuple(1)));
  EXPECT_TRUE(copy->natAdvertisedConnectionHas(tuple(2)) && copy->rstConnHas(tuple(1)));
  // The sweep comes from the sender, so the peer must not report it back.
  EXPECT_EQ(log.echoes(), "");
}

TEST_F(AdvertisedLog, AnObserverMayRemoveTheEntryThatHasJustArrived) {
  struct Refuser : AdvertisedIntfStatus::Notifiee {
    using AdvertisedIntfStatus::Notifiee::Notifiee;
    void onNatAdvertisedConnection(Keplo::ConnTuple const& key) override {
      // Changes the collection while the arriving record is still being applied. Unlike the sweep
      // above, this is the peer's own change and is sent back.
      notifier()->natAdvertisedConnectionDel(key);
    }
  };
  auto const refuser = makePtr<Refuser>(copy);
  advertise(1);
  settle();
  EXPECT_EQ(log.echoes(), "-259");
  EXPECT_EQ(source->natAdvertisedConnectionCount() + copy->natAdvertisedConnectionCount(), 0U);
}

TEST_F(AdvertisedLog, AnIdOfNoEntityIsRefusedAsANullMember) {
  forge(260, bytesOf(Vesk::EntityId::assigned(999).value()));
  settle();
  // The text is taken from the direct call with null, so both ways must refuse alike.
  EXPECT_EQ(log.receiver->error().stdString(), errorOf([&] { copy->rstConnIs(nullptr); }));
}

TEST_F(AdvertisedLog, AReferenceThatCrossesTheEndOfItsTargetLeavesTheLogOpen) {
  advertise(1);
  settle();
  withdraw(1);
  // The peer has not yet heard of the withdrawal. Its reference and the removal cross, and the
  // sender receives an id whose connection has ended, which it must ignore.
  copy->rstConnIs(copy->natAdvertisedConnection(tuple(1)));
  settle();
  EXPECT_EQ(log.sender->error(), "");
  EXPECT_EQ(source->rstConnCount(), 0U);
}

TEST_F(AdvertisedLog, ACopyLivesWhileItIsPublishedOrReferredTo) {
  auto const published = advertise(1);
  auto const referredTo = advertise(2);
  settle();
  using Watch = Watch<AdvertisedConnection>;
  auto const first = makePtr<Watch>(copy->natAdvertisedConnection(tuple(1)));
  auto const second = makePtr<Watch>(copy->natAdvertisedConnection(tuple(2)));
  // Leaves connection 1 published but in no collection, while the next line leaves connection 2 in
  // the collection but unpublished. Either tie alone keeps the copy alive.
  withdraw(1);
  log.sender->withdraw(referredTo);
  settle();
  EXPECT_TRUE(first->notifier() && second->notifier());
  // Cuts the remaining tie of each, after which both copies must go.
  log.sender->withdraw(published);
  withdraw(2);
  settle();
  EXPECT_FALSE(first->notifier() || second->notifier());
}

TEST_F(AdvertisedLog, AStalledLogOwesTheRemovalOfOnlyWhatThePeerHas) {
  for (U32 const number : {1, 2}) advertise(number);
  settle();
  // Leaves the log stalled, so that the following changes pile up unsent.
  log.leaveRoom(*source);
  advertise(1, 9);  // Replaced.
  withdraw(2);
  advertise(2);  // Put back.
  advertise(3);  // Unknown to the peer, and then replaced.
  advertise(3, 9);
  source->natAdvertisedConnectionDelAll();
  // The peer has connections 1 and 2 only, so two of each removal go out, however often the keys
  // changed meanwhile. Key 3 was never sent and gets no record.
  EXPECT_EQ(settle(), "-136 -136 -259 -259");
  EXPECT_EQ(copy->natAdvertisedConnectionCount(), 0U);
}

TEST_F(AdvertisedLog, AWaitingKeyThatThePeerSetsIsKnownToThePeer) {
  auto const theirs = connection(1);
  // Unpublished, so key 1 waits and has not been sent by this end.
  source->natAdvertisedConnectionIs(connection(1));
  log.receiver->publish(theirs);
  copy->natAdvertisedConnectionIs(theirs);
  carry(*log.receiver, *log.sender);
  // The key reached the peer by the peer's own doing. The sender must have noted that from the
  // incoming record, or it would withhold this removal as unneeded.
  withdraw(1);
  settle();
  EXPECT_EQ(copy->natAdvertisedConnectionCount(), 0U);
}

TEST_F(AdvertisedLog, AWaitingKeyThatThePeerSetsToTheSameMemberIsKnownToThePeer) {
  auto const shared = advertise(1);
  settle();
  log.leaveRoom(*source);
  source->rstConnIs(shared);
  // Sets the key to the very member the source already has, so the incoming record changes nothing
  // at the source. It must still be noted that the peer has the key.
  copy->rstConnIs(copy->natAdvertisedConnection(tuple(1)));
  carry(*log.receiver, *log.sender);
  source->rstConnDel(tuple(1));
  settle();
  EXPECT_EQ(copy->rstConnCount(), 0U);
}

TEST_F(AdvertisedLog, WithdrawingAMemberThatWasNeverPublishedLetsTheTransferGoOn) {
  source->natAdvertisedConnectionIs(connection(1));
  // Connection 2 is ready to be sent but queues behind the unpublished member of 259, as the count
  // of 0 shows.
  source->rstConnIs(advertise(2));
  settle();
  EXPECT_EQ(copy->rstConnCount(), 0U);
  // Removes the obstacle itself instead of publishing it; the pass has to notice and go on.
  withdraw(1);
  settle();
  EXPECT_TRUE(copy->rstConnHas(tuple(2)) && log.sender->isIdle());
}

/// Each connection is withdrawn when `atOnce` later ones have been advertised.
class Churn : public AdvertisedLog {
 protected:
  static constexpr U32 total = 100'000;
  static constexpr U32 atOnce = 100;

  void run(std::function<void()> const& afterEachBatch) {
    log.receiver->onRootIs([this](Ptr<Vesk::Entity> const& root) {
      std::erase_if(copies_, [](auto const& watch) { return !watch->notifier(); });
      copies_.push_back(makePtr<Copy>(Vesk::dynamicCast<AdvertisedConnection>(root)));
      // The room above atOnce is for copies whose end has not been carried over yet, since batches
      // are carried every 50 numbers.
      EXPECT_LE(copies_.size(), 2 * atOnce);
    });
    // The last hundred rounds only withdraw: number 100 withdraws 0, and number 100,099 withdraws
    // 99,999. A failure ends the loop early.
    for (U32 number = 0; number < total + atOnce && !HasFailure(); ++number) {
      if (number < total) advertise(number);
      if (number >= atOnce) withdraw(number - atOnce);
      if (number % 50 == 0) afterEachBatch();
    }
    settle();
    EXPECT_TRUE(log.sender->isOpen() && log.sender->isIdle() && log.receiver->isOpen());
    // One reactor remains at each end once the connections are gone.
    EXPECT_EQ(log.sender->reactorCount(), 1U);
    EXPECT_EQ(log.receiver->reactorCount(), 1U);
    for (auto const& watch : copies_) EXPECT_FALSE(watch->notifier());
  }

  void expectBounded() const {
    EXPECT_LE(dirtyKeys(), 2 * atOnce);
    // One for each connection advertised at the moment, and the one that remains at the end.
    EXPECT_LE(log.sender->reactorCount(), atOnce + 1);
    EXPECT_LE(log.sender->out()->size(), Vesk::NboAttrLog::Out::bufferSize);
  }

 private:
  using Copy = Watch<AdvertisedConnection>;
  std::vector<Ptr<Copy>> copies_;
};

TEST_F(Churn, LeavesBothEndsWithTheObjectsTheyBeganWith) {
  // Carries each batch across, so both ends keep pace with the changes.
  run([&] { carry(*log.sender, *log.receiver); });
}

TEST_F(Churn, DoesNotGrowTheSenderWhileTheLogIsStalled) {
  run([&] {
    // Nothing is carried to the receiver during the loop, so the sender alone must bound what it
    // remembers by the live connections and not by the total.
    log.sender->drain();
    expectBounded();
  });
}

}  // namespace
}  // namespace Ip::Nat::Sync
