// The session on an attribute log: its records, its version child and its references.
#include "NatSync/SyncTesting.h"

namespace Ip::Nat::Sync {
namespace {

// The tests change `source`, let the log settle, and then look at `copy` or at the text of
// settle(), which lists the attribute numbers of the records in the order sent, with a minus for a
// deletion.
class SessionLog : public Replicated<Status> {
 protected:
  SessionLog() : Replicated(statusFactory("status")) {}
};

TEST_F(SessionLog, EachKindOfAttributeHasItsHeader) {
  source->connPortIs(4533);
  source->retryInc();
  source->stateIs(Status::State::failed);
  source->fsmEstablishedTimeIs(1.5);
  source->natVersionIs("v");
  source->natVersionDel();
  std::string headers;
  for (auto const& [header, payload] : log.settle()) {
    headers += Vesk::format("%d,%u,%u,%u:%zu ", header.attributeId, header.variableSize,
                            header.width, header.attachField, payload.size())
                   .view();
  }
  // Plain integers carry their width, 2 bytes for the port and 4 for the counter. The enumeration
  // and the double are marked as variable in size with width 0, although they take 4 and 8 bytes.
  // The version's 13 bytes are 5 for the name "v" and 8 for its id. Its creation and removal are
  // both sent, not cancelled against each other.
  EXPECT_EQ(headers,
            "261,0,2,0:2 266,0,4,0:4 267,1,0,0:4 281,1,0,0:8 271,1,0,151:13 -271,0,0,0:0 "
            "-136,1,0,0:8 ");
}

TEST_F(SessionLog, AWholeTransferLeavesOutOnlyTheConstant) {
  log.adapterOf(source)->doThis();
  // Attributes 258 to 281 are 24 in number, one bit each, and the constant 262 has its bit too,
  // though no record follows for it. The missing version is sent as the deletion -271.
  EXPECT_EQ(log.adapterOf(source)->flowOut()->veskDirtyBitSet0(), 0xFFFFFFU);
  EXPECT_EQ(settle(),
            "258 259 260 261 263 264 265 266 267 268 269 270 -271 272 273 274 275 276 277 "
            "278 279 280 281");
}

TEST_F(SessionLog, UnknownEnumerationNumbersAreCountedAndKept) {
  source->stateIs(Status::State{0});
  source->rootMountStateIs(MountState::mountMounted);
  source->recoverMountStateIs(MountState{7});
  settle();
  // State 0 and mount state 7 lie outside their enumerations, while mountMounted is known, hence
  // two. The copy keeps the odd numbers instead of falling back to a default.
  EXPECT_EQ(log.receiver->unknownEnums(), 2U);
  EXPECT_EQ(copy->state(), Status::State{0});
  EXPECT_EQ(copy->recoverMountState(), MountState{7});

  // A record handed in on another input is counted all the same, and only answered.
  log.returned.clear();
  copy->veskNboAttrLogSa(log.receiver->out())
      ->handleAttrDeserialization(267, {}, 4, makePtr<Vesk::NboAttrLog::In>(bytesOf(9U)));
  settle();
  EXPECT_EQ(log.receiver->unknownEnums(), 3U);
  EXPECT_EQ(copy->state(), Status::State{0});
  EXPECT_EQ(log.echoes(), "267");
}

TEST_F(SessionLog, AConnectionWithAnUnknownTargetIsCountedAndKept) {
  auto const odd = advertisedConnectionFactory(tuple(1), {}, NatTarget{2}, 0);
  source->delAdvConnIs(odd);
  // The connection has to be published as well: a reference to an entity that is not on the log
  // would wait, and nothing would arrive.
  log.sender->publish(odd);
  settle();
  ASSERT_EQ(log.receiver->error(), "");
  ASSERT_TRUE(copy->delAdvConn());
  EXPECT_EQ(copy->delAdvConn()->target(), NatTarget{2});
  EXPECT_EQ(log.receiver->unknownEnums(), 1U);
}

TEST_F(SessionLog, AReferenceWaitsUntilItsTargetIsPublished) {
  auto const discovered = advertisedStatusFactory("discovered");
  source->discoveredStatusIs(discovered);
  source->fsmEstablishedTimeIs(2);
  source->retryInc();
  // Reference 278 cannot go out before its target is on the log, and it holds back 281 behind it.
  // Attribute 266 comes earlier and passes, although it was set last; the next line shows the
  // transfer standing at 278.
  EXPECT_EQ(settle(), "266");
  EXPECT_EQ(log.adapterOf(source)->handleAttrFlowOut(0), 278);

  auto const arrived = log.copyOf(discovered);
  EXPECT_TRUE(arrived && copy->discoveredStatus() == arrived);
  EXPECT_EQ(copy->fsmEstablishedTime(), 2);

  source->recoveredStatusIs(discovered);
  source->discoveredStatusIs(nullptr);
  auto const records = log.settle();
  // With nothing waiting, records follow the order of the calls, not of the numbers. A reference
  // travels as the 8-byte id of its target, and null as 0.
  ASSERT_EQ(labels(records), "279 278");
  EXPECT_EQ(records[0].payload, bytesOf(idOf(*discovered)));
  EXPECT_EQ(records[1].payload, bytesOf(U64{0}));
  EXPECT_TRUE(copy->recoveredStatus() == arrived && !copy->discoveredStatus());
}

TEST_F(SessionLog, AWaitingReferenceHoldsUpNothingThatComesBeforeIt) {
  // The text is twice as long as the output buffer, so one drain cannot finish it. The transfer
  // then stands at 264, past 258 and 261, which change next and must still be sent ahead of the
  // waiting 273.
  source->kernelDevNameIs(std::string(2 * Vesk::NboAttrLog::Out::bufferSize, 'k'));
  source->natRebootInfoIs(rebootInfoFactory("never published"));
  log.sender->drain();  // The transfer is left in the middle of the text.
  source->sysnameIs("late");
  source->connPortIs(1);
  settle();
  EXPECT_EQ(copy->sysname(), "late");
  EXPECT_EQ(copy->connPort(), 1);
}

TEST_F(SessionLog, TakingBackAWaitingReferenceLetsTheTransferGoOn) {
  source->natRebootInfoIs(rebootInfoFactory("never published"));
  source->verCompatibleIs(true);
  EXPECT_EQ(settle(), "");
  // Null needs no published target, so 273 can be sent at once, and 274, which was held up behind
  // it, follows.
  source->natRebootInfoIs(nullptr);
  EXPECT_EQ(settle(), "273 274");
}

TEST_F(SessionLog, AnIdOfNoEntityClearsAReferenceAndOneOfAnotherTypeIsRefused) {
  auto const advertised = advertisedStatusFactory("advertised");
  source->advertisedStatusIs(advertised);
  source->recoveredStatusIs(advertised);
  log.copyOf(advertised);
  // No entity has the id 999, so the copy's reference becomes null. The second record names the
  // session itself where an AdvertisedStatus is expected: that is an error, and the reference
  // already held stays.
  forge(279, bytesOf(Vesk::EntityId::assigned(999).value()));
  forge(277, bytesOf(idOf(*source)));
  settle();
  EXPECT_EQ(log.receiver->error(), "Entity is the wrong type");
  EXPECT_TRUE(copy->advertisedStatus() && !copy->recoveredStatus());
}

TEST_F(SessionLog, AVersionThatWasMadeAgainUnderItsNameReplacesTheCopy) {
  auto const former = source->natVersionIs("v");
  former->maxVersionIs(5);
  settle();
  auto const formerCopy = copy->natVersion();
  EXPECT_EQ(formerCopy->maxVersion(), 5U);

  log.leaveRoom(*source);
  source->natVersionDel();
  // The name is the same, so only the id in the record tells the receiver that this is another
  // object. The former version is detached by now, and its later change to 6 must not reach the
  // new copy, which keeps the default of 1.
  source->natVersionIs("v");
  settle();
  former->maxVersionIs(6);
  settle();
  EXPECT_NE(copy->natVersion(), formerCopy);
  EXPECT_EQ(copy->natVersion()->maxVersion(), 1U);
}

// A begin and a commit with no record between them leave a single child alone; absence from such a
// transaction does not count as a deletion here.
TEST_F(SessionLog, ACommitOnTheVersionSweepsNothing) {
  source->natVersionIs("v");
  forgeMarker(271, Transaction::begin);
  forgeMarker(271, Transaction::commit);
  settle();
  EXPECT_TRUE(copy->natVersion() && log.receiver->isOpen());
}

TEST_F(SessionLog, AWrappedRecordIsReadOnlyWithinItsBounds) {
  auto const wrap = [&](U16 endOfIds, U16 endOfName, Vesk::Name const& name, U64 serial) {
    // The first two numbers are offsets into this payload: two U16 and two ids end at 12, then 4
    // bytes, 5 for the one-letter name and 1 more end at 22, where the 8-byte entity id begins.
    // That is 30 bytes, with 16 ahead of them in the record, so the false end 200 is reported as
    // position 216 of 46.
    forge(144, bytesOf(endOfIds, endOfName, 300, 271, 0U, name, U8{0},
                       Vesk::EntityId::assigned(serial).value()));
    settle();
  };
  wrap(12, 22, "v", 50);
  ASSERT_TRUE(copy->natVersion());
  wrap(12, 200, "w", 51);
  EXPECT_EQ(log.receiver->error(), "position 216 lies outside a record of 46 bytes");
  EXPECT_EQ(copy->natVersion()->name(), "v");
}

TEST_F(SessionLog, ARecordThatIsHandedInIsAnsweredAndNotApplied) {
  source->natVersionIs("v");
  settle();
  // Records given straight to the sending side's adapter do not change the session. It answers
  // with a record for each attribute instead, even for 258, which comes with an empty payload.
  for (auto const& [id, payload] : {std::pair{258, Bytes()},
                                    {267, bytesOf(3U)},
                                    {271, bytesOf(Vesk::Name("w"))},
                                    {278, bytesOf(U64{0})}}) {
    log.adapterOf(source)->handleAttrDeserialization(id, {}, 0,
                                                     makePtr<Vesk::NboAttrLog::In>(payload));
  }
  EXPECT_EQ(settle(), "258 267 271+ 278");
  EXPECT_TRUE(source->state() == Status::State::init && source->natVersion()->name() == "v");
}

TEST_F(SessionLog, AChildIsAttachedOnlyThroughAnOwnerOnTheLog) {
  // Calls the type's own hook for attribute 271, which must find the adapter of the child's owner.
  // The orphan has no owner and the other session is not on the log, so both end in the same null
  // pointer error.
  auto const attach = [&](Ptr<Version> const& child) {
    Status::_fwkType()->childAttrLogIs(Status::_fwkType()->attribute(271), child,
                                       log.sender->out());
  };
  auto const unpublished = statusFactory("other");
  EXPECT_EQ(errorOf([&] { attach(versionFactory("orphan")); }), "null ValidPtr");
  EXPECT_EQ(errorOf([&] { attach(unpublished->natVersionIs("v")); }), "null ValidPtr");
  source->natVersionIs("v");
  settle();
  attach(source->natVersion());
  EXPECT_EQ(settle(), "271+");
  EXPECT_TRUE(log.adapterOf(source)->natVersionNboAttrLogAdapterDel(source->natVersion()));
  EXPECT_FALSE(log.adapterOf(source->natVersion()));
}

}  // namespace
}  // namespace Ip::Nat::Sync
