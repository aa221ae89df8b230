// The arc pattern of the free-angle nester: its gates and clean-up, the alternating rows with
// their cached set-up, the band fill beside or above a layout and the preparation before the
// centred top-up.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/rtl/Clock.h"
#include "regular/ArbitraryRowsTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// An annulus sector (radii Inner, Outer, Degrees wide), its arcs sampled every 2 degrees.
std::unique_ptr<TNestPart> SectorShape(TNestDocument& doc, double inner, double outer, double degrees,
                                       double gap) {
  TVPolyline2D ring;
  const int steps = static_cast<int>(degrees / 2.0);
  for (int i = 0; i <= steps; ++i) {
    const double a = degrees * Pi / 180.0 * i / steps;
    ring.Add(TPoint2D(outer * std::cos(a), outer * std::sin(a)));
  }
  for (int i = steps; i >= 0; --i) {
    const double a = degrees * Pi / 180.0 * i / steps;
    ring.Add(TPoint2D(inner * std::cos(a), inner * std::sin(a)));
  }
  ring.Add(ring.First());
  return TNestPart::CreateTemp(&doc, TVHPolygon(ring), 1000, gap);
}

// A clock that moves on by 50 ms at every reading, so that the budgeted top-ups end soon.
class TTickClock : public IClock {
 public:
  std::int64_t NowMs() override { return FNow += 50; }
  std::int64_t UnixSeconds() override { return 1798761600 + FNow / 1000; }
  void SleepMs(std::int64_t ms) override { FNow += ms; }

 private:
  std::int64_t FNow = 0;
};

struct TArcState {
  bool IncSelf, ArcNest, Place180, UseArcOpt;
  double Ang;
  std::size_t Arr1, Arr2, Bounds, Groups;
  bool Cache;
};

TArcState StateOf(TProbeArbitrary& n) {
  return {n.FIncSelf,       n.FArcNest,       n.FPlace180,       n.FUseArcOpt,
          n.FAng,           n.FArr1.size(),   n.FArr2.size(),    n.FBoundList->size(),
          static_cast<std::size_t>(n.FGroupList->Count()), n.FNfpCache != nullptr};
}

void ExpectUnchanged(const TArcState& a, const TArcState& b) {
  EXPECT_EQ(a.IncSelf, b.IncSelf);
  EXPECT_EQ(a.ArcNest, b.ArcNest);
  EXPECT_EQ(a.Place180, b.Place180);
  EXPECT_EQ(a.UseArcOpt, b.UseArcOpt);
  EXPECT_EQ(a.Ang, b.Ang);
  EXPECT_EQ(a.Arr1, b.Arr1);
  EXPECT_EQ(a.Arr2, b.Arr2);
  EXPECT_EQ(a.Bounds, b.Bounds);
  EXPECT_EQ(a.Groups, b.Groups);
  EXPECT_EQ(a.Cache, b.Cache);
}

}  // namespace

TEST(ArbitraryArc, ShapesThatDoNotInterlockAreLeftAlone) {
  TJobFixture job;
  auto rect = RectShape(job.Doc, 100, 50);
  TProbeArbitrary n;
  SetupFrame(n, rect.get(), 1000, 500);
  n.FUseArcOpt = true;
  n.FAng = 0.25;
  const TArcState before = StateOf(n);
  // The shortest translation of a rectangle is as long as its short edge.
  EXPECT_EQ(n.Arc_Nest(nullptr, rect.get(), 0.0, nullptr), nullptr);
  ExpectUnchanged(before, StateOf(n));
}

TEST(ArbitraryArc, SineOfTheTranslationAgainstTheShortEdge) {
  struct TCase {
    double Sine;
    bool Runs, UseArcOpt;
  };
  TTickClock clock;
  TClockGuard guard(&clock);
  for (const TCase& c : {TCase{0.3451, false, false}, TCase{0.3449, true, false}, TCase{0.001, true, true}}) {
    TJobFixture job;
    const double gap = 2.0;
    job.Engine.SetPartOffset(gap);
    auto sector = SectorShape(job.Doc, 15, 20, 60, gap);
    TProbeArbitrary n;
    SetupFrame(n, sector.get(), 160, 120, gap);
    // The shortest translation turned off the short edge by the case's angle, half the width long.
    const TPoint2D u = sector->MabbEdgeVec(true).Normal();
    n.FMinTrans = 0.5 * n.FWide;
    n.FMinTransVec = u.Rotated(std::asin(c.Sine)) * n.FMinTrans;
    n.FUseArcOpt = false;
    const TArcState before = StateOf(n);
    std::unique_ptr<TNestPartBlock> block = n.Arc_Nest(nullptr, sector.get(), gap, nullptr);
    if (!c.Runs) {
      EXPECT_EQ(block, nullptr) << c.Sine;
      ExpectUnchanged(before, StateOf(n));
      continue;
    }
    EXPECT_TRUE(n.FIncSelf) << c.Sine;
    EXPECT_EQ(n.FUseArcOpt, c.UseArcOpt) << c.Sine;
    // The clean-up ran: no entries, no boxes, no cache, the flags of the run reset.
    EXPECT_FALSE(n.FArcNest);
    EXPECT_FALSE(n.FPlace180);
    EXPECT_TRUE(n.FArr1.empty());
    EXPECT_TRUE(n.FArr2.empty());
    EXPECT_TRUE(n.FBoundList->empty());
    EXPECT_EQ(n.FNfpCache, nullptr);
    if (block && !block->NestedParts().Empty()) {
      EXPECT_FALSE(block->CheckCollision(gap)) << c.Sine;
      EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0) << c.Sine;
    }
  }
}

TEST(ArbitraryArc, AlternatingRowsTakeTheirSetUpFromTheCache) {
  TJobFixture job;
  auto rect = RectShape(job.Doc, 100, 50);
  TProbeArbitrary n;
  SetupFrame(n, rect.get(), 1000, 500);
  n.FIncSelf = true;
  n.FArcNest = true;
  n.FAng = 0.0;
  n.FBoundList->push_back(TRect2D(0, 0, 100, 50));
  TUnitList units{{TPoint2D(0, 0), TPoint2D(110, 0), TPoint2D(0, 60)}};
  // Row 0 holds 9 copies (box 980 wide); the cached set-up stacks rows 100 apart and lays every
  // odd row turned by π right above its even row.
  n.FNfpCache = std::make_unique<TNfpCache>();
  (*n.FNfpCache)[9 * 100000 + 1000] = {TPoint2D(0, 100), TPoint2D(980, 10)};
  std::unique_ptr<TNestPartBlock> block = n.TryArcHor(units, false);
  ASSERT_NE(block, nullptr);
  const TNestedParts& parts = block->NestedParts();
  EXPECT_EQ(parts.Count(), 45);
  int turned = 0;
  for (const TNestedPart* p : parts) {
    if (!SameTurn(p->Radian(), Pi)) continue;
    ++turned;
    const double y = p->BoundBox().ymin;
    EXPECT_TRUE(std::fabs(y - 60) < 1e-6 || std::fabs(y - 260) < 1e-6) << y;
  }
  EXPECT_EQ(turned, 18);
  EXPECT_TRUE(AllInside(parts, 1000, 500));
  EXPECT_EQ(OutlineCollisions(parts), 0);

  // Outside the arc pattern the rows stay plain: the lattice at the unit's column step.
  n.FArcNest = false;
  block = n.TryArcHor(units, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->NestedParts().Count(), 72);

  // A square plate has no vertical arc try; a group unit chosen gives nothing.
  n.FX = n.FY = 500;
  EXPECT_EQ(n.TryArcVer(units, false), nullptr);
  n.FX = 1000;
  n.FIncSelf = false;
  TUnitList groupUnits;
  n.FBoundList->clear();
  AddGroupUnit(n, groupUnits, GroupOf(job.Doc, {rect.get()}, {TPoint2D(0, 0)}), TPoint2D(110, 0), TPoint2D(0, 60));
  EXPECT_EQ(n.TryArcHor(groupUnits, false), nullptr);
}

TEST(ArbitraryArc, BandFillOfAnEmptyLayout) {
  for (const bool above : {false, true}) {
    TJobFixture job;
    const double gap = 5.0;
    auto rect = RectShape(job.Doc, 100, 50);
    TProbeArbitrary n;
    SetupFrame(n, rect.get(), 1000, 500, gap);
    AddGroupUnit(n, n.FArr1, GroupOf(job.Doc, {rect.get()}, {TPoint2D(0, 0)}), TPoint2D(105, 0), TPoint2D(0, 55));
    TNestedParts parts(true);
    n.AddBySingleBlock(parts, above);
    ASSERT_FALSE(parts.Empty()) << above;
    // The band is the plate less the gap; the block starts at (gap, 0) on the right, (0, gap) above.
    const TRect2D box = parts.BoundBox();
    EXPECT_NEAR(box.xmin, above ? 0.0 : gap, 1e-6) << above;
    EXPECT_NEAR(box.ymin, above ? gap : 0.0, 1e-6) << above;
    EXPECT_TRUE(AllInside(parts, 1000, 500)) << above;
    EXPECT_EQ(OutlineCollisions(parts), 0) << above;
    EXPECT_DOUBLE_EQ(n.FX, 1000.0);
    EXPECT_DOUBLE_EQ(n.FY, 500.0);
  }
}

TEST(ArbitraryArc, PreparationBeforeTheCentredTopUp) {
  // A pair of a rectangle and its half-turned copy above it; the layout leaves a band lower than
  // the part width, so the copies in the higher orientation make room for the top-up.
  struct TCase {
    bool ArcNest, CanCoedge;
    std::int32_t Left;
  };
  for (const TCase& c : {TCase{false, false, 2}, TCase{true, false, 4}, TCase{false, true, 4}}) {
    TNsParam param;
    param.CanCoedge = c.CanCoedge;
    TJobFixture job(param);
    auto rect = RectShape(job.Doc, 100, 50);
    TProbeArbitrary n(param);
    SetupFrame(n, rect.get(), 200, 130);
    TUnitList units;
    AddGroupUnit(n, units, GroupOf(job.Doc, {rect.get(), rect.get()}, {TPoint2D(0, 0), TPoint2D(100, 100)}, {0.0, Pi}),
                 TPoint2D(100, 0), TPoint2D(0, 100));
    n.FArcNest = c.ArcNest;
    TNestedParts parts(true);
    parts.Add(std::make_unique<TNestedPart>(nullptr, rect.get(), TPoint2D(0, 0), 0.0));
    parts.Add(std::make_unique<TNestedPart>(nullptr, rect.get(), TPoint2D(100, 100), Pi));
    parts.Add(std::make_unique<TNestedPart>(nullptr, rect.get(), TPoint2D(100, 0), 0.0));
    parts.Add(std::make_unique<TNestedPart>(nullptr, rect.get(), TPoint2D(200, 100), Pi));
    EXPECT_EQ(n.BeforeNfp(parts, 0, 0), c.Left != 4) << c.ArcNest << c.CanCoedge;
    EXPECT_EQ(parts.Count(), c.Left);
    if (c.Left == 2) {
      for (const TNestedPart* p : parts) EXPECT_TRUE(SameTurn(p->Radian(), 0.0));
    }
  }
}

TEST(ArbitraryArc, ColumnsBesideALayout) {
  TJobFixture job;
  auto rect = RectShape(job.Doc, 100, 50);
  TProbeArbitrary n;
  SetupFrame(n, rect.get(), 1000, 300);
  // Columns run along the shortest translation, 50 up, at FAng − π/2 = 0.
  n.FAng = Pi / 2;
  n.FMinTrans = 50;
  TNestedParts parts(true);
  for (int i = 0; i < 5; ++i) rect->GenerateNestedParts(nullptr, TPoint2D(100.0 * i, 0), 0.0, parts);
  n.AddByArc(parts);
  // One column of six copies right of the row; the next would not reach above the layout.
  EXPECT_EQ(parts.Count(), 11);
  EXPECT_TRUE(AllInside(parts, 1000, 300));
  EXPECT_EQ(OutlineCollisions(parts), 0);
}
