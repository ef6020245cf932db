// The event loop's timers and descriptors, for objects that take their events as virtual calls.
#pragma once

#include <memory>

#include "Oskel/EventLoop.h"

namespace Oskel::Platform {

class TimeoutHandler {
 public:
  virtual void timeout() = 0;

 protected:
  ~TimeoutHandler() = default;
};

using TimerControl = Timer;

/// A disarmed timer that calls the handler, which must outlive it.
inline std::unique_ptr<TimerControl> getTimerControl(TimeoutHandler* handler) {
  return std::make_unique<TimerControl>([handler] { handler->timeout(); });
}

class FdHandler {
 public:
  virtual void readFdEvent(int descriptor) = 0;
  virtual void writeFdEvent(int /*descriptor*/) {}

 protected:
  ~FdHandler() = default;
};

/// A watch that makes one call for each event, since the call may destroy the handler.
inline std::unique_ptr<DescriptorWatch> getFdWatch(FdHandler* handler, int descriptor) {
  return std::make_unique<DescriptorWatch>(descriptor, [handler, descriptor](bool readable, bool) {
    readable ? handler->readFdEvent(descriptor) : handler->writeFdEvent(descriptor);
  });
}

}  // namespace Oskel::Platform
