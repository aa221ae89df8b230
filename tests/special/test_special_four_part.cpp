// The four-part lattice of the free-angle special-shape nester: PlacePart's guards and column
// starts, and the whole layout checked independently.
#include <gtest/gtest.h>

#include <memory>

#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(SpecialFourPart, PlacePartGuardsAndColumnStarts) {
  struct TCase {
    const char* Name;
    double Y;  // frame height (width 60)
    TPoint2D U, V;
    int Parts;    // −1: some
    double MinY;  // the lowest part bottom at most this (NaN: not checked)
    double LowY;  // and at least this
  };
  // The trapezoid's pair is the rectangle 20 × 14.
  for (const TCase& c : {TCase{"taller than the area", 13, {0, 14}, {20, 0}, 0, 0, 0},
                         TCase{"zero row step", 100, {0, 0.001}, {20, 0}, 0, 0, 0},
                         TCase{"zero column step: top-up only", 100, {0, 14}, {0.001, 0}, -1, 0.001, -0.001},
                         TCase{"start at 0.9 moves down", 100, {0, 14}, {20, 12.6}, -1, -1.0, -2.0},
                         TCase{"start at 0.86 stays", 100, {0, 14}, {20, 12.04}, -1, 0.001, -0.001}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, TrapezoidRing());
    auto pair = PairOf(shape.get(), TPoint2D(20, 14));
    TProbeArbitrary nester(job.Param);
    nester.Frame(shape.get(), 60, c.Y, 0.0);
    TNestedParts parts;
    nester.PlacePart(*pair, c.U, c.V, parts, true);
    if (c.Parts == 0) {
      EXPECT_TRUE(parts.Empty());
      continue;
    }
    ASSERT_FALSE(parts.Empty());
    const TRect2D box = parts.BoundBox();
    EXPECT_LE(box.ymin, c.MinY);
    EXPECT_GE(box.ymin, c.LowY);
    auto block = std::make_unique<TNestPartBlock>(&job.Doc, 0.0);
    block->NestedParts().AddRange(parts);
    for (const std::string& f : BlockFaults(*block, 60, c.Y, 0.0)) ADD_FAILURE() << f;
  }
}

TEST(SpecialFourPart, CaoNest2LaysASoundBlock) {
  // The trapezoid's quarter-turn pair set against its half-turned copy, on a 120 × 300 plate; the
  // exchanged layout (300 wide) only without common cutting.
  struct TCase {
    double Gap;
    bool CanCoedge;
  };
  for (const TCase& c : {TCase{0.0, false}, TCase{1.0, false}, TCase{1.0, true}}) {
    SCOPED_TRACE(testing::Message() << "gap " << c.Gap << " coedge " << c.CanCoedge);
    TNsParam param;
    param.CanCoedge = c.CanCoedge;
    TJobFixture job(param);
    job.Engine.SetPartOffset(c.Gap);
    auto shape = ShapeOf(job.Doc, TrapezoidRing(), c.Gap);
    TProbeArbitrary nester(job.Param);
    nester.Frame(shape.get(), 120, 300, c.Gap);
    nester.FMinLen = 4.0;
    auto block = nester.Cao_Nest2();
    ASSERT_TRUE(block);
    const TRect2D box = block->NestedParts().BoundBox();
    EXPECT_GT(block->NestedParts().Count(), 36000 / 140 / 2);
    // With a spacing the exchanged layout holds more (156 against 149), so it wins unless barred.
    if (c.Gap > 0.0) {
      EXPECT_EQ(box.Width() <= 120.01, c.CanCoedge);
    }
    for (const std::string& f : BlockFaults(*block, 120, 300, c.Gap)) ADD_FAILURE() << f;
  }
}

namespace {

// A rectangle Long × Wide whose long side runs along the unit direction (c, s).
TVPolyline2D TiltedBar(double c, double s, double Long, double Wide) {
  const TPoint2D l(c * Long, s * Long), w(-s * Wide, c * Wide);
  return TVPolyline2D({TPoint2D(), l, l + w, w, TPoint2D()});
}

// The regular 25-gon of radius 40 (no two edges parallel), with Bump a corner added that far out
// of the middle of its first edge.
TVPolyline2D RoundPolygon(double Bump) {
  std::vector<TPoint2D> pts;
  for (int k = 0; k < 25; ++k) {
    const double a = 2.0 * SpecPi * k / 25;
    pts.emplace_back(40.0 * std::cos(a), 40.0 * std::sin(a));
    if (k == 0 && Bump > 0.0) {
      const double m = SpecPi / 25;
      pts.emplace_back((40.0 * std::cos(m) + Bump) * std::cos(m), (40.0 * std::cos(m) + Bump) * std::sin(m));
    }
  }
  pts.push_back(pts.front());
  return TVPolyline2D(pts);
}

}  // namespace

TEST(SpecialFourPart, CaoNestTakesOnlySlenderShapesThinInTheirBox) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    double Ang;
    bool Laid;
  };
  // Tilted by (5, 12) / 13, a 2.4 : 1 bar fills exactly half its box and a 2.25 : 1 bar 0.511 of it;
  // tilted by (3, 4) / 5, bars of 2 : 1 and 1.97 : 1 fill 0.455. Upright at the angle given, each
  // bar's quarter-turned copies lie flat under and over the pair.
  const double up512 = std::atan2(5.0, 12.0), up34 = std::atan2(3.0, 4.0);
  for (const TCase& c : {TCase{"fill 0.5", TiltedBar(5.0 / 13, 12.0 / 13, 156, 65), up512, true},
                         TCase{"fill 0.511", TiltedBar(5.0 / 13, 12.0 / 13, 117, 52), up512, false},
                         TCase{"exactly 2 : 1", TiltedBar(0.6, 0.8, 60, 30), up34, true},
                         TCase{"just under 2 : 1", TiltedBar(0.6, 0.8, 59, 30), up34, false},
                         TCase{"four-part group not 1.2 times as full", TiltedBar(0.6, 0.8, 60, 30), 0.0, false}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    job.Engine.SetPartOffset(1.0);
    auto shape = ShapeOf(job.Doc, c.Ring, 1.0);
    TProbeArbitrary nester(job.Param);
    nester.Frame(shape.get(), 1000, 2000, 1.0, c.Ang);
    nester.FMinLen = 30.0;
    auto block = nester.Cao_Nest();
    ASSERT_EQ(block != nullptr, c.Laid);
    if (!block) continue;
    // At least four fifths of the plate's bound on copies.
    const double bound = 2e6 / shape->GetArea();
    EXPECT_GT(block->NestedParts().Count(), 0.8 * bound);
    EXPECT_LE(block->NestedParts().Count(), bound);
    for (const std::string& f : BlockFaults(*block, 1000, 2000, 1.0)) ADD_FAILURE() << f;
  }
}

TEST(SpecialFourPart, SpecialLatticeNeedsASimpleNoFitPolygon) {
  // Self no-fit polygons of 50 corners (a round 25-gon) and 52 (a 26-gon).
  for (const int n : {25, 26}) {
    SCOPED_TRACE(n);
    TJobFixture job;
    auto shape = ShapeOf(job.Doc, RoundPolygon(n == 26 ? 0.5 : 0.0));
    TNestPartGroup group(&job.Doc, 0.0);
    group.AddMember(shape.get(), TPoint2D(), 0.0);
    const TNFP nfp = job.Engine.CalcPartPacksNFP(*group.GetGeometricInfo(), 0.0, *group.GetGeometricInfo(), 0.0,
                                                 ntFine, false);
    ASSERT_FALSE(nfp.Paths.empty());
    ASSERT_EQ(nfp.Paths.front().size(), n == 25 ? 50u : 52u);
    TProbeArbitrary nester(job.Param);
    nester.Frame(shape.get(), 1000, 2000, 0.0);
    const TArrayInfo ai = nester.CalcSpecArrInfo(group);
    if (n == 26) {
      EXPECT_EQ(ai.ArrayTrans1.Length(), 0.0);
      EXPECT_EQ(ai.ArrayTrans2.Length(), 0.0);
      continue;
    }
    // Copies touch: the cell is at least the polygon's area and at most its box, and the lattice
    // lays no copy into another.
    const double cell = std::fabs(ai.CrossProduct());
    EXPECT_GE(cell, shape->GetArea() - 1e-3);
    EXPECT_LE(cell, 80.0 * 80.0);
    TNestedParts parts;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        group.GenerateNestedParts(nullptr, ai.ArrayTrans1 * i + ai.ArrayTrans2 * j + TPoint2D(200, 200), 0.0, parts);
    auto block = std::make_unique<TNestPartBlock>(&job.Doc, 0.0);
    block->NestedParts().AddRange(parts);
    for (const std::string& f : BlockFaults(*block, 1000, 1000, 0.0)) ADD_FAILURE() << f;
  }
}
