// Part groups and the free-rotation kind: counts, measures, transforms, generation, locks and the
// best array.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <atomic>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/JobUtils.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;
// Expected below as the amount, total and program number of a group without members. It is the
// largest value a 32-bit signed integer holds, so adding to such a figure would overflow.
constexpr std::int32_t MaxInt = 2147483647;

// Runs fn and compares the whole text of the ENestError it throws, so a changed word or full stop
// fails the test. A normal return is reported too. An exception of another type is not caught here
// and ends the calling test as a failure.
void ExpectError(const std::function<void()>& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// The placed parts that a group generates at (Trans, Radian), as (x, y, radian) per base part.
struct TPose {
  double x, y, r;
};
// Copies position and angle out as plain numbers before the generated list goes out of scope. The
// poses therefore stay comparable after the group is turned or moved, which the tests rely on when
// they take a "before" picture.
std::vector<TPose> Generated(TNestPartGroup& g, const TPoint2D& trans = TPoint2D(), double radian = 0.0) {
  TNestedParts out;
  g.GenerateNestedParts(nullptr, trans, radian, out);
  std::vector<TPose> poses;
  for (const TNestedPart* p : out) poses.push_back({p->Trans().x, p->Trans().y, p->Radian()});
  return poses;
}

// Angles are compared through cosine and sine, so r and r + 2π count as the same pose; tol applies
// to positions only. A size mismatch leaves just this helper, not the calling test, but it keeps
// the loop from reading past the shorter list.
void ExpectSamePoses(const std::vector<TPose>& a, const std::vector<TPose>& b, double tol = 1e-6) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].x, b[i].x, tol) << i;
    EXPECT_NEAR(a[i].y, b[i].y, tol) << i;
    EXPECT_NEAR(std::cos(a[i].r), std::cos(b[i].r), 1e-9) << i;
    EXPECT_NEAR(std::sin(a[i].r), std::sin(b[i].r), 1e-9) << i;
  }
}

// Every pose turned by Radian about the origin.
std::vector<TPose> Turned(const std::vector<TPose>& poses, double radian) {
  std::vector<TPose> out;
  for (const TPose& p : poses) {
    // The position turns about the origin while the angle is simply added, without wrapping. A
    // member at (30, 0) with angle 0 becomes (0, 30) with π/2 after a quarter turn.
    const TPoint2D t = TPoint2D(p.x, p.y).Rotated(radian);
    out.push_back({t.x, t.y, p.r + radian});
  }
  return out;
}

}  // namespace

// Pins the fixed answers of a group without members. Two conventions meet here: the fill ratio and
// the left part angle use −1 for "no value", while the score and the box overlap are a plain 0.
// The shape and part getters answer null, yet GetPolygons still gives a list, which is empty.
TEST(PartGroup, EmptyGroupFigures) {
  TJobFixture f;
  TNestPartGroup g(&f.Doc, 0.5);
  EXPECT_EQ(g.GetAmount(), MaxInt);
  EXPECT_EQ(g.GetTotal(), MaxInt);
  EXPECT_EQ(g.GetOriScore(), 0.001);
  EXPECT_EQ(g.GetScore(), 0.0);
  EXPECT_TRUE(g.IsSamePart());
  EXPECT_EQ(g.ProgNum(), MaxInt);
  EXPECT_EQ(g.NestStatus(), -1);
  EXPECT_EQ(g.GetGapDist(), 0.5);
  EXPECT_EQ(g.GetFillRatio(), -1.0);
  EXPECT_EQ(g.ExpandedPartCount(), 0);
  EXPECT_EQ(g.ShapePart(), nullptr);
  EXPECT_EQ(g.LeftPartAngle(), -1.0);
  EXPECT_EQ(g.XBoxOverlap(), 0.0);
  EXPECT_EQ(g.GetMaxPart(), nullptr);
  EXPECT_EQ(g.GetCoedgedGroup(), nullptr);
  EXPECT_TRUE(g.GetPolygons()->Empty());
}

TEST(PartGroup, ConstructionErrors) {
  TJobFixture f;
  TNestedParts none;
  ExpectError([&] { TNestPartGroup g(none, false); }, "Error Input!");
  auto part = RectPart(f.Doc, 4, 2);
  TNestPartGroup g(part.get(), part.get(), 0.0, 0.0, TPoint2D(), TPoint2D(4, 0), false);
  // The valid sides are 0 to 3, as used in MeasuresAndQueries; −1 and 4 are the nearest values
  // outside on either end.
  for (const std::int32_t side : {-1, 4}) ExpectError([&] { g.BorderNestedCount(side); }, "Error Input For BorderNestedCount");
}

TEST(PartGroup, MirrorPartCountsForItsSource) {
  TJobFixture f;
  auto source = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, 2, 1));
  auto mirror = std::make_unique<TTestShape>(&f.Doc, RectList(0, 0, 2, 1));
  mirror->FTestIsMirror = true;
  // SetMirror takes the ownership, so the raw pointer has to be taken before the move. The group
  // below uses the mirror as its second member through it.
  TTestShape* m = mirror.get();
  source->SetMirror(std::move(mirror));
  source->FTestAmount = 7;
  TNestPartGroup g(source.get(), m, 0.0, 0.0, TPoint2D(), TPoint2D(2, 0), false);
  // Both members count under the source: the dictionary has one key with the count 2, and none for
  // the mirror. All amounts below are divided by this 2.
  const TShapeCountDict expanded = g.PartsAmount();
  ASSERT_EQ(expanded.Count(), 1u);
  EXPECT_EQ(expanded.Items(source.get()), 2);
  EXPECT_EQ(g.ShapeAmount().Items(source.get()), 2);
  EXPECT_EQ(g.GetAmount(), 3);  // 7 div 2
  EXPECT_TRUE(g.PartAmountEnough(1));
  EXPECT_TRUE(g.PartAmountEnough(3));   // 7 div 3 = 2 >= 2
  EXPECT_FALSE(g.PartAmountEnough(4));  // 7 div 4 = 1 < 2
  // With 9 available and 2 needed per group, 9 div 2 = 4 groups are possible.
  TShapeCountDict available;
  available.Add(source.get(), 9);
  EXPECT_EQ(g.CalcAmountBy(available), 4);
  // The same 9 pieces entered under the mirror do not help, because the need is looked up under
  // the source, and a missing key gives 0.
  TShapeCountDict lacking;
  lacking.Add(m, 9);
  EXPECT_EQ(g.CalcAmountBy(lacking), 0);
  EXPECT_EQ(g.ShapePart(), source.get());
  // Each direct member passes the amount on once.
  g.AddAmountWithMirror(1);
  // One call reaches both members: the source goes from 7 to 8 and the mirror's own amount rises
  // as well.
  EXPECT_EQ(source->FTestAmount, 8);
  EXPECT_EQ(m->FTestAmount, 2);
}

TEST(PartGroup, NestedGroupCountsBasePartsAndStaysRigid) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 4, 12);
  auto b = RectPart(f.Doc, 6, 3, 5);
  // The second part, 6 × 3, is turned by a quarter and so covers −3..0 in x. Moved to x = 13 it
  // lies at 10..13, flush against the right side of the first part.
  TNestPartGroup inner(a.get(), b.get(), 0.0, Pi / 2, TPoint2D(), TPoint2D(13, 0), false);
  TNestPartGroup outer(&f.Doc, 0.0);
  outer.AddMember(&inner, TPoint2D(1, 20), Pi);
  outer.AddMember(a.get(), TPoint2D(30, 0), 0.0);
  outer.GetPolygons();

  // PartCount counts direct members, here the inner group and one part. ExpandedPartCount goes
  // down to the base parts: two from the inner group plus the direct one make 3. PartsAmount and
  // ShapeAmount differ in the same way, so the inner group is a key only in the latter.
  EXPECT_EQ(outer.PartCount(), 2);
  EXPECT_EQ(outer.ExpandedPartCount(), 3);
  EXPECT_EQ(outer.PartsAmount().Items(a.get()), 2);
  EXPECT_EQ(outer.ShapeAmount().Items(&inner), 1);
  EXPECT_EQ(outer.GetAmount(), 5);  // min(12 div 2, 5 div 1)
  EXPECT_EQ(outer.GetGeometricInfo()->Count(), 3);
  EXPECT_EQ(outer.GetPolygons()->Count(), 3u);

  TNestedParts out;
  TGeneratedMemberDict dict;
  outer.GenerateNestedDict(nullptr, TPoint2D(), 0.0, out, dict);
  ASSERT_EQ(out.Count(), 3);
  // The dictionary leads from a generated part back to the direct member of the outer group. The
  // first two parts both come from the inner group, so they share member 0.
  EXPECT_EQ(dict.Items(out[0]), outer.NestedParts()[0]);
  EXPECT_EQ(dict.Items(out[1]), outer.NestedParts()[0]);
  EXPECT_EQ(dict.Items(out[2]), outer.NestedParts()[1]);
  // The inner members' composite placement: turned by π and moved by (1, 20).
  EXPECT_NEAR(out[1]->Trans().x, 1 - 13, 1e-9);
  // Worked through: (13, 0) turned by π is (−13, 0), and adding (1, 20) gives (−12, 20).
  EXPECT_NEAR(out[1]->Trans().y, 20, 1e-9);

  // Poses and box are taken before the turn because Rotate changes the group in place.
  const std::vector<TPose> before = Generated(outer);
  const TRect2D boxBefore = outer.BoundBox();
  outer.Rotate(Pi / 2);
  ExpectSamePoses(Generated(outer), Turned(before, Pi / 2));
  const TRect2D boxAfter = outer.BoundBox();
  // A quarter turn swaps the sides of the box, so the new width is the old height and the other
  // way round.
  EXPECT_NEAR(boxAfter.Width(), boxBefore.Height(), 1e-6);
  EXPECT_NEAR(boxAfter.Height(), boxBefore.Width(), 1e-6);
  // The pack turned with the members.
  const TNestGeometricPack* pack = outer.GetGeometricInfo();
  ASSERT_EQ(pack->Count(), 3);
  // Entry 2 belongs to the direct part placed at (30, 0), which a quarter turn about the origin
  // takes to (0, 30).
  EXPECT_NEAR(pack->GetTrans(2).x, 0.0, 1e-6);
  EXPECT_NEAR(pack->GetTrans(2).y, 30.0, 1e-6);
}

TEST(PartGroup, RotateReadsBackOneEntryMembersAndRenews) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 4);
  // The second copy, turned by π and moved to (20, 4), covers 10..20 × 0..4. The pair fills its 20
  // × 4 box completely, which gives the fill ratio 1 and the width 4.
  TNestPartGroup g(a.get(), a.get(), 0.0, Pi, TPoint2D(), TPoint2D(20, 4), false);
  const double fill = g.GetFillRatio();
  EXPECT_NEAR(fill, 80.0 / 80.0, 1e-9);
  EXPECT_NEAR(g.GetWidth(), 4.0, 1e-9);
  const std::vector<TPose> before = Generated(g);
  g.Rotate(Pi / 6);
  ExpectSamePoses(Generated(g), Turned(before, Pi / 6), 1e-5);
  // The caches follow the turn: a turned box is no longer filled and the width is the new box's.
  EXPECT_LT(g.GetFillRatio(), 0.9);
  // Turned by π/6, the 20 × 4 box grows to about 19.3 × 13.5. The fill falls to about 80 / 260 =
  // 0.31, and the width, the shorter box side, becomes about 13.5.
  const TRect2D box = g.BoundBox();
  EXPECT_NEAR(g.GetWidth(), std::min(box.Width(), box.Height()), 1e-9);
  EXPECT_GT(g.GetScore(), 0.0);
  // Placement at a plate position adds the outer transform.
  ExpectSamePoses(Generated(g, TPoint2D(5, 5), 0.0),
                  [&] {
                    // With the outer angle 0 the plate position is a pure shift, so adding 5 to
                    // both coordinates gives the expected poses.
                    std::vector<TPose> p = Generated(g);
                    for (TPose& q : p) q.x += 5, q.y += 5;
                    return p;
                  }(),
                  1e-9);
  g.Translate(TPoint2D(1, 2));
  // The box was stored by value before Translate, so it still holds the old corner to compare
  // with.
  EXPECT_NEAR(g.BoundBox().xmin, box.xmin + 1, 1e-6);
  EXPECT_NEAR(g.BoundBox().ymin, box.ymin + 2, 1e-6);
}

TEST(PartGroup, NormalizeToFirst) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 4, 2);
  auto b = RectPart(f.Doc, 3, 3);
  TNestPartGroup g(a.get(), b.get(), Pi / 2, 0.0, TPoint2D(10, 5), TPoint2D(20, 7), false);
  // The offset as seen from the first member: (20, 7) − (10, 5) = (10, 2), and turned back by a
  // quarter it is (2, −10). NormalizeToFirst has to leave the second member exactly there once the
  // first stands at the origin with angle 0.
  const TPoint2D relBefore = (g.NestedParts()[1]->Trans() - g.NestedParts()[0]->Trans()).Rotated(-Pi / 2);
  g.NormalizeToFirst();
  const TNestedPart* first = g.NestedParts()[0];
  EXPECT_NEAR(first->Trans().x, 0.0, 1e-9);
  EXPECT_NEAR(first->Trans().y, 0.0, 1e-9);
  EXPECT_NEAR(std::cos(first->Radian()), 1.0, 1e-12);
  const TPoint2D rel = g.NestedParts()[1]->Trans() - first->Trans();
  EXPECT_NEAR(rel.x, relBefore.x, 1e-6);
  EXPECT_NEAR(rel.y, relBefore.y, 1e-6);
  // The second member started at angle 0 and loses the first one's π/2, so it ends at −π/2.
  EXPECT_NEAR(std::cos(g.NestedParts()[1]->Radian()), std::cos(-Pi / 2), 1e-9);
}

TEST(PartGroup, MeasuresAndQueries) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 4);
  // Two copies side by side, the second 3 units higher.
  TNestPartGroup g(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 3), false);
  EXPECT_NEAR(g.GetArea(), 80.0, 1e-9);
  // The hull area is the sum over the two rectangles, 40 + 40. A hull drawn round the stepped pair
  // would be larger than 80.
  EXPECT_NEAR(g.GetHullArea(), 80.0, 1e-9);
  EXPECT_NEAR(g.GetFillRatio(), 80.0 / (20.0 * 7.0), 1e-9);
  // m = (1 + 1) / 2, score = 50 × fill.
  EXPECT_NEAR(g.GetScore(), 50.0 * 80.0 / 140.0, 1e-9);
  EXPECT_EQ(g.GetMaxPart(), a.get());
  // The x ranges 0..10 and 10..20 only touch, so the overlap is 0.
  EXPECT_EQ(g.XBoxOverlap(), 0.0);
  EXPECT_NEAR(g.LeftPartAngle(), 0.0, 1e-12);
  EXPECT_FALSE(g.IsAligned());
  EXPECT_TRUE(g.IsSamePart());
  EXPECT_TRUE(g.PartUsed(a.get()));
  EXPECT_EQ(g.BorderNestedCount(0), 1);  // only the higher copy reaches the top
  EXPECT_EQ(g.BorderNestedCount(1), 1);
  EXPECT_EQ(g.BorderNestedCount(2), 1);
  EXPECT_EQ(g.BorderNestedCount(3), 1);
  EXPECT_FALSE(g.IsLROverlap(0.0));
  EXPECT_TRUE(g.CanTryCoedgeTwo(0.0));
  // A rectangle fills its own box, hence 1. Index 2 lies behind the last member and is answered
  // with 0 instead of an error.
  EXPECT_NEAR(g.GetPartFillRatio(0), 1.0, 1e-9);
  EXPECT_EQ(g.GetPartFillRatio(2), 0.0);

  // Stacked with an overlap: aligned (same width, height below 1.95 heights).
  TNestPartGroup stacked(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(0, 3.5), false);
  // Both copies span 0..10 in x, and the height 3.5 + 4 = 7.5 is below 1.95 × 4 = 7.8. For the
  // same reason both reach side 1 in the next check.
  EXPECT_TRUE(stacked.IsAligned());
  EXPECT_EQ(stacked.BorderNestedCount(1), 2);
  TNestPartGroup exactlyStacked(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(0, 4), false);
  EXPECT_FALSE(exactlyStacked.IsAligned());  // height 8 is not below 7.8
  // Nearly level neighbours: the lower box reaches into the top strip of the higher one.
  TNestPartGroup level(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0.2), false);
  EXPECT_FALSE(level.CanTryCoedgeTwo(0.0));
  TNestPartGroup commoned(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 3), true);
  EXPECT_FALSE(commoned.CanTryCoedgeTwo(0.0));
  TNestPartGroup overlapping(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(5, 1), false);
  // The x ranges are 0..10 and 5..15, so they share 5.
  EXPECT_NEAR(overlapping.XBoxOverlap(), 5.0, 1e-9);
  EXPECT_TRUE(overlapping.IsLROverlap(90.0));
  EXPECT_FALSE(overlapping.IsLROverlap(45.0));

  // Clone: a plain group with copies of the members and the figures.
  g.SetProgNum(7);
  g.SetNestStatus(3);
  std::unique_ptr<TNestPartGroup> copy = g.Clone();
  EXPECT_EQ(copy->PartCount(), 2);
  EXPECT_EQ(copy->ProgNum(), 7);
  EXPECT_EQ(copy->NestStatus(), 3);
  EXPECT_EQ(copy->GetID(), g.GetID());
  EXPECT_NEAR(copy->GetScore(), g.GetScore(), 1e-12);
  EXPECT_NE(copy->NestedParts()[0], g.NestedParts()[0]);
  g.SetProgNum(-4);  // ignored
  EXPECT_EQ(g.ProgNum(), 7);
}

TEST(PartGroup, EquivalentMinMabbTrans) {
  TJobFixture f;
  // The last argument is the gap of 0.5 that the distances below are measured against.
  auto a = RectPart(f.Doc, 10, 4, 10, 0.5);
  // Side by side: the identity is the best candidate.
  TNestPartGroup pair(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  const TArrayInfo lattice = TArrayInfo::Create(TPoint2D(20, 0), TPoint2D(0, 4));
  // The zero vector means "no shift". It is the answer both when the identity is best, as here,
  // and when a candidate is refused, as in the last two checks.
  EXPECT_TRUE(pair.EquivalentMinMabbTrans(lattice, false).IsZero(0.0));
  // Far apart: the first vector brings the second copy 0.3 from the first, within the gap.
  TNestPartGroup apart(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(100, 0), false);
  const TPoint2D t = apart.EquivalentMinMabbTrans(TArrayInfo::Create(TPoint2D(-89.7, 0), TPoint2D(0, 50)), false);
  EXPECT_NEAR(t.x, -89.7, 1e-9);
  EXPECT_NEAR(t.y, 0.0, 1e-9);
  // 0.6 apart is beyond the gap: refused.
  EXPECT_TRUE(apart.EquivalentMinMabbTrans(TArrayInfo::Create(TPoint2D(-89.4, 0), TPoint2D(0, 50)), false).IsZero(0.0));
  // Touching is refused too.
  EXPECT_TRUE(apart.EquivalentMinMabbTrans(TArrayInfo::Create(TPoint2D(-90, 0), TPoint2D(0, 50)), false).IsZero(0.0));
}

TEST(PartGroup, CommonEdgesAndCopies) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 4, 2);
  TNestPartGroup g(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(4, 0), true);
  // A commoned group with no other group set answers itself.
  EXPECT_EQ(g.GetCoedgedGroup(), &g);
  auto plain = std::make_unique<TNestPartGroup>(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(4, 0), false);
  // The pointer is taken over only on acceptance, which is why plain is still filled after
  // std::move. A caller must not assume that the group is gone after this call.
  g.SetCoedgedGroup(std::move(plain));
  EXPECT_NE(plain, nullptr);  // not commoned: stays with the caller
  auto commoned = std::make_unique<TNestPartGroup>(a.get(), a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(4, 0), true);
  TNestPartGroup* kept = commoned.get();
  g.SetCoedgedGroup(std::move(commoned));
  EXPECT_EQ(g.GetCoedgedGroup(), kept);

  TNestedParts generated;
  g.GenerateNestedParts(nullptr, TPoint2D(50, 0), 0.0, generated);
  TNestedPartGroupList relation;
  // The relation names the members in reverse order. The result must be reversed too, which shows
  // that parts are matched through their members and not by position in the relation.
  relation.push_back(std::make_unique<TGroup<TNestedPart*>>(
      std::vector<TNestedPart*>{g.NestedParts()[1], g.NestedParts()[0]}));
  std::unique_ptr<TNestedPartGroupList> mapped = g.CopyCoedgeRelationToGenerated(generated, relation);
  ASSERT_EQ(mapped->size(), 1u);
  EXPECT_EQ((*(*mapped)[0])[0], generated[1]);
  EXPECT_EQ((*(*mapped)[0])[1], generated[0]);
  // One generated part against two members cannot be matched up, so the result is an empty list,
  // not a partial one.
  TNestedParts one;
  one.Add(generated[0]->Clone());
  EXPECT_TRUE(g.CopyCoedgeRelationToGenerated(one, relation)->empty());
}

TEST(PartGroup, RotateAndGenerateOnTwoThreads) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 4);
  auto b = RectPart(f.Doc, 5, 5);
  TNestPartGroup g(a.get(), b.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  // The threads count failures in an atomic, and the test thread checks the sum after both joins.
  // The catch blocks are needed as well: an exception that leaves a thread function ends the whole
  // program.
  std::atomic<int> failures{0};
  std::thread rotator([&] {
    try {
      // 100 quarter turns are 25 full ones, so the second member must come back to (10, 0) apart
      // from rounding.
      for (int i = 0; i < 100; ++i) g.Rotate(Pi / 2);
    } catch (...) {
      ++failures;
    }
  });
  std::thread generator([&] {
    try {
      for (int i = 0; i < 100; ++i) {
        TNestedParts out;
        g.GenerateNestedParts(nullptr, TPoint2D(), 0.0, out);
        // The angle seen here depends on timing and is not checked. The number of parts must be 2
        // at every moment of the turning.
        if (out.Count() != 2) ++failures;
        g.GetScore();
        g.GetFillRatio();
      }
    } catch (...) {
      ++failures;
    }
  });
  // Both threads have to end before the members are read without further protection below.
  rotator.join();
  generator.join();
  EXPECT_EQ(failures.load(), 0);
  // 100 quarter turns: back where it started.
  EXPECT_NEAR(g.NestedParts()[1]->Trans().x, 10.0, 1e-6);
  EXPECT_NEAR(g.NestedParts()[1]->Trans().y, 0.0, 1e-6);
}

TEST(FreeRotGroup, BestArrayAngle) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 4, 2);
  TFreeRotGroup g(&f.Doc, 0.0);
  EXPECT_EQ(g.GetBestArrayAngle(), -1.0);
  g.AddMember(a.get(), TPoint2D(), Pi / 2);
  // The member's angle is given in radians, but the best array angle is in degrees: π/2 becomes
  // 90.
  EXPECT_NEAR(g.GetBestArrayAngle(), 90.0, 1e-9);
  g.SetBestArrayAngle(-30);
  // Negative input is stored in the range of one turn: −30 + 360 = 330.
  EXPECT_NEAR(g.GetBestArrayAngle(), 330.0, 1e-9);
  // Rotate keeps the best array angle; RenewShape forgets it.
  g.GetPolygons();
  g.Rotate(Pi / 2);
  EXPECT_NEAR(g.GetBestArrayAngle(), 330.0, 1e-9);
  g.RenewShape();
  // After RenewShape the angle comes from the member again, which stands at π/2 + π/2 = π, so 180.
  EXPECT_NEAR(g.GetBestArrayAngle(), 180.0, 1e-6);
}

TEST(FreeRotGroup, BestArrayIsAskedOnceUntilRenewed) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 4);
  auto b = RectPart(f.Doc, 10, 4);
  TFreeRotGroup g(a.get(), b.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  // Reads the engine's counter of array calculations. A difference of 0 between two readings
  // proves that a stored array was answered.
  auto asked = [&f] { return f.Engine.GetStatistics().CalcArrayInfoCount; };
  const std::int64_t before = asked();
  const TArrayInfo first = g.GetBestArray();
  EXPECT_EQ(asked(), before + 1);
  // A vector shorter than this bound shows that the array has been set. The cross product in the
  // next check is the cell area, which would be 0 for parallel vectors.
  EXPECT_LT(first.ArrayTrans1.Length(), TFreeRotGroup::UnsetArrayBound);
  EXPECT_GT(std::fabs(first.CrossProduct()), 1.0);
  EXPECT_NEAR(g.ArrayAngleDiff(), 0.0, 1e-6);  // perpendicular vectors
  // A larger engine spacing would give another lattice: the stored one is answered.
  f.Engine.SetPartOffset(1.0);
  const TArrayInfo stored = g.GetBestArray();
  EXPECT_EQ(stored.ArrayTrans1, first.ArrayTrans1);
  EXPECT_EQ(stored.ArrayTrans2, first.ArrayTrans2);
  // The angle 0 leaves the vectors as they are, so they can be compared exactly and still go
  // through Rotate.
  g.Rotate(0.0);  // a turn keeps it
  EXPECT_EQ(g.GetBestArray().ArrayTrans2, first.ArrayTrans2);
  EXPECT_EQ(asked(), before + 1);
  g.RenewShape();
  const TArrayInfo renewed = g.GetBestArray();
  EXPECT_EQ(asked(), before + 2);
  // The wider spacing takes effect only now, after RenewShape, and shows up as a larger cell.
  EXPECT_GT(std::fabs(renewed.CrossProduct()), std::fabs(first.CrossProduct()) + 1.0);
  // The clone carries the figures.
  std::unique_ptr<TFreeRotGroup> copy = g.Clone();
  EXPECT_EQ(copy->GetBestArray().ArrayTrans1, renewed.ArrayTrans1);
  EXPECT_NEAR(copy->GetOriScore(), g.GetOriScore(), 1e-12);
  EXPECT_EQ(g.CloneAsPartGroup()->PartCount(), 2);
}

TEST(FreeRotGroup, CalcEquivalent) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 4);
  TFreeRotGroup g(a.get(), a.get(), 0.0, Pi, TPoint2D(), TPoint2D(20, 4), false);
  const TArrayInfo best = g.GetBestArray();
  // The flag decides whether one member is moved by the first array vector. The two results differ
  // in just that shift, which is checked through member 1.
  std::unique_ptr<TNestPartGroup> on = g.CalcEquivalent(true);
  std::unique_ptr<TNestPartGroup> off = g.CalcEquivalent(false);
  ASSERT_EQ(on->PartCount(), 2);
  ASSERT_EQ(off->PartCount(), 2);
  const TPoint2D d = on->NestedParts()[1]->Trans() - off->NestedParts()[1]->Trans();
  // The shift points downwards or level: a vector with positive y is reversed, one with y = 0 or
  // below is used as it is.
  const TPoint2D expected = best.ArrayTrans1.y > 0.0 ? -best.ArrayTrans1 : best.ArrayTrans1;
  EXPECT_NEAR(d.x, expected.x, 1e-9);
  EXPECT_NEAR(d.y, expected.y, 1e-9);
  // A vector of length 0 would let the two checks above pass without any shift.
  EXPECT_GT(best.ArrayTrans1.Length(), 1.0);
  // The kept member (the one reaching further right) stays in place.
  EXPECT_EQ(on->NestedParts()[0]->Trans(), g.NestedParts()[1]->Trans());
  EXPECT_FALSE(on->IsCommoned());
  EXPECT_GT(on->GetScore(), 0.0);

  TFreeRotGroup three(&f.Doc, 0.0);
  // Three members at x = 0, 10 and 20; CalcEquivalent worked on the pair above but refuses these.
  for (int i = 0; i < 3; ++i) three.AddMember(a.get(), TPoint2D(10.0 * i, 0), 0.0);
  ExpectError([&] { three.CalcEquivalent(true); }, "This Group Cannot be Called in the Condition.");
}

TEST(PartGroup, CollectAmountWalksGroups) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 4, 2);
  auto b = RectPart(f.Doc, 3, 3);
  TNestPartGroup inner(a.get(), b.get(), 0.0, 0.0, TPoint2D(), TPoint2D(4, 0), false);
  TNestPartGroup outer(&inner, a.get(), 0.0, 0.0, TPoint2D(), TPoint2D(0, 10), false);
  TNestedParts placed;
  placed.Add(std::make_unique<TNestedPart>(nullptr, &outer, TPoint2D(), 0.0));
  placed.Add(std::make_unique<TNestedPart>(nullptr, b.get(), TPoint2D(), 0.0));
  TShapeCountDict counts;
  CollectAmount(placed, counts);
  // The nested groups are followed down to the base parts. The outer group gives the first part
  // twice and the second once, and the directly placed second part makes it 2 as well. Just two
  // keys remain, so no group is counted itself.
  EXPECT_EQ(counts.Items(a.get()), 2);
  EXPECT_EQ(counts.Items(b.get()), 2);
  EXPECT_EQ(counts.Count(), 2u);
}
