// One nesting iteration: the plate loop, the part pass with its look-ahead and skip rules, and the
// closing steps.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "blocknest/BlockNester.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Format.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// A negative continued count is treated as zero, so the comparisons with the number of placed
// parts start from a usable base.
std::int32_t ContinuedCount(TNestPlate* Plate) { return std::max(0, Plate->ContinueNested()); }

}  // namespace

// Rounds to whole seconds. Under the default rounding mode a half goes to the even neighbour, so
// 2500 ms gives 2 and 3500 ms gives 4.
std::int64_t TUtilStrategy::DoAutoNestTime() const {
  return static_cast<std::int64_t>(std::nearbyint(FDoAutoNestTimer.ElapsedMilliseconds() / 1000.0));
}

// Sets up the iteration state, runs IterationBody, then runs ClosingSteps whether or not the body
// threw. The caller gets the status only when the body finished; otherwise the body's exception is
// rethrown after the closing.
TAutoNestResultStatus TUtilStrategy::DoAutoNest(std::int32_t StartIdx) {
  TIterState S;
  // 1.
  S.Status.ResetStatus(false);
  // The old count is kept before the raise. The counter is raised ahead of the body, so the tests
  // for FAutoNestCount == 0 match an iteration entered with the counter at -1.
  FLastNestCount = FAutoNestCount;
  ++FAutoNestCount;
  TResultManager* mgr = NestTree();
  // The node current at entry is kept, because ClosingSteps hands it to RegisterOneResult whatever
  // FCurrNode is by then.
  S.Head = mgr->FCurrNode;
  // 2.
  FDoAutoNestTimer.Restart();
  FLastRefreshTime = 0;
  FBigestPartId = 0;
  FNestIdx = -1;
  // Both start equal, but only FPlateIdx moves in the plate loop. FStartNestPlateIdx keeps marking
  // where this iteration began.
  FStartNestPlateIdx = FPlateIdx = StartIdx;
  FLastRefresh = FCompleteCount;
  FBackTraceNode.Node = nullptr;
  FCurrPlate = nullptr;
  S.PrevPlate = nullptr;
  FPartEnough = false;
  // A second pass may switch the selection to 0, and this copy is what it is set back to.
  S.SavedSelection = FSelectionHeuristics;
  S.MultiBlockCount = 0;
  // 3.
  S.BlockType = GetBlockTypeByMode();
  // A type of -1 means no multi-block mode, and BlockModes then chooses by FRectArrayMode instead.
  if (S.BlockType != -1) InitializeHoleBlocksUsed();
  // Counting goes on from the current node's value, so the MaxNestResultCount limit does not start
  // afresh at zero with each iteration.
  S.PlateKinds = mgr->FCurrNode->PlateKinds();

  // The exception is held rather than handled in place, so that the closing steps can run before
  // it reaches the caller.
  std::exception_ptr failure;
  try {
    IterationBody(S);
  } catch (...) {
    failure = std::current_exception();
    TCerr::W(Format("Error in NestIteration[%d], Plate[%d], CompleteCount[%d], PartIdx[%d]", FAutoNestCount,
                    FPlateIdx, FCompleteCount, FPartIdx));
    if (FNestParam.IsAutoTest && FNestParam.TestLog != nullptr)
      FNestParam.TestLog->SendError(Format("Error in NestIteration[%d]", FAutoNestCount));
    S.Status.AddStatus(rsNestError);
  }
  // On the normal path an exception from ClosingSteps goes straight to the caller.
  if (!failure) {
    ClosingSteps(S);
    return S.Status;
  }
  // On the failure path an exception from the closing is only logged. Letting it out would hide
  // the first failure, which is the one to rethrow.
  try {
    ClosingSteps(S);
  } catch (const std::exception& e) {
    TCerr::W(std::string("Error in closing NestIteration: ") + e.what());
  } catch (...) {
    TCerr::W("Error in closing NestIteration: unknown exception");
  }
  std::rethrow_exception(failure);
}

// Walks the plates from FPlateIdx until no part has amount left, the plates run out, the limit on
// plate kinds is reached or NestCurrentPlate returns false. When TryCopyResult returns true the
// loop restarts without raising FPlateIdx itself, so plate and first part are looked up again.
void TUtilStrategy::IterationBody(TIterState& S) {
  // 4.
  FIllegalList->Clear();
  FToBeTreated->Clear();
  // Both bounds are needed: a start index of 3 with two plates touches plates 0 and 1 only.
  for (std::int32_t i = 0; i < FStartNestPlateIdx && i < FPlates->Count(); ++i) (*FPlates)[i]->CalcRate(true);
  // 5.
  if (FSelectionHeuristics == 7) {
    FSel7StartAngle = -1.0;
    FSel7TopRight = true;
  }
  // 6.
  DealNestOrder();
  // 7.
  if (!FTryMinRemnant) {
    // A flag that is already set is left alone. Otherwise selection 5 sets it on odd counts, and
    // the other selections on counts 2, 5, 8 and so on, provided FRectRatio is below 3.
    // ClosingSteps clears it.
    if (FSelectionHeuristics == 5)
      FTryMinRemnant = FAutoNestCount % 2 == 1;
    else
      FTryMinRemnant = FRectRatio < 3 && FAutoNestCount % 3 == 2;
  }
  // The plate loop.
  while (FPlateIdx < FPlates->Count()) {
    // Must be reset for each plate, since SkipPartInPass reads a value of zero or more as a block
    // placed on the current plate.
    S.MultiBlockResult = -1;
    FPartIdx = 0;
    FCurrPlate = (*FPlates)[FPlateIdx];
    // 2. The first part with amount left; none ends the iteration.
    const std::int32_t n = FParts->Count();
    while (FPartIdx < n && (*FParts)[FPartIdx]->GetAmount() == 0) ++FPartIdx;
    if (FPartIdx >= n) return;
    S.Shape = (*FParts)[FPartIdx];
    // 3.
    if (FAddStrategy.load()->TryCopyResult(*this, FPlateIdx)) continue;
    // 4. Skipped plates.
    TResultTree* curr = NestTree()->FCurrNode;
    // If the previous plate stayed empty, an equal one is not tried again.
    const bool sameEmpty = S.PrevPlate != nullptr && S.PrevPlate->IsEmpty() && FCurrPlate->SameAs(*S.PrevPlate, false);
    const bool decidedFinal =
        FAutoNestCount != 0 && !FCurrPlate->IsEmpty() && curr->IsDecidePlate(FCurrPlate) && curr->IsFinale();
    if (sameEmpty || decidedFinal) {
      // A skipped plate still gets its rate. S.PrevPlate is not changed here, so a run of equal
      // plates is compared with the same empty one.
      FCurrPlate->CalcRate(true);
      ++FPlateIdx;
      continue;
    }
    // 5.
    if (!NestCurrentPlate(S)) return;
    // 20.
    if (!FCurrPlate->IsEmpty()) {
      // Only plates that hold parts count. Starting from 2 with a limit of 3, the first filled
      // plate ends the loop.
      ++S.PlateKinds;
      if (S.PlateKinds >= FNestParam.MaxNestResultCount) break;
    }
    ++FPlateIdx;
    FOnePlateTimer.Stop();
  }
}

// Works in a fixed order: reset the per-plate state, place options, groups and blocks, run the
// part pass, retry what was passed over, then compute rates. Returns false only when an illegal
// shape's treatment yields 0; the rates, the learning step and S.PrevPlate are then left
// untouched.
bool TUtilStrategy::NestCurrentPlate(TIterState& S) {
  TResultManager* mgr = NestTree();
  TAddStrategy* add = FAddStrategy.load();
  // 5.1
  FOnePlateTimer.Restart();
  FCurrPlateSkipParts->Clear();
  FToBeTreated->Clear();
  FTreatSkipPart = false;
  FCurrPlateStripUsed = FIterPlateInitCount = FCurrPlate->NestedParts().Count();
  // Starts at the largest double, so that any real height is smaller.
  FMinYHeight[static_cast<std::size_t>(FPlateIdx)] = std::numeric_limits<double>::max();
  FNestedUnionBnd = FCurrPlate->NestedParts().BoundBox();
  // 5.2
  mgr->ResetRight(FCurrPlate);
  add->FAreaEnlighten->RegisterPlate(FCurrPlate);
  FLineRight = FLastLineRight = mgr->FRight;
  FTryAllParts = 0;
  FPlateTryArbitrary = 0;
  FArrayCornerArea = 1e-6;
  UpdateCurrentPlateSize();
  // 5.3 Option replay.
  if (FUseOption >= 0 && FUseOption < FGoodNodes->Count()) {
    // An option is replayed only if both its plate and its parent node are the current ones.
    // Setting -2 afterwards stops a second replay, while an option that does not match stays
    // pending for a later plate.
    TNestedOption* opt = (*FGoodNodes)[FUseOption];
    if (opt->FPlate == FCurrPlate && opt->FParent == mgr->FCurrNode) {
      NestUseOption(opt);
      FUseOption = -2;
    }
  }
  // 5.4
  if (FNestParam.UdfGroupFirst) {
    TGroupClusterDict* dict = GroupDict();
    TryUdfGroupsFirst(dict != nullptr ? &dict->UdfGroups() : nullptr);
  }
  // The block placements below are reached only after this call returns, so a step that needs the
  // thread's blocks must stay under it.
  WaitForBlockThread();
  // 5.5
  if (FSelectionHeuristics == 21 && mgr->FCurrNode->IsRoot()) NestUseASingleBlock(21);
  if (FAutoNestCount == 0 && FCurrPlate->IsEmpty()) NestCircleInCircle(S.Shape, true);
  // 5.6
  BlockModes(S);
  // 5.7
  DealPlateNestOrder();
  FSmallestPartId = FParts->CurrSmallest();
  while (FLeastWidthId > 0 && (*FParts)[(*FWidthSortList)[FLeastWidthId]->Id]->GetAmount() == 0) --FLeastWidthId;
  // DealPlateNestOrder has just run, so the shape is read again to match whatever now stands at
  // FPartIdx.
  if (FPartIdx >= 0 && FPartIdx < FParts->Count()) S.Shape = (*FParts)[FPartIdx];
  // 5.8
  if (FSelectionHeuristics == 5) MarkStripsNotNested();
  // 5.9
  if (FAutoNestCount == 0 && FNestedPartsParam != nullptr) add->AdjustIterNest(static_cast<std::int32_t>(FNestedPartsParam->size()));
  // 5.10 Start angle of a dominant first part.
  FUseRectArray = 0;
  {
    // The ratio is a divisor below, so it is held to at least 1.
    const double ratio = std::max(1, FCurrPlate->Ratio());
    const double amount = S.Shape->GetAmount();
    const double avail = FCurrPlate->AvailArea();
    // Asks whether the first part alone could cover much of the plates. With amount 40, ratio 2,
    // hull area 50 and available area 1000, there are 20 pieces per plate and a share of 50 * 40 /
    // 1000 / 2 = 1.0, so both limits are passed. Testing avail first prevents a division by zero.
    if (amount / ratio > 6.0 && avail > 0.0 && S.Shape->GetHullArea() * amount / avail / ratio > 0.6) {
      FAlterTimes = 0;
      if (FPlacementHeuristics == 3) {
        FStartSelection3 =
            FScatterStartAngle == std::numeric_limits<std::int32_t>::max() ? CalcStartAngle(S.Shape) : true;
      } else if (FPlacementHeuristics == 4) {
        // Zeroed first, so the rotation below is computed from the initial and attach angles
        // alone; the result is then stored back as the new scatter angle.
        FScatterStartAngle = 0;
        if (FRotateSymAngle != 0.0)
          FScatterAttachAngle = TMathUtils::CycInc(FScatterAttachAngle + FRotateSymAngle, 0.0, 360.0);
        FSpecPlaceAngle = GetSmartRotationX(S.Shape, FInitialAngle + FScatterStartAngle + FScatterAttachAngle);
        FScatterStartAngle = static_cast<std::int32_t>(
            TMathUtils::CycInc(static_cast<std::int64_t>(FScatterStartAngle) + FSpecPlaceAngle, 0, 360));
        // With a 90 degree rotation step, an angle such as 45 cannot be used and the placement
        // falls back to 0, while 270 is kept.
        if (AllowRot() == 90 && FScatterStartAngle % 90 != 0)
          FPlacementHeuristics = 0;
        else
          FStartSelection3 = true;
      }
    }
  }
  // 5.11
  SetCurrPlateRectArray();
  // Has to follow SetCurrPlateRectArray: FUseRectArray was cleared earlier for this plate, so a 4
  // can only have been set since.
  FUseBestGroupPart = FSelectionHeuristics == 7 && FUseRectArray == 4;
  // 5.12 Full strip.
  FCurrIsFilled = false;
  if (FSelectionHeuristics == 5 && FExtraStripStart <= FPlateIdx &&
      FFullStripNotUsed < FFullStrips->Count()) {
    FCurrIsFilled = TryFillCurrPlate();
    if (FCurrIsFilled) {
      // The list starts without ownership, so its parts outlive it once registered, unless
      // ownership is switched on below.
      TNestedParts list(false);
      FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
      GenerateNestScheme(FDecideShape, FDecideAngle, list, *FCoedgedGroups);
      if (!FCoedgedGroups->empty()) TryCoedgeNest(FDecideShape, FDecideAngle, list);
      RegisterResults(FCurrPlate, list);
      // One layout stands for Ratio plates: 12 parts at ratio 3 add 36 to the count.
      FCompleteCount += list.Count() * FCurrPlate->Ratio();
      UpdateProgress(false);
      // The parts went to an existing node: this list frees them.
      if (FBranchIdx >= 0) list.SetOwnsObjects(true);
      FCoedgedGroups.reset();
    }
  }
  // 5.13
  if (FNestParam.MinimizeSuite && FPlates->Count() > 2) CalcCurrentPlateMaxRatio();
  // 5.14
  PartPass(S);
  // 5.15 Second passes.
  const std::int32_t n = FParts->Count();
  auto anyAmount = [&] {
    for (std::int32_t i = 0; i < FParts->Count(); ++i)
      if ((*FParts)[i]->GetAmount() > 0) return true;
    return false;
  };
  // Selection 9 gets a second pass from the first part under selection 0, then is put back. The
  // trace node is created only if more than one shape still has amount and no valid node exists.
  if (FSelectionHeuristics == 9) {
    FSelectionHeuristics = 0;
    FPartIdx = 0;
    std::int32_t left = 0;
    for (std::int32_t i = 0; i < n; ++i)
      if ((*FParts)[i]->GetAmount() > 0) ++left;
    if (left > 1 && !FBackTraceNode.IsValid()) FBackTraceNode = TBackTraceNode::Create(mgr->FCurrNode, 5);
    PartPass(S);
    FSelectionHeuristics = 9;
  } else if ((FPlacementHeuristics == 15 && FPlateIdx == FStartNestPlateIdx) || FNestOrderHeuristics == 4 ||
             FNestOrderHeuristics == 7) {
    FPartIdx = 0;
    if (FNestOrderHeuristics == 4 || FNestOrderHeuristics == 7) FSelectionHeuristics = 0;
    if (anyAmount()) {
      if (FNestOrderHeuristics == 7) FParts->SortByArea(true);
      PartPass(S);
    }
    // Restores the value from the start of the iteration, so a selection changed in between is
    // dropped here.
    FSelectionHeuristics = S.SavedSelection;
  } else {
    // 5.16 Skipped shapes.
    if (FCurrPlateSkipParts->Empty() && !FToBeTreated->IsEmpty()) {
      FTreatSkipPart = true;
      std::vector<std::pair<TNestPartShape*, std::int32_t>> entries;
      // The entries are copied out first, so that treating a shape may change FToBeTreated without
      // upsetting the walk.
      for (const auto& e : *FToBeTreated) entries.emplace_back(e.first, e.second);
      for (const auto& [shape, value] : entries) {
        // Entries with 0 are always retried; those with 1 run in treat mode 2, and only while
        // FPlateTryArbitrary is below 4. That counter is read again for each entry. Other values
        // are passed over.
        if (value == 0 || (value == 1 && FPlateTryArbitrary < 4)) {
          if (value == 1) FTreatMode = 2;
          // FPartIdx is kept in step with the shape, as in PartPass, before the treatment starts.
          FPartIdx = FParts->IndexOf(shape);
          TreatOnePart(shape, S.Counter, FPartEnough);
          FTreatMode = 0;
        }
      }
    } else if (!FCurrPlateSkipParts->Empty()) {
      FTreatSkipPart = true;
      const TNestPartShapes skipped = FCurrPlateSkipParts->Copy();
      for (TNestPartShape* shape : skipped) {
        FPartIdx = FParts->IndexOf(shape);
        TreatOnePart(shape, S.Counter, FPartEnough);
      }
    }
  }
  // 5.17 Illegal shapes.
  FTreatMode = 1;
  bool stop = false;
  {
    // PartPass skips every shape in FIllegalList, so those marked 1 get their turn here. They are
    // gathered first because the treatment may alter the list.
    std::vector<TNestPartShape*> marked;
    for (const auto& e : *FIllegalList)
      if (e.second == 1) marked.push_back(e.first);
    for (TNestPartShape* shape : marked) {
      FPartIdx = FParts->IndexOf(shape);
      // A result of 0 ends the whole iteration, but only after the treat mode and the list have
      // been reset below.
      if (TreatOnePart(shape, S.Counter, FPartEnough) == 0) {
        stop = true;
        break;
      }
    }
  }
  FTreatMode = 0;
  FIllegalList->Clear();
  if (stop) return false;
  // 5.18 Rates.
  FCurrPlate->CalcRate(true);
  if (FCurrPlate->Ratio() != FCurrPlate->InitialRatio()) ResetPlateRatio();
  const bool hasParts = !FCurrPlate->IsEmpty();
  // The rate is taken relative to the bounding box: 0.72 over a box rate of 0.8 gives 0.9. An
  // empty plate or a box rate near zero gives 1.0 instead of a division by almost nothing.
  const double rate =
      (!hasParts || FCurrPlate->BoundBoxRate() <= 1e-6) ? 1.0 : FCurrPlate->Rate() / FCurrPlate->BoundBoxRate();
  if (hasParts) UpdateOnePlateRate(FPlateIdx, rate);
  // 5.19
  LearnFromPlate();
  FStartPlacement2 = false;
  // The plate loop compares the next plate with this one.
  S.PrevPlate = FCurrPlate;
  // Placements 5, 6 and 15 last for one plate and then fall back to 0.
  if (FPlacementHeuristics == 5 || FPlacementHeuristics == 6 || FPlacementHeuristics == 15) FPlacementHeuristics = 0;
  return true;
}

// Places blocks before single parts. A multi-block type excludes the FRectArrayMode choices, and
// the outcome kept in S later steers SkipPartInPass.
void TUtilStrategy::BlockModes(TIterState& S) {
  if (S.BlockType != -1) {
    const std::int32_t r = NestUseMultiBlock(FCurrPlate, S.BlockType, nullptr, true);
    // A negative result means nothing was placed. The count runs over all plates of the iteration
    // and is later compared with the size of the block dictionary.
    if (r >= 0) {
      S.MultiBlockResult = r;
      ++S.MultiBlockCount;
    }
    return;
  }
  std::int32_t r = -1;
  switch (FRectArrayMode) {
    case 42:
    case 41:
    case 40:
      // Modes 40, 41 and 42 become the arguments 0, 1 and 2.
      S.MultiBlockResult = NestUseMultiCircleBlock(FCurrPlate, FRectArrayMode - 40);
      break;
    case 15:
      NestUseRectBlock(S.Shape);
      break;
    case 14:
      NestUseCircleBlock(S.Shape);
      break;
    case 13:
      NestUseSingleSpecialBlock(6, false);
      break;
    case 16: {
      // Starts well below the limit of the fill loop, so filling begins only if one of the calls
      // returns more than 5. Results of 10, 7 and 3 in turn mean two fills and then a stop.
      r = -11;
      // The pointer is tested before Finished, since the thread object may not exist.
      const bool reg2 = FRegularBlockCalcThread2 && FRegularBlockCalcThread2->Finished() &&
                        FSingleRegularNestFlag2.load() > 0;
      const bool mirror =
          FRegularMirrorNestThread && FRegularMirrorNestThread->Finished() && FMirrorNestFlag.load() > 0;
      if (FNestDoc->Seconds() > 58 && (reg2 || mirror)) r = NestUseBestSingleBlock(false, 0.0);
      if (FCurrPlate->IsEmpty()) r = NestUseSingleSpecialBlock(8, true);
      while (r > 5) r = NestUseNotFullBlockFill(8, true);
      break;
    }
    case 17:
      r = NestUseSingleSpecialBlock(7, true);
      if (r > 9) NestUseBestSingleBlockFill();
      break;
    case 18:
      r = NestUseSingleSpecialBlock(9, true);
      while (r > 9) r = NestUseNotFullBlockFill(9, true);
      break;
    case 19:
      r = NestUseSingleSpecialBlock(10, true);
      while (r > 9) r = NestUseNotFullBlockFill(255, true);
      break;
    case 29:
      _int2 = NestUseSingleSpecialBlock(16, true);
      // Only if the special block fails is the best single block tried; the fill then runs at
      // least once and repeats until it returns a negative value.
      if (_int2 < 0) {
        _int2 = NestUseBestSingleBlock(true, 0.0);
        do {
          r = NestUseNotFullBlockFill(255, false);
        } while (r >= 0);
      }
      break;
    case 30:
      _int2 = NestUseBestSingleBlock(true, 0.0);
      // The single fill is chosen only while there is plenty of room: with 1000 available, a box
      // of 700 qualifies and one of 850 goes to the repeated fill.
      if (_int2 >= 4 && FPlacementHeuristics == 30 &&
          FCurrPlate->NestedParts().BoundBox().AreaAbs() < 0.8 * FCurrPlate->AvailArea()) {
        NestUseBestSingleBlockFill();
      } else {
        do {
          r = NestUseNotFullBlockFill(255, false);
        } while (r >= 0);
      }
      break;
    default:
      break;
  }
}

// Starts at the FPartIdx the caller has set and never rewinds it, so a second pass must set it to
// 0 first. Ends at the last part, on a result of 0 or when FCurrPlateNestedTooMuch is set.
void TUtilStrategy::PartPass(TIterState& S) {
  if (FGoBreak.load()) return;
  ++FTryAllParts;
  FSelection3Cache->Clear();
  TAddStrategy* add = FAddStrategy.load();
  while (FPartIdx < FParts->Count()) {
    // 1.
    if (SkipPartInPass(S)) {
      ++FPartIdx;
      continue;
    }
    // 2.
    TNestPartShape* shape = (*FParts)[FPartIdx];
    if (FIllegalList->ContainsKey(shape)) {
      ++FPartIdx;
      continue;
    }
    S.Shape = shape;
    const std::int32_t r = TreatOnePart(shape, S.Counter, FPartEnough);
    // Measured after the treatment, as the mean of two areas: 1000 remaining and 400 empty give
    // 700. LookAheadStep uses it as the size a part may still have.
    const double remain = (add->FAreaEnlighten->PlateRemainArea() + add->FAreaEnlighten->FCurrEmptyArea) / 2.0;
    if (r == 0 || FCurrPlateNestedTooMuch) break;
    // Read again, as the treatment may have changed the list.
    const std::int32_t n = FParts->Count();
    if (FPartIdx >= n) break;
    // 3. Biggest part.
    if ((FPartIdx == FBigestPartId && shape->GetAmount() == 0) || shape->GetHullArea() > FBigestPlateArea)
      FBigestPartId = FPartIdx + 1 < n ? FPartIdx + 1 : FPartIdx;
    // 4.
    std::int32_t step = 1;
    // The look-ahead reads the part after the current one, so it must not be called for the last
    // part.
    if (FPartIdx != n - 1) step = LookAheadStep(S, r, remain, shape);
    FPartIdx += std::max(1, step);
  }
}

// Returns how many positions to move on, at least 1. One of two rules sets a first step, from the
// remaining room or from a result of 3 or 4; the adjustments then raise or cap it. FPartIdx must
// lie before the last part.
std::int32_t TUtilStrategy::LookAheadStep(TIterState&, std::int32_t r, double remain, TNestPartShape* Shape) {
  TAddStrategy* add = FAddStrategy.load();
  TNestPartShapes& P = *FParts;
  const std::int32_t n = P.Count();
  const std::int32_t i = FPartIdx;
  const double hull = Shape->GetHullArea();
  const std::int64_t iterMs = FDoAutoNestTimer.ElapsedMilliseconds();
  const std::int64_t plateMs = FOnePlateTimer.ElapsedMilliseconds();
  const std::int64_t seconds = FNestDoc->Seconds();
  std::int32_t step = 1;
  // 1. Jump over parts larger than the remaining room.
  if (P[i + 1]->GetHullArea() > remain && P.FSorted) {
    // The search relies on the sorted order. A hit at 9 from position 4 gives a step of 5; without
    // a hit the pass goes to the last part.
    std::int32_t j = P.FirstAreaLessThan(i, n - 1, remain);
    if (j < 0) j = n - 1;
    step = std::max(1, j - i);
  } else if (r == 3 || r == 4) {
    // 2. Parts like the one that did not fit.
    while (i + step < n && Shape->SameAs(P[i + step])) ++step;
    if (step == 1 && hull < add->FAreaEnlighten->FCurrEmptyArea) {
      const std::int32_t j = i + 1;
      // The bound leaves room to read P[j + 1] as well.
      if (j < n - 3 && P[j]->SimilarTo(Shape, true)) {
        step = 2;
        if (P[j + 1]->SameAs(P[j])) step = 3;
      }
    }
    if (FRectRatio < 2 && FSelectionHeuristics != 2 && FAvgPartRatio > 0.125 && n > 5) {
      const bool smallestOverHole = FSmallestPartId >= 0 && FSmallestPartId < n &&
                                    P[FSmallestPartId]->GetHullArea() > FCurrPlateMaxHole;
      while (i + step < n) {
        TNestPartShape* s = P[i + step];
        // Passes over nearly rectangular parts that fit neither the remaining width nor the
        // remaining height, provided even the smallest part is larger than the biggest hole. The
        // first part that fails a test ends the run.
        if (!(s->GetFillRatio() > 0.9 && smallestOverHole &&
              !s->HoldBy(CurrPlateRemWidth(), FCurrPlateHeight, 1e-4) &&
              !s->HoldBy(FCurrPlateWidth, CurrPlateRemHeight(), 1e-4)))
          break;
        ++step;
      }
    }
    if (step < 2 && FAutoNestCount < 2 && n > 25 && n - i > 12 && plateMs > 12000 && iterMs > 16000) {
      if (i + step < n - 1 && P[i + step]->GetAmount() > 0 && Shape->SimilarTo(P[i + step], false)) ++step;
    }
  }
  // 3. Adjustments, whichever rule gave the step.
  const std::int32_t placed = FCurrPlate->NestedParts().Count();
  const std::int32_t continued = ContinuedCount(FCurrPlate);
  // 3.1 Crowded plates.
  const std::int32_t points = Shape->OutlinePoints();
  // The more points an outline has, the fewer placed parts are needed: with 40 points the limit is
  // 4750. The following parts with over 95% of this hull area are then passed over.
  if (step == 1 && placed > 3000 && points > 15 && 190000.0 / points < placed) {
    while (i + step < n && P[i + step]->GetHullArea() > 0.95 * hull) ++step;
  }
  // 3.2 Lower no-fit kind.
  if (FNestParam.NestTime < 2 && FNfpRequired != ntCoarse && n > 30 &&
      (iterMs > 60000 || plateMs > 16000 || seconds > 180)) {
    // Nothing in this method raises the kind again, so the parts that follow also work with the
    // coarse one.
    FNfpRequired = ntCoarse;
    HighestNFPType.store(ntCoarse);
  }
  // 3.3 Median jumps on long plates.
  _nestb1 = step < 4 && n > 25 && i < n - 3 && placed > std::max(1, continued);
  // These flags are members and keep their values between calls, so each must be set afresh here.
  _nestb2 = false;
  if (_nestb1 && FNestParam.NestTime < 4 && (placed > continued + 2 || (placed > 2 && FNestParam.OptimizeCount < 2))) {
    const double boxArea = FCurrPlate->NestedParts().BoundBox().AreaAbs();
    const double plateBoxArea = FCurrPlateBnd.AreaAbs();
    // Time alone is not enough for this jump: the placed parts must already span nearly the whole
    // plate box.
    _nestb2 = FAutoNestCount < 13 && (plateMs > 18000 || (plateMs > 12000 && iterMs > 50000)) &&
              boxArea > 0.945 * plateBoxArea;
    if (!_nestb2) {
      if (FNestParam.OptimizeCount < 6)
        _nestb2 = !(plateMs <= 5000 && iterMs <= 12000) && boxArea > 0.95 * plateBoxArea;
      else
        _nestb2 = FAutoNestCount < 5 && (plateMs > 10000 || iterMs > 16000) && boxArea > 0.95 * plateBoxArea;
    }
    if (!_nestb2)
      _nestb2 = FNestParam.NestTime < 6 && FRectPartNum > 50 && n > 200 && FAutoNestCount > 1 && FAutoNestCount < 13 &&
                iterMs > 25000;
  }
  _int1 = _nestb2 ? P.FindMidHull(i, hull) : -1;
  // The jump may only lengthen the step: from position 10 a middle at 40 gives 30. A second and a
  // third jump need a longer run time and enough unnested parts beyond the middle; in iteration 0
  // they also need a step below 30.
  if (_int1 > 0 && step < _int1 - i) {
    step = _int1 - i;
    if ((step < 30 || FAutoNestCount != 0) && FNestParam.NestTime < 1 && (iterMs / 1000.0 > 120.0 || seconds > 180) &&
        n - _int1 > 16 && P.UnnestedCount(_int1) > 7) {
      _int1 = P.FindMidHull(_int1, P[_int1]->GetHullArea());
      if (_int1 > 0 && _int1 < n - 1 && step < _int1 - i) {
        step = _int1 - i;
        if ((step < 30 || FAutoNestCount != 0) && FNestParam.NestTime < 1 && seconds > 220 && n - _int1 > 24 &&
            P.UnnestedCount(_int1) > 18) {
          _int1 = P.FindMidHull(_int1, P[_int1]->GetHullArea());
          if (_int1 > 0 && _int1 < n - 1 && step < _int1 - i) step = _int1 - i;
        }
      }
    }
  }
  if (FAutoNestCount == 0) step = std::min(step, 50);
  // Long steps are checked against parts that are still large for the room left. In a list of up
  // to 500, position 10 with step 30 and a result of 18 is cut to 8; in a longer list the same
  // numbers give 29.
  if (step > 5) {
    _int2 = P.UnnestedBigThan(remain * 0.8, i);
    if (n <= 500) {
      if (i <= _int2 && _int2 - i < step) step = std::max(2, _int2 - i);
    } else {
      step = std::max(step - 1, _int2 - i);
    }
  }
  // 3.4 Large rectangle jobs under selection 12.
  if ((r == 3 || r == 4) && step < 3 && i < n - 2 && FNestParam.NestTime < 6) {
    if (Shape->GetShapeFeature() != 2 && FSelectionHeuristics == 12 && FRectPartNum > 50 && n > 200 &&
        FAutoNestCount > 0 && FAutoNestCount < 13 && iterMs > 25000) {
      _int2 = P.FindMidHull(i + 1, 0.8 * hull);
      // The step is held to 50 and to a fifth of the list: 240 parts allow 48, and from 250 on the
      // limit is 50.
      step = std::min(std::min(50, std::max(step, _int2 - i)), n / 5);
    }
  }
  return std::max(1, step);
}

// Returns true when a part should be passed over on this plate, either to leave time to rectangle
// blocks or to hold it back for blocks still to come. It changes no state, so PartPass may ask for
// each part.
bool TUtilStrategy::SkipPartInPass(const TIterState& S) {
  TNestPartShape* part = (*FParts)[FPartIdx];
  const std::int32_t n = FParts->Count();
  // 1. Rectangle-block rule.
  if (FNestParam.OptimizeCount > 8 && FAutoNestCount > 0 && FAutoNestCount < 13 && FFirstIterConsume > 24 &&
      !IsRectBlockFirstMode() && n - FRectPartNum > 120 && TBlockNester::NestingRectCount() > 10 &&
      1.6 * FCurrPlate->AvailArea() < FRectShapeTotalArea) {
    const std::int64_t iterMs = FDoAutoNestTimer.ElapsedMilliseconds();
    // A smaller share of rectangles is accepted the longer the first iteration took. A share of
    // 0.41 is enough alone, while 0.25 needs more than 35 whole seconds; ClosingSteps cuts off the
    // fraction, so 35.9 counts as 35.
    const bool share = FRectShapeHullRatio > 0.4 ||
                       (FRectShapeHullRatio > 0.26 && FFirstIterConsume > 30 && iterMs > 3000) ||
                       (FRectShapeHullRatio > 0.24 && FFirstIterConsume > 35);
    if (part->GetShapeFeature() != 2 && share &&
        (FSelectionHeuristics != 12 || FOnePlateTimer.ElapsedMilliseconds() > 2000))
      return true;
  }
  // 2.
  TResultTree* curr = NestTree()->FCurrNode;
  // The null test on Decide must come before its part is read below.
  if (S.MultiBlockResult < 0 || FCurrPlate->IsEmpty() || curr->Decide() == nullptr) return false;
  TNestPartShape* decided = curr->Decide()->Part();
  // 3.
  if (S.MultiBlockResult > 99 && IsPartBlock(decided) && BlockIsFull(decided) && decided->IsMultiCircleBlock() &&
      part->GetShapeFeature() == 3)
    return true;
  // 4.
  if (S.BlockType < 0) return false;
  TSizeKeyBlockDict* blocks = GetBlocksByType(S.BlockType);
  if (blocks == nullptr) return false;
  const std::int32_t count = BlockDictCount(blocks);
  // 5.
  if (count > S.MultiBlockCount) {
    if (part->GetShapeFeature() == 2 && S.MultiBlockResult >= 0 &&
        (FRectArrayMode == 34 || FRectArrayMode == 35 || FRectArrayMode == 39))
      return true;
    // While more block sizes exist than blocks were placed, a rectangular part too large for the
    // decided part's biggest hole is held back if the remaining blocks use it.
    if ((part->GetFillRatio() > 0.95 || part->GetShapeFeature() == 2) && part->GetHullArea() > decided->GetMaxHole()) {
      if (FCoedgeType == 0 && part->Length() < FCurrPlate->GetWidth()) return false;
      return IsUsedInRemBlocks(part, S.BlockType);
    }
    return false;
  }
  // 6.
  if (count > 0 && count == S.MultiBlockCount && FRectArrayMode == 35)
    return IsPartBlock(decided) && curr->IsDecidePlate(FCurrPlate) && BlockCutRatio(decided) > 1 &&
           BlockUsesPart(decided, part);
  // 7.
  return false;
}

// Also runs after a failed body, so FCurrPlate may be null. The stop flag is sampled once for the
// status, the completion test and the thread shutdown, and is read afresh at the end, where
// NeedGoBreak is asked only if no stop is set yet.
void TUtilStrategy::ClosingSteps(TIterState& S) {
  // 1.
  FLeastWidthId = FWidthSortList->Count() - 1;
  // 2.
  UpdateProgress(true);
  // 3.
  StartThreadsWhileNesting();
  // 4.
  const bool stopped = FGoBreak.load();
  // A stopped iteration does not report missing parts, as it was cut short. With enough parts but
  // nothing completed, the plate is reported as too small.
  if (!FPartEnough) {
    if (!stopped) S.Status.AddStatus(rsNotEnoughParts);
  } else {
    S.Status.Ignore(rsNotEnoughParts);
    if (FCompleteCount == 0) S.Status.AddStatus(rsSmallPlate);
  }
  // 5.
  bool completed;
  if (stopped || FCurrPlate == nullptr) {
    completed = FParts->NestedOver();
  } else {
    const double ratio = std::max(1, FCurrPlate->Ratio());
    // A remainder smaller than one plate ratio counts as complete: with 100 wanted, 98 done and
    // ratio 3, 2 / 3 floors to 0.
    completed = std::floor((FAMountCount - FCompleteCount) / ratio) == 0.0;
  }
  // Must come before the resets below, because it still needs the FRectArrayMode of this
  // iteration.
  FAddStrategy.load()->RegisterOneResult(completed, S.Head, FRectArrayMode);
  // 6.
  if (stopped) SetThreadsTerminate();
  // 7.
  if (FAutoNestCount == 0) FFirstIterConsume = static_cast<std::int32_t>(FDoAutoNestTimer.ElapsedMilliseconds() / 1000);
  // 8.
  if (FNestOrderHeuristics >= 3 && FNestOrderHeuristics <= 7) {
    // Puts the list back in area order after an iteration with orders 3 to 7. The value 10 lies
    // outside that range, so the sort is not repeated next time.
    FParts->SortByArea(true);
    FNestOrderHeuristics = 10;
  }
  // 9.
  FTryMinRemnant = false;
  FFullStripNotUsed = 0;
  FKeyStripNotUsed = 0;
  // The mode is saved before the next line clears it.
  FLastRectArrayMode = FRectArrayMode;
  FRectArrayMode = 0;
  FSelectionHeuristics = 0;
  FUseTraceNode = -1;
  // 10.
  if (!FGoBreak.load()) FGoBreak.store(NeedGoBreak());
}

}  // namespace quorvan
