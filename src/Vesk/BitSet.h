// A fixed number of flags in words of a chosen width.
#pragma once

#include <limits>

#include "Vesk/Exception.h"

namespace Vesk {

/// A position outside 0 to bits - 1 is a programming error.
template <int bits, std::unsigned_integral Word = U32>
class BitSet {
 public:
  bool test(int pos) const { return (words_[indexOf(pos)] & maskOf(pos)) != 0; }
  void set(int pos) { words_[indexOf(pos)] |= maskOf(pos); }
  void reset(int pos) { words_[indexOf(pos)] &= static_cast<Word>(~maskOf(pos)); }
  void set(int pos, bool on) { on ? set(pos) : reset(pos); }

  bool any() const { return *this != BitSet(); }
  /// Position 0 is the lowest bit of word 0.
  Word word(int index = 0) const { return words_[index]; }
  bool operator==(BitSet const&) const = default;

 private:
  static constexpr int wordBits = std::numeric_limits<Word>::digits;

  static int indexOf(int pos) {
    requireInvariant(pos >= 0 && pos < bits, "pos>=0 && pos<bits", "Vesk/BitSet", __LINE__);
    return pos / wordBits;
  }
  static Word maskOf(int pos) {
    return static_cast<Word>(Word{1} << (static_cast<unsigned>(pos) % wordBits));
  }

  Word words_[(bits + wordBits - 1) / wordBits] = {};
};

}  // namespace Vesk
