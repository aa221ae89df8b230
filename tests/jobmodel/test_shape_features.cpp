// Shape features of part shapes: the classes and their engine calls, the arc test and the
// paired-rectangle class of input parts, the similarity tests, and concurrent classification.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/groups/GroupCluster.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// Sets the process-wide group-cluster dictionary for one scope.
struct TGlobalDictGuard {
  explicit TGlobalDictGuard(TGroupClusterDict* dict) { TGroupClusterDict::GlobalDict.store(dict); }
  ~TGlobalDictGuard() { TGroupClusterDict::GlobalDict.store(nullptr); }
};

// A rectangle 100 × 50 with a notch in the middle of its top edge (fill ratio 0.91).
TVHPolygonList NotchedRect() {
  return PolygonList({{0, 0}, {100, 0}, {100, 50}, {60, 50}, {60, 27.5}, {40, 27.5}, {40, 50}, {0, 50}});
}

// Right trapezoids that pair with their half-turned copy into a 100 × 140 or 140 × 100 rectangle,
// one per side on which the copy lies.
TVHPolygonList Trapezoid(int side) {
  switch (side) {
    case 0: return PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}});   // copy above
    case 1: return PolygonList({{0, 0}, {100, 60}, {100, 100}, {0, 100}}); // copy below
    case 2: return PolygonList({{0, 0}, {100, 0}, {40, 100}, {0, 100}});   // copy right
    default: return PolygonList({{60, 0}, {100, 0}, {100, 100}, {0, 100}}); // copy left
  }
}

// A comb of the given teeth: a bar 100 high, teeth 5 wide and 200 high, 5 apart (fill 2/3).
TVHPolygonList Comb(int teeth) {
  std::vector<TPoint2D> ring{{0, 0}, {10.0 * teeth, 0}};
  for (int k = teeth - 1; k >= 0; --k) {
    ring.push_back({10.0 * k + 10, 100});
    ring.push_back({10.0 * k + 10, 300});
    ring.push_back({10.0 * k + 5, 300});
    ring.push_back({10.0 * k + 5, 100});
  }
  ring.push_back({0, 100});
  TVPolyline2D outer{TVPoint2DList(ring)};
  outer.Close();
  return OneRing(outer);
}

}  // namespace

TEST(ShapeFeatures, ClassesOfInputParts) {
  struct Case {
    const char* name;
    TVHPolygonList outline;
    std::uint8_t expected;
  } cases[] = {
      {"rectangle", RectList(0, 0, 100, 50), 2},
      // Fill 0.94: the array vectors lie along the axes and span the box.
      {"cut corner", PolygonList({{0, 0}, {100, 0}, {100, 38}, {75, 50}, {0, 50}}), 2},
      // Fill 0.91: the pair with the half-turned copy needs twice the box.
      {"notched", NotchedRect(), 2},
      {"disc", OneRing(CircleRing(50, 50, 50, 48)), 3},
      {"chevron stacking up", PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}), 4},
      {"chevron stacking along its length",
       PolygonList({{0, 0}, {10, 0}, {100, 25}, {10, 50}, {0, 50}, {90, 25}}), 5},
      // Fill 0.5, array pitch above 0.75 of the short MABB edge.
      {"triangle", PolygonList({{0, 0}, {100, 0}, {0, 60}}), 1},
  };
  for (Case& c : cases) {
    TCountingJob job;
    auto part = job.Part(c.outline);
    EXPECT_EQ(part->GetShapeFeature(), c.expected) << c.name;
    EXPECT_EQ(part->GetShapeFeature(), c.expected) << c.name << " (cached)";
  }
}

TEST(ShapeFeatures, EngineCallsOnlyWhereTheRulesNeedThem) {
  TCountingJob job;
  auto rect = job.Part(RectList(0, 0, 100, 50));
  EXPECT_EQ(rect->GetShapeFeature(), 2);
  EXPECT_EQ(job.Calculations.load(), 0);  // fill ratio above 0.95

  // Fill 0.7 and no arc: no stacking test (a bare shape has no class-6 refinement).
  TPackedShape general(&job.Doc, PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}}));
  ASSERT_NEAR(general.GetFillRatio(), 0.7, 1e-12);
  EXPECT_EQ(general.GetShapeFeature(), 1);
  EXPECT_EQ(job.Calculations.load(), 0);

  // The same outline at fill 0.5 asks the engine for its pitch.
  TPackedShape low(&job.Doc, PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}}));
  low.SetFill(0.5);
  EXPECT_EQ(low.GetShapeFeature(), 1);
  EXPECT_GT(job.Calculations.load(), 0);
}

TEST(ShapeFeatures, PairTestWithoutNFPLeavesTheClassUncomputed) {
  TCountingJob job;
  job.EmptyTurnedPairs = true;  // the NFPs of the half-turned copy come back without paths
  auto part = job.Part(NotchedRect());
  ASSERT_NEAR(part->GetFillRatio(), 0.91, 1e-12);
  EXPECT_EQ(ErrorText([&] { part->GetShapeFeature(); }), "Empty NFP!");
  // Not cached: the next call runs the rules again.
  EXPECT_EQ(ErrorText([&] { part->GetShapeFeature(); }), "Empty NFP!");

  TJobFixture f;
  TTestShape bare(&f.Doc, NotchedRect());  // no engine part: no array vectors along the axes
  bare.SetFill(0.91);
  EXPECT_EQ(bare.GetShapeFeature(), 1);
}

TEST(ShapeFeatures, ArcTest) {
  TCountingJob job;
  // A thin chevron (MABB ratio 0.2) with a pitch of 10 against a short MABB edge of 50: arc-like.
  auto thin = job.Part(PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}));
  EXPECT_TRUE(thin->GetIsArc());
  EXPECT_EQ(thin->ArcType(), 1);
  // A thick one (MABB ratio 5000 / 9000 ≥ 0.55) is never arc-like, whatever its pitch.
  auto thick = job.Part(PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 50}, {50, 90}, {0, 50}}));
  EXPECT_FALSE(thick->GetIsArc());
  EXPECT_EQ(thick->ArcType(), 0);
  // A class set by the regular angle stays.
  auto strip = job.Part(PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}));
  strip->SetArcType(2);
  const int before = job.Calculations.load();
  EXPECT_FALSE(strip->GetIsArc());
  EXPECT_EQ(strip->ArcType(), 2);
  EXPECT_EQ(job.Calculations.load(), before);
}

TEST(ShapeFeatures, ArcRuleIsStrict) {
  struct Case {
    double ratio, pitchToSide;
    bool arc;
  } cases[] = {{0.61, 0.41, false}, {0.6099, 5.0, true}, {0.69, 0.4099, true}, {0.7, 0.1, false}, {0.65, 0.41, false}};
  for (const Case& c : cases) EXPECT_EQ(TNestPart::IsArcByPitch(c.ratio, c.pitchToSide), c.arc) << c.ratio;
}

TEST(ShapeFeatures, PairedRectangleClass) {
  for (int side = 0; side < 4; ++side) {
    TCountingJob job;
    auto part = job.Part(Trapezoid(side));
    ASSERT_NEAR(part->GetFillRatio(), 0.7, 1e-12);
    EXPECT_EQ(part->GetShapeFeature(), 6) << "side " << side;
  }
  // A general part whose pair does not raise the fill enough stays general, and asks again.
  TCountingJob job;
  auto l = job.Part(PolygonList({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}}));
  job.Engine.SetPartOffset(0.0);
  const std::uint8_t code = l->GetShapeFeature();
  EXPECT_NE(code, 6);
  EXPECT_NE(code, 0);
}

TEST(ShapeFeatures, PairNFPOnlyWhereThePromotionCanSucceed) {
  // General parts of fill 0.62 to 0.86 whose material fills every corner of the box that a pair
  // into a rectangle must leave empty: no pair NFP (nor any other engine call) is asked for.
  const struct {
    const char* name;
    TVHPolygonList outline;
  } ruledOut[] = {
      {"comb", Comb(40)},
      {"H", PolygonList({{0, 0}, {30, 0}, {30, 40}, {70, 40}, {70, 0}, {100, 0}, {100, 120}, {70, 120}, {70, 80},
                         {30, 80}, {30, 120}, {0, 120}})},
      {"plus", PolygonList({{30, 0}, {70, 0}, {70, 30}, {100, 30}, {100, 70}, {70, 70}, {70, 100}, {30, 100}, {30, 70},
                            {0, 70}, {0, 30}, {30, 30}})},
      {"L", PolygonList({{0, 0}, {100, 0}, {100, 60}, {60, 60}, {60, 100}, {0, 100}})},
  };
  for (const auto& c : ruledOut) {
    TCountingJob job;
    auto part = job.Part(c.outline);
    ASSERT_GT(part->GetFillRatio(), 0.62) << c.name;
    ASSERT_LT(part->GetFillRatio(), 0.86) << c.name;
    EXPECT_FALSE(TNestPart::MayPairIntoRectangle((*part->GetPolygons())[0].Outer(), part->BoundBox(),
                                                 part->GetHullArea(), part->GetFillRatio()))
        << c.name;
    EXPECT_EQ(part->GetShapeFeature(), 1) << c.name;
    EXPECT_EQ(part->GetShapeFeature(), 1) << c.name << " (again)";
    EXPECT_EQ(job.Calculations.load(), 0) << c.name;
  }
  // The parts that do pair into a rectangle keep the test open, ask for the pair and get class 6.
  for (int side = 0; side < 4; ++side) {
    TCountingJob job;
    auto part = job.Part(Trapezoid(side));
    EXPECT_TRUE(TNestPart::MayPairIntoRectangle((*part->GetPolygons())[0].Outer(), part->BoundBox(),
                                                part->GetHullArea(), part->GetFillRatio()))
        << "side " << side;
    EXPECT_EQ(part->GetShapeFeature(), 6) << "side " << side;
    EXPECT_GT(job.Calculations.load(), 0) << "side " << side;
  }
}

TEST(ShapeFeatures, OutlineTestOfThePromotionAgreesWithTheFullClassification) {
  // General parts of fill 0.62 to 0.86: the class with the outline test (which may spare the pair
  // NFP) is the class without it, and a part the test rules out never pairs into a rectangle.
  std::vector<std::pair<std::string, TVHPolygonList>> cases{
      {"right trapezoid, slant 0.6", PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}})},
      {"right trapezoid, slant 0.3", PolygonList({{0, 0}, {100, 0}, {100, 70}, {0, 100}})},
      {"right trapezoid lying", PolygonList({{0, 0}, {160, 0}, {100, 60}, {0, 60}})},
      {"trapezoid with a notch in its long side",
       PolygonList({{0, 0}, {45, 0}, {45, 5}, {55, 5}, {55, 0}, {100, 0}, {100, 40}, {0, 100}})},
      {"trapezoid with a bump on its slant",
       PolygonList({{0, 0}, {100, 0}, {100, 40}, {60, 64}, {58, 70}, {50, 70}, {0, 100}})},
      {"isosceles trapezoid", PolygonList({{0, 0}, {100, 0}, {75, 60}, {25, 60}})},
      {"L", PolygonList({{0, 0}, {100, 0}, {100, 60}, {60, 60}, {60, 100}, {0, 100}})},
      {"thin L", PolygonList({{0, 0}, {100, 0}, {100, 25}, {25, 25}, {25, 100}, {0, 100}})},
      {"step", PolygonList({{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}})},
      {"T", PolygonList({{0, 0}, {100, 0}, {100, 30}, {65, 30}, {65, 100}, {35, 100}, {35, 30}, {0, 30}})},
      {"pentagon", PolygonList({{0, 0}, {100, 0}, {100, 60}, {50, 100}, {0, 60}})},
      {"chamfered corner", PolygonList({{0, 0}, {100, 0}, {100, 30}, {30, 100}, {0, 100}})},
      {"hexagon", PolygonList({{25, 0}, {75, 0}, {100, 50}, {75, 100}, {25, 100}, {0, 50}})},
      {"comb", Comb(12)},
  };
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int k = 0; k < 6; ++k) {  // right trapezoids with a random slant and a random dent
    const double a = 20 + 60 * u(rng), dent = 2 + 6 * u(rng), at = 20 + 50 * u(rng);
    cases.push_back({"random trapezoid " + std::to_string(k),
                     PolygonList({{0, 0}, {at, 0}, {at + 4, dent}, {at + 8, 0}, {100, 0}, {100, a}, {0, 100}})});
  }
  int promoted = 0, ruledOut = 0;
  for (const auto& [name, outline] : cases) {
    TCountingJob filtered, full;
    auto part = filtered.Part(outline);
    auto same = full.Part(outline);
    same->SkipPairOutlineTest();
    const double F = part->GetFillRatio();
    const std::uint8_t code = part->GetShapeFeature();
    EXPECT_EQ(code, same->GetShapeFeature()) << name << " (fill " << F << ")";
    if (code == 1 && F < 0.86 &&
        !TNestPart::MayPairIntoRectangle((*part->GetPolygons())[0].Outer(), part->BoundBox(), part->GetHullArea(), F))
      ++ruledOut;
    if (code == 6) ++promoted;
  }
  // Both sides of the test are reached.
  EXPECT_GE(promoted, 4);
  EXPECT_GE(ruledOut, 4);
}

TEST(ShapeFeatures, PitchesBeforeThePairGiveTheClassOfThePromotionsOrder) {
  // Parts whose classification has asked for their spaced NFP around themselves (fill below 0.62,
  // or a MABB ratio below 0.55): the promotion that tests the pitches first gives the class of the
  // order pair NFP first, and a part whose pitches do not span its box is spared the pair NFP.
  auto spiky = [](int points, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> outer(45, 60), inner(10, 30);
    std::vector<TPoint2D> ring;
    for (int k = 0; k < points; ++k) {
      const double a = 2.0 * std::numbers::pi * k / points, r = k % 2 == 0 ? outer(rng) : inner(rng);
      ring.push_back({60 + r * std::cos(a), 60 + r * std::sin(a)});
    }
    TVPolyline2D outline{TVPoint2DList(ring)};
    outline.Close();
    return OneRing(outline);
  };
  const struct {
    std::string name;
    TVHPolygonList outline;
    double gap;
  } cases[] = {
      // Fill 0.55: pairs with its half-turned copy into a 100 x 110 rectangle, one per side.
      {"steep trapezoid, copy above", PolygonList({{0, 0}, {100, 0}, {100, 10}, {0, 100}}), 0.0},
      {"steep trapezoid, copy below", PolygonList({{0, 0}, {100, 90}, {100, 100}, {0, 100}}), 0.0},
      {"steep trapezoid, copy right", PolygonList({{0, 0}, {100, 0}, {10, 100}, {0, 100}}), 0.0},
      {"steep trapezoid, copy left", PolygonList({{90, 0}, {100, 0}, {100, 100}, {0, 100}}), 0.0},
      {"steep trapezoid, spaced", PolygonList({{0, 0}, {100, 0}, {100, 10}, {0, 100}}), 2.0},
      {"right triangle", PolygonList({{0, 0}, {100, 0}, {0, 60}}), 0.0},
      {"right triangle with a notch", PolygonList({{0, 0}, {40, 0}, {45, 4}, {50, 0}, {100, 0}, {0, 60}}), 0.0},
      {"thin L", PolygonList({{0, 0}, {100, 0}, {100, 25}, {25, 25}, {25, 100}, {0, 100}}), 0.0},
      {"U", PolygonList({{0, 0}, {100, 0}, {100, 100}, {80, 100}, {80, 20}, {20, 20}, {20, 100}, {0, 100}}), 0.0},
      {"slim parallelogram", PolygonList({{0, 0}, {20, 0}, {220, 60}, {200, 60}}), 0.0},
      {"spiky star", spiky(40, 3), 1.0},
      {"spiky star, unspaced", spiky(60, 4), 0.0},
  };
  int promoted = 0, spared = 0;
  for (const auto& c : cases) {
    TCountingJob fast, ordered;
    auto part = fast.Part(c.outline, c.gap);
    auto same = ordered.Part(c.outline, c.gap);
    same->AskPairBeforePitches();
    ASSERT_TRUE(part->PitchesBeforePair()) << c.name << " (fill " << part->GetFillRatio() << ")";
    const std::uint8_t code = part->GetShapeFeature();
    EXPECT_EQ(code, same->GetShapeFeature()) << c.name;
    EXPECT_EQ(part->GetShapeFeature(), code) << c.name << " (again)";
    EXPECT_LE(fast.Calculations.load(), ordered.Calculations.load()) << c.name;
    if (code == 6) ++promoted;
    if (fast.Calculations.load() < ordered.Calculations.load()) ++spared;
  }
  // Both sides are reached: parts promoted, parts spared their pair NFP.
  EXPECT_GE(promoted, 2);
  EXPECT_GE(spared, 3);
}

TEST(ShapeFeatures, LArcXAngleAndCircles) {
  TCountingJob job;
  auto flat = job.Part(RectList(0, 0, 30, 10));  // pitch (0, 10): no turn
  EXPECT_NEAR(flat->CalcLArcXAngle(), 0.0, 1e-9);
  auto tall = job.Part(RectList(0, 0, 10, 30));  // pitch (10, 0): a quarter turn
  EXPECT_NEAR(tall->CalcLArcXAngle(), 90.0, 1e-9);
  // A hole on the left puts the centroid in the right half: half a turn more.
  TVHPolygon framed(RectRing(0, 0, 30, 10));
  TVPolyline2D hole = RectRing(2, 2, 8, 8);
  hole.SetIsClockwise(true);
  framed.Add(hole);
  TVHPolygonList list;
  list.Add(framed);
  auto holed = job.Part(list);
  EXPECT_NEAR(holed->CalcLArcXAngle(), 180.0, 1e-9);

  TLABHPolygonList circle;
  circle.Add(TLABHPolygon(TLABPolyline::Circle(TPoint2D(50, 50), 50)));
  auto disc = job.Part(OneRing(CircleRing(50, 50, 50, 48)), 0.0, 10, &circle);
  EXPECT_TRUE(disc->OutIsRealCircle());
  TPoint2D centre;
  EXPECT_NEAR(disc->CalcCoverCircle(centre), 50.0, 1e-9);
  EXPECT_NEAR(centre.x, 50.0, 1e-9);
  EXPECT_NEAR(disc->CoverCircle(centre), 50.0, 1e-9);  // class 3
  EXPECT_FALSE(flat->OutIsRealCircle());
  TLABHPolygonList two = circle;
  two.Add(TLABHPolygon(TLABPolyline::Circle(TPoint2D(200, 50), 50)));
  TVHPolygonList twoDiscs = OneRing(CircleRing(50, 50, 50, 48));
  twoDiscs.Add(TVHPolygon(CircleRing(200, 50, 50, 48)));
  EXPECT_FALSE(job.Part(twoDiscs, 0.0, 10, &two)->OutIsRealCircle());
}

TEST(ShapeFeatures, OuterLoopFormsOfInputParts) {
  TCountingJob job;
  // Two polygons: the part's MABB, hull and covering circle take the first one only.
  TVHPolygonList two = RectList(0, 0, 30, 10);
  two.Add(TVHPolygon(RectRing(100, 0, 110, 10)));
  auto part = job.Part(two);
  EXPECT_NEAR(std::fabs(part->GetMabb().Area()), 300.0, 1e-9);
  EXPECT_NEAR(std::fabs(part->CalcConvex().Area()), 300.0, 1e-9);
  EXPECT_NEAR(part->ConvexArea(), 300.0, 1e-9);
  TPoint2D centre;
  EXPECT_NEAR(part->CalcCoverCircle(centre), std::hypot(15.0, 5.0), 1e-9);
}

TEST(ShapeFeatures, UnknownAndRectangleNesting) {
  TJobFixture f;
  TTestShape l(&f.Doc, PolygonList({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}}));
  l.SetHull(175.0);
  l.SetFeature(1);
  EXPECT_TRUE(l.IsUnknownFeature());  // MABB ratio 0.4375
  TTestShape mid(&f.Doc, RectList(0, 0, 10, 10));
  mid.SetHull(75.0);  // MABB ratio 0.75
  mid.SetFeature(1);
  EXPECT_TRUE(mid.IsUnknownFeature());
  mid.SetFeature(6);
  EXPECT_FALSE(mid.IsUnknownFeature());
  mid.SetHull(90.0);
  mid.SetFeature(1);
  EXPECT_FALSE(mid.IsUnknownFeature());
  EXPECT_FALSE(mid.JudgeRightTriangle());

  struct Case {
    std::uint8_t code;
    double fill;
    bool withoutDict, withDict;
  } cases[] = {
      {2, 0.96, true, true},  {1, 0.85, false, true},  {1, 0.83, false, true},
      {1, 0.815, false, false}, {3, 0.9, false, false}, {4, 0.9, false, false},
  };
  TGroupClusterDict dict;
  for (const Case& c : cases) {
    TTestShape s(&f.Doc, RectList(0, 0, 10, 10));
    s.SetFeature(c.code);
    s.SetFill(c.fill);
    EXPECT_EQ(s.CanNestAsRect(), c.withoutDict) << int(c.code) << " at " << c.fill;
    TGlobalDictGuard guard(&dict);
    EXPECT_EQ(s.CanNestAsRect(), c.withDict) << int(c.code) << " at " << c.fill << " with a dictionary";
  }
  EXPECT_FALSE(TGroupClusterDict::HasBoundBoxGroup(nullptr, &l));
  EXPECT_FALSE(TGroupClusterDict::HasBoundBoxGroup(&dict, &l));
}

TEST(ShapeFeatures, SameAndSimilar) {
  TJobFixture f;
  TTestShape big(&f.Doc, RectList(0, 0, 40, 20));
  big.SetHull(800.0);
  big.SetFill(1.0);
  TTestShape smaller(&f.Doc, RectList(0, 0, 40, 20));
  smaller.SetHull(640.0);  // 20 % smaller, the same box
  smaller.SetFill(0.8);
  // The hull test is signed: the smaller shape is the same as the bigger one, not the other way.
  EXPECT_TRUE(smaller.SameAs(&big));
  EXPECT_FALSE(big.SameAs(&smaller));
  EXPECT_FALSE(smaller.SameHull(&big));  // fill ratios 0.2 apart
  TTestShape twin(&f.Doc, RectList(0, 0, 40, 20));
  twin.SetHull(800.0);
  twin.SetFill(1.0);
  EXPECT_TRUE(big.SameHull(&twin));
  TTestShape moved(&f.Doc, RectList(1, 0, 41, 20));
  moved.SetHull(800.0);
  EXPECT_FALSE(big.SameAs(&moved));

  TTestShape near(&f.Doc, RectList(0, 0, 43, 20));  // width 7.5 % larger
  near.SetHull(820.0);
  EXPECT_FALSE(big.SimilarTo(&near, true));
  EXPECT_FALSE(big.SimilarTo(&near, false));  // box areas 7.5 % apart
  TTestShape close(&f.Doc, RectList(0, 0, 42.5, 19.5));
  close.SetHull(810.0);
  EXPECT_TRUE(big.SimilarTo(&close, true));
  TTestShape wide(&f.Doc, RectList(0, 0, 43.6, 18.7));  // 9 % wider, 6.5 % lower
  wide.SetHull(810.0);
  EXPECT_FALSE(big.SimilarTo(&wide, true));
  EXPECT_TRUE(big.SimilarTo(&wide, false));

  TTestShape square(&f.Doc, RectList(0, 0, 10, 10));
  square.SetFill(0.99);
  EXPECT_FALSE(square.SimilarToRect(true));
  EXPECT_TRUE(square.SimilarToRect(false));
  EXPECT_TRUE(big.SimilarToRect(true));
  EXPECT_FALSE(smaller.SimilarToRect(false));
  EXPECT_TRUE(square.HullIsRect(0.02));
  EXPECT_FALSE(square.HullIsRect(0.01));

  TTestShape disc(&f.Doc, OneRing(CircleRing(0, 0, 50, 400)));
  disc.SetHull(std::numbers::pi * 2500.0 * 0.9999);
  EXPECT_TRUE(disc.SimilarToCircle(true));
  EXPECT_TRUE(disc.SimilarToCircle(false));
  disc.SetHull(0.787 * 10000.0);
  EXPECT_FALSE(disc.SimilarToCircle(true));
  EXPECT_TRUE(disc.SimilarToCircle(false));
}

TEST(ShapeFeatures, HolesHullsAndCentroids) {
  TCountingJob job;
  TVHPolygon framed(RectRing(0, 0, 30, 10));
  TVPolyline2D hole1 = RectRing(2, 2, 8, 8);     // 36
  TVPolyline2D hole2 = RectRing(12, 2, 16, 6);  // 16
  hole1.SetIsClockwise(true);
  hole2.SetIsClockwise(true);
  framed.Add(hole1);
  TVHPolygonList one;
  one.Add(framed);
  auto single = job.Part(one);
  EXPECT_NEAR(single->HoleArea(10.0), 36.0, 1e-9);
  EXPECT_NEAR(single->HoleArea(40.0), 0.0, 1e-9);
  framed.Add(hole2);
  TVHPolygonList two;
  two.Add(framed);
  TTestShape twoHolesShape(&job.Doc, two);  // a bare shape keeps its small holes
  TTestShape* twoHoles = &twoHolesShape;
  EXPECT_NEAR(twoHoles->HoleArea(1.0), 52.0, 1e-9);
  EXPECT_NEAR(twoHoles->HoleArea(20.0), 36.0, 1e-9);
  EXPECT_NEAR(twoHoles->HoleArea(36.0), 0.0, 1e-9);

  // Congruent parts: the turn that maps one onto the other; shapes of other kinds or sizes: −1.
  const TVHPolygonList l = PolygonList({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}});
  TVHPolygonList turned = l;
  turned.Rotate(std::numbers::pi / 2);
  turned.Move(TPoint2D(7, 3));
  auto a = job.Part(l);
  auto b = job.Part(turned);
  EXPECT_NEAR(a->HullEquals(b.get()), 90.0, 1e-6);
  EXPECT_NEAR(a->HullEquals(a.get()), 0.0, 1e-6);
  auto c = job.Part(PolygonList({{0, 0}, {20, 0}, {20, 6}, {5, 5}, {5, 20}, {0, 20}}));
  EXPECT_EQ(a->HullEquals(c.get()), -1.0);
  TTestShape bare(&job.Doc, l);
  bare.SetHull(a->GetHullArea());
  EXPECT_EQ(a->HullEquals(&bare), -1.0);

  EXPECT_EQ(single->GravityIsLeft(0), 1);  // the hole on the left
  EXPECT_EQ(single->GravityIsLeft(180), -1);
  EXPECT_EQ(job.Part(RectList(0, 0, 30, 10))->GravityIsLeft(90), 0);
}

TEST(ShapeFeatures, ConcurrentClassificationAgreesWithOneThread) {
  TCountingJob job;
  const TVHPolygonList outlines[] = {
      RectList(0, 0, 100, 50), NotchedRect(), OneRing(CircleRing(50, 50, 50, 48)),
      PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}), Trapezoid(0)};
  std::vector<std::unique_ptr<TNestPart>> reference, shared;
  std::vector<std::uint8_t> codes;
  std::vector<bool> arcs;
  for (const TVHPolygonList& o : outlines) {
    reference.push_back(job.Part(o));
    shared.push_back(job.Part(o));
    codes.push_back(reference.back()->GetShapeFeature());
    arcs.push_back(reference.back()->GetIsArc());
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (std::size_t k = 0; k < shared.size(); ++k) {
          const std::size_t i = (k + t) % shared.size();
          if (t % 2 == 0 && shared[i]->GetIsArc() != arcs[i]) ++mismatches;
          if (shared[i]->GetShapeFeature() != codes[i]) ++mismatches;
          if (shared[i]->GetIsArc() != arcs[i]) ++mismatches;
          shared[i]->CanNestAsRect();
          TPoint2D c;
          shared[i]->CoverCircle(c);
          shared[i]->CalcArrayMinScore();
        }
      } catch (...) {
        ++mismatches;  // no exception leaves the thread
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}
