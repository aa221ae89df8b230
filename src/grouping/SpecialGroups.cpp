// Special groups fitted to one plate dimension: the bench pair that fills the plate width
// (kind 2), the pair of a large part at its smallest minimum-area box (kind 3) and the four-part
// pairs of two-part strips across the plate (kind 4).
//
// Contract of the unit:
// - Every failed precondition ends quietly: null for kind 2, false for kind 3, no group for a
//   strip of kind 4. Engine, geometry and strip-generator errors pass on.
// - Kind 2 answers a new group (the caller's) with its eigenvalue the plate width; kind 3 appends
//   its group, eigenvalue the shorter plate side, to the cluster's special groups; kind 4 appends
//   each group, eigenvalue the plate height, to the special groups of the cluster of the member of
//   larger hull area (the first on a tie), asked of the dictionary under its own lock.
// - Kind 4 runs on the driver's thread after the grouping workers joined; nothing else may write
//   the same clusters meanwhile.
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "grouping/StripGen.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

// The radian taken into [0, 2π).
double NormalRadian(double r) {
  double v = std::fmod(r, 2.0 * Pi);
  if (v < 0.0) v += 2.0 * Pi;
  return v;
}

}  // namespace

std::unique_ptr<TSpecialGroup> TPartGrouper::CalcSpecialGroup2(TNestPartShape* Part, TNestPartGroup* GroupBench,
                                                              double PlateWidth) {
  if (Part == nullptr || GroupBench == nullptr) return nullptr;
  const TNestedParts& bench = GroupBench->NestedParts();
  if (bench.Count() != 2 || GroupBench->GetShapeFeature() != 2) return nullptr;
  if (bench[0]->Part() != bench[1]->Part()) return nullptr;
  if (std::fabs(NormalRadian(bench[1]->Radian()) - Pi) > 1e-6 * Pi / 180.0) return nullptr;

  TNestGeometricPack* pack = Part->GetGeometricInfo();
  const TNFP nfp = pack->NestEngine().CalcPartPacksNFP(*pack, Pi, *pack, 0.0, ntFine, true);
  if (nfp.Paths.empty() || nfp.Paths.front().size() < 4) return nullptr;
  TVPoint2DList q;
  for (const ClipperLib::IntPoint& v : nfp.Paths.front())
    q.emplace_back(static_cast<double>(v.X) / IntScale, static_cast<double>(v.Y) / IntScale);

  const TRect2D b0 = Part->BoundBoxOfAngle(0.0), b180 = Part->BoundBoxOfAngle(180.0);
  const double g = GroupBench->GetGapDist();
  const double w = GroupBench->GetWidth();
  const double W = PlateWidth;
  if (!(w > 0.0)) return nullptr;
  const double k = std::floor((W + g) / w);
  if (k < 2.0) return nullptr;
  const double p = (W + g - 0.0002) / k;
  const double slack = p - w;
  const double delta = slack / 9.0;
  if (delta < 0.01) return nullptr;

  const TRect2D benchBox = GroupBench->BoundBox();
  const double s0 = std::min(benchBox.Width(), benchBox.Height());
  const double l0 = std::max(benchBox.Width(), benchBox.Height());
  const TPoint2D t1 = bench[1]->Trans();
  bool haveBest = false;
  TPoint2D best;
  double bestDiff = std::numeric_limits<double>::max();

  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D a = q[i], b = q[(i + 1) % n];
    const TPoint2D d = b - a;
    if (std::fabs(d.x) < 0.001 || std::fabs(d.y) < 0.001) continue;
    const double L = d.Length();
    const double e0 = (t1 - a).Length();
    if (e0 < 0.01) continue;
    double t = 0.0;
    const bool onEdge = TLine2D(a, b).DistanceLimit(t1, t) < 0.0001 && t > 0.0 && t < 1.0;
    if (!(e0 < delta) && !onEdge) continue;
    TPoint2D s = d.Normal() * (L / 90.0);
    while (std::fabs(s.y) > delta) s = s / 1.2;
    const std::int64_t m = static_cast<std::int64_t>(std::floor(L / s.Length()));
    const bool steep = std::fabs(s.y) > std::fabs(s.x);
    TPoint2D c = a;
    bool found = false;
    for (std::int64_t r = 1; r <= m; ++r) {
      c = c + s;
      const double e = steep ? std::fabs(t1.x - c.x) : std::fabs(t1.y - c.y);
      if (e < slack) {
        found = true;
        const TRect2D pair = b180.Offset(c).ExtendedRect(b0);
        const double s1 = std::min(pair.Width(), pair.Height()), l1 = std::max(pair.Width(), pair.Height());
        if (s1 > s0 && l1 < l0 && s1 < p) {
          const double diff = std::fabs(s1 - s0 - slack);
          if (diff < bestDiff) {
            bestDiff = diff;
            best = c;
            haveBest = true;
          }
        }
      } else if (found && r > 10) {
        break;
      }
    }
  }
  if (!haveBest) return nullptr;
  std::unique_ptr<TSpecialGroup> group = GeneratePartGroup(Part, 0.0, Pi, TPoint2D(), best, false, 2);
  group->FEigenValue = W;
  return group;
}

bool TPartGrouper::TryCalcSpecialGroup3(TNestPartShape* Part, const TRect2D& plateRect, TGroupCluster& groupCluster,
                                        const TNsParam& NestParam) {
  if (Part->NestedEvaluate(plateRect.AreaAbs(), true) > 3) return false;
  const double m = std::min(plateRect.Width(), plateRect.Height());
  const double width = Part->GetWidth();
  if (width < 0.6 * m || (width < 0.65 * m && Part->Length() < 0.75 * m)) return false;
  TVPoint2DList corners;
  const TPoint2D T = Part->PartPairMinMabb(TPath(), corners, plateRect, true);
  if (corners.size() < 4 || std::fabs(T.x) >= 3.4028234663852886e38) return false;
  const TPoint2D e1 = corners[1] - corners[0], e2 = corners[2] - corners[1];
  TPoint2D v = e1.Length() >= e2.Length() ? e1 : e2;
  if (v.x < 0.0) v = -v;
  // The turn that brings the long edge of the box onto +X.
  const double a = -std::atan2(v.y, v.x);
  std::unique_ptr<TSpecialGroup> group = GeneratePartGroup(Part, 0.0, Pi, TPoint2D(), T, false, 3);
  if (std::fabs(a) > 1e-6) group->Rotate(a);
  group->CalcScore();
  group->FGroupType = 3;
  group->FEigenValue = m;
  TryCoedgeGroupInPlace(group.get(), NestParam);
  groupCluster.SpecialGroups().Add(std::move(group));
  return true;
}

void TPartGrouper::TryCalcAllSpecialGroup4(const TNestPartShapes& PartList, const TRect2D& plateRect,
                                           TGroupClusterDict& clusters, const TNsParam& NestParam) {
  if (NestParam.AngleStep > 90) return;
  const std::int32_t mode = GetCoedgeType(NestParam);
  if (mode == 0 || mode == 3) return;
  const double gap = mode == 2 ? 0.0 : NestParam.PartGapDist;
  std::unique_ptr<TNestPartGroupList> strips;
  {
    TStripGen gen(plateRect.Width(), plateRect.Height(), gap);
    strips = gen.YPairGroups(PartList, 92.0);
  }
  for (TNestPartGroup* strip : *strips) {
    const bool withGap = !(strip->IsCommoned() && mode == 2);
    TGroupCandidates candidates;
    RecommendPartGroup(strip, 1, candidates, false, withGap);
    if (candidates.Count() == 0) continue;
    const TGroupCandidate& c = *candidates[0];
    const TNestedParts& members = strip->NestedParts();
    if (members.Count() < 2 || !(c.FArea > 0.0)) continue;
    const double boxes = members[0]->BoundBox().AreaAbs() + members[1]->BoundBox().AreaAbs();
    if (!(c.FScore > 52.5) || !(c.FillRatio() > 0.845) || !(boxes * 2.0 / c.FArea > 0.945)) continue;
    TNestPartShape* first = PartList[0];
    auto special = std::make_unique<TSpecialGroup>(first->NestDocument(), first->GetGapDist());
    special->FGroupType = 4;
    special->FEigenValue = plateRect.Height();
    GeneratePartGroup(strip, strip, 0.0, Pi, c.FTranses[0], c.FTranses[1], !withGap, special.get());
    TNestPartShape* owner = special->NestedParts()[0]->Part();
    TNestPartShape* second = special->NestedParts()[1]->Part();
    if (second->GetHullArea() > owner->GetHullArea()) owner = second;
    clusters.Groups(owner)->SpecialGroups().Add(std::move(special));
  }
}

}  // namespace quorvan
