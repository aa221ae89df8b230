// Rotations the constructive packer tries: fixed sets, axis alignment of the dominant edges,
// snapping to the rotation step and the unique sort.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "special/PackerAngles.h"
#include "special/PackerGlobalInfo.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180.0;

// A 10 × 2 rectangle turned by 30°, and a right triangle whose long side runs at about 149°.
struct TAngleFixture : TPackerFixture {
  TAngleFixture() {
    TVPolyline2D tilted = RectRing(0, 0, 10, 2);
    tilted.Rotate(30 * Deg);
    Tilted = Part(TVHPolygon(tilted));
    Triangle = Part(TVHPolygon(TVPolyline2D{{0, 0}, {10, 0}, {0, 6}, {0, 0}}));
    Suites = {{Tilted, 1}, {Triangle, 1}};
    Info = std::make_unique<TPackingGlobalInformation>(Suites, 1000, 1000, 0.0);
  }
  TNestPart* Tilted;
  TNestPart* Triangle;
  TNestPartSuiteList Suites;
  std::unique_ptr<TPackingGlobalInformation> Info;
};

void ExpectAngles(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
}

}  // namespace

TEST(PackingAngleStrategy, FixedSetsComeInTheirOrder) {
  TAngleFixture f;
  for (int step : {0, 360, 720}) ExpectAngles(TPackingAngleStrategy(step).PossibleAngles(*f.Info, 0), {0.0});
  ExpectAngles(TPackingAngleStrategy(90).PossibleAngles(*f.Info, 0), {0.0, Pi, Pi / 2, 3 * Pi / 2});
  ExpectAngles(TPackingAngleStrategy(180).PossibleAngles(*f.Info, 0), {0.0, Pi});
  f.Tilted->SetIsLock(true);  // locked: the half turn stays allowed, whatever the step
  ExpectAngles(TPackingAngleStrategy(90).PossibleAngles(*f.Info, 0), {0.0, Pi});
  ExpectAngles(TPackingAngleStrategy(45).PossibleAngles(*f.Info, 0), {0.0, Pi});
  ExpectAngles(TPackingAngleStrategy(360).PossibleAngles(*f.Info, 0), {0.0});
  EXPECT_THROW(TPackingAngleStrategy(45).PossibleAngles(*f.Info, 2), EAssertionFailed);
}

TEST(PackingAngleStrategy, AxisAlignedAnglesTurnTheDominantEdgesOntoTheAxes) {
  TAngleFixture f;
  // One dominant direction (30°) in both histograms: four angles, not normalised.
  ExpectAngles(TPackingAngleStrategy::AxisAlignedAngles(*f.Info, 0),
               {-30 * Deg, 60 * Deg, 150 * Deg, 240 * Deg});
  // The triangle's half-turn top is its long side, its quarter-turn top the two legs: eight.
  const double d180 = std::atan2(6.0, -10.0);
  ExpectAngles(TPackingAngleStrategy::AxisAlignedAngles(*f.Info, 1),
               {-d180, Pi / 2 - d180, Pi - d180, 3 * Pi / 2 - d180, 0, Pi / 2, Pi, 3 * Pi / 2});
}

TEST(PackingAngleStrategy, OtherStepsSnapToTheStep) {
  TAngleFixture f;
  ExpectAngles(TPackingAngleStrategy(45).PossibleAngles(*f.Info, 0),
               {45 * Deg, 135 * Deg, 225 * Deg, 315 * Deg});
  for (int step : {45, 30, 7}) {
    const std::vector<double> angles = TPackingAngleStrategy(step).PossibleAngles(*f.Info, 1);
    EXPECT_LE(angles.size(), 8u);
    for (std::size_t i = 0; i < angles.size(); ++i) {
      EXPECT_GE(angles[i], 0.0);
      EXPECT_LT(angles[i], 2 * Pi);
      const double k = angles[i] / Deg / step;
      EXPECT_NEAR(k, std::nearbyint(k), 1e-9) << step << " " << angles[i];
      if (i > 0) {
        EXPECT_GT(angles[i], angles[i - 1] + 0.001);
      }
    }
  }
  ExpectAngles(TPackingAngleStrategy(45).PossibleAngles(*f.Info, 1),
               {0, 45 * Deg, 90 * Deg, 135 * Deg, 180 * Deg, 225 * Deg, 270 * Deg, 315 * Deg});
}

TEST(PackingAngleStrategy, SortUniqueKeepsTheFirstOfEachCluster) {
  std::vector<double> list{3.0, 1.0, 1.0004, 1.0015, 2.0, 0.9995};
  TPackingAngleStrategy::SortUnique(list, 0.001);
  ExpectAngles(list, {0.9995, 1.0015, 2.0, 3.0});
  std::vector<double> empty;
  TPackingAngleStrategy::SortUnique(empty, 0.001);
  EXPECT_TRUE(empty.empty());
}

TEST(PackingAngleStrategy, MatchingDirectionsReadCopies) {
  TAngleFixture f;
  TDirectionDistribution holes(2 * Pi);
  holes.AddEdge(TPoint2D(0, 0), TPoint2D(10, 0));
  holes.AddEdge(TPoint2D(10, 0), TPoint2D(10, 10));
  const std::vector<double> angles = TPackingAngleStrategy::MatchingExistingDirectionsAngles(*f.Info, 0, holes);
  EXPECT_FALSE(angles.empty());
  EXPECT_LE(angles.size(), 12u);
  EXPECT_TRUE(holes.SparseData.empty());  // the caller's histogram is left as it was
}
