/*
 * Reduces the work of a nesting run by replacing near-circular and near-rectangular input parts
 * with simpler ones and by tying congruent parts to one master; small counting functions follow.
 * SimplifyNestParts swaps a part in the list and in the store together, so the two must agree
 * before it starts. MergeSameParts compares a shape with the masters found so far, first by
 * CongruentTurn, then by NearCongruentTurn, and records turn and translation in the slave. Both
 * judge sizes against the smallest hull of the list.
 */
#include "jobmodel/parts/ShapeListRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Symmetry.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr std::int32_t MaxInt = std::numeric_limits<std::int32_t>::max();

// Element 0 is read without a check, so callers test for an empty list first.
const TNsParam& ParamOf(const TNestPartShapes& Shapes) {
  TNestDocument* doc = Shapes[0]->NestDocument();
  if (doc == nullptr) throw ENestError("Shape list routines: the first shape has no document");
  return doc->FNestParam;
}

double SmallestHull(const TNestPartShapes& Shapes) { return Shapes[Shapes.Smallest()]->GetHullArea(); }

// The turn of a part's regular outline: an angle not searched yet (360 or more) turns by nothing,
// as in the overlap of the regular outlines.
double RegularTurn(TNestPart& Part) {
  const double angle = Part.GetRegularAngle();
  return angle < 360.0 ? angle : 0.0;
}

bool HasOuterLoop(TNestPart& Part) {
  const TVHPolygonList* polygons = Part.GetPolygons();
  return polygons != nullptr && !polygons->Empty() && !(*polygons)[0].Empty();
}

// The outline comparison: the turn in degrees that maps S onto M, −1 when they differ.
double CongruentTurn(TNestPart& S, TNestPart& M, double RefHull) {
  if (!HasOuterLoop(S) || !HasOuterLoop(M)) return -1.0;
  const TVHPolygon& polyS = (*S.GetPolygons())[0];
  const TVHPolygon& polyM = (*M.GetPolygons())[0];
  // Holes no larger than RefHull leave no room even for the smallest shape, so the outer rings
  // alone decide. With a larger hole in either part the whole polygons are compared.
  if (S.GetMaxHole() <= RefHull && M.GetMaxHole() <= RefHull) {
    double tol = 0.01;
    const std::int32_t nS = S.OutlinePoints(), nM = M.OutlinePoints();
    // Near-equal fill and point counts earn the wider tolerance of 0.02. With nS = 90 the counts
    // may differ by 2 (below 2.7); with nS = 30 they must be equal.
    if (TMathUtils::SameValue(S.GetFillRatio(), M.GetFillRatio(), 0.001) && std::abs(nS - nM) < 0.03 * nS) {
      tol = 0.02;
      // Circle-like outlines look alike at any turn, so 0 is answered without comparing points;
      // the locked pass, which accepts no turn, can take it too.
      if (S.GetShapeFeature() == 3 && M.GetShapeFeature() == 3 && S.GetFillRatio() > 0.767) return 0.0;
    }
    return TSymmetry::PolyEqual(polyS.Outer(), polyM.Outer(), tol);
  }
  return TSymmetry::VHEqual(polyS, polyM, 0.01);
}

// The near-congruence of the regular outlines of two large one-piece parts: the turn, and in
// Trans the translation measured with the overlap; −1 when they are not near-congruent.
double NearCongruentTurn(TNestPart& S, TNestPart& M, TPoint2D& Trans) {
  const double hS = S.GetHullArea(), hM = M.GetHullArea();
  if (S.ArcType() != M.ArcType() || !(hS > 30000.0)) return -1.0;
  if (!S.IsOnlyOneShape() || !M.IsOnlyOneShape()) return -1.0;
  const std::int32_t nS = S.OutlinePoints();
  const std::int32_t dn = std::abs(nS - M.OutlinePoints());
  if (!(dn < 5 && dn < 0.03 * nS)) return -1.0;
  if (!TMathUtils::SameValue(S.GetRegularRatio(), M.GetRegularRatio(), 0.0005)) return -1.0;
  if (!TMathUtils::SameValue(S.RegularLength(), M.RegularLength(), 0.8)) return -1.0;
  if (!TMathUtils::SameValue(S.RegularWidth(), M.RegularWidth(), 0.8)) return -1.0;
  if (!TMathUtils::SameValue(S.RegularHalfPerimeter(), M.RegularHalfPerimeter(), 1.3)) return -1.0;
  const double m = std::min(hS, hM), d = std::fabs(hS - hM);
  // The allowed difference widens with size: for hulls near 50000 it is 10 (0.0002 of the area),
  // near 120000 it is 120 (0.001) and near 150000 it is 300 (0.002). The caps 100, 250 and 360
  // hold it for very large parts.
  const bool areaOk = d < std::min(m * 0.0002, 100.0) || (hS > 135000.0 && d < std::min(m * 0.002, 360.0)) ||
                      (hS > 100000.0 && d < std::min(m * 0.001, 250.0));
  if (!areaOk) return -1.0;
  TPoint2D t;
  const double overlap = M.RegularOverlapArea(&S, t);
  // The overlap must miss less than 0.185 percent of the smaller hull: for m = 100000 an overlap
  // of 99820 passes and 99800 does not. Trans is written after this last test, so a refusal leaves
  // the caller's value alone.
  if (!(m - overlap < std::min(m * 0.00185, 320.0))) return -1.0;
  Trans = t;
  return TMathUtils::NormDeg(RegularTurn(S) - RegularTurn(M));
}

}  // namespace

// --- Simplification ---

std::int32_t SimplifyNestParts(TNestPartShapes& Shapes, double Area, const TShapeCountDict* Excluded,
                               TOwnedNestParts& Store) {
  if (Shapes.Empty()) return 0;
  if (ParamOf(Shapes).AngleStep > 90) return 0;

  // Where each stored part sits; every input part of the list must be there (mirror parts belong
  // to their source and are never replaced here).
  std::unordered_map<const TNestPart*, std::size_t> slot;
  for (std::size_t i = 0; i < Store.size(); ++i)
    if (Store[i]) slot.emplace(Store[i].get(), i);
  for (TNestPartShape* shape : Shapes) {
    auto* part = dynamic_cast<TNestPart*>(shape);
    if (part != nullptr && !part->IsMirror() && slot.find(part) == slot.end())
      throw ENestError("SimplifyNestParts: a part of the list is not in the part store");
  }

  const double s = SmallestHull(Shapes);
  const std::int32_t n = Shapes.Count();
  std::int32_t replaced = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    TNestPartShape* shape = Shapes[i];
    const double h = shape->GetHullArea();
    const double f = shape->GetFillRatio();

    // Compact mid-sized parts of a large job keep one turn.
    if (shape->RotCount() > 1 && f > 0.975 && n > 50 && h < Area / 66.0 && h > 2.0 * s && h < 10.0 * s)
      shape->SetRotCount(1);
    // Tested after the rotation limit above, so an excluded shape can still lose its turns; it
    // keeps its mirror twin and its outline.
    if (Excluded != nullptr && Excluded->ContainsKey(shape)) continue;

    // A circle-like part needs no mirrored twin.
    if (shape->Mirror() != nullptr && !shape->IsMirror() && f > 0.72 && f < 0.788 && shape->GetShapeFeature() == 3)
      shape->SetMirror(nullptr);

    // The area by which the fill falls short of 0.7855 must stay under half the smallest hull.
    // With s = 100 and f = 0.75, a hull of 1000 gives 35.5 against 50 and matches; a hull of 2000
    // gives 71 and does not.
    bool match = f < 0.78 && 0.5 * s > (0.7855 - f) * h;
    if (!match && shape->RotCount() < 2 && h > 1.01 * s) {
      const double loss = (1.0 - f) * h;
      match = (f > 0.978 && 0.06 * s > loss) || (f > 0.988 && 0.125 * s > loss) ||
              (f > 0.99 && n > 50 && 0.15 * s > loss) || (n > 35 && f > 0.976 && h < 4.0 * s && 0.1 * s > loss);
    }
    if (!match) continue;

    auto* part = dynamic_cast<TNestPart*>(shape);
    if (part == nullptr || part->IsMirror()) continue;
    std::unique_ptr<TNestPart> simple = part->CalcSimplifiedPart(n);
    if (!simple) continue;
    TNestPart* fresh = simple.get();
    if (TNestPartShape* twin = part->Mirror()) fresh->SetMirror(twin);  // moves the owned twin over
    // Slaves of the old part must point to the new one before the store frees the old part below,
    // or their master pointer would dangle.
    for (TNestPartShape* other : Shapes) {
      auto* slave = dynamic_cast<TNestPart*>(other);
      if (slave != nullptr && slave != part && slave->Master().Part == part) slave->SetNewMasterPart(fresh);
    }
    Shapes.Items()[static_cast<std::size_t>(i)] = fresh;
    Store[slot.at(part)] = std::move(simple);  // frees the old part
    ++replaced;
  }
  return replaced;
}

// --- Merging of congruent parts ---

void MergeSameParts(TNestPartShapes& Shapes, const TShapeCountDict* Excluded) {
  if (Shapes.Count() < 2) return;
  // Taken from the whole list rather than from the locked shapes, so both passes ignore holes of
  // the same size.
  const double r = SmallestHull(Shapes);
  MergeSameParts(Shapes, Excluded, true, r);
  TNestPartShapes locked;
  for (TNestPartShape* shape : Shapes)
    if (shape->IsLock()) locked.Add(shape);
  MergeSameParts(locked, Excluded, false, r);
}

void MergeSameParts(TNestPartShapes& Shapes, const TShapeCountDict* Excluded, bool FirstPass, double RefHullArea) {
  if (Shapes.Count() < 2) return;
  const TNsParam& param = ParamOf(Shapes);
  if (param.AngleStep > 90) return;
  const bool step90 = param.AngleStep == 90;
  const bool nearOk = param.OptimizeCount >= 5 && !param.CanCoedge && param.PartGapDist > 0.99;
  const double r = RefHullArea > 1e-6 ? RefHullArea : SmallestHull(Shapes);

  std::vector<TNestPart*> masters;  // one per class, oldest first
  for (TNestPartShape* shape : Shapes) {
    auto* s = dynamic_cast<TNestPart*>(shape);
    // A shape that already has a master is neither joined again nor made a master, so a slave
    // cannot head a class in a later pass.
    if (s == nullptr || s->Master().Part != nullptr) continue;
    if (FirstPass && s->IsLock()) continue;
    if (Excluded != nullptr && Excluded->ContainsKey(shape)) continue;

    bool joined = false;
    for (auto it = masters.rbegin(); it != masters.rend() && !joined; ++it) {
      TNestPart* m = *it;
      if (m->GetHoleBanned() != s->GetHoleBanned() || m->GetNestPriority() != s->GetNestPriority() ||
          m->RotCount() != s->RotCount())
        continue;
      const double hS = s->GetHullArea(), hM = m->GetHullArea();
      const double d = std::fabs(hS - hM);
      double a = -1.0;
      TPoint2D nearTrans;
      bool hasNearTrans = false;
      if (d < std::min(std::min(hS, hM) * 1.5e-6, 15.0)) a = CongruentTurn(*s, *m, r);
      if (nearOk && a < 0.0) {
        a = NearCongruentTurn(*s, *m, nearTrans);
        hasNearTrans = a >= 0.0;
      }
      // The small negative bound lets a zero turn with rounding noise through, while -1 stays a
      // refusal. With AngleStep 90 a turn of 180 is accepted and 37 is not.
      const bool accepted = FirstPass ? a > -1e-12 && (!step90 || IsRegularAngle(a, 1e-6)) : std::fabs(a) <= 1e-14;
      if (accepted) {
        TMasterInfo info;
        info.Part = m;
        info.Angle = a;
        // Lays the minimum corner of the turned box of s on that of m: with m at (10, 20) and the
        // turned s at (-5, 0) the translation is (15, 20).
        info.Trans = hasNearTrans ? nearTrans : m->BoundBox().MinPoint() - s->BoundBoxOfAngle(a).MinPoint();
        s->SetMasterInfo(info);
        joined = true;
      } else if (Shapes.FSorted && hS + 0.01 < hM) {
        break;  // the older classes hold larger parts still
      }
    }
    if (!joined) masters.push_back(s);
  }
}

// --- Counts and small questions ---

std::int32_t CalcRestAmount(const TNestedParts& Parts) {
  TShapeCountDict counts;
  CollectAmount(Parts, counts);
  std::int32_t rest = MaxInt;
  for (const auto& [shape, count] : counts) {
    if (count <= 0) continue;
    // Integer division counts whole copies: an amount of 7 with 2 placed per copy allows 3.
    rest = std::min(rest, shape->GetAmount() / count);
    if (rest <= 0) break;
  }
  return rest;
}

std::int32_t NestPartCount(const TINestPartList& Parts) {
  std::int64_t sum = 0;
  for (const auto& part : Parts) {
    if (!part) throw ENestError("NestPartCount: a host part is nil");
    if (part->GetPartParam().Priority == -1) continue;
    sum += std::max(0, part->GetAmount());
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, MaxInt));
}

double HugePartsArea(const TNestPartShapes& Shapes, double PlateArea) {
  double sum = 0.0;
  // The side of a square of the plate's area. For an area of 1000000 it is 1000, so a shape counts
  // when its hull exceeds 150000 or its length 450; a negative area is raised to 0 to keep the
  // root defined.
  const double side = std::sqrt(std::max(PlateArea, 0.0));
  for (TNestPartShape* shape : Shapes) {
    const double h = shape->GetHullArea();
    if (h > 0.15 * PlateArea || shape->Length() > 0.45 * side) sum += h * shape->GetTotal();
  }
  return sum;
}

bool IsOnlyOnePriority(const TINestPartList& Parts) {
  if (Parts.size() < 2) return true;
  if (!Parts[0]) throw ENestError("IsOnlyOnePriority: a host part is nil");
  const std::int32_t first = Parts[0]->GetPartParam().NestPriority;
  for (std::size_t i = 1; i < Parts.size(); ++i) {
    if (!Parts[i]) throw ENestError("IsOnlyOnePriority: a host part is nil");
    if (Parts[i]->GetPartParam().NestPriority != first) return false;
  }
  return true;
}

bool IsOkType(const TNsParam& Param) {
  const std::int32_t type = GetCoedgeType(Param);
  return type == -1 || type == 2;
}

// Null entries and shapes that are neither input part nor part group add nothing.
std::int32_t GetCoedgePartAmount(const TGroup<TNestedPart*>& Group) {
  std::int32_t count = 0;
  for (const TNestedPart* placed : Group) {
    if (placed == nullptr) continue;
    if (dynamic_cast<TNestPart*>(placed->Part()) != nullptr) {
      ++count;
    } else if (auto* group = dynamic_cast<TNestPartGroup*>(placed->Part())) {
      count += group->ExpandedPartCount();
    }
  }
  return count;
}

bool SmallGap(const TNsParam& Param) { return Param.PartGapDist < 2.001; }

}  // namespace quorvan
