// The automatic nesting dispatcher: the class a host creates (through AutoNesterExe) to run a
// whole automatic nesting job, the nesting pass it runs once or twice, and the stop machinery.
//
// Entry points for a host:
// - AutoNesterExe() makes a new dispatcher; Nest(engine, spaces, parts, presets or null, params)
//   runs the job on the caller's thread and returns a new result the caller owns.
// - RunAutoNest(engine, parts, spaces, params, presets, progress) is the same as one call (the
//   command-line host's entry point), with the progress callback (text, maximum, position) set
//   when given, and the figures of the branch cycles handed back when asked for. The engine must
//   not be in automatic mode already. Asked for, it also hands over the job's result trees
//   (TNestLeftovers) instead of freeing them, so that the caller can write the result first.
// - AppSys().CallProc("TurvelNestStop") stops every running job of the process (a call while the
//   stop flag is already set does nothing); CustomStop and the NestTime limit do the same. The
//   stop flag is cleared once, at the start of a job (SetParam): a stop that comes while the job
//   sets up or between its passes still ends it (the pass then answers empty, with rsCustomStop).
//
// Contract of the unit:
// - Empty jobs return at once without touching the engine: no part amount at all gives rsNoParts,
//   parts but no spaces give rsNoPlates (both mark no result). RotStep 0 or below is refused
//   with ENestError "Error Input: RotStep must be above 0" before the engine is touched.
// - Everything from SetParam on is undone on every way out, exceptions included: the timer is
//   cancelled and joined, the document freed, the block and ILP state finalised, HighestNFPType
//   back to 3, and StopAutoNest is called exactly when StartAutoNest succeeded.
// - A preset whose PartIdx does not index the host parts, or whose PlateIdx does not index the
//   plates of the pass, raises ENestError "Preset %d: PartIdx out of range" ("PlateIdx").
// - The remote run (remote/CloudEngineNest.h) is made after the document, from the caller's own
//   parameters and presets; it runs beside the passes when it qualifies, may replace the best
//   result after them, and is freed first in the clean-up.
// - Before its job a pass builds its group clusters (TryAutoAssemble, AutoAssembly.cpp: the
//   caller's share and up to FCPUCores − 1 group workers, all joined before it returns, also on
//   an error), queues the NFPs of the first iteration for the engine's NFP threads (PreCalcNFP,
//   NFPPreCalc.cpp), publishes the dictionary as GlobalDict and adds the other groups. A
//   background pre-calculation (TryPreCalcNFP) walks its own copy of the shape list; Finalize and
//   the destructor wait for it before any shape is freed.
// - With UdfGroupFirst the pass forms the user-defined groups after the part shapes (their shapes
//   are neither simplified nor merged) and the cluster dictionary takes them after the assembly.
// - Plate recommendation (AutoRecommendation): the first pass asks the plate chooser (fixed sizes,
//   at least 2 plates) or the alterable-size chooser; the list is kept for the second pass, which
//   applies it to its own plates without choosing again. NestDemand 1 ends the pass with the
//   recommended spaces in the result and no plate results.
// - The processor count of the part-shape workers is the document's (PartWorkerRanges takes it as
//   an argument). A worker's exception is caught in the worker, every worker is joined, also when
//   the caller's range throws, and the first error is rethrown.
// - Stop flags are process-wide atomics; NestStop may run on any thread. NestStop also sets the
//   NFP layer's NfpTerminated, so that long NFP and region steps end at their next check; an
//   error that escapes a pass while the stop is set leaves the best result of an earlier pass as
//   the answer (with rsCustomStop), else it passes on. A stopped job's answer carries
//   rsCustomStop whichever pass made it (a stop in the second pass marks the first pass's answer
//   too when that one is kept).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmodel/parts/CalcPartsThread.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestResult.h"
#include "jobmodel/NestStrategy.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

class TAutoNester;
class TCloudEngineNest;
class TResultRelease;
class TDummyThread;
class TEventTimer;
class TGroupCluster;
class TGroupClusterDict;
class TNestDocument;
class TNestedPartParamList;
class TNestedParts;
class TNestingTaskInfo;
class TNestPlate;
class TNestPlates;

// What a finished job leaves to be freed: the result trees of its passes, whose placed parts the
// job's document has let go of. After a long run freeing them takes a while; a host that takes
// them (TakeLeftovers, RunAutoNest) frees them once its result is out.
struct TNestLeftovers {
  TNestLeftovers();
  ~TNestLeftovers();
  TNestLeftovers(const TNestLeftovers&) = delete;
  TNestLeftovers& operator=(const TNestLeftovers&) = delete;
  std::vector<std::unique_ptr<TResultRelease>> Trees;
};

class TAutoNestDispatcher : public TNestStrategy {
 public:
  TAutoNestDispatcher();
  ~TAutoNestDispatcher() override;

  std::unique_ptr<TNestResult> Nest(TNestEngine* Engine, const TINestSpaceList& Spaces, const TINestPartList& Parts,
                                    const TNestedPartParamList* Presets, const TNsParam& Params) override;
  void CustomStop(const void* Sender) override;
  // The result trees of the last Nest call (none when taken already); an earlier pass's trees
  // are freed when the next pass starts, those of the last pass are kept until taken or until
  // the dispatcher goes.
  std::unique_ptr<TNestLeftovers> TakeLeftovers() { return std::move(FLeftovers); }
  std::string GetStrategyDesc() override { return "TAutoNestDispatcher"; }
  // Adjusts FNestParam for the job and resets the class-level nester state.
  virtual void SetParam(std::int32_t PartCount);
  // The start line handed to the engine (values of FNestParam).
  std::string GetParamStr(std::int32_t PartCount, std::int32_t PlateCount) const;

  static void NestStop();
  static std::atomic<bool> FStop;
  // When a caller's time limit will stop the job (TurvelNestStop at that time, as the command-line
  // host's --seconds does): that time in milliseconds of the process clock (platform/rtl/Clock.h),
  // set by the caller before the job and cleared after it; 0 when none is announced. The set-up
  // of a pass bounds its wait for the shape analysis by it (TAutoNester::AnalysisWaitFor).
  static std::atomic<std::int64_t> FStopDueMs;

  // A further preparation step (no caller in the package): for fine angle steps (AngleStep below
  // 90) and a long optimisation (OptimizeCount above 6), the regular angle of every part shape
  // from First on that still has an amount and is not locked; stops after a shape once FStop is
  // set. Runs on the pass's thread while no worker uses the shapes.
  void CalcMABB(std::int32_t First);

  // --- Pure rules of the job, public for the tests ---
  // min(3, 360 div RotStep − 1), at least 0 (RotStep above 0).
  static std::int32_t RotationLimit(std::int32_t RotStep);
  // The index ranges of the part-shape workers, the caller's range last (possibly empty).
  static std::vector<TPartRange> PartWorkerRanges(std::int32_t n, std::int32_t Cores);

  // --- NFP pre-calculation ---
  // One request: shape Sub at SubRadian around shape Obj at ObjRadian.
  using TPreCalcRequest =
      std::function<void(TNestPartShape& Sub, double SubRadian, TNestPartShape& Obj, double ObjRadian)>;
  struct TPreCalcFigures {
    std::int32_t Count = 0;  // requests queued
    double Cost = 0.0;       // their summed outline weights
  };
  // Queues the part-to-part NFPs the first iteration of a pass is likely to need (shapes in
  // list order, largest first); nothing for AngleStep 180 or more or fewer than 10 shapes.
  // AvgPlateArea bounds the near window of lists below 35 shapes. Polls FStop in its second sweep.
  static TPreCalcFigures PreCalcNFPOf(const std::vector<TNestPartShape*>& Shapes, std::int32_t AngleStep,
                                      double AvgPlateArea, const TPreCalcRequest& Request);
  // The same on a new started thread for 60 shapes or more (returned; waiting for it ends the
  // work), else at once on the caller's thread (nullptr returned). The thread keeps the list.
  static std::unique_ptr<TDummyThread> StartPreCalcNFP(std::vector<TNestPartShape*> Shapes, std::int32_t AngleStep,
                                                       double AvgPlateArea, TPreCalcRequest Request);
  // Requests to the engine of the sub shape (PreCalcPartsNFP, not at the head of the queue);
  // a shape that is no engine part is passed over.
  static TPreCalcRequest EngineRequest(TNFPType NFPType);
  // The pass's pre-calculation on FParts, on the pass's thread.
  void PreCalcNFP();
  // The same in the background for 60 shapes or more (FPreCalcThread, which Finalize waits for).
  void TryPreCalcNFP();

  // --- Automatic assembly ---
  // One group worker as the assembly drives it: started when made, fed while it runs.
  class TAssemblyWorker {
   public:
    virtual ~TAssemblyWorker() = default;
    // Partners are borrowed until the worker is joined.
    virtual void QueueCalc(TNestPartShape* Shape, TNestPartShapes* Partners) = 0;
    // Shapes queued and not finished yet.
    virtual std::int32_t QueuedCount() const = 0;
    // No more shapes: the worker ends once its queue is done.
    virtual void StopQueue() = 0;
    // Waits for the worker; the error that ended it, null when none.
    virtual std::exception_ptr Join() = 0;
  };
  // What the assembly works on.
  struct TAssemblyJob {
    const TNestPartShapes* Shapes = nullptr;
    TNestPlates* Plates = nullptr;
    const TNsParam* Param = nullptr;
    TNestDocument* Doc = nullptr;
    double BiggestPlateArea = 0.0;
    std::int32_t Cores = 1;  // processors to use, the caller's thread included
  };
  // How it computes: the group calculation on the caller's thread (grouping filters applied),
  // new workers publishing into the dictionary, and the engine's self-pair requests (type 3).
  struct TAssemblyHooks {
    std::function<std::unique_ptr<TGroupCluster>(TNestPartShape* Shape, TNestPartShapes* Partners)> CalcGroups;
    std::function<std::unique_ptr<TAssemblyWorker>(TGroupClusterDict& Dict)> NewWorker;
    TPreCalcRequest SelfRequest;
  };
  // The cluster dictionary of a pass (never null). Without AutoGroup, or with AngleStep a
  // multiple of 360, it is empty. The caller's thread computes a leading share of the shapes of
  // a summed weight of at least 1.0 (one cluster each, empty for a shape failing the grouping
  // filters); the qualifying rest goes to at most Cores − 1 workers, balanced by weight. FStop
  // ends the queueing. Every worker is stopped and joined on every way out; an error of the
  // caller's share passes on, else the first worker error is raised after the join.
  static std::unique_ptr<TGroupClusterDict> AutoAssemble(const TAssemblyJob& Job, const TAssemblyHooks& Hooks);
  // The hooks of the group calculation proper (TGroupsCalcThread), requests through Request.
  static TAssemblyHooks GroupWorkerHooks(const TAssemblyJob& Job, TPreCalcRequest Request);
  // The array-best budget of a pass.
  static std::int32_t BestArrayBudget(std::int32_t OptimizeCount, std::int32_t StrategyLevel);
  // The work weight of a shape's group search.
  static double AssemblyWeight(TNestPartShape& Shape);
  // The pass's assembly on FParts with the document's processor count.
  std::unique_ptr<TGroupClusterDict> TryAutoAssemble();
  // The single-threaded form of the assembly (no caller in the package): every shape that has
  // copies and passes the shape filters gets a cluster built on the caller's thread, in order,
  // until FStop; empty without a plate, without AutoGroup or with AngleStep a multiple of 360.
  static std::unique_ptr<TGroupClusterDict> AutoAssemble32(const TAssemblyJob& Job);
  // Its own array-best budget.
  static std::int32_t BestArrayBudget32(std::int32_t OptimizeCount, std::int32_t StrategyLevel);
  // The same on FParts.
  std::unique_ptr<TGroupClusterDict> TryAutoAssemble32();
  // Quarter-turn pairs and strip specials of fine angle steps, and pruning of weak regular
  // groups; nothing for AngleStep 90 or more. Runs on the caller's thread after the assembly.
  static void TryAutoOtherGroup(const TNestPartShapes& Shapes, TNestPlates& Plates, TGroupClusterDict& Dict,
                                const TNsParam& Param);

  // State visible to tests.
  const TNsParam& NestParam() const { return FNestParam; }
  void SetNestParam(const TNsParam& P) { FNestParam = P; }
  bool HasTimer() const { return FNestTimer != nullptr; }
  const TNestPartShapes& PartShapes() const { return FParts; }
  // Test seam: when set, called once a pass's job ran (after ChooseBestResult, before its result
  // is taken), with the job.
  std::function<void(TAutoNester&)> FOnJobDone;
  // Test seam: when set, makes the pass's job in place of a plain TAutoNester (same arguments).
  using TNesterFactory = std::function<std::unique_ptr<TAutoNester>(
      TNestDocument*, const TNestingTaskInfo*, TGroupClusterDict*, TNestedParts*, const TNestPartShapes*)>;
  TNesterFactory FMakeNester;
  // Test seam: when set, the pass's NFP requests (the pre-calculation's and the assembly's self
  // pairs) come here instead of the engine.
  using TNFPRequestHook = std::function<void(TNestPartShape& Sub, double SubRadian, TNestPartShape& Obj,
                                             double ObjRadian, TNFPType NFPType)>;
  TNFPRequestHook FOnNFPRequest;

 private:
  // The assembly's view of the pass: FParts, FPlates, FNestParam, the document and its
  // processor count, the task's biggest plate area.
  TAssemblyJob PassAssemblyJob();
  std::unique_ptr<TNestResult> NestOnce(bool Second);
  void KeepBetterResult(std::unique_ptr<TNestResult> Candidate);
  void SetInitialInfo();
  void SetResultStatus(TNestResult& AResult);
  void Initialize();
  void Finalize();
  void GetAllParts(const TINestPartList& Parts, double Radian, bool Mirror);
  void BuildPlates();
  void PlacePresets();
  bool NeedSecondDirection(const TNestResult* Result);
  // First pass: the plate choosers' recommendation into FRecommendList (reset when not asked).
  void RecommendPlates();
  // Both passes: orders the plates by a non-empty recommendation and, with NestDemand above 0,
  // stores the recommended spaces in the result; true when the pass ends there (NestDemand 1).
  bool ApplyRecommendation(TNestResult& AResult, bool Second);
  void CleanUpJob(bool Started);
  TPreCalcRequest NFPRequest(TNFPType NFPType) const;
  void WaitPreCalcThread();

  TNestEngine* FNestEngine = nullptr;
  std::unique_ptr<TNestDocument> FNestDoc;
  TNestPartShapes FParts;
  TNestPartShapes FInitialParts;
  TOwnedNestParts FPartStore;      // owns every part shape of the pass (FInitialParts lists them)
  std::unique_ptr<TNestedParts> FNestedParts;
  TOwnedNestParts FNestedPartList;  // the part shapes of the preset placements
  std::unique_ptr<TNestPlates> FPlates;
  std::vector<std::unique_ptr<TNestPlate>> FPlateStore;
  std::vector<std::unique_ptr<TAutoNester>> FNesters;
  std::unique_ptr<TNestLeftovers> FLeftovers;  // the trees of the finished pass
  const TNestedPartParamList* FNestedParams = nullptr;
  std::unique_ptr<TNestedPartParamList> FOwnParams;
  TNsParam FNestParam;
  TAutoNestResultStatus FResultStatus;
  std::unique_ptr<TGroupClusterDict> FPartGroupDict;
  std::unique_ptr<TNestingTaskInfo> FAllNestingTask;
  std::unique_ptr<TEventTimer> FNestTimer;
  std::unique_ptr<TCloudEngineNest> FCloudNest;  // the remote run of the current Nest call
  TAutoNester* _nester = nullptr;
  std::unique_ptr<TDummyThread> FPreCalcThread;  // background NFP pre-calculation, when started

  // State of one Nest call.
  const TINestSpaceList* FSpaces = nullptr;
  const TINestPartList* FHostParts = nullptr;
  std::unique_ptr<TNestResult> FBest;
  bool FSecondDirection = false;
  std::unique_ptr<TNestSpaceList> FRecommendList;  // the first pass's plate recommendation
  bool FPassMirror = false;
  double FPassRadian = 0.0;
  double FSmallestPlateArea = 3.4028234663852886e38;
  std::int32_t FTotal = 0;
};

// Makes a new dispatcher (the class reference the host creates its strategy from).
std::unique_ptr<TNestStrategy> AutoNesterExe();

// Figures of a job's branch cycles, summed over its passes: the cycles run and the length of the
// heuristic schedule they played from.
struct TBranchCycleFigures {
  std::int32_t Cycles = 0;
  std::int32_t Schedule = 0;
};

// One whole job through a new dispatcher. Presets may be null; Figures, when given, receives the
// figures of the branch cycles; Leftovers, when given, the job's result trees to free later
// (else they are freed before the call returns).
std::unique_ptr<TNestResult> RunAutoNest(TNestEngine* Engine, const TINestPartList& Parts,
                                         const TINestSpaceList& Spaces, const TNsParam& Params,
                                         const TNestedPartParamList* Presets = nullptr,
                                         TAnProgressEvent OnProgress = nullptr,
                                         TBranchCycleFigures* Figures = nullptr,
                                         std::unique_ptr<TNestLeftovers>* Leftovers = nullptr);

// Registers "TurvelNestStop" with the application system (once per process; also done when the
// unit is loaded) and sets TAutoNester::NestAlgTest 0.
void InitializeAutoNestUnit();

}  // namespace quorvan
