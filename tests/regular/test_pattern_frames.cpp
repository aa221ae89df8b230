// The frame of the free-angle patterns' blocks: whatever the block-row tries and their top-ups
// laid (a top-up pass may anchor its rectangle at the right or top of the rows, so that its
// copies start left of or below the origin), the pattern hands back a block whose members start
// at the origin of its virtual plate and pass the block's own check.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <numbers>
#include <vector>

#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "regular/RegularArbitrary.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

using TPattern = std::unique_ptr<TNestPartBlock> (TRegularArbitrary::*)(TNestPlate*, TNestPartShape*, double,
                                                                         TGroupCluster*);

TVPolyline2D Ring(const std::vector<TPoint2D>& Points) {
  TVPolyline2D ring;
  for (const TPoint2D& p : Points) ring.Add(p);
  ring.Add(Points.front());
  return ring;
}

// A T of 100 × 100 with a 20-wide stem, and a hook of 100 × 80.
TVPolyline2D TRing() { return Ring({{0, 80}, {40, 80}, {40, 0}, {60, 0}, {60, 80}, {100, 80}, {100, 100}, {0, 100}}); }
TVPolyline2D HookRing() { return Ring({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 60}, {50, 60}, {50, 80}, {0, 80}}); }
// A slanted V bracket 141 × 123 (its best-array grid lays copies just left of the origin), and a
// parallelogram 149 × 50 whose turned copy stands flat on the row.
TVPolyline2D VBracketRing() {
  return Ring({{0, 0}, {120, 0}, {120, 30}, {25.173, 30}, {8.7065, 123.3864}, {-20.8378, 118.1769}});
}
TVPolyline2D ParaRing() { return Ring({{0, 0}, {120, 0}, {148.867513, 50}, {28.867513, 50}}); }
// A sixth of an annulus (radii 150 and 200, a vertex every 5 degrees), and a right triangle.
TVPolyline2D SectorRing() {
  std::vector<TPoint2D> points;
  for (int d = 0; d <= 60; d += 5) points.push_back(TPoint2D(200.0, 0.0).Rotated(d * std::numbers::pi / 180.0));
  for (int d = 60; d >= 0; d -= 5) points.push_back(TPoint2D(150.0, 0.0).Rotated(d * std::numbers::pi / 180.0));
  return Ring(points);
}
TVPolyline2D TriangleRing() { return Ring({{0, 0}, {100, 0}, {0, 60}}); }

}  // namespace

TEST(PatternFrames, BlocksStartAtTheOriginAndPassTheirOwnCheck) {
  struct TCase {
    const char* Name;
    TPattern Pattern;
    TVPolyline2D (*Outline)();
    // The cluster's best-array pair is formed for pairs up to this area (0: the plate's area).
    double PairAreaOfBoxes;
    double W = 1000.0, H = 600.0, Gap = 5.0;
  };
  const TCase cases[] = {
      {"Para_Nest", &TRegularArbitrary::Para_Nest, &TRing, 0.0},
      {"Fan_Nest", &TRegularArbitrary::Fan_Nest, &TRing, 0.0},
      {"Penta_Nest", &TRegularArbitrary::Penta_Nest, &HookRing, 2.0},
      {"L_Nest", &TRegularArbitrary::L_Nest, &HookRing, 2.0},
      {"_2LNest", &TRegularArbitrary::_2LNest, &VBracketRing, 2.0},
      {"Fan_Nest", &TRegularArbitrary::Fan_Nest, &ParaRing, 0.0},
      {"Fan_Nest", &TRegularArbitrary::Fan_Nest, &HookRing, 0.0},
      {"FourBlockNest", &TRegularArbitrary::FourBlockNest, &ParaRing, 0.0},
      {"Arc_Nest", &TRegularArbitrary::Arc_Nest, &SectorRing, 0.0},
      // A strip plate: the edge pattern lays its tilted pairs along it.
      {"EdgeNest", &TRegularArbitrary::EdgeNest, &TriangleRing, 2.0, 3000.0, 80.0, 2.0},
      {"Lad_Nest", &TRegularArbitrary::Lad_Nest, &HookRing, 2.0},
      {"Lad_Nest", &TRegularArbitrary::Lad_Nest, &VBracketRing, 2.0},
  };
  for (const TCase& c : cases) {
    const double gap = c.Gap, w = c.W, h = c.H;
    TNsParam param;
    param.AngleStep = 5;
    param.RotStep = 5;
    param.PartGapDist = gap;
    TJobFixture job(param);
    job.Engine.SetPartOffset(gap);
    auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(c.Outline()), 9999, gap);
    auto plate = RectPlate(job.Doc, w, h);
    TGroupCluster cluster;
    const double limit = c.PairAreaOfBoxes > 0.0 ? c.PairAreaOfBoxes * shape->BoundBox().AreaAbs() : w * h;
    TPartGrouper::CalcArrayBestGroup(shape.get(), cluster, limit, w * h);
    if (cluster.BestArrayGroup() == nullptr) {
      ADD_FAILURE() << c.Name << ": no best-array group";
      continue;
    }
    auto nester = TRegularArbitrary::Create(job.Param);
    auto* arbitrary = static_cast<TRegularArbitrary*>(nester.get());
    arbitrary->InitParams(plate.get(), shape.get(), gap);
    std::unique_ptr<TNestPartBlock> block;
    try {
      block = (arbitrary->*c.Pattern)(plate.get(), shape.get(), gap, &cluster);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.Name << " raised: " << e.what();
      continue;
    }
    if (block == nullptr || block->NestedParts().Empty()) {
      ADD_FAILURE() << c.Name << ": no block";
      continue;
    }
    const TRect2D box = block->NestedParts().BoundBox();
    EXPECT_NEAR(box.xmin, 0.0, 1e-5) << c.Name;
    EXPECT_NEAR(box.ymin, 0.0, 1e-5) << c.Name;
    EXPECT_FALSE(block->CheckCollision(gap)) << c.Name << ": " << box.xmin << ", " << box.ymin;
  }
}
