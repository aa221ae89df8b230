// The special-shape nester's frame: creation, the angle checks, NestSpec's order of layouts with
// the keep-more rule and the stop flag, the measures it sets, the finishing of the kept block
// (kind, quarter turn, common cutting) and the state it restores when a layout raises.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "blocknest/BlockNester.h"
#include "platform/rtl/NestError.h"
#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TStopScope {
  explicit TStopScope(bool on = true) { TBlockNester::SetTerminate(on); }
  ~TStopScope() { TBlockNester::SetTerminate(false); }
};

TNsParam Level(int level) {
  TNsParam p;
  p.StrategyLevel = level;
  return p;
}

struct TFrameJob {
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = ShapeOf(Job.Doc, TrapezoidRing());
  std::unique_ptr<TNestPlate> Plate = std::make_unique<TNestPlate>(&Job.Doc, TRect2D(0, 0, 300, 100), 0.0);
  std::unique_ptr<TNestPartBlock> Row(int n) { return RowBlock(Job.Doc, Shape.get(), n); }
};

}  // namespace

TEST(SpecialFrame, CreationThroughTheClassReference) {
  EXPECT_EQ(dynamic_cast<TSpecialArbitrary*>(TSpecial90::Class().Create(TNsParam()).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSpecialArbitrary*>(TSpecialArbitrary::Class().Create(TNsParam()).get()), nullptr);
  EXPECT_FALSE(TSpecial90::Class() == TSpecialArbitrary::Class());
  // FWithOffset := not CanCoedge or CheckSafeGap.
  struct TCase {
    bool CanCoedge, CheckSafeGap, WithOffset;
  };
  for (const TCase c : {TCase{false, false, true}, TCase{true, false, false}, TCase{true, true, true}}) {
    TNsParam p;
    p.CanCoedge = c.CanCoedge;
    p.CheckSafeGap = c.CheckSafeGap;
    const TProbeSpecial n(p);
    EXPECT_EQ(n.FWithOffset, c.WithOffset);
    EXPECT_TRUE(n.FCoedgeList != nullptr && n.FCoedgeList->empty());
    EXPECT_EQ(n.FX, 0.0);
  }
}

TEST(SpecialFrame, CheckAngRoundsGradians) {
  struct TCase {
    double Gradians;
    bool OnAxis;
  };
  TProbeSpecial n;
  for (const TCase c : {TCase{0.0, true}, TCase{0.4, true}, TCase{0.6, false}, TCase{50.0, false}, TCase{99.6, true},
                        TCase{100.4, true}, TCase{300.0, true}, TCase{-200.0, true}, TCase{-0.6, false}}) {
    n.FAng = c.Gradians * Pi / 200.0;
    EXPECT_EQ(n.CheckAng(), c.OnAxis) << c.Gradians;
  }
  TProbeArbitrary a;
  a.FAng = 50.0 * Pi / 200.0;
  EXPECT_TRUE(a.CheckAng());
}

TEST(SpecialFrame, DealWithAngByClass) {
  TJobFixture job;
  TVHPolygonList polygons;
  polygons.Add(TVHPolygon(TrapezoidRing()));
  TTestShape shape(&job.Doc, polygons);
  shape.SetHull(140.0);
  struct TCase {
    double Fill, Gradians;
    bool Break;
  };
  for (const TCase c : {TCase{0.5, 0.0, false}, TCase{0.49, 0.0, true}, TCase{0.8, 0.6, true}}) {
    shape.SetFill(c.Fill);
    TProbeSpecial n;
    n.FShape = &shape;
    n.FAng = c.Gradians * Pi / 200.0;
    n.DealWithAng();
    EXPECT_EQ(n.FToBreak, c.Break) << c.Fill << " " << c.Gradians;
    EXPECT_EQ(n.FRatio, c.Fill);
  }
  // The free-angle class reads the MABB ratio, not the fill ratio or the angle.
  shape.SetFill(0.1);
  TProbeArbitrary a;
  a.FShape = &shape;
  a.FAng = 0.3;
  a.DealWithAng();
  EXPECT_DOUBLE_EQ(a.FRatio, shape.MabbRatio());
  EXPECT_EQ(a.FToBreak, shape.MabbRatio() < 0.5);
}

TEST(SpecialFrame, NestSpecSetsTheMeasures) {
  TFrameJob f;
  // The closing edge (0, 9)–(0, 0) is the shortest but not measured.
  auto shape = ShapeOf(f.Job.Doc, TVPolyline2D({{0, 0}, {10, 0}, {10, 10}, {0, 9}, {0, 0}}));
  TProbeSpecial n(Level(0));
  n.OnGroup = [] { return nullptr; };
  EXPECT_EQ(n.NestSpec(f.Plate.get(), shape.get(), 1e-6, nullptr), nullptr);
  EXPECT_EQ(n.FX, 100.0);
  EXPECT_EQ(n.FY, 300.0);
  EXPECT_TRUE(n.FWithOffset);  // a gap of exactly 1e-6 counts as a gap
  EXPECT_DOUBLE_EQ(n.FMinLen, 10.0);
  EXPECT_DOUBLE_EQ(n.FWide, shape->MabbEdgeVec(true).Length());
  EXPECT_GT(n.FAngleRatio, 0.9);
  n.NestSpec(f.Plate.get(), shape.get(), 5e-7, nullptr);
  EXPECT_FALSE(n.FWithOffset);
}

TEST(SpecialFrame, OrderKeepMoreRuleAndStop) {
  TFrameJob f;
  {  // StrategyLevel 0: the group layouts only.
    TProbeSpecial n(Level(0));
    n.OnGroup = [&] { return f.Row(2); };
    auto block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(n.Calls, std::vector<std::string>{"Group"});
    EXPECT_EQ(block->FBlockType, 8);
  }
  {  // Equal counts keep the earlier layout, strictly more replace; the stop ends the tries.
    TStopScope clear(false);
    TProbeSpecial n(Level(1));
    TNestPartBlock* first = nullptr;
    TNestPartBlock* third = nullptr;
    n.OnGroup = [&] {
      auto b = f.Row(3);
      first = b.get();
      return b;
    };
    n.OnCao = [&] { return f.Row(3); };
    n.OnCao2 = [&] {
      TBlockNester::SetTerminate(true);
      auto b = f.Row(4);
      third = b.get();
      return b;
    };
    auto block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    EXPECT_EQ(block.get(), third);
    EXPECT_EQ(n.Calls, (std::vector<std::string>{"Group", "Cao", "Cao2"}));
    n.Calls.clear();
    n.OnCao2 = [&] {
      TBlockNester::SetTerminate(true);
      return f.Row(3);
    };
    TBlockNester::SetTerminate(false);
    block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    EXPECT_EQ(block.get(), first);
  }
  {  // A stop after the first layout: the rest is skipped, the block is still finished.
    TProbeSpecial n(Level(1));
    TStopScope stop(false);
    n.OnGroup = [&] {
      TBlockNester::SetTerminate(true);
      return f.Row(2);
    };
    auto block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(n.Calls, std::vector<std::string>{"Group"});
    EXPECT_EQ(block->FBlockType, 8);
    EXPECT_EQ(n.AdjustCalls, 1);
  }
  {  // A kept block without parts is no layout.
    TProbeSpecial n(Level(0));
    n.OnGroup = [&] { return f.Row(0); };
    EXPECT_EQ(n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr), nullptr);
  }
}

TEST(SpecialFrame, FinishingTurnsAndPreparesCommonCutting) {
  TFrameJob f;
  {  // A wide row on a plate 100 high is turned; a tall column is not.
    TProbeSpecial n(Level(0));
    n.OnGroup = [&] { return f.Row(3); };  // box 80 × 10
    auto block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    EXPECT_NEAR(block->NestedParts().BoundBox().Width(), 10.0, 1e-9);
    n.OnGroup = [&] {
      auto b = f.Row(3);
      b->Rotate90();
      return b;
    };
    block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    EXPECT_NEAR(block->NestedParts().BoundBox().Height(), 80.0, 1e-9);
  }
  // With a gap: one-part groups go, AdjustToCommon unless the common-edge mode is 3.
  struct TCase {
    bool CanCoedge, CoedgeAll;
    int MaxCommon, Adjust;
  };
  for (const TCase c : {TCase{false, false, 2, 1}, TCase{true, false, 3, 0}, TCase{true, false, 2, 1},
                        TCase{false, true, 2, 1}}) {
    TNsParam p = Level(0);
    p.CanCoedge = c.CanCoedge;
    p.CoedgeAll = c.CoedgeAll;
    p.MaxCommonCount = c.MaxCommon;
    TProbeSpecial n(p);
    n.OnGroup = [&] {
      auto b = f.Row(4);
      const TNestedParts& parts = b->NestedParts();
      auto& groups = b->CoedgedGroups();
      groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{parts[0]}));
      groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{parts[1], parts[2]}));
      groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{parts[3]}));
      return b;
    };
    auto block = n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    EXPECT_EQ(n.AdjustCalls, c.Adjust);
    ASSERT_EQ(block->CoedgedGroups().size(), 1u);
    EXPECT_EQ(block->CoedgedGroups()[0]->size(), 2u);
  }
  {  // Below 1e-6: one new group of all parts, last in the list; the block is commoned.
    TProbeSpecial n(Level(0));
    n.OnGroup = [&] {
      auto b = f.Row(3);
      const TNestedParts& parts = b->NestedParts();
      b->CoedgedGroups().push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{parts[0], parts[1]}));
      return b;
    };
    auto block = n.NestSpec(f.Plate.get(), f.Shape.get(), 5e-7, nullptr);
    ASSERT_EQ(block->CoedgedGroups().size(), 2u);
    EXPECT_EQ(block->CoedgedGroups()[0]->size(), 2u);
    EXPECT_EQ(block->CoedgedGroups()[1]->size(), 3u);
    EXPECT_EQ(n.AdjustCalls, 0);
    EXPECT_TRUE(block->IsCommoned());
  }
}

TEST(SpecialFrame, ARaisingLayoutLeavesNestSpecWithTheFrameRestored) {
  TFrameJob f;
  TProbeSpecial n(Level(1));
  n.OnGroup = [&] { return f.Row(2); };
  n.OnCao = [&]() -> std::unique_ptr<TNestPartBlock> {
    n.FX = -1.0;
    n.FAng = 7.0;
    throw ENestError("Error IN Calc180Info");
  };
  EXPECT_THROW(n.NestSpec(f.Plate.get(), f.Shape.get(), 1.0, nullptr), ENestError);
  EXPECT_EQ(n.FX, 100.0);
  EXPECT_NE(n.FAng, 7.0);
  EXPECT_THROW(n.NestSpec(nullptr, f.Shape.get(), 1.0, nullptr), ENestError);
  EXPECT_THROW(n.NestSpec(f.Plate.get(), nullptr, 1.0, nullptr), ENestError);
}
