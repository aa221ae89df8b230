// The document's placed-part registry, placed parts and plates as far as the part shapes use them,
// the shape list, and the circle and common-edge routines.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Covers the objects that part shapes lean on: the document that maps ids to placed parts, the
// placed part and plate with their engine interfaces, the bare shape list and two helper routines.
// A placed part enters itself in the document's registry when built and leaves it when destroyed,
// so its scope in a test decides what a lookup finds. The fixture owns the document and must
// therefore be declared before anything that registers there. Rotations passed to placed parts and
// plates are in radians.
constexpr double Pi = std::numbers::pi;

}  // namespace

TEST(NestDocument, RegistryOfPlacedParts) {
  TJobFixture f;
  EXPECT_EQ(f.Doc.FNestEngine, &f.Engine);
  EXPECT_EQ(f.Doc.FPartsCount, 1);
  EXPECT_EQ(f.Doc.FNestParam, f.Param);

  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  TNestPlate plate(&f.Doc, TVHPolygon(RectRing(0, 0, 100, 100)), 0.0);
  std::int64_t id = 0;
  {
    TNestedPart placed(&plate, &shape, TPoint2D(10, 20), Pi / 2);
    id = placed.GetID();
    EXPECT_EQ(f.Doc.GetNestedPart(id), &placed);
    // Registering an id again throws and leaves the first entry in place, as the next lookup
    // shows.
    EXPECT_THROW(f.Doc.AddNestedPart(id, &placed), ENestError);  // a second registration
    EXPECT_EQ(f.Doc.GetNestedPart(id), &placed);
  }
  // A freed placed part is never handed out.
  TCerrCapture capture;
  EXPECT_EQ(f.Doc.GetNestedPart(id), nullptr);
  // The id is 2^40 + 3 = 1099511627779, too large for 32 bits, so a lookup or message that cut it
  // short would show up in the text check below.
  const std::int64_t big = (std::int64_t{1} << 40) + 3;
  EXPECT_EQ(f.Doc.GetNestedPart(big), nullptr);
  // Each of the two failed lookups writes one line to the error stream, and the capture has to
  // exist before the first of them.
  EXPECT_EQ(capture.Lines().size(), 2u);
  EXPECT_TRUE(capture.Contains("Cannot find Part By Id: 1099511627779"));

  EXPECT_THROW(TNestDocument(nullptr, nullptr, f.Param), ENestError);
}

TEST(NestDocument, PlacedPartsRegisterFromManyThreads) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  // Parts are built, looked up and destroyed in eight threads at once, so insertions, searches and
  // removals overlap in one registry. Misses are counted in an atomic and checked after the joins.
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        TNestedPart placed(nullptr, &shape, TPoint2D(i, 0), 0.0);
        if (f.Doc.GetNestedPart(placed.GetID()) != &placed) ++missing;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(missing.load(), 0);
}

TEST(NestedPart, FaceAndBox) {
  TJobFixture f;
  auto part = TNestPart::CreateTemp(&f.Doc, TVHPolygon(RectRing(0, 0, 30, 10)), 2, 0.0);
  TTestShape group(&f.Doc, RectList(0, 0, 30, 10));
  TNestPlate plate(&f.Doc, TVHPolygon(RectRing(0, 0, 100, 100)), 0.0);
  TNestedPart placed(&plate, part.get(), TPoint2D(50, 5), Pi / 2);
  EXPECT_EQ(placed.GetPart().get(), static_cast<IENestPart*>(part.get()));
  EXPECT_NEAR(placed.GetRotation(), Pi / 2, 1e-12);
  EXPECT_EQ(placed.GetTranslation(), TPoint2D(50, 5));
  EXPECT_NEAR(placed.GetAngle(), 90.0, 1e-9);
  // A quarter turn about the origin sends the 30 × 10 box to x −10..0 and y 0..30; moving it by
  // (50, 5) gives 40..50 and 5..35. Rotation comes before translation, and the reverse order would
  // give another box.
  const TRect2D box = placed.BoundBox();
  EXPECT_NEAR(box.xmin, 40.0, 1e-9);
  EXPECT_NEAR(box.xmax, 50.0, 1e-9);
  EXPECT_NEAR(box.ymin, 5.0, 1e-9);
  EXPECT_NEAR(box.ymax, 35.0, 1e-9);
  EXPECT_EQ(placed.ContinueIdx(), -1);
  EXPECT_NE(Supports<IENestedPart>(&placed), nullptr);
  // A shape that is not an input part has no engine face.
  TNestedPart other(&plate, &group, TPoint2D(), 0.0);
  EXPECT_EQ(other.GetPart(), nullptr);
  EXPECT_THROW(TNestedPart(&plate, &group, TPoint2D(), std::nan("")), ENestError);
}

TEST(NestPlate, EngineFace) {
  TJobFixture f;
  // The plate is mirrored and turned a quarter, so its 100 × 50 outline ends up 50 wide and 100
  // high. The area of 5000 is unaffected.
  TNestPlate plate(&f.Doc, TVHPolygon(RectRing(0, 0, 100, 50)), 2.0, true, Pi / 2);
  ASSERT_NE(plate.GetShape(), nullptr);
  EXPECT_TRUE(plate.GetShape()->Outer().IsClockwise() == false);  // set clockwise, then mirrored
  const TRect2D box = plate.GetShape()->BoundBox();
  EXPECT_NEAR(box.Width(), 50.0, 1e-9);
  EXPECT_NEAR(box.Height(), 100.0, 1e-9);
  EXPECT_FALSE(plate.GetDiffGapDist());
  EXPECT_EQ(plate.GetGapDist(), 2.0);
  double l, r, b, t;
  // One gap was given at construction, so all four sides report it and GetDiffGapDist is false.
  plate.GetLRBTGapDist(l, r, b, t);
  EXPECT_EQ(l, 2.0);
  EXPECT_EQ(r, 2.0);
  EXPECT_EQ(b, 2.0);
  EXPECT_EQ(t, 2.0);
  EXPECT_EQ(plate.StateCount(), 0);
  std::shared_ptr<IENestPlate> face = Supports<IENestPlate>(&plate);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetID(), plate.GetId());
  EXPECT_NEAR(plate.GetArea(), 5000.0, 1e-9);
  EXPECT_THROW(TNestPlate(&f.Doc, TVHPolygon(), 0.0), ENestError);
}

TEST(NestPartShapes, BareList) {
  TJobFixture f;
  TTestShape a(&f.Doc), b(&f.Doc), c(&f.Doc);
  TNestPartShapes list;
  EXPECT_FALSE(list.FSorted);
  EXPECT_TRUE(list.Empty());
  list.Add(&a);
  list.Add(&c);
  // Inserting at 1 pushes c to index 2. After the deletion below two entries remain, so index 2 is
  // out of range.
  list.Insert(1, &b);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], &b);
  EXPECT_EQ(list.IndexOf(&c), 2);
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(&a), -1);
  EXPECT_THROW(list[2], ENestError);
  EXPECT_THROW(list.Delete(-1), ENestError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(JobUtils, PolySimilarToCircle) {
  // The test value is polygon area over box area, near π / 4 ≈ 0.7854 for a circle. A regular
  // 360-gon reaches about 0.7854, a 64-gon only about 0.7841 and so falls under the 0.785 limit.
  EXPECT_TRUE(PolySimilarToCircle(CircleRing(0, 0, 10, 360)));
  EXPECT_TRUE(PolySimilarToCircle(CircleRing(5, -3, 100, 720, true)));
  EXPECT_FALSE(PolySimilarToCircle(CircleRing(0, 0, 10, 64)));  // too coarse: area ratio below 0.785
  EXPECT_FALSE(PolySimilarToCircle(RectRing(0, 0, 10, 10)));   // area ratio 1
  EXPECT_FALSE(PolySimilarToCircle(CircleRing(0, 0, 0.005, 360)));  // radius not above 0.01
  TVPolyline2D ellipse;
  // The modulo makes the last point equal the first exactly, closing the ring without rounding
  // error. An ellipse also fills π / 4 of its box, so the area ratio alone could not reject this
  // one; the unequal radii 10.2 and 10 must.
  for (int i = 0; i <= 360; ++i) ellipse.Add(TPoint2D(10.2 * std::cos(i % 360 * Pi / 180), 10 * std::sin(i % 360 * Pi / 180)));
  EXPECT_FALSE(PolySimilarToCircle(ellipse));
  EXPECT_FALSE(PolySimilarToCircle(TVPolyline2D()));
  EXPECT_FALSE(PolySimilarToCircle(TVPolyline2D({{0, 0}, {1, 0}, {2, 0}, {0, 0}})));
}

TEST(JobUtils, CoedgeType) {
  struct TCase {
    bool all, safe, can;
    std::int32_t maxCount, expected;
  };
  // With CoedgeAll set, CheckSafeGap alone picks 0 or 2, whatever CanCoedge and the count are.
  // With it clear, CanCoedge is needed to get 1 or 3, and without it the result is −1.
  for (const TCase c : {TCase{true, true, false, 2, 0}, TCase{true, false, false, 2, 2}, TCase{true, true, true, 3, 0},
                        TCase{true, false, true, 3, 2}, TCase{false, true, true, 2, 1}, TCase{false, false, true, 3, 3},
                        TCase{false, true, false, 2, -1}}) {
    TNsParam p;
    p.CoedgeAll = c.all;
    p.CheckSafeGap = c.safe;
    p.CanCoedge = c.can;
    p.MaxCommonCount = c.maxCount;
    EXPECT_EQ(GetCoedgeType(p), c.expected);
  }
}
