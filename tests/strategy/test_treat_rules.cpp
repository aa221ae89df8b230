// The rules of treating one part that keep a shape off the plate or set it aside after a
// placement, and the active exit of a placed shape in favour of the shapes after it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "jobmodel/plates/NestPlate.h"
#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"
#include "strategy/TreatTestUtil.h"

namespace quorvan::test {
namespace {

// Treats part 0 once; every placement answers the next of Answers (−1 when they run out).
struct TTreatRun {
  std::int32_t Code = -1;
  std::int32_t Placed = -1;
  std::size_t Tries = 0;
};
TTreatRun Treat(TTreatFixture& f, std::vector<std::int32_t> Answers, std::int32_t Used = 0, std::size_t Part = 0) {
  std::size_t turn = 0;
  f.S->OnPlace = [&, Used](TNestPartShape* s, std::int32_t) {
    if (turn == 0 && Used > 0) s->AddAmountWithMirror(-Used);
    return turn < Answers.size() ? Answers[turn++] : -1;
  };
  TTreatRun r;
  bool enough = false;
  r.Code = f.S->TreatOnePart(&f.Part(Part), r.Placed, enough);
  r.Tries = f.S->PlaceTries.size();
  return r;
}

// A part 100 × 100 with an 80 × 80 hole, one copy.
std::shared_ptr<THostPart> Frame(TTreatFixture& f) {
  TVHPolygonList list;
  TVHPolygon frame(RectRing(0, 0, 100, 100));
  TVPolyline2D hole = RectRing(10, 10, 90, 90);
  hole.SetIsClockwise(true);
  frame.Add(hole);
  list.Add(frame);
  return std::make_shared<THostPart>(f.Job.Engine, list, 1);
}

TEST(TreatRules, OrderFourAndSevenKeepShapesOffTheFirstPass) {
  struct TCase {
    const char* Name;
    std::uint8_t Order, Selection;
    std::int32_t TryAll, Priority, Amount;
    bool Frame;
    std::int32_t Code;
    bool CornerLoss;  // the shape's hull still to place is taken off FArrayCornerArea
  };
  const TCase cases[] = {
      {"selection 12 without rect array: set aside", 4, 12, 1, -1, 4, false, 6, true},
      {"selection 12 without rect array, priorities on: only the corner area", 7, 12, 1, 0, 4, false, 3, true},
      {"rectangles smaller than the holes left", 4, 0, 1, -1, 4, true, 6, false},
      {"rectangles, holes, order 0", 0, 0, 1, -1, 4, true, 3, false},
      {"second pass", 4, 12, 2, -1, 4, true, 3, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNsParam p;
    p.NestPriority = c.Priority;
    TTreatFixture f({{10, 5, c.Amount}}, 100, 50, p);
    std::unique_ptr<TTreatPart> frame;
    if (c.Frame) {
      f.Hosts.push_back(Frame(f));
      frame = std::make_unique<TTreatPart>(&f.Job.Doc, f.Hosts.back());
      f.Parts.Add(frame.get());
    }
    f.S->SetHeuristics(c.Order, c.Selection);
    f.S->FTryAllParts = c.TryAll;
    f.S->FArrayCornerArea = 1000.0;
    const double unnested = f.Part().UnnestedHull(true);
    const TTreatRun r = Treat(f, {-1});
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_EQ(r.Tries, c.Code == 6 ? 0u : 1u);
    EXPECT_DOUBLE_EQ(f.S->FArrayCornerArea, 1000.0 - (c.CornerLoss ? unnested : 0.0));
    if (frame) f.Parts.Delete(f.Parts.IndexOf(frame.get()));
  }
}

TEST(TreatRules, SelectionTwelveOnAJobOfManyIrregularKinds) {
  // 101 kinds, none rectangle-like: a shape of two copies waits.
  for (std::int32_t amount : {2, 3}) {
    SCOPED_TRACE(amount);
    std::vector<TTreatFixture::TPartSpec> specs(101, {10, 5, 200});
    specs[0].Amount = amount;
    TTreatFixture f(specs);
    f.S->SetHeuristics(4, 12);
    f.S->FTryAllParts = 1;
    f.S->FRectPartNum = 50;
    f.S->FNestParam.NestPriority = 0;  // the corner rule does not end the treatment
    const TTreatRun r = Treat(f, {-1});
    EXPECT_EQ(r.Code, amount <= 2 ? 6 : 3);
  }
}

TEST(TreatRules, AFullStripLeavesNoRoomForAWideShape) {
  // The last line right at 95 and the lowest free height 45 of the 50 high plate leave 5 × 50 and
  // 100 × 5: a 10 × 10 square fits neither.
  struct TCase {
    const char* Name;
    bool Filled;
    double Side;
    std::int32_t Code;
  };
  const TCase cases[] = {
      {"filled, the square fits nowhere", true, 10, 3},
      {"not filled", false, 10, 3},
      {"filled, a 4 × 4 square fits", true, 4, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{c.Side, c.Side, 4}});
    f.S->FCurrIsFilled = c.Filled;
    f.S->FSmallestPartId = 0;
    f.S->FLastLineRight = 95.0;
    f.S->FMinYHeight = {45.0};
    f.S->FPlateIdx = 0;
    const TTreatRun r = Treat(f, {-1});
    EXPECT_EQ(r.Code, c.Code);
    const bool blocked = c.Filled && c.Side > 5;
    EXPECT_EQ(r.Tries, blocked ? 0u : 1u);
    if (blocked) {
      EXPECT_EQ(r.Placed, 0);
    }
  }
}

TEST(TreatRules, PlatesOfThousandsOfPartsRefuseDetailedOutlines) {
  // 8001 parts on the plate: a 64-point outline (8001 > 500000 / 64) is not treated, a rectangle is.
  for (bool round : {true, false}) {
    SCOPED_TRACE(round);
    TTreatFixture f({{1, 1, 1}}, 1000, 1000);
    TVHPolygonList outline;
    if (round)
      outline.Add(TVHPolygon(CircleRing(5, 5, 5, 64)));
    else
      outline = RectList(0, 0, 10, 10);
    f.Hosts.push_back(std::make_shared<THostPart>(f.Job.Engine, outline, 3));
    TTreatPart shape(&f.Job.Doc, f.Hosts.back());
    f.Parts.Add(&shape);
    for (int i = 0; i < 8001; ++i) {
      f.Placed.push_back(std::make_unique<TNestedPart>(f.Plate.get(), &f.Part(), TPoint2D(i % 900, i / 900), 0.0));
      f.Plate->AddNestedPart(f.Placed.back().get(), false);
    }
    f.S->FPartIdx = 1;
    f.S->OnPlace = [](TNestPartShape*, std::int32_t) { return -1; };
    std::int32_t placed = -1;
    bool enough = false;
    EXPECT_EQ(f.S->TreatOnePart(&shape, placed, enough), round ? 6 : 3);
    f.Parts.Delete(f.Parts.IndexOf(&shape));
  }
}

TEST(TreatRules, HugeAmountsOfSmallCirclesTakeTheRowArrayOrTheRectangleTreatment) {
  // 10000 circles of diameter 40 (spacing 1) on a plate 42000 high: 1024 fit one column. On an
  // empty plate where fewer than 10000 copies fit (336 wide), the row array; where more fit (400
  // wide), the rectangle-based treatment. Both only for this shape.
  struct TCase {
    const char* Name;
    double PlateW;
    std::int32_t Amount;
    std::uint8_t RectArray, Treat;
  };
  const TCase cases[] = {
      {"fewer than 10000 fit: row array", 336, 10000, 1, 0},
      {"more fit: rectangle treatment", 400, 10000, 0, 1},
      {"9999 copies: neither", 400, 9999, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{1, 1, 1}}, c.PlateW, 42000);
    TVHPolygon ring(CircleRing(20, 20, 20, 64));
    TLABHPolygonList lab;
    lab.Add(TLABHPolygon(TLABPolyline::Circle(TPoint2D(20, 20), 20)));
    TVHPolygonList outline;
    outline.Add(ring);
    f.Hosts.push_back(std::make_shared<THostPart>(f.Job.Engine, outline, lab, c.Amount));
    TTreatPart circle(&f.Job.Doc, f.Hosts.back());
    ASSERT_TRUE(circle.OutIsRealCircle());
    f.Parts.Add(&circle);
    f.S->FPartIdx = 1;
    std::uint8_t rectAtTry = 9, treatAtTry = 9;
    f.S->OnPlace = [&](TNestPartShape*, std::int32_t) {
      rectAtTry = f.S->FUseRectArray;
      treatAtTry = f.S->FTreatMode;
      return -1;
    };
    std::int32_t placed = -1;
    bool enough = false;
    f.S->TreatOnePart(&circle, placed, enough);
    EXPECT_EQ(rectAtTry, c.RectArray);
    EXPECT_EQ(treatAtTry, c.Treat);
    EXPECT_EQ(f.S->FUseRectArray, 0);
    EXPECT_EQ(f.S->FTreatMode, 0);
    f.Parts.Delete(1);
  }
}

TEST(TreatRules, SelectionThreeStartsFromTheWidestAngleOfASmallIrregularShape) {
  // A 20 × 5 shape of fill 0.6 and 30 copies on an empty 200 × 100 plate.
  struct TCase {
    const char* Name;
    std::uint8_t Selection;
    std::int32_t Amount;
    bool Start;
  };
  const TCase cases[] = {
      {"selection 3", 3, 30, true},
      {"20 copies", 3, 20, false},
      {"selection 0", 0, 30, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{20, 5, c.Amount}}, 200, 100);
    f.Part().SetFill(0.6);
    f.Part().SetFeature(1);
    f.Part().SetRotCountValue(2);
    f.S->FNestParam.RotStep = 90;
    f.S->SetHeuristics(0, c.Selection);
    bool atTry = false;
    f.S->OnPlace = [&](TNestPartShape*, std::int32_t) {
      atTry = f.S->FStartSelection3;
      return -1;
    };
    std::int32_t placed = -1;
    bool enough = false;
    f.S->TreatOnePart(&f.Part(), placed, enough);
    EXPECT_EQ(atTry, c.Start);
    EXPECT_FALSE(f.S->FStartSelection3);  // cleared on the way out
  }
}

TEST(TreatRules, SetAsideAfterAPlacement) {
  // A 10 × 5 part (40 copies) on a 100 × 200 plate; the first placement uses Used copies and
  // succeeds, the second fails (code 3) unless a rule sets the shape aside first (code 1).
  enum TRule { ThinRemainder, HoleRectangles, FewInBlockMode, BiggerBatch };
  struct TCase {
    const char* Name;
    TRule Rule;
    bool Holds;
  };
  const TCase cases[] = {
      {"order 4, a thin remainder", ThinRemainder, true},
      {"order 0, a thin remainder", ThinRemainder, false},
      {"order 4, rectangles smaller than the holes", HoleRectangles, true},
      {"order 0, rectangles smaller than the holes", HoleRectangles, false},
      {"few left in block mode 16", FewInBlockMode, true},
      {"few left without block mode", FewInBlockMode, false},
      {"a bigger batch follows", BiggerBatch, true},
      {"a batch of similar size follows", BiggerBatch, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNsParam p;
    p.NestPriority = c.Rule == HoleRectangles ? 0 : -1;
    const std::int32_t next = c.Rule == BiggerBatch ? (c.Holds ? 300 : 20) : 1;
    TTreatFixture f({{10, 5, 40}, {10, 5, next}}, 100, 200, p);
    std::unique_ptr<TTreatPart> frame;
    std::int32_t used = 0;
    TResultManager& mgr = *f.Add->FResultManager;
    switch (c.Rule) {
      case ThinRemainder:
        // 30 used: 10 left, below half the total and 1.5 columns of the plate.
        f.Part().SetFill(0.8);
        f.Part().SetFeature(1);
        f.S->SetHeuristics(c.Holds ? 4 : 0, 0);
        f.S->FTryAllParts = 1;
        used = 30;
        break;
      case HoleRectangles:
        f.Hosts.push_back(Frame(f));
        frame = std::make_unique<TTreatPart>(&f.Job.Doc, f.Hosts.back());
        f.Parts.Add(frame.get());
        f.S->SetHeuristics(c.Holds ? 4 : 0, 0);
        f.S->FTryAllParts = 1;
        break;
      case FewInBlockMode: {
        // 37 used: 3 left, fewer than the 10 parts of the decision and than a column holds.
        mgr.StartNewBranch(mgr.FRoot, false);
        std::vector<TPoint2D> at;
        for (int i = 0; i < 10; ++i) at.emplace_back(11.0 * i, 0);
        Decide(mgr, f.Plate.get(), &f.Part(), at, 1);
        f.S->FRectArrayMode = c.Holds ? 16 : 0;
        used = 37;
        break;
      }
      case BiggerBatch:
        // 37 used: 3 left against the next shape's copies.
        used = 37;
        break;
    }
    const double corner = 1000.0;
    f.S->FArrayCornerArea = corner;
    const TTreatRun r = Treat(f, {0, -1}, used);
    EXPECT_EQ(r.Code, c.Holds ? 1 : 3);
    EXPECT_EQ(r.Tries, c.Holds ? 1u : 2u);
    const bool skipped = f.S->FCurrPlateSkipParts->IndexOf(&f.Part()) >= 0;
    EXPECT_EQ(skipped, c.Holds && (c.Rule == FewInBlockMode || c.Rule == BiggerBatch));
    if (c.Rule == ThinRemainder && c.Holds) {
      EXPECT_LT(f.S->FArrayCornerArea, corner);
    }
    if (frame) f.Parts.Delete(f.Parts.IndexOf(frame.get()));
  }
}

TEST(ActiveExitRules, FewCopiesOfAPoorlyFillingShapeGiveWay) {
  // Rule 2: one copy placed of a shape with 3 left that fills 0.3; the next shape has 5000
  // copies, far more than the empty area takes.
  struct TCase {
    const char* Name;
    double Fill;
    std::int32_t Iteration;
    bool Exit;
  };
  const TCase cases[] = {
      {"first iterations", 0.3, 0, true},
      {"fill 0.5", 0.5, 0, false},
      {"the fourth iteration", 0.3, 3, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{10, 5, 3}, {10, 5, 5000}});
    f.Part(0).SetFill(c.Fill);
    f.S->FAutoNestCount = c.Iteration;
    f.S->FSelectionHeuristics = 0;
    f.S->FLastLineRight = 0.0;
    f.S->FLineRight = 20.0;
    f.S->FTranses->assign(1, TPoint2D(0, 0));
    f.S->FDecideShape = &f.Part(0);
    EXPECT_EQ(f.S->ActiveExitTreat(&f.Part(0)), c.Exit);
  }
}

TEST(ActiveExitRules, AnIrregularShapeMakesRoomForAFarLargerBatch) {
  // Rule 3: the current node decided four copies of an irregular shape (a 10 × 5 bar turned by
  // 30 degrees, fill 0.6) in a row; one is being placed again; the next shape, the same bar, has
  // copies that do not fit the empty area.
  struct TCase {
    const char* Name;
    bool AmountEnough;
    std::int32_t Next;
    bool Exit;
  };
  const TCase cases[] = {
      {"a far larger batch", false, 5000, true},
      {"the scheme had copies enough", true, 5000, false},
      {"a next batch of 20", false, 20, false},
  };
  TVHPolygonList bar;
  {
    const double a = std::numbers::pi / 6;
    TVPolyline2D ring;
    for (const TPoint2D& p : {TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(10, 5), TPoint2D(0, 5), TPoint2D(0, 0)})
      ring.Add(TPoint2D(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)));
    bar.Add(TVHPolygon(ring));
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreatFixture f({{1, 1, 1}});
    f.Hosts.push_back(std::make_shared<THostPart>(f.Job.Engine, bar, 8));
    TTreatPart shape(&f.Job.Doc, f.Hosts.back());
    f.Hosts.push_back(std::make_shared<THostPart>(f.Job.Engine, bar, c.Next));
    TTreatPart next(&f.Job.Doc, f.Hosts.back());
    shape.CalcRegularAngle();
    next.CalcRegularAngle();
    ASSERT_GT(next.GetRegularRatio(), 0.0);
    shape.SetFill(0.6);
    shape.SetFeature(1);
    f.Parts.Add(&shape);
    f.Parts.Add(&next);
    f.S->FPartIdx = 1;
    TResultManager& mgr = *f.Add->FResultManager;
    mgr.StartNewBranch(mgr.FRoot, false);
    Decide(mgr, f.Plate.get(), &shape, {{0, 0}, {11, 0}, {22, 0}, {33, 0}}, 1);
    f.S->FSelectionHeuristics = 0;
    f.S->FAutoNestCount = 5;
    f.S->FLastLineRight = 0.0;
    f.S->FLineRight = 20.0;
    f.S->FTranses->assign(1, TPoint2D(0, 0));
    f.S->FDecideShape = &shape;
    f.S->FDecideAngle = 0.0;
    f.S->FSchemeAmoutEnough = c.AmountEnough;
    EXPECT_EQ(f.S->ActiveExitTreat(&shape), c.Exit);
    f.Parts.Delete(2);
    f.Parts.Delete(1);
  }
}

}  // namespace
}  // namespace quorvan::test
