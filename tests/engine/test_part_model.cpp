/*
 * Checks TBasePart, which copies its outlines from a host part and derives turned and offset forms
 * from them. A renewal reads the host again: either it succeeds and refreshes the angle parts in
 * place, or it raises and changes nothing. Derived lists are handed out through shared pointers,
 * so comparing pointers shows whether a cached list was reused, while comparing the pointed-to
 * lists shows equal geometry. Angles are whole numbers in 1/10000 of a degree, so 900000 is a
 * quarter turn and 3600000 a full one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/EngineUtils.h"
#include "engine/PartModel.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Gives the message of the ENestError raised by the call, or an empty string when it returns
// normally. Exceptions of other types pass through and fail the test.
std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// Ring 0 of the polygon is the outer square and the holes follow in the given order, so hole i is
// found at index i + 1.
TVHPolygonList SquareWithHoles(double size, const std::vector<TRect2D>& holes) {
  TVHPolygon polygon(RectRing(0, 0, size, size));
  for (const TRect2D& h : holes) polygon.Add(RectRing(h.xmin, h.ymin, h.xmax, h.ymax));
  TVHPolygonList list;
  list.Add(std::move(polygon));
  return list;
}

// Joins neighbouring points only, so n points give n - 1 lines and the chain stays open unless the
// last point repeats the first. Writing the test as i + 1 < size keeps an empty list from wrapping
// the unsigned count.
TLABPolyline Chain(std::initializer_list<TPoint2D> points) {
  TLABPolyline chain;
  const std::vector<TPoint2D> p(points);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) chain.AddLine(p[i], p[i + 1]);
  return chain;
}

}  // namespace

TEST(PartModel, RenewalRejectsBadOutlinesAndLeavesTheModelAsItWas) {
  TTestPart host(1, RectShape(0, 0, 10, 10));
  TBasePart part(host, 0, 7, 0.5);
  ASSERT_EQ(part.GetStateCount(), 0);
  // Fills the angle cache before the renewals fail, so that the last check of each case looks at
  // an angle part that already existed.
  part.GetAnglePart(900000);
  const TVHPolygonListPtr before = part.GetOriHPolygons();
  const TLABHPolygonListPtr beforeLAB = part.GetOriLABHPolygons();

  TVHPolygonList open;
  // The first point is not repeated at the end, which is what makes this outline open.
  open.Add(TVHPolygon(TVPolyline2D({{0, 0}, {20, 0}, {20, 20}, {0, 20}})));
  TVHPolygonList two = RectShape(0, 0, 5, 5);
  two.Add(TVHPolygon(RectRing(10, 0, 15, 5)));
  TVHPolygonList flat;
  // Two equal points count as closed, so this case gets past the closedness check and is refused
  // for its data instead.
  flat.Add(TVHPolygon(TVPolyline2D({{0, 0}, {0, 0}})));

  struct TCase {
    const char* name;
    std::function<void(TTestPart&)> set;
    const char* text;
  } cases[] = {
      {"open", [&](TTestPart& p) { p.SetShape(open); }, "[Error] TBasePart.RenewShape: 零件图形不封闭"},
      {"two", [&](TTestPart& p) { p.SetShape(two); }, "[Error] TBasePart.RenewShape: 暂不支持组合图形的零件"},
      {"flat", [&](TTestPart& p) { p.SetShape(flat); }, "[Error] TBasePart.RenewShape: 零件图形数据不合法"},
      {"no polygon", [&](TTestPart& p) { p.SetShape(TVHPolygonList()); },
       "[Error] TBasePart.RenewShape: 零件图形数据不合法"},
      {"no outline", [&](TTestPart& p) { p.SetShape(RectShape(0, 0, 20, 20)); p.FShape.reset(); },
       "[Error] TBasePart.RenewShape: 零件图形为空"},
      {"no line-arc outline", [&](TTestPart& p) { p.SetShape(RectShape(0, 0, 20, 20)); p.FLAB.reset(); },
       "[Error] TBasePart.RenewShape: 零件原图形（混合曲线）为空"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestPart bad(1, RectShape(0, 0, 10, 10));
    c.set(bad);
    TCmdLogCapture log;
    EXPECT_EQ(RaisedText([&] { part.RenewShape(bad, 9, 1.0); }), c.text);
    ASSERT_EQ(log.Lines().size(), 1u);
    // The logged line is a prefix with the method name followed by the full raised text, so the
    // method name appears in it twice.
    EXPECT_EQ(log.Lines()[0], std::string("0 3 TBasePart.RenewShape:") + c.text);
    EXPECT_EQ(part.GetStateCount(), 0);
    // Id 7 and gap 0.5 are the constructor's values; the refused renewal passed 9 and 1.0, which
    // must not stick.
    EXPECT_EQ(part.GetShapeId(), 7);
    EXPECT_DOUBLE_EQ(part.GetGapDist(), 0.5);
    // Pointers are compared here: the part must still hold the very same lists, not rebuilt equal
    // ones.
    EXPECT_EQ(part.GetOriHPolygons(), before);
    EXPECT_EQ(part.GetOriLABHPolygons(), beforeLAB);
    // A quarter turn counter-clockwise about the origin takes the 10 × 10 square from x 0..10 to x
    // -10..0.
    EXPECT_TRUE(part.GetAnglePart(900000)->OriHPolygons()->BoundBox().IsEqualRel(TRect2D(-10, 0, 0, 10)));
  }
  // A new model fails its construction the same way.
  TTestPart openHost(2, open);
  TCmdLogCapture log;
  EXPECT_EQ(RaisedText([&] { TBasePart p(openHost, 1, 1, 0.0); }), "[Error] TBasePart.RenewShape: 零件图形不封闭");
}

TEST(PartModel, OutlinesAfterRenewal) {
  TVHPolygonList cw = RectShape(0, 0, 10, 10);
  cw[0].Outer().Reverse();
  TTestPart host(1, cw);
  TBasePart part(host, 3, 5, 0.25);
  EXPECT_EQ(part.Id(), 1);
  EXPECT_EQ(part.LogId(), 3);
  EXPECT_EQ(part.Name(), "part1");
  // A rectangle counts 5, not 4, which matches a closed ring that repeats its first point at the
  // end.
  EXPECT_EQ(part.GetOriSegCount(), 5);
  const TVHPolygonListPtr poly = part.GetOriHPolygons();
  EXPECT_GT((*poly)[0].Outer().Area(), 0.0);  // turned counter-clockwise
  // The fit gap takes 0.0015 off each side, so 0..10 becomes 0.0015..9.9985.
  const TRect2D fit = part.GetOriHPolygonsWithFitGap()->BoundBox();
  EXPECT_NEAR(fit.xmin, 0.0015, 1e-9);
  EXPECT_NEAR(fit.xmax, 9.9985, 1e-9);
  EXPECT_NEAR(part.GetOriLABHPolygonsWithFitGap()->BoundBox().xmin, 0.0015, 1e-4);

  // A part thinner than twice the fit gap keeps its outline as its fit-gap outline.
  TTestPart thin(2, RectShape(0, 0, 10, 0.002));
  // The height 0.002 is below 2 × 0.0015 = 0.003, so shrinking would leave nothing. The fallback
  // compares by content.
  TBasePart thinPart(thin, 0, 0, 0.0);
  EXPECT_EQ(*thinPart.GetOriHPolygonsWithFitGap(), *thinPart.GetOriHPolygons());
  EXPECT_EQ(*thinPart.GetOriLABHPolygonsWithFitGap(), *thinPart.GetOriLABHPolygons());

  // A host without line-arc rings gets one made from the polygons.
  TTestPart noLAB(3, RectShape(0, 0, 4, 4));
  // An empty line-arc list is accepted and replaced, unlike the null one, which makes a renewal
  // raise.
  noLAB.FLAB = TLABHPolygonList();
  TBasePart noLABPart(noLAB, 0, 0, 0.0);
  ASSERT_EQ(noLABPart.GetOriLABHPolygons()->Count(), 1u);
  EXPECT_TRUE(noLABPart.GetOriLABHPolygons()->IsClosed());
  EXPECT_NEAR(noLABPart.GetOriLABHPolygons()->Area(), 16.0, 1e-9);
}

TEST(PartModel, AnglePartsAreCachedPerWrappedAngleAndRenewedInPlace) {
  TTestPart host(1, RectShape(0, 0, 20, 10));
  TBasePart part(host, 0, 0, 0.0);
  TAnglePart* a0 = part.GetAnglePart(0);
  EXPECT_EQ(part.GetAnglePart(3600000), a0);
  // Angles wrap into one turn before the lookup: -3600000 becomes 0, and 4500000 - 3600000 gives
  // 900000.
  EXPECT_EQ(part.GetAnglePart(-3600000), a0);
  TAnglePart* a90 = part.GetAnglePart(900000);
  EXPECT_EQ(part.GetAnglePart(4500000), a90);
  EXPECT_EQ(a90->Angle(), 900000);
  // The 20 × 10 rectangle turned by 90 degrees covers x -10..0 and y 0..20, which also puts its
  // centre at x = -5.
  const TRect2D box = a90->BoundBox(false);
  EXPECT_NEAR(box.xmin, -10, 1e-9);
  EXPECT_NEAR(box.ymax, 20, 1e-9);
  EXPECT_NEAR(a90->XGravity(), -5, 1e-9);
  EXPECT_NEAR(a0->XGravity(), 10, 1e-9);
  // The distance is directed, from the argument to the object, and wrapped: 90 - 0 is 90 degrees,
  // but 0 - 90 becomes 270.
  EXPECT_EQ(a90->CalcAngleDistance(*a0), 900000);
  EXPECT_EQ(a0->CalcAngleDistance(*a90), 2700000);
  EXPECT_DOUBLE_EQ(a0->CalcRadianDistance(*a90), RadianLocalToStd(2700000));

  // GetAnglePart2 builds a separate object at each call and the caller owns it; it wraps the angle
  // the same way but does not hand out the cached part.
  std::unique_ptr<TAnglePart> u1 = part.GetAnglePart2(900000), u2 = part.GetAnglePart2(4500000);
  EXPECT_NE(u1.get(), u2.get());
  EXPECT_NE(u1.get(), a90);
  EXPECT_EQ(u2->Angle(), 900000);

  // Sets the current gap to 1.0, so that its return to -1.0, the value for no offset, shows that
  // the renewal dropped the offsets.
  a90->GetOffsetHPolygons(1.0);
  EXPECT_DOUBLE_EQ(a90->CurGap(), 1.0);
  const TVHPolygonListPtr oldOutline = a90->OriHPolygons();
  const std::uint64_t generation = a90->Generation();

  host.SetShape(RectShape(0, 0, 30, 10));
  part.RenewShape(host, 4, 0.0);
  EXPECT_EQ(part.GetStateCount(), 1);
  // The address stays the same while the content changes, so a held TAnglePart pointer sees the
  // new shape. Whoever needs one consistent outline must hold the list pointer instead.
  EXPECT_EQ(part.GetAnglePart(900000), a90);
  EXPECT_DOUBLE_EQ(a90->CurGap(), -1.0);
  EXPECT_GT(a90->Generation(), generation);
  EXPECT_NEAR(a90->BoundBox(false).ymax, 30, 1e-9);
  EXPECT_NEAR(a90->BoundBox(true).ymax, 30, 1e-9);  // no offset asked yet: the plain box
  EXPECT_NEAR(oldOutline->BoundBox().ymax, 20, 1e-9);  // a holder keeps what it was given
}

TEST(PartModel, SmallHolesByBoxArea) {
  // The first hole has a box area of 4.99 × 4.99 = 24.9 and goes; the second has exactly 25 and
  // stays.
  const std::vector<TRect2D> holes = {TRect2D(10, 10, 14.99, 14.99), TRect2D(30, 30, 35, 35)};
  TVHPolygonList poly = SquareWithHoles(100, holes);
  TLABHPolygonList lab(poly, true);
  EXPECT_EQ(TBasePart::SimplifyShape(poly), 1);
  EXPECT_EQ(TBasePart::SimplifyLABShape(lab), 1);
  ASSERT_EQ(poly[0].Count(), 2u);
  EXPECT_EQ(poly[0][1].BoundBox(), TRect2D(30, 30, 35, 35));
  ASSERT_EQ(lab[0].Count(), 2u);
  EXPECT_EQ(lab[0][1].BoundBox(), TRect2D(30, 30, 35, 35));

  // Many rings: holes at 1/2000 of the outer area go only beyond 100 rings.
  for (int rings : {150, 100}) {
    SCOPED_TRACE(rings);
    std::vector<TRect2D> many;
    // The outer ring counts as a ring too, so 150 rings mean 149 holes. They sit 16 to a row at a
    // pitch of 60, wider than the 25 × 20 boxes, so none touch.
    for (int i = 0; static_cast<int>(many.size()) < rings - 1; ++i) {
      const double x = 20 + (i % 16) * 60, y = 20 + (i / 16) * 60;
      many.emplace_back(x, y, x + 25, y + 20);  // box area 500 = 1e6 / 2000
    }
    TVHPolygonList p = SquareWithHoles(1000, many);
    TLABHPolygonList l(p, true);
    TBasePart::SimplifyShape(p);
    TBasePart::SimplifyLABShape(l);
    // At 500 the holes are far above the box area of 25, so the share of the outer area decides
    // here. With 150 rings all the holes go, even exactly at the limit; with 100 all stay.
    EXPECT_EQ(static_cast<int>(p[0].Count()), rings > 100 ? 1 : rings);
    EXPECT_EQ(static_cast<int>(l[0].Count()), rings > 100 ? 1 : rings);
  }

  // An open line-arc outline is left alone.
  TLABHPolygonList open;
  TLABHPolygon openPolygon(Chain({{0, 0}, {100, 0}, {100, 100}}));
  // A 1 × 1 hole would be small enough to go if the outline around it were closed.
  openPolygon.Add(TLABPolyline(RectRing(10, 10, 11, 11)));
  open.Add(openPolygon);
  EXPECT_EQ(TBasePart::SimplifyLABShape(open), 0);
}

TEST(PartModel, OpenChainsAreJoinedWhateverTheirDirections) {
  const TLABPolyline a = Chain({{0, 0}, {10, 0}, {10, 10}});
  // Starts 0.005 from the end of the first chain, within the joining distance of 0.01; the other
  // two ends meet exactly at the origin.
  const TLABPolyline b = Chain({{10.005, 10}, {0, 10}, {0, 0}});
  // Bit 0 reverses the first chain and bit 1 the second, so the four masks cover start-to-end,
  // start-to-start and end-to-end meetings.
  for (int mask = 0; mask < 4; ++mask) {
    SCOPED_TRACE(mask);
    TLABPolyline ra = a, rb = b;
    if (mask & 1) ra.Reverse();
    if (mask & 2) rb.Reverse();
    TLABHPolygonList list;
    list.Add(TLABHPolygon(ra));
    TLABHPolygon withHole(rb);
    withHole.Add(TLABPolyline(RectRing(2, 2, 4, 4)));
    list.Add(withHole);
    EXPECT_TRUE(TBasePart::TryConnect(list));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0].Count(), 2u);  // the hole came along
    // Two lines from each chain: the 0.005 gap is closed without adding a fifth one.
    EXPECT_EQ(list[0].Outer().Count(), 4u);
    EXPECT_TRUE(list[0].Outer().IsClosed());
    // The sign depends on which chain was reversed, and the gap shifts the area by up to about
    // 0.025, hence the absolute value and the wide tolerance.
    EXPECT_NEAR(std::fabs(list[0].Outer().Area()), 100.0, 0.1);
  }
  TLABHPolygonList alone;
  alone.Add(TLABHPolygon(a));
  EXPECT_FALSE(TBasePart::TryConnect(alone));

  // A renewal with a chain left open takes the line-arc outline from the polygons.
  TTestPart host(1, RectShape(0, 0, 10, 10));
  host.FLAB = alone;
  TBasePart part(host, 0, 0, 0.0);
  EXPECT_EQ(*part.GetOriLABHPolygons(), TLABHPolygonList(*part.GetOriHPolygons(), true));
  // Two chains meeting within 0.01 make the renewal keep the joined ring.
  TLABHPolygonList chains;
  chains.Add(TLABHPolygon(a));
  chains.Add(TLABHPolygon(b));
  host.FLAB = chains;
  // The line-arc outline is assigned directly instead of through SetShape, so the host's state
  // count is raised by hand.
  ++host.FStateCount;
  part.RenewShape(host, 0, 0.0);
  ASSERT_EQ(part.GetOriLABHPolygons()->Count(), 1u);
  const TLABPolyline& ring = (*part.GetOriLABHPolygons())[0].Outer();
  EXPECT_TRUE(ring.IsClosed());
  EXPECT_EQ(ring.Count(), 4u);
  EXPECT_NE(*part.GetOriLABHPolygons(), TLABHPolygonList(*part.GetOriHPolygons(), true));  // not rebuilt
}

TEST(PartModel, OffsetsAreCachedPerDistance) {
  TTestPart host(1, RectShape(0, 0, 10, 10));
  TBasePart part(host, 0, 0, 0.0);
  const TVHPolygonListPtr o1 = part.GetOffsetHPolygons(1.0);
  // Distances 5e-7 apart count as equal, so the cached list comes back.
  EXPECT_EQ(part.GetOffsetHPolygons(1.0 + 5e-7), o1);
  EXPECT_NEAR(o1->BoundBox().xmin, -1.0, 1e-4);
  const TVHPolygonListPtr o2 = part.GetOffsetHPolygons(2.0);
  EXPECT_NE(o2, o1);
  EXPECT_NEAR(o2->BoundBox().xmin, -2.0, 1e-4);
  EXPECT_NEAR(o1->BoundBox().xmin, -1.0, 1e-4);  // the replaced offset lives on for its holder
  EXPECT_EQ(part.GetOffsetHPolygonsWithFitGap(1.0), part.GetOffsetHPolygonsWithFitGap(1.0));
  // The offset starts from the fit-gap outline: 0.0015 - 1 = -0.9985.
  EXPECT_NEAR(part.GetOffsetHPolygonsWithFitGap(1.0)->BoundBox().xmin, -0.9985, 1e-4);
  EXPECT_NEAR(part.GetOffsetLABHPolygonsWithFitGap(1.0)->BoundBox().xmin, -0.9985, 1e-3);

  // A vanished polygon offset is an empty list; a failed line-arc offset is the un-offset outline.
  const TVHPolygonListPtr gone = part.GetOffsetHPolygons(-6.0);
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->Empty());
  TCmdLogCapture log;
  const TLABHPolygonListPtr failed = part.GetOffsetLABHPolygonsWithFitGap(-6.0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"0 2 TBasePart.GetOffsetLABHPolygonsWithFitGap:补偿异常"});
  EXPECT_EQ(*failed, *part.GetOriLABHPolygonsWithFitGap());
  EXPECT_EQ(part.GetOffsetLABHPolygonsWithFitGap(-6.0), failed);  // kept: no retry, no second warning
  EXPECT_EQ(log.Lines().size(), 1u);

  // Angle-part offsets follow the last spacing asked.
  TAnglePart* ap = part.GetAnglePart(1800000);
  const TVHPolygonListPtr a1 = ap->GetOffsetHPolygons(1.0);
  EXPECT_EQ(ap->GetOffsetHPolygons(1.0), a1);
  const TMHPolygonListPtr m1 = ap->GetOffsetMHPolygonsWithFitGap(1.0);
  EXPECT_EQ(ap->GetOffsetMHPolygonsWithFitGap(1.0), m1);
  EXPECT_EQ(ap->GetOffsetHPolygons(1.0), a1);
  EXPECT_NEAR(ap->BoundBox(true).xmin, -11.0, 1e-4);
  // One gap is shared by all offset forms of an angle part, so asking for any form at 2.0 makes
  // the forms kept for 1.0 obsolete as well.
  ap->GetOffsetMLABPolygonsWithFitGap(2.0);
  EXPECT_DOUBLE_EQ(ap->CurGap(), 2.0);
  EXPECT_NE(ap->GetOffsetHPolygons(2.0), a1);
  EXPECT_NE(ap->GetOffsetMHPolygonsWithFitGap(2.0), m1);
  EXPECT_EQ(ap->GetOriMHPolygonsWithFitGap(), ap->GetOriMHPolygonsWithFitGap());
  EXPECT_EQ(ap->GetOriMLABHPolygonsWithFitGap(), ap->GetOriMLABHPolygonsWithFitGap());
  EXPECT_NEAR(ap->GetOriMHPolygonsWithFitGap()->BoundBox().xmax, -0.0015, 1e-9);

  // Placed prepared forms: turned by the snapped radian, then moved.
  const TMHPolygonList placed = part.GetOriMPolygonsWithFitGap(M_PI / 2, TPoint2D(100, 0));
  // The quarter turn gives x from -10 + 0.0015 = -9.9985, and the move by 100 brings it to
  // 90.0015.
  EXPECT_NEAR(placed.BoundBox().xmin, 90.0015, 1e-6);
  EXPECT_NEAR(part.GetOffsetLABMPolygonsWithFitGap(1.0, 0.0, TPoint2D(0, 50)).BoundBox().ymin, 49.0015, 1e-3);
}

TEST(PartModel, ConcurrentReadersDuringRenewals) {
  TTestPart host(1, RectShape(0, 0, 10, 10));
  auto part = std::make_shared<TBasePart>(host, 0, 0, 0.0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&, t] {
      int i = 0;
      while (!stop.load()) {
        // Neighbouring threads start at different angles but share the four cached angle parts,
        // and the alternating gaps make them replace each other's offsets all the time.
        const std::int32_t angle = ((t + i) % 4) * 900000;
        TAnglePart* ap = part->GetAnglePart(angle);
        const double gap = (i % 2) ? 1.0 : 2.0;
        const TVHPolygonListPtr off = ap->GetOffsetHPolygons(gap);
        const TMLABHPolygonListPtr lab = ap->GetOffsetMLABPolygonsWithFitGap(gap);
        const TMHPolygonListPtr m = ap->GetOriMHPolygonsWithFitGap();
        const TVHPolygonListPtr ori = ap->OriHPolygons();
        // Quarter turns only swap width and height, so the sum is 10 + 10 = 20 or 20 + 10 = 30 at
        // any of the angles. Another value would mean a half-renewed outline. Both calls use the
        // held pointer, so a renewal between them does no harm.
        const double w = ori->BoundBox().Width() + ori->BoundBox().Height();
        if (!off || !lab || !m || !(std::fabs(w - 20) < 1e-6 || std::fabs(w - 30) < 1e-6)) ++bad;
        if (part->GetShapeId() < 0) ++bad;
        ++i;
      }
    });
  }
  // One thread renews while six read. Even rounds set the 20 × 10 shape, odd ones the square, so
  // the outline changes at every renewal.
  for (int k = 0; k < 30; ++k) {
    host.SetShape(k % 2 ? RectShape(0, 0, 10, 10) : RectShape(0, 0, 20, 10));
    part->RenewShape(host, k, 0.0);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(part->GetStateCount(), 30);
}
