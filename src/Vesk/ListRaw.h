// An intrusive singly linked list that counts no references, and the snapshot through which an
// entity notifies the observers on one.
#pragma once

#include <memory>

#include "Vesk/BaseCollection.h"

namespace Vesk {

/// What an object needs to stand on one list at a time. Only the list writes it.
class ListRawLink {
 public:
  ListRawLink(ListRawLink const&) = delete;
  ListRawLink& operator=(ListRawLink const&) = delete;

 protected:
  ListRawLink() = default;
  ~ListRawLink() = default;

 private:
  friend class ListRawGeneric;
  ListRawLink* lrNext_ = nullptr;
};

/// The part of a list that does not depend on the type of its members.
class ListRawGeneric : public BaseRefCollection<PtrInterface> {
 public:
  U32 count() const { return size(); }
  /// Rises with every insertion and removal.
  U32 stamp() const { return changeCount(); }

 protected:
  using Link = ListRawLink;

  ListRawGeneric() = default;
  /// Members that outlive the list keep no pointer into it.
  ~ListRawGeneric();

  Link* headG() const { return head_; }
  Link* tailG() const { return tail_; }
  static Link* nextG(Link const* member) { return member->lrNext_; }
  /// Clears the link of a member that has left its list, and returns where it led.
  static Link* unlink(Link* member) { return std::exchange(member->lrNext_, nullptr); }

  void pushFrontG(Link* member);
  void pushBackG(Link* member);
  bool removeG(Link const* member);
  /// Empties the list in one change; its members still lead from the result to one another.
  Link* detachAll();

 private:
  Link* head_ = nullptr;
  Link* tail_ = nullptr;
};

/// The reading side of a list of T, which derives from PtrInterface and ListRawLink.
template <class T>
class ListOf : public ListRawGeneric {
 public:
  using Member = T;

  T* head() const { return static_cast<T*>(headG()); }
  T* tail() const { return static_cast<T*>(tailG()); }
  static T* next(T const* member) { return static_cast<T*>(nextG(member)); }
};

/// Follows the links from the head, so the current member must stay on the list.
template <class T>
class ListIterator : public BaseIteratorConst<T> {
 public:
  explicit ListIterator(ListOf<T> const* list) : BaseIteratorConst<T>(list) {
    if (list) this->moveTo(list->head());
  }

  T& operator*() const { return *this->ptr(); }
  /// Does nothing at the end.
  void advance() {
    if (*this) this->moveTo(ListOf<T>::next(this->ptr()));
  }
  ListIterator& operator++() {
    advance();
    return *this;
  }
  ListIterator begin() const { return *this; }
};

/// A member takes itself off the list before it is destroyed.
template <class T>
class ListRaw : public ListOf<T> {
 public:
  using LrIteratorConst = ListIterator<T>;
  using LrIterator = LrIteratorConst;

  void pushFront(T* member) { this->pushFrontG(member); }
  void pushBack(T* member) { this->pushBackG(member); }
  /// Changes nothing when `member` is not on the list. Leaves its own link as it is.
  void remove(T const* member) { this->removeG(member); }
};

/// Walks the members that a list had at one moment, holding each until it has been passed.
///
/// The list may change or go meanwhile. A member that nobody else holds any more when its turn
/// comes is released and skipped.
template <class List>
class SnapshotIterator {
  using T = typename List::Member;

 public:
  explicit SnapshotIterator(List const& list) {
    if (list.count() > inlineEntries) [[unlikely]] {
      allocated_ = std::make_unique<T*[]>(list.count());
      position_ = end_ = allocated_.get();
    }
    for (T* member = list.head(); member; member = List::next(member)) {
      member->referencesInc();
      *end_++ = member;
    }
  }
  explicit SnapshotIterator(List const* list) : SnapshotIterator(*list) {}
  SnapshotIterator(SnapshotIterator const&) = delete;
  SnapshotIterator& operator=(SnapshotIterator const&) = delete;
  ~SnapshotIterator() {
    while (*this) pass();
  }

  explicit operator bool() const { return position_ != end_; }
  /// The current member; null at the end.
  T* ptr() const { return *this ? *position_ : nullptr; }
  T* operator->() const { return *position_; }

  void advance() {
    if (*this) pass();
    while (*this && (*position_)->references() == 1) pass();
  }

 private:
  static constexpr U32 inlineEntries = 8;

  void pass() { (*position_++)->referencesDec(); }

  T* inline_[inlineEntries];
  std::unique_ptr<T*[]> allocated_;
  T** position_ = inline_;
  T** end_ = inline_;
};

}  // namespace Vesk
