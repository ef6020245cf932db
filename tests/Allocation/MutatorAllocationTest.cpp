// A program of its own, because it counts by replacing the global allocation functions.
#include <array>
#include <cstdlib>

#include "Nat/config/ConfigTesting.h"

namespace {

std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* const memory = std::malloc(size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace Ip::Nat {
namespace {

TEST(Mutators, AllocateNothingBeyondANewMember) {
  for (std::size_t const observerCount : {0, 5}) {
    Log log;
    auto const pool = poolConfigFactory("lan", 24);
    std::array<PoolConfig::Notifiee, 5> observers;
    for (std::size_t i = 0; i < observerCount; ++i) pool->veskNotifieeAdapterIs(&observers[i]);
    // This leaves the buckets, and the log's output, with room to spare.
    for (U32 number = 0; number < 100; ++number) pool->poolRangeIs(range(number), true);
    if (observerCount != 0) log.copyOf(pool);

    std::size_t const before = allocations;
    pool->prefixLenIs(16);
    pool->poolRangeIs(range(1), false);
    pool->poolRangeDel(range(2));
    pool->poolRangeIs(range(1000), true);
    EXPECT_EQ(allocations - before, 1U) << observerCount << " observers";
  }
}

}  // namespace
}  // namespace Ip::Nat
