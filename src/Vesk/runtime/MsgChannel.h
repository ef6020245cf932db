// The hook through which a host follows what an attribute log is doing to its entities.
#pragma once

#include "Vesk/runtime/NboAttrLog.h"

namespace Vesk {

class MsgChannel {
 public:
  /// What a channel's adapters last received.
  enum class Mode : U32 { idle = 0, entities = 1, syncMode = 3 };

  /// Told which child is being made from a record, for as long as that takes.
  class Constrainer : public PtrInterface {
   public:
    /// One channel; the adapters of a tree share their root's.
    class VeskEntry : public PtrInterface {
     public:
      Mode mode() const { return mode_; }
      void modeIs(Mode mode) { mode_ = mode; }

     private:
      Mode mode_ = Mode::idle;
    };

    EntityId deserializingEid() const { return entityId_; }
    void deserializingEidIs(EntityId const& id) { entityId_ = id; }
    Entity* deserializingInParent() const { return parent_; }
    void deserializingInParentIs(Entity* parent) { parent_ = parent; }

   private:
    EntityId entityId_;
    Entity* parent_ = nullptr;
  };

  /// Tells the constrainer, if there is one, of a child for one scope.
  class DeserializingEidAnchor {
   public:
    DeserializingEidAnchor(EntityId const& id, Entity* parent);
    DeserializingEidAnchor(DeserializingEidAnchor const&) = delete;
    DeserializingEidAnchor& operator=(DeserializingEidAnchor const&) = delete;
    ~DeserializingEidAnchor() { exchange(); }

   private:
    void exchange();

    Ptr<Constrainer> constrainer_;
    EntityId entityId_;
    Entity* parent_;
  };

  /// The process's constrainer; there is none until a host sets one.
  static Ptr<Constrainer> constrainer();
  static void constrainerIs(Ptr<Constrainer> const& constrainer);
};

}  // namespace Vesk
