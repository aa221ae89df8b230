/*
 * Pairs a shape with its half-turned copy, once per wanted cell size. CalcLadderGroups computes a
 * single no-fit polygon and hands its paths to CalcLadderGroup for each size, skipping the sizes
 * that answer null and noting in Kept which ones succeeded. The search runs on integer path points
 * while boxes, sizes and the final placement are in plain units, so values cross between the two
 * through kIntScale.
 */
#include "regular/LadderGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

constexpr double kIntScale = 100000.0;
constexpr double kTol = 1e-6;

}  // namespace

std::unique_ptr<TNestPartGroup> CalcLadderGroup(TNestPartShape* Shape, const TPaths& Nfp, double Size, double Gap,
                                                bool ByWidth) {
  const TRect2D B = Shape->BoundBox();
  const TRect2D R = Shape->BoundBoxOfAngle(180.0);
  // Offset between the lower-left box corners of the shape at 180 and at 0 degrees. A path point
  // shifted by d reads as the distance from one box corner to the other, so the band can be tested
  // with box extents alone; the final offset takes d off again.
  const TPoint2D d(R.xmin - B.xmin, R.ymin - B.ymin);
  const double h = (ByWidth ? B.Width() : B.Height()) + Gap;
  // Across the pile and along the other axis, in integer units.
  const auto across = [ByWidth](const TIntPoint& p) { return static_cast<double>(ByWidth ? p.X : p.Y); };
  const auto other = [ByWidth](const TIntPoint& p) { return static_cast<double>(ByWidth ? p.Y : p.X); };

  TIntPoint best;
  if (Size >= 2.0 * h) {
    // Rounding up keeps the integer grid from eating into the gap.
    const auto step = static_cast<TCInt>(std::ceil(h * kIntScale));
    best = ByWidth ? TIntPoint(step, 0) : TIntPoint(0, step);
  } else {
    if (Nfp.empty() || Nfp[0].empty()) return nullptr;
    TPath path = Nfp[0];
    const auto dx = static_cast<TCInt>(std::nearbyint(d.x * kIntScale));
    const auto dy = static_cast<TCInt>(std::nearbyint(d.y * kIntScale));
    for (TIntPoint& p : path) {
      p.X += dx;
      p.Y += dy;
    }
    // Largest box offset across the pile, in either direction. With extent 40, Gap 5 and Size 70,
    // h is 45 and D stands for 25: the pair spans 40 + 25 = 65, and the spacing of 5 fills the
    // cell.
    const double D = Size * kIntScale - h * kIntScale;
    const auto within = [](double v, double lo, double hi) { return v >= lo - kTol && v <= hi + kTol; };
    bool found = false;
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n; ++i) {
      const double y0 = across(path[i]), y1 = across(path[(i + 1) % n]);
      double a = 0.0, b = 1.0;
      if (y0 < y1) {
        if (D < y0 - kTol || -D > y1 + kTol) continue;
        // a and b bound the stretch of the edge inside the band. For y0 = -10, y1 = 30 and D = 20,
        // a stays 0 and b becomes (20 + 10) / 40 = 0.75.
        if (within(-D, y0, y1)) a = (-D - y0) / (y1 - y0);
        if (within(D, y0, y1)) b = (D - y0) / (y1 - y0);
      } else if (y0 > y1) {
        if (D < y1 - kTol || -D > y0 + kTol) continue;
        if (within(D, y1, y0)) a = (D - y0) / (y1 - y0);
        if (within(-D, y1, y0)) b = (-D - y0) / (y1 - y0);
      } else if (!within(y0, -D, D)) {
        continue;
      }
      a = std::clamp(a, 0.0, 1.0);
      b = std::clamp(b, a, 1.0);
      const double base = static_cast<double>(i);
      const TIntPoint P = TPathUtils::PointByParam(path, base + a);
      const TIntPoint Q = TPathUtils::PointByParam(path, base + b);
      const double px = std::fabs(other(P)), qx = std::fabs(other(Q));
      TIntPoint C;
      // Ends on opposite sides of 0: weighting each parameter by the other end's distance finds
      // the crossing. Ends at -10 and 30 with a = 0, b = 1 give 10 / 40 = 0.25.
      if (other(P) * other(Q) < 0.0) C = TPathUtils::PointByParam(path, base + (a * qx + b * px) / (px + qx));
      else C = qx < px ? Q : P;
      if (!found || std::fabs(other(C)) < std::fabs(other(best)) ||
          (std::fabs(other(C)) == std::fabs(other(best)) && std::fabs(across(C)) < std::fabs(across(best)))) {
        best = C;
        found = true;
      }
    }
    if (!found) return nullptr;  // no touching position within the cell
  }
  const TPoint2D offset(static_cast<double>(best.X) / kIntScale - d.x, static_cast<double>(best.Y) / kIntScale - d.y);
  const TRect2D moved(R.xmin + offset.x, R.ymin + offset.y, R.xmax + offset.x, R.ymax + offset.y);
  const TPoint2D c(-std::min(B.xmin, moved.xmin), -std::min(B.ymin, moved.ymin));
  return TPartGrouper::GeneratePartGroup(Shape, Shape, 0.0, std::numbers::pi, c, offset + c, false);
}

std::unique_ptr<TNestPartGroupList> CalcLadderGroups(TNestPartShape* Shape, const std::vector<double>& Sizes,
                                                     double Gap, bool WithOffset, bool ByWidth,
                                                     std::vector<std::int32_t>& Kept) {
  auto groups = std::make_unique<TNestPartGroupList>();
  Kept.clear();
  if (Sizes.empty()) return groups;
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  const TNFP nfp = Shape->GetNestEngine().CalcPartPacksNFP(*pack, std::numbers::pi, *pack, 0.0, ntFine, WithOffset);
  for (std::size_t i = 0; i < Sizes.size(); ++i) {
    auto group = CalcLadderGroup(Shape, nfp.Paths, Sizes[i], Gap, ByWidth);
    if (group == nullptr) continue;
    groups->Add(std::move(group));
    Kept.push_back(static_cast<std::int32_t>(i));
  }
  return groups;
}

}  // namespace quorvan
