// Input parts: construction from host parts (tolerances, holes, circular holes, mirror and turn,
// refusals), the engine-part face, counts with mirror parts, master and slave merging, temporary
// parts and parallel construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/GeometricPack.h"
#include "jobmodel/JobTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// A 40 × 40 square whose ring has exactly `count` points (the closing point included): the four
// corners and further points spread along the sides.
TVPolyline2D DenseSquare(std::size_t count) {
  const TPoint2D corners[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  const std::size_t inner = count - 1;  // distinct points
  TVPolyline2D ring;
  for (std::size_t side = 0; side < 4; ++side) {
    // The remainder goes to the first sides: for a count of 51 the 50 distinct points split into
    // 13, 13, 12 and 12, so the total also comes out right when four does not divide it.
    const std::size_t k = inner / 4 + (side < inner % 4 ? 1 : 0);
    const TPoint2D a = corners[side], b = corners[(side + 1) % 4];
    // Each side stops short of its end corner, because the next side adds that corner as its own
    // point m = 0; including it here would double the point and raise the count.
    for (std::size_t m = 0; m < k; ++m) ring.Add(a + (b - a) * (static_cast<double>(m) / static_cast<double>(k)));
  }
  // After the fourth side the first corner is repeated to close the ring; this is the one point
  // taken off in inner.
  ring.Add(ring.First());
  return ring;
}

TVHPolygonList One(TVHPolygon polygon) {
  TVHPolygonList list;
  list.Add(std::move(polygon));
  return list;
}

std::shared_ptr<THostPart> Host(TJobFixture& f, const TVHPolygonList& shape, std::int32_t amount = 1,
                                TNsPartParam param = TNsPartParam()) {
  return std::make_shared<THostPart>(f.Engine, shape, amount, param);
}

// The part gets a plain pointer to f.Doc, so the fixture is declared before the parts in each test
// and is destroyed after them.
std::unique_ptr<TNestPart> MakePart(TJobFixture& f, std::shared_ptr<INestPart> host, bool mirror = false,
                                    double radian = 0.0, bool simplifyInner = false, bool continueNested = false) {
  return std::make_unique<TNestPart>(&f.Doc, std::move(host), mirror, radian, simplifyInner, continueNested);
}

// checkSafeGap matters once coedgeAll is set: with both true the tolerance is not halved, so tests
// that want the halved value pass false.
TNsParam Params(double partGap, bool coedgeAll = false, bool checkSafeGap = true) {
  TNsParam p;
  p.PartGapDist = partGap;
  p.CoedgeAll = coedgeAll;
  p.CheckSafeGap = checkSafeGap;
  return p;
}

}  // namespace

TEST(NestPart, OuterToleranceTable) {
  const TNsParam plain = Params(1.0);
  struct TCase {
    std::size_t n;
    double t;
  };
  // Apart from 50, the cases sit on both sides of a step in the point count: 100 and 101, 120 and
  // 121, 170 and 171, 220 and 221. The kinds and the spacing stay at 1 and 1.0 to keep the
  // large-job rule out.
  for (const TCase c : {TCase{50, 0.025}, TCase{100, 0.025}, TCase{101, 0.035}, TCase{120, 0.035}, TCase{121, 0.04},
                        TCase{170, 0.04}, TCase{171, 0.045}, TCase{220, 0.045}, TCase{221, 0.05}}) {
    EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(c.n, false, plain, 1, 1.0), c.t) << c.n;
  }
  // Circular parts only when the job spacing exceeds 0.2.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, true, Params(0.2), 1, 1.0), 0.05);
  // The spacing inside the parameters opens the circular rule: 0.2 still gives the general 0.05,
  // 0.21 gives 0.0601.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, true, Params(0.21), 1, 1.0), 0.0601);
  // With 501 points the last argument counts as well: 1.0 raises the tolerance to 0.065, while
  // 0.99 falls back to 0.0601.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(501, true, Params(0.21), 1, 1.0), 0.065);
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(501, true, Params(0.21), 1, 0.99), 0.0601);
  // The halving starts from 0.0601 and not from 0.065, although the point count and the spacing
  // are those of the 0.065 case.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(501, true, Params(0.21, true, false), 1, 1.0), 0.0601 / 2);
  // Large jobs with a spacing of at least 3: the Min terms are negative below 200 kinds.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 50, 3.0), 0.05);
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 100, 3.0), 0.05);
  // 150 kinds are the last before the next step: the base doubles to 0.1 without a Min term, while
  // 151 kinds use the factor 2.1.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 150, 3.0), 0.1);
  // 49 is 200 − 151, so the term takes 0.0098 off 0.105 and leaves 0.0952.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 151, 3.0), 0.05 * 2.1 - 49.0 / 50.0 * 0.01);
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 151, 2.99), 0.05);
  // At spacing 4.0 the divisor is 80 instead of 50. 120 kinds are 80 short of 200, giving 0.1 −
  // 0.01 = 0.09; 60 kinds are 140 short, giving 0.05 − 0.0175 = 0.0325.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 120, 4.0), 0.1 - 80.0 / 80.0 * 0.01);
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 60, 4.0), 0.05 - 140.0 / 80.0 * 0.01);
  // Above 200 kinds the terms add instead of subtracting: 0.105 + 0.05 + 0.02 = 0.175.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, plain, 500, 4.0), 0.05 * 2.1 + 0.05 + 0.02);
  // Common edges for all parts halve it and switch the large-job rule off.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, Params(1.0, true, false), 500, 4.0), 0.025);
  // With the safe-gap check on, the halving is gone but the large-job rule stays off: 500 kinds at
  // spacing 4.0 give the plain 0.05, not 0.175.
  EXPECT_DOUBLE_EQ(TNestPart::OuterSimplifyTolerance(221, false, Params(1.0, true, true), 500, 4.0), 0.05);
}

TEST(NestPart, CircularParts) {
  TLABHPolygonList circle;
  circle.Add(TLABHPolygon(TLABPolyline::Circle(TPoint2D(0, 0), 10)));
  const TVPolyline2D fine = CircleRing(0, 0, 10, 360);
  const TVPolyline2D square = RectRing(0, 0, 10, 10);
  EXPECT_TRUE(TNestPart::IsCircularPart(circle, square));  // the line-arc circle alone decides
  // This list is built from the straight-edged ring, and the two checks below differ only in the
  // polyline argument, so here the polyline decides.
  TLABHPolygonList lines(One(TVHPolygon(fine)), true);
  EXPECT_TRUE(TNestPart::IsCircularPart(lines, fine));
  EXPECT_FALSE(TNestPart::IsCircularPart(lines, square));
  EXPECT_FALSE(TNestPart::IsCircularPart(TLABHPolygonList(), fine));  // empty: not circular
  TLABHPolygonList two = circle;
  two.Add(TLABHPolygon(TLABPolyline::Circle(TPoint2D(50, 0), 10)));
  EXPECT_FALSE(TNestPart::IsCircularPart(two, square));
  // One element only (a full-circle arc of a list of two polygons) is not enough for the polyline test.
  EXPECT_FALSE(TNestPart::IsCircularPart(two, fine));
}

TEST(NestPart, OuterLoopSimplification) {
  TJobFixture f;
  struct TCase {
    std::size_t points;
    std::size_t expected;
  };
  // The expected counts follow from the tolerance table: 100 points give 0.025, which leaves the
  // ring alone; 101 give 0.035, and the points along the sides go, so that four corners and the
  // closing point remain, 5 in all.
  for (const TCase c : {TCase{100, 100}, TCase{101, 5}, TCase{221, 5}, TCase{51, 51}}) {
    auto part = MakePart(f, Host(f, One(TVHPolygon(DenseSquare(c.points)))));
    EXPECT_EQ((*part->GetPolygons())[0].Outer().Count(), c.expected) << c.points;
    // Dropping points on straight sides must not change the shape, so the area 40 × 40 = 1600 and
    // the fill ratio 1 hold for simplified and untouched rings alike.
    EXPECT_NEAR(part->GetHullArea(), 1600.0, 1e-9);
    EXPECT_NEAR(part->GetFillRatio(), 1.0, 1e-12);
    // A square repeats after a quarter turn, hence 90; the 30 × 10 rectangle further down gives
    // 180.
    EXPECT_EQ(part->UnitAngle(), 90.0);
  }
  // Common edges for all parts halve 0.05 to 0.025: the loop stays as it is.
  TJobFixture coedge(Params(1.0, true, false));
  auto part = MakePart(coedge, Host(coedge, One(TVHPolygon(DenseSquare(221)))));
  EXPECT_EQ((*part->GetPolygons())[0].Outer().Count(), 221u);
}

TEST(NestPart, SimplifiedCurvedOutlineStillHoldsTheGivenOne) {
  // A circle of radius 60 in 400 points: fewer points, and no edge cuts into the circle (the
  // simplified chords are grown back out), so neighbours keep the full spacing; as simplified
  // alone its chords cut about 0.06 into it.
  TJobFixture f;
  TVPolyline2D circle;
  for (int i = 0; i < 400; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 400.0;
    circle.Add(TPoint2D(60.0 * std::cos(a), 60.0 * std::sin(a)));
  }
  circle.Add(circle.First());
  auto part = MakePart(f, Host(f, One(TVHPolygon(circle))));
  const TVPolyline2D& outer = (*part->GetPolygons())[0].Outer();
  EXPECT_LT(outer.Count(), 400u);
  double nearest = 1e300, farthest = 0.0;
  // The ring is closed, so stopping one short of the end still visits every edge, the last one
  // through the closing point.
  for (std::size_t k = 0; k + 1 < outer.Count(); ++k) {
    const TPoint2D a = outer[k], b = outer[k + 1];
    const TPoint2D d = b - a;
    // u is the foot of the perpendicular from the origin onto the edge, as a fraction of its
    // length, clamped to the two ends. A chord comes closest to the centre between its ends, so
    // checking the vertices alone would miss a cut. The edge must not have zero length.
    const double u = std::clamp(-(a.x * d.x + a.y * d.y) / (d.x * d.x + d.y * d.y), 0.0, 1.0);
    nearest = std::min(nearest, std::hypot(a.x + u * d.x, a.y + u * d.y));
    farthest = std::max(farthest, std::hypot(a.x, a.y));
  }
  // The measure is the true circle and not the given 400-gon, whose own edges already dip about 60
  // · (1 − cos(π / 400)) ≈ 0.0019 below the radius.
  EXPECT_GE(nearest, 60.0 - 1e-4);  // within the integer grid of the offset
  EXPECT_LE(farthest, 60.2);
}

TEST(NestPart, DroppedHolesAreKeptInTheInitialOutline) {
  TJobFixture f;
  TVHPolygon small(RectRing(0, 0, 100, 100));
  small.Add(RectRing(10, 10, 12, 12));  // box area 4: the engine drops it
  auto part = MakePart(f, Host(f, One(small)));
  EXPECT_EQ((*part->GetPolygons())[0].Count(), 1u);
  ASSERT_EQ(part->GetInitPolygons()->Count(), 1u);
  EXPECT_EQ((*part->GetInitPolygons())[0].Count(), 2u);
  // The area still subtracts the dropped hole, 10000 − 4, while the hull area leaves holes out of
  // account.
  EXPECT_NEAR(part->GetArea(), 9996.0, 1e-9);
  EXPECT_NEAR(part->GetHullArea(), 10000.0, 1e-9);
  EXPECT_EQ(part->GetMaxHole(), 4.0);  // counted before the engine's clean-up

  TVHPolygon kept(RectRing(0, 0, 100, 100));
  kept.Add(RectRing(10, 10, 20, 20));
  auto other = MakePart(f, Host(f, One(kept)));
  // The 10 × 10 hole survives the clean-up, so no initial outline is stored and the area is 10000
  // − 100.
  EXPECT_TRUE(other->GetInitPolygons()->Empty());
  EXPECT_NEAR(other->GetArea(), 9900.0, 1e-9);
  EXPECT_EQ(other->GetMaxHole(), 100.0);

  auto noHoles = MakePart(f, Host(f, RectList(0, 0, 10, 10)));
  EXPECT_EQ(noHoles->GetMaxHole(), 0.0);
}

TEST(NestPart, MinimumHullAreaDropsSmallHoles) {
  TJobFixture f;
  TVHPolygon polygon(RectRing(0, 0, 100, 100));
  polygon.Add(RectRing(10, 10, 16, 16));  // 36
  polygon.Add(RectRing(50, 50, 57, 57));  // 49
  // The limit is a static shared by all parts of the process, so its value is saved here and put
  // back after the loop; otherwise later tests would lose small holes too.
  const double saved = TNestPart::FMinimumHullArea.load();
  for (const double minimum : {0.0, 36.0, 37.0, 50.0}) {
    TNestPart::FMinimumHullArea.store(minimum);
    auto part = MakePart(f, Host(f, One(polygon)));
    const std::size_t rings = (*part->GetPolygons())[0].Count();
    // A hole whose area equals the limit stays: 36 keeps both holes (3 rings with the outer one),
    // 37 drops the hole of 36 (2 rings), and 50 drops both (1 ring).
    EXPECT_EQ(rings, minimum <= 36.0 ? 3u : (minimum <= 49.0 ? 2u : 1u)) << minimum;
    // Unlike holes dropped by the engine, those dropped by this limit leave no initial outline
    // behind.
    EXPECT_TRUE(part->GetInitPolygons()->Empty());
  }
  TNestPart::FMinimumHullArea.store(saved);
}

TEST(NestPart, DenseCircularHolesOfLargeAmounts) {
  TJobFixture f;
  TVHPolygon polygon(RectRing(0, 0, 200, 200));
  polygon.Add(CircleRing(100, 100, 20, 360, true));
  TLABHPolygon lab(TLABPolyline(RectRing(0, 0, 200, 200)));
  lab.Add(TLABPolyline::Circle(TPoint2D(100, 100), 20, false));
  TLABHPolygonList labs;
  labs.Add(lab);
  // The line-arc outlines are handed over explicitly, so the hole exists both as a dense ring and
  // as a real circle.
  auto host = [&](std::int32_t amount) { return std::make_shared<THostPart>(f.Engine, One(polygon), labs, amount); };
  struct TCase {
    std::int32_t amount;
    bool simplifyInner, continueNested, simplified;
  };
  // Both simplified cases need simplifyInner. It takes effect above an amount of 100 or, together
  // with continueNested, already at an amount of 1; continueNested alone does nothing, even at
  // 500.
  for (const TCase c : {TCase{101, true, false, true}, TCase{100, true, false, false}, TCase{1, true, true, true},
                        TCase{500, false, true, false}}) {
    auto part = MakePart(f, host(c.amount), false, 0.0, c.simplifyInner, c.continueNested);
    const std::size_t points = (*part->GetPolygons())[0][1].Count();
    if (c.simplified) {
      EXPECT_LT(points, 100u) << c.amount;
      EXPECT_GT(points, 10u);
    } else {
      EXPECT_EQ(points, 361u) << c.amount;
    }
  }
}

TEST(NestPart, LoopsSortedAndOriented) {
  TJobFixture f;
  TVHPolygon polygon(RectRing(0, 0, 100, 100));
  // The outer loop is turned the wrong way and the smaller hole is added first, so construction
  // has to put both the direction and the order right.
  polygon[0].SetIsClockwise(true);
  polygon.Add(RectRing(10, 10, 16, 16));
  polygon.Add(RectRing(50, 50, 70, 70));
  auto part = MakePart(f, Host(f, One(polygon)));
  const TVHPolygon& p = (*part->GetPolygons())[0];
  ASSERT_EQ(p.Count(), 3u);
  // Holes come back largest first, 400 before 36; fabs removes the sign that a loop's direction
  // can give its area.
  EXPECT_NEAR(std::fabs(p[1].Area()), 400.0, 1e-9);
  EXPECT_NEAR(std::fabs(p[2].Area()), 36.0, 1e-9);
  EXPECT_FALSE(p.Outer().IsClockwise());
  EXPECT_TRUE(p[1].IsClockwise());
  EXPECT_EQ(part->GetMaxHole(), 400.0);
}

TEST(NestPart, MirrorAndTurnMatchThePointMirror) {
  TJobFixture f;
  const TVHPolygonList l = One(TVHPolygon(TVPolyline2D({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}, {0, 0}})));
  auto hostPart = Host(f, l);
  const double turn = Pi / 2;
  auto part = MakePart(f, hostPart, true, turn);
  // Mirror first, then turn, as the part does. The two steps do not commute: swapped, they would
  // amount to mirroring and then turning by −π/2.
  TVHPolygonList expected = l;
  expected.MirrorX();
  expected.Rotate(turn);
  EXPECT_EQ(*part->GetPolygons(), expected);
  TLABHPolygonList expectedLAB(l, true);
  expectedLAB.MirrorX();
  expectedLAB.Rotate(turn);
  ASSERT_NE(part->GetOriShape(), nullptr);
  EXPECT_EQ(*part->GetOriShape(), expectedLAB);

  // A copy placed at (r, t) on the unmirrored outline lands, mirrored, where the mirrored outline
  // placed at (−r, YMirror(t)) lands.
  const double r = 0.7;
  const TPoint2D t(3, -8);
  TVHPolygonList placed = l;
  placed.Rotate(r);
  placed.Move(t);
  placed.MirrorX();
  TVHPolygonList mirrored = l;
  mirrored.MirrorX();
  // Mirroring reverses the sense of a turn, so the angle changes its sign, and the shift has to be
  // mirrored along with the outline.
  mirrored.Rotate(-r);
  mirrored.Move(TPoint2DUtils::YMirror(t));
  // Comparing by index works because both outlines went through one MirrorX and so keep matching
  // point orders; the two routes round differently, hence the tolerance.
  for (std::size_t i = 0; i < placed[0].Outer().Count(); ++i) {
    EXPECT_NEAR(placed[0].Outer()[i].x, mirrored[0].Outer()[i].x, 1e-9);
    EXPECT_NEAR(placed[0].Outer()[i].y, mirrored[0].Outer()[i].y, 1e-9);
  }
}

TEST(NestPart, ParametersAndEngineFace) {
  TNsPartParam param;
  param.GapDist = 2.5;
  param.Priority = 7;
  param.NestPriority = 4;
  param.DisableCoedge = true;
  param.MaxRotationCount = 5;
  param.NotFreeRotate = true;
  param.NoInnerNest = true;
  param.MirrorNest = true;
  {
    TJobFixture f;  // priorities off: the nest priority stays 1
    auto hostPart = Host(f, RectList(0, 0, 30, 10), 6, param);
    auto source = Host(f, RectList(0, 0, 30, 10));
    // The part reports this override as its source, not the host part it was built from.
    hostPart->FSourceOverride = source;
    auto part = MakePart(f, hostPart);
    EXPECT_EQ(part->GetNestPriority(), 1);
    EXPECT_EQ(part->Priority(), 7);
    EXPECT_DOUBLE_EQ(part->GetGapDist(), 2.5);
    EXPECT_TRUE(part->DisableCommon());
    EXPECT_FALSE(part->CanCoEdge());
    EXPECT_EQ(part->RotCount(), 5);
    EXPECT_TRUE(part->IsLock());
    EXPECT_TRUE(part->GetHoleBanned());
    EXPECT_FALSE(part->GetMirrorNest());  // no twin yet
    EXPECT_EQ(part->Source(), source);
    EXPECT_EQ(part->GetAmount(), 6);
    EXPECT_EQ(part->GetTotal(), 6);
    EXPECT_EQ(part->InitTotal(), 6);
    EXPECT_EQ(part->Master().Part, nullptr);
    EXPECT_EQ(part->Master().Angle, -1.0);
    EXPECT_EQ(part->RecommendAngle().BetterAngle, -1);
    EXPECT_EQ(part->RegularGeom(), nullptr);
    EXPECT_EQ(part->UnitAngle(), 180.0);

    // The engine-part face.
    EXPECT_EQ(part->GetName(), "(未命名)");
    EXPECT_EQ(part->StateCount(), 0);
    EXPECT_EQ(part->GetShape(), part->GetPolygons());
    std::shared_ptr<IENestPart> face = Supports<IENestPart>(part.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetID(), part->GetId());
    TNestGeometricPack* pack = part->GetGeometricInfo();
    ASSERT_EQ(pack->Count(), 1);
    // The pack's only member is the part itself, at turn 0 and without a shift, and it must be the
    // same object that Supports returns.
    EXPECT_EQ(pack->GetNestPart(0).get(), face.get());
    EXPECT_EQ(pack->GetRadian(0), 0.0);
    EXPECT_EQ(pack->GetTrans(0), TPoint2D());
    // The engine sees the part's own outlines.
    const TRect2D box = pack->BoundBox(Pi / 2);
    // A quarter turn swaps the sides of the 30 × 10 outline.
    EXPECT_NEAR(box.Width(), 10.0, 1e-6);
    EXPECT_NEAR(box.Height(), 30.0, 1e-6);
    face.reset();
  }
  TNsParam withPriorities;
  // Setting the job's NestPriority to 0 lets the part's own value 4 through; with the default
  // parameters above it was ignored.
  withPriorities.NestPriority = 0;
  TJobFixture f(withPriorities);
  auto part = MakePart(f, Host(f, RectList(0, 0, 30, 10), 1, param));
  EXPECT_EQ(part->GetNestPriority(), 4);
}

TEST(NestPart, RefusesHostPartsWithoutOutline) {
  TJobFixture f;
  // FAIL returns from the lambda only, so a host that is accepted by mistake does not keep the
  // later ones from being tried.
  auto expectRefused = [&](std::shared_ptr<INestPart> host) {
    try {
      MakePart(f, std::move(host));
      FAIL() << "no error";
    } catch (const ENestError& e) {
      EXPECT_STREQ(e.what(), "Error In FUNC[TNestPart.Create]");
    }
  };
  expectRefused(nullptr);
  auto noPack = Host(f, RectList(0, 0, 1, 1));
  noPack->FNoPack = true;
  expectRefused(noPack);
  auto emptyPack = Host(f, RectList(0, 0, 1, 1));
  emptyPack->FUseEmptyPack = true;
  expectRefused(emptyPack);
  // A list without polygons and a polygon without loops are separate cases; both leave the part
  // without an outer loop.
  expectRefused(Host(f, TVHPolygonList()));
  expectRefused(Host(f, One(TVHPolygon())));
}

TEST(NestPart, EmptyLineArcOutlineIsNotCircular) {
  TJobFixture f(Params(0.5));
  // The spacing 0.5 would allow the circular tolerance and the ring is a fine circle, so the empty
  // line-arc list is what keeps the part from counting as circular.
  auto hostPart = std::make_shared<THostPart>(f.Engine, One(TVHPolygon(CircleRing(0, 0, 50, 600))),
                                              TLABHPolygonList(), 1);
  auto part = MakePart(f, hostPart);
  ASSERT_NE(part->GetOriShape(), nullptr);
  EXPECT_TRUE(part->GetOriShape()->Empty());
  EXPECT_FALSE(part->IsOnlyOneShape());
  EXPECT_LT((*part->GetPolygons())[0].Outer().Count(), 600u);
}

TEST(NestPart, MirrorPartSharesTheCounts) {
  TJobFixture f;
  auto hostPart = Host(f, RectList(0, 0, 30, 10), 5);
  auto part = MakePart(f, hostPart);
  auto mirrorOwned = std::make_unique<TNestMirrorPart>(&f.Doc, Host(f, RectList(0, 0, 30, 10), 5), false, 0.0,
                                                       false, false);
  // SetMirror hands the ownership to the source part, so this plain pointer is valid only until
  // the mirror is released further down.
  TNestMirrorPart* mirror = mirrorOwned.get();
  part->SetMirror(std::move(mirrorOwned));
  EXPECT_TRUE(mirror->IsMirror());
  EXPECT_EQ(mirror->ShapePart(), part.get());
  EXPECT_EQ(part->ShapePart(), part.get());
  EXPECT_EQ(mirror->Mirror(), part.get());

  // Trace from 5: −2 through the part gives 3, −1 through the mirror gives 2, and a plain
  // AddAmount(1) on the mirror gives 3. A change made on either side shows on the other, and the
  // total stays 5.
  part->AddAmountWithMirror(-2);
  EXPECT_EQ(mirror->GetAmount(), 3);
  mirror->AddAmountWithMirror(-1);
  EXPECT_EQ(part->GetAmount(), 2);
  mirror->AddAmount(1);
  EXPECT_EQ(part->GetAmount(), 3);
  EXPECT_EQ(mirror->GetTotal(), 5);

  // Below 0: the exact text, logged and raised, the amount unchanged.
  {
    TCerrCapture capture;
    // The cast gives both entries one type, which the braced list needs. Each call would take the
    // amount from 3 to −1.
    for (TNestPart* p : {part.get(), static_cast<TNestPart*>(mirror)}) {
      try {
        p->AddAmountWithMirror(-4);
        FAIL() << "no error";
      } catch (const ENestError& e) {
        EXPECT_STREQ(e.what(), "[Error] TNestPart.AddAmount: 零件数量<0");
      }
      EXPECT_EQ(part->GetAmount(), 3);
    }
    EXPECT_EQ(capture.Lines().size(), 2u);
    EXPECT_TRUE(capture.Contains("[Error] TNestPart.AddAmount: 零件数量<0"));
  }
  // 3 + 2147483647 does not fit a 32-bit integer; the call has to raise instead of wrapping round,
  // and the amount stays as it was.
  EXPECT_THROW(part->AddAmount(2147483647), ENestError);
  EXPECT_EQ(part->GetAmount(), 3);

  part->ResetAmount();
  EXPECT_EQ(part->GetAmount(), 5);
  EXPECT_EQ(mirror->GetAmount(), 5);
  part->AddTotalWithMirror(1);
  EXPECT_EQ(part->GetAmount(), 6);
  EXPECT_EQ(part->GetTotal(), 6);
  // Zero and negative steps are ignored without an error; only the +2 below takes effect, on the
  // total and the amount together.
  part->IncTotal(0);
  part->IncTotal(-3);
  EXPECT_EQ(part->GetTotal(), 6);
  part->IncTotal(2);
  EXPECT_EQ(part->GetTotal(), 8);
  EXPECT_EQ(part->GetAmount(), 8);
  EXPECT_EQ(part->Used(), 0);

  part->SetMirror(nullptr);  // destroys the mirror part, never the source
  EXPECT_EQ(part->Mirror(), nullptr);
  EXPECT_EQ(part->GetAmount(), 8);
}

TEST(NestPart, MirrorPartDiesWithItsSourceOnly) {
  TJobFixture f;
  auto part = MakePart(f, Host(f, RectList(0, 0, 3, 1)));
  part->SetMirror(std::make_unique<TNestMirrorPart>(&f.Doc, Host(f, RectList(0, 0, 3, 1)), false, 0.0, false,
                                                    false));
  part.reset();  // under AddressSanitizer: the mirror is freed once, the source never by the mirror
  SUCCEED();
}

TEST(NestPart, MastersAndSlaves) {
  TJobFixture f;
  auto master = MakePart(f, Host(f, RectList(0, 0, 30, 10), 4));
  auto slave1 = MakePart(f, Host(f, RectList(0, 0, 30, 10), 3));
  auto slave2 = MakePart(f, Host(f, RectList(0, 0, 30, 10), 2));
  auto slave3 = MakePart(f, Host(f, RectList(0, 0, 30, 10), 1));
  auto other = MakePart(f, Host(f, RectList(0, 0, 30, 10), 1));

  TMasterInfo info = TMasterInfo::Default();
  slave1->SetMasterInfo(info);  // nil master: nothing
  EXPECT_EQ(slave1->GetTotal(), 3);
  EXPECT_FALSE(slave1->IsSlave());

  info.Part = master.get();
  info.Angle = 0.0;
  // The slave hands its pieces over: the master goes from 4 to 7, the slave to 0. InitTotal still
  // tells what the slave brought, and GetMasterAmount what the master had on its own.
  slave1->SetMasterInfo(info);
  EXPECT_TRUE(slave1->IsSlave());
  EXPECT_EQ(slave1->GetTotal(), 0);
  EXPECT_EQ(slave1->GetAmount(), 0);
  EXPECT_EQ(slave1->InitTotal(), 3);
  EXPECT_EQ(master->GetTotal(), 7);
  EXPECT_EQ(master->GetAmount(), 7);
  EXPECT_TRUE(master->IsMaster());
  EXPECT_EQ(master->GetMasterAmount(), 4);
  EXPECT_TRUE(master->GetIsAllSlave00());

  // A master already set: nothing changes.
  TMasterInfo second = info;
  second.Part = other.get();
  slave1->SetMasterInfo(second);
  EXPECT_EQ(slave1->Master().Part, master.get());
  // The refused call must not move any pieces either, so other keeps its 1.
  EXPECT_EQ(other->GetTotal(), 1);

  TMasterInfo turned = info;
  turned.Angle = 90.0;
  slave2->SetMasterInfo(turned);
  EXPECT_FALSE(master->GetIsAllSlave00());
  TMasterInfo moved = info;
  moved.Trans = TPoint2D(0, 0);
  slave3->SetMasterInfo(moved);
  EXPECT_FALSE(master->GetIsAllSlave00());  // false for good
  // 4 + 3 + 2 + 1: each accepted slave has added its own pieces.
  EXPECT_EQ(master->GetTotal(), 10);

  TMasterInfo shifted = info;
  // A shift of 2e-6 already counts as a real offset, even at angle 0. This needs a new master,
  // since the flag of the first one is false by now.
  shifted.Trans = TPoint2D(0, 2e-6);
  auto fresh = MakePart(f, Host(f, RectList(0, 0, 30, 10), 1));
  auto slave4 = MakePart(f, Host(f, RectList(0, 0, 30, 10), 1));
  shifted.Part = fresh.get();
  slave4->SetMasterInfo(shifted);
  EXPECT_FALSE(fresh->GetIsAllSlave00());

  slave1->SetNewMasterPart(other.get());
  EXPECT_EQ(slave1->Master().Part, other.get());
  other->SetNewMasterPart(master.get());  // no master: nothing
  EXPECT_EQ(other->Master().Part, nullptr);
}

TEST(NestPart, TemporaryPart) {
  TJobFixture f;
  TVHPolygon polygon(RectRing(0, 0, 50, 40));
  polygon[0].SetIsClockwise(true);
  polygon.Add(RectRing(5, 5, 10, 10));
  polygon.Add(RectRing(20, 20, 40, 30));
  // The part is built straight from a polygon without a host, so amount and spacing come as
  // arguments, there is no source, and common edges are off. The loops are still oriented and the
  // holes sorted, as in a normal part.
  auto part = TNestPart::CreateTemp(&f.Doc, polygon, 4, 1.5);
  const TVHPolygon& p = (*part->GetPolygons())[0];
  EXPECT_FALSE(p.Outer().IsClockwise());
  EXPECT_NEAR(std::fabs(p[1].Area()), 200.0, 1e-9);
  EXPECT_EQ(part->GetAmount(), 4);
  EXPECT_EQ(part->GetTotal(), 4);
  EXPECT_EQ(part->InitTotal(), 4);
  EXPECT_TRUE(part->DisableCommon());
  EXPECT_EQ(part->RotCount(), 3);
  EXPECT_FALSE(part->IsLock());
  EXPECT_DOUBLE_EQ(part->GetGapDist(), 1.5);
  EXPECT_EQ(part->Source(), nullptr);
  EXPECT_NEAR(part->GetHullArea(), 2000.0, 1e-9);
  EXPECT_NEAR(part->GetFillRatio(), 1.0, 1e-12);
  EXPECT_EQ(part->UnitAngle(), 180.0);
  EXPECT_NEAR(part->GetArea(), 2000.0 - 25.0 - 200.0, 1e-9);
  ASSERT_NE(part->GetOriShape(), nullptr);
  EXPECT_TRUE(part->GetOriShape()->Empty());
  EXPECT_EQ(part->GetGeometricInfo()->Count(), 1);
}

TEST(NestPart, PartsAreBuiltOnSeveralThreadsAtOnce) {
  TJobFixture f;
  // With 301 points the outer loop gets simplified, so that step runs in parallel as well.
  TVHPolygon polygon(DenseSquare(301));
  polygon.Add(RectRing(10, 10, 20, 20));
  auto hostPart = Host(f, One(polygon), 3);
  auto reference = MakePart(f, hostPart);
  const TVHPolygonList expected = *reference->GetPolygons();
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads build ten parts each from one host part and one document. The locals are
    // captured by reference, which holds because the threads are joined before the test returns; a
    // mismatch is counted in the atomic and checked after the join.
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto part = MakePart(f, hostPart);
        if (!(*part->GetPolygons() == expected) || part->UnitAngle() != reference->UnitAngle()) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}
