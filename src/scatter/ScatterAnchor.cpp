// The general anchor of the scatter placement: heuristic 2's right-bottom start, heuristic 1's
// top-left start, the isolated pieces of selection heuristic 13, the starts from several left-most
// points and from the largest pieces (FStartSelection3); the single left-most start is in
// ScatterStart.cpp.
#include <algorithm>
#include <cmath>
#include <optional>

#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/PathPosition.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultTree.h"

namespace quorvan {

namespace {

// Decides where a scatter placement starts and on which feasible piece, then has ArrayNest build
// the positions. GeneralAnchor is the entry: it picks a corner or left-most start, hands over to
// one of several start strategies and passes their list to FineMove. TScatterCall carries the
// candidate points, piece indices, corner and remaining count between the methods. The start
// itself travels in the member FArrayStart, so it must be set before each ArrayNest call.
// Strategies with several starts join their lists and lower Remain by what each one placed.
TPoint2D P2D(const TIntPoint& p) { return TPathUtils::CreatePoint2D(p); }

void Append(TVPoint2DList& to, const TVPoint2DList& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

// Fills Points, Lefts and Indices together. Lefts and Indices are parallel: entry k of one belongs
// to entry k of the other, so they must be reordered alike. HasPoints tells the single-copy way in
// GeneralAnchor that Points may be used.
void TScatterStrategy::PrepareLeftPoints(TScatterCall& Call, bool Flag, bool LeftFlag) {
  const double width = Flag ? Call.Shape->GetWidth() * 0.75 : 0.0;
  Call.Points = AutoNestAlgo::LeftTopPoint(*FCurrNfps, Flag, width);
  Call.HasPoints = true;
  Call.Lefts = AutoNestAlgo::LeftmostPoints(Call.Points, LeftFlag, Call.Indices);
}

// Needs at least one piece in FCurrNfps, since the outer path of piece 0 is read at once. Index
// and Corner are reset here, and later code changes them together with FArrayStart.
TVPoint2DList TScatterStrategy::GeneralAnchor(TScatterCall& Call) {
  TNestPartShape* shape = Call.Shape;
  const TPathsList& pieces = *FCurrNfps;
  const TPath& outer0 = OuterPath(0);
  const double w = FAnglePartBnd.Width();
  const double h = FAnglePartBnd.Height();
  const double hull = shape->GetHullArea();
  std::int32_t vi = -1;
  Call.Index = 0;
  Call.Corner = 0;

  if (FPlacementHeuristics == 2) {
    Call.Corner = 2;
    FArrayStart = P2D(TPathUtils::RightBottomPoint(outer0, vi, 100));
    TAddStrategy* add = FAddStrategy.load();
    const double avail = FCurrPlate->AvailArea();
    const double nested = (add != nullptr && add->FAreaEnlighten != nullptr) ? add->FAreaEnlighten->CurrNested() : 0.0;
    // Testing the available area first keeps the division from a zero divisor. Without an
    // enlighten object the nested area counts as 0, so the right-bottom start stays.
    if (avail > 0.0 && nested / avail > 0.6) {
      // On a plate already more than 60% filled, a well-filled shape starting high up and within
      // two widths of the top edge moves to the right-top point, provided the two points differ by
      // less than one width in height.
      if (shape->GetFillRatio() > 0.85 && FArrayStart.y - FCurrPlateBnd.ymin > 0.55 * FCurrPlateHeight &&
          std::fabs(FArrayStart.y - FCurrPlateBnd.ymax) < 2.0 * w) {
        const TPoint2D c = P2D(TPathUtils::RightTopPoint(outer0, vi, 100));
        if (std::fabs(c.y - FArrayStart.y) < w) FArrayStart = c;
      } else {
        PrepareLeftPoints(Call, false, true);
        if (!Call.Lefts.empty()) {
          const TPoint2D a = Call.Lefts.front();
          if (a.x - FCurrPlateBnd.xmin < 0.5 * FCurrPlateWidth) {
            const double dx = a.x - FArrayStart.x;
            const double dy = a.y - FArrayStart.y;
            // The left start must be both left of and below the present one, and clearly so on at
            // least one axis. With w = 100 and h = 50, an offset of (-30, -20) is too small, while
            // (-40, -20) is taken.
            if (dx < 0.0 && dy < 0.0 && !(std::fabs(dx) <= 0.35 * w && std::fabs(dy) <= 0.6 * h)) {
              Call.Index = Call.Indices.front();
              FArrayStart = a;
              Call.Corner = 0;
              // This changes the member, not just this call, so later placements also see
              // heuristic 0.
              FPlacementHeuristics = 0;
            }
          }
        }
      }
    }
  } else {
    // Isolated pieces of a slender shape (selection heuristic 13).
    const double t1Len = Call.Info.ArrayTrans1.Length();
    const std::uint8_t feature = FSelectionHeuristics == 13 ? shape->GetShapeFeature() : 0;
    if (FSelectionHeuristics == 13 && pieces.size() > 2 && pieces.size() < 10 && FPartIdx != 0 &&
        t1Len < shape->GetWidth() && IsRegularAngle(Call.Angle, 1e-6) && (feature == 4 || feature == 5)) {
      TVPoint2DList result;
      for (std::size_t i = 0; i < pieces.size() && Call.Remain > 0; ++i) {
        const auto pi = static_cast<std::int32_t>(i);
        // The area is in squared integer units; dividing by 1e10 brings it to the scale of the
        // hull area. Only pieces without holes and smaller than half the hull qualify.
        if (pieces[i].size() == 1 && std::fabs(TPathUtils::Area(pieces[i].front())) / 1e10 < 0.5 * hull &&
            AutoNestAlgo::ANFPIsolate(pieces, pi, shape->Length())) {
          NestIsolatedPiece(Call, pi, result);
        }
      }
      // NestIsolatedPiece appends lists of two or more only, so a result is either empty or
      // returned here, without FineMove. If it is empty, Remain is untouched and the normal choice
      // below goes on with the full count.
      if (result.size() > 1) return result;
    }
    TResultTree* node = CurrentNode();
    TNestedPart* decided = node != nullptr ? node->Decide() : nullptr;
    const double fill = shape->GetFillRatio();
    // True when the copy decided last was of the same shape, its fill lies between 0.5 and 0.8 and
    // the node already holds four parts or more. A non-null decided implies a non-null node, so
    // the order of the tests matters.
    const bool flagF = decided != nullptr && decided->Part() == shape && fill > 0.5 && fill < 0.8 &&
                       node->NestedParts().Count() >= 4;
    PrepareLeftPoints(Call, flagF, !(Call.SmallPart && pieces.size() >= 3));
    const std::size_t nIdx = Call.Indices.size();
    const std::size_t nPts = Call.Points.size();
    // At least three left-most points are needed. Of 5 points all 5 must be left-most, of 6 points
    // 5 are enough. With no points nPts - 1 wraps to a huge value and the answer is false.
    Call.ManyLeft = nIdx > std::max<std::size_t>(2, nPts - 1) || (nIdx > 4 && nIdx == nPts - 1);
    if (FPlacementHeuristics == 1 && !FCurrPlate->IsEmpty() && hull > EnlightenAvailArea() / 20.0) {
      const TPoint2D c = P2D(TPathUtils::TopLeftPoint(outer0, vi, 100));
      const TPoint2D a = P2D(TPathUtils::LeftTopPoint(outer0, vi));
      const double d = std::max(c.x - a.x, 1e-6);
      const double r = (c.y - a.y) / d;
      // Takes the top-left corner when the edge up to it is steep and short, or very steep. With a
      // hull of 10000 the limit for d is 35: an offset of (20, 40) has slope 2 and passes, (40,
      // 80) has the same slope but is too wide.
      if ((r > 1.75 && 0.35 * std::sqrt(hull) > d) || r > 9.0) {
        Call.Index = 0;
        Call.Corner = 1;
        FArrayStart = c;
      }
    }
  }

  // The way.
  if (FArrayMode == 0 && Call.Info.ArrayTrans1.Length() < 1e-6 && Call.Remain > 1) {
    // A single copy without array; with heuristic 2 and no points the anchor stays its corner.
    if (Call.HasPoints) FArrayStart = P2D(TPathUtils::LeftTopPoint(Call.Points));
    return TVPoint2DList{FArrayStart};
  }
  std::optional<TVPoint2DList> result;
  // The order is a priority: a corner start beats the small-part and many-left cases, and those
  // beat FStartSelection3.
  if (Call.Corner != 0) {
    result = ArrayNest(pieces[static_cast<std::size_t>(Call.Index)], Call.Info, shape, Call.Remain, Call.Corner,
                       FArrayMode, true);
  } else if (Call.SmallPart || Call.ManyLeft) {
    result = SeveralLeftStarts(Call);
  } else if (FStartSelection3) {
    result = LargestPieceStarts(Call);
  } else {
    result = SingleLeftStart(Call);
  }
  // An empty list passes this test; only the absence of any list throws.
  if (!result) throw ENestError("Error in FUNC[DoScatterNest]");
  FineMove(shape, *result, Call.Angle, Call.Info);
  return std::move(*result);
}

bool TScatterStrategy::NestIsolatedPiece(TScatterCall& Call, std::int32_t Piece, TVPoint2DList& Result) {
  const TPaths& piece = (*FCurrNfps)[static_cast<std::size_t>(Piece)];
  if (piece.size() != 1) return false;
  TPoint2D p1, p2;
  const double len = AutoNestAlgo::MaxIntersectLength(piece.front(), Call.Shape->GetWidth(), 0, p1, p2);
  // The longest run through the piece must exceed one array step, otherwise a second copy could
  // not follow the first.
  if (len <= Call.Info.ArrayTrans1.Length()) return false;
  // Starts at the upper end of that run, because ArrayNest walks a vertical vector downwards for
  // corner 0.
  FArrayStart = p1.y < p2.y ? p2 : p1;
  TVPoint2DList list = ArrayNest(piece, Call.Info, Call.Shape, Call.Remain, Call.Corner, FArrayMode, false);
  if (list.size() <= 1) return false;
  Append(Result, list);
  Call.Remain -= static_cast<std::int32_t>(list.size());
  return true;
}

// Tries the left-most points from top to bottom and joins their arrays as long as they continue
// one line along the first vector. Once Remain is used up, ArrayNest returns an empty list and
// further starts add nothing.
TVPoint2DList TScatterStrategy::SeveralLeftStarts(TScatterCall& Call) {
  const TPoint2D t1 = Call.Info.ArrayTrans1;
  const double t1Len = t1.Length();
  _temp1 = AlongAxis(t1);
  // A stable exchange sort by descending Y, the index list moved alike.
  auto& lefts = Call.Lefts;
  auto& idx = Call.Indices;
  for (std::size_t i = 0; i + 1 < lefts.size(); ++i) {
    for (std::size_t j = 0; j + 1 < lefts.size() - i; ++j) {
      if (lefts[j].y < lefts[j + 1].y) {
        std::swap(lefts[j], lefts[j + 1]);
        std::swap(idx[j], idx[j + 1]);
      }
    }
  }
  TVPoint2DList result;
  std::size_t passes = 0;
  for (std::size_t k = 0; k < lefts.size(); ++k) {
    ++passes;
    const std::int32_t p = idx[k];
    FArrayStart = lefts[k];
    // A start closer than one step to the last copy would collide with it, so the point one step
    // below that copy is tried instead. With a step of 10, a last copy at (0, 50) and a start at
    // (0, 44), it becomes (0, 40), which must lie in this piece or the search ends.
    if (k > 0 && !result.empty() && (FArrayStart - result.back()).Length() < t1Len - 0.05) {
      const TPoint2D c = result.back() - TPoint2D(0.0, t1Len);
      if (!InPiece(c, p)) break;
      FArrayStart = c;
    }
    TVPoint2DList list =
        ArrayNest((*FCurrNfps)[static_cast<std::size_t>(p)], Call.Info, Call.Shape, Call.Remain, 0, FArrayMode, false);
    // A list that leaves the axis of the first vector is dropped before it is appended or counted,
    // and the search ends.
    if (!result.empty() && !list.empty() && AlongAxis(list.front() - result.front()) != _temp1) break;
    Append(result, list);
    Call.Remain -= static_cast<std::int32_t>(list.size());
    if (FSchemeCoedge != 0) break;
  }
  // If a single start gave a single copy and there are exactly two pieces, the other piece is
  // tried, but only when the last decided part has the same shape and practically the same angle.
  if (passes == 1 && result.size() == 1 && FCurrNfps->size() == 2 && FArrayMode == 0) {
    TNestedPart* decided = DecidedPart();
    if (decided != nullptr && decided->Part() == Call.Shape && std::fabs(Call.Angle - decided->GetAngle()) <= 1e-4) {
      Call.Index = idx.front();
      TryAnotherNfp(Call, idx.front(), result);
    }
  }
  return result;
}

// Heuristics 3 and 4 change sides with the parity of FAlterTimes; on odd rounds they also set
// Corner to 2, which the caller then passes to ArrayNest. The other heuristics leave Corner alone.
TPoint2D TScatterStrategy::Selection3Anchor(TScatterCall& Call, const TPath& Outer, bool Correct) {
  std::int32_t vi = -1;
  const bool odd = (FAlterTimes % 2) != 0;
  if (FPlacementHeuristics == 3) {
    if (!odd) return P2D(TPathUtils::TopLeftPoint(Outer, vi, 100));
    Call.Corner = 2;
    return P2D(TPathUtils::BottomLeftPoint(Outer, vi, 100));
  }
  if (FPlacementHeuristics == 4) {
    if (!odd) return P2D(TPathUtils::LeftTopPoint(Outer, vi));
    Call.Corner = 2;
    return P2D(TPathUtils::RightTopPoint(Outer, vi, 100));
  }
  const TCInt band = RoundEvenInt64(FAnglePartBnd.Height() * 80000.0);
  TPoint2D start = P2D(AutoNestAlgo::TopLeftCornerPoint(Outer, band, vi));
  if (Correct && FAlterTimes == 2) {
    const TPoint2D c = P2D(TPathUtils::TopLeftPoint(Outer, vi, 100));
    const double dx = c.x - start.x;
    const double dy = c.y - start.y;
    // The strict top-left point replaces the start only when it is very near and steeply above.
    // For a width of 60 the distance limit is 3: an offset of (1, 2) is taken, (2, 3) is about 3.6
    // long and refused.
    if (dx > 1e-6 && dx < 5.0 && dy / dx > 1.0 &&
        (c - start).Length() < std::min(Call.Shape->GetWidth() / 20.0, 5.0)) {
      start = c;
    }
  }
  return start;
}

void TScatterStrategy::OrderAlignedPieces(TScatterCall& Call) {
  const TPath& pts = Call.Points;
  // The points can be sorted in place of the pieces only if there is one point and one index per
  // piece; otherwise the order stays as it is.
  if (Call.Indices.size() != FCurrNfps->size() || pts.size() != FCurrNfps->size() || pts.size() < 2) return;
  bool column = true, row = true;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    // Each point is compared with its neighbour, not with the first one. If both tests hold, the
    // column order wins.
    if (std::llabs(static_cast<long long>(pts[i + 1].X - pts[i].X)) > 1000) column = false;
    if (std::llabs(static_cast<long long>(pts[i + 1].Y - pts[i].Y)) > 1000) row = false;
  }
  if (column) {
    SortPointsByAxis(pts, false, Call.Indices);
  } else if (row) {
    SortPointsByAxis(pts, true, Call.Indices);
  }
}

TVPoint2DList TScatterStrategy::LargestPieceStarts(TScatterCall& Call) {
  const TPathsList& pieces = *FCurrNfps;
  std::int32_t largest = 0;
  if (pieces.size() > 1) {
    std::vector<double> areas(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      areas[i] = std::fabs(TPathUtils::Area(pieces[i].front()));
      if (areas[i] > areas[static_cast<std::size_t>(largest)]) largest = static_cast<std::int32_t>(i);
    }
    const double top = areas[static_cast<std::size_t>(largest)];
    Call.Indices.clear();
    // With few pieces or coedge only the largest is used. Otherwise those equal to it are kept,
    // along with the first and last: areas 5, 9, 2, 9, 3 give the indices 0, 1, 3, 4.
    if (pieces.size() < 4 || FSchemeCoedge != 0) {
      Call.Indices.push_back(largest);
    } else {
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (std::fabs(areas[i] - top) <= 1e-6 || i == 0 || i + 1 == pieces.size()) {
          Call.Indices.push_back(static_cast<std::int32_t>(i));
        }
      }
    }
  }
  if (Call.Indices.size() == 1) {
    FArrayStart = Selection3Anchor(Call, OuterPath(largest), true);
    return ArrayNest(pieces[static_cast<std::size_t>(largest)], Call.Info, Call.Shape, Call.Remain, Call.Corner,
                     FArrayMode, true);
  }
  TVPoint2DList result;
  OrderAlignedPieces(Call);
  const bool odd = (FAlterTimes % 2) != 0;
  // Corner has to be known before the order is fixed, since the reversal below depends on it;
  // Selection3Anchor would set it only inside the loop.
  if ((FPlacementHeuristics == 3 || FPlacementHeuristics == 4) && odd) Call.Corner = 2;
  const TPoint2D t1 = Call.Info.ArrayTrans1;
  _temp1 = AlongAxis(t1);
  const bool reverse = _temp1 == -1 ? Call.Corner == 2 : Call.Corner == 0;
  if (reverse) std::reverse(Call.Indices.begin(), Call.Indices.end());
  const double step = t1.Length() - 0.01;
  if (_temp1 == 0) return result;
  for (std::size_t k = 0; k < Call.Indices.size(); ++k) {
    const std::int32_t p = Call.Indices[k];
    FArrayStart = Selection3Anchor(Call, OuterPath(p), false);
    if (k > 0 && !result.empty()) {
      const TPoint2D last = result.back();
      if (AlongAxis(FArrayStart - last) != _temp1) break;
      const double dist = (FArrayStart - last).Length();
      // The next start must continue the line by about one step. For a vector of length 10,
      // distances from 9.99 to 10.989 pass; a longer one ends the chain.
      if (dist < step || dist > 1.1 * step) {
        if (!(FPlacementHeuristics == 4 && dist < step)) break;
        // Heuristic 4 may repair a start that is too close by placing it one vector from the last
        // copy, less 0.01. From (50, 0) with a vector of (10, 0) that is (59.99, 0), or (40.01, 0)
        // for corner 2.
        FArrayStart = Call.Corner == 2 ? last - t1 + TPoint2D(0.01, 0.0) : last + t1 - TPoint2D(0.01, 0.0);
        if (!InPiece(FArrayStart, p)) break;
      }
    }
    TVPoint2DList list =
        ArrayNest(pieces[static_cast<std::size_t>(p)], Call.Info, Call.Shape, Call.Remain, Call.Corner, FArrayMode, false);
    Append(result, list);
    Call.Remain -= static_cast<std::int32_t>(list.size());
  }
  return result;
}

}  // namespace quorvan
