// Pair recommendations with the half-turned copy: the position tests, the ranking, the denser-array
// test, the twin-partner search, the common-edge recommendation (on a scripted calculator and on
// the engine's) and the whole search on real outlines, whose candidates keep the spacing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "../bench/InstanceLoader.h"
#include "engine/AutoCoedgeCalculator.h"
#include "grouping/PairPositionTest.h"
#include "grouping/PairSpacing.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVHPolygonList LBracket() { return PolygonList({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}}); }
TVHPolygonList Triangle() { return PolygonList({{0, 0}, {10, 0}, {0, 20}}); }
TVHPolygonList Comb() {
  return PolygonList({{0, 0}, {30, 0}, {30, 15}, {26, 15}, {26, 5}, {17, 5}, {17, 15}, {13, 15}, {13, 5}, {4, 5},
                      {4, 15}, {0, 15}});
}
// A 10 × 10 square without a corner triangle of area 6: fill ratio 0.94.
TVHPolygonList NotchedSquare() {
  const double a = std::sqrt(12.0);
  return PolygonList({{0, 0}, {10, 0}, {10, 10}, {a, 10}, {0, 10 - a}});
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return std::string();
}

// A job with spacing 1 between parts.
struct TPairJob : TCountingJob {
  TPairJob() { Engine.SetPartOffset(1.0); }
};

// The candidate (shape at the origin, copy at T turned by 180) with the pair box of width W and
// area A.
std::unique_ptr<TGroupCandidate> Cand(TNestPartShape* s, double w, double a) {
  return std::make_unique<TGroupCandidate>(s, s, 0.0, 180.0, TPoint2D(), TPoint2D(w, 0), w, a, false);
}

// --- Scripted common-edge calculator ---

TIntPoint IntOf(const TPoint2D& p) { return TIntPoint(ToIntCoord(p.x), ToIntCoord(p.y)); }

// An info whose path is the given points (2 to 4, inner points in path order).
TAutoCoedgeInfo Info(std::initializer_list<TPoint2D> points) {
  const std::vector<TPoint2D> p(points);
  TAutoCoedgeInfo info;
  info.P0 = IntOf(p.front());
  info.P1 = IntOf(p.back());
  info.Has[0] = info.Has[1] = true;
  if (p.size() > 2) {
    info.P2 = IntOf(p[1]);
    info.Has[2] = true;
  }
  if (p.size() > 3) {
    info.P3 = IntOf(p[2]);
    info.Has[3] = true;
  }
  return info;
}

class TScriptedCalc : public TAutoCoedgeNFPCalculator {
 public:
  TScriptedCalc(TAutoCoedgeInfoPack infos, int* freed) : FInfos(std::move(infos)), FFreed(freed) {}
  ~TScriptedCalc() override { ++*FFreed; }
  void SetBoundBox(const TRect2D&) override {}
  void SetArrayInfo(const TArrayInfo&) override {}
  TArrayInfo GetArrayInfo() override { return TArrayInfo(); }
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult() override {
    auto r = std::make_unique<TAutoCoedgeInfoPack>();
    r->AddInfos(FInfos);
    return r;
  }

 private:
  TAutoCoedgeInfoPack FInfos;
  int* FFreed;
};

struct TScript {
  TAutoCoedgeInfoPack Infos;
  int Made = 0;
  int Freed = 0;
  double MinLength = -1.0;
  bool SameEdge = false;
  bool NoPlate = false;
  double Radian = -1.0;
  TCoedgeCalculatorFactoryGuard Guard{[this](TNestEngine&, const TNestGeometricPack&, IENestPlate* plate, double radian,
                                             double minLength, bool sameEdge) {
    ++Made;
    NoPlate = plate == nullptr;
    Radian = radian;
    MinLength = minLength;
    SameEdge = sameEdge;
    return std::make_unique<TScriptedCalc>(Infos, &Freed);
  }};
};

std::vector<TPoint2D> Positions(const TGroupCandidates& list) {
  std::vector<TPoint2D> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list[i]->FTranses[1]);
  return r;
}

// Every candidate: the shape at the origin unturned, its copy at 180, width and area of the pair
// box at T.
void ExpectPairCandidates(TNestPartShape* s, const TGroupCandidates& list, const TRect2D& turned, bool common) {
  const TRect2D b0 = s->BoundBoxOfAngle(0.0);
  for (int i = 0; i < list.Count(); ++i) {
    const TGroupCandidate& c = *list[i];
    ASSERT_EQ(c.FParts.Count(), 2);
    EXPECT_EQ(c.FParts[0], s);
    EXPECT_EQ(c.FParts[1], s);
    EXPECT_EQ(c.FAngles, (std::vector<double>{0.0, 180.0}));
    EXPECT_EQ(c.FTranses[0], TPoint2D(0, 0));
    EXPECT_EQ(c.FIsCommon, common);
    const TRect2D p = turned.Offset(c.FTranses[1]).ExtendedRect(b0);
    EXPECT_NEAR(c.FWidth, p.Width(), 1e-9);
    EXPECT_NEAR(c.FArea, p.AreaAbs(), 1e-9);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Position tests

TEST(PairPositionTest, ScansTryEachPointCodeOnceAndVerticesAddNone) {
  // Box (0, 0)-(10, 20) and turned box (−10, −20)-(0, 0): the left-edge line x = 10 and the
  // top-edge line y = 20.
  const TRect2D box(0, 0, 10, 20), turned(-10, -20, 0, 0);
  auto ring = [](std::initializer_list<TPoint2D> points) {
    TPath path;
    for (const TPoint2D& p : points) path.push_back(IntOf(p));
    return path;
  };
  struct TTry {
    TPoint2D T;
    double t;
    bool operator==(const TTry& o) const {
      return std::fabs(T.x - o.T.x) < 1e-9 && std::fabs(T.y - o.T.y) < 1e-9 && t == o.t;
    }
  };
  std::vector<TTry> tries;
  auto record = [&](const TPoint2D& T, double t) { tries.push_back({T, t}); };
  // x = 10 is crossed at y = 15.02 (a vertex on the line) and 15.03: one point code, tried once;
  // y = 20 at x = 12 and 11. The vertex (10, 15.02) has a scanned code and is skipped; (15, 15)
  // and (15, 15.03), and (5, 15) and (5, 15.03), share codes and are all tried.
  ScanPairPositions(ring({{5, 15}, {10, 15.02}, {15, 15}, {15, 15.03}, {12, 15.03}, {12, 25}, {11, 25}, {11, 15.03},
                          {5, 15.03}}),
                    box, turned, record);
  const double s = 0.985, v = 0.935;
  const std::vector<TTry> expected{{{10, 15.02}, s}, {{12, 20}, s},    {{11, 20}, s},    {{5, 15}, v},
                                   {{15, 15}, v},    {{15, 15.03}, v}, {{12, 15.03}, v}, {{12, 25}, v},
                                   {{11, 25}, v},    {{11, 15.03}, v}, {{5, 15.03}, v}};
  EXPECT_TRUE(tries == expected);

  // Beyond 10000 vertices only every other one is tried.
  for (const int n : {10000, 10002}) {
    tries.clear();
    TPath circle;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * std::numbers::pi * i / n;
      circle.push_back(IntOf(TPoint2D(100 + std::cos(a), 100 + std::sin(a))));
    }
    ScanPairPositions(circle, box, turned, record);
    EXPECT_EQ(tries.size(), n > 10000 ? 5001u : 10000u);
  }
  tries.clear();
  ScanPairPositions(TPath(), box, turned, record);
  EXPECT_TRUE(tries.empty());
}

TEST(PairPositionTest, AcceptanceRulesInOrder) {
  // B0 and the turned box are 10 × 10 at the origin; the hull and the fill ratio are set apart so
  // that each rule can be reached.
  const TRect2D box(0, 0, 10, 10);
  struct Case {
    double hull, fill, gap, tx, ty, t;
    bool accepted;
    const char* why;
  } cases[] = {
      {95, 0.95, 0, 10.5, 0, 0.985, false, "box more than 2.04 times B0"},
      {90, 0.90, 0, 10, 0, 0.985, false, "fill ratio below 0.94 and box above 1.99 times"},
      {95, 0.95, 0, 10, 0, 0.985, false, "side by side: width 20 / (2 x 10 + 0) above t"},
      {95, 0.95, 0, 0, 10, 0.985, false, "stacked: height 20 / (2 x 10 + 0) above t"},
      {95, 0.95, 1, 10, 0, 0.985, true, "with the gap: 20 / 21 below 0.985"},
      {95, 0.95, 1, 10, 0, 0.935, false, "20 / 21 above the vertex threshold 0.935"},
      {5, 0.95, 0, 0, 0, 0.985, true, "near-rectangular shape below its own fill skips the floors"},
      {5, 0.93, 0, 0, 0, 0.985, false, "fill 0.1 below 0.15"},
      {15, 0.3 * 50 / 36, 0, 0, 0, 0.985, false, "score 36 x fill 0.3 below 12"},
      {17.5, 0.35 * 50 / 36, 0, 0, 0, 0.985, true, "score 36 x fill 0.35 above 12"},
      {15, 0.3 * 50 / 34, 0, 0, 0, 0.985, false, "score 34 below 35"},
  };
  for (const Case& c : cases) {
    TPairPositionTest test(box, box, c.hull, c.fill, c.gap);
    EXPECT_EQ(test.AcceptPairPosition(TPoint2D(c.tx, c.ty), c.t), c.accepted) << c.why;
  }
}

TEST(PairPositionTest, MaximumOverlapFollowsEveryTriedPosition) {
  const TRect2D box(0, 0, 10, 10);
  TPairPositionTest test(box, box, 95, 0.95, 0);
  EXPECT_FALSE(test.MaxOverlap().IsValid());
  EXPECT_FALSE(test.AcceptPairPosition(TPoint2D(10.5, 0), 0.985));  // apart: still no overlap box
  EXPECT_FALSE(test.MaxOverlap().IsValid());
  EXPECT_TRUE(test.AcceptPairPosition(TPoint2D(3, 0), 0.985));
  EXPECT_FALSE(test.AcceptPairPosition(TPoint2D(-3, 10.5), 0.985));  // rejected, smaller overlap: kept
  EXPECT_EQ(test.MaxOverlapTrans(), TPoint2D(3, 0));
  EXPECT_NEAR(test.MaxOverlap().AreaAbs(), 70.0, 1e-12);
  // A rejected position with a larger overlap takes its place.
  TPairPositionTest two(box, box, 5, 0.5, 0);
  EXPECT_TRUE(two.AcceptCommonEdgePosition(TPoint2D(9, 0)));
  EXPECT_FALSE(two.AcceptPairPosition(TPoint2D(1, 0), 0.985));
  EXPECT_EQ(two.MaxOverlapTrans(), TPoint2D(1, 0));
}

TEST(PairPositionTest, CommonEdgeFillFactorAndThreshold) {
  struct Case {
    double f0, k;
  } cases[] = {{0.95, 1.015}, {0.931, 1.015}, {0.93, 1.025}, {0.91, 1.025}, {0.9, 1.025},
               {0.86, 1.025 + 0.04 / 6}, {0.821, 1.025 + 0.079 / 6}, {0.82, 1.04}, {0.8, 1.04}};
  for (const Case& c : cases) EXPECT_NEAR(TPairPositionTest::CommonEdgeFillFactor(c.f0), c.k, 1e-12) << c.f0;

  // f0 = 0.86 on a 10 × 10 box: fill(T) = 172 / area P must reach 0.86 × 1.031667 (area ≤ 193.86).
  const TRect2D box(0, 0, 10, 10);
  TPairPositionTest test(box, box, 86, 0.86, 0);
  EXPECT_TRUE(test.AcceptCommonEdgePosition(TPoint2D(9.3, 0)));
  EXPECT_FALSE(test.AcceptCommonEdgePosition(TPoint2D(9.4, 0)));
  // The fill test alone asks for area P ≤ 2 × B0 / k; only above f0 = 0.93 (k = 1.015, 2 / k =
  // 1.9704) does the box limit 1.965 come first.
  TPairPositionTest wide(box, box, 95, 0.95, 0);
  EXPECT_TRUE(wide.AcceptCommonEdgePosition(TPoint2D(9.64, 0)));
  EXPECT_FALSE(wide.AcceptCommonEdgePosition(TPoint2D(9.66, 0)));
  // f0 above 0.985 never passes once the two hulls take their own room: fill 1 < 0.99 × 1.015.
  TPairPositionTest full(box, box, 99, 0.99, 0);
  EXPECT_FALSE(full.AcceptCommonEdgePosition(TPoint2D(9.8, 0)));
}

// ---------------------------------------------------------------------------------------------
// Ranking

TEST(PairRanking, BetterTrimAndLastRules) {
  TPairJob job;
  auto s = job.Part(RectList(0, 0, 10, 10));  // score = 10000 / area
  struct Case {
    std::vector<std::pair<double, double>> cands;  // width, area
    std::int32_t maxCount;
    bool dropLast;
    std::vector<double> widths;
    const char* why;
  } cases[] = {
      {{{10, 200}, {10, 210}}, 2, false, {10}, "C0 better than C1 (C1 no narrower, no lower)"},
      {{{10, 200}, {9.5, 210}, {5, 211.05}}, 2, false, {10, 5}, "three, within 0.6 %, DiffWith ratio > 3: C1 leaves"},
      {{{10, 200}, {9.5, 210}, {5, 213}}, 2, false, {10, 9.5}, "the third 1.4 % larger: the last leaves"},
      {{{10, 200}, {9.5, 210}, {9.4, 211}}, 2, false, {10, 9.5}, "DiffWith ratio below 3: the last leaves"},
      {{{10, 200}, {9.5, 210}, {5, 211.05}}, 1, false, {10}, "MaxCount 1"},
      {{{10, 200}, {9.5, 210}}, 2, true, {10}, "two left, many points or full: only the best"},
      {{{10, 200}, {9.5, 210}, {9, 240}}, 3, false, {10, 9.5, 9}, "no trimming below MaxCount"},
      {{{10, 200}, {9.5, 210}, {9, 240}}, 0, false, {}, "MaxCount 0 leaves nothing"},
  };
  for (const Case& c : cases) {
    TGroupCandidates list;
    for (const auto& [w, a] : c.cands) list.Add(Cand(s.get(), w, a));
    RankPairCandidates(list, c.maxCount, c.dropLast);
    std::vector<double> widths;
    for (int i = 0; i < list.Count(); ++i) widths.push_back(list[i]->FWidth);
    EXPECT_EQ(widths, c.widths) << c.why;
  }
  TGroupCandidates list;
  EXPECT_THROW(RankPairCandidates(list, -1, false), ENestError);
}

TEST(PairRanking, TransposedNearCopyBecomesTheTwinAfterTrimming) {
  TPairJob job;
  auto tri = job.Part(Triangle());  // box 200, hull 100: score = 20000 / area, fill = 200 / area
  struct Case {
    double w1, a1;
    std::int32_t maxCount;
    bool three;
    int left;
    bool twin;
    const char* why;
  } cases[] = {
      {10.3, 204, 2, true, 1, true, "wider and lower, score 98, fill 0.98: the twin"},
      {10.3, 204, 2, false, 2, false, "not more than MaxCount: no twin check"},
      {10.3, 204, 1, true, 1, false, "MaxCount 1: never a twin"},
      {10.3, 218, 2, true, 1, false, "score 91.7 not above 92.5: freed"},
      {10.6, 204, 2, true, 2, false, "width 6 % apart: not a near copy"},
  };
  for (const Case& c : cases) {
    TGroupCandidates list;
    list.Add(Cand(tri.get(), 10, c.a1 == 218 ? 212 : 200));
    list.Add(Cand(tri.get(), c.w1, c.a1));
    if (c.three) list.Add(Cand(tri.get(), 30, 400));
    RankPairCandidates(list, c.maxCount, false);
    ASSERT_EQ(list.Count(), c.left) << c.why;
    EXPECT_EQ(list[0]->FWidth, 10.0) << c.why;
    ASSERT_EQ(list[0]->FTwinGroup != nullptr, c.twin) << c.why;
    if (c.twin) {
      EXPECT_EQ(list[0]->FTwinGroup->FWidth, c.w1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Denser array and twin partners

TEST(PairRecommend, DenserArrayOfTheInterlockedTriangles) {
  TCountingJob job;
  auto tri = job.Part(Triangle());
  // Turned and moved by (10, 20) the copy closes the rectangle 10 × 20; at (20, 20) the two stand
  // apart in a 20 × 20 box.
  TGroupCandidate closed(tri.get(), tri.get(), 0, 180, TPoint2D(), TPoint2D(10, 20), 10, 200, false);
  TGroupCandidate apart(tri.get(), tri.get(), 0, 180, TPoint2D(), TPoint2D(20, 20), 20, 400, false);
  EXPECT_TRUE(TPartGrouper::HasDenserArray(closed, apart));
  EXPECT_FALSE(TPartGrouper::HasDenserArray(apart, closed));
  EXPECT_FALSE(TPartGrouper::HasDenserArray(closed, closed));
}

TEST(PairRecommend, MaximumOverlapCandidateReplacesTheLastOnlyWhenDenser) {
  TCountingJob job;
  auto tri = job.Part(Triangle());
  const TRect2D b0 = tri->BoundBoxOfAngle(0.0), b180 = tri->BoundBoxOfAngle(180.0);
  // The largest overlap is the closed rectangle at (10, 20) (pair box 200). The last candidate
  // stands apart at (20, 20); its area field sets the limits.
  struct Case {
    TPoint2D tried, last;
    double lastArea, boxLimit, lastLimit;
    bool replaced;
    const char* why;
  } cases[] = {
      {{10, 20}, {20, 20}, 196, 1.99, 1.05, true, "denser, 200 / 196 within the limits"},
      {{10, 20}, {20, 20}, 192, 1.9, 1.04, false, "200 / 192 above the common-edge limit 1.04"},
      {{10, 20}, {20, 20}, 192, 1.99, 1.05, true, "200 / 192 within 1.05"},
      {{10, 20}, {20, 20}, 200, 1.99, 1.05, false, "not above 1.0001 times the last"},
      {{10, 20}, {20, 20}, 196, 0.99, 1.05, false, "not below the box limit"},
      {{10, 20}, {10, 20}, 196, 1.99, 1.05, false, "the same pair: not denser"},
      {{19, 39}, {20, 20}, 400, 1.99, 1.05, false, "overlap 1 not above 0.3 x B0"},
  };
  for (const Case& c : cases) {
    TPairPositionTest test(b0, b180, tri->GetHullArea(), tri->GetFillRatio(), 0.0);
    test.AcceptPairPosition(c.tried, 0.985);
    TGroupCandidates list;
    list.Add(std::make_unique<TGroupCandidate>(tri.get(), tri.get(), 0, 180, TPoint2D(), c.last, 20, c.lastArea, false));
    test.AppendMaxOverlapCandidate(tri.get(), list, c.boxLimit, c.lastLimit, true);
    ASSERT_EQ(list.Count(), 1) << c.why;
    EXPECT_EQ(list[0]->FTranses[1] == c.tried && list[0]->FIsCommon, c.replaced) << c.why;
  }
  TPairPositionTest test(b0, b180, 100, 0.5, 0.0);
  TGroupCandidates empty;
  test.AcceptPairPosition(TPoint2D(10, 20), 0.985);
  test.AppendMaxOverlapCandidate(tri.get(), empty, 1.99, 1.05, false);
  EXPECT_EQ(empty.Count(), 0);
}

TEST(PairRecommend, TwinPartnersInOrderAndTheFirstFoundIsKept) {
  TJobFixture f;
  auto shape = [&](double w, double h, double hull, double fill, std::int32_t amount) {
    auto s = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, w, h));
    s->SetHull(hull);
    s->SetFill(fill);
    s->FTestAmount = amount;
    return s;
  };
  // P: box 100, hull 60: waste 40, the limit 40 (no gap).
  auto p = shape(10, 10, 60, 0.6, 100);
  auto big = shape(10, 5, 50, 0.7, 100);      // hull not below the limit
  auto wide = shape(12, 12, 30, 0.7, 100);    // wider than P
  auto few = shape(8, 4, 29, 0.7, 59);        // amount ratio 0.59, not above
  auto thin = shape(8, 4, 28, 0.4, 100);      // fill 0.4 and 0.4 + 0.6 not above 1
  auto first = shape(8, 4, 27, 0.7, 60);      // the first partner
  auto second = shape(9, 3, 26, 0.7, 60);     // the second
  TNestPartShapes parts;
  for (TNestPartShape* s : {static_cast<TNestPartShape*>(p.get()), static_cast<TNestPartShape*>(big.get()),
                            static_cast<TNestPartShape*>(wide.get()), static_cast<TNestPartShape*>(few.get()),
                            static_cast<TNestPartShape*>(thin.get()), static_cast<TNestPartShape*>(first.get()),
                            static_cast<TNestPartShape*>(second.get())})
    parts.Add(s);

  std::vector<TNestPartShape*> tried;
  auto tryTwin = [&](bool findAtSecond) {
    return [&, findAtSecond](TNestPartShape* a, TNestPartShape* b) -> std::unique_ptr<TGroupCandidate> {
      EXPECT_EQ(a, p.get());
      tried.push_back(b);
      if (b == second.get() || (!findAtSecond && b == first.get()))
        return std::make_unique<TGroupCandidate>(a, b, 0, 90, TPoint2D(), TPoint2D(1, 1), 10, 100, false);
      return nullptr;
    };
  };
  TGroupCandidate host(p.get(), p.get(), 0, 180, TPoint2D(), TPoint2D(10, 0), 20, 200, false);
  TPartGrouper::RecommendTwinGroup(parts, 0, &host, tryTwin(true));
  EXPECT_EQ(tried, (std::vector<TNestPartShape*>{first.get(), second.get()}));
  ASSERT_NE(host.FTwinGroup, nullptr);
  EXPECT_EQ(host.FTwinGroup->FParts[1], second.get());

  tried.clear();
  TPartGrouper::RecommendTwinGroup(parts, 0, &host, tryTwin(false));
  EXPECT_EQ(tried, (std::vector<TNestPartShape*>{first.get()}));
  EXPECT_EQ(host.FTwinGroup->FParts[1], first.get());

  // Nothing is tried outside the list, for a shape of fewer than 10 copies, or without partners.
  tried.clear();
  TPartGrouper::RecommendTwinGroup(parts, 7, &host, tryTwin(true));
  TPartGrouper::RecommendTwinGroup(parts, -1, &host, tryTwin(true));
  TPartGrouper::RecommendTwinGroup(parts, 6, &host, tryTwin(true));
  p->FTestAmount = 9;
  TPartGrouper::RecommendTwinGroup(parts, 0, &host, tryTwin(true));
  EXPECT_TRUE(tried.empty());
  p->FTestAmount = 100;
  TPartGrouper::RecommendTwinGroup(parts, 0, nullptr, tryTwin(true));  // found and freed
  EXPECT_EQ(tried.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Common-edge recommendation on a scripted calculator. The triangle's box is (0, 0)-(10, 20), its
// turned pack's box (−10, −20)-(0, 0): the pair box at T ≥ (10, 20) is T.x × T.y, d = √200 / 8.

TEST(CoedgePairRecommend, SameEdgeModeTakesOnlyDoubledPointsNeverTheLast) {
  TPairJob job;
  auto tri = job.Part(Triangle());
  const TRect2D turned = tri->GetGeometricInfo()->BoundBox(std::numbers::pi);
  struct Case {
    bool sameEdge;
    std::vector<TPoint2D> expected;
  } cases[] = {{true, {{12, 22}}}, {false, {{11, 21}}}};
  for (const Case& c : cases) {
    TScript script;
    // Doubled (12, 22), then (11, 21), the smaller pair box, as the last point; no crossing of the
    // edge lines lies on the segments.
    script.Infos.AddInfo(Info({{12, 22}, {12, 22}, {11, 21}}));
    TGroupCandidates list;
    TPartGrouper::RecommendCoedgePartGroup(tri.get(), 2, 3.5, c.sameEdge, list);
    EXPECT_EQ(Positions(list), c.expected) << c.sameEdge;
    ExpectPairCandidates(tri.get(), list, turned, true);
    EXPECT_EQ(script.Made, 1);
    EXPECT_EQ(script.Freed, 1);
    EXPECT_TRUE(script.NoPlate);
    EXPECT_EQ(script.Radian, 0.0);
    EXPECT_EQ(script.MinLength, 3.5);
    EXPECT_EQ(script.SameEdge, c.sameEdge);
  }
}

TEST(CoedgePairRecommend, PickingSpreadsTheCandidates) {
  TPairJob job;
  auto tri = job.Part(Triangle());
  const double step = 0.1 * std::sqrt(200.0);
  struct Case {
    std::vector<TAutoCoedgeInfo> infos;
    std::int32_t maxCount;
    std::vector<TPoint2D> expected;
    const char* why;
  } cases[] = {
      {{Info({{10, 20}, {10 + step, 20 + step}})}, 2, {{10, 20}}, "0.1 sqrt(B0) apart: only the smaller box"},
      {{Info({{8, 30}, {14, 30}})}, 2, {{10, 30}}, "the right-edge line crossing a segment"},
      {{Info({{10, 20}, {10, 20}}), Info({{10, 30}, {10, 30}})}, 2, {{10, 20}}, "exactly two: better-than pruning"},
      {{Info({{10, 20}, {10, 20}}), Info({{10, 30}, {10, 30}}), Info({{16, 20}, {16, 20}})},
       3,
       {{10, 20}, {10, 30}, {16, 20}},
       "three: no pruning, smallest box first"},
      {{Info({{10, 20}, {10, 20}})}, 0, {}, "MaxCount 0: nothing, no overlap step"},
      {{Info({{20, 20}, {20, 20}})}, 2, {}, "box 2 x B0: rejected"},
  };
  for (const Case& c : cases) {
    TScript script;
    for (const TAutoCoedgeInfo& i : c.infos) script.Infos.AddInfo(i);
    TGroupCandidates list;
    TPartGrouper::RecommendCoedgePartGroup(tri.get(), c.maxCount, 1.0, false, list);
    EXPECT_EQ(Positions(list), c.expected) << c.why;
  }
}

TEST(CoedgePairRecommend, FullPartsKeepOnlyTheBest) {
  TPairJob job;
  auto notched = job.Part(NotchedSquare());
  ASSERT_NEAR(notched->GetFillRatio(), 0.94, 1e-9);
  TScript script;
  // Two boxes of 195 (fill 188 / 195 above 0.94 × 1.015), transposed, neither better.
  script.Infos.AddInfo(Info({{19.5, 10}, {19.5, 10}}));
  script.Infos.AddInfo(Info({{10, 19.5}, {10, 19.5}}));
  TGroupCandidates list;
  TPartGrouper::RecommendCoedgePartGroup(notched.get(), 2, 1.0, true, list);
  EXPECT_EQ(list.Count(), 1);
}

TEST(CoedgePairRecommend, RefusesWhatIsNotAPart) {
  TCountingJob job;
  TPackedShape shape(&job.Doc, Triangle());
  TGroupCandidates list;
  EXPECT_EQ(ErrorOf([&] { TPartGrouper::RecommendCoedgePartGroup(&shape, 2, 1.0, false, list); }),
            "Invalid class typecast");
  auto tri = job.Part(Triangle());
  EXPECT_THROW(TPartGrouper::RecommendCoedgePartGroup(tri.get(), -1, 1.0, false, list), ENestError);
  EXPECT_THROW(TPartGrouper::RecommendCoedgePartGroup(nullptr, 2, 1.0, false, list), ENestError);
  EXPECT_EQ(list.Count(), 0);
}

TEST(CoedgePairRecommend, EngineCalculatorPairsShareACutLine) {
  TPairJob job;
  for (const TVHPolygonList& outline : {Triangle(), LBracket()}) {
    auto part = job.Part(outline, 1.0);
    TGroupCandidates list;
    TPartGrouper::RecommendCoedgePartGroup(part.get(), 2, 1.0, false, list);
    ASSERT_GE(list.Count(), 1);
    ExpectPairCandidates(part.get(), list, part->GetGeometricInfo()->BoundBox(std::numbers::pi), true);
    const double b0 = part->BoundBox().AreaAbs();
    for (int i = 0; i < list.Count(); ++i) {
      const TVHPolygonList a = CandidateMember(*list[i], 0), b = CandidateMember(*list[i], 1);
      EXPECT_LE(list[i]->FArea, 1.965 * b0);
      // The two touch along a line and do not overlap.
      EXPECT_LT(SharedArea(a, b, -0.0005), 1e-6);
      EXPECT_GT(SharedArea(a, b, 0.0005), 0.001);
    }
  }
  // The triangles close their rectangle.
  auto tri = job.Part(Triangle(), 1.0);
  TGroupCandidates list;
  TPartGrouper::RecommendCoedgePartGroup(tri.get(), 2, 1.0, false, list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->FTranses[1], TPoint2D(10, 20));
}

// ---------------------------------------------------------------------------------------------
// The whole search on real outlines

namespace {

// Candidates with and without the maximum-overlap step, checked against the rules every
// candidate obeys; answers the candidates with the step.
void CheckRecommendation(TNestPartShape* s, std::int32_t maxCount, bool withGap, double gap, const std::string& name) {
  TGroupCandidates plain, handled;
  TPartGrouper::RecommendPartGroup(s, maxCount, plain, false, withGap);
  TPartGrouper::RecommendPartGroup(s, maxCount, handled, true, withGap);
  const double b0 = s->BoundBoxOfAngle(0.0).AreaAbs();
  ASSERT_LE(handled.Count(), maxCount) << name;
  ASSERT_EQ(handled.Count(), plain.Count()) << name;
  ExpectPairCandidates(s, handled, s->BoundBoxOfAngle(180.0), false);
  for (int i = 0; i < handled.Count(); ++i) {
    const TGroupCandidate& c = *handled[i];
    EXPECT_LE(c.FArea, 2.04 * b0 * (1 + 1e-12)) << name;
    if (i > 0) {
      EXPECT_GE(c.FArea, handled[i - 1]->FArea) << name;
    }
    EXPECT_TRUE(KeepsSpacing(CandidateMember(c, 0), CandidateMember(c, 1), withGap ? gap : 0.0))
        << name << " candidate " << i << " at " << c.FTranses[1].x << ", " << c.FTranses[1].y;
  }
  if (maxCount == 1) {
    for (int i = 0; i < handled.Count(); ++i) EXPECT_EQ(handled[i]->FTwinGroup, nullptr) << name;
  }
  if (handled.Count() > 0 && !(handled[handled.Count() - 1]->FTranses[1] == plain[plain.Count() - 1]->FTranses[1])) {
    // The maximum-overlap candidate replaced the last one.
    const double a = handled[handled.Count() - 1]->FArea, last = plain[plain.Count() - 1]->FArea;
    EXPECT_LT(a, 1.99 * b0) << name;
    EXPECT_LT(a, 1.05 * last) << name;
    EXPECT_GT(a, 1.0001 * last) << name;
  }
}

}  // namespace

TEST(PairRecommend, RealOutlinesKeepTheSpacing) {
  TPairJob job;
  struct Case {
    const char* name;
    TVHPolygonList outline;
    int atLeast;
  } cases[] = {{"rectangle", RectList(0, 0, 20, 10), 0}, {"L bracket", LBracket(), 1},
               {"triangle", Triangle(), 1}, {"comb", Comb(), 1}};
  for (const Case& c : cases) {
    auto part = job.Part(c.outline, 1.0);
    for (std::int32_t maxCount : {1, 2}) {
      for (bool withGap : {true, false}) CheckRecommendation(part.get(), maxCount, withGap, 1.0, c.name);
    }
    TGroupCandidates list;
    TPartGrouper::RecommendPartGroup(part.get(), 2, list, true, true);
    EXPECT_GE(list.Count(), c.atLeast) << c.name;
  }
  // A group is paired as a whole: here a row of two L brackets, as the strip pairs ask.
  auto bracket = job.Part(LBracket(), 1.0);
  std::unique_ptr<TNestPartGroup> row = TPartGrouper::BuildPartGroup(bracket.get(), 2, 0.0);
  CheckRecommendation(row.get(), 1, true, 1.0, "row of two L brackets");
  TGroupCandidates rowPairs;
  TPartGrouper::RecommendPartGroup(row.get(), 1, rowPairs, false, true);
  EXPECT_EQ(rowPairs.Count(), 1);
  // A rectangle pairs only side by side or stacked: never a candidate.
  auto rect = job.Part(RectList(0, 0, 20, 10), 1.0);
  TGroupCandidates list;
  TPartGrouper::RecommendPartGroup(rect.get(), 2, list, true, true);
  EXPECT_EQ(list.Count(), 0);
  // The triangles slide along their long sides (gap 1 between them) until one box side is
  // shared: two pairs of nearly one area.
  auto tri = job.Part(Triangle(), 1.0);
  TPartGrouper::RecommendPartGroup(tri.get(), 2, list, true, true);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_NEAR(list[0]->FArea, list[1]->FArea, 1e-3);
  EXPECT_NEAR(list[0]->FWidth, 10.0, 1e-9);
  EXPECT_NEAR(list[1]->FHeight, 20.0, 1e-6);
}

TEST(PairRecommend, BadInput) {
  TPairJob job;
  auto tri = job.Part(Triangle());
  TGroupCandidates list;
  EXPECT_THROW(TPartGrouper::RecommendPartGroup(nullptr, 2, list, true, true), ENestError);
  EXPECT_THROW(TPartGrouper::RecommendPartGroup(tri.get(), -1, list, true, true), ENestError);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(job.Calculations.load(), 0);
}

TEST(PairRecommend, InstanceOutlinesKeepTheSpacing) {
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "bench" / "instances";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "benchmark instances folder missing: " << dir.string();
  int checked = 0;
  for (const char* name : {"jakobs1.json", "shapes0.json", "swim.json", "trousers.json", "dagli.json"}) {
    const bench::TInstance inst = bench::LoadInstance((dir / name).string());
    TPairJob job;
    for (const bench::TInstancePart& p : inst.Parts) {
      TVHPolygonList outline;
      outline.Add(p.Shape);
      auto part = job.Part(outline, 1.0);
      CheckRecommendation(part.get(), 2, true, 1.0, inst.Name + "/" + p.Id);
      ++checked;
    }
  }
  EXPECT_GT(checked, 40);
}
