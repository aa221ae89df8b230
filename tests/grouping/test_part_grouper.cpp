// Group construction: the seven overloads, the row of copies, the debug record of a pair with its
// array, and the point key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Builds groups from small rectangles and checks the resulting members by part, translation and
// angle. A shared fixture supplies the job document, an engine and a 10 by 4 part, and a helper
// compares member poses. Expected rotation counts are read from a freshly built group, so the
// tests do not depend on how the setter stores its argument. The later tests cover rows of copies,
// the debug file, which is switched by an environment variable, and the integer key of a point.
constexpr double Pi = std::numbers::pi;

// Parts are compared by address, so an equal but separate shape would fail. The angle is compared
// without reducing full turns: -Pi does not pass for Pi.
void ExpectMember(const TNestedPart* m, const TNestPartShape* shape, double x, double y, double radian) {
  EXPECT_EQ(m->Part(), shape);
  EXPECT_EQ(m->Plate(), nullptr);
  EXPECT_NEAR(m->Trans().x, x, 1e-9);
  EXPECT_NEAR(m->Trans().y, y, 1e-9);
  EXPECT_NEAR(m->Radian(), radian, 1e-9);
}

struct GrouperTest : ::testing::Test {
  // Must stay ahead of the part, which is built from f.Doc: members are constructed in this order
  // and destroyed in reverse.
  TJobFixture f;
  std::unique_ptr<TNestPart> s = RectPart(f.Doc, 10, 4, 100, 0.5);
  // The rotation count a new group has after SetRotCount(n).
  std::int32_t RotCountAfter(std::int32_t n) {
    TNestPartGroup g(&f.Doc, 0.0);
    g.SetRotCount(n);
    return g.RotCount();
  }
};

}  // namespace

TEST_F(GrouperTest, FreeRotationPair) {
  s->SetIsLock(true);  // overload 5 keeps the constructor's lock flag
  std::unique_ptr<TFreeRotGroup> g = TPartGrouper::GeneratePartGroup(s.get(), TPoint2D(10, 8), true);
  ASSERT_EQ(g->NestedParts().Count(), 2);
  ExpectMember(g->NestedParts()[0], s.get(), 0, 0, 0);
  // Half-turned about its origin, the 10 by 4 rectangle covers x -10..0 and y -4..0; moved by (10,
  // 8) it covers 0..10 and 4..8, right on top of the first.
  ExpectMember(g->NestedParts()[1], s.get(), 10, 8, Pi);
  EXPECT_EQ(g->RotCount(), RotCountAfter(1));
  EXPECT_TRUE(g->IsCommoned());
  EXPECT_FALSE(g->IsLock());
  // This overload takes no gap argument; the 0.5 matches the value the fixture gave the part.
  EXPECT_EQ(g->GetGapDist(), 0.5);
  EXPECT_EQ(g->NestDocument(), &f.Doc);
  EXPECT_FALSE(g->GetPolygons()->Empty());
  EXPECT_GT(g->GetScore(), 0.0);
}

TEST_F(GrouperTest, CandidateGroupsConvertDegreesAndTakeTheFirstLock) {
  auto other = RectPart(f.Doc, 4, 4);
  s->SetIsLock(true);
  TGroupCandidate c(s.get(), other.get(), 0.0, 90.0, TPoint2D(0, 0), TPoint2D(20, 0), 10, 100, true);
  // The third member is appended to all three lists, which have to stay equally long.
  c.FParts.Add(s.get());
  c.FAngles.push_back(180.0);
  c.FTranses.push_back(TPoint2D(40, 0));
  std::unique_ptr<TNestPartGroup> g = TPartGrouper::GeneratePartGroup(&f.Doc, 0.25, c);
  ASSERT_EQ(g->NestedParts().Count(), 3);
  ExpectMember(g->NestedParts()[0], s.get(), 0, 0, 0);
  ExpectMember(g->NestedParts()[1], other.get(), 20, 0, Pi / 2);
  ExpectMember(g->NestedParts()[2], s.get(), 40, 0, Pi);
  // Only the first part was locked by the test, so the group's flag follows that one.
  EXPECT_TRUE(g->IsLock());
  EXPECT_TRUE(g->IsCommoned());
  EXPECT_EQ(g->RotCount(), RotCountAfter(1));
  // The gap is the argument 0.25, not the 0.5 of the part.
  EXPECT_EQ(g->GetGapDist(), 0.25);
  EXPECT_GT(g->GetScore(), 0.0);

  // A candidate whose lists differ in number is refused before any group is made.
  EXPECT_THROW(TPartGrouper::GeneratePartGroup(nullptr, 0.25, c), ENestError);
  // Leaves three parts and three translations but two angles. The null document was tried before
  // this, while the lists still matched, so each throw has its own cause.
  c.FAngles.pop_back();
  EXPECT_THROW(TPartGrouper::GeneratePartGroup(&f.Doc, 0.25, c), ENestError);
}

TEST_F(GrouperTest, FreeTypeGroupIsCreatedOnceAndFilledFurther) {
  TGroupCandidate c(s.get(), s.get(), 0.0, 180.0, TPoint2D(0, 0), TPoint2D(10, 8), 10, 100, false);
  std::unique_ptr<TFreeTypeGroup> group;
  // The group pointer is empty here, so the call creates the group in it; the returned raw pointer
  // does not own it.
  TFreeTypeGroup* first = TPartGrouper::GeneratePartGroup(&f.Doc, 0.5, c, group);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, group.get());
  ASSERT_EQ(group->NestedParts().Count(), 2);
  // Held by value, so the second call cannot change the box it is compared with.
  const TRect2D before = group->GetPolygons()->BoundBox();

  TGroupCandidate c2(s.get(), s.get(), 0.0, 0.0, TPoint2D(30, 0), TPoint2D(40, 0), 10, 100, false);
  TFreeTypeGroup* again = TPartGrouper::GeneratePartGroup(&f.Doc, 0.5, c2, group);
  EXPECT_EQ(again, first);
  ASSERT_EQ(group->NestedParts().Count(), 4);
  ExpectMember(group->NestedParts()[3], s.get(), 40, 0, 0);
  // The outline covers the appended members too.
  const TRect2D after = group->GetPolygons()->BoundBox();
  // The last member starts at x = 40 and is 10 wide, hence 50.
  EXPECT_NEAR(after.xmax, 50.0, 1e-9);
  EXPECT_LT(before.xmax, after.xmax);
  EXPECT_EQ(group->RotCount(), RotCountAfter(1));
}

TEST_F(GrouperTest, ExpandedAndKeptMemberGroups) {
  std::unique_ptr<TNestPartGroup> pair =
      TPartGrouper::GeneratePartGroup(s.get(), s.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), true);
  ASSERT_EQ(pair->NestedParts().Count(), 2);
  EXPECT_EQ(pair->RotCount(), RotCountAfter(0));
  EXPECT_TRUE(pair->IsCommoned());
  EXPECT_FALSE(pair->IsLock());

  // Overload 1: the member group expands into its base parts, moved and turned.
  std::unique_ptr<TNestPartGroup> three =
      TPartGrouper::GeneratePartGroup(s.get(), pair.get(), 0.0, Pi / 2, TPoint2D(0, 0), TPoint2D(0, 20), false);
  ASSERT_EQ(three->NestedParts().Count(), 3);
  ExpectMember(three->NestedParts()[0], s.get(), 0, 0, 0);
  ExpectMember(three->NestedParts()[1], s.get(), 0, 20, Pi / 2);
  // The pair's second member lies at (10, 0). The quarter turn takes that to (0, 10), and the move
  // by (0, 20) to (0, 30).
  ExpectMember(three->NestedParts()[2], s.get(), 0, 30, Pi / 2);

  // Overload 7: the group stays one member per translation.
  const TVPoint2DList transes{TPoint2D(0, 0), TPoint2D(0, 10), TPoint2D(0, 20)};
  std::unique_ptr<TNestPartGroup> row = TPartGrouper::GeneratePartGroup(pair.get(), transes, 0.0, false);
  ASSERT_EQ(row->NestedParts().Count(), 3);
  // The members point at the pair itself, which is declared before the row and so outlives it.
  for (std::int32_t i = 0; i < 3; ++i) ExpectMember(row->NestedParts()[i], pair.get(), 0, 10.0 * i, 0);
  EXPECT_EQ(row->RotCount(), RotCountAfter(0));
}

TEST_F(GrouperTest, AppendingPairAndSpecialKind) {
  EXPECT_THROW(
      {
        try {
          // EXPECT_THROW checks only the type, so the message is compared in an inner catch, which
          // rethrows to let the outer check see the exception.
          TPartGrouper::GeneratePartGroup(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(10, 0), false, nullptr);
        } catch (const ENestError& e) {
          EXPECT_STREQ(e.what(), "BAD Input!!!");
          throw;
        }
      },
      ENestError);
  TNestPartGroup group(&f.Doc, 0.5);
  // Locked beforehand, so the unlocked state checked below must come from the call.
  group.SetIsLock(true);
  TNestPartGroup* same =
      TPartGrouper::GeneratePartGroup(s.get(), s.get(), 0, 0, TPoint2D(), TPoint2D(10, 0), true, &group);
  EXPECT_EQ(same, &group);
  EXPECT_EQ(group.NestedParts().Count(), 2);
  EXPECT_FALSE(group.IsLock());

  std::unique_ptr<TSpecialGroup> special =
      TPartGrouper::GeneratePartGroup(s.get(), 0.0, Pi, TPoint2D(0, 0), TPoint2D(10, 8), false, 3);
  // The trailing argument 3 arrives as the group type.
  EXPECT_EQ(special->FGroupType, 3);
  ASSERT_EQ(special->NestedParts().Count(), 2);
  ExpectMember(special->NestedParts()[1], s.get(), 10, 8, Pi);
  EXPECT_EQ(special->RotCount(), RotCountAfter(1));
  EXPECT_GT(special->GetScore(), 0.0);
}

TEST_F(GrouperTest, RowOfCopiesAlongTheArrayTranslation) {
  const TPoint2D t = f.Engine.CalcArrayTrans(*s->GetGeometricInfo(), 0.0, 2, false, ntExact, true);
  // With a translation near zero the copies would coincide and the position checks below would
  // show little.
  ASSERT_GT(t.Length(), 1.0);
  std::unique_ptr<TNestPartGroup> g = TPartGrouper::BuildPartGroup(s.get(), 3, Pi / 2);
  ASSERT_EQ(g->NestedParts().Count(), 3);
  // The engine's translation is for angle 0, so it is turned along with the part: a quarter turn
  // takes (x, y) to (-y, x), and copy k lies k such steps from the origin.
  for (std::int32_t k = 0; k < 3; ++k) ExpectMember(g->NestedParts()[k], s.get(), -t.y * k, t.x * k, Pi / 2);
  EXPECT_FALSE(g->IsCommoned());

  // A count of zero gives an empty group, not a null pointer.
  std::unique_ptr<TNestPartGroup> none = TPartGrouper::BuildPartGroup(s.get(), 0, Pi / 2);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->NestedParts().Empty());
}

TEST_F(GrouperTest, CandidateArrayIsWrittenOnlyUnderTheDebugSwitch) {
  TArrayInfo info;
  info.ArrayTrans1 = TPoint2D(0, 5);
  info.ArrayTrans2 = TPoint2D(11, 0);
  ::unsetenv(TGeometryLog::SwitchVariable);
  EXPECT_EQ(TPartGrouper::OutputCandidateArray(s.get(), TPoint2D(10, 8), info), "");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_grouper_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::create_directories(dir);
  ::setenv(TGeometryLog::SwitchVariable, dir.c_str(), 1);
  // The switch is cleared straight after this call, ahead of the assertion that may leave the
  // test, so it does not stay set for later tests.
  const std::string file = TPartGrouper::OutputCandidateArray(s.get(), TPoint2D(10, 8), info);
  ::unsetenv(TGeometryLog::SwitchVariable);
  ASSERT_FALSE(file.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("GroupPolys_", 0), 0u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  std::size_t count = 0;
  for (std::size_t at = body.find("polyline "); at != std::string::npos; at = body.find("polyline ", at + 1)) ++count;
  EXPECT_EQ(count, 10u);
  std::filesystem::remove_all(dir);
}

TEST(PartGrouperKeys, PointCode) {
  // The keys fit tenths rounded with halves going to the even number: 12.5 gives 12, while 3.5
  // gives 4 in the next check.
  EXPECT_EQ(TPartGrouper::GetPointCode(TPoint2D(1.25, 0)), 12);
  EXPECT_EQ(TPartGrouper::GetPointCode(TPoint2D(0, 0.35)), 40000004);
  EXPECT_EQ(TPartGrouper::GetPointCode(TPoint2D(-1.25, 0)), -12);
  // Both points round to 10 and 20 tenths and share a key; 1.0 and 1.1 below are a whole tenth
  // apart and do not.
  EXPECT_EQ(TPartGrouper::GetPointCode(TPoint2D(1.01, 2.02)), TPartGrouper::GetPointCode(TPoint2D(1.04, 1.98)));
  EXPECT_NE(TPartGrouper::GetPointCode(TPoint2D(1.0, 2.0)), TPartGrouper::GetPointCode(TPoint2D(1.1, 2.0)));
}
