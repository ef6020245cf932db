// Named counters that live as long as the process.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Zorv {

class CounterKey {
 public:
  /// A name has up to 40 letters, digits, '_' and '-'; any other is an Oskel::AssertException.
  explicit CounterKey(std::string_view name);

  friend auto operator<=>(CounterKey const&, CounterKey const&) = default;

 private:
  static constexpr std::size_t longestName = 40;

  std::array<char, longestName> name_{};
  std::array<char, 8> reserved_{};
};

class Writer {
 public:
  /// Registers the counter, at 0, or finds it. The address stays valid.
  virtual std::uint64_t* counter(CounterKey const& key) = 0;

 protected:
  ~Writer() = default;
};

Writer& writer();

}  // namespace Zorv
