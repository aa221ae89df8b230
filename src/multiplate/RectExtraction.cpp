#include "multiplate/RectExtraction.h"

namespace quorvan::optimizer6 {

TNestRectList GetRectParts(const TNestPartShapes&, bool, TNestingAttachTranses&, TNestingRectMap&, double, double,
                           double, TGroupClusterDict*) {
  return {};
}

void GetCircleParts(const TNestPartShapes&, bool, TNestPartShapes&, TNestingAttachTranses&, std::vector<double>&,
                    std::vector<std::int32_t>&, TGroupClusterDict*) {}

}  // namespace quorvan::optimizer6
