// A shadow's end of the kick socket.
#pragma once

#include <memory>

#include "Merla/runtime/Counters.h"
#include "Merla/runtime/KickSocket.h"

namespace Merla {

/// Decides when the queue is walked, and tells the writer how far each walk got.
///
/// The derived class passes readFdEvent() to handleWriterMessage() and timeout() to
/// processNotifications(), keeping itself alive meanwhile.
class ReaderKickSm : protected Oskel::Platform::FdHandler,
                     protected Oskel::Platform::TimeoutHandler {
 public:
  /// After an error that passed to the host, a shadow tries again this much later.
  static constexpr Vesk::Seconds errorRetryDelay = 1;

  ReaderKickSm(DebugHandler& handler, RootPath const& root, Reader::Counters& counters);
  virtual ~ReaderKickSm() = default;

  bool connected() const { return socket_ != nullptr; }
  bool closedForGood() const { return !initialized_; }
  /// Whether the writer has promised to keep what this shadow has not read.
  bool conquerReady() const { return conquerReady_; }

  /// Connects at once, or not at all.
  void doConnect();
  /// Asks the writer to keep every notification after this one; handleAck() follows.
  void sendSequence(U64 sequence);
  void doCloseWriterConnection(bool forGood);
  /// While off, no walk starts, and a running one ends before its next step.
  void notifying(bool on);

 protected:
  /// Walks the queue, and returns the sequence reached.
  virtual U64 doProcessNotifications() = 0;
  /// The connection was made or lost.
  virtual void handleConnected() = 0;
  virtual void handleAck() = 0;
  virtual void handleEnabled() = 0;

  /// Has the queue walked in the next turn of the event loop.
  void doConquer();
  void handleWriterMessage();
  void processNotifications();

  Reader::Counters& counters_;
  /// Until the connection is closed for good.
  bool initialized_ = true;
  bool conquerEnabled_ = false;
  /// The last walk ended at its time limit.
  bool yield_ = false;
  bool stop_ = false;
  U64 previousSeqSent_ = 0;
  /// The writer's sequence at its last kick, which the queue must therefore reach.
  U64 kickedSequence_ = 0;

 private:
  DebugHandler& handler_;
  RootPath const& root_;
  bool conquerReady_ = false;
  bool awaitingKick_ = false;
  std::unique_ptr<KickSocket> socket_;
  std::unique_ptr<Oskel::Platform::TimerControl> timer_;
};

}  // namespace Merla
