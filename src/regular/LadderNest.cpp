/*
 * Builds a ladder block for one shape on one plate. After cheap gates, LadderNest collects items
 * for both piling directions, solves a knapsack for each and lays the better result, then lets the
 * top-ups and the optional Rest callback improve it. LadderCells supplies the candidate cell
 * sizes. The group lists stay alive until the winning items are laid, because the items only
 * borrow their groups.
 */
#include "regular/LadderNest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "blocknest/GridCounts.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/LadderGroups.h"
#include "regular/LadderItems.h"
#include "regular/LadderPile.h"
#include "regular/Regular90.h"

namespace quorvan {

TLadderCells LadderCells(double L, double E, double Gap) {
  TLadderCells cells;
  cells.PMax = FitCount(L, E, Gap);
  cells.PMin = std::max(cells.PMax / 2, 1);
  // For L = 100, Gap = 2 and PMax = 5, p runs from 2 to 5 with sizes 51, 34, 25.5 and 20.4. At p =
  // 4 the cells cover 4 × 25.5 - 2 = 100. A PMax of 0 leaves the list empty.
  for (std::int32_t p = cells.PMin; p <= cells.PMax; ++p) cells.Sizes.push_back((L + Gap) / p);
  return cells;
}

std::unique_ptr<TNestPartBlock> LadderNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                           const TLadderSettings& Settings, double& X, double& Y,
                                           const TLadderRestFn& Rest) {
  if (Plate == nullptr || Shape == nullptr) return nullptr;
  if (Settings.ShapeCnt > 600) return nullptr;
  if (0.97 * Shape->MabbRatio() > Shape->GetFillRatio()) return nullptr;
  const TRect2D B = Shape->BoundBox();
  if (Shape->CalcArrayTrans(0.0, 1, Settings.WithOffset).x < 0.97 * B.Width()) return nullptr;
  if (Shape->CalcArrayTrans(0.0, 2, Settings.WithOffset).y < 0.97 * B.Height()) return nullptr;

  const TRect2D plateBox = Plate->BoundBox();
  // The returns above leave X and Y as the caller set them.
  X = plateBox.Width();
  Y = plateBox.Height();
  auto block = std::make_unique<TNestPartBlock>(Shape->NestDocument(), Gap, X, Y);
  const double width = Shape->GetWidth();
  if (Plate->IsRect() && width <= std::min(X, Y) && Shape->Length() <= std::max(X, Y)) {
    // Item lists per piling direction (dimX, dimY); the groups they borrow live in groupLists.
    TKSSItemList items[2];
    std::vector<std::unique_ptr<TNestPartGroupList>> groupLists;
    for (const bool turned : {false, true}) {
      if (!turned && !Settings.TryOriginalAngle) continue;
      if (turned && !Settings.TryRot90) continue;
      for (const TDimension q : {TDimension::dimX, TDimension::dimY}) {
        const bool xq = q == TDimension::dimX;
        const double L = xq ? X : Y;
        // Groups are built at angle 0 and turned afterwards, so a turned group piled along x is
        // measured by its original height.
        const bool byWidth = xq != turned;
        const double e = byWidth ? B.Width() : B.Height();
        const TLadderCells cells = LadderCells(L, e, Gap);
        if (cells.Sizes.empty()) continue;
        const std::int32_t pMin = cells.PMin;
        std::vector<std::int32_t> kept;
        auto groups = CalcLadderGroups(Shape, cells.Sizes, Gap, Settings.WithOffset, byWidth, kept);
        // The turn must come before the items are made, since they take box extents and array
        // steps from the group.
        if (turned)
          for (TNestPartGroup* g : groups->Items()) g->Rotate(std::numbers::pi / 2.0);
        std::vector<std::int32_t> piling;
        // Kept indices carry each group's own count past skipped sizes: pMin 2 with kept 0 and 2
        // gives 2 and 4.
        for (const std::int32_t k : kept) piling.push_back(pMin + k);
        TKSSItemList& list = items[xq ? 0 : 1];
        const TDimension knapsackDim = xq ? TDimension::dimY : TDimension::dimX;
        list.AddPartGroupList(*groups, Gap, knapsackDim, piling);
        TPoint2D trans;
        // Added only after AddPartGroupList, which asserts one piling count per group. It already
        // reaches across the plate, hence a count of 1.
        if (auto pile = CalcLadPilingGroup(Shape, Gap, Settings.WithOffset, turned, xq, L, trans)) {
          TNestPartGroup* p = groups->Add(std::move(pile));
          list.AddItem(std::make_unique<TLadNestGroupKSSItem>(p, Gap, knapsackDim, 1, trans), true);
        }
        groupLists.push_back(std::move(groups));
      }
    }
    TLadderKnapsackSolver solver;
    std::vector<std::int32_t> usage[2];
    double value[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
      // Has to precede the solve, because usage refers to the positions in the reduced list.
      TLadderKnapsackSolver::SortAndRemoveDominancedItems(items[i].Items);
      // Each item's length includes a trailing gap that the last run does not need, so the
      // capacity is one Gap longer than the plate side.
      usage[i] = solver.SolveKKSProblem(items[i].Items, (i == 0 ? Y : X) + Gap);
      value[i] = TLadderKnapsackSolver::GetTotalValue(items[i].Items, usage[i]);
    }
    const int win = value[0] > value[1] ? 0 : 1;
    items[win].AddToNestedBlock(usage[win], *block);

    TRegular90::AddByNfp(block->NestedParts(), Shape, plateBox, Settings.WithOffset, 0.0, 220, true);
    if (Shape->Mirror() != nullptr && block->NestedParts().Count() < Settings.NfpNumLimit)
      TRegular90::AddByNfp(block->NestedParts(), Shape->Mirror(), plateBox, Settings.WithOffset, 0.0, 440, true);
    if (Rest)
      if (auto better = Rest(*block)) block = std::move(better);
  }
  // Also catches a plate or shape that skipped the whole branch above, and an empty replacement
  // from Rest.
  if (block->NestedParts().Empty()) return nullptr;
  // The top-ups may anchor their rectangle at the far corners of the ladder: the block starts at
  // the corner of its plate.
  MoveMembersToOrigin(block.get());
  return block;
}

}  // namespace quorvan
