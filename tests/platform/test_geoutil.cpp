#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <thread>

#include "platform/geometry/Circle2D.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/LogUID.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = std::numbers::pi;

TPoint2D Apply(double r, const TPoint2D& t, const TPoint2D& p) { return p.Rotated(r) + t; }

}  // namespace

TEST(GeometryUtils, CompositionOfTurnAndMove) {
  const TPoint2D p(3, -2);
  double r;
  TPoint2D t;
  TGeometryUtils::CalcEqualRotateAndTrans(0.7, {1, 2}, -2.1, {5, -3}, r, t);
  EXPECT_DOUBLE_EQ(r, 0.7 - 2.1);
  EXPECT_TRUE(Apply(r, t, p).Equals(Apply(-2.1, {5, -3}, Apply(0.7, {1, 2}, p)), 1e-12));
  EXPECT_TRUE(t.Equals(TPoint2D(1, 2).Rotated(-2.1) + TPoint2D(5, -3), 1e-15));

  // A chain, innermost first.
  const std::vector<double> rs{0.3, kPi, -1.0};
  const std::vector<TPoint2D> ts{{1, 0}, {0, 4}, {-2, 7}};
  TGeometryUtils::CalcEqualRotateAndTrans(rs, ts, r, t);
  TPoint2D q = p;
  for (std::size_t i = 0; i < rs.size(); ++i) q = Apply(rs[i], ts[i], q);
  EXPECT_TRUE(Apply(r, t, p).Equals(q, 1e-12));
  EXPECT_DOUBLE_EQ(r, 0.3 + kPi - 1.0);
  TGeometryUtils::CalcEqualRotateAndTrans({}, {}, r, t);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(t, TPoint2D());
  EXPECT_THROW(TGeometryUtils::CalcEqualRotateAndTrans(rs, {{0, 0}}, r, t), ENestError);
}

TEST(GeometryUtils, CornerRadianOnTheMaterialSide) {
  // An L-shaped outer ring (positive) and a square hole (negative).
  TPath outer{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};
  TPath hole{{20, 20}, {20, 60}, {60, 60}, {60, 20}};
  ASSERT_TRUE(ClipperLib::Orientation(outer));
  ASSERT_FALSE(ClipperLib::Orientation(hole));
  EXPECT_NEAR(TGeometryUtils::CornerRadian(outer, 0), kPi / 2, 1e-12);
  EXPECT_NEAR(TGeometryUtils::CornerRadian(outer, 3), 3 * kPi / 2, 1e-12);  // the reflex corner
  EXPECT_NEAR(TGeometryUtils::CornerRadian(hole, 2), 3 * kPi / 2, 1e-12);   // material wraps a hole corner
  EXPECT_THROW(TGeometryUtils::CornerRadian(outer, 6), ENestError);
  EXPECT_THROW(TGeometryUtils::CornerRadian(outer, -1), ENestError);

  // Double ring, closed, with a repeated point and a straight vertex.
  TVPolyline2D ring({{0, 0}, {2, 0}, {2, 0}, {4, 0}, {4, 3}, {0, 0}});
  EXPECT_NEAR(TGeometryUtils::CornerRadian(ring, 1), kPi, 1e-12);
  EXPECT_NEAR(TGeometryUtils::CornerRadian(ring, 0), std::atan2(3.0, 4.0), 1e-12);
  EXPECT_NEAR(TGeometryUtils::CornerRadian(ring, 5), std::atan2(3.0, 4.0), 1e-12);  // the closing point
  EXPECT_NEAR(TGeometryUtils::CornerRadian(TVPoint2DList{{1, 1}, {1, 1}}, 0), kPi, 0.0);
}

TEST(GeometryUtils, RightCornerRadianMeasuresConvexRegionCornersAbovePi) {
  TPath outer{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};
  EXPECT_NEAR(TGeometryUtils::RightCornerRadian(outer, 0), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(TGeometryUtils::RightCornerRadian(outer, 3), kPi / 2, 1e-12);  // the reflex corner
  // A closed path: the head stands once, the closing point repeats it.
  TPath closed = outer;
  TPathUtils::ClosePath(closed);
  ASSERT_EQ(closed.size(), 7u);
  TPathUtils::ClosePath(closed);
  EXPECT_EQ(closed.size(), 7u);
  EXPECT_NEAR(TGeometryUtils::RightCornerRadian(closed, 0), 3 * kPi / 2, 1e-12);
}

TEST(PathUtils, PointParameterOnAClosedPath) {
  TPath path{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  TPathUtils::ClosePath(path);
  struct Case {
    TIntPoint p;
    bool on;
    double u;
  };
  const Case cases[] = {
      {{250, 0}, true, 0.25},  {{1000, 500}, true, 1.5}, {{0, 500}, true, 3.5},
      {{0, 0}, true, 0.0},     {{1003, 0}, true, 1.0},   {{500, 5}, true, 0.5},
      {{500, 500}, false, 0.0}, {{500, 20}, false, 0.0},
  };
  for (const Case& c : cases) {
    double u = -1.0;
    EXPECT_EQ(TPathUtils::PointParamOnClosedPath(path, c.p, 10.0, u), c.on) << c.p.X << "," << c.p.Y;
    if (c.on) {
      EXPECT_NEAR(u, c.u, 1e-12) << c.p.X << "," << c.p.Y;
    }
  }
}

TEST(Line2D, SignedOffsetNearestPointAndIntersections) {
  const TLine2D edge({0, 0}, {10, 0});
  // Negative to the left of the direction (into a counter-clockwise ring).
  EXPECT_EQ(edge.Offset(-0.5), TLine2D({0, 0.5}, {10, 0.5}));
  EXPECT_EQ(edge.Offset(2), TLine2D({0, -2}, {10, -2}));
  EXPECT_EQ(TLine2D({1, 1}, {1, 1}).Offset(3), TLine2D({1, 1}, {1, 1}));
  EXPECT_EQ(edge.NearestPoint({-3, 4}), TPoint2D(0, 0));
  EXPECT_EQ(edge.NearestPoint({4, 4}), TPoint2D(4, 0));
  EXPECT_TRUE(edge.IsPointNear({4, 4}, 4.0));
  EXPECT_FALSE(edge.IsPointNear({4, 4}, 3.999));
  TPoint2D x;
  EXPECT_TRUE(edge.SegIntersection(TLine2D({5, -1}, {5, 1}), 1e-6, x));
  EXPECT_EQ(x, TPoint2D(5, 0));
  EXPECT_FALSE(edge.SegIntersection(TLine2D({5, 1}, {5, 2}), 1e-6, x));   // apart
  EXPECT_FALSE(edge.SegIntersection(TLine2D({5, 0}, {15, 0}), 1e-6, x));  // overlapping
  EXPECT_TRUE(edge.LineIntersection(TLine2D({5, 1}, {5, 2}), x));         // the supporting lines
  EXPECT_EQ(x, TPoint2D(5, 0));
  EXPECT_FALSE(edge.LineIntersection(TLine2D({0, 1}, {10, 1}), x));       // parallel
}

TEST(Line2D, MeasuresAndCrossings) {
  const TLine2D l({1, 1}, {5, 4});
  EXPECT_DOUBLE_EQ(l.Length(), 5.0);
  EXPECT_TRUE(l.GetDirection().Equals({0.8, 0.6}, 1e-15));
  EXPECT_EQ(l.MiddlePoint(), TPoint2D(3, 2.5));
  EXPECT_EQ(l.EvalPoint(0.5), l.MiddlePoint());
  EXPECT_DOUBLE_EQ(l.ParamOfPoint({9, 7}), 2.0);
  double t = 0;
  EXPECT_NEAR(l.DistanceDirect(TPoint2D(9, 7) + TPoint2D(-0.6, 0.8) * 2, t), 2.0, 1e-12);
  EXPECT_NEAR(t, 2.0, 1e-12);
  EXPECT_NEAR(l.DistanceLimit({9, 7}), 5.0, 1e-12);  // from the end P2
  EXPECT_NEAR(l.DistanceLimit({9, 7}, t), 5.0, 1e-12);
  EXPECT_NEAR(t, 2.0, 1e-12);
  double y = 0, x = 0, s = 0;
  ASSERT_TRUE(l.CalculateY(3, y, s));
  EXPECT_DOUBLE_EQ(y, 2.5);
  EXPECT_DOUBLE_EQ(s, 0.5);
  ASSERT_TRUE(l.CalculateX(7, x, s));
  EXPECT_DOUBLE_EQ(x, 9.0);
  EXPECT_DOUBLE_EQ(s, 2.0);
  EXPECT_FALSE(TLine2D({2, 0}, {2, 5}).CalculateY(2, y, s));
  EXPECT_FALSE(TLine2D({0, 3}, {5, 3}).CalculateX(3, x, s));
  EXPECT_DOUBLE_EQ(l.Slope(), 0.75);
  EXPECT_EQ(TLine2D({2, 0}, {2, 5}).Slope(), std::numeric_limits<double>::infinity());
  const TLine2D b = l.BiStretch(5);
  EXPECT_TRUE(b.P1.Equals({-3, -2}, 1e-12));
  EXPECT_TRUE(b.P2.Equals({9, 7}, 1e-12));
  EXPECT_EQ(TLine2D({1, 1}, {1, 1}).BiStretch(3), TLine2D({1, 1}, {1, 1}));
  EXPECT_EQ(l.TranslatedLine({1, -1}), TLine2D({2, 0}, {6, 3}));
  EXPECT_EQ(l.BoundBox(), TRect2D(1, 1, 5, 4));
}

TEST(Line2D, OnBorderAndSegmentRelations) {
  const TRect2D r(0, 0, 10, 5);
  struct B {
    TLine2D l;
    int border;
  } borders[] = {
      {{{1, 0.001}, {9, -0.001}}, 0}, {{{10, 1}, {10, 4}}, 1}, {{{9, 5}, {2, 5}}, 2},           {{{0, 5}, {0, 0}}, 3},
      {{{1, 1}, {9, 1}}, -1},         {{{-1, 0}, {5, 0}}, -1}, {{{10.005, 0}, {10.005, 5}}, 1},
  };
  for (const auto& c : borders) EXPECT_EQ(c.l.OnBorder(r, 0.01), c.border) << c.l.P1.x << "," << c.l.P1.y;

  const TLine2D a({0, 0}, {4, 0});
  struct R {
    TLine2D o;
    int rel;
  } rels[] = {
      {{{2, -1}, {2, 1}}, lrCross},
      {{{2, 0}, {2, 3}}, lrTouch},
      {{{4, 0}, {6, 2}}, lrTouch},
      {{{2, 0}, {6, 0}}, lrOverlap},
      {{{4, 0}, {7, 0}}, lrTouch},
      {{{5, 0}, {7, 0}}, lrApart},
      {{{0, 1}, {4, 1}}, lrApart},
      {{{5, -1}, {5, 1}}, lrApart},
      {{{3, 3}, {3, 3}}, lrApart},
      {{{3, 0}, {3, 0}}, lrTouch},
      {{{1, 1e-12}, {3, -1e-12}}, lrOverlap},
  };
  for (const auto& c : rels) {
    EXPECT_EQ(a.RelationWithSegLine(c.o), c.rel) << c.o.P1.x << "," << c.o.P1.y << " " << c.o.P2.x << "," << c.o.P2.y;
    EXPECT_EQ(c.o.RelationWithSegLine(a), c.rel);
  }
}

TEST(Circle2D, SamplePointsWithinChordTolerance) {
  const TCircle2D c({3, -2}, 10);
  TVPoint2DList pts = c.GetSamplePoints(0, 1, 0.03, 10000);
  ASSERT_GE(pts.size(), 10u);
  EXPECT_EQ(pts.front(), pts.back());
  EXPECT_TRUE(pts.front().Equals({13, -2}, 1e-12));
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].DistanceTo(c.Center), 10.0, 1e-12);
    EXPECT_GE(((pts[i] + pts[i + 1]) * 0.5).DistanceTo(c.Center), 10.0 - 0.03);  // sagitta
  }
  // The count is the least that keeps the sagitta within tol.
  const double segs = static_cast<double>(pts.size() - 1);
  EXPECT_LE(10.0 * (1 - std::cos(kPi / segs)), 0.03);
  EXPECT_GT(10.0 * (1 - std::cos(kPi / (segs - 1))), 0.03);

  EXPECT_EQ(c.GetSamplePoints(0, 1, 0.03, 8).size(), 8u);
  TVPoint2DList quarter = c.GetSamplePoints(0.25, 0, 1e-4, 10000);
  EXPECT_TRUE(quarter.front().Equals({3, 8}, 1e-12));
  EXPECT_TRUE(quarter.back().Equals({13, -2}, 1e-12));
  EXPECT_EQ(c.GetSamplePoints(0, 1, 100, 100).size(), 4u);  // at most a third of a turn per chord
  EXPECT_THROW(TCircle2D({0, 0}, 0).GetSamplePoints(0, 1, 0.1, 100), ENestError);
  EXPECT_THROW(c.GetSamplePoints(0, 1, 0, 100), ENestError);
  EXPECT_THROW(c.GetSamplePoints(0, 1, 0.1, 1), ENestError);
}

TEST(LogUID, UniqueAndIncreasingAcrossThreads) {
  const std::int64_t first = GetLogUID();
  EXPECT_GE(first, 1);
  EXPECT_EQ(GetLogUID(), first + 1);
  std::vector<std::vector<std::int64_t>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got)
    threads.emplace_back([&g] {
      for (int i = 0; i < 2000; ++i) g.push_back(GetLogUID());
    });
  for (auto& t : threads) t.join();
  std::set<std::int64_t> all;
  for (const auto& g : got) {
    EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
    all.insert(g.begin(), g.end());
  }
  EXPECT_EQ(all.size(), 8000u);
  EXPECT_GT(*all.begin(), first + 1);
}

class DebugGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qvgeo-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    FDir = tmpl;
    FOutside = FDir.parent_path() / (FDir.filename().string() + "-outside.txt");
  }
  void TearDown() override {
    unsetenv(TGeometryLog::SwitchVariable);
    std::error_code ec;
    fs::remove_all(FDir, ec);
    fs::remove(FOutside, ec);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t FileCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()));
  }
  fs::path FDir, FOutside;
};

TEST_F(DebugGeometry, WritesNothingWhenOff) {
  unsetenv(TGeometryLog::SwitchVariable);
  EXPECT_FALSE(TGeometryLog::Enabled());
  EXPECT_EQ(TGeometryLog::OutputDebugGeometry(TPaths{{{0, 0}, {1, 1}}}, "x"), "");
  EXPECT_EQ(TDebugGeometryFile::Create("x"), nullptr);
  setenv(TGeometryLog::SwitchVariable, (FDir / "missing").c_str(), 1);
  EXPECT_FALSE(TGeometryLog::Enabled());
  EXPECT_EQ(TGeometryLog::OutputDebugGeometry(TPaths{{{0, 0}, {1, 1}}}, "x"), "");
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(DebugGeometry, WritesPrivateNewFilesInsideTheFolderOnly) {
  setenv(TGeometryLog::SwitchVariable, FDir.c_str(), 1);
  ASSERT_TRUE(TGeometryLog::Enabled());
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D::FromRect({0, 0, 1.5, 2})));
  const std::string f1 = TGeometryLog::OutputDebugGeometry(list, "../../etc/scene one");
  ASSERT_FALSE(f1.empty());
  EXPECT_EQ(fs::path(f1).parent_path(), FDir);
  EXPECT_EQ(fs::path(f1).filename(), "scene_one.txt");
  struct stat st {};
  ASSERT_EQ(::stat(f1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text1 = Read(f1);
  EXPECT_EQ(text1, "# quorvan debug geometry: scene_one\npolyline #000000 0 5\n0 0\n1.5 0\n1.5 2\n0 2\n0 0\n");

  // The same name again gets a new file; the first stays as it was.
  const std::string f2 = TGeometryLog::OutputDebugGeometry(TPaths{{{150000, 0}, {0, 250000}}}, "scene one");
  ASSERT_FALSE(f2.empty());
  EXPECT_NE(f2, f1);
  EXPECT_NE(Read(f2).find("polyline #000000 0 2\n1.5 0\n0 2.5\n"), std::string::npos);
  EXPECT_EQ(Read(f1), text1);

  // A link planted under the name is neither followed nor replaced.
  { std::ofstream(FOutside) << "keep"; }
  fs::create_symlink(FOutside, FDir / "trap.txt");
  auto file = TDebugGeometryFile::Create("trap");
  ASSERT_NE(file, nullptr);
  EXPECT_NE(fs::path(file->FileName()).filename(), "trap.txt");
  TGeometryLog::WriteToFile(list, file->Stream(), "#FF0000\nevil", true);
  file->Stream() << '\n';
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(Read(FOutside), "keep");
  EXPECT_NE(Read(file->FileName()).find("polyline #FF0000_evil 1 5\n"), std::string::npos);
  EXPECT_EQ(TGeometryLog::SafeName(".hidden"), "_hidden");
  EXPECT_EQ(TGeometryLog::SafeName(""), "geometry");
}
