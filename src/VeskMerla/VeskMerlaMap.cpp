/*
 * Ties a shared-memory table to its entity. bindTo() must come first, since it sets the owner that
 * handleParent() and classType() dereference; it also opens a local writer under the owner's own
 * name. handleParent() then renames the table for the owner's place in the tree and either
 * detaches it or creates a local writer again.
 */
#include "VeskMerla/VeskMerlaMap.h"

#include "Oskel/Debuggable.h"
#include "Vesk/runtime/ReferenceText.h"

namespace VeskMerla {

using Oskel::trace;

RawVeskMerlaMap::~RawVeskMerlaMap() {
  if (owner_ != nullptr) trace(debugHandler(), 2, "VeskMerlaMap::~VeskMerlaMap() deleting state");
}

void RawVeskMerlaMap::bindTo(std::string const& attrName, Vesk::Entity const& owner,
                             Merla::Notifier& notifier) {
  bind(owner.name().stdString() + "/" + attrName, attrName, &notifier);
  owner_ = &owner;
  trace(debugHandler(), 5, "VeskMerlaMap::entity() creating local MerlaWriter ", name());
  createDefaultLocalWriter();
}

void RawVeskMerlaMap::handleParent() {
  CallScope const scope(*this);
  std::string const oldName = name();
  std::string const ownerName = owner_->name().stdString();
  Vesk::Ptr<Vesk::Entity const> const parent = owner_->parent();
  // With parent "a/b", owner "c" and path "p" this gives "a/b/c/p"; without a parent, "c/p".
  nameIs((parent ? parent->fullName().stdString() + "/" : "") + ownerName + "/" + path());
  if (!parent) {
    trace(debugHandler(), 5, "VeskMerlaMap::handleParent(): ", name(), " is now an orphan");
    return controlDetach();
  }
  // The flag is never cleared, so a parent gained after an orphaning throws as well.
  if (std::exchange(parentSeen_, true)) {
    throw Oskel::InvalidInitializeException("Entity " + ownerName + " already initialized");
  }
  trace(debugHandler(), 5, "VeskMerlaMap::handleParent(): old: ", oldName, " new: ", name());
  createDefaultLocalWriter();
}

bool RawVeskMerlaMap::validateFiles() {
  trace(debugHandler(), 5, "VeskMerlaMap::validateFiles() delegating to MerlaMap::validateFiles");
  return RawMerlaMap::validateFiles();
}

std::string RawVeskMerlaMap::classType() const {
  return Vesk::demangle(typeid(*owner_)).stdString();
}

}  // namespace VeskMerla
