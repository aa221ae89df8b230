// The pattern generators of the quarter-turn nester that are not built yet: each answers null
// ("no block"), so the entries, the background nests and the block modes run against the frame.
#include "regular/Regular90.h"

#include "blocknest/BlockNester.h"
#include "jobmodel/GroupCluster.h"
#include "jobmodel/PartShape.h"
#include "regular/LadderRest.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegular90::L_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/, double /*Gap*/,
                                                   TGroupCluster* /*Groups*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegular90::Lad_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                     TGroupCluster* Groups) {
  TLadderSettings settings;
  settings.ShapeCnt = FShapeCnt;
  settings.NfpNumLimit = FNfpNumLimit;
  settings.WithOffset = FWithOffset;
  settings.TryOriginalAngle = FLadNestTryOriginalAngle;
  settings.TryRot90 = FLadNestTryRot90;
  TLadderRestFn rest;
  if (Groups != nullptr && FCoedgeList != nullptr)
    rest = [this, Plate, Shape, Gap, Groups, settings](TNestPartBlock& Ladder) -> std::unique_ptr<TNestPartBlock> {
      if (Groups->RegularGroups().Empty() || TBlockNester::IsTerminated()) return nullptr;
      FPlate = Plate;
      FShape = Shape;
      const TLadderRestContext context{this, Plate, Shape, FX, FY, Gap, settings, [this] { FCoedgeList->clear(); }};
      auto second = std::make_unique<TNestPartBlock>(Shape->NestDocument(), Gap, FX, FY);
      if (LadderOptWithRest(context, Ladder.ExpandedPartCount(), Groups->RegularGroups(), *second)) return second;
      return nullptr;
    };
  return LadderNest(Plate, Shape, Gap, settings, FX, FY, rest);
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
