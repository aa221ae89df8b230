// The NFP pre-calculation of a pass: which pairs are queued at which turns, the windows of the
// two sweeps, the budgets and the stop, and the background form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "dispatch/ShapeTestUtil.h"
#include "platform/rtl/Thread.h"

namespace quorvan::test {
namespace {

constexpr double Pi = std::numbers::pi;

class TPreShape : public TFieldShape {
 public:
  using TFieldShape::TFieldShape;
  TVHPolygonList& FPolygonsForTest() { return FPolygons; }
};

struct TRequest {
  std::int32_t Sub, Obj;
  double SubRadian, ObjRadian;
};

struct TPreCalcFixture {
  explicit TPreCalcFixture(int n, int points = 30, std::int32_t rot = 1, std::int32_t total = 2) {
    for (int i = 0; i < n; ++i) Add(points, rot, total);
  }
  TPreShape& Add(int points, std::int32_t rot, std::int32_t total) {
    Store.push_back(std::make_unique<TPreShape>(&Job.Doc, points, rot, total));
    Shapes.push_back(Store.back().get());
    return *Store.back();
  }
  std::int32_t IndexOf(const TNestPartShape& s) const {
    return static_cast<std::int32_t>(std::find(Shapes.begin(), Shapes.end(), &s) - Shapes.begin());
  }
  TAutoNestDispatcher::TPreCalcRequest Recorder() {
    return [this](TNestPartShape& sub, double a, TNestPartShape& obj, double b) {
      std::lock_guard<std::mutex> lock(Mutex);
      Requests.push_back({IndexOf(sub), IndexOf(obj), a, b});
    };
  }
  TAutoNestDispatcher::TPreCalcFigures Run(std::int32_t angleStep = 90, double avgPlateArea = 1e12) {
    return TAutoNestDispatcher::PreCalcNFPOf(Shapes, angleStep, avgPlateArea, Recorder());
  }
  // The distinct partners of shape i in request order, split into the two sweeps (the second
  // sweep starts where the sub-shape index first falls).
  std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>> Partners(std::int32_t i) const {
    std::vector<std::int32_t> first, second;
    bool inSecond = false;
    for (std::size_t k = 0; k < Requests.size(); ++k) {
      if (k > 0 && Requests[k].Sub < Requests[k - 1].Sub) inSecond = true;
      if (Requests[k].Sub != i) continue;
      auto& list = inSecond ? second : first;
      if (list.empty() || list.back() != Requests[k].Obj) list.push_back(Requests[k].Obj);
    }
    return {first, second};
  }
  static std::vector<std::int32_t> Down(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> v;
    for (std::int32_t j = from; j >= to; --j) v.push_back(j);
    return v;
  }

  TJobFixture Job;
  std::vector<std::unique_ptr<TPreShape>> Store;
  std::vector<TNestPartShape*> Shapes;
  std::mutex Mutex;
  std::vector<TRequest> Requests;
};

TEST(NFPPreCalc, NothingForFewShapesOrCoarseAngleSteps) {
  {
    TPreCalcFixture f(9);
    EXPECT_EQ(f.Run().Count, 0);
  }
  {
    TPreCalcFixture f(40);
    EXPECT_EQ(f.Run(180).Count, 0);
    EXPECT_TRUE(f.Requests.empty());
    EXPECT_GT(f.Run(179).Count, 0);
  }
}

TEST(NFPPreCalc, TurnsAccumulateAndSelfPairsTakeOnlyTheOddSteps) {
  // Shape 0 (total 1) and shape 1 (total 2) turn three times; shape 1 faces shape 0 too.
  TPreCalcFixture f(0);
  f.Add(30, 3, 1);
  f.Add(30, 3, 2);
  for (int i = 0; i < 8; ++i) f.Add(30, 0, 2);
  f.Run();
  std::vector<double> self0, self1, cross;
  for (const TRequest& r : f.Requests) {
    EXPECT_EQ(r.SubRadian, 0.0);
    if (r.Sub == 0 && r.Obj == 0) self0.push_back(r.ObjRadian);
    if (r.Sub == 1 && r.Obj == 1) self1.push_back(r.ObjRadian);
    if (r.Sub == 1 && r.Obj == 0) cross.push_back(r.ObjRadian);
  }
  EXPECT_TRUE(self0.empty());
  ASSERT_EQ(self1.size(), 2u);
  EXPECT_DOUBLE_EQ(self1[0], Pi / 2);
  EXPECT_DOUBLE_EQ(self1[1], 3 * Pi);
  ASSERT_EQ(cross.size(), 4u);
  const double expected[] = {0.0, Pi / 2, 3 * Pi / 2, 3 * Pi};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(cross[static_cast<std::size_t>(k)], expected[k]);
}

TEST(NFPPreCalc, ShortLockedAndRoundUnturnedShapesAreSkipped) {
  TPreCalcFixture f(12);
  auto shortShape = std::make_unique<TPreShape>(&f.Job.Doc, 20, 1, 2);
  f.Shapes[3] = shortShape.get();
  f.Store[5]->Lock();
  // A square of 50 × 50 with a circle's hull area and no turn.
  auto disc = std::make_unique<TPreShape>(&f.Job.Doc, 30, 0, 2);
  disc->FPolygonsForTest() = DenseRect(50.0, 50.0, 30);
  disc->SetHull(Pi / 4 * 2500.0);
  ASSERT_TRUE(disc->SimilarToCircle(false));
  f.Shapes[7] = disc.get();
  f.Run();
  for (const TRequest& r : f.Requests) {
    EXPECT_NE(r.Sub, 3);
    EXPECT_NE(r.Sub, 5);
    EXPECT_NE(r.Sub, 7);
  }
  // They still serve as partners of the others.
  EXPECT_TRUE(std::any_of(f.Requests.begin(), f.Requests.end(), [](const TRequest& r) { return r.Obj == 5; }));
  EXPECT_TRUE(std::any_of(f.Requests.begin(), f.Requests.end(), [](const TRequest& r) { return r.Obj == 7; }));
}

TEST(NFPPreCalc, FortyShapesFollowTheMarksAndTheFarSweep) {
  TPreCalcFixture f(40);
  f.Run();
  // Mark 11 bounds shape 20's near window at 9; mark 23 bounds shape 24's at 21.
  auto [near20, far20] = f.Partners(20);
  EXPECT_EQ(near20, TPreCalcFixture::Down(20, 9));
  EXPECT_EQ(far20, TPreCalcFixture::Down(8, 0));
  auto [near24, far24] = f.Partners(24);
  EXPECT_EQ(near24, TPreCalcFixture::Down(24, 21));
  EXPECT_EQ(far24, TPreCalcFixture::Down(20, 0));
  // Mark 38: shape 39 pairs down to 36.
  EXPECT_EQ(f.Partners(39).first, TPreCalcFixture::Down(39, 36));
  // Shapes up to 10 pair with everything larger and need no far sweep.
  auto [near10, far10] = f.Partners(10);
  EXPECT_EQ(near10, TPreCalcFixture::Down(10, 0));
  EXPECT_TRUE(far10.empty());
}

// In a list of 35 shapes or more the near window of shape i reaches d + 1 shapes below it, d by
// the depth band of i, here at the edges of the bands (halves round to even: 66 / 4 and 74 / 4)
// and in the bands past 40; the far sweep takes the rest. Only shape i and the last shape (which
// parts the two sweeps in the requests) have outlines long enough to be paired, so no earlier
// mark bounds the window.
TEST(NFPPreCalc, NearWindowDepthBandsAtTheirEdges) {
  struct TCase {
    std::int32_t I, Depth;
  };
  // Up to 43 the bands of 26 to 40 and of 41 to 60 agree (14); 44 tells them apart.
  const TCase cases[] = {{11, 7},  {17, 11}, {25, 11}, {26, 13}, {40, 14}, {44, 15},  {45, 15},
                         {48, 16}, {60, 16}, {61, 15}, {66, 16}, {70, 18}, {74, 18},  {80, 19},
                         {81, 16}, {110, 22}, {115, 22}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.I);
    TPreCalcFixture f(0);
    for (int k = 0; k < 130; ++k) f.Add(k == c.I || k == 129 ? 30 : 20, 1, 2);
    f.Run();
    auto [nearI, farI] = f.Partners(c.I);
    EXPECT_EQ(nearI, TPreCalcFixture::Down(c.I, c.I - c.Depth - 1));
    EXPECT_EQ(farI, TPreCalcFixture::Down(c.I - c.Depth - 2, 0));
  }
}

TEST(NFPPreCalc, StopBeforeTheFarSweepKeepsTheNearSweep) {
  TPreCalcFixture all(40);
  const auto full = all.Run();
  TPreCalcFixture stopped(40);
  TAutoNestDispatcher::FStop.store(true);
  const auto part = stopped.Run();
  TAutoNestDispatcher::FStop.store(false);
  EXPECT_LT(part.Count, full.Count);
  EXPECT_EQ(stopped.Partners(20).first, TPreCalcFixture::Down(20, 9));
  EXPECT_TRUE(stopped.Partners(20).second.empty());
  EXPECT_TRUE(stopped.Partners(24).second.empty());
}

TEST(NFPPreCalc, SmallListsBoundTheWindowByPlateArea) {
  // 30 shapes of occupied area 5000 × total 2: four of them exceed a plate of 35000, and the
  // window never reaches below n div 4.
  TPreCalcFixture f(30);
  f.Run(90, 35000.0);
  EXPECT_EQ(f.Partners(12).first, TPreCalcFixture::Down(12, 6));
  TPreCalcFixture big(30);
  big.Run(90, 1e12);
  EXPECT_EQ(big.Partners(12).first, TPreCalcFixture::Down(12, 0));
  EXPECT_TRUE(big.Partners(12).second.empty());
}

TEST(NFPPreCalc, CostWeighsLongOutlinesAboveTwentyShapes) {
  struct TCase {
    int Shapes, Points;
    double CostPerRequest;
  };
  const TCase cases[] = {{20, 180, 0.0}, {21, 90, 1.0}, {21, 180, 2.0}, {21, 1800, 10.0}};
  for (const TCase& c : cases) {
    TPreCalcFixture f(c.Shapes, c.Points);
    const auto fig = f.Run();
    ASSERT_GT(fig.Count, 0);
    EXPECT_DOUBLE_EQ(fig.Cost, fig.Count * c.CostPerRequest) << c.Shapes << " shapes of " << c.Points;
  }
}

TEST(NFPPreCalc, RequestBudgetEndsTheSweeps) {
  // 1000 shapes of four turns pass 88000 requests; the shape that passes it is the last one.
  TPreCalcFixture f(1000, 30, 3, 2);
  const auto fig = f.Run();
  ASSERT_GT(fig.Count, 88000);
  ASSERT_EQ(static_cast<std::int32_t>(f.Requests.size()), fig.Count);
  const std::int32_t last = f.Requests.back().Sub;
  for (std::size_t k = 88000; k < f.Requests.size(); ++k) EXPECT_EQ(f.Requests[k].Sub, last);
}

TEST(NFPPreCalc, LargeListsRunInTheBackgroundOnTheirOwnCopy) {
  TPreCalcFixture small(59);
  EXPECT_EQ(TAutoNestDispatcher::StartPreCalcNFP(small.Shapes, 90, 1e12, small.Recorder()), nullptr);
  EXPECT_FALSE(small.Requests.empty());

  TPreCalcFixture large(60);
  std::vector<TNestPartShape*> list = large.Shapes;
  const auto direct =
      TAutoNestDispatcher::PreCalcNFPOf(list, 90, 1e12, [](TNestPartShape&, double, TNestPartShape&, double) {});
  std::unique_ptr<TDummyThread> thread = TAutoNestDispatcher::StartPreCalcNFP(list, 90, 1e12, large.Recorder());
  ASSERT_NE(thread, nullptr);
  std::reverse(list.begin(), list.end());  // the pass reorders its own list meanwhile
  thread->WaitFor();
  EXPECT_EQ(thread->FatalException(), nullptr);
  EXPECT_EQ(static_cast<std::int32_t>(large.Requests.size()), direct.Count);
}

// A wavy outline of 40 points (no circle, no rectangle).
TVHPolygonList Wavy(double radius) {
  TVPolyline2D ring;
  for (int k = 0; k <= 40; ++k) {
    const double a = 2.0 * Pi * (k % 40) / 40;
    const double r = radius * (1.0 + 0.2 * std::cos(3.0 * a));
    ring.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
  }
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

TEST(NFPPreCalc, ThePassQueuesFineNFPsOfItsShapes) {
  for (const std::int32_t step : {90, 180}) {
    TDispatchJob job;
    for (int i = 0; i < 12; ++i) job.Parts.push_back(std::make_shared<THostPart>(job.Engine, Wavy(30.0 - i), 2));
    job.Space(1000, 1000);
    TNsParam p = JobParam();
    p.AngleStep = p.RotStep = step;
    TAutoNestDispatcher d;
    std::mutex m;
    std::int32_t requests = 0;
    std::set<TNFPType> types;
    d.FOnNFPRequest = [&](TNestPartShape&, double, TNestPartShape&, double, TNFPType type) {
      std::lock_guard<std::mutex> g(m);
      ++requests;
      types.insert(type);
    };
    auto result = job.Run(d, p);
    ASSERT_NE(result, nullptr);
    if (step == 90) {
      EXPECT_GT(requests, 12);
      EXPECT_EQ(types, std::set<TNFPType>{ntFine});
    } else {
      EXPECT_EQ(requests, 0);
    }
  }
}

}  // namespace
}  // namespace quorvan::test
