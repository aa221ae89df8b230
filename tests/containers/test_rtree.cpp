/*
 * Tests a general tree node and an R-tree that indexes items by their bounding boxes. Small R-tree
 * cases fix which leaf takes an item and how a full node splits, using boxes whose enlargement can
 * be worked out by hand. Larger cases insert, remove and search random boxes and compare the
 * answers with a plain set or map. CheckInvariants walks the nodes from the root and ties the
 * structure to the tree's own record of items, so damage shows even while searches still give the
 * right answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "containers/RTree.h"
#include "containers/TreeNode.h"

using namespace quorvan;

namespace {

using TIntNode = TTreeNode<int>;

std::vector<int> Values(const TIntNode::TNodeList& nodes) {
  std::vector<int> r;
  for (auto* n : nodes) r.push_back(n->FData);
  return r;
}

TRect2D UnitBox(double x, double y) { return {x, y, x + 1, y + 1}; }

using TNode = TRTreeNode<int>;

const TNode* ChildOf(const TNode* n, std::size_t i) { return n->Child(i); }

std::set<int> SubtreeItems(const TNode* n) {
  std::set<int> r;
  std::function<void(const TNode*)> walk = [&](const TNode* x) {
    if (x->IsDataNode()) {
      r.insert(x->FData);
      return;
    }
    for (std::size_t i = 0; i < x->ChildCount(); ++i) walk(x->Child(i));
  };
  walk(n);
  return r;
}

// Shared edges count as inside and no tolerance is used. A parent edge must therefore reach the
// outermost child edge exactly.
bool Contains(const TRect2D& outer, const TRect2D& inner) {
  return outer.xmin <= inner.xmin && outer.ymin <= inner.ymin && outer.xmax >= inner.xmax && outer.ymax >= inner.ymax;
}

// Structural invariants: one depth for all data nodes, parents link back, boxes contain their
// children, at most 8 entries per node, every data node recorded.
void CheckInvariants(const TRTree<int>& tree) {
  const TNode* root = tree.Root();
  if (root == nullptr) {
    EXPECT_EQ(tree.Count(), 0);
    return;
  }
  EXPECT_EQ(root->FParent, nullptr);
  EXPECT_FALSE(root->IsDataNode());
  int dataDepth = -1, count = 0;
  std::function<void(const TNode*, int)> walk = [&](const TNode* n, int depth) {
    if (n->IsDataNode()) {
      // The first data node reached sets the expected depth, and later ones must match it.
      if (dataDepth < 0) dataDepth = depth;
      EXPECT_EQ(depth, dataDepth);
      EXPECT_TRUE(tree.Contains(n->FData));
      ++count;
      return;
    }
    // The limit is the capacity 8 that the trees checked here are constructed with.
    EXPECT_LE(n->ChildCount(), 8u);
    for (std::size_t i = 0; i < n->ChildCount(); ++i) {
      const TNode* c = n->Child(i);
      EXPECT_EQ(c->FParent, n);
      EXPECT_TRUE(Contains(n->FBox, c->FBox));
      walk(c, depth + 1);
    }
  };
  walk(root, 0);
  // Catches an item that is still recorded but can no longer be reached from the root.
  EXPECT_EQ(count, tree.Count());
}

}  // namespace

TEST(TreeNode, TraversalsDepthsAndLeaves) {
  auto* root = new TIntNode(0);
  auto* a = new TIntNode(1);
  auto* b = new TIntNode(2);
  auto* a1 = new TIntNode(11);
  auto* a2 = new TIntNode(12);
  EXPECT_TRUE(root->IsRoot());
  EXPECT_TRUE(root->IsLeaf());
  EXPECT_EQ(Values(root->PostOrderTraversal()), std::vector<int>{0});
  root->AddChildNode(a);
  root->AddChildNode(b);
  a->AddChildNode(a1);
  a->AddChildNode(a2);
  // The root counts as depth -1, so its direct children are at 0 and their children at 1.
  EXPECT_EQ(root->FDepth, -1);
  EXPECT_EQ(a->FDepth, 0);
  EXPECT_EQ(a1->FDepth, 1);
  EXPECT_FALSE(a->IsRoot());
  EXPECT_FALSE(a->IsLeaf());
  EXPECT_TRUE(b->IsLeaf());
  EXPECT_EQ(Values(root->HierarchicalTraversal()), (std::vector<int>{0, 1, 2, 11, 12}));
  EXPECT_EQ(Values(root->PreorderTraversal()), (std::vector<int>{0, 1, 11, 12, 2}));
  EXPECT_EQ(Values(root->PostOrderTraversal()), (std::vector<int>{11, 12, 1, 2, 0}));
  EXPECT_EQ(Values(b->PreorderTraversal()), std::vector<int>{2});

  // Non-recursive clearing frees the direct children only: a's children survive.
  root->ClearFreeChildNodes(false);
  EXPECT_TRUE(root->FChildNodes.empty());
  // Reads the surviving nodes, 11 + 12. Their parent a is already freed and must not be touched
  // from here on.
  EXPECT_EQ(a1->FData + a2->FData, 23);
  delete a1;
  delete a2;
  // Destroying a node leaves its children alive; recursive clearing releases the subtree.
  auto* c = new TIntNode(3);
  auto* c1 = new TIntNode(31);
  c->AddChildNode(c1);
  root->AddChildNode(c);
  root->ClearFreeChildNodes(true);
  delete root;
  auto* d = new TIntNode(4);
  auto* d1 = new TIntNode(41);
  d->AddChildNode(d1);
  delete d;
  EXPECT_EQ(d1->FData, 41);
  delete d1;
}

TEST(RTree, NinthInsertSplitsRootLeafAndJoinsTheCheaperHalf) {
  // Eight unit boxes in a row at x = 0..7; the split keeps x 0..3 and moves x 4..7 to the sibling.
  struct Case {
    const char* name;
    TRect2D box;
    bool joinsSibling;
  } cases[] = {
      {"right end enlarges the sibling less", UnitBox(8, 0), true},
      {"left end enlarges the node less", UnitBox(-1, 0), false},
      {"equal enlargement goes to the sibling", {3.5, 0, 4.5, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRTree<int> tree(8);
    for (int i = 0; i < 8; ++i) tree.Insert(i, UnitBox(i, 0));
    // Keeps the pointer to the full leaf, to check later that the split reuses this node and puts
    // a new root above it.
    const TNode* oldRoot = tree.Root();
    ASSERT_TRUE(oldRoot->IsLeaf());
    EXPECT_EQ(oldRoot->ChildCount(), 8u);
    // All boxes have height 1, so growth in area equals growth in width. After the split the node
    // spans x 0..4 and the sibling 4..8. A box at 8..9 adds 1 to the sibling but 5 to the node; a
    // box at -1..0 does the reverse; a box at 3.5..4.5 adds 0.5 to either.
    tree.Insert(8, c.box);
    const TNode* root = tree.Root();
    ASSERT_NE(root, oldRoot);
    ASSERT_EQ(root->ChildCount(), 2u);
    EXPECT_EQ(ChildOf(root, 0), oldRoot);  // the split node comes first, the sibling second
    std::set<int> node = SubtreeItems(ChildOf(root, 0)), sibling = SubtreeItems(ChildOf(root, 1));
    std::set<int> left{0, 1, 2, 3}, right{4, 5, 6, 7};
    (c.joinsSibling ? right : left).insert(8);
    EXPECT_EQ(node, left);
    EXPECT_EQ(sibling, right);
    EXPECT_EQ(tree.Count(), 9);
    CheckInvariants(tree);
  }
}

TEST(RTree, InsertChoosesTheLeafGrowingLeastAndTheFirstOnATie) {
  TRTree<int> tree(8);
  for (int i = 0; i < 9; ++i) tree.Insert(i, UnitBox(i, 0));  // leaves x 0..4 and x 4..9
  tree.Insert(100, {4, 0, 4, 1});                            // inside both boxes: a tie at 0
  // The second leaf grows from 5 x 1 to 5 x 1.5, which adds 2.5. The first would grow from 4 x 1
  // to 8 x 1.5, which adds 8.
  tree.Insert(101, UnitBox(7, 0.5));                         // grows the second leaf less
  EXPECT_TRUE(SubtreeItems(ChildOf(tree.Root(), 0)).count(100));
  EXPECT_TRUE(SubtreeItems(ChildOf(tree.Root(), 1)).count(101));
}

TEST(RTree, SplitUsesYOrderOnlyWhenStrictlyBetter) {
  // A row at y = 5 (x 0..3) and a column at x = 5 (y 0..3): both orders give the same two halves
  // with the same score, so the x order decides which half stays (the row, lowest x first).
  {
    TRTree<int> tree(8);
    for (int i = 0; i < 4; ++i) tree.Insert(i, UnitBox(i, 5));
    for (int i = 0; i < 4; ++i) tree.Insert(10 + i, UnitBox(5, i));
    tree.Insert(99, UnitBox(20, 20));
    std::set<int> kept = SubtreeItems(ChildOf(tree.Root(), 0));
    // The ninth box only triggers the split. It is dropped from the comparison because the half it
    // joins is not the point here.
    kept.erase(99);
    EXPECT_EQ(kept, (std::set<int>{0, 1, 2, 3}));
  }
  // A column inserted out of order: all x centres tie, so the x order is the insertion order, and
  // the y order scores strictly less and is used.
  {
    TRTree<int> tree(8);
    // The boxes fill y 0..1, 2..3 and so on up to 14..15. Insertion order would give halves {0, 7,
    // 1, 6} and {2, 5, 3, 4}, spanning y 0..15 and 4..11, which overlap. The y order gives 0..7
    // and 8..15, which do not.
    for (int y : {0, 7, 1, 6, 2, 5, 3, 4}) tree.Insert(y, UnitBox(0, y * 2));
    // Lies at y -10..-9, so it stretches the lower half by 10 and the upper one by 18, and joins
    // the lower.
    tree.Insert(99, UnitBox(0, -10));
    std::set<int> kept = SubtreeItems(ChildOf(tree.Root(), 0));
    EXPECT_EQ(kept, (std::set<int>{0, 1, 2, 3, 99}));
    CheckInvariants(tree);
  }
}

TEST(RTree, SearchMeetsWithinToleranceOnly) {
  TRTree<int> tree(8);
  EXPECT_TRUE(tree.Search({0, 0, 100, 100}, 1e-6).empty());
  EXPECT_FALSE(tree.MayIntersect({0, 0, 100, 100}));
  tree.Insert(1, {0, 0, 1, 1});
  tree.Insert(2, {5, 5, 6, 6});
  struct Case {
    TRect2D region;
    double tol;
    std::vector<int> found;
  } cases[] = {
      {{1.0000005, 0, 2, 1}, 1e-6, {1}},  // touching within the tolerance
      {{1.00001, 0, 2, 1}, 1e-6, {}},     // apart by more than the tolerance
      {{1, 1, 5, 5}, 0.0, {1, 2}},        // corners touching exactly
      {{2, 2, 3, 3}, 1e-6, {}},
      {{-10, -10, 10, 10}, 0.0, {1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<int> found = tree.Search(c.region, c.tol);
    // The order of hits follows the tree structure, so it is sorted away before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found);
    // MayIntersect takes no tolerance argument. Its answer is compared only with the searches at
    // 1e-6, not with those at 0.
    if (c.tol == 1e-6) {
      EXPECT_EQ(tree.MayIntersect(c.region), !c.found.empty());
    }
  }
  std::vector<int> appended{42};
  // This overload appends to the given list and keeps what is already in it.
  tree.Search({0, 0, 1, 1}, appended, 0.0);
  EXPECT_EQ(appended, (std::vector<int>{42, 1}));
}

TEST(RTree, RemovalEmptiesTheTreeAndRemovedItemsAreNeverFound) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 100);
  TRTree<int> tree(8);
  std::vector<int> ids;
  for (int i = 0; i < 200; ++i) {
    double x = pos(rng), y = pos(rng);
    tree.Insert(i, {x, y, x + 3, y + 3});
    ids.push_back(i);
  }
  CheckInvariants(tree);
  // Removal in an order unrelated to insertion empties nodes in scattered places instead of one
  // after another.
  std::shuffle(ids.begin(), ids.end(), rng);
  std::set<int> remaining(ids.begin(), ids.end());
  for (int id : ids) {
    tree.Remove(id);
    remaining.erase(id);
    EXPECT_FALSE(tree.Contains(id));
    // Positions stay below 100 and boxes are 3 wide, so this region covers whatever is stored.
    std::vector<int> all = tree.Search({-1, -1, 200, 200}, 0.0);
    EXPECT_EQ(std::set<int>(all.begin(), all.end()), remaining);
    // The set above hides repeats, so the sizes are compared as well to catch an item found twice.
    EXPECT_EQ(all.size(), remaining.size());
  }
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.Count(), 0);
  // An empty tree returns the default value. Since 0 is also a valid item, the result alone does
  // not tell that the tree is empty.
  EXPECT_EQ(tree.GetRandomData(), 0);
  tree.Remove(5);  // not stored: ignored
  // Inserting after the last removal has to build a new root.
  tree.Insert(5, {0, 0, 1, 1});
  ASSERT_NE(tree.Root(), nullptr);
  EXPECT_EQ(tree.Search({0, 0, 1, 1}, 0.0), std::vector<int>{5});
  CheckInvariants(tree);
}

TEST(RTree, DuplicateInsertRaisesAndLeavesTheTreeUnchanged) {
  TRTree<int> tree(8);
  for (int i = 0; i < 8; ++i) tree.Insert(i, UnitBox(i, 0));  // full root leaf: a split would come next
  const TNode* root = tree.Root();
  try {
    // Duplicates are recognised by item, not by box. The check must come before any split, because
    // splitting the full root would replace it.
    tree.Insert(3, UnitBox(50, 50));
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "[Error] TRTree<T>.Insert: 重复插入");
  }
  EXPECT_EQ(tree.Root(), root);
  EXPECT_EQ(root->ChildCount(), 8u);
  EXPECT_EQ(tree.Count(), 8);
  EXPECT_TRUE(tree.Search(UnitBox(50, 50), 0.0).empty());
  EXPECT_EQ(tree.Search(UnitBox(3, 0), 1e-6).size(), 3u);  // 2, 3, 4 touch
  EXPECT_EQ(tree.GetAllData(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  CheckInvariants(tree);
}

TEST(RTree, RandomOperationsMatchABruteForceIndex) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> pos(0, 1000), size(0, 40);
  std::uniform_int_distribution<int> id(0, 599);
  TRTree<int> tree(8);
  std::map<int, TRect2D> reference;
  std::vector<int> order;  // insertion order of the stored items
  for (int step = 0; step < 6000; ++step) {
    int k = id(rng);
    // A drawn id is removed if stored and inserted if not, so the 600 ids keep switching and the
    // tree both grows and shrinks.
    if (reference.count(k)) {
      tree.Remove(k);
      reference.erase(k);
      order.erase(std::find(order.begin(), order.end(), k));
    } else {
      double x = pos(rng), y = pos(rng);
      TRect2D box{x, y, x + size(rng), y + size(rng)};
      tree.Insert(k, box);
      reference[k] = box;
      order.push_back(k);
    }
    if (step % 50 == 0) {
      double x = pos(rng), y = pos(rng);
      TRect2D region{x, y, x + size(rng) * 3, y + size(rng) * 3};
      std::vector<int> found = tree.Search(region, 1e-6);
      std::sort(found.begin(), found.end());
      // The map iterates by ascending id, so this list is already in the order of the sorted
      // result.
      std::vector<int> expected;
      for (const auto& [k2, box] : reference)
        if (box.RelationWithRect(region, 1e-6) != 0) expected.push_back(k2);
      ASSERT_EQ(found, expected) << "step " << step;
      EXPECT_EQ(tree.MayIntersect(region), !expected.empty());
    }
    if (step % 500 == 0) CheckInvariants(tree);
  }
  EXPECT_EQ(tree.Count(), static_cast<int>(reference.size()));
  // Removal must close the gap without reordering the rest, and an id inserted again goes to the
  // end.
  EXPECT_EQ(tree.GetAllData(), order);
  EXPECT_EQ(tree.GetRandomData(), order.front());
  tree.Clear();
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.Count(), 0);
}

TEST(RTree, RecordItemsAndErrors) {
  TRTree<TPoint2D> tree(8);
  EXPECT_EQ(tree.GetRandomData(), TPoint2D());
  // Boxes of zero width and height. Thirty of them exceed one node of 8, so splitting must also
  // cope with areas of 0.
  for (int i = 0; i < 30; ++i) tree.Insert(TPoint2D(i, i), TRect2D(TPoint2D(i, i), TPoint2D(i, i)));
  EXPECT_TRUE(tree.Contains(TPoint2D(4, 4)));
  // Only the points 4 and 5 on the diagonal lie within 3.5..5.5.
  EXPECT_EQ(tree.Search({3.5, 3.5, 5.5, 5.5}, 0.0).size(), 2u);
  EXPECT_EQ(tree.GetRandomData(), TPoint2D(0, 0));
  EXPECT_THROW({ TRTree<int> bad(1); }, ENestError);
  // A node built with an item is a data node and has no children to choose from, so asking it for
  // a leaf raises.
  TNode data(1, UnitBox(0, 0));
  try {
    data.ChooseInsertLeaf(UnitBox(0, 0));
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "[ERROR] TRTreeNode<T>.ChooseInsertLeaf: 数据节点中不能插入子节点。");
  }
}
