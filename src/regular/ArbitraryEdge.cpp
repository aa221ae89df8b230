// The edge pattern: on a plate whose one side is only a little larger than the part, one row of
// interlocked pairs (a copy on one edge, its half turn on the opposite edge) along the long side,
// the tilt searched in half degrees; then copies at no-fit-polygon positions, and when those add
// nothing, the trade of one of the last parts for two copies.
//
// Contract of the unit:
// - EdgeNest: a side is narrow when side / (FWide − FGap) > 1.05 and side / (FLen − FGap) < 1.45;
//   exactly one side may be narrow (else null). A narrow width is worked as the height: FX and
//   FY are exchanged for the pattern and restored on every way out; the block lies on the frame
//   of exchanged size. Tilts i·π/360 (i = 0 … 359) whose box height h has |FY / h − 1.3| ≤ 0.15
//   are tried; the turned copy's offset is the crossing of the pair's NFP with the line at
//   D.y ± (FY − h) nearest in x to D.x (D the offset that lays the two boxes corner on corner); a
//   tilt without crossing is skipped. More parts win, then a strictly higher score (rest × length
//   beyond the pair); null when no tilt gives a part. FGroupList and FBoundList are emptied first
//   and keep the pair group and its box for the frame. The block's members are moved so that
//   their box starts at (0, 0) (the top-ups may lay copies left of or below the origin).
// - TryAddOneMoreByNfp: lists of at most 3 parts are left alone. The list is sorted by
//   TXYComparer; the last, then the second-to-last part is replaced when copies at one of the
//   trade angles (TradeAngles of the hull's longest edge) placed at the left-top (for the last)
//   or left-bottom corner of the free region, turning by π/4 at most 8 times when the region
//   empties, give at least two new copies. The replaced part's common-edge group (the first that
//   holds it) must hold two parts ("Delete Coedged Err" otherwise) and is removed with it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "blocknest/SharedRecords.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/CornerPos.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"
#include "regular/FreeAngleFit.h"
#include "regular/PatternGuards.h"
#include "regular/RegularArbitrary.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

TPoint2D MinCorner(const TRect2D& Box) { return TPoint2D(Box.xmin, Box.ymin); }

// The direction angle of the longest edge of the hull (the first longest; 0 without an edge).
double LongestEdgeAngle(const TVPolyline2D& Hull) {
  TPoint2D longest(1.0, 0.0);
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < Hull.Count(); ++i) {
    const TPoint2D e = Hull[i + 1] - Hull[i];
    if (e.Length() > length) {
      length = e.Length();
      longest = e;
    }
  }
  return longest.DirectionAngle();
}

}  // namespace

std::unique_ptr<TNestPartBlock> TRegularArbitrary::EdgeNest(TNestPlate* /*Plate*/, TNestPartShape* Shape,
                                                            double /*Gap*/, TGroupCluster* /*Groups*/) {
  const auto narrow = [this](double Side) {
    return Side / (FWide - FGap) > 1.05 && Side / (FLen - FGap) < 1.45;
  };
  const bool narrowY = narrow(FY), narrowX = narrow(FX);
  if (narrowX == narrowY) return nullptr;
  std::optional<TSwapGuard> swap;
  if (narrowX) swap.emplace(FX, FY);

  TNestGeometricPack* shapePack = FShape->GetGeometricInfo();
  TNestGeometricPack* argPack = Shape->GetGeometricInfo();
  if (shapePack == nullptr || argPack == nullptr) return nullptr;
  TNestEngine& engine = shapePack->NestEngine();
  std::int32_t bestCount = 0;
  double bestScore = 0.0, bestTheta = 0.0;
  TPoint2D bestQ;
  for (int i = 0; i < 360; ++i) {
    const double theta = i * Pi / 360.0;
    const TRect2D B = FShape->BoundBoxOfAngle(theta * RadToDeg);
    const double h = B.Height();
    if (!(h > 0.0) || std::fabs(FY / h - 1.3) > 0.15) continue;
    const TNFP nfp = engine.CalcPartPacksNFP(*shapePack, theta + Pi, *shapePack, theta, ntFine, FWithOffset);
    if (nfp.Paths.empty()) continue;
    const TRect2D B180 = FShape->BoundBoxOfAngle(theta * RadToDeg + 180.0);
    const TPoint2D D = MinCorner(B) - MinCorner(B180);
    bool found = false;
    TPoint2D Q;
    for (const double y : {D.y + (FY - h), D.y - (FY - h)}) {
      const auto iy = static_cast<std::int64_t>(std::nearbyint(y * IntScale));
      for (const std::int64_t ix : TPathUtils::CalcXByY(nfp.Paths.front(), iy)) {
        const TPoint2D p(static_cast<double>(ix) * IntScaleInv, static_cast<double>(iy) * IntScaleInv);
        if (!found || std::fabs(p.x - D.x) < std::fabs(Q.x - D.x)) Q = p;
        found = true;
      }
    }
    if (!found) continue;
    std::unique_ptr<TNestGeometricPack> P = argPack->Clone();
    P->Rotate(theta);
    std::unique_ptr<TNestGeometricPack> P2 = P->Clone();
    P2->Rotate(Pi);
    P2->Translate(Q);
    P2->AddRange(*P);
    const TPoint2D T = engine.CalcArrayTrans(*P2, 0.0, 1, false, ntFine, FWithOffset);
    const double W2 = P2->BoundBox(0.0).Width();
    double frac = 0.0;
    const std::int32_t n = CalcPlaceNum(P2.get(), T.x, W2, 0.0, true, frac);
    const double score = frac * (T.x + B.Width() - W2);
    if (n > bestCount || (n == bestCount && score > bestScore)) {
      bestCount = n;
      bestScore = score;
      bestTheta = theta;
      bestQ = Q;
    }
  }
  if (bestCount <= 0) return nullptr;

  ClearGroupList();
  FBoundList->clear();
  TNestPartGroup* pair = FGroupList->Add(
      std::make_unique<TNestPartGroup>(FShape, FShape, bestTheta, bestTheta + Pi, TPoint2D(), bestQ, false));
  const TRect2D box = pair->BoundBox();
  FBoundList->push_back(box);
  const TUnitList units = {{-MinCorner(box), pair->CalcArrayTrans(0.0, 1, FWithOffset), TPoint2D(0.0, 999.0)}};
  TNestedParts parts(true);
  AddBlock(0, 1, 0.0, units, parts, false);
  const std::int32_t rowCount = parts.Count();

  const TRect2D rect(0.0, 0.0, FX, FY - 0.0003);
  const std::int32_t before = parts.Count();
  AddByNfp(parts, FShape, rect, FWithOffset, 0.0, -220, true);
  if (parts.Count() == before) AddByNfp(parts, FShape, rect, FWithOffset, 0.0, 220, true);
  if (FShape->Mirror() != nullptr && parts.Count() < FNfpNumLimit / 2.0)
    AddByNfp(parts, FShape->Mirror(), rect, FWithOffset, 0.0, 220, true);
  if (parts.Count() == rowCount) TryAddOneMoreByNfp(parts, Shape);

  std::unique_ptr<TNestPartBlock> block = NewBlock();
  block->NestedParts().AddRange(parts);
  CombineCoedge(*block);
  MoveMembersToOrigin(block.get());
  return block;
}

void TRegularArbitrary::TryAddOneMoreByNfp(TNestedParts& Parts, TNestPartShape* Shape) {
  if (Parts.Count() <= 3) return;
  SortNestedParts(Parts, TXYComparer());
  const std::vector<double> angles = TradeAngles(LongestEdgeAngle(Shape->GetConvexHull()));
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return;
  TNestEngine& engine = pack->NestEngine();
  const std::int32_t last = Parts.Count() - 1;
  for (const std::int32_t idx : {last, last - 1}) {
    TNestedParts trial(false);
    for (std::int32_t i = 0; i < Parts.Count(); ++i)
      if (i != idx) trial.Add(Parts[i]);
    const bool top = idx == last;
    for (const double start : angles) {
      TNestedParts added(true);
      {
        TRect2D rect(0.0, 0.0, FX + 0.0005, FY + 0.0005);
        const TRect2D parts = trial.BoundBox();
        rect = rect.Offset(MinCorner(parts));
        TScratchPlate plate(Shape->NestDocument(), rect);
        plate.Place(trial);
        double angle = start;
        const auto region = [&] {
          return engine.CalcPartPackAllNFP(*pack, angle, plate.Plate(), ntFine, FWithOffset, true, false).Paths;
        };
        TPaths free = region();
        std::int32_t turns = 0;
        // Each copy shrinks the region; the bound only guards against a region that does not.
        const std::int32_t most = 100000;
        while (!free.empty() && turns < 8 && added.Count() < most) {
          while (!free.empty() && turns < 8 && added.Count() < most) {
            const TIntPoint p = top ? CornerPos::LeftTopPos(free) : CornerPos::LeftBottomPos(free);
            TNestedPart* copy = added.Add(
                std::make_unique<TNestedPart>(nullptr, Shape, TPathUtils::CreatePoint2D(p), angle));
            plate.Add(copy);
            free = region();
          }
          while (free.empty() && turns < 8) {
            angle += Pi / 4.0;
            ++turns;
            free = region();
          }
        }
      }
      if (trial.Count() + added.Count() < Parts.Count() + 1) continue;
      // The trade pays: the replaced part leaves with its common-edge group.
      TNestedPart* replaced = Parts[idx];
      for (std::size_t g = 0; g < FCoedgeList->size(); ++g) {
        const auto& group = (*FCoedgeList)[g];
        if (std::find(group->begin(), group->end(), replaced) == group->end()) continue;
        if (group->size() != 2) throw ENestError("Delete Coedged Err");
        FCoedgeList->erase(FCoedgeList->begin() + static_cast<std::ptrdiff_t>(g));
        break;
      }
      Parts.Delete(idx);
      // A list that does not own its parts gets the copies as the caller's, like its others.
      if (!Parts.OwnsObjects()) added.SetOwnsObjects(false);
      Parts.AddRange(added);
      return;
    }
  }
}

}  // namespace quorvan
