// The anchors of the special placement heuristics and the second start of the scatter placement.
//
// Contract of the unit:
// - Corner points are vertices of a piece's outer path (its first path), converted to model
//   units; the right-top corner of heuristic 6 and the left-bottom corners of the second start are
//   taken with a tolerance of 100 integer units, the others exactly. Every anchor is written to
//   FArrayStart before its array is laid by ArrayNest; each list is new and owned by the caller.
// - Heuristic 5 removes the pieces whose right-bottom point shares its Y with a neighbour's and
//   lies left of it (the later one on an equal X) from FCurrNfps for the rest of the placement,
//   and lays columns upward with a vertical first vector of the original length. A column start
//   that lies outside its piece is a jump to the piece's own point; the walk stops when a jump
//   lands closer than that length less 0.01 to the last translation, when a start is not on the
//   vertical through it, or when the count is used up. A column that laid nothing leaves no last
//   translation: the next start is then a jump from its point with both stops skipped. A first
//   vector shorter than 1e-6 lays the first column only (every later start would repeat it).
// - Heuristic 15 places one copy per call on a plate with parts (or with any rect-array mode
//   but 6) and then advances FLastPlaceStart; it sets the call's remaining count to 1 for the
//   general anchor that may follow.
// - Heuristic 18's column completion adds nothing for a first vector shorter than 1e-6.
// - The second start (AnotherStartNest) compares points within 0.001 (TPoint2D::Equals) and may
//   answer an empty list. Its answer makes a new branch only while the result tree does not hold
//   it yet: the caller's scoring marks a repeated child, and such a candidate is not committed.
#include <cmath>
#include <numbers>

#include <polyclipping/clipper.hpp>

#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PairPositions.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/PathPosition.h"
#include "platform/nfp/NestAlgo.h"
#include "scatter/ScatterStrategy.h"

namespace quorvan {

namespace {

TPoint2D P2D(const TIntPoint& p) { return TPathUtils::CreatePoint2D(p); }

void Append(TVPoint2DList& to, const TVPoint2DList& from) { to.insert(to.end(), from.begin(), from.end()); }

constexpr double SameTol = 0.001;

}  // namespace

TVPoint2DList TScatterStrategy::SpecialAnchorNest(TScatterCall& Call, std::uint8_t Code) {
  std::int32_t vi = -1;
  switch (Code) {
    case 5: return RightBottomColumns(Call);
    case 6: return LargestPieceSlideLeft(Call);
    case 7:
      FArrayStart = P2D(TPathUtils::BottomLeftPoint(OuterPath(0), vi));
      return ArrayNest((*FCurrNfps)[0], Call.Info, Call.Shape, Call.Remain, 2, 0, false);
    case 15: return AlternateCornerNest(Call);
    case 16: return ContactLocationNest(Call);
    case 18: return LeftmostTopLeftStart(Call);
    default: return {};
  }
}

TVPoint2DList TScatterStrategy::RightBottomColumns(TScatterCall& Call) {
  TPathsList& pieces = *FCurrNfps;
  TVPoint2DList points = AutoNestAlgo::RightBottomPoint(pieces);
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(points.size()) - 1; i >= 1; --i) {
    const TPoint2D& a = points[static_cast<std::size_t>(i)];
    const TPoint2D& b = points[static_cast<std::size_t>(i - 1)];
    if (a.y != b.y) continue;
    const std::ptrdiff_t drop = a.x <= b.x ? i : i - 1;
    points.erase(points.begin() + drop);
    pieces.erase(pieces.begin() + drop);
  }
  TPath intPoints;
  intPoints.reserve(points.size());
  for (const TPoint2D& p : points) intPoints.push_back(TPathUtils::CreateIntPoint(p));
  std::vector<std::int32_t> order;
  SortPointsByAxis(intPoints, false, order);

  const double t1Len = Call.Info.ArrayTrans1.Length();
  Call.Info.ArrayTrans1 = TPoint2D(0.0, t1Len);
  const TPoint2D t1 = Call.Info.ArrayTrans1;
  _temp1 = AlongAxis(t1);
  TVPoint2DList result;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::int32_t p = order[i];
    const TPoint2D& own = points[static_cast<std::size_t>(p)];
    if (i == 0 || result.empty()) {
      FArrayStart = own;
    } else {
      const TPoint2D last = result.back();
      FArrayStart = last + t1;
      bool jump = false;
      if (!InPiece(FArrayStart, p)) {
        FArrayStart = own;
        jump = true;
      }
      if (jump && FArrayStart.DistanceTo(last) < t1Len - 0.01) break;
      if (AlongAxis(FArrayStart - last) != _temp1) break;
    }
    const TVPoint2DList list = ArrayNest(pieces[static_cast<std::size_t>(p)], Call.Info, Call.Shape, Call.Remain, 2,
                                         0, false);
    Append(result, list);
    Call.Remain -= static_cast<std::int32_t>(list.size());
    if (Call.Remain < 1 || t1Len < 1e-6) break;
  }
  return result;
}

TVPoint2DList TScatterStrategy::LargestPieceSlideLeft(TScatterCall& Call) {
  std::size_t largest = 0;
  double best = -1.0;
  for (std::size_t i = 0; i < FCurrNfps->size(); ++i) {
    const double a = std::fabs(ClipperLib::Area((*FCurrNfps)[i].front()));
    if (a > best) {
      best = a;
      largest = i;
    }
  }
  const TPaths& piece = (*FCurrNfps)[largest];
  std::int32_t vi = -1;
  FArrayStart = P2D(TPathUtils::RightTopPoint(piece.front(), vi, 100));
  TVPoint2DList result = ArrayNest(piece, Call.Info, Call.Shape, Call.Remain, 1, 0, true);
  const double d = AutoNestAlgo::MoveAlong(result, piece, TPoint2D(-1.0, 0.0), FAnglePartBnd.Width());
  if (d > 0.0) {
    for (TPoint2D& t : result) t.x -= d;
  }
  return result;
}

TVPoint2DList TScatterStrategy::AlternateCornerNest(TScatterCall& Call) {
  const TPath& outer = OuterPath(0);
  std::int32_t vi = -1;
  if (!FCurrPlate->IsEmpty() || FUseRectArray != 6) {
    Call.Remain = 1;
    FArrayStart = P2D(FLastPlaceStart % 2 == 0 ? TPathUtils::LeftTopPoint(outer, vi)
                                               : TPathUtils::BottomLeftPoint(outer, vi));
    TVPoint2DList result = ArrayNest((*FCurrNfps)[0], Call.Info, Call.Shape, 1, 0, FArrayMode, false);
    ++FLastPlaceStart;
    return result;
  }
  FArrayMode = 2;
  FArrayStart = P2D(TPathUtils::LeftTopPoint(outer, vi));
  return ArrayNest((*FCurrNfps)[0], Call.Info, Call.Shape, Call.Remain, 0, 2, false);
}

TVPoint2DList TScatterStrategy::ContactLocationNest(TScatterCall& Call) {
  const bool fewParts = FCurrPlate->NestedParts().Count() < 4;
  if (FindContactMaxLocation(*FCurrPlate, *Call.Shape, Call.Angle, OuterPath(0), fewParts, FArrayStart) < 0) {
    return {};
  }
  return ArrayNest((*FCurrNfps)[0], Call.Info, Call.Shape, Call.Remain, 1, 0, false);
}

TVPoint2DList TScatterStrategy::LeftmostTopLeftStart(TScatterCall& Call) {
  TPoint2D c;
  std::int32_t p = AutoNestAlgo::LeftmostofTopLeft(*FCurrNfps, c);
  if (p < 0) return {};
  TVPoint2DList result = LeftmostTopLeftNest(Call, p, c);
  const std::int32_t big = AutoNestAlgo::BigestOne(*FCurrNfps);
  if (result.size() == 1 && big >= 0 && big != p) {
    p = big;
    result.clear();
    std::int32_t vi = -1;
    c = P2D(TPathUtils::TopLeftPoint(OuterPath(p), vi));
    result = LeftmostTopLeftNest(Call, p, c);
  }
  return result;
}

TVPoint2DList TScatterStrategy::LeftmostTopLeftNest(TScatterCall& Call, std::int32_t Piece, const TPoint2D& C) {
  TNestPartShape* shape = Call.Shape;
  const TPaths& piece = (*FCurrNfps)[static_cast<std::size_t>(Piece)];
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  std::int32_t vi = -1;
  bool moved = false;
  FArrayStart = P2D(TPathUtils::BottomLeftPoint(piece.front(), vi));
  if (C.x < FArrayStart.x - 0.01 ||
      (C.y + FAnglePartBnd.ymax > FCurrPlateBnd.ymax - 0.1 && C.x < FArrayStart.x + h / 10.0 && C.y > FArrayStart.y)) {
    FArrayStart = C;
    moved = true;
  }
  TVPoint2DList result = ArrayNest(piece, Call.Info, shape, Call.Remain, 0, 1, false);

  // Column completion of a tall shape that the array left alone in its column.
  const TPoint2D t1 = Call.Info.ArrayTrans1;
  if (result.size() == 1 && Call.Remain > 1 && FCurrNfps->size() > 8 && Call.Remain == shape->GetTotal() &&
      t1.Length() >= 1e-6 && FParts != nullptr && FParts->Count() > 0 && h > FCurrPlateHeight / 2.1 &&
      h > (FCurrPlateHeight - (*FParts)[0]->ArcLength()) - 1.8 * FNestParam.PartGapDist) {
    const TPoint2D first = result.front();
    for (std::int32_t k = 1; k < Call.Remain; ++k) {
      const TPoint2D a = first + t1 * static_cast<double>(k);
      if (AutoNestAlgo::FindNfpIn(*FCurrNfps, TPathUtils::CreateIntPoint(a)) < 0) break;
      result.push_back(a);
    }
  }

  // Second try from the piece's bottom-left corner when it has more placed parts around it.
  if (moved && !result.empty() && Call.Remain < shape->GetTotal() &&
      FCurrPlateBnd.xmin + w / 2.0 < FArrayStart.x + FAnglePartBnd.xmin) {
    TNestDocument* doc = shape->NestDocument() != nullptr ? shape->NestDocument() : FNestDoc;
    if (doc != nullptr) {
      _int1 = doc->GetSurroundingCount(*FCurrPlate, FAnglePartBnd.Offset(result.front()).InflatedRect(-0.01, -0.1));
      FArrayStart = P2D(TPathUtils::BottomLeftPoint(piece.front(), vi));
      _int2 = doc->GetSurroundingCount(*FCurrPlate, FAnglePartBnd.Offset(FArrayStart).InflatedRect(-0.01, -0.1));
      if (_int2 > _int1 + 1) {
        TVPoint2DList list = ArrayNest(piece, Call.Info, shape, Call.Remain, 0, 1, false);
        if (result.size() <= list.size()) result = std::move(list);
      }
    }
  }
  return result;
}

TVPoint2DList TScatterStrategy::AnotherStartNest(TScatterCall& Call, const TVPoint2DList& Previous) {
  if (Previous.empty()) return {};
  TNestPartShape* shape = Call.Shape;
  const TPaths& piece = (*FCurrNfps)[0];
  const TPath& outer = piece.front();
  const TPoint2D p0 = Previous.front();
  const double w = FAnglePartBnd.Width();
  const double fill = shape->GetFillRatio();
  std::int32_t vi = -1;
  auto lay = [&](std::uint8_t corner) {
    return ArrayNest(piece, Call.Info, shape, Call.Remain, corner, FArrayMode, false);
  };

  FArrayStart = P2D(TPathUtils::TopLeftPoint(outer, vi));
  if (FArrayStart.x - p0.x <= w) {
    const bool same = FArrayStart.Equals(p0, SameTol);
    if (!same || (fill >= 0.9 && shape->GetWidth() >= FCurrPlateWidth / 2.0)) return lay(0);
  }

  // Other corners, the first that differs from the first start wins.
  const double plateH = FCurrPlateBnd.Height();
  const double emptyArea = CurrEmptyArea();
  if (fill >= 0.25 - 1e-6 && fill <= 0.85 + 1e-6 && FAnglePartBnd.Height() > plateH / 2.0 &&
      Call.Info.ArrayTrans1.Length() < plateH / 2.0 && FAnglePartBnd.AreaAbs() < emptyArea) {
    FArrayStart = P2D(TPathUtils::LeftBottomPoint(outer, vi, 100));
    if (!FArrayStart.Equals(p0, SameTol)) return lay(2);
  }
  FArrayStart = P2D(TPathUtils::BottomLeftPoint(outer, vi));
  if (!FArrayStart.Equals(p0, SameTol)) return lay(2);
  const TPoint2D a = P2D(TPathUtils::LeftBottomPoint(outer, vi, 100));
  if (!a.Equals(p0, SameTol)) {
    FArrayStart = a;
    return lay(2);
  }
  const double unnested = FParts != nullptr ? FParts->UnnestedArea(0) : 0.0;
  if (2.0 * FAnglePartBnd.xmax + FNestParam.PartGapDist <= FCurrPlateBnd.xmax - FLastLineRight &&
      unnested <= 0.85 * emptyArea) {
    return {};
  }
  FArrayStart = P2D(TPathUtils::TopRightPoint(outer, vi));
  if (!FArrayStart.Equals(p0, SameTol)) return lay(0);
  return {};
}

}  // namespace quorvan
