/*
 * Registers the session types as one unit. It is loaded by a constructor function, and declared
 * through veskInitCliSession, which the type definitions of this library name as their
 * initializer.
 */
#include "Cli/SessionUnit.h"

#include "Cli/EntityCopyHandler.h"
#include "Vesk/model/Unit.h"

namespace Cli::Session {
namespace {

constinit Vesk::Unit unit(
    "Cli::Session", Vesk::unitTypes<AttributeFilter, EntityCopy, EntityCopyHandler, Status, Copied,
                                    EntityCopyCustomHandlerTable, PostAttributeCopyMetadata,
                                    PostAttributeCopy, EntityCopyGlobalSessionHandler>);

[[gnu::constructor]] void loadCliSession() { unit.load(); }

}  // namespace

void veskInitCliSession() { unit.declare(); }

}  // namespace Cli::Session
