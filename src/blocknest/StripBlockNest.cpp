// The strip-block driver: the plate spaces are filled one at a time with blocks of the five-division
// strip packer (or the smart packer) over a leading share of the rectangle list that grows from
// block to block.
//
// Contract of the unit:
// - The working state (document, widened areas, shape index, strip target, share ratio, stop
//   flag, first-pass area) lives in one call; concurrent calls on their own lists share nothing
//   but the class state read here (stop flags, block caps).
// - PartRects is never compacted: a placed rectangle's id is turned from its share-list position
//   into its position in PartRects, which is also its key in rectMap.
// - Each block is cut on the plate count d of its space and lowers every placed rectangle's amount
//   by d; a repeat on an identical single plate lowers the amounts by one copy of the last block
//   and adds that copy to its FCopyNum.
// - Nothing is raised here; the packers' and GenerateBlock's exceptions reach the caller with the
//   blocks made so far kept in NestBlocks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "jobmodel/plates/PlateUtils.h"

namespace quorvan {

namespace {

// The share-list cut: c entries whose widened area is q spaces.
bool ShareIsEnough(std::size_t c, double q) {
  return (c > 15 && q > 9.0) || (c > 20 && q > 7.5) || (c > 30 && q > 6.0) || (c > 36 && q > 4.5) ||
         (c > 48 && q > 3.0) || (c > 55 && q > 2.65) || (c > 60 && q > 2.4) || (c > 80 && q > 2.1) ||
         (c > 110 && q > 1.8) || (c > 150 && q > 1.6);
}

std::int32_t RoundEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

class TStripDriver {
 public:
  TStripDriver(TNestRectList& PartRects, double Gap, const TNestingAttachTranses& attachTranses,
               const TNestingRectMap& rectMap, TNestPartBlockList& NestBlocks, TNestDocument* Doc)
      : FRects(PartRects), FGap(Gap), FAttach(attachTranses), FRectMap(rectMap), FBlocks(NestBlocks), FDoc(Doc) {
    const double half = Gap / 2.0;
    FWide.reserve(FRects.size());
    for (const TNestRect& r : FRects) FWide.push_back((r.Height() + half) * (r.Width() + half));
    for (const auto& [pos, shape] : rectMap) FIndex.AddOrSetValue(shape, pos);
  }

  void Run(const TNestSpaceList& Spaces) {
    double rho = 0.35;
    std::int32_t i = 0;
    while (!TBlockNester::DriverStopped() && i < Spaces.Count() &&
           FBlocks.BlockCount() < TBlockNester::MaxBlockCount.load()) {
      FStop = false;
      const TNestSpace& space = Spaces[i];
      if (TryRepeat(space)) {
        ++i;
        continue;
      }
      std::unique_ptr<TNestPartBlock> block = StripBlock(space, rho);
      if (!block && !FStop && FBlocks.BlockCount() < TBlockNester::SpeedBlockCount.load())
        block = StripBlock(space, std::min(rho + 0.1, 1.0));
      if (!block) break;
      FBlocks.AddBlock(std::move(block));
      if (FStop) break;
      rho = std::min(rho + 0.1, 1.0);
      ++i;
    }
  }

 private:
  // The last block again on an identical single plate when the amounts allow one more copy.
  bool TryRepeat(const TNestSpace& space) {
    if (FBlocks.BlockCount() == 0 || space.Ratio != 1) return false;
    TNestPartBlock* last = FBlocks.Block(FBlocks.BlockCount() - 1);
    if (last->CutRatio() != 1 || last->GetSizeCode() != RectangleSizeCode(space.Rect)) return false;
    const TShapeCountDict& used = last->GetShapeUsed();
    if (!TBlockNester::IsRectNumEnough(FRects, used, FIndex)) return false;
    TBlockNester::DeductRectNum(FRects, used, FIndex, 1);
    ++last->FCopyNum;
    return true;
  }

  std::unique_ptr<TNestPartBlock> StripBlock(const TNestSpace& S, double rho) {
    const auto n = static_cast<std::int32_t>(FRects.size());
    const std::int32_t d = std::max(1, S.Ratio);
    const double half = FGap / 2.0;
    const double A = (S.Height() + half) * (S.Width() + half);
    auto amountOf = [&](std::int32_t k) { return FRects[k].Amount > 0 ? FRects[k].Amount / d : 0; };
    rho = std::max(rho, 0.3);
    std::uint8_t kind = 2;

    // First pass: the leading rectangles worth 1.05 spaces.
    double sum = 0.0;
    std::int32_t e = -1;
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t a = amountOf(k);
      if (a <= 0) continue;
      sum += FWide[k] * a;
      if (sum > 1.05 * A) {
        e = k;
        break;
      }
    }
    const double W = sum;
    if (e == -1) {
      if (FBlocks.BlockCount() >= 10 || W / A <= 0.93) return nullptr;
      e = n - 1;
    }

    // The share grows with rho.
    std::int32_t m = RoundEven(rho * n);
    if (m < e) {
      std::int32_t last = n - 1;
      for (std::int32_t k = e + 1; k < n; ++k) {
        const std::int32_t a = amountOf(k);
        if (a > 0) sum += FWide[k] * a;
        if (sum > 1.1 * A) {
          last = k;
          break;
        }
      }
      e = std::max(e, last);
      if (e > RoundEven(0.85 * n)) FTarget -= ((e + 1.0) / n - 0.85) / 2.1;
    } else if (m > 3 * e && m > 60) {
      m = m > (3 * n) / 4 ? std::max(3 * e, n / 2) : std::max(3 * e, n / 3);
    } else if (m > 2 * e && m > 6) {
      m = m > n / 4 ? std::max(2 * e + 1, n / 3) : std::max(2 * e + 1, n / 4);
    }
    e = std::min(n - 1, std::max(e, m));
    if (e == -1 || e >= n - 2) FStop = true;

    // The share list, cut by the area-to-space table.
    TNestRectList share;
    std::vector<std::int32_t> sharePos;
    double shareArea = 0.0;
    for (std::int32_t k = 0; k <= e; ++k) {
      const std::int32_t a = amountOf(k);
      if (a <= 0) continue;
      TNestRect r = FRects[k];
      r.Amount = a;
      share.push_back(r);
      sharePos.push_back(k);
      shareArea += FWide[k] * a;
      if (ShareIsEnough(share.size(), shareArea / A)) break;
    }
    if (share.empty()) return nullptr;

    // Packing.
    TNestedRects placed;
    double usage = 0.0;
    const TNestPartBlock* lastBlock = FBlocks.BlockCount() > 0 ? FBlocks.Block(FBlocks.BlockCount() - 1) : nullptr;
    const bool smartFirst = FBlocks.BlockCount() >= 2 && lastBlock->NestedParts().Count() <= 6 &&
                            A < 1.2 * lastBlock->PlateArea();
    if (smartFirst) {
      std::uint8_t mark = 0;
      usage = TBlockNester::RunGenPacker(TGenPacker::Smart, S.Rect, share, FGap, FTarget, placed, mark);
    } else {
      std::int32_t report = 0;
      usage = TBlockNester::RunFiveDivStrip(S.Rect, share, FGap, true, FTarget, placed, report);
      if (FGap == 0.0) TBlockNester::RectBlockJostler(placed, S.Rect, false);
      if (usage < 0.85) {
        FTarget -= 0.02;
        TNestedRects smart;
        std::uint8_t mark = 0;
        const double smartUsage =
            TBlockNester::RunGenPacker(TGenPacker::Smart, S.Rect, share, FGap, FTarget, smart, mark);
        if (TBlockNester::GetTotalGapArea(smart, FGap) > 1.01 * TBlockNester::GetTotalGapArea(placed, FGap)) {
          placed = std::move(smart);
          usage = smartUsage;
          kind = 3;
        }
      }
    }

    // Acceptance.
    const double need = W / A >= 1.05 ? 0.8 : 0.72;
    if (usage < need || placed.Count() < 3) return nullptr;

    for (TNestedRect& r : placed) r.NestRect.Id = sharePos.at(static_cast<std::size_t>(r.NestRect.Id));
    auto block = std::make_unique<TNestPartBlock>(FDoc, FGap, S.Width(), S.Height());
    TBlockNester::GenerateBlock(placed, FRectMap, FAttach, *block);
    block->FBlockType = kind;
    block->SetCutRatio(d);
    FStop = false;
    for (const TNestedRect& r : placed) FRects[static_cast<std::size_t>(r.NestRect.Id)].Amount -= d;
    return block;
  }

  TNestRectList& FRects;
  double FGap;
  const TNestingAttachTranses& FAttach;
  const TNestingRectMap& FRectMap;
  TNestPartBlockList& FBlocks;
  TNestDocument* FDoc;
  std::vector<double> FWide;  // widened area per position
  TShapeCountDict FIndex;     // shape -> position in FRects
  double FTarget = 0.965;     // only falls within the call
  bool FStop = false;
};

}  // namespace

void TBlockNester::MultiRectStripNest(TNestRectList& PartRects, TNestSpaceList& Spaces, double Gap,
                                      const TNestingAttachTranses& attachTranses, const TNestingRectMap& rectMap,
                                      bool AutoReced, TNestPartBlockList& NestBlocks) {
  SetTerminate(false);
  TNestDocument* doc = GetDoc(attachTranses);
  if (doc == nullptr) return;
  if (!AutoReced) Spaces.Sort([](const TNestSpace& a, const TNestSpace& b) { return CompareRectSpace(a, b); });
  TStripDriver driver(PartRects, Gap, attachTranses, rectMap, NestBlocks, doc);
  driver.Run(Spaces);
}

}  // namespace quorvan
