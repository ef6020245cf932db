/*
 * Holds the process-wide constrainer and, through an anchor, shows it which child is being
 * deserialized under which parent.
 */
#include "Vesk/runtime/MsgChannel.h"

namespace Vesk {
namespace {

constinit Ptr<MsgChannel::Constrainer> processConstrainer;

}  // namespace

Ptr<MsgChannel::Constrainer> MsgChannel::constrainer() { return processConstrainer; }

void MsgChannel::constrainerIs(Ptr<Constrainer> const& constrainer) {
  processConstrainer = constrainer;
}

MsgChannel::DeserializingEidAnchor::DeserializingEidAnchor(EntityId const& id, Entity* parent)
    : constrainer_(constrainer()), entityId_(id), parent_(parent) {
  exchange();
}

// Swaps the anchor's pair with the constrainer's: the constructor's call installs the child, and
// the destructor's call puts the outer one back, so nested anchors must end in reverse order.
void MsgChannel::DeserializingEidAnchor::exchange() {
  if (!constrainer_) return;
  constrainer_->deserializingEidIs(std::exchange(entityId_, constrainer_->deserializingEid()));
  constrainer_->deserializingInParentIs(
      std::exchange(parent_, constrainer_->deserializingInParent()));
}

}  // namespace Vesk
