/*
 * Decides which trace points do any work and writes their lines. Each change of a setting is
 * folded into one mask per facility, which the inline test in trace() reads; a point that passes
 * goes through emit(), which builds the message, to traceHelper(), which writes it. One mutex
 * guards both the table and the output.
 */
#include "Vesk/runtime/Trace.h"

#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "Vesk/Exception.h"

namespace Vesk {
namespace {

constexpr int floatingPointDigits = 12;
constexpr U32 allLevels = ~0U;

/// Guards the facilities' table, and keeps lines of different threads apart.
constinit std::mutex traceMutex;

std::map<Name, TraceFacility>& facilities() {
  // Never destroyed: a host's static objects may trace while they are.
  static auto* const table = new std::map<Name, TraceFacility>;
  return *table;
}

U32 bitOfLevel(int level) {
  if (level < 0 || level >= TraceFacility::levelCount) {
    throwRangeException(format("there is no trace level %d", level));
  }
  // Level 31 gives 0x80000000, the top bit; the check above keeps out shifts that U32 cannot hold.
  return 1U << level;
}

}  // namespace

constinit CoverageStream coverageStream_;

CoverageStream& CoverageStream::operator=(std::ostream* stream) {
  std::lock_guard const lock(traceMutex);
  // The new stream must be stored first, since updateWantedLevels() reads it to recompute each
  // mask.
  stream_ = stream;
  for (auto& [name, facility] : facilities()) facility.updateWantedLevels();
  return *this;
}

TraceFacility::TraceFacility(Name name) : name_(std::move(name)) { updateWantedLevels(); }

TraceFacility& TraceFacility::named(Name const& name) {
  std::lock_guard const lock(traceMutex);
  // An existing facility keeps its settings and the temporary is dropped. Map nodes do not move,
  // so handles can hold the address.
  return facilities().try_emplace(name, TraceFacility(name)).first->second;
}

void TraceFacility::enabledIs(bool enabled) {
  enabled_ = enabled;
  updateWantedLevels();
}

bool TraceFacility::levelEnabled(int level) const {
  return (enabledLevels_ & bitOfLevel(level)) != 0;
}

void TraceFacility::levelEnabledIs(int level, bool enabled) {
  U32 const bit = bitOfLevel(level);
  enabledLevels_ = enabled ? enabledLevels_ | bit : enabledLevels_ & ~bit;
  updateWantedLevels();
}

void TraceFacility::updateWantedLevels() {
  U32 const tracedLevels = enabled_ ? enabledLevels_ : 0;
  // With only level 1 on, the mask is 0x2 when enabled and 0 when disabled; a coverage stream
  // makes it all ones in either case.
  wantedLevels_ = coverageStream_ ? allLevels : tracedLevels;
}

void traceHelper(TraceFacility* facility, String8 const& context, std::ostringstream const& message,
                 int level, bool on, char const* file, int line, char const* function) {
  std::lock_guard const lock(traceMutex);
  String8 const place = format("%s:%d %s", file, line, function);
  if (std::ostream* const coverage = coverageStream_) *coverage << place << '\n';
  // Coverage has been written by now. The facility is checked only past this point, so it may be
  // null when the trace is off.
  if (!on) return;
  std::ostream& stream = valid(facility).stream() ? *facility->stream() : std::cerr;
  stream << format("%s %d ", facility->name().charPtr(), level) + context + " " + place + ": " +
                message.str() + "\n";
}

TraceHandle::TraceHandle(String8 name, bool enable) : facility_(&TraceFacility::named(name)) {
  if (enable) facility_->enabledIs(true);
}

void TraceHandle::emit(int level, TracePoint const& point,
                       std::function<void(std::ostream&)> const& writeMessage) const {
  std::ostringstream message;
  // With 12 digits, 1.0/3 prints as 0.333333333333 instead of the stream's default 0.333333.
  message.precision(floatingPointDigits);
  // The message is built before traceHelper() locks the mutex, so a part that itself traces while
  // being written does not deadlock.
  writeMessage(message);
  // Asked again because wants() is also true when only the coverage stream is listening.
  bool const on = facility_->enabled() && facility_->levelEnabled(level);
  traceHelper(facility_, "<unknown>", message, level, on, point.file, point.line, point.function);
}

}  // namespace Vesk
