// Geometric packs: part-type groups, transforms, measures through the engine's part models, clones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/ModelTestUtil.h"
#include "engine/NestEngine.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

using TGroups = std::vector<TNestGeometricPack::TIndexList>;

// A tolerance of 0.0 demands equal coordinates; some tests use it where no turn is involved.
void ExpectNear(const TPoint2D& a, const TPoint2D& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

void ExpectNear(const TRect2D& a, const TRect2D& b, double tol = 1e-9) {
  EXPECT_NEAR(a.xmin, b.xmin, tol);
  EXPECT_NEAR(a.ymin, b.ymin, tol);
  EXPECT_NEAR(a.xmax, b.xmax, tol);
  EXPECT_NEAR(a.ymax, b.ymax, tol);
}

// Every index 0 .. count-1 in exactly one group, each group ascending.
void ExpectPartition(const TGroups& groups, std::int32_t count) {
  // A second insert of the same index fails, so no index is in two groups. As many distinct
  // indexes as count, with count - 1 the largest, leave no gap as long as none is negative.
  std::set<std::int32_t> seen;
  for (const auto& g : groups) {
    EXPECT_FALSE(g.empty());
    EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
    for (std::int32_t i : g) EXPECT_TRUE(seen.insert(i).second) << i;
  }
  EXPECT_EQ(static_cast<std::int32_t>(seen.size()), count);
  // An empty set has no last element to read.
  if (!seen.empty()) {
    EXPECT_EQ(*seen.rbegin(), count - 1);
  }
}

// The shared pointers refer to parts that are members of this fixture, so the fixture must outlive
// the packs built from it. The tests declare it first for that reason.
struct TPackFixture {
  TNestEngine Engine{false, "v"};
  TTestPart A{1, RectShape(0, 0, 2, 1)};
  TTestPart B{2, RectShape(0, 0, 3, 3)};
  std::shared_ptr<IENestPart> PA = NoRefShared<IENestPart>(&A);
  std::shared_ptr<IENestPart> PB = NoRefShared<IENestPart>(&B);
};

}  // namespace

TEST(GeometricPack, EmptyPackAnswersNothing) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  EXPECT_EQ(pack.Count(), 0);
  // No members means an invalid box, not an empty one at the origin.
  EXPECT_FALSE(pack.BoundBox(0.0).IsValid());
  EXPECT_FALSE(pack.BoundBox(1.0).IsValid());
  // The mean over no members is answered as 0, not as a division by zero.
  EXPECT_EQ(pack.XGravity(0.3), 0.0);
  EXPECT_EQ(pack.GetPartTypeCount(), 0);
  EXPECT_TRUE(pack.GetPartTypes().empty());
  EXPECT_TRUE(pack.GetShapes().Empty());
  EXPECT_TRUE(pack.CalcTransVecsAfterRotation(TPoint2D(1, 1), 0.5).empty());
  TTestPlate plate(7, TVHPolygon(RectRing(0, 0, 100, 100)));
  EXPECT_TRUE(pack.GetSurroundingNestedParts(plate, 0.0, TPoint2D(), 1000.0).empty());
  EXPECT_EQ(pack.FitCollisionDetect(), 2);
  EXPECT_EQ(pack.ManualNestId(), -1);
  // The lists start with one entry each, to show that the call replaces their contents and does
  // not append to them.
  std::vector<double> radians{1.0};
  TVPoint2DList transes{TPoint2D(1, 1)};
  pack.CalcEqualRotateAndTrans(0.5, TPoint2D(1, 2), radians, transes);
  EXPECT_TRUE(radians.empty());
  EXPECT_TRUE(transes.empty());
}

TEST(GeometricPack, MembersGroupByPartAndUnwrappedLocalAngle) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(0, 0), 0.0);
  pack.Add(f.PA, TPoint2D(5, 0), 1e-9);              // rounds to local angle 0
  pack.Add(f.PA, TPoint2D(10, 0), 2.0 * Pi - 1e-9);  // rounds up to 3600000: a group of its own
  pack.Add(f.PB, TPoint2D(0, 5), 0.0);               // another part at angle 0
  pack.Add(f.PA, TPoint2D(0, 10), 2.0 * Pi);         // normalised to 0
  pack.Add(f.PA, TPoint2D(0, 15), -1e-9);            // a hair below a full turn: 3600000 too
  EXPECT_EQ(pack.Count(), 6);
  // The angle is normalised to one turn first and rounded afterwards. So 2π becomes 0, while 2π -
  // 1e-9 stays below a full turn and rounds up to 3600000, which is not wrapped back to 0. The
  // groups come in the order of their first members.
  EXPECT_EQ(pack.GetPartTypeCount(), 3);
  EXPECT_EQ(pack.GetPartTypes(), (TGroups{{0, 1, 4}, {2, 5}, {3}}));

  // A pack added to itself: the new indexes join their groups in ascending order.
  pack.AddRange(pack);
  EXPECT_EQ(pack.Count(), 12);
  // The copy of member i has index i + 6, so 0, 1 and 4 are joined by 6, 7 and 10. Adding a pack
  // to itself must stop at the six members it had at the start.
  EXPECT_EQ(pack.GetPartTypes(), (TGroups{{0, 1, 4, 6, 7, 10}, {2, 5, 8, 11}, {3, 9}}));
  ExpectPartition(pack.GetPartTypes(), 12);
  ExpectNear(pack.GetTrans(8), TPoint2D(10, 0));
  EXPECT_EQ(pack.GetNestPart(9).get(), f.PB.get());
}

TEST(GeometricPack, BadInputLeavesThePackAsItWas) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(1, 2), 0.25);
  // A refused call must change neither the members nor the groups, so a missing part and an angle
  // that is not a number have to be rejected before anything is stored.
  EXPECT_THROW(pack.Add(nullptr, TPoint2D(), 0.0), ENestError);
  EXPECT_THROW(pack.Add(f.PB, TPoint2D(), std::nan("")), ENestError);
  // Applied to any member, an infinite angle would ruin its position for good, hence the refusal
  // before the first one is turned.
  EXPECT_THROW(pack.Rotate(INFINITY), ENestError);
  EXPECT_EQ(pack.Count(), 1);
  EXPECT_EQ(pack.GetPartTypes(), (TGroups{{0}}));
  EXPECT_EQ(pack.GetRadian(0), 0.25);
  ExpectNear(pack.GetTrans(0), TPoint2D(1, 2), 0.0);
  double r;
  TPoint2D t;
  // With one member the only valid index is 0; these are its two neighbours.
  for (std::int32_t bad : {-1, 1}) {
    EXPECT_THROW(pack.GetNestPart(bad), ENestError);
    EXPECT_THROW(pack.CalcPartEqualRotateAndTrans(bad, 0.5, TPoint2D(), r, t), ENestError);
  }
}

TEST(GeometricPack, RotateTurnsAboutTheOriginAndRegroups) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(3, 4), 0.0);
  // The same part as the first member and almost the same angle, but rounded to 3600000 and so in
  // another group at first.
  pack.Add(f.PA, TPoint2D(-7, 2), 2.0 * Pi - 1e-9);  // local angle 3600000
  pack.Add(f.PB, TPoint2D(0.5, -9), 1.0);
  // Copies, because the pack changes its own lists in the steps below.
  const TVPoint2DList before = pack.Transes();
  const std::vector<double> radiansBefore = pack.Radians();
  EXPECT_EQ(pack.GetPartTypes(), (TGroups{{0}, {1}, {2}}));

  pack.Rotate(0.5);
  for (std::int32_t i = 0; i < pack.Count(); ++i) {
    ExpectNear(pack.GetTrans(i), before[static_cast<std::size_t>(i)].Rotated(0.5));
    // The radian just grows: the second member goes beyond 2π and is not wrapped. Only the local
    // angle used for grouping is normalised.
    EXPECT_NEAR(pack.GetRadian(i), radiansBefore[static_cast<std::size_t>(i)] + 0.5, 1e-12);
  }
  // 0.5 and 2π + 0.5 − 1e-9 name the same local angle now.
  EXPECT_EQ(pack.GetPartTypes(), (TGroups{{0, 1}, {2}}));

  pack.Rotate(-0.5);
  for (std::int32_t i = 0; i < pack.Count(); ++i) {
    ExpectNear(pack.GetTrans(i), before[static_cast<std::size_t>(i)]);
    EXPECT_NEAR(pack.GetRadian(i), radiansBefore[static_cast<std::size_t>(i)], 1e-12);
  }
  // Turning back splits them again, so the groups follow from the present radians and keep no
  // memory of the merge.
  EXPECT_EQ(pack.GetPartTypes(), (TGroups{{0}, {1}, {2}}));
}

TEST(GeometricPack, TranslateMovesEveryMemberAndKeepsTheGroups) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(1, 1), 0.0);
  pack.Add(f.PB, TPoint2D(2, 3), 0.7);
  pack.Add(f.PA, TPoint2D(4, 5), 0.0);
  const TGroups groups = pack.GetPartTypes();
  pack.Translate(TPoint2D(10, -20));
  // Grouping depends on part and angle alone, so a move leaves it untouched.
  EXPECT_EQ(pack.GetPartTypes(), groups);
  ExpectNear(pack.GetTrans(0), TPoint2D(11, -19), 0.0);
  ExpectNear(pack.GetTrans(1), TPoint2D(12, -17), 0.0);
  ExpectNear(pack.GetTrans(2), TPoint2D(14, -15), 0.0);
  EXPECT_EQ(pack.GetRadian(1), 0.7);
}

// A turn of up to 1e-6 radian in either direction is treated as none: the member keeps its
// rotation and is only moved. The table has 1e-6 itself on the side without a turn and 2e-6 on the
// other.
TEST(GeometricPack, EqualTransformTurnsOnlyBeyondTheTolerance) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(3, 4), 0.2);
  pack.Add(f.PB, TPoint2D(-1, 2), 1.0);
  const TPoint2D trans(10, 20);
  struct TCase {
    double radian;
    bool turns;
  } cases[] = {{5e-7, false}, {-5e-7, false}, {1e-6, false}, {0.0, false}, {2e-6, true}, {0.5, true}, {-3.0, true}};
  for (const TCase& c : cases) {
    std::vector<double> radians;
    TVPoint2DList transes;
    pack.CalcEqualRotateAndTrans(c.radian, trans, radians, transes);
    ASSERT_EQ(radians.size(), 2u);
    ASSERT_EQ(transes.size(), 2u);
    for (std::int32_t i = 0; i < 2; ++i) {
      const double r = pack.GetRadian(i);
      const TPoint2D t = pack.GetTrans(i);
      double er;
      TPoint2D et;
      pack.CalcPartEqualRotateAndTrans(i, c.radian, trans, er, et);
      if (c.turns) {
        EXPECT_DOUBLE_EQ(er, r + c.radian) << c.radian;
        // Turn about the origin first, then move; the other order would turn the translation too.
        ExpectNear(et, t.Rotated(c.radian) + trans);
      } else {
        // Compared for exact equality, since adding even a tiny angle would change the stored
        // number.
        EXPECT_EQ(er, r) << c.radian;  // the member's own rotation, exactly
        EXPECT_EQ(et, t + trans) << c.radian;
      }
      // The call for the whole pack and the call for one member must give identical numbers.
      EXPECT_EQ(radians[static_cast<std::size_t>(i)], er);
      EXPECT_EQ(transes[static_cast<std::size_t>(i)], et);
    }
  }
}

TEST(GeometricPack, BoxAndGravityComeFromTheEnginePartModels) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(0, 0), 0.0);          // [0, 2] × [0, 1], centroid x 1
  pack.Add(f.PA, TPoint2D(10, 0), Pi / 2.0);     // [9, 10] × [0, 2], centroid x 9.5
  pack.Add(f.PB, TPoint2D(0, 5), 0.0);          // [0, 3] × [5, 8], centroid x 1.5
  TBasePartPtr model;
  // Adding members does not register their parts with the engine. This has to be checked before
  // the first measure, which does.
  EXPECT_FALSE(f.Engine.PPModelManager().TryGetPart(1, model));
  ExpectNear(pack.BoundBox(0.0), TRect2D(0, 0, 10, 8), 1e-6);
  // A plain mean of the members' centroids, 12 / 3 = 4. Weighted by the areas 2, 2 and 9 it would
  // be about 2.65.
  EXPECT_NEAR(pack.XGravity(0.0), (1.0 + 9.5 + 1.5) / 3.0, 1e-6);
  // Asking registers the parts.
  EXPECT_TRUE(f.Engine.PPModelManager().TryGetPart(1, model));
  EXPECT_TRUE(f.Engine.PPModelManager().TryGetPart(2, model));

  // At any radian the box is that of the outlines turned with the pack.
  for (double radian : {0.3, Pi / 2.0, 2.0, -1.1}) {
    // The turn is applied to a clone, so each radian starts from the same layout.
    auto turned = pack.Clone();
    turned->Rotate(radian);
    ExpectNear(pack.BoundBox(radian), turned->GetShapes().BoundBox(), 1e-4);
    double sum = 0.0;
    for (const TVHPolygon& p : turned->GetShapes()) sum += p.Outer().Gravity().x;
    EXPECT_NEAR(pack.XGravity(radian), sum / 3.0, 1e-4) << radian;
  }
}

TEST(GeometricPack, ShapesStandAtTheirPlaces) {
  TPackFixture f;
  TTestPart none{3, TVHPolygonList()};
  // Takes the outline away altogether, which is not the same as an empty list of outlines.
  none.FShape.reset();
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(10, 0), Pi / 2.0);
  pack.Add(NoRefShared<IENestPart>(&none), TPoint2D(), 0.0);  // no outline: passed over
  pack.Add(f.PB, TPoint2D(0, 5), 0.0);
  const TVHPolygonList shapes = pack.GetShapes();
  // Three members but two shapes, so an index into the shapes is not an index into the members.
  ASSERT_EQ(shapes.Count(), 2u);
  // A quarter turn takes [0, 2] × [0, 1] to [-1, 0] × [0, 2]; the move by 10 then gives [9, 10].
  ExpectNear(shapes[0].BoundBox(), TRect2D(9, 0, 10, 2));
  ExpectNear(shapes[1].BoundBox(), TRect2D(0, 5, 3, 8));
  // GetShapes skips a member without an outline, but here it is an error.
  EXPECT_THROW(pack.CalcTransVecsAfterRotation(TPoint2D(), 0.0), ENestError);
}

TEST(GeometricPack, TransVecsAfterRotationTurnAboutTheCentre) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(0, 0), 0.0);  // box [0, 2] × [0, 1]
  pack.Add(f.PA, TPoint2D(4, 0), 0.0);  // box [4, 6] × [0, 1]
  TVPoint2DList v = pack.CalcTransVecsAfterRotation(TPoint2D(0, 0), 0.0);
  ASSERT_EQ(v.size(), 2u);
  // Each vector runs from the centre of the pack's box to the centre of the member's box. The
  // pack's box [0, 6] × [0, 1] has its centre at (3, 0.5) and the members' are at (1, 0.5) and (5,
  // 0.5), which gives -2 and 2.
  ExpectNear(v[0], TPoint2D(-2, 0));
  ExpectNear(v[1], TPoint2D(2, 0));
  // A quarter turn keeps the boxes exact, so the vectors turn with the pack, whatever the centre.
  for (TPoint2D centre : {TPoint2D(0, 0), TPoint2D(3, 0.5), TPoint2D(-40, 17)}) {
    // Another centre shifts all the boxes by the same amount, and that shift cancels in the
    // differences.
    v = pack.CalcTransVecsAfterRotation(centre, Pi / 2.0);
    ExpectNear(v[0], TPoint2D(0, -2));
    ExpectNear(v[1], TPoint2D(0, 2));
  }
}

TEST(GeometricPack, CloneCopiesTheMembersOnly) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(1, 2), 0.0);
  pack.Add(f.PB, TPoint2D(3, 4), 0.5);
  pack.Add(f.PA, TPoint2D(5, 6), 0.0);
  std::unique_ptr<TNestGeometricPack> clone = pack.Clone();
  // The clone works with the same engine, compared by address.
  EXPECT_EQ(&clone->NestEngine(), &f.Engine);
  EXPECT_EQ(clone->Count(), 3);
  // The part pointers are shared with the original; the radians and positions are copies of its
  // own.
  EXPECT_EQ(clone->NestParts(), pack.NestParts());
  EXPECT_EQ(clone->Radians(), pack.Radians());
  EXPECT_EQ(clone->Transes(), pack.Transes());
  EXPECT_EQ(clone->GetPartTypes(), pack.GetPartTypes());
  EXPECT_EQ(clone->ManualNestId(), -1);
  EXPECT_EQ(clone->AngleNFPCacheCount(), 0);
  // Independent of the original.
  clone->Rotate(1.0);
  clone->Translate(TPoint2D(100, 0));
  EXPECT_EQ(pack.GetRadian(1), 0.5);
  ExpectNear(pack.GetTrans(2), TPoint2D(5, 6), 0.0);
  pack.ClearNFPCache();
  EXPECT_EQ(pack.AngleNFPCacheCount(), 0);
  EXPECT_EQ(f.Engine.GroupNFPManager().CalcId(), -1);
}

TEST(GeometricPack, SurroundingPlacedPartsByTheTurnedBox) {
  TPackFixture f;
  TTestPlate plate(7, TVHPolygon(RectRing(0, 0, 200, 200)));
  // The first argument is the id by which the searches below report the placed part.
  f.Engine.PlacePart(101, f.A, plate, 0.0, TPoint2D(20, 0));   // box [20, 22] × [0, 1]
  f.Engine.PlacePart(102, f.B, plate, 0.0, TPoint2D(100, 100));
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(0, 0), 0.0);
  // Box [15, 17] × [0, 1] at (15, 0): the part at 20 is 3 away.
  EXPECT_TRUE(pack.GetSurroundingNestedParts(plate, 0.0, TPoint2D(15, 0), 1.0).empty());
  // A radius of 5 covers the distance of 3, and part 102 is still far out of reach.
  EXPECT_EQ(pack.GetSurroundingNestedParts(plate, 0.0, TPoint2D(15, 0), 5.0), (std::vector<std::int64_t>{101}));
  // Turned by a half turn the box is [13, 15] × [-1, 0]: out of reach at radius 4.
  EXPECT_TRUE(pack.GetSurroundingNestedParts(plate, Pi, TPoint2D(15, 0), 4.0).empty());
  // The box [99, 101] × [99, 100] touches part 102, which starts at (100, 100).
  EXPECT_EQ(pack.GetSurroundingNestedParts(plate, 0.0, TPoint2D(99, 99), 2.0), (std::vector<std::int64_t>{102}));
}

TEST(GeometricPack, OutputGeometryWritesOnlyWithTheSwitchOn) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  pack.Add(f.PA, TPoint2D(0, 0), 0.0);
  pack.Add(f.PB, TPoint2D(0, 5), 0.0);
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("qv_pack_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* old = std::getenv(TGeometryLog::SwitchVariable);
  // Copied at once, because the pointer from getenv may no longer be valid after the variable is
  // changed.
  const std::string saved = old ? old : "";

  unsetenv(TGeometryLog::SwitchVariable);
  pack.OutputGeometry("packout");
  setenv(TGeometryLog::SwitchVariable, dir.c_str(), 1);
  // The call above ran without the switch, so nothing may have been written when the directory is
  // first looked at.
  EXPECT_TRUE(fs::is_empty(dir));
  pack.OutputGeometry("packout");
  // Restored before the ASSERT below, which could leave the test early and let the switch leak
  // into later tests.
  if (old) setenv(TGeometryLog::SwitchVariable, saved.c_str(), 1);
  else unsetenv(TGeometryLog::SwitchVariable);

  std::ifstream in(dir / "packout.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  // Counts the lines that start with the word; rfind from position 0 can match only at the start.
  // One polyline is expected for each member.
  int polylines = 0;
  while (std::getline(in, line)) polylines += line.rfind("polyline", 0) == 0;
  EXPECT_EQ(polylines, 2);
  in.close();
  fs::remove_all(dir);
}

// The owner turns and extends the pack while another thread reads its groups.
TEST(GeometricPack, GroupsReadWhileTheOwnerTurns) {
  TPackFixture f;
  TNestGeometricPack pack(f.Engine);
  // Four members of each part, all at angle 0, so there are two groups to begin with.
  for (int i = 0; i < 8; ++i) pack.Add(i % 2 ? f.PA : f.PB, TPoint2D(i, 0), 0.0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      // Works on a returned copy, so the counting below is not disturbed by a turn that happens
      // meanwhile.
      const TGroups groups = pack.GetPartTypes();
      std::size_t n = 0;
      for (const auto& g : groups) n += g.size();
      // The owner only adds members, so a reader that sees fewer than 8 has caught the groups half
      // rebuilt.
      EXPECT_GE(n, 8u);
      EXPECT_GE(pack.GetPartTypeCount(), 2);
    }
  });
  for (int i = 0; i < 200; ++i) {
    pack.Rotate(0.01);
    // Runs at 0, 50, 100 and 150, so the pack ends with 12 members. The new ones start at angle 0
    // while the others have been turned.
    if (i % 50 == 0) pack.Add(f.PA, TPoint2D(), 0.0);
  }
  // Must come before the join, since the reader loops until it sees the flag.
  done = true;
  reader.join();
  ExpectPartition(pack.GetPartTypes(), pack.Count());
}
