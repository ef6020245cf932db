/*
 * Checks how exceptions gather ids and how expectations pile up by scope.
 */
#include <gtest/gtest.h>

#include "Vesk/Exception.h"

namespace Vesk {
namespace {

using Id = Exception::Id;

TEST(Exception, AddsItsOwnIdToTheGivenOnesInEitherWord) {
  AttrLogEntityException const error("wrong", Exception::IdBitArray().add(Id{12}));
  EXPECT_TRUE(error.ids().has(Id{42}) && error.ids().has(Id::range));
  // Id 42 is bit 10 of the second word; it must not appear as id 10.
  EXPECT_FALSE(error.ids().has(Id{42 - 32}));
  EXPECT_STREQ(static_cast<std::exception const&>(error).what(), "wrong");
  EXPECT_TRUE(RangeException("far").ids().has(Id{12}));
}

TEST(Exception, ExpectationsNestAndEndWithTheirScope) {
  Expect const outer(Id::range);
  {
    Expect const inner(Id::any);
    EXPECT_TRUE(Expect::isExpected(Id::internal));
  }
  Expect const inner(Id::nameInUse);
  // The wildcard ended with its block, while the outermost expectation still holds beside the
  // newest.
  EXPECT_TRUE(Expect::isExpected(Id::range));
  EXPECT_FALSE(Expect::isExpected(Id::internal));
}

}  // namespace
}  // namespace Vesk
