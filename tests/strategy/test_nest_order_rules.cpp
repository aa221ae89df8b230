// The nest order of an iteration: shuffles of the result tree, the amount-weighted order of code 7
// and its rectangle-first form, the shapes of nest case 1 in front for placement heuristic 14, and
// the default rules that choose between the rectangle order and the area order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "strategy/results/NestedOption.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

std::vector<TNestPartShape*> Order(const TNestPartShapes& parts) {
  return std::vector<TNestPartShape*>(parts.begin(), parts.end());
}

TListShape& Irregular(TStrategyJob& job, double w, double h, std::int32_t n) {
  TListShape& s = job.Shape(w, h, n);
  s.SetFill(0.7);
  s.SetFeature(1);
  return s;
}

TEST(NestOrderRules, ShufflesOfTheResultTree) {
  // Hull areas A 100, B 900, C 729 (above 0.8 × 900), D 400; a shuffle (i, -1) moves shape i to
  // the front, (i, j) swaps i and j.
  struct TShuffle {
    std::int32_t Id, Swap;
    bool Shuffled;
  };
  struct TCase {
    const char* Name;
    std::uint8_t Code;
    std::vector<TShuffle> Shuffles;
    std::int32_t Use;
    const char* Want;
  };
  const TCase cases[] = {
      {"code 1, shuffle 0 to the front and every large one after it", 1, {{1, -1, false}, {2, -1, false}, {3, -1, false}}, 0, "CBAD"},
      {"code 1, shuffle 0 a swap: the others stay", 1, {{1, 0, false}, {2, -1, false}}, 0, "BACD"},
      {"code 1, a later shuffle", 1, {{1, -1, false}, {2, -1, false}}, 1, "CABD"},
      {"code 1, a later shuffle repeating an applied one", 1, {{2, -1, true}, {2, -1, false}}, 1, "ABCD"},
      {"code 1, repeating one not applied", 1, {{2, -1, false}, {2, -1, false}}, 1, "CABD"},
      {"code 2, the shuffle in use alone", 2, {{1, -1, false}, {2, -1, false}}, 1, "CABD"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    TListShape* shapes[] = {&job.Shape(10, 10, 1), &job.Shape(30, 30, 1), &job.Shape(27, 27, 1), &job.Shape(20, 20, 1)};
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    TResultManager& mgr = *job.Add->FResultManager;
    for (const TShuffle& s : c.Shuffles) {
      mgr.FShuffleNodes.push_back(std::make_unique<TShuffleNode>(s.Id, s.Swap, nullptr, -1));
      mgr.FShuffleNodes.back()->FShuffled = s.Shuffled;
    }
    mgr.FUseShuffle = c.Use;
    st.SetHeuristics(c.Code, 0);
    st.DealNestOrder();
    std::vector<TNestPartShape*> want;
    for (const char* k = c.Want; *k != 0; ++k) want.push_back(shapes[*k - 'A']);
    EXPECT_EQ(Order(job.Parts), want);
  }
}

TEST(NestOrderRules, CodeSevenPutsRectanglesFirstWhenTheyCoverThePlate) {
  // Rectangles R1 to R3 (hull × total 100, 144, 225), irregular shapes N1 to N3 of five copies
  // (2000, 3125, 4500).
  struct TCase {
    const char* Name;
    bool WithR1;
    double PlateSide;
    const char* Want;
  };
  const TCase cases[] = {
      {"six shapes covering 0.29 of the plate", true, 40, "cbaFED"},
      {"six shapes covering 0.05", true, 100, "FEDcba"},
      {"five shapes", false, 40, "FEDcb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    std::vector<TNestPartShape*> byKey(6, nullptr);  // a b c: R1 R2 R3; D E F: N1 N2 N3
    if (c.WithR1) byKey[0] = &job.Shape(10, 10, 1);
    byKey[1] = &job.Shape(12, 12, 1);
    byKey[2] = &job.Shape(15, 15, 1);
    byKey[3] = &Irregular(job, 20, 20, 5);
    byKey[4] = &Irregular(job, 25, 25, 5);
    byKey[5] = &Irregular(job, 30, 30, 5);
    job.Plate(c.PlateSide, c.PlateSide);
    TTestStrategy& st = job.Build();
    st.SetHeuristics(7, 0);
    st.DealNestOrder();
    std::vector<TNestPartShape*> want;
    for (const char* k = c.Want; *k != 0; ++k) want.push_back(byKey[*k >= 'a' ? *k - 'a' : *k - 'A']);
    EXPECT_EQ(Order(job.Parts), want);
  }
}

TEST(NestOrderRules, HeuristicFourteenPutsNestCaseOnePartsFirst) {
  struct TCase {
    std::uint8_t Placement;
    bool Front;
  };
  for (const TCase c : {TCase{14, true}, TCase{0, false}}) {
    SCOPED_TRACE(static_cast<int>(c.Placement));
    TStrategyJob job;
    TListShape& big = job.Shape(40, 40, 1);
    TNestPart& small = job.Part(10, 10, 1);
    TListShape& other = Irregular(job, 30, 30, 1);
    TNestPart& mid = job.Part(20, 20, 1);
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    for (TNestPartShape* s : std::vector<TNestPartShape*>{&big, &small, &mid}) st.FShapeNestTypes->AddOne(s, 0, 1);
    st.FShapeNestTypes->AddOne(&other, 0, 2);
    st.FAutoNestCount = 1;
    st.FPlacementHeuristics = c.Placement;
    st.SetHeuristics(0, 0);
    const auto before = Order(job.Parts);
    st.DealNestOrder();
    if (c.Front) {
      // The parts of nest case 1 by area; the shape that is no part stays behind them.
      EXPECT_EQ(job.Parts[0], &mid);
      EXPECT_EQ(job.Parts[1], &small);
      EXPECT_FALSE(job.Parts.FSorted);
    } else {
      EXPECT_EQ(Order(job.Parts), before);
    }
  }
}

// The whole order under heuristic 14. Listed: I1 (irregular 20 × 20), R1 (10 × 10), P1 (part
// 15 × 15), I2 (irregular 30 × 30), R2 (12 × 12), P2 (part 25 × 25); the parts P1 and P2 and the
// shape R1 are of nest case 1. Below a rectangle share of 0.5 of what is left to nest, the order
// of code 6 comes first (rectangle-like shapes by total area, then the others by total area);
// from 0.5 on the list stays as it is. Either way the parts of nest case 1 then go to the front
// by area, and every other shape keeps its place relative to the rest.
TEST(NestOrderRules, HeuristicFourteenSortsByOrderSixOnlyBelowHalfARectangleShare) {
  struct TCase {
    const char* Name;
    std::int32_t I1, I2, R2;  // copies
    const char* Want;
  };
  const TCase cases[] = {
      // Rectangle-like 100 + 225 + 288 + 625 against 5 × 400 + 3 × 900: 0.21.
      {"share 0.21", 5, 3, 2, "P2 P1 R2 R1 I2 I1"},
      // 100 + 225 + 864 + 625 against 400 + 900: 0.58.
      {"share 0.58", 1, 1, 6, "P2 P1 I1 R1 I2 R2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    std::vector<std::pair<std::string, TNestPartShape*>> named;
    named.emplace_back("I1", &Irregular(job, 20, 20, c.I1));
    TListShape& r1 = job.Shape(10, 10, 1);
    named.emplace_back("R1", &r1);
    TNestPart& p1 = job.Part(15, 15, 1);
    named.emplace_back("P1", &p1);
    named.emplace_back("I2", &Irregular(job, 30, 30, c.I2));
    named.emplace_back("R2", &job.Shape(12, 12, c.R2));
    TNestPart& p2 = job.Part(25, 25, 1);
    named.emplace_back("P2", &p2);
    job.Plate(1000, 1000);
    TTestStrategy& st = job.Build();
    for (TNestPartShape* s : std::vector<TNestPartShape*>{&r1, &p1, &p2}) st.FShapeNestTypes->AddOne(s, 0, 1);
    st.FAutoNestCount = 1;
    st.FPlacementHeuristics = 14;
    st.SetHeuristics(0, 0);
    st.DealNestOrder();
    std::string got;
    for (TNestPartShape* s : job.Parts)
      for (const auto& [name, shape] : named)
        if (shape == s) got += (got.empty() ? "" : " ") + name;
    EXPECT_EQ(got, c.Want);
    EXPECT_FALSE(job.Parts.FSorted);
  }
}

TEST(NestOrderRules, FirstIterationOfALongPlateTakesTheRectangleOrderForManyCopies) {
  // A 10 × 10 shape of 100 copies (hull × amount 10000), B 30 × 30 once (900), C 20 × 20 twice
  // (800), listed C A B: the rectangle order gives A B C, the area order B C A. Total hull 11700.
  struct TCase {
    const char* Name;
    std::uint8_t RectRatio;
    std::int32_t Amounts;
    double Smallest;
    const char* Want;
  };
  const TCase cases[] = {
      {"over 30 copies, 0.8 of the smallest plate below the total", 4, 31, 10000, "ABC"},
      {"30 copies", 4, 30, 10000, "BCA"},
      {"over 50 copies, 0.65 of the smallest plate below the total", 4, 51, 17000, "ABC"},
      {"over 50 copies, 0.65 of the smallest plate above it", 4, 51, 18000, "BCA"},
      {"a plate ratio of 3: the order stays", 3, 51, 10000, "CAB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    TNestPartShape* C = &job.Shape(20, 20, 2);
    TNestPartShape* A = &job.Shape(10, 10, 100);
    TNestPartShape* B = &job.Shape(30, 30, 1);
    job.Plate(1000, 100);
    TTestStrategy& st = job.Build();
    st.FAutoNestCount = 0;
    st.FRectRatio = c.RectRatio;
    st.FAMountCount = c.Amounts;
    st.FSmallestPlateArea = c.Smallest;
    st.SetHeuristics(0, 0);
    st.DealNestOrder();
    std::vector<TNestPartShape*> want;
    for (const char* k = c.Want; *k != 0; ++k) want.push_back(*k == 'A' ? A : *k == 'B' ? B : C);
    EXPECT_EQ(Order(job.Parts), want);
  }
}

TEST(NestOrderRules, LaterIterationsOfIrregularShapesTakeTheRectangleOrderForManyKinds) {
  // Irregular 10 × 10 shapes, one copy each, and X 5 × 5 of 100 copies (hull × amount 2500) in
  // the middle: the rectangle order puts X first, the area order last.
  struct TCase {
    const char* Name;
    std::int32_t Others;
    double PlateW;
    bool XFirst;
  };
  const TCase cases[] = {
      {"31 kinds whose hull exceeds 0.75 of the plate", 30, 60, true},
      {"31 kinds on a larger plate", 30, 100, false},
      {"51 kinds, 51 × hull over 35 plates", 50, 100, true},
      {"51 kinds, under 35 plates", 50, 120, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStrategyJob job;
    for (std::int32_t i = 0; i < c.Others / 2; ++i) Irregular(job, 10, 10, 1);
    TNestPartShape* X = &Irregular(job, 5, 5, 100);
    for (std::int32_t i = c.Others / 2; i < c.Others; ++i) Irregular(job, 10, 10, 1);
    job.Plate(c.PlateW, 100);
    TTestStrategy& st = job.Build();
    st.FAutoNestCount = 2;
    st.SetHeuristics(0, 0);
    st.DealNestOrder();
    EXPECT_EQ(job.Parts[0] == X, c.XFirst);
    EXPECT_EQ(job.Parts[job.Parts.Count() - 1] == X, !c.XFirst);
  }
}

TEST(NestOrderRules, TheFirstIterationPlacesClassifiedShapesBeforeThoseStillUnderAnalysis) {
  // Hull areas A 1600, B 900, C 400, D 100 (the area order ABCD); the deferred shapes' classes are
  // still being computed. Nest priorities, where on: A and B 1, C and D 2.
  struct TCase {
    const char* Name;
    const char* Deferred;
    std::int32_t Iteration;
    bool ByPriority;
    const char* Want;
    bool Sorted;
  };
  const TCase cases[] = {
      {"nothing deferred: the area order", "", 0, false, "ABCD", true},
      {"two deferred go behind the others, each side in its order", "AC", 0, false, "BDAC", false},
      {"deferred ones already last: nothing moves", "CD", 0, false, "ABCD", true},
      {"all deferred: nothing moves", "ABCD", 0, false, "ABCD", true},
      {"a later iteration keeps the area order", "AC", 1, false, "ABCD", true},
      {"with priorities, within each priority class", "AC", 0, true, "BADC", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNsParam param;
    if (c.ByPriority) param.NestPriority = 0;
    TStrategyJob job(param);
    TListShape* shapes[] = {&job.Shape(40, 40, 1), &job.Shape(30, 30, 1), &job.Shape(20, 20, 1), &job.Shape(10, 10, 1)};
    for (std::int32_t i = 0; i < 4; ++i) shapes[i]->Priorities(1, i < 2 ? 1 : 2);
    // Listed smallest first, so that the order is the area sort's work.
    std::reverse(job.Parts.Items().begin(), job.Parts.Items().end());
    job.Plate(100, 100);
    TTestStrategy& st = job.Build();
    for (const char* k = c.Deferred; *k != 0; ++k) shapes[*k - 'A']->SetFeatureDeferred(true);
    st.FAutoNestCount = c.Iteration;
    st.SetHeuristics(10, 0);
    st.DealNestOrder();
    std::vector<TNestPartShape*> want;
    for (const char* k = c.Want; *k != 0; ++k) want.push_back(shapes[*k - 'A']);
    EXPECT_EQ(Order(job.Parts), want);
    EXPECT_EQ(job.Parts.FSorted, c.Sorted);
    for (TListShape* s : shapes) s->SetFeatureDeferred(false);
  }
}

}  // namespace
}  // namespace quorvan::test
