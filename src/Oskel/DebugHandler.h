// Named destinations of traces, and how a host turns them on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Oskel::Platform {

/// A trace's level and place in the code. A bare level converts to it, picking up the place.
struct TraceSite {
  constexpr TraceSite(int level, char const* file = __builtin_FILE(), int line = __builtin_LINE(),
                      char const* function = __builtin_FUNCTION())
      : level(level), line(line), file(file), function(function) {}

  /// The file's folder and stem, as in "Merla/MerlaWriter".
  std::string_view source() const;

  int level;
  int line;
  char const* file;
  char const* function;
};

class DebugHandler {
 public:
  explicit DebugHandler(std::string name);
  DebugHandler(DebugHandler const&) = delete;
  DebugHandler& operator=(DebugHandler const&) = delete;
  virtual ~DebugHandler() = default;

  std::string const& name() const { return name_; }

  /// Bit n enables level n, from 0 (failures) to 9 (every entry).
  std::uint32_t levelMask() const { return levelMask_; }
  void levelMaskIs(std::uint32_t mask) { levelMask_ = mask; }
  bool enabled(int level) const { return ((levelMask_ >> level) & 1) != 0; }

  /// Hands a text to the sink, whatever the mask says.
  void trace(std::string const& text, TraceSite const& site) const;

 private:
  std::uint32_t levelMask_;
  std::string name_;
};

std::unique_ptr<DebugHandler> getDebugHandler(std::string name);

/// The mask that new handlers start with; at first 0.
void defaultLevelMaskIs(std::uint32_t mask);

using TraceSink = std::function<void(DebugHandler const&, TraceSite const&, std::string const&)>;
/// Where the traces of all handlers go; without a sink, to standard error.
void traceSinkIs(TraceSink sink);

}  // namespace Oskel::Platform
