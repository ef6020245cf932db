// File watches, delivered on the host's event loop.
//
// A watch is on a name, not on a file: it works before its directory exists and goes on working
// after that is removed and made again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mem/Files.h"
#include "Oskel/Debuggable.h"

namespace Mem {

namespace WatchDescriptor {
class WatchDescriptor;
}

/// All watches of the process share one inotify instance.
class InotifyMgr {
 public:
  class Watcher : public Oskel::Debuggable {
   public:
    using Debuggable::Debuggable;
    virtual ~Watcher() = default;

    /// The event's name is that of the file. It may destroy any watch, its own included.
    virtual void notify(std::string const& eventName) = 0;
    virtual std::uint32_t remountTimeouts() const { return 0; }
  };

  /// Returns whether the watch is in place.
  static bool registerWatch(WatchDescriptor::WatchDescriptor* watch);
  static void removeWatch(WatchDescriptor::WatchDescriptor* watch);

 private:
  class Instance;
};

namespace WatchDescriptor {

/// Reports the events of an inotify mask on one file; a path that ends in '/' stands for every
/// file of that directory.
class WatchDescriptor : public Oskel::Debuggable {
 public:
  WatchDescriptor(Oskel::Platform::DebugHandler& handler, std::uint32_t mask, std::string path,
                  InotifyMgr::Watcher& watcher)
      : Debuggable(handler), mask_(mask), path_(std::move(path)), watcher_(watcher) {}
  ~WatchDescriptor() { InotifyMgr::removeWatch(this); }

  /// Returns whether the watch is in place.
  bool initialize() { return InotifyMgr::registerWatch(this); }
  std::string const& path() const { return path_; }

 private:
  friend class Mem::InotifyMgr;

  /// A watched directory on the path, and the name in it that leads on.
  struct Step {
    int id;
    std::string name;
    bool isLast;
  };

  std::uint32_t mask_;
  std::string path_;
  InotifyMgr::Watcher& watcher_;
  std::vector<Step> steps_;
};

/// Reports that a file was written, replaced or removed.
class Reader : public WatchDescriptor {
 public:
  Reader(Oskel::Platform::DebugHandler& handler, std::string path, InotifyMgr::Watcher& watcher);

  /// Looks for the path's directories again.
  bool recomputePath() { return initialize(); }
};

/// Reports each file that is written or moved into a directory.
class Writer : public WatchDescriptor {
 public:
  Writer(Oskel::Platform::DebugHandler& handler, RootPath const& root,
         InotifyMgr::Watcher& watcher);
};

}  // namespace WatchDescriptor
}  // namespace Mem
