/*
 * Keeps a tree of intrusive links in red-black balance, given only the gap or the member to work
 * on. No red member has a red parent, and the paths down from a member to its empty places cross
 * equally many black ones. Insertion can break the first rule and removal the second, so each has
 * its own repair loop, built on rotate(). emptyG() and takeG() detach the old tree first and
 * release its members last.
 */
#include "Vesk/RbTreeMapGeneric.h"

#include "Vesk/Exception.h"

namespace Vesk {

RbTreeLink* RbTreeMapGeneric::neighbour(Link const* node, Side side) {
  // Without a subtree on that side, the neighbour is the first ancestor reached from its other
  // side; climbing past the root gives null.
  if (node->rbChild_[side]) return outermost(node->rbChild_[side], opposite(side));
  while (node->rbParent_ && sideOf(node) == side) node = node->rbParent_;
  return node->rbParent_;
}

bool RbTreeMapGeneric::containsG(Link const* node) const {
  if (!node) return false;
  while (node->rbParent_) node = node->rbParent_;
  return node == root_;
}

void RbTreeMapGeneric::memberNewChild(Link* parent, Link* node, Side side) {
  requireUnlinked(node);
  node->rbArrival_ = ++arrivals_;
  // A red node leaves the black counts of all paths alone, so only a red parent can call for
  // repair.
  node->rbColour_ = Colour::red;
  if (parent) {
    adopt(parent, side, node);
  } else {
    root_ = node;
  }
  balanceAfterInsertion(node);
  countInsertion();
}

void RbTreeMapGeneric::memberReplace(Link* old, Link* node) {
  requireUnlinked(node);
  // With the old arrival number, the newcomer counts as behind an iterator that stood on the old
  // member.
  node->rbArrival_ = old->rbArrival_;
  substitute(old, node);
  changeCountIs(changeCount() + 1);
}

void RbTreeMapGeneric::_memberDelG(Link* node) {
  // A member with two children gives its position to its successor, which has at most one.
  bool const inner = node->rbChild_[left] && node->rbChild_[right];
  Link* const leaving = inner ? neighbour(node, right) : node;
  Link* const child = leaving->rbChild_[leaving->rbChild_[left] ? left : right];
  Link* parent = leaving->rbParent_;
  Side const side = parent ? sideOf(leaving) : left;
  bool const wasBlack = !isRed(leaving);

  transplant(leaving, child);
  if (inner) {
    substitute(node, leaving);
    // When the successor was a child of the removed node, the shortage now lies directly below the
    // successor itself.
    if (parent == node) parent = leaving;
  } else {
    unlink(node);
  }
  // A lone child is red under a black parent, or the black counts would differ; blackening it
  // makes up for the loss.
  if (child) {
    child->rbColour_ = Colour::black;
  } else if (wasBlack) {
    balanceAfterRemoval(parent, side);
  }
  countRemovals(1);
}

void RbTreeMapGeneric::emptyG(Release release) noexcept {
  countRemovals(size());
  // The root is cleared before the first release, so code run by a dying member finds no tree
  // here.
  releaseTree(std::exchange(root_, nullptr), release);
}

void RbTreeMapGeneric::takeG(Release release, RbTreeMapGeneric& source) noexcept {
  if (&source == this) return;
  // The old members go last: `source` may live inside one of them.
  Link* const old = std::exchange(root_, std::exchange(source.root_, nullptr));
  arrivals_ = source.arrivals_;
  countAssignment(source.size(), changeCount() + 1 + source.size());
  source.countRemovals(source.size());
  releaseTree(old, release);
}

RbTreeLink* RbTreeMapGeneric::outermost(Link* node, Side side) {
  while (node->rbChild_[side]) node = node->rbChild_[side];
  return node;
}

void RbTreeMapGeneric::adopt(Link* parent, Side side, Link* child) {
  parent->rbChild_[side] = child;
  if (child) child->rbParent_ = parent;
}

void RbTreeMapGeneric::requireUnlinked(Link const* node) {
  requireInvariant(node->rbColour_ == Colour::unlinked, "the node is in no tree", "Vesk/RbTreeMap",
                   __LINE__);
}

void RbTreeMapGeneric::unlink(Link* node) {
  node->rbParent_ = node->rbChild_[left] = node->rbChild_[right] = nullptr;
  node->rbColour_ = Colour::unlinked;
}

/// Releases leaf after leaf of a tree that no map leads to any more.
void RbTreeMapGeneric::releaseTree(Link* root, Release release) {
  for (Link* node = root; node;) {
    if (Link* const child = node->rbChild_[node->rbChild_[right] ? right : left]) {
      node = child;
      continue;
    }
    Link* const parent = node->rbParent_;
    // Cutting off the leaf lets its parent become one in turn; `node` moves up before the release,
    // which may destroy the leaf.
    if (parent) parent->rbChild_[sideOf(node)] = nullptr;
    unlink(node);
    release(std::exchange(node, parent));
  }
}

/// Hangs the subtree of `node`, which may be empty, where that of `old` hangs.
void RbTreeMapGeneric::transplant(Link const* old, Link* node) {
  if (old->rbParent_) {
    adopt(old->rbParent_, sideOf(old), node);
  } else {
    root_ = node;
    if (node) node->rbParent_ = nullptr;
  }
}

/// Gives `node` the parent, the children and the colour of `old`, which leaves the tree.
void RbTreeMapGeneric::substitute(Link* old, Link* node) {
  transplant(old, node);
  adopt(node, left, old->rbChild_[left]);
  adopt(node, right, old->rbChild_[right]);
  node->rbColour_ = old->rbColour_;
  unlink(old);
}

/// Makes `node` the `down` child of its other child.
void RbTreeMapGeneric::rotate(Link* node, Side down) {
  // If 1 has the right child 3, whose left child is 2, turning 1 to the left lifts 3, puts 1 under
  // it and makes 2 the right child of 1.
  Link* const risen = node->rbChild_[opposite(down)];
  transplant(node, risen);
  adopt(node, opposite(down), risen->rbChild_[down]);
  adopt(risen, down, node);
}

void RbTreeMapGeneric::balanceAfterInsertion(Link* node) {
  // The root is black between changes, so a red parent has a parent of its own.
  while (isRed(node->rbParent_)) {
    Link* parent = node->rbParent_;
    Link* const grandparent = parent->rbParent_;
    Side const side = sideOf(parent);
    Link* const uncle = grandparent->rbChild_[opposite(side)];
    grandparent->rbColour_ = Colour::red;
    if (isRed(uncle)) {
      parent->rbColour_ = uncle->rbColour_ = Colour::black;
      node = grandparent;
      continue;
    }
    // An inner node is first turned outwards: with 7 added under 5, the left child of 10, 7 rises
    // above 5 and then above 10, ending black over two red children.
    if (sideOf(node) != side) {
      rotate(parent, side);
      parent = node;
    }
    parent->rbColour_ = Colour::black;
    rotate(grandparent, opposite(side));
    break;
  }
  root_->rbColour_ = Colour::black;
}

/// The paths through one side of `parent` are one black member short.
void RbTreeMapGeneric::balanceAfterRemoval(Link* parent, Side shorter) {
  while (parent) {
    Side const longer = opposite(shorter);
    // The sibling exists, because its side holds at least one black member more than the short
    // side.
    Link* sibling = parent->rbChild_[longer];
    if (isRed(sibling)) {
      std::swap(sibling->rbColour_, parent->rbColour_);
      rotate(parent, shorter);
      sibling = parent->rbChild_[longer];
    }
    if (!isRed(sibling->rbChild_[longer]) && isRed(sibling->rbChild_[shorter])) {
      std::swap(sibling->rbColour_, sibling->rbChild_[shorter]->rbColour_);
      rotate(sibling, longer);
      sibling = parent->rbChild_[longer];
    }
    if (isRed(sibling->rbChild_[longer])) {
      sibling->rbColour_ = std::exchange(parent->rbColour_, Colour::black);
      sibling->rbChild_[longer]->rbColour_ = Colour::black;
      rotate(parent, shorter);
      return;
    }
    // Now both sides are one short: a red parent makes up for it by turning black, otherwise the
    // shortage moves up, and at the root it vanishes.
    sibling->rbColour_ = Colour::red;
    if (isRed(parent)) {
      parent->rbColour_ = Colour::black;
      return;
    }
    if (parent->rbParent_) shorter = sideOf(parent);
    parent = parent->rbParent_;
  }
}

}  // namespace Vesk
