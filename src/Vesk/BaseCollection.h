// What every collection and every iterator has in common.
//
// A collection has no lock and is used on one thread. An iterator holds its current member and
// nothing else: the collection must be alive for every step, but not for the iterator's end.
#pragma once

#include "Vesk/Ptr.h"

namespace Vesk {

class BaseCollection {
 public:
  class StrepIterator;

  /// Differs whenever members have come or gone.
  struct Version {
    /// The counter that the collection reports. An assignment may set it to any number.
    U32 changes = 0;
    /// How often the members were exchanged as a whole.
    U32 assignments = 0;

    bool operator==(Version const&) const = default;
  };

  BaseCollection(BaseCollection const&) = delete;
  BaseCollection& operator=(BaseCollection const&) = delete;

  U32 size() const { return size_; }
  bool empty() const { return size_ == 0; }
  U32 changeCount() const { return version_.changes; }
  Version version() const { return version_; }

 protected:
  BaseCollection() = default;
  ~BaseCollection() = default;

  void countInsertion() {
    ++size_;
    ++version_.changes;
  }
  void countRemovals(U32 count) {
    size_ -= count;
    version_.changes += count;
  }
  void countAssignment(U32 size, U32 changes) {
    size_ = size;
    version_ = {changes, version_.assignments + 1};
  }
  void changeCountIs(U32 changes) { version_.changes = changes; }

 private:
  U32 size_ = 0;
  Version version_;
};

/// A position in a collection, whatever the type of its members.
class BaseCollection::StrepIterator {
 public:
  StrepIterator(StrepIterator const&) = default;
  StrepIterator& operator=(StrepIterator const&) = default;
  virtual ~StrepIterator() = default;

  /// False at the end.
  explicit operator bool() const { return static_cast<bool>(member_); }

 protected:
  explicit StrepIterator(BaseCollection const* collection) : collection_(collection) {}

  BaseCollection const* collection() const { return collection_; }
  PtrInterface* member() const { return member_.ptr(); }
  /// The collection's version when the iterator came to its member.
  Version seen() const { return seen_; }
  bool collectionChanged() const { return seen_ != collection_->version(); }

  void moveTo(PtrInterface* member) {
    // Noted first: releasing the old member may change the collection again.
    if (collection_) seen_ = collection_->version();
    member_.ptrAssign(member);
  }

 private:
  template <class T>
  friend class BaseRefCollection;

  BaseCollection const* collection_;
  Ptr<PtrInterface> member_;
  Version seen_;
};

/// A collection of counted objects.
template <class T>
class BaseRefCollection : public BaseCollection {
 public:
  /// Releases the iterator's member, which leaves it at the end.
  static void iteratorDelete(StrepIterator& iterator) { iterator.member_ = nullptr; }
  /// A further reference to the iterator's member; null at the end.
  static Ptr<T> iteratorSpaceCopy(StrepIterator const& iterator) {
    return static_cast<T*>(iterator.member());
  }
};

/// What the end() of a collection or of an iterator gives.
struct IteratorEnd {};

/// The base of the typed iterators.
template <class T, bool counted = true>
class BaseIteratorConst : public BaseCollection::StrepIterator {
  static_assert(counted, "an iterator always holds its member");

 public:
  /// The current member; null at the end.
  T* ptr() const { return static_cast<T*>(member()); }
  T* operator->() const { return ptr(); }
  bool operator==(IteratorEnd) const { return !*this; }
  IteratorEnd end() const { return {}; }

 protected:
  using StrepIterator::StrepIterator;
};

}  // namespace Vesk
