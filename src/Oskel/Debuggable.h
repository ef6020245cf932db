// Tracing at the call site: one line, and one test of a mask when the level is off.
#pragma once

#include <memory>
#include <string>

#include "Oskel/DebugHandler.h"
#include "Oskel/Text.h"

namespace Oskel {

template <class... Pieces>
[[gnu::cold, gnu::noinline]] void emitTrace(Platform::DebugHandler const& handler,
                                            Platform::TraceSite site, Pieces... pieces) {
  handler.trace(concat(pieces...), site);
}

template <class... Pieces>
[[gnu::always_inline]] inline void trace(Platform::DebugHandler const& handler,
                                         Platform::TraceSite site, Pieces const&... pieces) {
  if (handler.enabled(site.level)) [[unlikely]] {
    emitTrace(handler, site, pieces...);
  }
}

/// The base of a class that traces, through a handler of its own or one that outlives it.
class Debuggable {
 public:
  explicit Debuggable(Platform::DebugHandler& handler) : handler_(&handler) {}
  explicit Debuggable(std::unique_ptr<Platform::DebugHandler> handler)
      : handler_(handler.get()), owned_(std::move(handler)) {}

  Platform::DebugHandler& handler() const { return *handler_; }

 protected:
  ~Debuggable() = default;

  template <class... Pieces>
  [[gnu::always_inline]] void trace(Platform::TraceSite site, Pieces const&... pieces) const {
    Oskel::trace(*handler_, site, pieces...);
  }
  template <class Error, class... Pieces>
  [[noreturn]] void traceAndThrow(Platform::TraceSite site, Pieces const&... pieces) const {
    std::string const text = concat(pieces...);
    trace(site, text);
    throw Error(text);
  }

 private:
  Platform::DebugHandler* handler_;
  std::unique_ptr<Platform::DebugHandler> owned_;
};

}  // namespace Oskel
