// The checks after the final array of a single start (an avoided placement, the alternative
// start, the other of two NFP pieces), AnotherNfpMaybeOK and the fine move.
#include <cmath>
#include <memory>

#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/GeometryAlgo.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultManager.h"

namespace quorvan {

namespace {

// Reconsiders a finished list of positions and either replaces it with another array or shifts it
// slightly. ChecksAfterFinalArray picks at most one of three retries, each of which sets
// FArrayStart and calls ArrayNest again. TryAlterStart and TryAnotherNfp keep the old list unless
// the new one passes their tests, but FArrayStart stays on the tried point either way. FineMove
// works on the final list and moves all copies together, by 0.01 at most.
TPoint2D P2D(const TIntPoint& p) { return TPathUtils::CreatePoint2D(p); }

}  // namespace

void TScatterStrategy::ChecksAfterFinalArray(TScatterCall& Call, TVPoint2DList& Result) {
  TNestPartShape* shape = Call.Shape;
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* tree = add != nullptr ? add->FResultManager.get() : nullptr;
  auto* part = dynamic_cast<TNestPart*>(shape);
  // A placement that the result manager lists as avoided is rebuilt from the top-left point and
  // replaced without comparing sizes.
  if (FAutoNestCount >= 4 && FCurrNfps->size() == 1 && part != nullptr && part->RotLimit() == 0 && tree != nullptr &&
      !(add->FPartGroupDict != nullptr && add->FPartGroupDict->HasGroup(shape)) &&
      tree->IsPlaceAvoidNode(shape, FCurrPlate, Result, Call.Angle) >= 0) {
    std::int32_t vi = -1;
    const TPoint2D c = P2D(TPathUtils::TopLeftPoint(OuterPath(0), vi, 100));
    // The new start must be more than 5 away and differ more in height than sideways: an offset of
    // (3, 6) is used, (6, 3) is not. In both cases the other checks are skipped.
    if ((c - FArrayStart).Length() > 5.0 && std::fabs(c.y - FArrayStart.y) > std::fabs(c.x - FArrayStart.x)) {
      FArrayStart = c;
      Result = ArrayNest((*FCurrNfps)[static_cast<std::size_t>(Call.Index)], Call.Info, shape, Call.Remain,
                         Call.Corner, FArrayMode, true);
    }
    return;
  }
  if (Call.Index == 0 && Result.size() == 1 && !IsUnset(_AlterStart.x)) {
    TryAlterStart(Call, 0, Result);
    return;
  }
  TNestedPart* decided = DecidedPart();
  // The other piece is tried only for a lone copy that stands half a turn from the last decided
  // copy of the same shape.
  if (Result.size() == 1 && FCurrNfps->size() == 2 && decided != nullptr && decided->Part() == shape &&
      FArrayMode == 0 && Is180Angle(Call.Angle - decided->GetAngle(), 1e-4)) {
    TryAnotherNfp(Call, Call.Index, Result);
  }
}

void TScatterStrategy::TryAlterStart(TScatterCall& Call, std::int32_t I, TVPoint2DList& Result) {
  if (IsUnset(_AlterStart.x)) return;
  FArrayStart = _AlterStart;
  TVPoint2DList list =
      ArrayNest((*FCurrNfps)[static_cast<std::size_t>(I)], Call.Info, Call.Shape, Call.Remain, Call.Corner, FArrayMode, true);
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* tree = add != nullptr ? add->FResultManager.get() : nullptr;
  // The alternative wins with at least five copies, no avoided placement and no fewer than the
  // column cap. The cap is raised to 0 before the cast, because a negative value would become a
  // huge unsigned number and refuse every list.
  if (list.size() > 4 && (tree == nullptr || tree->IsPlaceAvoidNode(Call.Shape, FCurrPlate, list, Call.Angle) < 0) &&
      static_cast<std::size_t>(std::max(ColumnCap(Call.Shape), 0)) <= list.size()) {
    Result = std::move(list);
  }
}

void TScatterStrategy::TryAnotherNfp(TScatterCall& Call, std::int32_t I, TVPoint2DList& Result) {
  if (!FCurrPlate->IsRect() || Result.empty()) return;
  TNestPartShape* shape = Call.Shape;
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  const TPoint2D p0 = Result.front();
  const double line = FLastLineRight;
  // How far the first copy reaches to the right of FLastLineRight.
  const double overhang = FAnglePartBnd.xmax + p0.x - line;
  // Up to a count of 7 any proportion passes, from 8 to 17 only shapes more than six times as wide
  // as high, and above 17 none.
  if (FAutoNestCount > 7 && (FAutoNestCount > 17 || w / h <= 6.0)) return;
  // Worth trying only if the copy straddles the line, sticks out noticeably and more than two
  // widths are free beyond it. With w = 100 and h = 20 the overhang must exceed 30, and the next
  // test asks for more than 62 unless the shape feature is 4.
  if (!(2.0 * w < FCurrPlateBnd.xmax - line && FAnglePartBnd.xmin + p0.x < line && overhang > std::max(0.3 * w, h)))
    return;
  if (overhang <= 0.62 * w && shape->GetShapeFeature() != 4) return;
  const std::int32_t j = AnotherNfpMaybeOK(shape, *FCurrNfps, I);
  if (j < 0) return;
  std::int32_t vi = -1;
  FArrayStart = P2D(TPathUtils::TopLeftPoint(OuterPath(j), vi));
  TVPoint2DList list =
      ArrayNest((*FCurrNfps)[static_cast<std::size_t>(j)], Call.Info, shape, Call.Remain, Call.Corner, FArrayMode, true);
  if (list.size() <= 4) return;
  const std::int32_t cap = ColumnCap(shape);
  const auto size = static_cast<std::int32_t>(list.size());
  if (size < cap) {
    // A list below the cap is still accepted if it places the whole amount, reaches a third of the
    // cap and the shape is very long. With a cap of 12 and an amount of 5, five copies are enough,
    // since 12 / 3 = 4.
    if (size != shape->GetAmount() || size < cap / 3 || !(w / h > 10.0)) return;
    TAddStrategy* add = FAddStrategy.load();
    TResultTree* node = CurrentNode();
    // The option is built from the present Result, so this must come before the list is
    // overwritten below.
    auto option = std::make_unique<TNestedOption>(shape, FCurrPlate, node, &Result, Call.Angle, 1, 2, FSchemeCoedge);
    if (add != nullptr && FGoodNodes != nullptr) FGoodNodes->Add(std::move(option), true);
  }
  Result = std::move(list);
}

// Returns the index of the other piece, or -1. The current piece must be at most a twelfth of the
// hull and the other one many times larger; for an index above 1 the other is piece 0.
std::int32_t TScatterStrategy::AnotherNfpMaybeOK(TNestPartShape* Shape, const TPathsList& Pieces, std::int32_t I) {
  if (I < 0 || Pieces.size() < static_cast<std::size_t>(std::max(2, I + 1))) return -1;
  const double hull = Shape->GetHullArea();
  const double a1 = TPathUtils::Area(Pieces[static_cast<std::size_t>(I)], 1) / 1e10;
  if (!(a1 <= hull / 12.0)) return -1;
  const std::int32_t o = I == 0 ? 1 : 0;
  const double a2 = TPathUtils::Area(Pieces[static_cast<std::size_t>(o)], 1) / 1e10;
  const double width = Shape->GetWidth();
  // A plate height of 1000 and a shape width of 20 give a factor of 55, so a current piece of area
  // 2 needs a partner of more than 110.
  if (!(std::max(50.0, 1.1 * FCurrPlateHeight / width) * a1 < a2)) return -1;
  const double room =
      std::max(a2, (FCurrPlateBnd.xmax - FLastLineRight - Shape->GetGapDist()) * FCurrPlateBnd.Height());
  // The room, either the other piece or the free strip right of the last line, must exceed at
  // least ten hull areas, or as many as widths fit in the plate height.
  return hull * std::max(10.0, FCurrPlateHeight / width) < room ? o : -1;
}

// Makes at most one shift per call. It does nothing at the root of the result tree or for an empty
// list.
void TScatterStrategy::FineMove(TNestPartShape* Shape, TVPoint2DList& Transes, double Angle,
                                const TArrayInfo& ArrayInfo) {
  TAddStrategy* add = FAddStrategy.load();
  TResultManager* tree = add != nullptr ? add->FResultManager.get() : nullptr;
  if (tree == nullptr || tree->FCurrNode == tree->FRoot || Transes.empty()) return;
  const TPoint2D t1 = ArrayInfo.ArrayTrans1;
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  auto moveAll = [&](const TPoint2D& v) {
    for (TPoint2D& t : Transes) t = t + v;
  };

  // A column just under the top edge.
  if (FSelectionHeuristics == 8 && Transes.size() > 2 && t1.Length() > 0.001 && t1.CrossMul(TPoint2D(0.0, 1.0)) < 1e-6) {
    int low = -1, high = -1;
    TPolygonBasicAlgo::ExtremePoints(Transes, TPoint2D(0.0, 1.0), low, high);
    const TPoint2D top = Transes[static_cast<std::size_t>(high)];
    const TPoint2D bottom = Transes[static_cast<std::size_t>(low)];
    const double gap = FCurrPlateBnd.ymax - (FAnglePartBnd.ymax + top.y);
    const double plateH = FCurrPlateBnd.Height();
    // The gap at the top must be visible but less than a part height, and the column must span
    // most of the plate. With a vector length of 40, h = 50 and a plate of 1000, the gap has to
    // lie between 2 and 45 and the span above 900.
    if (gap <= std::min(0.05 * t1.Length(), 10.0) || gap >= 0.9 * h ||
        top.y - bottom.y <= std::max(0.65 * plateH, plateH - 2.0 * h)) {
      return;
    }
    moveAll(TPoint2D(0.0, -0.01));
    return;
  }

  // A single copy turned against its twin just above.
  auto* part = dynamic_cast<TNestPart*>(Shape);
  TNestedPart* decided = DecidedPart();
  if (part != nullptr && Transes.size() == 1 && decided != nullptr && decided->Part() == Shape) {
    // Rounding to whole degrees makes the exact comparison with 90.0 valid: a turn of 89.7 counts
    // as 90.
    const double turn = std::nearbyint(std::fabs(RadianToLocalDeg(decided->Radian()) - GetNestAngle(Angle, Shape)));
    if (turn == 90.0) {
      if (Shape->GetAmount() <= 0 || !(Shape->GetFillRatio() > 0.9) || Shape->GetShapeFeature() != 2) return;
      const TRect2D r = FAnglePartBnd.Offset(Transes.front());
      if (std::fabs(FCurrPlateBnd.ymax - r.ymax) < w) return;
      const double gap = Shape->GetGapDist();
      // The probe reaches 0.001 beyond the part gap, so a neighbour standing exactly at that
      // distance is still met. It covers the upper left of the copy, and only a single hit of the
      // same shape triggers the shift.
      const double top = r.ymax + gap + 0.001;
      const double left = r.xmin - gap;
      const TRect2D probe(left, top - h / 2.0, left + 0.5 * Shape->GetWidth(), top);
      TNestDocument* doc = FNestDoc;
      if (doc == nullptr || doc->FNestEngine == nullptr) return;
      const std::vector<std::int64_t> ids = doc->FNestEngine->GetNestedPartByBoundbox(*FCurrPlate, probe);
      if (ids.size() != 1) return;
      TNestedPart* other = doc->GetNestedPart(ids.front());
      if (other != nullptr && other->Part() == Shape) moveAll(TPoint2D(0.0, -0.0005));
      return;
    }
  }

  // Flush against the right edge.
  const auto n = static_cast<std::int32_t>(Transes.size());
  if (!FNestParam.CanCoedge && FArrayNestMode == 0 && n > 1 && n < 6 && n <= Shape->GetAmount() &&
      Shape->GetFillRatio() > 0.8 && FCurrPlate != nullptr && FCurrPlate->IsRect()) {
    // Measures the room to the right of the first copy against one more width plus gap. With a
    // plate edge at 1000, w = 100 and a gap of 5, the copy's right edge must be near 895. A
    // shortfall of up to 0.001 is then made good by moving the copies left by that amount.
    const double v = (FCurrPlateBnd.xmax - w - FNestParam.PartGapDist) - (Transes.front().x + FAnglePartBnd.xmax);
    if (v >= -0.001 - 1e-6 && v <= 0.0001 + 1e-6) moveAll(TPoint2D(-0.001, 0.0));
  }
}

}  // namespace quorvan
