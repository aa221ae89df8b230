/*
 * Works out where rectangles and part arrays can go on a plate, and ranks rectangles and builds
 * plates for that purpose. Both CalcBoundBoxNFP forms use plain rectangle arithmetic while the
 * plate is an empty rectangle and otherwise query the engine through a temporary rectangle part.
 * XFirstNest lays an array out from the feasible region of a shape, and its second form measures
 * the height left over. MayNestIn and OneColumnNest are cheap estimates from box sizes that never
 * ask the engine for a region.
 */
#include "jobmodel/plates/PlateRoutines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double QuarterTurn = 1.5707963267948966;

TNestEngine& EngineOf(TNestPlate& Plate) {
  TNestDocument* doc = Plate.NestDocument();
  if (doc == nullptr || doc->FNestEngine == nullptr) throw ENestError("Error in FUNC[CalcBoundBoxNFP]: no engine");
  return *doc->FNestEngine;
}

// The feasible region of a temporary rectangle part at the origin, turned by Radian, on the plate.
TPaths TempRectFeasible(TNestPlate& Plate, const TRect2D& Rect, double Radian, TNFPType Type, bool WithOffset) {
  TNestEngine& engine = EngineOf(Plate);
  // The part lives on the stack and the pack refers to it, so it must be declared first: locals
  // are destroyed in reverse order, and the pack is gone before the part.
  TNeNestPart part(Rect);
  TNestGeometricPack pack(engine);
  pack.Add(NoRefShared<IENestPart>(&part), TPoint2D(), 0.0);
  return engine.CalcPartPackAllNFP(pack, Radian, Plate, Type, WithOffset, true, false).Paths;
}

bool LeftPointAt(const TPath& Path, double ScaledY, const TPoint2D& Vec, TPoint2D& Pt) {
  const auto y = static_cast<TCInt>(std::nearbyint(ScaledY));
  // ScaledY is already in integer units but Vec is not, so only the band is multiplied here. A Vec
  // of length 5 gives 4.25 plate units, and the 0.5 keeps the band open for a zero Vec.
  const auto band = static_cast<TCInt>(std::nearbyint((Vec.Length() * 0.75 + 0.5) * IntScale));
  std::int32_t index = -1;
  const TIntPoint p = LeftTopPoint(Path, y, band, index);
  if (index < 0) return false;
  Pt = TPathUtils::CreatePoint2D(p);
  return true;
}

}  // namespace

std::int32_t CompareRectArea(const TRect2D& A, const TRect2D& B) {
  const double a = std::fabs(A.Width() * A.Height()), b = std::fabs(B.Width() * B.Height());
  if (std::fabs(a - b) < 0.001) return 0;
  return a < b ? 1 : -1;
}

std::int32_t CompareRectSpace(const TNestSpace& A, const TNestSpace& B) { return CompareRectArea(A.Rect, B.Rect); }

std::int32_t FindRectAreaMax(const TNestRectList& Rects) {
  std::int32_t best = -1;
  double bestValue = 0.0;
  for (std::size_t i = 0; i < Rects.size(); ++i) {
    const double v = Rects[i].Area() * Rects[i].Amount;
    // The strict comparison keeps the first of equal entries and leaves -1 when no entry has a
    // positive total.
    if (v > bestValue) {
      bestValue = v;
      best = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

void AddAlterablePlates(TNestPlates& Plates, std::vector<std::unique_ptr<TNestPlate>>& Owned,
                        TNestDocument* NestDocument, const std::shared_ptr<INestSpace>& Plate, bool AdditionalMirror,
                        double AdditionalRadian) {
  std::vector<std::unique_ptr<TNestPlate>> made =
      TNestPlate::CreateAlterablePlates(NestDocument, Plate, AdditionalMirror, AdditionalRadian);
  // With the room reserved, push_back cannot throw after Plates has taken the raw pointer, so the
  // list is not left with a plate that was freed.
  Owned.reserve(Owned.size() + made.size());
  for (auto& plate : made) {
    Plates.Add(plate.get());
    Owned.push_back(std::move(plate));
  }
}

std::unique_ptr<TNestPlate> CreatePlateForRatio(TNestPlate& Plate, double Ratio) {
  // Written as a negation so that a not-a-number ratio is rejected too.
  if (!(Ratio >= 1e-6)) return nullptr;
  TRect2D box = Plate.BoundBox();
  box.xmax = box.xmin + box.Width() * Ratio;
  // The box is that of the available space, so the margins are already off and the gap is 0. Ratio
  // scales the width only: 200 × 100 at 0.25 becomes 50 × 100.
  return std::make_unique<TNestPlate>(Plate.NestDocument(), box, 0.0, false, 0.0, nullptr);
}

TPaths CalcBoundBoxNFP(TNestPartShape& Shape, TNestPlate& Plate, double Shrink, bool Turn90) {
  TRect2D r = Shape.BoundBox();
  if (Shrink > 1e-12 && Shrink <= 0.015) r = r.InflatedRect(-Shrink);
  const double angle = Turn90 ? QuarterTurn : 0.0;
  if (Plate.IsRect() && Plate.IsEmpty()) {
    // Only this branch turns the box itself, because CalcRectInnerNfp takes no angle; the engine
    // call below gets the angle, and a box turned beforehand would be turned twice.
    if (Turn90) r = Rect2DRotateAABB(r, QuarterTurn);
    return TPartNFP::CalcRectInnerNfp(Plate.BoundBox(), r);
  }
  return TempRectFeasible(Plate, r, angle, ntCoarse, true);
}

TPaths CalcBoundBoxNFP(const TRect2D& Rect, TNestPlate& Plate, bool InnerOnly) {
  if (InnerOnly || (Plate.IsRect() && Plate.IsEmpty())) return TPartNFP::CalcRectInnerNfp(Plate.BoundBox(), Rect);
  return TempRectFeasible(Plate, Rect, 0.0, ntFine, false);
}

TVPoint2DList XFirstNest(TNestPartShape& Shape, TNestPlate& Plate, double Angle, double Gap) {
  TVPoint2DList result;
  if (!Plate.IsRect()) return result;
  TNestGeometricPack* pack = Shape.GetGeometricInfo();
  if (pack == nullptr) return result;
  const double r = Angle * std::numbers::pi / 180.0;
  const TPaths region = Shape.GetNestEngine().CalcPartPackPlateNFP(*pack, r, Plate, true, false).Paths;
  if (region.empty() || region.front().empty()) return result;
  const TPoint2D start = TPathUtils::CreatePoint2D(TPathUtils::LeftTopPoint(region.front()));
  // Gap only switches a flag here; its size does not enter the array.
  const TArrayInfo info = Shape.CalcArrayInfo(r, true, false, Gap > 1e-6);
  result = ArrayNest(region, start, true, info.ArrayTrans1, info.ArrayTrans2, INT_MAX);
  return result;
}

std::int32_t XFirstNest(TNestPartShape& Shape, TNestPlate& Plate, double Angle, double Gap, double& RestHeight) {
  const TVPoint2DList transes = XFirstNest(Shape, Plate, Angle, Gap);
  // RestHeight stays untouched when nothing fits, so a caller must check for a count of 0 before
  // using it.
  if (!transes.empty()) {
    const TRect2D box = Shape.BoundBoxOfAngle(Angle);
    TRect2D all = TRect2D::Invalid();
    for (const TPoint2D& t : transes) all.Extend(box.Offset(t));
    RestHeight = Plate.BoundBox().Height() - all.Height();
  }
  return static_cast<std::int32_t>(transes.size());
}

bool MayNestIn(const TRect2D& Rect, const TRect2D& Occupied, const TRect2D& Container) {
  const double L = std::max(Rect.Width(), Rect.Height()), S = std::min(Rect.Width(), Rect.Height());
  const double restH = Container.Height() - Occupied.Height();
  // Tests the full-width strip left by the occupied height: the short side must be under its
  // height and the long side under its diagonal. True is no proof of a fit: 101 × 10 passes for a
  // 100 × 20 strip, whose diagonal is about 102.
  if (restH > S && std::hypot(restH, Container.Width()) > L) return true;
  const double restW = Container.Width() - Occupied.Width();
  return restW > S && std::hypot(restW, Container.Height()) > L;
}

std::int32_t OneColumnNest(const TRect2D& Rect, TNestPartShape& Shape, bool UseWidth) {
  const TRect2D box = Shape.BoundBox();
  if (Rect2DHolds(Rect, box, 1e-6) != 3) return 0;
  const double length = Shape.Length();
  if (!(length > 0.0) || !std::isfinite(length) || !(Rect.Width() / length > 2.0)) return 0;
  const double h = UseWidth ? Shape.GetWidth() : box.Height();
  // Every part is counted with its gap, the last one included: height 100 with h = 18 and gap 2
  // gives 5.
  const double pitch = h + Shape.GetGapDist();
  if (!(pitch > 0.0) || !std::isfinite(pitch)) return 0;
  const double n = std::floor(Rect.Height() / pitch);
  if (!(n >= 0.0)) return 0;
  // Converting a double beyond the int32 range is undefined, hence the cap.
  return n >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<std::int32_t>(n);
}

bool PlateMidLeftPoint(const TPath& Path, const TRect2D& Rect, const TPoint2D& Vec, TPoint2D& Pt) {
  return LeftPointAt(Path, (Rect.ymax + Rect.ymin) * IntScale / 2.0, Vec, Pt);
}

bool PlateQuarterLeftPoint(const TPath& Path, const TRect2D& Rect, const TPoint2D& Vec, TPoint2D& Pt) {
  return LeftPointAt(Path, (3.0 * Rect.ymax + Rect.ymin) * IntScale / 4.0, Vec, Pt);
}

}  // namespace quorvan
