// Dispatcher test helpers: a job of host parts and spaces on one engine, run through a dispatcher.
#pragma once

#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "dispatch/AutoNestDispatcher.h"
#include "dispatch/AutoNester.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {

inline TNsParam JobParam() {
  TNsParam p;
  p.Default();
  p.NestTime = -1;
  p.SmartDirection = false;
  return p;
}

// The parameters of a job that runs two passes in the same orientation: the smart direction with
// minutes left asks for the second pass, and both directions are 0.
inline TNsParam TwoPassParam() {
  TNsParam p = JobParam();
  p.SmartDirection = true;
  p.NestTime = 5;
  p.NestDirection = 0;
  p.AnotherDirection = 0;
  return p;
}

// Clears the process-wide stop flags a stopped job leaves set, for the tests that follow.
inline void ClearJobStops() {
  TAutoNestDispatcher::FStop.store(false);
  TUtilStrategy::FGoBreak.store(false);
  RectNestTerminated.store(false);
  ColumnGenerationTerminated.store(false);
  TBlockNester::SetTerminate(false);
  TCirclePacking::FClassStop.store(false);
}

// Host parts and spaces on one engine.
struct TDispatchJob {
  TDispatchJob() = default;
  std::shared_ptr<THostPart> Part(double w, double h, std::int32_t amount) {
    auto p = std::make_shared<THostPart>(Engine, RectList(0, 0, w, h), amount);
    // The host names a twin object as the part's source (what results report).
    p->FSourceOverride = std::make_shared<THostPart>(Engine, RectList(0, 0, w, h), amount);
    Parts.push_back(p);
    return p;
  }
  std::shared_ptr<THostSpace> Space(double w, double h, bool isContinue = false) {
    auto s = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, w, h)), OneGap(0.0), 1, isContinue);
    Spaces.push_back(s);
    return s;
  }
  std::unique_ptr<TNestResult> Run(TAutoNestDispatcher& d, const TNsParam& p,
                                   const TNestedPartParamList* presets = nullptr) {
    return d.Nest(&Engine, Spaces, Parts, presets, p);
  }
  TJobModelScope Scope;
  TNestEngine Engine{false, "test"};
  TINestPartList Parts;
  TINestSpaceList Spaces;
};

}  // namespace quorvan::test
