/*
 * Follows file names through directories that come and go, using one inotify instance per process.
 * resolve() watches the directories along a path; the kernel's events then pass through route(),
 * which either resolves the path afresh or queues the file's name, and deliver() hands the queue
 * to the watchers. Queueing is kept apart from delivery because a watcher may destroy watches,
 * which must not happen while the list of them is being walked. The watches belong to their
 * creators, and remove() has to run before one is gone, since plain pointers to it are kept here.
 */
#include "Mem/Inotify.h"

#include <sys/inotify.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>

#include "Oskel/EventLoop.h"

namespace Mem {
namespace {

// The kernel reports a directory's own removal only once nobody has a file of it open, so every
// directory on a path is watched for the coming and going of the next.
constexpr std::uint32_t directoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t writtenEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t removedEvents = IN_DELETE | IN_MOVED_FROM;

/// Events that do not fit wait for the next dispatch.
constexpr std::size_t eventBufferSize = 4096;

}  // namespace

class InotifyMgr::Instance {
 public:
  using Watch = WatchDescriptor::WatchDescriptor;

  static Instance& global() {
    // Never destroyed: static objects of the host may still remove their watches.
    static auto* const instance = new Instance;
    return *instance;
  }

  bool add(Watch& watch) {
    // Opened before the watch is listed, since a fresh open() reports a change for those listed.
    // Listing in turn precedes resolve(), whose dropUnusedIds() would otherwise remove the ids
    // just obtained.
    open();
    if (std::ranges::count(watches_, &watch) == 0) watches_.push_back(&watch);
    return resolve(watch);
  }

  void remove(Watch& watch) {
    std::erase(watches_, &watch);
    std::erase_if(events_, [&](Event const& event) { return event.watch == &watch; });
    // After a fork the instance is still shared with the parent, whose watches must stay.
    if (openedBy_ == getpid()) dropUnusedIds();
  }

 private:
  struct Event {
    Watch* watch;
    std::string name;
    bool operator==(Event const&) const = default;
  };

  /// A forked child opens its own, or it would take events away from its parent.
  void open() {
    if (inotify_ && openedBy_ == getpid()) return;
    openedBy_ = getpid();
    loopWatch_.reset();
    ids_.clear();
    inotify_ = Oskel::FileDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) return;
    loopWatch_.emplace(inotify_.get(), [this](bool, bool) { handleEvents(); });
    for (Watch* watch : watches_) resolveAndReport(*watch);
  }

  /// Watches the directories of the path that exist.
  bool resolve(Watch& watch) {
    std::string const& path = watch.path_;
    bool inPlace = false;
    watch.steps_.clear();
    for (std::size_t slash = path.find('/'); slash != std::string::npos;) {
      std::size_t const next = path.find('/', slash + 1);
      bool const isLast = next == std::string::npos;
      std::uint32_t const mask = (isLast ? watch.mask_ : directoryEvents) | IN_ONLYDIR;
      // Two paths through one directory get the same id, so IN_MASK_ADD joins their masks where a
      // plain call would replace the first. That is why route() checks the watch's own mask again.
      int const id =
          inotify_add_watch(inotify_.get(), path.substr(0, slash + 1).c_str(), mask | IN_MASK_ADD);
      // A missing directory is no failure: its parent, watched beforehand, reports when it
      // appears, so the parent's result stands.
      if (id < 0 && errno == ENOENT) break;
      inPlace = id >= 0;
      if (inPlace) {
        ids_.insert(id);
        watch.steps_.push_back({id, path.substr(slash + 1, next - slash - 1), isLast});
      }
      slash = next;
    }
    dropUnusedIds();
    return inPlace;
  }

  /// For when events may have been missed: the file may have changed before its directory was seen.
  void resolveAndReport(Watch& watch) {
    resolve(watch);
    post({&watch, watch.path_.substr(watch.path_.rfind('/') + 1)});
  }

  void dropUnusedIds() {
    std::set<int> used;
    for (Watch const* watch : watches_) {
      for (auto const& step : watch->steps_) used.insert(step.id);
    }
    std::erase_if(ids_, [&](int id) {
      if (used.contains(id)) return false;
      inotify_rm_watch(inotify_.get(), id);
      return true;
    });
  }

  void post(Event event) {
    // Repeated events for one name merge until delivered. The timer serves callers such as open(),
    // after which no deliver() need follow.
    if (std::ranges::count(events_, event) == 0) events_.push_back(std::move(event));
    leftOver_.arm(0);
  }

  void route(inotify_event const& event, Watch& watch) {
    // An overflow names no directory and so concerns every watch; it must be tested before the
    // lookup by id, which would discard it.
    if ((event.mask & IN_Q_OVERFLOW) != 0) return resolveAndReport(watch);
    auto const step = std::ranges::find(watch.steps_, event.wd, &Watch::Step::id);
    // Events about the directory itself carry no name.
    if (step == watch.steps_.end() || event.len == 0) return;
    if (!step->name.empty() && step->name != event.name) return;
    if (!step->isLast) return resolveAndReport(watch);
    if ((event.mask & watch.mask_) != 0) post({&watch, event.name});
  }

  void handleEvents() {
    open();
    alignas(inotify_event) char buffer[eventBufferSize];
    ssize_t const length = read(inotify_.get(), buffer, sizeof buffer);
    for (ssize_t offset = 0; offset < length;) {
      auto const& event = *reinterpret_cast<inotify_event const*>(buffer + offset);
      for (Watch* watch : watches_) route(event, *watch);
      offset += static_cast<ssize_t>(sizeof event + event.len);
    }
    deliver();
  }

  void deliver() {
    while (!events_.empty()) {
      leftOver_.arm(0);  // The watcher may throw.
      // Taken off the queue first: notify() may destroy the watch, and remove() erases its queued
      // events.
      Event const event = std::move(events_.front());
      events_.pop_front();
      event.watch->watcher_.notify(event.name);
    }
    leftOver_.disarm();
  }

  Oskel::FileDescriptor inotify_;
  pid_t openedBy_ = 0;
  std::optional<Oskel::DescriptorWatch> loopWatch_;
  Oskel::Timer leftOver_{[this] { deliver(); }};
  std::vector<Watch*> watches_;
  std::set<int> ids_;
  std::deque<Event> events_;
};

bool InotifyMgr::registerWatch(WatchDescriptor::WatchDescriptor* watch) {
  bool const inPlace = Instance::global().add(*watch);
  watch->trace(5, "InotifyMgr::registerWatch() ", watch->path(), " in place:", inPlace);
  return inPlace;
}

void InotifyMgr::removeWatch(WatchDescriptor::WatchDescriptor* watch) {
  Instance::global().remove(*watch);
}

WatchDescriptor::Reader::Reader(Oskel::Platform::DebugHandler& handler, std::string path,
                                InotifyMgr::Watcher& watcher)
    : WatchDescriptor(handler, writtenEvents | removedEvents, std::move(path), watcher) {}

// The empty file name leaves a path ending in a slash, so the last step's name is empty and
// route() matches every name.
WatchDescriptor::Writer::Writer(Oskel::Platform::DebugHandler& handler, RootPath const& root,
                                InotifyMgr::Watcher& watcher)
    : WatchDescriptor(handler, writtenEvents, root.fullPath(""), watcher) {}

}  // namespace Mem
