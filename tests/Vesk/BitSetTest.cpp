/*
 * Checks that bits land in the right word and that positions outside the set abort.
 */
#include <gtest/gtest.h>

#include "Vesk/BitSet.h"

namespace Vesk {
namespace {

TEST(BitSet, BitsInDifferentWordsDoNotAlias) {
  BitSet<40> set;
  set.set(1);
  set.set(33);
  set.set(39, true);
  set.reset(1);
  EXPECT_TRUE(set.any() && set.test(33) && !set.test(1));
  EXPECT_EQ(set.word(0), 0U);
  // Positions 33 and 39 are bits 1 and 7 here: 0x02 + 0x80.
  EXPECT_EQ(set.word(1), 0x82U);
}

TEST(BitSetDeathTest, PositionOutsideTheSetAborts) {
  BitSet<29, unsigned int> set;
  EXPECT_DEATH(set.set(29), "Vesk/BitSet.*pos>=0 && pos<bits");
  EXPECT_DEATH(set.reset(-1), "pos>=0 && pos<bits");
}

}  // namespace
}  // namespace Vesk
