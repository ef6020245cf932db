// The hash of a value that is made of fields.
#pragma once

#include <type_traits>

#include "Vesk/Types.h"

namespace Vesk {

/// Bob Jenkins' one-at-a-time hash.
class FieldHash {
 public:
  /// A number contributes its own bytes, the least significant first; a class what its feedTo()
  /// feeds, or else its hash().
  template <class T>
  constexpr void feed(T const& field) {
    if constexpr (std::is_scalar_v<T>) {
      for (unsigned byte = 0; byte < sizeof field; ++byte) {
        state_ += static_cast<U8>(static_cast<U64>(field) >> (8 * byte));
        state_ += state_ << 10;
        state_ ^= state_ >> 6;
      }
    } else if constexpr (requires { field.feedTo(*this); }) {
      field.feedTo(*this);
    } else {
      feed(field.hash());
    }
  }

  constexpr U32 finish() const {
    U32 hash = state_ + (state_ << 3);
    hash ^= hash >> 11;
    return hash + (hash << 15);
  }

 private:
  U32 state_ = 0;
};

template <class... Fields>
constexpr U32 hashFields(Fields const&... fields) {
  FieldHash hash;
  (hash.feed(fields), ...);
  return hash.finish();
}

}  // namespace Vesk
