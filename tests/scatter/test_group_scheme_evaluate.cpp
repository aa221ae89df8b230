// Group placement verdicts: the figures and the avoid test of GroupSchemeEvaluate, its early rules,
// the rule ladder with its two regimes, and the recording of rejected candidates, first rows and
// turned arrays (also when the ladder raises).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/rtl/NestError.h"
#include "scatter/VerdictTestUtil.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan::test {
namespace {

// A group kind whose score and fill ratio a test sets.
template <class TBase>
class TScoredGroup : public TBase {
 public:
  using TBase::TBase;
  TScoredGroup& Set(double score, double fill) {
    this->FScore = score;
    this->FFillRatio = fill;
    return *this;
  }
};
using TRotGroup = TScoredGroup<TFreeRotGroup>;
using TTypeGroup = TScoredGroup<TFreeTypeGroup>;
using TScoredSpecial = TScoredGroup<TSpecialGroup>;

// Two copies of the fixture's 10 × 10 shape side by side: a 20 × 10 group (W 10, L 20, w0 10).
template <class TGroup>
std::unique_ptr<TGroup> Pair(TNestPartShape* s) {
  auto g = std::make_unique<TGroup>(s, s, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), false);
  g->Set(50.0, 0.7);
  return g;
}

// A shape whose hull area cannot be read.
class TFailingShape : public TScatterShape {
 public:
  using TScatterShape::TScatterShape;
  double GetHullArea() override { throw ENestError("hull unreadable"); }
};

// The verdict fixture with a candidate group G, a second group G2 for group incumbents, and the
// strategy as the group location search leaves it (later iteration, odd array modes so that L10
// does not take every part incumbent).
struct TGroupFixture : TVerdictFixture {
  std::unique_ptr<TRotGroup> G, G2;
  std::vector<std::unique_ptr<TNestPartGroup>> Groups;
  TNestPartGroup* Cand = nullptr;
  double Angle = 0.0;

  explicit TGroupFixture(double plateW = 200, double plateH = 100) : TVerdictFixture(10, 10, plateW, plateH) {
    G = Pair<TRotGroup>(S);
    G2 = Pair<TRotGroup>(S);
    Cand = G.get();
    St->FAnglePartBnd = G->BoundBoxOfAngle(0.0);
    St->FGravAvgHeight = MaxD;
    St->FGravAbsHeight = MaxS;
    St->FAutoNestCount = 2;
    St->FArrayNestMode = St->FArrayNestSchemeMode = 1;
    St->FLastLineRight = 0.0;
    St->FBranchIdx = -1;
    St->FLastVisited = -1;
    St->FNestParam.OptimizeCount = 8;
  }
  template <class TGroup>
  TGroup* NewPair() {
    Groups.push_back(Pair<TGroup>(S));
    return static_cast<TGroup*>(Groups.back().get());
  }
  // The incumbent part: copies of the 10 × 10 filler part.
  void PartIncumbent(TVPoint2DList trans, double avg) {
    Decided(Filler, std::move(trans), avg, 0.0, Filler->BoundBoxOfAngle(0.0));
  }
  void GroupIncumbent(TNestPartGroup* g, TVPoint2DList trans, double avg, double angle = 0.0) {
    Decided(g, std::move(trans), avg, angle, g->BoundBoxOfAngle(angle));
  }
  void Decided(TNestPartShape* s, TVPoint2DList trans, double avg, double angle, const TRect2D& box) {
    *St->FTranses = std::move(trans);
    St->FDecideShape = s;
    St->FDecideAngle = angle;
    St->FGroupAvgHeight = avg;
    St->FGroupAbsHeight = 5.0;
    St->FSchemeBnd = TAreaEnlighten::AnglePartTransBnd(*St->FTranses, box);
    St->FLineRight = St->FSchemeBnd.xmax;
  }
  // Registers a placement of the group in the result tree; the new node is current.
  void DecideGroup(TNestPartGroup* g, const TPoint2D& at, double radian) {
    TResultManager& mgr = *Job.Add->FResultManager;
    mgr.StartNewBranch(mgr.FRoot, false);
    auto decide = std::make_unique<TNestedPart>(St->FCurrPlate, g, at, radian);
    auto parts = std::make_unique<TNestedParts>(true);
    for (std::int32_t i = 0; i < g->PartCount(); ++i)
      parts->Add(std::make_unique<TNestedPart>(St->FCurrPlate, S, at, radian));
    mgr.RegisterPlaceResult(decide, parts, 0, -1, 1.0);
  }
  void NarrowestWidth(double w) {
    St->FWidthSortList->Clear();
    St->FWidthSortList->Add(std::make_unique<TId2Width>(0, w));
    St->FLeastWidthId = 0;
  }
  void TurnCandidate(double angle) {
    Angle = angle;
    St->FAnglePartBnd = Cand->BoundBoxOfAngle(angle);
  }
  bool Eval(const TVPoint2DList& trans, TSchemeInfo& info) { return St->GroupSchemeEvaluate(Cand, Angle, trans, info); }
  bool Eval(const TVPoint2DList& trans) {
    TSchemeInfo info;
    return Eval(trans, info);
  }
  std::int32_t Options() const { return St->FGoodNodes->Count(); }
  const TNestedOption& Option(std::int32_t i) const { return *(*St->FGoodNodes)[i]; }
};

// One case: a set-up that answers the candidate translations, and the verdict wanted.
struct TGroupCase {
  const char* Name;
  std::function<TVPoint2DList(TGroupFixture&)> Setup;
  bool Want;
};

void RunCases(std::initializer_list<TGroupCase> cases) {
  for (const TGroupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f;
    const TVPoint2DList trans = c.Setup(f);
    EXPECT_EQ(f.Eval(trans), c.Want);
    EXPECT_EQ(f.Options(), 0);
  }
}

// A column of Count translations at X, Step apart in Y.
TVPoint2DList Column(double x, std::int32_t count, double step = 10.0, double y0 = 0.0) {
  TVPoint2DList t;
  for (std::int32_t i = 0; i < count; ++i) t.emplace_back(x, y0 + step * i);
  return t;
}
// Columns 20 apart with the given counts, Step apart in Y.
TVPoint2DList Rows(std::initializer_list<std::int32_t> counts, double step = 10.0) {
  TVPoint2DList t;
  double x = 0.0;
  for (std::int32_t c : counts) {
    for (const TPoint2D& p : Column(x, c, step)) t.push_back(p);
    x += 20.0;
  }
  return t;
}

TEST(GroupSchemeEvaluate, EmptyListWritesOnlyAngleAndHoleFlag) {
  TGroupFixture f;
  f.PartIncumbent({TPoint2D(0, 0)}, 5.0);
  f.St->FNestingFillHole = true;
  f.St->FNodeVisited = 7;
  f.St->_falseFlag = 11;
  TSchemeInfo info;
  info.CurrAMount = -77;
  info.AvgHeight = info.AbsHeight = 42.0;
  info.NFPHasHole = true;
  f.Angle = 33.0;
  EXPECT_FALSE(f.Eval({}, info));
  EXPECT_DOUBLE_EQ(info.NestAngle, 33.0);
  EXPECT_TRUE(info.FillHoleNest);
  EXPECT_EQ(info.CurrAMount, -77);
  EXPECT_DOUBLE_EQ(info.AvgHeight, 42.0);
  EXPECT_DOUBLE_EQ(info.AbsHeight, 42.0);
  EXPECT_TRUE(info.NFPHasHole);
  EXPECT_EQ(f.St->FNodeVisited, 7);
  EXPECT_EQ(f.St->_falseFlag, 11);
  EXPECT_EQ(f.Options(), 0);
  // Without a group a non-empty list is an error.
  f.Cand = nullptr;
  EXPECT_THROW(f.Eval({TPoint2D()}, info), ENestError);
}

TEST(GroupSchemeEvaluate, FiguresOfACandidate) {
  TGroupFixture f;
  f.Job.Plate().SetRatio(2);
  f.St->FGroupAvgHeight = 100.0;
  f.St->FNestParam.OptimizeCount = 8;
  TSchemeInfo info;
  // The first candidate wins by E1 and records nothing, though its rows would make a first-row
  // option on the ladder.
  const TVPoint2DList rows = Rows({4, 4, 3});
  EXPECT_TRUE(f.Eval(rows, info));
  EXPECT_EQ(f.Options(), 0);
  EXPECT_EQ(info.CurrAMount, 10 - 2 * 11 * 2);
  // Two copies: the group's centroid x 10 plus the mean x 30; the box from x 20.
  EXPECT_TRUE(f.Eval({TPoint2D(20, 0), TPoint2D(40, 30)}, info));
  EXPECT_EQ(info.CurrAMount, 10 - 2 * 2 * 2);
  EXPECT_DOUBLE_EQ(info.AvgHeight, 40.0);
  EXPECT_DOUBLE_EQ(info.AbsHeight, 20.0);
  EXPECT_FALSE(info.NFPHasHole);
  EXPECT_EQ(f.St->FSchemeNestingBnd, TRect2D(20, 0, 60, 40));
  EXPECT_DOUBLE_EQ(f.St->FNestingLineRight, 60.0);
  EXPECT_EQ(f.St->FNodeVisited, -1);
}

TEST(GroupSchemeEvaluate, ExploredRepeatLosesAtOnceUnlessSelection9) {
  for (std::uint8_t selection : {8, 9}) {
    SCOPED_TRACE(selection);
    TGroupFixture f;
    TResultManager& mgr = *f.Job.Add->FResultManager;
    f.DecideGroup(f.G.get(), TPoint2D(50, 0), 0.0);
    mgr.FCurrNode = mgr.FRoot;
    mgr.FCheckAvoid = true;
    f.GroupIncumbent(f.G2.get(), {TPoint2D(150, 0)}, 160.0);
    f.St->FSelectionHeuristics = selection;
    TSchemeInfo info;
    info.CurrAMount = -77;
    EXPECT_FALSE(f.Eval({TPoint2D(50, 0)}, info));
    EXPECT_EQ(f.St->FNodeVisited, 0);
    EXPECT_EQ(f.Options(), 0);
    // Selection 9 goes on to the figures (and then loses by E12).
    EXPECT_EQ(info.CurrAMount, selection == 8 ? -77 : 8);
  }
}

TEST(GroupSchemeEvaluate, EarlyRules) {
  auto special = [](TGroupFixture& f, bool groupIncumbent, double avg) {
    f.Cand = f.NewPair<TScoredSpecial>();
    f.St->FSelectionHeuristics = 8;
    if (groupIncumbent) {
      f.GroupIncumbent(f.NewPair<TScoredSpecial>(), {TPoint2D(0, 0), TPoint2D(0, 10)}, avg);
    } else {
      f.PartIncumbent({TPoint2D(0, 0)}, avg);
      f.St->FLeastPartAmount = 10;
    }
  };
  auto placement5 = [](TVPoint2DList trans) {
    return [trans](TGroupFixture& f) {
      f.GroupIncumbent(f.G2.get(), {TPoint2D(0, 0)}, 10.0);
      f.St->FPlacementHeuristics = 5;
      return trans;
    };
  };
  RunCases({
      {"placement 5: a candidate far right wins by E8", placement5({TPoint2D(150, 0)}), true},
      {"placement 5: one higher up wins", placement5({TPoint2D(10, 50)}), true},
      {"placement 5: two copies win", placement5({TPoint2D(150, 0), TPoint2D(150, 20)}), true},
      {"E2: the incumbent repeats an explored branch", [](TGroupFixture& f) {
         f.GroupIncumbent(f.G2.get(), {TPoint2D(0, 0)}, 10.0);
         f.St->FBranchIdx = 0;
         return TVPoint2DList{TPoint2D(150, 0)};
       }, true},
      {"E7: more left over and past a part incumbent", [](TGroupFixture& f) {
         f.PartIncumbent({TPoint2D(20, 0)}, 25.0);
         f.St->FLeastPartAmount = 6;
         return TVPoint2DList{TPoint2D(40, 0)};
       }, false},
      {"E11: special group, one copy, against a part", [&](TGroupFixture& f) {
         special(f, false, 5.0);
         return TVPoint2DList{TPoint2D(40, 0)};
       }, false},
      {"E11: special group, two copies, against a part", [&](TGroupFixture& f) {
         special(f, false, 5.0);
         return TVPoint2DList{TPoint2D(40, 0), TPoint2D(40, 10)};
       }, true},
      {"E11: against a special group, further left", [&](TGroupFixture& f) {
         special(f, true, 100.0);
         return TVPoint2DList{TPoint2D(50, 0), TPoint2D(50, 10)};
       }, true},
      {"E11: against a special group, further right", [&](TGroupFixture& f) {
         special(f, true, 20.0);
         return TVPoint2DList{TPoint2D(50, 0), TPoint2D(50, 10)};
       }, false},
  });
}

TEST(GroupSchemeEvaluate, WasteBelowAVerticalArray) {
  for (const TPoint2D v : {TPoint2D(0, 12), TPoint2D(12, 0)}) {
    TGroupFixture f;
    f.GroupIncumbent(f.G2.get(), {TPoint2D(0, 0)}, 10.0);
    f.St->FArrayAmountEnough = true;
    f.St->FArrayInfo.ArrayTrans1 = v;
    f.St->FWasteToBottom = -1.0;
    f.Eval({TPoint2D(40, 7)});
    EXPECT_DOUBLE_EQ(f.St->FWasteToBottom, v.x == 0.0 ? 7.0 : -1.0);
  }
}

TEST(GroupSchemeEvaluate, RuleLadder) {
  auto l2 = [](double iR) {
    return [iR](TGroupFixture& f) {
      f.St->FUseRectArray = 2;
      f.GroupIncumbent(f.G2.get(), {TPoint2D(100, 0)}, 110.0);
      f.St->FLineRight = iR;
      return TVPoint2DList{TPoint2D(150, 0)};
    };
  };
  // A part incumbent at x 20 (line right 30) and a candidate at x 40 with d = 22 > 2 × its width.
  auto l8 = [](std::int32_t iteration) {
    return [iteration](TGroupFixture& f) {
      f.St->FAutoNestCount = iteration;
      f.PartIncumbent({TPoint2D(20, 0)}, 28.0);
      f.St->FLeastPartAmount = 8;
      return TVPoint2DList{TPoint2D(40, 0)};
    };
  };
  // A candidate ending 2 before the plate end, where not even the narrowest part fits.
  auto l12 = [](std::int32_t iteration) {
    return [iteration](TGroupFixture& f) {
      f.St->FAutoNestCount = iteration;
      f.NarrowestWidth(30.0);
      f.St->FBigestPartId = 0;
      f.PartIncumbent({TPoint2D(20, 0)}, 185.0);
      f.St->FLeastPartAmount = 8;
      return TVPoint2DList{TPoint2D(178, 0)};
    };
  };
  // Nearly full: a candidate at x 170 (room 10 behind it) against a group at x 175.
  auto nearlyFull = [](double d) {
    return [d](TGroupFixture& f) {
      f.GroupIncumbent(f.G2.get(), {TPoint2D(175, 0)}, 180.0 - d);
      return TVPoint2DList{TPoint2D(170, 0)};
    };
  };
  RunCases({
      {"L2: incumbent line right within 1e-6 of the plate's left edge", l2(5e-7), true},
      {"L2: 2e-6 from it, by line right per copy", l2(2e-6), false},
      {"L2: by line right per copy, incumbent further right", l2(180.0), true},
      {"L6: same line right as a part incumbent, as many copies", [](TGroupFixture& f) {
         f.PartIncumbent({TPoint2D(100, 0), TPoint2D(100, 10)}, 40.0);
         f.St->FLeastPartAmount = 8;
         return TVPoint2DList{TPoint2D(90, 20), TPoint2D(90, 30)};
       }, true},
      {"L6 needs more than one copy", [](TGroupFixture& f) {
         f.PartIncumbent({TPoint2D(100, 0)}, 40.0);
         f.St->FLeastPartAmount = 8;
         return TVPoint2DList{TPoint2D(90, 20)};
       }, false},
      {"L8 in iteration 1: far right of a part incumbent", l8(1), false},
      {"L8 does not act in iteration 2", l8(2), true},
      {"L12 in iteration 1: nothing fits behind", l12(1), true},
      {"L12 does not act in iteration 2", l12(2), false},
      {"nearly full: 0.2 AB.Width further left, no more copies", nearlyFull(-4.0), true},
      {"nearly full: exactly 0.1 AB.Width further left", nearlyFull(-2.0), false},
  });
}

TEST(GroupSchemeEvaluate, RegimeRules) {
  // Room left, another amount left (8 against the incumbent's): a group incumbent at x 20 (line
  // right 40); the candidate a copy at x 80 with d = 5; fewer left over wins by rule 7.
  auto behindLine = [](double lR) {
    return [lR](TGroupFixture& f) {
      f.St->FArrayAmountEnough = true;
      f.GroupIncumbent(f.G2.get(), {TPoint2D(20, 0)}, 85.0);
      f.St->FLeastPartAmount = 12;
      f.St->FLastLineRight = lR;
      return TVPoint2DList{TPoint2D(80, 0)};
    };
  };
  // Rule 7: a good group with more copies and a better score than the group incumbent.
  auto moreCopies = [](bool good) {
    return [good](TGroupFixture& f) {
      f.G->Set(60.0, good ? 0.8 : 0.7);
      f.St->FArrayAmountEnough = true;
      f.GroupIncumbent(f.G2.get(), {TPoint2D(20, 0)}, 108.0);
      f.St->FLeastPartAmount = 2;
      return TVPoint2DList{TPoint2D(100, 0), TPoint2D(100, 10)};
    };
  };
  // Nearly full: a good group 1 behind a part incumbent on the same line right.
  auto nearlyFullGood = [](bool good) {
    return [good](TGroupFixture& f) {
      if (good) f.G->Set(60.0, 0.8);
      f.PartIncumbent({TPoint2D(180, 0)}, 179.0);
      f.St->FLeastPartAmount = 8;
      return TVPoint2DList{TPoint2D(170, 0)};
    };
  };
  RunCases({
      {"room left, rule 3: one copy behind the line, the candidate past it", behindLine(50.0), false},
      {"room left, the incumbent past the line: fewer left over", behindLine(30.0), true},
      {"room left, rule 7: a good group, more copies, better score", moreCopies(true), true},
      {"room left, rule 7: the same score, fill 0.7: not a good group", moreCopies(false), false},
      {"nearly full, rule 2.1: a good group close behind a part", nearlyFullGood(true), true},
      {"nearly full: not a good group", nearlyFullGood(false), false},
  });
}

TEST(GroupSchemeEvaluate, RejectedCandidateOptions) {
  struct TCase {
    const char* Name;
    double IncLineRight;  // the candidate's line right is 60
    std::int32_t Optimize;
    bool Want;
  };
  // L3: a wide group of 5 copies behind a group incumbent, its line right just past the incumbent's.
  const TCase cases[] = {
      {"L3 loser within 1e-6 of the incumbent's line right", 60.0 - 5e-7, 8, true},
      {"L3 loser 2e-6 past it", 60.0 - 2e-6, 8, false},
      {"OptimizeCount 7", 60.0 - 5e-7, 7, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f;
    f.St->FNestParam.OptimizeCount = c.Optimize;
    f.St->FSchemeCoedge = 3;
    f.GroupIncumbent(f.G2.get(), {TPoint2D(30, 0)}, 40.0);
    f.St->FLineRight = c.IncLineRight;
    f.St->FLastLineRight = 58.0;
    EXPECT_FALSE(f.Eval(Column(40, 5)));
    EXPECT_EQ(f.St->_falseFlag, 2);
    ASSERT_EQ(f.Options(), c.Want ? 1 : 0);
    if (!c.Want) continue;
    const TNestedOption& o = f.Option(0);
    EXPECT_EQ(o.FShape, f.G.get());
    EXPECT_EQ(o.FOptionType, 1);
    EXPECT_EQ(o.FPriority, 0);
    EXPECT_EQ(o.FCoedgeStaus, 3);
    EXPECT_EQ(o.FTranses, Column(40, 5));
  }
}

TEST(GroupSchemeEvaluate, Code11LoserIsRecordedByPriorityUntilIteration9) {
  struct TCase {
    const char* Name;
    std::int32_t Iteration, Optimize;
    std::int32_t Want;  // the option's index in the list, -1 none
  };
  const TCase cases[] = {
      {"iteration 8: inserted by priority", 8, 8, 0},
      {"iteration 9: appended", 9, 8, 1},
      {"OptimizeCount 7: no mark, no option", 8, 7, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f;
    f.St->FAutoNestCount = c.Iteration;
    f.St->FNestParam.OptimizeCount = c.Optimize;
    // The current node placed this group at angle 0; one part stands on the plate.
    f.DecideGroup(f.G.get(), TPoint2D(0, 50), 0.0);
    f.Job.PlaceOnPlate(f.Filler, TPoint2D(0, 80));
    f.St->FGoodNodes->Add(std::make_unique<TNestedOption>(f.S, f.St->FCurrPlate, nullptr, nullptr, 45.0, 0), true);
    // Same amount left; the candidate loses on average height (rule 4) behind the plate's line.
    f.PartIncumbent({TPoint2D(10, 0)}, 20.0);
    f.St->FLeastPartAmount = 6;
    f.St->FArrayAmountEnough = true;
    f.St->FLastLineRight = 56.0;
    EXPECT_FALSE(f.Eval({TPoint2D(40, 0), TPoint2D(40, 10)}));
    EXPECT_EQ(f.St->_falseFlag, c.Optimize > 7 ? 11 : 0);
    ASSERT_EQ(f.Options(), c.Want < 0 ? 1 : 2);
    if (c.Want < 0) continue;
    const TNestedOption& o = f.Option(c.Want);
    EXPECT_EQ(o.FShape, f.G.get());
    EXPECT_EQ(o.FOptionType, 1);
    EXPECT_EQ(o.FPriority, 0);
  }
}

TEST(GroupSchemeEvaluate, FirstRowOfAWinningArray) {
  struct TCase {
    const char* Name;
    TVPoint2DList Trans;
    std::int32_t Optimize;
    bool FreeRot;
    double PlateW, PlateH;
    std::size_t Want;  // translations of the option, 0 none
  };
  const TCase cases[] = {
      {"rows of 4, 4 and 3", Rows({4, 4, 3}), 8, true, 200, 100, 4},
      {"rows of 4, 4 and 4", Rows({4, 4, 4}), 8, true, 200, 100, 0},
      {"79 translations in rows of 27, 27, 25", Rows({27, 27, 25}, 3.0), 8, true, 200, 100, 27},
      {"80 translations in rows of 27, 27, 26", Rows({27, 27, 26}, 3.0), 8, true, 200, 100, 0},
      {"OptimizeCount 7", Rows({4, 4, 3}), 7, true, 200, 100, 0},
      {"not a free-rotation group", Rows({4, 4, 3}), 8, false, 200, 100, 0},
      {"plate taller than wide", Rows({4, 4, 3}), 8, true, 100, 200, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f(c.PlateW, c.PlateH);
    if (!c.FreeRot) f.Cand = f.NewPair<TTypeGroup>();
    f.St->FNestParam.OptimizeCount = c.Optimize;
    f.St->FSchemeCoedge = 1;
    // L2 with the incumbent on the plate's left edge: the candidate wins.
    f.St->FUseRectArray = 2;
    f.GroupIncumbent(f.G2.get(), {TPoint2D(0, 0)}, 10.0);
    f.St->FLineRight = 0.0;
    EXPECT_TRUE(f.Eval(c.Trans));
    ASSERT_EQ(f.Options(), c.Want > 0 ? 1 : 0);
    if (c.Want == 0) continue;
    const TNestedOption& o = f.Option(0);
    EXPECT_EQ(o.FOptionType, 5);
    EXPECT_EQ(o.FPriority, 2);
    EXPECT_EQ(o.FCoedgeStaus, 1);
    EXPECT_EQ(o.FTranses, TVPoint2DList(c.Trans.begin(), c.Trans.begin() + static_cast<std::ptrdiff_t>(c.Want)));
  }
}

TEST(GroupSchemeEvaluate, TurnedArrayOfFewRows) {
  struct TCase {
    const char* Name;
    double Angle;
    std::int32_t Optimize;
    bool Want;
  };
  // The winner: three rows at the candidate's angle against one row of the incumbent at 0.
  const TCase cases[] = {
      {"turned by 90", 90.0, 8, true},
      {"turned by 90, OptimizeCount 7", 90.0, 7, true},
      {"turned by 270", 270.0, 8, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f;
    f.St->FNestParam.OptimizeCount = c.Optimize;
    f.St->FUseRectArray = 2;
    f.GroupIncumbent(f.G2.get(), {TPoint2D(0, 0)}, 10.0);
    f.St->FLineRight = 0.0;
    f.TurnCandidate(c.Angle);
    EXPECT_TRUE(f.Eval(Column(50, 3, 20.0)));
    ASSERT_EQ(f.Options(), c.Want ? 1 : 0);
    if (!c.Want) continue;
    EXPECT_EQ(f.St->_temp1, 1);
    EXPECT_EQ(f.St->_temp2, 3);
    const TNestedOption& o = f.Option(0);
    EXPECT_EQ(o.FShape, f.G2.get());
    EXPECT_EQ(o.FOptionType, 2);
    EXPECT_EQ(o.FPriority, 3);
    EXPECT_EQ(o.FCoedgeStaus, 0);
    EXPECT_DOUBLE_EQ(o.FAngle, 0.0);
    EXPECT_EQ(o.FTranses, TVPoint2DList{TPoint2D(0, 0)});
  }
  // The loser: one row at 90.3 (rounded 90) against five rows, high enough above the plate edge.
  TGroupFixture f;
  f.St->FUseRectArray = 2;
  f.GroupIncumbent(f.G2.get(), Column(0, 5), 10.0);
  f.TurnCandidate(90.3);
  EXPECT_FALSE(f.Eval({TPoint2D(100, 50)}));
  ASSERT_EQ(f.Options(), 1);
  EXPECT_EQ(f.St->_temp1, 5);
  EXPECT_EQ(f.St->_temp2, 1);
  EXPECT_EQ(f.Option(0).FShape, f.G.get());
  EXPECT_EQ(f.Option(0).FOptionType, 2);
  EXPECT_DOUBLE_EQ(f.Option(0).FAngle, 90.3);
  // The row counts stay after the call.
  f.St->FLastVisited = 0;
  f.Eval({TPoint2D(100, 50), TPoint2D(100, 70)});
  EXPECT_EQ(f.St->_temp2, 1);
}

TEST(GroupSchemeEvaluate, FailureInsideTheLadderStillRecords) {
  // The loser of the turned-array case; the hull of the largest part fails in L12.
  TGroupFixture f;
  f.Job.Owned.push_back(std::make_unique<TFailingShape>(&f.Job.Doc(), 10, 10));
  f.St->FParts->Add(f.Job.Owned.back().get());
  f.St->FBigestPartId = f.St->FParts->Count() - 1;
  f.St->FAutoNestCount = 1;
  f.NarrowestWidth(30.0);
  f.GroupIncumbent(f.G2.get(), Column(0, 5), 10.0);
  f.TurnCandidate(90.0);
  try {
    f.Eval({TPoint2D(198, 50)});
    ADD_FAILURE() << "no exception";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "hull unreadable");
  }
  ASSERT_EQ(f.Options(), 1);
  EXPECT_EQ(f.Option(0).FOptionType, 2);
  EXPECT_EQ(f.Option(0).FShape, f.G.get());
}

}  // namespace
}  // namespace quorvan::test
