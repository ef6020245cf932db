/*
 * Delivers trace texts to one process-wide sink, or to standard error while none is set. The sink
 * is looked up at each trace, so a new one serves existing handlers too, whereas the default mask
 * is copied when a handler is constructed.
 */
#include "Oskel/DebugHandler.h"

#include <cstdio>
#include <utility>

#include "Oskel/Text.h"

namespace Oskel::Platform {
namespace {

std::uint32_t defaultLevelMask = 0;

TraceSink& traceSink() {
  // Never destroyed: static objects of the host may still trace while the process ends.
  static auto* const sink = new TraceSink;
  return *sink;
}

}  // namespace

// "src/Merla/MerlaWriter.cpp" loses its extension, then all before the second slash from the end,
// giving "Merla/MerlaWriter". With a single slash the inner rfind gives npos, and adding 1 wraps
// to 0: the whole path stays.
std::string_view TraceSite::source() const {
  std::string_view path = file;
  path = path.substr(0, path.rfind('.'));
  std::size_t const folderEnd = path.rfind('/');
  return folderEnd == std::string_view::npos ? path
                                             : path.substr(path.rfind('/', folderEnd - 1) + 1);
}

DebugHandler::DebugHandler(std::string name)
    : levelMask_(defaultLevelMask), name_(std::move(name)) {}

void DebugHandler::trace(std::string const& text, TraceSite const& site) const {
  if (traceSink()) return traceSink()(*this, site, text);
  std::string const line = concat(name_, " ", site.level, " ", site.source(), ":", site.line, " ",
                                  site.function, ": ", text, "\n");
  std::fputs(line.c_str(), stderr);
}

std::unique_ptr<DebugHandler> getDebugHandler(std::string name) {
  return std::make_unique<DebugHandler>(std::move(name));
}

void defaultLevelMaskIs(std::uint32_t mask) { defaultLevelMask = mask; }

void traceSinkIs(TraceSink sink) { traceSink() = std::move(sink); }

}  // namespace Oskel::Platform
