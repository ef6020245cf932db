// A queue whose nodes carry ascending keys, by which an iterator finds its way after a change.
#pragma once

#include "Vesk/LinkedQueue.h"

namespace Vesk {

/// Selects the ptr() of an iterator that gives the value instead of the node.
struct False {};

/// A Node offers fwkQkey() and fwkValue(), a plain or counted pointer to V. Keys ascend from the
/// head and may wrap around to lower ones once.
template <class Node, class K, class V>
class LinkQueue : public QueueOf<Node> {
 public:
  class IteratorConst : public BaseIteratorConst<Node> {
   public:
    /// At `start`, or else at the head.
    explicit IteratorConst(LinkQueue const* queue, Node* start = nullptr)
        : BaseIteratorConst<Node>(queue) {
      this->moveTo(start || !queue ? start : queue->head());
    }

    using BaseIteratorConst<Node>::ptr;
    /// The current value; null at the end.
    V* ptr(False) const { return *this ? Ptr<V>(ptr()->fwkValue()).ptr() : nullptr; }
    Node& operator*() const { return *ptr(); }
    bool hasBookmark() const { return *this && ptr()->fwkQkey() != K(); }

    /// Does nothing at the end.
    void advance() {
      if (!*this) return;
      auto const* queue = static_cast<LinkQueue const*>(this->collection());
      this->moveTo(queue && this->collectionChanged() ? queue->findNext(ptr()->fwkQkey())
                                                      : LinkQueue::next(ptr()));
    }
    IteratorConst& operator++() {
      advance();
      return *this;
    }
  };
  using IteratorConstBase = IteratorConst;

  IteratorConst begin() const { return IteratorConst(this); }
  IteratorEnd end() const { return {}; }

 private:
  /// The first node after `key` in the order of the queue.
  Node* findNext(K key) const {
    if (this->empty()) return nullptr;
    K const headKey = this->head()->fwkQkey();
    K const tailKey = this->tail()->fwkQkey();
    if (key == headKey) return this->next(this->head());
    if (key == tailKey) return nullptr;

    // Only a queue that wraps has a second lap, and keys below its head's belong to that.
    bool const keyWrapped = tailKey < headKey && key < headKey;
    bool wrapped = false;
    K previous = headKey;
    for (Node* node = this->head(); node; node = this->next(node)) {
      K const current = node->fwkQkey();
      wrapped = wrapped || current < previous;
      if (wrapped == keyWrapped ? key < current : wrapped) return node;
      previous = current;
    }
    return nullptr;
  }
};

}  // namespace Vesk
