// Whole jobs of dense circle-like parts (the parts the engine nests by a simpler stand-in): every
// placed copy lies inside the plate's usable area and apart from every other by the spacing,
// measured on the host outlines by point-to-segment distances.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/CircleLikeShapes.h"
#include "jobmodel/results/NestResult.h"

namespace quorvan::test {
namespace {

// Rounding of the engine's integer geometry and of its spacing growth stays far below this.
constexpr double Slack = 0.002;

TVHPolygonList One(TVHPolygon polygon) {
  TVHPolygonList list;
  list.Add(std::move(polygon));
  return list;
}

// The closed outer ring of a placement in plate coordinates.
TVPolyline2D PlacedRing(const TNestedPartResult& placed) {
  auto* host = dynamic_cast<THostPart*>(placed.FPart.get());
  if (host == nullptr || placed.FMirrored) return TVPolyline2D();  // the jobs here have no twins
  TVPolyline2D ring = host->FShape[0].Outer().Clone();
  const double c = std::cos(placed.FRotation), s = std::sin(placed.FRotation);
  for (std::size_t i = 0; i < ring.Count(); ++i) {
    const TPoint2D p = ring[i];
    ring[i] = TPoint2D(p.x * c - p.y * s, p.x * s + p.y * c) + placed.FTranslation;
  }
  return ring;
}

// The smallest distance between two closed rings, or −1 when they overlap (a corner of one inside
// the other, or crossing edges).
double Clearance(const TVPolyline2D& a, const TVPolyline2D& b) {
  for (const TPoint2D& p : a.Points())
    if (InsideRing(p, b)) return -1.0;
  for (const TPoint2D& p : b.Points())
    if (InsideRing(p, a)) return -1.0;
  double d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < a.Count(); ++i)
    for (std::size_t k = 0; k + 1 < b.Count(); ++k) {
      if (SegmentsCross(a[i], a[i + 1], b[k], b[k + 1])) return -1.0;
      d = std::min({d, SegmentDistance(a[i], b[k], b[k + 1]), SegmentDistance(b[k], a[i], a[i + 1])});
    }
  return d;
}

TEST(CircleLikeLayouts, CopiesStayInsideThePlateAndApartBySpacing) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    std::int32_t Amount;
    double PlateSize;  // a square plate
    double Margin;
    double Spacing;
    std::int32_t AtLeast;  // copies placed at least, so that the copies have neighbours
  };
  const TCase cases[] = {
      {"one gear of 105 teeth", Gear(105, 56.768, 61.564, 0.6075), 1, 400.0, 0.0, 1.0, 1},
      {"gears of 105 teeth, spacing 0", Gear(105, 56.768, 61.564, 0.6075), 20, 500.0, 0.0, 0.0, 12},
      {"gears of 105 teeth, spacing 1", Gear(105, 56.768, 61.564, 0.6075), 20, 500.0, 0.0, 1.0, 12},
      {"gears of 95 teeth, a margin", Gear(95, 56.0, 61.5, 0.6), 6, 380.0, 2.0, 0.5, 4},
      {"gears of 150 teeth, fill near 0.77", Gear(150, 90.0, 94.0, 0.55), 4, 400.0, 0.0, 0.0, 2},
      {"gears of 190 teeth", Gear(190, 112.0, 118.0, 0.5), 4, 500.0, 0.0, 1.0, 2},
      {"fine gears of 400 teeth", Gear(400, 195.0, 200.0, 0.5), 2, 820.0, 0.0, 0.0, 2},
      {"bumpy circles", BumpyCircle(900, 100.0, 30, 1.5), 4, 440.0, 1.0, 1.0, 2},
      {"scalloped circles", ScallopedCircle(900, 100.0, 60, 1.5, 0.5), 4, 420.0, 0.0, 0.0, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobModelScope scope;
    TNestEngine engine{false, "test"};
    auto part = std::make_shared<THostPart>(engine, One(TVHPolygon(c.Ring)), c.Amount);
    // The host names a twin object as the part's source (what results report).
    part->FSourceOverride = std::make_shared<THostPart>(engine, One(TVHPolygon(c.Ring)), c.Amount);
    TINestPartList parts{part};
    TINestSpaceList spaces{
        std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, c.PlateSize, c.PlateSize)), OneGap(c.Margin), 1)};
    TNsParam param = JobParam();
    param.AngleStep = 90;
    param.OptimizeCount = 1;
    param.PartGapDist = c.Spacing;
    TAutoNestDispatcher d;
    const std::unique_ptr<TNestResult> result = d.Nest(&engine, spaces, parts, nullptr, param);
    ASSERT_TRUE(result);

    std::vector<TVPolyline2D> rings;
    for (const auto& plate : *result)
      for (const TNestedPartResultPtr& placed : plate->NestedParts) rings.push_back(PlacedRing(*placed));
    ASSERT_GE(static_cast<std::int32_t>(rings.size()), c.AtLeast);
    const double low = c.Margin, high = c.PlateSize - c.Margin;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      ASSERT_GT(rings[i].Count(), 3u);
      double beyond = -std::numeric_limits<double>::infinity();  // how far the copy reaches past the margins
      for (const TPoint2D& p : rings[i].Points())
        beyond = std::max({beyond, low - p.x, p.x - high, low - p.y, p.y - high});
      EXPECT_LE(beyond, Slack) << "copy " << i;
      for (std::size_t j = i + 1; j < rings.size(); ++j) {
        const TRect2D a = rings[i].BoundBox(), b = rings[j].BoundBox();
        if (a.xmin > b.xmax + c.Spacing || b.xmin > a.xmax + c.Spacing || a.ymin > b.ymax + c.Spacing ||
            b.ymin > a.ymax + c.Spacing)
          continue;
        EXPECT_GE(Clearance(rings[i], rings[j]), c.Spacing - Slack) << "copies " << i << " and " << j;
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::test
