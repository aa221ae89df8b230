// Area nest: the bisection's step rules, its fallback run at the full width and its frame, with a
// fake packer runner; the real packers on a small set.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "blocknest/BlockNester.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Places every instance when the trial plate is at least Length long, one instance less
// otherwise; records every plate it was given.
struct TFakePacker {
  double Length = 0.0;
  std::vector<TRect2D> Plates;

  TAreaNestRunner Runner() {
    return [this](std::int32_t, const TRect2D& plate, const TNestRectList& rects, double, TNestedRects& out) {
      Plates.push_back(plate);
      std::int32_t n = 0;
      for (const TNestRect& r : rects) n += r.Amount;
      if (plate.Width() < Length) --n;
      for (std::int32_t i = 0; i < n; ++i) out.Add(TNestedRect(rects[0], TPoint2D()));
    };
  }
};

class AreaNestTest : public ::testing::Test {
 protected:
  void SetUp() override { TBlockNester::SetAreaNestRunner(Fake.Runner()); }
  void TearDown() override {
    TBlockNester::SetAreaNestRunner(nullptr);
    TBlockNester::SetTerminate(false);
  }
  TFakePacker Fake;
};

TNestRectList One(double w, double h, std::int32_t amount = 1) { return {TNestRect(amount, 0, TRect2D(0, 0, w, h))}; }

TEST_F(AreaNestTest, NarrowBoundsRunOnce) {
  TNestedRects packing;
  // lo = 10, hi = 100 / 0.7 / 10 = 14.3: one run, then the 5.0 rule ends the search.
  EXPECT_EQ(TBlockNester::MultiRectBinarySearchAreaNest(One(10, 10), TRect2D(0, 0, 100, 10), 0.0, 0, packing), 1);
  ASSERT_EQ(Fake.Plates.size(), 1u);
  EXPECT_DOUBLE_EQ(Fake.Plates[0].xmax, (10.0 + 100.0 / 0.7 / 10.0) / 2.0);
  EXPECT_EQ(packing.Count(), 1);
}

TEST_F(AreaNestTest, EmptyListAndStopFlag) {
  TNestedRects packing;
  EXPECT_EQ(TBlockNester::MultiRectBinarySearchAreaNest(TNestRectList(), TRect2D(0, 0, 100, 10), 0.0, 0, packing), 1);
  EXPECT_TRUE(packing.Empty());

  TBlockNester::SetTerminate(true);
  EXPECT_EQ(TBlockNester::MultiRectBinarySearchAreaNest(One(500, 1), TRect2D(0, 0, 10000, 100), 0.0, 0, packing), -1);
  ASSERT_EQ(Fake.Plates.size(), 1u);  // the full-width run only
  EXPECT_DOUBLE_EQ(Fake.Plates[0].xmax, 10000.0);
  EXPECT_EQ(packing.Count(), 1);
}

TEST_F(AreaNestTest, NoCompleteLengthFallsBackToTheFullWidth) {
  Fake.Length = 1e9;
  TNestedRects packing;
  const std::int32_t k =
      TBlockNester::MultiRectBinarySearchAreaNest(One(500, 1, 3), TRect2D(0, 0, 10000, 100), 0.0, 0, packing);
  ASSERT_FALSE(Fake.Plates.empty());
  EXPECT_EQ(k, static_cast<std::int32_t>(Fake.Plates.size()) - 2);  // every loop run but one, less one
  EXPECT_DOUBLE_EQ(Fake.Plates.back().xmax, 10000.0);
  EXPECT_EQ(packing.Count(), 2);  // what the full-width run placed
  for (std::size_t i = 1; i + 1 < Fake.Plates.size(); ++i) EXPECT_GT(Fake.Plates[i].xmax, Fake.Plates[i - 1].xmax);
}

TEST_F(AreaNestTest, MethodTwoMakesSevenStepsAndTheFrameIsAtTheOrigin) {
  // lo = 5, hi = 500 on a 10000 long space: after five steps the width rules are done, method 2
  // goes on to seven.
  Fake.Length = 250.0;
  TNestedRects packing;
  const TRect2D cornered(10, 10, 10010, 110);
  EXPECT_EQ(TBlockNester::MultiRectBinarySearchAreaNest(One(500, 1), cornered, 0.0, 0, packing), 4);
  EXPECT_EQ(Fake.Plates.size(), 5u);
  Fake.Plates.clear();
  packing.Clear();
  EXPECT_EQ(TBlockNester::MultiRectBinarySearchAreaNest(One(500, 1), cornered, 0.0, 2, packing), 6);
  EXPECT_EQ(Fake.Plates.size(), 7u);
  for (const TRect2D& plate : Fake.Plates) {
    EXPECT_EQ(plate.xmin, 0.0);
    EXPECT_EQ(plate.ymin, 0.0);
    EXPECT_EQ(plate.ymax, 100.0);
  }
  // The shortest complete trial's packing is kept.
  EXPECT_EQ(packing.Count(), 1);
}

TEST_F(AreaNestTest, PackerErrorsReachTheCaller) {
  TBlockNester::SetAreaNestRunner([](std::int32_t, const TRect2D&, const TNestRectList&, double, TNestedRects&) {
    throw ENestError("packer failed");
  });
  TNestedRects packing;
  EXPECT_THROW(TBlockNester::MultiRectBinarySearchAreaNest(One(10, 10), TRect2D(0, 0, 100, 10), 0.0, 0, packing),
               ENestError);
  EXPECT_THROW(TBlockNester::MultiRectBinarySearchAreaNest(One(10, 10), TRect2D(0, 0, 0, 10), 0.0, 0, packing),
               ENestError);
}

TEST(AreaNest, RealPackersPlaceEverythingInsideTheFoundLength) {
  TNestRectList rects;
  rects.emplace_back(4, 0, TRect2D(0, 0, 20, 15));
  rects.emplace_back(6, 1, TRect2D(0, 0, 12, 10));
  rects.emplace_back(3, 2, TRect2D(0, 0, 30, 8));
  for (std::int32_t method = 0; method <= 5; ++method) {
    TNestedRects packing;
    TBlockNester::MultiRectBinarySearchAreaNest(rects, TRect2D(5, 5, 405, 65), 1.0, method, packing);
    EXPECT_EQ(packing.Count(), 13) << method;
    const TRect2D box = packing.BoundBox();
    EXPECT_GE(box.xmin, -1e-9) << method;
    EXPECT_GE(box.ymin, -1e-9) << method;
    EXPECT_LE(box.ymax, 60.0 + 1e-9) << method;
    EXPECT_LT(box.xmax, 400.0) << method;
  }
}

}  // namespace
}  // namespace quorvan
