/*
 * Drives one nesting pass: it builds the add strategy and the scatter strategy for a task, runs
 * iterations, tracks which layout is best and turns that layout into plate and part results. The
 * constructor sets up the helpers, FirstFitNest runs iteration 0 and RunIteration starts from a
 * given index, while UpdateCurrentBest judges the newest result. ChooseBestResult puts the winner
 * back on the shared plates and converts it through GenerateNestResult, GetPlateResult and
 * MakePartResult. These converters read the plates as they stand, so the wanted layout must be on
 * them first.
 */
#include "dispatch/AutoNester.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "dispatch/AutoNestDispatcher.h"
#include "jobmodel/results/BestResult.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/ShapeAnalysis.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/TaskInfo.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ResultTree.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// Zero means no mode is forced. Any other value is compared with the strategy's last rect array
// mode, and a match ends the nesting and makes the latest result the answer.
std::atomic<std::uint8_t> ForceRectMode{0};
// Borrowed pointer to the result ChooseBestResult stored last. It is static, so a later nester
// measures its own layouts against it; it owns nothing.
std::atomic<TNestResult*> TAutoNester::FLastBestResult{nullptr};
std::atomic<std::int32_t> TAutoNester::NestAlgTest{0};

namespace {

bool ForcedModeMet(const TUtilStrategy& S) {
  const std::uint8_t f = ForceRectMode.load();
  return f != 0 && f == S.FLastRectArrayMode;
}

// A shape without an entry counts as having no copies left.
std::int32_t AmountOf(const TAutoNester::TAmountDict& Amounts, TNestPartShape* Shape) {
  const std::int32_t* v = Amounts.Find(Shape);
  return v ? *v : 0;
}

// Fills a template from the parameters (data, never a printf format): the first "%d" takes N,
// the first "%f" or "%.<digits>f" after it takes X, "%%" becomes "%"; everything else is text.
std::string FillIntAndFloat(const std::string& T, std::int64_t N, double X) {
  // With N = 3 and X = 87.5, "%d plates, %.1f%%" becomes "3 plates, 87.5%". A float placeholder
  // standing before the "%d" is copied as text.
  std::string out;
  bool intDone = false, floatDone = false;
  for (std::size_t i = 0; i < T.size(); ++i) {
    if (T[i] != '%' || i + 1 >= T.size()) {
      out += T[i];
      continue;
    }
    if (T[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (!intDone && T[i + 1] == 'd') {
      out += std::to_string(N);
      intDone = true;
      ++i;
      continue;
    }
    if (intDone && !floatDone) {
      std::size_t j = i + 1;
      // Six decimals is what printf uses for a plain "%f".
      int prec = 6;
      if (j < T.size() && T[j] == '.') {
        // A dot without digits means no decimals, as in printf. The digit loop stops once the
        // value reaches 20, so "%.12f" gives 12, while digits left over after that keep the
        // placeholder from matching and it stays text.
        prec = 0;
        ++j;
        while (j < T.size() && std::isdigit(static_cast<unsigned char>(T[j])) && prec < 20) prec = prec * 10 + (T[j++] - '0');
      }
      if (j < T.size() && T[j] == 'f') {
        out += Format("%.*f", prec, X);
        floatDone = true;
        i = j;
        continue;
      }
    }
    // A percent sign that starts no usable placeholder is copied alone; the characters after it go
    // through the loop as usual.
    out += T[i];
  }
  return out;
}

// The clock that spaces the first fit's hand-overs, in microseconds: a hand-over of a small
// layout takes well under a millisecond, which whole milliseconds would read as nothing. The
// system clock is read at its own resolution; a clock a test installed, at its milliseconds.
std::int64_t KeepClockUs() {
  if (!Clock().IsReal()) return Clock().NowMs() * 1000;
  using namespace std::chrono;
  // A steady clock does not jump when the wall time is changed, so the differences KeepLayoutSoFar
  // takes stay meaningful.
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Translates the preset common-edge groups, which name their members by placement parameters, into
// groups of the placed parts themselves. Returns null when common edges are off or there are no
// preset groups, and a dictionary, possibly empty, otherwise.
std::unique_ptr<TPlateCoedgeInfoDict> PresetCoedgeGroups(const TNsParam& Param, const TNestedPartParamList* Presets,
                                                         const TNestedParts* Nested) {
  if (!Param.CanCoedge || Presets == nullptr || Presets->empty() || Presets->FNestedCoedgeInfo.GroupCount() < 1)
    return nullptr;
  TDictionary<TNestedPartParam, TNestedPart*, TNestedPartParamHash> placedOf;
  // Presets and placed parts are paired by position, so both lists must be in the same order. The
  // shorter one sets the limit; with no placed parts nothing is paired.
  const std::size_t n = Nested != nullptr ? std::min(Presets->size(), static_cast<std::size_t>(Nested->Count())) : 0;
  for (std::size_t i = 0; i < n; ++i) placedOf.TryAdd((*Presets)[i], (*Nested)[static_cast<std::int32_t>(i)]);
  auto dict = std::make_unique<TPlateCoedgeInfoDict>();
  const TNestedPartParamGroupSet& set = Presets->FNestedCoedgeInfo;
  for (std::int32_t g = 0; g < set.GroupCount(); ++g) {
    const auto& members = set.GetGroup(g);
    if (members.size() <= 1) continue;
    TGroup<TNestedPart*> group;
    for (const TNestedPartParam& member : members)
      if (TNestedPart* const* placed = placedOf.Find(member)) group.push_back(*placed);
    // Members without a placed part were dropped above, so a group of three may shrink to one and
    // is then left out. The group is filed under the plate of its first preset member.
    if (group.size() > 1) dict->GetOrSet(members.front().PlateIdx)->AddGroup(group);
  }
  return dict;
}

TAutoNester::TAutoNester(TNestDocument* ANestDoc, const TNestingTaskInfo* nestingTask, TGroupClusterDict* groupers,
                         TNestedParts* nested, const TNestPartShapes* InitialParts)
    : FNestDoc(ANestDoc),
      FNestingTask(nestingTask),
      FNestParam(nestingTask->FParams),
      FPlates(nestingTask->FNestingPlates),
      FInitialParts(InitialParts),
      FGroupers(groupers),
      FBestResult(std::make_unique<TNestResult>(nullptr)) {
  // The analysis is optional and its wait is bounded. The callback lets it see a dispatcher stop
  // or an ended NFP calculation while it works.
  if (nestingTask->FNestingParts != nullptr && TShapeAnalysis::Ahead.load()) {
    FShapeAnalysis = std::make_unique<TShapeAnalysis>(
        nestingTask->FNestingParts->Items(), TShapeAnalysis::WorkersFor(FNestDoc->FCPUCores),
        [] { return TAutoNestDispatcher::FStop.load() || NfpTerminated.load(); });
    (void)FShapeAnalysis->AnalyseWithin(AnalysisWaitFor(Clock().NowMs(), TAutoNestDispatcher::FStopDueMs.load()));
  }
  if (THoleFillingThread::Wanted(FNestParam) && nestingTask->FNestingParts != nullptr) {
    FHoleFillingThread = std::make_shared<THoleFillingThread>(*nestingTask->FNestingParts, groupers, FNestParam);
    FHoleFillingThread->Start();
  }
  // Registered even when no worker was made, so the shared instance then becomes a null pointer.
  THoleFillingThread::SetInstance(FHoleFillingThread);
  try {
    // The add strategy first (the strategy driver borrows it), then the driver.
    FAddStrategy = std::make_unique<TAddStrategy>(
        FNestDoc, FNestParam, PresetCoedgeGroups(FNestParam, nestingTask->FNestedPartParams, nested), groupers);
    FAddStrategy->FAreaEnlighten->SetPartsArea(nestingTask->FNestingPartTotalArea);
    FNestStrategy = std::make_unique<TScatterStrategy>(FNestDoc, FAddStrategy.get(), nestingTask);
    // The flag is static, so a break left set by an earlier run has to be cleared before the
    // search threads start.
    TUtilStrategy::FGoBreak.store(false);
    // The strategy is whole: its single-shape searches may run now.
    FNestStrategy->StartSearchThreads();
    FAddStrategy->FContinueParts = nested;
  } catch (...) {
    // A stop inside the strategy's set-up: the hole-filling worker is joined and unregistered as
    // the destructor would, since no destructor runs.
    ReleaseParts();
    throw;
  }
}

TAutoNester::~TAutoNester() { ReleaseParts(); }

// Takes a quarter of the time left before the due moment, kept between 0 and AnalysisWaitMs. With
// 400 ms left the wait is 100 ms, if the cap allows it; a due time already past gives 0. No due
// time (0 or less) gives the full cap.
std::int64_t TAutoNester::AnalysisWaitFor(std::int64_t NowMs, std::int64_t DueMs) {
  if (DueMs <= 0) return AnalysisWaitMs;
  return std::clamp<std::int64_t>((DueMs - NowMs) / 4, 0, AnalysisWaitMs);
}

// Used by the destructor and by the constructor's error path, so any of the members may still be
// null here.
void TAutoNester::ReleaseParts() {
  // The driver joins its workers and borrows the add strategy: it goes first.
  FNestStrategy.reset();
  FAddStrategy.reset();
  // The worker was given the groupers and the task's parts by the constructor, so it has to finish
  // before this object lets go of it.
  if (FHoleFillingThread) FHoleFillingThread->WaitFor();
  (void)THoleFillingThread::ClearInstance(FHoleFillingThread.get());
  FHoleFillingThread.reset();
  FShapeAnalysis.reset();
}

TResultManager* TAutoNester::GetNestManager() const { return FAddStrategy->FResultManager.get(); }

// Collects the tree nodes that the strategy's good nodes, back traces and current position refer
// to, plus those of the schedule, and passes them to the trim together with the result indexes in
// use. A new place that holds on to a node between iterations needs adding here. Returns 0 when no
// trim is due.
std::int64_t TAutoNester::TrimResultTree(const THeuristicsList* Schedule) {
  TResultManager& m = *GetNestManager();
  if (!m.TrimDue()) return 0;
  const TUtilStrategy& s = *FNestStrategy;
  std::vector<const TBasicNode*> nodes;
  if (s.FGoodNodes != nullptr)
    for (std::int32_t i = 0; i < s.FGoodNodes->Count(); ++i) nodes.push_back((*s.FGoodNodes)[i]->FParent);
  if (s.FGoodBackTraces != nullptr)
    for (const TBackTraceNode& t : *s.FGoodBackTraces) nodes.push_back(t.Node);
  nodes.push_back(s.FBackTraceNode.Node);
  nodes.push_back(s.FNestNode);
  if (Schedule != nullptr)
    for (const TMetaHeuristics& h : *Schedule) nodes.push_back(h.Node);
  // The best, the second best, the result numbered by the last nest count and the newest one. An
  // index can be -1 while no such result exists.
  const std::vector<std::int32_t> results{FCurrentBest, FSecondBest, s.FAutoNestCount - 1, m.ResultCount() - 1};
  return FAddStrategy->TrimResults(nodes, results);
}

// Picks starting heuristics for a job with one kind of part and no preset placements; other jobs
// are left alone. A loosely filled shape (ratio below 0.75) with few optimisation rounds and no
// regular groups tries selection 3 first. Otherwise the rect array mode is set: ratio 0.9 with
// OptimizeCount 2 gives 1, ratio 0.8 gives 0.
void TAutoNester::TuneSingleKind() {
  TUtilStrategy& s = *FNestStrategy;
  const auto* presets = FNestingTask->FNestedPartParams;
  if (s.FParts == nullptr || s.FParts->Count() != 1 || (presets != nullptr && !presets->empty())) return;
  const double r = (*s.FParts)[0]->GetFillRatio();
  TGroupCluster* cluster = s.ShapeCluster((*s.FParts)[0]);
  const std::int32_t g = cluster != nullptr ? cluster->RegularGroups().Count() : 0;
  if (r < 0.75 && FNestParam.OptimizeCount <= 2 && g == 0) {
    s.SetHeuristics(0, 3);
    s.FUseSelection3First = true;
  } else {
    s.FRectArrayMode = (r > 0.85 && FNestParam.OptimizeCount < 5) ? 1 : 0;
  }
}

void TAutoNester::FirstFitNest() {
  TUtilStrategy& s = *FNestStrategy;
  // A host that may write the layout before the job returns gets the first iteration's layout
  // as it grows: a stop inside a step that cannot be cut then still finds what was placed.
  const bool keep = TNestShowInfo::FKeepResult.load() && BestResultInfo != nullptr;
  // The hook captures this nester, so the scope clears it on an exception as well and the strategy
  // cannot call it later.
  struct THookScope {
    TUtilStrategy& S;
    ~THookScope() { S.FOnRegistered = nullptr; }
  } hookScope{s};
  if (keep) s.FOnRegistered = [this] { KeepLayoutSoFar(); };
  try {
    TuneSingleKind();
    // Takes over the dispatcher's stop state, so a stop requested before the first iteration is
    // not lost.
    TUtilStrategy::FGoBreak.store(TAutoNestDispatcher::FStop.load());
    FResultStatus.OrUnion(s.DoAutoNest(0));
    s.FOnRegistered = nullptr;
    UpdateCurrentBest();
    // The count moves to the "last" field and restarts at zero, so the next iteration counts only
    // its own completions.
    s.FLastComplete = s.FCompleteCount;
    s.FCompleteCount = 0;
  } catch (...) {
    FResultStatus.AddStatus(rsNestError);
    throw;
  }
  // The finished first layout whole (the last hand-over during the iteration may be older).
  if (keep && FCurrentBest >= 0 && FCurrentBest < GetNestManager()->ResultCount()) {
    const TNestResult* earlier = FLastBestResult.load();
    if (earlier == nullptr || earlier->AbstractInfo() == nullptr ||
        GetNestManager()->Result(FCurrentBest)->BetterThan(*earlier->AbstractInfo()))
      KeepWholeResult();
  }
}

// Called by the strategy through FOnRegistered while the first iteration runs. It reads the plates
// as currently filled, computes the figures of the current tree node and hands over a copy if it
// beats the last stored result.
void TAutoNester::KeepLayoutSoFar() {
  const std::int64_t started = KeepClockUs();
  if (started < FNextKeepUs || BestResultInfo == nullptr) return;
  try {
    const TResultTree* node = GetNestManager()->FCurrNode;
    if (node != nullptr && !node->IsRoot() && node->Decide() != nullptr) {
      const TNestPartShapes* parts = FNestStrategy->FParts;
      const std::unique_ptr<TOneResult> info = node->CalcLayoutInfo(parts != nullptr && parts->NestedOver());
      const TNestResult* earlier = FLastBestResult.load();
      if (earlier == nullptr || earlier->AbstractInfo() == nullptr || info->BetterThan(*earlier->AbstractInfo())) {
        auto whole = std::make_unique<TNestResult>(nullptr);
        GenerateNestResult(*FPlates, *whole, *info);
        if (whole->Count() > 0) {
          TAutoNestResultStatus status;
          status.IsNoResult = false;
          whole->FResultStatus = status;
          BestResultInfo->KeepResult(std::move(whole));
        }
      }
    }
  } catch (const std::exception& e) {
    // Errors end here: this is a side product, and an exception leaving the hook would break off
    // the iteration itself.
    TCerr::W(std::string("Error in FUN[KeepLayoutSoFar]: ") + e.what());
  } catch (...) {
    TCerr::W("Error in FUN[KeepLayoutSoFar]");
  }
  const std::int64_t ended = KeepClockUs();
  // Waiting 19 times the cost keeps hand-overs to about one twentieth of the running time: one
  // that took 2,000 microseconds blocks the next for 38,000. The pause is also set after an error.
  FNextKeepUs = ended + 19 * std::max<std::int64_t>(0, ended - started);
}

TAutoNestResultStatus TAutoNester::RunIteration(std::int32_t StartIdx) { return FNestStrategy->DoAutoNest(StartIdx); }

// Maps a rect code to the strategy's mode number: 0 to 8 shift by 20 (5 gives 25), 17, 18, 27 and
// 28 shift by 40 (17 gives 57), 34 and 35 stay as they are, and 9 to 12 have their own values. A
// code not listed gives 0.
std::uint8_t TAutoNester::RectCodeMode(std::int32_t Code) {
  if (Code >= 0 && Code <= 8) return static_cast<std::uint8_t>(Code + 20);
  switch (Code) {
    case 9: return 32;
    case 10: return 33;
    case 11: return 36;
    case 12: return 39;
    case 17:
    case 18:
    case 27:
    case 28: return static_cast<std::uint8_t>(Code + 40);
    case 34:
    case 35: return static_cast<std::uint8_t>(Code);
    default: return 0;
  }
}

// Compares only the newest result with the best so far, so it has to run after each new result or
// one in between is never considered. It also updates the shuffle nodes, lets the strategy learn
// from the outcome and may set the time limit to zero. Returns whether the best changed.
bool TAutoNester::UpdateCurrentBest() {
  TResultManager& m = *GetNestManager();
  TUtilStrategy& s = *FNestStrategy;
  const std::int32_t n = m.ResultCount();
  bool better = false;
  // The first result wins without a comparison. A repeated call with still one result reports no
  // improvement.
  if (n == 1) {
    better = FCurrentBest == -1;
    FCurrentBest = 0;
    FUpdateTimes = 0;
  } else if (n > 1 && FCurrentBest < n - 1 &&
             (FCurrentBest < 0 || m.Result(n - 1)->BetterThan(*m.Result(FCurrentBest)))) {
    FSecondBest = FCurrentBest;
    FCurrentBest = n - 1;
    ++FUpdateTimes;
    better = true;
  }
  if (better && s.FNestIdx > 0) {
    auto node = std::make_unique<TShuffleNode>(s.FNestIdx, s.FSwapIdx, s.FNestNode, -1);
    // Two slots at most: the list fills up first, then each improvement replaces slot 1 and leaves
    // slot 0 untouched.
    if (m.FShuffleNodes.size() < 2)
      m.FShuffleNodes.push_back(std::move(node));
    else
      m.SetShuffle(1, std::move(node));
  }
  if (m.FUseShuffle >= 0 && m.FUseShuffle < static_cast<std::int32_t>(m.FShuffleNodes.size())) {
    // The shuffled part order did not pay off, so the swap is undone on the parts. This must come
    // before the erase below, which destroys the node.
    if (!better && (s.FNestOrderHeuristics == 1 || s.FNestOrderHeuristics == 2) && s.FParts != nullptr)
      m.FShuffleNodes[static_cast<std::size_t>(m.FUseShuffle)]->Swapback(*s.FParts);
    if (s.FNestOrderHeuristics == 2)
      m.FShuffleNodes.erase(m.FShuffleNodes.begin() + m.FUseShuffle);
  }
  s.LearnFromResult(better);
  if (better && n > 0) {
    const TOneResult& best = *m.Result(FCurrentBest);
    const std::int32_t shapes = s.FParts != nullptr ? s.FParts->Count() : 0;
    // Cuts the time limit to zero once a layout is so dense that more searching promises little.
    // With one plate, 98% usage and one earlier improvement the first test holds; several plate
    // kinds need more than 96% and two improvements, or a late best after many improvements.
    if (best.UsageRate > 93.5 && s.FRectRatio > 1 && (m.FTimeLimit < 9 || shapes < 10)) {
      if ((FPlates->Count() == 1 && best.UsageRate > 97.5 && FUpdateTimes > 0) ||
          (FCurrentBest > 13 && FUpdateTimes > 6 && best.UsageRate > 96.5))
        m.FTimeLimit = 0;
      else if ((best.PlateKinds > 1 && best.UsageRate > 96.0 && FUpdateTimes > 1) ||
               (FCurrentBest > 15 && FUpdateTimes > 5))
        m.FTimeLimit = 0;
    }
  }
  if (ForcedModeMet(s)) TAutoNestDispatcher::NestStop();
  return better;
}

// Shows or keeps the best layout when the newest result beats the last stored one. The shared
// plates are cleared and refilled on the way, so whatever layout was on them is gone afterwards.
bool TAutoNester::UpdateBestShowInfo() {
  const bool show = TNestShowInfo::FNeedRefresh.load(), keep = TNestShowInfo::FKeepResult.load();
  if ((!show && !keep) || BestResultInfo == nullptr) return false;
  TResultManager& m = *GetNestManager();
  if (m.ResultCount() == 0 || FCurrentBest < 0) return false;
  const TOneResult& newest = *m.Result(m.ResultCount() - 1);
  TNestResult* last = FLastBestResult.load();
  if (last != nullptr && last->AbstractInfo() != nullptr && !newest.BetterThan(*last->AbstractInfo())) return false;
  const std::string text = FillIntAndFloat(FNestParam.SProgressNestInfo, newest.PlateCount, newest.AvgUsageRate);
  FAddStrategy->ClearResults(*FPlates);
  FAddStrategy->PlaceNestedResults(static_cast<TResultTree*>(m.Result(FCurrentBest)->Source), *FPlates, true);
  if (keep) KeepWholeResult();
  if (!show) return true;
  // The snapshot is the first plate that holds parts. It may be null, in which case only the text
  // is passed on with it.
  const std::int32_t first = FPlates->FirstNested();
  std::unique_ptr<TNestedPlateResult> snap = first >= 0 ? GetPlateResult(first, 0) : nullptr;
  BestResultInfo->UpdateInfo(text, std::move(snap));
  return true;
}

// Converts what is on the plates, with the figures of FCurrentBest, so both must describe the same
// layout. An empty conversion is dropped, leaving the earlier kept result in place.
void TAutoNester::KeepWholeResult() {
  auto whole = std::make_unique<TNestResult>(nullptr);
  GenerateNestResult(*FPlates, *whole, FCurrentBest);
  if (whole->Count() == 0) return;
  TAutoNestResultStatus status;
  status.IsNoResult = false;
  whole->FResultStatus = status;
  BestResultInfo->KeepResult(std::move(whole));
}

void TAutoNester::ChooseBestResult() {
  UpdateCurrentBest();
  // SetResultStatus later looks for rsNotEnoughParts in the result's own status, so the status
  // gathered by the pass is copied there first.
  FBestResult->FResultStatus = FResultStatus;
  TResultManager& m = *GetNestManager();
  if (ForcedModeMet(*FNestStrategy)) {
    // The forced mode was reached by the latest result, so that one is taken even if an earlier
    // one is better.
    FCurrentBest = m.ResultCount() - 1;
    TCerr::W(Format("Force Choosed: %d", FCurrentBest));
  }
  if (FCurrentBest >= 0 && FCurrentBest < m.ResultCount()) {
    FAddStrategy->ClearResults(*FPlates);
    FAddStrategy->PlaceNestedResults(static_cast<TResultTree*>(m.Result(FCurrentBest)->Source), *FPlates, true);
    // The pass's answer is kept whole before it is returned, unless an earlier pass's is better.
    const TNestResult* earlier = FLastBestResult.load();
    if (TNestShowInfo::FKeepResult.load() && BestResultInfo != nullptr &&
        (earlier == nullptr || earlier->AbstractInfo() == nullptr ||
         m.Result(FCurrentBest)->BetterThan(*earlier->AbstractInfo())))
      KeepWholeResult();
    FLastPlate = GenerateNestResult(*FPlates, *FBestResult, FCurrentBest);
    FLastBestResult.store(FBestResult.get());
  }
  SetResultStatus(*FBestResult);
}

// Rebuilds the status from scratch. An empty result gets exactly one reason, not enough parts if
// that was recorded and a too small plate otherwise; a stop is added in either case.
void TAutoNester::SetResultStatus(TNestResult& AResult) const {
  TAutoNestResultStatus s;
  if (AResult.Count() > 0) {
    s.IsNoResult = false;
  } else {
    s.IsNoResult = true;
    s.Status.Include(AResult.FResultStatus.Has(rsNotEnoughParts) ? rsNotEnoughParts : rsSmallPlate);
  }
  if (TAutoNestDispatcher::FStop.load()) s.Status.Include(rsCustomStop);
  AResult.FResultStatus = s;
}

// NestTime is in minutes, and 0 or less means no time is granted. The cast comes before the
// multiplication because 60,000 times a 32-bit number overflows from 35,792 minutes on.
bool TAutoNester::HasNestTime() const {
  return FNestParam.NestTime > 0 &&
         FNestDoc->MilliSeconds() < static_cast<std::int64_t>(FNestParam.NestTime) * 60000;
}

// Finds how many sheets the remaining stock can fill with this layout. With 4 copies the start
// value is 5; a part used 3 times per layout with 10 left allows 10 / 3 = 3, so the answer is 3.
std::int32_t TAutoNester::LimitedRepeatCount(const TNestedParts& Placed, std::int32_t Copies,
                                             const TAmountDict& Amounts) {
  std::int32_t n = Copies + 1;
  for (const auto& kv : Placed.CollectPartsAmount()) {
    if (n <= 1) break;
    if (kv.second <= 0) continue;
    n = std::min(n, AmountOf(Amounts, kv.first) / kv.second);
  }
  // A layout is on at least the plate it was made on.
  return std::max(1, n);
}

std::int32_t TAutoNester::GenerateNestResult(const TNestPlates& Plates, TNestResult& AResult, std::int32_t Index) {
  return GenerateNestResult(Plates, AResult, *GetNestManager()->Result(Index));
}

// Walks the plates and builds one entry per distinct layout. A plate's count c is the number of
// extra copies behind it, so an entry with amount 3 moves the walk on by 3 plates. Returns the
// index of the last plate that gave an entry, or -1.
std::int32_t TAutoNester::GenerateNestResult(const TNestPlates& Plates, TNestResult& AResult,
                                             const TOneResult& Chosen) {
  std::unique_ptr<TNestSpaceList> recommended;
  if (FNestParam.AutoRecommendation && FNestParam.AlterableSize >= 0 && FNestParam.NestDemand > 0)
    recommended = std::make_unique<TNestSpaceList>();
  std::unique_ptr<TAmountDict> amounts;
  const auto* task = FNestingTask->FNestingParts;
  // The stock ledger is needed only when the task holds fewer kinds than the initial list. It
  // starts anew for each conversion and MakePartResult draws it down plate by plate, so the plate
  // order matters.
  if (FInitialParts != nullptr && task != nullptr && task->Count() < FInitialParts->Count()) {
    amounts = std::make_unique<TAmountDict>();
    for (std::int32_t i = 0; i < FInitialParts->Count(); ++i) {
      TNestPartShape* s = (*FInitialParts)[i];
      auto* p = dynamic_cast<TNestPart*>(s);
      amounts->AddOrSetValue(s, p != nullptr ? p->InitTotal() : s->GetTotal());
    }
  }
  AResult.Clear();
  const TOneResult* chosen = &Chosen;
  AResult.SetAbstractInfo(chosen->CloneInfo());
  std::int32_t last = -1;
  std::int32_t s = -1, e = -1;
  std::int32_t i = 0;
  while (i < Plates.Count()) {
    const std::int32_t c = chosen->GetPlateCount(Plates[i]);
    // The source plate is forgotten once the walk passes the end of its repeats or meets a plate
    // with repeats of its own.
    if (c > 0 || i > e) s = -1;
    std::unique_ptr<TNestedPlateResult> p = GetPlateResult(i, c, s, amounts.get());
    std::int32_t step = 1;
    if (p) {
      TNestPlate* plate = Plates[i];
      const std::int32_t amount = p->Amount;
      if (recommended) recommended->Add(TNestSpace(plate->OriginalBoundBox(), amount, false));
      step = std::max(1, amount);
      // A plate that stands for several sheets (ratio above 1) carries its layout on each of them,
      // as the result's figures count it; the walk still advances by the repeats alone.
      if (!plate->GetIsContinue() && c == 0 && plate->Ratio() > p->Amount) p->Amount = plate->Ratio();
      // Repeats that were built one by one from a source plate are folded into the previous entry
      // when they came out the same.
      if (amounts && plate->Ratio() == 1 && amount == 1 && AResult.Count() > 0 &&
          AResult[AResult.Count() - 1]->SameAs(*p)) {
        AResult[AResult.Count() - 1]->Amount += amount;
      } else {
        AResult.Add(std::move(p));
      }
      last = i;
      // The amount of a continued plate is its ratio, not a number of plates walked over; dividing
      // brings the step back to 1.
      if (plate->GetIsContinue()) step = std::max(1, step / std::max(1, plate->Ratio()));
      // Stock ran out before all repeats were covered. With c = 4 and amount 2, 4 - 2 + 1 = 3
      // plates remain, so the plates up to i + 4 are built again from plate i, where parts may now
      // be replaced by slaves.
      if (c - step + 1 > 0) {
        e = i + c;
        s = i;
      }
    }
    i += step;
  }
  if (FNestParam.UdfGroupFirst && FNestDoc != nullptr) AResult.SetUdfGroupInfo(*FNestDoc);
  // A new recommendation replaces an empty one too.
  if (recommended && recommended->Count() > 0 &&
      (AResult.PlatesRecommanded().Count() == 0 ||
       recommended->TotalRatio() < AResult.PlatesRecommanded().TotalRatio())) {
    recommended->MergeSameSizeInPlace();
    AResult.SetPlatesRecommanded(std::move(recommended));
  }
  return last;
}

// Converts one plate's placed parts, or those of the source plate when a ledger and a source are
// given. Returns null for a plate without parts. A continued plate counts by its ratio and ignores
// Copies.
std::unique_ptr<TNestedPlateResult> TAutoNester::GetPlateResult(std::int32_t PlateIdx, std::int32_t Copies,
                                                                std::int32_t SourceIdx, TAmountDict* Amounts) {
  const std::int32_t idx = (Amounts != nullptr && SourceIdx >= 0) ? SourceIdx : PlateIdx;
  TNestPlate* plate = (*FPlates)[idx];
  const TNestedParts& placed = plate->NestedParts();
  if (placed.Empty()) return nullptr;
  auto result = std::make_unique<TNestedPlateResult>(plate->Source());
  if (plate->GetIsContinue())
    result->Amount = plate->Ratio();
  else if (Copies > 0 && Amounts != nullptr && placed.ContainsMaster())
    result->Amount = LimitedRepeatCount(placed, Copies, *Amounts);
  else
    result->Amount = Copies + 1;
  result->Amount = std::max(1, result->Amount);
  if (FNestParam.AutoRecommendation && FNestParam.AlterableSize >= 0) {
    result->OriginLength = plate->OriginalBoundBox().Width();
    result->ActualLength = plate->GetActualLength();
  }
  // Links each placed part to its converted form so the common-edge groups can be translated. The
  // raw pointers stay valid because result->NestedParts shares ownership of the targets.
  std::unordered_map<const TNestedPart*, TNestedPartResult*> made;
  for (TNestedPart* q : placed) {
    std::shared_ptr<TNestedPartResult> shared = MakePartResult(q, plate, result->Amount, Amounts);
    made[q] = shared.get();
    result->NestedParts.push_back(std::move(shared));
  }
  // The groups are looked up by result index, so they are left out while no best has been chosen,
  // as during a hand-over in the first iteration.
  if (FCurrentBest >= 0) {
    auto groups = FAddStrategy->GetCoedgeGroups(FCurrentBest, idx);
    if (groups) {
      if (!result->CoedgeInfo) result->CoedgeInfo = std::make_unique<TNestedPartResultGroupSet>();
      for (const auto& g : *groups) {
        std::vector<TNestedPartResult*> members;
        for (TNestedPart* member : *g) {
          auto it = made.find(member);
          if (it == made.end()) {
            TCerr::W(Format("May Error in PlateCoedgeInfo[%d]", idx));
            continue;
          }
          members.push_back(it->second);
        }
        if (!members.empty()) result->CoedgeInfo->AddNewGroup(members);
      }
    }
  }
  return result;
}

// Converts one placed part, replacing a master that has run out by one of its slaves, and charges
// Amount copies to the ledger. Parts with a continue index of 0 or more were preset and neither
// get replaced nor charged.
std::shared_ptr<TNestedPartResult> TAutoNester::MakePartResult(TNestedPart* Q, TNestPlate* Plate, std::int32_t Amount,
                                                               TAmountDict* Amounts) {
  TNestPartShape* u = Q->Part();
  TNestPartShape* o = Q->GetOriginPart();
  const bool preset = Q->ContinueIdx() >= 0;
  // The integer division asks whether the stock covers all sheets of this entry: 3 left for 4
  // sheets gives 0, so a slave with at least 4 left must take over.
  if (Amounts != nullptr && !preset && o != nullptr && o->IsMaster() && AmountOf(*Amounts, o) / Amount < 1) {
    TNestPartShape* slave = nullptr;
    for (std::int32_t k = 0; k < FInitialParts->Count(); ++k) {
      TNestPartShape* cand = (*FInitialParts)[k];
      auto* np = dynamic_cast<TNestPart*>(cand);
      if (np != nullptr && cand->IsSlave() && np->Master().Part == o && AmountOf(*Amounts, cand) >= Amount) {
        slave = cand;
        break;
      }
    }
    if (slave == nullptr) throw ENestError("Error For Master/Slave Dealing!");
    if (u->IsMirror()) {
      if (slave->Mirror() == nullptr) throw ENestError("Error For Master/Slave Dealing!");
      u = slave->Mirror();
    } else {
      u = slave;
    }
    // The charge at the end now goes to the slave and not to the exhausted master.
    o = slave;
  }
  auto* part = dynamic_cast<TNestPart*>(u);
  if (part == nullptr) throw ENestError("Error NestedPart!");
  // Both lists run in parallel, one rotation and one shift per step, so every push needs its
  // partner. The order is the plate's extra turn, a slave's offset to its master, the placement
  // itself, then the extra turn undone.
  std::vector<double> radians{Plate->AdditionalRadian()};
  std::vector<TPoint2D> transes{TPoint2D()};
  if (u->IsSlave()) {
    // The master angle is stored in degrees, while the other rotations are in radians.
    radians.push_back(part->Master().Angle * std::numbers::pi / 180.0);
    transes.push_back(part->Master().Trans);
  }
  radians.push_back(Q->Radian());
  transes.push_back(Q->Trans());
  radians.push_back(-Plate->AdditionalRadian());
  transes.push_back(TPoint2D());
  double rot = 0.0;
  TPoint2D trans;
  TGeometryUtils::CalcEqualRotateAndTrans(radians, transes, rot, trans);
  if (Plate->AdditionalMirror()) {
    // Mirroring reverses the sense of rotation, so the angle changes sign along with the mirrored
    // shift.
    rot = -rot;
    trans = TPoint2DUtils::YMirror(trans);
  }
  auto r = std::make_shared<TNestedPartResult>();
  r->FPart = part->Source();
  r->FTranslation = trans;
  r->FRotation = rot;
  r->FContinueIdx = Q->ContinueIdx();
  r->FMirrored = u->IsMirror();
  if (Amounts != nullptr && !preset && o != nullptr) {
    if (std::int32_t* v = Amounts->Find(o)) *v -= Amount;
  }
  return r;
}

}  // namespace quorvan
