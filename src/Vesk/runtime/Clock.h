// The framework's clock.
#pragma once

#include "Oskel/EventLoop.h"
#include "Vesk/Types.h"

namespace Vesk {

/// The time of the event loop's clock, which never goes back.
inline Seconds now() { return Oskel::EventLoop::global().now(); }

}  // namespace Vesk
