// Common-cut grouping: placed parts that a nester laid close together are moved by small distances
// onto cut lines they can share with their neighbours, and the parts that share lines are recorded
// as common-cut groups; a block is regrouped unit by unit (a unit is one group or one loose part).
//
// Contract of the unit:
// - AdjustToCommon(parts, ...) walks the parts breadth-first from the first one over an R-tree of
//   their boxes grown by Tol (a negative Tol means Max(12.0, 4.05 × PartGapDist)); each part is
//   the moving part at most once and moves by at most 0.98 × Tol. Parts out of reach of the first
//   stay where they are. The groups found are appended to Groups as new groups; Groups keeps what
//   it held. Nothing happens without CanCoedge or with fewer than 2 parts.
// - AdjustToCommon(block, ...) is the end of every block generator: it rebuilds the block's
//   common-cut groups (CoedgedGroups) and its outline, and always ends with AddCommonedGroupParts
//   over the block, also when a step raises (the exception then passes on). A nil block does
//   nothing.
// - Units move as a whole: the unit walk starts at the unit with the fewest parts, skips units of
//   more than 800 parts, and searches a unit that meets no other over twice the tolerance with
//   the move limit raised to 2.94 × Tol for that unit's turn. Group sizes are limited by
//   MaxCommonCount (members of group parts counted) unless CoedgeAll is set; the chooser's own
//   amount test always uses MaxCommonCount.
// - AddCommonedGroupParts appends a single group for every commoned part group among Parts that
//   stands in no group of Groups.
// - Every routine cleans up its temporary plates on every path: the neighbours it put there leave
//   the engine and get their former plate links back before the exception, if any, passes on.
// - Errors: "Can not find original part!!!" (ENestError) when the chooser names a placed part that
//   was not put on the temporary plate; engine and geometry errors pass on unchanged.
// - No locks of its own and no state between calls: block threads may adjust different blocks at
//   once on one engine; the document, the engine and the shape caches keep their own locks.
#pragma once

#include <cstdint>

#include "jobmodel/groups/PartGroup.h"

namespace quorvan {

class TAutoCoedgeInfoPack;
class TNestedParts;
class TNestPartBlock;
struct TNsParam;

// The walk over single parts (see the header comment).
void AdjustToCommon(TNestedParts& Parts, const TNsParam& Param, TNestedPartGroupList& Groups, double Tol);
// The block entry (see the header comment).
void AdjustToCommon(TNestPartBlock* Block, const TNsParam& Param);
// Single groups for commoned part groups that stand in no group.
void AddCommonedGroupParts(const TNestedParts& Parts, TNestedPartGroupList& Groups);
// The number of regrouping rounds a fresh block of the given member count allows after its first
// grouping: Min(3, 2400 div n − 1), negative above 2400 members (the block is left alone), 0
// with MaxCommonCount ≤ 2 and no CoedgeAll, else capped by MaxCommonCount div 3 without CoedgeAll.
std::int32_t BlockCommonIterations(std::int32_t Members, const TNsParam& Param);
// Regroups a block that has groups, unit by unit; with Divide, per piece of an axis division of
// the units when one exists. Nothing without groups, or with MaxCommonCount ≤ 2 and no CoedgeAll.
void AdjustBlockToCommon(TNestPartBlock& Block, const TNsParam& Param, bool Divide);
// Common-cut grouping through block division (rows of equal pieces, else an axis division, else
// the walk over single parts); the groups are appended to Groups.
void AdjustToCommonNew(TNestedParts& Parts, const TNsParam& Param, TNestedPartGroupList& Groups);
// Debug output: the pack's common-edge paths as the polyline list "lines", written only while the
// debug geometry switch is on.
void OutputCoedgeInfo(const TAutoCoedgeInfoPack& Pack);

}  // namespace quorvan
