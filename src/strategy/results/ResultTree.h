// The tree of partial results: one node per placement decision of an iteration (a part, group or
// block put on one plate at one angle and position) with the placed parts the decision produced.
// The path from the root to a node is a partial layout, the path to a leaf one whole iteration.
// Here: the node classes, their queries on one node and on its path, the score record of a path
// (CalcResultInfo), the list of branch starts and the back-trace records.
//
// Contract of the unit:
// - Ownership. A node owns its decision and its placed-part list (which owns its parts); it does
//   not own its children. A subtree is freed only as a whole, by FreeSelfAndChildren, which walks
//   it breadth-first with a queue: paths may be millions of nodes deep, so no destructor ever
//   recurses. The constructor does not link the node to its parent; AddChild does, and
//   DropChildren unlinks children (whole subtrees) that the result manager frees.
// - The decision and the placed parts are handed over at construction (std::unique_ptr). The
//   placed parts must come in an owning list (or none); a list that does not own its items raises
//   ENestError "[Error] TBasicNode.Create: placed parts must come in an owning list".
// - The root is the node without parent; it has no decision and no placed parts. "The node's
//   plate" is the plate of its decision (null without one). Walking a path goes from a node
//   through its parents up to, and unless said otherwise not including, the root.
// - Path queries that take an ancestor ("until") write "Warning: Input May Error!!!" to the error
//   log and answer -1 when that ancestor is not on the path (a null one is not on any path). The
//   branch choice asks such questions of nodes off its path as a matter of course, so the line is
//   a diagnostic (TCerr::D), not a warning: it names nothing a user could change.
//   NodeCountUntilRoot raises "Error Input May Error!!!" after more than 9,000,000 steps.
// - Index access (GetChild) is checked: an index outside the child list raises ENestError
//   "[Error] TBasicNode.GetChild: index out of range".
// - CalcResultInfo needs a node with a decision (ENestError "[Error] TBasicNode.CalcResultInfo:
//   node without decision" otherwise); it reads the plates' rates as they stand (the caller has
//   computed them) and leaves Source and Head of the record to the caller. Rates are percentages.
//   CalcLayoutInfo, for a layout under way, takes the rates from the placed parts instead and
//   leaves the remnant empty.
// - The tree is used by the thread that runs the iterations only; nothing locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/OneResult.h"

namespace quorvan {

class TNestPartShape;
class TNestPlate;

class TBasicNode {
 public:
  TBasicNode(TBasicNode* AParent, std::unique_ptr<TNestedPart> ADecide, std::unique_ptr<TNestedParts> AParts);
  virtual ~TBasicNode();
  TBasicNode(const TBasicNode&) = delete;
  TBasicNode& operator=(const TBasicNode&) = delete;

  // Frees the node and its whole subtree, breadth-first (take a node, queue its children, free
  // it). A null node does nothing. BeforeFree, when given, sees each node just before it goes.
  static void FreeSelfAndChildren(TBasicNode* Node);
  static void FreeSelfAndChildren(TBasicNode* Node, const std::function<void(TBasicNode&)>& BeforeFree);

  virtual bool GetOnlyOneChoice() const { return false; }
  virtual std::int32_t GetBranchId() const { return 0; }
  // How many later iterations descended through this node again (0 in the base).
  virtual std::int32_t GetTraceCount() const { return 0; }

  // --- Structure ---
  TNestedPart* Decide() const { return FDecide.get(); }
  const TNestedParts& NestedParts() const { return *FNestedParts; }
  TBasicNode* Parent() const { return FParent; }
  const std::vector<TBasicNode*>& Children() const { return FChildren; }
  std::int32_t ChildCount() const { return static_cast<std::int32_t>(FChildren.size()); }
  // Appends the child (not owned; it must have this node as its parent).
  void AddChild(TBasicNode* Child);
  // Unlinks the children for which Keep answers false (the others keep their order), sums them
  // up in FDropped and appends them to Dropped; they stay allocated (the caller frees them,
  // FreeSelfAndChildren).
  void DropChildren(const std::function<bool(const TBasicNode*)>& Keep, std::vector<TBasicNode*>& Dropped);
  // Children tried after this one: those in the list and those dropped.
  std::int32_t TriedCount() const { return ChildCount() + FDropped.Count; }
  bool IsRoot() const { return FParent == nullptr; }
  // The plate of the decision; null without decision.
  TNestPlate* DecidePlate() const;

  // --- Queries on one node ---
  // Child i (checked, see the header comment).
  TBasicNode* GetChild(std::int32_t i) const;
  // Child i; null when i < 0 or i >= child count.
  TBasicNode* GetOldNode(std::int32_t i) const;
  // No decision was ever tried after this one (none listed, none dropped).
  bool IsLeaf() const { return FChildren.empty() && FDropped.Count == 0; }
  // False for a leaf; otherwise whether every child (dropped ones included) is a leaf.
  bool IsLastLeaf() const;
  bool IsDecidePlate(const TNestPlate* Plate) const;
  // The node has a parent, at least one child and no child decided on the node's plate (dropped
  // children included).
  bool IsFinale() const;
  // Null without decision; for a group whose members are one shape that shape; else the decided
  // shape.
  TNestPartShape* DecideShape() const;
  // Placed parts, divided by the member count for a group decision.
  std::int32_t NestShapeCount() const;
  // Over the run of nodes on this node's plate (towards the root): one decided a block.
  bool HasDecideBlock() const;
  // The same walk: one decided a block that is not full and holds one shape only.
  bool HasNotFullBlock() const;
  // Whether the decision (not a block) stands at the angle (degrees) up to a quarter turn; the
  // part argument is not compared.
  bool IsPartAngleNested(TNestPartShape* Part, double Angle) const;
  // From this node to the root, a decision placed exactly this shape.
  bool ShapeIsUsed(const TNestPartShape* Shape) const;
  // This node decided the shape, or its parent did on the same plate.
  bool PreviousDecideIs(const TNestPartShape* Shape) const;
  // This node and the n − 1 ancestors above it (none the root) all decided the shape
  // (DecideShape); true for n ≤ 0.
  bool PreviousIsPart(const TNestPartShape* Shape, std::int32_t n) const;
  // Consecutive nodes from this one upwards on this node's plate.
  std::int32_t SamePlateDecideCount() const;
  // Ancestors (parent upwards) on this node's plate; 0 without decision or parent.
  std::int32_t CurrPlateNodeAmount() const;
  // The first node of this plate's run; a node without parent answers itself.
  const TBasicNode* NodeBackToPlateRoot() const;
  TBasicNode* NodeBackToPlateRoot();
  // Distinct plates decided on from this node to the root (0 without decision).
  std::int32_t PlateKinds() const;

  // --- Path queries ---
  std::int32_t NodeCountUntil(const TBasicNode* Until) const;
  std::int32_t NodeCountUntilRoot() const;
  std::int32_t NestedPartCountUntil(const TBasicNode* Until) const;
  double NestedAreaBackTo(const TBasicNode* Until) const;
  double NestedAreaBackToRoot() const;
  // A new non-owning list of the placed parts from From up to, not including, Until, node by
  // node from From upwards (to the end of the path when Until is not on it).
  static std::unique_ptr<TNestedParts> CollectNestedParts(const TBasicNode* From, const TBasicNode* Until);
  // The parent of the first node of the run on Node's plate (the last node of the previous plate,
  // or the root); null for a null node or the root.
  static TBasicNode* LastPlateNode(const TBasicNode* Node);
  // Placed area from From up to, not including, Until over the available area of From's plate;
  // 0 when From is null or has no decision.
  static double UsageRateBetween(const TBasicNode* From, const TBasicNode* Until);
  // Of the decisions from From up to, not including, Until: the area of those whose decided
  // shape is the shape over the area of all; 0 when there is none or From is null.
  static double OccupyRate(const TBasicNode* From, const TBasicNode* Until, const TNestPartShape* Shape);

  // The score record of the path from this node to the root; the caller owns it.
  std::unique_ptr<TOneResult> CalcResultInfo(bool Completed) const;
  // The same for a layout handed over while its iteration runs: rates from the placed parts as
  // they stand and no remnant, so that no plate's figures are computed or moved.
  std::unique_ptr<TOneResult> CalcLayoutInfo(bool Completed) const;

  // The mark of the result manager's last trim (TResultManager::TrimTree): a node that carries
  // the trim's number was kept by it.
  mutable std::uint32_t FKeepMark = 0;
  // The children that trims freed, summed up, so that the queries on what was tried after this
  // node answer as before: how many, whether one of them had children of its own, whether one
  // had been descended through again (trace count at least 1), whether one decided on this
  // node's plate.
  struct TDroppedChildren {
    std::int32_t Count = 0;
    bool Inner = false;
    bool Traced = false;
    bool OnPlate = false;
  } FDropped;

 protected:
  std::unique_ptr<TOneResult> PathInfo(bool Completed, bool Measured) const;

  std::unique_ptr<TNestedPart> FDecide;
  std::unique_ptr<TNestedParts> FNestedParts;  // owning
  TBasicNode* FParent;                         // borrowed
  std::vector<TBasicNode*> FChildren;          // not owned
};

class TResultTree : public TBasicNode {
 public:
  // The root is made with lost 0, no parent, branch id -1, no decision, no parts, selection 0.
  TResultTree(double Lost, TResultTree* AParent, std::int32_t BranchId, std::unique_ptr<TNestedPart> ADecide,
              std::unique_ptr<TNestedParts> AParts, std::uint8_t Selection);

  bool GetOnlyOneChoice() const override { return FOnlyOneChoice; }
  std::int32_t GetBranchId() const override { return FBranchId; }
  std::int32_t GetTraceCount() const override { return FTraceCount; }

  // The parent and child i as result-tree nodes (null when they are none).
  TResultTree* ParentTree() const { return dynamic_cast<TResultTree*>(FParent); }
  TResultTree* ChildTree(std::int32_t i) const { return dynamic_cast<TResultTree*>(GetChild(i)); }

  // Stores V only when V >= 0.
  void SetLost(double V) {
    if (V >= 0) FLost = V;
  }
  void SetOnlyOneChoice(bool B) { FOnlyOneChoice = B; }
  // Stores n only when the node has a parent and n >= 1.
  void SetTraceCount(std::int32_t n) {
    if (FParent != nullptr && n >= 1) FTraceCount = n;
  }

  // The first child of this node's branch id; null when none.
  TResultTree* ChildBranchNode() const;
  // The distinct branch ids of the result-tree children, in child order.
  std::vector<std::int32_t> GetChildrenBranches() const;
  // This node's trace count, or that of any child of its parent (dropped ones included), is at
  // least 1.
  bool IsTracedOver() const;
  bool SameAs(const TResultTree* Other) const;
  // Aligned neighbours among the placed parts (see the implementation).
  std::int32_t FirstCount() const;
  // The back-track node within the current plate, or null.
  TResultTree* TraceNode1() const;

  std::int32_t FBranchId;
  std::int32_t FTraceCount = 0;
  double FLost;
  std::uint8_t FSelectionHeuristics;
  std::uint8_t FArrayMode = 0;
  bool FOnlyOneChoice = false;
  bool FNestAmountEnough = true;
  bool FIsCopy = false;
};

// The start nodes of the branches (not owned).
class TResultTreeList : public std::vector<TResultTree*> {
 public:
  // Listed nodes for which IsLastLeaf holds, those let go included.
  std::int32_t FinaleCount() const;
  // Takes the nodes for which Keep answers false out of the list; those for which IsLastLeaf held
  // still count in FinaleCount.
  void LetGo(const std::function<bool(const TResultTree*)>& Keep);

 private:
  std::int32_t FLetGoFinales = 0;
};

// A point to back-track to and the kind of back-tracking that produced it.
struct TBackTraceNode {
  TResultTree* Node = nullptr;  // borrowed
  std::uint8_t NodeType = 0;

  static TBackTraceNode Create() { return {}; }
  static TBackTraceNode Create(TResultTree* ANode, std::uint8_t AType) { return {ANode, AType}; }
  bool IsValid() const { return Node != nullptr; }
  bool IsOrdinary() const { return Node != nullptr && NodeType == 0; }
  bool operator==(const TBackTraceNode& O) const { return NodeType == O.NodeType && Node == O.Node; }
  // The selection heuristic of an iteration resumed from the node.
  std::uint8_t GetSelectionHeuristics() const;
};

class TBackTraceNodes : public std::vector<TBackTraceNode> {
 public:
  std::int32_t FindNodeType(std::uint8_t Type) const;
  std::int32_t FindNode(std::uint8_t Type, std::int32_t BranchId) const;
  std::int32_t NodeCount(std::uint8_t Type) const;
  std::int32_t NodeCount(std::uint8_t Type, std::int32_t BranchId) const;
  std::int32_t IndexOfSameNode(std::uint8_t Type, const TResultTree* Node) const;
};

}  // namespace quorvan
