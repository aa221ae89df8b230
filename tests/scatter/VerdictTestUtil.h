// Placement-verdict test helpers: a plate with a shape and the incumbent reset as the part
// chooser leaves it, and hand-built calls of the regime rules.
#pragma once

#include <functional>
#include <limits>

#include "scatter/ScatterTestUtil.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan::test {

inline constexpr double MaxD = std::numeric_limits<double>::max();
inline constexpr double MaxS = 3.4028234663852886e38;

// A 200 × 100 plate with a 10 × 10 shape (amount 10) and the incumbent reset as the part chooser
// leaves it.
struct TVerdictFixture {
  TScatterJob Job;
  TScatterShape* S = nullptr;
  TTestScatter* St = nullptr;
  TNestPart* Filler = nullptr;  // placed to fill the plate; nothing of it is left to nest

  explicit TVerdictFixture(double w = 10, double h = 10, double plateW = 200, double plateH = 100) {
    S = &Job.Shape(w, h, 10);
    Filler = &Job.Part(10, 10, 0);
    St = &Job.Build(plateW, plateH);
    St->FAnglePartBnd = S->BoundBoxOfAngle(0.0);
    ResetChooser();
  }
  void ResetChooser() {
    St->FTranses->clear();
    St->FLeastShapeAmount = S->GetAmount();
    St->FGravAvgHeight = MaxD;
    St->FGravAbsHeight = MaxD;
    St->FAvoidCount = 0;
    St->FIsLastRot = false;
  }
  void Incumbent(TVPoint2DList trans, double avg, double lineRight) {
    *St->FTranses = std::move(trans);
    St->FDecideShape = S;
    St->FDecideAngle = 0.0;
    St->FGravAvgHeight = avg;
    St->FLineRight = lineRight;
    St->FSchemeBnd = TAreaEnlighten::AnglePartTransBnd(*St->FTranses, St->FAnglePartBnd);
  }
  std::int64_t EngineCalls() const { return Job.Engine->GetStatistics().CalcPartPackAllNFPCount; }
  TAreaEnlighten& Estimator() { return *Job.Add->FAreaEnlighten; }
};

// A hand-built call for the regime rules.
inline TTestScatter::TVerdictCall BaseCall(TVerdictFixture& f, const TVPoint2DList& trans, TSchemeInfo& info) {
  TTestScatter::TVerdictCall c;
  c.Shape = f.S;
  c.Trans = &trans;
  c.Info = &info;
  c.n = static_cast<double>(trans.size());
  c.m = static_cast<double>(f.St->FTranses->size());
  c.W = f.S->GetWidth();
  c.G = f.S->GetGapDist();
  c.L = f.S->Length();
  c.FR = f.S->GetFillRatio();
  c.PB = f.St->FCurrPlateBnd;
  c.H = f.St->FCurrPlateHeight;
  c.AB = f.St->FAnglePartBnd;
  c.CB = TAreaEnlighten::AnglePartTransBnd(trans, c.AB);
  c.IB = f.St->FSchemeBnd;
  c.cR = c.CB.xmax;
  c.rem = c.PB.xmax - c.cR;
  return c;
}

struct TRuleCase {
  const char* Name;
  std::function<void(TVerdictFixture&, TTestScatter::TVerdictCall&)> Setup;
  bool Want;
};

// n, m from the translation lists; lR, iR, cR, d and the amounts set by each case.
inline void RunRoomLeft(const TRuleCase& c, bool NearlyFull, double w = 10, double h = 10) {
  SCOPED_TRACE(c.Name);
  TVerdictFixture f(w, h);
  f.St->FGravAvgHeight = 50.0;
  f.St->FGravAbsHeight = 5.0;
  f.St->FLeastShapeAmount = 9;
  TSchemeInfo info;
  info.CurrAMount = 9;
  info.AbsHeight = 5.0;
  TVPoint2DList trans = {TPoint2D(0, 0)};
  TTestScatter::TVerdictCall call = BaseCall(f, trans, info);
  c.Setup(f, call);
  info.AvgHeight = f.St->FGravAvgHeight + call.d;
  EXPECT_EQ(NearlyFull ? f.St->NearlyFullRules(call) : f.St->RoomLeftRules(call), c.Want);
}

inline void Counts(TTestScatter::TVerdictCall& c, double n, double m) {
  c.n = n;
  c.m = m;
}
inline void Lines(TTestScatter::TVerdictCall& c, double lR, double iR, double cR) {
  c.lR = lR;
  c.iR = iR;
  c.cR = cR;
}

}  // namespace quorvan::test
