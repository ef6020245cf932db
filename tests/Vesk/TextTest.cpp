/*
 * Sends values through their text form and back with valueToStrep and strepToValue, then tries the
 * readers on text that is too wide, malformed or cut short. Malformed text must throw
 * RangeException, but a number that fits 64 bits and not its target type is reduced. The last test
 * moves one position through the lower-level readers, each bounded by the end passed to it.
 */
#include <limits>

#include <gtest/gtest.h>

#include "Vesk/Text.h"
#include "Vesk/ValueTesting.h"

namespace Vesk::Testing {
namespace {

TEST(Text, EveryByteOfAStringReadsBack) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(strepToValue<String8>(valueToStrep(String8(all))), String8(all));
  EXPECT_EQ(valueToStrep(Name("it's a\\b\n")), R"('it\'s a\\b\x0a')");
}

TEST(Text, ExtremeNumbersReadBackExactly) {
  using Limits = std::numeric_limits<double>;
  for (double const number : {0.1, -1.0 / 3, 1e23, Limits::lowest(), -Limits::min(),
                              Limits::denorm_min(), Limits::infinity()}) {
    EXPECT_EQ(strepToValue<double>(valueToStrep(number)), number);
  }
  EXPECT_EQ(valueToStrep(~0ULL), "18446744073709551615");
  EXPECT_EQ(strepToValue<U64>("18446744073709551615"), ~0ULL);
  EXPECT_EQ(strepToValue<S32>(valueToStrep(-7)), -7);
}

TEST(Text, ANumberTooWideForItsTypeWraps) {
  // 300 - 256 = 44: only the low eight bits are kept.
  EXPECT_EQ(strepToValue<U8>("300"), 44);
  EXPECT_EQ(strepToValue<U8>("-1"), 255);
  EXPECT_EQ(strepToValue<U32>("4294967296"), 0U);
}

TEST(Text, MalformedTextIsARangeError) {
  for (char const* text : {"", "abc", "'abc", "'a\\", "'\\x4'", "'\\x-1'", "'\\q'"}) {
    EXPECT_THROW(strepToValue<String8>(text), RangeException) << text;
  }
  // The last two lie one past what 64 bits hold, 2^64 and -2^63 - 1, so they throw instead of
  // wrapping.
  for (char const* text : {"", "-", "x", "18446744073709551616", "-9223372036854775809"}) {
    EXPECT_THROW(strepToValue<U64>(text), RangeException) << text;
  }
  EXPECT_THROW(strepToValue<bool>("true"), RangeException);
  // Columns count from 0, so the comma after True is column 4.
  EXPECT_EQ(errorOf([] { strepToValue<bool>("True, 1"); }),
            "junk at column 4 deserializing True, 1");
}

TEST(Text, NoReaderLooksPastTheEndItIsGiven) {
  String8 const text = "1234'ab'";
  TextPosition position = text.begin();
  EXPECT_EQ(sequenceToValue<U32>(position, TextPosition(text, 2)), 12U);
  needString(position, text.end(), " 3 4 ");
  // The end at 7 hides the closing quote.
  EXPECT_THROW(sequenceToValue<String8>(position, TextPosition(text, 7)), RangeException);
}

}  // namespace
}  // namespace Vesk::Testing
