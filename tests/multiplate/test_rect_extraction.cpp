/*
 * Checks how GetRectParts turns shapes, groups and hole plans into rectangles with amounts, and
 * how GetCircleParts picks out circles. The base fixture owns the shapes and keeps the input list
 * Parts beside the two outputs, Map from rectangle number to shape and Attach from shape to
 * translation. A test fills Parts, calls Extract and compares the rectangles with both outputs,
 * which have to be cleared before a second run if the first one filled them. Derived fixtures add
 * a group dictionary and change the parameters, and the one for holes also resets the global
 * hole-filling instance when it ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/HoleFillingThread.h"
#include "multiplate/RectExtraction.h"

namespace quorvan {
namespace {

using optimizer6::GetCircleParts;
using optimizer6::GetRectParts;
using test::TTestShape;

// A group whose class and fill ratio a test sets.
class TTestGroup : public TNestPartGroup {
 public:
  // The second member is shifted by the first one's box width, so the two lie side by side.
  TTestGroup(TNestPartShape* A, TNestPartShape* B, double Fill)
      : TNestPartGroup(A, B, 0.0, 0.0, TPoint2D(), TPoint2D(A->BoundBox().Width(), 0.0), false), FFill(Fill) {
    // Feature 2 marks the group as rectangle-like. It is a base class member and so is set in the
    // body, after the base constructor has run.
    FShapeFeature = 2;
  }
  // Returns the ratio given by the test, which lets a group be dense whatever its members are.
  double GetFillRatio() override { return FFill; }

 private:
  double FFill;
};

// A user-defined group taken as rectangle-like.
class TRectUdfGroup : public TUdfGroup {
 public:
  TRectUdfGroup(const TUdfNestedGroup& Nested, const TNestPartShapes& Shapes) : TUdfGroup(Nested, Shapes, 0, 0, false) {
    // This sets it apart from a plain TUdfGroup with the same members, which gives no rectangle.
    FShapeFeature = 2;
  }
};

TNsParam ExtractParam(std::int32_t strategyLevel = 1, bool scrapFirst = false) {
  TNsParam p;
  p.StrategyLevel = strategyLevel;
  p.ScrapFirst = scrapFirst;
  p.NestPriority = -1;
  return p;
}

class RectExtractionTest : public ::testing::Test {
 protected:
  // The parameters go into Fix while it is being built, so a derived fixture that needs other
  // settings passes them up through this constructor.
  explicit RectExtractionTest(TNsParam param = ExtractParam()) : Fix(std::move(param)) {}

  // A rectangle shape of the class, fill ratio and amount.
  TTestShape* Shape(double w, double h, std::uint8_t feature, double fill, std::int32_t amount) {
    // The box starts at (2, 3) and not at the origin. The expected translation is then (-2, -3),
    // and a missing or wrongly signed one shows up.
    Own.push_back(std::make_unique<TTestShape>(&Fix.Doc, test::RectList(2, 3, 2 + w, 3 + h)));
    TTestShape* s = Own.back().get();
    s->SetFeature(feature);
    s->SetFill(fill);
    s->FTestAmount = amount;
    Parts.Add(s);
    return s;
  }
  // The defaults keep size limits out of the way: a coedgeLength of -1 turns the common edge check
  // off, and minArea is larger than most test shapes.
  TNestRectList Extract(bool useTotal, TGroupClusterDict* dict, double minArea = 1e6, double coedgeLength = -1.0) {
    return GetRectParts(Parts, useTotal, Attach, Map, coedgeLength, -1.0, minArea, dict);
  }
  // Every rectangle i maps to its shape, whose translation moves its box to the origin.
  void ExpectConsistent(const TNestRectList& rects) {
    // Asserted and not just expected, because the loop below looks up Map by rectangle index.
    ASSERT_EQ(Map.Count(), rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i].Id, static_cast<std::int32_t>(i));
      TNestPartShape* s = Map.Items(static_cast<std::int32_t>(i));
      const TRect2D box = s->BoundBox();
      EXPECT_EQ(Attach.Items(s), TPoint2D(-box.xmin, -box.ymin));
      EXPECT_DOUBLE_EQ(rects[i].Rect.Width(), box.Width());
    }
  }

  // Declared before Fix, so it is set up before the document and parts exist and outlives them.
  TJobModelScope JobModel;
  test::TJobFixture Fix;
  std::vector<std::unique_ptr<TTestShape>> Own;
  TNestPartShapes Parts;
  TNestingAttachTranses Attach;
  TNestingRectMap Map;
};

TEST_F(RectExtractionTest, AnEmptyListGivesNothing) {
  EXPECT_TRUE(Extract(true, nullptr).empty());
  EXPECT_EQ(Attach.Count(), 0u);
}

TEST_F(RectExtractionTest, PlainShapesByClassFillLockPriorityAndSize) {
  TTestShape* rect = Shape(40, 20, 2, 1.0, 3);
  TTestShape* locked = Shape(40, 20, 2, 1.0, 3);
  // Apart from the lock this shape equals the first one, so the lock alone keeps it out.
  locked->SetIsLock(true);
  TTestShape* excluded = Shape(40, 20, 2, 1.0, 3);
  // These fields are the one difference from the first shape, so they are what excludes it.
  excluded->SetFields(0.0, 0, 0.0, false, -2, 1);
  Shape(40, 20, 1, 0.5, 3);                  // a general shape of low fill
  TTestShape* dense = Shape(30, 30, 1, 0.92, 2);  // fill above 0.915
  Shape(2000, 1000, 2, 1.0, 3);              // larger than the smallest space
  Shape(10, 10, 2, 1.0, 0);                  // nothing left to nest
  const TNestRectList rects = Extract(false, nullptr);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(Map.Items(0), rect);
  EXPECT_EQ(rects[0].Amount, 3);
  // The dense shape is fifth in Parts but gets number 1: shapes left out take no number.
  EXPECT_EQ(Map.Items(1), dense);
  EXPECT_EQ(rects[1].Amount, 2);
  ExpectConsistent(rects);
}

// The smaller side decides. A 40 x 5 shape is dropped although its other side is far above 6.
TEST_F(RectExtractionTest, TheCommonEdgeLengthDropsNarrowShapes) {
  Shape(40, 5, 2, 1.0, 3);   // width 5 is not above 6
  Shape(40, 20, 2, 1.0, 3);  // an exact rectangle wider than 6
  const TNestRectList rects = Extract(false, nullptr, 1e6, 6.0);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_DOUBLE_EQ(rects[0].Rect.Height(), 20.0);
}

TEST_F(RectExtractionTest, TwoPartGroupsMayBecomeRectanglesThreePartGroupsNot) {
  TTestShape* a = Shape(20, 10, 2, 1.0, 4);
  // The shape is wanted as a member only. Clearing the list leaves the two groups as the sole
  // candidates.
  Parts.Clear();
  TTestGroup pair(a, a, 1.0);
  TTestGroup triple(a, a, 1.0);
  // With class 2 and fill 1.0 the group still matches the pair, so its third member is the reason
  // it is refused.
  triple.AddMember(a, TPoint2D(40, 0), 0.0);
  Parts.Add(&pair);
  Parts.Add(&triple);
  const TNestRectList rects = Extract(true, nullptr);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(Map.Items(0), &pair);
  EXPECT_EQ(rects[0].Amount, pair.GetTotal());
  ExpectConsistent(rects);
}

TEST_F(RectExtractionTest, UserRectangleGroupsComeFirstWithTheirMaxAmount) {
  TTestShape* a = Shape(20, 10, 2, 1.0, 6);
  TGroupClusterDict dict;
  TNestPartShapes shapes;
  shapes.Add(a);
  TUdfNestedGroup nested;
  // Both entries use index 0 of shapes, so one group holds two copies of a, the second 20 to the
  // right.
  nested.push_back(TNestedPartParam(0, TPoint2D(), 0.0));
  nested.push_back(TNestedPartParam(0, TPoint2D(20, 0), 0.0));
  TUdfGroup* group = dict.UdfGroups().Add(std::make_unique<TRectUdfGroup>(nested, shapes));
  dict.UdfGroups().Add(std::make_unique<TUdfGroup>(nested, shapes, 0, 1, false))->FMaxAmount = 5;  // not a rectangle
  group->FMaxAmount = 2;
  // The used count is entered by hand: 2 groups with 2 copies each take 4 of the 6 parts.
  dict.UdfGroups().FPartUsed.Add(a, 4);
  const TNestRectList rects = Extract(false, &dict);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(Map.Items(0), group);
  EXPECT_EQ(rects[0].Amount, 2);
  EXPECT_EQ(Map.Items(1), a);
  EXPECT_EQ(rects[1].Amount, 2);  // 6 less the 4 the groups use
  ExpectConsistent(rects);
}

// Shapes of low fill with a dense regular group each.
class GroupRectTest : public RectExtractionTest {
 protected:
  explicit GroupRectTest(TNsParam param = ExtractParam()) : RectExtractionTest(std::move(param)) {}
  void AddGroupedShapes(int n) {
    for (int i = 0; i < n; ++i) {
      // Class 1 with a fill of 0.5 keeps the shape itself out, so a rectangle found here must come
      // from its group. The width grows with i to make the sizes differ.
      TTestShape* s = Shape(20 + i, 10, 1, 0.5, 6);
      Groups.push_back(std::make_unique<TTestGroup>(s, s, 0.95));
      Dict.Groups(s)->RegularGroups().Add(std::make_unique<TTestGroup>(s, s, 0.95));
    }
  }
  TGroupClusterDict Dict;
  std::vector<std::unique_ptr<TTestGroup>> Groups;
};

TEST_F(GroupRectTest, RegularGroupsNeedTheTotalsAndAGoodGroup) {
  AddGroupedShapes(2);
  EXPECT_TRUE(Extract(false, &Dict).empty());  // amounts, not totals: no group rectangles
  const TNestRectList rects = Extract(true, &Dict);
  ASSERT_EQ(rects.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    TNestPartShape* g = Map.Items(static_cast<std::int32_t>(i));
    EXPECT_EQ(g, Dict.Groups(Parts[static_cast<std::int32_t>(i)])->FirstRegularGroup());
    EXPECT_EQ(rects[i].Amount, g->GetTotal());
  }
  ExpectConsistent(rects);
}

class ReducedLevelGroupTest : public GroupRectTest {
 protected:
  // Strategy level 0 in place of the usual 1.
  ReducedLevelGroupTest() : GroupRectTest(ExtractParam(0)) {}
};

TEST_F(ReducedLevelGroupTest, StrategyLevelZeroTakesOneGroupRectangle) {
  AddGroupedShapes(3);
  // Three shapes have a suitable group, yet one rectangle is returned. At level 1 the test above
  // gets one for each of its shapes.
  EXPECT_EQ(Extract(true, &Dict).size(), 1u);
}

class HoleConsumptionTest : public RectExtractionTest {
 protected:
  HoleConsumptionTest() : RectExtractionTest(ExtractParam(1, true)) {}
  // The instance is global, so it is cleared here; otherwise later tests would run with hole
  // consumption switched on.
  ~HoleConsumptionTest() override { THoleFillingThread::SetInstance(nullptr); }

  // The outer shape's cluster holds one hole-filled block of it with two copies of Inner inside,
  // planned ProgNum times.
  void FillHoles(TTestShape* Outer, TTestShape* Inner, std::int32_t ProgNum) {
    // Outer is added first as the part that has the hole, and the two copies of Inner follow as
    // its contents.
    auto block = std::make_unique<THoleFilledBlock>(&Fix.Doc, 0.0);
    block->AddMember(Outer, TPoint2D(), 0.0);
    block->AddMember(Inner, TPoint2D(), 0.0);
    block->AddMember(Inner, TPoint2D(), 0.0);
    block->SetProgNum(ProgNum);
    auto list = std::make_unique<TNestPartGroupList>(true);
    list->Add(std::move(block));
    Dict.Groups(Outer)->SetHoleFilledGroups(std::move(list));
  }
  TGroupClusterDict Dict;
};

// One block holds two inner copies, so 3 planned blocks use 6 parts. That leaves 10 - 6 = 4 of
// inner and 6 - 6 = 0 of full, which then disappears. The outer shapes are class 1 with a low fill
// and give no rectangle themselves.
TEST_F(HoleConsumptionTest, CopiesPlannedInHolesLowerTheAmount) {
  TTestShape* outer = Shape(200, 100, 1, 0.5, 5);
  TTestShape* inner = Shape(20, 10, 2, 1.0, 10);
  TTestShape* self = Shape(30, 10, 2, 1.0, 6);
  TTestShape* outer2 = Shape(200, 90, 1, 0.5, 4);
  TTestShape* full = Shape(25, 10, 2, 1.0, 6);
  FillHoles(outer, inner, 3);   // 3 of the 5 outer parts hold 6 inner ones
  FillHoles(self, self, 9);     // its own copies do not count
  FillHoles(outer2, full, 3);   // all 6 of full sit in holes

  // Without a hole-filling thread nothing is consumed.
  EXPECT_EQ(Extract(false, &Dict).size(), 3u);
  // Both outputs still hold the three entries of the first run, and ExpectConsistent compares
  // their count with the second run alone.
  Attach.Clear();
  Map.Clear();
  // It is enough that an instance exists; the test starts no work on it.
  THoleFillingThread::SetInstance(std::make_shared<THoleFillingThread>());
  const TNestRectList rects = Extract(false, &Dict);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(Map.Items(0), inner);
  EXPECT_EQ(rects[0].Amount, 4);
  EXPECT_EQ(Map.Items(1), self);
  // The block of self lists it as both outer and inner part, and its amount stays at 6 in spite of
  // the 9 planned blocks.
  EXPECT_EQ(rects[1].Amount, 6);
  ExpectConsistent(rects);
}

TEST_F(RectExtractionTest, CircleShapesWithTheirCirclesAndAmounts) {
  auto circle = [&](double cx, double r, std::int32_t amount, std::uint8_t feature) {
    TVHPolygonList list;
    // The circle is a ring built with 64 as its last argument, so radius and centre are compared
    // with a tolerance.
    list.Add(TVHPolygon(test::CircleRing(cx, 0.0, r, 64)));
    Own.push_back(std::make_unique<TTestShape>(&Fix.Doc, list));
    Own.back()->SetFeature(feature);
    Own.back()->FTestAmount = amount;
    Parts.Add(Own.back().get());
    return Own.back().get();
  };
  TTestShape* a = circle(50, 10, 3, 3);
  circle(0, 5, 0, 3);  // nothing left
  circle(0, 5, 4, 2);  // not circle-like
  TTestShape* b = circle(0, 20, 1, 3);
  TNestPartShapes circles;
  TNestingAttachTranses centres;
  std::vector<double> radii;
  std::vector<std::int32_t> amounts;
  // The four outputs belong together: circles, radii and amounts share an index, and centres is
  // looked up by shape. With false the amounts left to nest are used, here 3 and 1.
  GetCircleParts(Parts, false, circles, centres, radii, amounts, nullptr);
  ASSERT_EQ(circles.Count(), 2);
  ASSERT_EQ(radii.size(), 2u);
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_EQ(circles[0], a);
  EXPECT_EQ(circles[1], b);
  EXPECT_NEAR(radii[0], 10.0, 1e-6);
  // The stored point is the centre itself, +50, unlike the rectangle case, where the negated
  // corner of the box is stored.
  EXPECT_NEAR(centres.Items(a).x, 50.0, 1e-6);
  EXPECT_EQ(amounts, (std::vector<std::int32_t>{3, 1}));
}

}  // namespace
}  // namespace quorvan
