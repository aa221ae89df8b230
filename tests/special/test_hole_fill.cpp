// Hole filling of the free-angle nester: hosts without holes, parts inside the holes, the hole
// shrink and remnant offsets with and without spacing, untouched holes handed to later suites,
// the missing cluster, and a seeded run over random hosts and small parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/rtl/Thread.h"
#include "special/NfpNesterTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D Box(double x, double y, double w, double h) { return TVPolyline2D::FromRect(TRect2D(x, y, x + w, y + h)); }

class TFillNester : public TArbitraryNFPNester {
 public:
  using TArbitraryNFPNester::TArbitraryNFPNester;
  using TArbitraryNFPNester::GetInnersAndSort;
  using TArbitraryNFPNester::GetRemain;
};

TVPolyline2D Ring(const std::vector<TPoint2D>& points);

// The least distance between two closed rings (at a corner of one against an edge of the other).
double RingDistance(const TVPolyline2D& a, const TVPolyline2D& b) {
  auto cornersToEdges = [](const TVPolyline2D& p, const TVPolyline2D& q) {
    double d = 1e300;
    for (std::size_t i = 0; i < p.Count(); ++i)
      for (std::size_t j = 0; j < q.Count(); ++j) {
        const TPoint2D s = q[j], e = q[(j + 1) % q.Count()], v = p[i];
        const TPoint2D se = e - s;
        const double len2 = se.x * se.x + se.y * se.y;
        const double t = len2 > 0 ? std::clamp(((v.x - s.x) * se.x + (v.y - s.y) * se.y) / len2, 0.0, 1.0) : 0.0;
        d = std::min(d, std::hypot(v.x - (s.x + t * se.x), v.y - (s.y + t * se.y)));
      }
    return d;
  };
  return std::min(cornersToEdges(a, b), cornersToEdges(b, a));
}

double Area(const TVHPolygonList& list) {
  double a = 0.0;
  for (const TVHPolygon& p : list) a += p.Area();
  return a;
}

// Index of the hole of the host that holds the placed part, −1 when none does.
int HoleOf(const TNestedPart* part, const std::vector<TVPolyline2D>& holes) {
  for (std::size_t i = 0; i < holes.size(); ++i)
    if (TPolygonBasicAlgo::PolyContains(holes[i], part->Outline(), 1e-6, 1e-6) == 1) return static_cast<int>(i);
  return -1;
}

TNsParam Param(double gap, bool coedge) {
  TNsParam p;
  p.PartGapDist = gap;
  p.CoedgeAll = coedge;
  return p;
}

}  // namespace

TEST(HoleFill, HostWithoutHolesGivesNil) {
  TNfpJob job;
  auto host = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 100, 100)), 1, 0.0);
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 3, 3)), 10, 0.0);
  TGroupClusterDict clusters;
  TNestPartSuiteList suites{TNestPartSuite(small.get(), 10)};
  TArbitraryNFPNester nester(Param(0, false), 1);
  EXPECT_EQ(nester.NestFillHole(host.get(), &suites, &clusters, true), nullptr);
  TNestPartSuiteList none;
  EXPECT_EQ(nester.NestFillHole(host.get(), &none, &clusters, true), nullptr);
}

TEST(HoleFill, MissingClusterIsANamedError) {
  TNfpJob job;
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 3, 3)), 10, 0.0);
  TArbitraryNFPNester nester(Param(0, false), 0);
  EXPECT_THROW(nester.NestFillHole(small.get(), small.get(), nullptr, true, 1), ENestError);
  EXPECT_THROW(nester.NestRemnant(Box(0, 0, 10, 10), small.get(), nullptr, true, 1), ENestError);
  TNestPartSuiteList suites{TNestPartSuite(small.get(), 1)};
  EXPECT_THROW(nester.NestFillHole(small.get(), &suites, nullptr, true), ENestError);
}

// A worker whose stop is requested places nothing in a remnant (no shortcut applies to the
// triangle, so the quarter-turn loop decides); the same call on a running worker fills it.
TEST(HoleFill, TheWorkersStopRequestEndsTheRemnantFill) {
  TNfpJob job;
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {4, 0}, {0, 3}, {0, 0}})), 50, 0.0);
  const TVPolyline2D triangle({{0, 0}, {60, 0}, {0, 40}, {0, 0}});
  for (const bool stop : {false, true}) {
    TGroupCluster cluster;
    TArbitraryNFPNester nester(Param(0, false), 1);
    std::int32_t placed = -1;
    TDummyThread worker(
        [&] { placed = nester.NestRemnant(triangle, small.get(), &cluster, true, 50)->NestedParts().Count(); }, true);
    if (stop) worker.RequestStop();
    worker.Start();
    worker.WaitFor();
    if (stop) {
      EXPECT_EQ(placed, 0);
    } else {
      EXPECT_GT(placed, 10);
    }
  }
}

TEST(HoleFill, ShrinkAndRemnantOffsets) {
  TNfpJob job;
  TVHPolygon shape(Box(0, 0, 100, 60));
  shape.Add(Box(10, 10, 40, 20));
  auto host = TNestPart::CreateTemp(&job.Doc, shape, 1, 2.0);
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 10, 5)), 10, 2.0);
  TNestedParts one(true);
  small->GenerateNestedParts(nullptr, TPoint2D(20, 15), 0.0, one);
  struct TCase {
    bool offset, coedge;
    double holeArea, cut;  // remnant offset in model units
  };
  for (const TCase c : {TCase{false, true, 800.0, 0.001}, TCase{true, false, 36.0 * 16.0, 2.0005}}) {
    TFillNester nester(Param(2.0, c.coedge), 1);
    nester.FWithOffset = c.offset;
    const TVPolyline2DList holes = nester.GetInnersAndSort(host.get());
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_NEAR(TVHPolygon(holes[0]).Area(), c.holeArea, 1e-6);
    const TVPolyline2D region = Box(10, 10, 40, 20);
    const double rest = Area(nester.GetRemain(region, &one));
    // square joins cut each corner of the grown part by (3 − 2√2) d²
    const double grown = (10 + 2 * c.cut) * (5 + 2 * c.cut) - 4.0 * (3.0 - 2.0 * std::sqrt(2.0)) * c.cut * c.cut;
    EXPECT_NEAR(rest, 800.0 - grown, 1e-3) << c.offset;
    EXPECT_NEAR(Area(nester.GetRemain(region, nullptr)), 800.0, 1e-9);
  }
}

// The spacing kept in a hole is the part's gap but at least the job's PartGapDist: a part left
// at a smaller gap of its own keeps the job's spacing from the hole's edge and from the parts of
// the remnant, and a washer in a round bore stands the job's spacing clear of it.
TEST(HoleFill, TheJobSpacingBoundsTheHoleSpacing) {
  struct TCase {
    double PartGap, JobGap, Spacing;
  };
  for (const TCase c : {TCase{2.0, 2.0, 2.0}, TCase{1.0, 2.0, 2.0}, TCase{3.0, 2.0, 3.0}}) {
    SCOPED_TRACE(c.PartGap);
    TNfpJob job;
    TVHPolygon shape(Box(0, 0, 100, 60));
    shape.Add(Box(10, 10, 40, 20));
    auto host = TNestPart::CreateTemp(&job.Doc, shape, 1, c.PartGap);
    auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 10, 5)), 10, c.PartGap);
    TNestedParts one(true);
    small->GenerateNestedParts(nullptr, TPoint2D(20, 15), 0.0, one);
    TFillNester nester(Param(c.JobGap, false), 1);
    nester.FWithOffset = true;
    const TVPolyline2DList holes = nester.GetInnersAndSort(host.get());
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_NEAR(TVHPolygon(holes[0]).Area(), (40 - 2 * c.Spacing) * (20 - 2 * c.Spacing), 1e-6);
    const double cut = c.Spacing + 0.0005;
    const double grown = (10 + 2 * cut) * (5 + 2 * cut) - 4.0 * (3.0 - 2.0 * std::sqrt(2.0)) * cut * cut;
    EXPECT_NEAR(Area(nester.GetRemain(Box(10, 10, 40, 20), &one)), 800.0 - grown, 1e-3);
  }
  // Triangles through the inner NFP into a triangular hole, both at a gap of 1 in a job spaced
  // by 2: every filled part stands 2 clear of the hole's edge.
  TNfpJob job;
  const TVPolyline2D hole = Ring({{10, 10}, {60, 10}, {10, 50}});
  TVHPolygon shape(Box(0, 0, 100, 60));
  shape.Add(hole);
  auto host = TNestPart::CreateTemp(&job.Doc, shape, 1, 1.0);
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Ring({{0, 0}, {10, 0}, {0, 8}})), 20, 1.0);
  TGroupClusterDict clusters;
  TNestPartSuiteList suites{TNestPartSuite(small.get(), 20)};
  TArbitraryNFPNester nester(Param(2.0, false), 1);
  std::unique_ptr<THoleFilledBlock> block = nester.NestFillHole(host.get(), &suites, &clusters, true);
  ASSERT_NE(block, nullptr);
  ASSERT_GT(block->NestedParts().Count(), 2);
  for (std::int32_t i = 1; i < block->NestedParts().Count(); ++i)
    EXPECT_GE(RingDistance(block->NestedParts()[i]->Outline(), hole), 2.0 - 0.005) << i;
}

TEST(HoleFill, FilledPartsLieInsideTheHoles) {
  TNfpJob job;
  TVHPolygon shape(Box(0, 0, 100, 60));
  shape.Add(Box(10, 10, 40, 20));
  shape.Add(Box(60, 10, 25, 40));
  auto host = TNestPart::CreateTemp(&job.Doc, shape, 1, 0.5);
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 6, 4)), 30, 0.5);
  TGroupClusterDict clusters;
  TNestPartSuiteList suites{TNestPartSuite(small.get(), 30)};
  TArbitraryNFPNester nester(Param(0.5, false), 1);
  std::unique_ptr<THoleFilledBlock> block = nester.NestFillHole(host.get(), &suites, &clusters, true);
  ASSERT_NE(block, nullptr);
  const TNestedParts& parts = block->NestedParts();
  ASSERT_GT(parts.Count(), 10);
  EXPECT_LE(parts.Count(), 31);
  EXPECT_EQ(parts[0]->Part(), host.get());
  EXPECT_EQ(parts[0]->Trans().x, 0.0);
  EXPECT_EQ(parts[0]->Radian(), 0.0);
  const std::vector<TVPolyline2D> holes{shape[1], shape[2]};
  for (std::int32_t i = 1; i < parts.Count(); ++i) EXPECT_GE(HoleOf(parts[i], holes), 0) << i;
  EXPECT_FALSE(block->CheckCollision());
}

TEST(HoleFill, UntouchedHolesReachTheLaterSuites) {
  TNfpJob job;
  TVHPolygon shape(Box(0, 0, 120, 30));
  std::vector<TVPolyline2D> holes;
  for (int i = 0; i < 5; ++i) {
    holes.push_back(Box(5 + 23.0 * i, 5, 13, 13));
    shape.Add(holes.back());
  }
  auto host = TNestPart::CreateTemp(&job.Doc, shape, 1, 0.0);
  auto big = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 12, 12)), 2, 0.0);
  auto small = TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, 2, 2)), 100, 0.0);
  TGroupClusterDict clusters;
  TNestPartSuiteList suites{TNestPartSuite(small.get(), 100), TNestPartSuite(big.get(), 2)};
  TArbitraryNFPNester nester(Param(0, false), 1);
  std::unique_ptr<THoleFilledBlock> block = nester.NestFillHole(host.get(), &suites, &clusters, true);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(suites[0].Part, big.get());  // sorted by hull area
  std::set<int> bigHoles, smallHoles;
  for (std::int32_t i = 1; i < block->NestedParts().Count(); ++i) {
    const TNestedPart* p = block->NestedParts()[i];
    const int h = HoleOf(p, holes);
    ASSERT_GE(h, 0);
    (p->Part() == big.get() ? bigHoles : smallHoles).insert(h);
  }
  EXPECT_EQ(bigHoles.size(), 2u);
  for (int h = 0; h < 5; ++h) EXPECT_TRUE(bigHoles.count(h) + smallHoles.count(h) == 1) << h;
  EXPECT_FALSE(block->CheckCollision());
}

namespace {

TVPolyline2D Ring(const std::vector<TPoint2D>& points) {
  TVPolyline2D ring;
  for (const TPoint2D& p : points) ring.Add(p);
  ring.Add(points.front());
  return ring;
}

TVPolyline2D Circle(double cx, double cy, double r, int n) {
  std::vector<TPoint2D> points;
  for (int i = 0; i < n; ++i)
    points.emplace_back(cx + r * std::cos(2.0 * std::numbers::pi * i / n), cy + r * std::sin(2.0 * std::numbers::pi * i / n));
  return Ring(points);
}

nlohmann::json RingJson(const TVPolyline2D& ring) {
  nlohmann::json out = nlohmann::json::array();
  const std::size_t n = ring.Count() > 1 && ring[0] == ring[ring.Count() - 1] ? ring.Count() - 1 : ring.Count();
  for (std::size_t i = 0; i < n; ++i) out.push_back({ring[i].x, ring[i].y});
  return out;
}

}  // namespace

// Random hosts with a round, a rectangular and a notched hole, filled with rectangles, discs,
// triangles and L pieces: the host first at the origin unrotated, every other part inside a hole,
// and the independent checker finds the parts clear of each other and of the host by the gap.
TEST(HoleFill, RandomHostsAndSmallPartsKeepTheGap) {
  std::mt19937 rng(61);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    const double gap = trial % 2 == 0 ? 0.0 : 1.0;
    TNfpJob job;
    job.Engine.SetPartOffset(gap);
    TVHPolygon shape(Box(0, 0, 250, 100));
    const double r = uniform(25, 40);
    shape.Add(Circle(45, 50, r, 48));
    const double w = uniform(40, 70), h = uniform(30, 80);
    shape.Add(Box(130 - w / 2, 50 - h / 2, w, h));
    const double nw = uniform(8, 20), nd = uniform(10, 30);  // a notch into the top of a 60 × 80 hole
    shape.Add(Ring({{180, 10}, {240, 10}, {240, 90}, {210 + nw / 2, 90}, {210 + nw / 2, 90 - nd}, {210 - nw / 2, 90 - nd},
                    {210 - nw / 2, 90}, {180, 90}}));
    auto host = TNestPart::CreateTemp(&job.Doc, shape, 1, gap);
    std::vector<std::unique_ptr<TNestPart>> small;
    const double a = uniform(4, 12), b = uniform(4, 12);
    small.push_back(TNestPart::CreateTemp(&job.Doc, TVHPolygon(Box(0, 0, a, b)), 12, gap));
    small.push_back(TNestPart::CreateTemp(&job.Doc, TVHPolygon(Circle(0, 0, uniform(3, 8), 32)), 8, gap));
    small.push_back(TNestPart::CreateTemp(&job.Doc, TVHPolygon(Ring({{0, 0}, {a, 0}, {0, b}})), 10, gap));
    const double t = std::min(a, b) / 3.0;
    small.push_back(TNestPart::CreateTemp(
        &job.Doc, TVHPolygon(Ring({{0, 0}, {a + 4, 0}, {a + 4, t}, {t, t}, {t, b + 4}, {0, b + 4}})), 6, gap));
    TNestPartSuiteList suites;
    for (const auto& p : small) suites.emplace_back(p.get(), p->GetTotal());
    TGroupClusterDict clusters;
    TNsParam param = Param(gap, false);
    TArbitraryNFPNester nester(param, 1);
    std::unique_ptr<THoleFilledBlock> block = nester.NestFillHole(host.get(), &suites, &clusters, true);
    ASSERT_NE(block, nullptr);
    const TNestedParts& parts = block->NestedParts();
    ASSERT_GT(parts.Count(), 4);
    EXPECT_EQ(parts[0]->Part(), host.get());
    EXPECT_EQ(parts[0]->Trans().x, 0.0);
    EXPECT_EQ(parts[0]->Trans().y, 0.0);
    EXPECT_EQ(parts[0]->Radian(), 0.0);
    const std::vector<TVPolyline2D> holes{shape[1], shape[2], shape[3]};
    // The job of the checker: the host and every filled part as parts of their own, in place.
    nlohmann::json hostOutline = {{"outer", RingJson(shape[0])}, {"holes", nlohmann::json::array()}};
    for (const TVPolyline2D& hole : holes) hostOutline["holes"].push_back(RingJson(hole));
    nlohmann::json jobParts = {{{"id", "host"}, {"outline", hostOutline}, {"amount", 1}}};
    nlohmann::json placed = {{{"part", "host"}, {"x", 0}, {"y", 0}, {"rotation", 0}, {"mirrored", false}}};
    std::map<const TNestPartShape*, int> used;
    for (std::int32_t i = 1; i < parts.Count(); ++i) {
      const TVPolyline2D outline = parts[i]->Outline();
      EXPECT_TRUE(std::any_of(holes.begin(), holes.end(), [&](const TVPolyline2D& hole) {
        return TPolygonBasicAlgo::PolyContains(hole, outline, 0.01, 0.01) == 1;
      })) << i;
      ++used[parts[i]->Part()];
      jobParts.push_back({{"id", i}, {"outline", {{"outer", RingJson(outline)}}}, {"amount", 1}});
      placed.push_back({{"part", i}, {"x", 0}, {"y", 0}, {"rotation", 0}, {"mirrored", false}});
    }
    for (const auto& p : small) EXPECT_LE(used[p.get()], p->GetTotal());
    const nlohmann::json checkJob = {
        {"param", {{"PartGapDist", gap}}},
        {"plates", {{{"shape", {{"width", 300}, {"height", 150}}}, {"amount", 1}, {"GapDist", 0}}}},
        {"parts", jobParts}};
    const nlohmann::json result = {{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.5}, {"parts", placed}}}}};
    const std::vector<std::string> faults = CheckResult(ReadJob(checkJob.dump(), "."), result);
    EXPECT_TRUE(faults.empty()) << faults.front();
  }
}
