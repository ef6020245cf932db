// Tracing: messages for developers, switched on by facility and by level while the process runs.
//
//   auto& facility = Vesk::TraceFacility::named("NatCopy");
//   facility.enabledIs(true);
//   facility.levelEnabledIs(1, true);
//
// Any thread may make a handle and trace. The settings are changed while no other thread traces.
#pragma once

#include <functional>
#include <iosfwd>

#include "Vesk/String.h"

namespace Vesk {

/// The settings that all handles of one name share. It lives as long as the process.
class TraceFacility {
 public:
  static constexpr int levelCount = 32;

  /// Makes the facility when there is none: disabled, with every level off.
  static TraceFacility& named(Name const& name);

  Name const& name() const { return name_; }
  bool enabled() const { return enabled_; }
  void enabledIs(bool enabled);
  /// A level outside 0 to 31 is a range error.
  bool levelEnabled(int level) const;
  void levelEnabledIs(int level, bool enabled);
  /// Where the messages go; null, as at first, is standard error.
  std::ostream* stream() const { return stream_; }
  void streamIs(std::ostream* stream) { stream_ = stream; }

  /// Whether a trace point of that level has anything to do.
  bool wants(int level) const { return (wantedLevels_ >> level & 1) != 0; }

 private:
  friend class CoverageStream;
  explicit TraceFacility(Name name);
  void updateWantedLevels();

  Name name_;
  std::ostream* stream_ = nullptr;
  U32 enabledLevels_ = 0;
  U32 wantedLevels_ = 0;
  bool enabled_ = false;
};

/// A stream, or null, that is told the place of every trace point that is passed, on or off.
class CoverageStream {
 public:
  CoverageStream& operator=(std::ostream* stream);
  operator std::ostream*() const { return stream_; }

 private:
  std::ostream* stream_ = nullptr;
};

extern constinit CoverageStream coverageStream_;

/// Tells the coverage stream of a trace point and, when the trace is `on`, writes the line
/// "facility level context file:line function: message".
void traceHelper(TraceFacility* facility, String8 const& context, std::ostringstream const& message,
                 int level, bool on, char const* file, int line, char const* function);

/// The place by which a trace is known.
struct TracePoint {
  char const* file;
  int line;
  char const* function;
};

/// What code traces through.
class TraceHandle {
 public:
  /// Without `enable` the facility stays as it is.
  TraceHandle(String8 name, bool enable);

  TraceFacility* facility() const { return facility_; }

  /// Traces the parts, joined as a stream writes them. They are not looked at while nobody listens.
  template <int level, class... Parts>
  void trace(TracePoint const& point, Parts const&... parts) const {
    static_assert(level >= 0 && level < TraceFacility::levelCount);
    if (facility_->wants(level)) [[unlikely]] {
      emit(level, point, [&](std::ostream& message) { (message << ... << parts); });
    }
  }

 private:
  void emit(int level, TracePoint const& point,
            std::function<void(std::ostream&)> const& writeMessage) const;

  TraceFacility* facility_;
};

}  // namespace Vesk
