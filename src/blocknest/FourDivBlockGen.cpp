// The four-division block generator: the large kinds packed by the four-block division packer on
// the (possibly shortened) plate, the small kinds filled into the rest (see BlockNester.h).
#include <algorithm>
#include <cstdint>
#include <memory>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

// A kind is large while its padded area is not below 1 / AreaLimit of the padded space and its
// shorter side not below 1 / SideLimit of the space's longer side.
struct TLargeLimits {
  double Area;
  double Side;
};

// Smaller numbers are stricter, so the test tightens as large kinds accumulate, and the outcome
// depends on the order of the list. For a space 3000 long, the shorter side must exceed 30 while
// at most two kinds are large, but about 71.4 with four large among twelve kinds.
TLargeLimits LimitsFor(std::int32_t largeSoFar, std::size_t kinds) {
  if (largeSoFar <= 2) return {250.0, 100.0};
  if (largeSoFar == 3) return {240.0, 80.0};
  if (kinds < 6) return {240.0, 50.0};
  if (kinds < 10) return {225.0, 46.0};
  return {200.0, 42.0};
}

// The packer's search level when the caller left it to the generator.
std::int32_t DefaultTimeLimit(std::size_t leadingKinds) {
  if (leadingKinds < 6) return 2;
  if (leadingKinds < 13) return 3;
  // The level grows with the list up to a ceiling: 22 kinds give 4, and 30 or more give 6.
  return std::min<std::int32_t>(6, static_cast<std::int32_t>(leadingKinds / 5));
}

}  // namespace

// Splits the list into large and small kinds, each with a map keyed by its own new positions. The
// large ones decide whether there is a block at all; the small ones only fill its remaining room.
std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectFourDivBlockFill(
    const TNestRectList& PartRects, const TNestingRectMap& rectMap, const TNestingAttachTranses& attachTranses,
    const TNestSpace& Space, double Gap, bool UseValue, bool TrySingle, bool autoSize, std::int32_t TimeLimit) {
  if (PartRects.empty()) return nullptr;
  const double S = std::max(Space.Height(), Space.Width());
  const double A = Space.Rect.InflatedRect(Gap / 2.0).AreaAbs();
  TNestRectList large;
  TNestRectList small;
  TNestingRectMap largeMap;
  TNestingRectMap smallMap;
  for (std::size_t i = 0; i < PartRects.size(); ++i) {
    const TNestRect& r = PartRects[i];
    const double area = r.Rect.InflatedRect(Gap / 2.0).AreaAbs();
    const double side = std::min(r.Width(), r.Height());
    const double q = area > 0.0 ? A / area : 0.0;
    const TLargeLimits limits = LimitsFor(static_cast<std::int32_t>(large.size()), PartRects.size());
    // The checks above zero come first so that S / side never divides by zero; a kind without area
    // or side counts as small.
    const bool isLarge = area > 0.0 && side > 0.0 && q <= limits.Area && S / side < limits.Side;
    TNestPartShape* shape = nullptr;
    rectMap.TryGetValue(static_cast<std::int32_t>(i), shape);
    TNestRectList& list = isLarge ? large : small;
    (isLarge ? largeMap : smallMap).Add(static_cast<std::int32_t>(list.size()), shape);
    // Must follow the map insert, which uses the list's size before the push as this kind's
    // position.
    list.push_back(r);
  }
  // Large kinds that fill less than a fifth of the space give no block, however many small ones
  // there are.
  if (TotalAreaRatio(large, Space.Rect, Gap) < 0.2) return nullptr;
  std::unique_ptr<TNestPartBlock> block =
      MultiRectFourDivBlockGen(large, largeMap, attachTranses, Space, Gap, UseValue, TrySingle, autoSize, TimeLimit);
  if (block && !block->NestedParts().Empty() && !small.empty())
    FillRest(*block, small, smallMap, attachTranses, Space, Gap);
  return block;
}

std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectFourDivBlockGen(
    const TNestRectList& PartRects, const TNestingRectMap& rectMap, const TNestingAttachTranses& attachTranses,
    const TNestSpace& Space, double Gap, bool UseValue, bool TrySingle, bool autoSize, std::int32_t TimeLimit) {
  if (PartRects.empty()) return nullptr;
  const double R = SpaceFillRatio(PartRects, Space, Gap);
  const std::int32_t T = TotalAmount(PartRects, 1);
  bool IsFull = true;
  TRect2D plate = Space.Rect;
  if (autoSize) {
    if (IsSparseSpace(R, T, 0.1, 0.25, 0.35)) return nullptr;
    ShortenByLadder(plate, R, 0.85, T, IsFull);
  }
  // The flag comes from R and not from IsFull, which stays true without autoSize even when the
  // list fills little of the space.
  const TNestRectList working = WorkingList(PartRects, rectMap, Space, R > 0.85);
  const TNestRectList leading = SelectLeadingKinds(working, Space.Rect, Gap, TLeadingBands::FourDivision);
  const std::int32_t level = TimeLimit < 1 ? DefaultTimeLimit(leading.size()) : TimeLimit;
  // More than 80 leading kinds are refused before any packing starts.
  if (leading.size() > 80) return nullptr;

  if (working.size() == 1) {
    const TNestRect& only = working.front();
    if (only.Amount <= 2 && autoSize) return nullptr;
    if (!IsFull) {
      // On a shortened plate of 600 x 300 the limit is 6000: a piece of 100 x 80 widens it to 672,
      // one of 50 x 50 to 648, neither beyond the space's right edge.
      const double f = only.Area() > plate.AreaAbs() / 30.0 ? 1.12 : 1.08;
      plate.xmax = std::min(Space.Rect.xmax, plate.xmin + plate.Width() * f);
    }
    std::unique_ptr<TNestPartBlock> block = SingleKindBlock(plate, working, 0, rectMap, attachTranses, Gap, 2);
    if (block) block->SetPlate(Space.Width(), Space.Height());
    return block;
  }

  TNestedRects packing;
  if (IsFull || (R >= 0.75 && T <= 50 && leading.size() <= 10)) {
    TMultiFourBlockNest packer(plate, leading, Gap, 0.05, 1);
    packer.StartNestOut(packing, level, UseValue);
    double placed = 0.0;
    for (const TNestedRect& r : packing) placed += r.NestRect.Rect.AreaAbs();
    // Measured against the plate actually packed, which may be shorter than the space, and taken
    // before the jostler runs.
    const double U = plate.AreaAbs() > 0.0 ? placed / plate.AreaAbs() : 0.0;
    if (Gap < 1e-6 && !packing.Empty()) RectBlockJostler(packing, plate, true);
    // Receives the whole working list, not just the leading kinds, and its block, if there is one,
    // replaces the packing.
    std::unique_ptr<TNestPartBlock> single =
        TrySingleKindBlock(IsFull, TrySingle, Space, R, working, U, plate, rectMap, attachTranses, Gap, false);
    if (single) return single;
  } else {
    // Searches on the full space; the shortened plate plays no part in this branch.
    const std::int32_t k = MultiRectBinarySearchAreaNest(leading, Space.Rect, Gap, 4, packing);
    if (k == 0 && packing.Count() < T) IsFull = true;
  }
  if (packing.Empty()) return nullptr;
  return BlockFromPacking(packing, rectMap, attachTranses, Space, Gap, 23, IsFull, false);
}

}  // namespace quorvan
