// The suite nests and the priority nest of the multi-rectangle thread. Until they come they nest
// nothing: MinimumSuiteNest answers -1, EvenSuiteNest and PriorityRectNest add no block.
#include "multiplate/MultiRectNestThread.h"

namespace quorvan {

std::int32_t TMultiRectNestThread::MinimumSuiteNest(std::int32_t, TNestPartBlockList&) { return -1; }

void TMultiRectNestThread::EvenSuiteNest(std::int32_t, TNestPartBlockList&) {}

void TMultiRectNestThread::PriorityRectNest() {}

}  // namespace quorvan
