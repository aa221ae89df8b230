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
//   groups it is given and its own group clusters (_selfGroup).
// - The result manager's iteration budget is OptimizeCount, or 0 when UseOptimizer is off and
//   OptimizeCount is below 3.
// - RegisterOneResult files a result only when the manager's current node is not the root: an
//   iteration that placed nothing registers nothing.
// - Repeating a plate layout, restoring result paths, the common-edge records of later
//   iterations and the budget of large jobs come with the result keeping; until then
//   TryCopyResult answers false (the plate is nested normally) and AdjustIterNest leaves the
//   budget as it is and answers 0.
// - Used on the job driver's thread only; nothing locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "jobmodel/GroupCluster.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/NestedPart.h"
#include "strategy/AreaEnlighten.h"
#include "strategy/ResultManager.h"

namespace quorvan {

class TBasicNode;
class TNestDocument;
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
  // Whether PlateIdx was moved past plates that repeat the previous layout. Waits for the result
  // keeping: false, PlateIdx unchanged.
  bool TryCopyResult(TUtilStrategy& Strategy, std::int32_t& PlateIdx);
  // Lowers the manager's budget for large jobs and answers the current plate's empty share.
  // Waits for the result keeping: the budget stays, the answer is 0.
  double AdjustIterNest(std::int32_t n);

  TNestDocument* const FNestDocument;  // borrowed
  std::unique_ptr<TAreaEnlighten> FAreaEnlighten;
  TGroupClusterDict* FPartGroupDict;  // the given clusters (borrowed) or FOwnGroups
  std::unique_ptr<TResultManager> FResultManager;
  TDictionary<TBasicNode*, std::int32_t> FNodeCopyInfo;
  std::vector<std::unique_ptr<TPlateCoedgeInfoDict>> FCoedgeIterInfo;
  std::unique_ptr<TPlateCoedgeInfoDict> FContinueCoedge;
  TNestedParts* FContinueParts = nullptr;  // borrowed; set by the job driver
  bool FCanCoedge;
  bool _selfGroup;

 private:
  std::unique_ptr<TGroupClusterDict> FOwnGroups;
};

}  // namespace quorvan
