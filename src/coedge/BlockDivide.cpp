/*
 * Splits placed parts into pieces by looking at their bounding boxes alone. The axis divisions
 * sort a copy of the list by lower box end and cut where a sweep finds clear space; the piece
 * counts then decide which axis is taken. The row division collects the parts of one shape into
 * runs, scores the runs of both directions and stacks runs of equal extent into rows. Box
 * dictionaries are computed up front and handed down, and they must cover the items sorted or
 * swept, because at() throws on a missing key.
 */
#include "coedge/BlockDivide.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <unordered_set>
#include <utility>

#include "containers/ContainerUtils.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// A lone pair scores 2 − 1.45 = 0.55, just above the 0.5 that DivideBlock asks for, so one pair is
// enough to make a direction usable.
constexpr double PieceCost = 1.45;
constexpr double IntervalTol = 0.000001;

// Comparators return an int, and a plain cast would turn a difference of 0.4 into 0 and treat the
// two boxes as equal.
int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

double LowerOf(const TRect2D& box, bool LeftRight) { return LeftRight ? box.xmin : box.ymin; }
double UpperOf(const TRect2D& box, bool LeftRight) { return LeftRight ? box.xmax : box.ymax; }

// The boxes are a snapshot keyed by pointer, so they go stale if a part is moved while the
// dictionary is in use.
TPartBoxDict BoxesOf(const TNestedParts& Parts) {
  TPartBoxDict boxes;
  boxes.reserve(static_cast<std::size_t>(Parts.Count()));
  for (const TNestedPart* p : Parts) boxes.emplace(p, p->BoundBox());
  return boxes;
}

TPartSetBoxDict BoxesOf(const std::vector<TNestedParts*>& Partss) {
  TPartSetBoxDict boxes;
  boxes.reserve(Partss.size());
  for (const TNestedParts* p : Partss) boxes.emplace(p, p->BoundBox());
  return boxes;
}

// Sweeps the items sorted by their lower end on the axis: a new piece begins where the largest
// upper end so far lies strictly below the next item's lower end. Boxes of the items in Boxes.
template <class TItem, class TBoxes, class TNewPiece, class TAdd>
void Sweep(const std::vector<TItem>& Sorted, const TBoxes& Boxes, bool LeftRight, TNewPiece NewPiece, TAdd Add) {
  // The start value is not compared with anything, because the first item opens a piece before top
  // is read. Ranges 0..10, 5..8, 10..12 and 13..15 give two pieces: 10 is not strictly above 10,
  // but 13 lies above 12.
  double top = 0.0;
  for (std::size_t i = 0; i < Sorted.size(); ++i) {
    const TRect2D& box = Boxes.at(Sorted[i]);
    if (i == 0 || top < LowerOf(box, LeftRight)) NewPiece();
    Add(Sorted[i]);
    // The maximum is needed because a short box can lie inside a longer one: after 0..10 and 5..8,
    // taking 8 as the top would cut through the first box at a next item starting at 9.
    top = i == 0 ? UpperOf(box, LeftRight) : std::max(top, UpperOf(box, LeftRight));
  }
}

// Whether a division of Count pieces qualifies for n items.
bool Qualifies(std::size_t Count, double R) { return Count >= 2 && static_cast<double>(Count) < 2.0 * R - 1.0; }

// The choice of DividePartByAxis over the piece counts p (x) and q (y): 1 x, 2 y, 0 none.
int ChooseAxis(std::size_t N, std::size_t P, std::size_t Q) {
  // For 16 items r is 4 and the limit is 7, so 2 to 6 pieces qualify. With one or two items the
  // limit is below 2 and no division is possible.
  const double r = std::sqrt(static_cast<double>(N));
  if (Qualifies(P, r)) {
    // Q needs no upper test of its own: P is within the limit, so a count of at least 2 that lies
    // nearer to r is within it too. For 16 items, P = 2 and Q = 5 choose y; a tie stays with x.
    if (Q >= 2 && std::fabs(static_cast<double>(P) - r) > std::fabs(static_cast<double>(Q) - r)) return 2;
    return 1;
  }
  return Qualifies(Q, r) ? 2 : 0;
}

}  // namespace

void TBlockDivide::SortParts(TNestedParts& Parts, bool LeftRight, const TPartBoxDict* BdDict) {
  TPartBoxDict own;
  if (BdDict == nullptr) {
    own = BoxesOf(Parts);
    BdDict = &own;
  }
  // This reorders the caller's list in place, which is why TryDivide passes a copy.
  Parts.Sort([&](const TNestedPart* a, const TNestedPart* b) {
    return Sign(LowerOf(BdDict->at(a), LeftRight) - LowerOf(BdDict->at(b), LeftRight));
  });
}

void TBlockDivide::SortBlockParts(std::vector<TNestedParts*>& Partss, bool LeftRight, const TPartSetBoxDict* BdDict) {
  TPartSetBoxDict own;
  if (BdDict == nullptr) {
    own = BoxesOf(Partss);
    BdDict = &own;
  }
  TListUtils::MergeSort(Partss, [&](const TNestedParts* a, const TNestedParts* b) {
    return Sign(LowerOf(BdDict->at(a), LeftRight) - LowerOf(BdDict->at(b), LeftRight));
  });
}

double TBlockDivide::EvulateScore(const TPartPieces& Division) {
  double parts = 0.0;
  // Fewer and longer pieces win: one piece of five parts scores 3.55, pieces of three and two
  // score 2.1, and an empty division scores 0.
  for (const auto& piece : Division) parts += piece->Count();
  return parts - PieceCost * static_cast<double>(Division.size());
}

namespace {

// TryDivideByX (LeftRight false: sorted by lower y) and TryDivideByY (true).
TPartPieces TryDivide(const TNestedParts& Parts, bool LeftRight) {
  if (Parts.Empty()) throw ENestError("TBlockDivide: nothing to divide");
  const TPartBoxDict boxes = BoxesOf(Parts);
  TNestedParts sorted(false);
  for (TNestedPart* p : Parts) sorted.Add(p);
  TBlockDivide::SortParts(sorted, LeftRight, &boxes);
  TPartPieces pieces;
  // Sweep opens a piece before it adds the first item, so pieces.back() exists whenever the add
  // step runs.
  Sweep(
      sorted.Items(), boxes, LeftRight, [&] { pieces.push_back(std::make_unique<TNestedParts>(false)); },
      [&](TNestedPart* p) { pieces.back()->Add(p); });
  return pieces;
}

TPartSetPieces TryDivideBlock(const std::vector<TNestedParts*>& Partss, bool LeftRight) {
  if (Partss.empty()) throw ENestError("TBlockDivide: nothing to divide");
  const TPartSetBoxDict boxes = BoxesOf(Partss);
  std::vector<TNestedParts*> sorted = Partss;
  TBlockDivide::SortBlockParts(sorted, LeftRight, &boxes);
  TPartSetPieces pieces;
  Sweep(
      sorted, boxes, LeftRight, [&] { pieces.emplace_back(); }, [&](TNestedParts* p) { pieces.back().push_back(p); });
  return pieces;
}

}  // namespace

TPartPieces TBlockDivide::TryDivideByX(const TNestedParts& Parts) { return TryDivide(Parts, false); }
TPartPieces TBlockDivide::TryDivideByY(const TNestedParts& Parts) { return TryDivide(Parts, true); }
TPartSetPieces TBlockDivide::TryDivideBlockByX(const std::vector<TNestedParts*>& Partss) {
  return TryDivideBlock(Partss, false);
}
TPartSetPieces TBlockDivide::TryDivideBlockByY(const std::vector<TNestedParts*>& Partss) {
  return TryDivideBlock(Partss, true);
}

TPartPieces TBlockDivide::DividePartByAxis(const TNestedParts& Parts, bool& Succ) {
  TPartPieces x = TryDivideByX(Parts);
  TPartPieces y = TryDivideByY(Parts);
  const int axis = ChooseAxis(static_cast<std::size_t>(Parts.Count()), x.size(), y.size());
  Succ = axis != 0;
  if (axis == 1) return x;
  if (axis == 2) return y;
  return {};
}

TPartSetPieces TBlockDivide::DividePartsByAxis(const std::vector<TNestedParts*>& Partss, bool& Succ) {
  TPartSetPieces x = TryDivideBlockByX(Partss);
  TPartSetPieces y = TryDivideBlockByY(Partss);
  const int axis = ChooseAxis(Partss.size(), x.size(), y.size());
  Succ = axis != 0;
  if (axis == 1) return x;
  if (axis == 2) return y;
  return {};
}

namespace {

// DividePart over boxes computed by the caller.
TPartPieces DividePartWith(const TNestedParts& Parts, bool LeftRight, double Gap, const TPartBoxDict& Boxes) {
  // Runs keyed by the rounded extent across the run direction, in the order their first parts
  // stand in the list.
  std::map<std::pair<double, double>, std::size_t> keys;
  std::vector<std::unique_ptr<TNestedParts>> runs;
  for (TNestedPart* p : Parts) {
    const TRect2D& box = Boxes.at(p);
    // The key uses the other axis than the sort. For runs along x, boxes spanning y 10.2..30.4 and
    // 9.8..30.3 both get the key (10, 30) and land in the same run.
    const std::pair<double, double> key{std::nearbyint(LowerOf(box, !LeftRight)), std::nearbyint(UpperOf(box, !LeftRight))};
    // runs.size() is read before the push below, so a new key stores the index its run is about to
    // get.
    auto [at, added] = keys.try_emplace(key, runs.size());
    if (added) runs.push_back(std::make_unique<TNestedParts>(false));
    runs[at->second]->Add(p);
  }
  TPartPieces division;
  for (auto& run : runs) {
    if (run->Count() < 2) continue;
    TBlockDivide::SortParts(*run, LeftRight, &Boxes);
    auto piece = std::make_unique<TNestedParts>(false);
    const TNestedPart* previous = nullptr;
    for (TNestedPart* p : *run) {
      // The distance is taken from the part just before, and equality still joins: with an upper
      // end of 10 and Gap 5, a part starting at 15 stays in the piece and one at 15.1 starts
      // another.
      if (previous != nullptr &&
          UpperOf(Boxes.at(previous), LeftRight) + Gap < LowerOf(Boxes.at(p), LeftRight)) {
        if (piece->Count() >= 2) {
          division.push_back(std::move(piece));
          piece = std::make_unique<TNestedParts>(false);
        } else {
          // A single part before a break is left out of the division; DivideBlock later finds it
          // missing from the rows and passes it to RestParts.
          piece->Clear();
        }
      }
      piece->Add(p);
      previous = p;
    }
    if (piece->Count() >= 2) division.push_back(std::move(piece));
  }
  return division;
}

}  // namespace

TPartPieces TBlockDivide::DividePart(const TNestedParts& Parts, bool LeftRight, double Gap) {
  return DividePartWith(Parts, LeftRight, Gap, BoxesOf(Parts));
}

TPieceRows TBlockDivide::DivideBlock(const TNestedParts& BlockNested, double Gap, TNestedParts& RestParts) {
  const TPartBoxDict boxes = BoxesOf(BlockNested);
  // Part sets per shape, in the order the shapes are first met.
  std::vector<TNestPartShape*> shapes;
  std::unordered_map<TNestPartShape*, std::unique_ptr<TNestedParts>> sets;
  double s = 99999.0;
  for (TNestedPart* p : BlockNested) {
    auto& set = sets[p->Part()];
    if (!set) {
      set = std::make_unique<TNestedParts>(false);
      shapes.push_back(p->Part());
      const TRect2D own = p->Part()->BoundBox();
      // The smallest side over the shapes of the block is complete before the second loop uses it,
      // so the first shape is already bounded by the smallest one.
      s = std::min({s, own.Width(), own.Height()});
    }
    set->Add(p);
  }

  TPieceRows rows;
  for (TNestPartShape* shape : shapes) {
    TNestedParts& set = *sets[shape];
    // Keeps a run from bridging a hole as wide as the smallest box side plus a gap distance on
    // both sides: side 20 and gap distance 5 cap Gap at 29.5.
    Gap = std::min(Gap, s + 2.0 * set.First()->Part()->GetGapDist() - 0.5);
    TPartPieces h = DividePartWith(set, true, Gap, boxes);
    TPartPieces v = DividePartWith(set, false, Gap, boxes);
    const double sh = EvulateScore(h);
    const double sv = EvulateScore(v);
    if (sh < 0.5 && sv < 0.5) {
      for (TNestedPart* p : set) RestParts.Add(p);
      continue;
    }
    // Equal scores choose the runs along y.
    const bool useH = sh > sv;
    TPartPieces& d = useH ? h : v;
    // Pieces of runs along x stack along y and are compared over their x ranges; the other way
    // round for runs along y.
    std::vector<TNestedParts*> order;
    order.reserve(d.size());
    for (auto& piece : d) order.push_back(piece.get());
    const TPartSetBoxDict pieceBoxes = BoxesOf(order);
    SortBlockParts(order, !useH, &pieceBoxes);
    // The sorted order holds raw pointers, so ownership is parked here and each piece is moved out
    // once when its row takes it. The entries of d are null from here on.
    std::unordered_map<TNestedParts*, std::unique_ptr<TNestedParts>> owned;
    for (auto& piece : d) owned.emplace(piece.get(), std::move(piece));

    auto interval = [&](const TRect2D& b) {
      return useH ? TGeInterval(b.xmin, b.xmax, IntervalTol) : TGeInterval(b.ymin, b.ymax, IntervalTol);
    };
    // Two equal pieces must not share a row when a part of another shape has its box in the space
    // between them; parts of the same shape are not tested.
    auto gapMeetsOtherShape = [&](const TRect2D& prev, const TRect2D& cur) {
      const TRect2D gapRect = useH ? TRect2D(TPoint2D(cur.xmin, prev.ymax), TPoint2D(cur.xmax, cur.ymin))
                                   : TRect2D(TPoint2D(prev.xmax, cur.ymin), TPoint2D(cur.xmin, cur.ymax));
      for (const TNestedPart* p : BlockNested)
        if (p->Part() != shape && gapRect.RelationWithRect(boxes.at(p), IntervalTol) != 0) return true;
      return false;
    };

    std::unordered_set<const TNestedPart*> inRows;
    const TRect2D* previous = nullptr;
    for (TNestedParts* piece : order) {
      const TRect2D& box = pieceBoxes.at(piece);
      bool joins = false;
      if (previous != nullptr) {
        const TGeInterval a = interval(*previous);
        const TGeInterval b = interval(box);
        // A piece is compared with its direct predecessor and not with the first piece of the row.
        joins = b.IsEqualAtLower(a) && b.IsEqualAtUpper(a) && !gapMeetsOtherShape(*previous, box);
      }
      if (!joins) rows.emplace_back();
      for (const TNestedPart* p : *piece) inRows.insert(p);
      rows.back().push_back(std::move(owned.at(piece)));
      previous = &box;
    }
    // Catches the parts dropped as singles or cut off by gaps, so that a part of a divided shape
    // ends in a row or in RestParts.
    for (TNestedPart* p : set)
      if (inRows.count(p) == 0) RestParts.Add(p);
  }
  return rows;
}

}  // namespace quorvan
