// The depth-first multi-plate block driver: walks the plate spaces, repeats an earlier block on a
// space of several identical plates, makes new blocks mainly by depth-first packing with rescue
// generators for poor results, makes probe blocks for the block integer program on the side,
// seeds column generation and reports its plates.
//
// Contract of the unit:
// - The working state lives in one call; concurrent calls on their own lists share only the class
//   state (stop flags, seeding slots, EliminatedBlockSet, the minimum block count).
// - PartRects and rectMap are the caller's and change in place: amounts fall, and after a new
//   block entries at 0 are compacted away (positions renumbered, ids kept).
// - Generator exceptions are not caught: they leave through the finishing step, which leaves the
//   slot of first try 0 (slot 1) or 1 (slot 3) done and reports the plates of a complete whole-job
//   run as the minimum block count.
// - The loop also ends on a job stop of the packers (RectNestTerminated), which this driver never
//   clears.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include "blocknest/BlockNester.h"
#include "blocknest/DriverCommon.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/rectpack/RectUtils.h"

namespace quorvan {

namespace {

using TBlockPtr = std::unique_ptr<TNestPartBlock>;

class TMultiPlateDFS : TMultiPlateDriverCall {
 public:
  using TMultiPlateDriverCall::TMultiPlateDriverCall;

  std::int32_t Run() {
    const bool sameInput = IsSameInput(FRects, FBlocks);
    FWholeJob = TBlockNester::IsWholeJobInput(FRects, FBlocks);
    TBlockNester::SetTerminate(false);
    TDriverFinish finish([this] { Finish(); });
    if (FSpaces.Empty() || FRects.size() < 2) return 0;

    FProbes = sameInput && FFirstTry != 0 ? 0 : -1;
    const std::int32_t rescueCap = FFirstTry == 3 ? 9 : 6;
    const bool seedAllowed = FFirstTry != 3 && !FSpaces.HasUdf();
    FMultiRatio = FSpaces.HasMultiRatio(false);
    FTotal = FSpaces.TotalRatio();
    FFifth = FFirstTry == 3 ? RoundEvenInt32(FTotal / 5.0) : 0;
    FRSKFSeconds = TBlockNester::MultiPlateRSKFSeconds(FParam.NestTime);
    FCoedgeMode = GetCoedgeType(FParam);
    FEstimate = TBlockNester::EvaluatePlateCount(FRects, FSpaces, true);
    RebuildShapeIndex(FRects, FMap, FIndex);
    for (const auto& [shape, pos] : FIndex) {
      TNestRect r = FRects[static_cast<std::size_t>(pos)];
      r.Id = pos;
      FShapeRects.AddOrSetValue(shape, r);
    }

    std::int32_t i = 0;
    std::int32_t rescues = 0, failures = 0;
    while (!TBlockNester::DriverStopped() && i < FSpaces.Count() &&
           FBlocks.BlockCount() < TBlockNester::MaxBlockCount.load() && !FRects.empty()) {
      const TNestSpace& space = FSpaces[i];
      const std::int32_t c = space.Ratio;
      const std::int64_t code = RectangleSizeCode(space.Rect);
      if (FFailed.count(code) != 0) {
        ++i;
        continue;
      }
      const std::int32_t n = FBlocks.BlockCount();
      if (FProbes >= 0 && FProbes < 10 && n > 0 && ((FFirstTry == 1 && n % 3 == 1) || n % 4 == 2) &&
          TBlockNester::TotalAreaRatio(FRects, space.Rect, FGap) > 1.2 * c) {
        std::int32_t flag = 0;
        EliminateBlock(FFirstTry == 1 || n % 8 == 2
                      ? FGen->FourDivFill(FRects, FMap, FAttach, space, FGap, false, true, true, 0)
                      : FGen->FiveDivStrip(FRects, FMap, FAttach, space, FGap, flag, 0.93, 0));
        ++FProbes;
      }
      if (TryRepeat(code, c)) {
        ++i;
        continue;
      }

      TBlockPtr block;
      const bool rskfHalf = FFirstTry == 2 && FPlates > FTotal / 2;
      if (rskfHalf) {
        block = RSKF(space);
        if (FRSKFSeconds > 2 && FPlates > FTotal / 2 + 1 && n % 3 == 0)
          --FRSKFSeconds;
        else if (FRSKFSeconds > 1 && FRSKFRuns > 15)
          --FRSKFSeconds;
        ++FRSKFRuns;
      } else {
        const bool evaluate =
            (FFirstTry == 1 && (n < 3 || (FEstimate >= n + 2 && 0.8 * FEstimate > n))) ||
            (FFirstTry == 3 && FPlates < FFifth);
        block = DepthFirst(space, evaluate ? 1 : 0, false);
      }

      const auto poor = [](const TBlockPtr& b, double u) { return b->FIsFull && b->GetUsageRate() < u; };
      if (n > 0 && FRects.size() > 1 && rescues < rescueCap && (!block || poor(block, 0.92)) &&
          (FFirstTry != 3 || (block && poor(block, 0.88)) || FPlates > FFifth / 3)) {
        ++rescues;
        TBlockPtr challenger;
        if (FFirstTry == 3) {
          challenger = RSKF(space);
          if (FRSKFSeconds > 2)
            --FRSKFSeconds;
          else if (rescues > 8)
            FRSKFSeconds = 1;
        } else if (rskfHalf) {
          challenger = DepthFirst(space, 0, n > 2);
        } else {
          std::int32_t flag = 0;
          challenger = FGen->FiveDivStrip(FRects, FMap, FAttach, space, FGap, flag,
                                          0.935 - std::min(0.05, 0.003 * n), 0);
        }
        KeepBetter(block, std::move(challenger));
      }
      if (n > FSpaces.Count() / 2 || (n > 1 && FBlocks.Block(n - 1)->GetUsageRate() < 0.92)) {
        if (!block || poor(block, 0.86) || block->GetUsageRate() < 0.8)
          KeepBetter(block, FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, 0.85, false));
      }

      if (!block) {
        FFailed.insert(code);
        if (++failures == 2) break;
      } else {
        block->SetCutRatio(c);
        FPlates += c;
        TNestPartBlock* added = block.get();
        FBlocks.AddBlock(std::move(block));
        TBlockNester::DeductRectNum(FRects, added->GetShapeUsed(), FIndex, added->CutRatio());
        if (std::any_of(FRects.begin(), FRects.end(), [](const TNestRect& r) { return r.Amount <= 0; }))
          CompactRects(FRects, FMap, FIndex);
        if (JobPriority() < 0) FillRestProbe(space);
        if (FRects.empty()) break;
        if (i < FSpaces.Count() - 1 && !added->FIsFull && FSpaces[i + 1].Area() > 0.85 * space.Area()) break;
      }
      ++i;
      if (FFirstTry == 0 && seedAllowed && TBlockNester::InitialSolutionStatus[1].load() == TBlockNester::SlotOpen &&
          FBlocks.BlockCount() > 0) {
        TNestPartBlock* last = FBlocks.Block(FBlocks.BlockCount() - 1);
        const bool sameNext =
            i < FSpaces.Count() && last->FIsFull && Rect2DSizeEquals(FSpaces[i].Rect, FSpaces[i - 1].Rect, 0.001);
        if (!sameNext) TBlockNester::InitializeSolution(1, FBlocks, FShapeRects);
      }
    }

    const std::int32_t slot = FFirstTry == 0 ? 1 : FFirstTry == 1 ? 3 : -1;
    if (slot >= 0) {
      if (seedAllowed &&
          TBlockNester::InitialSolutionStatus[static_cast<std::size_t>(slot)].load() == TBlockNester::SlotOpen)
        TBlockNester::InitializeSolution(slot, FBlocks, FShapeRects);
      TBlockNester::InitialSolutionStatus[static_cast<std::size_t>(slot)].store(TBlockNester::SlotDone);
    } else if (sameInput) {
      TBlockNester::InitializeSolution(-1, FBlocks, FShapeRects);
    }
    return i;
  }

 private:
  void Finish() {
    if (ShouldReportPlates(FWholeJob, FRects, false)) TBlockNester::UpdateMinBlockNum(FPlates);
    if (FFirstTry == 0) TBlockNester::InitialSolutionStatus[1].store(TBlockNester::SlotDone);
    if (FFirstTry == 1) TBlockNester::InitialSolutionStatus[3].store(TBlockNester::SlotDone);
  }

  TBlockPtr RSKF(const TNestSpace& space) {
    return FGen->RSKF(FRects, FMap, FAttach, space, FGap, 1, -1, 1, -1, FRSKFSeconds);
  }

  TBlockPtr DepthFirst(const TNestSpace& space, std::int32_t evaluate, bool trySingle) {
    if (FCoedgeMode == 0 && FGap > 1e-6) return FGen->DFSWithCoedge(FRects, FMap, FAttach, space, FGap, FParam, evaluate);
    return FGen->DFS(FRects, FMap, FAttach, space, FGap, evaluate, trySingle, true);
  }

  // The first earlier block of the space's size that the amounts allow on c more plates.
  bool TryRepeat(std::int64_t code, std::int32_t c) {
    for (std::int32_t j = 0; j < FBlocks.BlockCount(); ++j) {
      TNestPartBlock* b = FBlocks.Block(j);
      if (b->CutRatio() > c || b->GetSizeCode() != code) continue;
      const TShapeCountDict& used = b->GetShapeUsed();
      bool enough = true;
      for (const auto& [shape, count] : used) {
        std::int32_t pos = -1;
        if (!FIndex.TryGetValue(shape, pos) || FRects[static_cast<std::size_t>(pos)].Amount / c < count) {
          enough = false;
          break;
        }
      }
      if (!enough) continue;
      FPlates += c;
      if (b->CutRatio() > 1 || c > 1 || FMultiRatio) {
        TBlockPtr copy = b->Clone();
        copy->SetCutRatio(c);
        FBlocks.AddBlock(std::move(copy));
      } else {
        b->FCopyNum += c;
      }
      TBlockNester::DeductRectNum(FRects, used, FIndex, c);
      return true;
    }
    return false;
  }

  std::int32_t JobPriority() const {
    TNestPartShape* shape = nullptr;
    if (!FMap.TryGetValue(0, shape) || shape == nullptr || shape->NestDocument() == nullptr) return -1;
    return shape->NestDocument()->FNestParam.NestPriority;
  }

  void FillRestProbe(const TNestSpace& space) {
    const std::int32_t n = FBlocks.BlockCount();
    if (FProbes < 0 || n <= 1 || n >= 9 || (FFirstTry != 2 && FFirstTry != 3)) return;
    if (FSpaces[0].Ratio < 5 || space.Ratio < 2 || FRects.size() >= 30) return;
    TNestPartBlock* last = FBlocks.Block(n - 1);
    if (!last->FIsFull || last->BoundBox().AreaAbs() <= 0.85 * space.Area()) return;
    if (FRects.size() >= TBlockNester::NestingRects().size()) return;
    EliminateBlock(TBlockNester::FillRest(last, space, FGap));
  }

  TShapeCountDict FIndex;      // shape -> position in FRects
  TShapeRectDict FShapeRects;  // shape -> its rectangle at entry, id = starting position
  std::set<std::int64_t> FFailed;
  std::int32_t FPlates = 0, FProbes = -1, FTotal = 0, FFifth = 0, FRSKFSeconds = 5, FRSKFRuns = 0;
  std::int32_t FCoedgeMode = -1, FEstimate = 0;
  bool FMultiRatio = false, FWholeJob = false;
};

}  // namespace

std::int32_t TBlockNester::MultiPlateRSKFSeconds(std::int32_t NestTime) {
  return NestTime >= 1 ? std::min(20, 7 * NestTime) : 5;
}

std::int32_t TBlockNester::MultiRectMultiPlateDFS(TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                                  const TNestingAttachTranses& attachTranses,
                                                  TNestingRectMap& rectMap, const TNsParam& NestParam,
                                                  TNestPartBlockList& NestBlocks, std::int32_t FirstTry) {
  TMultiPlateDFS driver(PartRects, Spaces, Gap, attachTranses, rectMap, NestParam, NestBlocks, FirstTry);
  return driver.Run();
}

}  // namespace quorvan
