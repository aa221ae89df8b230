/*
 * Tells shapes apart by dynamic cast and reads figures from the resulting groups, blocks and
 * clusters, keeping no state of its own. The group questions need a non-null group, so a shape
 * goes through AsGroup and its null answer is handled before they are called.
 */
#include "strategy/results/ShapeKinds.h"

#include <algorithm>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan {

TNestPartGroup* AsGroup(TNestPartShape* Shape) { return dynamic_cast<TNestPartGroup*>(Shape); }

bool IsPartBlock(TNestPartShape* Shape) { return dynamic_cast<TNestPartBlock*>(Shape) != nullptr; }

bool BlockIsFull(TNestPartShape* Block) {
  const auto* block = dynamic_cast<const TNestPartBlock*>(Block);
  // A failed cast means no part block, which counts as full; a null pointer takes the same way.
  return block == nullptr || block->FIsFull;
}

std::int32_t GroupMemberCount(TNestPartGroup* Group) { return Group->NestedParts().Count(); }

bool GroupIsSamePart(TNestPartGroup* Group) { return Group->NestedParts().Count() > 0 && Group->IsSamePart(); }

TNestPartShape* GroupFirstMemberShape(TNestPartGroup* Group) {
  const TNestedParts& members = Group->NestedParts();
  return members.Count() > 0 ? members[0]->Part() : nullptr;
}

std::vector<TNestPartShape*> GroupMemberShapes(TNestPartGroup* Group) {
  std::vector<TNestPartShape*> shapes;
  for (const TNestedPart* member : Group->NestedParts()) {
    TNestPartShape* origin = member->GetOriginPart();
    // The linear search keeps first-seen order, which a set of pointers would lose: origins A, B,
    // A give A, B.
    if (std::find(shapes.begin(), shapes.end(), origin) == shapes.end()) shapes.push_back(origin);
  }
  return shapes;
}

bool ClusterPairHalfArea(TGroupClusterDict* Groups, TNestPartShape* Shape, double& HalfArea) {
  // Zeroed before the first return, so each false answer leaves 0.
  HalfArea = 0.0;
  if (Groups == nullptr) return false;
  TGroupCluster* cluster = Groups->FindCluster(Shape);
  if (cluster == nullptr) return false;
  TNestPartGroup* pair = cluster->FirstRegularGroup();
  if (pair == nullptr) pair = cluster->BestArrayGroup();
  if (pair == nullptr) return false;
  // A pair with a 10 x 6 bound box gives 30 for one part.
  HalfArea = pair->BoundBox().AreaAbs() / 2.0;
  return true;
}

std::vector<TNestPartShape*> ShapesWithBlockType(TGroupClusterDict* Groups, std::uint8_t BlockType) {
  if (Groups == nullptr) return {};
  const TNestPartShapes shapes = Groups->PartsHasBlock(BlockType);
  return std::vector<TNestPartShape*>(shapes.begin(), shapes.end());
}

}  // namespace quorvan
