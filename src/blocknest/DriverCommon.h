// What the block drivers share besides the class state: the finishing step that runs on every way
// out of a driver, and the rule for reporting a driver's plate count as the job's block count.
//
// Contract of the unit:
// - TDriverFinish runs its step once, when it goes out of scope (a return or an exception); the
//   step must not throw.
// - ShouldReportPlates is a pure function of its arguments.
#pragma once

#include <functional>
#include <utility>

#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TDriverFinish {
 public:
  explicit TDriverFinish(std::function<void()> Step) : FStep(std::move(Step)) {}
  ~TDriverFinish() {
    if (FStep) FStep();
  }
  TDriverFinish(const TDriverFinish&) = delete;
  TDriverFinish& operator=(const TDriverFinish&) = delete;

 private:
  std::function<void()> FStep;
};

// A driver's plates stand for the job only when its input was the whole job (see
// TBlockNester::IsWholeJobInput, decided at entry) and the run placed everything: no amount left
// above 0 and nothing held back or dropped.
inline bool ShouldReportPlates(bool WholeJobAtEntry, const TNestRectList& PartRects, bool HeldBackOrDropped) {
  if (!WholeJobAtEntry || HeldBackOrDropped) return false;
  for (const TNestRect& r : PartRects)
    if (r.Amount > 0) return false;
  return true;
}

}  // namespace quorvan
