/*
 * Checks a plate model and the parts placed on it: which outlines are refused, what margins do to
 * them, how parts are added, found and removed, and which derived outlines are kept. Test hosts
 * supply shapes and margins; a model is built from a host and takes later changes through
 * RenewShape. Placed parts refer to their part model, so they follow its renewal. The last test
 * also sets an environment variable and writes to a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "ModelTestUtil.h"
#include "engine/PlateModel.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// An empty text means that nothing was raised, so a missing refusal shows up as a text mismatch.
// Other exception types pass through and fail the test.
std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

bool Near(const TRect2D& a, const TRect2D& b, double tol = 1e-6) {
  return std::fabs(a.xmin - b.xmin) <= tol && std::fabs(a.ymin - b.ymin) <= tol && std::fabs(a.xmax - b.xmax) <= tol &&
         std::fabs(a.ymax - b.ymax) <= tol;
}

TBaseNestedPartPtr Placed(TBasePart& part, std::int64_t id, double x, double y, std::int32_t angle = 0) {
  return std::make_shared<TBaseNestedPart>(id, id, part.GetAnglePart(angle), TPointL2D::FromPoint2D({x, y}));
}

}  // namespace

TEST(PlateModel, RenewalRejectsBadPlatesAndLeavesTheModelAsItWas) {
  TTestPlate host(1, TVHPolygon(RectRing(0, 0, 1000, 500)), 5.0);
  TBasePlate plate(host, 0, 3);
  // The pointer is kept, not a copy, so the comparison below also notices an outline that was
  // rebuilt with the same points.
  const TVHPolygonListPtr before = plate.GetOffsetHPolygons();

  // The margin rows leave no usable area: 600 + 600 exceeds the width of 1000, and 2 × 300 the
  // height of 500. A margin of 30000 is 3000000000 integer units, above the signed 32-bit limit of
  // 2147483647. The circle fails for another reason: side margins need a rectangle.
  struct TCase {
    const char* name;
    std::function<void(TTestPlate&)> set;
    const char* text;
  } cases[] = {
      {"two points", [](TTestPlate& p) { p.FShape = TVHPolygon(TVPolyline2D({{0, 0}, {0, 0}})); },
       "[Error] TBasePlate.RenewShape: 板材图形数据不合法1"},
      {"no rings", [](TTestPlate& p) { p.FShape = TVHPolygon(); }, "[Error] TBasePlate.RenewShape: 板材图形数据不合法1"},
      {"open", [](TTestPlate& p) { p.FShape = TVHPolygon(TVPolyline2D({{0, 0}, {10, 0}, {10, 10}})); },
       "[Error] TBasePlate.RenewShape: 板材图形不封闭"},
      {"missing", [](TTestPlate& p) { p.FShape.reset(); }, "[Error] TBasePlate.RenewShape: 板材图形为空"},
      {"circle with side margins",
       [](TTestPlate& p) {
         p.FShape = TVHPolygon(CircleRing(0, 0, 100));
         p.SetMargins(1, 2, 3, 4);
       },
       "[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距1"},
      {"left and right too wide", [](TTestPlate& p) { p.SetMargins(600, 600, 0, 0); },
       "[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距1"},
      {"uniform margin too wide", [](TTestPlate& p) { p.FGap = 300; },
       "[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距1"},
      {"margin beyond 32 bits", [](TTestPlate& p) { p.FGap = 30000; },
       "[Error] TBasePlate.RenewShape: 板材边距过大或非矩形板材使用多边距1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestPlate bad(1, TVHPolygon(RectRing(0, 0, 1000, 500)));
    // State 5 and shape id 9 differ from the model's 0 and 3, so a renewal that copied them before
    // failing would be noticed.
    bad.FStateCount = 5;
    c.set(bad);
    EXPECT_EQ(RaisedText([&] { plate.RenewShape(bad, 9); }), c.text);
    EXPECT_EQ(plate.GetStateCount(), 0);
    EXPECT_EQ(plate.GetShapeId(), 3);
    EXPECT_EQ(plate.GetGap().Gap, 500000);
    EXPECT_EQ(plate.GetOffsetHPolygons(), before);
    EXPECT_EQ(RaisedText([&] { TBasePlate p(bad, 0, 0); }), c.text);
  }
}

TEST(PlateModel, MarginsAndOutlines) {
  TTestPlate host(1, TVHPolygon(RectRing(0, 0, 1000, 500)));
  // The order is left, right, bottom, top. The usable area becomes x from 10 to 1000 − 20 = 980
  // and y from 30 to 500 − 40 = 460; the forms with fit gap reach 0.0015 further on each side.
  host.SetMargins(10, 20, 30, 40);
  TBasePlate plate(host, 2, 4);
  EXPECT_EQ(plate.Id(), 1);
  EXPECT_EQ(plate.LogId(), 2);
  EXPECT_EQ(plate.GetCacheTendency(), 3);
  const TBasePlateGap gap = plate.GetGap();
  EXPECT_TRUE(gap.DiffGap);
  EXPECT_EQ(gap.LGap, 1000000);
  EXPECT_EQ(gap.RGap, 2000000);
  EXPECT_EQ(gap.BGap, 3000000);
  EXPECT_EQ(gap.TGap, 4000000);
  EXPECT_TRUE(Near(plate.GetOffsetHPolygons()->BoundBox(), TRect2D(10, 30, 980, 460)));
  EXPECT_TRUE(Near(plate.GetOriHPolygonsWithFitGap()->BoundBox(), TRect2D(-0.0015, -0.0015, 1000.0015, 500.0015)));
  EXPECT_TRUE(Near(plate.GetOffsetHPolygonsWithFitGap()->BoundBox(), TRect2D(9.9985, 29.9985, 980.0015, 460.0015)));
  EXPECT_TRUE(Near(plate.GetOffsetMHPolygonsWithFitGap()->BoundBox(), TRect2D(9.9985, 29.9985, 980.0015, 460.0015)));
  EXPECT_TRUE(Near(plate.GetOriMLABHPolygonsWithFitGap()->BoundBox(), TRect2D(-0.0015, -0.0015, 1000.0015, 500.0015)));

  // A clockwise plate with one uniform margin (0.000004 rounds to 0 integer units, halves to even).
  TVPolyline2D cw = RectRing(0, 0, 100, 50);
  cw.Reverse();
  TTestPlate uniform(2, TVHPolygon(cw), 5.000005);
  TBasePlate u(uniform, 0, 0);
  EXPECT_FALSE(u.GetGap().DiffGap);
  // 5.000005 is about 500000.5 integer units and is kept as 500000. The wider tolerance of 1e-5
  // below, one integer unit, leaves room for that rounding.
  EXPECT_EQ(u.GetGap().Gap, 500000);
  EXPECT_GT((*u.GetOriHPolygons())[0].Outer().Area(), 0.0);
  EXPECT_TRUE(Near(u.GetOffsetHPolygons()->BoundBox(), TRect2D(5.000005, 5.000005, 94.999995, 44.999995), 1e-5));
}

TEST(PlateModel, CheckRectTakesEitherEdgeOrderAndOnlyFivePoints) {
  TRect2D r;
  TVHPolygonList horizontalFirst = RectShape(0, 0, 4, 2);
  EXPECT_TRUE(TBasePlate::CheckRect(horizontalFirst, r));
  EXPECT_EQ(r, TRect2D(0, 0, 4, 2));
  TVHPolygonList verticalFirst;
  verticalFirst.Add(TVHPolygon(TVPolyline2D({{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 0}})));
  EXPECT_TRUE(TBasePlate::CheckRect(verticalFirst, r));
  TVHPolygonList sixPoints;
  // The doubled corner leaves the rectangle unchanged, yet the number of points alone rules it
  // out.
  sixPoints.Add(TVHPolygon(TVPolyline2D({{0, 0}, {4, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}})));
  EXPECT_FALSE(TBasePlate::CheckRect(sixPoints, r));
  TVHPolygonList slanted;
  slanted.Add(TVHPolygon(TVPolyline2D({{0, 0}, {4, 0}, {5, 2}, {0, 2}, {0, 0}})));
  EXPECT_FALSE(TBasePlate::CheckRect(slanted, r));
  TVHPolygonList withHole = RectShape(0, 0, 4, 2);
  withHole[0].Add(RectRing(1, 1, 2, 1.5));
  EXPECT_FALSE(TBasePlate::CheckRect(withHole, r));
  EXPECT_TRUE(TBasePlate::CalcOffsetHPolygons(horizontalFirst, 1, 2, 0.5, 0, 2).has_value());
  EXPECT_TRUE(Near(TBasePlate::CalcOffsetHPolygons(verticalFirst, 1, 2, 0.5, 0, 2)->BoundBox(), TRect2D(1, 0.5, 2, 2)));
  EXPECT_FALSE(TBasePlate::CalcOffsetHPolygons(sixPoints, 0, 0, 0, 0, 2).has_value());
  // Margins of 3 + 2 = 5 exceed the width of 4, so there is no value, just as for an outline not
  // accepted as a rectangle.
  EXPECT_FALSE(TBasePlate::CalcOffsetHPolygons(horizontalFirst, 3, 2, 0, 0, 2).has_value());
}

TEST(PlateModel, PlacedPartsAndQueries) {
  TTestPlate host(1, TVHPolygon(RectRing(0, 0, 1000, 1000)));
  TBasePlate plate(host, 0, 0);
  TTestPart partHost(7, RectShape(0, 0, 10, 10));
  auto part = std::make_shared<TBasePart>(partHost, 0, 0, 0.0);

  const TBaseNestedPartPtr a = Placed(*part, 1, 100, 100);   // box (100,100)-(110,110)
  const TBaseNestedPartPtr near = Placed(*part, 2, 114, 100);  // 4 to the right
  const TBaseNestedPartPtr far = Placed(*part, 3, 100, 126);   // 6 above the query box below
  plate.AddNestedPart(a, true);
  plate.AddNestedPart(near, true);
  plate.AddNestedPart(far, false);
  EXPECT_EQ(plate.GetNestedPartCount(), 3);
  EXPECT_EQ(plate.GetAllNestedParts(), (TBaseNestedPartList{a, near, far}));
  EXPECT_TRUE(Near(a->BoundBox(), TRect2D(100, 100, 110, 110)));

  // Widened by 5 the box reaches x = 115 and y = 125: the part starting at x = 114 is found, the
  // one starting at y = 126 is not.
  const TBaseNestedPartList around = plate.GetSurroundingNestedParts(TRect2D(100, 100, 110, 120), 5.0);
  EXPECT_EQ(around, (TBaseNestedPartList{a, near}));
  // The gap between the two parts runs from x = 110 to 114, so this box meets neither. The next
  // one starts exactly at 110, and touching counts as meeting.
  EXPECT_EQ(plate.GetNestedPartsByBoundbox(TRect2D(111, 100, 113, 105)), TBaseNestedPartList{});
  EXPECT_EQ(plate.GetNestedPartsByBoundbox(TRect2D(110, 100, 113, 105)), TBaseNestedPartList{a});

  // A part placed twice raises and changes nothing; one not on the plate is not removed.
  const std::uint64_t count = plate.GetPlacementCount();
  EXPECT_THROW(plate.AddNestedPart(a, true), ENestError);
  // The new part stands ahead of the duplicate, so the unchanged count shows that nothing of a
  // refused list stays on the plate.
  EXPECT_THROW(plate.AddNestedGroupParts({Placed(*part, 9, 500, 500), a}, {}, true), ENestError);
  EXPECT_EQ(plate.GetNestedPartCount(), 3);
  EXPECT_EQ(plate.GetPlacementCount(), count);
  // Same id, same place, but another object: a placed part is recognised by its pointer, not by
  // its values.
  EXPECT_FALSE(plate.RemoveNestedPart(Placed(*part, 1, 100, 100)));
  EXPECT_EQ(plate.GetPlacementCount(), count);

  EXPECT_TRUE(plate.RemoveNestedPart(near));
  EXPECT_EQ(plate.GetNestedPartCount(), 2);
  EXPECT_GT(plate.GetPlacementCount(), count);

  // A renewal keeps the placed parts.
  host.FShape = TVHPolygon(RectRing(0, 0, 2000, 1000));
  host.FStateCount = 1;
  plate.RenewShape(host, 5);
  EXPECT_EQ(plate.GetShapeId(), 5);
  EXPECT_EQ(plate.GetStateCount(), 1);
  EXPECT_EQ(plate.GetNestedPartCount(), 2);
  plate.Clear();
  EXPECT_EQ(plate.GetNestedPartCount(), 0);
  EXPECT_TRUE(plate.GetAllNestedParts().empty());
}

TEST(PlateModel, PlacedPartForms) {
  TTestPart partHost(7, RectShape(0, 0, 10, 10));
  auto part = std::make_shared<TBasePart>(partHost, 0, 0, 0.0);
  const TBaseNestedPartPtr placed = Placed(*part, 1, 100, 50, 900000);
  EXPECT_TRUE(Near(placed->BoundBox(), TRect2D(90, 50, 100, 60)));
  // Two calls must return one pointer: the outline is kept, not built on each call. The prepared
  // form further down is kept by its offset as well.
  EXPECT_EQ(placed->GetOriLABHPolygons(), placed->GetOriLABHPolygons());
  EXPECT_TRUE(Near(placed->GetOriLABHPolygons()->BoundBox(), TRect2D(90, 50, 100, 60)));
  const TVHPolygonList plain = placed->GetOffsetHPolygons(0.0);
  EXPECT_TRUE(Near(plain.BoundBox(), TRect2D(90, 50, 100, 60)));
  EXPECT_TRUE(Near(placed->GetOffsetHPolygons(1.0).BoundBox(), TRect2D(89, 49, 101, 61), 1e-4));
  const TMLABHPolygonListPtr prepared = placed->GetOffsetMLABHPolygonsWithFitGap(1.0);
  EXPECT_EQ(placed->GetOffsetMLABHPolygonsWithFitGap(1.0), prepared);
  EXPECT_NE(placed->GetOffsetMLABHPolygonsWithFitGap(2.0), prepared);
  // The fit gap is taken off the offset: 90 − 1 + 0.0015 = 89.0015 on the left, 100 + 1 − 0.0015 =
  // 100.9985 on the right.
  EXPECT_TRUE(Near(prepared->BoundBox(), TRect2D(89.0015, 49.0015, 100.9985, 60.9985), 1e-3));

  // The placed part keeps its part model alive, and follows a renewal of the part.
  std::weak_ptr<TBasePart> weak = part;
  part.reset();
  ASSERT_FALSE(weak.expired());
  partHost.SetShape(RectShape(0, 0, 20, 10));
  weak.lock()->RenewShape(partHost, 1, 0.0);
  // The turned 20 × 10 shape is 10 wide and 20 high, so the top moves from 60 to 70. Both forms
  // checked here were asked for before the renewal, so the old kept ones must have given way.
  EXPECT_TRUE(Near(placed->GetOriLABHPolygons()->BoundBox(), TRect2D(90, 50, 100, 70)));
  EXPECT_TRUE(Near(placed->GetOffsetMLABHPolygonsWithFitGap(2.0)->BoundBox(), TRect2D(88.0015, 48.0015, 101.9985, 71.9985),
                   1e-3));
}

TEST(PlateModel, SceneFileOnlyUnderTheDebugSwitch) {
  TTestPlate host(1, TVHPolygon(RectRing(0, 0, 100, 100)));
  TBasePlate plate(host, 0, 0);
  ::unsetenv(TGeometryLog::SwitchVariable);
  plate.WriteSceneToFile("scene", nullptr);  // switched off: nothing, no failure

  // mkdtemp writes the final name into its argument, so this must be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/qv-scene-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::setenv(TGeometryLog::SwitchVariable, folder, 1);
  TTestPart partHost(7, RectShape(0, 0, 10, 10));
  auto part = std::make_shared<TBasePart>(partHost, 0, 0, 0.0);
  plate.AddNestedPart(Placed(*part, 1, 5, 5), true);
  const TVHPolygonList extra = RectShape(50, 50, 60, 60);
  plate.WriteSceneToFile("../sub/scene", &extra);
  ::unsetenv(TGeometryLog::SwitchVariable);
  std::vector<std::string> names;
  ASSERT_TRUE(ListDirectory(folder, names));
  ASSERT_EQ(names.size(), 1u);
  std::ifstream in(std::string(folder) + "/" + names[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // find returns npos, the largest value, for a missing colour. Red needs no check of its own: it
  // must lie before blue, and blue is checked to be found.
  const auto black = text.find("#000000"), red = text.find("#FF0000"), blue = text.find("#0000FF");
  EXPECT_NE(black, std::string::npos);
  EXPECT_LT(black, red);
  EXPECT_LT(red, blue);
  EXPECT_NE(blue, std::string::npos);
  std::remove((std::string(folder) + "/" + names[0]).c_str());
  ::rmdir(folder);
}
