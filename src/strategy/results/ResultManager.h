// The result manager: owner of the tree of partial results and organiser of the search over it.
// Every placement of an iteration becomes a node, entered into the heap of its branch (the
// iteration that made it) under the key −loss, so that the branch choice takes the node where the
// most was lost first; every finished iteration adds its score record, and the branch heaps are
// kept sorted by the record of the branch that filled them. The manager also keeps the shuffles
// of the part order, the branch starts and the records of how much each branch re-nested, and
// answers the finders that aim a branch at a given place of a result's path.
//
// Contract of the unit:
// - Ownership: the manager owns the tree (freed breadth-first from the root), the heaps, the
//   results, the shuffles and the branch records; heap entries borrow their nodes.
// - Node dictionaries. Each branch heap keeps its own dictionary from node to entry; an entry
//   that leaves the heap (extracted, deleted) leaves the dictionary with it. The current branch
//   is that of the latest StartNewBranch; it has no heap any more once that heap is freed (an
//   empty heap at AddOneResult, or during the branch choice). AdjustNodeLost, CurrBranchEntry and
//   DecreaseNodeKey act on the current branch's heap only; a node whose entry is gone answers
//   false (or null).
// - Registration hands the decision and the placed parts over only when a new node is made: then
//   both unique_ptrs are left empty; a replay leaves them with the caller. A new decision while no
//   branch heap is open raises ENestError "[Error] TResultManager.RegisterPlaceResult: no branch
//   open"; placed parts in a list that does not own them raise
//   "[Error] TResultManager.RegisterPlaceResult: placed parts must come in an owning list"; both
//   before anything changes. A child index beyond the children raises
//   "Error in FUNC[RegisterPlaceResult]".
// - A result's Source is its leaf and its Head its branch node; both hold TResultTree pointers
//   (the code that files results sets them). NodeCountToHead raises "Error input for
//   NodeCountToHead" when either is missing.
// - Index access: GetShuffle raises "Index Out of Range in [GetShuffle]"; the finders keep the
//   texts and the null / -1 answers of their own range checks; every other index into the results
//   is checked and raises ENestError "Index Out of Range in [<operation>]". GetCurrShuffle without
//   shuffles answers null ("leave the order").
// - Plate ids are the plates' 64-bit ids (GetID); -1 is "none".
// - Time: GetNestSeconds reads the document's stopwatch, which runs on the replaceable clock.
// - Search memory. The branch heaps are bounded: when a result is added and more than FMaxHeaps
//   heaps remain, or what they hold weighs more than FMaxHeapWeight (a node and its placed parts)
//   or FMaxHeapBytes (their estimated bytes), the heaps of the lowest-ranked results go, the last
//   that the branch choice would reach,
//   which walks down from the best; FMinHeaps heaps always stay. A heap holds its result's
//   whole path (from the leaf up to the root: the nodes its branch made, also once the branch
//   choice has taken their entries out, and the path above the branch node), which stays while
//   the heap does; a path that several heaps share counts for each of them. TrimTree then
//   frees the nodes
//   that no later read can reach: what stays is the root, the current node, every node a heap
//   holds, the paths of the results that rank the heaps, of the first and the newest result,
//   of the results a shuffle names and of the results the caller names, the nodes of the
//   shuffles and of the last KeptBranchInfos branch records (the only ones the branch choice
//   reads; the older ones go, counted by Total), and the nodes the caller names, each with its
//   path to the root. A freed node leaves its parent's child list, and the parent sums it up
//   (TBasicNode::FDropped), so that what the branch choice and the plate walk ask of a node's
//   children (IsLeaf, IsLastLeaf, IsFinale, IsTracedOver, TriedCount) is answered as before;
//   only the freed decisions themselves are forgotten: a branch through the parent no longer
//   recognises them as repeats (IsPlaceAvoidNode, IsPlaceSimilarNode) and the child-branch
//   queries (ChildBranchNode, GetChildrenBranches) no longer list them. A freed branch start
//   leaves the list of branch starts and still counts in FinaleCount when it was a finale. A
//   result whose path goes keeps its figures, which every ranking and count of the results
//   reads, but names no node any more (Source and Head null; its per-plate rates and copies and
//   its remnant outline gone, the remnant's area kept): the finders answer null or nothing for
//   it, as for a result without leaf. Trims are worth it once the tree has grown by an eighth (at least FTrimStep
//   nodes and parts) since the last one (TrimDue).
// - The manager runs on the job driver's thread only; nothing locks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/OneResult.h"
#include "platform/rtl/FHeap.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultTree.h"

namespace quorvan {

class TGroupClusterDict;
class TNestPartShape;
class TNestPartShapes;
class TNestPlate;
class TNestPlates;

// The heap of one branch: entries keyed by −loss whose data are the branch's nodes.
class TNodeHeap : public TFHeap {
 public:
  TNodeHeap() = default;
  explicit TNodeHeap(std::int32_t BranchId) : FBranchId(BranchId) {}
  ~TNodeHeap() override { FJudge = nullptr; }

  // Inserts the entry (its data a TResultTree), records it for its node and counts it.
  virtual TTarjanNode* InsertOneNode(std::unique_ptr<TTarjanNode> Entry);
  // Takes the entry out and frees it.
  virtual void DeleteOneNode(TTarjanNode* Entry) { DeleteEntry(Entry); }
  std::unique_ptr<TTarjanNode> ExtractMin() override;
  void DeleteEntry(TTarjanNode* Entry) override;
  // The entry of the node inside this heap, null when none.
  TTarjanNode* EntryOf(const TResultTree* Node) const;
  static TResultTree* NodeOf(const TTarjanNode* Entry) { return static_cast<TResultTree*>(Entry->Data()); }
  // The nodes whose entries are inside (each once, in no particular order).
  template <class F>
  void ForEachNode(F Visit) const {
    for (const auto& entry : FNodeDict) Visit(entry.first);
  }
  // What the entries inside hold: one per node plus the node's placed parts.
  std::int64_t Weight() const { return FWeight; }
  static std::int64_t NodeWeight(const TBasicNode* Node) {
    return Node != nullptr ? 1 + Node->NestedParts().Count() : 0;
  }
  // What keeping this heap keeps in the tree: its result's whole path from the leaf up to the
  // root (the nodes its branch made, whose entries the branch choice takes out one by one while
  // the nodes stay for the result's sake, and the path above the branch node, which the result
  // keeps too); at least what the entries inside hold.
  std::int64_t HeldWeight() const { return std::max(FHeldWeight, FWeight); }
  std::int64_t HeldBytes() const { return std::max(FHeldBytes, FBytes); }
  void SetHeld(std::int64_t Weight, std::int64_t Bytes) {
    FHeldWeight = Weight;
    FHeldBytes = Bytes;
  }
  // Estimated heap bytes of a node with its decision and bookkeeping, and of one placed part
  // (with its slot in the node's list and in the document's register).
  static constexpr std::int64_t NodeBytesBase = 288;
  static constexpr std::int64_t PartBytes = 112;
  static std::int64_t NodeBytes(const TBasicNode* Node) {
    return Node != nullptr ? NodeBytesBase + PartBytes * Node->NestedParts().Count() : 0;
  }

  TOneResult* FJudge = nullptr;  // borrowed (the manager owns the results)
  std::int32_t FNodeAmount = 0;
  std::int32_t FBranchCount = 0;
  std::int32_t FBranchId = -1;

 private:
  void Forget(const TTarjanNode* Entry);

  std::unordered_map<const TResultTree*, TTarjanNode*> FNodeDict;
  std::int64_t FWeight = 0;
  std::int64_t FBytes = 0;  // NodeBytes of the entries inside
  std::int64_t FHeldWeight = 0;
  std::int64_t FHeldBytes = 0;
};

class TSearchNodeHeaps : public std::vector<std::unique_ptr<TNodeHeap>> {
 public:
  // Sign of the judges' CompareTo, else of their NodeCountToHead difference.
  static std::int32_t CompareByJudge(const TNodeHeap& A, const TNodeHeap& B);
};

// Steps from the result's leaf up to its head.
std::int32_t NodeCountToHead(const TOneResult* Result);

// What a result manager lets go of (TResultManager::Release): the tree with the heaps, the results
// and the shuffles that name its nodes, freed with this holder in the manager's own order.
// Nothing in it is read any more.
class TResultRelease {
 public:
  TResultRelease() = default;
  ~TResultRelease();
  TResultRelease(const TResultRelease&) = delete;
  TResultRelease& operator=(const TResultRelease&) = delete;

 private:
  friend class TResultManager;
  TResultTree* FRoot = nullptr;  // owned with the whole tree
  TSearchNodeHeaps FNodeHeaps;
  TShuffleNodes FShuffleNodes;
  std::vector<std::unique_ptr<TOneResult>> FResults;
};

class TResultManager {
 public:
  explicit TResultManager(std::int32_t TimeLimit);
  ~TResultManager();
  TResultManager(const TResultManager&) = delete;
  TResultManager& operator=(const TResultManager&) = delete;

  // --- Branches, registration, results ---
  void StartNewBranch(TResultTree* Node, bool CountDown);
  // A new node below FCurrNode (ChildIndex < 0) or a replay of child ChildIndex; answers the node
  // reached. See the header comment for the hand-over.
  TResultTree* RegisterPlaceResult(std::unique_ptr<TNestedPart>& Decide, std::unique_ptr<TNestedParts>& Parts,
                                   std::int32_t BranchId, std::int32_t ChildIndex, double Lost);
  void AddOneResult(std::unique_ptr<TOneResult> Result);
  // Gives the node the heap key Key in the current branch (and the loss −Key); false when the node
  // has no entry there.
  bool AdjustNodeLost(TResultTree* Node, double Key);
  // The node's entry in the current branch's heap; null when none.
  TTarjanNode* CurrBranchEntry(const TResultTree* Node) const;
  // Lowers the key of the node's entry in the current branch to Key, leaving FLost alone; false
  // (nothing changed) when the node has no entry there or Key is above its key.
  bool DecreaseNodeKey(TResultTree* Node, double Key);

  // --- Queries ---
  void ResetRight(TNestPlate* Plate);
  std::int32_t IsPlaceAvoidNode(TNestPartShape* Shape, TNestPlate* Plate, const TVPoint2DList& Transes,
                                double Angle) const;
  std::int32_t IsPlaceSimilarNode(TNestPartShape* Shape, TNestPlate* Plate, const TVPoint2DList& Transes,
                                  double Angle) const;
  TShuffleNode* GetShuffle(std::int32_t i) const;
  void SetShuffle(std::int32_t i, std::unique_ptr<TShuffleNode> Shuffle);
  TShuffleNode* GetCurrShuffle() const;
  bool NodeSwaped() const;
  TNestPartShape* SourcePart(std::int32_t i) const;
  TNestPlate* SourcePlate(std::int32_t i) const;
  // The leaf of the result that no later result beats; Best receives that result.
  TResultTree* ChooseBranchResult(const TNestPlates* Plates, TOneResult*& Best) const;
  std::int64_t GetNestSeconds() const;
  void IncTimeLimit(std::int32_t n) {
    if (n >= 1 && n < 10000) FTimeLimit += n;
  }
  void GetPartsLeftToLine(std::int32_t i, const TNestPlate* Plate, double X, TNestedParts& Parts) const;
  std::int32_t ResultCount() const { return static_cast<std::int32_t>(FResults.size()); }
  TOneResult* Result(std::int32_t i) const;
  // The heap of the current branch; null when none.
  TNodeHeap* CurrHeap() const { return FCurrHeap; }

  // --- Bounds of the search memory (see the header comment) ---
  // Nodes plus placed parts of the tree, the root not counted: as the last trim left it plus what
  // was registered since.
  std::int64_t TreeWeight() const { return FTreeWeight; }
  // The tree has grown enough since the last trim for another to pay.
  bool TrimDue() const { return FTreeWeight >= FTrimAt; }
  // Frees every node that no later read can reach; KeepNodes (with their paths) and the paths of
  // the results KeepResults are what the callers still name. BeforeFree, when given, sees each
  // node just before it goes. Answers the number of nodes freed.
  std::int64_t TrimTree(const std::vector<const TBasicNode*>& KeepNodes, const std::vector<std::int32_t>& KeepResults,
                        const std::function<void(TBasicNode&)>& BeforeFree = nullptr);
  // Hands the tree with the heaps, the results and the shuffles over, lets the branch starts and
  // records go and starts again from an empty root (as after construction; the budget and the
  // counters stay), so that the tree can be freed later, apart from the job that made it.
  std::unique_ptr<TResultRelease> Release();

  // --- Branch choice and finders ---
  TResultTree* ChooseBranchNode();
  TResultTree* LeafNode(std::int32_t i) const;
  TResultTree* BranchNode(std::int32_t i, std::int32_t n) const;
  TResultTree* BranchNode(std::int32_t i, const TNestPartShape* Part, bool NearestRoot) const;
  std::int64_t BranchFirstNestId(std::int32_t i, const TNestPartShape* Shape) const;
  std::int64_t BranchFirstNestId(std::int32_t i, const TNestPartShapes& Shapes) const;
  TResultTree* BranchFirstNestNode(std::int32_t i, const TNestPartShapes& Shapes) const;
  TResultTree* BranchFirstMirrorPartNode(std::int32_t i, TGroupClusterDict* Groups) const;
  // The count form.
  TResultTree* BranchPlateNode(std::int32_t i, std::int32_t n) const;
  // The plate-id form (a separate name: plate ids and counts are both integers).
  TResultTree* BranchPlateNodeById(std::int32_t i, std::int64_t PlateId) const;
  TResultTree* BranchPlateLastNode(std::int32_t i, const TNestPlate* Plate) const;
  TResultTree* BranchLastPlateStartNode(std::int32_t i) const;
  TResultTree* BranchShapeNode(std::int32_t i, std::int32_t Mode) const;
  TResultTree* BranchArrayNode(std::int32_t i, std::int32_t Mode) const;
  TResultTree* CurrPlateNode() const;
  static double PlateUsageRate(const TResultTree* Node);
  std::int32_t MaxNestedCountAfter(const TResultTree* Node, bool OnlyShape) const;
  std::int64_t FindLayout1(std::int32_t i, TGroupClusterDict* Groups) const;
  std::int64_t FindLayout3(std::int32_t i) const;
  std::int64_t FindLayoutAndShape(std::int32_t i, TNestPartShape*& Shape, const TNestPartShapes& Shapes) const;
  std::int64_t FindLayoutAndShape(std::int32_t i, TNestPartShape*& Shape) const;
  static bool FinaleIsLayout1(const TResultTree* Node);
  static bool FinaleIsLayout2(const TResultTree* Node, std::int32_t n);
  TResultTree* GetSpecialNodeA(std::int32_t i) const;
  TResultTree* GetSpecialNodeB(std::int32_t i) const;

  // --- State ---
  TResultTree* FRoot;  // owned with the whole tree
  double FRight = 0.0;
  TSearchNodeHeaps FNodeHeaps;
  TResultTreeList FBranchNodes;
  TNewBranchInfoList FNewBranchInfos;
  bool FCheckAvoid = false;
  bool FIncreased = false;
  std::int32_t FTimeLimit;
  std::int32_t FOptCounter = 0;
  std::int32_t FIniIter;
  TResultTree* FCurrNode;
  TShuffleNodes FShuffleNodes;
  std::int32_t FUseShuffle = -1;
  std::vector<std::unique_ptr<TOneResult>> FResults;
  // The bounds: at most FMaxHeaps branch heaps, which hold (TNodeHeap::HeldWeight, HeldBytes:
  // the nodes of their results' paths, with their placed parts) at most FMaxHeapWeight nodes and
  // parts and at most FMaxHeapBytes bytes; the lowest-ranked heaps go first, but FMinHeaps always
  // stay. The bytes are what bound the memory; the count only bounds the list itself, far above
  // what the branch choice walks. A heap over a large job keeps about a megabyte (its result's
  // path of a few thousand nodes and parts), and a run on one processor adds a result every
  // half minute or so: the byte bound keeps the heaps of the fifteen or so best such results, so
  // the memory levels off within the first minutes of a long run. FMinHeaps stays below what the
  // byte bound lets a large job keep, so that it is the bytes that decide there; a small job
  // (paths of a few hundred kilobytes or less) keeps many more heaps, which its branch choice
  // needs (a tighter byte bound narrows it and costs small jobs density). The branch choice
  // walks down from the best heap one heap per eleven branches.
  static constexpr std::int32_t DefaultMaxHeaps = 8192;
  static constexpr std::int64_t DefaultMaxHeapWeight = 262144;
  static constexpr std::int64_t DefaultMaxHeapBytes = 16LL << 20;
  static constexpr std::int32_t DefaultMinHeaps = 4;
  std::int32_t FMaxHeaps = DefaultMaxHeaps;
  std::int64_t FMaxHeapWeight = DefaultMaxHeapWeight;
  std::int64_t FMaxHeapBytes = DefaultMaxHeapBytes;
  std::int32_t FMinHeaps = DefaultMinHeaps;
  // A trim is due once the tree has grown by an eighth of what the last one kept, and by at
  // least FTrimStep nodes and parts.
  static constexpr std::int64_t DefaultTrimStep = 16384;
  std::int64_t FTrimStep = DefaultTrimStep;
  // The branch records ChooseBranchNode reads: the last ones only.
  static constexpr std::size_t KeptBranchInfos = 12;

 private:
  // Frees heap k (and forgets it as the current branch's heap).
  void DeleteHeap(std::int32_t k);
  // Result i's leaf; ENestError "Index Out of Range in [<Operation>]" outside the results.
  TResultTree* CheckedLeaf(std::int32_t i, const char* Operation) const;

  // Drops the lowest-ranked heaps beyond the bounds.
  void BoundHeaps();

  TNodeHeap* FCurrHeap = nullptr;  // one of FNodeHeaps, or null
  std::int64_t FTreeWeight = 0;
  std::int64_t FTrimAt = 0;
  std::uint32_t FTrimMark = 0;
};

}  // namespace quorvan
