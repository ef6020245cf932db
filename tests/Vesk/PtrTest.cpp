/*
 * Checks when a reference-counted object ends, with `Counted`, whose static `alive` shows whether
 * its destructor has run. Its hook for the last release takes a passing reference and can hand the
 * object to an outside pointer. The tests share `alive` and compare it with absolute numbers, so
 * each has to let go of its objects before it ends.
 */
#include <thread>

#include <gtest/gtest.h>

#include "Vesk/Exception.h"
#include "Vesk/Ptr.h"

namespace Vesk {
namespace {

struct Counted : PtrInterface {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  void zeroReferencesIs(bool) override {
    // Dropping this reference brings the count to zero again inside the hook, which must not
    // destroy the object a second time.
    Ptr<Counted> const passing(this);
    // Clears `rescuer` before storing, so the object is rescued once and its next last release
    // destroys it.
    if (rescuer) *std::exchange(rescuer, nullptr) = this;
  }
  U32 veskAuditErrors(unsigned level) const override { return level; }

  Ptr<Counted> next;
  Ptr<Counted>* rescuer = nullptr;
};

TEST(Ptr, FlagsInTheCountWordNeitherCountNorKeepTheObject) {
  auto object = makePtr<Counted>();
  object->hasNotificationActiveIs(true);
  object->veskMarkedForDeletionIs(true);
  object->referencesInc();
  // The flags occupy bits 31 and 29; the low bits hold the count of 2, from `makePtr` and
  // `referencesInc`.
  EXPECT_EQ(object->countWord(), 0xA0000002U);
  EXPECT_EQ(object->referencesDec(), 1U);
  object = nullptr;
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Ptr, StoreTakesTheNewReferenceBeforeItDropsTheOld) {
  auto head = makePtr<Counted>();
  head->next = makePtr<Counted>();
  head->next->next = makePtr<Counted>();
  // The old head owns the new one. Releasing it first would destroy the object about to be stored.
  head = head->next;
  head.ptrAssign(head->next.ptr());
  head.ptrAssign(head.ptr());
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(head->references(), 1U);
}

TEST(Ptr, ObjectMayBeRescuedFromItsLastReleaseAndEndsOnce) {
  Ptr<Counted> rescuer;
  makePtr<Counted>()->rescuer = &rescuer;
  ASSERT_TRUE(rescuer);
  EXPECT_EQ(rescuer->countWord(), 1U);
  rescuer = nullptr;
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Ptr, NondestructingObjectOutlivesItsReferencesUntilThatIsUndone) {
  auto held = makePtr<Counted>();
  Counted* const object = held.ptr();
  object->isNondestructingIs(true);
  object->isNondestructingIs(true);
  held = nullptr;
  ASSERT_EQ(Counted::alive, 1);
  // One reset undoes both settings above, and with no references left it destroys the object.
  object->isNondestructingIs(false);
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Ptr, ThreadSafeSwitchLosesNoCount) {
  // Switched on before the second thread starts and off after it has been joined, so no count
  // changes under two modes at once.
  VFPtrInterface::enableThreadSafePointers = true;
  auto const object = makePtr<Counted>();
  auto const churn = [&] {
    for (int count = 0; count < 200'000; ++count) Ptr<Counted> const copy(object);
  };
  std::thread other(churn);
  churn();
  other.join();
  VFPtrInterface::enableThreadSafePointers = false;
  EXPECT_EQ(object->references(), 1U);
}

TEST(Ptr, NegativeAuditLevelAuditsNothing) {
  EXPECT_EQ(makePtr<Counted>()->auditErrors(3), 3U);
  // Read as signed, this level is negative, so the override that would return it is not consulted.
  EXPECT_EQ(makePtr<Counted>()->auditErrors(0x80000000), 0U);
}

TEST(ValidPtr, NullIsARangeError) {
  ValidPtr<Counted> valid = makePtr<Counted>();
  try {
    valid = Ptr<Counted>();
    FAIL();
  } catch (RangeException const& error) {
    EXPECT_STREQ(error.what(), "null ValidPtr");
  }
  EXPECT_TRUE(valid);
}

}  // namespace
}  // namespace Vesk
