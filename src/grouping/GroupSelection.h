// Steps of the group selection that other group builders share with CalcGroups.
//
// Contract of the unit:
// - PassesShapeFilters: the size, fill and turn filters of the grouping (the angle step against
//   the rotation limit, the hull against half the biggest plate, the fill ratio, the outline size
//   against the optimisation); PassesGroupFilters adds the priority and circle tests to it.
// - AddRegularGroups appends up to two regular groups to the cluster from the candidates in
//   order, skipping a candidate whose second part lies within PartGapDist of one already built,
//   a plain candidate shadowed by the common-edge one before it, and any candidate that Skip
//   rejects (the builder's own shape rule). A candidate without a second part raises ENestError.
// - AddCoedgeCandidates appends the shape's common-edge candidates (at most two, CoedgeMinLength,
//   same-edge for CoedgeType 1) and, when there are any, sorts all candidates by area; the count
//   appended.
// - FinishPairGroups, once the regular groups are built: the twin group of a single candidate
//   when no common-edge candidate came, the best-array group moved onto a common edge with
//   CanCoedge, and the second regular group deleted when the first is better.
#pragma once

#include <cstdint>
#include <functional>

#include "jobmodel/NestIntf.h"

namespace quorvan {

class TGroupCandidate;
class TGroupCandidates;
class TGroupCluster;
class TNestDocument;
class TNestPartShape;

bool PassesShapeFilters(TNestPartShape& Shape, const TNsParam& Param, double BiggestPlateArea);

using TCandidateSkip = std::function<bool(const TGroupCandidate& Candidate)>;
void AddRegularGroups(const TNsParam& Param, TNestDocument* NestDoc, const TGroupCandidates& Candidates,
                      TGroupCluster& Cluster, const TCandidateSkip& Skip);
std::int32_t AddCoedgeCandidates(TNestPartShape& Shape, const TNsParam& Param, TGroupCandidates& Candidates);
void FinishPairGroups(const TNsParam& Param, TNestDocument* NestDoc, const TGroupCandidates& Candidates,
                      std::int32_t CommonCount, TGroupCluster& Cluster);

}  // namespace quorvan
