#include "Vesk/Ptr.h"

namespace Vesk {

bool VFPtrInterface::enableThreadSafePointers = false;

void forcePointerAccessH(void const* /*address*/) {}

void PtrInterface::handleZeroRef() const noexcept {
  bitIs(dyingBit, true);
  const_cast<PtrInterface*>(this)->zeroReferencesIs(true);
  if (references() == 0) {
    delete this;
  } else {
    bitIs(dyingBit, false);
  }
}

void PtrInterface::isNondestructingIs(bool on) {
  if (on == isNondestructing()) return;
  // The bias may be all that holds the object; this reference then ends it in the usual way.
  Ptr<PtrInterface> const self(this);
  add(on ? nondestructingBias : -nondestructingBias);
}

}  // namespace Vesk
