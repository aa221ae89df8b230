/*
 * Tells groups from other shapes by a dynamic cast and reads their members, while the block and
 * cluster queries give fixed answers. The group functions dereference their argument unchecked, so
 * a null from AsGroup must be caught before they are called.
 */
#include "strategy/ShapeKinds.h"

#include <algorithm>

#include "jobmodel/NestedPart.h"
#include "jobmodel/PartGroup.h"
#include "jobmodel/PartShape.h"

namespace quorvan {

TNestPartGroup* AsGroup(TNestPartShape* Shape) { return dynamic_cast<TNestPartGroup*>(Shape); }

bool IsPartBlock(TNestPartShape*) { return false; }

bool BlockIsFull(TNestPartShape*) { return true; }

std::int32_t GroupMemberCount(TNestPartGroup* Group) { return Group->NestedParts().Count(); }

// The count is tested first, so an empty group answers false without reaching IsSamePart.
bool GroupIsSamePart(TNestPartGroup* Group) { return Group->NestedParts().Count() > 0 && Group->IsSamePart(); }

TNestPartShape* GroupFirstMemberShape(TNestPartGroup* Group) {
  const TNestedParts& members = Group->NestedParts();
  return members.Count() > 0 ? members[0]->Part() : nullptr;
}

// Each origin part is listed once, in order of first appearance: members A, B, A give A, B.
std::vector<TNestPartShape*> GroupMemberShapes(TNestPartGroup* Group) {
  std::vector<TNestPartShape*> shapes;
  for (const TNestedPart* member : Group->NestedParts()) {
    TNestPartShape* origin = member->GetOriginPart();
    if (std::find(shapes.begin(), shapes.end(), origin) == shapes.end()) shapes.push_back(origin);
  }
  return shapes;
}

bool ClusterPairHalfArea(TGroupClusterDict*, TNestPartShape*, double& HalfArea) {
  HalfArea = 0.0;
  return false;
}

std::vector<TNestPartShape*> ShapesWithBlockType(TGroupClusterDict*, std::uint8_t) { return {}; }

}  // namespace quorvan
