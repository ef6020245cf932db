// Texts that are longer than a record.
#include "NatSync/SyncTesting.h"

namespace Ip::Nat::Sync {
namespace {

// Travels as four records, as the first test shows, so a transfer can be interrupted between
// pieces.
String8 longText(char filling) { return std::string(100'000, filling); }

class TextPieces : public Replicated<Config> {
 protected:
  struct Observer : Config::Notifiee {
    using Config::Notifiee::Notifiee;
    // Keeps the value as it stands at the notification, so a call made after a mere piece would
    // show up as an extra entry.
    void onDescription() override { heard.push_back(notifier()->description()); }
    std::vector<String8> heard;
  };

  TextPieces() : Replicated(configFactory("config")) {}

  /// The next long text is cut short after its first piece.
  void leaveRoomForOnePiece() { log.leaveRoom(*source, 20'000); }
  void forgePiece(Vesk::AttributeId id, U32 total, U32 offset, String8 const& bytes) {
    forge(id, bytesOf(total, offset, bytes));
  }

  Ptr<Observer> const observer = makePtr<Observer>(copy);
};

TEST_F(TextPieces, ObserversHearOnlyOfWholeTexts) {
  source->descriptionIs(longText('a'));
  // Four records, yet one entry in heard. The empty text needs a record of its own to clear the
  // copy.
  EXPECT_EQ(settle(), "258 258 258 258");
  source->descriptionIs("");
  EXPECT_EQ(settle(), "258");
  EXPECT_TRUE(observer->heard == (std::vector{longText('a'), String8()}));
  EXPECT_EQ(log.echoes(), "");
}

TEST_F(TextPieces, AChangeInMidTransferIsNotLost) {
  // With room for one piece, the long text is only partly sent when "short" replaces it. The copy
  // still gets the old text whole before the new one.
  leaveRoomForOnePiece();
  source->descriptionIs(longText('a'));
  source->descriptionIs("short");
  settle();
  EXPECT_TRUE(observer->heard == (std::vector{longText('a'), String8("short")}));
}

TEST_F(TextPieces, OneTextIsFinishedBeforeTheOtherBegins) {
  leaveRoomForOnePiece();
  source->sysnameIs(longText('s'));
  source->descriptionIs(longText('d'));
  EXPECT_EQ(settle(), "259 259 259 259 258 258 258 258");
  EXPECT_TRUE(copy->sysname() == longText('s') && copy->description() == longText('d'));
}

TEST_F(TextPieces, APieceNeverContinuesAnotherAttributesText) {
  // The second piece is a whole text, 2 of 2 bytes, so sysname becomes "xy". The last one claims
  // offset 2 of 4 for 259, but the two bytes waiting belong to 258, so it is refused.
  forgePiece(258, 4, 0, "ab");
  forgePiece(259, 2, 0, "xy");
  forgePiece(258, 4, 0, "ab");
  forgePiece(259, 4, 2, "cd");
  settle();
  EXPECT_EQ(log.receiver->error(), "a piece of 2 bytes at 2 does not continue 0 of 4 bytes");
  EXPECT_EQ(copy->sysname(), "xy");
  EXPECT_EQ(copy->description(), "");
}

TEST_F(TextPieces, ATextBeyondTheLimitIsRefusedAtItsFirstPiece) {
  // Only two bytes arrive; the refusal rests on the announced total, one byte above the limit.
  forgePiece(258, Vesk::NboAttrLog::recordSizeLimit + 1, 0, "ab");
  settle();
  EXPECT_TRUE(log.receiver->error().view().starts_with("a text of 16777217 bytes"));
}

TEST_F(TextPieces, OnlyItsOwnMarkerDropsAPartialText) {
  // Neither the abort for 259 nor the empty record disturbs "ab", so "cd" completes "abcd". The
  // commit for 258 then drops "ef", after which the empty record counts as an empty text.
  forgePiece(258, 4, 0, "ab");
  forgeMarker(259, Transaction::abort);
  forge(258, {});
  forgePiece(258, 4, 2, "cd");
  forgePiece(258, 4, 0, "ef");
  forgeMarker(258, Transaction::commit);
  forge(258, {});
  settle();
  EXPECT_EQ(observer->heard, (std::vector<String8>{"abcd", ""}));
  EXPECT_FALSE(log.receiver->hasFlowIns());
}

}  // namespace
}  // namespace Ip::Nat::Sync
