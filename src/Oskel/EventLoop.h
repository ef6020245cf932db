// The work that the library does in the background, on the host's own event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace Oskel {

class DescriptorWatch;
class Timer;

/// All of the library's descriptors and timers behind one descriptor and one call.
///
/// A host polls descriptor() for reading, in whatever loop it has, and calls dispatch() when it
/// is ready. There is one loop in a process, used from one thread. A forked child gets a loop of
/// its own, holding the watches and timers that it inherited.
class EventLoop {
 public:
  static EventLoop& global();

  /// Readable whenever dispatch() has something to do.
  int descriptor();

  /// Waits up to `timeout` seconds for work, then does what is ready. Returns whether there was
  /// any. A handler's exception passes to the caller; the remaining work stays ready.
  bool dispatch(double timeout = 0);

  /// Monotonic seconds.
  double now() const;
  /// For tests: stops the clock, so that only advanceClock() moves it, or lets it run again.
  void fakeClockIs(bool fake);
  void advanceClock(double seconds);

 private:
  friend class DescriptorWatch;
  friend class Timer;
  using TimerQueue = std::multimap<double, Timer*>;

  EventLoop();
  void open();
  void reopenAfterFork();
  void control(int operation, DescriptorWatch const& watch);
  void forget(DescriptorWatch const& watch) noexcept;
  bool runHandler(std::uint64_t serial, std::uint32_t ready);
  bool runDueTimers();
  void scheduleWakeUp();

  int epoll_ = -1;
  int wakeUp_ = -1;
  bool forked_ = false;
  int dispatchDepth_ = 0;
  std::uint64_t nextSerial_ = 1;
  std::map<std::uint64_t, DescriptorWatch*> watches_;
  TimerQueue timers_;
  std::optional<double> wakeUpAt_;
  std::optional<double> fakeNow_;
};

/// Calls a handler while a descriptor is ready. It does not own the descriptor, and must go
/// before that is closed. A handler may destroy any watch or timer, its own included.
class DescriptorWatch {
 public:
  /// A hang-up or an error counts as readable: the read reports it.
  using Handler = std::function<void(bool readable, bool writable)>;

  /// Starts out watching for input only.
  DescriptorWatch(int descriptor, Handler handler);
  DescriptorWatch(DescriptorWatch const&) = delete;
  DescriptorWatch& operator=(DescriptorWatch const&) = delete;
  ~DescriptorWatch();

  void interestIs(bool readable, bool writable);

 private:
  friend class EventLoop;
  int descriptor_;
  std::uint32_t events_;
  std::uint64_t serial_;
  Handler handler_;
};

/// Calls a handler once after a delay. A delay of 0 means in the next dispatch.
class Timer {
 public:
  explicit Timer(std::function<void()> handler) : handler_(std::move(handler)) {}
  Timer(Timer const&) = delete;
  Timer& operator=(Timer const&) = delete;
  ~Timer() { disarm(); }

  /// Replaces an earlier deadline.
  void arm(double delay);
  void disarm();
  bool armed() const { return position_.has_value(); }

 private:
  friend class EventLoop;
  std::function<void()> handler_;
  std::optional<EventLoop::TimerQueue::iterator> position_;
  std::uint64_t serial_ = 0;
};

}  // namespace Oskel
