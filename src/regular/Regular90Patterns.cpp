// The pattern generators of the quarter-turn nester that are not built yet: each answers null
// ("no block"), so the entries, the background nests and the block modes run against the frame.
// (The rectangle pattern is in RectPatterns.cpp, the T pattern in TPattern.cpp, the L pattern in
// LPattern.cpp, the two-knapsack layout in KnapsackPattern.cpp.)
#include "regular/Regular90.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegular90::Lad_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                     double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

}  // namespace quorvan
