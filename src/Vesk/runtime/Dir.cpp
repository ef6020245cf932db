/*
 * Holds entities by name in an ordered map and keeps the map and each child's parent in step:
 * entering sets the parent, removing clears it. Lookup by path ignores the map's keys and compares
 * full names down the tree.
 */
#include "Vesk/runtime/Dir.h"

#include "Vesk/runtime/IntrospectionReactor.h"

namespace Vesk {

// A key may hold slashes, so a path cannot be split: each child's full name is tried instead.
Entity* findEntity(Entity& top, std::string_view path) {
  // The prefix test prunes the search but does not settle it: for "/a/b", a child "/a" is searched
  // first and, if that yields nothing, a sibling whose own name is "a/b" still gets its turn.
  String8 const name = top.fullName();
  if (!path.starts_with(name.view())) return nullptr;
  if (path.size() == name.size()) return &top;
  Entity* found = nullptr;
  top.veskAnyChild([&](Entity& child) { return (found = findEntity(child, path)) != nullptr; });
  return found;
}

Dir::~Dir() {
  while (!entries_.empty()) entityDel(Name(entries_.begin()->first));
}

Dir& Dir::root() {
  static auto* const dir = new Dir;
  return *dir;
}

Ptr<Dir::Entry> Dir::entry(Name const& name) const {
  auto const found = entries_.find(name);
  return found == entries_.end() ? nullptr : found->second;
}

void Dir::entityIs(Ptr<Entity> const& entity) {
  Name const& name = valid(entity.ptr()).name();
  if (auto const present = entry(name)) {
    if (present->entity() == entity) return;
    throwNameInUseException(present->entity()->fullName() + " exists already");
  }
  if (entity->parent()) throwRangeException(entity->fullName() + " has a parent already");
  // A parentless entity may still be the top of this directory's own tree, and entering it would
  // close a loop that fullName() could never climb out of.
  for (Ptr<Entity> above = this; above; above = above->parent()) {
    if (above == entity) throwRangeException(entity->fullName() + " cannot hold itself");
  }
  entries_.emplace(name, makePtr<Entry>(entity));
  entity->parentIs(this);
}

ValidPtr<Entity> Dir::entityIs(Name const& typeName, Name const& name) {
  VeskType const* const type = IntrospectionReactor::global()->type(typeName);
  if (!type) throwRangeException("no type is named " + String8(typeName));
  auto const present = entry(name);
  // With an entity of another type under the name, a new one is made all the same and the other
  // entityIs() then refuses it as a name in use.
  if (present && present->entity()->fwkType() == type) return present->entity();
  auto const entity = type->newEntity(name, this);
  entityIs(entity);
  return entity;
}

Ptr<Entity> Dir::entityDel(Name const& name) {
  // The extracted node keeps the entity alive while its parent is cleared, and by then the name is
  // free again.
  auto const removed = entries_.extract(name);
  if (!removed) return nullptr;
  removed.mapped()->entity()->parentIs(nullptr);
  return removed.mapped()->entity();
}

Ptr<Entity> Dir::find(String8 const& path) { return findEntity(*this, path.view()); }

bool Dir::veskAnyChild(std::function<bool(Entity&)> const& visit) const {
  for (auto const& [name, entry] : entries_) {
    if (visit(*entry->entity())) return true;
  }
  return false;
}

}  // namespace Vesk
