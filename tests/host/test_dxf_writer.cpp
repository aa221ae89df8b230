// The DXF writer service: polygons, line-arc outlines with bulges and circles, polyline lists, read
// back through the DXF reader; safe file opening; the service registration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "host/CircleOptimizer.h"
#include "platform/PlatformTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/dxf/DxfReader.h"
#include "platform/dxf/DxfWriter.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

constexpr double Pi = std::numbers::pi;

// Call sites list each corner once and leave the closing edge to Close().
TVPolyline2D Ring(std::initializer_list<TPoint2D> points) {
  TVPolyline2D r(points);
  r.Close();
  return r;
}

// Rings of a read-back outline in polygon form, compared vertex by vertex.
void ExpectSameRing(const TVPolyline2D& got, const TVPolyline2D& want) {
  // An ASSERT in a helper ends only the helper, so the calling test goes on to its next ring after
  // a mismatch in the count.
  ASSERT_EQ(got.VertexCount(), want.VertexCount());
  const TRect2D a = got.BoundBox(), b = want.BoundBox();
  EXPECT_NEAR(a.xmin, b.xmin, 1e-6);
  EXPECT_NEAR(a.ymin, b.ymin, 1e-6);
  EXPECT_NEAR(a.xmax, b.xmax, 1e-6);
  EXPECT_NEAR(a.ymax, b.ymax, 1e-6);
  // Corner count, box and size of the area are what is compared. The sign is dropped, so a ring
  // read back in the other direction, or starting at another corner, still matches.
  EXPECT_NEAR(std::fabs(got.Area()), std::fabs(want.Area()), 1e-6);
}

}  // namespace

TEST(DxfWriter, PolygonWithHoleReadsBack) {
  quorvan_test::TTempDir dir;
  // The fractions .25, .5 and .125 would show a writer that rounds coordinates: two decimals
  // already put 20.125 off by 0.005, far past the 1e-6 the comparison allows.
  TVHPolygon poly(Ring({{0, 0}, {100.25, 0}, {100.25, 40.5}, {0, 40.5}}));
  poly.Add(Ring({{10, 10}, {10, 20}, {20.125, 20}, {20.125, 10}}));
  TDxfWriter writer;
  writer.WriteHPolygon(poly, dir / "part.dxf");
  const TLABHPolygon back = ReadDxfOutline(dir / "part.dxf");
  ASSERT_EQ(back.Count(), 2u);
  // Both rings have straight edges only, so flattening has no arc to split and the corner counts
  // can be equal.
  const TVHPolygon lines = back.GetLines(0.001);
  ExpectSameRing(lines[0], poly[0]);
  ExpectSameRing(lines[1], poly[1]);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "part.dxf").c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DxfWriter, ArcsBecomeBulgesAndAFullCircleACircle) {
  quorvan_test::TTempDir dir;
  TDxfWriter writer;
  // A slot: two half circles of radius 5 joined by lines, and a round hole.
  TLABPolyline slot;
  // The arcs are given by centre, radius, start angle and sweep, and each element starts where the
  // last one ends: the first arc runs from (20, 0) round to (20, 10), the second from (0, 10) back
  // to (0, 0), which closes the slot.
  slot.AddLine({0, 0}, {20, 0});
  slot.Add(TLABSegment::Arc({20, 5}, 5, -Pi / 2, Pi));
  slot.AddLine({20, 10}, {0, 10});
  slot.Add(TLABSegment::Arc({0, 5}, 5, Pi / 2, Pi));
  TLABHPolygon part(slot);
  part.Add(TLABPolyline::Circle({10, 5}, 2, false));
  writer.WriteLABHPolygon(part, dir / "slot.dxf");

  const std::string text = quorvan_test::ReadWholeFile(dir / "slot.dxf");
  // The text is searched as well, because the outline read back does not say which entity carried
  // a ring.
  EXPECT_NE(text.find("LWPOLYLINE"), std::string::npos);
  EXPECT_NE(text.find("CIRCLE"), std::string::npos);
  const TLABHPolygon back = ReadDxfOutline(dir / "slot.dxf");
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_NEAR(back.Area(), part.Area(), 1e-6);
  int arcs = 0;
  // An arc written in pieces or as short lines would change the count or the sweep. The sweep is
  // compared by size, since its sign depends on the direction of the ring.
  for (const TLABSegment& s : back.Outer().Segments())
    if (s.isArc) {
      ++arcs;
      EXPECT_NEAR(s.radius, 5, 1e-6);
      EXPECT_NEAR(std::fabs(s.sweep), Pi, 1e-6);
    }
  EXPECT_EQ(arcs, 2);
  EXPECT_TRUE(back.IsCircle(1));
  EXPECT_NEAR(back[1].BoundBox().CenterPoint().x, 10, 1e-6);
  EXPECT_NEAR(back[1].BoundBox().Width(), 4, 1e-6);
}

TEST(DxfWriter, PolylineListIsClosedPolylines) {
  quorvan_test::TTempDir dir;
  TVPolyline2DList list;
  list.Add(Ring({{0, 0}, {50, 0}, {50, 30}, {0, 30}}));
  list.Add(Ring({{5, 5}, {5, 10}, {10, 10}}));
  list.Add(TVPolyline2D({{1, 1}}));  // no edge: left out
  TDxfWriter().WritePolylines(list, dir / "OpenHoles3.dxf");
  const TLABHPolygon back = ReadDxfOutline(dir / "OpenHoles3.dxf");
  ASSERT_EQ(back.Count(), 2u);
  const TVHPolygon lines = back.GetLines(0.001);
  ExpectSameRing(lines[0], list[0]);
  ExpectSameRing(lines[1], list[1]);
}

TEST(DxfWriter, RefusesLinksAndReportsThePath) {
  quorvan_test::TTempDir dir;
  // The known content makes a write that went through the link visible at the end of the test.
  quorvan_test::WriteWholeFile(dir / "target.txt", "keep");
  ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "link.dxf").c_str()), 0);
  TVHPolygon poly(Ring({{0, 0}, {1, 0}, {1, 1}}));
  try {
    TDxfWriter().WriteHPolygon(poly, dir / "link.dxf");
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    // rfind from position 0 asks whether the message starts with this text; the reason after it is
    // left open and shown on failure.
    EXPECT_EQ(std::string(e.what()).rfind("DXF file \"" + (dir / "link.dxf") + "\": cannot be written: ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(quorvan_test::ReadWholeFile(dir / "target.txt"), "keep");
  // Folders missing on the way to the file are not created: the write fails with the same error
  // type.
  EXPECT_THROW(TDxfWriter().WriteHPolygon(poly, dir / "no/such/folder.dxf"), ENestError);
}

TEST(DxfWriter, ServiceIsRegisteredUnderItsGuid) {
  // The services belong to the process, so an earlier test may have left the writer registered;
  // without this line the null check could fail for that reason.
  AppSys().UnregisterService(IID_IDxfWriter);
  EXPECT_EQ(AppSys().GetService<IDxfWriter>(IID_IDxfWriter), nullptr);
  RegisterHostServices();
  const auto writer = AppSys().GetService<IDxfWriter>(IID_IDxfWriter);
  ASSERT_NE(writer, nullptr);
  // Other modules find the service by this identifier, so the constant is pinned to its written
  // value.
  EXPECT_EQ(IID_IDxfWriter, TGUID::Parse("{330B54D8-2664-4F18-BBC4-21452783B2E6}"));
  EXPECT_NE(Supports<IDxfWriter>(writer), nullptr);
  AppSys().UnregisterService(IID_IDxfWriter);
}

}  // namespace quorvan
