/*
 * Arms a zero-delay timer once the group is closed and no name is pending, whichever comes last.
 */
#include "Merla/SyncGroup.h"

#include <utility>

#include "Oskel/Exception.h"

namespace Merla {

void SyncGroup::openIs(bool open) {
  // Comparing with the old value keeps a repeated close from arming it again.
  if (std::exchange(open_, open) && !open && pending_.empty()) timer_->arm(0);
}

void SyncGroup::registerPendingSync(std::string const& name) {
  if (open_ && !pending_.insert(name).second) {
    throw Oskel::AssertException("SyncGroup::registerPendingSync() " + name +
                                 " already registered");
  }
}

void SyncGroup::removePendingSync(std::string const& name) {
  if (pending_.erase(name) != 0 && pending_.empty() && !open_) timer_->arm(0);
}

}  // namespace Merla
