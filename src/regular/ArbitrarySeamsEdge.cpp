// The pentagon, edge and double-L patterns of the free-angle nester: not built yet, each answers
// no block.
#include "regular/RegularArbitrary.h"

#include "jobmodel/PartBlock.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Penta_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                              double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::EdgeNest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                            double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::_2LNest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                           double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

}  // namespace quorvan
