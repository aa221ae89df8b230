// Chooser test helpers: the parameter record the chooser tests start from.
#pragma once

#include "jobmodel/NestIntf.h"

namespace quorvan::test {

// Quarter turns, no spacing, priorities off, plain recommendation; sizes fixed (alterable < 0)
// or alterable.
inline TNsParam ChooserParam(std::int32_t alterable = -1) {
  TNsParam p;
  p.AngleStep = 90;
  p.PartGapDist = 0.0;
  p.NestPriority = -1;
  p.RecommendLevel = 0;
  p.NestDemand = 0;
  p.AlterableSize = alterable;
  return p;
}

}  // namespace quorvan::test
