/*
 * Gives handlers their default copy, which goes to EntityCopy without a filter, and runs the queue
 * of attributes put off until later. Entries are filed under rising keys and taken from the front,
 * so they leave in the order they came until the key wraps round.
 */
#include "Cli/EntityCopyHandler.h"

#include "Cli/SessionUnit.h"
#include "Vesk/model/EntityImpl.h"
#include "Vesk/model/ValueImpl.h"

VESK_DEFINE_ENTITY(Cli::Session::EntityCopyHandler, veskInitCliSession)
VESK_DEFINE_ENTITY(Cli::Session::Status, veskInitCliSession)
VESK_DEFINE_ENTITY(Cli::Session::EntityCopyCustomHandlerTable, veskInitCliSession)
VESK_DEFINE_ENTITY(Cli::Session::Copied, veskInitCliSession)
VESK_DEFINE_ENTITY(Cli::Session::PostAttributeCopy, veskInitCliSession)
VESK_DEFINE_VALUE(Cli::Session::PostAttributeCopyMetadata, veskInitCliSession)
VESK_DEFINE_ENTITY(Cli::Session::EntityCopyGlobalSessionHandler, veskInitCliSession)

namespace Cli::Session {

using Vesk::Entity;
using Vesk::Ptr;

bool EntityCopyHandler::handleEntity(Ptr<EntityCopy> const& ec, Ptr<Entity> const& dst,
                                     Ptr<Entity const> const& src, Vesk::String8 path) {
  if (!ec) refuseCopy(path, "there is no copy context");
  return ec->doCopyEntityAttrs(dst, src, path, nullptr);
}

Ptr<PostAttributeCopy> EntityCopyGlobalSessionHandler::postAttributeCopyEnq(
    Ptr<Entity> const& dst, Ptr<Entity const> const& src, Vesk::String8 path,
    Vesk::Name attributeName) {
  Ptr<Entity> const keptAlive = this;
  // Counting on from the last key given out, not the highest one present, keeps a removed key from
  // returning at once: after 1 to 3, with 3 removed, comes 4. The loop matters once the counter
  // has wrapped onto keys still in use.
  Vesk::U32 key = postAttributeCopyMetadata().lastKey() + 1;
  while (postAttributeCopyHas(key)) ++key;
  postAttributeCopyMetadataIs(PostAttributeCopyMetadata(key));
  return postAttributeCopyIs(key, dst, src, path, attributeName);
}

Ptr<PostAttributeCopy> EntityCopyGlobalSessionHandler::postAttributeCopyDeq() {
  return postAttributeCopyDel(postAttributeCopy().begin());
}

Ptr<Entity> EntityCopyGlobalSessionHandler::resolveEntityPtr(Ptr<Entity const> const& src) const {
  // If several entries share a source, the one with the lowest key wins.
  for (PostAttributeCopy const& entry : postAttributeCopy()) {
    if (entry.src() == src) return entry.dst();
  }
  return nullptr;
}

}  // namespace Cli::Session
