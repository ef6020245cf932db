// The writer's end of the kick sockets.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "Merla/runtime/Counters.h"
#include "Merla/runtime/KickSocket.h"
#include "Merla/runtime/Util.h"

namespace Merla {

/// Holds the writer lock, accepts shadows, wakes them, and knows what they still have to read.
/// For a private table it does none of that.
class WriterKickSm : protected Oskel::Platform::FdHandler,
                     protected Oskel::Platform::TimeoutHandler {
 public:
  static constexpr U64 noReader = ~U64{0};
  /// How long a restarted writer keeps every notification for its predecessor's shadows.
  static constexpr Vesk::Seconds readerWaitTime = 10;

  WriterKickSm(DebugHandler& handler, RootPath const& root, bool localMem);
  virtual ~WriterKickSm();

  /// Takes the writer lock; call it before touching the table's files.
  void createKickSocket();
  /// Lets shadows connect; call it once the files are sound.
  void doEnableListen();
  /// Hangs up on the shadows and releases the lock.
  void deleteKickSocket();
  /// Whether shadows can find the socket.
  bool validateSocket() const;
  void removeSocketFile() const { root_.removeFile(FileName::kickSocket); }

  /// -1 without the lock.
  int lockDescriptor() const { return lock_ ? lock_->descriptor() : -1; }
  /// Whether the previous writer left its socket behind, and so may have died in mid-update.
  bool predecessorDied() const { return predecessorDied_; }
  void stopWaitingForReaders() { waitingForReaders_.reset(); }
  void addKickCounters(Writer::Counters& counters) const;

 protected:
  /// The reader count in the table's files, and its update after readers() has changed.
  virtual U32 numReaders() const = 0;
  virtual void updateNumReaders() = 0;

  void doKickSleepers() {
    if (mayHaveSleepers_) [[unlikely]] {
      kickSleepers();
    }
  }
  /// The lowest sequence that a shadow has acknowledged, or noReader.
  U64 lowestSequence() const;
  U32 readers() const;
  /// Null unless the wait is on.
  void const* waitingForReaders() const { return waitingForReaders_.get(); }

  void handleReaderConnection(int descriptor);
  void handleReaderConnectionTimeout();

  /// Of the last notification.
  U64 sequence_ = 0;

 private:
  struct Connection {
    std::unique_ptr<KickSocket> socket;
    U64 acknowledged = noReader;
    bool asleep = false;
  };

  void acceptReader();
  void kickSleepers();

  DebugHandler& handler_;
  RootPath const& root_;
  bool localMem_;
  bool predecessorDied_ = false;
  bool mayHaveSleepers_ = false;
  U32 kicksSent_ = 0;
  U32 connectionsAccepted_ = 0;
  std::optional<Util::AutoLock> lock_;
  std::unique_ptr<KickSocket> listener_;
  std::map<int, Connection> connections_;
  std::unique_ptr<Oskel::Platform::TimerControl> waitingForReaders_;
  Oskel::Timer acceptAgain_;
};

}  // namespace Merla
