// The add strategy: what outlives one nesting iteration of a pass. It owns the result manager
// with the tree of partial results, the area estimator, the group clusters when none are given,
// the copy counts by which one plate layout stands for several identical plates, and the
// common-edge groups of every iteration. The strategy driver registers each finished iteration
// here (RegisterOneResult) and asks, at each plate, whether the plate may repeat the layout of the
// plate before it (TryCopyResult).
//
// Contract of the unit:
// - One instance per pass, created by the job driver before the strategy driver and freed after
//   it. It borrows the document and, when given, the group clusters; it owns the estimator, the
//   result manager, the copy dictionary, the common-edge records, the continued common-edge
//   groups it is given, its own group clusters (_selfGroup) and the groups the strategy hands
//   over for the tree's sake (FKeptGroups, freed after the result manager).
// - The result manager's iteration budget is OptimizeCount, or 0 when UseOptimizer is off and
//   OptimizeCount is below 3.
// - RegisterOneResult files a result only when the manager's current node is not the root: an
//   iteration that placed nothing registers nothing.
// - Copy counts live in two places that agree: the document's per-plate copy counter (what the
//   plates stand for now) and FNodeCopyInfo (what a node's layout stood for when it was made).
//   ClearResults and PlaceNestedResults keep them in step.
// - Common-edge records: FCoedgeIterInfo[i] is the record of iteration i (null once TrimResults
//   let it go: read as an empty one). CurrCoedgeInfo appends empty records up to the iteration
//   asked for, so the list is never indexed past its end; a record of an iteration that
//   GetCoedgeIterInfo would copy from must be an earlier one (assertion otherwise).
// - TryCopyResult repeats a layout only onto plates of ratio 1 that follow without a gap. Its
//   block path places blocks through the strategy (PlaceRegisterBlock); a failed block placement
//   answers false. A copy count that would skip past the last plate is the assertion "Trace Back
//   Error!". It works on the strategy driver, so it is defined with the driver
//   (strategy/AddStrategyCopy.cpp): nothing in this folder includes the driver's.
// - TrimResults frees the tree's unreachable nodes between iterations; a freed node's copy count
//   goes with it (a later node at the same address never finds it).
// - AdjustIterNest only ever lowers the budget. Without a current plate (or with no available
//   area) the empty share is 1.
// - Used on the job driver's thread only; nothing locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestedPart.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"

namespace quorvan {

class TBasicNode;
class TNestDocument;
class TNestPartShape;
class TNestPlate;
class TNestPlates;
class TResultTree;
class TUtilStrategy;

class TAddStrategy {
 public:
  // Groups may be null (then the holder makes and owns its own clusters); ContinueCoedge may be
  // null.
  TAddStrategy(TNestDocument* NestDocument, const TNsParam& Param, std::unique_ptr<TPlateCoedgeInfoDict> ContinueCoedge,
               TGroupClusterDict* Groups);
  ~TAddStrategy();
  TAddStrategy(const TAddStrategy&) = delete;
  TAddStrategy& operator=(const TAddStrategy&) = delete;

  // Registers the layout of the manager's current node as one result (see the header comment).
  void RegisterOneResult(bool Completed, TResultTree* Head, std::int32_t MainHeuristics);
  // --- Result keeping across iterations ---
  // Whether PlateIdx was moved past plates that repeat the previous layout.
  bool TryCopyResult(TUtilStrategy& Strategy, std::int32_t& PlateIdx);
  // Lowers the manager's budget for large jobs and answers the current plate's empty share.
  double AdjustIterNest(std::int32_t n);
  // Empties the plates of their new parts, giving amounts and copies back.
  void ClearResults(const TNestPlates& Plates);
  // Plate stands for n more copies: the document's count, the shapes' amounts and Count move on.
  void AddResultCopy(TNestPlate* Plate, std::int32_t n, std::int32_t& Count);
  void RecordCopyNumber(TNestPlate* Plate, std::int32_t n);
  // Records node → n unless the node has an entry already.
  void AttachCopyInfo(TBasicNode* Node, std::int32_t n);
  std::int32_t GetNodeCopyCount(const TBasicNode* Node) const;
  std::int32_t ContinuousCopyCount(const TNestPartShape* Block, bool FromCurrent) const;
  // A new list of copies of the groups recorded for the plate in the iteration's record.
  std::unique_ptr<TGroupList<TGroup<TNestedPart*>>> GetCoedgeGroups(std::int32_t Iteration,
                                                                    std::int32_t PlateIndex) const;
  // Appends the common-edge record of the next iteration.
  void GetCoedgeIterInfo(std::int32_t PlateIndex, std::int32_t Iteration, const TNestedParts& Parts);
  // Puts the path of Node back onto the plates; the number of parts placed, copies included.
  std::int32_t PlaceNestedResults(TResultTree* Node, const TNestPlates& Plates, bool NoCoedge);
  // The common-edge groups of the plate in the iteration's record (both made when missing).
  TPlateCoedgeInfo* CurrCoedgeInfo(std::int32_t Iteration, std::int32_t PlateIndex);
  // Frees what no later read of the tree can reach (TResultManager::TrimTree with the nodes and
  // results the callers name) and keeps the records keyed by nodes in step: the copy counts of
  // freed nodes go, the common-edge records of iterations that kept no node go (null: read as
  // empty), and the records that stay no longer list freed placed parts. Answers the number of
  // nodes freed.
  std::int64_t TrimResults(const std::vector<const TBasicNode*>& KeepNodes, const std::vector<std::int32_t>& KeepResults);

  TNestDocument* const FNestDocument;  // borrowed
  std::unique_ptr<TAreaEnlighten> FAreaEnlighten;
  TGroupClusterDict* FPartGroupDict;  // the given clusters (borrowed) or FOwnGroups
  std::unique_ptr<TResultManager> FResultManager;
  TDictionary<TBasicNode*, std::int32_t> FNodeCopyInfo;
  std::vector<std::unique_ptr<TPlateCoedgeInfoDict>> FCoedgeIterInfo;
  std::unique_ptr<TPlateCoedgeInfoDict> FContinueCoedge;
  TNestedParts* FContinueParts = nullptr;  // borrowed; set by the job driver
  // Groups the strategy let go while decisions of the tree may still name them (a replaced option
  // group); freed after the result manager.
  std::vector<std::unique_ptr<TNestPartGroup>> FKeptGroups;
  bool FCanCoedge;
  bool _selfGroup;

 private:
  std::unique_ptr<TGroupClusterDict> FOwnGroups;
};

}  // namespace quorvan
