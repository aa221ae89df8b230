// Partial blocks: a compact band of a requested number of placed parts, taken from the top or the
// left side of a layout, and the block of such a band (see BlockNester.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "containers/RTree.h"
#include "blocknest/SharedRecords.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan {

namespace {

// Tolerance for "reaches beyond the window": coordinates that only differ by rounding stay inside.
constexpr double BeyondTol = 1e-6;

std::unique_ptr<TNestedParts> CloneAll(const std::vector<TNestedPart*>& Parts, std::size_t Count) {
  auto out = std::make_unique<TNestedParts>();
  for (std::size_t i = 0; i < Count && i < Parts.size(); ++i) out->Add(Parts[i]->Clone());
  return out;
}

// The view only borrows the parts, and the sorted pointers are copied back. Callers cut from the
// end or append from the front, so this order decides which parts are given up or taken first.
void SortBand(std::vector<TNestedPart*>& Parts, bool FromLeft) {
  TNestedParts view(false);
  for (TNestedPart* p : Parts) view.Add(p);
  if (FromLeft)
    SortNestedParts(view, TXYComparer());
  else
    SortNestedParts(view, TYXComparer());
  Parts = view.Items();
}

// Count must not exceed the list's size, since the loop has no check of its own.
double BoxArea(const std::vector<TNestedPart*>& Parts, std::size_t Count) {
  TRect2D box = TRect2D::Invalid();
  for (std::size_t i = 0; i < Count; ++i) box.Extend(Parts[i]->BoundBox());
  return box.AreaAbs();
}

// Drops up to m - 1 parts from the end when the band gets denser by it (see ExtractNestedParts).
void TrimBand(std::vector<TNestedPart*>& Result, bool FromLeft, double D0) {
  const auto count = static_cast<std::int32_t>(Result.size());
  if (count == 0) return;
  TNestedParts view(false);
  for (TNestedPart* p : Result) view.Add(p);
  // The value compared is box area per part, so smaller means denser. For 12 parts m is at most 4,
  // so up to 3 are dropped. With D0 = 100, a box of 1320 gives 110 per part; if 11 parts need only
  // 1100, that is 100, and one part is dropped provided no shorter band does better.
  std::int32_t m = view.GetPartMaxCount(FromLeft ? -1 : 1);
  m = std::min(m, (count + 2) / 3);
  if (count > 8) m = std::max(m, 2);
  double d = BoxArea(Result, Result.size()) / count;
  std::int32_t dropped = 0;
  for (std::int32_t k = 1; k <= m - 1 && k < count; ++k) {
    const double density = BoxArea(Result, static_cast<std::size_t>(count - k)) / (count - k);
    if (density < d) {
      d = density;
      dropped = k;
    }
    if (d < D0) break;
  }
  // The cut is made only when the best band comes within 6.5 percent of the whole layout's area
  // per part; otherwise the requested number stays.
  if (d < 1.065 * D0) Result.resize(static_cast<std::size_t>(count - dropped));
}

}  // namespace

std::unique_ptr<TNestedParts> TBlockNester::ExtractNestedParts(const TNestedParts& Parts, std::int32_t Count,
                                                               bool FromLeft, bool Refine) {
  const std::int32_t N = Parts.Count();
  if (Count <= 0 || N == 0) return std::make_unique<TNestedParts>();
  if (Count == 1 && N == 2) return CloneAll(Parts.Items(), 1);
  if (Count >= N) return CloneAll(Parts.Items(), Parts.Items().size());

  TRTree<TNestedPart*> tree(8);
  for (TNestedPart* p : Parts) tree.Insert(p, p->BoundBox());
  const TRect2D B = Parts.BoundBox();
  // The window takes the requested share of the box: 10 of 40 parts in a layout 200 wide give a
  // window 50 wide. This is only a first estimate, as the search also finds parts that merely
  // reach into it.
  const double share = static_cast<double>(Count) / N;
  TRect2D window = B;
  if (FromLeft)
    window.xmax = B.xmin + share * B.Width();
  else
    window.ymin = B.ymax - share * B.Height();
  std::vector<TNestedPart*> found = tree.Search(window, 1e-6);
  const auto n = static_cast<std::int32_t>(found.size());
  const auto c = static_cast<std::size_t>(Count);
  // An exact hit is returned as found, without trimming even when Refine is set.
  if (n == Count) return CloneAll(found, found.size());

  std::vector<TNestedPart*> result;
  if (n > Count) {
    SortBand(found, FromLeft);
    if (Refine) {
      std::vector<TNestedPart*> beyond;  // E: taken from the end of the band
      // Walking backwards keeps the remaining indices valid during erase. It also leaves the part
      // nearest the front of the band last in beyond, where the refill below pops it first.
      for (std::size_t i = found.size(); i-- > 0;) {
        const TRect2D box = found[i]->BoundBox();
        const bool out = FromLeft ? box.xmax > window.xmax + BeyondTol : box.ymin < window.ymin - BeyondTol;
        if (out) {
          beyond.push_back(found[i]);
          found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      const auto e = static_cast<std::int32_t>(beyond.size());
      // Special case for nearly the whole layout: the parts are refilled by distance from the
      // upper-left corner, so those left out are the farthest from it. With N = 100, Count = 97
      // and 12 parts beyond, 3 < 4 holds; if k is at least 4, the nine nearest return and three
      // stay out.
      if (found.size() < c && n == N && Count >= static_cast<std::int32_t>(std::floor(0.95 * N)) &&
          N - Count < e / 3 && Count > 40) {
        TNestPartShape* shape = Parts.First()->Part();
        const std::int32_t k = shape ? shape->YColCountMax(FromLeft ? B.Height() / 2 : B.Width() / 2) : 0;
        if (N - Count < k) {
          const TPoint2D corner = B.XMinYMax();
          auto dist = [&](const TNestedPart* p) { return (p->BoundBox().CenterPoint() - corner).Length(); };
          std::stable_sort(beyond.begin(), beyond.end(),
                           [&](const TNestedPart* a, const TNestedPart* b) { return dist(a) < dist(b); });
          std::size_t front = 0;
          while (found.size() < c && front < beyond.size()) found.push_back(beyond[front++]);
          beyond.erase(beyond.begin(), beyond.begin() + static_cast<std::ptrdiff_t>(front));
        }
      }
      while (found.size() < c && !beyond.empty()) {
        found.push_back(beyond.back());
        beyond.pop_back();
      }
    }
    // The minimum keeps resize from growing the list, which would add null pointers.
    found.resize(std::min(found.size(), c));
    result = std::move(found);
  } else {
    std::vector<TNestedPart*> others;
    for (TNestedPart* p : Parts)
      if (std::find(found.begin(), found.end(), p) == found.end()) others.push_back(p);
    SortBand(others, FromLeft);
    // The parts found stay in front and the appended ones stand last, so TrimBand gives up the
    // appended ones first.
    result = std::move(found);
    for (std::size_t i = 0; result.size() < c && i < others.size(); ++i) result.push_back(others[i]);
  }
  if (Refine) TrimBand(result, FromLeft, B.AreaAbs() / N);
  return CloneAll(result, result.size());
}

std::unique_ptr<TNestPartBlock> TBlockNester::ExtractPartialBlock(const TNestPartBlock& Block, std::int32_t Count,
                                                                  bool FromLeft, bool Refine) {
  std::unique_ptr<TNestedParts> parts = ExtractNestedParts(Block.NestedParts(), Count, FromLeft, Refine);
  if (parts->Empty()) return nullptr;
  TNestedPartGroupList groups;
  // The group points into parts, so that list must stay alive until the block is generated. A
  // single part has no partner to share an edge with.
  if (Block.IsCoedgedAll() && parts->Count() > 1)
    groups.push_back(std::make_unique<TGroup<TNestedPart*>>(parts->ToCoedgeGroup()));
  return TNestPartBlock::GenerateBlock(*parts, &groups, false);
}

}  // namespace quorvan
