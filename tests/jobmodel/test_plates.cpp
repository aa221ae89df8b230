// Plates: size codes, construction, alterable sizes, placement with its undo, rates, remnants,
// sameness and array placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/GeometricPack.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/log/DebugLog.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Plate and part angles here are in radians; FindAInnerPoint is the exception and takes degrees.
constexpr double Pi = std::numbers::pi;

void ExpectRect(const TRect2D& r, double x0, double y0, double x1, double y1, double tol = 1e-9) {
  EXPECT_NEAR(r.xmin, x0, tol);
  EXPECT_NEAR(r.ymin, y0, tol);
  EXPECT_NEAR(r.xmax, x1, tol);
  EXPECT_NEAR(r.ymax, y1, tol);
}

// Gives the message of an ENestError, or an empty string when the call succeeds. Exceptions of
// other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// Outer loops and holes run in opposite directions and have areas of opposite sign, so the sum
// takes the holes off. The absolute value makes the result independent of which direction is
// positive.
double LoopsArea(const TVPolyline2DList& loops) {
  double a = 0.0;
  for (const TVPolyline2D& l : loops) a += l.Area();
  return std::fabs(a);
}

// Starts from the invalid box so that the first loop sets the bounds; starting from a zero box
// would pull the origin in.
TRect2D LoopsBox(const TVPolyline2DList& loops) {
  TRect2D box = TRect2D::Invalid();
  for (const TVPolyline2D& l : loops) box.Extend(l.BoundBox());
  return box;
}

// Places a new part of the shape at the translation on the plate; the list owns it.
TNestedPart* Place(TNestPlate& plate, TNestPartShape* shape, TNestedParts& owner, const TPoint2D& at,
                   double radian = 0.0) {
  TNestedPart* p = owner.Add(std::make_unique<TNestedPart>(nullptr, shape, at, radian));
  // Passing true also takes the plate's ratio off the part's amount; a test that checks amounts
  // depends on this.
  plate.AddNestedPart(p, true);
  return p;
}

}  // namespace

TEST(PlateUtils, RectangleSizeCode) {
  const std::int64_t k = 100000000007LL;
  // The code joins the short side × 1000, multiplied by k, with the area × 100: 1500 gives 1500000
  // and 4500000 gives 450000000. Position and orientation drop out, as the next line shows with a
  // moved, upright plate.
  EXPECT_EQ(RectangleSizeCode(TRect2D(0, 0, 3000, 1500)), 1500000 * k + 450000000);
  EXPECT_EQ(RectangleSizeCode(TRect2D(10, 20, 1510, 3020)), 1500000 * k + 450000000);
  EXPECT_EQ(RectangleSizeCode(TRect2D(0, 0, 20000, 15000)), 1500000 * k + 30000000000LL);  // short side × 100
  // The short side differs by only 0.0004, below the code's resolution for it, but the area grows
  // by 1.2 and so keeps the two sizes apart.
  EXPECT_NE(RectangleSizeCode(TRect2D(0, 0, 3000, 1500)), RectangleSizeCode(TRect2D(0, 0, 3000, 1500.0004)));
  EXPECT_THROW(RectangleSizeCode(TRect2D(0, 0, std::nan(""), 1)), ENestError);
}

TEST(PlateUtils, FindInnerPoint) {
  TVPolyline2D ring = CircleRing(5, 5, 3, 64);
  TPoint2D p;
  ASSERT_TRUE(FindInnerPoint(ring, p));
  EXPECT_TRUE(ring.IsClockwise());  // the caller's polyline is set clockwise
  // A 2 × 2 square reaches 1 from its centre to its sides, so an accepted point stays at least 1
  // inside the circle of radius 3.
  EXPECT_LT(p.DistanceTo(TPoint2D(5, 5)), 3.0 - 1.0 + 1e-6);  // the 2 × 2 square around it fits
  TVPolyline2D thin = RectRing(0, 0, 10, 0.0015);  // narrower than the smallest square
  TPoint2D untouched(7, 7);
  EXPECT_FALSE(FindInnerPoint(thin, untouched));
  // On failure the output point keeps its earlier value, so a caller must look at the result
  // before using it.
  EXPECT_EQ(untouched, TPoint2D(7, 7));
  TVPolyline2D narrow = RectRing(0, 0, 10, 0.05);  // only the 0.02 square fits
  ASSERT_TRUE(FindInnerPoint(narrow, p));
  // Half of the 0.02 square must fit on either side of the point, which leaves y between 0.01 and
  // 0.04 in the strip of height 0.05.
  EXPECT_GT(p.y, 0.01 - 1e-9);
  EXPECT_LT(p.y, 0.04 + 1e-9);
}

TEST(PartShape, FindAInnerPoint) {
  TJobFixture f;
  // A U shape whose box centre lies in the notch.
  TVPolyline2D u({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}});
  TTestShape shape(&f.Doc, TVHPolygonList({TVHPolygon(u)}));
  // The argument is in degrees and the answer refers to the turned shape, so the outline is
  // rotated by the same angle for the check. The box centre is no valid answer, since it falls in
  // the notch.
  const TPoint2D p = shape.FindAInnerPoint(90.0);
  TVPolyline2D turned = u;
  turned.Rotate(Pi / 2);
  const TRect2D box = turned.BoundBox();
  EXPECT_TRUE(box.ContainsPoint(p));
  EXPECT_FALSE(p.Equals(box.CenterPoint(), 1e-6));
  // At a height of 0.001 no test square fits inside, so the search falls back to the centre of the
  // box.
  TTestShape sliver(&f.Doc, RectList(0, 0, 10, 0.001));
  EXPECT_TRUE(sliver.FindAInnerPoint(0.0).Equals(TPoint2D(5, 0.0005), 1e-9));  // the box centre
}

TEST(NestPlate, HostSpaceSideGaps) {
  TJobFixture f;
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 80)), SideGaps(10, 20, 30, 40), 3);
  TNestPlate plate(&f.Doc, space, false, 0.0);
  // The gaps are given as left, right, bottom, top: x runs from 10 to 100 - 20 and y from 30 to 80
  // - 40. That leaves 70 × 10, the area of 700 checked below.
  ExpectRect(plate.BoundBox(), 10, 30, 80, 40);
  EXPECT_TRUE(plate.IsRect());
  EXPECT_TRUE(plate.GetDiffGapDist());
  EXPECT_EQ(plate.Ratio(), 3);
  EXPECT_EQ(plate.InitialRatio(), 3);
  EXPECT_EQ(plate.GetAmount(), 1);
  EXPECT_EQ(plate.Source().get(), static_cast<INestSpace*>(space.get()));
  EXPECT_NEAR(plate.AvailArea(), 700.0, 1e-9);
  EXPECT_TRUE(plate.AvailSpace()[0].Outer().IsClockwise());

  // A quarter turn: the gaps are measured again on the sides where they now lie.
  TNestPlate turned(&f.Doc, space, false, Pi / 2);
  double l, r, b, t;
  turned.GetLRBTGapDist(l, r, b, t);
  // Turning counterclockwise carries the top side to the left, the bottom to the right, the left
  // to the bottom and the right to the top, so the gaps 40, 30, 10 and 20 follow their sides.
  EXPECT_NEAR(l, 40.0, 1e-9);
  EXPECT_NEAR(r, 30.0, 1e-9);
  EXPECT_NEAR(b, 10.0, 1e-9);
  EXPECT_NEAR(t, 20.0, 1e-9);

  // Gaps that leave no room: half the size less 0.1 on every side.
  auto tight = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 80)), SideGaps(60, 50, 10, 75));
  TNestPlate small(&f.Doc, tight, false, 0.0);
  ExpectRect(small.BoundBox(), 49.9, 39.9, 50.1, 40.1, 1e-9);
  small.GetLRBTGapDist(l, r, b, t);
  EXPECT_NEAR(l, 49.9, 1e-9);
  EXPECT_NEAR(t, 39.9, 1e-9);
}

TEST(NestPlate, HostSpaceRatioAmountAndOneGap) {
  TJobFixture f;
  auto fixedSize = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 50)), OneGap(5, 0), 4);
  TNestPlate a(&f.Doc, fixedSize, false, 0.0);
  // For a space of fixed size the count 4 becomes the ratio and the amount stays 1. For the
  // alterable space below it is the other way round: ratio 1 and amount 4.
  EXPECT_EQ(a.Ratio(), 4);
  EXPECT_EQ(a.GetAmount(), 1);
  ExpectRect(a.BoundBox(), 5, 5, 95, 45, 1e-5);
  double l, r, b, t;
  a.GetLRBTGapDist(l, r, b, t);  // one gap: the side fields stay 0
  EXPECT_EQ(l + r + b + t, 0.0);
  EXPECT_FALSE(a.GetIsContinue());

  auto alterable = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 50)), OneGap(5, 2), 4, true);
  TNestPlate c(&f.Doc, alterable, false, 0.0);
  EXPECT_EQ(c.Ratio(), 1);
  EXPECT_EQ(c.GetAmount(), 4);
  EXPECT_TRUE(c.GetIsContinue());
  EXPECT_EQ(c.ContinueNested(), 0);
  // The amount of 4 applies only while the size is alterable; switching that off makes it 1.
  c.SetAlterableSize(-1);
  EXPECT_EQ(c.GetAmount(), 1);
  c.SetRatio(5);  // a continued plate keeps its ratio
  EXPECT_EQ(c.Ratio(), 1);
  // A ratio of 0 is ignored and the earlier 4 stays, while a positive value such as 7 is taken.
  a.SetRatio(0);
  EXPECT_EQ(a.Ratio(), 4);
  a.SetRatio(7);
  EXPECT_EQ(a.Ratio(), 7);

  auto noShape = std::make_shared<THostSpace>(TVHPolygon(), OneGap(0));
  EXPECT_EQ(ErrorOf([&] { TNestPlate p(&f.Doc, noShape, false, 0.0); }), "Error Input");
}

TEST(NestPlate, PolygonAndRectanglePlates) {
  TJobFixture f;
  TNestPlate zero(&f.Doc, TVHPolygon(RectRing(0, 0, 100, 50)), 0.0);
  // A closed ring repeats its first point, so a rectangle has five. Gap 0 leaves the outline as it
  // is, while gap 5 below offsets it, which is why those checks allow a wider tolerance.
  EXPECT_EQ(zero.AvailSpace()[0].Outer().Count(), 5u);  // the outline itself
  EXPECT_NEAR(zero.AvailArea(), 5000.0, 1e-9);
  EXPECT_TRUE(zero.IsRect());
  EXPECT_EQ(zero.SizeCode(), RectangleSizeCode(TRect2D(0, 0, 100, 50)));
  EXPECT_EQ(zero.GetLength(), 100.0);
  EXPECT_EQ(zero.GetWidth(), 50.0);
  EXPECT_TRUE(zero.ShortEdgeAlongY());
  EXPECT_TRUE(zero.IsZeroGap());

  TNestPlate five(&f.Doc, TVHPolygon(RectRing(0, 0, 100, 50)), 5.0);
  ExpectRect(five.BoundBox(), 5, 5, 95, 45, 1e-5);
  EXPECT_NEAR(five.AvailArea(), 90.0 * 40.0, 1e-3);
  double l, r, b, t;
  five.GetLRBTGapDist(l, r, b, t);
  EXPECT_EQ(l, 5.0);
  EXPECT_EQ(t, 5.0);

  // A rectangle with a point along a side is no rectangle plate; an L shape is none either.
  TNestPlate sidePoint(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {50, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}})), 0.0);
  EXPECT_FALSE(sidePoint.IsRect());
  // -1 is the code of every plate that is no rectangle here, so it says nothing about the size.
  EXPECT_EQ(sidePoint.SizeCode(), -1);
  // A ring of 720 chords is close enough to round to be recognised as a circle.
  TNestPlate circle(&f.Doc, TVHPolygon(CircleRing(0, 0, 100, 720)), 0.0);
  EXPECT_TRUE(circle.IsCircle());
  EXPECT_FALSE(zero.IsCircle());

  EXPECT_EQ(ErrorOf([&] { TNestPlate p(&f.Doc, TVHPolygon(), 0.0); }), "Error Input");
  EXPECT_EQ(ErrorOf([&] { TNestPlate p(&f.Doc, TRect2D::Invalid(), 0.0); }), "Error Input");

  // A polygon plate with a host space takes the space's gap and amount.
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 10, 10)), OneGap(2, 0), 6);
  // The gap 0 passed here gives way to the space's 2. The count 6 becomes the amount and the ratio
  // stays 1, unlike a plate built directly from a fixed-size space.
  TNestPlate sourced(&f.Doc, TRect2D(0, 0, 100, 50), 0.0, false, 0.0, space);
  EXPECT_EQ(sourced.GetGapDist(), 2.0);
  EXPECT_EQ(sourced.GetAmount(), 6);
  EXPECT_EQ(sourced.Ratio(), 1);
}

TEST(NestPlate, CloneKeepsGeometryOnly) {
  TJobFixture f;
  TNestedParts owner;
  auto part = RectPart(f.Doc, 10, 10);
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 80)), SideGaps(10, 20, 30, 40), 3);
  TNestPlate plate(&f.Doc, space, false, 0.0);
  plate.SetRecommendOrder(2);
  Place(plate, part.get(), owner, TPoint2D(10, 30));
  // The copy keeps outline, gaps and recommend order but starts empty, with ratio 1 and an id of
  // its own. GetArea is that of the whole outline, 100 × 80, not of the 700 left inside the gaps.
  const std::unique_ptr<TNestPlate> clone = plate.Clone();
  EXPECT_TRUE(clone->IsEmpty());
  EXPECT_EQ(clone->Ratio(), 1);
  EXPECT_EQ(clone->RecommendOrder(), 2);
  EXPECT_TRUE(clone->IsRect());
  EXPECT_TRUE(clone->GetDiffGapDist());
  ExpectRect(clone->BoundBox(), 10, 30, 80, 40);
  EXPECT_NEAR(clone->GetArea(), 8000.0, 1e-9);
  EXPECT_NE(clone->GetId(), plate.GetId());
}

TEST(NestPlate, AlterablePlates) {
  struct TCase {
    double Max;
    std::size_t Count;
    double Step;  // the size step as used: doubled while the span holds 50 steps or more
    double LastWidth;
  };
  // 100 .. 100000: the step doubles five times to 3200, 32 steps up to 99300, then 100000.
  for (const TCase c : {TCase{1000, 10, 100, 1000}, TCase{1050, 11, 100, 1050}, TCase{100000, 33, 3200, 100000}}) {
    TNsParam param;
    param.MinSize = 100;
    param.MaxSize = c.Max;
    param.SizeStep = 100;
    param.AlterableSize = 2;
    TJobFixture f(param);
    auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 3000, 1500)), OneGap(0, 2), 5);
    const auto plates = TNestPlate::CreateAlterablePlates(&f.Doc, space, false, 0.0);
    ASSERT_EQ(plates.size(), c.Count);
    // The last plate is left out of this loop because its distance from the one before may be
    // shorter than a step, as between 99300 and 100000.
    for (std::size_t i = 0; i + 1 < c.Count; ++i)
      EXPECT_NEAR(plates[i]->BoundBox().Width(), 100.0 + static_cast<double>(i) * c.Step, 1e-9) << c.Max << " " << i;
    EXPECT_NEAR(plates.back()->BoundBox().Width(), c.LastWidth, 1e-9);
    EXPECT_NEAR(plates.back()->BoundBox().Height(), 1500.0, 1e-9);
    EXPECT_EQ(plates.back()->GetAmount(), 5);
  }
  TNsParam param;
  param.MinSize = 100;
  param.MaxSize = 1000;
  // With a step of zero the range from 100 to 1000 can't be walked, so the call reports an error
  // instead of returning plates.
  param.SizeStep = 0;
  TJobFixture f(param);
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 3000, 1500)), OneGap(0, 2));
  EXPECT_EQ(ErrorOf([&] { TNestPlate::CreateAlterablePlates(&f.Doc, space, false, 0.0); }), "Error Input: SizeStep");
  param.MaxSize = 50;  // a negative span: no plates, and no step is needed
  TJobFixture g(param);
  EXPECT_TRUE(TNestPlate::CreateAlterablePlates(&g.Doc, space, false, 0.0).empty());
}

TEST(NestPlate, ActualLength) {
  struct TCase {
    double PlacedWidth;
    double Expected;
  };
  // The needed length is rounded up to MinSize plus whole steps: a width of 1230 needs 1300, 1190
  // needs 1200, and 500 still gets the minimum of 1000.
  for (const TCase c : {TCase{1230, 1300}, TCase{1190, 1200}, TCase{500, 1000}}) {
    TNsParam param;
    param.MinSize = 1000;
    param.MaxSize = 100000;
    param.SizeStep = 100;
    TJobFixture f(param);
    TNestedParts owner;
    auto part = RectPart(f.Doc, c.PlacedWidth, 100);
    TNestPlate plate(&f.Doc, TRect2D(-10, -10, 5000, 1500), 5.0);
    Place(plate, part.get(), owner, TPoint2D(0, 0));
    EXPECT_NEAR(plate.GetActualLength(), c.Expected, 1e-9) << c.PlacedWidth;
    // A plate that is not alterable has no length to choose, so the answer is 0 even with a part
    // on it.
    plate.SetAlterableSize(-1);
    EXPECT_EQ(plate.GetActualLength(), 0.0);
  }
  TNsParam param;
  param.MinSize = 1000;
  param.SizeStep = 0;
  TJobFixture f(param);
  TNestedParts owner;
  auto part = RectPart(f.Doc, 1230, 100);
  TNestPlate plate(&f.Doc, TRect2D(0, 0, 5000, 1500), 5.0);
  Place(plate, part.get(), owner, TPoint2D(10, 10));
  EXPECT_EQ(ErrorOf([&] { plate.GetActualLength(); }), "Error Input: SizeStep");
}

TEST(NestPlate, PlacementAndItsUndo) {
  TJobFixture f;
  TNestedParts owner;
  auto part = RectPart(f.Doc, 10, 10, 5);
  auto plate = RectPlate(f.Doc, 100, 100);
  plate->SetRatio(2);
  TNestedPart* placed = Place(*plate, part.get(), owner, TPoint2D(0, 0));
  EXPECT_EQ(placed->Plate(), plate.get());
  // One placement stands for a part on each sheet of the plate, so a ratio of 2 takes the amount
  // from 5 to 3.
  EXPECT_EQ(part->GetAmount(), 3);
  EXPECT_EQ(plate->IndexOf(placed->GetID()), 0);
  EXPECT_TRUE(plate->IsPartNested(part.get()));

  // The engine refuses the same id twice: the entry, the link and the amount are undone.
  auto other = RectPlate(f.Doc, 100, 100);
  // The exception comes after the part was listed, so everything done up to then has to be rolled
  // back, including the link, which must again point to the first plate.
  EXPECT_THROW(other->AddNestedPart(placed, true), ENestError);
  EXPECT_TRUE(other->IsEmpty());
  EXPECT_EQ(placed->Plate(), plate.get());
  EXPECT_EQ(part->GetAmount(), 3);
  // An amount that would fall below 0: nothing listed.
  TNestedPart* more = owner.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(20, 0), 0.0));
  // The next placement would need nine parts while three are left, so it has to fail before the
  // list, the plate link or the engine is touched.
  plate->SetRatio(9);
  {
    TCerrCapture capture;
    EXPECT_THROW(plate->AddNestedPart(more, true), ENestError);
  }
  EXPECT_EQ(plate->NestedParts().Count(), 1);
  EXPECT_EQ(more->Plate(), nullptr);
  EXPECT_FALSE(f.Engine.IsPlaced(more->GetID()));
  // A shape that is no input part gets a named error.
  TTestShape shape(&f.Doc, RectList(0, 0, 5, 5));
  TNestedPart* odd = owner.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(50, 50), 0.0));
  EXPECT_EQ(ErrorOf([&] { plate->AddNestedPart(odd, false); }), "AddNestedPart: not an input part");
  EXPECT_EQ(plate->NestedParts().Count(), 1);

  // Taking a part back keeps its plate link and gives the amount back.
  plate->RemoveNestedPart(placed, true);
  EXPECT_EQ(placed->Plate(), plate.get());
  // The amount comes back at the plate's current ratio of 9, not at the 2 in force when the part
  // was placed: 3 + 9 = 12.
  EXPECT_EQ(part->GetAmount(), 12);
  EXPECT_FALSE(f.Engine.IsPlaced(placed->GetID()));
}

TEST(NestPlate, ContinuedPlateKeepsItsFixedParts) {
  TJobFixture f;
  TNestedParts owner;
  auto part = RectPart(f.Doc, 10, 10, 20);
  auto plate = RectPlate(f.Doc, 200, 100);
  for (int i = 0; i < 3; ++i) {
    TNestedPart* fixed = owner.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(i * 10.0, 0), 0.0));
    // The index marks the part as fixed from an earlier run. Adding it with false leaves the
    // part's amount alone, so 20 stays available for new placements.
    fixed->SetContinueIdx(i);
    plate->AddContinuePart(fixed, false);
  }
  plate->SetCurrPriority(4);
  EXPECT_EQ(plate->GetCurrPriority(), -1);  // only its fixed parts: forgotten
  // The priority is set again because reading it on a plate with only fixed parts has reset it to
  // -1. The new placements below make it last.
  plate->SetCurrPriority(4);
  for (int i = 0; i < 4; ++i) Place(*plate, part.get(), owner, TPoint2D(50 + i * 10.0, 0));
  EXPECT_EQ(plate->GetCurrPriority(), 4);
  EXPECT_EQ(plate->ContinueNested(), 3);
  EXPECT_EQ(plate->NewNestedIn(), 4);
  // Fixed and new parts count together here, 3 + 4, whereas the continued box below covers only
  // the three fixed parts lying side by side.
  EXPECT_EQ(plate->FirstNestNum(), 7);
  ExpectRect(plate->ContinuedBoundBox(), 0, 0, 30, 10);
  EXPECT_TRUE(plate->IsUdf());
  // With both flags true the four new parts go and their amount returns, while the fixed parts
  // stay listed and placed in the engine. With both false, further down, the fixed parts go too.
  plate->RemoveAll(true, true);
  EXPECT_EQ(plate->NestedParts().Count(), 3);
  EXPECT_EQ(part->GetAmount(), 20);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.Engine.IsPlaced(owner[i]->GetID()));
  plate->RemoveAll(false, false);
  EXPECT_TRUE(plate->IsEmpty());
}

TEST(NestPlate, FreedPlateLeavesNoLinks) {
  TJobFixture f;
  TNestedParts owner;
  auto part = RectPart(f.Doc, 10, 10);
  auto plate = RectPlate(f.Doc, 100, 100);
  TNestedPart* a = Place(*plate, part.get(), owner, TPoint2D(0, 0));
  TNestedPart* b = Place(*plate, part.get(), owner, TPoint2D(20, 0));
  f.Doc.AddPlateCount(plate.get(), 2);
  // The address is kept only as a key for the document's count; the plate is not accessed through
  // it after the reset.
  const TNestPlate* gone = plate.get();
  // Destroying the plate must clear the links of parts it does not own, take them out of the
  // engine and drop its count in the document. Otherwise the owner's parts would point to a freed
  // plate.
  plate.reset();
  EXPECT_EQ(a->Plate(), nullptr);
  EXPECT_EQ(b->Plate(), nullptr);
  EXPECT_FALSE(f.Engine.IsPlaced(a->GetID()));
  EXPECT_EQ(f.Doc.GetPlateCount(gone), 0);
}

TEST(NestPlate, GroupPlacementListsTheMembers) {
  TJobFixture f;
  TNestedParts singles;
  TNestedParts owner;
  auto part = RectPart(f.Doc, 10, 10);
  auto plate = RectPlate(f.Doc, 100, 100);
  TNestedPart* one = owner.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(30, 30), Pi / 2));
  TNestedPart* earlier = singles.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  // This overload generates single parts from the given one, appends them to singles and places
  // those. The given part only serves as a pattern and is not listed, so its id is not found on
  // the plate.
  plate->AddNestedPart(one, singles, true);
  ASSERT_EQ(singles.Count(), 2);
  EXPECT_FALSE(f.Engine.IsPlaced(earlier->GetID()));  // only what the call generated is placed
  EXPECT_TRUE(f.Engine.IsPlaced(singles[1]->GetID()));
  EXPECT_EQ(plate->IndexOf(one->GetID()), -1);
  EXPECT_EQ(singles[1]->Trans(), TPoint2D(30, 30));
}

TEST(NestPlate, CalcRateChecksAndRates) {
  // Out of the plate by 0.12: fails at gap 0 (tolerance 0.1), passes at gap 1 (0.15).
  for (const double gap : {0.0, 1.0}) {
    TJobFixture f;
    TNestedParts owner;
    auto plate = RectPlate(f.Doc, 100, 50, gap);
    const TRect2D box = plate->BoundBox();
    auto part = RectPart(f.Doc, box.Width() + 0.12, 10);
    // Starting at the left edge of the usable box, the part sticks out by the full 0.12 on the
    // right.
    Place(*plate, part.get(), owner, TPoint2D(box.xmin, box.ymin));
    TCerrCapture capture;
    if (gap == 0.0) {
      EXPECT_EQ(ErrorOf([&] { plate->CalcRate(true); }), "Parts Nested out of Plate!");
      EXPECT_TRUE(capture.Contains("Error: Parts Nested out of Plate!"));
    } else {
      EXPECT_EQ(ErrorOf([&] { plate->CalcRate(true); }), "");
    }
  }
  // Parts adding up to 100.005 % pass, 100.02 % overlap.
  for (const double height : {100.005, 100.02}) {
    TJobFixture f;
    TNestedParts owner;
    auto plate = RectPlate(f.Doc, 100, 100);
    auto part = RectPart(f.Doc, 100, height);
    Place(*plate, part.get(), owner, TPoint2D(0, 0));
    TCerrCapture capture;
    const std::string error = ErrorOf([&] { plate->CalcRate(true); });
    if (height < 100.01) {
      EXPECT_EQ(error, "");
      EXPECT_NEAR(plate->Rate(), 100.005, 1e-9);
    } else {
      EXPECT_EQ(error, "Parts Overlapping!");
      EXPECT_TRUE(capture.Contains("FUNC[CalcRate]Parts Overlapping!"));
      EXPECT_NEAR(plate->Rate(), 100.02, 1e-9);  // written before the exception
    }
  }
}

TEST(NestPlate, BoxRateHeight) {
  struct TCase {
    double NestedHeight;
    double PartWidth;  // the narrowest placed shape's width
    bool NestedAll;
    double CountedHeight;
  };
  // The strip above the column is counted as used when it is too small to serve. With 120 left, a
  // narrowest width of 200 closes it and one of 100 keeps it open, unless parts remain to be
  // nested. A strip of 200 stays open even then.
  const TCase cases[] = {
      {2880, 200, true, 3000},  // 120 left, wider parts: the full height
      {2880, 100, true, 2880},  // narrowest width below 120
      {2880, 100, false, 3000},
      {2800, 200, false, 2800},
  };
  for (const TCase& c : cases) {
    TJobFixture f;
    TNestedParts owner;
    auto plate = RectPlate(f.Doc, 1000, 3000);
    auto column = RectPart(f.Doc, c.PartWidth, c.NestedHeight);
    Place(*plate, column.get(), owner, TPoint2D(0, 0));
    plate->CalcRate(c.NestedAll);
    // The single column is the whole nested box. In the first case 200 × 3000 on 3000000 gives 20
    // %.
    EXPECT_NEAR(plate->BoundBoxRate(), c.PartWidth * 100.0 * c.CountedHeight / 3e6, 1e-9) << c.NestedHeight;
    EXPECT_NEAR(plate->GetEstimateBoxRate(), plate->BoundBoxRate(), 1e-12);
  }
}

TEST(NestPlate, EstimateRateWithFixedParts) {
  TJobFixture f;
  TNestedParts owner;
  auto part = RectPart(f.Doc, 100, 100, 10, 5.0);
  auto plate = RectPlate(f.Doc, 1000, 1000);
  TNestedPart* fixed = owner.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  fixed->SetContinueIdx(0);
  plate->AddContinuePart(fixed, false);
  Place(*plate, part.get(), owner, TPoint2D(50, 100));  // overlaps the fixed box in x only
  plate->CalcRate(true);
  // The nested box covers only the new part; the fixed one enters through the estimate.
  ExpectRect(plate->NestedBoundBox(), 50, 100, 150, 200);
  // The fixed box, widened by the gap 5 + 0.01, joins the nested box: (0, 0)-(150, 200).
  EXPECT_NEAR(plate->GetEstimateBoxRate(), 150.0 * 200.0 * 100.0 / 1e6, 1e-9);
  // The plain rate counts both parts, 2 × 10000 on 1000000, while the estimate of 3 % also counts
  // the free area inside the joined box.
  EXPECT_NEAR(plate->Rate(), 2.0, 1e-9);
}

TEST(NestPlate, EmptyPlateRatesAndRemnant) {
  TJobFixture f;
  TVHPolygon frame(RectRing(0, 0, 100, 100));
  frame.Add(RectRing(40, 40, 60, 60));
  TNestPlate plate(&f.Doc, frame, 0.0);
  plate.CalcRate(true);
  EXPECT_EQ(plate.Rate(), 0.0);
  EXPECT_EQ(plate.BoundBoxRate(), 0.0);
  // The list starts with a loop in it to show that the result replaces the content instead of
  // being appended.
  TVPolyline2DList remnant{RectRing(0, 0, 1, 1)};
  plate.CalcBigestRemnant(remnant);
  ASSERT_EQ(remnant.size(), 2u);  // outer loop and hole
  // The free region of an empty plate is the plate itself, with its hole taken off: 10000 - 20 ×
  // 20.
  EXPECT_NEAR(LoopsArea(remnant), 9600.0, 1e-9);
}

TEST(NestPlate, RemnantIsTheLargestFreeRegion) {
  TJobFixture f;
  TNestedParts owner;
  auto corner = RectPart(f.Doc, 20, 20);
  auto bar = RectPart(f.Doc, 10, 100);
  {
    auto plate = RectPlate(f.Doc, 100, 100);
    Place(*plate, corner.get(), owner, TPoint2D(0, 0));
    TVPolyline2DList remnant;
    plate->CalcBigestRemnant(remnant);
    ASSERT_EQ(remnant.size(), 1u);
    // Growth beyond the plate's edge has no effect, so the corner part takes 20.1 × 20.1, not 20.2
    // × 20.2.
    EXPECT_NEAR(LoopsArea(remnant), 10000.0 - 20.1 * 20.1, 1e-6);  // boxes grown by 0.1
  }
  {
    auto plate = RectPlate(f.Doc, 100, 100);
    Place(*plate, bar.get(), owner, TPoint2D(30, 0));  // splits the plate
    TVPolyline2DList remnant;
    plate->CalcBigestRemnant(remnant);
    ASSERT_EQ(remnant.size(), 1u);
    // The bar grows to x from 29.9 to 40.1 and leaves pieces 29.9 and 59.9 wide; only the wider
    // one on the right is returned.
    EXPECT_NEAR(LoopsArea(remnant), 59.9 * 100.0, 1e-6);
    EXPECT_NEAR(LoopsBox(remnant).xmin, 40.1, 1e-6);
  }
}

TEST(NestPlate, RemnantStripTrim) {
  // A thin strip of 39.8 stays above parts 2000 wide on a 3000 × 1500 plate: it goes to the
  // parts' side of a vertical cut and the remnant keeps the part beyond the cut.
  TJobFixture f;
  TNestedParts owner;
  auto block = RectPart(f.Doc, 2000, 1460);
  auto plate = RectPlate(f.Doc, 3000, 1500);
  Place(*plate, block.get(), owner, TPoint2D(0, 0));
  TVPolyline2DList remnant;
  plate->CalcBigestRemnant(remnant);
  ASSERT_EQ(remnant.size(), 1u);
  const double A = 999.9 * 1500.0 + 2000.1 * 39.9;  // the L-shaped free region
  // The width of a full-height strip with the same area as the L, about 1053.1. The cut starts
  // from this value.
  const double w = A / 1500.0;
  const double s = std::min(3000.0 - 1.05 * w, 0.94 * 2000.2) * (1500.0 - 1460.2);
  // About 1994.3: the strip area s, some 74831, is given up at 95 %, which moves the cut to the
  // right.
  const double x = 3000.0 - (A - 0.95 * s) / 1500.0;
  EXPECT_NEAR(LoopsBox(remnant).xmin, x, 1e-4);
  EXPECT_NEAR(LoopsBox(remnant).xmax, 3000.0, 1e-6);
  // The cut lies left of the grown block's edge at 2000.1, so the corner of the block beyond the
  // cut, about 5.8 wide, comes off the remnant's area.
  EXPECT_NEAR(LoopsArea(remnant), (3000.0 - x) * 1500.0 - (2000.1 - x) * 1460.1, 1e-3);
}

TEST(NestPlate, SameAs) {
  TJobFixture f;
  TNestPlate a(&f.Doc, TRect2D(0, 0, 3000, 1500), 1.0);
  TNestPlate b(&f.Doc, TRect2D(0, 0, 3000.02, 1500), 1.0);
  TNestPlate c(&f.Doc, TRect2D(0, 0, 3000.05, 1500), 1.0);
  TNestPlate gapped(&f.Doc, TRect2D(0, 0, 3000, 1500), 1.01);
  // The loose comparison accepts a side difference of 0.02 but not 0.05; the strict one rejects
  // 0.02 too. A gap difference of 0.01 already separates two plates.
  EXPECT_TRUE(a.SameAs(b, false));
  EXPECT_FALSE(a.SameAs(b, true));
  EXPECT_FALSE(a.SameAs(c, false));
  EXPECT_FALSE(a.SameAs(gapped, false));
  TNestPlate poly(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {3000, 0}, {1500, 1500}, {0, 0}})), 1.0);
  TNestPlate polyTwin(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {3000, 0}, {1500, 1500}, {0, 0}})), 1.0);
  EXPECT_FALSE(a.SameAs(poly, true));
  EXPECT_TRUE(poly.SameAs(polyTwin, false));
  // Strict comparison does not match polygon plates even when their outlines are identical; only
  // the loose form compares them.
  EXPECT_FALSE(poly.SameAs(polyTwin, true));
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 3000, 1500)), SideGaps(1, 1, 1, 1));
  TNestPlate sides(&f.Doc, space, false, 0.0);
  EXPECT_FALSE(sides.SameAs(a, false));  // side gaps and one gap never match
}

TEST(NestPlate, CanHoldAndInnerNesting) {
  TJobFixture f;
  TNestedParts owner;
  auto small = RectPart(f.Doc, 10, 40);
  auto big = RectPart(f.Doc, 60, 60);
  auto rect = RectPlate(f.Doc, 50, 50);
  EXPECT_TRUE(rect->CanHold(small.get()));
  EXPECT_FALSE(rect->CanHold(big.get()));
  // An L-shaped plate: the engine tells whether the part fits at a quarter turn.
  TNestPlate ell(&f.Doc, TVHPolygon(TVPolyline2D({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}, {0, 0}})),
                 0.0);
  EXPECT_FALSE(ell.IsRect());
  auto lying = RectPart(f.Doc, 90, 15);
  auto square = RectPart(f.Doc, 30, 30);
  EXPECT_TRUE(ell.CanHold(lying.get()));
  // The arms of the L are 20 wide. The part of 90 × 15 fits along one, but 30 × 30 fits in
  // neither, although the plate's bounding box would hold it easily.
  EXPECT_FALSE(ell.CanHold(square.get()));

  // A frame placed on a plate: a shape in its hole falls into the frame, one beside it not.
  TVHPolygon frameShape(RectRing(0, 0, 60, 60));
  frameShape.Add(RectRing(10, 10, 50, 50));
  auto frame = TNestPart::CreateTemp(&f.Doc, frameShape, 1, 0.0);
  auto plate = RectPlate(f.Doc, 200, 200);
  TNestedPart* placed = Place(*plate, frame.get(), owner, TPoint2D(5, 5));
  auto piece = RectPart(f.Doc, 10, 10);
  // Placed at (5, 5), the frame has its hole from 15 to 55, so the piece from 30 to 40 lies within
  // it.
  EXPECT_EQ(plate->InnerNestedTo(piece.get(), 0.0, TPoint2D(30, 30)), placed);
  EXPECT_EQ(plate->InnerNestedTo(piece.get(), 0.0, TPoint2D(100, 100)), nullptr);
  EXPECT_TRUE(plate->IsOccupied(1));
  EXPECT_FALSE(plate->IsOccupied(3));
  // The piece is 10 high, so its top comes to 200.001, at the plate's edge. At 189.99 it ends 0.01
  // short and no longer counts as touching.
  EXPECT_TRUE(plate->IsNestedToEdge(piece.get(), 0.0, TPoint2D(5, 190.001)));
  EXPECT_FALSE(plate->IsNestedToEdge(piece.get(), 0.0, TPoint2D(5, 189.99)));
}

TEST(NestPlate, ArrayOutlinePacks) {
  TVPoint2DList points;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 10; ++col) points.emplace_back(col * 10.0, row * 20.0);
  const std::vector<std::int32_t> outline = TNestPlate::ArrayOutlinePacks(points, false, 1);
  std::vector<std::int32_t> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(i);
  // Copies are numbered row by row, ten to a row. The first and last rows are kept whole, and the
  // rows between give only their two ends, since inner copies are enclosed by neighbours.
  for (const int i : {10, 19, 20, 29, 30, 39}) expected.push_back(i);
  for (int i = 40; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(outline, expected);
  // Two packs overlap each copy along the row: two row starts.
  const std::vector<std::int32_t> wide = TNestPlate::ArrayOutlinePacks(points, false, 2);
  EXPECT_EQ(std::count(wide.begin(), wide.end(), 11), 1);
  EXPECT_EQ(std::count(wide.begin(), wide.end(), 12), 0);
}

TEST(NestPlate, PlaceNestedArray) {
  // From 50 copies on, the array goes to the engine in a single packs call; 49 are still placed
  // one at a time. The resulting list, amounts and engine state must be alike on both paths.
  for (const int n : {49, 50}) {
    TJobFixture f;
    TNestedParts parts;
    auto part = RectPart(f.Doc, 10, 10, 100);
    auto plate = RectPlate(f.Doc, 1000, 1000);
    TVPoint2DList points;
    for (int i = 0; i < n; ++i) {
      const TPoint2D at((i % 10) * 10.0, (i / 10) * 10.0);
      points.push_back(at);
      // Each call adds one part for the point just stored, so parts and points stay equal in
      // number and order, as PlaceNestedArray needs.
      part->GenerateNestedParts(plate.get(), at, 0.0, parts);
    }
    // Resets the counters so that they reflect only the array placement that follows.
    f.Engine.InitStatistics();
    plate->PlaceNestedArray(parts, part.get(), 0.0, points);
    const TNestEngineStatistics stats = f.Engine.GetStatistics();
    EXPECT_EQ(stats.PlacePartPacksCount, n == 50 ? 1 : 0);
    EXPECT_EQ(stats.PlacePartCount, n == 50 ? 0 : 49);
    EXPECT_EQ(plate->NestedParts().Count(), n);
    EXPECT_EQ(part->GetAmount(), 100 - n);
    for (TNestedPart* p : parts) EXPECT_TRUE(f.Engine.IsPlaced(p->GetID()));
    EXPECT_FALSE(plate->NestedParts().CheckCollision(0.0, true));
  }
  // A slanted first vector: the debug text, then one by one.
  TJobFixture f;
  TNestedParts again;
  TNestedParts parts;
  auto part = RectPart(f.Doc, 10, 10, 1000);
  auto plate = RectPlate(f.Doc, 2000, 2000);
  TVPoint2DList points;
  for (int i = 0; i < 60; ++i) {
    // Each step goes 12 in x and in y, so the points follow neither a row nor a column. With 60
    // copies the count alone would have allowed the single call.
    points.emplace_back(i * 12.0, i * 12.0);
    part->GenerateNestedParts(plate.get(), points.back(), 0.0, parts);
  }
  TDebugLogCapture debug;
  f.Engine.InitStatistics();
  plate->PlaceNestedArray(parts, part.get(), 0.0, points);
  EXPECT_TRUE(debug.Contains("Error Call FUNC[PlaceNesedArray]"));
  EXPECT_EQ(f.Engine.GetStatistics().PlacePartCount, 60);
  // A refused array is taken back whole.
  TVPoint2DList spots;
  for (int i = 0; i < 50; ++i) {
    // These spots start at x = 1500, clear of the diagonal that ends near 718, so the refusal
    // below is due to the count of parts and not to a collision.
    spots.emplace_back(1500.0 + (i % 10) * 10.0, (i / 10) * 10.0);
    part->GenerateNestedParts(plate.get(), spots.back(), 0.0, again);
  }
  again.Add(parts[0]->Clone());  // one placed part too many: the engine refuses the call
  const std::int32_t amount = part->GetAmount();
  EXPECT_THROW(plate->PlaceNestedArray(again, part.get(), 0.0, spots), ENestError);
  // The 60 parts of the earlier call must stay and the amount must equal the value read before: a
  // failed array leaves nothing half placed.
  EXPECT_EQ(plate->NestedParts().Count(), 60);
  EXPECT_EQ(part->GetAmount(), amount);
}

TEST(NestPlate, ConcurrentPlacementAndReads) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 5, 5, 100000);
  auto plate = RectPlate(f.Doc, 1000, 1000);
  std::atomic<bool> stop{false};
  // Reads the plate without pause while the writers change it. The values are dropped, as no fixed
  // result can be expected in the middle of a change.
  std::thread reader([&] {
    while (!stop.load()) {
      (void)plate->BoundBox();
      (void)plate->IsEmpty();
      (void)plate->NewNestedIn();
      (void)plate->GetCurrPriority();
      (void)plate->GetLength();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      TNestedParts owner;
      for (int i = 0; i < 50; ++i) {
        // Neighbouring parts of a thread overlap, being 5 wide and 1 apart. That does not matter
        // here, since the test is about lists and amounts, not layout.
        TNestedPart* p = owner.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(t * 200.0 + i, 0), 0.0));
        plate->AddNestedPart(p, true);
        plate->SetCurrPriority(i);
        // Even-numbered parts are taken back at once and odd ones stay until the loop below, so
        // that the list grows and shrinks during the run.
        if (i % 2 == 0) plate->RemoveNestedPart(p, true);
      }
      // Must run before the lambda ends: owner then destroys its parts, and the plate would be
      // left with pointers to them.
      for (TNestedPart* p : owner)
        if (plate->IndexOf(p->GetID()) >= 0) plate->RemoveNestedPart(p, true);
    });
  }
  for (auto& th : writers) th.join();
  // Set only after the writers have finished, so that reads go on throughout, and before joining
  // the reader, which would otherwise never return.
  stop.store(true);
  reader.join();
  EXPECT_TRUE(plate->IsEmpty());
  // Each placement has been matched by one removal at ratio 1, so the amount is back at its start;
  // a lost update in either direction would show here.
  EXPECT_EQ(part->GetAmount(), 100000);
}
