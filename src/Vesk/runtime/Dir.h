// Directories: the top of the entity tree, where root entities are made and found by name.
#pragma once

#include <map>

#include "Vesk/runtime/Entity.h"

namespace Vesk {

/// The entity at or below `top` that has that fullName(), or null.
Entity* findEntity(Entity& top, std::string_view path);

class Dir : public Entity {
 public:
  class Entry : public PtrInterface {
   public:
    enum class State : U32 {
      local = 0,
      synchronised = 3,  ///< A copy whose peer has sent it whole.
    };

    explicit Entry(Ptr<Entity> entity) : entity_(std::move(entity)) {}
    Ptr<Entity> const& entity() const { return entity_; }
    State state() const { return state_; }
    void stateIs(State state) { state_ = state; }

   private:
    Ptr<Entity> entity_;
    State state_ = State::local;
  };

  explicit Dir(Name name = {}) : Entity(std::move(name)) {}
  ~Dir() override;

  /// The process's top directory, from which the text of a reference is resolved.
  static Dir& root();

  /// Null when there is none.
  Ptr<Entry> entry(Name const& name) const;
  /// Enters a parentless entity under its name. A name that is taken is a name-in-use error.
  void entityIs(Ptr<Entity> const& entity);
  /// The entity of that name, which is made when there is none. It must be of the type with
  /// that full name.
  ValidPtr<Entity> entityIs(Name const& typeName, Name const& name);
  /// The entity that was removed, or null.
  Ptr<Entity> entityDel(Name const& name);

  /// The entity at or below this directory that has that fullName(), or null.
  Ptr<Entity> find(String8 const& path);

  bool veskAnyChild(std::function<bool(Entity&)> const& visit) const override;

 protected:
  String8 veskPathTo(Entity const& child) const override { return child.name(); }

 private:
  std::map<Name, Ptr<Entry>> entries_;
};

}  // namespace Vesk
