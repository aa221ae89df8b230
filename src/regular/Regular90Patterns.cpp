// The ladder pattern of the quarter-turn nester: the frame's fields handed to the ladder
// (LadderNest.h) and, when the cluster has regular groups and no stop is asked, the second ladder
// form with the rest filled (LadderRest.h). The rectangle pattern is in RectPatterns.cpp, the T
// pattern in TPattern.cpp, the L pattern in LPattern.cpp, the two-knapsack layout in
// KnapsackPattern.cpp.
#include "regular/Regular90.h"

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/LadderRest.h"

namespace quorvan {

TLadderSettings TRegular90::LadderSettings() const {
  TLadderSettings settings;
  settings.ShapeCnt = FShapeCnt;
  settings.NfpNumLimit = FNfpNumLimit;
  settings.WithOffset = FWithOffset;
  settings.TryOriginalAngle = FLadNestTryOriginalAngle;
  settings.TryRot90 = FLadNestTryRot90;
  return settings;
}

std::unique_ptr<TNestPartBlock> TRegular90::Lad_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                     TGroupCluster* Groups) {
  const TLadderSettings settings = LadderSettings();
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

}  // namespace quorvan
