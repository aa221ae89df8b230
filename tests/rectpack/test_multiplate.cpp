// The multi-plate packers: column generation, sequential value correction and the plate-by-plate
// tree search. Every layout they answer is checked for plate, gap, ids, amounts and plate counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "rectpack/PackCheck.h"

using namespace quorvan;
using quorvan::testing_rectpack::ValidPacking;

namespace {

// A clock whose every reading is 100 ms later than the one before: budgets end after a known
// number of polls, without waiting.
class TTickClock : public IClock {
 public:
  std::int64_t NowMs() override { return FNow += 100; }
  std::int64_t UnixSeconds() override { return 1798761600 + FNow / 1000; }
  void SleepMs(std::int64_t ms) override { FNow += ms; }

 private:
  std::int64_t FNow = 0;
};

// A clock that sets the column generation's flag at its n-th reading, as a stop from outside
// would in the middle of a run.
class TTripClock : public TTickClock {
 public:
  explicit TTripClock(std::int32_t n) : FLeft(n) {}
  std::int64_t NowMs() override {
    if (--FLeft == 0) ColumnGenerationTerminated = true;
    return TTickClock::NowMs();
  }

 private:
  std::int32_t FLeft;
};

// The flags cleared around each test.
struct TFlags {
  TFlags() { Clear(); }
  ~TFlags() { Clear(); }
  static void Clear() {
    RectNestTerminated = false;
    ColumnGenerationTerminated = false;
  }
};

TNestSpaceList Spaces(std::initializer_list<TNestSpace> items) {
  TNestSpaceList s;
  for (const TNestSpace& i : items) s.Add(i);
  return s;
}

// One plate layout as the packers hand it out.
struct TLayout {
  TRect2D Plate;
  std::int32_t Count = 0;
  TNestedRects Rects;
};

// Checks every layout against the kinds, gap and spaces: a valid packing of its plate, copies
// within the amounts over all plates, layouts per plate size within the plates of that size. Answers the copies placed per kind.
std::vector<std::int32_t> ExpectValid(const std::vector<TLayout>& layouts, const TNestRectList& kinds, double gap,
                                      const TNestSpaceList& spaces) {
  std::vector<std::int32_t> placed(kinds.size(), 0);
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    SCOPED_TRACE("layout " + std::to_string(l));
    const TLayout& layout = layouts[l];
    EXPECT_GE(layout.Count, 1);
    std::int32_t room = 0, used = 0;
    for (const TNestSpace& s : spaces)
      if (std::fabs(s.Width() - layout.Plate.Width()) < 1e-6 && std::fabs(s.Height() - layout.Plate.Height()) < 1e-6)
        room += s.Ratio;
    for (const TLayout& other : layouts)
      if (std::fabs(other.Plate.Width() - layout.Plate.Width()) < 1e-6 &&
          std::fabs(other.Plate.Height() - layout.Plate.Height()) < 1e-6)
        used += other.Count;
    EXPECT_LE(used, room) << "more layouts than plates of the size";
    EXPECT_TRUE(ValidPacking(layout.Rects, layout.Plate.Width(), layout.Plate.Height(), kinds, gap));
    for (const TNestedRect& r : layout.Rects) {
      EXPECT_NEAR(r.Rotation, r.IsRotate ? std::numbers::pi / 2 : 0.0, 1e-12);
      const std::int32_t id = r.NestRect.Id;
      if (id >= 0 && id < static_cast<std::int32_t>(kinds.size())) placed[static_cast<std::size_t>(id)] += layout.Count;
    }
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) EXPECT_LE(placed[k], std::max(0, kinds[k].Amount)) << "kind " << k;
  return placed;
}

std::vector<TLayout> LayoutsOf(const TBCPSolution<TRectPattern>& s, std::int32_t from = 0) {
  std::vector<TLayout> r;
  for (std::int32_t i = from; i < s.GetCount(); ++i) {
    const auto& sub = s.GetSubSolution(i);
    r.push_back(TLayout{sub.Key->PlateRect(), sub.Value, sub.Key->Rects()});
  }
  return r;
}

std::vector<TLayout> LayoutsOf(const std::vector<TMultiRectMultiPlateDFS::TPlatePacking>& records) {
  std::vector<TLayout> r;
  for (const auto& p : records) {
    TLayout l{p.Plate, p.PlateCount, p.Rects};
    for (const TNestedRectsDFS& strip : p.Strips) l.Rects.AddRange(strip);
    r.push_back(std::move(l));
  }
  return r;
}

double PlacedArea(const std::vector<std::int32_t>& placed, const TNestRectList& kinds) {
  double a = 0.0;
  for (std::size_t k = 0; k < kinds.size(); ++k) a += placed[k] * kinds[k].Area();
  return a;
}

// The acceptance set: three kinds on spaces of counts 5 and 3.
TNestRectList ThreeKinds() {
  return {TNestRect(4, 11, TRect2D(0, 0, 50, 50)), TNestRect(4, 12, TRect2D(0, 0, 50, 25)),
          TNestRect(4, 13, TRect2D(0, 0, 30, 30))};
}
TNestSpaceList FiveAndThree() {
  return Spaces({TNestSpace(TRect2D(0, 0, 100, 50), 5, false), TNestSpace(TRect2D(0, 0, 60, 60), 3, false)});
}

// A layout of n copies of kind id on a grid of cell size (w, h), row-wise over the plate width.
std::unique_ptr<TRectPattern> Grid(const TNestRect& kind, std::int32_t id, std::int32_t n, const TRect2D& plate) {
  TNestedRects rects;
  TNestRect source = kind;
  source.Id = id;
  const auto across = static_cast<std::int32_t>(plate.Width() / kind.Width());
  for (std::int32_t i = 0; i < n; ++i)
    rects.Add(TNestedRect(source, TPoint2D((i % across) * kind.Width(), (i / across) * kind.Height())));
  return std::make_unique<TRectPattern>(rects, plate);
}

// A seed that places every copy of ThreeKinds on full plates: two plates of 2 x 50 x 50, one of
// 4 x 50 x 25, one 60 x 60 plate of 4 x 30 x 30 (optimal: no plate wastes area). With more = true
// the first pattern stands for three plates, six copies of a kind of amount 4.
std::unique_ptr<TBCPSolution<TRectPattern>> FullSeed(bool more) {
  const TNestRectList k = ThreeKinds();
  auto s = std::make_unique<TBCPSolution<TRectPattern>>();
  s->AddSubSolution(Grid(k[0], 0, 2, TRect2D(0, 0, 100, 50)), more ? 3 : 2);
  s->AddSubSolution(Grid(k[1], 1, 4, TRect2D(0, 0, 100, 50)), 1);
  s->AddSubSolution(Grid(k[2], 2, 4, TRect2D(0, 0, 60, 60)), 1);
  return s;
}

bool AllNoJostle(const TBCPSolution<TRectPattern>& s) {
  for (std::int32_t i = 0; i < s.GetCount(); ++i)
    if (!s.GetSubSolution(i).Key->NoJostle()) return false;
  return s.GetCount() > 0;
}
bool AnyNoJostle(const TBCPSolution<TRectPattern>& s) {
  for (std::int32_t i = 0; i < s.GetCount(); ++i)
    if (s.GetSubSolution(i).Key->NoJostle()) return true;
  return false;
}

}  // namespace

TEST(ColumnGeneration, ThreeKindsOnSpacesOfFiveAndThree) {
  TFlags flags;
  TCGRectNest::Initialize();
  const TNestRectList kinds = ThreeKinds();
  const TNestSpaceList spaces = FiveAndThree();
  for (const double seconds : {0.0, -3.0, 5.0}) {
    SCOPED_TRACE(seconds);
    TTickClock clock;
    TClockGuard guard(&clock);
    std::unique_ptr<TBCPSolution<TRectPattern>> solution;
    ASSERT_TRUE(TCGRectNest(kinds, spaces, 0.0).RunRectNest(seconds, solution));
    ASSERT_NE(solution, nullptr);
    const auto placed = ExpectValid(LayoutsOf(*solution), kinds, 0.0, spaces);
    // Room for everything: every copy is placed.
    EXPECT_EQ(placed, (std::vector<std::int32_t>{4, 4, 4}));
    EXPECT_FALSE(AnyNoJostle(*solution));
    // Budget-free, the integer master runs to its optimum: three full 100 x 50 plates and the
    // 60 x 60 plate for the 30 x 30 copies.
    if (seconds <= 0.0) {
      double area = 0.0;
      for (const TLayout& l : LayoutsOf(*solution)) area += l.Count * l.Plate.AreaAbs();
      EXPECT_DOUBLE_EQ(area, 3 * 5000.0 + 3600.0);
    }
    // Repeatable.
    std::unique_ptr<TBCPSolution<TRectPattern>> again;
    TCGRectNest(kinds, spaces, 0.0).RunRectNest(seconds, again);
    ASSERT_EQ(again->GetCount(), solution->GetCount());
    for (std::int32_t i = 0; i < solution->GetCount(); ++i)
      EXPECT_TRUE(again->GetSubSolution(i).Key->IsEqual(*solution->GetSubSolution(i).Key));
  }
  // With a gap, and kinds that do not all fit: still within amounts and counts.
  const TNestRectList many = {TNestRect(30, 0, TRect2D(0, 0, 45, 20)), TNestRect(20, 1, TRect2D(0, 0, 25, 25)),
                              TNestRect(9, 2, TRect2D(0, 0, 70, 10)), TNestRect(0, 3, TRect2D(0, 0, 5, 5)),
                              TNestRect(2, 4, TRect2D(0, 0, 200, 5))};
  std::unique_ptr<TBCPSolution<TRectPattern>> solution;
  ASSERT_TRUE(TCGRectNest(many, spaces, 2.0).RunRectNest(0.0, solution));
  const auto placed = ExpectValid(LayoutsOf(*solution), many, 2.0, spaces);
  EXPECT_EQ(placed[3], 0);  // amount 0
  EXPECT_EQ(placed[4], 0);  // fits no space
  EXPECT_GT(placed[0] + placed[1] + placed[2], 0);
}

TEST(ColumnGeneration, SeedsFromThePool) {
  TFlags flags;
  const TNestRectList kinds = ThreeKinds();
  const TNestSpaceList spaces = FiveAndThree();
  const auto run = [&] {
    std::unique_ptr<TBCPSolution<TRectPattern>> solution;
    EXPECT_TRUE(TCGRectNest(kinds, spaces, 0.0).RunRectNest(0.0, solution));
    ExpectValid(LayoutsOf(*solution), kinds, 0.0, spaces);
    return solution;
  };
  // An optimal seed is the answer (ties keep the seed), its layouts flagged not to be jostled.
  TCGRectNest::Initialize();
  TCGRectNest::AddIntialSolution(*FullSeed(false));
  auto seeded = run();
  EXPECT_TRUE(AllNoJostle(*seeded));
  EXPECT_EQ(seeded->GetCount(), 3);

  // A seed over an amount (six copies of a kind of four) is skipped, as are seeds over the plate
  // counts, on a plate size the run does not have, or with rectangles of another size.
  TCGRectNest::Initialize();
  TCGRectNest::AddIntialSolution(*FullSeed(true));
  auto overPlates = FullSeed(false);
  overPlates->AddSubSolution(Grid(ThreeKinds()[2], 2, 0, TRect2D(0, 0, 60, 60)), 3);  // 4 plates of 3
  TCGRectNest::AddIntialSolution(*overPlates);
  auto otherPlate = std::make_unique<TBCPSolution<TRectPattern>>();
  otherPlate->AddSubSolution(Grid(kinds[2], 2, 4, TRect2D(0, 0, 61, 60)), 1);
  TCGRectNest::AddIntialSolution(*otherPlate);
  auto otherSize = std::make_unique<TBCPSolution<TRectPattern>>();
  otherSize->AddSubSolution(Grid(TNestRect(4, 0, TRect2D(0, 0, 30, 29)), 2, 4, TRect2D(0, 0, 60, 60)), 1);
  TCGRectNest::AddIntialSolution(*otherSize);
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 4);
  EXPECT_FALSE(AnyNoJostle(*run()));

  // Initialize empties the pool: the optimal seed is gone with it.
  TCGRectNest::AddIntialSolution(*FullSeed(false));
  TCGRectNest::Initialize();
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 0);
  EXPECT_FALSE(AnyNoJostle(*run()));
}

TEST(ColumnGeneration, StopsAndEmptyInput) {
  TFlags flags;
  TCGRectNest::Initialize();
  std::unique_ptr<TBCPSolution<TRectPattern>> solution = std::make_unique<TBCPSolution<TRectPattern>>();
  // Nothing to place: no solution, and the caller's old one is released.
  EXPECT_FALSE(TCGRectNest({TNestRect(0, 0, TRect2D(0, 0, 5, 5))}, FiveAndThree(), 0.0).RunRectNest(1.0, solution));
  EXPECT_EQ(solution, nullptr);
  EXPECT_FALSE(TCGRectNest(ThreeKinds(), TNestSpaceList(), 0.0).RunRectNest(1.0, solution));
  EXPECT_THROW(TCGRectNest(ThreeKinds(), FiveAndThree(), 0.0).RunRectNest(std::nan(""), solution), ENestError);
  // A flag set before the call: back at once, whatever comes back is valid.
  for (std::atomic<bool>* flag : {&RectNestTerminated, &ColumnGenerationTerminated}) {
    TFlags::Clear();
    flag->store(true);
    TCGRectNest(ThreeKinds(), FiveAndThree(), 0.0).RunRectNest(1e6, solution);
    if (solution) ExpectValid(LayoutsOf(*solution), ThreeKinds(), 0.0, FiveAndThree());
  }
  // Set during a run with a budget of days: the run ends at its next poll with its best start.
  TFlags::Clear();
  std::mt19937 random(5);
  const TNestRectList kinds = testing_rectpack::RandomKinds(random, 30, 100.0);
  for (const std::int32_t reading : {1, 3, 10, 40}) {
    SCOPED_TRACE(reading);
    TFlags::Clear();
    TTripClock clock(reading);
    TClockGuard guard(&clock);
    TCGRectNest(kinds, FiveAndThree(), 1.0).RunRectNest(1e6, solution);
    EXPECT_TRUE(ColumnGenerationTerminated.load());
    if (solution) ExpectValid(LayoutsOf(*solution), kinds, 1.0, FiveAndThree());
  }
}

TEST(ValueCorrection, PlacesWithinAmountsAndAppends) {
  TFlags flags;
  const TNestRectList kinds = ThreeKinds();
  const TNestSpaceList spaces = FiveAndThree();
  TBCPSolution<TRectPattern> solution;
  solution.AddSubSolution(std::make_unique<TRectPattern>(TNestedRects(), TRect2D(0, 0, 7, 7)), 1);
  ASSERT_TRUE(TSVCBPRGNest(spaces, kinds, 0.0, 0.0, false, 1).Nest(solution));
  ASSERT_GT(solution.GetCount(), 1);
  EXPECT_EQ(solution.GetSubSolution(0).Key->PlateRect().Width(), 7.0);  // the caller's pattern stays
  const auto placed = ExpectValid(LayoutsOf(solution, 1), kinds, 0.0, spaces);
  EXPECT_EQ(placed, (std::vector<std::int32_t>{4, 4, 4}));

  // Budgeted on a ticking clock: the budget ends the passes; nothing to place adds nothing.
  TTickClock clock;
  TClockGuard guard(&clock);
  TBCPSolution<TRectPattern> timed;
  ASSERT_TRUE(TSVCBPRGNest(spaces, kinds, 2.0, 5.0, false, 1).Nest(timed));
  ExpectValid(LayoutsOf(timed), kinds, 2.0, spaces);
  TBCPSolution<TRectPattern> none;
  EXPECT_FALSE(TSVCBPRGNest(spaces, {TNestRect(-1, 0, TRect2D(0, 0, 5, 5))}, 0.0, 5.0, false, 1).Nest(none));
  EXPECT_EQ(none.GetCount(), 0);
  // Kinds that never find room (more than the plates hold, one that fits no plate) through the
  // whole budget: the values stay usable and the answer valid.
  const TNestRectList crowded = {TNestRect(60, 0, TRect2D(0, 0, 50, 50)), TNestRect(5, 1, TRect2D(0, 0, 500, 5)),
                                 TNestRect(9, 2, TRect2D(0, 0, 20, 10))};
  TBCPSolution<TRectPattern> full;
  ASSERT_TRUE(TSVCBPRGNest(spaces, crowded, 0.0, 1e4, false, 1).Nest(full));
  const auto crowdedPlaced = ExpectValid(LayoutsOf(full), crowded, 0.0, spaces);
  EXPECT_EQ(crowdedPlaced[1], 0);
  EXPECT_EQ(crowdedPlaced[2], 9);
  // A flag set before the call: back at once with nothing.
  RectNestTerminated = true;
  EXPECT_FALSE(TSVCBPRGNest(spaces, kinds, 0.0, 1e4, false, 1).Nest(none));
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(TreeSearch, PlateRecordsRepeatOnIdenticalPlates) {
  TFlags flags;
  // Ten 50 x 50 on five 100 x 50 plates: one layout of two, carried by five plates.
  std::vector<std::int32_t> kinds{9, 9};
  const TNestSpaceList spaces = FiveAndThree();
  const TNestRectList one = {TNestRect(10, 4, TRect2D(0, 0, 50, 50))};
  const auto records = TMultiRectMultiPlateDFS(one, spaces, 0.0, 0, false, 0).Packing(kinds);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(kinds.size(), 1u);
  EXPECT_EQ(records[0].PlateCount, 5);
  EXPECT_EQ(ExpectValid(LayoutsOf(records), one, 0.0, spaces)[0], 10);

  // More than the plates hold: every plate used, in space order, within the counts.
  const TNestRectList more = {TNestRect(40, 0, TRect2D(0, 0, 50, 50))};
  const auto full = TMultiRectMultiPlateDFS(more, spaces, 0.0, 0, false, 0).Packing(kinds);
  ASSERT_EQ(kinds.size(), full.size());
  const auto placed = ExpectValid(LayoutsOf(full), more, 0.0, spaces);
  EXPECT_EQ(placed[0], 5 * 2 + 3 * 1);
  EXPECT_EQ(full.front().Plate.Width(), 100.0);

  RectNestTerminated = true;
  EXPECT_TRUE(TMultiRectMultiPlateDFS(more, spaces, 0.0, 0, false, 0).Packing(kinds).empty());
  EXPECT_TRUE(kinds.empty());
}

TEST(MultiPlatePackers, SeededRandomSetsStayValid) {
  TFlags flags;
  TCGRectNest::Initialize();
  const TNestSpaceList spaces = Spaces({TNestSpace(TRect2D(0, 0, 1000, 600), 4, false),
                                        TNestSpace(TRect2D(0, 0, 600, 600), 2, false),
                                        TNestSpace(TRect2D(0, 0, 800, 500), 3, false)});
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const TNestRectList kinds = testing_rectpack::RandomKinds(random, 4 + static_cast<std::int32_t>(seed) * 3, 600.0);
    const double gap = seed % 2 == 0 ? 0.0 : 3.0;
    const TNestRectList before = kinds;

    std::unique_ptr<TBCPSolution<TRectPattern>> cg;
    ASSERT_TRUE(TCGRectNest(kinds, spaces, gap).RunRectNest(0.0, cg));
    const double cgArea = PlacedArea(ExpectValid(LayoutsOf(*cg), kinds, gap, spaces), kinds);

    TBCPSolution<TRectPattern> svc;
    ASSERT_TRUE(TSVCBPRGNest(spaces, kinds, gap, 0.0, false, 1).Nest(svc));
    const double svcArea = PlacedArea(ExpectValid(LayoutsOf(svc), kinds, gap, spaces), kinds);

    std::vector<std::int32_t> types;
    const auto records = TMultiRectMultiPlateDFS(kinds, spaces, gap, 0, false, 0).Packing(types);
    ASSERT_EQ(types.size(), records.size());
    const double dfsArea = PlacedArea(ExpectValid(LayoutsOf(records), kinds, gap, spaces), kinds);
    for (std::size_t r = 0; r < records.size(); ++r) EXPECT_EQ(types[r], records[r].Strips.empty() ? 1 : 0);

    EXPECT_GT(cgArea, 0.0);
    EXPECT_GT(svcArea, 0.0);
    EXPECT_GT(dfsArea, 0.0);
    // The kinds given are only read.
    for (std::size_t k = 0; k < kinds.size(); ++k) EXPECT_EQ(kinds[k].Amount, before[k].Amount);

    // Repeatable: the same run gives the same layouts (the column generation's repeat is checked
    // where its integer master has no chance of running into its time limit).
    TBCPSolution<TRectPattern> svcAgain;
    TSVCBPRGNest(spaces, kinds, gap, 0.0, false, 1).Nest(svcAgain);
    ASSERT_EQ(svcAgain.GetCount(), svc.GetCount());
    for (std::int32_t i = 0; i < svc.GetCount(); ++i)
      EXPECT_TRUE(svcAgain.GetSubSolution(i).Key->IsEqual(*svc.GetSubSolution(i).Key));
    std::vector<std::int32_t> typesAgain;
    const auto recordsAgain = TMultiRectMultiPlateDFS(kinds, spaces, gap, 0, false, 0).Packing(typesAgain);
    ASSERT_EQ(recordsAgain.size(), records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
      EXPECT_EQ(recordsAgain[r].PlateCount, records[r].PlateCount);
      EXPECT_EQ(recordsAgain[r].Rects.Count(), records[r].Rects.Count());
    }
  }
}
