/*
 * Supplies the interface's defaults for implementations that override none of them: changes,
 * checks and cleanup() throw NoPermissionException, the two counter queries
 * UnimplementedException.
 */
#include "Merla/MerlaBase.h"

namespace Merla {
namespace {

// Being [[noreturn]], it lets the defaults below that have a result type end without a return
// statement.
[[noreturn]] void refuse(std::string const& operation) {
  throw Oskel::NoPermissionException(operation + " to read-only Merla table");
}

}  // namespace

bool MerlaBase::validate() { refuse("validate"); }
bool MerlaBase::validateFiles() { refuse("validateFiles"); }
void MerlaBase::cleanup() { refuse("cleanup"); }
RawValue const* MerlaBase::write(RawValue const&, bool) { refuse("write"); }
bool MerlaBase::remove(RawKey const&, RawValue&) { refuse("remove"); }
RawValue& MerlaBase::directWrite(RawKey const&) { refuse("write"); }
void MerlaBase::directCommit() { refuse("write"); }

Writer::Counters MerlaBase::writerCounters() const {
  throw Oskel::UnimplementedException("writerCounters() not implemented");
}

Reader::Counters MerlaBase::readerCounters() const {
  throw Oskel::UnimplementedException("readerCounters() not implemented");
}

}  // namespace Merla
