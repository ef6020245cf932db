// The handler that copies twice-NAT rules between configuration sessions, and its directory.
//
// It traces under "NatCopy": entries at level 8, the result of a copy at level 1.
#pragma once

#include "Cli/EntityCopyHandler.h"

namespace Ip::Nat {

/// Copies a rule and counts the change in the destination's own `version`. Whoever creates a
/// handler calls initialize(); until then the source's version is copied like any attribute.
class ConfigCopyHandler
    : public Vesk::EntityOf<ConfigCopyHandler, Cli::Session::EntityCopyGlobalSessionHandler> {
  VESK_ENTITY(Ip::Nat, ConfigCopyHandler, .named = false, .hasFactory = true)
  VESK_CHILD(514, filteredAttribute, FilteredAttribute, Cli::Session::AttributeFilter)

  /// Makes sure that there is a filter and that it names `version`.
  void initialize();
  VESK_FUNCTION(515, initialize)

  /// Copies what the filter does not name. When that changes `dst`, raises its version by one and
  /// returns true. A RangeException, and no change, unless both are NatTwiceConfig of one group.
  bool handleEntity(Vesk::Ptr<Cli::Session::EntityCopy> const& ec,
                    Vesk::Ptr<Vesk::Entity> const& dst, Vesk::Ptr<Vesk::Entity const> const& src,
                    Vesk::String8 path) override;
  VESK_FUNCTION(258, handleEntity, "ec", "dst", "src", "path")
};

/// Gives a handler a place and a name in the entity tree.
class NatConfigCopyHandlerDir : public Vesk::EntityOf<NatConfigCopyHandlerDir> {
  VESK_ENTITY(Ip::Nat, NatConfigCopyHandlerDir, .hasFactory = true, .createdInDirectory = true)
  VESK_CHILD(258, copyHandler, CopyHandler, ConfigCopyHandler)
};

inline constexpr auto& configCopyHandlerFactory = Vesk::factoryOf<ConfigCopyHandler>;
inline constexpr auto& natConfigCopyHandlerDirFactory = Vesk::factoryOf<NatConfigCopyHandlerDir>;

}  // namespace Ip::Nat
