// Copying an entity from one configuration session to another, whatever its type.
#pragma once

#include "Vesk/model/DeclareEntity.h"

namespace Cli::Session {

/// The attributes that a copy leaves out: those whose names are stored with true.
class AttributeFilter : public Vesk::EntityOf<AttributeFilter> {
  VESK_ENTITY(Cli::Session, AttributeFilter, .named = false)
  VESK_MAP(258, attributeName, AttributeName, Vesk::Name, bool)
};

/// The context in which handlers copy.
class EntityCopy : public Vesk::EntityOf<EntityCopy> {
  VESK_ENTITY(Cli::Session, EntityCopy, .named = false, .hasFactory = true, .hasAttrLog = false)

  /// Makes `dst` equal to `src`, an entity of the same type, and says whether that changed it.
  ///
  /// Children are copied whole, and references keep their targets. The name and fixed parameters
  /// of `dst` stay, as do those of its own attributes that `filter`, if there is one, names. Every
  /// change goes through a mutator. Errors name `path`.
  bool doCopyEntityAttrs(Vesk::Ptr<Vesk::Entity> const& dst,
                         Vesk::Ptr<Vesk::Entity const> const& src, Vesk::String8 path,
                         Vesk::Ptr<AttributeFilter const> const& filter) const;
};

inline constexpr auto& entityCopyFactory = Vesk::factoryOf<EntityCopy>;

/// Throws the range error "cannot copy '<path>': <reason>".
[[noreturn]] void refuseCopy(Vesk::String8 const& path, Vesk::String8 const& reason);

}  // namespace Cli::Session
