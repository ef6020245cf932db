#include "Vesk/runtime/Link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace Vesk::NboAttrLog {
namespace {

/// What is worth a system call without waiting for the event loop.
constexpr std::size_t chunkSize = 32 << 10;
/// How much one link reads or sends before the rest of the event loop has its turn.
constexpr int chunksPerTurn = 8;

bool isPeerGone(int error) { return error == 0 || error == EPIPE || error == ECONNRESET; }

}  // namespace

Link::Link(int descriptor, String8 peerName)
    : Demuxer(std::move(peerName)), descriptor_(descriptor) {
  int const flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
    throw std::system_error(errno, std::generic_category(), "attribute-log descriptor");
  }
  try {
    watch_.emplace(descriptor,
                   [this](bool readable, bool writable) { onReady(readable, writable); });
  } catch (...) {
    ::close(descriptor);
    throw;
  }
}

Link::~Link() { Link::onClose(); }

void Link::onClose() {
  if (descriptor_ < 0) return;
  flush();
  sendTimer_.disarm();
  watch_.reset();
  ::close(std::exchange(descriptor_, -1));
}

void Link::onOutput() {
  if (blocked_) return;
  if (out()->size() >= chunkSize && !out()->hasOpenRecord()) flush();
  sendSoon();
}

void Link::sendSoon() {
  if (!sending_ && !sendTimer_.armed()) sendTimer_.arm(0);
}

void Link::onReady(bool readable, bool writable) {
  Ptr<Link> const self(this);
  if (writable) blocked_ = false;
  for (int chunk = 0; readable && chunk < chunksPerTurn; ++chunk) readable = readOnce();
  if (writable && isOpen()) send();
}

bool Link::readOnce() {
  // An observer may run the event loop; the bytes then wait until its record is done.
  if (!isOpen() || isReceiving()) return false;
  U8 bytes[chunkSize];
  ssize_t const count = read(descriptor_, bytes, sizeof bytes);
  if (count > 0) {
    receive({bytes, static_cast<std::size_t>(count)});
    return true;
  }
  int const error = count == 0 ? 0 : errno;
  if (error == EAGAIN || error == EINTR) return error == EINTR;
  if (!isPeerGone(error)) {
    close(format("cannot read from the peer: %s", std::strerror(error)));
  } else {
    close(hasPartialRecord() ? "the peer left in the middle of a record" : "");
  }
  return false;
}

void Link::flush() noexcept {
  while (out()->size() != 0 && !blocked_) {
    auto const bytes = out()->bytes();
    ssize_t const count = isSocket_ ? ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                    : write(descriptor_, bytes.data(), bytes.size());
    if (count >= 0) {
      out()->consume(static_cast<std::size_t>(count));
    } else if (errno == ENOTSOCK && isSocket_) {
      isSocket_ = false;
    } else if (errno != EINTR) {
      // This may be inside a mutator, so a failure too is left to send().
      blocked_ = true;
      if (errno != EAGAIN) writeError_ = errno;
    }
  }
}

void Link::send() {
  Ptr<Link> const self(this);
  if (sending_) return;
  sendTimer_.disarm();
  sending_ = true;
  for (int chunk = 0; chunk < chunksPerTurn && isOpen(); ++chunk) {
    drain();
    if (isOpen()) flush();
    if (blocked_ || !canDrain()) break;
  }
  sending_ = false;

  if (writeError_ != 0) {
    // What the peer sent before it left is still good.
    while (readOnce()) continue;
    close(isPeerGone(writeError_)
              ? ""
              : format("cannot write to the peer: %s", std::strerror(writeError_)));
  }
  if (!isOpen()) return;
  watch_->interestIs(true, blocked_);
  if (!blocked_ && canDrain()) sendSoon();
}

}  // namespace Vesk::NboAttrLog
