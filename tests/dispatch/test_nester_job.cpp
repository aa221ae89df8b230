// The nester job: the single-kind tuning of the first iteration and the choice of the best result.
#include <gtest/gtest.h>

#include "dispatch/DispatchTestUtil.h"
#include "strategy/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

TEST(NesterJob, SingleKindTuning) {
  // An L of fill about 0.68 and a square of fill 1.
  const TVHPolygonList l = [] {
    TVHPolygonList list;
    TVPolyline2D ring;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 3.0}, {3.0, 3.0}, {3.0, 10.0}, {0.0, 10.0},
                               {0.0, 0.0}})
      ring.Add(TPoint2D(x, y));
    list.Add(TVHPolygon(ring));
    return list;
  }();
  struct TCase {
    const char* Name;
    bool L;
    std::int32_t Optimize;
    bool Selection3;
    std::uint8_t RectMode;
  };
  const TCase cases[] = {
      {"low fill, little effort", true, 2, true, 0},
      {"low fill, more effort", true, 3, false, 0},
      {"full, effort 4", false, 4, false, 1},
      {"full, effort 5", false, 5, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    if (c.L)
      job.Parts.push_back(std::make_shared<THostPart>(job.Engine, l, 2));
    else
      job.Part(10, 10, 2);
    job.Space(100, 100);
    TNsParam p = JobParam();
    p.OptimizeCount = c.Optimize;
    TAutoNestDispatcher d;
    bool ran = false;
    d.FOnJobDone = [&](TAutoNester& n) {
      TUtilStrategy& s = *n.Strategy();
      s.FUseSelection3First = false;
      s.SetHeuristics(0, 0);
      s.FRectArrayMode = 7;
      n.TuneSingleKind();
      EXPECT_EQ(s.FUseSelection3First, c.Selection3);
      if (c.Selection3) {
        EXPECT_EQ(s.FSelectionHeuristics, 3);
        EXPECT_EQ(s.FRectArrayMode, 7);  // untouched
      } else {
        EXPECT_EQ(s.FRectArrayMode, c.RectMode);
      }
      ran = true;
    };
    job.Run(d, p);
    EXPECT_TRUE(ran);
  }
}

TEST(NesterJob, EqualRankNeverReplacesTheBest) {
  TDispatchJob job;
  job.Part(10, 10, 2);
  job.Space(100, 100);
  TAutoNestDispatcher d;
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TResultManager& m = *n.GetNestManager();
    m.FResults.clear();
    n.FCurrentBest = -1;
    n.FSecondBest = -1;
    m.FResults.push_back(std::make_unique<TOneResult>());
    EXPECT_TRUE(n.UpdateCurrentBest());
    EXPECT_EQ(n.FCurrentBest, 0);
    m.FResults.push_back(m.Result(0)->CloneInfo());
    EXPECT_FALSE(n.UpdateCurrentBest());
    EXPECT_EQ(n.FCurrentBest, 0);
    EXPECT_EQ(n.FSecondBest, -1);
    EXPECT_EQ(n.FUpdateTimes, 0);
    m.FResults.clear();
    n.FCurrentBest = -1;
    ran = true;
  };
  job.Run(d, JobParam());
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quorvan::test
