// The 180-degree array measures: the copy count, the walk of the turned copy, and the rows,
// columns, level pair and stacked group of real shapes, laid out and checked for overlaps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "jobmodel/groups/PartGroup.h"
#include "platform/rtl/NestError.h"
#include "regular/ArbitraryTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

std::unique_ptr<TNestPart> Triangle(TNestDocument& doc) {
  TVPolyline2D ring{TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(5, 8), TPoint2D(0, 0)};
  return TNestPart::CreateTemp(&doc, TVHPolygon(ring), 1000, 0.0);
}

// Copies of the shape: the plain ones at Angle, the turned ones at Angle + π.
struct TLayout {
  TNestedParts Parts;
  void Add(TNestPartShape* shape, const TPoint2D& at, double angle) {
    Parts.Add(std::make_unique<TNestedPart>(nullptr, shape, at, angle));
  }
};

void ExpectRaises(const std::function<void()>& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no exception";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

}  // namespace

TEST(Regular180, CopyCountAndZeroStep) {
  EXPECT_EQ(TRegularArbitrary::Calc180CopyCount(10.0, 10.0), 3);  // Ceil(2.01): 5 base, 3 turned copies
  EXPECT_EQ(TRegularArbitrary::Calc180CopyCount(1.0, 10.0), 2);   // a narrow shape still gets two
  EXPECT_EQ(TRegularArbitrary::Calc180CopyCount(25.0, 10.0), 4);
  ExpectRaises([] { TRegularArbitrary::Calc180CopyCount(10.0, 0.0); }, "Error IN Calc180Info");
  ExpectRaises([] { TRegularArbitrary::Calc180CopyCount(10.0, -1.0); }, "Error IN Calc180Info");
}

TEST(Regular180, WalkBackToTheCrossings) {
  const TPoint2D v(10, 0.5);
  const struct {
    TPoint2D Q;
    std::vector<std::int64_t> X;
    TPoint2D Expected;
  } cases[] = {
      {{100, 5}, {2000000, 500000}, {20, 1}},          // walks to the right end of the range
      {{20.00006, 5}, {2000000, 500000}, {20.00006, 5}},  // within 7 units right: stays
      {{25, 5}, {2000000}, {25, 5}},                   // a step would fall left of the range
      {{3, 5}, {2000000, 500000}, {3, 5}},             // already left: stays
      {{1e6 + 15, 5}, {2000000, 500000}, {15, 5 - 0.5e5}},  // far away: many steps
  };
  for (const auto& c : cases) {
    const TPoint2D q = TRegularArbitrary::Calc180Walk(c.Q, v, c.X);
    EXPECT_NEAR(q.x, c.Expected.x, 1e-6);
    EXPECT_NEAR(q.y, c.Expected.y, 1e-6);
  }
  ExpectRaises([&] { TRegularArbitrary::Calc180Walk(TPoint2D(5, 5), v, {}); }, "Error IN Calc180Info");
  ExpectRaises([&] { TRegularArbitrary::Calc180Walk(TPoint2D(5, 5), TPoint2D(0, 1), {100}); }, "Error IN Calc180Info");
}

TEST(Regular180, RowsOfTurnedTrianglesInterlock) {
  TJobFixture job;
  auto shape = Triangle(job.Doc);
  for (const double angle : {0.0, 0.3}) {
    SCOPED_TRACE(angle);
    const TArrayInfo info = TRegularArbitrary::Calc180Info(shape.get(), angle, false);
    const TArrayInfo plain = shape->CalcArrayInfo(angle, true, false, false);
    EXPECT_NEAR(info.ArrayTrans1.x, plain.ArrayTrans1.x, 1e-9);
    EXPECT_NEAR(info.ArrayTrans2.y, plain.ArrayTrans2.y, 1e-9);
    // Two double rows of five copies each: nothing overlaps.
    TLayout layout;
    for (int row = 0; row < 2; ++row)
      for (int i = -2; i <= 2; ++i) {
        const TPoint2D base = info.ArrayTrans1B * row + info.ArrayTrans1 * i;
        layout.Add(shape.get(), base, angle);
        layout.Add(shape.get(), base + info.ArrayTrans2B, angle + Pi);
      }
    EXPECT_EQ(OutlineCollisions(layout.Parts), 0);
    EXPECT_GT(info.ArrayTrans1B.y, 0.0);
  }
  // Upright: the turned triangles fill the valleys, so a double row is one triangle high; the
  // turned copy stays at the last crossing of the self no-fit polygon, right of the base copy.
  const TArrayInfo info = TRegularArbitrary::Calc180Info(shape.get(), 0.0, false);
  EXPECT_NEAR(info.ArrayTrans1B.x, 0.0, 1e-4);
  EXPECT_NEAR(info.ArrayTrans1B.y, 8.0, 1e-4);
  EXPECT_NEAR(info.ArrayTrans2B.x, 15.0, 1e-4);
  EXPECT_NEAR(info.ArrayTrans2B.y, 8.0, 1e-4);
}

TEST(Regular180, ColumnsOfTurnedTrianglesInterlock) {
  TJobFixture job;
  auto shape = Triangle(job.Doc);
  const double angle = -Pi / 2.0;  // apexes pointing right: a column along y
  const TArrayInfo info = TRegularArbitrary::Calc180InfoVer(shape.get(), angle, false);
  const TArrayInfo plain = shape->CalcArrayInfo(angle, false, true, false);
  EXPECT_NEAR(info.ArrayTrans1.y, plain.ArrayTrans1.y, 1e-9);
  EXPECT_NEAR(info.ArrayTrans1.y, 10.0, 1e-4);
  TLayout layout;
  for (int col = 0; col < 2; ++col)
    for (int i = -1; i <= 3; ++i) {
      const TPoint2D base = info.ArrayTrans1B * col + info.ArrayTrans1 * i;
      layout.Add(shape.get(), base, angle);
      layout.Add(shape.get(), base + info.ArrayTrans2B, angle + Pi);
    }
  EXPECT_EQ(OutlineCollisions(layout.Parts), 0);
  // The turned column stands in the valleys right of the column: a double column is one
  // triangle wide; the turned copy made from the last of three base copies lies beside the first.
  EXPECT_NEAR(info.ArrayTrans1B.x, 8.0, 1e-4);
  EXPECT_NEAR(info.ArrayTrans1B.y, 0.0, 1e-4);
  EXPECT_NEAR(info.ArrayTrans2B.x, 8.0, 1e-4);
  EXPECT_NEAR(info.ArrayTrans2B.y, -15.0, 1e-4);
}

TEST(Regular180, LevelPairAndStackedGroup) {
  TJobFixture job;
  auto shape = Triangle(job.Doc);
  TArrayInfo info;
  auto pair = TRegularArbitrary::Calc180InfoAlign(shape.get(), 0.0, info, false);
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(pair->NestedParts().Count(), 2);
  const TRect2D a = pair->NestedParts()[0]->BoundBox();
  const TRect2D b = pair->NestedParts()[1]->BoundBox();
  EXPECT_NEAR(a.ymin, b.ymin, 1e-4);  // level at the bottom
  EXPECT_GT(b.xmin, a.xmin);          // pushed right until it touches
  EXPECT_EQ(OutlineCollisions(pair->NestedParts()), 0);
  EXPECT_GT(std::fabs(info.CrossProduct()), 0.0);

  // A row of three triangles stacked with its turned copy.
  auto row = std::make_unique<TNestPartGroup>(&job.Doc, 0.0);
  for (int i = 0; i < 3; ++i) row->AddMember(shape.get(), TPoint2D(10.0 * i, 0), 0.0);
  TPoint2D dir;
  const TPoint2D half = TRegularArbitrary::Calc180InfoDir(row.get(), 0.0, dir, 12.0, false);
  EXPECT_GT(half.y, 0.0);
  TLayout layout;
  for (int k = 0; k < 3; ++k) {
    const TPoint2D at = half * (2.0 * k);
    for (const TNestedPart* m : row->NestedParts()) layout.Add(shape.get(), at + m->Trans(), 0.0);
    TNestedParts turned;
    row->GenerateNestedParts(nullptr, at + half + dir, Pi, turned);
    for (const TNestedPart* m : turned) layout.Add(shape.get(), m->Trans(), m->Radian());
  }
  EXPECT_EQ(OutlineCollisions(layout.Parts), 0);
  // The turned row must rise above the row's top, so it does not sink fully into the valleys;
  // still a period is below two triangle heights.
  EXPECT_LT(2.0 * half.y, 16.0);
  EXPECT_GT(2.0 * half.y, 8.0);
}

TEST(Regular180, TurnedCopyStandingFlatOnTheRowTouchesAlongTheEdge) {
  // A rectangle and a parallelogram turned a half stand flat on the row (and the rectangle flat
  // beside the column): the line through the turned copy runs along an edge of the self no-fit
  // polygon and crosses it nowhere, so the contact is that edge. The turned copy stands the
  // spacing above (beside) the base copy, the double row twice the height plus the spacings.
  TJobFixture job;
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    double Height;
  };
  const TCase cases[] = {
      {"rectangle", TVPolyline2D({{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}}), 20},
      {"parallelogram", TVPolyline2D({{0, 0}, {120, 0}, {148.867513, 50}, {28.867513, 50}, {0, 0}}), 50}};
  for (const TCase& c : cases)
    for (const double gap : {0.0, 5.0}) {
      SCOPED_TRACE(testing::Message() << c.Name << " gap " << gap);
      job.Engine.SetPartOffset(gap);
      auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(c.Ring), 1000, gap);
      const TArrayInfo info = TRegularArbitrary::Calc180Info(shape.get(), 0.0, gap > 0.0);
      TLayout pair;
      pair.Add(shape.get(), TPoint2D(), 0.0);
      pair.Add(shape.get(), info.ArrayTrans2B, Pi);
      EXPECT_NEAR(pair.Parts[1]->BoundBox().ymin - pair.Parts[0]->BoundBox().ymax, gap, 1e-3);
      EXPECT_NEAR(info.ArrayTrans1B.y, 2 * c.Height + 2 * gap, 1e-3);
      EXPECT_EQ(OutlineCollisions(pair.Parts), 0);
    }
  // Beside the column: the turned rectangle stands the spacing right of the base copy.
  for (const double gap : {0.0, 5.0}) {
    SCOPED_TRACE(gap);
    job.Engine.SetPartOffset(gap);
    auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(cases[0].Ring), 1000, gap);
    const TArrayInfo info = TRegularArbitrary::Calc180InfoVer(shape.get(), 0.0, gap > 0.0);
    TLayout pair;
    pair.Add(shape.get(), TPoint2D(), 0.0);
    pair.Add(shape.get(), info.ArrayTrans2B, Pi);
    EXPECT_NEAR(pair.Parts[1]->BoundBox().xmin - pair.Parts[0]->BoundBox().xmax, gap, 1e-3);
    EXPECT_NEAR(info.ArrayTrans1B.x, 80 + 2 * gap, 1e-3);
  }
}
