// Strip layouts of the rectangle packers: one-kind columns and rows on a plate, found by a bounded
// depth-first search, as the depth-first packer and the five-block strip packer hand them out.
//
// Contract of the unit.
// - A strip is Count copies of one kind, all straight or all turned, the gap apart: a column runs
//   up along y, a row along x. Strips come in the order a caller rebuilds them: a starting strip
//   (link 0) sits at the corner of the room left by the starting strips before it: a column on
//   the bottom of that room right of the last starting column, a row on its left above the last
//   starting row (the gap between them); an attached strip (link 1 or 2) follows the strip before
//   it: link 1 after a column and link 2 after a row lie above it with left edges aligned, link 1
//   after a row and link 2 after a column lie right of it with bottoms level, the gap apart.
//   Attached strips stay in the shadow of their starting strip (above a column within its width,
//   right of a row within its height), so no two strips overlap.
// - StripSearch(W, H, kinds, gap, largeFirst, stop, breadth): the search takes, at each starting
//   strip, the best few candidates (columns and rows of every kind either way round, the room
//   above or right of each filled greedily by attached strips) to a bounded depth and completes
//   every branch greedily (after a fixed number of steps in all, every branch left is completed
//   greedily); breadth 1 is the greedy layout alone. largeFirst puts larger kinds
//   first among equally good candidates. A shelf layout written as strips (each shelf one starting
//   row and rows right of it) is a candidate too, so the result never falls below the shelf
//   packing. Positions are in the W x H plate's frame, boxes inside it. Amounts are kept.
// - The search polls the stop control between branches and hands back the best plan it has.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rectpack/RectCore.h"

namespace quorvan {

struct TStrip {
  std::int32_t Kind = 0;
  bool Rot = false;    // copies turned
  bool IsRow = false;  // a row along x, else a column along y
  std::int32_t Count = 0;
  double X = 0.0;      // minimum corner of the first copy's footprint
  double Y = 0.0;
  std::int32_t Link = 0;
};

struct TStripPlan {
  std::vector<TStrip> Strips;
  double Area = 0.0;
};

TStripPlan StripSearch(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool largeFirst,
                       TCoreStop& stop, std::int32_t breadth);

// The placed copies of a plan, strip by strip, first copy first.
TCoreLayout StripLayout(const TStripPlan& plan, const std::vector<TCoreKind>& kinds, double gap);

}  // namespace quorvan
