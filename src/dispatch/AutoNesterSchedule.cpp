// The iteration budget, the rectangle-worker schedule and the mode tests of the nester job.
//
// Contract of the unit:
// - Neutral answers for now: IncreaseIterations grants no further cycles and leaves the schedule
//   empty, PrepareRectBlocks collects nothing (-1), CanNestUseRectMode, TryUseHeurNode and
//   NeedTryAnotherDir answer false and write nothing.
// - Everything runs on the job's thread.
#include "dispatch/AutoNester.h"

namespace quorvan {

std::int32_t TAutoNester::IncreaseIterations(TUtilStrategy& /*S*/, THeuristicsList& /*List*/) { return 0; }

std::int32_t TAutoNester::PrepareRectBlocks() { return -1; }

bool TAutoNester::CanNestUseRectMode(std::uint8_t /*Mode*/) { return false; }

bool TAutoNester::TryUseHeurNode(const TMetaHeuristics& /*H*/, TResultTree*& /*Node*/) { return false; }

bool TAutoNester::NeedTryAnotherDir() { return false; }

}  // namespace quorvan
