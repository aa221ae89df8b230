// The branch cycles of the nester job: after the first fit, each cycle picks a node of the result
// tree, writes its partial layout back onto the plates, lets the strategy driver finish it with
// one iteration under the cycle's heuristics and ranks the new result.
//
// Contract of the unit:
// - One call of BranchesNest runs on the pass's thread. Its working state (TBranchCycles) lives
//   for the call; the heuristics list and the key parts it owns are freed on every way out, also
//   when an iteration raises (the exception is not caught: it ends the loop and reaches the pass).
// - Stop flags: the dispatcher's FStop is read only at the loop head, the driver's FGoBreak once
//   at entry. The loop stopwatch and the document's job time run on the replaceable clock.
// - Only rsNotEnoughParts of a cycle's status joins the job status; the no-result flag is left
//   alone.
// - Sound forms: a missing key part of a strip cycle gives no strip node (the later node rules
//   decide); a node that the last-plate walk cannot reach counts as having no parent; the
//   single-kind extension adds 5 (its cap) when its cycles took under 1 ms each.
// - Once, when the budget is down to one cycle and some cluster has hole-filled groups, the loop
//   waits until the job's hole-filling thread has finished (none: no wait) and branches from the
//   root with the hole-filled blocks in use.
// - After each cycle's bookkeeping the job trims the result tree (TAutoNester::TrimResultTree),
//   naming the nodes of the cycles' schedule, so that a long run holds its memory.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "dispatch/AutoNestDispatcher.h"
#include "dispatch/AutoNester.h"
#include "grouping/IterationBudget.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/results/TaskInfo.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/rtl/Clock.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ResultTree.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// With the value 2, strip cycles begin at cycle 2 once an update has been counted, otherwise at
// cycle 4 (c > start + 1). Bookkeeping prepares the key parts when the already advanced counter
// equals this value, so both places must read the same setting.
std::atomic<std::int32_t> Selection5Start{2};

namespace {

// Stands for "no single-kind estimate": it fails upper bounds such as E < 60, so the trials that
// need an estimate stay off for jobs with several kinds.
constexpr std::int32_t MaxInt = std::numeric_limits<std::int32_t>::max();

// The strip generators of the strategy driver (an empty list for no option-fit strips).
void CalcNestStrips(TUtilStrategy& S) { S.CalcNestStrips(); }
void CalcKeyPartStrips(TUtilStrategy& S, TNestPlate* Plate) { S.CalcKeyPartStrips(Plate); }
std::unique_ptr<TNestPartGroupList> CalcOptionFitStrips(TUtilStrategy& S, TNestedOption* Option) {
  std::unique_ptr<TNestPartGroupList> made = S.CalcOptionFitStrips(Option);
  return made != nullptr ? std::move(made) : std::make_unique<TNestPartGroupList>();
}

}  // namespace

// Holds references into the nester's strategies, so it must not outlive them. Choices are passed
// on through fields: ChooseNode sets the node and its flags, CycleHeuristics turns them into
// settings on S and may replace the node, OpenBranch starts the branch, RunCycle iterates and
// Bookkeeping prepares the next cycle.
class TBranchCycles {
 public:
  explicit TBranchCycles(TAutoNester& N)
      : N(N), S(*N.FNestStrategy), M(*N.GetNestManager()), A(*N.FAddStrategy), P(N.FNestParam) {}

  void Run();

 private:
  // --- Shorthands ---
  std::int32_t Cycle() const { return M.FOptCounter; }
  // The number of cycles still allowed, not a time. It is returned by reference, so that
  // assignments such as Budget() += 2 write straight into the manager's counter.
  std::int32_t& Budget() { return M.FTimeLimit; }
  std::int32_t Parts() const { return S.FParts != nullptr ? S.FParts->Count() : 0; }
  TNestPartShape* FirstShape() const { return Parts() > 0 ? (*S.FParts)[0] : nullptr; }
  TGroupCluster* Cluster() const { return FirstShape() != nullptr ? S.ShapeCluster(FirstShape()) : nullptr; }
  TNestPlate* FirstPlate() const { return S.FPlates->Count() > 0 ? (*S.FPlates)[0] : nullptr; }
  std::int32_t HeurCount() const { return static_cast<std::int32_t>(FHeuristics.size()); }
  // Also true for an empty list, so before the schedule is filled the rule for the first
  // back-trace node in ChooseNode is not held back.
  bool HeurUsedUp() const { return FHeurIndex >= HeurCount(); }
  TBackTraceNodes& Traces() { return *S.FGoodBackTraces; }
  std::int32_t GoodCount() const { return S.FGoodNodes != nullptr ? S.FGoodNodes->Count() : 0; }
  // Null until a valid best index exists; callers test for that before they read plate or part
  // counts.
  TOneResult* Best() const {
    return N.FCurrentBest >= 0 && N.FCurrentBest < M.ResultCount() ? M.Result(N.FCurrentBest) : nullptr;
  }
  void Mode(std::uint8_t m) { S.UseRectArrayMode(m); }
  void FromRoot() { FNode = M.FRoot; }

  // --- Steps ---
  bool LoopHeadEnds();
  void ChooseNode();
  bool TakeTrace(std::uint8_t Type);
  bool RectModeTrials();
  void CycleHeuristics();
  void ApplyHeuristicsEntry(const TMetaHeuristics& H);
  bool OpenBranch();
  void RunCycle();
  void Bookkeeping(bool Iterated);
  bool LoopFootEnds();

  // --- Subroutines ---
  bool Rect15Test();
  bool Rect14Test();
  std::int32_t SpecialCycle();
  std::int32_t InitialStripCount();
  void PrepareKeyParts();
  TResultTree* Selection5Node();
  void SingleKindExtension();

  TAutoNester& N;
  TUtilStrategy& S;
  TResultManager& M;
  TAddStrategy& A;
  const TNsParam& P;

  // Working state of the call.
  THeuristicsList FHeuristics;
  // The next schedule entry to play. Bookkeeping advances it only after a cycle that applied an
  // entry, so cycles spent on traces, rect modes or good options do not use up the schedule.
  std::int32_t FHeurIndex = 0;
  // -1 is no special mode. 0 lets the cycle after the budget growth take the first back-trace node
  // at once. 6 and 7 are re-runs from the root with their own placement or selection; step 7 of
  // Bookkeeping resets values below 6, so 0 lasts one cycle.
  std::int32_t FSpecialMode = -1;
  // 999 means that no cycle is special; SpecialCycle otherwise gives 2 or 4.
  std::int32_t FSpecialCycle = 999;
  // Set to 2 by SingleKindExtension. At 2 the cycle starts from the root; at 1 it branches from
  // the array node of the newest result, the one the cycle before has just produced.
  std::int32_t FArrayBranchCount = 0;
  // Found at the end of one cycle and used by ChooseNode in the next. Any value but -1 keeps
  // LoopFootEnds from ending the loop, and 35 also suspends the job-time rules at the loop head.
  std::int32_t FRectCode = -1;
  std::int32_t FGoodUses = 0;
  // -1 means not started. It is set once, to at most 10, when the grown budget reaches 0, and
  // while positive it keeps the loop going. It counts down to 0 and not to -1, so it cannot start
  // again.
  std::int32_t FGoodCountdown = -1;
  std::int32_t FExhausted = 0;
  bool FSel8 = false;
  // -1: the first two parts were never swapped; 0: swapped for the cycle under way; 1: the area
  // order is back. Leaving -1 for good limits the swap to one cycle.
  std::int32_t FSwapState = -1;
  // 0: mode 2 not tried; 1: tried; 2: tried with the first regular group because there was no best
  // array group to use. State 2 rules out the mode 3 trial, and the mode 9 trial needs state 1.
  std::int32_t FRectMode2State = 0;
  bool FRectMode3 = false;
  bool FRectMode9 = false;
  std::int32_t FSingleEstimate = MaxInt;
  std::int32_t FStripCount = 0;
  std::int32_t FSel5Count = 0;
  std::unique_ptr<TNestPartShapes> FKeyParts;
  bool FImproved = true;
  TStopwatch FWatch;

  // Per-cycle state.
  TResultTree* FNode = nullptr;
  // True makes OpenBranch start at FNode itself; otherwise it starts at the node's parent.
  bool FDirect = false;
  bool FHeurApplied = false;
  std::int32_t FHeurAt = -1;
  bool FGoodOption = false;
  std::int32_t FTraceCode = -1;
  // Plates counted back from the best result's plate count: with 5 plates and an offset of 2,
  // BranchPlateNode is asked for plate 3. 0 means that no plate was named.
  std::int32_t FPlateOffset = 0;
  std::int32_t FPriorityShuffle = -1;
  bool FEndAfterClose = false;
};

void TAutoNester::BranchesNest() {
  if (FResultStatus.Has(rsSmallPlate) || FResultStatus.Has(rsNotEnoughParts) || FNestParam.OptimizeCount < 2 ||
      NestAlgTest.load() != 0 || TUtilStrategy::FGoBreak.load())
    return;
  TBranchCycles(*this).Run();
}

// ChooseNode must run before CycleHeuristics, which reads the trace code, good-option flag and
// shuffle index it leaves behind. OpenBranch comes after both because the heuristics may still
// replace the node.
void TBranchCycles::Run() {
  // 1. The single-kind budget.
  if (Parts() == 1) {
    TNestPartShape* s = FirstShape();
    const std::int32_t i = S.FPlates->FirstNested();
    const double area = i >= 0 ? (*S.FPlates)[i]->AvailArea() : N.FNestingTask->FAvgPlateArea;
    FSingleEstimate = s->NestedEvaluate(area, true);
    std::int32_t b = EvaluateIterTimes(FSingleEstimate);
    // Scales the estimate to the job's starting count: with FIniIter 6 an estimate of 9 becomes 9
    // * 6 / 9 + 1 = 7. The added 1 keeps a small product from rounding down to no cycle at all.
    if (M.FIniIter < 9) b = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(b) * M.FIniIter / 9.0)) + 1;
    TGroupCluster* c = Cluster();
    if (M.FIniIter > 7 && b < 5 && FSingleEstimate < 2000 &&
        (s->GetShapeFeature() == 2 || (c != nullptr && c->GetRectGroup() != nullptr)))
      b = 5;
    Budget() = b;
  }
  // 2 to 5.
  M.FIncreased = false;
  FSpecialCycle = SpecialCycle();
  FStripCount = InitialStripCount();
  FWatch.Start();
  FImproved = true;
  // Overwrites the starting count with the real budget. This has to follow the single-kind scaling
  // and InitialStripCount, which both test the earlier value; from here on the field serves as the
  // restart cycle in ChooseNode and as a threshold in later rules.
  M.FIniIter = Budget();

  while (!LoopHeadEnds()) {
    // Counts loop passes made with neither budget nor good-option countdown left, which can happen
    // while HasNestTime still holds. LoopHeadEnds uses the count to decide whether to look at the
    // other direction.
    if (M.FIncreased && Budget() <= 0 && FGoodCountdown <= 0 && FHeurIndex >= 0) ++FExhausted;
    // Cleared for every cycle, because later steps take a null node or a false flag to mean that
    // no earlier rule has decided.
    FNode = nullptr;
    FDirect = FHeurApplied = FGoodOption = FEndAfterClose = false;
    FHeurAt = -1;
    FTraceCode = -1;
    FPlateOffset = 0;
    FPriorityShuffle = -1;
    ChooseNode();
    CycleHeuristics();
    if (!OpenBranch()) {
      // No branch could be opened, so the plates get no new iteration. The counters and the best
      // result are still brought up to date, but trace recording and budget growth are skipped.
      Bookkeeping(false);
      break;
    }
    RunCycle();
    Bookkeeping(true);
    // Runs after Bookkeeping so that the trimming sees the updated best and second-best results,
    // and gets the schedule so that nodes its entries name are kept.
    N.TrimResultTree(&FHeuristics);
    if (LoopFootEnds()) break;
  }
  // Reached on a normal end of the loop only; an exception leaves the nester's earlier value in
  // place.
  N.FScheduleLength = HeurCount();
}

bool TBranchCycles::LoopHeadEnds() {
  if (TAutoNestDispatcher::FStop.load()) return true;
  // A spent budget alone does not end the loop: good options still counting down, or nest time
  // left, keep it running.
  if (Budget() <= 0 && FGoodCountdown <= 0 && !N.HasNestTime()) return true;
  if (FWatch.ElapsedMilliseconds() / 1000.0 > N.FStopTimeLimit) return true;
  // The limits below tighten as cycles pass and for smaller jobs. With 40 part shapes, cycle 5 may
  // start until 500 seconds of job time, cycle 8 until 360. They do not apply when a nest time was
  // given.
  if (P.NestTime <= 0 && FRectCode != 35) {
    const std::int64_t n = N.FNestDoc->NestSeconds();
    const std::int32_t parts = Parts();
    const std::int32_t c = Cycle();
    if (n > static_cast<std::int64_t>(N.FStopTimeLimit)) return true;
    if (n > 1000 && S.FParts != nullptr && S.FParts->NotRectCount() < 150) return true;
    if (n > 650 && parts < 200) return true;
    if (c > 4 && n > 500 && parts < 500) return true;
    if (c > 7 && n > 360 && parts < 50) return true;
    if (c > 12 && n > 320 && parts < 20) return true;
  }
  // The number of exhausted passes must exceed both 5 and the schedule's length: 6 passes for an
  // empty schedule, 13 for one of 12 entries. NeedTryAnotherDir is asked last, when everything
  // else already allows the stop.
  if (TUtilStrategy::FIteratedCount.load() <= 0 && FExhausted > 5 && FExhausted > HeurCount() && N.HasNestTime() &&
      N.NeedTryAnotherDir())
    return true;
  return false;
}

bool TBranchCycles::TakeTrace(std::uint8_t Type) {
  const std::int32_t i = Traces().FindNodeType(Type);
  if (i < 0) return false;
  FNode = Traces()[static_cast<std::size_t>(i)].Node;
  // Each record starts one cycle at most, so it leaves the list here. The node is copied out
  // first, since erasing ends the life of the record at that position.
  Traces().erase(Traces().begin() + i);
  return true;
}

// The first rule that applies wins and returns. FNode may still be null at the end;
// CycleHeuristics then looks further, and OpenBranch has its own last resorts.
void TBranchCycles::ChooseNode() {
  const std::int32_t c = Cycle();
  // 1. A priority shuffle.
  const std::int32_t shuffle = M.FShuffleNodes.IndexOfHighPriority();
  if (shuffle >= 0) {
    FNode = M.FShuffleNodes[static_cast<std::size_t>(shuffle)]->ShuffleNode;
    // Only the index is noted here. CycleHeuristics later sets order 2 and FUseShuffle from it,
    // after its own SetHeuristics calls, which would otherwise overwrite the order.
    FPriorityShuffle = shuffle;
    return;
  }
  // 2. A pending special re-run.
  if (FSpecialMode == 6 || FSpecialMode == 7) {
    FromRoot();
    if (FSpecialMode == 7) {
      S.FRectArrayMode = 4;
      if (TGroupCluster* cl = Cluster()) cl->AdjustEqtGroup();
    }
    return;
  }
  // 3. Array branches.
  if (FArrayBranchCount >= 1) {
    if (FArrayBranchCount == 1) {
      FNode = M.BranchArrayNode(M.ResultCount() - 1, 2);
      FDirect = FNode != nullptr;
    }
    if (FNode == nullptr) FromRoot();
    return;
  }
  // 4. Back-trace nodes by type.
  const bool level = P.StrategyLevel > 0;
  struct TRule {
    bool When;
    std::uint8_t Type;
    std::int32_t Code;
  };
  // Tried from top to bottom, with Code being the selection that CycleHeuristics will set. In
  // cycle 5 types 30, 21 and 8 are still closed, so type 7 is looked for first, then 6, then 5.
  const TRule rules[] = {{c > 11, 30, 30}, {c > 11 && level, 21, 21}, {c > 6 && level, 8, 12},
                         {c > 1, 7, 13},   {c > 3, 6, 12},           {true, 5, 10}};
  for (const TRule& r : rules)
    if (r.When && TakeTrace(r.Type)) {
      FDirect = true;
      FTraceCode = r.Code;
      return;
    }
  // Types 3 and 4 leave FDirect and FTraceCode unset, so the cycle opens at the node's parent (a
  // root opens itself) and can still play a schedule entry.
  if (TakeTrace(3)) return;
  if (TakeTrace(4)) {
    FSel8 = true;
    return;
  }
  // Type 1 records wait for a late stage: more than 20 iterations and a schedule of more than 5
  // entries that is over three quarters played or has nothing but defaults reported from the
  // current index on. With 8 entries, index 6 gives exactly 0.75 and does not pass by itself,
  // index 7 does. The length test comes first and keeps the division from meeting 0.
  if (S.FAutoNestCount > 20 && Traces().FindNodeType(1) >= 0 && HeurCount() > 5 &&
      !(static_cast<double>(FHeurIndex) / HeurCount() <= 0.75 && FHeuristics.ContainsNotDefault(FHeurIndex))) {
    TakeTrace(1);
    return;
  }
  // 5. The first back-trace node.
  if (!Traces().empty() && (FSpecialMode == 0 || HeurUsedUp())) {
    // Taken by value, because the erase on the next line would leave a reference to the front
    // element dangling.
    const TBackTraceNode t = Traces().front();
    Traces().erase(Traces().begin());
    FNode = t.Node;
    FDirect = true;
    FTraceCode = t.GetSelectionHeuristics();
    if (t.NodeType == 3) {
      S.FPlacementHeuristics = 5;
      if (S.FPlates->Count() > 1) S.FRectArrayMode = 2;
    }
    return;
  }
  // 6.1 The rect threads' mode.
  if (const std::uint8_t m = TAutoNester::RectCodeMode(FRectCode); m != 0) {
    Mode(m);
    FromRoot();
    return;
  }
  // 6.2 Mirror and block modes.
  const std::pair<std::int32_t, std::uint8_t> late[] = {{9, 41}, {10, 40}, {12, 42}};
  for (const auto& [after, m] : late)
    if (c > after && N.CanNestUseRectMode(m)) {
      Mode(m);
      FromRoot();
      return;
    }
  // 6.3 The one-time wait for the hole-filling thread.
  if (Budget() == 1 && S.FHoleFilledBlockUsed == 0) {
    TGroupClusterDict* d = S.GroupDict();
    if (d != nullptr && d->HasHoleFilledGroup() && THoleFillingThread::WaitForInstance()) {
      // Set only after a successful wait, which closes this rule for the cycles that follow.
      S.FHoleFilledBlockUsed = 1;
      FromRoot();
      return;
    }
  }
  // 6.4 A good option.
  if (GoodCount() > 0 && !(FGoodUses > 3 && FHeuristics.ContainsNotDefault(FHeurIndex)) &&
      (FGoodCountdown > 0 || S.FGoodNodes->NodeCount(4) > 0 || (c > 16 && S.FGoodNodes->NodeCount(3) > 0))) {
    FNode = S.UseGoodNode(0);
    FDirect = true;
    FGoodOption = true;
    ++FGoodUses;
    // The second, fourth and sixth use of a good option each add one cycle, at most three in all,
    // so that these uses do not take the cycles meant for the remaining schedule entries.
    if (FGoodUses < 7 && FGoodUses % 2 == 0 && FHeurIndex < HeurCount() && level) M.IncTimeLimit(1);
    return;
  }
  // 6.5, 6.6 Restarts from the root.
  if ((M.FIncreased && c == M.FIniIter) || (Parts() <= 2 && c == FSpecialCycle)) {
    FromRoot();
    return;
  }
  // 6.7 The rect-mode trials.
  RectModeTrials();
}

// Acts through FNode and the modes it sets on S. The trials are ordered and the first that fits
// returns, so moving one changes which trial a given cycle gets.
bool TBranchCycles::RectModeTrials() {
  const std::int32_t c = Cycle();
  TNestPartShape* s = FirstShape();
  TNestPlate* plate = FirstPlate();
  TGroupCluster* cl = Cluster();
  if (s == nullptr || plate == nullptr) return false;
  const bool one = Parts() == 1;
  // A ratio of 0 or less is replaced by 1 because T and the area bounds divide by it. With a total
  // of 100 and a ratio of 4, T is 25, which just fails the tests for T > 25.
  const double ratio = plate->Ratio() > 0 ? plate->Ratio() : 1.0;
  const double T = s->GetTotal() / ratio;
  const double Av = plate->AvailArea();
  const std::int32_t E = FSingleEstimate;
  const bool rect = plate->IsRect();
  // Mode 0 leaves the array mode as it is. giveBack raises the budget by one, so that the trial
  // does not shorten the rest of the run.
  auto root = [&](std::uint8_t m, bool giveBack) {
    if (m != 0) Mode(m);
    if (giveBack) M.IncTimeLimit(1);
    FromRoot();
    return true;
  };
  // 1, 2
  if (M.FIniIter > 3 && P.AngleStep < 91 && (c == 4 || (c == 5 && S.FSingleRectBlockUse == 1)) && one &&
      Rect15Test())
    return root(15, false);
  if (c == 4 && rect && Rect14Test()) return root(14, false);
  // 3
  if (FRectMode2State == 0 && N.CanNestUseRectMode(2)) {
    // Marked before a candidate is known, so the trial happens once even if no group fits. In that
    // case the cycle still starts from the root, but without mode 2.
    FRectMode2State = 1;
    TNestPartGroup* cand = (P.AngleStep < 90 && cl != nullptr) ? cl->BestArrayGroup() : nullptr;
    if (cand == nullptr && cl != nullptr && cl->RegularGroups().Count() > 0) {
      FRectMode2State = 2;
      cand = cl->RegularGroups()[0];
    }
    // The candidate's hull must be smaller than a sixth of the available area, for example under
    // 1000 on 6000. With an angle step of 90 or more it also needs a score above 52.
    if (cand != nullptr && cand->GetHullArea() < Av / 6 && (P.AngleStep < 90 || cand->GetScore() > 52)) Mode(2);
    FromRoot();
    return true;
  }
  // 4 to 11
  if (c > 5 && TUtilStrategy::FIteratedCount.load() == 0 && !S.IsRectArrayModeUsed(12) &&
      (rect || S.FPlates->FirstRectAllNested(s, 6)) && cl != nullptr && cl->BestArrayGroup() != nullptr &&
      s->IsUnknownFeature() && S.CanShapeNestUseBlock(s, 9))
    return root(12, true);
  // Cycle to have passed, mode, and whether the cycle is given back. In cycle 8 modes 13 and 16
  // may be tried, in that order; 17 opens with cycle 9.
  const std::tuple<std::int32_t, std::uint8_t, bool> modes[] = {
      {6, 13, false}, {7, 16, true}, {8, 17, true}, {9, 18, true}, {11, 19, false}};
  for (const auto& [after, m, back] : modes)
    if (c > after && N.CanNestUseRectMode(m)) return root(m, back);
  if (c > 12 && N.CanNestUseRectMode(29)) {
    Mode(29);
    FNode = Parts() > 1 ? M.BranchFirstMirrorPartNode(N.FCurrentBest, S.GroupDict()) : M.FRoot;
    return true;
  }
  if (N.CanNestUseRectMode(30)) return root(30, false);
  // 12
  const TRect2D box = plate->BoundBox();
  if (!S.IsRectArrayModeUsed(5) && T > 25 && c == 3 && P.AngleStep < 90 && one && s->SimilarToCircle(false) && rect &&
      box.Height() > 0 && box.Width() / box.Height() > 2.0)
    return root(5, false);
  // 13
  if (c == 0 && s->GetTotal() > 20 && one && s->MabbRatio() >= 0.8 && s->MabbRatio() <= 0.9 &&
      S.FUseSelection3First && !P.CanCoedge && s->NestedEvaluate(N.FNestingTask->FAvgPlateArea, true) > 15)
    return root(1, false);
  // 14
  if (!P.CoedgePartly() && P.AngleStep < 91 && T > 25 && !FRectMode3 && FRectMode2State != 2 && one && c > 3 && rect &&
      cl != nullptr && cl->RegularGroups().Count() > 0 && cl->RegularGroups()[0]->GetHullArea() < Av / ratio / 13) {
    const std::int32_t e = s->NestedEvaluate(Av, true);
    // An estimate under 120 is enough by itself; from 120 up to 249 the group dictionary must also
    // vouch for the shape. FRectMode3 is set only on success, so a refused shape is tested again
    // in a later cycle.
    if (e < 120 || (e < 250 && S.GroupDict() != nullptr && S.GroupDict()->AABBMaybeGood(s))) {
      FRectMode3 = true;
      return root(3, false);
    }
  }
  // 15
  if (FRectMode2State == 1 && !FRectMode9 && !P.CanCoedge && c > 6 && rect && cl != nullptr &&
      cl->MinMabbGroup() != nullptr && T > 8.0) {
    FRectMode9 = true;
    return root(9, false);
  }
  // 16
  const double fill = s->GetFillRatio();
  if (Budget() == 1 && c > 5 && E > 5 && E < 60 && fill < 0.81 && !P.CanCoedge) {
    S.FRectArrayMode = 1;
    FromRoot();
    return true;
  }
  // 17
  if (c > 4 && P.RotStep < 91 && E > 9 && E < 60 && (cl == nullptr || cl->RegularGroups().Count() == 0) &&
      fill > 0.35 && fill < 0.92 && s->Length() > 0 && plate->GetLength() / s->Length() > 3.5 && s->GetWidth() > 0 &&
      plate->GetWidth() / s->GetWidth() < 5.0) {
    // The last cycles of the budget are shared out: with 3 left placement 3 is played, with 2 left
    // placement 4. If placement 3 has already brought a new best and the part fills more than 0.75
    // of its area measure, placement 4 is passed over.
    if (Budget() == 3) {
      S.FPlacementHeuristics = 3;
      FromRoot();
    } else if (Budget() == 2 && !s->IsLock()) {
      if (N.FPlace3Updated && fill > 0.75) return true;
      S.FPlacementHeuristics = 4;
      FromRoot();
    }
    return true;
  }
  return false;
}

// IterPlate selects the start: -2 and -3 ask the manager for nodes of the best results, 0 or more
// is kept as a plate offset, where 0 names no plate. The order and selection settings follow in
// the second half.
void TBranchCycles::ApplyHeuristicsEntry(const TMetaHeuristics& H) {
  S.FPlacementHeuristics = H.Placement;
  if (H.IterPlate == -2) {
    FNode = M.BranchLastPlateStartNode(N.FCurrentBest);
    FDirect = true;
  } else if (H.IterPlate == -3) {
    // Also covers a second best of -1, so the comparison below never looks up a negative second
    // index.
    if (N.FSecondBest < 9) {
      FNode = M.GetSpecialNodeA(N.FCurrentBest);
    } else {
      // Steps back over two plates from a result's leaf; null when the result has no leaf or fewer
      // plates than that.
      auto twoBack = [&](std::int32_t i) -> TBasicNode* {
        TBasicNode* leaf = M.LeafNode(i);
        TBasicNode* p = leaf != nullptr ? TBasicNode::LastPlateNode(leaf) : nullptr;
        return p != nullptr ? TBasicNode::LastPlateNode(p) : nullptr;
      };
      TBasicNode* p = twoBack(N.FCurrentBest);
      TBasicNode* q = twoBack(N.FSecondBest);
      TResultTree* bestLeaf = M.LeafNode(N.FCurrentBest);
      TResultTree* secondLeaf = M.LeafNode(N.FSecondBest);
      // The second-best result's branch is used when its area back to that node is smaller by more
      // than 1.0. At 499.5 against 500 the best result's special node is still taken.
      if (q != nullptr && q->Parent() != nullptr && p != nullptr && bestLeaf != nullptr && secondLeaf != nullptr &&
          secondLeaf->NestedAreaBackTo(q) < bestLeaf->NestedAreaBackTo(p) - 1.0)
        FNode = dynamic_cast<TResultTree*>(q);
      else
        FNode = M.GetSpecialNodeB(N.FCurrentBest);
    }
    FDirect = FNode != nullptr;
  } else if (H.IterPlate >= 0) {
    FPlateOffset = H.IterPlate;
  }
  if (H.NestOrder == 1) {
    S.SetHeuristics(1, 0);
  } else if (H.Selection == 6) {
    S.SetHeuristics(0, 6);
  } else {
    const TOneResult* best = Best();
    bool shuffleRule = false;
    // Lets an entry without an order repeat order 1 after an order-1 entry, if the best result
    // leaves parts unplaced or has a single part on its second plate. FHeurIndex > 1 keeps the
    // look at the previous entry within the list.
    if (FHeurIndex > 1 && M.FShuffleNodes.size() == 1 && M.FShuffleNodes[0]->SwapId < -1 &&
        H.NestOrder == THeuristicsList::NoOrder &&
        FHeuristics[static_cast<std::size_t>(FHeurIndex - 1)].NestOrder == 1 && best != nullptr)
      shuffleRule = best->PartCount < N.FNestingTask->FNestingPartAmount ||
                    (best->PlateCount == 2 && S.FPlates->Count() > 1 && best->LastPartCount == 1);
    if (shuffleRule) {
      S.SetHeuristics(1, 0);
      TShuffleNode& sh = *M.FShuffleNodes[0];
      // Renewed here because, under order 1, CycleHeuristics takes FNode from this very field.
      sh.ShuffleNode = M.BranchNode(sh.FBranchId, 2);
    } else {
      S.SetHeuristics(H.NestOrder, H.Selection);
    }
  }
}

void TBranchCycles::CycleHeuristics() {
  const std::int32_t c = Cycle();
  const TMetaHeuristics* H = nullptr;
  if (FTraceCode >= 0) {
    S.FUseTraceNode = FTraceCode;
    if (FTraceCode == 30) {
      S.SetHeuristics(0, 0, 30);
      S.FRectArrayMode = 30;
    } else if (FTraceCode == 12) {
      S.SetHeuristics(4, 12);
    } else {
      S.SetHeuristics(0, static_cast<std::uint8_t>(FTraceCode));
    }
  } else if (c == FSpecialCycle) {
    S.SetHeuristics(0, 3);
  } else if (FSpecialMode == 7) {
    S.SetHeuristics(0, 7);
  } else if (FGoodOption && S.FUseOption >= 0 && S.FUseOption < GoodCount() &&
             (*S.FGoodNodes)[S.FUseOption]->FOptionType == 6) {
    S.SetHeuristics(3, 16, 16);
  } else if (!FGoodOption && !S.UsingSpecialRectArrayMode() && M.FIncreased && FHeurIndex < HeurCount()) {
    FHeurApplied = true;
    FHeurAt = FHeurIndex;
    H = &FHeuristics[static_cast<std::size_t>(FHeurIndex)];
    ApplyHeuristicsEntry(*H);
  } else {
    const std::int32_t start = Selection5Start.load();
    if (FSel5Count < FStripCount && ((N.FUpdateTimes > 0 && c >= start) || c > start + 1)) {
      // Makes room for all strip cycles when the first one starts: a budget of 2 with 5 strips
      // becomes 5.
      if (FSel5Count == 0 && M.FIniIter > 7 && FStripCount > Budget()) Budget() = FStripCount;
      S.SetHeuristics(0, 5);
    } else {
      S.SetHeuristics(0, FSel8 ? 8 : 0);
    }
  }
  // 3. The priority shuffle.
  if (FPriorityShuffle >= 0) {
    // Order 2 also keeps the step below, which advances FUseShuffle for order 1, from changing the
    // index chosen here.
    S.FNestOrderHeuristics = 2;
    M.FUseShuffle = FPriorityShuffle;
  }
  // 4. Placement.
  if (FSpecialMode == 6) {
    S.FPlacementHeuristics = 6;
    if (S.FPlates->Count() > 1) S.FRectArrayMode = 2;
  } else if (FArrayBranchCount >= 1) {
    S.FPlacementHeuristics = 8;
    S.FRectArrayMode = 8;
    --FArrayBranchCount;
  } else if (FHeurApplied && H->Placement != 0) {
    S.FPlacementHeuristics = H->Placement;
  } else if (S.FPlacementHeuristics == 0 && c > 4 && c < 10 && c % 2 == 1) {
    // With no placement chosen so far, cycles 5, 7 and 9 play placement 1. Bookkeeping sets the
    // field back to 0 after each cycle, so nothing carries over.
    S.FPlacementHeuristics = 1;
  }
  // 5. The node by the heuristics.
  if (S.FNestOrderHeuristics == 1) {
    // Moves to the next shuffle and stops at the last: with 3 nodes the index goes -1, 0, 1, 2 and
    // then stays at 2, and a stale 5 becomes 2. With no nodes it ends at -1 or below and the node
    // is null.
    const std::int32_t count = static_cast<std::int32_t>(M.FShuffleNodes.size());
    if (M.FUseShuffle < count - 1)
      ++M.FUseShuffle;
    else if (M.FUseShuffle > count - 1)
      M.FUseShuffle = count - 1;
    FNode = M.FUseShuffle >= 0 && M.FUseShuffle < count
                ? M.FShuffleNodes[static_cast<std::size_t>(M.FUseShuffle)]->ShuffleNode
                : nullptr;
  } else {
    TResultTree* heurNode = nullptr;
    if (FHeurApplied && FHeurAt < HeurCount() && N.TryUseHeurNode(*H, heurNode)) {
      FNode = heurNode;
      FDirect = true;
    } else if (S.FSelectionHeuristics == 6) {
      FNode = M.FRoot;
      FDirect = true;
    } else if (S.FSelectionHeuristics == 5) {
      FNode = Selection5Node();
      // Raised after the call, because Selection5Node uses the count as the index of the key part
      // to play.
      ++FSel5Count;
    } else if (FPlateOffset != 0) {
      const TOneResult* best = Best();
      FNode = M.BranchPlateNode(N.FCurrentBest, (best != nullptr ? best->PlateCount : 0) - FPlateOffset);
      S.FTryMinRemnant = true;
    }
  }
  // 6, 7.
  if (FNode == nullptr && c > 5 && S.FSelectionHeuristics == 0 && GoodCount() > 0) {
    FNode = S.UseGoodNode(0);
    FGoodOption = true;
    FDirect = FNode != nullptr;
  }
  if (FNode == nullptr) FNode = M.ChooseBranchNode();
}

bool TBranchCycles::OpenBranch() {
  if (FNode != nullptr) {
    TResultTree* parent = FNode->ParentTree();
    // A node not chosen directly is opened one step higher, at its parent. The root and nodes
    // without a parent are opened themselves.
    M.StartNewBranch(FNode == M.FRoot || FDirect || parent == nullptr ? FNode : parent, true);
    return true;
  }
  if (FSingleEstimate > 2 && FSingleEstimate < 60) {
    // Dropping the estimate makes this restart a one-time resort; it also closes the later trials
    // that need an estimate below 60.
    FSingleEstimate = MaxInt;
    M.StartNewBranch(M.FRoot, true);
    return true;
  }
  const std::int32_t parts = Parts();
  if (P.OptimizeCount > 8 && FSwapState == -1 && !M.FIncreased && parts > 1 && S.FRectRatio < 2 &&
      FWatch.ElapsedMilliseconds() < 5000) {
    // Starts from the root with the two leading parts exchanged. State 0 tells Bookkeeping to sort
    // the list by area again after this one cycle.
    S.FParts->Swap(0, 1);
    S.FParts->FSorted = false;
    FSwapState = 0;
    M.StartNewBranch(M.FRoot, true);
    return true;
  }
  const TOneResult* best = Best();
  if (Cycle() < 10 && parts > 1) {
    M.StartNewBranch(M.FRoot, true);
    if (P.StrategyLevel > 0 && best != nullptr && best->PlateCount == 1 && !best->Completed)
      S.FPlacementHeuristics = 2;
    return true;
  }
  if (P.StrategyLevel > 0 && Cycle() < 9 && N.FNestDoc->NestSeconds() < 9 && best != nullptr && best->PartKinds == 1) {
    TNestPartShape* src = M.SourcePart(N.FCurrentBest);
    TNestPlate* plate = M.SourcePlate(N.FCurrentBest);
    // The part must be longer than a little over half the plate: on a plate of 1980, longer than
    // 1000.
    if (src != nullptr && plate != nullptr && src->GetFillRatio() < 0.4 && src->Length() > plate->GetLength() / 1.98) {
      M.StartNewBranch(M.FRoot, true);
      S.FPlacementHeuristics = 2;
      return true;
    }
  }
  if (P.OptimizeCount > 8 && !M.FIncreased && parts > 1 && FWatch.ElapsedMilliseconds() < 2500) {
    M.StartNewBranch(M.FRoot, true);
    return true;
  }
  // The last resort needs at least two cycles and two part shapes. Past it there is no start left,
  // and the false result ends the loop.
  if (Budget() >= 2 && parts >= 2) {
    M.StartNewBranch(M.FRoot, true);
    S.FNestOrderHeuristics = 15;
    return true;
  }
  return false;
}

void TBranchCycles::RunCycle() {
  // Shows the previous cycle's improvement (or the first fit's, in the first cycle) before the
  // plates are cleared below.
  if (FImproved) N.UpdateBestShowInfo();
  const TNestPlates& plates = *S.FPlates;
  // Index 0 serves for a missing node, a node without a plate and a plate not in the list, so the
  // start is never negative.
  auto plateOf = [&](const TResultTree* n) {
    TNestPlate* p = n != nullptr ? n->DecidePlate() : nullptr;
    const std::int32_t i = p != nullptr ? plates.IndexOf(p) : 0;
    return i >= 0 ? i : 0;
  };
  TResultTree* n = M.FCurrNode;
  std::int32_t start = 0;
  if (n != nullptr && n != M.FRoot) {
    start = plateOf(n);
    const std::int32_t copies = A.GetNodeCopyCount(n);
    if (copies > 0) {
      // Skips the node's plate and its copies: plate 2 with 3 copies gives start 6. With 6 plates
      // (0 to 5) that is past the end, so the branch moves back to the parent and starts on the
      // parent's plate, or on plate 0 without one.
      start += copies + 1;
      if (start >= plates.Count()) {
        TResultTree* parent = n->ParentTree();
        M.StartNewBranch(parent != nullptr ? parent : M.FRoot, false);
        start = parent != nullptr && parent->Decide() != nullptr ? plateOf(parent) : 0;
      }
    }
  }
  // The order matters: the old layout has to go before the node's partial layout is written, and
  // the remaining area is reset from plates that already hold it, before the iteration starts.
  A.ClearResults(plates);
  S.FCompleteCount = A.PlaceNestedResults(M.FCurrNode, plates, false);
  A.FAreaEnlighten->ResetRemainArea(plates);
  const TAutoNestResultStatus status = N.RunIteration(start);
  if (status.Has(rsNotEnoughParts)) N.FResultStatus.AddStatus(rsNotEnoughParts);
}

// Steps 1 to 4 run for every cycle; the rest needs a finished iteration. The mode, placement and
// trace left on S by the strategy are read here before the next cycle changes them.
void TBranchCycles::Bookkeeping(bool Iterated) {
  // 1 to 4.
  if (FHeurApplied) ++FHeurIndex;
  if (FGoodOption && FGoodCountdown > 0) --FGoodCountdown;
  if (FSwapState == 0) {
    FSwapState = 1;
    S.FParts->SortByArea(false);
  }
  FImproved = N.UpdateCurrentBest();
  // Must stand before the reset of the placement on the next line, or the success of placement 3
  // would go unnoticed.
  if (FImproved && S.FPlacementHeuristics == 3) N.FPlace3Updated = true;
  S.FPlacementHeuristics = 0;
  if (FImproved) S.FLastComplete = S.FCompleteCount;
  // From here on Cycle() is the number of the next cycle, and the tests below are meant for that
  // number.
  ++M.FOptCounter;
  FSel8 = false;
  if (M.FIncreased && Budget() == 0 && FGoodCountdown == -1) FGoodCountdown = std::min(GoodCount(), 10);
  if (!Iterated) return;
  // 5. Key parts.
  if (Cycle() == Selection5Start.load()) PrepareKeyParts();
  // 6. Back-trace recording.
  if (S.FRectArrayMode == 2 && S.FBackTraceNode.IsOrdinary())
    Traces().push_back(S.FBackTraceNode);
  else if (S.FSelectionHeuristics == 9 && S.FBackTraceNode.Node != nullptr && S.FBackTraceNode.NodeType == 5)
    Traces().push_back(S.FBackTraceNode);
  // 7. Special modes.
  const TOneResult* newest = M.ResultCount() > 0 ? M.Result(M.ResultCount() - 1) : nullptr;
  if (FImproved && FSpecialMode == 0 && Traces().empty() && newest != nullptr && newest->UsageRateStd() < 58.0) {
    // Sets the budget to exactly one cycle instead of adding to it, so that the special re-run
    // follows next.
    Budget() = 1;
    FSpecialMode = 6;
  } else if (FSpecialMode == 6 && Traces().empty() && N.FSecondBest > 2 && newest != nullptr &&
             !(N.FCurrentBest < 5 && newest->PartCount == M.Result(N.FSecondBest)->PartCount) && Cluster() != nullptr &&
             Cluster()->EquivalentGroup() != nullptr) {
    Budget() = 1;
    FSpecialMode = 7;
  }
  if (FSpecialMode < 6) FSpecialMode = -1;
  // 8. Budget growth, once.
  if (Budget() == 0 && !M.FIncreased) {
    if (Parts() == 1) {
      SingleKindExtension();
    } else {
      N.FIterTime = FWatch.ElapsedMilliseconds();
      // The elapsed time is stored in FIterTime before this call, so IncreaseIterations can read
      // it. The call also fills the schedule that later cycles play.
      Budget() = N.IncreaseIterations(S, FHeuristics);
      M.FIncreased = true;
    }
    if (!Traces().empty()) {
      // Adds half the number of traces plus one, at most 5: 4 traces give 3 cycles, 10 give 5.
      Budget() += std::min<std::int32_t>(5, static_cast<std::int32_t>(Traces().size()) / 2 + 1);
      if (Traces().size() < 3) FSpecialMode = 0;
    }
    // Adds at least one cycle even without good options, and at most 5.
    Budget() += std::min(GoodCount() / 2 + 1, 5);
    M.FIncreased = true;
  }
  // 9, 10.
  FRectCode = N.PrepareRectBlocks();
  // Cycles spent on other rules use budget without advancing the schedule. Before cycle 40 the
  // unplayed entries are therefore given their cycles back: with 10 entries and 7 played, the
  // budget becomes 3.
  if (!FHeuristics.empty() && Budget() == 0 && FHeurIndex < HeurCount() && Cycle() < 40)
    Budget() = HeurCount() - FHeurIndex;
}

bool TBranchCycles::LoopFootEnds() {
  if (S.FAutoNestCount < 8 || P.NestTime > 0 || FRectCode != -1) return false;
  const std::int64_t t = S.DoAutoNestTime();
  const std::int32_t notRect = S.FParts != nullptr ? S.FParts->NotRectCount() : 0;
  // The more parts that are not rectangles, the more time is allowed. With 120 of them a time of
  // 200 goes on, while 260 ends the loop once more than 12 iterations have run.
  return (t > 150 && notRect < 100) || (t > 250 && S.FAutoNestCount > 12 && notRect < 500) || t > 500;
}

// --- Subroutines ---

bool TBranchCycles::Rect15Test() {
  if (S.IsRectArrayModeUsed(15)) return false;
  TNestPartShape* s = FirstShape();
  // An unlocked part of feature 2 is judged by itself; otherwise a group of that feature stands
  // in. A locked part can qualify only through the best array group.
  if (s->GetShapeFeature() == 2 && !s->IsLock()) return S.CanShapeNestUseBlock(s, 6);
  TGroupCluster* cl = Cluster();
  TNestPartShape* cand = nullptr;
  if (cl != nullptr) {
    TNestPartGroup* first = cl->RegularGroups().Count() > 0 ? cl->RegularGroups()[0] : nullptr;
    if (!s->IsLock() && first != nullptr && first->GetShapeFeature() == 2)
      cand = first;
    else if (cl->BestArrayGroup() != nullptr && cl->BestArrayGroup()->GetShapeFeature() == 2)
      cand = cl->BestArrayGroup();
  }
  return cand != nullptr && S.CanShapeNestUseBlock(cand, 6);
}

bool TBranchCycles::Rect14Test() {
  if (Parts() != 1) return false;
  TNestPartShape* s = FirstShape();
  if (s->GetShapeFeature() != 3) return false;
  const std::int32_t i = S.FPlates->FirstNested();
  if (i < 0) return false;
  TNestPlate* plate = (*S.FPlates)[i];
  const double ratio = plate->Ratio() > 0 ? plate->Ratio() : 1.0;
  const double avail = plate->AvailArea();
  if (avail <= 0) return false;
  const double k = s->GetTotal() / ratio;
  const double f = k * s->OccupiedArea(true) / avail;
  // The larger the amount per plate, the smaller the share of the area it has to cover: k = 40
  // with f = 0.35 passes by the second pair, though it fails the first.
  if ((k < 5 || f <= 0.5) && (k < 30 || f <= 0.3) && (k < 60 || f <= 0.2)) return false;
  const double e = s->NestedEvaluate(avail * 0.8 / ratio, true);
  // Enough parts must be wanted for the trial: an estimate of 50 asks for floor(17.5) - 1 = 16,
  // and large estimates ask for no more than 35.
  return e > 4 && e < 2500 && s->GetTotal() >= std::min(35.0, std::floor(e * 0.35) - 1);
}

std::int32_t TBranchCycles::SpecialCycle() {
  TNestPartShape* s = FirstShape();
  if (s == nullptr || S.FUseSelection3First || s->GetFillRatio() >= 0.915 || s->GetTotal() <= 19) return 999;
  const double taskHull = N.FNestingTask->FNestingPartTotalHullArea;
  // The first kind must make up at least 67 percent of the task's total hull area, for example 670
  // of 1000.
  if (taskHull * 0.67 > s->GetHullArea() * s->GetTotal()) return 999;
  TNestPlate* first = FirstPlate();
  if (first == nullptr || first->HasHoleFilled()) return 999;
  const std::int32_t i = S.FPlates->FirstCanHold(s);
  if (i < 0) return 999;
  const std::uint8_t feature = s->GetShapeFeature();
  if (feature == 2 || feature == 3) return 999;
  TNestPlate* plate = (*S.FPlates)[i];
  if (!(plate->GetLength() > s->Length() * 2.5 && plate->GetWidth() > s->ShortEdgeLength() * 3.0)) return 999;
  // The amount needed is 40 or two thirds of the estimate, whichever is less; an estimate of 30
  // asks for 20.
  if (s->GetTotal() < std::min(40.0, std::floor(s->NestedEvaluate(plate->AvailArea(), true) * 0.67))) return 999;
  if (Parts() == 1) return 2;
  if (Parts() == 2 &&
      s->GetTotal() * s->GetHullArea() > std::min(taskHull * 0.5, plate->AvailArea() * 2.0))
    return 4;
  return 999;
}

std::int32_t TBranchCycles::InitialStripCount() {
  const TOneResult* first = M.ResultCount() > 0 ? M.Result(0) : nullptr;
  if (first == nullptr || first->PlateCount <= 5 || Parts() <= 2 || first->UsageRateStd() >= 80.0 ||
      S.FRectRatio >= 2 || M.FIniIter <= 6 || P.NestPriority >= 0)
    return 0;
  CalcNestStrips(S);
  const std::int32_t g = S.FNestStrips != nullptr ? S.FNestStrips->Count() : 0;
  // Few strips are held down by the number of part shapes, many are not: 5 strips with 40 shapes
  // give min(3, 5) = 3, 10 strips with 24 shapes give max(5, 2) = 5. The result never exceeds 5.
  std::int32_t n = 0;
  if (g == 0)
    n = 0;
  else if (g < 7)
    n = std::min(g * 3 / 5, Parts() / 8);
  else
    n = std::max(g / 2, Parts() / 12);
  return std::min(n, 5);
}

void TBranchCycles::PrepareKeyParts() {
  if (S.FExtraStrips != nullptr && S.FExtraStrips->Count() > 0) {
    TNestPartGroupList& extra = *S.FExtraStrips;
    extra.SortByPart();
    if (S.FFullStrips == nullptr) S.FFullStrips = std::make_unique<TNestPartGroupList>(false);
    for (TNestPartGroup* g : extra)
      if (g->GetScore() > 85.0) S.FFullStrips->Add(g);
    S.FFullStrips->SortByScore();
    const std::int32_t x = extra.Count();
    // One to six extra strips give half their number, but at least 1; more give a third, at most
    // 3. So 1 gives 1, 5 gives 2 and 9 gives 3.
    const std::int32_t k = x >= 1 && x <= 6 ? std::max(x / 2, 1) : x > 6 ? std::min(x / 3, 3) : 0;
    if (k > 0) {
      FKeyParts = std::make_unique<TNestPartShapes>(extra.FirstPartKBiggest(k));
      FStripCount = std::min(7, FStripCount + k);
    }
  }
  TNestPartGroupList* strips = S.FNestStrips.get();
  if (FKeyParts == nullptr && FStripCount != 0 && strips != nullptr)
    FKeyParts = std::make_unique<TNestPartShapes>(strips->FirstPartKBiggest(FStripCount));
  if (FKeyParts != nullptr && FKeyParts->Count() < FStripCount && strips != nullptr) {
    const TNestPartShapes more = strips->FirstPartKBiggest(FStripCount);
    // Tops the list up from the start of the nest strips' key parts without looking for repeats,
    // so a part may stand in the list twice. Selection5Node recognises such a repeat.
    for (std::int32_t i = 0; i < more.Count() && FKeyParts->Count() < FStripCount; ++i) FKeyParts->Add(more[i]);
  }
  if (FStripCount > 5 && strips != nullptr && strips->Count() > 15) CalcKeyPartStrips(S, FirstPlate());
}

TResultTree* TBranchCycles::Selection5Node() {
  const std::int32_t j = FSel5Count;
  // A key part that is not there gives no strip node.
  TNestPartShape* key = FKeyParts != nullptr && j < FKeyParts->Count() ? (*FKeyParts)[j] : nullptr;
  std::int32_t r = N.FCurrentBest;
  // IndexOf finds the first place of the part, so an index below j means that an earlier strip
  // cycle has already played it. The second-best result, or the newest one, then serves as the
  // base instead of the best.
  if (key != nullptr && N.FCurrentBest <= Selection5Start.load() && FKeyParts->IndexOf(key) < j)
    r = N.FSecondBest >= 0 ? N.FSecondBest : M.ResultCount() - 1;
  if (S.FExtraStripStart == 0 && j == 0) {
    FDirect = false;
    return M.FRoot;
  }
  if (j > 0 && j < 3 && GoodCount() > 0) {
    TNestedOption* opt = (*S.FGoodNodes)[0];
    const bool held = S.FBestFitStrips != nullptr && S.FBestFitStrips->GetValue(opt->FShape) != nullptr;
    if (opt->FPriority == 3 && opt->FTranses.size() == 1 && !held) {
      std::unique_ptr<TNestPartGroupList> fit = CalcOptionFitStrips(S, opt);
      if (fit->Count() > 0) {
        if (S.FBestFitStrips == nullptr)
          S.FBestFitStrips = std::make_unique<TObjectMap<TNestPartShape*, TNestPartGroupList>>();
        // The groups move from the temporary list into the strategy's map one by one; each Extract
        // shortens the list, which ends the loop.
        TNestPartGroupList* into = S.FBestFitStrips->GetOrSet(opt->FShape);
        while (fit->Count() > 0) into->Add(fit->Extract(0));
        opt->SetHighestPriority();
        S.FUseOption = 0;
        FDirect = true;
        return opt->FParent;
      }
    }
  }
  return key != nullptr ? M.BranchNode(r, key, true) : nullptr;
}

void TBranchCycles::SingleKindExtension() {
  // Set before the early return below, so that the extension counts as done even when there is
  // nothing to extend.
  M.FIncreased = true;
  const TOneResult* B = Best();
  TNestPartShape* s = FirstShape();
  if (B == nullptr || s == nullptr) return;
  TGroupCluster* cl = Cluster();
  const std::int32_t i = S.FPlates->FirstNested();
  TNestPlate* plate = i >= 0 ? (*S.FPlates)[i] : nullptr;
  if (B->PartCount >= 1 && (s->GetAmount() > 0 || B->PlateCount >= 2)) {
    TNestPlate* first = FirstPlate();
    const TRect2D box = s->BoundBox();
    const double aspect = std::min(box.Width(), box.Height()) > 0
                              ? std::max(box.Width(), box.Height()) / std::min(box.Width(), box.Height())
                              : 0.0;
    if (P.SmartDirection && s->GetFillRatio() < 0.66 && aspect > 1.35 && cl != nullptr &&
        cl->BestArrayGroup() != nullptr && B->PlatesRate.Count() > 0 && first != nullptr) {
      const double u = B->PlateUsageRate(first->GetID());
      if (u > 30.0 && u < 66.7 && first->NestedParts().Count() < 250) {
        Budget() += 2;
        FArrayBranchCount = 2;
      }
    }
    if (plate != nullptr) {
      TResultTree* n = M.BranchPlateLastNode(N.FCurrentBest, plate);
      const TNestedParts* placed = n != nullptr ? &n->NestedParts() : nullptr;
      if (placed != nullptr && placed->Count() > 2 && n->FArrayMode % 2 == 0) {
        TRect2D partsBox = (*placed)[0]->BoundBox();
        for (std::int32_t k = 1; k < placed->Count(); ++k) partsBox.Extend((*placed)[k]->BoundBox());
        const double g = std::fabs(plate->BoundBox().xmax - partsBox.xmax);
        TNestedPart* q = (*placed)[0];
        const double w = q->Part()->GetWidth();
        const double a = q->BoundBox().AreaAbs();
        // Compares the free strip at the plate's right edge with the first part: for a width of
        // 100 and a box area of 40000 the gap must exceed max(50, 66) = 66.
        if (std::max(w * 0.5, std::sqrt(a) * 0.33) < g) {
          // The same record is stored twice because TakeTrace removes one per cycle; the two added
          // cycles below match the two records.
          Traces().push_back(TBackTraceNode::Create(n, 3));
          Traces().push_back(TBackTraceNode::Create(n, 3));
          Budget() += 2;
        }
      }
    }
    const std::uint8_t feature = s->GetShapeFeature();
    const bool hasGroups = cl != nullptr && (cl->RegularGroups().Count() > 0 || cl->SpecialGroups().Count() > 0);
    // Aims at 11 cycles in all: at cycle 7 with nothing left the budget becomes 4.
    if (feature != 3 && (feature != 2 || hasGroups) && Cycle() < 11) Budget() = Budget() - Cycle() + 11;
    if (plate != nullptr && plate->NestedParts().Count() > 10 && B->PlatesRate.Count() > 0 &&
        B->PlateUsageRate(plate->GetID()) < 60.0 && cl != nullptr && cl->SpecialGroups().Count() > 0) {
      // ChooseNode answers a type 4 record with selection 8, here played from the root.
      Traces().push_back(TBackTraceNode::Create(M.FRoot, 4));
      Budget() += 1;
    }
  }
  if (B->PartCount > 2 && Budget() < 4) {
    const std::int64_t ms = FWatch.ElapsedMilliseconds();
    // The suggested total less the cycles already made: 12 at cycle 5 gives 7. The next line caps
    // the figure at 16 and never lowers the existing budget.
    const std::int32_t t = SinglePartIterTimes(ms / (Cycle() + 1)) - Cycle();
    if (t > 0) Budget() = std::max(std::min(t, 16), Budget());
  }
  if (S.FSingleRegularNestFlag2.load() >= -1 && Cycle() > 0 && S.FRegularBlockCalcThread2 != nullptr &&
      !S.FRegularBlockCalcThread2->Finished()) {
    const std::int64_t per = FWatch.ElapsedMilliseconds() / Cycle();
    // Adds about five seconds' worth of cycles while the block calculation is still running: at
    // 2000 ms each that is 2, and never more than 5. The test for 0 also guards the division.
    Budget() += per > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(5, 5000 / per)) : 5;
  }
}

}  // namespace quorvan
