// Shape preparation: merging of congruent parts (both passes, holes, excluded shapes, the near
// congruence of large parts), simplification of dense parts with their twins and slaves, and the
// small counting routines.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/ShapeListRoutines.h"
#include "platform/geometry/Symmetry.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

TVHPolygonList PolyOf(std::initializer_list<TPoint2D> points, double turnDeg = 0.0, TPoint2D move = {}) {
  TVPolyline2D ring(points);
  ring.Close();
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  list.Rotate(turnDeg * DegToRad);
  list.Move(move);
  return list;
}

// An L shape of hull area 1800, turned about the origin and moved.
TVHPolygonList LShape(double turnDeg = 0.0, TPoint2D move = {}) {
  return PolyOf({{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 50}, {0, 50}}, turnDeg, move);
}

// A 120 × 80 frame with a 30 × 20 hole near its left edge, low or high.
TVHPolygonList Frame(bool holeHigh, double turnDeg = 0.0) {
  TVHPolygon polygon(RectRing(0, 0, 120, 80));
  TVPolyline2D hole = holeHigh ? RectRing(10, 50, 40, 70) : RectRing(10, 10, 40, 30);
  hole.SetIsClockwise(true);
  polygon.Add(hole);
  TVHPolygonList list;
  list.Add(polygon);
  list.Rotate(turnDeg * DegToRad);
  return list;
}

// An input part whose shape class a test may set, counting its destructions.
class TPrepPart : public TNestPart {
 public:
  TPrepPart(TNestDocument* doc, std::shared_ptr<INestPart> host, std::atomic<int>* destroyed = nullptr)
      : TNestPart(doc, std::move(host), false, 0.0, false, false), FDestroyed(destroyed) {}
  ~TPrepPart() override {
    if (FDestroyed != nullptr) ++*FDestroyed;
  }
  void SetFeature(std::uint8_t feature) { FShapeFeature = feature; }

 private:
  std::atomic<int>* FDestroyed;
};

// A job whose parts live in one store, with a shape list over them in the order made.
struct TPrepJob {
  explicit TPrepJob(TNsParam param) : F(std::move(param)) {}

  TPrepPart* Add(const TVHPolygonList& outline, std::int32_t amount = 1, TNsPartParam p = TNsPartParam(),
                 std::atomic<int>* destroyed = nullptr) {
    auto host = std::make_shared<THostPart>(F.Engine, outline, amount, p);
    Hosts.push_back(host);
    auto part = std::make_unique<TPrepPart>(&F.Doc, host, destroyed);
    TPrepPart* raw = part.get();
    Store.push_back(std::move(part));
    Shapes.Add(raw);
    return raw;
  }

  TJobFixture F;
  std::vector<std::shared_ptr<THostPart>> Hosts;
  TOwnedNestParts Store;
  TNestPartShapes Shapes;
};

TNsParam Param(std::int32_t angleStep) {
  TNsParam p;
  p.AngleStep = angleStep;
  p.OptimizeCount = 3;
  return p;
}

TNsPartParam Locked(bool locked) {
  TNsPartParam p;
  p.NotFreeRotate = locked;
  return p;
}

// The slave's outline turned by its master angle and moved by its translation lies on the master.
void ExpectCovers(TNestPart& slave) {
  auto* master = dynamic_cast<TNestPart*>(slave.Master().Part);
  ASSERT_NE(master, nullptr);
  TVHPolygonList moved = *slave.GetPolygons();
  moved.Rotate(slave.Master().Angle * DegToRad);
  moved.Move(slave.Master().Trans);
  const TRect2D a = moved.BoundBox(), b = master->GetPolygons()->BoundBox();
  EXPECT_NEAR(a.xmin, b.xmin, 1e-6);
  EXPECT_NEAR(a.ymin, b.ymin, 1e-6);
  EXPECT_NEAR(a.xmax, b.xmax, 1e-6);
  EXPECT_NEAR(a.ymax, b.ymax, 1e-6);
  EXPECT_NEAR(TSymmetry::VHEqual(moved[0], (*master->GetPolygons())[0], 0.05), 0.0, 1e-9);
}

}  // namespace

TEST(MergeSameParts, TurnsLocksAndAngleSteps) {
  struct TCase {
    double turn;
    std::int32_t angleStep;
    bool lockedA, lockedB;
    bool merges;
    double angle;
  };
  const TCase cases[] = {
      {-90, 90, false, false, true, 90},  // a quarter turn at a step of 90
      {-45, 90, false, false, false, 0},  // 45 is no multiple of 90
      {-45, 45, false, false, true, 45},  // free steps take any turn
      {-90, 91, false, false, false, 0},  // steps above 90 merge nothing
      {0, 90, true, true, true, 0},       // locked parts: no turn needed
      {-90, 90, true, true, false, 0},    // locked parts never turn
      {0, 90, true, false, false, 0},     // a locked and a free part stay apart
      {0, 90, false, true, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.turn) + " step " + std::to_string(c.angleStep) + " locks " +
                 std::to_string(c.lockedA) + std::to_string(c.lockedB));
    TPrepJob job(Param(c.angleStep));
    TPrepPart* a = job.Add(LShape(), 3, Locked(c.lockedA));
    TPrepPart* b = job.Add(LShape(c.turn, {200, 40}), 2, Locked(c.lockedB));
    MergeSameParts(job.Shapes, nullptr);
    EXPECT_EQ(a->Master().Part, nullptr);
    if (!c.merges) {
      EXPECT_EQ(b->Master().Part, nullptr);
      EXPECT_EQ(a->GetTotal(), 3);
      continue;
    }
    ASSERT_EQ(b->Master().Part, a);
    EXPECT_NEAR(b->Master().Angle, c.angle, 1e-9);
    EXPECT_EQ(a->GetTotal(), 5);
    EXPECT_EQ(b->GetTotal(), 0);
    ExpectCovers(*b);
  }
}

TEST(MergeSameParts, HolesCountWhenLargerThanTheSmallestPart) {
  struct TCase {
    bool holeHigh;
    double turn;
    bool withSmallPart;  // a 5 × 5 square makes the holes count
    bool merges;
  };
  const TCase cases[] = {
      {false, -90, true, true},  // the same frame turned: outlines and holes agree
      {true, 0, true, false},    // the mirrored hole: no turn maps one onto the other
      {true, 0, false, true},    // holes within the smallest hull area are not compared
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.holeHigh) + " " + std::to_string(c.turn) + " " + std::to_string(c.withSmallPart));
    TPrepJob job(Param(90));
    TPrepPart* a = job.Add(Frame(false));
    TPrepPart* b = job.Add(Frame(c.holeHigh, c.turn));
    if (c.withSmallPart) job.Add(RectList(0, 0, 5, 5));
    MergeSameParts(job.Shapes, nullptr);
    EXPECT_EQ(b->Master().Part, c.merges ? a : nullptr);
    if (c.merges && !c.holeHigh) {
      EXPECT_NEAR(b->Master().Angle, 90.0, 1e-9);
      ExpectCovers(*b);
    }
  }
}

TEST(MergeSameParts, ExcludedShapesAreNeitherMasterNorSlave) {
  for (int excluded = 0; excluded < 2; ++excluded) {
    SCOPED_TRACE(excluded);
    TPrepJob job(Param(90));
    TPrepPart* parts[3] = {job.Add(LShape()), job.Add(LShape(0, {100, 0})), job.Add(LShape(-90, {0, 200}))};
    TShapeCountDict out;
    out.Add(parts[excluded], 1);
    MergeSameParts(job.Shapes, &out);
    EXPECT_EQ(parts[excluded]->Master().Part, nullptr);
    TPrepPart* master = parts[excluded == 0 ? 1 : 0];
    EXPECT_EQ(master->Master().Part, nullptr);
    for (TPrepPart* p : parts) {
      if (p != master && p != parts[excluded]) {
        EXPECT_EQ(p->Master().Part, master);
      }
    }
    EXPECT_EQ(parts[excluded]->GetTotal(), 1);
    EXPECT_EQ(master->GetTotal(), 2);
  }
}

TEST(MergeSameParts, NearCongruentLargePartsMergeWithTheOverlapTranslation) {
  // A large L and a copy with one corner raised by 0.05: beyond the outline tolerance, within the
  // area and overlap bounds of the near-congruence test.
  const auto big = [](double lift, TPoint2D move) {
    return PolyOf({{0, 0}, {300, 0}, {300, 100 + lift}, {100, 100}, {100, 250}, {0, 250}}, 0.0, move);
  };
  for (const std::int32_t optimize : {5, 4}) {
    SCOPED_TRACE(optimize);
    TNsParam p = Param(90);
    p.OptimizeCount = optimize;
    p.CanCoedge = false;
    p.PartGapDist = 1.0;
    TPrepJob job(p);
    TPrepPart* a = job.Add(big(0.0, {}));
    TPrepPart* b = job.Add(big(0.05, {500, 7}));
    MergeSameParts(job.Shapes, nullptr);
    if (optimize < 5) {
      EXPECT_EQ(b->Master().Part, nullptr);
      continue;
    }
    ASSERT_EQ(b->Master().Part, a);
    EXPECT_NEAR(b->Master().Angle, 0.0, 1e-12);
    EXPECT_NEAR(b->Master().Trans.x, -500.0, 1e-6);
    EXPECT_NEAR(b->Master().Trans.y, -7.0, 1e-6);
  }
}

TEST(SimplifyNestParts, DenseRectangleReplacedWithItsTwinAndSlaves) {
  // The closed outline of a 100 × 50 rectangle with 81 points.
  TVPolyline2D dense;
  const TPoint2D corners[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < 20; ++i) dense.Add(corners[side] + (corners[side + 1] - corners[side]) * (i / 20.0));
  dense.Add(TPoint2D(0, 0));
  TVHPolygonList denseList;
  denseList.Add(TVHPolygon(dense));

  TNsPartParam oneTurn;
  oneTurn.MaxRotationCount = 1;
  std::atomic<int> destroyed{0};
  TPrepJob job(Param(90));
  TPrepPart* rect = job.Add(denseList, 7, oneTurn, &destroyed);
  rect->SetFeature(2);
  TPrepPart* small = job.Add(RectList(0, 0, 10, 10));
  TPrepPart* slave = job.Add(RectList(0, 0, 10, 10));
  TMasterInfo info;
  info.Part = rect;
  info.Angle = 0.0;
  slave->SetMasterInfo(info);
  auto twinHost = std::make_shared<THostPart>(job.F.Engine, denseList, 7, oneTurn);
  rect->SetMirror(std::make_unique<TNestMirrorPart>(&job.F.Doc, twinHost, false, 0.0, false, false));
  TNestPartShape* twin = rect->Mirror();

  // Excluded, or at a step above 90: nothing changes.
  TShapeCountDict out;
  out.Add(rect, 0);
  EXPECT_EQ(SimplifyNestParts(job.Shapes, 1e6, &out, job.Store), 0);
  TPrepJob wide(Param(91));
  wide.Add(denseList, 7, oneTurn)->SetFeature(2);
  wide.Add(RectList(0, 0, 10, 10));
  EXPECT_EQ(SimplifyNestParts(wide.Shapes, 1e6, nullptr, wide.Store), 0);
  EXPECT_EQ(wide.Shapes[0]->OutlinePoints(), 81);

  // A part the store does not hold: refused before anything changes.
  TOwnedNestParts otherStore;
  EXPECT_THROW(SimplifyNestParts(job.Shapes, 1e6, nullptr, otherStore), ENestError);
  EXPECT_EQ(job.Shapes[0], rect);

  ASSERT_EQ(SimplifyNestParts(job.Shapes, 1e6, nullptr, job.Store), 1);
  EXPECT_EQ(destroyed.load(), 1);  // the old part is freed
  TNestPartShape* fresh = job.Shapes[0];
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(job.Store[0].get(), fresh);
  EXPECT_EQ(fresh->OutlinePoints(), 5);
  EXPECT_EQ(fresh->GetTotal(), 8);
  EXPECT_EQ(fresh->Mirror(), twin);
  EXPECT_EQ(twin->Mirror(), fresh);
  EXPECT_EQ(slave->Master().Part, fresh);
  EXPECT_EQ(job.Shapes[1], small);
}

TEST(SimplifyNestParts, CircleLikePartLosesItsTwin) {
  TNsPartParam p;
  TPrepJob job(Param(90));
  TVHPolygonList circle;
  circle.Add(TVHPolygon(CircleRing(0, 0, 50, 64)));
  TPrepPart* round = job.Add(circle, 4, p);
  round->SetFeature(3);
  job.Add(RectList(0, 0, 10, 10));
  auto twinHost = std::make_shared<THostPart>(job.F.Engine, circle, 4, p);
  round->SetMirror(std::make_unique<TNestMirrorPart>(&job.F.Doc, twinHost, false, 0.0, false, false));
  ASSERT_GT(round->GetFillRatio(), 0.72);
  ASSERT_LT(round->GetFillRatio(), 0.788);
  EXPECT_EQ(SimplifyNestParts(job.Shapes, 1e6, nullptr, job.Store), 0);
  EXPECT_EQ(round->Mirror(), nullptr);
  EXPECT_EQ(job.Shapes[0], round);
}

TEST(ShapeListRoutines, CountsAndQuestions) {
  TJobFixture f;
  auto host = std::make_shared<THostPart>(f.Engine, RectList(0, 0, 10, 10), 5);
  TNestPart part(&f.Doc, host, false, 0.0, false, false);

  TNestedParts none;
  EXPECT_EQ(CalcRestAmount(none), std::numeric_limits<std::int32_t>::max());
  TNestedParts two;
  two.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(), 0.0));
  two.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(20, 0), 0.0));
  EXPECT_EQ(CalcRestAmount(two), 2);

  TNsPartParam off;
  off.Priority = -1;
  TNsPartParam second;
  second.NestPriority = 2;
  auto excludedHost = std::make_shared<THostPart>(f.Engine, RectList(0, 0, 10, 10), 7, off);
  auto negative = std::make_shared<THostPart>(f.Engine, RectList(0, 0, 10, 10), -3);
  auto other = std::make_shared<THostPart>(f.Engine, RectList(0, 0, 10, 10), 4, second);
  EXPECT_EQ(NestPartCount({host, excludedHost, negative, other}), 9);
  EXPECT_THROW(NestPartCount({host, nullptr}), ENestError);
  EXPECT_TRUE(IsOnlyOnePriority({other}));
  EXPECT_TRUE(IsOnlyOnePriority({host, negative}));
  EXPECT_FALSE(IsOnlyOnePriority({host, negative, other}));

  struct TTypeCase {
    bool coedgeAll, checkSafeGap, canCoedge;
    std::int32_t maxCommon;
    bool ok;
  };
  for (const TTypeCase c : {TTypeCase{false, false, false, 2, true}, TTypeCase{true, true, true, 2, false},
                            TTypeCase{true, false, false, 2, true}, TTypeCase{false, false, true, 2, false},
                            TTypeCase{false, false, true, 3, false}}) {
    TNsParam p;
    p.CoedgeAll = c.coedgeAll;
    p.CheckSafeGap = c.checkSafeGap;
    p.CanCoedge = c.canCoedge;
    p.MaxCommonCount = c.maxCommon;
    EXPECT_EQ(IsOkType(p), c.ok) << GetCoedgeType(p);
  }
  TNsParam gap;
  gap.PartGapDist = 2.0;
  EXPECT_TRUE(SmallGap(gap));
  gap.PartGapDist = 2.001;
  EXPECT_FALSE(SmallGap(gap));

  // Huge parts of a 100 × 100 plate: hull above 1500, or length above 45.
  TNestPart wide(&f.Doc, std::make_shared<THostPart>(f.Engine, RectList(0, 0, 46, 1), 3), false, 0.0, false, false);
  TNestPart square(&f.Doc, std::make_shared<THostPart>(f.Engine, RectList(0, 0, 40, 40), 2), false, 0.0, false,
                   false);
  TNestPart mid(&f.Doc, std::make_shared<THostPart>(f.Engine, RectList(0, 0, 30, 30), 2), false, 0.0, false, false);
  TNestPartShapes shapes;
  shapes.Add(&wide);
  shapes.Add(&square);
  shapes.Add(&mid);
  EXPECT_DOUBLE_EQ(HugePartsArea(shapes, 10000.0), 46.0 * 3 + 1600.0 * 2);

  TGroup<TNestedPart*> group(std::vector<TNestedPart*>{two[0], two[1]});
  EXPECT_EQ(GetCoedgePartAmount(group), 2);
}
