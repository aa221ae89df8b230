// Corner positions of a feasible region: the placement points that the array nesters take from
// the region of a part's reference point (an NFP path list, integer units, model × 100000).
//
// Contract of the unit:
// - Each routine answers one vertex of the path list (holes included, the paths in list order and
//   their vertices in path order): the vertex extreme in the direction named first, among those
//   the one extreme in the direction named second, and on a full tie the first in that order.
//   Directions are y up: Bottom = least Y, Top = greatest Y, Left = least X, Right = greatest X.
//   The comparisons are exact (no tolerance); callers nudge the point themselves.
// - A list without any vertex answers NoCornerPos, (2^62, 2^62): a point no region of the layer
//   holds, so an array laid from it (ArrayNest of NestAlgo.h) lays nothing.
// - They share the words of the corner vertices of TPathUtils (one path, with tolerances) and
//   the position routines of AutoNestAlgo (pieces), not their contracts, hence a namespace of
//   their own.
// All routines are free of state and safe on any thread.
#pragma once

#include "platform/geometry/IntPath.h"

namespace quorvan::CornerPos {

inline constexpr TCInt NoCornerPosCoord = TCInt(1) << 62;
inline const TIntPoint NoCornerPos{NoCornerPosCoord, NoCornerPosCoord};

TIntPoint BottomLeftPos(const TPaths& paths);
TIntPoint BottomRightPos(const TPaths& paths);
TIntPoint LeftBottomPos(const TPaths& paths);
TIntPoint LeftTopPos(const TPaths& paths);
TIntPoint TopLeftPos(const TPaths& paths);
TIntPoint TopRightPos(const TPaths& paths);

}  // namespace quorvan::CornerPos
