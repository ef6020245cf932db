// What the table's tests share: a directory, a stopped clock, the traces, and the files' bytes.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Merla/TestTable.h"
#include "ScratchDirectory.h"

namespace Merla::Test {

/// Offsets as docs/table.md gives them.
constexpr U32 slotAt(U32 index) { return 264 + 88 * index; }
constexpr U32 bucketAt(U32 index) { return 32 + 8 * index; }
constexpr U32 entryAt(U32 index) { return 52 + 12 * index; }
constexpr U32 linkNext = 4;
constexpr U32 slotStatus = 8;

// The stopped clock, the level mask and the trace sink are global to the process, so the
// constructor sets them and the destructor puts them back for the next test.
class Fixture : public testing::Test {
 protected:
  Fixture() {
    Oskel::EventLoop::global().fakeClockIs(true);
    Oskel::Platform::defaultLevelMaskIs(0b11);
    // The sink holds `this`, so it must be gone before `traces` is; the destructor's body clears
    // it ahead of the members.
    Oskel::Platform::traceSinkIs(
        [this](auto const&, auto const&, std::string const& text) { traces.push_back(text); });
  }
  ~Fixture() override {
    Oskel::Platform::traceSinkIs({});
    Oskel::Platform::defaultLevelMaskIs(0);
    Oskel::EventLoop::global().fakeClockIs(false);
  }

  // Moves the fake clock instead of sleeping, so wait(60) takes no real minute.
  static void wait(double seconds) {
    Oskel::EventLoop::global().advanceClock(seconds);
    settle();
  }

  /// Files of the table "t".
  std::string path(std::string const& file) const { return directory.path() + "/t/" + file; }
  bool exists(std::string const& file) const { return std::filesystem::exists(path(file)); }
  std::string bytes(std::string const& file) const {
    std::ifstream in(path(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Gives 0 if the file is missing or ends at `offset`, just as for a stored 0.
  U32 peek(std::string const& file, U32 offset) const {
    U32 word = 0;
    std::ifstream(path(file)).seekg(offset).read(reinterpret_cast<char*>(&word), sizeof word);
    return word;
  }
  void poke(std::string const& file, U32 offset, U32 word) const {
    // This open mode neither creates nor truncates the file, and the temporary stream flushes as
    // the statement ends.
    std::fstream(path(file)).seekp(offset).write(reinterpret_cast<char*>(&word), sizeof word);
  }

  // Counts traces, not occurrences: a trace that holds `part` twice counts once.
  auto timesTraced(std::string const& part) const {
    return std::ranges::count_if(traces, [&](auto& text) { return text.find(part) != text.npos; });
  }
  testing::AssertionResult traced(std::string const& part) const {
    if (timesTraced(part) != 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << part << " is not in " << testing::PrintToString(traces);
  }

  ScratchDirectory directory;
  std::vector<std::string> traces;
};

/// The text of the error that a call throws.
template <class Error, class Call>
std::string errorOf(Call call) {
  try {
    // An exception of a type unrelated to Error passes through to the caller.
    call();
  } catch (Error const& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace Merla::Test
