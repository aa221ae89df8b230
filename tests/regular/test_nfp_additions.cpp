// Copies added at no-fit-polygon positions (AddByNfp, AddNfpByConstAng), the scratch plate guard
// and the position routines (FindNfpValleyPos, CalcTwoMinAreaPos, AddGroupWithinLimit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/NestEngine.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "regular/NfpAdditions.h"
#include "regular/RegularTestUtil.h"
#include "blocknest/ScratchPlate.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

struct TNfpJob {
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RectShape(Job.Doc, 10, 5);
  std::int64_t NfpCalls() { return Job.Engine.GetStatistics().CalcPartPackAllNFPCount; }
  TNestedPart* Put(TNestedParts& list, const TPoint2D& at, double radian = 0.0) {
    return list.Add(std::make_unique<TNestedPart>(nullptr, Shape.get(), at, radian));
  }
};

// Every part lies inside the rectangle (within tol) and no two overlap.
void ExpectSoundInside(const TNestedParts& parts, const TRect2D& rect, double tol = 0.001) {
  for (const TNestedPart* p : parts) EXPECT_TRUE(rect.Holds(p->BoundBox(), tol)) << p->Trans().x << "," << p->Trans().y;
  EXPECT_FALSE(parts.CheckCollision(0.0, true));
}

TPath IntPathOf(std::initializer_list<TPoint2D> points) {
  TPath path;
  for (const TPoint2D& p : points) path.push_back(TPathUtils::CreateIntPoint(p));
  return path;
}

}  // namespace

TEST(NfpAdditions, FillsAnEmptyRectangleExactly) {
  TNfpJob f;
  TNestedParts parts(true);
  const TRect2D rect(0, 0, 100, 50);
  TRegular90::AddByNfp(parts, f.Shape.get(), rect, false, 0.0, 220, true);
  EXPECT_EQ(parts.Count(), 100);
  ExpectSoundInside(parts, rect);
  for (const TNestedPart* p : parts) EXPECT_EQ(p->Plate(), nullptr);
  // With the offset flag the engine's spacing keeps the copies apart: 8 × 7 with spacing 2.
  f.Job.Engine.SetPartOffset(2.0);
  TNestedParts spaced(true);
  TRegular90::AddByNfp(spaced, f.Shape.get(), rect, true, 0.0, 220, true);
  EXPECT_EQ(spaced.Count(), 56);
  ExpectSoundInside(spaced, rect);
  for (const TNestedPart* a : spaced)
    for (const TNestedPart* b : spaced) {
      if (a == b) continue;
      const TRect2D x = a->BoundBox(), y = b->BoundBox();
      const double apart = std::max(std::max(y.xmin - x.xmax, x.xmin - y.xmax), std::max(y.ymin - x.ymax, x.ymin - y.ymax));
      EXPECT_GE(apart, 2.0 - 1e-6);
    }
  f.Job.Engine.SetPartOffset(0.0);
  // A group copy puts all its parts on the scratch plate, so later copies keep clear of each.
  TNestPartGroup pair(f.Shape.get(), f.Shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  TNestedParts pairs(true);
  TRegular90::AddByNfp(pairs, &pair, TRect2D(0, 0, 40, 10), false, 0.0, 220, true);
  EXPECT_EQ(pairs.Count(), 8);
  ExpectSoundInside(pairs, TRect2D(0, 0, 40, 10));
}

TEST(NfpAdditions, TopsUpAroundGivenParts) {
  TNfpJob f;
  TNestedParts parts(true);
  for (int i = 0; i < 5; ++i) f.Put(parts, TPoint2D(10.0 * i, 0.0));
  TNestedPart* const first = parts[0];
  const TRect2D rect(0, 0, 100, 50);
  TRegular90::AddByNfp(parts, f.Shape.get(), rect, false, 0.0, 220, true);
  EXPECT_EQ(parts.Count(), 100);
  EXPECT_EQ(parts[0], first);  // the given entries stay as they were
  EXPECT_EQ(first->Plate(), nullptr);
  ExpectSoundInside(parts, rect);
}

TEST(NfpAdditions, NegativeBudgetCentresAndRunsFourPassesAtMost) {
  TNfpJob f;
  // No anchoring: a negative budget runs no pass.
  TNestedParts empty(true);
  std::int64_t before = f.NfpCalls();
  TRegular90::AddByNfp(empty, f.Shape.get(), TRect2D(0, 0, 100, 50), false, 0.0, -220, true);
  EXPECT_EQ(empty.Count(), 0);
  TNestedParts one(true);
  f.Put(one, TPoint2D());
  TRegular90::AddByNfp(one, f.Shape.get(), TRect2D(0, 0, 100, 50), false, 0.0, -220, false);
  EXPECT_EQ(one.Count(), 1);
  EXPECT_EQ(f.NfpCalls(), before);

  // A rectangle a little larger than the part: no copy fits, so every pass is four misses.
  // Anchored at the minimum corner all 16 passes run; centred only passes 0 to 3.
  for (const std::int32_t budget : {220, -220}) {
    before = f.NfpCalls();
    TRegular90::AddByNfp(one, f.Shape.get(), TRect2D(0, 0, 10.5, 5.5), false, 0.0, budget, true);
    EXPECT_EQ(one.Count(), 1);
    EXPECT_EQ(f.NfpCalls() - before, budget > 0 ? 64 : 16) << budget;
  }

  // Centred on the parts' box: copies go on both sides of the part.
  TRegular90::AddByNfp(one, f.Shape.get(), TRect2D(0, 0, 30, 5), false, 0.0, -220, true);
  ASSERT_EQ(one.Count(), 3);
  ExpectSoundInside(one, TRect2D(-10, 0, 20, 5));
}

TEST(NfpAdditions, TheBudgetIsReadBeforeEachPassOnTheReplaceableClock) {
  TNfpJob f;
  // A clock that moves 100 ms at every reading: the call's stopwatch starts at the first reading,
  // so pass r sees 100 (2r + 1) ms, pass 0 starts, pass 1 (300 ms) is refused at a budget of 220.
  struct TTicking : IClock {
    std::int64_t Now = 0;
    std::int64_t NowMs() override { return Now += 100; }
    std::int64_t UnixSeconds() override { return 0; }
    void SleepMs(std::int64_t) override {}
  } ticking;
  TNestedParts one(true);
  f.Put(one, TPoint2D());
  const TClockGuard guard(&ticking);
  const std::int64_t before = f.NfpCalls();
  TRegular90::AddByNfp(one, f.Shape.get(), TRect2D(0, 0, 10.5, 5.5), false, 0.0, 220, true);
  EXPECT_EQ(f.NfpCalls() - before, 4);
  EXPECT_EQ(one.Count(), 1);
}

TEST(NfpAdditions, EqualPassesKeepTheEarlierOne) {
  TNfpJob f;
  // Two copies fit whichever way the first one is turned: pass 0 (unturned first) wins.
  TNestedParts parts(true);
  TRegular90::AddByNfp(parts, f.Shape.get(), TRect2D(0, 0, 20, 5), false, 0.0, 220, true);
  ASSERT_EQ(parts.Count(), 2);
  EXPECT_NEAR(parts[0]->Radian(), 0.0, 1e-9);
  EXPECT_NEAR(parts[1]->Radian(), Pi, 1e-9);
}

TEST(NfpAdditions, OneMissingCopyTakesThePlainCorner) {
  TNfpJob f;
  // The estimate is one copy above the given count: the corner without nudge.
  TNestedParts parts(true);
  TRegular90::AddByNfp(parts, f.Shape.get(), TRect2D(0, 0, 10, 5), false, 0.0, 220, true);
  ASSERT_EQ(parts.Count(), 1);
  EXPECT_NEAR(parts[0]->Trans().x, -0.0005, 1e-9);
  EXPECT_NEAR(parts[0]->Trans().y, -0.0005, 1e-9);
  // Otherwise pass 0 starts at the left-bottom corner nudged 7 units up, the half-turned second
  // copy at the left-top corner nudged 7 units down.
  TNestedParts two(true);
  TRegular90::AddByNfp(two, f.Shape.get(), TRect2D(0, 0, 10, 10), false, 0.0, 220, true);
  ASSERT_EQ(two.Count(), 2);
  EXPECT_NEAR(two[0]->Trans().x, -0.0005, 1e-9);
  EXPECT_NEAR(two[0]->Trans().y, -0.0005 + 0.00007, 1e-9);
  EXPECT_NEAR(two[1]->Trans().x, 9.9995, 1e-9);
  EXPECT_NEAR(two[1]->Trans().y, 10.0005 - 0.00007, 1e-9);
}

TEST(NfpAdditions, StopFlagEndsEveryPass) {
  TNfpJob f;
  RectNestTerminated.store(true);
  TNestedParts parts(true);
  TRegular90::AddByNfp(parts, f.Shape.get(), TRect2D(0, 0, 100, 50), false, 0.0, 220, true);
  TRegular90::AddNfpByConstAng(parts, f.Shape.get(), TRect2D(0, 0, 100, 50), false, 0.0, 50);
  RectNestTerminated.store(false);
  EXPECT_EQ(parts.Count(), 0);
}

TEST(NfpAdditions, ConstantAngleAddsUpToTheCount) {
  TNfpJob f;
  const TRect2D rect(0, 0, 100, 50);
  TNestedParts parts(true);
  TRegular90::AddNfpByConstAng(parts, f.Shape.get(), rect, false, 0.0, 12);
  EXPECT_EQ(parts.Count(), 12);
  ExpectSoundInside(parts, rect);
  // Left-top first: the first copy at the top left corner, nudged down by 7 units.
  EXPECT_NEAR(parts[0]->Trans().x, 0.0, 1e-9);
  EXPECT_NEAR(parts[0]->Trans().y, 45.0 - 0.00007, 1e-9);
  // MaxNum not above the given count: one copy all the same.
  TRegular90::AddNfpByConstAng(parts, f.Shape.get(), rect, false, 0.0, 3);
  EXPECT_EQ(parts.Count(), 13);
  // No room: nothing, and the parts keep their links.
  TNestedParts full(true);
  f.Put(full, TPoint2D());
  TRegular90::AddNfpByConstAng(full, f.Shape.get(), TRect2D(0, 0, 10, 5), false, 0.0, 5);
  EXPECT_EQ(full.Count(), 1);
  EXPECT_EQ(full[0]->Plate(), nullptr);
  // A list that does not own its items gets the copies as references.
  TNestedParts refs(false);
  TRegular90::AddNfpByConstAng(refs, f.Shape.get(), rect, false, 0.0, 2);
  ASSERT_EQ(refs.Count(), 2);
  refs.SetOwnsObjects(true);
}

TEST(NfpAdditions, ScratchPlateCleansUpOnEveryPath) {
  TNfpJob f;
  std::unique_ptr<TNestPlate> home = RectPlate(f.Job.Doc, 100, 100);
  TNestPartGroup pair(f.Shape.get(), f.Shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  TNestedParts parts(true);
  TNestedPart* a = f.Put(parts, TPoint2D());
  a->SetPlate(home.get());
  TNestedPart* b = f.Put(parts, TPoint2D(20, 0));
  // A group is no input part: the plate refuses it after the first two went on.
  parts.Add(std::make_unique<TNestedPart>(nullptr, &pair, TPoint2D(40, 0), 0.0));
  {
    TScratchPlate scratch(&f.Job.Doc, TRect2D(0, 0, 100, 100));
    EXPECT_THROW(scratch.Place(parts), ENestError);
    EXPECT_EQ(scratch.Count(), 2);
    EXPECT_TRUE(f.Job.Engine.IsPlaced(a->GetID()));
  }
  EXPECT_FALSE(f.Job.Engine.IsPlaced(a->GetID()));
  EXPECT_FALSE(f.Job.Engine.IsPlaced(b->GetID()));
  EXPECT_EQ(a->Plate(), home.get());
  EXPECT_EQ(b->Plate(), nullptr);
}

TEST(NfpAdditions, ValleyPosition) {
  const TRect2D part(0, 0, 1, 1);
  // A region whose lower boundary dips to a valley at (5, 2) between two shoulders.
  const TPath valley = IntPathOf({{0, 10}, {5, 2}, {10, 10}, {10, 20}, {0, 20}});
  EXPECT_EQ(FindNfpValleyPos(valley, 10, TRect2D(0, 0, 10, 1), part), TPoint2D(5, 2));
  const TPath box = IntPathOf({{0, 0}, {10, 0}, {10, 20}, {0, 20}});
  // No valley above the floor: the highest crossing at the window's mid-width.
  EXPECT_EQ(FindNfpValleyPos(box, 10, TRect2D(0, 0, 10, 1), part), TPoint2D(5, 20));
  // The valley outside the window, and the first vertex is no valley (its neighbour is lower).
  EXPECT_EQ(FindNfpValleyPos(valley, 2, TRect2D(0, 0, 3, 1), part), TPoint2D(1, 20));
  // The vertical line meets the path nowhere: (0, 99999).
  EXPECT_EQ(FindNfpValleyPos(box, 10, TRect2D(50, 0, 60, 1), part), TPoint2D(0, 99999));
}

TEST(NfpAdditions, TwoMinimumAreaPositions) {
  const TRect2D fixed(0, 0, 100, 100);
  const TRect2D part(0, 0, 10, 10);
  TPoint2D second(7, 7);
  // Every vertex inside the fixed box: the first wins, no second.
  EXPECT_EQ(CalcTwoMinAreaPos(IntPathOf({{10, 10}, {20, 20}, {30, 30}}), fixed, part, second), TPoint2D(10, 10));
  EXPECT_EQ(second, TPoint2D());
  // Areas 110 × 100, 120 × 100, 100 × 100: best the last, second the first.
  EXPECT_EQ(CalcTwoMinAreaPos(IntPathOf({{100, 0}, {110, 0}, {0, 0}}), fixed, part, second), TPoint2D(0, 0));
  EXPECT_EQ(second, TPoint2D(100, 0));
  // A second within 0.1 % of the best does not count.
  EXPECT_EQ(CalcTwoMinAreaPos(IntPathOf({{90.05, 0}, {0, 0}}), fixed, part, second), TPoint2D(0, 0));
  EXPECT_EQ(second, TPoint2D());
}

TEST(NfpAdditions, GroupWithinLimit) {
  TNfpJob f;
  TNestPartGroup pair(f.Shape.get(), f.Shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  for (const bool owns : {true, false}) {
    TNestedParts parts(owns);
    TNestedPart* given = owns ? f.Put(parts, TPoint2D(0, 50)) : nullptr;
    const std::int32_t k = parts.Count();
    // The second copy's right edge (30) passes 25: it goes, the first stays.
    EXPECT_TRUE(AddGroupWithinLimit(&pair, TPoint2D(10, 0), 25.0, parts, true));
    ASSERT_EQ(parts.Count(), k + 1);
    EXPECT_EQ(parts.Last()->BoundBox().xmax, 20.0);
    // Top edges at 5 against 4.9995: within the tolerance both stay.
    EXPECT_TRUE(AddGroupWithinLimit(&pair, TPoint2D(0, 0), 4.9995, parts, false));
    EXPECT_EQ(parts.Count(), k + 3);
    // All past the limit: false, the list as it was.
    EXPECT_FALSE(AddGroupWithinLimit(&pair, TPoint2D(0, 10), 5.0, parts, false));
    EXPECT_EQ(parts.Count(), k + 3);
    if (given != nullptr) {
      EXPECT_EQ(parts[0], given);
    }
    parts.SetOwnsObjects(true);
  }
}
