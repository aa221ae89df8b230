// The single left-most start of the scatter placement: the anchor is the left-most point of the
// region, which refinements may move to another vertex of a piece, or which records an
// alternative start; then the final array and its checks.
#include <algorithm>
#include <cmath>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/PathPosition.h"
#include "platform/nfp/NestAlgo.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"

namespace quorvan {

namespace {

TPoint2D P2D(const TIntPoint& p) { return TPathUtils::CreatePoint2D(p); }

}  // namespace

TVPoint2DList TScatterStrategy::SingleLeftStart(TScatterCall& Call) {
  TNestPartShape* shape = Call.Shape;
  const TPathsList& pieces = *FCurrNfps;
  const double w = FAnglePartBnd.Width();
  std::int32_t vi = -1;
  // Lefts and Indices are read as parallel lists: the front of Indices names the piece that the
  // front left point belongs to. From here on FArrayStart and Call.Index must change together,
  // since the final array is laid in the piece Call.Index names.
  if (!Call.Lefts.empty()) {
    FArrayStart = Call.Lefts.front();
    Call.Index = Call.Indices.front();
  }
  // A part not yet on this plate may start in the biggest piece instead, if the strip right of the
  // last line is wider than 1.5 shape widths. With w 200, xmax 3000 and FLastLineRight 2650, 350
  // exceeds 300 and qualifies.
  if (pieces.size() > 1 && FSelectionHeuristics == 12 && Call.Remain > 10 &&
      1.5 * w < FCurrPlateBnd.xmax - FLastLineRight && shape->GetShapeFeature() != 2) {
    auto* part = dynamic_cast<TNestPart*>(shape->ShapePart());
    if (part != nullptr && !FCurrPlate->IsPartNested(part)) {
      Call.Index = AutoNestAlgo::BigestOne(pieces);
      FArrayStart = P2D(TPathUtils::LeftTopPoint(OuterPath(Call.Index), vi));
    }
  }
  const bool oneEntry = Call.Indices.size() == 1;
  const bool band = FUseRectArray == 7 && FPlacementHeuristics == 8 && FCurrPlate->NestedParts().Count() > 1;
  // Setting Remain to 1 lays a single copy, and as this heads the else-if chain, none of the
  // refinements below can move the corner chosen here.
  if (FSelectionHeuristics == 7 && FSel7StartAngle != -1.0) {
    Call.Remain = 1;
    const TPath& outer = OuterPath(Call.Index);
    FArrayStart = P2D(FSel7TopRight ? TPathUtils::TopRightPoint(outer, vi, 100) : TPathUtils::TopLeftPoint(outer, vi, 100));
  } else if (oneEntry && Call.Remain > 1 && Call.Indices.front() == 0) {
    EntryZeroStart(Call);
  } else if (oneEntry && Call.Remain > 1) {
    if (band) {
      BandTopLeftStart(Call);
    } else {
      SmallPieceStart(Call);
    }
  } else if (Call.Remain == 1 && oneEntry && shape->RotLimit() != 0 && OuterPath(Call.Index).size() > 5) {
    if (band) {
      BandTopLeftStart(Call);
    } else {
      RotLimitedStart(Call);
    }
  }
  TVPoint2DList result = ArrayNest(pieces[static_cast<std::size_t>(Call.Index)], Call.Info, shape, Call.Remain,
                                   Call.Corner, FArrayMode, true);
  ChecksAfterFinalArray(Call, result);
  return result;
}

// Refines the anchor for a single entry in piece 0. Three cases are tried in order, and the first
// two return early, so FindAlterStart runs only after the third.
void TScatterStrategy::EntryZeroStart(TScatterCall& Call) {
  TNestPartShape* shape = Call.Shape;
  Call.Index = 0;
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  const TPoint2D t1 = Call.Info.ArrayTrans1;
  const double t1Len = t1.Length();
  const TPath& outer0 = OuterPath(0);
  const double r = FAnglePartBnd.xmax + FArrayStart.x;
  std::int32_t vi = -1;

  // A low start under a tall free column.
  if (Call.Remain > 3 && std::fabs(FCurrPlateBnd.ymin - FArrayStart.y) < h + FCurrPlate->GetGapDist() &&
      FCurrPlateHeight / h > 4.1 && r - FCurrPlateBnd.xmin < 0.8 * FCurrPlateWidth && r - FLastLineRight > w / 3.0) {
    // The search begins 100 integer units above the anchor, so the anchor's own level is not found
    // again. A negative vi leaves the anchor as it is.
    const TIntPoint ci = AutoNestAlgo::TopLeftPointBigger(outer0, RoundEvenInt64(FArrayStart.y * IntScale) + 100, vi);
    if (vi < 0) return;
    const TPoint2D c = P2D(ci);
    const double dx = std::fabs(c.x - FArrayStart.x);
    const double dy = std::fabs(c.y - FArrayStart.y);
    _d1 = dy / FCurrPlateHeight;
    // The dx test also guards the dy / dx divisions below. With plate height 2000, w 400, dx 100
    // and dy 1600, _d1 is 0.8, _d2 is 0.25 and the slope is 16, so the anchor moves to c.
    if (dx > 1e-6 && _d1 > 0.75) {
      _d2 = dx / w;
      if (_d2 < 0.5 && dy / dx > 5.0) {
        FArrayStart = c;
      } else if (AlongAxis(t1) == 1 && IsUnset(_AlterStart.x) && t1Len >= 1e-6 && h / t1Len < Call.Remain &&
                 FArrayStart.x + FAnglePartBnd.xmax > FLastLineRight && _d2 < 0.88 && dy / dx > 35.0 && _d1 > 0.85 &&
                 10.0 * h < dy) {
        _AlterStart = c;
      }
    }
    return;
  }
  // A top-left point within a band of the plate width.
  if (FUseRectArray == 7 && FPlacementHeuristics == 8) {
    // Integer areas are divided by 1e10 to compare with model areas, so a model unit is 100000
    // integer units and the band is three quarters of the plate width.
    const TIntPoint ci = AutoNestAlgo::TopLeftPoint(outer0, RoundEvenInt64(FArrayStart.x * IntScale),
                                                    RoundEvenInt64(FCurrPlateBnd.Width() * 75000.0), vi);
    if (vi < 0) return;
    const TPoint2D c = P2D(ci);
    const double dx = std::fabs(c.x - FArrayStart.x);
    const double dy = c.y - FArrayStart.y;
    // Only a higher point is taken. With h 100 and dy 20, a dx of 5 passes because 0.2 * 20 is
    // below 5, while a dx of 3 fails both tests and keeps the anchor.
    if (dy > 1e-6 && (0.2 * dy < dx || 0.3 * h < dy)) FArrayStart = c;
    return;
  }
  const TIntPoint ci = AutoNestAlgo::TopLeftPoint(OuterPath(Call.Index), ToIntCoord(Call.Lefts.front().x),
                                                  RoundEvenInt64(w * 25000.0), vi);
  if (vi >= 0) {
    const TPoint2D c = P2D(ci);
    const double dx = std::fabs(c.x - FArrayStart.x);
    const double dy = std::fabs(c.y - FArrayStart.y);
    _d2 = dx / w;
    if (dx <= 1e-6 || _d2 >= 0.4) {
      // The right-edge case: a tall part beside a low union of parts near the plate's right edge.
      TAddStrategy* add = FAddStrategy.load();
      const double avail = FCurrPlate->AvailArea();
      // Without area figures empty is 0, which passes the 0.67 test below, so their absence does
      // not block this case.
      const double empty = (add != nullptr && add->FAreaEnlighten != nullptr) ? add->FAreaEnlighten->FCurrEmptyArea : 0.0;
      if (FRectRatio < 3 && FAutoNestCount > 4 && FPlacementHeuristics != 1 && FNestedUnionBnd.IsValid() &&
          FCurrPlate->IsRect() && FPartIdx < FParts->Count() - 1 && !FCurrPlate->IsEmpty() && FArrayMode == 0 &&
          FCurrPlate->ContinueNested() < 1 && avail > 0.0 && empty / avail < 0.67 &&
          h > 1.1 * FNestedUnionBnd.Height() && FNestedUnionBnd.Height() < 0.75 * FCurrPlateHeight &&
          shape->GetFillRatio() > 0.9 && shape->GetShapeFeature() == 2 && shape->GetHullArea() > avail / 8.0 &&
          FCurrPlateBnd.xmin + 0.9 * FCurrPlateWidth < FLastLineRight + w && FLeastWidthId >= 0 &&
          FLeastWidthId < FParts->Count()) {
        const double least = (*FParts)[FLeastWidthId]->GetWidth();
        // The strip right of the shape is narrower than the least width, capped at 150, so the
        // shape may move right by less than that width. With least 120, xmax 3000 and a right edge
        // at 2900, the strip of 100 qualifies.
        if (FCurrPlateBnd.xmax - (FAnglePartBnd.xmax + FArrayStart.x) < std::min(least, 150.0)) {
          const TPoint2D tr = P2D(TPathUtils::TopRightPoint(OuterPath(Call.Index), vi, 100));
          if (FArrayStart.x + 0.01 < tr.x && tr.x < FArrayStart.x + least) FArrayStart = tr;
        }
      }
    } else {
      // dx is above 1e-6 in this branch, so the divisions hold. With w 500, h 200, plate height
      // 1500, dx 40 and dy 320, _d2 is 0.08, the rise exceeds 300 and the slope is 8: the first
      // test moves the anchor.
      _d1 = dy / dx;
      const bool atTop = std::fabs(FAnglePartBnd.ymax + c.y - FCurrPlateBnd.ymax) <= 0.001;
      if ((_d2 < 0.1 && dy > std::min(1.5 * h, 0.35 * FCurrPlateHeight) && _d1 > 3.5) ||
          (_d2 < 0.15 && _d1 / dx > 20.0 && dy > 0.2 * FCurrPlateHeight) || (_d1 > 80.0 && dy > 10.0 * w) ||
          (_d1 > 60.0 && dy > 15.0 * w) || ((_d1 > 45.0 || (_d1 > 40.0 && h > FCurrPlateHeight / 2.0)) && atTop)) {
        FArrayStart = c;
      }
    }
  }
  // Must come last, because the alternative is measured against the anchor as the cases above left
  // it.
  FindAlterStart(Call);
}

// Handles a single entry outside piece 0. The candidate a, the first of Call.Points, is used as an
// anchor in piece 0, so taking it also sets Call.Index to 0; Call.Points must not be empty.
void TScatterStrategy::SmallPieceStart(TScatterCall& Call) {
  const double h = FAnglePartBnd.Height();
  const double w = FAnglePartBnd.Width();
  const double hull = Call.Shape->GetHullArea();
  const double area = std::fabs(TPathUtils::Area(OuterPath(Call.Index))) / 1e10;
  const TPoint2D a = TPathUtils::CreatePoint2D(Call.Points.front());
  _d1 = a.x - FArrayStart.x;
  std::int32_t vi = -1;
  if (area < 0.1 * hull && std::fabs(_d1) < w / 4.0 && std::fabs(a.y - FCurrPlateBnd.ymax) < 1.1 * h) {
    const TPoint2D b = P2D(TPathUtils::BottomLeftPoint(OuterPath(0), vi, 100));
    // Holds when piece 0 reaches nearly the full plate height below a. With plate height 1000, h
    // 200 and a 750 above b, 750 + 300 exceeds 1000.
    if ((a.y - b.y) + 1.5 * h > FCurrPlateHeight) {
      FArrayStart = a;
      Call.Index = 0;
    }
    // An Index other than 0 means the switch above did not happen; the anchor may then only drop
    // within its own piece, by less than half a shape height on the same vertical.
    if (Call.Index != 0 && area < 0.05 * hull && std::fabs(FArrayStart.y - FCurrPlateBnd.ymin) < 0.8 * h &&
        h < FCurrPlateHeight / static_cast<double>(FCurrNfps->size())) {
      const TPoint2D bi = P2D(TPathUtils::BottomLeftPoint(OuterPath(Call.Index), vi, 100));
      if (std::fabs(bi.x - FArrayStart.x) < 1e-5 && FArrayStart.y - bi.y < 0.5 * h) FArrayStart = bi;
    }
    return;
  }
  // _d1 is signed in the width test, so a point far to the left passes it; the steepness test
  // bounds the shift both ways, to a twentieth of the rise.
  if (area < 0.15 * hull && _d1 < w / 4.0 && FCurrPlate->NestedParts().Count() < 100 &&
      20.0 * std::fabs(_d1) < a.y - FArrayStart.y) {
    TRect2D placed = FCurrPlate->NestedParts().BoundBox();
    _d3 = placed.ymin;
    // With the placed parts' bottom at 500, width 100 and length 300, the shape at a must start
    // below 590 while at the present anchor it starts below 350.
    if (FAnglePartBnd.ymin + a.y < _d3 + 0.9 * Call.Shape->GetWidth() &&
        FAnglePartBnd.ymin + FArrayStart.y < _d3 - 0.5 * Call.Shape->Length()) {
      FArrayStart = a;
      Call.Index = 0;
    }
  }
}

void TScatterStrategy::RotLimitedStart(TScatterCall& Call) {
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  const double r = w / h;
  std::int32_t vi = -1;
  const TPoint2D c = P2D(TPathUtils::TopLeftPoint(OuterPath(Call.Index), vi, 100));
  // Very flat shapes wider than the plate is high take the top-left vertex untested on odd nest
  // counts from 3 on.
  if (r > 20.0 && FAutoNestCount != 1 && (FAutoNestCount % 2) != 0 && w > FCurrPlateHeight) {
    FArrayStart = c;
    return;
  }
  const double dx = c.x - FArrayStart.x;
  const double dy = c.y - FArrayStart.y;
  const TPoint2D t1 = Call.Info.ArrayTrans1;
  const bool steep1 = r > 4.0 && dx > 0.0 && dx < 0.33 * w && dy > h - 0.1 && dy / dx > 2.5 &&
                      3.0 * h * dx < dy * (w - dx);
  // A point straight above (dx = 0) is as steep as can be.
  const bool steep2 = dy > 0.5 * h && std::fabs(dx) < std::min(0.1 * w, 10.0) && std::fabs(dy) > 100.0 * std::fabs(dx);
  // A first vector of no length passes the pitch test, since there is no column step to compare
  // with h.
  const bool steep3 = Call.Shape->GetFillRatio() > 0.85 && dx > 1e-6 && std::fabs(dx) < 0.12 * w &&
                      std::fabs(dy / dx) > 35.0 && 1.5 * t1.Length() < FCurrPlateBnd.Height() &&
                      (t1.Length() < 1e-6 || std::fabs(t1.y) > 0.9 * h);
  if (steep1 || steep2 || steep3) FArrayStart = c;
}

void TScatterStrategy::BandTopLeftStart(TScatterCall& Call) {
  const double f = Call.Shape->GetAmount() == 1 ? 0.9 : 0.75;
  std::int32_t vi = -1;
  const TIntPoint ci = AutoNestAlgo::TopLeftPoint(OuterPath(Call.Index), RoundEvenInt64(FArrayStart.x * IntScale),
                                                  RoundEvenInt64(f * IntScale * FCurrPlateBnd.Width()), vi);
  if (vi < 0) return;
  const TPoint2D c = P2D(ci);
  // The rise needed is a tenth of the shape height, at most 10: 6 for a height of 60, 10 for a
  // height of 400.
  if (c.y - FArrayStart.y > std::min(0.1 * FAnglePartBnd.Height(), 10.0)) FArrayStart = c;
}

// Records at most one alternative start and never moves the anchor. It applies when the decided
// part is of the same shape and the region is one piece on a rectangular plate.
void TScatterStrategy::FindAlterStart(TScatterCall& Call) {
  TNestedPart* decided = DecidedPart();
  const double h = FAnglePartBnd.Height();
  const double w = FAnglePartBnd.Width();
  const double t1Len = Call.Info.ArrayTrans1.Length();
  // Without a first vector there is no column to compare with: no alternative start.
  if (decided == nullptr || decided->Part() != Call.Shape || !IsUnset(_AlterStart.x) || t1Len < 1e-6) return;
  if (!(Call.Remain > h / t1Len) || FCurrNfps->size() != 1 || !FCurrPlate->IsRect()) return;
  // The last line must end inside the shape's box with over a quarter of the width beyond it: for
  // an anchor at 1000 and a box from 0 to 200, between 1000 and 1150.
  if (!(FArrayStart.x + FAnglePartBnd.xmin < FLastLineRight && FLastLineRight < FArrayStart.x + FAnglePartBnd.xmax - w / 4.0))
    return;
  if (!(FCurrPlateHeight / h > 9.0)) return;
  std::int32_t vi = -1;
  const TPoint2D c = P2D(TPathUtils::TopLeftPoint(OuterPath(Call.Index), vi));
  if ((c - FArrayStart).Length() < Call.Shape->GetGapDist()) return;
  const double dx = std::fabs(c.x - FArrayStart.x);
  const double dy = std::fabs(c.y - FArrayStart.y);
  _d1 = dy / FCurrPlateHeight;
  // The second test lets a long rise make up for a lesser slope: dx 100, dy 1000 and h 50 give 10
  // * 20 = 200, above 160, though the slope is only 10.
  if (dx > 1e-6 && _d1 > 0.8 && ((dy / dx > 35.0 && dy > 8.0 * h) || (dy / dx) * dy / h > 160.0)) _AlterStart = c;
}

}  // namespace quorvan
