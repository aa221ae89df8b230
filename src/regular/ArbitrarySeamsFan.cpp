// The parallelogram, fan, four-block and mirror patterns of the free-angle nester: not built yet,
// each answers no block.
#include "regular/RegularArbitrary.h"

#include "jobmodel/PartBlock.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Para_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                             double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Fan_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                            double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::FourBlockNest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                                 double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::NestMirror(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                              double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

}  // namespace quorvan
