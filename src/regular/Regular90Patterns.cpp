// The pattern generators of the quarter-turn nester that are not built yet: each answers null
// ("no block"), so the entries, the background nests and the block modes run against the frame.
#include "regular/Regular90.h"

#include "regular/LadderNest.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegular90::L_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/, double /*Gap*/,
                                                   TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegular90::Lad_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                     TGroupCluster* /*Groups*/) {
  TLadderSettings settings;
  settings.ShapeCnt = FShapeCnt;
  settings.NfpNumLimit = FNfpNumLimit;
  settings.WithOffset = FWithOffset;
  settings.TryOriginalAngle = FLadNestTryOriginalAngle;
  settings.TryRot90 = FLadNestTryRot90;
  return LadderNest(Plate, Shape, Gap, settings, FX, FY);
}

std::unique_ptr<TNestPartBlock> TRegular90::T_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/, double /*Gap*/,
                                                   TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegular90::Rect_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                      double /*Gap*/, TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegular90::TwoKnapsackAndCornerAdjust(TNestPlate* /*Plate*/,
                                                                       TGroupCluster* /*Groups*/, double /*Gap*/) {
  return nullptr;
}

}  // namespace quorvan
