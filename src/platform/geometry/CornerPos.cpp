/*
 * Selects one vertex of a path list by two ranked directions. The public routines differ in the
 * pair of key functions they pass to Extreme, which scans the vertices once; negating a coordinate
 * turns a search for the least into one for the greatest.
 */
#include "platform/geometry/CornerPos.h"

namespace quorvan::CornerPos {

namespace {

// The vertex with the greatest (first, second) key; the first such in list order.
template <typename F, typename S>
TIntPoint Extreme(const TPaths& paths, F first, S second) {
  const TIntPoint* best = nullptr;
  for (const TPath& path : paths)
    for (const TIntPoint& p : path) {
      // For Down then Left, (3, 0) and (1, 0) tie on the first key, and −1 > −3 picks (1, 0).
      if (best == nullptr || first(p) > first(*best) || (first(p) == first(*best) && second(p) > second(*best)))
        best = &p;
    }
  return best == nullptr ? NoCornerPos : *best;
}

TCInt Up(const TIntPoint& p) { return p.Y; }
TCInt Down(const TIntPoint& p) { return -p.Y; }
TCInt Right(const TIntPoint& p) { return p.X; }
TCInt Left(const TIntPoint& p) { return -p.X; }

}  // namespace

TIntPoint BottomLeftPos(const TPaths& paths) { return Extreme(paths, Down, Left); }
TIntPoint BottomRightPos(const TPaths& paths) { return Extreme(paths, Down, Right); }
TIntPoint LeftBottomPos(const TPaths& paths) { return Extreme(paths, Left, Down); }
TIntPoint LeftTopPos(const TPaths& paths) { return Extreme(paths, Left, Up); }
TIntPoint TopLeftPos(const TPaths& paths) { return Extreme(paths, Up, Left); }
TIntPoint TopRightPos(const TPaths& paths) { return Extreme(paths, Up, Right); }

}  // namespace quorvan::CornerPos
