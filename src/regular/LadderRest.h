// The optimisation with the rest of the ladder pattern: one regular group of the shape laid in a
// plain grid of box cells over the plate (as it is or turned a quarter), the free strips along
// the top and the right edge filled by the ladder itself; the grid replaces the ladder when it
// holds more parts.
//
// Contract of the unit:
// - LadderNestOnPlate(Context, Plate, TryOriginalAngle, TryRot90): the ladder with only the given
//   orientations (no rest optimisation, so strips end the recursion); its parts shifted as a whole
//   so that their box starts at the plate box's lower-left corner. Null for an invalid plate box
//   or no block. The context is not changed.
// - LadderAddRest(Context, restX, restY, Top, Right): the two strips of a grid leaving restX on
//   the right and restY on top (one spacing included in each): with restX > restY the right strip
//   runs the full height, else the top strip the full width. The top strip tries angle 0 when the
//   shape's mass leans sideways (q even), the right strip the other orientation. A strip that is
//   not wider and higher than 1e-9, or that the ladder cannot fill, gives null. Answers the parts
//   of both.
// - LadderOptWithRest(Context, Count, Groups, Block): for each group (plain, then turned) the grid
//   of cols × rows cells (a column or row given up when the strip beside is narrower than the
//   shape), each cell counting the group's ExpandedPartCount, plus its strips. A total strictly
//   above the best so far wins; the winner is built into Block (cells at a pitch 0.00001 short of
//   box plus spacing from 0.000001, common edges recorded per cell and combined into the block,
//   then the strips) and true is answered only when Block really holds more than Count parts;
//   otherwise Block is left (or made) empty and false is answered. Needs Context.Nester (its
//   common-edge bookkeeping); Context.ClearCoedges runs before the grid is built.
#pragma once

#include <cstdint>
#include <memory>

#include "regular/LadderNest.h"

namespace quorvan {

class TNestPartBlock;
class TNestPartGroupList;
class TNestPartShape;
class TNestPlate;
class TRegular90;

struct TLadderRestContext {
  TRegular90* Nester = nullptr;
  TNestPlate* Plate = nullptr;
  TNestPartShape* Shape = nullptr;
  double X = 0.0;
  double Y = 0.0;
  double Gap = 0.0;
  TLadderSettings Settings;
  std::function<void()> ClearCoedges;  // empties the nester's common-edge list
};

std::unique_ptr<TNestPartBlock> LadderNestOnPlate(const TLadderRestContext& Context, TNestPlate* Plate,
                                                  bool TryOriginalAngle, bool TryRot90);

std::int32_t LadderAddRest(const TLadderRestContext& Context, double restX, double restY,
                           std::unique_ptr<TNestPartBlock>& Top, std::unique_ptr<TNestPartBlock>& Right);

bool LadderOptWithRest(const TLadderRestContext& Context, std::int32_t Count, const TNestPartGroupList& Groups,
                       TNestPartBlock& Block);

}  // namespace quorvan
