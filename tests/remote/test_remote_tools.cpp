// The remote time budget, the usable plate region, the plate turn and the run folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <set>

#include "remote/RemoteTestUtil.h"
#include "remote/TurvelApiTools.h"

namespace quorvan {
namespace {

using test::RectPart;
using test::RectSpace;
using test::TTempDir;
namespace fs = std::filesystem;

// K part kinds of `amount` copies whose outer rings have `vertices` corners.
TINestPartList Kinds(TNestEngine& engine, int K, int amount, int vertices) {
  TINestPartList parts;
  for (int i = 0; i < K; ++i) {
    TVHPolygonList list;
    list.Add(TVHPolygon(test::CircleRing(0, 0, 10, vertices)));
    parts.push_back(std::make_shared<test::TRemotePart>(engine, list, amount));
  }
  return parts;
}

TEST(RemoteTime, Budgets) {
  TNestEngine engine{false, "test"};
  const TINestPartList p20 = Kinds(engine, 20, 5, 10);
  struct TCase {
    int Optimize, Budget, Wait;
  } cases[] = {{9, 36, 66}, {1, 4, 34}, {20, 80, 110}};
  for (const TCase& c : cases) {
    TNsParam param;
    param.OptimizeCount = c.Optimize;
    const TNestTimeEvaluation e = TTurvelApiTools::EvaluateNestTimeOf(p20, param);
    EXPECT_EQ(e.Budget, c.Budget) << c.Optimize;
    EXPECT_EQ(e.Budget + e.Ext, c.Wait) << c.Optimize;
  }
  TNsParam param;
  param.OptimizeCount = 9;
  EXPECT_EQ(TTurvelApiTools::EvaluateNestTimeOf(Kinds(engine, 150, 1, 4), param).Ext, 34);
  // A minute limit: the wait is the whole limit.
  param.NestTime = 2;
  const TNestTimeEvaluation m = TTurvelApiTools::EvaluateNestTimeOf(Kinds(engine, 50, 1, 4), param);
  EXPECT_EQ(m.Budget, 89);
  EXPECT_EQ(m.Budget + m.Ext, 120);
  // No copies at all, and one copy: no usable logarithm, the minimum.
  param.NestTime = -1;
  EXPECT_EQ(TTurvelApiTools::EvaluateNestTimeOf(Kinds(engine, 3, 0, 4), param).Budget, 15);
  EXPECT_EQ(TTurvelApiTools::EvaluateNestTimeOf(Kinds(engine, 1, 1, 4), param).Budget, 15);
  // The exported figures.
  EXPECT_EQ(TTurvelApiTools::EvaluateNestTime(p20, {}, param), 36);
  EXPECT_EQ(TTurvelApiTools::FExtTime.load(), 30);
  EXPECT_EQ(TTurvelApiTools::FMaxNestTime.load(), 150);
  EXPECT_EQ(TTurvelApiTools::FMinNestTime.load(), 15);
}

TEST(RemoteTools, PlateRotation) {
  const double pi = std::numbers::pi;
  const double expect[] = {0, pi / 2, 1.5 * pi, 0, pi, 1.5 * pi, pi / 2, pi, 1.5 * pi, 1.5 * pi};
  for (int d = 0; d < 10; ++d) EXPECT_DOUBLE_EQ(TTurvelApiTools::CalcPlateRotation(d), expect[d]) << d;
  EXPECT_DOUBLE_EQ(TTurvelApiTools::CalcPlateRotation(-1), 1.5 * pi);
}

TEST(RemoteTools, AvailableSpace) {
  auto side = RectSpace(1000, 500, test::SideGaps(10, 30, 20, 40));
  std::unique_ptr<TVHPolygon> r = TTurvelApiTools::GetAvailableSpace(*side);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Count(), 1u);
  const TRect2D b = r->BoundBox();
  EXPECT_DOUBLE_EQ(b.xmin, 10);
  EXPECT_DOUBLE_EQ(b.ymin, 20);
  EXPECT_DOUBLE_EQ(b.xmax, 970);
  EXPECT_DOUBLE_EQ(b.ymax, 460);
  EXPECT_TRUE(r->Outer().IsRect(true));
  // One gap: the rectangle shrinks exactly by it.
  auto uniform = RectSpace(1000, 500, test::OneGap(10));
  r = TTurvelApiTools::GetAvailableSpace(*uniform);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->Outer().IsRect(true));
  const TRect2D u = r->BoundBox();
  EXPECT_NEAR(u.xmin, 10, 1e-9);
  EXPECT_NEAR(u.ymin, 10, 1e-9);
  EXPECT_NEAR(u.xmax, 990, 1e-9);
  EXPECT_NEAR(u.ymax, 490, 1e-9);
  EXPECT_NEAR(r->Area(), 980.0 * 480.0, 1e-6);
  // Gaps that eat the plate: none.
  EXPECT_EQ(TTurvelApiTools::GetAvailableSpace(*RectSpace(10, 10, test::OneGap(6))), nullptr);
  EXPECT_EQ(TTurvelApiTools::GetAvailableSpace(*RectSpace(10, 10, test::SideGaps(6, 6, 1, 1))), nullptr);
  EXPECT_EQ(TTurvelApiTools::GetOneOffsetPolygon(nullptr, 1.0), nullptr);
}

TEST(RemoteTools, RunFoldersAndDeletion) {
  TTempDir work;
  // Two runs at once: two private folders of mode 0700.
  const std::string a = TTurvelApiTools::MakeRunFolder(work.Str());
  const std::string b = TTurvelApiTools::MakeRunFolder(work.Str());
  EXPECT_NE(a, b);
  struct stat st{};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ParentFolder(a), work.Str());
  EXPECT_THROW(TTurvelApiTools::MakeRunFolder(work.Str() + "/missing"), ENestError);
  EXPECT_THROW(TTurvelApiTools::MakeRunFolder(""), ENestError);

  // A run folder with files, a sub-folder and links out: the links go, their targets stay.
  test::WriteText(work.Path() / "outside.txt", "keep");
  fs::create_directory(work.Path() / "outside-dir");
  test::WriteText(work.Path() / "outside-dir" / "inner.txt", "keep");
  fs::create_directories(fs::path(a) / "sub" / "deeper");
  test::WriteText(fs::path(a) / "sub" / "deeper" / "f.dxf", "x");
  test::WriteText(fs::path(a) / "g.json", "x");
  fs::create_symlink(work.Path() / "outside.txt", fs::path(a) / "link-file");
  fs::create_directory_symlink(work.Path() / "outside-dir", fs::path(a) / "sub" / "link-dir");
  TTurvelApiTools::ClearAndDeleteDir(a);
  EXPECT_FALSE(fs::exists(fs::symlink_status(a)));
  EXPECT_EQ(test::ReadText(work.Path() / "outside.txt"), "keep");
  EXPECT_EQ(test::ReadText(work.Path() / "outside-dir" / "inner.txt"), "keep");
  EXPECT_TRUE(fs::exists(b));
  // Missing: nothing to do. A link given as the folder: refused, its target untouched.
  EXPECT_NO_THROW(TTurvelApiTools::ClearAndDeleteDir(a));
  fs::create_directory_symlink(work.Path() / "outside-dir", work.Path() / "dir-link");
  EXPECT_THROW(TTurvelApiTools::ClearAndDeleteDir((work.Path() / "dir-link").string()), ENestError);
  EXPECT_TRUE(fs::exists(work.Path() / "outside-dir" / "inner.txt"));
  // A folder that cannot be emptied (no write right: only for a non-root user).
  if (::geteuid() != 0) {
    fs::create_directories(fs::path(b) / "locked");
    test::WriteText(fs::path(b) / "locked" / "f", "x");
    fs::permissions(fs::path(b) / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(TTurvelApiTools::ClearAndDeleteDir(b), ENestError);
    fs::permissions(fs::path(b) / "locked", fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace quorvan
