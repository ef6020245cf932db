// libFuzzer's own mutations lengthen an input slowly, while any bytes at all make a good script.
#include <random>

#include "Fuzzing.h"

using namespace Fuzz;

extern "C" std::size_t LLVMFuzzerCustomMutator(U8* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  std::minstd_rand random(seed);
  if (random() % 8 != 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::size_t const kept = random() % (size + 1);
  size = std::min<std::size_t>(maxSize, kept + 1 + random() % 256);
  for (std::size_t i = kept; i < size; ++i) data[i] = static_cast<U8>(random() >> 8);
  return size;
}
