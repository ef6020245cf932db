// How a shadow tells its owner of changes.
#pragma once

#include "Merla/Ops.h"
#include "Vesk/Ptr.h"

namespace Merla {

class Notifier {
 public:
  /// The key was added, changed or removed; a lookup tells which. The reference is valid until the
  /// table is next used. It may do anything to the table, and drop its owner.
  virtual void notify(RawKey const& key) = 0;
  void localRemove(RawKey const& key) { notify(key); }

  /// The counted object that owns the table, if there is one. It is held while the table works.
  virtual Vesk::Ptr<Vesk::PtrInterface const> owner() const { return nullptr; }

 protected:
  ~Notifier() = default;
};

}  // namespace Merla
