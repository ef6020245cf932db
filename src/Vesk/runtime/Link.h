// An attribute log over a connected stream descriptor, run by the event loop.
#pragma once

#include "Oskel/EventLoop.h"
#include "Vesk/runtime/Demuxer.h"

namespace Vesk::NboAttrLog {

/// Never blocks: what the descriptor does not take waits, first as bytes and then as marks.
///
///     auto link = Vesk::makePtr<Vesk::NboAttrLog::Link>(socket, "peer");
///     link->publish(config);
///     while (link->isOpen()) Oskel::EventLoop::global().dispatch(1.0);
///
/// Closing a link or letting go of it discards what it has not sent; wait for isIdle() first.
class Link : public Demuxer {
 public:
  /// Takes over `descriptor` and makes it non-blocking.
  explicit Link(int descriptor, String8 peerName = {});
  ~Link() override;

 private:
  void onOutput() override;
  void onClose() override;

  void onReady(bool readable, bool writable);
  /// False when there is nothing more to read now.
  bool readOnce();
  /// Hands the descriptor as much of the output as it takes.
  void flush() noexcept;
  void sendSoon();
  void send();

  int descriptor_;
  bool isSocket_ = true;
  /// Whether the descriptor has refused bytes and has not said since that it takes more.
  bool blocked_ = false;
  bool sending_ = false;
  int writeError_ = 0;
  std::optional<Oskel::DescriptorWatch> watch_;
  Oskel::Timer sendTimer_{[this] { send(); }};
};

}  // namespace Vesk::NboAttrLog
