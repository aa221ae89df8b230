// The L pattern of the quarter-turn nester: interlocked row pairs stacked in a column with the
// rest of the plate filled along the array vector (the multi-L layouts), against the rectangle
// try over the cluster's regular groups.
//
// Contract of the unit:
// - L_Nest answers null for a shape of more than 600 outline points, without a cluster, for a
//   shape that fills its hull box less than 0.97 × its MABB ratio and for an array vector at
//   angle 0 that is long against the shape's MABB. Otherwise the diagonal fills and the multi-L
//   layouts (upright plate, then the exchanged plate) compete by the keep-more rule; the
//   rectangle try (its ENestError swallowed) wins only with strictly more parts. Null when no
//   candidate holds a part.
// - The diagonal fills (top-left, then top-right corner; TopCorner.cpp) compete first, on the
//   FX × FY frame made landscape, so that on equal counts they stay before the multi-L layouts.
// - MultiLGroupVer answers null at StrategyLevel 0, for a MABB ratio above 0.3, a refusing L
//   angle, a box narrower than half the plate or higher than half of it, and an array vector
//   along an axis or slanted more than 3 : 1. A layout whose pair does not fit the plate, or
//   whose column step does not rise (y ≤ 1e-6, it would stack every pair on the first), gives
//   no list. MultiLGroupHor runs it on the exchanged plate sizes; the exchange is undone on
//   every path.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/CornerPos.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "regular/PatternGuards.h"
#include "regular/Regular90.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

}  // namespace

std::unique_ptr<TNestPartBlock> TRegular90::L_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/, double /*Gap*/,
                                                   TGroupCluster* Groups) {
  if (FShapeCnt > 600 || Groups == nullptr) return nullptr;
  if (FShape->GetFillRatio() < 0.97 * FShape->MabbRatio()) return nullptr;
  if (FMinTrans > 1.4 / (1.0 / FWide + 1.0 / FLen) || FMinTrans > 0.99 * FWide) return nullptr;

  // The diagonal fills work on the plate made landscape; the finishing step turns the block.
  const TRect2D frame(0.0, 0.0, FX, FY);
  std::unique_ptr<TNestedParts> best;
  for (const bool left : {true, false}) {
    auto diagonal = std::make_unique<TNestedParts>(true);
    AddByDiag_L(*diagonal, FShape, frame, left);
    KeepMorePartsList(best, diagonal);
  }
  std::unique_ptr<TNestedParts> ver = MultiLGroupVer();
  KeepMorePartsList(best, ver);
  std::unique_ptr<TNestedParts> hor = MultiLGroupHor();
  KeepMorePartsList(best, hor);

  std::unique_ptr<TNestPartBlock> rect;
  if (!TBlockNester::IsTerminated()) {
    try {
      rect = TryRectBlock(&Groups->RegularGroups());
    } catch (const ENestError&) {
      rect.reset();
    }
  }
  const std::int32_t bestCount = best ? best->Count() : 0;
  if (rect && rect->NestedParts().Count() > bestCount) return rect;
  if (!best || best->Empty()) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(*best);
  return block;
}

void TRegular90::AddByDiag_L(TNestedParts& Parts, TNestPartShape* Shape, const TRect2D& Rect, bool Left) {
  TRect2D r = Rect;
  if (r.Height() > r.Width()) r = TRect2D(r.ymin, r.xmin, r.ymax, r.xmax);
  if (!Parts.Empty()) {
    const TPoint2D corner = Parts.BoundBox().MinPoint();
    r = r.Offset(r.MinPoint() * -1.0);
    double angle = std::atan2(corner.y, corner.x);
    if (angle < 0.0) angle += 2.0 * Pi;
    if (angle > HalfPi) r = r.Offset(corner);
  }
  TScratchPlate scratch(Shape->NestDocument(), r);
  scratch.Place(Parts);
  if (Left)
    AddTopLeft(Parts, scratch, Shape, 0.0);
  else
    AddTopRight(Parts, scratch, Shape, 0.0);
}

std::unique_ptr<TNestedParts> TRegular90::MultiLGroupHor() {
  TSwapGuard swap(FX, FY);
  return MultiLGroupVer();
}

std::unique_ptr<TNestPartGroup> TRegular90::LGroupStep(std::int32_t K, double A, const TPoint2D& T) {
  TNestedParts row(true);
  for (std::int32_t i = 0; i < K; ++i) FShape->GenerateNestedParts(nullptr, T * static_cast<double>(i), A, row);
  auto rowGroup = std::make_unique<TNestPartGroup>(FShape->NestDocument(), FGap);
  for (const TNestedPart* part : row) rowGroup->AddMember(part->Part(), part->Trans(), part->Radian());
  rowGroup->GetPolygons();
  TVPoint2DList corners;
  const TPoint2D d = TPartGrouper::MinMabbGroup(rowGroup.get(), TPath(), corners);
  std::unique_ptr<TNestPartGroup> pair =
      TPartGrouper::GeneratePartGroup(rowGroup.get(), rowGroup.get(), 0.0, Pi, TPoint2D(0.0, 0.0), d, false);
  const TRect2D box = pair->BoundBox();
  if (!box.IsFinite() || TMathUtils::CompareValue(box.Width(), FX, 1e-6) > 0 ||
      TMathUtils::CompareValue(box.Height(), FY, 1e-6) > 0)
    return nullptr;
  return pair;
}

bool TRegular90::LColumnAndRest(TNestPartGroup& Pair, double A, const TPoint2D& T, bool Upright, TNestedParts& L) {
  const TRect2D box = Pair.BoundBox();
  const TPoint2D offset = Upright ? TPoint2D(-box.xmin, -box.ymin) : TPoint2D(FX - box.xmax, -box.ymin);
  const auto rows = static_cast<std::int32_t>(std::floor(FY / box.Height() + 1e-13));
  const TPoint2D s = Pair.CalcArrayTrans(0.0, 2, FWithOffset);
  if (!(s.y > 1e-6)) return false;
  for (std::int32_t i = 0; i < rows; ++i) Pair.GenerateNestedParts(nullptr, offset + s * static_cast<double>(i), 0.0, L);

  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  if (pack == nullptr) return true;
  TNestEngine& engine = FShape->GetNestEngine();
  TScratchPlate scratch(FShape->NestDocument(), TRect2D(0.0, 0.0, FX, FY));
  scratch.Place(L);
  for (const double angle : {A, A + Pi}) {
    const TNFP nfp = engine.CalcPartPackAllNFP(*pack, angle, scratch.Plate(), ntFine, FWithOffset, true, false);
    // An empty region adds nothing; the first one also ends the rest fill.
    if (nfp.Paths.empty()) break;
    const TPoint2D start = TPathUtils::CreatePoint2D(Upright ? CornerPos::BottomLeftPos(nfp.Paths)
                                                             : CornerPos::BottomRightPos(nfp.Paths));
    for (const TPoint2D& at : ArrayNest(nfp.Paths, start, false, T, TPoint2D(0.0, 0.0), 999)) {
      FShape->GenerateNestedParts(nullptr, at, angle, L);
      scratch.Add(L.Last());
    }
  }
  return true;
}

std::unique_ptr<TNestedParts> TRegular90::MultiLGroupVer() {
  if (FNestParam.StrategyLevel == 0 || FShape->MabbRatio() > 0.3) return nullptr;
  bool upright = true;
  double a = 0.0;
  if (!CalcRadian_L(a)) return nullptr;
  TRect2D B = FShape->BoundBoxOfAngle(a * RadToDeg);
  if (B.Height() > B.Width()) {
    upright = false;
    a += HalfPi;
    B = FShape->BoundBoxOfAngle(a * RadToDeg);
  }
  if (B.Width() < 0.5 * FX || B.Height() > 0.5 * FY) return nullptr;
  TPoint2D t = FMinTransVec.Rotated(a);
  if (t.y < 0.0) t = t * -1.0;
  if (t.x == 0.0 || t.y == 0.0) return nullptr;
  if (std::max(std::fabs(t.x), t.y) > 3.0 * std::min(std::fabs(t.x), t.y)) return nullptr;

  auto layout = [&](double count) -> std::unique_ptr<TNestedParts> {
    if (!(count > 0.0 && count < 30.0)) return nullptr;
    std::unique_ptr<TNestPartGroup> pair = LGroupStep(static_cast<std::int32_t>(count), a, t);
    if (!pair) return nullptr;
    auto list = std::make_unique<TNestedParts>(true);
    if (!LColumnAndRest(*pair, a, t, upright, *list)) return nullptr;
    return list;
  };
  const double n = std::floor(B.Height() / t.y) - 1.0;
  std::unique_ptr<TNestedParts> first = layout(n);
  const double m = std::trunc(std::floor((FX - B.Width()) / t.x + 1.0) / 2.0);
  std::unique_ptr<TNestedParts> second = layout(m);
  std::unique_ptr<TNestedParts> kept;
  KeepMorePartsList(kept, first);
  KeepMorePartsList(kept, second);
  return kept;
}

}  // namespace quorvan
