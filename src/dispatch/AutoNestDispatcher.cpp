/*
 * Runs a nesting job on the caller's thread: Nest checks the input, adjusts the parameters, opens
 * the engine, runs one or two passes through NestOnce and returns the better answer. A pass builds
 * plates, preset placements and part shapes, reduces the shapes, assembles groups, lets a nester
 * place the parts and then tears its own data down. FParts and FPlates hold plain pointers while
 * FPartStore and FPlateStore own the objects, so the lists are emptied before the owners. Stops
 * arrive through process-wide atomic flags; SetParam clears the job's own flag once, Initialize
 * the worker flags for each pass. CleanUpJob ends the job on success and on error.
 */
#include "dispatch/AutoNestDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "blocknest/BlockNester.h"
#include "dispatch/AutoNester.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/results/BestResult.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "jobmodel/parts/ShapeListRoutines.h"
#include "jobmodel/results/TaskInfo.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/AlterablePlatesChooser.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiRectNestThread.h"
#include "multiplate/PlatesChooser.h"
#include "platform/appsys/AppSys.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/EventTimer.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"
#include "remote/CloudEngineNest.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

std::atomic<bool> TAutoNestDispatcher::FStop{false};
std::atomic<std::int64_t> TAutoNestDispatcher::FStopDueMs{0};

namespace {

void TurvelNestStop() {
  if (!TAutoNestDispatcher::FStop.load()) TAutoNestDispatcher::NestStop();
}

// Constructing this object at load time registers the stop procedure before a host has made a
// dispatcher.
struct TUnitInit {
  TUnitInit() { InitializeAutoNestUnit(); }
};
const TUnitInit UnitInit;

}  // namespace

void InitializeAutoNestUnit() {
  static std::once_flag once;
  // The dispatcher's constructor comes here too; running the body once keeps a NestAlgTest value
  // set later from being put back to 0 by the next dispatcher.
  std::call_once(once, [] {
    TAutoNester::NestAlgTest.store(0);
    AppSys().RegisterProc("TurvelNestStop", TAppSys::TProc(&TurvelNestStop));
  });
}

std::unique_ptr<TNestStrategy> AutoNesterExe() { return std::make_unique<TAutoNestDispatcher>(); }

// Wraps a single Nest call on a local dispatcher. Nest takes the spaces before the parts, the
// reverse of this function's order. If Nest throws, the caller's Leftovers pointer is left
// untouched.
std::unique_ptr<TNestResult> RunAutoNest(TNestEngine* Engine, const TINestPartList& Parts,
                                         const TINestSpaceList& Spaces, const TNsParam& Params,
                                         const TNestedPartParamList* Presets, TAnProgressEvent OnProgress,
                                         TBranchCycleFigures* Figures, std::unique_ptr<TNestLeftovers>* Leftovers) {
  TAutoNestDispatcher d;
  d.FOnProgress = std::move(OnProgress);
  // The hook runs once per pass whose nester finished, so the figures add up over two passes. They
  // are added to what the caller's struct already holds, and the struct must stay alive until Nest
  // returns.
  if (Figures != nullptr)
    d.FOnJobDone = [Figures](TAutoNester& n) {
      Figures->Cycles += n.GetNestManager()->FOptCounter;
      Figures->Schedule += n.FScheduleLength;
    };
  std::unique_ptr<TNestResult> result = d.Nest(Engine, Spaces, Parts, Presets, Params);
  // Must come before the dispatcher goes out of scope, because its destruction frees trees nobody
  // has taken.
  if (Leftovers != nullptr) *Leftovers = d.TakeLeftovers();
  return result;
}

// Constructor and destructor are defined here because the header only declares TResultRelease, and
// a unique_ptr needs the complete type to delete its object.
TNestLeftovers::TNestLeftovers() = default;
TNestLeftovers::~TNestLeftovers() = default;

TAutoNestDispatcher::TAutoNestDispatcher() { InitializeAutoNestUnit(); }

// Members are destroyed after this body, so waiting here keeps the background pre-calculation from
// reading shapes that are being freed.
TAutoNestDispatcher::~TAutoNestDispatcher() { WaitPreCalcThread(); }

// Sets one flag per kind of long-running work, so that each loop ends at its own next check. The
// flags are shared by the process, so a new kind of worker with its own flag must be added here
// and cleared in SetParam or Initialize.
void TAutoNestDispatcher::NestStop() {
  NfpTerminated.store(true);
  RectNestTerminated.store(true);
  ColumnGenerationTerminated.store(true);
  TBlockNester::SetTerminate(true);
  TUtilStrategy::FGoBreak.store(true);
  FStop.store(true);
  TCirclePacking::FClassStop.store(true);
}

void TAutoNestDispatcher::CustomStop(const void*) { NestStop(); }

// The integer division sets the result: a step of 90 gives 3, 120 gives 2, 180 gives 1 and 360
// gives 0. A step of 45 would give 7 and is cut to 3; a step above 360 would give -1 and is raised
// to 0.
std::int32_t TAutoNestDispatcher::RotationLimit(std::int32_t RotStep) {
  if (RotStep <= 0) throw ENestError("Error Input: RotStep must be above 0");
  return std::max(0, std::min(3, 360 / RotStep - 1));
}

// Cuts the indexes 0 to n into adjoining ranges. Below 10 parts one range covers them all.
// Otherwise a length is picked from the size of n, then stretched when it would make more ranges
// than processors. For n 100 and 4 cores the length is first 100 / 8 = 12; 100 / 12 is above 4, so
// it becomes 100 / 4 = 25 and the ranges are 0-25, 25-50, 50-75 and 75-100.
std::vector<TPartRange> TAutoNestDispatcher::PartWorkerRanges(std::int32_t n, std::int32_t Cores) {
  std::vector<TPartRange> ranges;
  if (n < 10) {
    ranges.push_back({0, std::max(0, n)});
    return ranges;
  }
  std::int32_t len;
  if (n < 32) {
    // Starts from 6 parts per range and adjusts at the edges: n 10 gives 10 / 2 = 5, n 20 stays at
    // 6, and n 28 gives 28 / 4 = 7, which the last rule raises to 28 / 3 = 9.
    len = 6;
    if (n / 6.0 > 4.0)
      len = n / 4;
    else if (n / 6.0 < 2.0)
      len = n / 2;
    if (n > 22) len = std::max(len, n / 3);
  } else if (n < 60) {
    len = 8;
    if (n / 8.0 > 8.0)
      len = n / 8;
    else if (n / 8.0 < 4.0)
      len = n / 4;
  } else {
    // Aims at six to eight ranges: n 64 starts at 12, but 64 / 12 is below 6, so the length drops
    // to 64 / 6 = 10.
    const std::int32_t start = n > 120 ? 16 : 12;
    len = start;
    if (static_cast<double>(n) / start > 8.0)
      len = n / 8;
    else if (static_cast<double>(n) / start < 6.0)
      len = n / 6;
  }
  // A processor count of 0 or less is taken as 1, which also keeps the division below valid.
  const std::int32_t cores = std::max(1, Cores);
  if (static_cast<double>(n) / len > cores) len = std::max(len, n / cores);
  std::int32_t start = 0;
  while (start < n) {
    const std::int32_t end = std::min(n, start + len);
    ranges.push_back({start, end});
    start = end;
    // Leaves the loop when less than one and a half lengths remain, so the tail joins the last
    // range instead of forming a short extra one: n 13 with length 6 gives 0-6 and 6-13. With
    // length n, as for one core, the loop covers everything and the last range is the empty {n,
    // n}.
    if (len * 1.5 > n - start) break;
  }
  ranges.push_back({start, n});
  return ranges;
}

// Writes key=value pairs with flags as 1 or 0. It reads FNestParam, so it has to run after
// SetParam to show the adjusted values. Nest passes the number of host spaces as PlateCount, not
// the number of plates BuildPlates keeps.
std::string TAutoNestDispatcher::GetParamStr(std::int32_t PartCount, std::int32_t PlateCount) const {
  const TNsParam& p = FNestParam;
  return Format("ctnu=%d,pact=%d,plct=%d,opti=%d,dire=%d,grou=%d,rota=%d,", p.ContinueNest ? 1 : 0, PartCount,
                PlateCount, p.OptimizeCount, static_cast<int>(p.NestDirection), p.AutoGroup ? 1 : 0, p.AngleStep) +
         Format("coed=%d,ceal=%d,cesm=%d,ceml=%.2f,cemc=%d", p.CanCoedge ? 1 : 0, p.CoedgeAll ? 1 : 0, p.CoedgeType,
                p.CoedgeMinLength, p.MaxCommonCount);
}

// Turns the caller's parameters, already copied to FNestParam, into those the job runs with, and
// resets the shared flags. The caller's own Params object is left as it was.
void TAutoNestDispatcher::SetParam(std::int32_t PartCount) {
  TNsParam& p = FNestParam;
  // Continuing a nest needs existing placements, so the option is dropped when there are no
  // presets.
  if (FNestedParams == nullptr || FNestedParams->empty()) p.ContinueNest = false;
  p.StrategyName = GetStrategyDesc();
  if (p.CoedgeAll && !p.CheckSafeGap) p.CoedgeMinLength = 3.0;
  TGroupClusterDict::GlobalDict.store(nullptr);
  // This is where a stop left over from an earlier job is forgotten. It must happen before the
  // timer below is made, or a stop from that timer could be lost.
  FStop.store(false);
  NfpTerminated.store(false);
  RectNestTerminated.store(false);
  ColumnGenerationTerminated.store(false);
  TBlockNester::Initialize();
  // The lowest strategy level trades quality for speed with fewer blocks and no plate
  // recommendation. A MaxBlockCount of 60 becomes 60 / 3 + 2 = 22, and 120 would give 42 and is
  // capped at 35; a SpeedBlockCount of 30 becomes 15.
  if (p.StrategyLevel == 0) {
    p.AutoRecommendation = false;
    TBlockNester::MaxBlockCount.store(std::min(35, TBlockNester::MaxBlockCount.load() / 3 + 2));
    TBlockNester::SpeedBlockCount.store(std::min(18, TBlockNester::SpeedBlockCount.load() / 2));
  }
  // A cap that the whole job cannot exceed is no restriction, so it is treated as common cutting
  // of all parts with the largest 32-bit number as cap. This runs after the CoedgeMinLength rule
  // above, so a job widened here keeps its own minimum length.
  if (PartCount > 0 && p.CanCoedge && !p.CoedgeAll && p.MaxCommonCount >= PartCount) {
    p.CoedgeAll = true;
    p.MaxCommonCount = 2147483647;
  }
  // The rectangle workers and the integer-program worker start empty; the column-generation
  // nester keeps no class state yet.
  TMultiRectNestThread::Initialize();
  TBlockILPThread::Initialize();
  HighestNFPType.store(ntFine);
  FNestTimer.reset();
  // NestTime is in minutes: 5 gives 300000 milliseconds. The cast comes before the multiplication
  // so that a large limit does not overflow 32 bits.
  if (p.NestTime > 0)
    FNestTimer = std::make_unique<TEventTimer>(static_cast<std::int64_t>(p.NestTime) * 60000, &NestStop);
  TNestedPart::InitialzeCurrGroupId();
  // User-defined groups go first only if the presets carry some and the strategy level is above 0;
  // NestOnce relies on this flag to decide whether to build them.
  if (p.UdfGroupFirst)
    p.UdfGroupFirst = FNestedParams != nullptr && !FNestedParams->FUdfGroups.empty() && p.StrategyLevel > 0;
}

void TAutoNestDispatcher::SetInitialInfo() {
  if (FNestParam.IsAutoTest) Clock().SleepMs(50);
  TUtilStrategy::FIteratedCount.store(0);
  if (FNestedParams != nullptr && FNestedParams->FContinueInfo > 0)
    FNestDoc->SetProgress(FillFirstInt(FNestParam.SPlaced, FNestedParams->FNestedPartsAmount),
                          FNestedParams->FNestedPartsAmount, FNestedParams->FTotalAmount);
  else
    FNestDoc->SetProgress(FNestParam.SInitHint, 0, 0);
}

// Adds the stop to the statuses the result already has instead of replacing them, then copies the
// sum to FResultStatus. Nest calls it again on the kept best, because a stop may come after that
// result was finished.
void TAutoNestDispatcher::SetResultStatus(TNestResult& AResult) {
  if (FStop.load()) {
    TAutoNestResultStatus stop;
    stop.IsNoResult = false;
    stop.Status.Include(rsCustomStop);
    AResult.FResultStatus.Union(stop);
  }
  FResultStatus = AResult.FResultStatus;
}

// Takes the job down in dependency order, and logs errors from the engine and the rectangle
// workers instead of throwing them, so that the later steps still run. FStop is left set after a
// stopped job; the next SetParam clears it.
void TAutoNestDispatcher::CleanUpJob(bool Started) {
  FCloudNest.reset();
  HighestNFPType.store(ntExact);
  if (Started) {
    try {
      FNestEngine->StopAutoNest();
    } catch (const std::exception& e) {
      TCerr::W(e.what());
    }
  }
  // Ending the timer before the NFP flag is cleared below keeps a late time-out from setting that
  // flag again after the job.
  FNestTimer.reset();
  FNestDoc.reset();
  // The NFP stop belongs to this job: once its timer is gone and its threads have ended, the
  // engine's NFP and region calls (the host's interactive ones too) work again.
  NfpTerminated.store(false);
  // The rectangle workers' shared blocks go only after the SVC worker and the integer program.
  try {
    TMultiRectNestThread::Finalize();
  } catch (const std::exception& e) {
    TCerr::W(e.what());
  }
  // The integer program has to end before its shared state is finalised in the next line.
  TBlockILPThread::WaitForILP();
  TBlockILPThread::Finalize();
  TBlockNester::Finalize();
  // FNestedParams may point into FOwnParams, so it is set to null together with it and does not
  // dangle.
  FOwnParams.reset();
  FNestedParams = nullptr;
  TAutoNester::FLastBestResult.store(nullptr);
  TGroupClusterDict::GlobalDict.store(nullptr);
}

// Parameter and empty-job checks come first and return or throw before the engine is used; an
// empty job may therefore pass a null engine. From SetParam on, everything runs inside the try
// block, so each way out goes through CleanUpJob. The returned pointer is not null, even when no
// pass gave an answer.
std::unique_ptr<TNestResult> TAutoNestDispatcher::Nest(TNestEngine* Engine, const TINestSpaceList& Spaces,
                                                       const TINestPartList& Parts,
                                                       const TNestedPartParamList* Presets, const TNsParam& Params) {
  if (Params.RotStep <= 0) throw ENestError("Error Input: RotStep must be above 0");
  TNestShowInfo::FNeedRefresh.store(ProgressShow());
  if (BestResultInfo != nullptr) BestResultInfo->Initialize();
  FNestedParams = Presets;
  // An empty list stands in for missing presets, so the passes can use FNestedParams without null
  // checks.
  if (FNestedParams == nullptr) {
    FOwnParams = std::make_unique<TNestedPartParamList>();
    FNestedParams = FOwnParams.get();
  }
  const std::int32_t total = NestPartCount(Parts);
  if (Parts.empty() || Spaces.empty() || total == 0) {
    auto empty = std::make_unique<TNestResult>(nullptr);
    // A total amount of 0 is reported as rsNoParts even when there are no spaces either.
    if (total == 0)
      empty->FResultStatus.AddStatus(rsNoParts);
    else if (Spaces.empty())
      empty->FResultStatus.AddStatus(rsNoPlates);
    FOwnParams.reset();
    FNestedParams = nullptr;
    return empty;
  }
  if (Engine == nullptr) throw ENestError("Error Input: no engine");
  FBest.reset();
  FSecondDirection = false;
  FRecommendList.reset();
  FSmallestPlateArea = 3.4028234663852886e38;
  FTotal = total;
  FSpaces = &Spaces;
  FHostParts = &Parts;
  FNestParam = Params;
  FNestEngine = Engine;
  // When all parts share one priority it cannot order anything, so ordering by priority is turned
  // off with -1.
  if (FNestParam.NestPriority >= 0 && IsOnlyOnePriority(Parts)) FNestParam.NestPriority = -1;

  bool started = false;
  try {
    SetParam(total);
    Engine->StartAutoNest(GetParamStr(total, static_cast<std::int32_t>(Spaces.size())));
    // Set only after StartAutoNest returned, so an exception from it or from SetParam leads to a
    // clean-up that does not call StopAutoNest.
    started = true;
    FNestDoc = std::make_unique<TNestDocument>(Engine, FOnProgress, FNestParam);
    SetInitialInfo();
    FCloudNest = std::make_unique<TCloudEngineNest>(Parts, Spaces, Params, Presets, FOnProgress, FStop);
    if (FCloudNest->CanUseCloudEngine())
      FCloudNest->Execute();
    else
      FCloudNest.reset();
    FPassMirror = TNsParam::GetAdditionalMirror(FNestParam.NestDirection);
    FPassRadian = TNsParam::GetAdditionalRadian(FNestParam.NestDirection);
    KeepBetterResult(NestOnce(false));
    // The second pass repeats the job in the other nesting direction, and only for plates of fixed
    // size. The first pass has left its opinion in FSecondDirection.
    if (FSecondDirection && FNestParam.AlterableSize < 0) {
      FPassMirror = TNsParam::GetAdditionalMirror(FNestParam.AnotherDirection);
      FPassRadian = TNsParam::GetAdditionalRadian(FNestParam.AnotherDirection);
      KeepBetterResult(NestOnce(true));
    }
    if (FCloudNest) {
      // The old address is kept only for comparison. If the remote result replaced FBest, the
      // local one has been freed, and a last-result pointer still holding that address must be
      // cleared.
      const TNestResult* local = FBest.get();
      FCloudNest->UpdateResult(FBest);
      if (FBest.get() != local && TAutoNester::FLastBestResult.load() == local)
        TAutoNester::FLastBestResult.store(nullptr);
    }
    // A stop during a later pass stops the job: the answer an earlier pass left says so too.
    if (FBest) SetResultStatus(*FBest);
  } catch (...) {
    // A pass the stop cut short (its NFP steps end with an error then) leaves the best complete
    // result of an earlier pass standing.
    if (!FStop.load() || !FBest || FBest->Count() == 0) {
      FBest.reset();
      CleanUpJob(started);
      throw;
    }
    SetResultStatus(*FBest);
  }
  CleanUpJob(started);
  std::unique_ptr<TNestResult> best = std::move(FBest);
  if (!best) best = std::make_unique<TNestResult>(nullptr);
  // An extra check for automatic tests. One colliding plate is enough to mark the whole result, so
  // the loop ends there.
  if (FNestParam.IsAutoTest && FNestParam.CheckCollision) {
    const double gap = TNsParam::CollisionGap(FNestParam.PartGapDist);
    for (const auto& plate : *best) {
      if (plate->CheckCollision(gap)) {
        best->FResultStatus.AddStatus(rsCollision);
        break;
      }
    }
  }
  return best;
}

// Takes over the candidate and leaves the better result in FBest. A first candidate is kept even
// without plates, a result with plates replaces one without, and between two with plates the
// candidate wins only if its summary says it is better.
void TAutoNestDispatcher::KeepBetterResult(std::unique_ptr<TNestResult> Candidate) {
  if (!Candidate) return;
  if (!FBest) {
    FBest = std::move(Candidate);
    return;
  }
  if (FBest->Count() == 0 && Candidate->Count() > 0) {
    FBest = std::move(Candidate);
    return;
  }
  if (FBest->Count() > 0 && Candidate->Count() > 0 && Candidate->AbstractInfo() != nullptr &&
      FBest->AbstractInfo() != nullptr && Candidate->AbstractInfo()->BetterThan(*FBest->AbstractInfo())) {
    // The job's last-result pointer must never outlive what it points to.
    if (TAutoNester::FLastBestResult.load() == FBest.get()) TAutoNester::FLastBestResult.store(nullptr);
    FBest = std::move(Candidate);
    return;
  }
  // The rejected candidate is freed when this method returns, so the shared pointer must not go on
  // naming it.
  if (TAutoNester::FLastBestResult.load() == Candidate.get()) TAutoNester::FLastBestResult.store(nullptr);
}

// Prepares an empty pass. It runs before the try block of NestOnce, and the data it clears belongs
// to the pass and not to the job: the document, the parameters and FRecommendList stay.
void TAutoNestDispatcher::Initialize() {
  FNestEngine->SetPartOffset(FNestParam.PartGapDist);
  // The workers' stop flags, which the end of an earlier pass set; the job's own stop (FStop,
  // NfpTerminated) is cleared once at the job's start (SetParam), so that a stop while the job
  // sets up or between its passes is not lost: the pass then answers empty, with rsCustomStop.
  RectNestTerminated.store(false);
  ColumnGenerationTerminated.store(false);
  TBlockNester::SetTerminate(false);
  FParts.Clear();
  FInitialParts.Clear();
  FPartStore.clear();
  FNestedParts = std::make_unique<TNestedParts>(true);
  FNestedPartList.clear();
  FPlates = std::make_unique<TNestPlates>();
  FPlateStore.clear();
  FNesters.clear();
  // An earlier pass's trees (their placed parts let go of by the document) go now.
  FLeftovers.reset();
}

// Frees the pass in an order where nothing points to freed memory: first the background thread,
// then the links from plates to placed parts, the nesters, the groups, the shapes and plates, and
// the document's references last. The pass result is owned separately and survives.
void TAutoNestDispatcher::Finalize() {
  WaitPreCalcThread();
  _nester = nullptr;
  // The nesters' result trees own the placed parts the plates still list: the plates let go of
  // them before the trees free them.
  for (const std::unique_ptr<TNestPlate>& plate : FPlateStore)
    if (plate) plate->DetachNestedParts();
  // The trees go apart from the nesters: once the document has let go of their placed parts
  // (ClearAll below) nothing reaches into them, and they are freed when the next pass starts or
  // by whoever takes them once the result is out.
  if (!FLeftovers) FLeftovers = std::make_unique<TNestLeftovers>();
  for (const std::unique_ptr<TAutoNester>& n : FNesters)
    if (n && n->GetNestManager() != nullptr) FLeftovers->Trees.push_back(n->GetNestManager()->Release());
  FNesters.clear();
  // The shared pointer is cleared before the dictionary behind it is freed.
  TGroupClusterDict::GlobalDict.store(nullptr);
  FPartGroupDict.reset();
  FParts.Clear();
  if (FPlates) FPlates->Clear();
  FPlateStore.clear();
  FPlates.reset();
  FInitialParts.Clear();
  FPartStore.clear();
  FNestedParts.reset();
  FNestedPartList.clear();
  FAllNestingTask.reset();
  if (FNestDoc) FNestDoc->ClearAll();
}

// Makes the pass's plates from the host spaces. FTotal parts can fill at most FTotal plates, so
// further copies in a run of equal outlines are left out: with 3 parts and five equal spaces run
// counts 0, 1, 2, 3, 4, and the last two are skipped.
void TAutoNestDispatcher::BuildPlates() {
  const TVHPolygon* previous = nullptr;
  std::int32_t run = 0;
  for (const std::shared_ptr<INestSpace>& space : *FSpaces) {
    if (!space) throw ENestError("Error Input: a space is nil");
    const TVHPolygon* outline = space->GetOutputShape();
    if (!space->GetIsContinue() && previous != nullptr && outline != nullptr && previous->IsEqualTo(*outline)) {
      ++run;
    } else {
      run = 0;
      // A space being continued is not counted as a copy, and the null makes the space after it
      // start a new run.
      previous = space->GetIsContinue() ? nullptr : outline;
    }
    if (run >= FTotal) continue;
    if (FNestParam.AlterableSize < 0) {
      FPlateStore.push_back(std::make_unique<TNestPlate>(FNestDoc.get(), space, FPassMirror, FPassRadian));
      FPlates->Add(FPlateStore.back().get());
    } else {
      AddAlterablePlates(*FPlates, FPlateStore, FNestDoc.get(), space, FPassMirror, FPassRadian);
    }
  }
  for (TNestPlate* plate : *FPlates) FSmallestPlateArea = std::min(FSmallestPlateArea, plate->GetArea());
}

// Turns each preset into placed parts on its plate. PlateIdx counts the plates BuildPlates kept,
// so that method must have run first. Several presets of one host part share a single shape whose
// total grows by one each time.
void TAutoNestDispatcher::PlacePresets() {
  std::unordered_map<std::int32_t, TNestPart*> built;
  const std::int32_t n = static_cast<std::int32_t>(FNestedParams->size());
  for (std::int32_t i = 0; i < n; ++i) {
    const TNestedPartParam& rec = (*FNestedParams)[static_cast<std::size_t>(i)];
    if (rec.PartIdx < 0 || rec.PartIdx >= static_cast<std::int32_t>(FHostParts->size()))
      throw ENestError(Format("Preset %d: PartIdx out of range", i));
    if (rec.PlateIdx < 0 || rec.PlateIdx >= FPlates->Count())
      throw ENestError(Format("Preset %d: PlateIdx out of range", i));
    double angle = rec.Angle;
    TPoint2D trans;
    // The preset is given in the host's orientation and must follow the pass's. Mirroring reverses
    // the sense of rotation, so an angle of 0.5 becomes -0.5, and the translation is mirrored
    // before it is rotated. The pass rotation is not added to the angle, since the shape itself is
    // made with it.
    if (FPassMirror) {
      angle = -angle;
      trans = TPoint2DUtils::YMirror(rec.Trans).Rotated(FPassRadian);
    } else {
      trans = rec.Trans.Rotated(FPassRadian);
    }
    TNestPart* part;
    auto it = built.find(rec.PartIdx);
    if (it != built.end()) {
      part = it->second;
      part->AddTotalWithMirror(1);
    } else {
      FNestedPartList.push_back(std::make_unique<TNestPart>(FNestDoc.get(),
                                                            (*FHostParts)[static_cast<std::size_t>(rec.PartIdx)],
                                                            FPassMirror, FPassRadian, n > 360, false));
      part = FNestedPartList.back().get();
      built[rec.PartIdx] = part;
    }
    TNestPlate* plate = (*FPlates)[rec.PlateIdx];
    // One preset may add several placed parts; counting from the old size marks just the new ones
    // with this preset's index.
    const std::int32_t before = FNestedParts->Count();
    part->GenerateNestedParts(plate, trans, angle, *FNestedParts);
    for (std::int32_t k = before; k < FNestedParts->Count(); ++k) {
      TNestedPart* placed = (*FNestedParts)[k];
      placed->SetContinueIdx(i);
      plate->AddContinuePart(placed, false);
    }
  }
}

// Builds the pass's part shapes from the host parts, split over the ranges of PartWorkerRanges.
// FPartStore owns the shapes and FParts borrows them, so later steps can drop a shape from FParts
// without freeing it.
void TAutoNestDispatcher::GetAllParts(const TINestPartList& Parts, double Radian, bool Mirror) {
  if (FNestDoc) FNestDoc->FPartsCount = static_cast<std::int32_t>(Parts.size());
  const std::int32_t rotLimit = RotationLimit(FNestParam.RotStep);
  double minHull = 3.4028234663852886e38;
  for (const auto& host : Parts) {
    if (!host) continue;
    TNestGeometricPack* pack = host->GetGeometricPack();
    if (pack == nullptr || pack->Count() == 0) continue;
    const std::shared_ptr<IENestPart>& first = pack->GetNestPart(0);
    const TVHPolygonList* shape = first ? first->GetShape() : nullptr;
    if (shape == nullptr || shape->Count() == 0 || (*shape)[0].Empty()) continue;
    // The smallest outer contour is wanted whatever its direction, hence the absolute value. Parts
    // without a usable shape are passed over; if none has one, the starting maximum stays. The
    // value is stored before the shape workers start.
    minHull = std::min(minHull, std::fabs((*shape)[0].Outer().Area()));
  }
  TNestPart::FMinimumHullArea.store(minHull);
  const std::int32_t n = static_cast<std::int32_t>(Parts.size());
  const std::vector<TPartRange> ranges = PartWorkerRanges(n, FNestDoc->FCPUCores);
  TOwnedNestParts built =
      TCalcPartsThread::CalcPartsInRanges(Parts, FNestDoc.get(), FNestParam, ranges, Radian, Mirror, rotLimit);
  for (auto& p : built) {
    FParts.Add(p.get());
    FPartStore.push_back(std::move(p));
  }
}

// A negative First is treated as 0, and entries that are not TNestPart objects are skipped.
void TAutoNestDispatcher::CalcMABB(std::int32_t First) {
  if (FNestParam.AngleStep >= 90 || FNestParam.OptimizeCount <= 6) return;
  for (std::int32_t i = std::max(0, First); i < FParts.Count(); ++i) {
    auto* part = dynamic_cast<TNestPart*>(FParts[i]);
    if (part == nullptr || part->GetAmount() < 1 || part->IsLock()) continue;
    part->CalcRegularAngle();
    if (FStop.load()) return;
  }
}

// Decides after the first pass whether the other direction is worth a run. The first tests must
// all hold; then one sign of a layout with room to improve is enough. It reads FParts and
// FAllNestingTask, so it must run before Finalize.
bool TAutoNestDispatcher::NeedSecondDirection(const TNestResult* Result) {
  const TNsParam& p = FNestParam;
  const std::int64_t seconds = FNestDoc->NestSeconds();
  bool flag = !FStop.load() && TAutoNester::NestAlgTest.load() == 0 && FNestedParams->empty() && p.SmartDirection &&
              Result != nullptr && Result->Count() > 0;
  flag = flag && p.OptimizeCount >= 2 && p.AngleStep <= 180 && p.AnotherDirection <= 7 && seconds < 160;
  const TOneResult* sum = Result != nullptr ? Result->AbstractInfo() : nullptr;
  // The null checks stand first so that the later members are read only from existing objects; the
  // block below relies on the same order when it uses sum.
  flag = flag && sum != nullptr && FAllNestingTask != nullptr && sum->NeedAnotherDirection() &&
         FAllNestingTask->FNestingSmallPartsRatio < 0.8 && (sum->PartKinds >= 2 || seconds < 36);
  if (flag) {
    flag = false;
    const double r = FParts.RectHullAreaRatio();
    const double perPlate = sum->PlateCount > 0 ? static_cast<double>(sum->PartCount) / sum->PlateCount : 0.0;
    const double kinds = sum->PlateKinds > 0 ? static_cast<double>(sum->PartKinds) / sum->PlateKinds : 0.0;
    const double avgPlate = FAllNestingTask->FAvgPlateArea;
    const std::int32_t big = FParts.Biggest();
    const double bigArea = big >= 0 ? FParts[big]->OccupiedArea(true) : 0.0;
    // Example: with a ratio r of 0.9 and 40 parts on 5 plates there are 8 parts per plate, which
    // is below 10, so the second condition asks for another pass. The test of avgPlate above 0
    // guards the division that follows it.
    if (r < 0.85 || (r < 0.93 && perPlate < 10.0) || seconds < 10 || perPlate < 6.0 ||
        ((seconds < 16 || kinds > 1.1) && bigArea > avgPlate / 36.0) ||
        (r > 0.85 && avgPlate > 0 && HugePartsArea(FParts, avgPlate) / avgPlate > 1.0))
      flag = true;
  }
  // Time left under NestTime asks for a second pass by itself, whatever the tests above gave. With
  // NestTime 0 the limit is 0 seconds and this does not apply.
  if (!FStop.load() && p.SmartDirection && p.AnotherDirection < 8 &&
      FNestDoc->Seconds() < static_cast<std::int64_t>(p.NestTime) * 60)
    flag = true;
  return flag;
}

void TAutoNestDispatcher::RecommendPlates() {
  FRecommendList.reset();
  if (!FNestParam.AutoRecommendation) return;
  if (FNestParam.AlterableSize >= 0)
    FRecommendList = TAlterablePlatesChooser::AutoRecommend(FParts, *FPlates, FNestParam, FPartGroupDict.get());
  else if (FPlates->Count() >= 2)
    FRecommendList = TNestPlatesChooser::AutoRecommend(FParts, *FPlates, FNestParam, FPartGroupDict.get());
}

// Runs in both passes, because each builds its plates anew in the host's order and has to sort
// them again. On true NestOnce makes no nester.
bool TAutoNestDispatcher::ApplyRecommendation(TNestResult& AResult, bool Second) {
  if (!FRecommendList || FRecommendList->Empty()) return false;
  FNestDoc->FinishRecommend();
  if (!Second) FNestDoc->SetProgress(FNestParam.SRecommendationSuccess, 0, 0);
  if (FNestParam.AutoRecommendation && FNestParam.AlterableSize >= 0)
    TAlterablePlatesChooser::RestoreRecommendOrder(*FRecommendList, *FPlates, FPlateStore);
  else
    TNestPlatesChooser::RestoreRecommendOrder(*FRecommendList, *FPlates);
  if (FNestParam.NestDemand >= 1)
    AResult.SetPlatesRecommanded(TNestPlatesChooser::CreateResultSpaces(*FRecommendList, *FPlates));
  return FNestParam.NestDemand == 1;
}

// One complete pass in the direction held by FPassMirror and FPassRadian. Any error after
// Initialize still goes through Finalize before it is passed on.
std::unique_ptr<TNestResult> TAutoNestDispatcher::NestOnce(bool Second) {
  auto result = std::make_unique<TNestResult>(nullptr);
  Initialize();
  try {
    BuildPlates();
    PlacePresets();
    GetAllParts(*FHostParts, FPassRadian, FPassMirror);
    // The user-defined groups of the pass; their shapes stay out of simplification and merging.
    std::unique_ptr<TUdfGroupList> udfGroups;
    if (FNestParam.UdfGroupFirst && FNestedParams != nullptr)
      udfGroups = TGroupClusterDict::GenerateUdfGroups(FNestedParams->FUdfGroups, FParts,
                                                       static_cast<std::int32_t>(FNestedPartList.size()), Second);
    const TShapeCountDict* inGroup = udfGroups ? &udfGroups->FInGroupParts : nullptr;
    FResultStatus = TAutoNestResultStatus();
    // Sorting puts the largest shape first, and taking the last entry as the smallest part further
    // down depends on it.
    FParts.SortByArea(false);
    SimplifyNestParts(FParts, FSmallestPlateArea, inGroup, FPartStore);
    // This copy is taken after simplification but before merging, so the nester can still reach
    // the shapes that MergeSameParts and RemoveSlaveParts take out of FParts.
    for (TNestPartShape* s : FParts) FInitialParts.Add(s);
    if (FNestParam.AngleStep <= 90 && !FPlates->HasMultiRatioPlate()) MergeSameParts(FParts, inGroup);
    FParts.RemoveSlaveParts();
    if (FParts.Count() > 0) FNestEngine->SetSmallestPartAABB(FParts[FParts.Count() - 1]->BoundBox());
    _nester = nullptr;
    // The task is built from the reduced list, so it must come after the merging steps.
    FAllNestingTask = std::make_unique<TNestingTaskInfo>(FParts, *FPlates, FNestedParams, FNestParam);
    FNestDoc->SetNestingInfo(*FAllNestingTask);

    if (FStop.load() || FParts.Count() == 0) {
      SetResultStatus(*result);
    } else {
      // The groups of the pass and the NFPs of its first iteration, then the user-defined groups.
      FPartGroupDict = TryAutoAssemble();
      PreCalcNFP();
      // Published once the assembly has finished, so other users of the shared pointer do not meet
      // a dictionary its workers are still filling.
      TGroupClusterDict::GlobalDict.store(FPartGroupDict.get());
      TryAutoOtherGroup(FParts, *FPlates, *FPartGroupDict, FNestParam);
      FPartGroupDict->SetUdfGroups(std::move(udfGroups));
      if (!Second) RecommendPlates();
      if (!ApplyRecommendation(*result, Second)) {
        FNesters.push_back(FMakeNester ? FMakeNester(FNestDoc.get(), FAllNestingTask.get(), FPartGroupDict.get(),
                                                     FNestedParts.get(), &FInitialParts)
                                       : std::make_unique<TAutoNester>(FNestDoc.get(), FAllNestingTask.get(),
                                                                       FPartGroupDict.get(), FNestedParts.get(),
                                                                       &FInitialParts));
        _nester = FNesters.back().get();
        // The first pass starts without a last best result, while the second keeps the first
        // pass's. Its limit is the distance between 320 and the seconds used so far: 100 seconds
        // give 220, and 400 give 80.
        if (!Second)
          TAutoNester::FLastBestResult.store(nullptr);
        else
          _nester->SetStopTimeLimit(
              static_cast<std::uint32_t>(std::llabs(320 - static_cast<long long>(FNestDoc->NestSeconds()))));
        if (!FStop.load()) {
          try {
            try {
              _nester->FirstFitNest();
              _nester->BranchesNest();
            } catch (...) {
              // The stop ends long steps with an error: the layouts the pass registered before
              // (a cut iteration registers what it placed) still choose the pass's answer.
              if (!FStop.load() || _nester->GetNestManager()->ResultCount() == 0) throw;
            }
            _nester->ChooseBestResult();
          } catch (...) {
            // Only errors that leave no layout to choose from, or that arise while choosing, get
            // here and are recorded as rsNestError.
            FResultStatus.AddStatus(rsNestError);
            throw;
          }
          if (FOnJobDone) FOnJobDone(*_nester);
          // The recommended spaces were put on the pass result; the job's result carries its own
          // only for alterable sizes. Keep the pass's where the job's has none.
          std::unique_ptr<TNestResult> best = _nester->TakeBestResult();
          if (best != nullptr && best->PlatesRecommanded().Count() == 0)
            best->AddPlatesRecommanded(result->PlatesRecommanded());
          result = std::move(best);
        }
      }
    }
  } catch (...) {
    // The iteration count is read before Finalize, which frees the nester and sets _nester to
    // null.
    if (_nester != nullptr)
      TUtilStrategy::FIteratedCount.fetch_add(_nester->Strategy()->FAutoNestCount + 1);
    Finalize();
    throw;
  }
  if (_nester != nullptr) TUtilStrategy::FIteratedCount.fetch_add(_nester->Strategy()->FAutoNestCount + 1);
  SetResultStatus(*result);
  // Only the first pass may ask for another one, so a job has at most two passes.
  if (!Second) FSecondDirection = NeedSecondDirection(result.get());
  Finalize();
  return result;
}

}  // namespace quorvan
