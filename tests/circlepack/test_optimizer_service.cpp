// The host's circle-packing optimizer service: registration under its GUID, translations in
// plate coordinates, margins, plates that are not rectangles and parts that are not circles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "blocknest/CirclePackingOptimizer.h"
#include "circlepack/CircleTestUtil.h"
#include "host/CircleOptimizer.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/appsys/AppSys.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// The service registered for one test; removed again afterwards.
struct TServiceScope {
  TServiceScope() { RegisterHostServices(); }
  ~TServiceScope() {
    AppSys().UnregisterService(IID_ICirclePackingOptimizer);
    AppSys().SetSetting(THostCirclePackingOptimizer::BudgetSettingKey, "");
  }
  std::shared_ptr<ICirclePackingOptimizer> Service() const {
    return AppSys().GetService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer);
  }
};

std::unique_ptr<TNestPart> Disc(TJobFixture& f, double cx, double cy, double r, double gap = 0.0) {
  return TNestPart::CreateTemp(&f.Doc, TVHPolygon(CircleRing(cx, cy, r, 96)), 100, gap);
}

// The service registered, the stop flag clear and a clock of 1 ms a reading, for one test.
class CircleOptimizerServiceRun : public testing::Test {
 protected:
  TStopFlagGuard Stop;
  TTickClock Tick{1};
  TClockGuard Guard{&Tick};
  TServiceScope Scope;
  TJobFixture F;
};

}  // namespace

TEST(CircleOptimizerService, RegisteredUnderItsGuidOnlyByTheHost) {
  EXPECT_EQ(AppSys().GetService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer), nullptr);
  {
    TServiceScope scope;
    const auto service = scope.Service();
    ASSERT_NE(service, nullptr);
    EXPECT_NE(Supports<ICirclePackingOptimizer>(service), nullptr);
    RegisterHostServices();  // again: harmless
    EXPECT_NE(scope.Service(), nullptr);
  }
  EXPECT_EQ(AppSys().GetService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer), nullptr);
  EXPECT_EQ(IID_ICirclePackingOptimizer.ToString(), "{04388B53-EC31-4117-91D4-2905B086E6FB}");
}

TEST_F(CircleOptimizerServiceRun, PacksTheDiscOnThePlate) {
  auto disc = Disc(F, 0, 0, 1);
  ASSERT_EQ(disc->GetShapeFeature(), 3);
  TNestPlate plate(&F.Doc, TRect2D(0, 0, 11, 10.7), 0.0);
  const std::int64_t start = Tick.Now();
  const TVPoint2DList t = Scope.Service()->PackCircles(plate, *disc);
  EXPECT_GE(t.size(), 30u);
  EXPECT_LE(Tick.Now() - start, THostCirclePackingOptimizer::DefaultBudgetMs + 2);
  EXPECT_EQ(LayoutFault(EqualCircles(t, 1), 11, 10.7, 0), "");
}

TEST_F(CircleOptimizerServiceRun, TranslationsInPlateCoordinatesWithMarginsAndGap) {
  AppSys().SetSetting(THostCirclePackingOptimizer::BudgetSettingKey, "50");
  // A disc whose covering circle centre is (5, 7), gap 0.5, on a plate at (100, 200) with margin 1.
  auto disc = Disc(F, 5, 7, 1, 0.5);
  TNestPlate plate(&F.Doc, TRect2D(100, 200, 120, 212), 1.0);
  const TRect2D box = plate.BoundBox();
  ASSERT_NEAR(box.xmin, 101, 1e-9);
  const TVPoint2DList t = Scope.Service()->PackCircles(plate, *disc);
  ASSERT_FALSE(t.empty());
  std::vector<TCircle> circles;
  for (const TPoint2D& p : t) circles.push_back({p.x + 5 - box.xmin, p.y + 7 - box.ymin, 1});
  EXPECT_EQ(LayoutFault(circles, box.Width(), box.Height(), 0.5), "");
  // Pitch 2.5 in an 18 × 10 box: at least the 7 × 4 grid.
  EXPECT_GE(t.size(), 28u);
  // The budget setting is read at every call: 50 ms here.
  const std::int64_t start = Tick.Now();
  Scope.Service()->PackCircles(plate, *disc);
  EXPECT_LE(Tick.Now() - start, 52);
}

TEST_F(CircleOptimizerServiceRun, EmptyForOtherPlatesAndParts) {
  auto disc = Disc(F, 0, 0, 1);
  // An L-shaped plate is not rectangular; a round plate neither.
  TVPolyline2D ell;
  for (const TPoint2D& p : {TPoint2D(0, 0), TPoint2D(20, 0), TPoint2D(20, 10), TPoint2D(10, 10), TPoint2D(10, 20),
                            TPoint2D(0, 20), TPoint2D(0, 0)})
    ell.Add(p);
  TNestPlate lPlate(&F.Doc, TVHPolygon(ell), 0.0);
  EXPECT_TRUE(Scope.Service()->PackCircles(lPlate, *disc).empty());
  TNestPlate round(&F.Doc, TVHPolygon(CircleRing(0, 0, 30, 64, true)), 0.0);
  EXPECT_TRUE(Scope.Service()->PackCircles(round, *disc).empty());
  // A rectangle part has no covering circle of its own.
  auto square = TNestPart::CreateTemp(&F.Doc, TVHPolygon(RectRing(0, 0, 2, 2)), 10, 0.0);
  TNestPlate plate(&F.Doc, TRect2D(0, 0, 11, 10.7), 0.0);
  EXPECT_TRUE(Scope.Service()->PackCircles(plate, *square).empty());
}
