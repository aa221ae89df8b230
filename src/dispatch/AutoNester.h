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
//   that worker, before it lets the worker go; a constructor that fails part-way (a stop inside
//   the strategy's set-up) does the same before the error passes on.
// - Before anything else the nester starts the analysis of the task's shapes
//   (jobmodel/parts/ShapeAnalysis.h) on Max(Min(cores, 7), 1) threads and waits for it at most
//   AnalysisWaitMs of the process clock: a task analysed by then sets up as it would one shape
//   after another; otherwise the shapes still under analysis answer the provisional class 1 until
//   their analysis ends, so that placing begins. A stop announced for a given time
//   (TAutoNestDispatcher::FStopDueMs) shortens the wait to a quarter of the time left
//   (AnalysisWaitFor). The first fit then places the shapes classified so far first
//   (TUtilStrategy::DeferredShapesLast). The analysis stops with the job's stop
//   (TAutoNestDispatcher::FStop, NfpTerminated); the nester joins it last when it lets its parts
//   go. TShapeAnalysis::Ahead off (tests) leaves the analysis to the set-up's own calls.
// - The iteration budget, the rectangle-worker schedule and the mode tests are in
//   AutoNesterSchedule.cpp. Each nester keeps its own schedule of worker collections
//   (FRectSchedule, defaults at construction) and reaches the workers through RectWorkers().
// - BranchesNest runs the improvement cycles after the first fit; each cycle's iteration goes
//   through RunIteration (the strategy driver's DoAutoNest), which a test double may replace. An
//   exception out of an iteration ends the cycles and reaches the caller; the cycle's lists are
//   freed on every way out.
// - The common-edge groups of the preset placements reach the add strategy as its continue
//   dictionary (PresetCoedgeGroups), so a continued job keeps its shared cuts.
// - While the host keeps whole results (TNestShowInfo::FKeepResult), the first fit hands its
//   layout over as it grows (KeepLayoutSoFar after its registrations) and then its finished
//   result. The layout under way carries Completed false. Its first registration hands over at
//   once; after a hand-over that took d the next waits until 19 d have passed (a twentieth of the
//   time goes to hand-overs), d read in microseconds on the system clock (milliseconds on a
//   clock a test installed, where a still clock hands over at every registration). The branch
//   cycles hand over each new best, and so does ChooseBestResult. In a later pass each hand-over
//   is made only when its layout ranks above the earlier pass's answer (FLastBestResult, none in
//   the first pass; complete or not), so a later and worse pass leaves the earlier whole layout
//   in the mailbox. A stop that the job cannot see at once (a step that cannot be cut)
//   thus leaves the best layout reached there.
// - Search memory: between cycles the tree keeps only what a later cycle can read
//   (TrimResultTree); the manager bounds its branch heaps itself.
// - Result generation: a limited repeat count is at least 1, so a plate result never carries
//   Amount 0 and the plate walk always advances; copies the master cannot supply go to its
//   slaves. A part result also carries whether its placed shape is a mirror copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "containers/Dictionary.h"
#include "dispatch/RectBlockSchedule.h"
#include "blocknest/SharedRecords.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestResult.h"
#include "jobmodel/parts/PartShapes.h"

namespace quorvan {

class TAddStrategy;
class TBranchCycles;
class TGroupClusterDict;
class THoleFillingThread;
class TShapeAnalysis;
class TNestDocument;
class TNestedPart;
class TNestedParts;
class TNestedPartParamList;
class TNestPlate;
class TNestingTaskInfo;
class TPlateCoedgeInfoDict;
class TNestPartShape;
class TOneResult;
class TNestPlates;
class TResultManager;
class TResultTree;
class TUtilStrategy;

// Setting of the strategy driver: a non-zero mode forces the result of that rect-array mode.
extern std::atomic<std::uint8_t> ForceRectMode;
// Setting of the strategy driver: the cycle from which key-part strip cycles run (2 by default).
extern std::atomic<std::int32_t> Selection5Start;

// The common-edge groups of the preset placements as groups of their placed parts (Nested holds
// the placed part of each preset record at the record's position), per plate index of a group's
// first member; groups of one member are left out. None without CanCoedge, without presets or
// without groups among them. A member record without placed part is left out of its group.
std::unique_ptr<TPlateCoedgeInfoDict> PresetCoedgeGroups(const TNsParam& Param, const TNestedPartParamList* Presets,
                                                         const TNestedParts* Nested);

class TAutoNester {
 public:
  using TAmountDict = TDictionary<TNestPartShape*, std::int32_t>;
  // How long the set-up waits for the shape analysis before placing may begin.
  static constexpr std::int64_t AnalysisWaitMs = 1000;
  // The wait at NowMs: AnalysisWaitMs, and at most a quarter of the time left until a stop that
  // is due at DueMs (TAutoNestDispatcher::FStopDueMs; 0: none), so that a short job keeps the
  // rest of its time for placing; 0 when the stop is due already.
  static std::int64_t AnalysisWaitFor(std::int64_t NowMs, std::int64_t DueMs);

  TAutoNester(TNestDocument* ANestDoc, const TNestingTaskInfo* nestingTask, TGroupClusterDict* groupers,
              TNestedParts* nested, const TNestPartShapes* InitialParts);
  virtual ~TAutoNester();
  TAutoNester(const TAutoNester&) = delete;
  TAutoNester& operator=(const TAutoNester&) = delete;

  void FirstFitNest();
  // The single-kind tuning that opens the first iteration (one part shape, no presets).
  void TuneSingleKind();
  // The branch cycles: each picks a node of the result tree, re-places its partial layout and
  // lets the strategy finish it under the cycle's heuristics, until the stop flag, the budget or
  // the time rules end the loop.
  void BranchesNest();
  // One iteration of a cycle from the start plate: the strategy driver's DoAutoNest.
  virtual TAutoNestResultStatus RunIteration(std::int32_t StartIdx);

  // Iteration budget and rect-block schedule (AutoNesterSchedule.cpp).
  // The further cycles once the first budget is spent; appends the heuristics the cycles play.
  virtual std::int32_t IncreaseIterations(TUtilStrategy& S, THeuristicsList& List);
  // Collects the rectangle workers due at this cycle; the code of the rect-array mode to try
  // next (RectCodeMode), -1 when nothing was collected.
  virtual std::int32_t PrepareRectBlocks();
  // Whether the next cycle may apply the rect-array mode (may raise the budget).
  virtual bool CanNestUseRectMode(std::uint8_t Mode);
  // The restart node of a schedule entry, written to Node on success.
  virtual bool TryUseHeurNode(const TMetaHeuristics& H, TResultTree*& Node);
  // Whether the pass should stop early to try the other direction.
  virtual bool NeedTryAnotherDir();
  // The rect-array mode for a code of PrepareRectBlocks: 0-8 give code + 20, 9 gives 32, 10 33,
  // 11 36, 12 39, 17, 18, 27 and 28 code + 40, 34 and 35 themselves; 0 for any other code.
  static std::uint8_t RectCodeMode(std::int32_t Code);
  // Moves every collection cycle of the rectangle workers n cycles later.
  void DelayRectThreads(std::int32_t n) { FRectSchedule.Delay(n); }
  // Whether the jigsaw heuristic suits the job (a best result exists).
  bool CanUseJigsawStrategy();
  // Whether a long rectangular kind directly follows a kind of another shape class.
  bool NeedAdjustRectOrder();
  // No selection code is taken over by the job.
  bool NestUseSelection(std::uint8_t /*Code*/) const { return false; }
  // The job's access to the strategy's rectangle workers; a test may replace it.
  TRectWorkerAccess& RectWorkers();
  void SetRectWorkers(std::unique_ptr<TRectWorkerAccess> Workers) { FRectWorkers = std::move(Workers); }
  bool UpdateCurrentBest();
  bool UpdateBestShowInfo();
  // Hands the current best layout (placed on FPlates) whole to the mailbox (KeepResult).
  void KeepWholeResult();
  // Hands the layout on FPlates so far (the result tree's current node, one iteration under way)
  // whole to the mailbox, unless an earlier pass's result is better. Called after registrations
  // of the first iteration; skipped until 19 times the last hand-over's time has passed since it
  // ended (on the process clock), so handing over takes at most a twentieth of the pass. Its
  // failures are logged, never raised. Virtual for test doubles.
  virtual void KeepLayoutSoFar();
  void ChooseBestResult();
  void SetResultStatus(TNestResult& AResult) const;
  bool HasNestTime() const;
  void SetStopTimeLimit(std::uint32_t Seconds) { FStopTimeLimit = Seconds < 10001 ? Seconds : 10; }

  // Clears AResult's plate results and fills them from the plates; the last plate index used.
  std::int32_t GenerateNestResult(const TNestPlates& Plates, TNestResult& AResult, std::int32_t Index);
  // The same for a result's figures that the manager need not hold (a layout under way).
  std::int32_t GenerateNestResult(const TNestPlates& Plates, TNestResult& AResult, const TOneResult& Chosen);
  std::unique_ptr<TNestedPlateResult> GetPlateResult(std::int32_t PlateIdx, std::int32_t Copies,
                                                     std::int32_t SourceIdx, TAmountDict* Amounts);
  std::unique_ptr<TNestedPlateResult> GetPlateResult(std::int32_t PlateIdx, std::int32_t Copies) {
    return GetPlateResult(PlateIdx, Copies, -1, nullptr);
  }
  // The limited repeat count of a repeating plate with master parts (at least 1).
  static std::int32_t LimitedRepeatCount(const TNestedParts& Placed, std::int32_t Copies, const TAmountDict& Amounts);

  // Between two cycles, once the result tree has grown enough since the last time: frees the
  // tree's nodes that no later cycle can read (TAddStrategy::TrimResults). What stays: the
  // manager's own (its heaps within their bounds, the results it ranks them by, its shuffles and
  // last branch records) and what the job names: the best and second-best results, the result
  // of the last iteration, the strategy's good options, back-trace records and shuffle node, and
  // the nodes of the cycles' schedule (none when null). Answers the number of nodes freed.
  std::int64_t TrimResultTree(const THeuristicsList* Schedule);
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
  // Length of the heuristic schedule that the branch cycles played from (0 until they grew the
  // budget); a figure for benchmarks.
  std::int32_t FScheduleLength = 0;
  std::int32_t FLastPlate = -1;
  const TNestingTaskInfo* FNestingTask;  // borrowed
  TNsParam FNestParam;
  const TNestPlates* FPlates;               // borrowed
  const TNestPartShapes* FInitialParts;     // borrowed
  TGroupClusterDict* FGroupers;             // borrowed
  TAutoNestResultStatus FResultStatus;
  std::uint32_t FStopTimeLimit = 1500;
  // The collection cycles of the rectangle workers, this job's own.
  TRectThreadSchedule FRectSchedule;

 private:
  friend class TBranchCycles;
  // Frees the strategies, then joins, unregisters and frees the hole-filling worker (the
  // destructor, and a constructor that fails part-way).
  void ReleaseParts();
  std::shared_ptr<TNestedPartResult> MakePartResult(TNestedPart* Q, TNestPlate* Plate, std::int32_t Amount,
                                                    TAmountDict* Amounts);

  // The best result; none when FCurrentBest is not one of the manager's results.
  const TOneResult* CurrentBestResult() const;

  std::unique_ptr<TNestResult> FBestResult;
  // Time (microseconds of the hand-over clock) before which KeepLayoutSoFar hands nothing over.
  std::int64_t FNextKeepUs = 0;
  std::unique_ptr<TRectWorkerAccess> FRectWorkers;
  std::unique_ptr<TAddStrategy> FAddStrategy;
  std::unique_ptr<TUtilStrategy> FNestStrategy;
  std::shared_ptr<THoleFillingThread> FHoleFillingThread;  // none unless wanted
  std::unique_ptr<TShapeAnalysis> FShapeAnalysis;          // none without task parts
};

}  // namespace quorvan
