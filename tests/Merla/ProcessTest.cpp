// The table between real processes, each a MerlaPeer.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <list>
#include <random>

#include "Merla/Fixture.h"

namespace Merla::Test {
namespace {

using enum MerlaType;

/// The path, after that of an emulator if it needs one.
using Program = std::vector<char const*>;

Program ownPeer() {
  return *PEER_EMULATOR != '\0' ? Program{PEER_EMULATOR, PEER_PROGRAM} : Program{PEER_PROGRAM};
}

// Runs a child process that takes one command per line on its standard input and answers each with
// one line. The object owns the child, which the destructor kills and reaps.
class Peer {
 public:
  Peer(Program command, MerlaType mode, bool strict = false) {
    std::string const modeNumber = std::to_string(static_cast<U32>(mode));
    // The argument list must end in a null pointer. Without strict the first nullptr already ends
    // it, so the child sees no argument after the mode.
    command.insert(command.end(), {Mem::RootPath::baseDirectory().c_str(), modeNumber.c_str(),
                                   strict ? "strict" : nullptr, nullptr});
    int toPeer[2];
    int fromPeer[2];
    // Without O_CLOEXEC the child would inherit the write end of its own input and not see it
    // close. The copies that dup2() makes drop the flag and so survive execv().
    EXPECT_EQ(pipe2(toPeer, O_CLOEXEC) | pipe2(fromPeer, O_CLOEXEC), 0);
    // A write to a dead peer then fails instead of ending the test, and ask() learns of the death
    // by its read. An ignored signal stays ignored through execv(), hence the SIG_DFL in the
    // child.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      signal(SIGPIPE, SIG_DFL);
      dup2(toPeer[0], STDIN_FILENO);
      dup2(fromPeer[1], STDOUT_FILENO);
      execv(command[0], const_cast<char* const*>(command.data()));
      _exit(127);
    }
    // If this process kept the child's write end open, read() would block after the child's death
    // rather than report the end.
    close(toPeer[0]);
    close(fromPeer[1]);
    input_ = Oskel::FileDescriptor(toPeer[1]);
    output_ = Oskel::FileDescriptor(fromPeer[0]);
  }
  ~Peer() {
    send(SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  void send(int signal) const { kill(pid_, signal); }
  void stop() const {
    send(SIGSTOP);
    waitpid(pid_, nullptr, WUNTRACED);
  }
  std::string ask(std::string const& command) const {
    dprintf(input_.get(), "%s\n", command.c_str());
    std::string answer;
    for (char c; read(output_.get(), &c, 1) == 1; answer += c) {
      if (c == '\n') return answer;
    }
    throw std::runtime_error("a peer died");
  }

 private:
  pid_t pid_;
  Oskel::FileDescriptor input_;
  Oskel::FileDescriptor output_;
};

class Processes : public Fixture {
 protected:
  void startFollowers(Program const& program, bool strict) {
    for (MerlaType const mode : {reader, shadow, keyshadow}) {
      followers.emplace_back(program, mode, strict).ask("rounds 1");
    }
  }

  /// A follower that never agrees runs into the test's time limit.
  void expectAgreementWith(Peer const& source) {
    // The writer rests while its digest is compared, so that the value for which the followers are
    // polled holds still.
    source.ask("rest");
    std::string const expected = source.ask("digest");
    for (Peer const& follower : followers) {
      while (follower.ask("digest") != expected) usleep(1000);
    }
    source.ask("work");
  }

  void churn(Program const& writerProgram, Program const& followerProgram) {
    Peer const source(writerProgram, writer);
    source.ask("rounds 1");
    startFollowers(followerProgram, true);
    for (int round = 0; round < 5; ++round) {
      for (Peer const& follower : followers) follower.ask("rounds 20");
      source.ask("rounds 20");
      expectAgreementWith(source);
    }
    // Followers left here would still be running in the next call, which ChurnBetweenArchitectures
    // makes with the programs exchanged.
    followers.clear();
  }

  std::list<Peer> followers;
};

TEST_F(Processes, ChurnTearsNoRecordAndHidesNoKey) { churn(ownPeer(), ownPeer()); }

TEST_F(Processes, ChurnBetweenArchitectures) {
  char const* const other = std::getenv("NATMODEL_OTHER_PEER");
  if (other == nullptr) GTEST_SKIP() << "./run test i386 runs this";
  churn(ownPeer(), {other});
  churn({other}, ownPeer());
}

TEST_F(Processes, FollowersRecoverFromWritersKilledAtRandom) {
  startFollowers(ownPeer(), false);
  for (Peer const& follower : followers) follower.ask("rest");
  std::mt19937 random(4);
  for (int round = 0; round < 30; ++round) {
    followers.front().ask(round % 2 == 0 ? "work" : "rest");
    // The destructor kills this writer at the end of the round, so the next one starts on whatever
    // it left. In every third round nothing waits for agreement, and the kill may come before the
    // writer is ready.
    Peer const source(ownPeer(), writer);
    if (round % 3 != 0) expectAgreementWith(source);
    usleep(random() % 5000);
  }
}

TEST_F(Processes, StoppedAndKilledFollowersDoNotHoldUpTheWriter) {
  Peer const source(ownPeer(), writer);
  source.ask("rounds 1");
  startFollowers(ownPeer(), true);
  startFollowers(ownPeer(), true);
  for (Peer const& follower : followers) follower.stop();
  source.ask("rounds 50");
  // This kills the second set of three and leaves one stopped follower of each mode, which has to
  // catch up after SIGCONT.
  for (int i = 0; i < 3; ++i) followers.pop_back();
  source.ask("rounds 50");
  EXPECT_LT(bytes("conquer.1").size(), 100'000U);
  for (Peer const& follower : followers) follower.send(SIGCONT);
  expectAgreementWith(source);
  followers.clear();
}

}  // namespace
}  // namespace Merla::Test
