// Area nest: the shortest plate length on which a packer places every rectangle instance, found
// by bisection between the length at full usage and the length at 70 % usage.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "blocknest/BlockNester.h"
#include "blocknest/RunnerSlot.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

TRunnerSlot<TAreaNestRunner> Runner;  // clear: the packer table

}  // namespace

// The search below takes the runner once at its start, so a runner set here while a search is
// under way first serves the next search.
void TBlockNester::SetAreaNestRunner(TAreaNestRunner NewRunner) {
  Runner.Set(std::move(NewRunner));
}

// The packer lives for one call and writes its placements to Out. Methods 0 to 4 have their own
// case; every other index, negative ones included, runs the strip packer of the default case.
void TBlockNester::RunAreaNestPacker(std::int32_t MethodIdx, const TRect2D& Plate, const TNestRectList& Rects,
                                     double Gap, TNestedRects& Out) {
  switch (MethodIdx) {
    case 0: {
      TRectPacking packer(Plate, Rects, Gap, false);
      packer.NormalizeNest(Out);
      break;
    }
    case 1: {
      TRSKF packer(Plate, Rects, Gap, 0.0, 1, false);
      packer.RunMultiRectNest(Out, true, false);
      break;
    }
    case 2: {
      TRectNestSmart packer(Plate, Rects, Gap, 0.9);
      bool prefer = false;
      packer.OutNest(Out, prefer);
      break;
    }
    case 3: {
      TMultiRectNest packer(Plate, Rects, Gap, 0.95, false);
      std::uint8_t level = 0;
      packer.ShapeRectNestWithAmt(Out, level);
      break;
    }
    case 4: {
      TMultiFourBlockNest packer(Plate, Rects, Gap, 0.05, 1);
      packer.StartNestOut(Out, 5, false);
      break;
    }
    default: {
      TFiveDivStripNest packer(Plate, Rects, Gap, true, false);
      packer.StripNest(Out, 0.95);
      break;
    }
  }
}

std::int32_t TBlockNester::MultiRectBinarySearchAreaNest(const TNestRectList& PartRects, const TRect2D& Space,
                                                         double Gap, std::int32_t MethodIdx,
                                                         TNestedRects& FinalNested) {
  // Holding the shared pointer for the whole search keeps the runner alive and makes all trials
  // use the same one, so their results stay comparable.
  const std::shared_ptr<const TAreaNestRunner> runner = Runner.Current();
  auto run = [&](const TRect2D& plate, TNestedRects& out) {
    if (PartRects.empty()) return;  // nothing to place: every run is complete and empty
    const TNestRectList working = PartRects;  // a packer may consume the amounts it is given
    if (runner)
      (*runner)(MethodIdx, plate, working, Gap, out);
    else
      RunAreaNestPacker(MethodIdx, plate, working, Gap, out);
  };

  std::int64_t N = 0;
  double A = 0.0;
  double M = 0.0;
  for (const TNestRect& r : PartRects) {
    N += r.Amount;
    // The area counts each copy with its rectangle grown by the gap, so the starting lengths allow
    // for spacing. M is the longest side of any kind in either direction.
    A += r.Amount * r.Rect.InflatedRect(Gap).AreaAbs();
    M = std::max(M, std::max(r.Height(), r.Width()));
  }
  const double W = Space.Width();
  const double H = Space.Height();
  // The test is written as a negation so that a NaN side is refused too. It must come before the
  // divisions by H.
  if (!(W > 0.0 && H > 0.0 && std::isfinite(W) && std::isfinite(H)))
    throw ENestError("MultiRectBinarySearchAreaNest: the space has no area");
  // Example: A = 700000, H = 1000, W = 3000 and M = 400 give lo = 700 and hi = 700000 / 0.7 / 1000
  // = 1000, so the first trial runs at 850. A longer M would raise hi, and W caps both ends.
  double lo = std::min(A / H, W);
  double hi = std::min(W, std::max(A / 0.7 / H, M));
  TRect2D plate(0.0, 0.0, W, H);
  std::int32_t k = 0;
  for (;;) {
    const double d = hi - lo;
    // Five trials are allowed whatever the interval; more need a wide one. With W = 3000 the sixth
    // needs d above 9.375, the seventh above about 11.5 and the eighth above about 13.6. Method 2
    // gets seven at any width.
    const bool another = k < 5 || (d > W / 260.0 && k < 7) || (d > W / 320.0 && k < 6) ||
                         (d > std::max(10.0, W / 220.0) && k < 8) || (MethodIdx == 2 && k < 7);
    if (!another || IsTerminated()) break;
    ++k;
    // k is already raised here, so the first trial runs even when lo and hi coincide.
    if (d < 5.0 && k > 1) break;
    const double mid = (hi + lo) / 2.0;
    plate.xmax = mid;
    TNestedRects trial;
    run(plate, trial);
    if (trial.Count() == N) {
      // Only a trial that places all N copies shortens the plate, so FinalNested holds the layout
      // of the shortest length that succeeded so far.
      hi = mid;
      FinalNested = std::move(trial);
    } else {
      lo = mid;
    }
  }
  --k;
  // No trial was complete, or a stop came first: one run on the full width is kept even if it
  // leaves copies out. FinalNested must come in empty, or this fallback is skipped.
  if (FinalNested.Empty()) {
    plate.xmax = W;
    run(plate, FinalNested);
  }
  return k;
}

}  // namespace quorvan
