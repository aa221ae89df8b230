// The four-block pattern of the free-angle nester: one rectangular grid of a two-part group in
// the bottom-left corner, the strip above it and the strip to its right filled with single-unit
// blocks turned by a quarter, over every grid size and candidate group; then copies added at
// no-fit-polygon positions.
//
// Contract of the unit:
// - FourBlockNest answers null for StrategyLevel 0 or FGuessNum > FNfpNumLimit before FGroupList
//   is touched. Candidates: the regular-angle pair, the cluster's regular groups, the same turned
//   by a quarter. The grid of a candidate uses only the x of its row step a as the column pitch and
//   the y of its column step b as the row pitch; a candidate whose pitches are not positive, whose
//   box is larger than the plate, or whose 3 × 3 grid at these pitches collides (a lattice whose
//   rows are shifted against each other) is skipped.
// - The arrangement of rows 0 … r and columns 0 … c is chosen by placement. The strip tries run on
//   exchanged frames; FX and FY are restored on every path. A strictly larger total wins, so ties
//   keep the smaller grid and the earlier candidate. An arrangement whose strips hold more than
//   66 % of its parts is turned by a half turn and moved back onto its box, so that the block
//   stays in its frame (callers place blocks by their box; the block's own check wants it there);
//   the best arrangement is moved so that its box starts at (0, 0).
// - A stop (TBlockNester::IsTerminated) is polled before each grid size: the scan ends with the
//   best arrangement so far and no top-up runs.
// - FGroupList keeps the candidates for the frame to clear; FArr1 and FBoundList are emptied on
//   every path.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

// Restores the plate size when the scope ends.
struct TFrameGuard {
  double& X;
  double& Y;
  double OldX, OldY;
  TFrameGuard(double& AX, double& AY) : X(AX), Y(AY), OldX(AX), OldY(AY) {}
  ~TFrameGuard() {
    X = OldX;
    Y = OldY;
  }
};

// The parts of the block turned by a quarter and moved so that their box's minimum corner lies
// at Corner, appended to Target (which takes them over).
void PlaceTurned(TNestPartBlock& Block, const TPoint2D& Corner, TNestedParts& Target) {
  TNestedParts& parts = Block.NestedParts();
  if (parts.Empty()) return;
  parts.Rotate(Pi / 2.0);
  const TRect2D box = parts.BoundBox();
  parts.Translate(Corner - TPoint2D(box.xmin, box.ymin));
  Target.AddRange(parts);
}

}  // namespace

std::unique_ptr<TNestPartBlock> TRegularArbitrary::FourBlockNest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                                 double /*Gap*/, TGroupCluster* Groups) {
  if (FNestParam.StrategyLevel == 0 || FGuessNum > FNfpNumLimit) return nullptr;
  if (FShape == nullptr || !FGroupList || !FBoundList) return nullptr;
  CalcRegularInfo(-99.0);
  if (!FRegularAngGroup) return nullptr;

  std::unique_ptr<TNestedParts> best;
  try {
    // The candidates: group, box and points (offset, a, b).
    const auto addCandidate = [this](std::unique_ptr<TNestPartGroup> Group, TArrayInfo Info) {
      std::array<TPoint2D, 3> trans;
      NormalizeTrans(Group.get(), Info, trans, false);
      FArr1.push_back(TUnitPoints(trans.begin(), trans.end()));
      FBoundList->push_back(Group->BoundBox());
      FGroupList->Add(std::move(Group));
    };
    addCandidate(FRegularAngGroup->Clone(), FRegularInfo);
    if (Groups != nullptr) {
      const std::vector<TNestPartGroup*>& regular = Groups->RegularGroups().Items();
      for (TNestPartGroup* group : regular) {
        std::unique_ptr<TNestPartGroup> clone = group->Clone();
        const TArrayInfo info = clone->CalcArrayInfo(0.0, true, true, FWithOffset);
        addCandidate(std::move(clone), info);
      }
      for (TNestPartGroup* group : regular) {
        std::unique_ptr<TNestPartGroup> clone = group->Clone();
        clone->Rotate90();
        const TArrayInfo info = clone->CalcArrayInfo(0.0, true, true, FWithOffset);
        addCandidate(std::move(clone), info);
      }
    }
    FBoundList->push_back(FShape->BoundBox());
    FIncSelf = false;

    bool stopped = false;
    std::int32_t bestCount = -1;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(FArr1.size()) && !stopped; ++k) {
      const TRect2D box = (*FBoundList)[static_cast<std::size_t>(k)];
      const TPoint2D offset = FArr1[static_cast<std::size_t>(k)][0];
      const double ax = FArr1[static_cast<std::size_t>(k)][1].x;
      const double by = FArr1[static_cast<std::size_t>(k)][2].y;
      if (!(ax > 1e-9) || !(by > 1e-9)) continue;
      const double rows = std::floor((FY - box.Height()) / by);
      const double cols = std::floor((FX - box.Width()) / ax);
      if (rows < 0.0 || cols < 0.0 || !std::isfinite(rows) || !std::isfinite(cols)) continue;
      TNestPartGroup* group = (*FGroupList)[k];
      // A rectangular grid drops the lattice's shift between rows: it must not collide.
      {
        TNestedParts probe;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) group->GenerateNestedParts(nullptr, offset + TPoint2D(c * ax, r * by), 0.0, probe);
        if (probe.CheckCollision(0.01, true)) continue;
      }
      const auto nr = static_cast<std::int32_t>(std::min(rows, 1e6));
      const auto nc = static_cast<std::int32_t>(std::min(cols, 1e6));
      TNestedParts placed;
      std::vector<std::int32_t> columnOf;
      for (std::int32_t r = 0; r <= nr && !stopped; ++r)
        for (std::int32_t c = 0; c <= nc; ++c) {
          if (TBlockNester::IsTerminated()) {
            stopped = true;
            break;
          }
          group->GenerateNestedParts(nullptr, offset + TPoint2D(c * ax, r * by), 0.0, placed);
          columnOf.resize(static_cast<std::size_t>(placed.Count()), c);
          auto s = std::make_unique<TNestedParts>();
          for (std::int32_t j = 0; j < placed.Count(); ++j)
            if (columnOf[static_cast<std::size_t>(j)] <= c) s->Add(placed[j]->Clone());
          if (s->Empty()) continue;
          const TRect2D bs = s->BoundBox();

          std::unique_ptr<TNestPartBlock> b1, b2;
          {
            TFrameGuard frame(FX, FY);
            FX = frame.OldY - bs.Height() - FGap;
            FY = frame.OldX;
            if (FX > 0.0 && FY > 0.0) b1 = TrySingleBlock(FArr1, false);
            const bool b1Parts = b1 && !b1->NestedParts().Empty();
            FX = frame.OldY - (b1Parts ? b1->NestedParts().BoundBox().Width() + FGap : 0.0);
            FY = frame.OldX - bs.Width() - FGap;
            if (FX > 0.0 && FY > 0.0) b2 = TrySingleBlock(FArr1, false);
          }
          const std::int32_t n1 = b1 ? b1->NestedParts().Count() : 0;
          const std::int32_t n2 = b2 ? b2->NestedParts().Count() : 0;
          const std::int32_t total = s->Count() + n1 + n2;
          if (total <= bestCount) continue;
          // The right strip turned beside the grid, the top strip on the grid or on the right
          // strip, whichever is higher.
          double b2Top = bs.ymin;
          if (n2 > 0) {
            b2Top = bs.ymin + b2->NestedParts().BoundBox().Width();
            PlaceTurned(*b2, bs.XMaxYMin() + TPoint2D(FGap, 0.0), *s);
          }
          if (n1 > 0) {
            const TPoint2D corner = (n2 == 0 || bs.Height() > b2Top - bs.ymin) ? bs.XMinYMax()
                                                                                : TPoint2D(bs.xmin, b2Top);
            PlaceTurned(*b1, corner + TPoint2D(0.0, FGap), *s);
          }
          if (0.66 * s->Count() < n1 + n2) {
            // Turned on the spot: the box keeps its place in the frame.
            const TRect2D before = s->BoundBox();
            s->Rotate(Pi);
            const TRect2D after = s->BoundBox();
            s->Translate(TPoint2D(before.xmin - after.xmin, before.ymin - after.ymin));
          }
          best = std::move(s);
          bestCount = total;
        }
    }

    std::unique_ptr<TNestPartBlock> result;
    if (best) {
      if (!stopped) {
        const TRect2D rect(0.0, 0.0, FX, FY - 0.0003);
        if (best->Count() < 2.0 * FNfpNumLimit) AddByNfp(*best, FShape, rect, FWithOffset, 0.0, 220, true);
        if (FShape->Mirror() != nullptr && best->Count() < FNfpNumLimit / 2.0)
          AddByNfp(*best, FShape->Mirror(), rect, FWithOffset, 0.0, 220, true);
      }
      // The part boxes may start a hair off the frame's corner: the arrangement starts at (0, 0).
      const TRect2D box = best->BoundBox();
      best->Translate(TPoint2D(-box.xmin, -box.ymin));
      result = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
      result->NestedParts().AddRange(*best);
    }
    ClearFArr1();
    FBoundList->clear();
    return result;
  } catch (...) {
    ClearFArr1();
    FBoundList->clear();
    throw;
  }
}

}  // namespace quorvan
