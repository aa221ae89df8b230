/*
 * Checks what can be tested of the rectangle packers without reading a layout: the seed store of
 * column generation, the stop flags, the constructors' argument checks and two pure size
 * calculations. The seed store and the flags are shared by the whole process, so the tests that
 * touch them put them back before they end. The area bound and the plain grid ratio are also
 * checked against each other, with the gap added to plate and rectangle alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

const TRect2D Plate(0, 0, 100, 50);

TNestRectList Kinds() { return {TNestRect(3, 7, TRect2D(0, 0, 30, 20)), TNestRect(2, 9, TRect2D(0, 0, 10, 10))}; }

TNestSpaceList Spaces() {
  TNestSpaceList s;
  s.Add(TNestSpace(Plate, 2, false));
  s.Add(TNestSpace(TRect2D(0, 0, 60, 60), 1, false));
  return s;
}

// The patterns hold no rectangles, since the store's count depends on how many solutions are added
// and not on what lies in them.
std::unique_ptr<TBCPSolution<TRectPattern>> Seed(int patterns) {
  auto s = std::make_unique<TBCPSolution<TRectPattern>>();
  for (int i = 0; i < patterns; ++i) s->AddSubSolution(std::make_unique<TRectPattern>(TNestedRects(), Plate), 1);
  return s;
}

}  // namespace

TEST(RectPackers, ColumnGenerationSeeds) {
  TCGRectNest::Initialize();
  auto seed = Seed(3);
  TCGRectNest::AddIntialSolution(*seed);
  // Destroying the source before counting shows that the store does not depend on the caller's
  // object.
  seed.reset();  // the packer keeps its own copy
  // Counts solutions, not patterns: one seed of three patterns adds 1.
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 1);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) TCGRectNest::AddIntialSolution(*Seed(3));
    });
  for (auto& t : threads) t.join();
  // 1 from before plus 4 threads times 25 calls; an unguarded add could lose some of them.
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 101);
  TCGRectNest::Initialize();
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 0);
}

TEST(RectPackers, StopFlagsAreSharedAtomics) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  RectNestTerminated = false;
  ColumnGenerationTerminated = false;
  std::thread stopper([] {
    RectNestTerminated.store(true);
    ColumnGenerationTerminated.store(true);
  });
  stopper.join();
  EXPECT_TRUE(RectNestTerminated.load());
  EXPECT_TRUE(ColumnGenerationTerminated.load());
  // A flag left true would cut short the packer runs of later tests in the same process.
  RectNestTerminated = false;
  ColumnGenerationTerminated = false;
}

TEST(RectPackers, BadInputRaises) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(TRectPacking(TRect2D::Invalid(), Kinds(), 1, false), ENestError);
  EXPECT_THROW(TRectNestSmart(TRect2D(0, 0, nan, 1), Kinds(), 1, 0.9), ENestError);
  EXPECT_THROW(TMultiRectNest(Plate, Kinds(), -1, 0.95, false), ENestError);
  EXPECT_THROW(TRSKF(Plate, Kinds(), 1, nan, 1, false), ENestError);
  EXPECT_THROW(TFiveDivStripNest(Plate, {TNestRect(1, 0, TRect2D::Invalid())}, 1, true, false), ENestError);
  EXPECT_THROW(TRectangleNest(Plate, TNestRect(1, 0, TRect2D(0, 0, 1, nan)), 1), ENestError);
  EXPECT_THROW(TCGRectNest(Kinds(), Spaces(), nan), ENestError);
  EXPECT_THROW(TSVCBPRGNest(Spaces(), Kinds(), 1, nan, false, 1), ENestError);
  // Written out rather than with EXPECT_THROW because the message is checked too: it names the
  // class and the bad argument. An infinite gap is refused like a NaN one.
  try {
    TMultiFourBlockNest(Plate, Kinds(), std::numeric_limits<double>::infinity(), 0.05, 1);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "TMultiFourBlockNest: invalid gap");
  }
  // Amounts that fell to zero or below are no error.
  EXPECT_NO_THROW(TBlockRectWithItera(Plate, {TNestRect(-2, 0, TRect2D(0, 0, 5, 5))}, 0, 0.9));
}

TEST(RectPackers, BarnesUpbound) {
  struct TCase {
    double W, H, w, h;
    std::int32_t bound;
  };
  const TCase cases[] = {
      {100, 50, 30, 20, 8},    // 5000 / 600
      {0.3, 0.3, 0.1, 0.1, 9},  // 8.999999999999998 in doubles
      {60, 40, 20, 20, 6},
      {10, 10, 11, 5, 1},       // an area bound, not a fit test
      {0, 50, 1, 1, 0},
      {1e6, 1e6, 1e-3, 1e-3, std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    EXPECT_EQ(TRecursiveFiveblockNest::BarnesUpbound(c.W, c.H, c.w, c.h), c.bound);
  }
  // A zero rectangle side would divide by zero and raises, while a zero plate side, as in the
  // table, just gives 0.
  EXPECT_THROW(TRecursiveFiveblockNest::BarnesUpbound(100, 50, 0, 20), ENestError);
  EXPECT_THROW(TRecursiveFiveblockNest::BarnesUpbound(100, NAN, 1, 1), ENestError);

  // A true upper bound: never below the better plain grid with the gap folded into the sizes.
  for (double w = 3; w < 60; w += 7.3)
    for (double h = 2; h < 45; h += 5.1) {
      // n copies with n - 1 gaps fit a length W exactly when n * (w + g) <= W + g, so adding g to
      // all four sizes turns the gapped problem into one without gaps.
      const double g = 1.5;
      const double W = 137, H = 91;
      // Turns the usage back into a count of copies; round removes the error left by the division
      // and multiplication.
      const double n = std::round(TRectangleNest::NestUsageRatio(TRect2D(0, 0, W, H), TRect2D(0, 0, w, h), g) * W *
                                  H / (w * h));
      EXPECT_LE(n, TRecursiveFiveblockNest::BarnesUpbound(W + g, H + g, w + g, h + g)) << w << " x " << h;
    }
}

TEST(RectPackers, NestUsageRatio) {
  // 100 x 50 plate, 30 x 20 rectangle: 3 x 2 straight, 5 x 1 turned.
  EXPECT_DOUBLE_EQ(TRectangleNest::NestUsageRatio(Plate, TRect2D(0, 0, 30, 20), 0), 0.72);
  // 20 x 30: the turned grid (6) beats the straight one (5).
  EXPECT_DOUBLE_EQ(TRectangleNest::NestUsageRatio(Plate, TNestRect(1, 0, TRect2D(0, 0, 20, 30)), 0), 0.72);
  // The gap counts between copies, not at the plate's edge: 4 x 2 of 20 x 20 with gap 5 in 95 x 45.
  EXPECT_DOUBLE_EQ(TRectangleNest::NestUsageRatio(TRect2D(0, 0, 95, 45), TRect2D(0, 0, 20, 20), 5),
                   8 * 400.0 / (95 * 45));
  // 0.3 / 0.1 is just below 3 in doubles, so plain truncation would count 2 x 2 copies instead of
  // 3 x 3.
  EXPECT_DOUBLE_EQ(TRectangleNest::NestUsageRatio(TRect2D(0, 0, 0.3, 0.3), TRect2D(0, 0, 0.1, 0.1), 0), 1.0);
  // The areas are equal, 100 each, but the side of 20 fits neither way, so the ratio is 0.
  EXPECT_DOUBLE_EQ(TRectangleNest::NestUsageRatio(TRect2D(0, 0, 10, 10), TRect2D(0, 0, 20, 5), 0), 0.0);
  EXPECT_DOUBLE_EQ(TRectangleNest::NestUsageRatio(TRect2D(0, 0, 0, 10), TRect2D(0, 0, 2, 5), 0), 0.0);
  EXPECT_THROW(TRectangleNest::NestUsageRatio(Plate, TRect2D(0, 0, 0, 5), 1), ENestError);
}
