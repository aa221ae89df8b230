// The ladder pattern of the quarter-turn nester: the plate is divided into runs laid one after
// another along one axis; in each run p copies of a two-part group lie side by side across the
// plate, and the run repeats along the axis. A knapsack with set-up costs chooses the runs, once
// with the groups piled along x and once along y; the direction with more parts wins (y on a
// tie). Copies at free no-fit-polygon positions complete the block.
//
// Contract of the unit:
// - LadderNest(Plate, Shape, Gap, Settings, X, Y): X and Y receive the plate box's size (a null
//   plate answers null at once). Null ("no block") for an outline of more than 600 points, a
//   shape whose box at angle 0 is more than about 3 % larger than its minimum box, copies that
//   interlock by more than 3 % of the box either way, a plate that is not a rectangle, a shape
//   that fits neither way, and a block without parts.
// - Candidates: for each allowed orientation (angle 0, turned a quarter) and piling direction,
//   the piling counts p from Max(Trunc(copies that fit / 2), 1) to the copies that fit
//   (LadderCells; the copies that fit are counted as the grid counts do, FitCount); each p a
//   two-part group of cell size (L + gap) / p piled p times: p cells, less one spacing, fill L.
//   A size that yields no group is left out and the other groups keep their own p. Beside them
//   one leaning pile (LadderPile.h) reaching across the plate, repeated as one unit.
// - Runs are laid from the origin; the top-ups place copies inside the plate box (220 ms, then
//   440 ms with the mirror shape while the block holds fewer parts than NfpNumLimit); then Rest,
//   when given, may replace the block. The top-ups may anchor their rectangle at the far corners
//   of the runs, so the block's members are moved at the end so that their box starts at (0, 0).
// - Everything made on the way is freed on every path, an exception included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvan {

class TNestPartBlock;
class TNestPartShape;
class TNestPlate;

struct TLadderSettings {
  std::int32_t ShapeCnt = 0;
  double NfpNumLimit = 0.0;
  bool WithOffset = false;
  bool TryOriginalAngle = true;
  bool TryRot90 = true;
};

// The piling counts of a plate side of length L for copies of extent E at the spacing Gap, and
// the cell size of each (Sizes[k] for the count PMin + k). No sizes when not one copy fits.
struct TLadderCells {
  std::int32_t PMin = 1;
  std::int32_t PMax = 0;
  std::vector<double> Sizes;
};
TLadderCells LadderCells(double L, double E, double Gap);

// The rest optimisation of the caller, run after the top-ups on a ladder that passed the gates:
// a block that replaces the ladder's own, or null to keep it.
using TLadderRestFn = std::function<std::unique_ptr<TNestPartBlock>(TNestPartBlock& Ladder)>;

std::unique_ptr<TNestPartBlock> LadderNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                           const TLadderSettings& Settings, double& X, double& Y,
                                           const TLadderRestFn& Rest = {});

}  // namespace quorvan
