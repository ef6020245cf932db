/*
 * Keeps head_, tail_ and the links of a singly linked list in step, without touching reference
 * counts.
 */
#include "Vesk/ListRaw.h"

namespace Vesk {

ListRawGeneric::~ListRawGeneric() {
  for (Link* member = detachAll(); member;) member = unlink(member);
}

void ListRawGeneric::pushFrontG(Link* member) {
  member->lrNext_ = std::exchange(head_, member);
  if (!tail_) tail_ = member;
  countInsertion();
}

void ListRawGeneric::pushBackG(Link* member) {
  member->lrNext_ = nullptr;
  (tail_ ? tail_->lrNext_ : head_) = member;
  tail_ = member;
  countInsertion();
}

// Searches from the head, since a member knows only its successor. The removed member keeps its
// link, which QueueOf::release() clears afterwards.
bool ListRawGeneric::removeG(Link const* member) {
  Link* before = nullptr;
  for (Link* link = head_; link; before = std::exchange(link, link->lrNext_)) {
    if (link != member) continue;
    (before ? before->lrNext_ : head_) = link->lrNext_;
    // Null when the only member goes, so both ends are then null.
    if (link == tail_) tail_ = before;
    countRemovals(1);
    return true;
  }
  return false;
}

ListRawLink* ListRawGeneric::detachAll() {
  countAssignment(0, stamp() + 1);
  tail_ = nullptr;
  return std::exchange(head_, nullptr);
}

}  // namespace Vesk
