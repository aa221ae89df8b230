// The regular-group layouts: the gates of NestWithRegularGroup, the column count, the column
// layouts in their mixes (empty plate width, one column, three-part groups, common cutting), the
// rest strip, the three-part groups, the tightest pairs and the alternating columns.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>
#include <utility>

#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TGroupJob {
  TGroupJob() { Job.Engine.SetPartOffset(1.0); }
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = ShapeOf(Job.Doc, TrapezoidRing(), 1.0);
  std::unique_ptr<TNestPartGroupList> Groups = TrapezoidGroups(Shape.get());
};

void ExpectSound(const TNestPartBlock* block, double x, double y, double gap, TNestEngine& engine) {
  ASSERT_NE(block, nullptr);
  for (const std::string& f : BlockFaults(*block, x, y, gap)) ADD_FAILURE() << f;
  EXPECT_FALSE(AnyStillPlaced(engine, *block));
}

}  // namespace

TEST(SpecialRegularGroup, GatesOfTheEntry) {
  TJobFixture job;
  job.Engine.SetPartOffset(1.0);
  TVHPolygonList polygons;
  polygons.Add(TVHPolygon(TrapezoidRing()));
  auto part = ShapeOf(job.Doc, TrapezoidRing(), 1.0);
  TTestShape shape(&job.Doc, polygons);
  shape.SetHull(140.0);
  struct TCase {
    double Fill;
    std::uint8_t Feature;
    bool Passes;
  };
  for (const TCase c : {TCase{0.9, 1, true}, TCase{0.95, 1, false}, TCase{0.7, 2, false}, TCase{0.7, 3, false}}) {
    shape.SetFill(c.Fill);
    shape.SetFeature(c.Feature);
    TProbeSpecial n;
    n.Frame(&shape, 100, 100, 1.0);
    EXPECT_EQ(n.NestWithRegularGroup(nullptr, &shape, 1.0, nullptr), nullptr);
    EXPECT_EQ(n.Called("DealWithAng"), c.Passes) << c.Fill << " " << int(c.Feature);
  }
  // Exactly one regular group is needed; a pair that stacks too loosely stops before the side pair.
  TGroupCluster cluster;
  for (int groups : {0, 2}) {
    cluster.RegularGroups().Clear();
    for (int i = 0; i < groups; ++i) cluster.RegularGroups().Add(PairOf(part.get(), TPoint2D(20, 15.05)));
    TProbeSpecial n;
    n.Frame(part.get(), 100, 100, 1.0);
    EXPECT_EQ(n.NestWithRegularGroup(nullptr, part.get(), 1.0, &cluster), nullptr);
    EXPECT_TRUE(n.Called("CalcPartGroups"));
    EXPECT_FALSE(n.Called("SidePair"));
  }
  cluster.RegularGroups().Clear();
  // The turned copy lifted 8 above its place in the rectangle: the pair stacks at a pitch of about
  // 22 over its hull of about 280 at width 20, a ratio near 1.6.
  cluster.RegularGroups().Add(PairOf(part.get(), TPoint2D(20, 22.0)));
  TProbeSpecial loose;
  loose.Frame(part.get(), 100, 100, 1.0);
  const double t = (*loose.CalcPartGroups(cluster.RegularGroups()))[0]->CalcArrayTrans(0.0, 2, true).y;
  const double hull = (*loose.CalcPartGroups(cluster.RegularGroups()))[0]->GetHullArea();
  EXPECT_GT(t * 20.0 / hull, 1.5);
  EXPECT_EQ(loose.NestWithRegularGroup(nullptr, part.get(), 1.0, &cluster), nullptr);
  EXPECT_FALSE(loose.Called("SidePair"));
  // The rectangle pair passes; a side pair of length 0 stands on the upright copy: no layout.
  cluster.RegularGroups().Clear();
  cluster.RegularGroups().Add(PairOf(part.get(), TPoint2D(20, 15.05)));
  TProbeSpecial n;
  n.Frame(part.get(), 100, 100, 1.0);
  n.Side = std::make_unique<TPoint2D>(0.0, 0.0);
  EXPECT_EQ(n.NestWithRegularGroup(nullptr, part.get(), 1.0, &cluster), nullptr);
  EXPECT_TRUE(n.Called("SidePair"));
}

TEST(SpecialRegularGroup, EntryLaysASoundBlock) {
  TGroupJob f;
  TGroupCluster cluster;
  cluster.RegularGroups().Add(PairOf(f.Shape.get(), TPoint2D(20, 15.05)));
  TProbeSpecial n;
  n.Frame(f.Shape.get(), 95, 130, 1.0);
  n.Side = std::make_unique<TPoint2D>(41.0, 10.0);
  auto block = n.NestWithRegularGroup(nullptr, f.Shape.get(), 1.0, &cluster);
  ExpectSound(block.get(), 95, 130, 1.0, f.Job.Engine);
  // The rectangle pair alone gives 4 columns of 8 pairs on 95 × 130 with spacing 1.
  EXPECT_GE(block->NestedParts().Count(), 64);
  EXPECT_EQ(n.FX, 95.0);
  EXPECT_EQ(n.FY, 130.0);
}

TEST(SpecialRegularGroup, CalsPlaceNumCountsPartsOfAColumn) {
  TGroupJob f;
  TProbeSpecial n;
  TNestPartGroup& pair = *(*f.Groups)[0];  // 20 × 15.05, first part 10 high
  struct TCase {
    double Length, Pitch;
    std::int32_t Count;
    double Rest;
  };
  // Length = group height: one copy, rest 0. 101 at pitch 15.05: 6 copies, rest 10.7 ≥ 10 takes
  // one more part, rest 0.7. 100 at pitch 16: 6 copies, rest 4.95.
  const double h = pair.BoundBox().Height();
  for (const TCase c : {TCase{h, 15, 2, 0.0}, TCase{101, h, 13, 0.7}, TCase{100, 16, 12, 4.95}}) {
    n.FY = c.Length;
    n.FRestWid = -1.0;
    EXPECT_EQ(n.CalsPlaceNum(pair, false, c.Pitch), c.Count) << c.Length << " " << c.Pitch;
    EXPECT_NEAR(n.FRestWid, c.Rest, 1e-6);
  }
  // A group taller than the column, or a pitch below 0.01: no part, FRestWid unchanged.
  n.FRestWid = -1.0;
  n.FY = 15.0;
  EXPECT_EQ(n.CalsPlaceNum(pair, false, 15), 0);
  n.FY = 100;
  EXPECT_EQ(n.CalsPlaceNum(pair, false, 0.005), 0);
  EXPECT_EQ(n.FRestWid, -1.0);
  n.FX = h;
  EXPECT_EQ(n.CalsPlaceNum(pair, true, 15), 2);
}

TEST(SpecialRegularGroup, TryVerMixes) {
  TGroupJob f;
  // W0 = 21: K = 0 (only the top-up places parts), 1 (rest strip from x 0), 2 (on 41 the
  // three-part groups from x 0 in list B, 8 parts against one column; on 45 list A, the column
  // and the rest strip, wins), and a wide plate. Each mix with a lead starts with the parts its
  // mechanism lays on its own (the top-up of nothing; the rest strip 10 + 21 − 1 − 0.003 wide; the
  // three-part groups up to 0 + 21 − 1 − 0.003); the top-up only adds after them.
  using TLead = std::vector<std::pair<TPoint2D, double>>;  // translations and angles
  const auto placements = [](const TNestedParts& parts) {
    TLead lead;
    for (const TNestedPart* p : parts) lead.emplace_back(p->Trans(), p->Radian());
    return lead;
  };
  struct TMix {
    double X;
    std::function<TLead(TProbeSpecial&)> Lead;
  };
  const TMix mixes[] = {
      {15.0, [&](TProbeSpecial& m) { TNestedParts none(true);
                                     return placements(m.TopUpToBlock(none, true)->NestedParts()); }},
      {30.0, [&](TProbeSpecial& m) { return placements(m.ShapeRestBlock(10 + 21 - 1 - 0.003, 60, false)->NestedParts()); }},
      {41.0, [&](TProbeSpecial& m) { TNestedParts parts(true);
                                     m.AddBy3Group(0.0, 0 + 21 - 1 - 0.003, parts);
                                     return placements(parts); }},
      {45.0, nullptr},
      {100.0, nullptr},
  };
  for (const TMix& mix : mixes) {
    const double x = mix.X;
    SCOPED_TRACE(x);
    TProbeSpecial n;
    n.Frame(f.Shape.get(), x, 60, 1.0);
    auto block = n.TryVer(*f.Groups);
    ExpectSound(block.get(), x, 60, 1.0, f.Job.Engine);
    EXPECT_GT(block->NestedParts().Count(), 0) << x;
    EXPECT_NEAR(block->NestedParts().BoundBox().xmin, 0.0, 0.01) << x;
    EXPECT_TRUE(n.FCoedgeList->empty());
    if (!mix.Lead) continue;
    TProbeSpecial m;
    m.Frame(f.Shape.get(), x, 60, 1.0);
    const TLead lead = mix.Lead(m);
    const auto count = static_cast<std::int32_t>(lead.size());
    ASSERT_GT(count, 0);
    ASSERT_GE(block->NestedParts().Count(), count);
    if (x == 15.0) {
      EXPECT_EQ(block->NestedParts().Count(), count);  // nothing but the top-up
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const TNestedPart* got = block->NestedParts()[i];
      EXPECT_NEAR(got->Trans().x, lead[i].first.x, 1e-6) << i;
      EXPECT_NEAR(got->Trans().y, lead[i].first.y, 1e-6) << i;
      EXPECT_NEAR(std::remainder(got->Radian() - lead[i].second, 2 * Pi), 0.0, 1e-9) << i;
    }
  }
  // The regular pair taller than the plate: no layout.
  TProbeSpecial n;
  n.Frame(f.Shape.get(), 100, 13, 1.0);
  EXPECT_EQ(n.TryVer(*f.Groups), nullptr);
  EXPECT_EQ(n.TryVerExt(*f.Groups), nullptr);
  // The transposed form lays on the exchanged frame and restores it.
  n.Frame(f.Shape.get(), 60, 100, 1.0);
  auto hor = n.TryHor(*f.Groups);
  ExpectSound(hor.get(), 100, 60, 1.0, f.Job.Engine);
  EXPECT_LE(hor->NestedParts().BoundBox().Width(), 100.01);
  EXPECT_EQ(n.FX, 60.0);
  EXPECT_EQ(n.FY, 100.0);
  auto ext = n.TryVerExt(*f.Groups);
  ExpectSound(ext.get(), 60, 100, 1.0, f.Job.Engine);
}

TEST(SpecialRegularGroup, CommonCuttingKeepsListAAndRecordsCommonedCopies) {
  TNsParam p;
  p.CanCoedge = true;
  TGroupJob f;
  (*f.Groups)[0]->SetIsCommoned(true);
  TProbeSpecial n(p);
  n.Frame(f.Shape.get(), 45, 60, 1.0);  // K = 2 would take three-part groups without common cutting
  auto block = n.TryVer(*f.Groups);
  ASSERT_NE(block, nullptr);
  // One column of the commoned pair: 3 whole copies on 60 (pitch 15) recorded, two parts each.
  ASSERT_FALSE(block->CoedgedGroups().empty());
  for (const auto& g : block->CoedgedGroups()) {
    EXPECT_EQ(g->size(), 2u);
    for (TNestedPart* part : *g) EXPECT_GE(block->NestedParts().IndexOf(part), 0);
  }
  EXPECT_TRUE(n.FCoedgeList->empty());
  // Without common cutting list B may win; its record names only parts of the block.
  TProbeSpecial m;
  m.Frame(f.Shape.get(), 66, 60, 1.0);
  auto b = m.TryVer(*f.Groups);
  for (const auto& g : b->CoedgedGroups())
    for (TNestedPart* part : *g) EXPECT_GE(b->NestedParts().IndexOf(part), 0);
  // Alternating columns refuse common cutting.
  std::unique_ptr<TNestPartGroup> g1, g2;
  ASSERT_TRUE(m.Get2MinbdGroup(g1, g2));
  EXPECT_EQ(n.TryVerSpec(*g1, *g2), nullptr);
}

TEST(SpecialRegularGroup, ShapeRestBlockAlternatesAndEnds) {
  TGroupJob f;
  TProbeSpecial n;
  n.Frame(f.Shape.get(), 100, 100, 1.0);
  auto block = n.ShapeRestBlock(21.0, 50.0, false);
  ASSERT_NE(block, nullptr);
  const TNestedParts& parts = block->NestedParts();
  ASSERT_GE(parts.Count(), 3);
  for (std::int32_t i = 0; i < parts.Count(); ++i)
    EXPECT_NEAR(std::remainder(parts[i]->Radian() - (i % 2 == 0 ? 0.0 : Pi), 2 * Pi), 0.0, 1e-6) << i;
  ExpectSound(block.get(), 21.0, 50.0, 1.0, f.Job.Engine);
  // Starting turned at the bottom-right point.
  auto turned = n.ShapeRestBlock(21.0, 50.0, true);
  ASSERT_FALSE(turned->NestedParts().Empty());
  EXPECT_NEAR(std::remainder(turned->NestedParts()[0]->Radian() - Pi, 2 * Pi), 0.0, 1e-6);
  EXPECT_NEAR(turned->NestedParts()[0]->BoundBox().xmax, 21.0, 0.01);
  // No room: an empty block, never null.
  auto none = n.ShapeRestBlock(5.0, 5.0, false);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->NestedParts().Empty());
}

TEST(SpecialRegularGroup, ThreePartGroupsAndTightestPairs) {
  TGroupJob f;
  TProbeSpecial n;
  n.Frame(f.Shape.get(), 100, 80, 1.0);
  TNestedParts parts(true);
  n.AddBy3Group(0.0, 24.0, parts);
  ASSERT_GE(parts.Count(), 6);
  auto block = std::make_unique<TNestPartBlock>(&f.Job.Doc, 1.0, 100, 80);
  block->NestedParts().AddRange(parts);
  ExpectSound(block.get(), 100, 80, 1.0, f.Job.Engine);
  EXPECT_NEAR(block->NestedParts().BoundBox().xmin, 0.0, 0.01);
  EXPECT_LE(block->NestedParts().BoundBox().ymax, 80.001);

  std::unique_ptr<TNestPartGroup> g1, g2;
  ASSERT_TRUE(n.Get2MinbdGroup(g1, g2));
  const TRect2D b1 = g1->BoundBox(), b2 = g2->BoundBox();
  EXPECT_LE(b1.Width() * b1.Width() + b1.Height() * b1.Height(),
            b2.Width() * b2.Width() + b2.Height() * b2.Height() + 1e-9);
  // Only positions whose turned copy does not reach left of the upright part count.
  EXPECT_GE(g1->NestedParts()[1]->BoundBox().xmin, g1->NestedParts()[0]->BoundBox().xmin - 1e-6);
  EXPECT_GE(g2->NestedParts()[1]->BoundBox().xmin, g2->NestedParts()[0]->BoundBox().xmin - 1e-6);
}

TEST(SpecialRegularGroup, AlternatingColumns) {
  TGroupJob f;
  TProbeSpecial n;
  n.Frame(f.Shape.get(), 70, 60, 1.0);
  std::unique_ptr<TNestPartGroup> g1 = PairOf(f.Shape.get(), TPoint2D(20, 15.05));
  std::unique_ptr<TNestPartGroup> g2 = PairOf(f.Shape.get(), TPoint2D(20, 15.05));
  auto block = n.TryVerSpec(*g1, *g2);
  ExpectSound(block.get(), 70, 60, 1.0, f.Job.Engine);
  for (const TNestedPart* p : block->NestedParts()) EXPECT_LE(p->BoundBox().xmax, 70.0 + 1e-9);
  // Steps that differ, or a plate narrower than one column: no layout.
  std::unique_ptr<TNestPartGroup> other = PairOf(f.Shape.get(), TPoint2D(41, 10));
  EXPECT_EQ(n.TryVerSpec(*g1, *other), nullptr);
  n.FX = 19.0;
  EXPECT_EQ(n.TryVerSpec(*g1, *g2), nullptr);
  n.FX = 60.0;
  n.FY = 70.0;
  auto hor = n.TryHorSpec(*g1, *g2);
  ExpectSound(hor.get(), 70, 60, 1.0, f.Job.Engine);
  EXPECT_EQ(n.FX, 60.0);
}
