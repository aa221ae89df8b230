// Interactive attach and move of a pack: nearest touching points, corners, the fit-gap choice, the
// background regions, moves along the axis lines and the adjustment off the boundary.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/GroupNFPManager.h"
#include "engine/ModelTestUtil.h"
#include "engine/NestEngine.h"
#include "engine/PlateModel.h"
#include "engine/RegionTestUtil.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr std::chrono::milliseconds WaitLimit{120000};

void ExpectNear(const TPoint2D& a, const TPoint2D& b, double tol = 1e-4) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// Holds the manager's background searches at their first step until released, so that a test
// can ask a question while they are surely pending, however fast the workers run.
class TSearchHold {
 public:
  explicit TSearchHold(TGroupNFPManager& Manager) : FManager(Manager) {
    FManager.SetStepHook([this](bool) {
      std::unique_lock<std::mutex> guard(FLock);
      FEvent.wait(guard, [this] { return FReleased; });
    });
  }
  ~TSearchHold() {
    Release();
    FManager.WaitIdle(WaitLimit);
    FManager.SetStepHook({});
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FReleased = true;
    }
    FEvent.notify_all();
  }

 private:
  TGroupNFPManager& FManager;
  std::mutex FLock;
  std::condition_variable FEvent;
  bool FReleased = false;
};

// A 100 × 50 plate (margin 5 when asked) and a 10 × 10 square pack at the origin.
class PackAttachTest : public ::testing::Test {
 protected:
  PackAttachTest()
      : Plate(1, TVHPolygon(RectRing(0, 0, 100, 50)), 5.0), Other(2, TVHPolygon(RectRing(0, 0, 80, 80))),
        Square(10, RectShape(0, 0, 10, 10)), Obstacle(11, RectShape(0, 0, 10, 10)) {
    Pack = std::make_unique<TNestGeometricPack>(Engine);
    Pack->Add(NoRefShared<IENestPart>(&Square), TPoint2D(), 0.0);
  }

  TGroupNFPManager& Manager() { return Engine.GroupNFPManager(); }
  void Place(std::int64_t id, double x, double y) { Engine.PlacePart(id, Obstacle, Plate, 0.0, {x, y}); }
  bool Attach(const TPoint2D& Trans, double Radius, TPoint2D& Result, bool CanDelay, bool CornerFirst = false,
              bool WithPlateOffset = false) {
    return Pack->AttachNFP(Plate, Radius, 0.0, Trans, WithPlateOffset, Result, CanDelay, CornerFirst);
  }

  TNestEngine Engine{false, "v"};
  TTestPlate Plate, Other;
  TTestPart Square, Obstacle;
  std::unique_ptr<TNestGeometricPack> Pack;
};

TEST_F(PackAttachTest, AtOnceWithNothingAroundSnapsToThePlateNFPWithinTheRadius) {
  TPoint2D at(-1, -1);
  ASSERT_TRUE(Attach({2, 20}, 5, at, false));
  ExpectNear(at, {0, 20});
  ASSERT_TRUE(Attach({89, 38.8}, 5, at, false));  // near the corner: the nearer edge
  ExpectNear(at, {90, 38.8});
  ASSERT_TRUE(Attach({89, 38.8}, 5, at, false, true));  // corner first: the corner
  ExpectNear(at, {90, 40});
  const TPoint2D untouched(-7, -7);
  at = untouched;
  EXPECT_FALSE(Attach({20, 20}, 5, at, false));
  EXPECT_EQ(at.x, untouched.x);
  // What cannot be converted to integer units is refused before any work.
  EXPECT_THROW(Attach({2, 20}, std::nan(""), at, false), ENestError);
  EXPECT_THROW(Attach({std::nan(""), 20}, 5, at, true), ENestError);
  EXPECT_THROW(Pack->TryMove(Plate, 0.0, {20, 20}, {1e300, 0}, false, at), ENestError);
  EXPECT_EQ(Pack->ManualNestId(), -1);
  // With the margins the border lies 5 farther in.
  ASSERT_TRUE(Attach({6, 20}, 5, at, false, false, true));
  ExpectNear(at, {5, 20});
}

TEST_F(PackAttachTest, CornerWinsBelowTwiceTheEdgeDistance) {
  const std::int64_t s = 10000000;
  const TPaths region = {TPath{{0, 0}, {s, 0}, {s, s}, {0, s}}};
  const std::int64_t e = 100000;  // distance to the left edge
  struct Case {
    double ratio;
    bool corner;
  };
  for (const Case& c : {Case{1.9, true}, Case{2.0, false}, Case{2.5, false}}) {
    // Corner distance = ratio × e: y = e × sqrt(ratio² − 1), rounded away from the corner.
    const std::int64_t y = static_cast<std::int64_t>(std::ceil(e * std::sqrt(c.ratio * c.ratio - 1.0)));
    TPoint2D answer;
    ASSERT_TRUE(TNestGeometricPack::CalcAbsorb(region, {e, y}, 5 * e, true, answer)) << c.ratio;
    if (c.corner)
      ExpectNear(answer, {0, 0}, 1e-9);
    else
      ExpectNear(answer, {0, static_cast<double>(y)}, 1e-9);
    ASSERT_TRUE(TNestGeometricPack::CalcAbsorb(region, {e, y}, 5 * e, false, answer));
    ExpectNear(answer, {0, static_cast<double>(y)}, 1e-9);
  }
  // Nothing within the radius; exactly at the radius is no answer either.
  TPoint2D answer;
  EXPECT_FALSE(TNestGeometricPack::CalcAbsorb(region, {3 * e, 3 * e}, 3 * e, true, answer));
  // A reflex corner of the region is no corner.
  const TPaths ell = {TPath{{0, 0}, {2 * e, 0}, {2 * e, e}, {e, e}, {e, 2 * e}, {0, 2 * e}}};
  const TIntPoint p(e + 50, e + 50);
  ASSERT_TRUE(TNestGeometricPack::CalcAbsorb(ell, p, e, true, answer));
  EXPECT_NEAR(answer.DistanceTo(TPoint2D(static_cast<double>(p.X), static_cast<double>(p.Y))), 50.0, 1e-9);
}

TEST(PackAttachErrors, PathsOfTwoPointsRaise) {
  const TPaths bad = {TPath{{0, 0}, {100, 0}}};
  TPoint2D answer;
  try {
    TNestGeometricPack::CalcAbsorb(bad, {0, 0}, 1000, false, answer);
    FAIL();
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "[Error] TNestGeometricPack.AttachNFP.CalcAbsorb: NFP数据错误");
  }
  try {
    TNestGeometricPack::AdjustNFPPosition(bad, {0, 0});
    FAIL();
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "[Error] TNestGeometricPack.AdjustNFPPosition: NFP数据错误");
  }
}

TEST(PackAttachAdjust, VertexAndEdgePointsMoveIntoTheRegion) {
  const std::int64_t s = 1000000;
  const TPaths region = {TPath{{0, 0}, {s, 0}, {s, s}, {0, s}}};
  struct Case {
    TIntPoint chosen;
    TIntPoint expected;
  };
  const Case cases[] = {
      {{10, 0}, {300, 300}},          // 0.0001 from vertex 0: the crossing of the offset edges
      {{s, s - 10}, {s - 300, s - 300}},  // near vertex 2
      {{0, 10}, {300, 300}},          // on the closing edge, near the head
      {{s / 2, 0}, {s / 2, 300}},     // on an edge: 0.003 inwards
      {{s, s / 4}, {s - 300, s / 4}},
      {{s / 2, s / 2}, {s / 2, s / 2}},  // on no path: unchanged
  };
  for (const Case& c : cases) {
    const TIntPoint got = TNestGeometricPack::AdjustNFPPosition(region, c.chosen);
    EXPECT_EQ(got.X, c.expected.X) << c.chosen.X << "," << c.chosen.Y;
    EXPECT_EQ(got.Y, c.expected.Y) << c.chosen.X << "," << c.chosen.Y;
  }
  EXPECT_EQ(TNestGeometricPack::AdjustNFPPosition({}, {5, 6}).X, 5);
  // A reflex vertex: the offset edges do not meet, the second one's start answers.
  const TPaths ell = {TPath{{0, 0}, {2 * s, 0}, {2 * s, s}, {s, s}, {s, 2 * s}, {0, 2 * s}}};
  const TIntPoint got = TNestGeometricPack::AdjustNFPPosition(ell, {s, s});
  EXPECT_EQ(got.X, s - 300);
  EXPECT_EQ(got.Y, s);  // the start of the offset edge (s, s) → (s, 2s)
}

TEST(PackTryMoveRule, ACrossingUpTo300UnitsBehindTheStartQualifies) {
  const std::int64_t s = 1000000;
  const TPaths region = {TPath{{0, 0}, {s, 0}, {s, s}, {0, s}}};
  TIntPoint move;
  ASSERT_TRUE(TNestGeometricPack::CalcTryMove(region, {300, s / 2}, {100000, 0}, move));
  EXPECT_EQ(move.X, -300);
  EXPECT_EQ(move.Y, 0);
  EXPECT_FALSE(TNestGeometricPack::CalcTryMove(region, {301, s / 2}, {100000, 0}, move));
  // The crossing nearest to the target, clipped to the boundary ahead.
  ASSERT_TRUE(TNestGeometricPack::CalcTryMove(region, {s / 2, s / 2}, {s, 100}, move));
  EXPECT_EQ(move.X, s / 2);
  EXPECT_EQ(move.Y, 100);
  // A crossing of the vertical line through the target.
  ASSERT_TRUE(TNestGeometricPack::CalcTryMove(region, {s / 2, s - 200}, {10, 1000}, move));
  EXPECT_EQ(move.X, 10);
  EXPECT_EQ(move.Y, 200);
  // Both lines through the target miss the region: the lines through the start, the first of
  // equal scores.
  ASSERT_TRUE(TNestGeometricPack::CalcTryMove(region, {s - 100, s - 100}, {1000, 1000}, move));
  EXPECT_EQ(move.X, 100);
  EXPECT_EQ(move.Y, 0);
}

TEST_F(PackAttachTest, TheOtherMarginFlagGetsItsOwnPlateNFP) {
  TPoint2D at;
  ASSERT_TRUE(Attach({6, 20}, 3, at, true, false, true));
  ExpectNear(at, {5, 20});
  ASSERT_TRUE(Attach({1, 20}, 3, at, true, false, false));
  ExpectNear(at, {0, 20});  // not into the margin at 5
  ASSERT_TRUE(Attach({6, 20}, 3, at, true, false, true));
  ExpectNear(at, {5, 20});
  EXPECT_EQ(Pack->AngleNFPCacheCount(), 1);
}

TEST_F(PackAttachTest, DelayedAttachWaitsForTheWorkersWhenPartsAreAround) {
  Place(1, 30, 20);
  TPoint2D at(-1, -1);
  // Nothing around this position: the first call answers.
  ASSERT_TRUE(Attach({2, 20}, 3, at, true));
  ExpectNear(at, {0, 20});
  // Another plate gives a new calculation id and drops the cache.
  const std::int64_t id = Pack->ManualNestId();
  ASSERT_TRUE(Pack->AttachNFP(Other, 3, 0.0, {2, 20}, false, at, true, false));
  ExpectNear(at, {0, 20});
  EXPECT_NE(Pack->ManualNestId(), id);
  EXPECT_EQ(Pack->AngleNFPCacheCount(), 1);
  // Next to the placed part: pending until the workers finish, then snapped to its side.
  at = TPoint2D(-1, -1);
  TSearchHold hold(Manager());
  EXPECT_FALSE(Attach({19, 20}, 3, at, true));
  EXPECT_EQ(at.x, -1);
  hold.Release();
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  ASSERT_TRUE(Attach({19, 20}, 3, at, true));
  ExpectNear(at, {20, 20});
}

TEST_F(PackAttachTest, AFreedPlaceIsAttachableAgain) {
  Place(1, 30, 20);
  bool finished = false;
  {
    TSearchHold hold(Manager());
    EXPECT_EQ(Pack->CalcSurroundingNFPsAfter(Plate, 0.0, {25, 20}, 5, false, false, finished).NFPType, ntNone);
  }
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  ASSERT_EQ(Pack->CalcSurroundingNFPsAfter(Plate, 0.0, {25, 20}, 5, false, false, finished).NFPType, ntExact);
  const std::int64_t id = Pack->ManualNestId();
  // The same id on another place: the removal shows in the placement counter.
  Engine.RemovePart(1, Plate);
  Place(1, 70, 20);
  Pack->CalcSurroundingNFPsAfter(Plate, 0.0, {25, 20}, 60, false, false, finished);
  EXPECT_NE(Pack->ManualNestId(), id);
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  const TNFP after = Pack->CalcSurroundingNFPsAfter(Plate, 0.0, {25, 20}, 60, false, false, finished);
  ASSERT_TRUE(finished);
  const TNFP now = Pack->CalcSurroundingNFPsNow(Plate, 0.0, {25, 20}, 60, true, false, false);
  EXPECT_LT(XorArea(after.Paths, now.Paths), 1e-6);
  EXPECT_TRUE(InsideRegion(after.Paths, TPathUtils::CreateIntPoint({30, 20})));
  // Clearing the plate: the whole plate NFP again.
  Engine.ClearPlate(Plate);
  Pack->CalcSurroundingNFPsAfter(Plate, 0.0, {25, 20}, 60, false, false, finished);
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  const TNFP cleared = Pack->CalcSurroundingNFPsAfter(Plate, 0.0, {25, 20}, 60, false, false, finished);
  ASSERT_TRUE(finished);
  EXPECT_LT(XorArea(cleared.Paths, Engine.CalcPartPackPlateNFP(*Pack, 0.0, Plate, false, false).Paths), 1e-6);
}

TEST_F(PackAttachTest, IfSimpleAttachesOnlyUpToTheRateAndComputesNothingBeyond) {
  Place(1, 30, 20);
  const std::int64_t s1 = Engine.GetBasePart(Square)->GetOriSegCount();
  const std::int64_t s2 = Engine.GetBasePart(Obstacle)->GetOriSegCount();
  // Rectangles, whose NFPs would be made directly: here they go by the caches.
  Engine.NFPManager().SetDirectRectNFPs(false);
  const auto lookups = [&] {
    const TNFPStatistics s = Engine.NFPManager().GetStatistics();
    return s.PartNFPMissCacheCount + s.PartNFPHitCacheCount;
  };
  TPoint2D at(-1, -1);
  const std::int64_t before = lookups();
  EXPECT_FALSE(Pack->AttachNFPIfSimple(Plate, 3, 0.0, {19, 20}, false, at, s1 * s2 - 1, false));
  EXPECT_EQ(lookups(), before);
  EXPECT_EQ(at.x, -1);
  ASSERT_TRUE(Pack->AttachNFPIfSimple(Plate, 3, 0.0, {19, 20}, false, at, s1 * s2, false));
  ExpectNear(at, {20, 20});
  EXPECT_GT(lookups(), before);
}

// A plate whose top edge falls towards the origin with slope k: the square's region ends in a
// sharp corner at x = 10 / k + 10 on the floor; the fit-gap corner lies farther right by an amount
// that grows as 1 / k.
TEST(PackAttachFitGap, TheShrunkAnswerWinsOnlyMoreThanOneAway) {
  TNestEngine engine(false, "v");
  TTestPart square(1, RectShape(0, 0, 10, 10));
  std::int64_t plateId = 2;
  for (const bool far : {false, true}) {
    const double k = far ? 0.0025 : 0.00375;
    const double width = 6000.0;
    TTestPlate plate(plateId++, TVHPolygon(TVPolyline2D({{0, 0}, {width, 0}, {width, k * width}, {0, 0}})));
    TNestGeometricPack pack(engine);
    pack.Add(NoRefShared<IENestPart>(&square), TPoint2D(), 0.0);
    const TPoint2D near(10.0 / k - 2.0, 0.5);
    // Both answers of the search, as AttachNFP computes them.
    TPoint2D plain, shrunk;
    const TNFP n1 = pack.CalcSurroundingNFPsNow(plate, 0.0, near, 10, true, false, false);
    const TNFP n2 = pack.CalcSurroundingNFPsNow(plate, 0.0, near, 10, true, false, true);
    ASSERT_TRUE(TNestGeometricPack::CalcAbsorb(n1.Paths, TPathUtils::CreateIntPoint(near), 1000000, true, plain));
    ASSERT_TRUE(TNestGeometricPack::CalcAbsorb(n2.Paths, TPathUtils::CreateIntPoint(near), 1000000, true, shrunk));
    plain = plain * 1e-5;
    shrunk = TPathUtils::CreatePoint2D(
        TNestGeometricPack::AdjustNFPPosition(n2.Paths, TPathUtils::CreateIntPoint(shrunk, 1.0)));
    const double apart = plain.DistanceTo(shrunk);
    if (far) {
      EXPECT_GT(apart, 1.1);
      EXPECT_LT(apart, 1.3);
    } else {
      EXPECT_GT(apart, 0.7);
      EXPECT_LT(apart, 0.9);
    }
    TPoint2D at;
    ASSERT_TRUE(pack.AttachNFP(plate, 10, 0.0, near, false, at, false, true));
    ExpectNear(at, far ? shrunk : plain, 1e-9);
  }
}

TEST_F(PackAttachTest, TryMoveWaitsForTheBackgroundRegion) {
  Place(1, 60, 20);
  TSearchHold hold(Manager());
  TPoint2D at(-1, -1);
  // Pending: false, the current position.
  EXPECT_FALSE(Pack->TryMove(Plate, 0.0, {20, 20}, {40, 0}, false, at));
  ExpectNear(at, {20, 20}, 0.0);
  hold.Release();
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  ASSERT_TRUE(Pack->TryMove(Plate, 0.0, {20, 20}, {40, 0}, false, at));
  ExpectNear(at, {50, 20});
}

TEST_F(PackAttachTest, OnlyTheShrunkSearchSucceededWhileThePlainOneIsPending) {
  Place(1, 60, 20);
  std::mutex lock;
  std::condition_variable event;
  bool asked = false;  // the shrunk search may not finish before the first question is answered
  bool release = false;
  Manager().SetStepHook([&](bool Shrink) {
    std::unique_lock<std::mutex> guard(lock);
    event.wait(guard, [&] { return Shrink ? asked : release; });
  });
  TPoint2D at;
  EXPECT_FALSE(Pack->TryMove(Plate, 0.0, {20, 20}, {40, 0}, false, at));
  {
    std::lock_guard<std::mutex> guard(lock);
    asked = true;
  }
  event.notify_all();
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit, true));
  EXPECT_TRUE(Pack->TryMove(Plate, 0.0, {20, 20}, {40, 0}, false, at));
  ExpectNear(at, {20, 20}, 0.0);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  event.notify_all();
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  Manager().SetStepHook({});
}

TEST_F(PackAttachTest, FreeingThePackDuringBackgroundWorkJoinsTheWorkers) {
  for (int i = 0; i < 6; ++i) Place(100 + i, 15.0 * i, 25);
  std::mutex lock;
  std::condition_variable event;
  int entered = 0;
  Manager().SetStepHook([&](bool) {
    std::lock_guard<std::mutex> guard(lock);
    ++entered;
    event.notify_all();
  });
  TPoint2D at;
  EXPECT_FALSE(Attach({40, 10}, 30, at, true));
  {
    std::unique_lock<std::mutex> guard(lock);
    event.wait(guard, [&] { return entered > 0; });
  }
  Pack.reset();
  EXPECT_EQ(Manager().CalcCount(), 0);
  EXPECT_EQ(Manager().TerminatingCount(), 0);
  Manager().SetStepHook({});
}

TEST_F(PackAttachTest, ThousandPlateSwitchesLeaveNoRetiredCalculation) {
  TPoint2D at;
  for (int i = 0; i < 1000; ++i) Pack->AttachNFP(i % 2 == 0 ? Plate : Other, 3, 0.0, {2, 2}, false, at, true, false);
  ASSERT_TRUE(Manager().WaitRetiredEnded(WaitLimit));
  Pack->AttachNFP(Other, 3, 0.0, {2, 2}, false, at, true, false);
  EXPECT_EQ(Manager().TerminatingCount(), 0);
  EXPECT_EQ(Manager().CalcCount(), 2);
  EXPECT_EQ(Pack->AngleNFPCacheCount(), 1);
}

}  // namespace
