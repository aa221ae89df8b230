// The array-best pair of a shape: the lattice scores, the candidate search and the stored group.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "grouping/PartGrouper.h"
#include "jobmodel/AnalysisTestUtil.h"
#include "grouping/ArrayBestPair.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/PairTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

TVPolyline2D Box(double a, double b) { return TVPolyline2D({{0, 0}, {a, 0}, {a, b}, {0, b}}); }

// The count estimate's divisor of the shape: k = plate area / this.
double CountDivisor(TNestPartShape& s) {
  // For an upright w × h rectangle the hull, the box and the Mabb all have area w·h, so the
  // divisor is w·h and k is the number of rectangles that fill the plate area. Tests multiply it
  // by the k they want to get the plate area to pass. The Mabb area can be signed, hence fabs.
  return std::sqrt(s.GetHullArea() * std::sqrt(s.BoundBox().AreaAbs() * std::fabs(s.GetMabb().Area())));
}

TPath PairPath(TNestPartShape& shape) {
  TNestGeometricPack& pack = *shape.GetGeometricInfo();
  // The no-fit polygon of the shape against itself turned by half a turn: its path holds the
  // positions where the turned copy touches the shape. Only the first path is used, and an empty
  // result gives an empty path.
  const TNFP nfp = shape.GetNestEngine().CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, true);
  return nfp.Paths.empty() ? TPath() : nfp.Paths.front();
}

}  // namespace

TEST(ArrayBestScores, CellScoreWeighsSkewByTheCount) {
  const TArrayInfo a = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(3, 8));
  // The cell area is 10·8 = 80. T1·T2 = 30 over the lengths 10 and √73 gives a cosine of 0.351,
  // and 80·0.351/100 adds 0.281. At a count of 555 the skew no longer adds anything.
  EXPECT_NEAR(ArrayCellScore(a, 100), 80.0 + 80.0 * (30.0 / (10.0 * std::sqrt(73.0))) / 100.0, 1e-9);
  EXPECT_NEAR(ArrayCellScore(a, 100), 80.281, 5e-4);
  EXPECT_DOUBLE_EQ(ArrayCellScore(a, 555), 80.0);
  // A rectangular cell (or one with a side perpendicular to T2 − T1) costs nothing extra.
  EXPECT_DOUBLE_EQ(ArrayCellScore(TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 8)), 20), 80.0);
  // T2 − T1 is (0, 8), so these vectors span the same lattice as the 10 × 8 rectangle above and
  // must score the same.
  EXPECT_DOUBLE_EQ(ArrayCellScore(TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(10, 8)), 20), 80.0);
}

TEST(ArrayBestScores, PairHullScoreTable) {
  const TVPolyline2D hull = Box(10, 10);  // area 100
  struct TCase {
    // Rho is the width of a box of height 1. 5 and 0.2 are the same rectangle turned by a quarter,
    // yet they score differently, so width and height are not interchangeable. A tolerance of 0
    // asks for exactly the hull area.
    double Rho, Score, Tol;
  } cases[] = {{5, 117.5, 1e-9},   {0.2, 102.335, 1e-9}, {5.01, 98.514, 0.001}, {10, 107.03, 0.01},
               {0.1, 118.80, 0.01}, {0.667, 100, 0},     {1.0, 100, 0},       {1.5, 100, 0}};
  for (const TCase& c : cases) EXPECT_NEAR(PairHullScore(hull, Box(c.Rho, 1), 100), c.Score, c.Tol) << c.Rho;
  EXPECT_LT(PairHullScore(hull, Box(5.01, 1), 100), 100.0);  // the negative penalty just above 5
  EXPECT_DOUBLE_EQ(PairHullScore(hull, TVPolyline2D({{0, 0}, {1, 0}, {1, 1}}), 100), 100.0);
}

TEST(ArrayBestScores, ShiftChoiceTakesTheMostCompactStep) {
  const TVPolyline2D square = Box(10, 10);
  // The turned square three widths away: T1 brings it beside the square.
  const TArrayInfo far = TArrayInfo::Create(TPoint2D(-20, 0), TPoint2D(0, 50));
  // Turned by half a turn the square covers -10 to 0 on both axes, and the offset (40, 10) puts it
  // at x 30 to 40. T1 brings it to x 10 to 20, against the first square, while T2 would only move
  // it away.
  EXPECT_EQ(ChoosePairShift(square, TPoint2D(40, 10), far, 100), TPoint2D(-20, 0));
  // Beside it already: the zero shift stays.
  EXPECT_EQ(ChoosePairShift(square, TPoint2D(20, 10), TArrayInfo::Create(TPoint2D(0, 30), TPoint2D(30, 0)), 100),
            TPoint2D());
}

TEST(ArrayBestSearch, VisitedSquaresSkipWithoutAnEngineCall) {
  TCountingJob job;
  auto part = job.Part(RightTriangle(), 1.0);
  const TPath path = PairPath(*part);
  TArrayBestSearch search(*part, path, 5.0, 0.2, 1e12, 100);
  search.MarkVisitedPosition(TPoint2D(10, 10));
  // This point is 0.35 off on both axes, about 0.49 away, and is skipped, while the one below at a
  // distance of 0.45 is evaluated. The visited area is therefore a square, not a circle.
  EXPECT_EQ(search.EvaluatePairPosition(TPoint2D(10.35, 9.65)), -1);
  EXPECT_EQ(search.ArrayCalls, 0);
  EXPECT_EQ(search.SkippedPositions, 1);
  EXPECT_NE(search.EvaluatePairPosition(TPoint2D(10.45, 10)), -1);
  EXPECT_EQ(search.ArrayCalls, 1);
}

TEST(ArrayBestSearch, OneFailingLatticeIsLoggedAndTheSearchGoesOn) {
  TCountingJob job;
  auto part = job.Part(RightTriangle(), 1.0);
  const TPath path = PairPath(*part);
  TArrayBestSearch search(*part, path, std::sqrt(3000.0) / 9.0, 0.2, 1e12, 100);
  // A copy of the engine call, taken before the member is replaced, so that the wrapper reaches
  // the engine and not itself.
  auto engineArray = search.ArrayOf;
  int calls = 0;
  search.ArrayOf = [&](const TNestGeometricPack& p) {
    if (++calls == 2) throw std::runtime_error("broken");
    return engineArray(p);
  };
  // The capture must exist before Run, or the error line would be missed.
  TCerrCapture log;
  search.Run();
  int errors = 0;
  for (const std::string& line : log.Lines()) errors += line == "CalcArrayinfo Error";
  EXPECT_EQ(errors, 1);
  // More than two calls prove that the search went on after the second one threw.
  EXPECT_GT(search.ArrayCalls, 2);
  ASSERT_TRUE(search.Found());
  EXPECT_LT(search.BestScore, 1e17);
}

TEST(ArrayBestGroup, RightTrianglePairTilesWithTheSpacing) {
  for (const double gap : {0.0, 2.0}) {
    TCountingJob job;
    job.Engine.SetPartOffset(gap);
    auto part = job.Part(RightTriangle(), gap);
    TGroupCluster cluster;
    // The third argument limits the box of a pair, here to twice the box of the part; the fourth
    // is the plate area that gives k = 1000.
    TPartGrouper::CalcArrayBestGroup(part.get(), cluster, 2 * part->BoundBox().AreaAbs(), 1000 * CountDivisor(*part));
    TFreeRotGroup* g = cluster.BestArrayGroup();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->AlgType(), 1);
    const TArrayInfo a = g->GetBestArray();
    // A cell holds the part and its turned copy, so twice the part area over the cell area is the
    // share of material. Two right triangles make up a rectangle, so without a gap almost nothing
    // is lost.
    const double density = 2 * part->GetArea() / std::fabs(a.CrossProduct());
    std::printf("gap %g density %f T1 (%g %g) T2 (%g %g) angle %g\n", gap, density, a.ArrayTrans1.x, a.ArrayTrans1.y,
                a.ArrayTrans2.x, a.ArrayTrans2.y, g->GetBestArrayAngle());
    if (gap == 0.0) {
      EXPECT_GT(density, 0.95);
    }
    // The stored lattice is turned so that T1 lies exactly on the positive y axis, with T2 in the
    // first quadrant.
    EXPECT_EQ(a.ArrayTrans1.x, 0.0);
    EXPECT_GT(a.ArrayTrans1.y, 0.0);
    EXPECT_GE(a.ArrayTrans2.x, 0.0);
    EXPECT_GE(a.ArrayTrans2.y, 0.0);
    // Half the gap less 0.0005 for each copy lets the spacing fall short by 0.001 in all: for gap
    // 2 the overlap is taken at 0.9995.
    EXPECT_LT(LatticeOverlap(*g, a, gap / 2 - 0.0005), 1e-6);
  }
}

TEST(ArrayBestGroup, StoredLatticesStandOnYAndKeepTheSpacing) {
  std::vector<std::pair<std::string, TVHPolygonList>> shapes = {
      {"triangle", RightTriangle()}, {"L", LBracket()}, {"comb", Comb()}, {"U", UShape()}};
  for (const char* name : {"shapes0", "albano", "jakobs1"}) {
    int i = 0;
    for (TVHPolygonList& o : InstanceOutlines(name, 3)) shapes.emplace_back(std::string(name) + "#" + std::to_string(i++), o);
  }
  for (const double gap : {0.0, 2.0}) {
    for (const std::int64_t k : {100, 1000}) {
      for (auto& [name, outline] : shapes) {
        TCountingJob job;
        job.Engine.SetPartOffset(gap);
        auto part = job.Part(outline, gap, 200);
        TGroupCluster cluster;
        TPartGrouper::CalcArrayBestGroup(part.get(), cluster, 2 * part->BoundBox().AreaAbs(),
                                         static_cast<double>(k) * CountDivisor(*part));
        TFreeRotGroup* g = cluster.BestArrayGroup();
        ASSERT_NE(g, nullptr) << name;
        const TArrayInfo a = g->GetBestArray();
        EXPECT_EQ(a.ArrayTrans1.x, 0.0) << name;
        EXPECT_GT(a.ArrayTrans1.y, 0.0) << name;
        // Only groups of kind 1 promise T2 in the first quadrant; for the others just T1 is fixed.
        if (g->AlgType() == 1) {
          EXPECT_GE(a.ArrayTrans2.x, 0.0) << name;
          EXPECT_GE(a.ArrayTrans2.y, 0.0) << name;
        }
        // Within 0.001, and the reach of the engine's angle grid (1e-4 degree) over the outline.
        const TRect2D box = part->BoundBox();
        // 1e-4 degree is about 1.75e-6 radian, rounded up to 2e-6. An outline 1000 long moves by
        // up to 0.002 at its far end, which makes the slack 0.003.
        const double slack = 0.001 + 2e-6 * std::max(box.Width(), box.Height());
        EXPECT_LT(LatticeOverlap(*g, a, gap / 2 - slack / 2), 1e-6) << name << " gap " << gap << " k " << k;
      }
    }
  }
  // The instance outlines are part of the cases: without them the test says so.
  if (!HaveInstances()) GTEST_SKIP() << NoInstancesMessage() << " (the built-in shapes passed)";
}

namespace {

// The outline turned by Degrees about the origin.
TVHPolygonList Turned(TVHPolygonList outline, double degrees) {
  outline.Rotate(degrees * Pi / 180.0);
  return outline;
}

// A w × h rectangle whose ring has n points (the extra ones on its edges).
TVHPolygonList DenseRect(double w, double h, int n) {
  std::vector<TPoint2D> points;
  // The first corner is repeated at the end so that edge e runs from corner e to corner e + 1
  // without a wrap.
  const TPoint2D corners[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
  const int per = n / 4;
  for (int e = 0; e < 4; ++e) {
    // The last edge takes the remainder. For n = 555 three edges get 138 points and the last gets
    // 141. Each edge leaves out its end corner, which the next one starts with, so no point is
    // doubled.
    const int count = e < 3 ? per : n - 3 * per;
    for (int i = 0; i < count; ++i) points.push_back(corners[e] + (corners[e + 1] - corners[e]) * (double(i) / count));
  }
  return Outline(points);
}

}  // namespace

TEST(ArrayBestGroup, MinimalMabbFallbackByCountAndOutline) {
  TCountingJob job;
  // Bare shapes keep every outline point and let the hull field be set; being no input parts,
  // they fail the search path at the tilt alternative, after the group is stored, and the
  // clean-up still gives that group kind 1.
  auto kindOf = [](TPackedShape& shape, double plateArea) {
    TGroupCluster cluster;
    try {
      TPartGrouper::CalcArrayBestGroup(&shape, cluster, 1e9, plateArea);
    } catch (const ENestError& e) {
      // Just this one error is expected; another message still fails the test.
      EXPECT_STREQ(e.what(), "Invalid class typecast");
    }
    return cluster.BestArrayGroup() == nullptr ? 0 : cluster.BestArrayGroup()->AlgType();
  };
  // The tilt sets the upright box apart from the Mabb: about 39.6 × 28.7 = 1136 against 400.
  const TVHPolygonList slanted = Turned(Outline({{0, 0}, {40, 0}, {40, 10}, {0, 10}}), 30);
  struct TCase {
    double K, PlateOverHull;
    // Kind 2 depends on both numbers: at k = 14 it is chosen for a plate of 21 hulls but not for
    // 23, and at 21 hulls it is lost again when k is 16.
    int AlgType;
  } cases[] = {{12, 30, 2}, {14, 21, 2}, {14, 23, 1}, {16, 21, 1}};
  for (const TCase& c : cases) {
    TPackedShape shape(&job.Doc, slanted);
    const double root = std::sqrt(shape.BoundBox().AreaAbs() * std::fabs(shape.GetMabb().Area()));
    // k = plate / √(hull × root) and plate / hull = q give hull = root × (k / q)².
    const double hull = root * (c.K / c.PlateOverHull) * (c.K / c.PlateOverHull);
    // With root about 674, K = 12 and a ratio of 30, the hull is 674·0.16 = 108 and the plate
    // 3236. Back through the divisor, 3236/√(108·674) gives 12 again.
    shape.SetHull(hull);
    EXPECT_EQ(kindOf(shape, c.PlateOverHull * hull), c.AlgType) << c.K << " " << c.PlateOverHull;
  }
  struct TOutlineCase {
    int Points, Amount, AlgType;
  } outlines[] = {{556, 99, 2}, {556, 100, 1}, {555, 99, 1}};
  for (const TOutlineCase& c : outlines) {
    TPackedShape shape(&job.Doc, Turned(DenseRect(40, 10, c.Points - 1), 30));  // closed: one point more
    shape.FTestAmount = c.Amount;
    // The case means nothing if the shape thinned its outline, so the point count is checked
    // first.
    ASSERT_EQ(shape.OutlinePoints(), c.Points);
    EXPECT_EQ(kindOf(shape, 100 * CountDivisor(shape)), c.AlgType) << c.Points << " " << c.Amount;
  }
}

TEST(ArrayBestGroup, EarlyEndsLeaveTheClusterAlone) {
  TCountingJob job;
  // A thin chevron turned by 45 degrees: a sparse box and copies that nest closely.
  auto chevron = job.Part(Turned(Outline({{0, 0}, {50, 20}, {100, 0}, {100, 3}, {50, 23}, {0, 3}}), 45));
  ASSERT_LT(chevron->GetFillRatio(), 0.25);
  TGroupCluster untouched;
  // The cluster takes ownership on the next line; the plain pointer stays here to tell whether the
  // very same group is still stored.
  auto* old = new TFreeRotGroup(&job.Doc, 0.0);
  untouched.SetBestArrayGroup(std::unique_ptr<TFreeRotGroup>(old));
  TPartGrouper::CalcArrayBestGroup(chevron.get(), untouched, 1e9, 1000 * CountDivisor(*chevron));
  EXPECT_EQ(untouched.BestArrayGroup(), old);
  // This early end does not even touch the kind, which stays 0, unlike the end without candidates
  // below.
  EXPECT_EQ(old->AlgType(), 0);

  // Every pair box over the limit: no candidate, nothing stored, the old group gets kind 1.
  auto triangle = job.Part(RightTriangle());
  TGroupCluster cluster;
  cluster.SetBestArrayGroup(std::make_unique<TFreeRotGroup>(&job.Doc, 0.0));
  TFreeRotGroup* before = cluster.BestArrayGroup();
  // Building the part may have used the engine already, so the count is compared with its value
  // just before the call.
  const auto calls = job.Engine.GetStatistics().CalcArrayInfoCount;
  TPartGrouper::CalcArrayBestGroup(triangle.get(), cluster, 1e-3, 1000 * CountDivisor(*triangle));
  EXPECT_EQ(cluster.BestArrayGroup(), before);
  EXPECT_EQ(before->AlgType(), 1);
  EXPECT_EQ(job.Engine.GetStatistics().CalcArrayInfoCount, calls);
}

TEST(ArrayBestGroup, LargeCountsShortenThePrimaryVectors) {
  const double gap = 2.0;
  auto vectors = [&](double k) {
    // A new job for each k keeps the engine and the document of one run from affecting the next.
    TCountingJob job;
    job.Engine.SetPartOffset(gap);
    auto part = job.Part(LBracket(), gap);
    TGroupCluster cluster;
    TPartGrouper::CalcArrayBestGroup(part.get(), cluster, 2 * part->BoundBox().AreaAbs(), k * CountDivisor(*part));
    EXPECT_NE(cluster.BestArrayGroup(), nullptr);
    // ASSERT macros need a function that returns void, so a missing group is reported by EXPECT
    // and an empty lattice is returned in place of a null access.
    return cluster.BestArrayGroup() != nullptr ? cluster.BestArrayGroup()->GetBestArray() : TArrayInfo();
  };
  const TArrayInfo plain = vectors(1000);
  const struct {
    double K, Share;
  } cases[] = {{2500, 0}, {3000, 0.01}, {6000, 0.008}};
  for (const auto& c : cases) {
    const TArrayInfo a = vectors(c.K);
    EXPECT_NEAR(a.ArrayTrans1.Length(), plain.ArrayTrans1.Length() - c.Share * gap, 1e-9) << c.K;
    EXPECT_NEAR(a.ArrayTrans2.Length(), plain.ArrayTrans2.Length() - c.Share * gap, 1e-9) << c.K;
  }
}

TEST(ArrayBestGroup, TimedVariantLogsItsTwoPasses) {
  TCountingJob job;
  auto part = job.Part(LBracket());
  TGroupCluster cluster;
  TCerrCapture log;
  // The same limit of 1e-3 rules out every pair in the untimed variant, yet here a group has to be
  // stored.
  TPartGrouper::CalcArrayBestGroup64(part.get(), cluster, 1e-3, 1000 * CountDivisor(*part));  // no box test
  int parallel = 0;
  int single = 0;
  for (const std::string& line : log.Lines()) {
    // rfind with position 0 tests for a prefix. The text between the bracket and the time is left
    // open.
    parallel += line.rfind("Parallel[", 0) == 0 && line.find("] Time: ") != std::string::npos;
    single += line.rfind("Single Time: ", 0) == 0;
  }
  EXPECT_EQ(parallel, 1);
  EXPECT_EQ(single, 1);
  ASSERT_NE(cluster.BestArrayGroup(), nullptr);
  EXPECT_EQ(cluster.BestArrayGroup()->AlgType(), 1);
}
