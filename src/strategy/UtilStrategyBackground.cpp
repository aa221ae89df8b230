// Neutral bodies of the background single-shape searches: nothing found, no status change.
#include "regular/RegularArbitrary.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

TSingleNesterClasses DefaultSingleNesterClasses() {
  return TSingleNesterClasses{TRegular90::Class(), TRegularArbitrary::Class(), TSpecial90::Class(),
                              TSpecialArbitrary::Class()};
}

void TUtilStrategy::TryCalcOtherGroup(TGroupClusterDict*, const TNestPartShapes&) {}
void TUtilStrategy::TryCalcSpecialBlocks(TGroupClusterDict*, const TNestPartShapes&) {}
void TUtilStrategy::TrySpecialSingleNest(TGroupClusterDict*, const TNestPartShapes&) {}
void TUtilStrategy::TryRegularSingleNest0(TGroupClusterDict*, const TNestPartShapes&) {}
void TUtilStrategy::TryRegularSingleNest1(TGroupClusterDict*, const TNestPartShapes&) {}
void TUtilStrategy::TryRegularSingleNest2(TGroupClusterDict*, const TNestPartShapes&) {}
void TUtilStrategy::TryResularMirrorNest(TGroupClusterDict*, const TNestPartShapes&) {}

std::unique_ptr<TNestPartBlock> TUtilStrategy::SlowRegularNest(TNestPlate*, TNestPartShape*, double, TGroupCluster*) {
  return nullptr;
}

void TUtilStrategy::AutoTestSingleBlockAlgo() {}
std::int32_t TUtilStrategy::TestSingleBlockNest(TNestPartShape*) { return -1; }

}  // namespace quorvan
