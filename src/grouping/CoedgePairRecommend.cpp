// Common-edge pair recommendations: pairs of an input part and its half-turned copy that share a
// cut line.
//
// Contract of the unit:
// - RecommendCoedgePartGroup asks the common-edge calculator (TAutoCoedgeNFPCalculator::Create on
//   the part's pack and its engine, no plate, radian 0, MinCommonLength, CommonSameEdge) for its
//   group results and frees the calculator at once. B0 is the part's box, BR the pack's box at π.
// - Positions, per result path p0 … p(m−1) (integer points / 100000): with CommonSameEdge only
//   a vertex i < m − 1 equal to vertex i + 1 (so never the last), and no segment; otherwise every
//   vertex, and on every segment pi → p(i+1) (the path is open) its crossing with the right-edge
//   line x = B0.xmax − BR.xmax and with the top-edge line y = B0.ymax − BR.ymax when the segment
//   parameter lies in [0, 1]. A position that passes AcceptCommonEdgePosition enters a min-heap
//   keyed by its pair-box area.
// - Picking: up to MaxCount positions leave the heap smallest first; one whose square of
//   half-side d = √(area B0) / 8 meets the square of a position already taken is dropped, so any
//   two candidates lie more than 2d apart in x or in y. Then: exactly two in the list and the
//   first BetterThan the second drops the second; more than one and a fill ratio above 0.92 drops
//   the last; the maximum-overlap candidate (limits 1.9 × B0 and 1.04 × the last candidate's
//   area) may replace the last. Every candidate is commoned. The list is not sorted again.
// - A null part raises ENestError "[Error] TPartGrouper.RecommendCoedgePartGroup: no shape
//   given", a shape that is not an input part "Invalid class typecast", a negative MaxCount an
//   ENestError too, all before the calculator is made. A box without area gives no candidate.
//   Errors of the calculator and the engine pass on; the calculator, its results, the heap and
//   the R-tree are released on every path.
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <utility>

#include "containers/MinHeap.h"
#include "containers/RTree.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "grouping/PairPositionTest.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/Line2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

bool InUnitRange(double s) { return s >= 0.0 && s <= 1.0; }

}  // namespace

void TPartGrouper::RecommendCoedgePartGroup(TNestPartShape* Part, std::int32_t MaxCount, double MinCommonLength,
                                            bool CommonSameEdge, TGroupCandidates& GroupCandidates) {
  if (Part == nullptr) throw ENestError("[Error] TPartGrouper.RecommendCoedgePartGroup: no shape given");
  if (dynamic_cast<TNestPart*>(Part) == nullptr) throw ENestError("Invalid class typecast");
  if (MaxCount < 0)
    throw ENestError("[Error] TPartGrouper.RecommendCoedgePartGroup: MaxCount must not be negative");
  TNestGeometricPack* pack = Part->GetGeometricInfo();
  if (pack == nullptr)
    throw ENestError("[Error] TPartGrouper.RecommendCoedgePartGroup: the shape has no geometric pack");
  const TRect2D b0 = Part->BoundBox();
  const TRect2D br = pack->BoundBox(Pi);
  const double boxArea = b0.AreaAbs();
  if (!(boxArea > 0.0)) return;

  std::unique_ptr<TAutoCoedgeInfoPack> results;
  {
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
        pack->NestEngine(), *pack, nullptr, 0.0, MinCommonLength, CommonSameEdge);
    results = calc->GetGroupResult();
  }

  TPairPositionTest test(b0, br, Part->GetHullArea(), Part->GetFillRatio(), Part->GetGapDist());
  TMinHeap<TPoint2D> heap;
  auto offer = [&](const TPoint2D& T) {
    if (test.AcceptCommonEdgePosition(T)) heap.Add(T, test.PairBox(T).AreaAbs());
  };
  const double rightX = b0.xmax - br.xmax;
  const double topY = b0.ymax - br.ymax;
  if (results) {
    for (const TAutoCoedgeInfo& info : *results) {
      const TPath path = info.NFPPath();
      const std::size_t m = path.size();
      for (std::size_t i = 0; i < m; ++i) {
        if (CommonSameEdge && !(i + 1 < m && path[i] == path[i + 1])) continue;
        offer(TPoint2D(FromIntCoord(path[i].X), FromIntCoord(path[i].Y)));
      }
      if (CommonSameEdge) continue;
      for (std::size_t i = 0; i + 1 < m; ++i) {
        const TLine2D seg(TPoint2D(FromIntCoord(path[i].X), FromIntCoord(path[i].Y)),
                          TPoint2D(FromIntCoord(path[i + 1].X), FromIntCoord(path[i + 1].Y)));
        double v = 0.0, s = 0.0;
        if (seg.CalculateY(rightX, v, s) && InUnitRange(s)) offer(TPoint2D(rightX, v));
        if (seg.CalculateX(topY, v, s) && InUnitRange(s)) offer(TPoint2D(v, topY));
      }
    }
    results.reset();
  }

  const double d = std::sqrt(boxArea) / 8.0;
  TRTree<TPoint2D> taken(8);
  for (std::int32_t k = 0; heap.Count() > 0 && k < MaxCount;) {
    const TPoint2D T = heap.Pop();
    const TRect2D square(T.x - d, T.y - d, T.x + d, T.y + d);
    if (taken.MayIntersect(square)) continue;
    GroupCandidates.Add(test.MakeCandidate(Part, T, true));
    taken.Insert(T, square);
    ++k;
  }

  if (GroupCandidates.Count() == 2 && GroupCandidates[0]->BetterThan(*GroupCandidates[1])) GroupCandidates.Delete(1);
  if (GroupCandidates.Count() > 1 && Part->GetFillRatio() > 0.92) GroupCandidates.Delete(GroupCandidates.Count() - 1);
  test.AppendMaxOverlapCandidate(Part, GroupCandidates, 1.9, 1.04, true);
}

}  // namespace quorvan
