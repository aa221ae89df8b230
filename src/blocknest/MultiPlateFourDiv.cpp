// The multi-plate four-division driver: walks the plate spaces, reusing a block where the amounts
// allow, otherwise making one by the four-division generators (the smart generator where that is
// poor); rectangles carry value weights updated from the blocks made; RSKF side runs add
// candidate blocks; the run with FirstTry 0 owns seeding slot 4 (see BlockNester.h).
//
// Contract of the unit:
// - PartRects and rectMap are the caller's and change with the amounts: whenever an amount falls
//   to 0 or below, the list keeps only the rectangles with a positive amount (in order) and
//   rectMap is keyed by the new positions.
// - The blocks of NestBlocks are the driver's; a side run's block goes to EliminatedBlockSet,
//   which owns it (freed without a job).
// - Slot 4 (FirstTry 0 only) ends at SlotDone when the run ends normally and at SlotFailed when
//   an exception leaves it, unless it is SlotDone already.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Marks slot 4 when the run ends: done on completion, failed on an exception unless done.
class TSlotFourGuard {
 public:
  explicit TSlotFourGuard(bool Owner) : FOwner(Owner) {}
  ~TSlotFourGuard() {
    if (!FOwner) return;
    std::atomic<std::int32_t>& slot = TBlockNester::InitialSolutionStatus[4];
    if (FCompleted) {
      slot.store(TBlockNester::SlotDone);
    } else {
      TBlockNester::MarkSlotFailedUnlessDone(slot);
    }
  }
  void Complete() { FCompleted = true; }
  TSlotFourGuard(const TSlotFourGuard&) = delete;
  TSlotFourGuard& operator=(const TSlotFourGuard&) = delete;

 private:
  bool FOwner;
  bool FCompleted = false;
};

// The driver's working state over the caller's rectangles.
struct TFourDivState {
  TNestRectList& Rects;
  TNestingRectMap& RectMap;
  TShapeCountDict Index;        // shape -> position in Rects
  TShapeCountDict StartAmount;  // shape -> amount at the start

  void Reindex() {
    Index.Clear();
    for (const auto& [id, shape] : RectMap)
      if (id >= 0 && id < static_cast<std::int32_t>(Rects.size())) Index.AddOrSetValue(shape, id);
  }

  // Initial weights for the space: large rectangles weigh more.
  void InitialValues(const TRect2D& Space) {
    const double L = std::max(Space.Width(), Space.Height());
    const double S = std::min(Space.Width(), Space.Height());
    const double As = Space.AreaAbs();
    double aMax = 0.0;
    for (const TNestRect& r : Rects) aMax = std::max(aMax, r.Area());
    for (TNestRect& r : Rects) {
      const double a = r.Area();
      const double l = std::max(r.Width(), r.Height());
      const double s = std::min(r.Width(), r.Height());
      double v = aMax > 0.0 ? a * (a / aMax + 1.0) : 0.0;
      const bool longBig = l > L / 2.0;
      const bool shortBig = s > S / 2.0;
      if (longBig && shortBig)
        v *= 4.0;
      else if (longBig != shortBig)
        v *= 2.0;
      else if (a > As / 8.0)
        v *= 1.5;
      r.Value = v;
    }
  }

  void UpdateValues(TNestPartBlock& Block) {
    const double usage = Block.GetUsageRate();
    for (const auto& [shape, n] : Block.GetShapeUsed()) {
      const std::int32_t* index = Index.Find(shape);
      if (index == nullptr) throw ENestError("ShapeMap DictErr!");
      const std::int32_t* o = StartAmount.Find(shape);
      if (o == nullptr) throw ENestError("Shape2Amount DictErr!");
      if (*o <= 0 || !(usage > 0.0)) continue;
      TNestRect& r = Rects[static_cast<std::size_t>(*index)];
      const double f = 0.8 * n / *o;
      r.Value = (1.0 - f) * r.Value + f * std::pow(r.Area(), 1.05) / usage;
    }
  }

  void Deduct(TNestPartBlock& Block, std::int32_t Times) {
    TBlockNester::DeductRectNum(Rects, Block.GetShapeUsed(), Index, Times);
    bool rebuild = false;
    for (const TNestRect& r : Rects) rebuild = rebuild || r.Amount <= 0;
    if (!rebuild) return;
    TNestRectList kept;
    TNestingRectMap map;
    for (std::size_t i = 0; i < Rects.size(); ++i) {
      if (Rects[i].Amount <= 0) continue;
      TNestPartShape* shape = nullptr;
      if (RectMap.TryGetValue(static_cast<std::int32_t>(i), shape)) map.Add(static_cast<std::int32_t>(kept.size()), shape);
      kept.push_back(Rects[i]);
    }
    Rects = std::move(kept);
    RectMap.Clear();
    for (const auto& [id, shape] : map) RectMap.Add(id, shape);
    Reindex();
  }

  // Every shape of the block has, per plate of the space, enough of its amount left.
  bool Allows(TNestPartBlock& Block, std::int32_t Ratio) {
    const std::int32_t ratio = std::max<std::int32_t>(1, Ratio);
    for (const auto& [shape, n] : Block.GetShapeUsed()) {
      const std::int32_t* index = Index.Find(shape);
      if (index == nullptr) return false;
      if (n > Rects[static_cast<std::size_t>(*index)].Amount / ratio) return false;
    }
    return true;
  }
};

bool SideRunDue(std::int32_t r, std::int32_t c) {
  return (r <= 1 && c % 3 == 1) || (r >= 2 && r <= 5 && c % 4 == 2) || (r >= 6 && c % 5 == 3);
}

bool SameSize(const TNestSpace& a, const TNestSpace& b) {
  return std::fabs(a.Width() - b.Width()) <= 0.001 && std::fabs(a.Height() - b.Height()) <= 0.001;
}

}  // namespace

void TBlockNester::MultiPlateFourDivBlock(TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                          const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap,
                                          const TNsParam& NestParam, TNestPartBlockList& NestBlocks,
                                          std::int32_t FirstTry) {
  TSlotFourGuard slotFour(FirstTry == 0);
  SetTerminate(false);
  double step = 2.99;
  std::int32_t r = -1;
  if (Spaces.Empty() || PartRects.size() < 2) {
    slotFour.Complete();
    return;
  }
  const TNestRectList& shared = NestingRects();
  if (shared.size() == PartRects.size() && shared.front().Amount == PartRects.front().Amount) r = 0;
  const bool seeding = FirstTry == 0 && !Spaces.HasUdf();
  const bool multiRatio = Spaces.HasMultiRatio(false);

  TFourDivState state{PartRects, rectMap, {}, {}};
  state.Reindex();
  TShapeRectDict shapeRects;
  for (const auto& [shape, index] : state.Index) {
    const TNestRect& rect = PartRects[static_cast<std::size_t>(index)];
    state.StartAmount.AddOrSetValue(shape, rect.Amount);
    TNestRect copy = rect;
    copy.Id = index;
    shapeRects.AddOrSetValue(shape, copy);
  }
  state.InitialValues(Spaces[0].Rect);
  TNestDocument* doc = GetDoc(attachTranses);
  const auto slotFourOpen = [] { return InitialSolutionStatus[4].load() == SlotOpen; };
  const auto nothingLeft = [&] {
    return std::none_of(PartRects.begin(), PartRects.end(), [](const TNestRect& x) { return x.Amount > 0; });
  };

  std::set<std::int64_t> failedSizes;
  std::int32_t failures = 0;
  std::int32_t i = 0;
  while (!IsTerminated() && i < Spaces.Count() && NestBlocks.BlockCount() < MaxBlockCount.load() && !nothingLeft()) {
    const TNestSpace& space = Spaces[i];
    const std::int64_t sizeCode = RectangleSizeCode(space.Rect);
    if (failedSizes.count(sizeCode) != 0) {
      ++i;
      continue;
    }
    const std::int32_t c = NestBlocks.BlockCount();
    if (r >= 0 && c > 0 && SideRunDue(r, c) && TotalAreaRatio(PartRects, space.Rect, Gap) > 1.5 * space.Ratio &&
        doc != nullptr && doc->FTotalPhys > 10) {
      std::unique_ptr<TNestPartBlock> side = MultiRectRSKFBlockFill(
          PartRects, rectMap, attachTranses, space, Gap, 1, -1, 1, -1, static_cast<std::int32_t>(std::nearbyint(step)));
      ++r;
      step = std::max(1.0, step - 0.5);
      if (side && EliminatedBlockSet() != nullptr && EliminatedBlockSet()->Add(side.get())) side.release();
    }

    TNestPartBlock* reuse = nullptr;
    for (TNestPartBlock* block : NestBlocks.Blocks()) {
      if (block->CutRatio() <= space.Ratio && block->GetSizeCode() == sizeCode && state.Allows(*block, space.Ratio)) {
        reuse = block;
        break;
      }
    }
    if (reuse != nullptr) {
      if (reuse->CutRatio() <= 1 && space.Ratio <= 1 && !multiRatio) {
        reuse->FCopyNum += space.Ratio;
      } else {
        std::unique_ptr<TNestPartBlock> clone = reuse->Clone();
        clone->SetCutRatio(space.Ratio);
        NestBlocks.AddBlock(std::move(clone));
      }
      state.UpdateValues(*reuse);
      state.Deduct(*reuse, space.Ratio);
      ++i;
      continue;
    }

    std::int32_t level = -1;
    if (NestParam.NestTime < 2) {
      if (c >= 19)
        level = 1;
      else if (c >= 10)
        level = 2;
    }
    const std::size_t left = PartRects.size();
    std::unique_ptr<TNestPartBlock> b;
    if (FRSFKThreadNum.load() < 2 || left < 5 || (left < 25 && doc != nullptr && doc->FAvailPhys >= 2.0))
      b = MultiRectFourDivBlockGen(PartRects, rectMap, attachTranses, space, Gap, true, true, true, level);
    else
      b = MultiRectFourDivBlockFill(PartRects, rectMap, attachTranses, space, Gap, true, true, true, level);

    const bool lastPoor = c > 1 && NestBlocks.Block(c - 1)->GetUsageRate() < 0.92;
    if (2 * c > Spaces.Count() || lastPoor) {
      if (!b || (b->FIsFull && b->GetUsageRate() < 0.86) || b->GetUsageRate() < 0.8) {
        std::unique_ptr<TNestPartBlock> smart =
            DynamicSmartBlockGen(PartRects, rectMap, attachTranses, space, Gap, 0.85, false);
        if (BetterThan(smart.get(), b.get(), false)) b = std::move(smart);
      }
    }

    if (!b) {
      failedSizes.insert(sizeCode);
      if (++failures >= 2) break;
    } else {
      b->SetCutRatio(space.Ratio);
      TNestPartBlock* added = b.get();
      NestBlocks.AddBlock(std::move(b));
      state.UpdateValues(*added);
      state.Deduct(*added, added->CutRatio());
      if (nothingLeft()) break;
      if (!added->FIsFull && i + 1 < Spaces.Count() && Spaces[i + 1].Area() > 0.85 * space.Area()) break;
    }

    ++i;
    if (seeding && slotFourOpen()) {
      const bool nextSame = i < Spaces.Count() && SameSize(Spaces[i], space) &&
                            (NestBlocks.BlockCount() == 0 || NestBlocks.Block(NestBlocks.BlockCount() - 1)->FIsFull);
      if (!nextSame) InitializeSolution(4, NestBlocks, shapeRects);
    }
  }
  if (FirstTry == 0 && seeding && slotFourOpen()) InitializeSolution(4, NestBlocks, shapeRects);
  slotFour.Complete();
}

}  // namespace quorvan
