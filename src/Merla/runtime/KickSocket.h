// The sockets over which a writer wakes its shadows and learns how far they have read.
//
// The two sides take turns, so at most one message is under way in each direction and a send never
// has to wait: a shadow that is stopped costs the writer nothing.
#pragma once

#include <memory>
#include <optional>

#include "Merla/runtime/RootPath.h"
#include "Merla/runtime/Types.h"
#include "Oskel/EventHandlers.h"
#include "Oskel/FileDescriptor.h"

namespace Merla {

struct KickMessage {
  enum class Kind : U32 {
    /// Never sent: what a closed connection, or one that talks nonsense, reads as.
    hangUp = 0,
    /// From a shadow: keep every notification after this sequence for me.
    subscribe = 1,
    /// The writer's answer: from now on I do.
    subscribed = 2,
    /// From a shadow: I have read up to this sequence; kick me when there is more.
    sleep = 3,
    /// The writer's answer: there is.
    kick = 4,
  };

  Kind kind = Kind::hangUp;
  U32 reserved = 0;
  U64 sequence = 0;
};
static_assert(sizeof(KickMessage) == 16);

/// A non-blocking socket that tells a handler when it is readable. Those that make one return
/// null, with errno set, when they cannot.
class KickSocket {
 public:
  using Handler = Oskel::Platform::FdHandler;

  /// Replaces the socket that an earlier writer left in the directory.
  static std::unique_ptr<KickSocket> listen(RootPath const& root, Handler& handler);
  static std::unique_ptr<KickSocket> connect(RootPath const& root, Handler& handler);
  std::unique_ptr<KickSocket> accept(Handler& handler) const;

  KickSocket(Oskel::FileDescriptor socket, Handler& handler);

  int descriptor() const { return socket_.get(); }
  void watchedIs(bool watched) { watch_->interestIs(watched, false); }

  /// A message that cannot be sent ends the connection, which both sides then read as a hang-up.
  void send(KickMessage::Kind kind, U64 sequence) const;
  /// Nothing when no message is waiting.
  std::optional<KickMessage> receive() const;

 private:
  Oskel::FileDescriptor socket_;
  std::unique_ptr<Oskel::DescriptorWatch> watch_;
};

}  // namespace Merla
