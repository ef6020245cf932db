/*
 * Serves descriptor watches and timers through one epoll descriptor. Watches are found by serial
 * number, timers wait in a queue sorted by deadline, and a timerfd in the same epoll set becomes
 * readable for the earliest timer, so a host that polls one descriptor learns of both. dispatch()
 * collects the ready events, runs their handlers, then the due timers, and last sets the next
 * wake-up.
 */
#include "Oskel/EventLoop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace Oskel {
namespace {

// Free for the timerfd, because nextSerial_ starts at 1.
constexpr std::uint64_t wakeUpSerial = 0;
constexpr double longestWait = 86400;
constexpr std::size_t eventsPerDispatch = 64;
constexpr long long nanosecondsPerSecond = std::nano::den;

int checked(int result, char const* call) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), call);
  return result;
}

}  // namespace

EventLoop& EventLoop::global() {
  // Never destroyed: static objects of the host may still use it while the process ends.
  static auto* const loop = new EventLoop;
  return *loop;
}

EventLoop::EventLoop() {
  open();
  pthread_atfork(nullptr, nullptr, [] { global().forked_ = true; });
}

void EventLoop::open() {
  epoll_ = checked(epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
  wakeUp_ = checked(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create");
  epoll_event event{.events = EPOLLIN, .data = {.u64 = wakeUpSerial}};
  checked(epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeUp_, &event), "epoll_ctl");
}

// The inherited descriptors still steer the parent's loop.
void EventLoop::reopenAfterFork() {
  if (!forked_) return;
  // Cleared before scheduleWakeUp() below, which calls this function again.
  forked_ = false;
  close(epoll_);
  close(wakeUp_);
  open();
  for (auto const& [serial, watch] : watches_) {
    epoll_event event{.events = watch->events_, .data = {.u64 = serial}};
    epoll_ctl(epoll_, EPOLL_CTL_ADD, watch->descriptor_, &event);  // The child may have closed it.
  }
  wakeUpAt_.reset();
  scheduleWakeUp();
}

int EventLoop::descriptor() {
  reopenAfterFork();
  return epoll_;
}

void EventLoop::control(int operation, DescriptorWatch const& watch) {
  epoll_event event{.events = watch.events_, .data = {.u64 = watch.serial_}};
  checked(epoll_ctl(descriptor(), operation, watch.descriptor_, &event), "epoll_ctl");
}

void EventLoop::forget(DescriptorWatch const& watch) noexcept {
  watches_.erase(watch.serial_);
  // A forked child that has no loop of its own yet must leave the parent's alone.
  if (!forked_) epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.descriptor_, nullptr);
}

bool EventLoop::dispatch(double timeout) {
  std::array<epoll_event, eventsPerDispatch> events;
  // Rounded up, so that a short wait does not turn into a busy poll: 0.0004 s gives 1 ms, not 0.
  auto const milliseconds = std::ceil(std::clamp(timeout, 0.0, longestWait) * std::milli::den);
  int const count =
      epoll_wait(descriptor(), events.data(), events.size(), static_cast<int>(milliseconds));
  // An interrupted wait leaves count at -1: no descriptor handler runs, but due timers still do.
  if (count < 0 && errno != EINTR) checked(count, "epoll_wait");

  // Not a scope guard: in a child that a handler has forked, scheduling can fail.
  auto const finish = [this] {
    --dispatchDepth_;
    scheduleWakeUp();
  };
  bool worked = false;
  // While this is above 0, scheduleWakeUp() does nothing, so timers armed by handlers cost one
  // timerfd call at the end.
  ++dispatchDepth_;
  try {
    for (int i = 0; i < count; ++i) worked |= runHandler(events[i].data.u64, events[i].events);
    worked |= runDueTimers();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return worked;
}

bool EventLoop::runHandler(std::uint64_t serial, std::uint32_t ready) {
  if (serial == wakeUpSerial) {
    std::uint64_t expiries;
    // Unless the deadline is forgotten here, scheduleWakeUp() would take the spent wake-up for a
    // pending one and set no other.
    if (read(wakeUp_, &expiries, sizeof expiries) > 0) wakeUpAt_.reset();
    return false;
  }
  // An earlier handler of the same batch may have destroyed this watch. Serials are not reused, so
  // its event finds nothing rather than a newer watch.
  auto const found = watches_.find(serial);
  if (found == watches_.end()) return false;
  auto const handler = found->second->handler_;  // It may destroy its watch.
  handler((ready & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0, (ready & EPOLLOUT) != 0);
  return true;
}

bool EventLoop::runDueTimers() {
  // A timer armed by a handler waits for the next dispatch, so that none can starve the host.
  std::uint64_t const firstLateSerial = nextSerial_;
  double const start = now();
  bool worked = false;
  while (!timers_.empty()) {
    auto const [deadline, timer] = *timers_.begin();
    // Under a fake clock, a timer re-armed without delay has a deadline equal to start, and only
    // its serial ends the loop.
    if (deadline > start || timer->serial_ >= firstLateSerial) break;
    // Disarmed before the call, so that the handler can arm it again; the copy below lets it
    // destroy the timer.
    timer->disarm();
    auto const handler = timer->handler_;
    handler();
    worked = true;
  }
  return worked;
}

void EventLoop::scheduleWakeUp() {
  if (timers_.empty() || dispatchDepth_ > 0) return;
  reopenAfterFork();
  double const deadline = timers_.begin()->first;
  double const delay = std::min(deadline - now(), longestWait);
  // Real time says nothing about a fake clock, so only timers already due get a wake-up. An
  // earlier pending one is kept: when it fires, dispatch() sets the next.
  if ((fakeNow_ && delay > 0) || (wakeUpAt_ && *wakeUpAt_ <= deadline)) return;
  // At least a nanosecond, because zero would disarm.
  auto const nanoseconds = std::max(1LL, std::llround(std::ceil(delay * nanosecondsPerSecond)));
  itimerspec setting{};
  setting.it_value.tv_sec = static_cast<time_t>(nanoseconds / nanosecondsPerSecond);
  setting.it_value.tv_nsec = static_cast<long>(nanoseconds % nanosecondsPerSecond);
  if (timerfd_settime(wakeUp_, 0, &setting, nullptr) == 0) wakeUpAt_ = deadline;
}

double EventLoop::now() const {
  using std::chrono::steady_clock;
  if (fakeNow_) return *fakeNow_;
  return std::chrono::duration<double>(steady_clock::now().time_since_epoch()).count();
}

void EventLoop::fakeClockIs(bool fake) {
  fakeNow_ = fake ? std::optional(now()) : std::nullopt;
  wakeUpAt_.reset();
  scheduleWakeUp();
}

void EventLoop::advanceClock(double seconds) {
  fakeNow_ = now() + seconds;
  // The pending wake-up was computed from the old time, so it must not hold back a new one.
  wakeUpAt_.reset();
  scheduleWakeUp();
}

DescriptorWatch::DescriptorWatch(int descriptor, Handler handler)
    : descriptor_(descriptor),
      events_(EPOLLIN),
      serial_(EventLoop::global().nextSerial_++),
      handler_(std::move(handler)) {
  // Comes before the map entry: if this throws, no destructor runs to take the entry out again.
  EventLoop::global().control(EPOLL_CTL_ADD, *this);
  EventLoop::global().watches_.emplace(serial_, this);
}

DescriptorWatch::~DescriptorWatch() { EventLoop::global().forget(*this); }

void DescriptorWatch::interestIs(bool readable, bool writable) {
  std::uint32_t const events = (readable ? EPOLLIN : 0U) | (writable ? EPOLLOUT : 0U);
  if (std::exchange(events_, events) != events) EventLoop::global().control(EPOLL_CTL_MOD, *this);
}

void Timer::arm(double delay) {
  disarm();
  EventLoop& loop = EventLoop::global();
  position_ = loop.timers_.emplace(loop.now() + std::max(0.0, delay), this);
  // A fresh serial at each arming is how runDueTimers() recognises timers armed during its own
  // run.
  serial_ = loop.nextSerial_++;
  loop.scheduleWakeUp();
}

void Timer::disarm() {
  if (position_) EventLoop::global().timers_.erase(*std::exchange(position_, std::nullopt));
}

}  // namespace Oskel
