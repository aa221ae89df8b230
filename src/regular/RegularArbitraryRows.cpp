// Row counting and row filling of the free-angle nester: how many copies of one unit fit along a
// row or up a column, and the rows of a unit laid into a part list (see RegularArbitrary.h).
//
// Contract of the unit:
// - Units: model units; a unit's point list holds its offset, its row step R (R.x > 0) and its
//   column step C (C.y > 0); the self unit (index FGroupList.Count, only with FIncSelf) may hold
//   the row-pair step and the odd-row shift as points 3 and 4.
// - Counting: a unit wider (taller) than the row (column) counts 0 and reports the whole length as
//   rest. A step that is not positive counts 0 as well (rest: the whole length), so no count
//   divides by zero.
// - AddBlock appends nothing and answers the list's count for no rows, a plate narrower than the
//   unit, or a row or column step that is not positive. Simple units (the self unit, units of at
//   most two parts) are laid with overhang and trimmed to the first longest run within FX + 0.001;
//   a dropped part takes the common-edge group of FCoedgeList that holds it along. The appended
//   parts start at x = 0 (FBlockTrans holds the shift).
// - Part lists: the target of AddBlock and the list of TryAddTop take the new parts over when they
//   own their items; a list that does not own them receives plain references, and its caller owns
//   the parts as it owns its other items.
// - Nothing here raises; nothing here locks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "blocknest/SharedRecords.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/NfpAdditions.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

// Box widths and heights of a group's members in the group's own frame.
struct TMemberEdges {
  std::vector<double> Left, Right, Top;
};

TMemberEdges EdgesOf(TNestPartGroup& Group) {
  TMemberEdges e;
  for (const TNestedPart* m : Group.NestedParts()) {
    const TRect2D b = m->BoundBox();
    e.Left.push_back(b.xmin);
    e.Right.push_back(b.xmax);
    e.Top.push_back(b.ymax);
  }
  return e;
}

// Indices 0 … n − 1 ordered by the values, ascending (stable).
std::vector<std::size_t> OrderBy(const std::vector<double>& Values) {
  std::vector<std::size_t> order(Values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return Values[a] < Values[b]; });
  return order;
}

// The parts of a further copy that still end inside the rest of the row (Ends: right or top
// edges), counted from the nearest; Rest becomes what the furthest counted part leaves.
std::int32_t CountFurtherEnds(const std::vector<double>& Ends, double S, double& Rest) {
  if (Ends.size() < 2) return 0;
  const std::vector<std::size_t> order = OrderBy(Ends);
  const double rMax = Ends[order.back()];
  const double r0 = Rest;
  std::int32_t count = 0;
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    const double need = S - rMax + Ends[order[i]];
    if (r0 <= need) break;
    ++count;
    Rest = r0 - need;
  }
  return count;
}

// The box of the unit's first part: the group's first member, or the unit itself.
TRect2D FirstPartBox(TNestPartGroup* Group, const TRect2D& UnitBox) {
  if (Group == nullptr || Group->NestedParts().Empty()) return UnitBox;
  return Group->NestedParts()[0]->BoundBox();
}

}  // namespace

std::int32_t ClampCount(double Whole) {
  if (std::isnan(Whole)) return 0;
  return static_cast<std::int32_t>(std::clamp(Whole, -1e8, 1e8));
}

// ---------------------------------------------------------------------------------------------
// Counting

std::int32_t CountEndExtraParts(TNestPartGroup* Group, double S, double& Rest) {
  if (Group == nullptr) return 0;
  const TMemberEdges e = EdgesOf(*Group);
  std::int32_t count = CountFurtherEnds(e.Right, S, Rest);
  // A copy one step before the first: its parts with the largest left edges still begin inside.
  if (e.Left.size() < 2) return count;
  const std::vector<std::size_t> order = OrderBy(e.Left);
  const double lMin = e.Left[order.front()];
  const double r1 = Rest;
  for (std::size_t i = order.size() - 1; i >= 1; --i) {
    const double need = S + lMin - e.Left[order[i]];
    if (r1 <= need) break;
    ++count;
    Rest = r1 - need;
  }
  return count;
}

std::int32_t CountTopExtraParts(TNestPartGroup* Group, double S, double& Rest) {
  if (Group == nullptr) return 0;
  return CountFurtherEnds(EdgesOf(*Group).Top, S, Rest);
}

TNestPartGroup* TRegularArbitrary::UnitGroup(std::int32_t K) const {
  if (!FGroupList || K < 0 || K >= FGroupList->Count()) return nullptr;
  return (*FGroupList)[K];
}

std::int32_t TRegularArbitrary::UnitPartCount(std::int32_t K) const {
  TNestPartGroup* group = UnitGroup(K);
  return group != nullptr ? group->NestedParts().Count() : 1;
}

TRect2D TRegularArbitrary::UnitBox(std::int32_t K) const {
  if (!FBoundList || FBoundList->empty()) return TRect2D(0.0, 0.0, 0.0, 0.0);
  if (K >= 0 && static_cast<std::size_t>(K) < FBoundList->size()) return (*FBoundList)[static_cast<std::size_t>(K)];
  return FBoundList->back();
}

std::int32_t TRegularArbitrary::CalcPlaceNum(std::int32_t K, double S, bool Horizontal, double& Rest) {
  const double L = Horizontal ? FX : FY;
  const TRect2D box = UnitBox(K);
  const double w = box.Width();
  if (w > L || !(S > RowMinStep)) {
    Rest = L;
    return 0;
  }
  TNestPartGroup* group = UnitGroup(K);
  const double p = FirstPartBox(group, box).Width();
  const std::int32_t parts = UnitPartCount(K);
  const double q = (L - w) / S + 1.0;
  std::int32_t n = ClampCount(std::trunc(q));
  Rest = (q - n) * S;
  n *= parts;
  const double g = std::max(0.0, S - w + p) - 0.0005;
  if (parts <= 2) {
    for (int extra = 0; extra < 2 && Rest >= g; ++extra) {
      ++n;
      Rest -= g;
    }
  } else {
    n += CountEndExtraParts(group, S, Rest);
  }
  return n;
}

std::int32_t TRegularArbitrary::CalcPlaceNum(double W, double P, double L, double S, double& Fraction) {
  if (W > L) {
    Fraction = L / W;
    return 0;
  }
  if (!(S > RowMinStep)) {
    Fraction = 0.0;
    return 0;
  }
  const double q = (L - W) / S + 1.0;
  const std::int32_t n = ClampCount(std::trunc(q));
  double rest = (q - n) * S;
  const double g = std::max(0.0, S - W + P) - 0.0005;
  if (rest < g) {
    Fraction = rest / (S - W + P - 0.0005);
    return 2 * n;
  }
  std::int32_t count = 2 * n + 1;
  rest -= g;
  if (g <= 0.0) count = 2 * n + 2;
  Fraction = rest / (W - P + 0.0005);
  return count;
}

std::int32_t TRegularArbitrary::CalcPlaceNum(TNestGeometricPack* Pack, double S, double W, double A, bool Horizontal,
                                             double& Fraction) {
  return CalcPlaceNumAlong(Pack, S, W, A, Horizontal ? FX : FY, Fraction);
}

std::int32_t TRegularArbitrary::CalcPlaceNumAlong(TNestGeometricPack* Pack, double S, double W, double A, double L,
                                                  double& Fraction) {
  if (Pack == nullptr || W > L || Pack->Count() == 0) return 0;
  const TVHPolygonList shapes = Pack->GetShapes();
  if (shapes.Empty() || shapes[0].Empty()) return 0;
  TVPolyline2D first = shapes[0].Outer();
  first.Rotate(A);
  if (S <= 1.0) S = Pack->NestEngine().CalcArrayTrans(*Pack, A, 1, false, ntFine, FWithOffset).x;
  return CalcPlaceNum(W, first.BoundBox().Width(), L, S, Fraction);
}

std::int32_t TRegularArbitrary::CalcPlaceNumVer(std::int32_t K, double S, bool Vertical, double& Rest,
                                                std::int32_t& Extra) {
  const double L = Vertical ? FY : FX;
  const TRect2D box = UnitBox(K);
  const double h = box.Height();
  if (h > L || !(S > RowMinStep)) {
    Rest = L;
    return 0;
  }
  TNestPartGroup* group = UnitGroup(K);
  const double p = FirstPartBox(group, box).Height();
  const double q = (L - h) / S + 1.0;
  const std::int32_t rows = ClampCount(std::trunc(q));
  Rest = (q - rows) * S;
  const double g = std::max(0.0, S - h + p);
  if (UnitPartCount(K) >= 3) {
    Extra = CountTopExtraParts(group, S, Rest);
  } else if (Rest >= g) {
    Extra = 1;
    Rest -= g;
  } else {
    Extra = 0;
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Filling

TPoint2D TRegularArbitrary::CalcColumnArrayTrans(TNestPartGroup* Group, const TPoint2D& C, std::int32_t N,
                                                 bool Offset) {
  TNestGeometricPack* own = Group->GetGeometricInfo();
  if (own == nullptr) return TPoint2D();
  TNestGeometricPack column(own->NestEngine());
  for (std::int32_t i = 0; i < N; ++i) {
    std::unique_ptr<TNestGeometricPack> copy = own->Clone();
    copy->Translate(C * static_cast<double>(i));
    column.AddRange(*copy);
  }
  return column.NestEngine().CalcArrayTrans(column, 0.0, 1, false, ntFine, Offset);
}

bool TRegularArbitrary::IsSimpleUnit(std::int32_t K) const {
  return UnitGroup(K) == nullptr || UnitPartCount(K) <= 2;
}

TPoint2D TRegularArbitrary::RowStart(const TUnitPoints& V, std::int32_t K, std::int32_t Row, double Y0) const {
  if (UnitGroup(K) == nullptr && FPlace180 && V.size() > 4)
    return TPoint2D(0.0, Y0) + V[3] * static_cast<double>(Row / 2) + (Row % 2 == 1 ? V[4] : TPoint2D());
  return TPoint2D(0.0, Y0) + V[2] * static_cast<double>(Row);
}

void TRegularArbitrary::PlaceUnitCopy(const TUnitPoints& V, std::int32_t K, std::int32_t Row, const TPoint2D& Start,
                                      TNestedParts& Parts) {
  if (TNestPartGroup* group = UnitGroup(K)) {
    group->GenerateNestedParts(nullptr, Start + V[0], 0.0, Parts);
    AddCoedge(group, Parts);
  } else if (FPlace180 && V.size() > 4 && Row % 2 == 1) {
    FShape->GenerateNestedParts(nullptr, Start + V[0] + FExtTrans, FAng + Pi, Parts);
  } else {
    FShape->GenerateNestedParts(nullptr, Start + V[0], FAng, Parts);
  }
}

void TRegularArbitrary::DropWithCoedge(TNestedParts& Parts, std::int32_t Index) {
  TNestedPart* part = Parts[Index];
  if (FCoedgeList) {
    for (std::size_t g = FCoedgeList->size(); g-- > 0;) {
      const auto& group = *(*FCoedgeList)[g];
      if (std::find(group.begin(), group.end(), part) != group.end())
        FCoedgeList->erase(FCoedgeList->begin() + static_cast<std::ptrdiff_t>(g));
    }
  }
  Parts.Delete(Index);
  if (!Parts.OwnsObjects()) delete part;
}

void TRegularArbitrary::HandOver(TNestedParts& From, TNestedParts& To) {
  if (To.OwnsObjects() && !From.OwnsObjects()) {
    // The items are the caller's; an owning target takes them over from the plain view.
    To.AddRange(From);
    return;
  }
  if (!To.OwnsObjects()) From.SetOwnsObjects(false);
  To.AddRange(From);
  From.Clear();
}

std::int32_t TRegularArbitrary::AddBlock(std::int32_t K, std::int32_t N, double Y0, const TUnitList& Units,
                                         TNestedParts& Target, bool KeepStep) {
  const std::int32_t c0 = Target.Count();
  const TRect2D box = UnitBox(K);
  if (N <= 0 || FX < box.Width() - 1e-6) return c0;
  if (K < 0 || static_cast<std::size_t>(K) >= Units.size() || Units[K].size() < 3) return c0;
  const bool simple = IsSimpleUnit(K);
  TUnitPoints V = Units[K];
  TNestPartGroup* group = UnitGroup(K);
  if (group != nullptr && box.Height() > N * V[2].y && !KeepStep)
    V[1] = CalcColumnArrayTrans(group, V[2], N, FWithOffset);
  if (!(V[1].x > RowMinStep) || !(V[2].y > RowMinStep)) return c0;

  TNestedParts P(true);
  const double right = FX - (simple ? 0.0 : box.Width());
  for (std::int32_t r = 0; r < N; ++r) {
    TPoint2D start = RowStart(V, K, r, Y0);
    ModifyTrans(V[1], start, simple);
    while (start.x <= right) {
      PlaceUnitCopy(V, K, r, start, P);
      start += V[1];
    }
    if (!simple) TryGroupAddMore(K, start + V[0], FX, P);
  }
  if (P.Empty()) return c0;

  if (simple) {
    SortNestedParts(P, TXYComparer());
    // The first longest run of consecutive parts within the plate width.
    const std::int32_t n = P.Count();
    std::int32_t bestI = 0, bestJ = -1;
    for (std::int32_t i = 0; i < n; ++i) {
      const double left = P[i]->BoundBox().xmin;
      std::int32_t j = n - 1;
      while (j > i && P[j]->BoundBox().xmax - left > FX + 0.001) --j;
      if (j - i > bestJ - bestI) {
        bestI = i;
        bestJ = j;
      }
      if (j == n - 1) break;
    }
    for (std::int32_t i = n - 1; i > bestJ; --i) DropWithCoedge(P, i);
    for (std::int32_t i = bestI - 1; i >= 0; --i) DropWithCoedge(P, i);
  }

  FBlockTrans = TPoint2D(-P.BoundBox().xmin, 0.0);
  P.Translate(FBlockTrans);
  if (simple) {
    SortNestedParts(P, TYXComparer());
    std::vector<TNestedPart*> items(P.Items().rbegin(), P.Items().rend());
    P.SetOwnsObjects(false);
    P.Clear();
    P.SetOwnsObjects(true);
    for (TNestedPart* part : items) P.Add(std::unique_ptr<TNestedPart>(part));
  }

  std::int32_t t = c0 + P.Count() - 1;
  const double topLine = P.Last()->BoundBox().ymax - V[2].y + 0.01;
  while (t != c0) {
    --t;
    if (P[t - c0]->BoundBox().ymax < topLine) break;
  }
  HandOver(P, Target);
  return t;
}

void TRegularArbitrary::AddTop(TNestPartGroup* Group, const TPoint2D& Q, const TUnitPoints& V, bool Below,
                               double Limit, TNestedParts& Parts) {
  if (Group == nullptr || V.size() < 3 || !(V[1].x > RowMinStep)) return;
  TNestPartGroup g(FShape->NestDocument(), FGap);
  for (const TNestedPart* m : Group->NestedParts()) {
    const TRect2D b = m->BoundBox().Offset(V[0] + Q);
    if (Below ? b.ymin > Limit : b.ymax < Limit) g.AddMember(m->Part(), V[0] + m->Trans(), m->Radian());
  }
  if (g.NestedParts().Empty()) return;
  g.GetPolygons();
  const double right = g.BoundBox().xmax;
  TPoint2D pos = Q;
  ModifyTrans(V[1], pos, false);
  while (pos.x + right < FX) {
    g.GenerateNestedParts(nullptr, pos, 0.0, Parts);
    pos += V[1];
  }
  AddGroupWithinLimit(&g, pos, FX, Parts, true);
}

void TRegularArbitrary::TryAddTop(std::int32_t K, std::int32_t N, const TUnitPoints& V, TNestedParts& Parts) {
  TNestPartGroup* group = UnitGroup(K);
  if (group == nullptr || Parts.Empty() || V.size() < 3) return;
  const TPoint2D C = V[2];
  TNestedParts above(true), below(true);
  AddTop(group, C * static_cast<double>(N) + FBlockTrans, V, false, FY, above);
  AddTop(group, C * -1.0 + FBlockTrans, V, true, Parts.BoundBox().ymax - FY, below);
  if (below.Count() > above.Count()) {
    HandOver(below, Parts);
    Parts.Translate(TPoint2D(0.0, -Parts.BoundBox().ymin));
  } else {
    HandOver(above, Parts);
  }
}

}  // namespace quorvan
