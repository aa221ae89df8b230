// The arc pattern of the free-angle nester and its band fills (see RegularArbitrary.h). Not built
// yet: no block, nothing added.
#include "regular/RegularArbitrary.h"

#include "jobmodel/PartBlock.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Arc_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                            double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryArcHor(const TUnitList& /*Units*/, bool /*WithNfp*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryArcVer(const TUnitList& /*Units*/, bool /*WithNfp*/) {
  return nullptr;
}

void TRegularArbitrary::AddBySingleBlock(TNestedParts& /*Parts*/, bool /*Above*/) {}

void TRegularArbitrary::AddByArc(TNestedParts& /*Parts*/) {}

bool TRegularArbitrary::BeforeNfp(TNestedParts& /*Parts*/, std::int32_t /*Idx*/, std::int32_t /*Start*/) {
  return false;
}

}  // namespace quorvan
