// The group-NFP manager: background regions per angle and fit-gap choice, the complete-count rule,
// retiring, worker failures and the removals that must join the workers first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
#include "platform/geometry/ClipperUtils.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr std::chrono::milliseconds WaitLimit{120000};

// A 100 × 50 plate, a 10 × 10 square pack at the origin and square obstacles.
class GroupNFPTest : public ::testing::Test {
 protected:
  GroupNFPTest() : Plate(1, TVHPolygon(RectRing(0, 0, 100, 50))), Square(10, RectShape(0, 0, 10, 10)),
                   Obstacle(11, RectShape(0, 0, 10, 10)) {
    Pack = std::make_unique<TNestGeometricPack>(Engine);
    Pack->Add(NoRefShared<IENestPart>(&Square), TPoint2D(), 0.0);
    Region = Engine.CalcPartPackPlateNFP(*Pack, 0.0, Plate, false, false).Paths;
  }
  ~GroupNFPTest() override { Manager().StopCalc(); }

  TGroupNFPManager& Manager() { return Engine.GroupNFPManager(); }
  TBaseNestedPartPtr Place(std::int64_t id, double x, double y) {
    Engine.PlacePart(id, Obstacle, Plate, 0.0, {x, y});
    for (const TBaseNestedPartPtr& p : Engine.GetBasePlate(Plate)->GetAllNestedParts())
      if (p->Id() == id) return p;
    return nullptr;
  }
  // The region less the pack's NFP around Parts, computed at once.
  TPaths Expected(const TBaseNestedPartList& Parts, bool Shrink = false) {
    const TPaths start = Engine.CalcPartPackPlateNFP(*Pack, 0.0, Plate, false, Shrink).Paths;
    const TNFP around = Engine.CalcPartPackNestedPartsNFP(*Pack, 0.0, Parts, ntExact, true, Shrink);
    return TClipperUtils::Difference(start, around.Paths, ClipperLib::pftPositive, ClipperLib::pftPositive);
  }
  bool Calc(std::int64_t Id, TPaths& NFP, const TBaseNestedPartList& Parts, std::int32_t Count, bool Shrink = false) {
    return Manager().CalcGroupNFP(Id, NFP, *Pack, 0.0, Shrink, Parts, Count);
  }

  TNestEngine Engine{false, "v"};
  TTestPlate Plate;
  TTestPart Square, Obstacle;
  std::unique_ptr<TNestGeometricPack> Pack;
  TPaths Region;
};

TEST_F(GroupNFPTest, RegionsShrinkUntilEveryGivenPartIsSubtracted) {
  const TBaseNestedPartPtr a = Place(1, 30, 0), b = Place(2, 60, 20);
  TPaths nfp = Region;
  // First call: the caller's region, nothing subtracted yet.
  EXPECT_FALSE(Calc(7, nfp, {a}, 2));
  EXPECT_EQ(nfp, Region);
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  TPaths ignored = {TPath{{0, 0}, {1, 0}, {1, 1}}};  // a later call's region is not used
  EXPECT_TRUE(Calc(7, ignored, {a}, 2));
  EXPECT_LT(XorArea(ignored, Expected({a})), 1e-6);
  EXPECT_LT(ModelArea(ignored), ModelArea(Region));
  // A second part: pending, then subtracted too; a duplicate in the list changes nothing.
  TPaths more;
  EXPECT_FALSE(Calc(7, more, {a, b, b}, 2));
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  EXPECT_TRUE(Calc(7, more, {a, b}, 2));
  EXPECT_LT(XorArea(more, Expected({a, b})), 1e-6);
  // No parts: complete at once. The calced set at the complete count: complete unchecked.
  TPaths none;
  EXPECT_TRUE(Calc(7, none, {}, 2));
  const TBaseNestedPartPtr c = Place(3, 80, 30);
  EXPECT_TRUE(Calc(7, none, {c}, 2));
  EXPECT_EQ(Manager().CalcCount(), 1);
  // The fit-gap calculation of the same angle is independent: it starts from its own region.
  TPaths fit = Expected({}, true);
  const TPaths fitStart = fit;
  EXPECT_FALSE(Calc(7, fit, {a}, 3, true));
  EXPECT_EQ(fit, fitStart);
  // A new calc id retires both and starts from the region it passes.
  TPaths fresh = {TPath{{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}};
  const TPaths freshStart = fresh;
  EXPECT_TRUE(Calc(8, fresh, {}, 3));
  EXPECT_EQ(fresh, freshStart);
  EXPECT_EQ(Manager().CalcId(), 8);
  EXPECT_EQ(Manager().CalcCount(), 1);
}

TEST_F(GroupNFPTest, AFailingWorkerStepRaisesInTheNextCall) {
  const TBaseNestedPartPtr a = Place(1, 30, 0);
  Manager().SetStepHook([](bool) { throw ENestError("injected failure"); });
  TPaths nfp = Region;
  EXPECT_FALSE(Calc(5, nfp, {a}, 1));
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  Manager().SetStepHook({});
  try {
    Calc(5, nfp, {a}, 1);
    FAIL() << "no error raised";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "injected failure");
  }
  // The failed calculation is gone; the next call starts a new one that works.
  EXPECT_EQ(Manager().CalcCount(), 0);
  nfp = Region;
  EXPECT_FALSE(Calc(5, nfp, {a}, 1));
  ASSERT_TRUE(Manager().WaitIdle(WaitLimit));
  EXPECT_TRUE(Calc(5, nfp, {a}, 1));
  EXPECT_LT(XorArea(nfp, Expected({a})), 1e-6);
}

TEST_F(GroupNFPTest, RetiredCalculationsAreFreedByLaterCallsAndJoinedByStopCalc) {
  for (std::int64_t id = 1; id <= 1000; ++id) {
    TPaths nfp = Region;
    EXPECT_TRUE(Calc(id, nfp, {}, 0));
  }
  ASSERT_TRUE(Manager().WaitRetiredEnded(WaitLimit));
  TPaths nfp = Region;
  EXPECT_TRUE(Calc(1000, nfp, {}, 0));
  EXPECT_EQ(Manager().TerminatingCount(), 0);
  EXPECT_EQ(Manager().CalcCount(), 1);
  Manager().StopCalc();
  EXPECT_EQ(Manager().CalcId(), -1);
  EXPECT_EQ(Manager().CompleteCount(), 0);
  EXPECT_EQ(Manager().CalcCount(), 0);
  EXPECT_EQ(Manager().TerminatingCount(), 0);
}

// A hook that tells when a worker began a batch.
struct TEntered {
  std::mutex Lock;
  std::condition_variable Event;
  int Count = 0;
  TGroupNFPStepHook Hook() {
    return [this](bool) {
      std::lock_guard<std::mutex> lock(Lock);
      ++Count;
      Event.notify_all();
    };
  }
  void Wait(int n) {
    std::unique_lock<std::mutex> lock(Lock);
    Event.wait(lock, [&] { return Count >= n; });
  }
};

TEST_F(GroupNFPTest, RemovalsAndFreeingThePackJoinTheWorkersThatHoldThem) {
  std::vector<TBaseNestedPartPtr> parts;
  for (int i = 0; i < 8; ++i) parts.push_back(Place(100 + i, 12.0 * i, 30));
  TEntered entered;
  Manager().SetStepHook(entered.Hook());
  TPaths nfp = Region;
  EXPECT_FALSE(Calc(1, nfp, parts, 8));
  entered.Wait(1);
  // The calculation holds the part: the removal ends it before the part goes.
  Engine.RemovePart(103, Plate);
  EXPECT_EQ(Manager().CalcCount(), 0);
  EXPECT_EQ(Manager().TerminatingCount(), 0);
  parts.erase(parts.begin() + 3);
  nfp = Region;
  EXPECT_FALSE(Calc(2, nfp, parts, 7));
  entered.Wait(2);
  Engine.ClearPlate(Plate);
  EXPECT_EQ(Manager().CalcCount(), 0);
  parts.clear();
  // Freeing the pack while its worker computes joins the worker first.
  for (int i = 0; i < 8; ++i) parts.push_back(Place(200 + i, 12.0 * i, 30));
  nfp = Region;
  EXPECT_FALSE(Calc(3, nfp, parts, 8));
  entered.Wait(3);
  Pack->ClearNFPCache();  // what the pack's destruction does once it drew a calculation id
  Pack.reset();
  EXPECT_EQ(Manager().CalcCount(), 0);
  EXPECT_EQ(Manager().TerminatingCount(), 0);
}

}  // namespace
