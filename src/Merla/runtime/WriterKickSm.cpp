/*
 * Follows how far each connected shadow has read, and wakes those that sleep while there is
 * something new. createKickSocket() takes the lock, and doEnableListen() then opens the listener.
 * From there handleReaderConnection() serves each readable descriptor: the listener yields a new
 * connection, any other descriptor a message from its shadow. Connections are keyed by descriptor,
 * and one counts as a reader once it has subscribed.
 */
#include "Merla/runtime/WriterKickSm.h"

#include <algorithm>

#include "Oskel/Debuggable.h"

namespace Merla {
namespace {

using Kind = KickMessage::Kind;

constexpr Vesk::Seconds acceptRetryDelay = 1;

}  // namespace

WriterKickSm::WriterKickSm(DebugHandler& handler, RootPath const& root, bool localMem)
    : handler_(handler),
      root_(root),
      localMem_(localMem),
      acceptAgain_([this] { listener_->watchedIs(true); }) {}

// A derived class is already gone here, so the cleanup must not call numReaders() or
// updateNumReaders().
WriterKickSm::~WriterKickSm() { deleteKickSocket(); }

void WriterKickSm::createKickSocket() {
  if (localMem_ || lock_) return;
  lock_.emplace(handler_, root_);
  Util::writeOwnerPid(handler_, root_.directory());
  // An orderly stop removes the socket file, so one found under the fresh lock was left by a
  // writer that did not get that far. The check has to precede doEnableListen().
  predecessorDied_ = Mem::fileExists(handler_, root_.fullPath(FileName::kickSocket));
}

void WriterKickSm::doEnableListen() {
  if (localMem_ || listener_) return;
  listener_ = KickSocket::listen(root_, *this);
  if (!listener_) {
    Oskel::throwWith<Oskel::InvalidInitializeException>(
        "WriterKickSm::doEnableListen() ", root_.directory(), ": ", Oskel::systemError());
  }
  // No shadow has connected yet, so a count above 0 comes from the predecessor. Its shadows get
  // readerWaitTime to return.
  if (numReaders() == 0) return;
  waitingForReaders_ = Oskel::Platform::getTimerControl(this);
  waitingForReaders_->arm(readerWaitTime);
}

void WriterKickSm::deleteKickSocket() {
  // After a cleanup the name may lead to another writer's directory.
  if (listener_ && Mem::leadsTo(root_.directory(), lockDescriptor())) removeSocketFile();
  stopWaitingForReaders();
  // The timer's callback dereferences listener_, so it is disarmed before the listener goes. The
  // lock goes last, so no successor can start while this cleanup runs.
  acceptAgain_.disarm();
  listener_.reset();
  connections_.clear();
  lock_.reset();
}

bool WriterKickSm::validateSocket() const {
  if (!listener_ || Mem::fileExists(handler_, root_.fullPath(FileName::kickSocket))) return true;
  Oskel::trace(handler_, 0, "WriterKickSm::validateSocket() ", root_.directory(),
               " has lost its socket");
  return false;
}

void WriterKickSm::addKickCounters(Writer::Counters& counters) const {
  counters.kicksSent = kicksSent_;
  counters.connectionsAccepted = connectionsAccepted_;
  counters.connectedReaders = readers();
}

U64 WriterKickSm::lowestSequence() const {
  U64 lowest = noReader;
  // A connection that has not subscribed holds noReader, the largest U64, and so never lowers the
  // result: 5, 9 and noReader give 5.
  for (auto const& [_, reader] : connections_) lowest = std::min(lowest, reader.acknowledged);
  return lowest;
}

U32 WriterKickSm::readers() const {
  return static_cast<U32>(std::ranges::count_if(
      connections_, [](auto const& entry) { return entry.second.acknowledged != noReader; }));
}

void WriterKickSm::kickSleepers() {
  mayHaveSleepers_ = false;
  for (auto& [_, reader] : connections_) {
    if (!reader.asleep) continue;
    // This shadow has read everything, so it sleeps on and the flag stays set for the next
    // notification. With sequence_ at 7, a sleeper at 5 is kicked and one at 7 is not.
    if (reader.acknowledged == sequence_) {
      mayHaveSleepers_ = true;
      continue;
    }
    reader.asleep = false;
    reader.socket->send(Kind::kick, sequence_);
    ++kicksSent_;
  }
}

void WriterKickSm::acceptReader() {
  if (auto socket = listener_->accept(*this)) {
    // Read before the move, which leaves `socket` null.
    int const descriptor = socket->descriptor();
    connections_[descriptor].socket = std::move(socket);
    ++connectionsAccepted_;
  } else if (errno != EAGAIN) {
    // Out of descriptors, most likely; the listener would stay readable and spin the loop.
    Oskel::trace(handler_, 0, "WriterKickSm::acceptReader() ", Oskel::systemError());
    listener_->watchedIs(false);
    acceptAgain_.arm(acceptRetryDelay);
  }
}

void WriterKickSm::handleReaderConnection(int descriptor) {
  if (descriptor == listener_->descriptor()) return acceptReader();
  Connection& reader = connections_.at(descriptor);
  std::optional<KickMessage> const message = reader.socket->receive();
  if (!message) return;
  // Believing more than was issued would drop notifications that are yet to come.
  U64 const acknowledged = std::min(message->sequence, sequence_);
  if (message->kind == Kind::subscribe) {
    // Replacing noReader is what makes the connection count in readers() and lowestSequence().
    reader.acknowledged = acknowledged;
    reader.socket->send(Kind::subscribed, sequence_);
    updateNumReaders();
  } else if (message->kind == Kind::sleep && reader.acknowledged != noReader) {
    reader.acknowledged = acknowledged;
    reader.asleep = true;
    // Notifications may have been issued while the message was under way, in which case the shadow
    // is kicked at once. Otherwise this call sets mayHaveSleepers_, without which doKickSleepers()
    // would pass it over.
    kickSleepers();
  } else {
    // Reached by any other kind, and by a sleep before subscribing. `reader` dangles after the
    // erase.
    connections_.erase(descriptor);
    updateNumReaders();
  }
}

void WriterKickSm::handleReaderConnectionTimeout() {
  Oskel::trace(handler_, 1, "WriterKickSm::handleReaderConnectionTimeout() ", readers(), " of ",
               numReaders(), " readers came back");
  // Ended first, so that updateNumReaders() already finds waitingForReaders() null.
  stopWaitingForReaders();
  updateNumReaders();
}

}  // namespace Merla
