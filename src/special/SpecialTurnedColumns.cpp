// The turned-column rows of the special-shape nester (see Special90.h): a column of copies at
// FAng (the base column) interlocked with a column of copies turned by a half turn beside it,
// built on a temporary plate, measured, and repeated across the plate as a unit. The Sing forms
// fill the rest at no-fit-polygon positions (MakeBlock); the Ori forms try after each unit a
// strip beside the units, laid turned by a quarter turn, and keep the best combination.
//
// Guards beyond the plain layout rules: a column step t.Y below 0.01 gives no layout (it would
// divide the counts); in Ori_180NestVer a unit pitch X.x of at most a quarter of the width of the
// first unit ends the repetition at once (the first unit stays, with its side strip when asked),
// so a pitch that does not advance never repeats for ever. The sample that measures the pitch
// (GetXTrans) reaches a spacing above the lowest turned part, so that a base part standing just
// above it in the next unit keeps the spacing. Turns of parts are about the origin, as blocks
// are placed by their box (NestSpec's finishing moves its block to the corner of its plate).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "regular/Regular90.h"
#include "special/Special90.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr double MinStep = 0.01;
constexpr std::int32_t MaxBestParts = 9999;

// Saves FAng and FShapeBound and gives them back when it goes.
class TAngleScope {
 public:
  TAngleScope(double& Ang, TRect2D& Bound) : FAngRef(Ang), FBoundRef(Bound), FAng(Ang), FBound(Bound) {}
  ~TAngleScope() {
    FAngRef = FAng;
    FBoundRef = FBound;
  }
  TAngleScope(const TAngleScope&) = delete;
  TAngleScope& operator=(const TAngleScope&) = delete;

 private:
  double& FAngRef;
  TRect2D& FBoundRef;
  double FAng;
  TRect2D FBound;
};

}  // namespace

void TSpecial90::CloneParts(const TNestedParts& Source, TNestedParts& Target) {
  for (const TNestedPart* part : Source)
    Target.Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans(), part->Radian()));
}

// ---------------------------------------------------------------------------------------------
// Building blocks

std::unique_ptr<TColumnPlate> TSpecial90::PrepareBasePlate(std::int32_t N, const TPoint2D& T,
                                                           std::unique_ptr<TNestPartGroup>& Base, bool FullColumn) {
  auto plate = std::make_unique<TColumnPlate>(FShape->NestDocument(), TRect2D(0.0, 0.0, FX, FY));
  for (std::int32_t i = 0; i < N; ++i)
    plate->Add(std::make_unique<TNestedPart>(nullptr, FShape, T * i - FShapeBound.MinPoint(), FAng));
  if (plate->Count() == 0) {
    Base = std::make_unique<TNestPartGroup>(FShape->NestDocument(), FGap);
    FPlatePrepareOk = false;
    return plate;
  }
  Base = std::make_unique<TNestPartGroup>(plate->Parts(), false);
  FPlatePrepareOk = PlaceRight(*plate, *Base, T, FullColumn);
  return plate;
}

bool TSpecial90::PlaceRight(TColumnPlate& Plate, TNestPartGroup& Base, const TPoint2D& T, bool FullColumn) {
  if (T.y < MinStep || Base.NestedParts().Empty()) return false;
  const std::int32_t m =
      std::max<std::int32_t>(2, static_cast<std::int32_t>(std::floor((FShapeBound.Height() + FRestPlace) / T.y)) + 1);
  std::unique_ptr<TNestPartGroup> sub;
  if (Base.NestedParts().Count() < m) {
    sub = Base.Clone();
  } else {
    TNestedParts first(false);
    for (std::int32_t i = 0; i < m; ++i) first.Add(Base.NestedParts()[i]);
    sub = std::make_unique<TNestPartGroup>(first, false);
  }
  const TNFP region = FShape->GetNestEngine().CalcPartPackAllNFP(*sub->GetGeometricInfo(), Pi, Plate.Plate(), ntFine,
                                                                 FWithOffset, true, false);
  // The highest point PT and the leftmost point PL over the region's paths.
  bool any = false;
  TPoint2D pt, pl;
  for (const TPath& path : region.Paths) {
    if (path.empty()) continue;
    std::int32_t index = -1;
    const TPoint2D top = TPathUtils::CreatePoint2D(TPathUtils::TopLeftPoint(path, index));
    const TPoint2D left = TPathUtils::CreatePoint2D(TPathUtils::LeftTopPoint(path, index));
    if (!any) {
      pt = top;
      pl = left;
      any = true;
      continue;
    }
    if (top.y >= pt.y + 0.01 || (std::fabs(top.y - pt.y) < 0.01 && top.x < pt.x - 1.0)) pt = top;
    if (left.x <= pl.x - 0.01 || (std::fabs(left.x - pl.x) < 0.01 && left.y > pl.y + 1.0)) pl = left;
  }
  if (!any) return false;
  const TRect2D sb = sub->BoundBox();
  const TRect2D bb = Base.BoundBox();
  const std::int32_t baseCount = Base.NestedParts().Count();
  TPoint2D p = pl;
  std::int32_t c = baseCount - 1;
  if (FullColumn && pl.y - sb.ymin > bb.ymax) {
    c = baseCount;
  } else if (FullColumn && pt.x - sb.xmax < bb.xmax && pt.y - sb.ymin > bb.ymax) {
    p = pt;
    c = baseCount;
  }
  const TNestedPart* first = sub->NestedParts()[0];
  TPoint2D a = p - first->Trans();
  const double radian = first->Radian() + Pi;
  const double hb = FShape->BoundBoxOfAngle(first->GetAngle() + 180.0).ymin;
  const double bottom = Plate.Plate().BoundBox().ymin;
  for (std::int32_t i = 1; i <= c; ++i) {
    if (a.y + hb < bottom - 0.01) return false;
    Plate.Add(std::make_unique<TNestedPart>(nullptr, FShape, a, radian));
    a -= T;
  }
  return true;
}

TPoint2D TSpecial90::GetXTrans(TNestPartGroup& Row, std::int32_t Count, double Dy) {
  const TNestedParts& parts = Row.NestedParts();
  if (parts.Empty() || Dy < MinStep) return TPoint2D();
  const std::int32_t total = parts.Count();
  // The sample reaches up to the top of the lowest turned part plus the spacing: a base part that
  // starts less than a spacing above it stands within reach of it in the next unit, so it belongs
  // to the sample (the columns repeat by Dy, so the sample stands for every pair higher up).
  const double reach = FWithOffset ? FGap : 0.0;
  const std::int32_t k = std::max<std::int32_t>(
      1, static_cast<std::int32_t>(
             std::ceil((parts.Last()->BoundBox().ymax + reach - parts[0]->BoundBox().ymin) / Dy)));
  TNestedParts sample(false);
  sample.Add(parts[0]);
  for (std::int32_t i = 1; i < k && i < Count && i < total; ++i) sample.Add(parts[i]);
  for (std::int32_t j = 0; j < k; ++j) {
    const std::int32_t index = total - 1 - j;
    if (index < Count || index < 1) break;
    sample.Add(parts[index]);
  }
  TNestPartGroup group(sample, false);
  return group.CalcArrayTrans(0.0, 1, FWithOffset);
}

bool TSpecial90::PlaceNext(TNestPartGroup& Base, TNestPartGroup& Row, TColumnPlate& Plate, const TPoint2D& Offset) {
  TNestedParts list(true);
  bool finished = true;
  if (FX > Row.BoundBox().xmax + Offset.x) {
    Row.GenerateNestedParts(nullptr, Offset, 0.0, list);
    finished = false;
  } else if (FX > Base.BoundBox().xmax + Offset.x) {
    Base.GenerateNestedParts(nullptr, Offset, 0.0, list);
  }
  while (!list.Empty()) Plate.Add(list.Extract(0));
  return finished;
}

// ---------------------------------------------------------------------------------------------
// Repetition with a no-fit-polygon fill

std::unique_ptr<TNestPartBlock> TSpecial90::MakeBlock(std::int32_t N, const TPoint2D& T) {
  if (N < 3 || T.y < MinStep) return nullptr;
  std::unique_ptr<TNestPartGroup> base;
  std::unique_ptr<TColumnPlate> plate = PrepareBasePlate(N, T, base, false);
  if (!FPlatePrepareOk) return nullptr;
  TNestPartGroup row(plate->Parts(), false);
  const TPoint2D x = GetXTrans(row, base->NestedParts().Count(), T.y);
  if (x.x <= 0.25 * plate->Parts().BoundBox().Width()) return nullptr;
  for (std::int32_t i = 1;; ++i)
    if (PlaceNext(*base, row, *plate, x * i)) break;
  std::unique_ptr<TNestedParts> list = plate->Release();
  TRegular90::AddByNfp(*list, FShape, TRect2D(0.0, 0.0, FX, FY), FWithOffset, FAng + Pi / 2.0, 220, true);
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(*list);
  return block;
}

std::unique_ptr<TNestPartBlock> TSpecial90::Sing_180NestVer() {
  FRestPlace = 0.0;
  if (!CheckAng() || FShapeBound.Width() > FX) return nullptr;
  const TPoint2D t = FShape->CalcArrayTrans(FAng, 2, FWithOffset);
  if (t.y < MinStep) return nullptr;
  const double h = FShapeBound.Height();
  const std::int32_t n = static_cast<std::int32_t>(std::floor((FY - h) / t.y)) + 1;
  FRestPlace = n > 0 ? FY - h - (n - 1) * t.y : FY;
  std::unique_ptr<TNestPartBlock> result = MakeBlock(n, t);
  const TAngleScope keep(FAng, FShapeBound);
  FAng += Pi;
  FShapeBound = FShape->BoundBoxOfAngle(FAng * RadToDeg);
  KeepMorePartsBlock(result, MakeBlock(n, t));
  return result;
}

std::unique_ptr<TNestPartBlock> TSpecial90::Sing_180NestHor() {
  const TFrameScope keep(FX, FY);
  std::swap(FX, FY);
  return Sing_180NestVer();
}

// ---------------------------------------------------------------------------------------------
// Repetition with a side strip

std::unique_ptr<TNestPartBlock> TSpecial90::Ori_180NestVer(bool TopStart) {
  if (!CheckAng() || FNestParam.CanCoedge) return nullptr;
  const TPoint2D t = FShape->CalcArrayTrans(FAng, 2, FWithOffset);
  if (t.y < MinStep) return nullptr;
  const double q = (FY - FShapeBound.Height()) / t.y;
  const std::int32_t n = static_cast<std::int32_t>(std::floor(q)) + 1;
  if (n < 2 || FShapeBound.Width() > FX) return nullptr;
  FRestPlace = (q - std::floor(q)) * t.y;
  std::unique_ptr<TNestPartGroup> base;
  std::unique_ptr<TColumnPlate> plate = PrepareBasePlate(n, t, base, true);
  TNestPartGroup row(plate->Parts(), false);
  const std::int32_t baseCount = base->NestedParts().Count();
  const TPoint2D x = GetXTrans(row, baseCount, t.y);
  bool stop = plate->Count() <= baseCount;
  const bool badPitch = x.x <= 0.25 * plate->Parts().BoundBox().Width();
  auto best = std::make_unique<TNestedParts>(true);
  for (std::int32_t i = 1;; ++i) {
    if (TopStart) {
      std::unique_ptr<TNestPartBlock> top;
      const TRect2D units = plate->Parts().BoundBox();
      if (!stop) {
        const TFrameScope keep(FX, FY);
        const double oldX = FX;
        FX = FY;
        FY = oldX - (units.xmax + FGap);
        top = Ori_180NestVer(false);
      }
      const std::int32_t k = top ? top->NestedParts().Count() : 0;
      if (best->Count() < plate->Count() + k) {
        best->Clear();
        CloneParts(plate->Parts(), *best);
        if (top) {
          const TRect2D b90 = top->BoundBoxOfAngle(static_cast<std::int32_t>(90));
          const TPoint2D shift = TPoint2D(units.xmax + FGap, units.ymin) - b90.MinPoint();
          for (const TNestedPart* part : top->NestedParts())
            best->Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans().Rotated(Pi / 2.0) + shift,
                                                    part->Radian() + Pi / 2.0));
          if (plate->Count() < k) best->Rotate(Pi);
        }
      }
    }
    if (stop || badPitch) break;
    stop = PlaceNext(*base, row, *plate, x * i);
    if (best->Count() > MaxBestParts) break;
  }
  if (!TopStart) best = plate->Release();
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(*best);
  return block;
}

std::unique_ptr<TNestPartBlock> TSpecial90::Ori_180NestHor(bool TopStart) {
  const TFrameScope keep(FX, FY);
  std::swap(FX, FY);
  return Ori_180NestVer(TopStart);
}

}  // namespace quorvan
