// The suite nests and the priority nest of the rectangle thread, with the block-nester methods
// replaced by recording fakes: which method runs on which spaces, the add-on threads, the levels
// of the priority nest and the refinement of its blocks.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/MultiRectNestThread.h"
#include "multiplate/NestSuiteCalculater.h"
#include "multiplate/SuiteSpaces.h"
#include "multiplate/SuiteTestUtil.h"
#include "platform/log/ErrorLog.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

std::vector<std::int32_t> Counts(const TNestSpaceList& spaces) {
  std::vector<std::int32_t> r;
  for (const TNestSpace& s : spaces) r.push_back(s.Ratio);
  return r;
}

// One call of a block-nester method.
struct TCall {
  std::string Method;
  std::int32_t Variant = 0;
  std::vector<std::int32_t> Spaces;   // the spaces' counts
  std::vector<std::int32_t> Levels;   // the nest priorities of the rectangles' shapes
  std::vector<std::int32_t> Amounts;  // the rectangles' amounts
};

// Records every call; each call adds one block made by MakeBlock (an empty block when unset) and
// answers Used.
struct TRecorder {
  std::mutex Lock;
  std::vector<TCall> Calls;
  std::int32_t Used = 1;
  bool Raise = false;
  bool RaiseForeign = false;
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&)> MakeBlock;
  TNestDocument* Doc = nullptr;

  std::int32_t Record(const std::string& method, std::int32_t variant, const TNestRectList& rects,
                      const TNestSpaceList& spaces, const TNestingRectMap& map, TNestPartBlockList& blocks) {
    TCall c{method, variant, Counts(spaces), {}, {}};
    for (const TNestRect& r : rects) {
      c.Levels.push_back(map.Items(r.Id)->GetNestPriority());
      c.Amounts.push_back(r.Amount);
    }
    {
      const std::lock_guard<std::mutex> guard(Lock);
      Calls.push_back(c);
    }
    if (Raise) throw ENestError("method failed");
    if (RaiseForeign) throw 7;  // not derived from std::exception
    blocks.AddBlock(MakeBlock ? MakeBlock(rects, map) : std::make_unique<TNestPartBlock>(Doc, 0.0));
    return Used;
  }

  void Install() {
    TMultiRectMethods m = TMultiRectNestThread::DefaultMethods();
    m.MultiRectMultiNest = [this](std::int32_t mode, TNestRectList& r, const TNestSpaceList& s, double,
                                  const TNestingAttachTranses&, TNestingRectMap& map, TNestPartBlockList& b) {
      return Record("MultiNest", mode, r, s, map, b);
    };
    m.MultiRectStripNest = [this](TNestRectList& r, TNestSpaceList& s, double, const TNestingAttachTranses&,
                                  const TNestingRectMap& map, bool, TNestPartBlockList& b) {
      Record("Strip", 0, r, s, map, b);
    };
    m.MultiRectMultiPlateDFS = [this](TNestRectList& r, const TNestSpaceList& s, double,
                                      const TNestingAttachTranses&, TNestingRectMap& map, const TNsParam&,
                                      TNestPartBlockList& b, std::int32_t variant) {
      return Record("DFS", variant, r, s, map, b);
    };
    m.MultiRectMultiPlateRSKF = [this](TNestRectList& r, const TNestSpaceList& s, double,
                                       const TNestingAttachTranses&, TNestingRectMap& map, const TNsParam&,
                                       TNestPartBlockList& b, std::int32_t variant) {
      return Record("RSKF", variant, r, s, map, b);
    };
    TMultiRectNestThread::SetMethods(m);
  }
  ~TRecorder() { TMultiRectNestThread::ResetMethods(); }
};

// A job of rectangle parts and plates with a thread built from its rectangles (every shape a
// rectangle with its attach translation), the parts and plates set as for a thread built from
// part shapes.
struct TThreadJob {
  explicit TThreadJob(TNsParam param = ChooserParam()) : Job(param) { Rec.Doc = &Job.F.Doc; }

  std::unique_ptr<TMultiRectNestThread> Thread(std::int32_t code, std::int32_t spaces = 2) {
    TNestRectList rects;
    TNestingRectMap map;
    TNestingAttachTranses attach;
    for (std::int32_t i = 0; i < Job.Shapes.Count(); ++i) {
      TNestPartShape* s = Job.Shapes[i];
      const TRect2D box = s->BoundBox();
      rects.emplace_back(s->GetTotal(), i, TRect2D(0, 0, box.Width(), box.Height()));
      map.Add(i, s);
      attach.Add(s, TPoint2D(-box.xmin, -box.ymin));
    }
    TNestSpaceList list;
    for (std::int32_t i = 0; i < spaces; ++i) list.Add(TNestSpace(TRect2D(0, 0, 50, 50), 1, false));
    auto t = std::make_unique<TMultiRectNestThread>(rects, list, map, attach, Job.Param(), code);
    t->FPartRects = rects;
    t->FRectSpaces = list;
    t->FRectMap.Clear();
    for (const auto& [k, v] : map) t->FRectMap.Add(k, v);
    t->FAttachTranses.Clear();
    for (const auto& [k, v] : attach) t->FAttachTranses.Add(k, v);
    t->FParts = &Job.Shapes;
    t->FPlates = &Job.Plates;
    return t;
  }

  TJobModelScope Scope;
  TSuiteJob Job;
  TRecorder Rec;
};

}  // namespace

TEST(MinimumSuiteNest, AnswersMinusOneWithoutNesting) {
  TThreadJob j;
  j.Rec.Install();
  j.Job.Rect(50, 50, 16);
  j.Job.Rect(10, 10, 30);
  j.Job.Plate(100, 100);
  j.Job.Plate(110, 100);
  j.Job.Plate(120, 100);
  {
    auto t = j.Thread(4);
    EXPECT_EQ(t->MinimumSuiteNest(10, *t->FNestBlocks), -1);  // sub-code above 9
    t->FParts = nullptr;
    EXPECT_EQ(t->MinimumSuiteNest(4, *t->FNestBlocks), -1);
  }
  {
    auto t = j.Thread(4, 1);
    EXPECT_EQ(t->MinimumSuiteNest(4, *t->FNestBlocks), -1);  // one space
  }
  {
    // No rectangle shape among the parts: no suite.
    auto t = j.Thread(4);
    t->FAttachTranses.Clear();
    EXPECT_EQ(t->MinimumSuiteNest(4, *t->FNestBlocks), -1);
    EXPECT_EQ(Counts(t->FRectSpaces), (std::vector<std::int32_t>{1, 1}));
  }
  {
    // Three plate sizes: single-sheet suites only; the spaces are replaced all the same.
    auto t = j.Thread(4);
    EXPECT_EQ(t->MinimumSuiteNest(4, *t->FNestBlocks), -1);
    ASSERT_EQ(t->FRectSpaces.Count(), 3);
    EXPECT_EQ(t->FRectSpaces[2].Rect, TRect2D(0, 0, 120, 100));
    EXPECT_EQ(t->FAddOnThread, nullptr);
  }
  EXPECT_TRUE(j.Rec.Calls.empty());
}

TEST(MinimumSuiteNest, NestsOnTheSuitesWithTheMethodOfItsSubCode) {
  struct TCase {
    std::int32_t sub;
    const char* method;
    std::int32_t variant;
  };
  for (const TCase& c : {TCase{4, "DFS", 0}, TCase{2, "Strip", 0}, TCase{5, "MultiNest", 5}}) {
    TThreadJob j;
    j.Rec.Install();
    j.Job.Rect(50, 50, 40);
    j.Job.Rect(10, 10, 60);
    j.Job.Plates1(20, 100, 100);
    // The spaces the calculator's suites give.
    TNestSuiteCalculater calc(j.Job.Shapes, j.Job.Plates, j.Job.Param());
    TNestSpaceList expected;
    std::int32_t total = 0;
    ASSERT_GT(MinimumSuiteSpaces(calc.CalcSuite(false, false), false, expected, total), 0);
    ASSERT_GT(expected[0].Ratio, 3);
    auto t = j.Thread(10 + c.sub);
    EXPECT_EQ(t->MinimumSuiteNest(c.sub, *t->FNestBlocks), 1);
    EXPECT_EQ(Counts(t->FRectSpaces), Counts(expected));
    // The add-on thread runs the same sub-code on its own division of the suites.
    ASSERT_NE(t->FAddOnThread, nullptr);
    t->FAddOnThread->WaitForAll();
    EXPECT_EQ(t->FAddOnThread->FFirstTry, c.sub);
    EXPECT_EQ(Counts(t->FAddOnThread->FRectSpaces), Counts(MinimumSuiteAddOnSpaces(expected, total, false)));
    ASSERT_FALSE(j.Rec.Calls.empty());
    bool own = false;
    for (const TCall& call : j.Rec.Calls)
      if (call.Spaces == Counts(expected)) {
        own = true;
        EXPECT_EQ(call.Method, c.method);
        EXPECT_EQ(call.Variant, c.variant);
      }
    EXPECT_TRUE(own) << c.sub;
  }
}

TEST(EvenSuiteNest, NestsTheEvenSequenceWithTheDepthFirstVariantThree) {
  TThreadJob j;
  j.Rec.Install();
  j.Job.Rect(50, 50, 100);
  j.Job.Rect(20, 20, 300);
  j.Job.Plates1(40, 100, 100);
  TNestSuiteCalculater calc(j.Job.Shapes, j.Job.Plates, j.Job.Param());
  const TEvenSuitePlan plan = EvenSuitePlan(calc.CalcSuite(true, false), 2, false);
  ASSERT_TRUE(plan.Nest);
  auto t = j.Thread(20);
  t->EvenSuiteNest(0, *t->FNestBlocks);
  EXPECT_EQ(Counts(t->FRectSpaces), Counts(plan.Spaces));
  if (t->FAddOnThread) t->FAddOnThread->WaitForAll();
  EXPECT_EQ(t->FAddOnThread != nullptr, plan.HasAddOn);
  bool own = false;
  for (const TCall& call : j.Rec.Calls) {
    if (call.Spaces == Counts(plan.Spaces)) {
      own = true;
      EXPECT_EQ(call.Method, "DFS");
      EXPECT_EQ(call.Variant, 3);
    } else {
      EXPECT_EQ(call.Spaces, Counts(plan.AddOn));  // the add-on thread: code 9, variant 2
      EXPECT_EQ(call.Variant, 2);
    }
  }
  EXPECT_TRUE(own);
  EXPECT_EQ(t->FNestBlocks->BlockCount(), 1);
}

TEST(EvenSuiteNest, FewPlatesOrOnlyUserDefinedSuitesNestNothing) {
  for (const bool userDefined : {false, true}) {
    TThreadJob j;
    j.Rec.Install();
    j.Job.Rect(50, 50, 20);
    j.Job.Rect(10, 10, 20);
    if (userDefined) {
      for (std::int32_t i = 0; i < 6; ++i) j.Job.Plate(100, 100, 2);  // every suite user-defined: C = 0
    } else {
      j.Job.Plates1(5, 100, 100);  // T < 6
    }
    auto t = j.Thread(20);
    t->EvenSuiteNest(0, *t->FNestBlocks);
    EXPECT_EQ(Counts(t->FRectSpaces), (std::vector<std::int32_t>{1, 1})) << userDefined;
    EXPECT_EQ(t->FAddOnThread, nullptr);
    EXPECT_TRUE(j.Rec.Calls.empty());
  }
}

TEST(PriorityRectNest, LevelsOnTheSpacesLeftAndTheLastLevelDiscarded) {
  TNsParam param = ChooserParam();
  param.NestPriority = 2;
  TThreadJob j(param);
  j.Rec.Install();
  j.Rec.Doc = &j.Job.F.Doc;
  j.Job.Rect(10, 10, 5)->SetNestPriority(3);
  j.Job.Rect(20, 10, 5)->SetNestPriority(1);
  j.Job.Rect(30, 10, 5)->SetNestPriority(MAX_NestPriority());
  j.Job.Rect(40, 10, 5)->SetNestPriority(1);
  auto t = j.Thread(0, 4);
  t->PriorityRectNest();
  ASSERT_EQ(j.Rec.Calls.size(), 3u);
  EXPECT_EQ(j.Rec.Calls[0].Levels, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(j.Rec.Calls[0].Spaces.size(), 4u);
  EXPECT_EQ(j.Rec.Calls[0].Method, "MultiNest");
  EXPECT_EQ(j.Rec.Calls[1].Levels, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(j.Rec.Calls[1].Spaces.size(), 3u);
  EXPECT_EQ(j.Rec.Calls[2].Levels, (std::vector<std::int32_t>{MAX_NestPriority()}));
  // Levels 1 and 3 keep their blocks, the highest level's is discarded.
  EXPECT_EQ(t->FNestBlocks->BlockCount(), 2);
}

TEST(PriorityRectNest, AFailingMethodEndsTheNestAfterALogLine) {
  // An error of ours and an exception of any other type are treated alike.
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    TNsParam param = ChooserParam();
    param.NestPriority = 0;
    TThreadJob j(param);
    j.Rec.Install();
    (foreign ? j.Rec.RaiseForeign : j.Rec.Raise) = true;
    j.Job.Rect(10, 10, 5)->SetNestPriority(1);
    j.Job.Rect(20, 10, 5)->SetNestPriority(2);
    const TCerrCapture log;
    // Without a test logger: −1, the nest ends.
    auto t = j.Thread(13, 2);
    t->FNestParam.TestLog = nullptr;
    t->PriorityRectNest();
    ASSERT_EQ(j.Rec.Calls.size(), 1u);
    EXPECT_EQ(j.Rec.Calls[0].Method, "RSKF");
    EXPECT_TRUE(log.Contains("Error in FUNC[TBlockNester.MultiRectMultiNest, method: 13]"));
    EXPECT_EQ(t->FNestBlocks->BlockCount(), 0);
    // With one: raised on.
    auto u = j.Thread(8, 2);
    EXPECT_THROW(u->PriorityRectNest(), ENestError);
    EXPECT_TRUE(log.Contains("Error in FUNC[TBlockNester.MultiRectMultiNest, method: 8]"));
  }
}

TEST(PriorityRectNest, RefillsABlockOnlyAsOftenAsTheLaterLevelsAllow) {
  // Level 1: a block of one 40 × 100 part on a 100 × 100 plate, four copies (FCopyNum 3). Level
  // 3: four 50 × 50 parts, two to a refilled block, so two copies are refilled (FCopyNum 1); the
  // next pass starts at k = 2, finds nothing left and takes a clone for the last two copies.
  TNsParam param = ChooserParam();
  param.NestPriority = 1;
  TThreadJob j(param);
  j.Rec.Install();
  TNestPartShape* tall = j.Job.Rect(40, 100, 4);
  tall->SetNestPriority(1);
  TNestPartShape* square = j.Job.Rect(50, 50, 4);
  square->SetNestPriority(3);
  j.Rec.MakeBlock = [&](const TNestRectList&, const TNestingRectMap&) {
    auto b = std::make_unique<TNestPartBlock>(&j.Job.F.Doc, 0.0, 100.0, 100.0);
    b->NestedParts().Add(std::make_unique<TNestedPart>(nullptr, tall, TPoint2D(), 0.0));
    b->FCopyNum = 3;
    b->SetCutRatio(1);
    b->FBlockType = 2;
    return b;
  };
  auto t = j.Thread(0, 1);
  t->FRectSpaces.Clear();
  t->FRectSpaces.Add(TNestSpace(TRect2D(0, 0, 100, 100), 1, false));
  t->PriorityRectNest();
  ASSERT_EQ(j.Rec.Calls.size(), 1u);  // level 3 has nothing left
  ASSERT_EQ(t->FNestBlocks->BlockCount(), 2);
  TNestPartBlock* refilled = t->FNestBlocks->Block(0);
  EXPECT_EQ(refilled->NestedParts().Count(), 3);
  EXPECT_EQ(refilled->FCopyNum, 1);
  EXPECT_EQ(refilled->FBlockType, 2);
  TNestPartBlock* clone = t->FNestBlocks->Block(1);
  EXPECT_EQ(clone->NestedParts().Count(), 1);
  EXPECT_EQ(clone->FCopyNum, 1);
}

TEST(PriorityRectNest, ARefillOnSeveralPlatesTakesItsPartsFromEachPlateOfEachCopy) {
  // Level 1: a block of one 40 × 100 part on a 100 × 100 plate, made for a space of 2 plates (cut
  // ratio 2) and laid twice (FCopyNum 1). A refilled block is laid on every plate of every copy,
  // so it takes count × cut × copies of its level-3 squares (two 50 × 50 squares fit beside the
  // part). With 10 squares both copies are refilled (8 squares) and 2 are left to level 3; with
  // 6 only one copy is (4 squares), the other is refilled from the 2 left, one square a plate,
  // and level 3 finds nothing.
  struct TCase {
    std::int32_t Squares;
    std::vector<std::int32_t> Parts, CopyNums;  // of the blocks kept
    std::vector<std::int32_t> LevelThree;       // the square amounts level 3 nests, empty: not called
  };
  const TCase cases[] = {
      {10, {3}, {1}, {2}},
      {6, {3, 2}, {0, 0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Squares);
    TNsParam param = ChooserParam();
    param.NestPriority = 1;
    TThreadJob j(param);
    j.Rec.Install();
    TNestPartShape* tall = j.Job.Rect(40, 100, 4);
    tall->SetNestPriority(1);
    TNestPartShape* square = j.Job.Rect(50, 50, c.Squares);
    square->SetNestPriority(3);
    j.Rec.MakeBlock = [&](const TNestRectList& rects, const TNestingRectMap& map) {
      auto b = std::make_unique<TNestPartBlock>(&j.Job.F.Doc, 0.0, 100.0, 100.0);
      if (map.Items(rects.front().Id) != tall) return b;  // level 3: an empty block
      b->NestedParts().Add(std::make_unique<TNestedPart>(nullptr, tall, TPoint2D(), 0.0));
      b->FCopyNum = 1;
      b->SetCutRatio(2);
      b->FBlockType = 2;
      return b;
    };
    auto t = j.Thread(0, 1);
    t->FRectSpaces.Clear();
    t->FRectSpaces.Add(TNestSpace(TRect2D(0, 0, 100, 100), 2, false));
    t->FRectSpaces.Add(TNestSpace(TRect2D(0, 0, 100, 100), 1, false));  // left to level 3
    t->PriorityRectNest();
    std::vector<std::int32_t> parts, copyNums;
    std::int32_t squaresUsed = 0;
    for (std::int32_t i = 0; i < t->FNestBlocks->BlockCount(); ++i) {
      TNestPartBlock* b = t->FNestBlocks->Block(i);
      if (b->NestedParts().Count() == 0) continue;  // level 3's
      parts.push_back(b->NestedParts().Count());
      copyNums.push_back(b->FCopyNum);
      EXPECT_EQ(b->CutRatio(), 2);
      squaresUsed += (b->NestedParts().Count() - 1) * b->CutRatio() * (b->FCopyNum + 1);
    }
    EXPECT_EQ(parts, c.Parts);
    EXPECT_EQ(copyNums, c.CopyNums);
    EXPECT_LE(squaresUsed, c.Squares) << "no more copies than the amount";
    if (c.LevelThree.empty()) {
      EXPECT_EQ(j.Rec.Calls.size(), 1u);
    } else {
      ASSERT_EQ(j.Rec.Calls.size(), 2u);
      EXPECT_EQ(j.Rec.Calls[1].Levels, (std::vector<std::int32_t>{3}));
      EXPECT_EQ(j.Rec.Calls[1].Amounts, c.LevelThree);
    }
  }
}
