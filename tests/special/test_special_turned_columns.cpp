// The turned-column rows: the base column with its turned column, the unit pitch, the repeated
// units with the no-fit-polygon fill and with the side strip, their refusals and guards, and the
// frame they give back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "platform/nfp/NFPCalculator.h"
#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TColumnJob {
  TColumnJob() { Job.Engine.SetPartOffset(1.0); }
  TJobFixture Job;
  std::unique_ptr<TNestPart> Triangle = ShapeOf(Job.Doc, TriangleRing(20.0), 1.0);
};

void ExpectSound(const TNestPartBlock* block, double x, double y, TNestEngine& engine) {
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->NestedParts().Empty());
  for (const std::string& f : BlockFaults(*block, x, y, 1.0)) ADD_FAILURE() << f;
  EXPECT_FALSE(AnyStillPlaced(engine, *block));
}

}  // namespace

TEST(SpecialTurnedColumns, BasePlateHoldsBothColumns) {
  TColumnJob f;
  TProbeSpecial n;
  n.Frame(f.Triangle.get(), 100, 200, 1.0);
  const TPoint2D t = f.Triangle->CalcArrayTrans(0.0, 2, true);
  ASSERT_GT(t.y, 0.01);
  std::unique_ptr<TNestPartGroup> base;
  auto plate = n.PrepareBasePlate(4, t, base, true);
  EXPECT_TRUE(n.FPlatePrepareOk);
  ASSERT_EQ(base->NestedParts().Count(), 4);
  ASSERT_GE(plate->Count(), 7);
  for (std::int32_t i = 4; i < plate->Count(); ++i)
    EXPECT_NEAR(std::remainder(plate->Parts()[i]->Radian() - Pi, 2 * Pi), 0.0, 1e-6);
  // The turned column runs downwards with the same step, interlocked beside the base column.
  const TNestedParts& parts = plate->Parts();
  EXPECT_NEAR(parts[4]->Trans().y - parts[5]->Trans().y, t.y, 1e-6);
  EXPECT_GE(parts[4]->BoundBox().xmax, base->BoundBox().xmax - 1e-6);
  TNestPartGroup row(parts, false);
  const TPoint2D x = n.GetXTrans(row, 4, t.y);
  EXPECT_GT(x.x, 0.25 * parts.BoundBox().Width());
  EXPECT_EQ(n.GetXTrans(row, 4, 0.0).x, 0.0);
}

TEST(SpecialTurnedColumns, LayoutsAreSoundAndGiveTheFrameBack) {
  TColumnJob f;
  auto trapezoid = ShapeOf(f.Job.Doc, TrapezoidRing(), 1.0);
  for (TNestPartShape* shape : {static_cast<TNestPartShape*>(f.Triangle.get()),
                                static_cast<TNestPartShape*>(trapezoid.get())}) {
    TProbeSpecial n;
    n.Frame(shape, 100, 160, 1.0);
    const TRect2D bound = n.FShapeBound;
    const TSpecBlockFn layouts[] = {[&] { return n.Sing_180NestVer(); }, [&] { return n.Sing_180NestHor(); },
                                    [&] { return n.Ori_180NestVer(true); }, [&] { return n.Ori_180NestHor(true); },
                                    [&] { return n.Ori_180NestVer(false); }};
    int index = 0;
    for (const TSpecBlockFn& layout : layouts) {
      SCOPED_TRACE(index++);
      auto block = layout();
      ExpectSound(block.get(), 100, 160, f.Job.Engine);
      EXPECT_EQ(n.FX, 100.0);
      EXPECT_EQ(n.FY, 160.0);
      EXPECT_EQ(n.FAng, 0.0);
      EXPECT_EQ(n.FShapeBound.xmax, bound.xmax);
    }
  }
}

TEST(SpecialTurnedColumns, UnitsRepeatAcrossThePlate) {
  TColumnJob f;
  TProbeSpecial n;
  n.Frame(f.Triangle.get(), 100, 160, 1.0);
  auto units = n.Ori_180NestVer(false);
  auto one = [&] {
    TProbeSpecial m;
    m.Frame(f.Triangle.get(), 40, 160, 1.0);
    return m.Ori_180NestVer(false);
  }();
  ASSERT_NE(units, nullptr);
  ASSERT_NE(one, nullptr);
  // Two columns of triangles fill a band about 40 wide: 100 takes two units or more.
  EXPECT_GE(units->NestedParts().Count(), 2 * one->NestedParts().Count());
  // With the side strip the result never holds fewer parts than the units alone.
  auto strip = n.Ori_180NestVer(true);
  EXPECT_GE(strip->NestedParts().Count(), units->NestedParts().Count());
  // The fill of MakeBlock adds to the units.
  auto sing = n.Sing_180NestVer();
  ASSERT_NE(sing, nullptr);
  EXPECT_GE(sing->NestedParts().Count(), units->NestedParts().Count());
}

TEST(SpecialTurnedColumns, Refusals) {
  TColumnJob f;
  const TPoint2D t = f.Triangle->CalcArrayTrans(0.0, 2, true);
  {  // A box wider than the plate: every layout refuses.
    TProbeSpecial n;
    n.Frame(f.Triangle.get(), 15, 15, 1.0);
    EXPECT_EQ(n.Sing_180NestVer(), nullptr);
    EXPECT_EQ(n.Sing_180NestHor(), nullptr);
    EXPECT_EQ(n.Ori_180NestVer(true), nullptr);
    EXPECT_EQ(n.Ori_180NestHor(true), nullptr);
  }
  {  // A column of exactly two parts: Ori builds it, MakeBlock refuses.
    TProbeSpecial n;
    n.Frame(f.Triangle.get(), 100, 20.0 + t.y + 0.5, 1.0);
    EXPECT_NE(n.Ori_180NestVer(false), nullptr);
    EXPECT_EQ(n.MakeBlock(2, t), nullptr);
    EXPECT_NE(n.MakeBlock(3, t), nullptr);
  }
  {  // No part fits the column: FRestPlace = FY.
    TProbeSpecial n;
    n.Frame(f.Triangle.get(), 100, 19, 1.0);
    EXPECT_EQ(n.Sing_180NestVer(), nullptr);
    EXPECT_EQ(n.FRestPlace, 19.0);
  }
  {  // Off the axes: CheckAng refuses.
    TProbeSpecial n;
    n.Frame(f.Triangle.get(), 100, 160, 1.0, 0.3);
    EXPECT_EQ(n.Sing_180NestVer(), nullptr);
    EXPECT_EQ(n.Ori_180NestVer(true), nullptr);
  }
  {  // Common cutting: Ori refuses, Sing runs.
    TNsParam p;
    p.CanCoedge = true;
    TProbeSpecial n(p);
    n.Frame(f.Triangle.get(), 100, 160, 1.0);
    EXPECT_EQ(n.Ori_180NestVer(true), nullptr);
    EXPECT_EQ(n.Ori_180NestHor(true), nullptr);
    EXPECT_NE(n.Sing_180NestVer(), nullptr);
  }
  {  // Steps that do not advance: no layout, no endless repetition.
    TProbeSpecial n;
    n.Frame(f.Triangle.get(), 100, 160, 1.0);
    EXPECT_EQ(n.MakeBlock(5, TPoint2D(0.0, 0.0)), nullptr);
    std::unique_ptr<TNestPartGroup> base;
    auto plate = n.PrepareBasePlate(3, TPoint2D(0.0, 0.005), base, false);
    EXPECT_FALSE(n.FPlatePrepareOk);
  }
}

TEST(SpecialTurnedColumns, BothLayoutsLeaveTheFreeHeightAboveTheColumn) {
  // A column of n copies at step t on FY = h + (n − 1) t + rest leaves rest free above it, after
  // one part as after several.
  TColumnJob f;
  const TPoint2D t = f.Triangle->CalcArrayTrans(0.0, 2, true);
  ASSERT_GT(t.y, 0.01);
  struct TCase {
    std::int32_t N;
    double Fraction;  // rest / t.y
  };
  for (const TCase c : {TCase{1, 0.25}, TCase{2, 0.5}, TCase{3, 0.9}, TCase{6, 0.1}}) {
    SCOPED_TRACE(testing::Message() << c.N << " " << c.Fraction);
    TProbeSpecial n;
    n.Frame(f.Triangle.get(), 100, 1.0, 1.0);
    const double h = n.FShapeBound.Height();
    const double rest = c.Fraction * t.y;
    n.Frame(f.Triangle.get(), 100, h + (c.N - 1) * t.y + rest, 1.0);
    n.Sing_180NestVer();
    EXPECT_NEAR(n.FRestPlace, rest, 1e-9);
    n.FRestPlace = -1.0;
    n.Ori_180NestVer(false);
    EXPECT_NEAR(n.FRestPlace, c.N >= 2 ? rest : -1.0, 1e-9);  // one part: Ori refuses first
  }
}

TEST(SpecialTurnedColumns, TheTurnedColumnIsFittedAgainstThePartsWithinAPartAndTheFreeHeight) {
  // A leaning bar 30 high stacks at a step t of about 10.8, a third of its height. The turned
  // column is fitted against the lowest floor((h + rest) / t) + 1 base parts: when these are the
  // whole column it stands in phase with it (its tops at the tops of the base parts); when they
  // are fewer it slips out of phase, further left.
  TColumnJob f;
  auto bar = ShapeOf(f.Job.Doc, TVPolyline2D({{0, 0}, {6, 0}, {26, 30}, {20, 30}, {0, 0}}), 1.0);
  const TPoint2D t = bar->CalcArrayTrans(0.0, 2, true);
  ASSERT_GT(t.y, 0.01);
  struct TCase {
    std::int32_t N;
    double Fraction;  // rest / t.y
    bool InPhase;
  };
  // h + rest spans three steps in both: four base parts, all of the column or four of five.
  for (const TCase c : {TCase{4, 0.5, true}, TCase{5, 0.3, false}}) {
    SCOPED_TRACE(testing::Message() << c.N << " " << c.Fraction);
    TProbeSpecial n;
    n.Frame(bar.get(), 100, 1.0, 1.0);
    const double h = n.FShapeBound.Height();
    ASSERT_EQ(static_cast<std::int32_t>(std::floor(h / t.y + c.Fraction)), 3);
    n.Frame(bar.get(), 100, h + (c.N - 1) * t.y + c.Fraction * t.y, 1.0);
    n.FRestPlace = c.Fraction * t.y;
    std::unique_ptr<TNestPartGroup> base;
    auto plate = n.PrepareBasePlate(c.N, t, base, false);
    ASSERT_TRUE(n.FPlatePrepareOk);
    ASSERT_EQ(plate->Count(), 2 * c.N - 1);
    const TNestedParts& parts = plate->Parts();
    const TRect2D top = parts[c.N]->BoundBox();
    const double baseTop = base->BoundBox().ymax;
    if (c.InPhase) {
      for (std::int32_t i = c.N; i < plate->Count(); ++i)
        EXPECT_NEAR(parts[i]->BoundBox().ymax, parts[2 * c.N - 1 - i]->BoundBox().ymax, 1e-3) << i;
    } else {
      EXPECT_LT(top.ymax, baseTop - 0.5);
      EXPECT_GT(top.ymax, baseTop - t.y + 0.5);
    }
    // Out of phase the turned bars reach about 0.9 further left.
    EXPECT_NEAR(top.xmin, c.InPhase ? 21.606 : 20.667, 0.01);
  }
}

TEST(SpecialTurnedColumns, RepeatedUnitsKeepTheSpacingOnEveryHeight) {
  // The leaning bar interlocks its turned column out of phase with the base column on many
  // heights; the unit pitch must keep a base part of the next unit a spacing away from the lowest
  // turned part of this one (on 100 × (h + 3.17 t) two bars stood closer than the spacing).
  TColumnJob f;
  auto bar = ShapeOf(f.Job.Doc, TVPolyline2D({{0, 0}, {6, 0}, {26, 30}, {20, 30}, {0, 0}}), 1.0);
  const TPoint2D t = bar->CalcArrayTrans(0.0, 2, true);
  ASSERT_GT(t.y, 0.01);
  int layouts = 0;
  for (double steps = 1.0; steps < 7.0; steps += 0.05) {
    for (double extra : {0.0, 0.02}) {
      SCOPED_TRACE(testing::Message() << "steps " << steps + extra);
      TProbeSpecial n;
      n.Frame(bar.get(), 100, 1.0, 1.0);
      const double y = n.FShapeBound.Height() + (steps + extra) * t.y;
      n.Frame(bar.get(), 100, y, 1.0);
      for (bool strip : {false, true}) {
        auto block = n.Ori_180NestVer(strip);
        if (!block) continue;
        ++layouts;
        for (const std::string& fault : BlockFaults(*block, 100, y, 1.0)) ADD_FAILURE() << strip << ": " << fault;
      }
    }
  }
  EXPECT_GT(layouts, 200);
}

namespace {

// An engine whose no-fit polygons between parts are a tiny square about the reference point
// (inner-fit regions stay right): array steps come out near 0, and placed parts barely shrink a
// feasible region, so it never empties.
struct TBlindJob {
  TBlindJob()
      : Engine(false, "test", std::string(),
               [](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType type, const std::string& st,
                  const std::string& ot) {
                 if (!inner) {
                   TNFP tiny;
                   tiny.Paths = {{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}};
                   tiny.NFPType = type;
                   return tiny;
                 }
                 return TNFPCalculator::CalcNFP(s, o, inner, type, st, ot);
               }),
        Doc(&Engine, nullptr, Param) {}
  TNestEngine Engine;
  TNsParam Param;
  TNestDocument Doc;
};

}  // namespace

TEST(SpecialTurnedColumns, DegenerateStepsEndWithALayoutOrNull) {
  TBlindJob job;
  auto shape = ShapeOf(job.Doc, TrapezoidRing(), 1.0);
  auto groups = TrapezoidGroups(shape.get());
  TProbeSpecial n;
  n.Frame(shape.get(), 100, 160, 1.0);
  // Every layout ends; the rest strip stops when its region does not shrink.
  n.Sing_180NestVer();
  n.Ori_180NestVer(true);
  n.Ori_180NestHor(true);
  n.MakeBlock(5, TPoint2D(0.0, 20.0));
  n.TryVer(*groups);
  n.TryVerExt(*groups);
  auto rest = n.ShapeRestBlock(40.0, 40.0, false);
  ASSERT_NE(rest, nullptr);
  EXPECT_LE(rest->NestedParts().Count(), static_cast<std::int32_t>(std::ceil(1600.0 / 140.0)) + 1);
  EXPECT_EQ(n.FX, 100.0);
  EXPECT_EQ(n.FY, 160.0);
}

TEST(SpecialTurnedColumns, ARaisingEngineLeavesTheFrameAsItWas) {
  // Part-to-part no-fit polygons without path make the engine's array steps raise.
  TNestEngine engine(false, "test", std::string(),
                     [](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType type,
                        const std::string& st, const std::string& ot) {
                       return inner ? TNFPCalculator::CalcNFP(s, o, inner, type, st, ot) : TNFP();
                     });
  TNsParam param;
  TNestDocument doc(&engine, nullptr, param);
  auto shape = ShapeOf(doc, TrapezoidRing(), 1.0);
  auto groups = TrapezoidGroups(shape.get());
  TProbeSpecial n;
  n.Frame(shape.get(), 100, 160, 1.0);
  const TRect2D bound = n.FShapeBound;
  const TSpecBlockFn layouts[] = {[&] { return n.Sing_180NestHor(); }, [&] { return n.Ori_180NestHor(true); },
                                  [&] { return n.TryHor(*groups); }, [&] { return n.TryHorExt(*groups); }};
  for (const TSpecBlockFn& layout : layouts) {
    EXPECT_ANY_THROW(layout());
    EXPECT_EQ(n.FX, 100.0);
    EXPECT_EQ(n.FY, 160.0);
    EXPECT_EQ(n.FAng, 0.0);
    EXPECT_EQ(n.FShapeBound.ymax, bound.ymax);
  }
}
