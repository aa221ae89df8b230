// What the search memory asks of the part groups, part blocks and group clusters.
//
// The tree of partial results tells single parts, groups and blocks apart and reads a few of
// their figures; each question has one home here. The group questions read the group's direct
// members, the block questions the part block (TNestPartBlock; a hole-filled block is no part
// block), the cluster questions the pass's group-cluster dictionary (a null dictionary answers
// that there is no cluster). Everything here only reads.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvan {

class TNestPartShape;
class TNestPartGroup;
// The group clusters of a job.
class TGroupClusterDict;

// The shape as a group (blocks included), null for a single part.
TNestPartGroup* AsGroup(TNestPartShape* Shape);
// Whether the shape is a part block.
bool IsPartBlock(TNestPartShape* Shape);
// Whether a block fills its virtual plate as planned (its FIsFull); true for a shape that is no
// part block.
bool BlockIsFull(TNestPartShape* Block);
// The number of placed parts of one copy of the group: its direct members.
std::int32_t GroupMemberCount(TNestPartGroup* Group);
// Whether every member of the group is one shape (false without members).
bool GroupIsSamePart(TNestPartGroup* Group);
// The shape of the group's first member, null without members.
TNestPartShape* GroupFirstMemberShape(TNestPartGroup* Group);
// The distinct member shapes of the group, a mirrored member counted as the part it mirrors, in
// member order.
std::vector<TNestPartShape*> GroupMemberShapes(TNestPartGroup* Group);

// Whether the shape's cluster has a regular group or, failing that, a best-array group; HalfArea
// receives half the bound-box area of the first regular group (else of the best-array group), 0
// when the answer is false. No cluster is created.
bool ClusterPairHalfArea(TGroupClusterDict* Groups, TNestPartShape* Shape, double& HalfArea);
// The shapes whose special blocks include a block of the type, in cluster order.
std::vector<TNestPartShape*> ShapesWithBlockType(TGroupClusterDict* Groups, std::uint8_t BlockType);

}  // namespace quorvan
