#include "strategy/ShapeKinds.h"

#include "jobmodel/PartGroup.h"
#include "jobmodel/PartShape.h"

namespace quorvan {

TNestPartGroup* AsGroup(TNestPartShape* Shape) { return dynamic_cast<TNestPartGroup*>(Shape); }

bool IsPartBlock(TNestPartShape*) { return false; }

bool BlockIsFull(TNestPartShape*) { return true; }

std::int32_t GroupMemberCount(TNestPartGroup*) { return 1; }

bool GroupIsSamePart(TNestPartGroup*) { return false; }

TNestPartShape* GroupFirstMemberShape(TNestPartGroup*) { return nullptr; }

std::vector<TNestPartShape*> GroupMemberShapes(TNestPartGroup*) { return {}; }

bool ClusterPairHalfArea(TGroupClusterDict*, TNestPartShape*, double& HalfArea) {
  HalfArea = 0.0;
  return false;
}

std::vector<TNestPartShape*> ShapesWithBlockType(TGroupClusterDict*, std::uint8_t) { return {}; }

}  // namespace quorvan
