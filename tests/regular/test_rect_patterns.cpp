// The rectangle patterns: rectangle arrays through the second entry, the reduced strategy level,
// a plate without room, and adding a group within a limit line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/rtl/Clock.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A clock that moves on by 50 ms at every reading, so that the budgeted packer of small plates
// runs out of time at once.
class TTickClock : public IClock {
 public:
  std::int64_t NowMs() override { return FNow += 50; }
  std::int64_t UnixSeconds() override { return 1798761600 + FNow / 1000; }
  void SleepMs(std::int64_t ms) override { FNow += ms; }

 private:
  std::int64_t FNow = 0;
};

}  // namespace

TEST(RectPatterns, RectangleArrayThroughTheSecondEntry) {
  struct TCase {
    double Gap;
    std::int32_t MinParts;
    std::int32_t MaxParts;
  };
  for (const TCase& c : {TCase{0.0, 900, 900}, TCase{5.0, 756, 900}}) {
    TJobFixture job;
    job.Engine.SetPartOffset(c.Gap);
    auto shape = RectShape(job.Doc, 100, 50, c.Gap);
    auto plate = RectPlate(job.Doc, 3000, 1500);
    auto nester = TRegular90::Create(job.Param);
    std::unique_ptr<TNestPartBlock> block = nester->RegularNest1(plate.get(), shape.get(), c.Gap, nullptr);
    ASSERT_NE(block, nullptr) << c.Gap;
    EXPECT_EQ(block->FBlockType, 9);
    const TNestedParts& parts = block->NestedParts();
    EXPECT_GE(parts.Count(), c.MinParts) << c.Gap;
    EXPECT_LE(parts.Count(), c.MaxParts) << c.Gap;
    // The finished block is turned towards the plate's height: it fits the plate as it stands.
    const TRect2D all = parts.BoundBox();
    EXPECT_LE(all.Width(), 3000 + 1e-6) << c.Gap;
    EXPECT_LE(all.Height(), 1500 + 1e-6) << c.Gap;
    // Boxes of the rectangles grown by half the gap must not overlap.
    std::vector<TRect2D> boxes;
    for (TNestedPart* p : parts) boxes.push_back(p->BoundBox().InflatedRect(c.Gap / 2));
    int collisions = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) collisions += Overlap(boxes[i], boxes[j], 1e-6) ? 1 : 0;
    EXPECT_EQ(collisions, 0) << c.Gap;
  }
}

TEST(RectPatterns, ChamferedRectanglesStayOnThePlate) {
  // A plate too wide for the packer's raster: the one-kind packing falls back to bands, whose
  // best mix lays turned columns beside straight ones.
  struct TCase {
    double W, H;
  };
  for (const TCase& c : {TCase{3000, 1500}, TCase{1400, 300}}) {
    TTickClock clock;
    TClockGuard guard(&clock);
    TJobFixture job;
    const double gap = 3.0;
    job.Engine.SetPartOffset(gap);
    const TVPolyline2D ring{TPoint2D(3, 0),  TPoint2D(94, 0), TPoint2D(97, 3), TPoint2D(97, 58), TPoint2D(94, 61),
                            TPoint2D(3, 61), TPoint2D(0, 58), TPoint2D(0, 3),  TPoint2D(3, 0)};
    auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(ring), 1000, gap);
    auto plate = RectPlate(job.Doc, c.W, c.H);
    // Copies at the pitch of the box grown by the gap, either way round.
    const auto fit = [](double room, double pitch) { return static_cast<std::int32_t>((room + 3.0) / pitch); };
    const std::int32_t bound = std::max(fit(c.W, 100) * fit(c.H, 64), fit(c.W, 64) * fit(c.H, 100));
    TProbeRegular nester(job.Param);
    nester.InitParams(plate.get(), shape.get(), gap);
    std::unique_ptr<TNestedParts> single = nester.AddBySingleRect(plate.get(), shape.get(), gap, nullptr);
    ASSERT_NE(single, nullptr) << c.W;
    EXPECT_GE(single->Count(), bound) << c.W;
    const TRect2D all = single->BoundBox();
    EXPECT_GE(all.xmin, -1e-6) << c.W;
    EXPECT_GE(all.ymin, -1e-6) << c.W;
    EXPECT_LE(all.xmax, c.W + 1e-6) << c.W;
    EXPECT_LE(all.ymax, c.H + 1e-6) << c.W;
    EXPECT_EQ(OutlineCollisions(*single), 0) << c.W;

    std::unique_ptr<TNestPartBlock> block = nester.TRegular90::Rect_Nest(plate.get(), shape.get(), gap, nullptr);
    ASSERT_NE(block, nullptr) << c.W;
    EXPECT_LE(block->NestedParts().Count(), static_cast<std::int32_t>(c.W * c.H / std::fabs(ring.Area()))) << c.W;
    EXPECT_FALSE(block->CheckCollision(gap)) << c.W;
  }
}

TEST(RectPatterns, ReducedLevelAndNoRoomGiveNoBlock) {
  TTickClock clock;
  TClockGuard guard(&clock);
  TJobFixture job;
  auto shape = RectShape(job.Doc, 100, 50);
  {
    TNsParam param = job.Param;
    param.StrategyLevel = 0;
    auto nester = TRegular90::Create(param);
    auto plate = RectPlate(job.Doc, 3000, 1500);
    nester->InitParams(plate.get(), shape.get(), 0.0);
    EXPECT_EQ(nester->Rect_Nest(plate.get(), shape.get(), 0.0, nullptr), nullptr);
  }
  {
    auto nester = TRegular90::Create(job.Param);
    auto plate = RectPlate(job.Doc, 40, 40);
    nester->InitParams(plate.get(), shape.get(), 0.0);
    EXPECT_EQ(nester->AddBySingleRect(plate.get(), shape.get(), 0.0, nullptr), nullptr);
    EXPECT_EQ(nester->AddByMultiRect(plate.get(), shape.get(), 0.0, nullptr), nullptr);
    EXPECT_EQ(nester->Rect_Nest(plate.get(), shape.get(), 0.0, nullptr), nullptr);
  }
}

TEST(RectPatterns, TurnedPlacementsMapBackInsideTheFrame) {
  // A 100 × 50 plate takes a 50 × 100 box only turned.
  TTickClock clock;
  TClockGuard guard(&clock);
  TJobFixture job;
  auto shape = RectShape(job.Doc, 50, 100);
  auto plate = RectPlate(job.Doc, 100, 50);
  auto nester = TRegular90::Create(job.Param);
  nester->InitParams(plate.get(), shape.get(), 0.0);
  std::vector<std::unique_ptr<TNestedParts>> results;
  results.push_back(nester->AddBySingleRect(plate.get(), shape.get(), 0.0, nullptr));
  results.push_back(nester->AddByMultiRect(plate.get(), shape.get(), 0.0, nullptr));
  for (const auto& parts : results) {
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->Count(), 1);
    const TRect2D box = (*parts)[0]->BoundBox();
    EXPECT_NEAR(box.xmin, 0.0, 1e-6);
    EXPECT_NEAR(box.ymin, 0.0, 1e-6);
    EXPECT_NEAR(box.xmax, 100.0, 1e-6);
    EXPECT_NEAR(box.ymax, 50.0, 1e-6);
  }
}

// A right triangle and its pair (the copy turned by a half turn beside it, box 12 × 10) on a
// 121 × 10 strip: 12 single boxes fit, 10 pair boxes. Each pair box counts two parts, so the
// pair layout's 20 parts win over the 12 singles, though it places fewer rectangles.
TEST(RectPatterns, OneKindPackingCountsAGroupsRectangleAsTwoParts) {
  TJobFixture job;
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {10, 0}, {0, 10}, {0, 0}})), 1000, 0.0);
  auto plate = RectPlate(job.Doc, 121, 10);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  std::unique_ptr<TNestedParts> single = nester.AddBySingleRect(plate.get(), shape.get(), 0.0, nullptr);
  ASSERT_NE(single, nullptr);
  ASSERT_EQ(single->Count(), 12);

  TNestedParts pair(true);
  shape->GenerateNestedParts(nullptr, TPoint2D(0, 0), 0.0, pair);
  shape->GenerateNestedParts(nullptr, TPoint2D(12, 10), std::numbers::pi, pair);
  TGroupCluster cluster;
  cluster.RegularGroups().Add(std::make_unique<TNestPartGroup>(pair, false));
  const TRect2D pairBox = cluster.RegularGroups()[0]->BoundBox();
  ASSERT_NEAR(pairBox.Width(), 12.0, 1e-9);
  ASSERT_NEAR(pairBox.Height(), 10.0, 1e-9);

  std::unique_ptr<TNestedParts> withPairs = nester.AddBySingleRect(plate.get(), shape.get(), 0.0, &cluster);
  ASSERT_NE(withPairs, nullptr);
  EXPECT_EQ(withPairs->Count(), 20);
  EXPECT_EQ(OutlineCollisions(*withPairs), 0);
  const TRect2D all = withPairs->BoundBox();
  EXPECT_GE(all.xmin, -1e-6);
  EXPECT_GE(all.ymin, -1e-6);
  EXPECT_LE(all.xmax, 121 + 1e-6);
  EXPECT_LE(all.ymax, 10 + 1e-6);
}

TEST(RectPatterns, GroupAddedWithinALimit) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  TProbeRegular nester(job.Param);
  auto plate = RectPlate(job.Doc, 100, 50);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  {
    // A group of three copies side by side: at x 0, 10 and 20.
    TNestedParts row(true);
    for (int i = 0; i < 3; ++i) shape->GenerateNestedParts(nullptr, TPoint2D(10.0 * i, 0), 0.0, row);
    nester.FGroupList->Add(std::make_unique<TNestPartGroup>(row, false));
  }
  TNestedParts owned(true);
  EXPECT_FALSE(nester.TryGroupAddMore(1, TPoint2D(0, 0), 100, owned));
  EXPECT_FALSE(nester.TryAddPrev(1, TPoint2D(0, 0), 100, owned));
  EXPECT_EQ(owned.Count(), 0);

  // Right limit 20: the copy reaching 30 goes.
  EXPECT_TRUE(nester.TryGroupAddMore(0, TPoint2D(0, 0), 20, owned));
  EXPECT_EQ(owned.Count(), 2);
  // Left limit 10.001 keeps the copy whose left edge is exactly 0.001 left of it.
  EXPECT_TRUE(nester.TryAddPrev(0, TPoint2D(0, 10), 10.001, owned));
  EXPECT_EQ(owned.Count(), 4);
  EXPECT_NEAR(owned[2]->BoundBox().xmin, 10.0, 1e-9);
  // Nothing stays: false, the list as it was.
  EXPECT_FALSE(nester.TryAddPrev(0, TPoint2D(0, 20), 1000, owned));
  EXPECT_EQ(owned.Count(), 4);

  // A list that does not own its items keeps references to the copies that stay.
  TNestedParts refs(false);
  EXPECT_TRUE(nester.TryAddPrev(0, TPoint2D(0, 0), 15, refs));
  ASSERT_EQ(refs.Count(), 1);
  std::unique_ptr<TNestedPart> kept(refs[0]);
  EXPECT_NEAR(kept->BoundBox().xmin, 20.0, 1e-9);
}

TEST(RectPatterns, FourPartGroupsGrowRowsAtMostSixteenCopies) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  auto plate = RectPlate(job.Doc, 300, 200);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  std::unique_ptr<TNestPartGroupList> fours = nester.CalcFourthGroup(0.5);
  ASSERT_FALSE(fours->Empty());
  std::int32_t most = 0;
  for (TNestPartGroup* g : *fours) {
    const std::int32_t n = g->NestedParts().Count();
    EXPECT_EQ(n % 4, 0);
    most = std::max(most, n);
    EXPECT_GT(g->GetFillRatio(), 0.5 * std::exp(-n / 50.0));
  }
  // The rows grew beyond one copy, never beyond sixteen.
  EXPECT_GT(most, 4);
  EXPECT_LE(most, 4 * 16);
}

TEST(RectPatterns, RectangleTryPacksGroupsAndFillsTheRest) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  auto plate = RectPlate(job.Doc, 300, 200);
  TProbeRegular nester(job.Param);
  nester.InitParams(plate.get(), shape.get(), 0.0);
  std::unique_ptr<TNestPartBlock> block = nester.TryRectBlock(nullptr);
  ASSERT_NE(block, nullptr);
  const TNestedParts& parts = block->NestedParts();
  EXPECT_EQ(parts.Count(), 1200);
  EXPECT_TRUE(block->CoedgedGroups().empty());
  const TRect2D all = parts.BoundBox();
  EXPECT_GE(all.xmin, -1e-6);
  EXPECT_GE(all.ymin, -1e-6);
  EXPECT_LE(all.xmax, 300 + 1e-6);
  EXPECT_LE(all.ymax, 200 + 1e-6);
  int collisions = 0;
  for (std::int32_t i = 0; i < parts.Count(); ++i)
    for (std::int32_t j = i + 1; j < parts.Count(); ++j)
      collisions += Overlap(parts[i]->BoundBox(), parts[j]->BoundBox(), 1e-6) ? 1 : 0;
  EXPECT_EQ(collisions, 0);
}
