// The part of an ordered map that never looks at a key: a red-black tree of links.
//
// The tree owns one reference to each member, which the typed map takes and drops; the links
// themselves are plain pointers, so rebalancing touches no count.
#pragma once

#include "Vesk/BaseCollection.h"

namespace Vesk {

/// What an object needs to be a member of one ordered map at a time. Only the map writes it.
class RbTreeLink {
 public:
  RbTreeLink(RbTreeLink const&) = delete;
  RbTreeLink& operator=(RbTreeLink const&) = delete;

 protected:
  RbTreeLink() = default;
  ~RbTreeLink() = default;

 private:
  friend class RbTreeMapGeneric;
  enum class RbColour : U8 { unlinked, red, black };

  RbTreeLink* rbParent_ = nullptr;
  RbTreeLink* rbChild_[2] = {};
  /// Numbers the insertions, and so orders the members whose keys do not.
  U32 rbArrival_ = 0;
  RbColour rbColour_ = RbColour::unlinked;
};

class RbTreeMapGeneric : public BaseRefCollection<PtrInterface> {
 protected:
  using Link = RbTreeLink;
  using Release = void (*)(Link*);
  enum Side : U8 { left, right };

  /// Where a descent left the tree, and the members on either side of that gap.
  struct Gap {
    Link* parent = nullptr;
    Side side = left;
    Link* before = nullptr;
    Link* after = nullptr;
  };

  RbTreeMapGeneric() { changeCountIs(1); }

  /// The gap before the first member that `follows`.
  template <class Follows>
  Gap descend(Follows follows) const {
    Gap gap;
    for (Link* node = root_; node; node = node->rbChild_[gap.side]) {
      gap.parent = node;
      gap.side = follows(node) ? left : right;
      (gap.side == left ? gap.after : gap.before) = node;
    }
    return gap;
  }
  Link* firstG() const { return root_ ? outermost(root_, left) : nullptr; }
  /// The member next to `node` in key order, or null.
  static Link* neighbour(Link const* node, Side side);
  bool containsG(Link const* node) const;
  static U32 arrival(Link const* node) { return node->rbArrival_; }
  static bool arrivedAfter(Link const* node, U32 arrival) {
    return static_cast<S32>(node->rbArrival_ - arrival) > 0;
  }

  /// Links `node` into a gap; without a parent it becomes the root.
  void memberNewChild(Link* parent, Link* node, Side side);
  void memberReplace(Link* old, Link* node);
  void _memberDelG(Link* node);
  void emptyG(Release release) noexcept;
  /// Takes over the members of `source`, which is left empty. Counts as one change, and one more
  /// for each member.
  void takeG(Release release, RbTreeMapGeneric& source) noexcept;

 private:
  using Colour = Link::RbColour;

  static Side opposite(Side side) { return side == left ? right : left; }
  static Side sideOf(Link const* node) {
    return node->rbParent_->rbChild_[left] == node ? left : right;
  }
  static bool isRed(Link const* node) { return node && node->rbColour_ == Colour::red; }
  static Link* outermost(Link* node, Side side);
  static void adopt(Link* parent, Side side, Link* child);
  static void requireUnlinked(Link const* node);
  static void unlink(Link* node);
  static void releaseTree(Link* root, Release release);

  void transplant(Link const* old, Link* node);
  void substitute(Link* old, Link* node);
  void rotate(Link* node, Side down);
  void balanceAfterInsertion(Link* node);
  void balanceAfterRemoval(Link* parent, Side shorter);

  U32 arrivals_ = 0;
  Link* root_ = nullptr;
};

}  // namespace Vesk
