// One process at a table, for ProcessTest: MerlaPeer DIRECTORY MODE [strict]
//
// A writer churns and the others check what they read, until standard input closes. Any fault ends
// the process. Each line of input is answered by one of output:
//   rounds N   once N more rounds of that work are done
//   rest       stops the work
//   work       resumes it
//   digest     a summary of the table
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "Mem/Files.h"
#include "Merla/TestTable.h"
#include "Oskel/EventLoop.h"

namespace Merla::Test {
namespace {

/// Always there, and always being rewritten. The stamp of key 0 is the current generation.
constexpr U32 anchors = 20;
/// Each round adds the key of a generation while the table is largest, so that every shrink moves
/// it, and removes the key of the one before the last.
constexpr U32 firstGeneration = 1'000'000;
constexpr U32 firstFiller = 1000;

void require(bool holds, char const* what) {
  if (holds) return;
  std::cerr << "peer " << getpid() << ": " << what << '\n';
  std::_Exit(1);
}

void dispatch() { Oskel::EventLoop::global().dispatch(); }

class Peer {
 public:
  /// A strict reader expects its writer to outlive it.
  Peer(MerlaType mode, bool strict) : mode_(mode), strict_(strict) {
    table_.onChange = [this](U32 id) {
      bool found = false;
      Record const record = table_.safeLookup({id}, found);
      found ? void(mirror_[id] = record.stamp()) : void(mirror_.erase(id));
    };
    table_.init(mode, false, 1000);
    if (mode != MerlaType::writer) return;
    table_.put(firstGeneration);
    table_.putRange(0, anchors);
  }

  void run() {
    for (std::string command; awaitCommand(), std::cin >> command; std::cin.ignore()) {
      int rounds = 0;
      if (command == "rounds") std::cin >> rounds;
      while (rounds-- > 0) work();
      if (command == "rest" || command == "work") working_ = command == "work";
      std::cout << (command == "digest" ? digest() : "ok") << std::endl;
    }
  }

 private:
  void awaitCommand() {
    pollfd ready[] = {{STDIN_FILENO, POLLIN, 0},
                      {Oskel::EventLoop::global().descriptor(), POLLIN, 0}};
    while (poll(ready, 2, working_ ? 0 : -1), ready[0].revents == 0) working_ ? work() : dispatch();
  }

  void work() { mode_ == MerlaType::writer ? churn() : check(); }

  void churn() {
    auto const step = [this](U32 id) {
      table_.put(1 + id % (anchors - 1), random_());
      if (id % 64 == 0) dispatch();
    };
    U32 const end = firstFiller + 100 + random_() % 1500;
    for (U32 id = firstFiller; id < end; step(id++)) table_.put(id, random_());
    table_.put(firstGeneration + ++generation_);
    table_.put(0, generation_);
    table_.safeRemove({firstGeneration + generation_ - 2});
    for (U32 id = firstFiller; id < end; step(id++)) table_.safeRemove({id});
  }

  void check() {
    // A shadow may drop an entry that has moved, just before it finds it again.
    bool const missesNothing = strict_ && mode_ == MerlaType::reader;
    dispatch();
    for (U32 i = 0; i < 200; ++i) {
      bool found = false;
      U32 const id = i % 2 == 0 ? random_() % anchors : firstFiller + random_() % 1500;
      Record const record = table_.safeLookup({id}, found);
      require(!found || (record.whole() && record.key.id == id), "a lookup gave a torn record");
      require(found || id >= anchors || !missesNothing, "a lookup missed an anchor");
      U32 const generation = table_.safeLookup({0}, found).stamp();
      require(table_.has(firstGeneration + generation) || !missesNothing ||
                  table_.safeLookup({0}, found).stamp() != generation,
              "a lookup missed a key that moved");
    }
    U32 anchorsMet = 0;
    for (Record const& record : table_) {
      require(record.whole(), "an iteration gave a torn record");
      if (record.key.id < anchors) ++anchorsMet;
    }
    require(anchorsMet == anchors || !missesNothing, "an iteration missed or repeated an anchor");
    require(!strict_ || table_.readerCounters().mounterNotifications == 1, "it had to remount");
    require(!strict_ || table_.mountStatus() != notMounted, "it reported damage");
  }

  std::string digest() {
    // A report of damage can slip past a starting writer; the retry is then a minute away.
    Oskel::EventLoop::global().advanceClock(60);
    dispatch();
    Contents const contents = table_.contents();
    require(mode_ != MerlaType::shadow || contents == mirror_, "it did not tell of every change");
    U32 sum = 0;
    for (auto const& [id, stamp] : contents) sum = Vesk::mixBits(sum + id) + stamp;
    return std::to_string(table_.fenixId()) + "/" + std::to_string(table_.members()) + "/" +
           std::to_string(sum);
  }

  MerlaType mode_;
  bool strict_;
  bool working_ = true;
  U32 generation_ = 0;
  std::mt19937 random_{static_cast<U32>(getpid())};
  Contents mirror_;
  Table table_;
};

}  // namespace
}  // namespace Merla::Test

int main(int argc, char** argv) {
  Merla::Test::require(argc >= 3, "usage: MerlaPeer DIRECTORY MODE [strict]");
  Mem::RootPath::baseDirectoryIs(argv[1]);
  Merla::Test::Peer(static_cast<Merla::MerlaType>(std::atoi(argv[2])), argc > 3).run();
}
