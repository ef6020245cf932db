// Queues that hold one reference to each of their nodes.
//
// The links own nothing, so releasing a queue of any length takes no stack.
#pragma once

#include "Vesk/ListRaw.h"

namespace Vesk {

/// A node that holds one value.
template <class Value>
class QueueMember : public PtrInterface, public ListRawLink {
 public:
  explicit QueueMember(Value value) : value_(std::move(value)) {}
  Value const& fwkValue() const { return value_; }

 private:
  Value value_;
};

/// What LinkedQueue and LinkQueue share. A Node derives from PtrInterface and ListRawLink.
template <class Node>
class QueueOf : public ListOf<Node> {
 public:
  /// Appends a node that is in no queue.
  void pushBack(Ptr<Node> node) { this->pushBackG(node.release()); }
  void deleteMember(Node* node) {
    if (this->removeG(node)) {
      release(node);
    } else {
      onDeleteMemberNotFound(node);
    }
  }
  /// One change, even of an empty queue.
  void deleteAll() {
    for (auto* node = static_cast<Node*>(this->detachAll()); node;) node = release(node);
  }
  virtual void onDeleteMemberNotFound(Node const*) {}

 protected:
  QueueOf() = default;
  virtual ~QueueOf() { deleteAll(); }

 private:
  /// Returns the node that followed.
  static Node* release(Node* node) {
    auto* const next = static_cast<Node*>(QueueOf::unlink(node));
    node->referencesDec();
    return next;
  }
};

/// A queue of references to T. A Node is made from one and gives it back as fwkValue().
template <class Node, class T, class Reference = Ptr<T>>
class LinkedQueue : public QueueOf<Node> {
 public:
  using IteratorConst = ListIterator<Node>;
  using Iterator = IteratorConst;

  LinkedQueue() = default;
  /// A copy has nodes of its own that share the values.
  LinkedQueue(LinkedQueue const& other) : LinkedQueue() {
    for (Node const& node : other) enq(node.fwkValue());
    this->changeCountIs(0);
  }
  /// Counts as one change.
  LinkedQueue& operator=(LinkedQueue const& other) {
    if (this == &other) return *this;
    // Copied first: `other` may live only through one of this queue's values.
    LinkedQueue const copy(other);
    U32 const stamp = this->stamp();
    this->deleteAll();
    for (Node const& node : copy) enq(node.fwkValue());
    this->changeCountIs(stamp + 1);
    return *this;
  }

  void enq(Reference value) { this->pushBack(makePtr<Node>(std::move(value))); }

  IteratorConst begin() const { return IteratorConst(this); }
  IteratorEnd end() const { return {}; }
};

}  // namespace Vesk
