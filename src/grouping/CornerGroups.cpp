// Corner and quarter-turn pairs of one shape with its own copy, both special groups of type 1.
//
// Contract of the unit:
// - CalcRightBottomCornerGroup: the copy (turned by a further half turn when the shape may turn,
//   FRotCount > 1) against the right-bottom quarter of their NFP's integer extent (mid lines
//   included), with a pair box strictly under twice the part's box both ways; of the two smallest
//   boxes the more elongated. Null for an NFP without exactly one path or without a candidate.
//   Commoned when no spacing is asked; rotation count 1.
// - CalcGroup90: the copy turned by a quarter turn where the two interlock (ratio strictly above
//   0.72) and the pair box is clearly under the two boxes side by side; one group, or two on the
//   same line within 1e-6, appended to the list. Then every group of the list, from the last, gets
//   type 1 and is dropped when its array has no denser single-axis direction, turned by a quarter
//   turn when its denser direction is along X. An entry that is not a special group raises
//   ENestError "Invalid class typecast". Engine errors pass on.
// - Neither keeps state; the list must not be used by other threads during the call.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/results/NestTypes.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

struct TAreaPos {
  double Area;
  TPoint2D Pos;
};

// Positions by ascending area; equal areas keep the order found.
void SortByArea(std::vector<TAreaPos>& List) {
  std::stable_sort(List.begin(), List.end(), [](const TAreaPos& a, const TAreaPos& b) { return a.Area < b.Area; });
}

double Elongation(const TRect2D& Box) {
  if (!(Box.Height() > 0.0) || !(Box.Width() > 0.0)) return 0.0;
  const double e = Box.Width() / Box.Height();
  return e < 1.0 ? 1.0 / e : e;
}

}  // namespace

std::unique_ptr<TSpecialGroup> TPartGrouper::CalcRightBottomCornerGroup(TNestPartShape* AShape, double AAngle,
                                                                       bool withGap) {
  const double r1 = AAngle * Pi / 180.0;
  const double angle2 = AShape->RotCount() > 1 ? AAngle + 180.0 : AAngle;
  const double r2 = angle2 * Pi / 180.0;
  TNestGeometricPack* pack = AShape->GetGeometricInfo();
  const TNFP nfp = pack->NestEngine().CalcPartPacksNFP(*pack, r2, *pack, r1, ntFine, withGap);
  if (nfp.Paths.size() != 1) return nullptr;
  const TRect2D boxA = AShape->BoundBoxOfAngle(AAngle), boxB = AShape->BoundBoxOfAngle(angle2);
  const ClipperLib::IntRect extent = TPathUtils::IntBoundbox(nfp.Paths);
  const ClipperLib::cInt midX = (extent.left + extent.right) / 2, midY = (extent.top + extent.bottom) / 2;
  std::vector<TAreaPos> found;
  for (const ClipperLib::IntPoint& v : nfp.Paths.front()) {
    if (v.X < midX || v.Y > midY) continue;
    const TPoint2D p(static_cast<double>(v.X) / IntScale, static_cast<double>(v.Y) / IntScale);
    const TRect2D pair = boxB.Offset(p).ExtendedRect(boxA);
    if (pair.Width() < 2.0 * boxA.Width() && pair.Height() < 2.0 * boxA.Height())
      found.push_back(TAreaPos{pair.AreaAbs(), p});
  }
  if (found.empty()) return nullptr;
  SortByArea(found);
  TPoint2D pos = found[0].Pos;
  if (found.size() > 1) {
    const double e1 = Elongation(boxB.Offset(found[0].Pos).ExtendedRect(boxA));
    const double e2 = Elongation(boxB.Offset(found[1].Pos).ExtendedRect(boxA));
    if (e2 > e1) pos = found[1].Pos;
  }
  return GeneratePartGroup(AShape, r1, r2, TPoint2D(), pos, !withGap, 1);
}

void TPartGrouper::CalcGroup90(TNestPartShape* Part, TNestPartGroupList& GroupList) {
  TNestGeometricPack* pack = Part->GetGeometricInfo();
  const TNFP nfp = pack->NestEngine().CalcPartPacksNFP(*pack, Pi / 2.0, *pack, 0.0, ntFine, true);
  const TRect2D box0 = Part->BoundBox();
  const TRect2D box90 = Part->BoundBoxOfAngle(static_cast<std::int32_t>(90));
  const double gap = Part->GetGapDist();
  const double limH = 0.85 * box90.Height() + 0.85 * box0.Height() + gap;
  const double limW = 0.85 * box90.Width() + 0.85 * box0.Width() + gap;
  const double hull = Part->GetHullArea(), fill = Part->GetFillRatio();

  std::vector<TAreaPos> found;
  bool horizontal = false;
  std::int64_t previous = -2;
  TPoint2D previousPos;
  if (!nfp.Paths.empty() && fill > 0.0) {
    const TPath& path = nfp.Paths.front();
    for (std::size_t i = 0; i < path.size(); ++i) {
      const TPoint2D p(static_cast<double>(path[i].X) / IntScale, static_cast<double>(path[i].Y) / IntScale);
      const TRect2D pair = box90.Offset(p).ExtendedRect(box0);
      const double area = pair.AreaAbs();
      if (!(area > 0.0)) continue;
      const double interlock = (2.0 * hull / area) / fill;
      const bool fits = (pair.Width() <= box0.Width() && pair.Height() < limH) ||
                        (pair.Height() <= box0.Height() && pair.Width() < limW);
      if (!(interlock > 0.72) || !fits) continue;
      if (!found.empty() && previous == static_cast<std::int64_t>(i) - 1)
        horizontal = std::fabs(p.y - previousPos.y) < 0.0001;
      found.push_back(TAreaPos{area, p});
      previous = static_cast<std::int64_t>(i);
      previousPos = p;
    }
  }

  if (!found.empty()) {
    SortByArea(found);
    // Up to four of the smallest, ordered along the line of the pair.
    auto passes = [horizontal](const TPoint2D& P, const TPoint2D& Q) {
      if (horizontal) return P.y > Q.y || (Q.y - P.y < 1e-6 && P.x > Q.x);
      return P.x > Q.x || (Q.x - P.x < 1e-6 && Q.y > P.y);
    };
    std::vector<TPoint2D> chosen{found[0].Pos};
    for (std::size_t k = 1; k < found.size() && chosen.size() < 4; ++k) {
      const TPoint2D& p = found[k].Pos;
      auto at = std::find_if(chosen.begin(), chosen.end(), [&](const TPoint2D& q) { return !passes(p, q); });
      chosen.insert(at, p);
    }
    auto add = [&](const TPoint2D& p) {
      auto group = std::make_unique<TSpecialGroup>(Part->NestDocument(), gap);
      GeneratePartGroup(Part, Part, 0.0, Pi / 2.0, TPoint2D(), p, false, group.get());
      group->FGroupType = 1;
      GroupList.Add(std::move(group));
    };
    add(chosen[0]);
    if (chosen.size() > 1) {
      const bool sameLine = horizontal ? std::fabs(chosen[1].y - chosen[0].y) < 1e-6
                                       : std::fabs(chosen[1].x - chosen[0].x) < 1e-6;
      if (sameLine) add(chosen[1]);
    }
  }

  // Every group of the list keeps a good array direction along Y, or goes.
  for (std::int32_t i = GroupList.Count() - 1; i >= 0; --i) {
    auto* group = dynamic_cast<TSpecialGroup*>(GroupList[i]);
    if (group == nullptr) throw ENestError("Invalid class typecast");
    group->FGroupType = 1;
    const std::int32_t dir = group->GoodArrayDir();
    if (dir == 0)
      GroupList.Delete(i);
    else if (dir == -1)
      group->Rotate(Pi / 2.0);
  }
}

}  // namespace quorvan
