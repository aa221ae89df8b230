// The five-division strip block generator (kind 2): the list reduced for many plates' worth, the
// narrowed plate, and the strip packer or the length search.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "blocknest/BlockNester.h"
#include "blocknest/RunnerSlot.h"
#include "blocknest/GridCounts.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

TRunnerSlot<TFiveDivStripRunner> StripRunner;  // clear: TFiveDivStripNest itself

// The divisor of the list reduction for fill ratio r, k kinds and the caller's block count.
std::int32_t ReduceDivisor(double r, std::size_t k, std::int32_t blockNum) {
  const auto floorDiv = [r](double d) { return static_cast<std::int32_t>(std::floor(r / d)); };
  if (r > 220.0) {
    if (k >= 76) return std::min(11, floorDiv(35.0));
    if (k >= 66) return std::min(10, floorDiv(36.0));
    return std::min(9, floorDiv(40.0));
  }
  if (r > 90.0) {
    if (k >= 86) return std::min(8, floorDiv(30.0));
    if (k >= 71) return std::min(7, floorDiv(33.0));
    return std::min(6, floorDiv(35.0));
  }
  return blockNum > 60 && r > 80.0 && k > 50 ? 3 : 2;
}

// The list reduction: L's amounts divided by the divisor, kept when the reduced list still fills
// enough plates (r is not recomputed). Answers whether L was replaced.
bool ReduceRects(TNestRectList& L, double r, std::int32_t blockNum, const TNestSpace& Space, double Gap) {
  const std::int32_t m = ReduceDivisor(r, L.size(), blockNum);
  TNestRectList reduced = GetDeduceRects(L, m);
  const double r2 = TBlockNester::TotalAreaRatio(reduced, Space.Rect, Gap);
  if (!(r2 > r / (1.2 * m) || (r2 > 65.0 && r2 > r / (1.35 * m)))) return false;
  L = std::move(reduced);
  return true;
}

// The factor of the narrowed plate's length for fill ratio r, n pieces and the target.
double NarrowFactor(double r, std::int32_t n, double target) {
  if (n < 7 || r < 0.25 || (r < 0.5 && n < 100)) return std::min(0.86, 0.9 * target);
  if (n < 10 || (r < 0.75 && n < 100)) return std::min(0.9, 0.93 * target);
  if (n > 300) return std::min(0.98, (n - 300) / 12000.0 + 0.965);
  if (n > 200) return 0.96;
  if (n > 150) return 0.952;
  if (n > 80) return 0.94;
  return std::min(0.93, 0.95 * target);
}

}  // namespace

void TBlockNester::SetFiveDivStripRunner(TFiveDivStripRunner Runner) {
  StripRunner.Set(std::move(Runner));
}

double TBlockNester::RunFiveDivStrip(const TRect2D& Plate, const TNestRectList& Rects, double Gap, bool Full,
                                     double Target, TNestedRects& Out, std::int32_t& Report) {
  if (const std::shared_ptr<const TFiveDivStripRunner> runner = StripRunner.Current()) return (*runner)(Plate, Rects, Gap, Full, Target, Out, Report);
  TFiveDivStripNest packer(Plate, Rects, Gap, Full, false);
  const double score = packer.StripNest(Out, Target);
  Report = packer.GetFlag();
  return score;
}

std::unique_ptr<TNestPartBlock> TBlockNester::FiveDivStripBlockGen(const TNestRectList& PartRects,
                                                                   const TNestingRectMap& rectMap,
                                                                   const TNestingAttachTranses& attachTranses,
                                                                   const TNestSpace& Space, double Gap,
                                                                   std::int32_t& Flag, double MinScore,
                                                                   std::int32_t blockNum) {
  const double r = SpaceFillRatio(PartRects, Space, Gap);
  if (!(r >= 0.1)) return nullptr;
  const std::int32_t n = TotalAmount(PartRects, 1);
  if ((r < 0.3 && n < 9) || (r < 0.4 && r * n < 5.0) || (r < 0.6 && r * n < 2.0)) return nullptr;

  const double target = std::max(0.5, MinScore);
  bool full = true;
  TNestRectList L = WorkingList(PartRects, rectMap, Space, r > 0.85);
  if ((blockNum > 50 && r > 35.0) || (blockNum > 3 && r > 80.0 && r / blockNum > 30.0) ||
      (blockNum > 40 && r > 65.0) || (blockNum > 65 && r > 25.0))
    ReduceRects(L, r, blockNum, Space, Gap);
  if (L.empty()) return nullptr;

  TRect2D work = Space.Rect;
  if (r < 0.84) {
    full = false;
    work.xmax = std::min(Space.Rect.xmax, work.xmin + work.Width() * r / NarrowFactor(r, n, target));
  }

  if (L.size() == 1) {
    const TNestRect& kind = L.front();
    if (kind.Amount <= 2) return nullptr;
    if (!full && kind.Area() > work.AreaAbs() / 15.0)
      work.xmax = std::min(Space.Rect.xmax, work.xmin + 1.06 * work.Width());
    return SingleKindOrSpaceBlock(work, L, rectMap, attachTranses, Space, Gap);
  }

  TNestedRects placed;
  double score = 0.0;
  if (full || (r >= 0.75 && n <= 40 && L.size() <= 10)) {
    try {
      std::int32_t report = Flag;
      score = RunFiveDivStrip(work, L, Gap, full, target, placed, report);
      if (Gap < 1e-6 && !placed.Empty()) RectBlockJostler(placed, work, false);
      Flag = report;
    } catch (...) {
      throw ENestError("Error in FUNC[FiveDivStripBlockGen]");
    }
  } else {
    const std::int32_t status = MultiRectBinarySearchAreaNest(L, Space.Rect, Gap, 5, placed);
    if (status == 0 && placed.Count() < n) full = true;
    if (Gap < 1e-6 && !placed.Empty()) RectBlockJostler(placed, Space.Rect, false);
    // The usage of the searched length: the packing over its own right extent, comparable with
    // the strip packer's score on a narrowed plate.
    if (!placed.Empty()) {
      const TRect2D used(0.0, 0.0, placed.BoundBox().xmax, Space.Height());
      score = UsageRatio(placed, used, Gap);
    }
  }

  double threshold = std::min(0.8, 0.88 * target);
  if (r < 2.8) threshold *= 0.8;
  if (!(score > threshold) || placed.Empty()) return nullptr;
  return BlockFromPacking(placed, rectMap, attachTranses, Space, Gap, 2, full, false);
}

}  // namespace quorvan
