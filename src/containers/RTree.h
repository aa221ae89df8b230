// R-tree: items indexed by an axis-parallel bounding rectangle.
//
// Node kinds follow from the child count alone: a data node has no children and holds one item
// with its box; a leaf's first child is a data node; every other node is inner. Inner nodes and
// leaves hold the default item and a box containing their children's boxes. All data nodes lie at
// the same depth. Removal takes out emptied nodes only: boxes are never shrunk and underfull nodes
// are never merged, so ancestor boxes may be larger than their contents (searches stay exact
// because data nodes are tested against their own boxes).
//
// A box meets a search region unless RelationWithRect answers 0 (separate under the tolerance);
// the same test is used at every level. Searches allocate nothing besides growing the result list.
// Items are stored by value (pointers, integers, small records); the tree never frees them. The
// item type needs a hash functor (std::hash by default) and operator==. Each item is stored at
// most once: inserting a stored item raises and leaves the tree unchanged. Not synchronised.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/TreeNode.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

template <class T>
class TRTreeNode : public TTreeNode<T> {
  using TBase = TTreeNode<T>;

 public:
  using TRNodeList = std::vector<TRTreeNode*>;

  TRTreeNode() : TBase() { FBox.SetInvalid(); }
  TRTreeNode(const T& data, const TRect2D& box) : TBase(data), FBox(box) {}

  bool IsDataNode() const { return this->FChildNodes.empty(); }
  bool IsLeaf() const override { return !IsDataNode() && Child(0)->IsDataNode(); }

  // Attaches the child as the plain tree node does, then widens the box of every ancestor up to
  // the root by the box of the node below it. Only R-tree nodes may be attached.
  void AddChildNode(TBase* childNode) override {
    auto* child = dynamic_cast<TRTreeNode*>(childNode);
    QV_ASSERT(child != nullptr, "[ERROR] TRTreeNode<T>.AddChildNode: 只能插入R树节点。");
    AttachChild(child);
  }

  std::size_t ChildCount() const { return this->FChildNodes.size(); }
  TRTreeNode* Child(std::size_t i) const { return static_cast<TRTreeNode*>(this->FChildNodes[i]); }
  TRTreeNode* Parent() const { return static_cast<TRTreeNode*>(this->FParent); }

  // Appends to result every data node of this subtree whose box meets searchRegion.
  void Search(const TRect2D& searchRegion, TRNodeList& result, double tol) {
    if (FBox.RelationWithRect(searchRegion, tol) == 0) return;
    if (IsDataNode()) {
      result.push_back(this);
      return;
    }
    for (auto* c : this->FChildNodes) static_cast<TRTreeNode*>(c)->Search(searchRegion, result, tol);
  }

  // The leaf that is to receive a new rectangle: in each inner node the child whose box grows
  // least (the first child on a tie).
  TRTreeNode* ChooseInsertLeaf(const TRect2D& box) {
    QV_ASSERT(!IsDataNode(), "[ERROR] TRTreeNode<T>.ChooseInsertLeaf: 数据节点中不能插入子节点。");
    TRTreeNode* node = this;
    while (!node->IsLeaf()) {
      TRTreeNode* best = nullptr;
      double bestEnlargement = 1.7976931348623157e308;
      for (auto* c : node->FChildNodes) {
        auto* child = static_cast<TRTreeNode*>(c);
        double enlargement = child->FBox.ExtendedRect(box).AreaAbs() - child->FBox.AreaAbs();
        if (enlargement < bestEnlargement) {
          bestEnlargement = enlargement;
          best = child;
        }
      }
      // Areas beyond the double range give no finite enlargement; the first child takes the box.
      node = best ? best : node->Child(0);
    }
    return node;
  }

  // Splits this node in two: it keeps the first half of the children in the order of CalcGroup,
  // a new sibling takes the rest; without a parent a new root receives both, else the sibling
  // joins the parent. Returns the half that is to receive addBox: this node for an invalid
  // addBox, else the half whose box grows less (the sibling on a tie).
  TRTreeNode* Split(const TRect2D& addBox) {
    std::vector<std::size_t> order = CalcGroup();
    const std::size_t n = order.size(), half = n / 2;
    auto* sibling = new TRTreeNode();
    typename TBase::TNodeList kept;
    kept.reserve(std::max<std::size_t>(half, 8));
    for (std::size_t i = half; i < n; ++i) sibling->AttachChild(Child(order[i]));
    for (std::size_t i = 0; i < half; ++i) kept.push_back(this->FChildNodes[order[i]]);
    this->FChildNodes = std::move(kept);
    RefreshBox();
    if (this->FParent == nullptr) {
      auto* root = new TRTreeNode();
      root->AttachChild(this);
      root->AttachChild(sibling);
    } else {
      Parent()->AttachChild(sibling);
    }
    if (!addBox.IsValid()) return this;
    double nodeEnlargement = FBox.ExtendedRect(addBox).AreaAbs() - FBox.AreaAbs();
    double siblingEnlargement = sibling->FBox.ExtendedRect(addBox).AreaAbs() - sibling->FBox.AreaAbs();
    return siblingEnlargement > nodeEnlargement ? this : sibling;
  }

  // Unlinks this node when it has no children and then each ancestor left without children,
  // collecting them in removedNodes; stops at the first ancestor that still has children.
  void RemoveFromParentIfEmpty(TRNodeList& removedNodes) {
    TRTreeNode* node = this;
    while (node != nullptr && node->IsDataNode()) {
      removedNodes.push_back(node);
      TRTreeNode* parent = node->Parent();
      if (parent != nullptr) {
        auto& siblings = parent->FChildNodes;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        node->FParent = nullptr;
      }
      node = parent;
    }
  }

  TRect2D FBox;

 private:
  template <class, class, class>
  friend class TRTree;

  void AttachChild(TRTreeNode* child) {
    TBase::AddChildNode(child);
    TRTreeNode* below = child;
    for (TRTreeNode* p = this; p != nullptr; p = p->Parent()) {
      p->FBox.Extend(below->FBox);
      below = p;
    }
  }

  // Child order for a split: by box centre x, or by centre y when that scores strictly less
  // (score: area of the union of the first half plus area of the union of the rest). Equal
  // centres keep their child order.
  std::vector<std::size_t> CalcGroup() const {
    const std::size_t n = ChildCount(), half = n / 2;
    std::vector<std::size_t> byX(n), byY(n);
    std::iota(byX.begin(), byX.end(), std::size_t{0});
    std::iota(byY.begin(), byY.end(), std::size_t{0});
    std::vector<TPoint2D> centres(n);
    for (std::size_t i = 0; i < n; ++i) centres[i] = Child(i)->FBox.CenterPoint();
    std::stable_sort(byX.begin(), byX.end(), [&](std::size_t a, std::size_t b) { return centres[a].x < centres[b].x; });
    std::stable_sort(byY.begin(), byY.end(), [&](std::size_t a, std::size_t b) { return centres[a].y < centres[b].y; });
    auto score = [&](const std::vector<std::size_t>& order) {
      TRect2D first = TRect2D::Invalid(), rest = TRect2D::Invalid();
      for (std::size_t i = 0; i < n; ++i) (i < half ? first : rest).Extend(Child(order[i])->FBox);
      return first.AreaAbs() + rest.AreaAbs();
    };
    return score(byY) < score(byX) ? byY : byX;
  }

  void RefreshBox() {
    FBox.SetInvalid();
    for (auto* c : this->FChildNodes) FBox.Extend(static_cast<TRTreeNode*>(c)->FBox);
  }
};

template <class T, class Hash = std::hash<T>, class KeyEqual = std::equal_to<T>>
class TRTree {
 public:
  using TNode = TRTreeNode<T>;

  explicit TRTree(std::int32_t maxChildCount) : FMinChildCount(maxChildCount / 2), FMaxChildCount(maxChildCount) {
    if (maxChildCount < 2) throw ENestError("[Error] TRTree<T>.Create: 节点容量至少为2");
  }
  TRTree(const TRTree&) = delete;
  TRTree& operator=(const TRTree&) = delete;
  TRTree(TRTree&& o) noexcept
      : FRoot(std::exchange(o.FRoot, nullptr)),
        FMinChildCount(o.FMinChildCount),
        FMaxChildCount(o.FMaxChildCount),
        FDataNodeDic(std::move(o.FDataNodeDic)) {}
  TRTree& operator=(TRTree&& o) noexcept {
    if (this != &o) {
      Clear();
      FRoot = std::exchange(o.FRoot, nullptr);
      FMinChildCount = o.FMinChildCount;
      FMaxChildCount = o.FMaxChildCount;
      FDataNodeDic = std::move(o.FDataNodeDic);
      o.FDataNodeDic.Clear();
    }
    return *this;
  }
  ~TRTree() { FreeNodes(); }

  // Stores data with its box. A stored item raises "[Error] TRTree<T>.Insert: 重复插入" and the
  // tree stays as it was.
  void Insert(const T& data, const TRect2D& box) {
    if (FDataNodeDic.ContainsKey(data)) throw ENestError("[Error] TRTree<T>.Insert: 重复插入");
    if (FRoot == nullptr) {
      auto* root = new TNode();
      auto* dataNode = new TNode(data, box);
      root->AttachChild(dataNode);
      FRoot = root;
      FDataNodeDic.Add(data, dataNode);
      return;
    }
    TNode* leaf = FRoot->ChooseInsertLeaf(box);
    TNode* node = leaf;
    const TRect2D invalid = TRect2D::Invalid();
    while (node->ChildCount() >= static_cast<std::size_t>(FMaxChildCount)) {
      if (node == leaf) {
        leaf = SplitNode(node, box);
      } else {
        node->Split(invalid);
      }
      if (node == FRoot) {
        FRoot = node->Parent();
        break;
      }
      node = node->Parent();
    }
    auto* dataNode = new TNode(data, box);
    leaf->AttachChild(dataNode);
    FDataNodeDic.Add(data, dataNode);
  }

  // Takes the item out; an item that is not stored is ignored.
  void Remove(const T& data) {
    TNode** found = FDataNodeDic.Find(data);
    if (found == nullptr) return;
    FRemoved.clear();
    (*found)->RemoveFromParentIfEmpty(FRemoved);
    if (!FRemoved.empty() && FRemoved.back() == FRoot) FRoot = nullptr;
    for (TNode* n : FRemoved) delete n;
    FRemoved.clear();
    FDataNodeDic.Remove(data);
  }

  // Every stored item whose box meets searchRegion under tol, depth first with children in list
  // order.
  std::vector<T> Search(const TRect2D& searchRegion, double tol) const {
    std::vector<T> result;
    Search(searchRegion, result, tol);
    return result;
  }
  // The same items appended to resultList (which is not cleared first).
  void Search(const TRect2D& searchRegion, std::vector<T>& resultList, double tol) const {
    if (FRoot != nullptr) SearchNode(FRoot, searchRegion, resultList, tol);
  }

  // Whether some stored box meets searchRegion under tolerance 1e-6.
  bool MayIntersect(const TRect2D& searchRegion) const {
    return FRoot != nullptr && AnyNode(FRoot, searchRegion, 1e-6);
  }

  void Clear() {
    FreeNodes();
    FDataNodeDic.Clear();
  }

  std::int32_t Count() const { return static_cast<std::int32_t>(FDataNodeDic.Count()); }
  bool Contains(const T& data) const { return FDataNodeDic.ContainsKey(data); }

  // All stored items in insertion order (no spatial order).
  std::vector<T> GetAllData() const { return FDataNodeDic.Keys(); }
  // The first stored item in insertion order; the default item when the tree is empty.
  T GetRandomData() const {
    const auto* first = FDataNodeDic.First();
    return first ? first->first : T();
  }

  // Read-only view of the structure (nullptr while empty).
  const TNode* Root() const { return FRoot; }
  std::int32_t MinChildCount() const { return FMinChildCount; }
  std::int32_t MaxChildCount() const { return FMaxChildCount; }

 private:
  TNode* SplitNode(TNode* node, const TRect2D& box) { return node->Split(box); }

  static void SearchNode(const TNode* node, const TRect2D& region, std::vector<T>& out, double tol) {
    if (node->FBox.RelationWithRect(region, tol) == 0) return;
    if (node->FChildNodes.empty()) {
      out.push_back(node->FData);
      return;
    }
    for (auto* c : node->FChildNodes) SearchNode(static_cast<const TNode*>(c), region, out, tol);
  }

  static bool AnyNode(const TNode* node, const TRect2D& region, double tol) {
    if (node->FBox.RelationWithRect(region, tol) == 0) return false;
    if (node->FChildNodes.empty()) return true;
    for (auto* c : node->FChildNodes)
      if (AnyNode(static_cast<const TNode*>(c), region, tol)) return true;
    return false;
  }

  void FreeNodes() {
    if (FRoot == nullptr) return;
    FRoot->ClearFreeChildNodes(true);
    delete FRoot;
    FRoot = nullptr;
  }

  TNode* FRoot = nullptr;
  std::int32_t FMinChildCount;
  std::int32_t FMaxChildCount;
  TDictionary<T, TNode*, Hash, KeyEqual> FDataNodeDic;
  typename TNode::TRNodeList FRemoved;  // scratch list of Remove
};

}  // namespace quorvan
