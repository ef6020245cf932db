/*
 * Keeps the process's named counters. A CounterKey checks its name first; the writer then returns
 * the address of that key's count, which callers may keep, since neither the map's entries nor the
 * writer ever goes away.
 */
#include "Zorv/Writer.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "Oskel/Exception.h"

namespace Zorv {
namespace {

class ProcessWriter final : public Writer {
 public:
  std::uint64_t* counter(CounterKey const& key) override {
    std::lock_guard const lock(mutex_);
    // A key seen for the first time starts at zero.
    return &counters_[key];
  }

 private:
  std::mutex mutex_;
  std::map<CounterKey, std::uint64_t> counters_;
};

// Takes an unsigned char because std::isalnum is undefined for negative values other than EOF.
bool isNameCharacter(unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; }

}  // namespace

CounterKey::CounterKey(std::string_view name) {
  if (name.size() > name_.size() || !std::all_of(name.begin(), name.end(), isNameCharacter)) {
    throw Oskel::AssertException(std::string(name) + " is not a valid counter name");
  }
  name.copy(name_.data(), name.size());
}

Writer& writer() {
  // Never destroyed: static objects of the host may still count while the process ends.
  static auto* const instance = new ProcessWriter;
  return *instance;
}

}  // namespace Zorv
