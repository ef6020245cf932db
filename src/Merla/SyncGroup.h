// Tells a host when a set of shadows have all made their first copy.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "Oskel/EventHandlers.h"

namespace Merla {

/// Give the group to each table before its init(), then close it. The shadows copy in time slices,
/// on the event loop, and the handler is called once none is pending. It must outlive them.
class SyncGroup {
 public:
  explicit SyncGroup(Oskel::Platform::TimeoutHandler& done)
      : timer_(Oskel::Platform::getTimerControl(&done)) {}

  /// Only an open group takes names, and only a closed one calls its handler.
  void openIs(bool open);

  void registerPendingSync(std::string const& name);
  void removePendingSync(std::string const& name);

 private:
  std::unique_ptr<Oskel::Platform::TimerControl> timer_;
  std::set<std::string> pending_;
  bool open_ = true;
};

}  // namespace Merla
