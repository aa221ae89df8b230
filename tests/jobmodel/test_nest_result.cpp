// Result status and result records: the status set, placements, plate records with their
// collision check, and the user-defined group information of a result.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/results/NestResult.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using test::OneGap;
using test::RectList;
using test::RectRing;
using test::THostPart;
using test::THostSpace;

// The eight statuses take one bit each, which just fills a byte.
static_assert(sizeof(TResultStatusSet) == 1);

TEST(ResultStatus, Operations) {
  TAutoNestResultStatus s;
  EXPECT_TRUE(s.IsOK());
  // A custom stop can still come with a result: the no-result flag stays clear and the status is
  // OK, yet HasNoException answers false. rsNoPlates then sets the flag, and OK is lost.
  s.AddStatus(rsCustomStop);
  EXPECT_FALSE(s.IsNoResult);
  EXPECT_TRUE(s.Has(rsCustomStop));
  EXPECT_TRUE(s.IsOK());
  EXPECT_FALSE(s.HasNoException());
  s.AddStatus(rsNoPlates);
  EXPECT_TRUE(s.IsNoResult);
  EXPECT_FALSE(s.IsOK());
  s.Ignore(rsNoPlates);
  s.Ignore(rsCustomStop);
  EXPECT_EQ(s.Status.Bits, 0);
  EXPECT_TRUE(s.IsOK());  // no result flag, but nothing in the set

  // Only rsCollision with the no-result flag: not OK, yet no exception.
  s.ResetStatus(true);
  s.AddStatus(rsCollision);
  EXPECT_FALSE(s.IsOK());
  EXPECT_TRUE(s.HasNoException());
  for (TResultStatus r : {rsUnknownStrategy, rsSmallPlate}) {
    s.AddStatus(r);
    EXPECT_TRUE(s.HasNoException());
  }
  // These five, unlike the three above, count as exceptions. The ordinal is the bit position, so
  // each sets exactly 1 << r.
  for (TResultStatus r : {rsNoPlates, rsNotEnoughParts, rsNoParts, rsCustomStop, rsNestError}) {
    TAutoNestResultStatus t;
    t.AddStatus(r);
    EXPECT_FALSE(t.HasNoException()) << int(r);
    EXPECT_EQ(t.Status.Bits, 1u << r);
  }
  // Ordinals beyond 7 change nothing.
  TAutoNestResultStatus u;
  // 1 << 8 lies outside the byte: adding such a value must set no bit and leave the no-result flag
  // clear, and asking for it answers false.
  u.AddStatus(static_cast<TResultStatus>(8));
  EXPECT_FALSE(u.IsNoResult);
  EXPECT_EQ(u.Status.Bits, 0);
  EXPECT_FALSE(u.Has(static_cast<TResultStatus>(8)));
}

TEST(ResultStatus, Unions) {
  TAutoNestResultStatus none;  // has no result
  none.AddStatus(rsNoParts);
  TAutoNestResultStatus none2;
  none2.AddStatus(rsNestError);
  TAutoNestResultStatus some;  // has a result
  some.AddStatus(rsCustomStop);

  // AndUnion ends without a result only when both sides have none, and then merges their statuses.
  // Joined with a side that has a result, the flag clears and the set ends up empty.
  TAutoNestResultStatus a = none;
  a.AndUnion(some);
  EXPECT_FALSE(a.IsNoResult);
  EXPECT_TRUE(a.Status.Empty());
  a = none;
  a.AndUnion(none2);
  EXPECT_TRUE(a.IsNoResult);
  EXPECT_TRUE(a.Has(rsNoParts) && a.Has(rsNestError));

  // OrUnion is without a result as soon as one side is, and keeps the statuses of both.
  a = some;
  a.OrUnion(none);
  EXPECT_TRUE(a.IsNoResult);
  EXPECT_TRUE(a.Has(rsCustomStop) && a.Has(rsNoParts));
  // Union merges the statuses in the same way but leaves the flag of the left side as it was.
  a = some;
  a.Union(none);
  EXPECT_FALSE(a.IsNoResult);
  EXPECT_TRUE(a.Has(rsCustomStop) && a.Has(rsNoParts));
}

// Engine stands first because members are initialised in declaration order and both host parts are
// built from it. Part and Other have equal outlines and amounts, so only their identity tells them
// apart.
struct TResultFixture {
  TNestEngine Engine{false, "test"};
  std::shared_ptr<THostPart> Part = std::make_shared<THostPart>(Engine, RectList(0, 0, 10, 10), 5);
  std::shared_ptr<THostPart> Other = std::make_shared<THostPart>(Engine, RectList(0, 0, 10, 10), 5);
  std::shared_ptr<THostSpace> Space =
      std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 100)), OneGap(0.0));

  TNestedPartResultPtr Place(std::shared_ptr<INestPart> part, double x, double y, double r = 0.0,
                             std::int32_t continueIdx = -1) {
    auto p = std::make_shared<TNestedPartResult>();
    p->FPart = std::move(part);
    p->FTranslation = TPoint2D(x, y);
    p->FRotation = r;
    p->FContinueIdx = continueIdx;
    return p;
  }
};

TEST(NestedPartResult, CloneSameAsAndPart) {
  TResultFixture f;
  const TNestedPartResultPtr p = f.Place(f.Part, 10, 20, 0.5, -3);
  const TNestedPartResultPtr c = p->Clone();
  EXPECT_NE(c.get(), p.get());
  EXPECT_TRUE(c->SameAs(*p));
  EXPECT_EQ(c->GetPart().get(), static_cast<IENestPart*>(&f.Part->FEnginePart));
  EXPECT_TRUE(p->IsNew());

  struct TCase {
    double dr, dx, dy;
    bool same;
  };
  // The limits lie between the tried values: the angle may differ by 1e-6 but not by 3e-6, a
  // coordinate by 0.0009 but not by 0.0011, in either direction.
  for (const TCase& t : std::vector<TCase>{{1e-6, 0.0009, -0.0009, true},
                                          {3e-6, 0.0, 0.0, false},
                                          {0.0, 0.0011, 0.0, false},
                                          {0.0, 0.0, -0.0011, false}}) {
    const TNestedPartResultPtr q = f.Place(f.Part, 10 + t.dx, 20 + t.dy, 0.5 + t.dr, -3);
    EXPECT_EQ(q->SameAs(*p), t.same) << t.dr << " " << t.dx << " " << t.dy;
  }
  // Each of these differs from p in one point only, first the part and then the index, and neither
  // has a tolerance.
  EXPECT_FALSE(f.Place(f.Other, 10, 20, 0.5, -3)->SameAs(*p));
  EXPECT_FALSE(f.Place(f.Part, 10, 20, 0.5, -2)->SameAs(*p));

  // New placements; parts without engine part.
  EXPECT_TRUE(f.Place(f.Part, 0, 0, 0, -1)->IsNew());
  EXPECT_FALSE(f.Place(f.Part, 0, 0, 0, 0)->IsNew());
  const TNestedPartResult empty;
  EXPECT_FALSE(empty.IsNew());
  EXPECT_EQ(TNestedPartResult().GetPart(), nullptr);
  // With an empty pack in the host there is no engine part to hand out, and GetPart answers null
  // instead of raising.
  f.Other->FUseEmptyPack = true;
  EXPECT_EQ(f.Place(f.Other, 0, 0)->GetPart(), nullptr);
  // Through its interface.
  EXPECT_NE(Supports<IENestedPart>(p), nullptr);
}

TEST(NestedPlateResult, SameAsAndIsNew) {
  TResultFixture f;
  TNestedPlateResult a(f.Space);
  TNestedPlateResult b(f.Space);
  EXPECT_TRUE(a.IsNew());
  EXPECT_EQ(a.Amount, 1);
  EXPECT_TRUE(a.IsFree);
  EXPECT_DOUBLE_EQ(a.OriginLength, -1.0);
  EXPECT_DOUBLE_EQ(a.ActualLength, -1.0);
  EXPECT_TRUE(a.SameAs(b));

  // Both plates hold the same two placements, in opposite order. IsNew follows the first one:
  // index 2 makes a not new, while −1 makes b new although its second placement has index 2.
  a.NestedParts = {f.Place(f.Part, 0, 0, 0, 2), f.Place(f.Part, 20, 0)};
  b.NestedParts = {f.Place(f.Part, 20, 0), f.Place(f.Part, 0, 0, 0, 2)};
  EXPECT_FALSE(a.IsNew());
  EXPECT_TRUE(b.IsNew());
  EXPECT_FALSE(a.SameAs(b));  // same placements, other order
  std::swap(b.NestedParts[0], b.NestedParts[1]);
  EXPECT_TRUE(a.SameAs(b));
  a.CoedgeInfo->AddNewGroup({a.NestedParts[0].get(), a.NestedParts[1].get()});
  EXPECT_FALSE(a.SameAs(b));  // group counts differ
  // Outline and gap equal those of f.Space, but this is another object, and spaces are compared by
  // identity. Null for the common-edge information yields an empty one with no groups.
  TNestedPlateResult c(std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 100, 100)), OneGap(0.0)),
                       {f.Place(f.Part, 0, 0, 0, 2), f.Place(f.Part, 20, 0)}, nullptr);
  EXPECT_EQ(c.CoedgeInfo->GroupCount(), 0);
  EXPECT_FALSE(c.SameAs(b));  // another space
}

TEST(NestedPlateResult, CheckCollision) {
  TResultFixture f;
  TNestedPlateResult plate(f.Space);
  EXPECT_FALSE(plate.CheckCollision(0.0));

  // Apart.
  plate.NestedParts = {f.Place(f.Part, 10, 10), f.Place(f.Part, 30, 10)};
  EXPECT_FALSE(plate.CheckCollision(0.0));
  // Overlapping by 0.025: beyond the tolerance 0.02 of a plain plate, within 0.03 of a plate with a
  // common-edge group or of a gap of 0.06.
  plate.NestedParts = {f.Place(f.Part, 10, 10), f.Place(f.Part, 19.975, 10)};
  // The first part ends at x = 20 and the second starts at 19.975. The overlap of 0.025 lies
  // between the two tolerances, so the same placements collide or pass depending on the gap and
  // the group.
  EXPECT_TRUE(plate.CheckCollision(0.0));
  EXPECT_FALSE(plate.CheckCollision(0.06));
  plate.CoedgeInfo->AddNewGroup({plate.NestedParts[0].get(), plate.NestedParts[1].get()});
  EXPECT_FALSE(plate.CheckCollision(0.0));
  EXPECT_FALSE(plate.CheckCollision(0.02));
  // Deep overlap collides with every tolerance.
  plate.NestedParts = {f.Place(f.Part, 10, 10), f.Place(f.Part, 15, 10)};
  EXPECT_TRUE(plate.CheckCollision(0.06));

  // The engine's failure passes to the caller; a first placement without engine part is refused.
  f.Other->FUseEmptyPack = true;
  plate.NestedParts = {f.Place(f.Part, 10, 10), f.Place(f.Other, 30, 10)};
  EXPECT_THROW(plate.CheckCollision(0.0), ENestError);
  plate.NestedParts = {std::make_shared<TNestedPartResult>()};
  EXPECT_THROW(plate.CheckCollision(0.0), ENestError);
}

TEST(NestResult, RecordsSummaryAndPlates) {
  auto info = std::make_unique<TOneResult>();
  TOneResult* kept = info.get();
  TNestResult r(std::move(info));
  EXPECT_EQ(r.AbstractInfo(), kept);
  EXPECT_TRUE(r.FResultStatus.IsOK());
  EXPECT_FALSE(r.FResultStatus.IsNoResult);
  EXPECT_EQ(r.Count(), 0);
  EXPECT_THROW(r[0], ENestError);
  r.SetAbstractInfo(nullptr);
  EXPECT_NE(r.AbstractInfo(), nullptr);

  TResultFixture f;
  r.Add(std::make_unique<TNestedPlateResult>(f.Space));
  EXPECT_EQ(r.Count(), 1);
  EXPECT_EQ(r[0]->Space, f.Space);

  TNestSpaceList spaces;
  spaces.Add(TNestSpace(TRect2D(0, 0, 10, 20), 2, false));
  // Adding the same list twice leaves one entry, so equal plates are not repeated.
  // SetPlatesRecommanded below replaces the list instead of extending it, hence 2 and not 3.
  r.AddPlatesRecommanded(spaces);
  r.AddPlatesRecommanded(spaces);
  EXPECT_EQ(r.PlatesRecommanded().Count(), 1);
  auto list = std::make_unique<TNestSpaceList>();
  list->Add(TNestSpace(TRect2D(0, 0, 5, 5), 1, false));
  list->Add(TNestSpace(TRect2D(0, 0, 6, 6), 1, false));
  r.SetPlatesRecommanded(std::move(list));
  EXPECT_EQ(r.PlatesRecommanded().Count(), 2);
}

TEST(NestResult, UdfGroupInfo) {
  test::TJobFixture job;
  job.Doc.InitializeUdfNested(2);
  // The position of a group in the document is what the dictionary returns later: −2 and −4 map to
  // 0, −3 maps to 1.
  job.Doc.FUdfNested[0] = {-2, -4};
  job.Doc.FUdfNested[1] = {-3};

  TResultFixture f;
  TNestResult r(nullptr);
  TNestedPlateResult* p1 = r.Add(std::make_unique<TNestedPlateResult>(f.Space));
  TNestedPlateResult* p2 = r.Add(std::make_unique<TNestedPlateResult>(f.Space));
  // Indices −1 and 0 belong to no user-defined group and must be skipped; −7 is unknown to the
  // document and occurs twice.
  p1->NestedParts = {f.Place(f.Part, 0, 0, 0, -2), f.Place(f.Part, 0, 0, 0, -3), f.Place(f.Part, 0, 0, 0, -1)};
  p2->NestedParts = {f.Place(f.Part, 0, 0, 0, -2), f.Place(f.Part, 0, 0, 0, -7), f.Place(f.Part, 0, 0, 0, 0),
                     f.Place(f.Part, 0, 0, 0, -7), f.Place(f.Part, 0, 0, 0, -4)};
  TCerrCapture log;
  r.SetUdfGroupInfo(job.Doc);

  ASSERT_EQ(r.FUdfNestedDict.Count(), 4u);
  EXPECT_EQ(r.FUdfNestedDict.Items(-2), 0);
  EXPECT_EQ(r.FUdfNestedDict.Items(-3), 1);
  EXPECT_EQ(r.FUdfNestedDict.Items(-4), 0);
  EXPECT_EQ(r.FUdfNestedDict.Items(-7), -1);
  // Keys keep the order of first appearance, plate by plate, so −7 comes before −4.
  EXPECT_EQ(r.FUdfNestedDict.Keys(), (std::vector<std::int32_t>{-2, -3, -7, -4}));
  ASSERT_EQ(r.FUdfGroupSet.Count(), 4u);
  const TGroup<TNestedPartResult*>& g2 = *r.FUdfGroupSet.GetValue(-2);
  // A group spans plates and holds plain pointers to the placements, so it is valid only while
  // NestedParts keeps them; after a change SetUdfGroupInfo has to run again.
  EXPECT_EQ(g2, (TGroup<TNestedPartResult*>{p1->NestedParts[0].get(), p2->NestedParts[0].get()}));
  EXPECT_EQ(r.FUdfGroupSet.GetValue(-3)->size(), 1u);
  EXPECT_EQ(r.FUdfGroupSet.GetValue(-7)->size(), 2u);
  // −7 occurs twice but is reported once, and its placements are still grouped.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Unknown user-defined group id: -7"}));

  // A result of new placements only gets empty dictionaries (and a rebuild drops the old ones).
  p1->NestedParts = {f.Place(f.Part, 0, 0)};
  p2->NestedParts = {f.Place(f.Part, 5, 0)};
  r.SetUdfGroupInfo(job.Doc);
  EXPECT_EQ(r.FUdfNestedDict.Count(), 0u);
  EXPECT_EQ(r.FUdfGroupSet.Count(), 0u);
}

}  // namespace
}  // namespace quorvan
