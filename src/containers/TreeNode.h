// General node of an ordered tree.
//
// A node carries one value, knows its parent and keeps its children in the order they were
// attached. The child list is the node's own, the children are not: destroying a node leaves its
// children alive, and ClearFreeChildNodes releases a subtree. Depths are set once, when a node is
// attached, and are not recomputed when a subtree moves. Not synchronised.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace quorvan {

template <class T>
class TTreeNode {
 public:
  using TNodeList = std::vector<TTreeNode*>;

  TTreeNode() : FData() {}
  explicit TTreeNode(const T& data) : FData(data) {}
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;
  virtual ~TTreeNode() = default;

  virtual bool IsRoot() const { return FParent == nullptr; }
  virtual bool IsLeaf() const { return FChildNodes.empty(); }

  // Appends the child and makes this node its parent; the child's depth becomes this node's
  // depth + 1. The child is not taken out of a former parent's list.
  virtual void AddChildNode(TTreeNode* childNode) {
    FChildNodes.push_back(childNode);
    childNode->FParent = this;
    childNode->FDepth = FDepth + 1;
  }

  // Frees the direct children (and, when doesRecursive, their subtrees first) and empties the
  // child list.
  void ClearFreeChildNodes(bool doesRecursive) {
    for (TTreeNode* child : FChildNodes) {
      if (doesRecursive) child->ClearFreeChildNodes(true);
      delete child;
    }
    FChildNodes.clear();
  }

  // Breadth-first, starting with this node. The caller owns the list, not the nodes.
  virtual TNodeList HierarchicalTraversal() {
    TNodeList result;
    std::deque<TTreeNode*> queue{this};
    while (!queue.empty()) {
      TTreeNode* n = queue.front();
      queue.pop_front();
      result.push_back(n);
      for (TTreeNode* c : n->FChildNodes) queue.push_back(c);
    }
    return result;
  }

  // Depth-first pre-order, starting with this node.
  virtual TNodeList PreorderTraversal() {
    TNodeList result;
    TNodeList stack{this};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      result.push_back(n);
      for (auto it = n->FChildNodes.rbegin(); it != n->FChildNodes.rend(); ++it) stack.push_back(*it);
    }
    return result;
  }

  // Depth-first post-order, ending with this node.
  virtual TNodeList PostOrderTraversal() {
    TNodeList result;
    TNodeList stack{this};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      result.push_back(n);
      for (TTreeNode* c : n->FChildNodes) stack.push_back(c);
    }
    std::reverse(result.begin(), result.end());
    return result;
  }

  T FData;
  std::int32_t FDepth = -1;       // -1 until the node is attached
  TTreeNode* FParent = nullptr;   // nullptr for a root
  TNodeList FChildNodes;          // in attaching order; not owned by the node
};

}  // namespace quorvan
