// The replay of a stored option at the start of a plate (stored copies after the containment and
// collision tests, a group option as a new rigid group) and the user-defined groups first.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "jobmodel/plates/NestPlate.h"
#include "platform/log/ErrorLog.h"
#include "strategy/GroupChoiceTestUtil.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultManager.h"

namespace quorvan::test {
namespace {

// Puts an option of the part at the translations into the option list and selects it.
TNestedOption* Offer(TGroupFixture& f, TNestPlate* plate, const TVPoint2DList& at, std::uint8_t type = 1) {
  auto opt = std::make_unique<TNestedOption>(&f.Part(), plate, f.S->NestTree()->FCurrNode, &at, 0.0, 0);
  opt->SetOption(type, 0);
  f.S->FGoodNodes->Add(std::move(opt), false);
  f.S->FUseOption = f.S->FGoodNodes->Count() - 1;
  return (*f.S->FGoodNodes)[f.S->FUseOption];
}

struct TReplayFixture : TGroupFixture {
  using TGroupFixture::TGroupFixture;
  ~TReplayFixture() { Plate->RemoveAll(false, false); }
};

TEST(NestUseOption, StoredCopiesArePlacedAsTheyStand) {
  TReplayFixture f;
  TNestedOption* opt = Offer(f, f.Plate.get(), {{0, 0}, {20, 0}});
  EXPECT_EQ(f.S->NestUseOption(opt), &f.Part());
  EXPECT_EQ(f.Plate->NestedParts().Count(), 2);
  EXPECT_EQ(f.S->FCompleteCount, 2);
  EXPECT_DOUBLE_EQ(f.S->FLineRight, 30.0);
  EXPECT_EQ(f.S->FTranses->size(), 2u);
  EXPECT_EQ(f.S->FGoodNodes->Count(), 0);
}

TEST(NestUseOption, DroppedReplaysPlaceNothingAndDeleteTheOption) {
  struct TCase {
    const char* Name;
    bool OtherPlate;
    TPoint2D At;
    bool PlacedFirst;  // a part stands at the origin already (the plate has no gap)
    bool Warning;
  };
  const TCase cases[] = {
      {"another plate", true, {0, 0}, false, false},
      {"box outside the plate", false, {95, 0}, false, true},
      {"border copy over a placed part", false, {0, 0}, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReplayFixture f;
    auto other = RectPlate(f.Job.Doc, 100, 50);
    auto corner = RectPart(f.Job.Doc, 10, 5, 1);
    TNestedPart placed(f.Plate.get(), corner.get(), TPoint2D(0, 0), 0.0);
    if (c.PlacedFirst) f.Plate->AddNestedPart(&placed, false);
    const std::int32_t before = f.Plate->NestedParts().Count();
    f.S->FDecideShape = corner.get();
    TCerrCapture log;
    TNestedOption* opt = Offer(f, c.OtherPlate ? other.get() : f.Plate.get(), {c.At});
    EXPECT_EQ(f.S->NestUseOption(opt), corner.get());
    EXPECT_EQ(f.Plate->NestedParts().Count(), before);
    EXPECT_EQ(f.S->FCompleteCount, 0);
    EXPECT_EQ(f.S->FGoodNodes->Count(), 0);
    EXPECT_EQ(log.Contains("Warning: Something Error in FUNC[NestUseOption]"), c.Warning);
    f.Plate->RemoveAll(false, false);
  }
}

TEST(NestUseOption, GroupOptionIsPlacedAtMostSeventeenTimes) {
  TReplayFixture f({{10, 5, 40}}, 400, 50);
  std::int32_t next = 0;
  f.G->Accept = [](double) { return true; };
  f.G->OnLocation = [&](TNestPartGroup*, std::int32_t i, TVPoint2DList& list) {
    f.S->_nestangle = 0;
    list.push_back(TPoint2D(11.0 * next++, 0));
    return i;
  };
  TNestedOption* opt = Offer(f, f.Plate.get(), {{0, 0}}, 5);
  TNestPartShape* shape = f.S->NestUseOption(opt);
  ASSERT_NE(f.S->FTempGroup1, nullptr);
  EXPECT_EQ(shape, f.S->FTempGroup1.get());
  EXPECT_EQ(f.G->LocationCalls, 17);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 17);
  EXPECT_EQ(f.S->FCompleteCount, 17);
  EXPECT_EQ(f.S->FGoodNodes->Count(), 0);

  // A second group option replaces the group; the first stays alive for the tree's decisions.
  TNestPartGroup* first = f.S->FTempGroup1.get();
  f.G->OnLocation = [](TNestPartGroup*, std::int32_t, TVPoint2DList&) { return -2; };
  f.S->FDecideShape = &f.Part();
  opt = Offer(f, f.Plate.get(), {{0, 10}}, 5);
  EXPECT_EQ(f.S->NestUseOption(opt), &f.Part());  // never fits: the previous decision
  EXPECT_EQ(f.Plate->NestedParts().Count(), 17);
  EXPECT_EQ(f.S->FCompleteCount, 17);
  ASSERT_EQ(f.Add->FKeptGroups.size(), 1u);
  EXPECT_EQ(f.Add->FKeptGroups[0].get(), first);
  EXPECT_EQ(f.S->FGoodNodes->Count(), 0);
}

// --- User-defined groups first ---------------------------------------------------------------

// A user-defined group of one copy of the first part whose hull area and fill ratio a test sets.
class TSizedUdf : public TUdfGroup {
 public:
  TSizedUdf(const TNestPartShapes& shapes, double hull, double fill)
      : TUdfGroup(OneCopy(), shapes, 0, 0, false), Hull(hull), Fill(fill) {}
  double GetHullArea() override { return Hull; }
  double GetFillRatio() override { return Fill; }
  double Hull, Fill;

 private:
  static TUdfNestedGroup OneCopy() {
    TUdfNestedGroup n;
    n.push_back(TNestedPartParam(0, TPoint2D(0, 0), 0.0));
    return n;
  }
};

struct TUdfFixture : TGroupFixture {
  TSizedUdf* AddUdf(double hull, double fill = 1.0) {
    return static_cast<TSizedUdf*>(List.Add(std::make_unique<TSizedUdf>(Parts, hull, fill)));
  }
  // Half of what is left of the plate, as the walk reads it.
  double Half() {
    TAreaEnlighten* est = Add->FAreaEnlighten.get();
    return (est->PlateRemainArea() + est->FCurrEmptyArea) / 2.0;
  }
  std::vector<TNestPartGroup*> TreatedIn(std::uint8_t mode) const {
    std::vector<TNestPartGroup*> out;
    for (const auto& t : G->Treated)
      if (t.Mode == mode) out.push_back(t.Group);
    return out;
  }
  TUdfGroupList List;
};

TEST(TryUdfGroupsFirst, GroupsTooLargeForWhatIsLeftAreSkipped) {
  TUdfFixture f;
  const double half = f.Half();
  ASSERT_GT(half, 0.0);
  TSizedUdf* first = f.AddUdf(10.0);
  f.AddUdf(half * 1.5);
  f.AddUdf(half * 2.0);
  f.G->OnTreat = [](TNestPartGroup*) -> std::uint8_t { return 1; };
  f.S->TryUdfGroupsFirst(&f.List);
  EXPECT_EQ(f.TreatedIn(0), std::vector<TNestPartGroup*>{first});
}

TEST(TryUdfGroupsFirst, AfterAFailureOnlyGroupsUpToATenthLargerAreTreated) {
  TUdfFixture f;
  TSizedUdf* failed = f.AddUdf(50.0, 0.5);                                    // 25
  f.AddUdf(std::nextafter(1.1 * 25.0, 100.0), 1.0);                           // just above 1.1 times
  TSizedUdf* same = f.AddUdf(1.1 * 25.0, 1.0);                                // exactly 1.1 times
  f.G->OnTreat = [](TNestPartGroup*) -> std::uint8_t { return 3; };
  f.S->TryUdfGroupsFirst(&f.List);
  EXPECT_EQ(f.TreatedIn(0), (std::vector<TNestPartGroup*>{failed, same}));
}

TEST(TryUdfGroupsFirst, MarkedGroupsAreTreatedOnceMoreAndTheMarksCleared) {
  TUdfFixture f;
  TSizedUdf* marked = f.AddUdf(10.0);
  TSizedUdf* late = f.AddUdf(10.0);
  f.S->FIllegalList->AddOrSetValue(&f.Part(), 1);  // a plain shape: cleared, not treated
  f.S->FIllegalList->AddOrSetValue(marked, 1);
  // The second treatment marks another group: the walk goes on over what it started with.
  f.G->OnTreat = [&](TNestPartGroup*) -> std::uint8_t {
    if (f.S->FTreatMode == 1) f.S->FIllegalList->AddOrSetValue(late, 1);
    return 3;
  };
  f.S->TryUdfGroupsFirst(nullptr);  // no list: the marks are still treated
  EXPECT_TRUE(f.TreatedIn(0).empty());
  EXPECT_EQ(f.TreatedIn(1), std::vector<TNestPartGroup*>{marked});
  EXPECT_EQ(f.S->FIllegalList->Count(), 0);
  EXPECT_EQ(f.S->FTreatMode, 0);

  // A failing second treatment leaves the mode at 0 and the marks in place.
  f.S->FIllegalList->AddOrSetValue(marked, 1);
  f.G->OnTreat = [&](TNestPartGroup*) -> std::uint8_t {
    if (f.S->FTreatMode == 1) throw ENestError("treatment failed");
    return 1;
  };
  EXPECT_THROW(f.S->TryUdfGroupsFirst(&f.List), ENestError);
  EXPECT_EQ(f.S->FTreatMode, 0);
  EXPECT_EQ(f.S->FIllegalList->Count(), 1);
}

}  // namespace
}  // namespace quorvan::test
