// Pairs of a shape with its half-turned copy at the smallest slanted minimum-area box, the review
// of a cluster's minimum-MABB slot, and the finite-lattice equivalent of a two-member group.
//
// Contract of the unit (TPartGrouper, PartGrouper.h):
// - CalcMinMabbGroup and CalcFiniteEquivalentGroup answer a new group owned by the caller, or
//   null; TryCalcMinMabbGroup hands its groups to the cluster, whose setters free the former
//   occupant. Nothing keeps state between calls.
// - Engine and geometry errors pass to the caller; the temporary NFPs, rows and corner lists are
//   plain values and go with the stack.
// - A lattice whose cell is below 1e-9 (the array maths answers zero vectors when nothing
//   qualifies) gives no group. The second vector of a lattice is brought to y ≥ 0 by adding the
//   first vector as often as needed, counted at once rather than step by step.
// - The finite-lattice search answers null for a group whose NFP with itself has no point, and
//   keeps only lattices that are valid for the group's NFP with itself (no lattice point other
//   than the origin strictly inside it; touching is fine): a row built from one touching vector
//   and a next-row position that touches the row does not prove that 2V or W + iV stay clear for
//   an outline that is not convex. A touching vector that would need a row of more than 2000
//   copies on each side (a very thin group) is not tried.
// - The cluster is the calling thread's (it is published only afterwards), so its slots are
//   written without a lock.
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "containers/MinHeap.h"
#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "grouping/ArrayBestPair.h"
#include "jobmodel/groups/GroupCluster.h"
#include "grouping/MinMabbPair.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PairPositions.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/ArrayInfoAlgo.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double MaxDouble = std::numeric_limits<double>::max();
constexpr double MaxSingle = 3.4028234663852886e38;
// Touching vectors so short that a row would need more copies on each side are not tried.
constexpr double MaxRowCopies = 2000.0;

TPaths HalfTurnNFP(TNestPartShape& Part) {
  const TNestGeometricPack& pack = *Part.GetGeometricInfo();
  return Part.GetNestEngine().CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, true).Paths;
}

}  // namespace

TPoint2D TPartGrouper::MinMabbGroup(TNestPartShape* Part, const TPath& NFP, TVPoint2DList& MinMabb) {
  return Part->PartPairMinMabb(NFP, MinMabb, TRect2D::Invalid(), true);
}

std::unique_ptr<TFreeRotGroup> TPartGrouper::CalcMinMabbGroup(TNestPartShape* Part, const TPaths& NFPs,
                                                              double AreaLimit, double PlateArea) {
  double k = 1000.0;  // a whole number (or infinite for a degenerate outline)
  if (!(PlateArea > MaxSingle)) {
    const double box = Part->BoundBoxOfAngle(0.0).AreaAbs();
    k = std::nearbyint(PlateArea / std::sqrt(Part->GetHullArea() * box));
  }
  TPaths own;
  const TPaths* nfps = &NFPs;
  if (NFPs.empty()) {
    own = HalfTurnNFP(*Part);
    nfps = &own;
  }
  if (nfps->empty() || (*nfps)[0].empty()) return nullptr;

  TVPoint2DList corners;
  const TPoint2D t = MinMabbGroup(Part, (*nfps)[0], corners);
  if (corners.size() < 3) return nullptr;
  TPoint2D v = corners[1] - corners[0];
  const TPoint2D e2 = corners[2] - corners[1];
  if (e2.Length() > v.Length()) v = e2;
  if (v.x < 0.0) v = -v;
  const double ratio = std::fabs(TVPolyline2D(corners).Area()) / std::max(AreaLimit, 1.0);
  if (!(std::fabs(v.x) > 0.1 && std::fabs(v.y) > 0.1 && ratio < 0.93)) return nullptr;
  double a = RadianToLocalDeg(TurnOnto(TPoint2D(1.0, 0.0), v));
  if (a > 90.0) a -= 360.0;
  if (!((std::fabs(a) > 3.5 && ratio < 0.8) || std::fabs(a) > 8.0)) return nullptr;

  std::unique_ptr<TFreeRotGroup> g = GeneratePartGroup(Part, t, false);
  g->SetAlgType(2);
  g->Rotate(a * Pi / 180.0);
  g->SetMod90(false);
  g->SetBestArrayAngle(a);
  TArrayInfo info = SpacedLattice(*g->GetGeometricInfo(), 0.0, false, true);
  if (LatticeCell(info) < MinLatticeCell) return nullptr;
  FoldSecondUp(info);
  g->SetBestArray(info);
  g->CalcScore();

  const double b = RadianStdFixAccuracy(info.ArrayTrans2.Angle());
  if (b < 0.087 && k < 81) {
    const double r = -1.5 * b;
    const double c0 = LatticeCell(info);
    const TArrayInfo turned = SpacedLattice(*g->GetGeometricInfo(), r, false, true);
    const double c1 = LatticeCell(turned);
    if (c1 >= MinLatticeCell && c1 / c0 < 1.01) {
      g->Rotate(r);
      g->SetBestArrayAngle(TMathUtils::NormDeg(g->GetBestArrayAngle() + RadianToLocalDeg(r)));
      g->SetBestArray(turned);
      g->CalcScore();
    }
  }
  return g;
}

bool TPartGrouper::TryCalcMinMabbGroup(TNestPartShape* Part, TGroupCluster& GroupCluster) {
  const double f = Part->GetFillRatio();
  TFreeRotGroup* best = GroupCluster.BestArrayGroup();
  TNestPartGroup* r0 = GroupCluster.FirstRegularGroup();
  const bool hasRegular = r0 != nullptr;
  if (best == nullptr && (f > 0.7 || (!hasRegular && f > 0.65))) return false;
  if (best != nullptr && best->AlgType() == 2) return false;
  if (GroupCluster.MinMabbGroup() != nullptr) return false;
  if (f > 0.85) return false;
  const std::uint8_t feature = Part->GetShapeFeature();
  if (feature == 4 || feature == 5) return false;

  auto compute = [&] {
    GroupCluster.SetMinMabbGroup(CalcMinMabbGroup(Part, TPaths(), MaxDouble, MaxDouble));
  };
  if (best == nullptr) {
    compute();
  } else {
    const double s = best->GetScore();
    const bool c1 = f < 0.43 && s < 60.0;
    const bool c2 = f * s < 25.0 && Part->MabbRatio() < 0.58;
    const bool c3 = f * s < 20.0 && Part->MabbRatio() < 0.61;
    const bool c4 = !hasRegular && f < 0.72;
    bool c5 = false;
    if (hasRegular) {
      const double s0 = r0->GetScore();
      c5 = s0 < 55.0 && f < 0.68 && f * s0 < 35.0;
    }
    if (c1 || c2 || c3 || ((c4 || c5) && s < 60.0)) compute();
  }
  if (GroupCluster.MinMabbGroup() == nullptr) {
    if (auto* part = dynamic_cast<TNestPart*>(Part); part != nullptr && f < 0.75 && part->GetRegularRatio() > 1.25 * f)
      compute();
  }

  if (TFreeRotGroup* m = GroupCluster.MinMabbGroup(); m != nullptr) {
    bool drop = false;
    if (hasRegular && m->BoundBox().AreaAbs() > 0.95 * r0->BoundBox().AreaAbs()) {
      drop = true;
    } else {
      const double score = m->GetScore();
      if (score < 54.5) {
        drop = true;
      } else if (score < 60.0) {
        const double e = m->MabbEdgeRatio();
        const double q = e / Part->MabbEdgeRatio();
        if ((e > 3.0 && q > 1.68) || (e > 1.6 && q * e > 6.0)) {
          drop = true;
        } else if (q > 1.5) {
          double t = m->CalcArrayTrans(0.0, 0, true).AngleBetween(TPoint2D(0.0, 1.0));
          if (t > Pi / 2.0) t = Pi - t;
          drop = q * t / (Pi / 2.0) > 0.25;
        }
      }
    }
    if (drop) {
      GroupCluster.FreeMinMabbGroup();
      if (hasRegular && best != nullptr) {
        const double s = best->GetScore();
        const double fill = best->GetFillRatio();
        if (s < 35.0 && fill < 0.35 && s * fill < 8.91) {
          std::unique_ptr<TFreeRotGroup> e = CalcFiniteEquivalentGroup(*best);
          if (e) {
            e->SetAlgType(3);
            GroupCluster.SetMinMabbGroup(std::move(e));
          }
        }
      }
    }
  }
  return GroupCluster.MinMabbGroup() != nullptr;
}

TFiniteLatticeChoice ChooseFiniteLattice(TMinHeap<TArrayInfo>& Heap, const TArrayInfo& A) {
  const double r = LatticeCell(A) * 1.0001;
  const double firstLength = A.ArrayTrans1.Length();
  TFiniteLatticeChoice choice;
  while (Heap.Count() > 0) {
    const double c = Heap.TopKey();
    const TArrayInfo candidate = Heap.Pop();
    if (c < r && !TMathUtils::SameValue(candidate.ArrayTrans1.Length(), firstLength, 0.001)) {
      choice.Taken = true;
      choice.Strict = c < 0.98 * r;
      choice.Lattice = candidate;
      break;
    }
    if (c > 1.01 * r) break;
  }
  return choice;
}

std::unique_ptr<TFreeRotGroup> TPartGrouper::CalcFiniteEquivalentGroup(TNestPartGroup& AGroup) {
  if (AGroup.NestedParts().Count() != 2) return nullptr;
  TNestEngine& engine = AGroup.GetNestEngine();
  const TNestGeometricPack& pack = *AGroup.GetGeometricInfo();
  const TArrayInfo a = SpacedLattice(pack, 0.0, false, false);
  const TNFP nfp = engine.CalcPartPacksNFP(pack, 0.0, pack, 0.0, ntFine, true);
  if (nfp.Paths.empty() || nfp.Paths[0].empty()) return nullptr;
  const TPath& path = nfp.Paths[0];
  const std::size_t n = path.size();
  const double halfLength = TPathUtils::Perimeter(path) * 1.005 / 2.0;
  const TVPolyline2D hull = AGroup.CalcConvex();

  // The lattice of the touching vector v and the next-row position against a row along v.
  TMinHeap<TArrayInfo> heap;
  auto pushLattice = [&](const TPoint2D& v) {
    const double len = v.Length();
    if (!(len > 1e-9)) return;
    const double e = std::max(TPolygonBasicAlgo::ProjectionLength(hull, v),
                              TPolygonBasicAlgo::ProjectionLength(hull, TPoint2D(v.y, -v.x)));
    const double copies = std::floor(e / len) + 1.0;
    if (!(copies <= MaxRowCopies)) return;
    const auto k = static_cast<std::int64_t>(copies);
    std::unique_ptr<TNestGeometricPack> row = pack.Clone();
    for (std::int64_t j = -k; j <= k; ++j) {
      if (j == 0) continue;
      std::unique_ptr<TNestGeometricPack> copy = pack.Clone();
      copy->Translate(v * static_cast<double>(j));
      row->AddRange(*copy);
    }
    const std::optional<TPoint2D> w = CalcMinCrossPos(path, *row, v);
    if (!w) return;
    const double cell = std::fabs(v.CrossMul(*w));
    if (cell >= MinLatticeCell && TArrayInfoAlgo::IsValidLattice(nfp.Paths, v, *w, 1e-4))
      heap.Add(TArrayInfo::Create(v, *w), cell);
  };
  double walked = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      const double dx = static_cast<double>(path[i].X - path[i - 1].X);
      const double dy = static_cast<double>(path[i].Y - path[i - 1].Y);
      walked += std::hypot(dx, dy);
    }
    pushLattice(TPathUtils::CreatePoint2D(path[i]));
    if (i >= n / 2 + 1 && walked > halfLength) break;
  }

  const TFiniteLatticeChoice choice = ChooseFiniteLattice(heap, a);
  if (!choice.Taken) return nullptr;
  const TPoint2D t = AGroup.EquivalentMinMabbTrans(choice.Lattice, choice.Strict);
  if (t.Length() <= 1e-6) return nullptr;
  const TNestedPart* m0 = AGroup.NestedParts()[0];
  const TNestedPart* m1 = AGroup.NestedParts()[1];
  auto group = std::make_unique<TFreeRotGroup>(m0->Part(), m1->Part(), m0->Radian(), m1->Radian(), m0->Trans(),
                                               m1->Trans() + t, false);
  group->SetBestArray(choice.Lattice);
  group->CalcScore();
  return group;
}

}  // namespace quorvan
