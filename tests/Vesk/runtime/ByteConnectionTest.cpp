/*
 * Writes numbers and strings to ByteConnection::Out and reads them back through In, whose
 * position, limit and size anchors bound each read. A refused read throws RangeException and
 * leaves the position alone, so the tests can carry on with the same object. Out also serves as a
 * queue, filled at one end and consumed at the other.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/runtime/ByteConnection.h"

namespace Vesk {
namespace {

TEST(ByteConnection, NumbersAreBigEndianAndStringsCarryTheirLength) {
  auto const out = makePtr<ByteConnection::Out>();
  out->put(U16{0x0102});
  out->put(U64{0x030405060708090A});
  out->putString("hi");
  out->putString("");
  EXPECT_EQ(std::vector(out->bytes().begin(), out->bytes().end()),
            (std::vector<U8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 2, 'h', 'i', 0, 0, 0, 0}));

  auto const in = makePtr<ByteConnection::In>(out->bytes());
  EXPECT_EQ(in->nextU16(), 0x0102);
  EXPECT_EQ(in->nextU64(), 0x030405060708090AULL);
  EXPECT_EQ(in->nextString(), "hi");
  EXPECT_EQ(in->nextString(), "");
}

TEST(ByteConnection, NothingReachesPastTheBytes) {
  U8 const bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y'};
  auto const in = makePtr<ByteConnection::In>(bytes);
  EXPECT_THROW(in->nextU64(), RangeException);
  EXPECT_THROW(in->positionIs(7), RangeException);
  EXPECT_THROW(in->limitIs(7), RangeException);
  // The first four bytes claim a length of 0xFFFFFFFF with two bytes left.
  EXPECT_THROW(in->nextString(), RangeException);
  EXPECT_EQ(in->position(), 0U);
  in->positionIs(2);
  // 2 + ~0U wraps to 1 in 32 bits, so a bound check on that sum would let it pass.
  EXPECT_THROW(in->nextBytes(~0U), RangeException);
  EXPECT_THROW(ConnectionInSizeAnchor(in, ~0U), RangeException);
  {
    ConnectionInSizeAnchor const anchor(in, 3);
    EXPECT_THROW(in->nextU32(), RangeException);
    // An inner anchor may not reach past the outer one; once the outer is gone, all four bytes can
    // be read.
    EXPECT_THROW(ConnectionInSizeAnchor(in, 4), RangeException);
  }
  EXPECT_EQ(in->nextU32(), 0xFFFF7879U);
}

TEST(ByteConnection, OutputKeepsItsOrderWhileItSlidesAndGrows) {
  auto const out = makePtr<ByteConnection::Out>();
  auto const in = makePtr<ByteConnection::In>();
  U32 written = 0, read = 0;
  for (U32 const backlog : {3, 1000, 1, 0}) {
    for (int count = 0; count < 5000; ++count) {
      out->put(written++);
      for (; written - read > backlog; out->consume(sizeof read)) {
        // Set again for each number, as put and consume may move the bytes.
        in->bytesIs(out->bytes());
        ASSERT_EQ(in->nextU32(), read++);
      }
    }
  }
  EXPECT_EQ(out->size(), 0U);
}

}  // namespace
}  // namespace Vesk
