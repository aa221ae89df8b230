// Copies that the no-fit-polygon top-up adds to a 3000 × 1500 rectangle: a 60-point outline
// (a rounded, notched tab about 120 × 70), on the empty rectangle and with its left half filled
// by a grid of copies, at budgets 220 ms (anchored at the parts, up to 16 passes) and −220 ms
// (centred, up to 4 passes). Per call: copies added, passes run, NFP requests of the engine and
// wall time, and whether the copies keep clear of each other. Angle 0, spacing 0 and 2.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestedPart.h"
#include "regular/Regular90.h"

using namespace quorvan;

namespace {

// 60 points: a 120 × 70 rectangle with round corners of radius 15 (13 points each) and a
// notch of 8 points in its top edge.
TVPolyline2D Tab() {
  TVPolyline2D ring;
  const double w = 120.0, h = 70.0, r = 15.0;
  const TPoint2D centres[4] = {{w - r, r}, {w - r, h - r}, {r, h - r}, {r, r}};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i <= 12; ++i) {
      const double a = (c * 90.0 - 90.0 + i * 7.5) * std::numbers::pi / 180.0;
      ring.Add(TPoint2D(centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)));
    }
    if (c == 1) {
      // The notch, between the top right and the top left corners.
      for (const TPoint2D p : {TPoint2D(80, h), TPoint2D(76, h - 6), TPoint2D(72, h - 10), TPoint2D(66, h - 12),
                               TPoint2D(54, h - 12), TPoint2D(48, h - 10), TPoint2D(44, h - 6), TPoint2D(40, h)})
        ring.Add(p);
    }
  }
  ring.Close();
  return ring;
}

void Run(TNestEngine& engine, TNestPart& shape, bool halfFilled, std::int32_t budget, bool offset) {
  TNestedParts parts(true);
  const TRect2D rect(0, 0, 3000, 1500);
  const double gap = offset ? 2.0 : 0.0;
  if (halfFilled)
    for (double x = 0.0; x + 120.0 <= 1500.0; x += 120.0 + gap)
      for (double y = 0.0; y + 70.0 <= 1500.0; y += 70.0 + gap)
        parts.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(x, y), 0.0));
  const std::int32_t given = parts.Count();
  const std::int64_t nfp0 = engine.GetStatistics().CalcPartPackAllNFPCount;
  std::int32_t passes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  TRegular90::AddByNfp(parts, &shape, rect, offset, 0.0, budget, true, &passes);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const std::int64_t requests = engine.GetStatistics().CalcPartPackAllNFPCount - nfp0;
  std::printf("%-11s spacing %.0f budget %5d | given %4d added %4d passes %2d NFP requests %6lld %10.1f ms %s\n",
              halfFilled ? "half filled" : "empty", gap, budget, given, parts.Count() - given, passes,
              static_cast<long long>(requests), ms, parts.CheckCollision(0.0, true) ? "OVERLAP" : "sound");
}

}  // namespace

int main() {
  TNestEngine engine(false, "bench");
  TNsParam param;
  TNestDocument doc(&engine, nullptr, param);
  for (const bool offset : {false, true}) {
    engine.SetPartOffset(offset ? 2.0 : 0.0);
    auto shape = TNestPart::CreateTemp(&doc, TVHPolygon(Tab()), 100000, offset ? 2.0 : 0.0);
    std::printf("outline ring of %d points (the first repeated)\n", shape->OutlinePoints());
    for (const bool half : {false, true})
      for (const std::int32_t budget : {220, -220}) Run(engine, *shape, half, budget, offset);
  }
  return 0;
}
