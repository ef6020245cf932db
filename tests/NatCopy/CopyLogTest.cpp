/*
 * Replicates a copy handler, or the directory holding it, over an attribute log and inspects the
 * records as well as the peer's copy. Tests change the source and settle the log to collect what
 * was sent, or forge records that a sender would not produce by itself. In the expected labels a
 * minus sign marks a removal, and begin and commit enclose the entries of a collection. Forged
 * payloads must match the byte layout exactly, because the receiver finds its fields by position.
 */
#include <gtest/gtest.h>

#include "NatCopy/NatCopy.h"
#include "Vesk/LogTesting.h"
#include "Vesk/model/AdapterOf.h"

namespace Ip::Nat {
namespace {

using namespace Vesk;
using namespace Vesk::Testing;

class HandlerLog : public testing::Test {
 protected:
  /// An id that the sender has not given out.
  static constexpr U64 freshId = EntityId::assigned(100).value();

  // Addresses the record to the handler under the sender's id for it, so the receiver applies it
  // to the copy.
  void receive(AttributeId id, std::vector<U8> const& payload) {
    log.forge({handler->entityId(log.sender->out()), id}, payload);
    log.settle();
  }

  Log log;
  Ptr<ConfigCopyHandler> const handler = configCopyHandlerFactory();
  // Declared last because its initialiser uses the log and the handler, and members are
  // initialised in order of declaration.
  Ptr<ConfigCopyHandler> const copy = log.copyOf(handler);
};

TEST(HandlerRoot, NamesThreeTypesAndSendsItsFilterAfterWhatItInherits) {
  Log log;
  auto const handler = configCopyHandlerFactory();
  log.sender->publish(handler);
  auto const records = log.settle();
  // A new handler has no filter, so 514 goes out as a removal, after the inherited attributes. The
  // empty collection 391 still gets its begin and commit.
  EXPECT_EQ(labels(records), "136 6 386 -387 388 389 390 391:begin 391:commit -514 135");

  String8 const types[] = {"Ip::Nat::ConfigCopyHandler",
                           "Cli::Session::EntityCopyGlobalSessionHandler",
                           "Cli::Session::EntityCopyHandler"};
  // Measured on the encoded names, so that it includes whatever the encoding adds to each string.
  U32 const typesSize = bytesOf(types[0], types[1], types[2]).size();
  // The names run from the handler's own type to its furthest base shown here, with their total
  // size in front.
  EXPECT_EQ(records[0].payload,
            bytesOf(U8{1}, typesSize, types[0], types[1], types[2], U8{3}, U32{0}, U8{4}, U32{8},
                    handler->entityId(log.sender->out()).value()));
}

TEST(DirectoryLog, AttachesItsHandlerByIdAloneAndClearsItWithAnEmptyRecord) {
  Log log;
  auto const dir = natConfigCopyHandlerDirFactory("dir");
  auto const copy = log.copyOf(dir);
  auto const handler = dir->copyHandlerIs();
  handler->initialize();
  // The handler's own content follows in later records; only the first one attaches it.
  Record const attach = log.settle().at(0);
  EXPECT_EQ(attach.label(), "258+");
  EXPECT_EQ(attach.payload, bytesOf(handler->entityId(log.sender->out()).value()));
  EXPECT_TRUE(copy->copyHandler()->filteredAttribute()->attributeName("version"));
  EXPECT_EQ(copy->copyHandler()->filteredAttribute()->fullName(),
            "/dir/copyHandler/filteredAttribute");

  dir->copyHandlerDel();
  Record const clear = log.settle().at(0);
  EXPECT_EQ(clear.label(), "-258");
  // A removal is told by its label alone: there is no id of the removed child in it.
  EXPECT_EQ(clear.header.variableSize, 0);
  EXPECT_TRUE(clear.payload.empty());
  EXPECT_FALSE(copy->copyHandler());
}

TEST_F(HandlerLog, TheFilterHasADirtyWordOfItsOwn) {
  auto const adapter = log.adapterOf(handler);
  auto const wordFrom = [&](AttributeId start) {
    // Starts a pass at the given attribute. From 514 the filter's bit is set; a start at 515 lies
    // behind the filter and leaves the word at 0.
    auto const state = adapter->flowOutIs(log.sender->out(), {}, false, start);
    return dynamicCast<ConfigCopyHandler::VeskNboAttrLogSa::FlowOut>(state)->veskDirtyBitSet2();
  };
  EXPECT_EQ(wordFrom(514), 1U);
  EXPECT_EQ(wordFrom(515), 0U);

  // The functions 258 and 515 have no state to send, so notifying them produces no record.
  for (AttributeId const id : {258, 515, -514}) adapter->doNotification(id, nullptr);
  U32 key = 9;
  // Takes the key by address and sends a removal even though the handler has no entry 9.
  adapter->doNotification(-391, &key);
  adapter->doNotification(514, nullptr);
  EXPECT_EQ(labels(log.settle()), "-391 -514");
}

TEST_F(HandlerLog, ACommitDoesNotSweepTheFilterButANewIdReplacesIt) {
  handler->initialize();
  log.settle();
  auto const filter = copy->filteredAttribute();
  using Transaction = StreamAdapter::AttrTransactionType;
  // Begin and commit with no record for the filter between them. In a collection that would drop
  // the entry; a single child must stay.
  log.adapterOf(handler)->sendTransactionMarker(514, Transaction::begin, 0);
  log.adapterOf(handler)->sendTransactionMarker(514, Transaction::commit, 0);
  // Sends the filter again under the id the peer already has, which must not make a new object.
  log.adapterOf(handler)->onFilteredAttribute();
  log.settle();
  EXPECT_EQ(copy->filteredAttribute(), filter);

  receive(514, bytesOf(freshId));
  ASSERT_TRUE(copy->filteredAttribute());
  EXPECT_NE(copy->filteredAttribute(), filter);
}

TEST_F(HandlerLog, AnApplyingBitWithoutARecordMakesNoSenderReadTheInput) {
  // Set by hand, without a record being applied. A change made now is not sent, and must not fail
  // by looking for a record to read.
  log.adapterOf(handler)->flagIs(AdapterFlag::applying, true);
  handler->filteredAttributeIs();
  EXPECT_EQ(labels(log.settle()), "");
  EXPECT_EQ(log.sender->error(), "");
}

TEST_F(HandlerLog, AnEntryWithOtherParametersReplacesThePresentOne) {
  handler->postAttributeCopyIs(1, nullptr, nullptr, "/old", "a");
  log.settle();
  // Same key 1 but another path, so the entry is replaced and the count stays 1. The two zero ids
  // stand for null references.
  receive(391, bytesOf(U32{1}, U64{0}, U64{0}, String8("/new"), Name("a"), freshId));
  ASSERT_EQ(copy->postAttributeCopyCount(), 1U);
  EXPECT_EQ(copy->postAttributeCopy(1)->path(), "/new");
}

TEST_F(HandlerLog, AReferenceToAnotherTypeIsRefused) {
  // The id is valid but names the handler itself, and the attribute wants a session status.
  receive(386, bytesOf(handler->entityId(log.sender->out()).value()));
  EXPECT_EQ(log.receiver->error(), "Entity is the wrong type");
  EXPECT_FALSE(copy->sessionStatus());
}

TEST_F(HandlerLog, AWrappedRecordIsReadPastWhatThisEndDoesNotKnow) {
  S32 const unknownId = 700;
  U32 const ignored = 0xDEAD;
  // The offsets count from the start of the payload. Two U16 and three 4-byte ids end at 16; the
  // two ignored words end at 24, where the child's id begins.
  receive(144, bytesOf(U16{16}, U16{24}, unknownId, 514, unknownId, ignored, ignored, freshId));
  EXPECT_TRUE(copy->filteredAttribute());
  // One id after the two offsets ends at 4 + 4 = 8. A removal has no child, so the second offset
  // is 0.
  receive(-144, bytesOf(U16{8}, U16{0}, -514));
  EXPECT_FALSE(copy->filteredAttribute());
  EXPECT_EQ(log.receiver->error(), "");
}

TEST(WrappedRecord, WithAnOffsetBehindOrBeyondItsFieldsMakesNoChild) {
  struct Offsets {
    U16 endOfIds;
    U16 childId;
  };
  // One attribute id ends at 8 and the child's id begins at 12. The pairs point back into the ids,
  // past the payload, into the middle of an id, and past the payload again.
  for (Offsets const offsets : {Offsets{8, 4}, {8, 999}, {6, 0}, {999, 0}}) {
    SCOPED_TRACE(testing::Message() << offsets.endOfIds << ", " << offsets.childId);
    // A new log for each pair, so that the error of one cannot satisfy the check of the next.
    Log log;
    auto const dir = natConfigCopyHandlerDirFactory("dir");
    auto const copy = log.copyOf(dir);
    log.forge({dir->entityId(log.sender->out()), 144},
              bytesOf(offsets.endOfIds, offsets.childId, 258, 0U, EntityId::assigned(9).value()));
    log.settle();
    EXPECT_NE(log.receiver->error(), "");
    EXPECT_FALSE(copy->copyHandler());
  }
}

}  // namespace
}  // namespace Ip::Nat
