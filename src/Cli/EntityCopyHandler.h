// The bases of the handlers to which a configuration session hands the entities that it copies.
#pragma once

#include "Cli/EntityCopy.h"
#include "Vesk/model/Value.h"

namespace Cli::Session {

class EntityCopyHandler : public Vesk::EntityOf<EntityCopyHandler> {
  VESK_ENTITY(Cli::Session, EntityCopyHandler, .named = false)

  /// Copies `src` onto `dst` and says whether that changed it. Here, every attribute is copied.
  virtual bool handleEntity(Vesk::Ptr<EntityCopy> const& ec, Vesk::Ptr<Vesk::Entity> const& dst,
                            Vesk::Ptr<Vesk::Entity const> const& src, Vesk::String8 path);
  VESK_FUNCTION(258, handleEntity, "ec", "dst", "src", "path")
};

/// Stands for the configuration session of that name.
class Status : public Vesk::EntityOf<Status> {
  VESK_ENTITY(Cli::Session, Status, .hasFactory = true)
};

/// Stands for the set of handlers of that name.
class EntityCopyCustomHandlerTable : public Vesk::EntityOf<EntityCopyCustomHandlerTable> {
  VESK_ENTITY(Cli::Session, EntityCopyCustomHandlerTable, .hasFactory = true)
};

/// Names what a handler has copied.
class Copied : public Vesk::EntityOf<Copied> {
  VESK_ENTITY(Cli::Session, Copied)
};

/// An attribute that is to be copied after all others.
class PostAttributeCopy : public Vesk::EntityOf<PostAttributeCopy>, public Vesk::RbTreeLink {
  VESK_ENTITY(Cli::Session, PostAttributeCopy, .named = false)
  VESK_PARAMETER(258, key, Vesk::U32)
  VESK_PARAMETER(259, dst, Vesk::Ptr<Vesk::Entity>)
  VESK_PARAMETER(260, src, Vesk::Ptr<Vesk::Entity const>)
  VESK_PARAMETER(261, path, Vesk::String8)
  VESK_PARAMETER(262, attributeName, Vesk::Name)
};

/// What the queue of those attributes keeps besides its members.
class PostAttributeCopyMetadata : public Vesk::ValueOf<PostAttributeCopyMetadata> {
  VESK_VALUE(Cli::Session, PostAttributeCopyMetadata)
  VESK_VALUE_PARAMETER(2, lastKey, Vesk::U32)
};

/// A handler that serves every session.
class EntityCopyGlobalSessionHandler
    : public Vesk::EntityOf<EntityCopyGlobalSessionHandler, EntityCopyHandler> {
  VESK_ENTITY(Cli::Session, EntityCopyGlobalSessionHandler, .named = false)
  using PostAttributeCopyMetadata = Session::PostAttributeCopyMetadata;

  VESK_REFERENCE(386, sessionStatus, SessionStatus, Status)
  VESK_CHILD(387, copied, Copied, Copied)
  VESK_REFERENCE(388, handlerTable, HandlerTable, EntityCopyCustomHandlerTable)
  VESK_REFERENCE(389, externalDest, ExternalDest, Vesk::Entity)
  VESK_ATTRIBUTE(390, postAttributeCopyMetadata, PostAttributeCopyMetadata,
                 PostAttributeCopyMetadata, {}, Vesk::Option::unreported)
  VESK_CHILDREN(391, postAttributeCopy, PostAttributeCopy, PostAttributeCopy, Vesk::Option::ordered)

  /// Adds an entry under the first free key after the last one that was given out.
  Vesk::Ptr<PostAttributeCopy> postAttributeCopyEnq(Vesk::Ptr<Vesk::Entity> const& dst,
                                                    Vesk::Ptr<Vesk::Entity const> const& src,
                                                    Vesk::String8 path, Vesk::Name attributeName);
  /// Removes the entry with the lowest key and returns it, or null.
  Vesk::Ptr<PostAttributeCopy> postAttributeCopyDeq();
  /// The destination that the queue pairs with `src`, or null.
  Vesk::Ptr<Vesk::Entity> resolveEntityPtr(Vesk::Ptr<Vesk::Entity const> const& src) const;
};

inline constexpr auto& statusFactory = Vesk::factoryOf<Status>;
inline constexpr auto& entityCopyCustomHandlerTableFactory =
    Vesk::factoryOf<EntityCopyCustomHandlerTable>;

}  // namespace Cli::Session
