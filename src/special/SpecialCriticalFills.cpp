// The critical fills of the special-shape nester (see Special90.h): for compact shapes of which
// 3 to 280 copies fit by estimate, the shape or a pair of it laid on an axis-aligned lattice
// (XYAlignNest) and the rest filled at no-fit-polygon positions; the angle checks that gate the
// pair fills.
//
// - The single fill lays copies on the shape's own array lattice, each row brought back into the
//   first lattice cell; array steps U.x or V.y not above 0.01 give null (the row would never end).
// - The quarter-turn pair fill runs on the plate and on the plate turned a quarter turn; for each
//   lattice it first offers the variant without the highest lattice rows, refilled, then the
//   lattice list refilled. Lists of the turned plate (and the refill variant on a square plate) are
//   turned back by a quarter turn about the origin, as blocks are placed by their box.
// - The free-angle class aims the pair fills along the long side of the minimum-area box: the angle
//   (degrees, in [0, 360)) that turns that side onto the x axis.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "containers/MinHeap.h"
#include "engine/ArrayInfo.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/Regular90.h"
#include "blocknest/ScratchPlate.h"
#include "special/Special90.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;
constexpr double RadToDeg = 180.0 / Pi;
constexpr double MinStep = 0.01;
constexpr std::int32_t RefillBudgetMs = 220;

// 3 to 280 copies by estimate and a shape that is neither circle-like nor slender.
bool CriticalGates(TNestPlate* Plate, TNestPartShape* Shape, double Gap) {
  const std::int32_t n = Shape->NestedEvaluate(Plate->AvailArea(), Gap > 0.01);
  if (n < 3 || n > 280) return false;
  const std::uint8_t feature = Shape->GetShapeFeature();
  return feature != 3 && feature != 4 && feature != 5;
}

// Best takes List when it is null or List holds strictly more parts.
void OfferList(std::unique_ptr<TNestedParts>& Best, std::unique_ptr<TNestedParts> List) {
  if (List && (!Best || List->Count() > Best->Count())) Best = std::move(List);
}

bool NearlyEqual(double A, double B) {
  return std::fabs(A - B) <= 1e-9 * std::max(1.0, std::max(std::fabs(A), std::fabs(B)));
}

}  // namespace

std::unique_ptr<TNestPartBlock> TSpecial90::CriticalGroupArrayNest(TNestPlate* Plate, TNestPartShape* Shape,
                                                                   double Gap) {
  if (FNestParam.CanCoedge && FNestParam.MaxCommonCount == 2) return nullptr;
  std::unique_ptr<TNestedParts> best;
  OfferList(best, CriticalGroupFill(Plate, Shape, Gap));
  OfferList(best, CriticalSingleFill(Plate, Shape, Gap, 0.0));
  OfferList(best, CriticalSingleFill(Plate, Shape, Gap, 90.0));
  OfferList(best, CriticalGroup90Fill(Plate, Shape, Gap));
  if (!best) return nullptr;
  std::unique_ptr<TNestPartBlock> result = TNestPartBlock::GenerateBlock(*best, nullptr, true);
  if (!result) return nullptr;
  const TRect2D box = Plate->BoundBox();
  result->SetPlate(box.Width(), box.Height());
  if (Gap < 1e-6) result->SetIsCommoned(true);
  return result;
}

std::unique_ptr<TNestedParts> TSpecial90::CriticalGroupFill(TNestPlate* Plate, TNestPartShape* Shape, double Gap) {
  if (!CriticalGates(Plate, Shape, Gap)) return nullptr;
  const double a = CriticalFillAngle(Plate, Shape, Gap);
  if (a < 0.0 || !CriticalAngleCheck(Shape)) return nullptr;
  TVPolyline2D outline = (*Shape->GetPolygons())[0].Outer();
  if (a > 1e-8) outline.Rotate(a * DegToRad);
  if (!IsOpenCornerRectangle(outline, Shape->BoundBoxOfAngle(a), Shape->GetGapDist())) return nullptr;
  const std::unique_ptr<TSpecialGroup> pair = TPartGrouper::CalcRightBottomCornerGroup(Shape, a, Gap > 0.01);
  if (!pair) return nullptr;
  std::unique_ptr<TNestedParts> best = XYAlignNest(Plate, pair.get(), 0.0, true, Gap, true, true);
  std::unique_ptr<TNestedParts> turned = XYAlignNest(Plate, pair.get(), 90.0, false, Gap, true, true);
  if (turned && (!best || turned->Count() > best->Count())) best = std::move(turned);
  return best;
}

std::unique_ptr<TNestedParts> TSpecial90::CriticalSingleFill(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                             double Angle) {
  if (!CriticalGates(Plate, Shape, Gap)) return nullptr;
  const TRect2D b = Shape->BoundBoxOfAngle(Angle);
  if (b.Height() > FY || b.Width() > FX) return nullptr;
  const double r = Angle * DegToRad;
  const TArrayInfo info = Shape->CalcArrayInfo(r, true, false, FWithOffset);
  const TPoint2D u = info.ArrayTrans1;
  const TPoint2D v = info.ArrayTrans2;
  if (!(u.x > MinStep) || !(v.y > MinStep)) return nullptr;
  const TPoint2D base = -b.MinPoint();
  const auto rows = static_cast<std::int32_t>(std::floor((FY - b.Height()) / v.y));
  auto list = std::make_unique<TNestedParts>();
  for (std::int32_t i = 0; i <= rows; ++i) {
    TPoint2D p = v * i;
    p.x -= std::floor(p.x / u.x) * u.x;
    for (; p.x + b.Width() < FX; p += u) list->Add(std::make_unique<TNestedPart>(nullptr, Shape, base + p, r));
  }
  TRegular90::AddByNfp(*list, Shape, TRect2D(0.0, 0.0, FX, FY - 0.003), FWithOffset, r, RefillBudgetMs, true);
  return list;
}

std::unique_ptr<TNestedParts> TSpecial90::CriticalGroup90Fill(TNestPlate* Plate, TNestPartShape* Shape, double Gap) {
  if (FNestParam.StrategyLevel == 0 || !CriticalGates(Plate, Shape, Gap)) return nullptr;
  const double a = CriticalFillAngle(Plate, Shape, Gap);
  if (a < 0.0 || !CriticalAngleCheck(Shape)) return nullptr;
  const double r = a * DegToRad;
  TNestPartGroupList groups;
  CalcMinBndGroup90(Shape, r, groups);
  const TRect2D plateBox = Plate->BoundBox();
  std::unique_ptr<TNestedParts> best;

  const auto pass = [&](TNestPlate* On, const TRect2D& Rect, bool Turned) {
    for (TNestPartGroup* group : groups) {
      std::unique_ptr<TNestedParts> lattice = XYAlignNest(On, group, 0.0, false, Gap, true, true);
      if (!lattice || lattice->Empty()) continue;
      // The refill variant: the highest lattice rows of the first column and above left out.
      const double x0 = lattice->First()->BoundBox().xmin;
      double ytop = -1e300;
      for (const TNestedPart* part : *lattice) {
        const TRect2D pb = part->BoundBox();
        if (NearlyEqual(pb.xmin, x0)) ytop = std::max(ytop, pb.ymin);
      }
      auto alt = std::make_unique<TNestedParts>();
      for (const TNestedPart* part : *lattice)
        if (part->BoundBox().ymin < ytop + 0.001)
          alt->Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans(), part->Radian()));
      TRegular90::AddByNfp(*alt, Shape, Rect, FWithOffset, r, RefillBudgetMs, true);
      if (NearlyEqual(Rect.Height(), plateBox.Width())) alt->Rotate(-Pi / 2.0);
      OfferList(best, std::move(alt));
      TRegular90::AddByNfp(*lattice, Shape, Rect, FWithOffset, r, RefillBudgetMs, true);
      if (Turned) lattice->Rotate(-Pi / 2.0);
      OfferList(best, std::move(lattice));
    }
  };
  pass(Plate, TRect2D(0.0, 0.0, plateBox.Width(), plateBox.Height()), false);
  const TRect2D turnedRect(0.0, 0.0, plateBox.Height(), plateBox.Width());
  TScratchPlate turned(Shape->NestDocument(), turnedRect);
  pass(&turned.Plate(), turnedRect, true);
  return best;
}

void TSpecial90::CalcMinBndGroup90(TNestPartShape* Shape, double Radian, TNestPartGroupList& Groups) {
  const TNFP nfp = Shape->GetNestEngine().CalcPartPacksNFP(*Shape->GetGeometricInfo(), Radian + Pi / 2.0,
                                                           *Shape->GetGeometricInfo(), Radian, ntFine, FWithOffset);
  if (nfp.Paths.empty()) return;
  TVPolyline2D pa = (*Shape->GetPolygons())[0].Outer();
  pa.Rotate(Radian);
  TVPolyline2D pb = pa;
  pb.Rotate(Pi / 2.0);
  const TRect2D ba = pa.BoundBox();
  const TRect2D bb = pb.BoundBox();
  const TPoint2D d = pa.Gravity() - pb.Gravity();
  // Keyed by the negated pair-box area: the top is the larger of the two kept.
  TMinHeap<TPoint2D> kept;
  for (const TPath& path : nfp.Paths) {
    for (const TIntPoint& q : path) {
      const TPoint2D p(static_cast<double>(q.X) * 1e-5, static_cast<double>(q.Y) * 1e-5);
      if (!(p.x > d.x && p.y > d.y)) continue;
      const double area = ba.ExtendedRect(bb.Offset(p)).AreaAbs();
      if (kept.Count() < 2) {
        kept.Add(p, -area);
      } else if (area < -kept.TopKey()) {
        kept.Pop();
        kept.Add(p, -area);
      }
    }
  }
  while (kept.Count() > 0)
    Groups.Add(TPartGrouper::GeneratePartGroup(Shape, Shape, Radian, Radian + Pi / 2.0, TPoint2D(), kept.Pop(), false));
}

double TSpecial90::CriticalFillAngle(TNestPlate* Plate, TNestPartShape* Shape, double Gap) {
  const double f = Shape->GetFillRatio();
  if (!(f > 0.55 && f < 0.98)) return -1.0;
  const TRect2D box = Plate->BoundBox();
  if (!(box.Height() > Shape->GetWidth() * 1.35 + Gap)) return -1.0;
  if (!(box.Width() > Shape->Length() * 2.2 + Gap)) return -1.0;
  const TRect2D own = Shape->BoundBox();
  return own.Width() < own.Height() ? 90.0 : 0.0;
}

bool TSpecial90::CriticalAngleCheck(TNestPartShape* Shape) {
  const TVPolyline2D& m = Shape->GetMabb();
  const double area = Shape->BoundBox().AreaAbs();
  if (m.Count() < 2 || area < 1e-12) return false;
  const TPoint2D e = m[0] - m[1];
  return IsRegularAngle(std::atan2(e.y, e.x) * RadToDeg, 0.01 / std::sqrt(area));
}

double TSpecialArbitrary::CriticalFillAngle(TNestPlate* Plate, TNestPartShape* Shape, double Gap) {
  const double a = TSpecial90::CriticalFillAngle(Plate, Shape, Gap);
  auto* part = dynamic_cast<TNestPart*>(Shape);
  const bool plain =
      dynamic_cast<TNestPartGroup*>(Shape) != nullptr || (part != nullptr && part->RegularGeom() == nullptr);
  if (a > -1e-15 && Shape->RotCount() <= 1 && plain) return a;
  if (!(a > -1e-15 || Shape->GetFillRatio() > 0.25)) return -1.0;
  const TVPolyline2D& m = Shape->GetMabb();
  if (m.Count() < 3) return -1.0;
  const TPoint2D e1 = m[0] - m[1];
  const TPoint2D e2 = m[1] - m[2];
  const double l1 = e1.Length(), l2 = e2.Length();
  if (l1 * l2 < 1e-12) return -1.0;
  const double h = Shape->GetHullArea() / (l1 * l2);
  if (!(h > 0.55 && h < 0.98)) return -1.0;
  const TRect2D box = Plate->BoundBox();
  if (!(box.Height() > std::min(l1, l2) * 1.35 + Gap && box.Width() > std::max(l1, l2) * 2.2 + Gap)) return -1.0;
  const TPoint2D e = l2 > l1 ? e2 : e1;
  return TMathUtils::NormDeg(std::atan2(-e.y, e.x) * RadToDeg);
}

bool TSpecialArbitrary::CriticalAngleCheck(TNestPartShape* /*Shape*/) { return true; }

}  // namespace quorvan
