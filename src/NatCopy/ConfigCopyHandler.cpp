/*
 * Carries the attributes of one twice-NAT rule over to another while the destination keeps its own
 * change count. initialize() prepares the filter that handleEntity() later hands to the copy, so
 * it has to run first. handleEntity() checks both entities, copies, and touches the version last.
 */
#include "NatCopy/ConfigCopyHandler.h"

#include <ostream>

#include "Nat/config/Config.h"
#include "NatCopy/NatCopyUnit.h"
#include "Vesk/model/EntityImpl.h"
#include "Vesk/runtime/Trace.h"

VESK_DEFINE_ENTITY(Ip::Nat::ConfigCopyHandler, veskInitNatCopy)
VESK_DEFINE_ENTITY(Ip::Nat::NatConfigCopyHandlerDir, veskInitNatCopy)

namespace Ip::Nat {
namespace {

using Cli::Session::refuseCopy;
using Vesk::Ptr;

constexpr int resultLevel = 1;
constexpr int entryLevel = 8;

// Those who read traces know them by these places, which therefore do not move with the code.
constexpr Vesk::TracePoint copyEntry{"NatCopy", 18, "handleEntity"};
constexpr Vesk::TracePoint copyResult{"NatCopy", 29, "handleEntity"};
constexpr Vesk::TracePoint initializeEntry{"NatCopy", 43, "initialize"};

Vesk::TraceHandle const& tracer() {
  static Vesk::TraceHandle const handle("NatCopy", false);
  return handle;
}

// Null is tested before the cast, because a failed cast also yields null and the two cases need
// different messages. Callers use the result unchecked, so refuseCopy must not return.
template <class Rule, class Given>
Ptr<Rule> requireRule(Ptr<Given> const& entity, char const* role, Vesk::String8 const& path) {
  if (!entity) refuseCopy(path, Vesk::format("there is no %s", role));
  Ptr<Rule> rule = Vesk::dynamicCast<Rule>(entity);
  if (!rule) refuseCopy(path, Vesk::format("the %s is not a twice-NAT rule", role));
  return rule;
}

}  // namespace

void ConfigCopyHandler::initialize() {
  tracer().trace<entryLevel>(initializeEntry, "void Ip::Nat::ConfigCopyHandler::initialize()");
  // Not filteredAttribute(): an observer of the new filter may have removed it again.
  filteredAttributeIs()->attributeNameIs(NatTwiceConfig::versionAttribute::name, true);
}

bool ConfigCopyHandler::handleEntity(Ptr<Cli::Session::EntityCopy> const& ec,
                                     Ptr<Vesk::Entity> const& dst,
                                     Ptr<Vesk::Entity const> const& src, Vesk::String8 path) {
  tracer().trace<entryLevel>(copyEntry, "handleEntity");
  auto const source = requireRule<NatTwiceConfig const>(src, "source", path);
  auto const destination = requireRule<NatTwiceConfig>(dst, "destination", path);
  // This check and the next stand before the copy, so a refusal leaves the destination as it was.
  if (source->group() != destination->group()) {
    refuseCopy(path, Vesk::format("the source is of group %u and the destination of group %u",
                                  source->group(), destination->group()));
  }
  if (!ec) refuseCopy(path, "there is no copy context");

  bool const changed = ec->doCopyEntityAttrs(destination, source, path, filteredAttribute());
  tracer().trace<resultLevel>(copyResult, "Copied all attrs, changed? ", changed);
  // With `version` filtered, a destination at 7 and a source at 12 end at 8, not 12 or 13; an
  // unchanged destination stays at 7.
  if (changed) destination->versionIs(destination->version() + 1);
  return changed;
}

}  // namespace Ip::Nat
