// What lets a table's processes start in any order, and recover from a restart or from damage.
//
// A reader that meets damage detaches and writes "corruption-detected". The writer validates the
// table and touches "fenix", and that brings every reader back; failing that, a timer does.
#pragma once

#include <memory>
#include <string>

#include "Mem/Inotify.h"
#include "Merla/RawMerlaMap.h"
#include "Merla/runtime/RootPath.h"
#include "Oskel/EventHandlers.h"

namespace Merla {

class RawMerlaMap::Mounter : public Mem::InotifyMgr::Watcher {
 public:
  U32 notifyCount() const { return notifyCount_; }
  /// The table is not mounted, and no event may come to change that.
  virtual void retryLater() {}

 protected:
  explicit Mounter(RawMerlaMap& map) : Watcher(*map.handler_), map_(map) {}

  RawMerlaMap& map_;
  U32 notifyCount_ = 0;
};

/// Keeps a reader or shadow mounted on the table that "fenix" names.
class RawMerlaMap::ReaderMounter final : public Mounter, Oskel::Platform::TimeoutHandler {
 public:
  static constexpr Vesk::Seconds retryInterval = 60;

  explicit ReaderMounter(RawMerlaMap& map);

  void notify(std::string const& eventName) override;
  U32 remountTimeouts() const override { return remountTimeouts_; }
  void retryLater() override;

 private:
  void timeout() override;
  void mount(std::string const& eventName);
  /// False once the owner has closed the table from a callback.
  bool inService() const { return map_.mounter_.get() == this; }
  bool fullyAttached() const;

  U32 remountTimeouts_ = 0;
  std::unique_ptr<Oskel::Platform::TimerControl> timer_;
  Mem::WatchDescriptor::Reader fenixWatch_;
};

/// Tells the writer's mounter when "fenix" is written.
class FenixWatcher final : public Mem::InotifyMgr::Watcher {
 public:
  FenixWatcher(Watcher& writerMounter, std::string const& directory);

  void notify(std::string const& eventName) override { writerMounter_.notify(eventName); }
  bool initialize() { return watch_.initialize(); }
  void resetWatch();

 private:
  Watcher& writerMounter_;
  Mem::WatchDescriptor::WatchDescriptor watch_;
};

/// Answers the readers' reports of damage.
class RawMerlaMap::WriterMounter final : public Mounter {
 public:
  explicit WriterMounter(RawMerlaMap& map);

  /// Throws CorruptionDetectedException, to whoever dispatches events, if a report proves true.
  void notify(std::string const& eventName) override;

 private:
  void answerReport();

  RootPath root_;
  std::string lastReason_;
  Mem::WatchDescriptor::Writer dirWatch_;
  FenixWatcher fenixWatcher_;
};

}  // namespace Merla
