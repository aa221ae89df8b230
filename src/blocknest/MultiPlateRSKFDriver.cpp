// The RSKF multi-plate block driver: walks the plate spaces, repeats an earlier block on an
// identical single plate, makes new blocks by the RSKF generators (in the big-first variant with
// one large rectangle placed first), challenges poor ones with the strip generator, makes probe
// blocks of the largest shapes for the block integer program and sets the job's RSKF time budget.
//
// Contract of the unit:
// - The working state lives in one call; concurrent calls on their own lists share only the class
//   state (stop flags, FRSFKThreadNum, NestTotalTimeLimit, EliminatedBlockSet, the minimum block
//   count).
// - PartRects and rectMap are the caller's and change in place: amounts fall, entries at 0 are
//   compacted away (positions renumbered, ids kept).
// - A failed big-first gate answers 0 before anything is counted or written. FRSFKThreadNum grows
//   by one, atomically, when the main pass starts.
// - A deduction below 0 raises ENestError "Error Amount"; generator exceptions are not caught.
//   Both leave through the finishing step, which reports the plates of a complete whole-job run as
//   the minimum block count.
// - The loop also ends on a job stop of the packers (RectNestTerminated), which this driver never
//   clears.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "blocknest/BlockNester.h"
#include "blocknest/DriverCommon.h"
#include "blocknest/GridCounts.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateSizeCompare.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using TBlockPtr = std::unique_ptr<TNestPartBlock>;

double AspectRatio(const TNestRect& r) {
  const double lo = std::min(r.Width(), r.Height());
  return lo > 0.0 ? std::max(r.Width(), r.Height()) / lo : 0.0;
}

class TMultiPlateRSKF : TMultiPlateDriverCall {
 public:
  using TMultiPlateDriverCall::TMultiPlateDriverCall;

  std::int32_t Run() {
    const bool sameInput = IsSameInput(FRects, FBlocks);
    FWholeJob = TBlockNester::IsWholeJobInput(FRects, FBlocks);
    TBlockNester::SetTerminate(false);
    TDriverFinish finish([this] { Finish(); });
    if (FSpaces.Empty() || FRects.size() < 2) return 0;
    RebuildShapeIndex(FRects, FMap, FIndex);
    for (const auto& [shape, pos] : FIndex) {
      TNestRect r = FRects[static_cast<std::size_t>(pos)];
      r.Id = pos;
      FShapeRects.AddOrSetValue(shape, r);
    }
    FA0 = TBlockNester::GetTotalGapArea(FRects, 0.0);

    if (FFirstTry == 1) {
      FBig = FindBigRectShapes(FRects, FSpaces, FMap, 0.0);
      const std::int32_t n = FBig.Count();
      const double q = FA0 > 0.0 ? FBig.TotalBoundArea() / FA0 : 0.0;
      const auto third = static_cast<std::int32_t>(std::ceil(static_cast<double>(FRects.size()) / 3.0));
      if (!(n > 0 && q <= 0.6 && (q <= 0.38 || n < third) && (q <= 0.25 || std::sqrt(n) * q >= 0.3))) return 0;
      const TNestRectList& job = TBlockNester::NestingRects();
      if (FRects.size() >= 3 && FRects.size() == job.size() && job.front().Amount == FRects.front().Amount &&
          job.back().Amount == FRects.back().Amount)
        BigRectProbe();
    }

    TBlockNester::FRSFKThreadNum.fetch_add(1);
    const std::int32_t timeLimit = FParam.NestTime > 0 ? FParam.NestTime * 60 : 0;
    const std::int32_t E = TBlockNester::EvaluatePlateCount(FRects, FSpaces, true);
    if (timeLimit < 1 && E > 1)
      TBlockNester::NestTotalTimeLimit.store(TBlockNester::RSKFTotalTime(E, static_cast<std::int32_t>(FRects.size())));

    std::int32_t i = 0, failures = 0, stripTries = 0;
    while (!TBlockNester::DriverStopped() && i < FSpaces.Count() &&
           FBlocks.BlockCount() < TBlockNester::MaxBlockCount.load() && !FRects.empty()) {
      const TNestSpace& space = FSpaces[i];
      const std::int32_t c = space.Ratio;
      const std::int64_t code = RectangleSizeCode(space.Rect);
      if (FFailed.count(code) != 0) {
        ++i;
        continue;
      }
      if (TryRepeat(code, c)) {
        ++i;
        continue;
      }
      const std::int32_t n = FBlocks.BlockCount();
      const std::int32_t bigPos = BigFirstChoice(i, space);
      TBlockPtr block = FFirstTry == 1 && FRects.size() > 12
                            ? FGen->RSKFFill(FRects, FMap, FAttach, space, FGap, E, timeLimit, -2, bigPos,
                                             n < 8 ? 3 : 2)
                            : FGen->RSKF(FRects, FMap, FAttach, space, FGap, E, timeLimit, n, bigPos, -1);
      if (block && bigPos >= 0) block->FBigFirst = true;
      if (n > 0 && stripTries < 5 && FRects.size() > 1) {
        const double r = FBlocks.Block(n - 1)->GetBoundBoxRate();
        const double bound = bigPos == -1 ? std::max(0.9, r - 0.01) : std::min(0.88, r - 0.02);
        if (!block || (block->FIsFull && block->GetBoundBoxRate() < 0.925 && block->GetBoundBoxRate() < bound)) {
          ++stripTries;
          std::int32_t flag = 0;
          KeepBetter(block, FGen->FiveDivStrip(FRects, FMap, FAttach, space, FGap, flag, 0.938, 0), true);
        }
      }
      if (!block) block = FGen->DynamicSmart(FRects, FMap, FAttach, space, FGap, 0.85, false);
      if (!block) {
        FFailed.insert(code);
        if (++failures == 2) break;
        ++i;
        continue;
      }
      block->SetCutRatio(c);
      FPlates += c;
      TNestPartBlock* added = block.get();
      FBlocks.AddBlock(std::move(block));
      Deduct(added->GetShapeUsed(), added->CutRatio());
      if (FRects.empty()) break;
      if (i < FSpaces.Count() - 1 && !added->FIsFull && FSpaces[i + 1].Area() > 0.85 * space.Area()) break;
      ++i;
    }

    if (FFirstTry == 1)
      for (const auto& [b, x] : FExtra) b->SetCutRatio(b->CutRatio() + x);
    if (sameInput) TBlockNester::InitializeSolution(-1, FBlocks, FShapeRects);
    return i;
  }

 private:
  void Finish() {
    if (ShouldReportPlates(FWholeJob, FRects, false)) TBlockNester::UpdateMinBlockNum(FPlates);
  }

  double Remaining() const { return TBlockNester::GetTotalGapArea(FRects, 0.0); }

  // From the last block backwards to the first of the space's size (big-first blocks of a
  // big-first run may be passed over or end the search).
  bool TryRepeat(std::int64_t code, std::int32_t c) {
    for (std::int32_t j = FBlocks.BlockCount() - 1; j >= 0; --j) {
      TNestPartBlock* b = FBlocks.Block(j);
      if (b->GetSizeCode() != code) continue;
      if (FFirstTry == 1 && b->FBigFirst) {
        const double u = b->GetUsageRate();
        const double R = Remaining();
        if (u <= 0.95 && R <= 0.36 * FA0) return false;
        if (u < 0.94 && R < 0.42 * FA0) continue;
      }
      if (c != 1 || b->CutRatio() != 1) return false;
      const TShapeCountDict& used = b->GetShapeUsed();
      for (const auto& [shape, count] : used) {
        std::int32_t pos = -1;
        if (!FIndex.TryGetValue(shape, pos) || FRects[static_cast<std::size_t>(pos)].Amount < count) return false;
      }
      if (b->FBigFirst)
        FExtra[b] += c;
      else
        b->FCopyNum += c;
      FPlates += c;
      Deduct(used, 1);
      return true;
    }
    return false;
  }

  void Deduct(const TShapeCountDict& used, std::int32_t ratio) {
    bool zero = false;
    for (const auto& [shape, count] : used) {
      std::int32_t pos = -1;
      if (!FIndex.TryGetValue(shape, pos)) continue;
      TNestRect& r = FRects[static_cast<std::size_t>(pos)];
      r.Amount -= ratio * count;
      if (r.Amount < 0) throw ENestError("Error Amount");
      zero = zero || r.Amount == 0;
    }
    if (zero) CompactRects(FRects, FMap, FIndex);
  }

  std::int32_t BigFirstChoice(std::int32_t i, const TNestSpace& space) const {
    if (FFirstTry != 1) return -1;
    const double Sa = space.Area();
    const std::int32_t n = FBlocks.BlockCount();
    for (std::int32_t k = 0; k < FBig.Count(); ++k) {
      std::int32_t p = -1;
      if (!FIndex.TryGetValue(FBig[k], p)) continue;
      const TNestRect& r = FRects[static_cast<std::size_t>(p)];
      const double a = Sa > 0.0 ? r.Area() / Sa : 0.0;
      if (i > 0) {
        const double R = Remaining();
        const bool longOne = FBig.Count() <= 2 && AspectRatio(r) > 10.0 &&
                             std::max(r.Width(), r.Height()) > 0.5 * std::max(space.Width(), space.Height());
        if (longOne ? (R / FA0 < 0.2 || R / Sa < 2.0) : (R / FA0 < 0.25 || R / Sa < 2.5)) return -1;
      }
      const double amount = r.Amount;
      if (r.Amount > 4 && a >= 0.04 - 1e-6 && a <= 0.3 + 1e-6 && amount * a > 0.7) return p;
      if (i > 0 && n < 8 && r.Amount > 20 && a > 0.035 && amount * a > 2.2) return p;
      if (i > 2 && k > 0 && n < 8 && a > 0.038 &&
          ((r.Amount > 38 && amount * a > 2.1) || (i > 3 && r.Amount > 42 && amount * a > 1.7)))
        return p;
    }
    return -1;
  }

  void BigRectProbe() {
    const double R = Remaining();
    const TNestSpace& space0 = FSpaces[0];
    TNestDocument* doc = TBlockNester::GetDoc(FAttach);
    std::int32_t tried = 0;
    for (std::int32_t k = 0; k < FBig.Count() && tried < 2; ++k) {
      std::int32_t p = -1;
      if (!FIndex.TryGetValue(FBig[k], p)) continue;
      ++tried;
      if (doc == nullptr || doc->FTotalPhys < 12) return;
      const TNestRect& r = FRects[static_cast<std::size_t>(p)];
      const std::int32_t m = GetMaxNum(space0.Height(), space0.Width(), r.Height(), r.Width(), FGap);
      if (m < 4 || m >= 16 || r.Amount < 2 * m) continue;
      const double w = r.Amount * r.Area();
      TNestRectList probe = FRects;
      if (AspectRatio(r) > 8.0 && w / R > 0.4 && R - w > 2.5 * space0.Area()) {
        for (std::size_t q = 0; q < probe.size(); ++q)
          if (static_cast<std::int32_t>(q) != p) probe[q].Amount = probe[q].Amount / 2 + 1;
      } else {
        probe[static_cast<std::size_t>(p)].Amount = std::min(r.Amount, m) / 2;
      }
      TBlockPtr block = FGen->RSKFFill(probe, FMap, FAttach, space0, FGap, 5, 2, 10, p, 2);
      if (block && block->FIsFull) EliminateBlock(std::move(block));
    }
  }

  TShapeCountDict FIndex;      // shape -> position in FRects
  TShapeRectDict FShapeRects;  // shape -> its rectangle at entry, id = starting position
  TNestPartShapes FBig;        // big rectangle shapes of a big-first run (borrowed)
  std::map<TNestPartBlock*, std::int32_t> FExtra;  // big-first block -> its repeats
  std::set<std::int64_t> FFailed;
  double FA0 = 0.0;
  std::int32_t FPlates = 0;
  bool FWholeJob = false;
};

}  // namespace

std::int32_t TBlockNester::RSKFTotalTime(std::int32_t E, std::int32_t n) {
  const double e = E;
  const double s = std::sqrt(e);
  const double t = std::sqrt(static_cast<double>(n));
  const double logN = std::log2(static_cast<float>(n));
  const double inner = std::log2(std::max(0.5, n * t / s));
  std::int32_t T = E >= 2 && E <= 5
                       ? RoundEvenInt32(0.65 * e + (0.2 * t + 2.4) * s + 0.135 * e * inner + 0.75 * s * logN)
                       : RoundEvenInt32(0.6 * e + (0.2 * t + 2.6) * s + 0.12 * e * inner + 0.9 * s * logN);
  T = std::max(RoundEvenInt32(5.0 * s), T);
  if (E > 200)
    T = std::min(5 * E, T);
  else if (E > 60)
    T = std::min(6 * E, T);
  else
    T = std::min(7 * E, T);
  if (E >= 1 && E <= 8 && n > 10) T = std::max(5 * E, T);
  return T;
}

std::int32_t TBlockNester::MultiRectMultiPlateRSKF(TNestRectList& PartRects, const TNestSpaceList& Spaces,
                                                   double Gap, const TNestingAttachTranses& attachTranses,
                                                   TNestingRectMap& rectMap, const TNsParam& NestParam,
                                                   TNestPartBlockList& NestBlocks, std::int32_t FirstTry) {
  TMultiPlateRSKF driver(PartRects, Spaces, Gap, attachTranses, rectMap, NestParam, NestBlocks, FirstTry);
  return driver.Run();
}

}  // namespace quorvan
