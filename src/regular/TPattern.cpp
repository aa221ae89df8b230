// The T pattern of the quarter-turn nester, and the search for compact positions of a turned copy
// beside a shape that the T pattern and the rectangle patterns share.
//
// Contract of the unit:
// - CalcMinBoundPos(shape, a1, a2, h): positions (model units) of a copy turned by a2 touching the
//   shape turned by a1 at the origin, best first: the vertices of their no-fit polygon and its
//   crossings with the line on which a chosen side of both boxes coincides, ranked by the area
//   of the convex hull (h set) or of the bounding box of both outlines. At most 2 (h) or 6
//   positions, all with keys below 1.075 × the best, none within 0.075 × FWide of an earlier one.
//   An empty no-fit polygon (or no candidate) gives an empty list. The direction angle of the
//   mass is reduced into [0, 2π) and its quadrant kept within 0 … 3, so an angle that rounds to
//   2π counts as quadrant 0.
// - T_Nest: the shape and its half-turned copy at the best hull position, doubled along the
//   pair's array step into a T group, repeated in a grid; of the grid on the plate and on the
//   plate turned a quarter the larger (ties: the turned one) is laid, plus one clipped column;
//   the members' box starts at (0, 0).
//   Null when the best position lies on the shape (|p| < 0.01), when a grid step is 0.01 or
//   less (it would divide by zero or stack copies) and when no T group fits.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "containers/MinHeap.h"
#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;

enum class TSide { MinX, MaxX, MinY, MaxY };

double SideOf(const TRect2D& r, TSide side) {
  switch (side) {
    case TSide::MinX:
      return r.xmin;
    case TSide::MaxX:
      return r.xmax;
    case TSide::MinY:
      return r.ymin;
    case TSide::MaxY:
      return r.ymax;
  }
  return 0.0;
}

}  // namespace

std::int32_t TRegular90::DirectionQuadrant(const TPoint2D& V) {
  double theta = std::atan2(V.y, V.x);
  if (theta < 0.0) theta += 2.0 * Pi;
  if (!(theta < 2.0 * Pi) || theta < 0.0) theta = 0.0;
  const auto q = static_cast<std::int32_t>(std::trunc(theta / HalfPi));
  return std::clamp(q, 0, 3);
}

std::int32_t TRegular90::MassSector(const TVPolyline2D& Fixed) {
  const TRect2D b1 = Fixed.BoundBox();
  std::int32_t sector = DirectionQuadrant(Fixed.Gravity() - b1.CenterPoint());
  if (b1.Height() > b1.Width()) sector += 4;
  return sector;
}

std::vector<TPoint2D> TRegular90::CalcMinBoundPos(TNestPartShape* Shape, double A1, double A2, bool H) {
  std::vector<TPoint2D> result;
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return result;
  const TNFP nfp = Shape->GetNestEngine().CalcPartPacksNFP(*pack, A2, *pack, A1, ntFine, FWithOffset);
  if (nfp.Paths.empty()) return result;

  TVPolyline2D fixed;
  if (H) {
    fixed = Shape->CalcConvex();
  } else {
    const TVHPolygonList* polygons = Shape->GetPolygons();
    if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return result;
    fixed = (*polygons)[0].Outer();
  }
  TVPolyline2D moving = fixed;
  fixed.Rotate(A1);
  moving.Rotate(A2);
  const TRect2D b1 = fixed.BoundBox();
  const TRect2D b2 = moving.BoundBox();

  const std::int32_t sector = MassSector(fixed);
  static constexpr TSide HullSides[8] = {TSide::MinX, TSide::MaxY, TSide::MaxX, TSide::MinY,
                                         TSide::MaxX, TSide::MinY, TSide::MinX, TSide::MaxY};
  static constexpr TSide BoxSides[8] = {TSide::MinX, TSide::MaxX, TSide::MaxX, TSide::MinX,
                                        TSide::MinY, TSide::MinY, TSide::MaxY, TSide::MaxY};
  if (sector < 0 || sector > 7) throw ENestError("Error In FUNC[TRegular90.CalcMinBoundPos]");
  const TSide side = H ? HullSides[sector] : BoxSides[sector];
  const double d0 = SideOf(b1, side) - SideOf(b2, side);
  const bool odd = (sector % 2) == 1;
  const TPoint2D centres = b1.CenterPoint() - b2.CenterPoint();
  const double c0 = odd ? centres.y : centres.x;

  auto key = [&](const TPoint2D& p) {
    if (H) {
      TVPoint2DList points = fixed.Points();
      for (const TPoint2D& q : moving.Points()) points.push_back(q + p);
      return std::fabs(TConvexHullCalculator::CalcConvexHull(points).Area());
    }
    return std::fabs(b1.ExtendedRect(b2.Offset(p)).AreaAbs());
  };

  TMinHeap<TPoint2D> heap;
  for (const TPath& path : nfp.Paths) {
    for (const TIntPoint& v : path) {
      const TPoint2D p(static_cast<double>(v.X) / IntScale, static_cast<double>(v.Y) / IntScale);
      if (H && FShapeCnt < 20) {
        const std::int32_t s4 = sector % 4;
        if ((s4 == 0 && p.x > c0) || (s4 == 1 && p.y > c0) || (s4 == 2 && p.x < c0) || (s4 == 3 && p.y < c0))
          continue;
      }
      double k = key(p);
      if (H) k += 0.1 * (odd ? std::fabs(p.y - c0) : std::fabs(p.x - c0));
      heap.Add(p, k);
    }
  }
  const bool ySide = side == TSide::MinY || side == TSide::MaxY;
  const auto line = static_cast<std::int64_t>(std::floor(d0 * IntScale));
  if (ySide) {
    for (std::int64_t x : TPathUtils::CalcXByY(nfp.Paths, line)) {
      const TPoint2D p(static_cast<double>(x) / IntScale, d0);
      heap.Add(p, key(p));
    }
  } else {
    for (std::int64_t y : TPathUtils::CalcYByX(nfp.Paths, line)) {
      const TPoint2D p(d0, static_cast<double>(y) / IntScale);
      heap.Add(p, key(p));
    }
  }

  if (heap.Count() == 0) return result;
  const std::size_t limit = H ? 2 : 6;
  const double k0 = heap.TopKey();
  result.push_back(heap.Pop());
  while (heap.Count() > 0 && heap.TopKey() < 1.075 * k0 && result.size() < limit) {
    const TPoint2D t = heap.Pop();
    const bool near = std::any_of(result.begin(), result.end(),
                                  [&](const TPoint2D& r) { return r.DistanceTo(t) < 0.075 * FWide; });
    if (!near) result.push_back(t);
  }
  return result;
}

TRegular90::TTGrid TRegular90::TGridOf(double X, double Y, double Qw, double Qh, double Sx, double Sy) {
  TTGrid g;
  g.Across = static_cast<std::int32_t>(std::floor((X - Qw) / Sx)) + 1;
  g.Up = static_cast<std::int32_t>(std::floor((Y - Qh) / Sy)) + 1;
  g.AcrossT = static_cast<std::int32_t>(std::floor((Y - Qw) / Sx)) + 1;
  g.UpT = static_cast<std::int32_t>(std::floor((X - Qh) / Sy)) + 1;
  return g;
}

std::unique_ptr<TNestPartBlock> TRegular90::T_Nest(TNestPlate* /*Plate*/, TNestPartShape* Shape, double Gap,
                                                   TGroupCluster* /*Groups*/) {
  const std::vector<TPoint2D> positions = CalcMinBoundPos(Shape, 0.0, Pi, true);
  if (positions.empty() || positions.front().Length() < 0.01) return nullptr;
  std::unique_ptr<TNestPartGroup> pair =
      TPartGrouper::GeneratePartGroup(Shape, Shape, 0.0, Pi, TPoint2D(0, 0), positions.front(), false);
  const TPoint2D v = pair->CalcArrayTrans(0.0, 0, FWithOffset);
  std::unique_ptr<TNestPartGroup> quad =
      TPartGrouper::GeneratePartGroup(pair.get(), pair.get(), 0.0, 0.0, TPoint2D(0, 0), v, false);
  const TArrayInfo info = quad->CalcArrayInfo(0.0, true, true, FWithOffset);
  double sx, sy;
  if (info.ArrayTrans1.x > 0.01) {
    sx = info.ArrayTrans1.x;
    sy = info.ArrayTrans2.y;
  } else {
    sx = info.ArrayTrans2.x;
    sy = info.ArrayTrans1.y;
  }
  if (!(sx > 0.01) || !(sy > 0.01)) return nullptr;
  const TRect2D qbox = quad->BoundBox();
  const TTGrid g = TGridOf(FX, FY, qbox.Width(), qbox.Height(), sx, sy);
  const std::int64_t A = static_cast<std::int64_t>(g.Across) * g.Up;
  const std::int64_t B = static_cast<std::int64_t>(g.AcrossT) * g.UpT;
  const bool straight = A > B;
  const std::int32_t across = straight ? g.Across : g.AcrossT;
  const std::int32_t up = straight ? g.Up : g.UpT;
  if ((straight ? A : B) <= 0 || across <= 0 || up <= 0) return nullptr;
  const double limit = (straight ? FX : FY) + qbox.xmin;

  auto block = std::make_unique<TNestPartBlock>(Shape->NestDocument(), Gap, FX, FY);
  TNestedParts& parts = block->NestedParts();
  for (std::int32_t r = 0; r < up; ++r) {
    for (std::int32_t c = 0; c < across; ++c) quad->GenerateNestedParts(nullptr, TPoint2D(sx * c, sy * r), 0.0, parts);
    AddGroupWithinLimit(quad.get(), TPoint2D(sx * across, sy * r), limit, parts, true);
  }
  // The grid starts where the T group's box does, which can lie below or left of the origin:
  // the members move so that their box starts at (0, 0), inside the block's plate.
  if (!parts.Empty()) {
    const TRect2D box = parts.BoundBox();
    parts.Translate(TPoint2D(-box.xmin, -box.ymin));
  }
  return block;
}

}  // namespace quorvan
