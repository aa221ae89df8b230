// Common-edge tries for two-part groups: a small shift of the group's second part that brings it
// onto a cut line shared with the first part.
//
// Contract of the unit:
// - Class functions of TPartGrouper without state. TryCoedge and TryCoedge2 move no part of the
//   group; they answer the shift (group coordinates) only on true. TryCoedgeGroupInPlace changes
//   the group's second part and flags and renews its shape (a free-rotation group forgets its best
//   array, which the moved pair need not keep); a refused try leaves the group as it was.
//   TryCoedgeGroup attaches a new commoned copy, owned by the group.
// - TryCoedge puts the first part on a temporary plate over (−100000, −100000)–(100000, 100000)
//   with the group's spacing and asks the common-edge calculator (legal placements, then the
//   illegal ones behind them) and the common-edge chooser (no amount limit, no amount check, no
//   move limit; the chooser itself refuses a move above three spacings). Everything temporary is
//   released on every path, exceptions included, and the first part gets its former plate link
//   back (a group member has none), so it never refers to the freed plate.
// - TryCoedge2 works in the first part's frame (its translation and angle taken out), so the
//   pair must be a shape with its half-turned copy (relative angle π within 1e-6). Candidates
//   are the points of the engine's common-edge paths of the shape with itself, once per point
//   key (GetPointCode), nearer than 3.3 spacings to the second part (in exact mode only doubled
//   points, never the last one); outside exact mode also the points of each common-edge line that
//   put the copy flush with the first part's right or top side (line parameter in [0, 1]) and the
//   foot of the perpendicular from the second part (parameter strictly inside (0, 1)) when it
//   lies at the spacing within 0.001. The smallest key wins; of equal keys the first found.
// - No try raises on its own: every failed condition answers false. Engine errors pass on.
// The tries take no lock on the group; the shapes' box caches take the shapes' own locks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_set>

#include "coedge/CoedgeChooser.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/log/ErrorLog.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::int32_t NoAmountLimit = 2147483647;

TPoint2D PathPoint(const TIntPoint& p) { return TPoint2D(FromIntCoord(p.X), FromIntCoord(p.Y)); }

// A working plate holding one placed part for the length of a scope. On leaving, the part is
// taken off again, the plate freed and the part's former plate link restored.
class TTempPlate {
 public:
  TTempPlate(TNestDocument* Doc, double Gap, TNestedPart& Part)
      : FPart(&Part),
        FFormer(Part.Plate()),
        FPlate(std::make_unique<TNestPlate>(Doc, TRect2D(-100000.0, -100000.0, 100000.0, 100000.0), Gap)) {
    if (dynamic_cast<TNestPart*>(Part.Part()) != nullptr)
      FPlate->AddNestedPart(&Part, false);
    else
      FPlate->AddNestedPart(&Part, FSingles, false);  // a member group: its base parts
  }
  ~TTempPlate() {
    try {
      FPlate->RemoveAll(false, false);
    } catch (const std::exception& e) {
      TCerr::W(std::string("TPartGrouper.TryCoedge: ") + e.what());
    }
    FPlate.reset();
    FPart->SetPlate(FFormer);
  }
  TTempPlate(const TTempPlate&) = delete;
  TTempPlate& operator=(const TTempPlate&) = delete;

  TNestPlate* Plate() const { return FPlate.get(); }

 private:
  TNestedPart* FPart;
  TNestPlate* FFormer;
  TNestedParts FSingles;  // freed after the plate
  std::unique_ptr<TNestPlate> FPlate;
};

// The best candidate so far: the smallest key, the first one found on a tie.
struct TBestPoint {
  bool Found = false;
  double Key = 0.0;
  TPoint2D Point;
  void Offer(const TPoint2D& P, double K) {
    if (Found && !(K < Key)) return;
    Found = true;
    Key = K;
    Point = P;
  }
};

}  // namespace

bool TPartGrouper::TryCoedgeGroupInPlace(TNestPartGroup* Group, const TNsParam& Param) {
  if (!Param.CanCoedge || Group == nullptr || Group->GetCoedgedGroup() != nullptr || Group->IsCommoned() ||
      Group->NestedParts().Count() != 2)
    return false;
  TPoint2D shift;
  const bool found = Group->IsSamePart() ? TryCoedge2(*Group, Param.CoedgeMinLength, Param.CoedgeType, shift)
                                         : TryCoedge(*Group, Param.CoedgeMinLength, Param.CoedgeType, shift);
  if (!found) return false;
  TNestedPart* second = Group->NestedParts()[1];
  const TRect2D before = Group->NestedParts().BoundBox();
  const TPoint2D former = second->Trans();
  second->SetTrans(former + shift);
  const TRect2D after = Group->NestedParts().BoundBox();
  if (after.AreaAbs() > before.AreaAbs() && after.Height() > before.Height() && after.Width() > before.Width()) {
    second->SetTrans(former);
    return false;
  }
  Group->SetIsCommoned(true);
  Group->RenewShape();
  return true;
}

bool TPartGrouper::TryCoedgeGroup(TNestPartGroup* Group, const TNsParam& Param) {
  if (!Param.CanCoedge || Group == nullptr || Group->GetCoedgedGroup() != nullptr || Group->IsCommoned())
    return false;
  TPoint2D shift;
  if (!TryCoedge2(*Group, Param.CoedgeMinLength, Param.CoedgeType, shift)) return false;
  std::unique_ptr<TNestPartGroup> copy;
  if (auto* freeRot = dynamic_cast<TFreeRotGroup*>(Group))
    copy = freeRot->Clone();
  else
    copy = Group->Clone();
  TNestedPart* second = copy->NestedParts()[1];
  second->SetTrans(second->Trans() + shift);
  copy->SetIsCommoned(true);
  copy->RenewShape();
  const TRect2D box = Group->NestedParts().BoundBox();
  const double gap = Group->GetGapDist();
  if (copy->NestedParts().BoundBox().AreaAbs() > (box.Width() + gap + 1e-6) * (box.Height() + gap)) return false;
  Group->SetCoedgedGroup(std::move(copy));
  return true;
}

bool TPartGrouper::TryCoedge(TNestPartGroup& Group, double MinLength, std::int32_t CoedgeType, TPoint2D& Shift) {
  const TNestedParts& parts = Group.NestedParts();
  if (parts.Count() != 2) return false;
  TNestedPart* first = parts[0];
  TNestedPart* second = parts[1];
  if (CoedgeType == 1 && first->Part() != second->Part()) return false;
  TNestDocument* doc = Group.NestDocument();
  TNestGeometricPack* own = second->Part()->GetGeometricInfo();
  if (doc == nullptr || own == nullptr) return false;
  const double gap = Group.GetGapDist();

  TTempPlate temp(doc, gap, *first);
  std::unique_ptr<TNestGeometricPack> pack = own->Clone();
  pack->Rotate(second->Radian());
  const TRect2D shapeBox = second->Part()->BoundBoxOfAngle(second->GetAngle());
  std::unique_ptr<TAutoCoedgeInfoPack> lines;
  std::int32_t lastLegal = -1;
  {
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
        *doc->FNestEngine, *pack, temp.Plate(), 0.0, MinLength, CoedgeType == 1);
    calc->SetBoundBox(shapeBox.Offset(second->Trans()).InflatedRect(2.0 * gap));
    lines = calc->GetResult();
    if (!lines || lines->Empty()) return false;
    lastLegal = lines->Count() - 1;
    if (std::unique_ptr<TAutoCoedgeInfoPack> illegal = calc->GetIllegal()) lines->AddInfos(*illegal);
  }
  TCoedgeChooser chooser(doc, gap, MinLength, NoAmountLimit, static_cast<std::uint8_t>(CoedgeType), false, -1.0);
  if (chooser.ChooseGroupCoedgeLocation(lines.get(), lastLegal, second->Trans(), shapeBox, pack.get(),
                                        temp.Plate()) <= 0)
    return false;
  Shift = chooser.FCoedgeTrans;
  return true;
}

bool TPartGrouper::TryCoedge2(TNestPartGroup& Group, double MinLength, std::int32_t CoedgeType, TPoint2D& Shift) {
  const TNestedParts& parts = Group.NestedParts();
  if (parts.Count() != 2) return false;
  TNestedPart* first = parts[0];
  TNestedPart* second = parts[1];
  TNestPartShape* shape = first->Part();
  if (shape == nullptr || second->Part() != shape) return false;
  const bool exact = CoedgeType == 1;
  // The second part in the first part's frame.
  const double a0 = first->Radian();
  const TPoint2D trans = (second->Trans() - first->Trans()).Rotated(-a0);
  if (std::fabs(TMathUtils::NormRad(second->Radian() - a0) - Pi) > 1e-6) return false;
  TNestGeometricPack* pack = shape->GetGeometricInfo();
  if (pack == nullptr) return false;

  std::unique_ptr<TAutoCoedgeInfoPack> results;
  {
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc =
        TAutoCoedgeNFPCalculator::Create(shape->GetNestEngine(), *pack, nullptr, 0.0, MinLength, exact);
    results = calc->GetGroupResult();
  }
  if (!results) return false;

  const double gap = Group.GetGapDist();
  const double reach = 3.3 * gap;
  std::unordered_set<std::int64_t> seen;
  TBestPoint best;
  // A point not seen before, nearer than the reach; Aligned gives the bonus of a path vertex.
  auto offer = [&](const TPoint2D& P, bool Aligned) {
    if (!seen.insert(GetPointCode(P)).second) return;
    const double d = P.DistanceTo(trans);
    if (!(d < reach)) return;
    best.Offer(P, Aligned && d < 1.25 * gap ? std::min(gap - 0.05, d - 0.05 * gap) : d);
  };
  const TRect2D box0 = shape->BoundBox();
  const TRect2D box180 = shape->BoundBoxOfAngle(static_cast<std::int32_t>(180));
  for (const TAutoCoedgeInfo& info : *results) {
    const TPath path = info.NFPPath();
    const auto n = static_cast<std::int32_t>(path.size());
    for (std::int32_t i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (exact && !(i + 1 < n && path[k] == path[k + 1])) continue;
      offer(PathPoint(path[k]), IsAligned(path, i));
    }
    if (exact) continue;
    // The copy flush with the first part's right side, then with its top side.
    const TLine2D line = info.GetWholeLine();
    bool flush = false;
    double v = 0.0, s = 0.0;
    const double right = box0.xmax - box180.xmax;
    if (line.CalculateY(right, v, s) && s >= 0.0 && s <= 1.0) {
      flush = true;
      offer(TPoint2D(right, v), false);
    }
    const double top = box0.ymax - box180.ymax;
    if (line.CalculateX(top, v, s) && s >= 0.0 && s <= 1.0) {
      flush = true;
      offer(TPoint2D(v, top), false);
    }
    if (flush || !best.Found) {
      double t = 0.0;
      const double d = line.DistanceDirect(trans, t);
      if (t > 0.0 && t < 1.0 && std::fabs(d - gap) <= 0.001) best.Offer(line.EvalPoint(t), d);
    }
  }
  if (!best.Found) return false;
  Shift = (best.Point - trans).Rotated(a0);
  return true;
}

}  // namespace quorvan
