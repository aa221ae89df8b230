// The fan pattern of the free-angle nester: the shape paired with its half-turned copy in two
// ways at the regular (or best-array) angle and at the horizon angle, intermediate pairs found by
// sliding the turned copy along the pair's contact outline, and the block-row tries over all of
// them.
//
// Contract of the unit:
// - Fan_Nest runs only for a cluster with a best-array group, a fill ratio of at least 0.25 and
//   FMinTrans at least 1 / (1 / FWide + 1 / FLen) and at least 0.6 × FWide (all inclusive);
//   otherwise it answers null and changes nothing. It leaves its groups in FGroupList for the
//   caller, empties FArr1 and FBoundList on every path, and keeps FAng, FAng2, FFanAng,
//   FIncSelf (false) and FWide (the smaller side of the shape's box) for the later patterns. The
//   block's members are moved so that their box starts at (0, 0) (MoveMembersToOrigin).
// - The intermediate pairs run only for StrategyLevel > 0. A pair's point on the contact outline
//   is its second copy's place relative to the first, read in the frame of the pattern angle, so a
//   base pair that was turned to its row direction still finds its point. Coinciding pair points
//   (no arc between them) and an outline of one point give no intermediate pair.
// - The walk of CalcExtWideGroup travels on the closed contact ring, so a walk across the ring's
//   end goes on from its first point.
// - PackMabbEdgeVec: of the minimum-area box corners p0 … p3, e1 = p1 − p0 and e2 = p2 − p1.
// - Model units, radians; no lock of its own; a stop is left to the block-row tries.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

// The counter-clockwise angle from From to To in [0, 2π).
double CcwAngle(const TPoint2D& From, const TPoint2D& To) {
  return TMathUtils::NormRad(To.DirectionAngle() - From.DirectionAngle());
}

// The place of the group's second copy relative to its first, in the frame where the first copy
// stands at Angle.
TPoint2D SecondCopyAt(TNestPartGroup& Group, double Angle) {
  const TNestedParts& parts = Group.NestedParts();
  if (parts.Count() < 2) return TPoint2D();
  const TPoint2D rel = parts[1]->Trans() - parts[0]->Trans();
  return rel.Rotated(Angle - parts[0]->Radian());
}

// Empties FArr1 and FBoundList when the scope ends (also when an exception passes).
template <class TFn>
struct TScopeExit {
  TFn Fn;
  ~TScopeExit() { Fn(); }
};
template <class TFn>
TScopeExit(TFn) -> TScopeExit<TFn>;

}  // namespace

TPoint2D PackMabbEdgeVec(const TNestGeometricPack& Pack, bool Short) {
  TVPoint2DList points;
  for (const TVHPolygon& polygon : Pack.GetShapes())
    for (const TVPolyline2D& ring : polygon.Rings())
      for (std::size_t i = 0; i < ring.Count(); ++i) points.push_back(ring[i]);
  if (points.size() < 3) return TPoint2D();
  const TVPolyline2D hull = TConvexHullCalculator::CalcConvexHull(points);
  TVPolyline2D corners;
  TPolygonBasicAlgo::ConvexMABB(hull, corners);
  if (corners.Count() < 3) return TPoint2D();
  const TPoint2D e1 = corners[1] - corners[0];
  const TPoint2D e2 = corners[2] - corners[1];
  return Short == (e2.Length() < e1.Length()) ? e2 : e1;
}

double TRegularArbitrary::HorizonAngOf(const TVPolyline2D& Outline, double& FanAng) {
  FanAng = 0.0;
  if (Outline.Count() < 3) return 0.0;
  // The longest segment A and the second longest B (equal lengths keep the earlier one).
  TPoint2D a0, a1, b0, b1;
  double lenA = -1.0, lenB = -1.0;
  for (std::size_t i = 0; i + 1 < Outline.Count(); ++i) {
    const TPoint2D p = Outline[i], q = Outline[i + 1];
    const double len = p.DistanceTo(q);
    if (len > lenA) {
      b0 = a0, b1 = a1, lenB = lenA;
      a0 = p, a1 = q, lenA = len;
    } else if (len > lenB) {
      b0 = p, b1 = q, lenB = len;
    }
  }
  // Head to tail.
  const double d1 = b0.DistanceTo(a1), d2 = b1.DistanceTo(a0);
  if (d2 <= d1)
    std::swap(b0, b1);
  else
    std::swap(a0, a1);
  const TPoint2D va = a1 - a0, vb = b1 - b0;
  FanAng = CcwAngle(va, vb);
  const double a = FanAng < Pi ? vb.DirectionAngle() : va.DirectionAngle();
  double result = Pi - a;
  if (result < 0.0) result += 2.0 * Pi;
  return result;
}

double TRegularArbitrary::CalcHorizonAng() {
  const TVHPolygonList* polygons = FShape != nullptr ? FShape->GetPolygons() : nullptr;
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) {
    FFanAng = 0.0;
    return 0.0;
  }
  return HorizonAngOf((*polygons)[0].Outer(), FFanAng);
}

std::unique_ptr<TNestPartGroupList> TRegularArbitrary::CalcExtWideGroup(std::int32_t First, std::int32_t Second,
                                                                         double FirstStep, double SecondStep,
                                                                         double Angle, bool AlongX) {
  auto result = std::make_unique<TNestPartGroupList>();
  double rest = 0.0;
  const std::int32_t countFirst = CalcPlaceNum(First, FirstStep, AlongX, rest);
  const std::int32_t countSecond = CalcPlaceNum(Second, SecondStep, AlongX, rest);
  if (countFirst >= countSecond || FShapeCnt <= 1) return result;
  if (First < 0 || Second < 0 || Second >= FGroupList->Count() || First >= FGroupList->Count()) return result;

  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  if (pack == nullptr) return result;
  const TNFP nfp = FShape->GetNestEngine().CalcPartPacksNFP(*pack, Angle + Pi, *pack, Angle, ntFine, FWithOffset);
  if (nfp.Paths.empty() || nfp.Paths[0].size() < 2) return result;
  TVPolyline2D outline = TPathUtils::CreatePolyline(nfp.Paths[0]);
  const std::size_t count = outline.Count();
  if (count < 3) return result;
  const double top = static_cast<double>(count - 1);
  // A parameter at the very end of the ring stands for its start.
  auto param = [&](const TPoint2D& p) {
    double t = outline.CalcParamByPoint(p);
    if (t < 0.0 || t >= top) t = 0.0;
    return t;
  };
  const double t1 = param(SecondCopyAt(*(*FGroupList)[First], Angle));
  const double t2 = param(SecondCopyAt(*(*FGroupList)[Second], Angle));

  // The arc between the two points, walking forward from the earlier one.
  double total = 0.0, arc = 0.0, lo = 0.0, hi = top - 1.0;
  int state = 0;
  for (std::size_t s = 0; s + 1 < count; ++s) {
    const double len = outline[s].DistanceTo(outline[s + 1]);
    const double sd = static_cast<double>(s);
    total += len;
    const bool at1 = std::trunc(t1) == sd, at2 = std::trunc(t2) == sd;
    if (state == 0) {
      if (at1 && at2) {
        arc += len * std::fabs(t2 - t1);
        lo = std::min(t1, t2);
        hi = std::max(t1, t2);
        state = 2;
      } else if (at1) {
        arc += len * (1.0 - t1 + sd);
        lo = t1;
        state = 1;
      } else if (at2) {
        arc += len * (1.0 - t2 + sd);
        lo = t2;
        state = 1;
      }
    } else if (state == 1) {
      if (at1) {
        arc += len * (t1 - sd);
        hi = t1;
        state = 2;
      } else if (at2) {
        arc += len * (t2 - sd);
        hi = t2;
        state = 2;
      } else {
        arc += len;
      }
    }
  }
  if (!(arc > 1e-9) || t1 == t2) return result;

  // The shorter way from the first pair's point.
  const int c = (2.0 * arc > total ? 1 : 0) + (lo == t2 ? 2 : 0);
  if (c == 1) {
    outline.Reverse();
    arc = total - arc;
    lo = top - lo;
  } else if (c == 2) {
    outline.Reverse();
    lo = top - hi;
  } else if (c == 3) {
    arc = total - arc;
    lo = hi;
  }
  if (lo >= top) lo -= top;
  if (lo < 0.0) lo = 0.0;
  if (!(arc > 1e-9)) return result;

  const auto seg = static_cast<std::size_t>(std::floor(lo));
  const double segLen = outline[seg].DistanceTo(outline[seg + 1]);
  const double frac = lo - std::floor(lo);
  double off = segLen * frac;
  const double start = off;
  if (FFanAng > Pi / 2.0 && First >= 2 && frac > 0.25) {
    arc = arc + off - 0.25 * segLen;
    off = 0.25 * segLen;
  }

  const std::int32_t steps = 10000 / (FShapeCnt - 1);
  const auto m = static_cast<std::int32_t>(std::floor((start - off) / arc * steps));
  std::int32_t target = countFirst + 1;
  std::unique_ptr<TNestGeometricPack> turned = pack->Clone();
  turned->Rotate(Angle + Pi);
  for (std::int32_t s = 1; s < steps; ++s) {
    const std::int32_t k = s <= m ? m - s + 1 : s;
    const TPoint2D p = outline.CalcTravelPos(seg, off + arc * k / steps);
    std::unique_ptr<TNestGeometricPack> pair = turned->Clone();
    pair->Translate(p);
    {
      std::unique_ptr<TNestGeometricPack> base = pack->Clone();
      base->Rotate(Angle);
      pair->AddRange(*base);
    }
    const double theta = s < m ? -PackMabbEdgeVec(*pair, false).DirectionAngle() : 0.0;
    double fraction = 0.0;
    const std::int32_t placed = CalcPlaceNum(pair.get(), 0.0, pair->BoundBox(theta).Width(), theta, AlongX, fraction);
    if (placed >= target) {
      std::unique_ptr<TNestPartGroup> group =
          TPartGrouper::GeneratePartGroup(FShape, FShape, Angle, Angle + Pi, TPoint2D(), p, false);
      if (std::fabs(theta) > 1e-6) group->Rotate(theta);
      result->Add(std::move(group));
      target = placed + 1;
    }
    if (target > countSecond) break;
  }
  return result;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Fan_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                            double /*Gap*/, TGroupCluster* Groups) {
  TFreeRotGroup* bestArray = Groups != nullptr ? Groups->BestArrayGroup() : nullptr;
  if (bestArray == nullptr || FShape == nullptr || !FGroupList || !FBoundList) return nullptr;
  if (!(FShape->GetFillRatio() >= 0.25)) return nullptr;
  if (!(FMinTrans >= 1.0 / (1.0 / FWide + 1.0 / FLen))) return nullptr;
  if (!(FMinTrans >= 0.6 * FWide)) return nullptr;

  FIncSelf = false;
  if (FShapeCnt < 8 || bestArray->NestedParts().Empty())
    FAng = orientation::CalcRegularAngle(FShape->GetGeometricInfo()) * Pi / 180.0;
  else
    FAng = bestArray->NestedParts()[0]->Radian();
  ModeAng(FAng);
  FAng2 = CalcHorizonAng();

  const TScopeExit cleanUp{[this] {
    ClearFArr1();
    if (FBoundList) FBoundList->clear();
  }};

  // The four base pairs and their array information, in group order.
  std::vector<TArrayInfo> infos;
  for (const double angle : {FAng, FAng2}) {
    TArrayInfo info;
    std::unique_ptr<TNestPartGroup> aligned = Calc180InfoAlign(FShape, angle, info, FWithOffset);
    if (!aligned) return nullptr;
    if (TPartGrouper::TryCoedgeGroupInPlace(aligned.get(), FNestParam))
      info = aligned->CalcArrayInfo(0.0, true, true, FWithOffset);
    infos.push_back(info);
    FGroupList->Add(std::move(aligned));

    const TArrayInfo rows = Calc180Info(FShape, angle, FWithOffset);
    std::unique_ptr<TNestPartGroup> turned =
        TPartGrouper::GeneratePartGroup(FShape, FShape, angle, angle + Pi, TPoint2D(), rows.ArrayTrans2B, false);
    TPartGrouper::TryCoedgeGroupInPlace(turned.get(), FNestParam);
    infos.push_back(turned->CalcArrayInfo(0.0, true, true, FWithOffset));
    FGroupList->Add(std::move(turned));
  }
  for (std::int32_t i = 0; i < 4; ++i) {
    TNestPartGroup* group = (*FGroupList)[i];
    std::array<TPoint2D, 3> trans;
    NormalizeTrans(group, infos[i], trans, i == 0);
    FArr1.push_back(TUnitPoints(trans.begin(), trans.end()));
    FBoundList->push_back(group->BoundBox());
  }

  if (FNestParam.StrategyLevel > 0) {
    struct TCall {
      std::int32_t First, Second;
      double Angle;
      bool AlongX;
    };
    const TCall calls[] = {{0, 1, FAng, true}, {0, 1, FAng, false}, {2, 3, FAng2, true}, {2, 3, FAng2, false}};
    for (const TCall& call : calls) {
      std::unique_ptr<TNestPartGroupList> ext = CalcExtWideGroup(
          call.First, call.Second, FArr1[call.First][1].x, FArr1[call.Second][1].x, call.Angle, call.AlongX);
      while (!ext->Empty()) FGroupList->Add(ext->Extract(0));
    }
  }

  // One entry per group; the later groups after their common-edge try, not turned.
  FArr1.resize(static_cast<std::size_t>(FGroupList->Count()));
  FBoundList->clear();
  for (std::int32_t i = 0; i < FGroupList->Count(); ++i) {
    TNestPartGroup* group = (*FGroupList)[i];
    if (i >= 4) {
      TPartGrouper::TryCoedgeGroupInPlace(group, FNestParam);
      TArrayInfo info = group->CalcArrayInfo(0.0, true, true, FWithOffset);
      std::array<TPoint2D, 3> trans;
      NormalizeTrans(group, info, trans, false);
      FArr1[static_cast<std::size_t>(i)] = TUnitPoints(trans.begin(), trans.end());
    }
    FBoundList->push_back(group->BoundBox());
  }
  const TRect2D shapeBox = FShape->BoundBox();
  FBoundList->push_back(shapeBox);
  FWide = std::min(shapeBox.Width(), shapeBox.Height());

  std::unique_ptr<TNestPartBlock> block;
  RegularGroupMethod(FArr1, block, true);
  MoveMembersToOrigin(block.get());
  return block;
}

}  // namespace quorvan
