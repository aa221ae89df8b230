// The per-space block driver: walks the plate spaces, repeats an earlier block on an identical
// single plate or makes a new block by the generators the method code chooses (with challengers
// for poor results), deducts what each block uses, seeds column generation and reports its plates.
//
// Contract of the unit:
// - The working state lives in one call; concurrent calls on their own lists share only the class
//   state (stop flags, seeding slots, EliminatedBlockSet, the minimum block count, the hint).
// - PartRects and rectMap are the caller's and change in place: amounts fall, entries at 0 (and
//   held-back ones) are compacted away, held-back ones come back at the end. A kept entry keeps
//   its old id; positions are what rectMap and the shape index hold.
// - A generator's exception on a space ends the loop with the warning "RectBlock Error For: %d, %d"
//   and a normal return. A used shape outside the call's rectangles raises ENestError "Error in
//   [MultiBlockGen]"; an amount below 0 raises "Amount Error!" after its warning. Both leave
//   through the finishing step only.
// - The finishing step runs on every way out: a method 0 / 1 run marks its slot (0 / 2) failed
//   unless done; except for methods 5 and 6 the plates are reported as the minimum block count
//   when the run started on the whole job and placed all of it.
// - The loop also ends on a job stop of the packers (RectNestTerminated), which this driver never
//   clears.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/DriverCommon.h"
#include "blocknest/GridCounts.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using TBlockPtr = std::unique_ptr<TNestPartBlock>;

bool Poor(TNestPartBlock* B, double Waste, double Usage) {
  return B->FIsFull && B->GetWasteRate() > Waste && B->GetUsageRate() < Usage;
}

enum class TLastGen { None, Strip, Smart };

class TMultiNest {
 public:
  TMultiNest(std::int32_t Method, TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
             const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap, TNestPartBlockList& NestBlocks)
      : FMethod(Method),
        FRects(PartRects),
        FSpaces(Spaces),
        FGap(Gap),
        FAttach(attachTranses),
        FMap(rectMap),
        FBlocks(NestBlocks),
        FGen(TBlockNester::BlockGenerators()) {}

  std::int32_t Run() {
    const std::int32_t entryBlocks = FBlocks.BlockCount();
    const bool sameInput = IsSameInput(FRects, FBlocks);
    FWholeJob = TBlockNester::IsWholeJobInput(FRects, FBlocks);
    TBlockNester::SetTerminate(false);
    TDriverFinish finish([this] { Finish(); });
    if (FSpaces.Empty() || FRects.size() < 2) return 0;

    for (const auto& [pos, shape] : FMap) {
      if (pos < 0 || pos >= static_cast<std::int32_t>(FRects.size())) continue;
      FIndex.AddOrSetValue(shape, pos);
      TNestRect r = FRects[static_cast<std::size_t>(pos)];
      r.Id = pos;
      FShapeRects.AddOrSetValue(shape, r);
    }
    const bool seedAllowed = entryBlocks == 0 && !FSpaces.HasUdf();
    FRemaining = TBlockNester::GetTotalGapArea(FRects, 0.0);
    FEstimate = FMethod == 3 ? TBlockNester::EvaluatePlateCount(FRects, FSpaces, true) : FSpaces.Count();

    std::int32_t i = 0;
    while (!TBlockNester::DriverStopped() && i < FSpaces.Count() &&
           FBlocks.BlockCount() < TBlockNester::MaxBlockCount.load()) {
      const TNestSpace& space = FSpaces[i];
      const std::int64_t code = RectangleSizeCode(space.Rect);
      if (FFailed.count(code) != 0) {
        ++i;
        continue;
      }
      if (space.Ratio == 1 && TryRepeat(code, space)) {
        ++i;
        continue;
      }
      TBlockPtr block;
      try {
        block = Road(space);
      } catch (const std::exception&) {
        TCerr::W(Format("RectBlock Error For: %d, %d", FMethod, FBlocks.BlockCount()));
        break;
      }
      if (!block) {
        FFailed.insert(code);
        if (++FFailures == 2) break;
        ++i;
        continue;
      }
      block->SetCutRatio(space.Ratio);
      FPlates += block->CutRatio();
      FRemaining -= block->NestedParts().BoundBoxSumArea() * block->CutRatio();
      TNestPartBlock* added = block.get();
      FBlocks.AddBlock(std::move(block));
      // The parts are deducted before the end test, so a run that ends on its last block leaves
      // the amounts it placed at their true values.
      Deduct(*added, space);
      Compact(FHeldPositions);
      const double target = FLastTarget;
      const double usage = added->GetUsageRate();
      if (!added->FIsFull && usage < std::min(0.02, 0.2 * target)) break;
      if (i < FSpaces.Count() - 1 && !added->FIsFull && FSpaces[i + 1].Area() > 0.85 * space.Area()) break;
      if (usage < 0.78 && FBlocks.BlockCount() > TBlockNester::MaxBlockCount.load() / 2.0) break;
      ++i;
      if (FMethod == 0 && seedAllowed && TBlockNester::InitialSolutionStatus[0].load() == TBlockNester::SlotOpen) {
        const bool sameNext = i < FSpaces.Count() && added->FIsFull &&
                              Rect2DSizeEquals(FSpaces[i].Rect, FSpaces[i - 1].Rect, 0.001);
        if (!sameNext) TBlockNester::InitializeSolution(0, FBlocks, FShapeRects);
      }
    }

    if (FMethod == 0 || FMethod == 1) {
      const std::int32_t slot = FMethod == 0 ? 0 : 2;
      if (seedAllowed && TBlockNester::InitialSolutionStatus[static_cast<std::size_t>(slot)].load() ==
                             TBlockNester::SlotOpen)
        TBlockNester::InitializeSolution(slot, FBlocks, FShapeRects);
      TBlockNester::InitialSolutionStatus[static_cast<std::size_t>(slot)].store(TBlockNester::SlotDone);
    } else if (sameInput) {
      TBlockNester::InitializeSolution(-1, FBlocks, FShapeRects);
    }
    return i;
  }

 private:
  void Finish() {
    if (FMethod == 0) TBlockNester::MarkSlotFailedUnlessDone(TBlockNester::InitialSolutionStatus[0]);
    if (FMethod == 1) TBlockNester::MarkSlotFailedUnlessDone(TBlockNester::InitialSolutionStatus[2]);
    if (FMethod != 5 && FMethod != 6 && ShouldReportPlates(FWholeJob, FRects, FHeld.Count() != 0 || FDropped))
      TBlockNester::UpdateMinBlockNum(FPlates);
  }

  // Only the last block of the space's size on one plate is tested.
  bool TryRepeat(std::int64_t code, const TNestSpace& space) {
    TNestPartBlock* last = nullptr;
    for (std::int32_t j = FBlocks.BlockCount() - 1; j >= 0; --j) {
      TNestPartBlock* b = FBlocks.Block(j);
      if (b->CutRatio() == 1 && b->GetSizeCode() == code) {
        last = b;
        break;
      }
    }
    if (last == nullptr) return false;
    const TShapeCountDict& used = last->GetShapeUsed();
    if (!TBlockNester::IsRectNumEnough(FRects, used, FIndex)) return false;
    last->FCopyNum += space.Ratio;
    TBlockNester::DeductRectNum(FRects, used, FIndex, 1);
    FRemaining -= last->NestedParts().BoundBoxSumArea();
    ++FPlates;
    const bool anyZero = std::any_of(FRects.begin(), FRects.end(), [](const TNestRect& r) { return r.Amount <= 0; });
    if (anyZero) Compact({});
    return true;
  }

  TBlockPtr Road(const TNestSpace& space) {
    const std::int32_t b = FBlocks.BlockCount();
    double target = (FMethod == 1 || FMethod == 5) ? std::max(0.93, 0.96 - 0.005 * b)
                                                   : std::max(0.9, 0.95 - 0.006 * b);
    FLastTarget = target;
    ReAddHeld(space);
    const TRect2D& S = space.Rect;
    if (FMethod != 1 && FMethod != 5 && IsSmartCase(space)) {
      if (b > 0) {
        target = std::min(target, FBlocks.Block(b - 1)->GetUsageRate()) - 0.005;
        target -= std::min(0.11, 0.011 * b);
      }
      FLastTarget = target;
      return FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, target, false);
    }
    TBlockPtr block;
    if (FMethod == 0 || FMethod == 3 || FMethod == 6) {
      if (FMethod == 3 && UseRSKF(b)) {
        const std::int32_t k = FRSKFRuns++;
        const std::int32_t seconds = k <= 4 ? 4 : k <= 12 ? 3 : k <= 26 ? 2 : 1;
        block = FGen->RSKF(FRects, FMap, FAttach, space, FGap, 1, -1, -2, -1, seconds);
      } else if (FMethod == 3) {
        block = FGen->NewThreeDivide(FRects, FMap, FAttach, space, FGap, FOutcome, target);
      } else {
        block = FGen->ThreeDivide(FRects, FMap, FAttach, space, FGap, FOutcome, target);
      }
      if (block && block->GetWasteRate() > 0.06 && block->GetUsageRate() < 0.94 && block->FIsFull)
        KeepBetter(block, FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, target, false));
      else if (!block && FOutcome >= 1)
        block = FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, target, false);
      const double low = std::max(0.85, 0.9 - 0.01 * b);
      if (FMethod == 0 &&
          (!block || (b > 0 && block->GetWasteRate() > 0.09 && block->GetUsageRate() < low)))
        KeepBetter(block, FGen->DFS(FRects, FMap, FAttach, space, FGap, 0, false, true));
      if (FMethod == 6 && b > 0 && (!block || Poor(block.get(), 0.09, low)))
        KeepBetter(block, FGen->FiveDivStrip(FRects, FMap, FAttach, space, FGap, FHeuristic,
                                             std::min(0.95, 1.1 * target), 0));
      return block;
    }

    // Strip road.
    const double stripTarget = target - (FLastGen == TLastGen::Smart ? 0.0025 : 0.0);
    bool smartLeads = false;
    if (b >= 3) {
      TNestPartBlock* L = FBlocks.Block(b - 1);
      const std::int32_t n = L->NestedParts().Count();
      const double A = L->PlateArea();
      const double Sa = S.AreaAbs();
      if ((n <= 5 && 1.15 * A > Sa) || (n <= 4 && 1.25 * A > Sa))
        smartLeads = (b == 3 && FSmartWins >= 2) || (b > 3 && FSmartWins > b / 2);
      else if (b > TBlockNester::SpeedBlockCount.load() && n <= 6 && 1.05 * A > Sa)
        smartLeads = FSmartWins > (2 * b) / 3;
    }
    if (!smartLeads) {
      FHeuristic = 0;
      block = FGen->FiveDivStrip(FRects, FMap, FAttach, space, FGap, FHeuristic, stripTarget, b);
      if (block) FLastGen = TLastGen::Strip;
      if (!block || Poor(block.get(), 0.06, 0.948 - 0.011 * FPoorStrips)) {
        ++FPoorStrips;
        TBlockPtr challenger = FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, target, false);
        const std::int32_t c = TBlockNester::CompareWith(challenger.get(), block.get());
        if (c >= 0) ++FSmartWins;
        if (c == 1) {
          EliminateBlock(std::move(block));
          block = std::move(challenger);
          FLastGen = TLastGen::Smart;
        }
      }
      if (FMethod == 5 && (!block || Poor(block.get(), 0.075, 0.915)))
        KeepBetter(block, FGen->ThreeDivide(FRects, FMap, FAttach, space, FGap, FOutcome, target));
      if (FMethod == 1 && block && FBlocks.BlockCount() == 0 && block->FBlockType == 2)
        TBlockNester::SetHeuristicFlag0(FHeuristic);
      return block;
    }
    block = FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, target, false);
    TBlockPtr challenger;
    if (block) {
      const std::int32_t n = block->NestedParts().Count();
      const double u = block->GetUsageRate();
      const std::int32_t speed = TBlockNester::SpeedBlockCount.load();
      const bool low = (b < speed && ((n > 8 && u < 0.94) || (n > 6 && u < 0.9) || (n > 4 && u < 0.82) ||
                                      (n == 4 && u < 0.77))) ||
                       (b >= speed && b < 60 && n > 10 && u < 0.82);
      if (low) challenger = FGen->FiveDivStrip(FRects, FMap, FAttach, space, FGap, FHeuristic, stripTarget, 0);
    }
    const std::int32_t c = TBlockNester::CompareWith(challenger.get(), block.get());
    if (c < 1) ++FSmartWins;
    if (c == 1) block = std::move(challenger);  // the smart block is freed, not eliminated
    return block;
  }

  bool UseRSKF(std::int32_t b) const {
    const double P = FPlates;
    const double E = FEstimate;
    if (!(b > 0 && FEstimate > 6 && FPlates > 3)) return false;
    if (!(P / E > 0.6 && FPlates >= static_cast<std::int32_t>(std::nearbyint(E / 0.95)) - 13)) return false;
    if (P / E > 0.85) return true;
    TNestDocument* doc = FBlocks.Block(0)->NestDocument();
    return doc != nullptr && doc->FAvailPhys > 3.5;
  }

  bool IsSmartCase(const TNestSpace& space) const {
    const double H = space.Height(), W = space.Width();
    std::int32_t small = 0;
    double large = 0.0;
    for (const TNestRect& r : FRects) {
      if (r.Amount == 1 || r.Amount < GetMinRowNum(H, W, r.Height(), r.Width(), FGap))
        ++small;
      else
        large += r.Amount * (r.Height() + FGap) * (r.Width() + FGap);
    }
    return small > 0.5 * static_cast<double>(FRects.size()) && large < 0.98 * (H + FGap) * (W + FGap);
  }

  void ReAddHeld(const TNestSpace& space) {
    if (FHeld.Count() == 0 || TBlockNester::GetTotalGapArea(FRects, FGap) >= 2.5 * space.Area()) return;
    for (const auto& [shape, amount] : FHeld) {
      TNestRect r;
      if (!FShapeRects.TryGetValue(shape, r)) continue;
      r.Amount = amount;
      const auto pos = static_cast<std::int32_t>(FRects.size());
      FRects.push_back(r);
      FMap.AddOrSetValue(pos, shape);
      FIndex.AddOrSetValue(shape, pos);
    }
    FHeld.Clear();
  }

  void Deduct(TNestPartBlock& block, const TNestSpace& space) {
    FHeldPositions.clear();
    const std::int32_t cap = FMethod == 0 ? std::min<std::int32_t>(5, static_cast<std::int32_t>(FRects.size()) / 3) : 0;
    const double spaceArea = space.Area();
    const double H = space.Height(), W = space.Width();
    for (const auto& [shape, n] : block.GetShapeUsed()) {
      std::int32_t pos = -1;
      if (!FIndex.TryGetValue(shape, pos)) throw ENestError("Error in [MultiBlockGen]");
      TNestRect& r = FRects[static_cast<std::size_t>(pos)];
      r.Amount -= block.CutRatio() * n;
      const auto count = static_cast<std::int32_t>(FRects.size());
      if (FMethod == 0 && r.Amount > 0 && count > 35 && FRemaining > 2.5 * spaceArea) {
        if (count > 60 && static_cast<std::int32_t>(FHeldPositions.size()) < cap && r.Amount < n / 3 &&
            r.Amount * (r.Height() + FGap) * (r.Width() + FGap) < spaceArea / 17.0) {
          FHeldPositions.insert(pos);
          FHeld.AddOrSetValue(shape, r.Amount);
        } else if (r.Amount == 1 && count > 100 && std::max(r.Height(), r.Width()) < 0.5 * std::min(H, W) &&
                   r.Amount < GetMinRowNum(H, W, r.Height(), r.Width(), FGap)) {
          r.Amount = 0;
          FHeld.AddOrSetValue(shape, 0);
          FDropped = true;
        }
      }
      if (r.Amount < 0) {
        TCerr::W(Format("Rect[%d], Used Amount: %d, Total: %d", pos, n, r.Amount + n));
        throw ENestError("Amount Error!");
      }
    }
  }

  // Keeps the entries above 0 that are not held back, in order; their ids stay as they are.
  void Compact(const std::set<std::int32_t>& held) {
    TNestingRectMap old;
    for (const auto& [pos, shape] : FMap) old.AddOrSetValue(pos, shape);
    FMap.Clear();
    FIndex.Clear();
    TNestRectList kept;
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(FRects.size()); ++p) {
      if (FRects[static_cast<std::size_t>(p)].Amount <= 0 || held.count(p) != 0) continue;
      TNestPartShape* shape = nullptr;
      if (!old.TryGetValue(p, shape)) continue;
      const auto np = static_cast<std::int32_t>(kept.size());
      kept.push_back(FRects[static_cast<std::size_t>(p)]);
      FMap.AddOrSetValue(np, shape);
      FIndex.AddOrSetValue(shape, np);
    }
    FRects = std::move(kept);
  }

  const std::int32_t FMethod;
  TNestRectList& FRects;
  const TNestSpaceList& FSpaces;
  const double FGap;
  const TNestingAttachTranses& FAttach;
  TNestingRectMap& FMap;
  TNestPartBlockList& FBlocks;
  const std::shared_ptr<const TBlockGenTable> FGen;

  TShapeCountDict FIndex;           // shape -> position in FRects
  TShapeRectDict FShapeRects;       // shape -> its rectangle at entry, id = starting position
  TShapeCountDict FHeld;            // held-back (and dropped, at 0) amounts
  std::set<std::int32_t> FHeldPositions;
  std::set<std::int64_t> FFailed;   // size codes without a block
  double FRemaining = 0.0;
  double FLastTarget = 0.9;
  std::int32_t FPlates = 0, FFailures = 0, FSmartWins = 0, FPoorStrips = 0, FRSKFRuns = 0;
  std::int32_t FOutcome = -1, FHeuristic = 0, FEstimate = 0;
  TLastGen FLastGen = TLastGen::None;
  bool FWholeJob = false, FDropped = false;
};

}  // namespace

std::int32_t TBlockNester::MultiRectMultiNest(std::int32_t FirstTry, TNestRectList& PartRects,
                                              const TNestSpaceList& Spaces, double Gap,
                                              const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap,
                                              TNestPartBlockList& NestBlocks) {
  TMultiNest driver(FirstTry, PartRects, Spaces, Gap, attachTranses, rectMap, NestBlocks);
  return driver.Run();
}

}  // namespace quorvan
