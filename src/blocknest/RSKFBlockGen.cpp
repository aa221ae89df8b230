// The RSKF block generator (kind 21) and its fill: the packing time shared over the plates still to
// come, the kind selection for long lists, the big-first cut and the one-at-a-time fill.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/RunnerSlot.h"
#include "blocknest/GridCounts.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

TRunnerSlot<TRSKFRunner> RSKFRunner;  // clear: TRSKF itself

constexpr const char* CollisionText = "RSKF Result Collision!!!";

std::int32_t Nearest(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }
std::int32_t FloorInt(double x) { return static_cast<std::int32_t>(std::floor(x)); }
std::int32_t CeilInt(double x) { return static_cast<std::int32_t>(std::ceil(x)); }

// Walks the positions in order, copying each kind into W and its position into the answer, and
// ends after the kind at which Stop(c, q) holds (c kinds taken, q their padded area over F plates).
// Take(pos, c) forces a kind in without a test.
class TKindWalk {
 public:
  // L, W and Index are held by reference and must outlive the walk. W has to start empty, because
  // the kind count given to Stop is its size.
  TKindWalk(const TNestRectList& L, const TRect2D& SpaceRect, double Gap, double F, TNestRectList& W,
            std::vector<std::int32_t>& Index)
      : FL(L), FGap(Gap), FPlate(F * (SpaceRect.Width() + Gap) * (SpaceRect.Height() + Gap)), FW(W), FIndex(Index) {}

  // Answers true when the walk ended at this kind.
  bool Take(std::int32_t pos, const std::function<bool(std::int32_t, double)>& Stop) {
    const TNestRect& k = FL[static_cast<std::size_t>(pos)];
    FW.push_back(k);
    FIndex.push_back(pos);
    // The gap is added to parts and plate alike, which makes the areas comparable: four parts 10
    // wide with gap 2 need 46, and 4 * 12 equals 46 + 2.
    FSum += k.Amount * (k.Width() + FGap) * (k.Height() + FGap);
    if (!Stop) return false;
    const double q = FPlate > 0.0 ? FSum / FPlate : 0.0;
    return Stop(static_cast<std::int32_t>(FW.size()), q);
  }

 private:
  const TNestRectList& FL;
  double FGap;
  double FPlate;
  TNestRectList& FW;
  std::vector<std::int32_t>& FIndex;
  double FSum = 0.0;
};

// The ratio of the geometric time share over P plates: low up to 10 plates, rising linearly to
// high at hi plates, then high plus a slowly growing term (at most cap).
double ShareRatio(std::int32_t P, double low, double high, double cap, std::int32_t hi) {
  if (P > hi) {
    const double d = P - hi;
    return std::min(cap, d * 0.00015 + std::sqrt(d) * 0.0012) + high;
  }
  if (P > 10) return low + (high - low) / (hi - 10) * (P - 10);
  return low;
}

// The share of total for the next plate when B of P plates are made: the first term of a
// geometric series of ratio g over P plates, lowered by g^B for the plates made.
double GeometricShare(double total, std::int32_t P, std::int32_t B, double g) {
  double t = total * (1.0 - g - 0.001) / (1.0 - std::pow(g, P));
  if (B > 0) t *= 0.99 * std::pow(g, B);
  return t;
}

// The elapsed seconds of the document of rectMap's first shape; 0 for an empty map.
std::int64_t DocumentSeconds(const TNestingRectMap& rectMap) {
  // Only the first entry is looked at, since the loop returns in its first pass; a null shape or a
  // shape without document also gives 0.
  for (const auto& entry : rectMap) {
    TNestDocument* doc = entry.second != nullptr ? entry.second->NestDocument() : nullptr;
    return doc != nullptr ? doc->Seconds() : 0;
  }
  return 0;
}

}  // namespace

// Rects must not be empty, because its first entry gives the wanted amount. The second try on the
// whole space happens only when the first made a block with too few parts; a null first answer
// stays null. The plate size is set at the end because the block may have been made on a narrower
// rectangle.
std::unique_ptr<TNestPartBlock> TBlockNester::SingleKindOrSpaceBlock(const TRect2D& Plate, const TNestRectList& Rects,
                                                                     const TNestingRectMap& rectMap,
                                                                     const TNestingAttachTranses& attachTranses,
                                                                     const TNestSpace& Space, double Gap) {
  std::unique_ptr<TNestPartBlock> block = SingleKindBlock(Plate, Rects, 0, rectMap, attachTranses, Gap, 0);
  if (block && block->NestedParts().Count() < Rects.front().Amount) {
    block.reset();
    block = SingleKindBlock(Space.Rect, Rects, 0, rectMap, attachTranses, Gap, 0);
  }
  if (block) block->SetPlate(Space.Width(), Space.Height());
  return block;
}

void TBlockNester::SetRSKFRunner(TRSKFRunner Runner) {
  RSKFRunner.Set(std::move(Runner));
}

void TBlockNester::RunRSKF(const TRect2D& Plate, const TNestRectList& Rects, double Gap, double Seconds,
                           std::int32_t BigRect, TNestedRects& Out) {
  // The shared pointer keeps the runner alive for this call, even if SetRSKFRunner replaces it
  // meanwhile.
  if (const std::shared_ptr<const TRSKFRunner> runner = RSKFRunner.Current()) {
    (*runner)(Plate, Rects, Gap, Seconds, BigRect, Out);
    return;
  }
  TRSKF packer(Plate, Rects, Gap, Seconds, 1, false);
  if (BigRect >= 0)
    packer.RunBigFirstNest(Out, BigRect, true, false);
  else
    packer.RunMultiRectNest(Out, true, false);
}

std::vector<std::int32_t> TBlockNester::SelectWorkRects(const TNestRectList& L, double r, const TRect2D& SpaceRect,
                                                        double Gap, std::int32_t useBigRect, TNestRectList& W) {
  W.clear();
  std::vector<std::int32_t> index;
  const auto K = static_cast<std::int32_t>(L.size());
  // Up to 40 kinds, or less than 0.9 of a plate of parts, all kinds go in and the index is the
  // identity.
  if (K <= 40 || r < 0.9) {
    W = L;
    for (std::int32_t i = 0; i < K; ++i) index.push_back(i);
    return index;
  }
  if (K >= 60 && useBigRect < 0) {
    TKindWalk walk(L, SpaceRect, Gap, 10.0, W, index);
    // Here q is measured in units of ten plates, so q > 1 means more than ten plates of parts. The
    // more kinds are taken, the less area is needed to stop: at 70 kinds the last rule asks for
    // 0.75 - 10 * 0.005 = 0.70.
    const auto stop = [](std::int32_t c, double q) {
      return (q > 1.0 && c > 40) || (q > 3.0 && c > 30) || (q > 2.0 && c > 35) || (c > 40 && q > 1.8) ||
             (c > 40 && q > 0.8 && c * q > 72.0) || (c > 65 && q > 0.72) || (c > 80 && q > 0.65) ||
             (c > 85 && q > 0.6) || (c > 90 && q > 0.5) || (c > 90 && q > 0.25 && c * q > 30.0) ||
             (c > 60 && q > 0.13 && q > 0.75 - (c - 60) * 0.005);
    };
    for (const std::int32_t pos : GenerateIntervalOrder(K - 1))
      if (walk.Take(pos, stop)) break;
    return index;
  }
  // This path serves 41 to 59 kinds, or longer lists with a big rectangle, and measures q in units
  // of eight plates. Even positions are taken upward, then odd ones downward, so no position is
  // taken twice and an early stop still leaves kinds from both ends of the list.
  TKindWalk walk(L, SpaceRect, Gap, 8.0, W, index);
  const auto firstStop = [](std::int32_t c, double q) {
    return (q > 2.0 && c > 30) || (q > 1.0 && c > 30) || (c > 45 && q > 0.85) || (c > 50 && q > 0.8);
  };
  for (std::int32_t pos = 0; pos < K; pos += 2)
    if (walk.Take(pos, firstStop)) break;
  const auto secondStop = [](std::int32_t c, double q) {
    return (q > 2.0 && c > 30) || (q > 1.0 && c > 30) || (c > 45 && q > 0.85) || (c > 50 && q > 0.81) ||
           (c > 55 && q > 0.77) || (c > 60 && q > 0.2 && q > 0.73 - (c - 60) * 0.005);
  };
  // 50 kinds start at position 49, and 51 kinds also at 49, since 50 is even.
  const std::int32_t lastOdd = (K - 1) % 2 == 1 ? K - 1 : K - 2;
  for (std::int32_t pos = lastOdd; pos >= 1; pos -= 2) {
    const auto c = static_cast<std::int32_t>(W.size());
    // Kinds go in untested until W is longer than useBigRect, so that an entry exists at that
    // position when the block generator reads it.
    if (useBigRect >= 0 && c <= useBigRect) {
      walk.Take(pos, nullptr);
      continue;
    }
    if (walk.Take(pos, secondStop)) break;
  }
  return index;
}

// Cuts an amount a that exceeds a plateful k to a part of that plateful. With k = 30, 45 copies
// become 10, 75 become 15 and 100 become 20. For k of 16 or 17 the cut is to half, and only while
// r is below 2.5; otherwise a is returned unchanged.
std::int32_t TBlockNester::BigFirstAmount(std::int32_t a, std::int32_t k, double r) {
  if (k >= 18 && a > k) {
    if (a < 2 * k) return k / 3;
    if (a < 3 * k) return k / 2;
    return (2 * k) / 3;
  }
  if (k >= 16 && a > k && r < 2.5) return k / 2;
  return a;
}

// Picks the packer's seconds for the next plate. From T = 59 on the time comes from T, below that
// from N; a single plate is timed mainly by its number of kinds, several plates by a falling
// geometric share. P is raised to 1 first because it is used as a divisor.
std::int32_t TBlockNester::RSKFTimeLimit(std::int32_t T, std::int32_t P, std::int32_t B, std::int32_t w,
                                         std::int64_t s, std::int32_t N, double r) {
  P = std::max(P, 1);
  const double sw = std::sqrt(static_cast<double>(w));
  if (T >= 59) {
    if (P == 1) {
      // For T = 60, 10 kinds give 16 seconds and 16 kinds give 25.
      const std::int32_t k = w > 15 ? std::min(50, Nearest(w / 1.5 - 6.0) + 20) : Nearest(w / 1.2 - 2.0) + 10;
      return std::min(110, Nearest(k * T / 60.0));
    }
    if (B < 0) {
      // A negative B means an equal share, limited by the time left: T = 600, P = 20 and s = 580
      // give min(30, 20), less one second, so 19.
      std::int64_t t = std::min<std::int64_t>(FloorInt(static_cast<double>(T) / P), T - s);
      if (t > 2) --t;
      // A driver whose time is spent still gives the packer its one second.
      return static_cast<std::int32_t>(std::max<std::int64_t>(1, t));
    }
    const double t = GeometricShare(T, P, B, ShareRatio(P, 0.88, 0.91, 0.08, 25));
    if (B >= P) return static_cast<std::int32_t>(std::max<std::int64_t>(1, T - s));
    // The share is kept between a sixth of the even share and eleven times it. T = 600 with 20
    // plates gives 67 seconds for the first plate and 13 after 15 plates.
    return std::min(CeilInt(11.0 * T / P), std::max(FloorInt(t), FloorInt(static_cast<double>(T) / P / 6.0)));
  }
  if (P == 1) return w > 15 ? std::min(30, Nearest(w / 2.0 - 7.0) + 10) : Nearest(w / 1.6 - 2.0) + 5;
  if (N <= 5) return 5;
  const double t = GeometricShare(N, P, B, ShareRatio(P, 0.87, 0.9, 0.09, 20));
  std::int64_t a = 0;
  if (B < P) {
    a = std::min(CeilInt(9.0 * N / P), std::max(2, std::max(FloorInt(t), FloorInt(static_cast<double>(N) / P / 10.0))));
    // Long lists get up to 3 extra seconds on early plates when their share is short: 49 kinds at
    // r = 1 give 1.75, rounded to 2. The lower bound on r prevents a division by zero.
    if (w > 30 && a < 10 && B < 6 && (B < 1 || P / 3.0 > B))
      a += std::min(3, Nearest(sw * 0.25 / std::sqrt(std::max(r, 1e-12))));
  } else {
    a = std::max<std::int64_t>(2, N - s);
  }
  // m is a minimum, not a cap: 100 kinds ask for 5 seconds, but for only 3 after more than 35
  // blocks and 2 after more than 60. The larger of m and the share is returned.
  std::int32_t m = std::min(Nearest(sw * 0.3 + 1.6), CeilInt(sw / std::sqrt(std::max(2.0, r)) + 0.4 * sw));
  if (B > 60)
    m = std::min(2, m);
  else if (B > 35)
    m = std::min(3, m);
  return static_cast<std::int32_t>(std::max<std::int64_t>(m, a));
}

std::int32_t TBlockNester::RSKFSeconds(std::int32_t MaxSeconds, std::int32_t T, std::int32_t P, std::int32_t B,
                                       std::int32_t w, std::int64_t s, std::int32_t N, double r) {
  // Only 1 to 29 seconds override the rule; zero, negative values and 30 or more fall through to
  // it.
  if (MaxSeconds > 0 && MaxSeconds < 30) return MaxSeconds;
  return RSKFTimeLimit(T, P, B, w, s, N, r);
}

std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectRSKFBlockGen(const TNestRectList& PartRects,
                                                                    const TNestingRectMap& rectMap,
                                                                    const TNestingAttachTranses& attachTranses,
                                                                    const TNestSpace& Space, double Gap,
                                                                    std::int32_t NestPlateCount,
                                                                    std::int32_t ATimeLimit, std::int32_t blockCount,
                                                                    std::int32_t useBigRect, std::int32_t MaxSeconds) {
  const double r = SpaceFillRatio(PartRects, Space, Gap);
  // Written as a negation so that a NaN ratio is turned away too.
  if (!(r >= 0.1)) return nullptr;
  const std::int32_t n = TotalAmount(PartRects, Space.Ratio);
  const auto kinds = static_cast<double>(PartRects.size());
  // Turns down jobs with too little to pack: r = 0.4 with 10 parts gives 4, below the 4.5 asked
  // for. The last test rejects long lists with fewer than three parts per kind.
  if ((r < 0.3 && n < 12) || (r < 0.5 && n < 12 && r * n < 4.5) || (r < 0.72 && r * n < 2.2) ||
      (r < 0.25 && r * n < 2.6) || (r < 0.8 && n > 80 && n / kinds < 3.0))
    return nullptr;

  bool full = true;
  TRect2D work = Space.Rect;
  if (r < 0.82) {
    full = false;
    double f = 0.93;
    if (n < 7 || r < 0.5)
      f = 0.86;
    else if (n < 10 || r < 0.75)
      f = 0.9;
    else if (n > 300)
      f = std::min(0.98, (n - 300) / 12000.0 + 0.965);
    else if (n > 200)
      f = 0.96;
    else if (n > 150)
      f = 0.952;
    else if (n > 100)
      f = 0.945;
    else if (n > 50)
      f = 0.94;
    // Narrows the work area to the width the parts should need at fill f. A space 100 wide with r
    // = 0.6 and 40 parts uses f = 0.9 and gets 66.7. f is at least 0.86 and r is below 0.82 here,
    // so the result is narrower than the space.
    work.xmax = work.xmin + work.Width() * r / f;
  }

  const TNestRectList L = WorkingList(PartRects, rectMap, Space, r > 0.85);
  TNestRectList W;
  const std::vector<std::int32_t> index = SelectWorkRects(L, r, Space.Rect, Gap, useBigRect, W);
  if (W.empty()) return nullptr;
  const auto w = static_cast<std::int32_t>(W.size());

  // W holds copies, so the reduced amount does not reach the caller's list. The cut needs more
  // than 1.5 plates of parts, and at that ratio the work area is still the whole space.
  if (useBigRect >= 0 && useBigRect < w && r > 1.5) {
    TNestRect& big = W[static_cast<std::size_t>(useBigRect)];
    const std::int32_t k = GetMaxNum(work.Height(), work.Width(), big.Height(), big.Width(), Gap);
    big.Amount = BigFirstAmount(big.Amount, k, r);
  }

  const std::int32_t seconds = RSKFSeconds(MaxSeconds, ATimeLimit, NestPlateCount, blockCount, w,
                                           DocumentSeconds(rectMap), NestTotalTimeLimit.load(), r);

  if (w == 1) {
    const std::int32_t a = W.front().Amount;
    if (a <= 0) return nullptr;
    if (!full) {
      const std::int32_t fit = GetMaxNum(work.Height(), work.Width(), W.front().Height(), W.front().Width(), Gap);
      // When the amount nearly fills the narrowed area, the area is widened first, up to the
      // space's width: 19 parts where 20 fit is 0.95, so the width is divided by 0.85. If nothing
      // fits, the value 2.0 leads to the same widening.
      const double q = fit > 0 ? static_cast<double>(a) / fit : 2.0;
      if (q > 0.93)
        work.xmax = work.xmin + std::min(work.Width() / 0.85, Space.Width());
      else if (q > 0.9)
        work.xmax = work.xmin + std::min(work.Width() / 0.9, Space.Width());
    }
    // W keeps L's order here (one kind: position 0), so rectMap serves.
    return SingleKindOrSpaceBlock(work, W, rectMap, attachTranses, Space, Gap);
  }

  TNestedRects placed;
  // The bisection search runs over the whole space instead of the narrowed area. If it ends with
  // status 0 and parts are still left over, the space counts as full after all. The timed packer
  // takes the other cases.
  if (!full && (r < 0.74 || n > 50 || w > 15)) {
    const std::int32_t status = MultiRectBinarySearchAreaNest(W, Space.Rect, Gap, 1, placed);
    if (status == 0 && placed.Count() < n) full = true;
    // Jostling is done only without a gap, here inside the box of the placed parts and in the
    // other branch inside the work area.
    if (Gap < 1e-6 && !placed.Empty()) RectBlockJostler(placed, placed.BoundBox(), true);
  } else {
    const std::int32_t bigRect = useBigRect >= 0 && useBigRect < w ? useBigRect : -1;
    RunRSKF(work, W, Gap, static_cast<double>(seconds), bigRect, placed);
    if (Gap < 1e-6 && !placed.Empty()) RectBlockJostler(placed, work, true);
  }
  if (placed.Empty()) return nullptr;

  // The packing's ids are W positions; the index list turns them into positions of L, which keeps
  // the order of PartRects.
  auto block = std::make_unique<TNestPartBlock>(GetDoc(attachTranses), Gap, Space.Width(), Space.Height());
  GenerateBlock(placed, rectMap, attachTranses, *block, &index);
  block->FBlockType = 21;
  block->FBigFirst = useBigRect >= 0;
  block->FIsFull = full;
  // A colliding result is logged when a log exists and then raised as an error, so the caller gets
  // no block in that case.
  if (block->CheckCollision(0.03)) {
    TNestDocument* doc = block->NestDocument();
    if (doc != nullptr && doc->FNestParam.TestLog != nullptr) doc->FNestParam.TestLog->SendError(CollisionText);
    throw ENestError(CollisionText);
  }
  return block;
}

// Splits the kinds into main and fill, packs the main ones with MultiRectRSKFBlockGen and then
// puts the small ones into the room left. PartRects itself is only read, and both lists number
// their entries anew, each with its own shape map.
std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectRSKFBlockFill(const TNestRectList& PartRects,
                                                                     const TNestingRectMap& rectMap,
                                                                     const TNestingAttachTranses& attachTranses,
                                                                     const TNestSpace& Space, double Gap,
                                                                     std::int32_t NestPlateCount,
                                                                     std::int32_t ATimeLimit, std::int32_t blockCount,
                                                                     std::int32_t useBigRect, std::int32_t MaxSeconds) {
  const double M = std::max(Space.Height(), Space.Width());
  const double A = std::fabs((Space.Width() + Gap) * (Space.Height() + Gap));
  const auto K = PartRects.size();
  double ratioLimit = 200.0, sideLimit = 42.0;
  if (K < 6) {
    ratioLimit = 250.0;
    sideLimit = 52.0;
  } else if (K < 10) {
    ratioLimit = 225.0;
    sideLimit = 46.0;
  }

  TNestRectList main, fill;
  TNestingRectMap mainMap, fillMap;
  for (std::size_t i = 0; i < K; ++i) {
    const TNestRect& rect = PartRects[i];
    const double area = std::fabs((rect.Width() + Gap) * (rect.Height() + Gap));
    // A rectangle without area or without a short side gets an infinite value and so lands in the
    // fill list.
    const double ratio = area > 0.0 ? A / area : INFINITY;
    const double shortSide = std::min(rect.Width(), rect.Height());
    const double side = shortSide > 0.0 ? M / shortSide : INFINITY;
    const auto m = main.size();
    // The limits tighten as main grows, so the order of PartRects matters. With 12 kinds, an area
    // ratio of 280 and a modest side ratio, a kind still joins main while that has fewer than
    // three entries, but goes to fill once it has three.
    const bool small = m < 3    ? ratio > 300.0 || side >= 110.0
                       : m == 3 ? ratio > 260.0 || side >= 80.0
                                : ratio > ratioLimit || side >= sideLimit;
    TNestPartShape* shape = nullptr;
    rectMap.TryGetValue(static_cast<std::int32_t>(i), shape);
    TNestRectList& list = small ? fill : main;
    TNestingRectMap& map = small ? fillMap : mainMap;
    // The list's size before push_back is the position the rectangle is about to get, so the map
    // entry has to come first.
    if (shape != nullptr) map.AddOrSetValue(static_cast<std::int32_t>(list.size()), shape);
    list.push_back(rect);
  }

  if (main.empty()) {
    if (blockCount != -2) return nullptr;
    std::int32_t outcome = 0;
    return ThreeDivideBlockGen(PartRects, rectMap, attachTranses, Space, Gap, outcome, 0.95);
  }
  // Main kinds that cover less than 0.98 of the space are left to other generators by answering
  // null.
  if (TotalAreaRatio(main, Space.Rect, Gap) < 0.98) return nullptr;

  TNestPartShape* bigShape = nullptr;
  // useBigRect counts in PartRects, but the split renumbers the entries, so the position is found
  // again through the shape. It becomes -1 when that shape went to the fill list. With an empty
  // fill list main has the same order and the position still holds.
  if (!fill.empty() && rectMap.TryGetValue(useBigRect, bigShape)) {
    useBigRect = -1;
    for (const auto& entry : mainMap)
      if (entry.second == bigShape) {
        useBigRect = entry.first;
        break;
      }
  }
  if (useBigRect >= static_cast<std::int32_t>(main.size())) useBigRect = -1;

  std::unique_ptr<TNestPartBlock> block;
  {
    // The lock covers the generation only and is released before FillRest. A positive limit is cut
    // to at most 4 seconds, which bounds the packer's time under the lock; 0 passes through and
    // leaves the choice to RSKFSeconds.
    TCSGuard guard(FRSKFFillSection);
    block = MultiRectRSKFBlockGen(main, mainMap, attachTranses, Space, Gap, NestPlateCount, ATimeLimit, blockCount,
                                  useBigRect, std::min(4, MaxSeconds));
  }
  // The small kinds go into the block in place, and only when the main run placed something.
  if (block && !block->NestedParts().Empty() && !fill.empty())
    FillRest(*block, fill, fillMap, attachTranses, Space, Gap);
  return block;
}

}  // namespace quorvan
