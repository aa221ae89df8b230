// The class operations of the special-shape nester: the axis-aligned lattice of a shape or group
// and the learned array block (see Special90.h).
#include "jobmodel/NestedPart.h"
#include "jobmodel/PartBlock.h"
#include "special/Special90.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TSpecial90::NestSpecial(TNestPartShape* /*AShape*/, TNestPlate* /*APlate*/,
                                                        double /*InitialAngle*/, std::int32_t /*ShapeNum*/,
                                                        double /*Gap*/) {
  return nullptr;
}

std::unique_ptr<TNestedParts> TSpecial90::XYAlignNest(TNestPlate* /*APlate*/, TNestPartShape* /*AShape*/,
                                                      double /*nestAngle*/, bool /*topStart*/, double /*nestGap*/,
                                                      bool /*checkY*/, bool /*checkX*/) {
  return nullptr;
}

}  // namespace quorvan
