#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/EngineUtils.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

TVPolyline2D Box(double x0, double y0, double x1, double y1) { return TVPolyline2D::FromRect(TRect2D(x0, y0, x1, y1)); }

TVHPolygon Poly(std::vector<TVPolyline2D> rings) { return TVHPolygon(std::move(rings)); }

TMHPolygonList Prepared(std::vector<TVHPolygon> polygons) { return TMHPolygonList(TVHPolygonList(std::move(polygons))); }

TLABHPolygon LabPoly(std::vector<TVPolyline2D> rings) { return TLABHPolygon(Poly(std::move(rings))); }

}  // namespace

TEST(EngineAngles, RadianToLocal) {
  EXPECT_EQ(RadianStdToLocal(0.0), 0);
  EXPECT_EQ(RadianStdToLocal(kPi), 1800000);
  EXPECT_EQ(RadianStdToLocal(kPi / 2), 900000);
  EXPECT_EQ(RadianStdToLocal(-kPi / 2), 2700000);
  EXPECT_EQ(RadianStdToLocal(2 * kPi), 0);
  EXPECT_EQ(RadianStdToLocal(4 * kPi + kPi / 4), 450000);
  // No wrap: just below a full turn rounds up to 3600000; the cyclic increment brings it to 0.
  EXPECT_EQ(RadianStdToLocal(2 * kPi - 1e-9), 3600000);
  EXPECT_EQ(TMathUtils::CycInc(std::int64_t{3600000}, 0, 3600000), 0);
  // Halves go to the even neighbour (these radians give exactly 2.5, 3.5 and 12345.5 units).
  EXPECT_EQ(RadianStdToLocal(0x1.24d1521193474p-18), 2);
  EXPECT_EQ(RadianStdToLocal(0x1.99f1d94bce308p-18), 4);
  EXPECT_EQ(RadianStdToLocal(0x1.61068294a9ff9p-6), 12346);
  EXPECT_THROW(RadianStdToLocal(std::numeric_limits<double>::quiet_NaN()), ENestError);
  EXPECT_THROW(RadianStdToLocal(std::numeric_limits<double>::infinity()), ENestError);
}

TEST(EngineAngles, LocalToRadianAndSnapping) {
  EXPECT_DOUBLE_EQ(RadianLocalToStd(1800000), kPi);
  EXPECT_DOUBLE_EQ(RadianLocalToStd(-900000), -kPi / 2);
  const double step = RadianLocalToStd(1);
  // Between grid values 123 and 124: the nearer one.
  EXPECT_EQ(RadianStdFixAccuracy(123.3 * step), RadianLocalToStd(123));
  EXPECT_EQ(RadianStdFixAccuracy(123.7 * step), RadianLocalToStd(124));
  // A hair below a full turn snaps to 2π, which snaps to 0: the same orientation.
  EXPECT_EQ(RadianStdFixAccuracy(-0.3 * step), RadianLocalToStd(3600000));
  EXPECT_EQ(RadianStdFixAccuracy(RadianLocalToStd(3600000)), 0.0);
  for (double r = -7.0; r < 7.0; r += 0.0123457) {
    const double once = RadianStdFixAccuracy(r);
    EXPECT_EQ(RadianStdFixAccuracy(once), once) << r;
    EXPECT_EQ(RadianStdToLocal(once), RadianStdToLocal(r)) << r;
  }
}

TEST(EngineAngles, RadianToLocalDegIsNotNormalised) {
  EXPECT_DOUBLE_EQ(RadianToLocalDeg(2 * kPi + 0.1), 365.7296);
  EXPECT_DOUBLE_EQ(RadianToLocalDeg(-kPi / 2), -90.0);
  EXPECT_DOUBLE_EQ(RadianToLocalDeg(0.1), 5.7296);
}

TEST(EngineValidity, PartOnPlate) {
  // Plate 0..100 with a hole 40..60.
  const TMHPolygonList plate = Prepared({Poly({Box(0, 0, 100, 100), Box(40, 40, 60, 60)})});
  struct TCase {
    const char* name;
    TVHPolygon part;
    bool invalid;
  };
  const TCase cases[] = {
      {"on the material", Poly({Box(10, 10, 20, 20)}), false},
      {"near the edge, inside", Poly({Box(0.01, 0.01, 10, 10)}), false},
      // A first point on the plate's edge: the part's other points decide.
      {"resting in the corner", Poly({Box(0, 0, 10, 10)}), false},
      {"touching the edge from outside", Poly({Box(100, 0, 110, 10)}), true},
      {"in the plate hole, resting on its edge", Poly({Box(40, 45, 50, 55)}), true},
      {"across the outer edge", Poly({Box(95, 10, 105, 20)}), true},
      {"outside", Poly({Box(200, 0, 210, 10)}), true},
      {"inside the plate hole", Poly({Box(45, 45, 55, 55)}), true},
      {"across the plate hole", Poly({Box(35, 35, 45, 45)}), true},
      {"own hole surrounds the plate hole", Poly({Box(30, 30, 70, 70), Box(35, 35, 65, 65)}), false},
      {"plate hole under the material", Poly({Box(30, 30, 70, 70)}), true},
      {"plate inside the part", Poly({Box(-10, -10, 110, 110)}), true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsPartPlateInValid(Prepared({c.part}), plate), c.invalid) << c.name;
    // The part prepared elsewhere and tested as moved into place answers alike.
    TVHPolygon shifted = c.part;
    shifted.Move({-7, 3});
    EXPECT_EQ(IsPartPlateInValid(Prepared({shifted}), plate, {7, -3}), c.invalid) << c.name << " (moved)";
  }
  // Every part polygon must be valid.
  EXPECT_TRUE(IsPartPlateInValid(Prepared({Poly({Box(10, 10, 20, 20)}), Poly({Box(45, 45, 55, 55)})}), plate));
  // A part in the hole of one plate polygon but on the material of a second one is inside that one.
  const TMHPolygonList twoPlates = Prepared({Poly({Box(0, 0, 100, 100), Box(40, 40, 60, 60)}), Poly({Box(42, 42, 58, 58)})});
  EXPECT_FALSE(IsPartPlateInValid(Prepared({Poly({Box(45, 45, 55, 55)})}), twoPlates));
  EXPECT_TRUE(IsPartPlateInValid(Prepared({Poly({Box(10, 10, 20, 20)})}), TMHPolygonList()));
}

TEST(EngineValidity, PartAgainstPart) {
  // A: 0..100 with a hole 20..80.
  const TMHPolygonList a = Prepared({Poly({Box(0, 0, 100, 100), Box(20, 20, 80, 80)})});
  struct TCase {
    const char* name;
    TVHPolygon b;
    bool invalid;
  };
  const TCase cases[] = {
      {"disjoint", Poly({Box(200, 0, 210, 10)}), false},
      {"touching along an edge", Poly({Box(100, 0, 110, 10)}), false},
      {"outer rings cross", Poly({Box(95, 10, 105, 20)}), true},
      {"in the other's hole (second pass)", Poly({Box(30, 30, 40, 40)}), false},
      {"on the other's material (second pass)", Poly({Box(5, 5, 15, 15)}), true},
      {"surrounding the other", Poly({Box(-10, -10, 110, 110)}), true},
      {"coincident copy", Poly({Box(0, 0, 100, 100), Box(20, 20, 80, 80)}), true},
      {"on the material from a shared corner", Poly({Box(0, 0, 10, 10)}), true},
      {"in the hole from a shared corner", Poly({Box(20, 20, 30, 30)}), false},
  };
  for (const TCase& c : cases) {
    const TMHPolygonList b = Prepared({c.b});
    EXPECT_EQ(IsPartPartInValid(a, b), c.invalid) << c.name;
    EXPECT_EQ(IsPartPartInValid(b, a), c.invalid) << c.name << " (swapped)";
    TVHPolygon shifted = c.b;
    shifted.Move({-7, 3});
    const TMHPolygonList s = Prepared({shifted});
    EXPECT_EQ(IsPartPartInValid(a, s, {7, -3}), c.invalid) << c.name << " (moved)";
    EXPECT_EQ(IsPartPartInValid(s, a, {-7, 3}), c.invalid) << c.name << " (moved, swapped)";
  }
}

TEST(EngineOffsets, OuterGrowsHolesShrinkTheMaterial) {
  const TLABHPolygon p = LabPoly({Box(0, 0, 100, 100), Box(40, 40, 60, 60)});
  auto r = OffsetLABHPolygon(p, -0.0015, 0.01, kPi / 3, 2);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->Count(), 2u);
  EXPECT_TRUE(r->Outer().BoundBox().IsEqualRel(TRect2D(0.0015, 0.0015, 99.9985, 99.9985), 1e-7));
  EXPECT_TRUE((*r)[1].BoundBox().IsEqualRel(TRect2D(39.9985, 39.9985, 60.0015, 60.0015), 1e-7));
  EXPECT_LT(r->Area(), p.Area());

  // A hole that vanishes is left out.
  auto g = OffsetLABHPolygon(LabPoly({Box(0, 0, 100, 100), Box(40, 40, 50, 50)}), 6.0, 0.01, kPi / 3, 2);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->Count(), 1u);
  EXPECT_TRUE(OffsetLABHPolygon(TLABHPolygon(), 1.0, 0.01, kPi / 3, 2).value().Empty());
}

TEST(EngineOffsets, VanishedOuterRingIsNone) {
  // A shrink that swallows the outer ring, with and without holes (the holes alone are no part).
  EXPECT_FALSE(OffsetLABHPolygon(LabPoly({Box(0, 0, 1, 1)}), -1.0, 0.01, kPi / 3, 2).has_value());
  EXPECT_FALSE(OffsetLABHPolygon(LabPoly({Box(0, 0, 1, 1), Box(0.4, 0.4, 0.6, 0.6)}), -1.0, 0.01, kPi / 3, 2).has_value());
  // Distance 0 on a sliver below the size setting: the outer ring vanishes as well.
  EXPECT_FALSE(OffsetLABHPolygon(LabPoly({Box(0, 0, 0.005, 0.005)}), 0.0, 0.01, kPi / 3, 2).has_value());

  TLABHPolygonList list;
  list.Add(LabPoly({Box(0, 0, 10, 10)}));
  list.Add(LabPoly({Box(20, 0, 21, 1)}));
  auto both = OffsetLABHPolygonList(list, -0.2, 0.01, kPi / 3, 2);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->Count(), 2u);
  EXPECT_FALSE(OffsetLABHPolygonList(list, -1.0, 0.01, kPi / 3, 2).has_value());
  EXPECT_EQ(OffsetLABHPolygonList(TLABHPolygonList(), -1.0, 0.01, kPi / 3, 2).value().Count(), 0u);
}

TEST(EngineOffsets, SplitOuterRingPutsTheLargestFirst) {
  // Two squares joined by a neck 0.2 wide; shrinking by 0.2 cuts the neck.
  auto dumbbell = [](bool bigLeft) {
    const double s = bigLeft ? 20.0 : 10.0, t = bigLeft ? 10.0 : 20.0;
    TVPolyline2D ring({{0, 0}, {s, 0}, {s, 4.9}, {s + 5, 4.9}, {s + 5, 0}, {s + 5 + t, 0}, {s + 5 + t, t},
                       {s + 5, t}, {s + 5, 5.1}, {s, 5.1}, {s, s}, {0, s}, {0, 0}});
    return LabPoly({ring});
  };
  for (bool bigLeft : {true, false}) {
    auto r = OffsetLABHPolygon(dumbbell(bigLeft), -0.2, 0.01, kPi / 3, 2);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->Count(), 2u) << bigLeft;
    EXPECT_NEAR(std::fabs(r->Outer().Area()), 19.6 * 19.6, 0.05) << bigLeft;
    EXPECT_NEAR(std::fabs((*r)[1].Area()), 9.6 * 9.6, 0.05) << bigLeft;
  }
}
