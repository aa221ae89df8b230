// DXF outlines: entities chained into loops, the outer loop and its holes, true arcs, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "platform/dxf/DxfReader.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

constexpr double Pi = std::numbers::pi;

std::string Entity(const std::string& kind, std::initializer_list<std::pair<int, double>> codes) {
  std::ostringstream s;
  s << "0\n" << kind << "\n8\n0\n";
  for (const auto& [c, v] : codes) s << c << "\n" << v << "\n";
  return s.str();
}

std::string Dxf(const std::string& entities) {
  return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

TLABHPolygon Read(const std::string& text) {
  std::istringstream in(text);
  return ReadDxfOutline(in, "part.dxf");
}

std::string ErrorOf(const std::string& text) {
  try {
    Read(text);
  } catch (const ENestError& e) {
    return e.what();
  }
  return "(no error)";
}

// A flange: outer circle r 60, three bolt holes r 5, and a slot drawn as lines and arcs whose
// elements are given out of order and partly reversed.
TEST(DxfReader, FlangeWithBoltHolesAndSlot) {
  std::string e = Entity("CIRCLE", {{10, 0}, {20, 0}, {40, 60}});
  for (auto [x, y] : {std::pair{40.0, 0.0}, {-40.0, 0.0}, {0.0, -40.0}})
    e += Entity("CIRCLE", {{10, x}, {20, y}, {40, 5}});
  e += Entity("ARC", {{10, 15}, {20, 30}, {40, 5}, {50, -90}, {51, 90}});
  e += Entity("LINE", {{10, -15}, {20, 35}, {11, 15}, {21, 35}});  // reversed against the chain
  e += Entity("LINE", {{10, -15}, {20, 25}, {11, 15}, {21, 25}});
  e += Entity("ARC", {{10, -15}, {20, 30}, {40, 5}, {50, 90}, {51, 270}});
  const TLABHPolygon poly = Read(Dxf(e));

  ASSERT_EQ(poly.Count(), 5u);
  EXPECT_TRUE(poly.FirstIsCircle());
  EXPECT_GT(poly.Outer().Area(), 0.0);
  int slots = 0;
  for (std::size_t i = 1; i < poly.Count(); ++i) {
    EXPECT_LT(poly[i].Area(), 0.0) << "hole " << i;
    EXPECT_TRUE(poly[i].IsClosed());
    if (!poly.IsCircle(i)) {
      ++slots;
      ASSERT_EQ(poly[i].Count(), 4u);
      int arcs = 0;
      for (const TLABSegment& s : poly[i].Segments()) arcs += s.isArc ? 1 : 0;
      EXPECT_EQ(arcs, 2);  // arcs kept as arcs
      EXPECT_NEAR(std::fabs(poly[i].Area()), 30 * 10 + Pi * 25, 1e-9);
    }
  }
  EXPECT_EQ(slots, 1);
  const double material = Pi * 3600 - 3 * Pi * 25 - (300 + Pi * 25);
  EXPECT_NEAR(poly.Area(), material, 1e-6);
  // The polygon form chords the arcs within the chord tolerance.
  const TVHPolygon lines = poly.GetLines(DxfChordTolerance);
  EXPECT_EQ(lines.Count(), 5u);
  EXPECT_NEAR(lines.Area(), material, 2.0);
  EXPECT_GT(lines.Outer().Count(), 40u);
}

// LWPOLYLINE and POLYLINE with bulges: a closed slot of two half circles (bulge 1), and an open
// polyline closed by an arc over more than half a turn (bulge > 1).
TEST(DxfReader, PolylinesWithBulges) {
  // Closed LWPOLYLINE: (0,0) -> (20,0) half circle -> (20,10) -> (0,10) half circle -> back.
  const std::string lw = "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n"
                         "10\n0\n20\n0\n42\n0\n10\n20\n20\n0\n42\n1\n10\n20\n20\n10\n42\n0\n10\n0\n20\n10\n42\n1\n";
  TLABHPolygon slot = Read(Dxf(lw));
  ASSERT_EQ(slot.Count(), 1u);
  EXPECT_NEAR(slot.Area(), 200 + Pi * 25, 1e-9);
  EXPECT_EQ(slot.Outer().Count(), 4u);

  // An open POLYLINE (VERTEX entities, SEQEND) from (10,0) back to (0,0) over three quarters of a
  // turn counter-clockwise (bulge tan(270°/4)), closed by a LINE from (0,0) to (10,0).
  const double b = std::tan(67.5 * Pi / 180.0);
  std::ostringstream pl;
  pl.precision(17);
  pl << "0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n"
     << "0\nVERTEX\n8\n0\n10\n10\n20\n0\n42\n" << b << "\n"
     << "0\nVERTEX\n8\n0\n10\n0\n20\n0\n"
     << "0\nSEQEND\n8\n0\n";
  const std::string line = Entity("LINE", {{10, 0}, {20, 0}, {11, 10}, {21, 0}});
  TLABHPolygon d = Read(Dxf(pl.str() + line));
  ASSERT_EQ(d.Count(), 1u);
  // Circle through (0,0) and (10,0) with a 270° arc: radius 10/√2, the piece beyond the chord.
  const double r2 = 50.0;
  EXPECT_NEAR(d.Area(), 0.75 * Pi * r2 + 25.0, 1e-6);
}

TEST(DxfReader, ErrorsNameTheFile) {
  struct TCase {
    std::string Text;
    std::string Message;
  };
  const TCase cases[] = {
      {Dxf(Entity("LINE", {{10, 0}, {20, 0}, {11, 5}, {21, 0}}) + Entity("LINE", {{10, 5}, {20, 0}, {11, 5}, {21, 5}})),
       "DXF file \"part.dxf\": open chain of elements from (0, 0) to (5, 5)"},
      {Dxf(""), "DXF file \"part.dxf\": no closed loop"},
      {Dxf(Entity("CIRCLE", {{10, 0}, {20, 0}, {40, 10}}) + Entity("CIRCLE", {{10, 100}, {20, 0}, {40, 5}})),
       "DXF file \"part.dxf\": a closed loop near (105, 0) lies outside the outer loop"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Message);
  EXPECT_EQ(std::string(ErrorOf("")).rfind("DXF file \"part.dxf\":", 0), 0u);
  try {
    ReadDxfOutline("no/such/file.dxf");
    ADD_FAILURE();
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "DXF file \"no/such/file.dxf\": cannot be opened: No such file or directory");
  }
}

// What the library's reader cannot get past, and arcs that would flatten into too many points, are
// refused before the library or the flattening runs.
TEST(DxfReader, PreScanAndPointCap) {
  const std::string circle = Entity("CIRCLE", {{10, 0}, {20, 0}, {40, 10}});
  std::string nul = Dxf(circle);
  nul.insert(nul.find("CIRCLE"), 1, '\0');
  struct TCase {
    std::string Text;
    std::string Message;
  };
  const TCase cases[] = {
      {"0\nSECTION\n999\n" + std::string(1023, 'x') + "\r\n2\nENTITIES\n", "line 4: 1024 characters or more"},
      {std::string(5000, '\x9c'), "line 1: 1024 characters or more"},
      {nul, "line 6: a NUL byte"},
      {Dxf(Entity("CIRCLE", {{10, 0}, {20, 0}, {40, 1e8}})),
       "its arcs flattened would take 314160 points, more than the 100000 an outline may have"},
      {Dxf("0\nLWPOLYLINE\n8\n0\n90\n2\n70\n1\n10\n0\n20\n0\n42\n1e10\n10\n10\n20\n0\n"),
       "its arcs flattened would take 4967902 points, more than the 100000 an outline may have"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Text), "DXF file \"part.dxf\": " + c.Message);
  // A real value the library would read as 0 (a square's corner, a bulge, a radius) names its line.
  const std::string square = "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n10\n20\n@\n10\n10\n20\n10\n10\n0\n20\n10\n";
  auto squareWith = [&](const std::string& y) { return Dxf(square.substr(0, square.find('@')) + y +
                                                           square.substr(square.find('@') + 1)); };
  const TCase reals[] = {
      {squareWith("nan"), "line 20: expected a finite number"},
      {squareWith("-inf"), "line 20: expected a finite number"},
      {squareWith("1e999"), "line 20: expected a finite number"},
      {squareWith("abc"), "line 20: expected a finite number"},
      {squareWith(""), "line 20: expected a finite number"},
      {Dxf("0\nLWPOLYLINE\n8\n0\n90\n2\n70\n1\n10\n0\n20\n0\n42\ninf\n10\n10\n20\n0\n"),
       "line 18: expected a finite number"},
      {Dxf("0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\nNaN\r\n"), "line 14: expected a finite number"},
  };
  for (const TCase& c : reals) EXPECT_EQ(ErrorOf(c.Text), "DXF file \"part.dxf\": " + c.Message) << c.Text;
  EXPECT_NEAR(Read(squareWith("0")).Outer().Area(), 100.0, 1e-9);
  EXPECT_NEAR(Read(squareWith(" 1,0E1 \r")).Outer().Area(), 50.0, 1e-9);  // the corner at (10, 10)
  EXPECT_NEAR(Read(Dxf("0\nCIRCLE\n8\n0\n10\n.5\n20\n-1.\n40\n+2e+0\n")).Outer().Area(), 4 * Pi, 1e-2);
  // A path holding a NUL is refused whole, never opened cut short.
  try {
    ReadDxfOutline(std::string(QV_SOURCE_DIR "/README.md") + std::string(1, '\0') + ".dxf");
    ADD_FAILURE();
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("DXF file \"") + QV_SOURCE_DIR + "/README.md\\0.dxf\": the path holds a NUL character");
  }
  // A line of 1023 characters is read.
  EXPECT_EQ(ErrorOf("999\n" + std::string(1023, 'x') + "\n" + Dxf(circle)), "(no error)");
  try {
    ReadDxfOutline(QV_SOURCE_DIR);
    ADD_FAILURE();
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("DXF file \"") + QV_SOURCE_DIR + "\": not a regular file");
  }
}

}  // namespace
}  // namespace quorvan
