/*
 * Checks the rectangle helpers on small hand-computed cases: whether a plate holds a part in
 * either orientation, how much edge length placed rectangles share, whether two sizes match, and
 * what the debug dump writes. The geometry cases are plain calls, with two builders making the
 * placed rectangles. The dump cases use a fixture, because the output folder comes from an
 * environment variable that must be set before the call and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/geometry/GeometryLog.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Format.h"

using namespace quorvan;

namespace {

TNestedRect Square(double x, double y, double side = 10, bool turned = false) {
  return TNestedRect(TNestRect(1, 0, TRect2D(0, 0, side, side)), TPoint2D(x, y), turned);
}

TNestedRects Rects(std::initializer_list<TNestedRect> list) {
  TNestedRects r;
  for (const auto& x : list) r.Add(x);
  return r;
}

}  // namespace

TEST(RectUtils, Holds90) {
  // The expected result is 3 whichever orientation fits: here the part turned to 50 x 100 goes
  // into 60 x 110.
  EXPECT_EQ(Rect2DHolds90(TRect2D(0, 0, 60, 110), TRect2D(0, 0, 100, 50)), 3);  // turned only
  EXPECT_EQ(Rect2DHolds90(TRect2D(0, 0, 110, 60), TRect2D(0, 0, 100, 50)), 3);  // straight
  EXPECT_EQ(Rect2DHolds90(TRect2D(500, 500, 600, 550), TRect2D(0, 0, 100, 50)), 3);  // size, not position
  EXPECT_EQ(Rect2DHolds90(TRect2D(0, 0, 90, 90), TRect2D(0, 0, 100, 50)), 0);
  EXPECT_EQ(Rect2DHolds90(TRect2D(0, 0, 100, 50), TRect2D(0, 0, 100, 50)), 3);
  // An excess of 0.01 is already too much, while the exact fit above holds.
  EXPECT_EQ(Rect2DHolds90(TRect2D(0, 0, 100, 50), TRect2D(0, 0, 100.01, 50)), 0);
  EXPECT_EQ(Rect2DHolds90(TRect2D::Invalid(), TRect2D(0, 0, 1, 1)), 0);
  // A NaN width must give 0 and not slip through a comparison.
  EXPECT_EQ(Rect2DHolds90(TRect2D(0, 0, 10, 10), TRect2D(0, 0, NAN, 1)), 0);
}

TEST(RectUtils, CoedgeLength) {
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(Rects({Square(0, 0), Square(10, 0)})), 10.0);
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(Rects({Square(0, 0), Square(0, 10)})), 10.0);
  // The sides touch at x = 10 and span y 0 to 10 and 4 to 14, so they share 4 to 10, which is 6.
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(Rects({Square(0, 0), Square(10, 4)})), 6.0);
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(Rects({Square(0, 0), Square(10, 10)})), 0.0);  // corner only
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(Rects({Square(0, 0), Square(10.5, 0)})), 0.0);
  // A gap of 0.00005 still counts as touching, and the full length of 10 is credited; the gap of
  // 0.5 above does not.
  EXPECT_NEAR(CalcCoedgeLength(Rects({Square(0, 0), Square(10.00005, 0)})), 10.0, 1e-12);
  // A 2 x 2 grid shares four edges; a turned copy counts by the area it covers.
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(Rects({Square(0, 0), Square(10, 0), Square(0, 10), Square(10, 10)})), 40.0);
  TNestedRects turned = Rects({Square(0, 0)});
  // A quarter turn maps 20 x 5 to x in [-5, 0] and y in [0, 20], and the shift by 15 brings its
  // left side onto the square's right side.
  turned.Add(TNestedRect(TNestRect(1, 0, TRect2D(0, 0, 20, 5)), TPoint2D(15, 0), true));  // [10, 15] x [0, 20]
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(turned), 10.0);
  EXPECT_DOUBLE_EQ(CalcCoedgeLength(TNestedRects()), 0.0);
}

class RectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           ("qv_rectpack_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override {
    ::unsetenv(TGeometryLog::SwitchVariable);
    std::filesystem::remove_all(FDir);
  }
  std::filesystem::path FDir;
};

TEST_F(RectFileTest, WritesOnlyIntoTheDebugFolder) {
  const TNestRectList rects{TNestRect(3, 7, TRect2D(0, 0, 30, 20)), TNestRect(2, 9, TRect2D(0, 0, 10, 10))};
  const TRect2D plate(0, 0, 100, 50);

  ::unsetenv(TGeometryLog::SwitchVariable);
  EXPECT_EQ(WriteRectsToFile(rects, plate, Format("Gap=%.1f", 0.5)), "");

  ::setenv(TGeometryLog::SwitchVariable, FDir.c_str(), 1);
  const std::string file = WriteRectsToFile(rects, plate, Format("Gap=%.1f\nmore", 0.5));
  // Fatal on purpose, since everything below needs a real path.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::filesystem::path(file).parent_path(), FDir);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  // The line break in the title has become a space, which keeps the title on one comment line.
  EXPECT_NE(s.find("# Gap=0.5 more\n"), std::string::npos);
  // Rectangles are numbered from 0, so this is the second one, built with amount 2 and id 9.
  EXPECT_NE(s.find("# rect 1 id 9 amount 2 value 0\n"), std::string::npos);
  EXPECT_NE(s.find("polyline #0000FF 0 5\n0 0\n100 0\n100 50\n"), std::string::npos);
  // A second file never overwrites the first.
  const std::string second = WriteRectsToFile(rects, plate, "again");
  EXPECT_NE(second, file);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir), std::filesystem::directory_iterator()), 2);
}

TEST(RectUtils, SizeEquals) {
  // Equal sizes pass even at tolerance 0, so the limit itself is included.
  EXPECT_TRUE(Rect2DSizeEquals(TRect2D(0, 0, 10, 20), TRect2D(5, 5, 15, 25), 0));
  EXPECT_TRUE(Rect2DSizeEquals(TRect2D(0, 0, 10, 20), TRect2D(0, 0, 10.001, 19.999), 0.01));
  EXPECT_FALSE(Rect2DSizeEquals(TRect2D(0, 0, 10, 20), TRect2D(0, 0, 20, 10), 0.01));  // not crosswise
  EXPECT_FALSE(Rect2DSizeEquals(TRect2D(0, 0, 10, 20), TRect2D(0, 0, 10.1, 20), 0.01));
  EXPECT_FALSE(Rect2DSizeEquals(TRect2D::Invalid(), TRect2D::Invalid(), 1));
  // Identical sizes still fail here, because no difference compares as within NaN.
  EXPECT_FALSE(Rect2DSizeEquals(TRect2D(0, 0, 1, 1), TRect2D(0, 0, 1, 1), NAN));
}
