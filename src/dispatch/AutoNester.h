// The automatic nester job of one nesting pass: the first-fit iteration, the branch cycles, the
// choice of the best complete result and its turning into the host's TNestResult.
//
// Contract of the unit:
// - One nester per pass, made by the pass once plates, part shapes and groups are ready. It
//   borrows the document, the task, the group clusters, the preset placed parts and the initial
//   part list; it owns the two strategies. FBestResult is made empty at construction and handed
//   to the pass with TakeBestResult.
// - Everything runs on the pass's thread. The stop flags it reads are process-wide atomics.
// - The nester makes and starts the hole-filling worker when StrategyLevel > 0, OptimizeCount > 6
//   and the common-edge mode is -1 or 2, registers it (or none) with THoleFillingThread at every
//   construction, and at the end waits for it and clears the registry, only while it still names
//   that worker, before it lets the worker go.
// - Seams: BranchesNest returns at once, as it does for OptimizeCount below 2; no
//   rectangle-worker schedule is kept yet.
// - The common-edge groups of the preset placements reach the add strategy as its continue
//   dictionary (PresetCoedgeGroups), so a continued job keeps its shared cuts.
// - Result generation: a limited repeat count is at least 1, so a plate result never carries
//   Amount 0 and the plate walk always advances; copies the master cannot supply go to its
//   slaves. A part result also carries whether its placed shape is a mirror copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "containers/Dictionary.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/NestResult.h"
#include "jobmodel/PartShapes.h"

namespace quorvan {

class TAddStrategy;
class TGroupClusterDict;
class THoleFillingThread;
class TNestDocument;
class TNestedPart;
class TNestedParts;
class TNestedPartParamList;
class TNestPlate;
class TNestingTaskInfo;
class TPlateCoedgeInfoDict;
class TNestPartShape;
class TNestPlates;
class TResultManager;
class TUtilStrategy;

// Setting of the strategy driver: a non-zero mode forces the result of that rect-array mode.
extern std::atomic<std::uint8_t> ForceRectMode;

// The common-edge groups of the preset placements as groups of their placed parts (Nested holds
// the placed part of each preset record at the record's position), per plate index of a group's
// first member; groups of one member are left out. None without CanCoedge, without presets or
// without groups among them. A member record without placed part is left out of its group.
std::unique_ptr<TPlateCoedgeInfoDict> PresetCoedgeGroups(const TNsParam& Param, const TNestedPartParamList* Presets,
                                                         const TNestedParts* Nested);

class TAutoNester {
 public:
  using TAmountDict = TDictionary<TNestPartShape*, std::int32_t>;

  TAutoNester(TNestDocument* ANestDoc, const TNestingTaskInfo* nestingTask, TGroupClusterDict* groupers,
              TNestedParts* nested, const TNestPartShapes* InitialParts);
  ~TAutoNester();
  TAutoNester(const TAutoNester&) = delete;
  TAutoNester& operator=(const TAutoNester&) = delete;

  void FirstFitNest();
  // The single-kind tuning that opens the first iteration (one part shape, no presets).
  void TuneSingleKind();
  // The branch cycles; returns at once for now.
  void BranchesNest();
  bool UpdateCurrentBest();
  bool UpdateBestShowInfo();
  void ChooseBestResult();
  void SetResultStatus(TNestResult& AResult) const;
  bool HasNestTime() const;
  void SetStopTimeLimit(std::uint32_t Seconds) { FStopTimeLimit = Seconds < 10001 ? Seconds : 10; }

  // Clears AResult's plate results and fills them from the plates; the last plate index used.
  std::int32_t GenerateNestResult(const TNestPlates& Plates, TNestResult& AResult, std::int32_t Index);
  std::unique_ptr<TNestedPlateResult> GetPlateResult(std::int32_t PlateIdx, std::int32_t Copies,
                                                     std::int32_t SourceIdx, TAmountDict* Amounts);
  std::unique_ptr<TNestedPlateResult> GetPlateResult(std::int32_t PlateIdx, std::int32_t Copies) {
    return GetPlateResult(PlateIdx, Copies, -1, nullptr);
  }
  // The limited repeat count of a repeating plate with master parts (at least 1).
  static std::int32_t LimitedRepeatCount(const TNestedParts& Placed, std::int32_t Copies, const TAmountDict& Amounts);

  TResultManager* GetNestManager() const;
  TUtilStrategy* Strategy() const { return FNestStrategy.get(); }
  std::unique_ptr<TNestResult> TakeBestResult() { return std::move(FBestResult); }
  TNestResult* BestResult() const { return FBestResult.get(); }

  // The final result of the previous pass of the same job (borrowed), or none.
  static std::atomic<TNestResult*> FLastBestResult;
  // Test switch: non-zero skips the branch cycles and the second direction.
  static std::atomic<std::int32_t> NestAlgTest;

  TNestDocument* FNestDoc;  // borrowed
  std::int32_t FCurrentBest = -1;
  std::int32_t FSecondBest = -1;
  std::int32_t FUpdateTimes = 0;
  bool FPlace3Updated = false;
  std::int64_t FIterTime = 0;
  std::int32_t FLastPlate = -1;
  const TNestingTaskInfo* FNestingTask;  // borrowed
  TNsParam FNestParam;
  const TNestPlates* FPlates;               // borrowed
  const TNestPartShapes* FInitialParts;     // borrowed
  TGroupClusterDict* FGroupers;             // borrowed
  TAutoNestResultStatus FResultStatus;
  std::uint32_t FStopTimeLimit = 1500;

 private:
  std::shared_ptr<TNestedPartResult> MakePartResult(TNestedPart* Q, TNestPlate* Plate, std::int32_t Amount,
                                                    TAmountDict* Amounts);

  std::unique_ptr<TNestResult> FBestResult;
  std::unique_ptr<TAddStrategy> FAddStrategy;
  std::unique_ptr<TUtilStrategy> FNestStrategy;
  std::shared_ptr<THoleFillingThread> FHoleFillingThread;  // none unless wanted
};

}  // namespace quorvan
