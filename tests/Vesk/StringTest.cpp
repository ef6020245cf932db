/*
 * Checks that `String8` and `Name` hold counted bytes in shared blocks: a null pointer reads as
 * empty text, zero bytes belong to the text, and changing one string leaves its copies alone.
 * Positions outside the text read as empty.
 */
#include <gtest/gtest.h>

#include "Vesk/String.h"

namespace Vesk {
namespace {

using namespace std::string_view_literals;

TEST(String, NullPointerIsTheEmptyText) {
  char const* const null = nullptr;
  EXPECT_TRUE(String8(null).empty() && Name(null).empty());
  EXPECT_EQ(null + String8("a") + null, "a");
  EXPECT_TRUE(String8() == null);
  EXPECT_STREQ(String8().charPtr(), "");
}

TEST(String, TextIsAnyBytesOrderedUnsigned) {
  // The `sv` suffix keeps the length, so the zero byte and what follows it take part in the
  // comparison.
  EXPECT_NE(String8("a\0b"sv), String8("a\0c"sv));
  EXPECT_NE(String8("a\0b"sv), "a");
  EXPECT_LT(String8("a"), String8("a\0"sv));
  // Where `char` is signed, 0x80 is negative and would sort below "z".
  EXPECT_LT(String8("z"), String8("\x80"));
}

TEST(String, CopiesShareOneBlockThatNoChangeTouches) {
  String8 text = "eth";
  Name const name = text;
  EXPECT_EQ(static_cast<void const*>(name.charPtr()), text.charPtr());
  EXPECT_EQ(name.hash(), String8("eth").hash());
  text += text;
  // Both changes read from the block they replace: "eth" becomes "etheth", whose four bytes from
  // position 1 are "thet".
  text.init(text.charPtr(), 1, 4);
  EXPECT_EQ(text, "thet");
  EXPECT_EQ(name, "eth");
}

TEST(String, PositionsOutsideTheTextReadNothing) {
  struct Case {
    S32 index;
    bool eot;
    char const* rest;
  };
  String8 const text = "abc";
  // Position -1 is outside the text but not at its end, so `eot` is false although nothing can be
  // read there.
  for (auto const& [index, eot, rest] :
       {Case{-1, false, ""}, {0, false, "abc"}, {2, false, "c"}, {3, true, ""}, {9, true, ""}}) {
    String8::IteratorConst const position(text, index);
    EXPECT_EQ(position.eot(), eot) << index;
    EXPECT_EQ(*position, rest[0]);
    EXPECT_EQ(String8(position), rest);
    EXPECT_EQ(text.substr(index), rest);
  }
}

TEST(String, IteratorGathersPiecesFromAnEmptyStart) {
  String8::Iterator position;
  EXPECT_TRUE(position.eot());
  position.append("ab");
  position.append("c");
  // Appending leaves the position behind the last piece; `finish` puts it back to the start.
  EXPECT_EQ(position.index(), 3);
  position.finish();
  EXPECT_EQ(position.string(), "abc");
  EXPECT_EQ(position.index(), 0);
}

TEST(String, FormatHasNoLengthLimit) {
  std::string const wide(5000, 'x');
  EXPECT_EQ(format("%s %lld", wide.c_str(), -5LL).view(), wide + " -5");
}

}  // namespace
}  // namespace Vesk
