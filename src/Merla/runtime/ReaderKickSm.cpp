/*
 * Alternates between walking the queue and waiting for the writer. Once the writer has
 * acknowledged the subscription, a finished walk reports its sequence with a sleep message, and
 * the kick that answers it starts the next walk. Walks that no kick starts come from the timer.
 */
#include "Merla/runtime/ReaderKickSm.h"

#include "Oskel/Debuggable.h"

namespace Merla {

using Kind = KickMessage::Kind;

ReaderKickSm::ReaderKickSm(DebugHandler& handler, RootPath const& root, Reader::Counters& counters)
    : counters_(counters),
      handler_(handler),
      root_(root),
      timer_(Oskel::Platform::getTimerControl(this)) {}

void ReaderKickSm::doConnect() {
  if (connected()) return;
  socket_ = KickSocket::connect(root_, *this);
  if (connected()) return handleConnected();
  Oskel::trace(handler_, 1, "ReaderKickSm::doConnect() ", root_.directory(), ": ",
               Oskel::systemError());
}

void ReaderKickSm::sendSequence(U64 sequence) {
  previousSeqSent_ = sequence;
  socket_->send(Kind::subscribe, sequence);
}

void ReaderKickSm::doCloseWriterConnection(bool forGood) {
  socket_.reset();
  // These describe the lost connection. Left set, awaitingKick_ would keep the next one from ever
  // sending a sleep.
  conquerReady_ = false;
  awaitingKick_ = false;
  kickedSequence_ = 0;
  if (forGood) initialized_ = false;
}

void ReaderKickSm::notifying(bool on) {
  stop_ = !on;
  on ? doConquer() : timer_->disarm();
}

void ReaderKickSm::doConquer() {
  if (conquerEnabled_ && !stop_) timer_->arm(0);
}

void ReaderKickSm::handleWriterMessage() {
  std::optional<KickMessage> const message = socket_->receive();
  if (!message) return;
  if (message->kind == Kind::subscribed) {
    conquerReady_ = true;
    handleAck();
  } else if (message->kind == Kind::kick) {
    awaitingKick_ = false;
    kickedSequence_ = message->sequence;
    ++counters_.kicksReceived;
    processNotifications();
  } else {
    doCloseWriterConnection(false);
    doConquer();  // The writer's last changes may have come with no kick.
    handleConnected();
  }
}

void ReaderKickSm::processNotifications() {
  if (!conquerEnabled_ || stop_) return;
  U64 sequence = 0;
  try {
    sequence = doProcessNotifications();
  } catch (...) {
    // The sleep message has not been sent for this walk, so a kick cannot be relied on to start
    // another.
    timer_->arm(errorRetryDelay);
    throw;
  }
  if (yield_) doConquer();
  // One sleep is owed one kick; a walk started by the timer meanwhile must not send a second.
  if (!conquerReady_ || awaitingKick_) return;
  awaitingKick_ = true;
  previousSeqSent_ = sequence;
  socket_->send(Kind::sleep, sequence);
}

}  // namespace Merla
