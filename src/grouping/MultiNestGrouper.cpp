// Hole-filling chains (see MultiNestGrouper.h).
#include "grouping/MultiNestGrouper.h"

#include <algorithm>
#include <numbers>
#include <optional>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rectpack/RectUtils.h"

namespace quorvan {

namespace {

// The first polygon of the shape, null when it has none.
const TVHPolygon* FirstPolygon(TNestPartShape& Shape) {
  const TVHPolygonList* polygons = Shape.GetPolygons();
  // A polygon without loops counts as missing too, so the callers can read Outer() without another
  // check.
  if (polygons == nullptr || polygons->Count() == 0 || (*polygons)[0].Count() == 0) return nullptr;
  return &(*polygons)[0];
}

// The box of the shape's rectangular outer loop inflated by Gap; none for a locked shape or another
// outline.
std::optional<TRect2D> GuestBox(TNestPartShape& Shape, double Gap) {
  const TVHPolygon* polygon = FirstPolygon(Shape);
  if (polygon == nullptr || !polygon->Outer().IsRect(true) || Shape.IsLock()) return std::nullopt;
  return polygon->Outer().BoundBox().InflatedRect(Gap);
}

// The box of the shape's first hole inflated by 0.0001 when it is rectangular and holes are not
// banned; none otherwise.
std::optional<TRect2D> HoleBox(TNestPartShape& Shape) {
  const TVHPolygon* polygon = FirstPolygon(Shape);
  // Loop 0 is the outline and loop 1 the first hole, the only one looked at: a round first hole
  // rules the shape out even if its second is a rectangle. A lock is not tested, so a locked shape
  // can be a host though never a guest.
  if (polygon == nullptr || polygon->Count() < 2 || Shape.GetHoleBanned() || !(*polygon)[1].IsRect(true))
    return std::nullopt;
  return (*polygon)[1].BoundBox().InflatedRect(0.0001);
}

}  // namespace

void TMultiNestGrouper::GenerateNestGroup(const TNestPartShapes& Shapes, double Gap, std::int32_t NestingCount,
                                          TNestPartGroupList& Groups) {
  if (NestingCount < 1) return;
  const std::int32_t n = Shapes.Count();
  std::vector<std::optional<TRect2D>> guests(static_cast<std::size_t>(n)), holes(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    guests[i] = GuestBox(*Shapes[i], Gap);
    holes[i] = HoleBox(*Shapes[i]);
  }
  TContainMap direct(static_cast<std::size_t>(n)), turned(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    if (!guests[i]) continue;
    for (std::int32_t j = 0; j < n; ++j) {
      if (j == i || !holes[j]) continue;
      // The turned fit is tried only after the direct one fails, so a host enters at most one of
      // guest i's two lists and the pair is not built twice. The host's lock matters because the
      // turn is later applied to the host, not the guest.
      if (Rect2DHolds(*holes[j], *guests[i], 1e-6) != 0)
        direct[i].push_back(j);
      else if (!Shapes[j]->IsLock() && Rect2DHolds90(*holes[j], *guests[i]) != 0)
        turned[i].push_back(j);
    }
  }

  TChains level;
  for (std::int32_t i = 0; i < n; ++i) {
    level.push_back(std::make_unique<TNestGroup>());
    level.back()->AddPart(i, false);
  }
  TChains collected;
  // The single-shape seeds are not collected. With A fitting B and C, B fitting C, and
  // NestingCount 2, the first pass collects A-B, A-C and B-C, the second A-B-C.
  for (std::int32_t depth = 0; depth < NestingCount; ++depth) {
    level = GenerateGroupSingle(level, direct, turned);
    if (level.empty()) break;
    for (const auto& c : level) collected.push_back(c->Clone());
  }

  TNestDocument* doc = n > 0 ? Shapes[0]->NestDocument() : nullptr;
  for (const auto& chain : collected) {
    auto block = std::make_unique<THoleFilledBlock>(doc, Gap);
    TNestedParts& members = block->NestedParts();
    double angle = 0.0;
    for (std::size_t k = 0; k < chain->GroupIdx.size(); ++k) {
      TNestPartShape* shape = Shapes[chain->GroupIdx[k]];
      // Turns add up outwards, since each flag is relative to the shape before: flags false, true,
      // true give 0, -90 and -180 degrees.
      if (chain->RotateList[k]) angle -= std::numbers::pi / 2.0;
      TPoint2D trans;
      if (k > 0) {
        const TRect2D placed = members.BoundBox();
        // The hole is present for k > 0, because only shapes with a hole box are entered as hosts.
        const TRect2D hole = Rect2DRotateAABB(*holes[chain->GroupIdx[k]], angle);
        // The parts already placed stay put and the host moves around them. With placed.xmin 0,
        // Gap 5 and hole.xmin 20, the host shifts by -25 and its hole box starts at -5.
        trans = TPoint2D(placed.xmin - Gap - hole.xmin, placed.ymin - Gap - hole.ymin);
      }
      shape->GenerateNestedParts(nullptr, trans, angle, members);
    }
    // Members were added innermost first; the reversal puts the outermost host first, which
    // NormalizeToFirst below relies on.
    for (std::int32_t a = 0, b = members.Count() - 1; a < b; ++a, --b) members.Exchange(a, b);
    Groups.Add(std::move(block));
  }
  for (TNestPartGroup* g : Groups) g->NormalizeToFirst();
}

void TMultiNestGrouper::GenerateNestGroupWithPriority(const TNestPartShapes& Shapes, double Gap,
                                                      std::int32_t NestingCount, TNestPartGroupList& Groups) {
  if (NestingCount < 1) return;
  const TNestPartShapesList classes = Shapes.ClassifyByPriority(true);
  for (const auto& cls : classes) {
    // The separate list limits the normalising to this class's new groups, so those already in
    // Groups keep their position.
    TNestPartGroupList part;
    GenerateNestGroup(*cls, Gap, NestingCount, part);
    while (!part.Empty()) Groups.Add(part.Extract(0));
  }
}

TMultiNestGrouper::TChains TMultiNestGrouper::GenerateGroupSingle(const TChains& Chains, const TContainMap& DirectMap,
                                                                  const TContainMap& TurnedMap) {
  TChains result;
  for (const auto& c : Chains) {
    // The last index is the outermost shape so far. A chain without a host for it yields nothing
    // here, but the caller has already collected it.
    const std::int32_t t = c->GroupIdx.back();
    for (std::int32_t h : DirectMap[t]) {
      auto e = c->Clone();
      e->AddPart(h, false);
      result.push_back(std::move(e));
    }
    for (std::int32_t h : TurnedMap[t]) {
      auto e = c->Clone();
      e->AddPart(h, true);
      result.push_back(std::move(e));
    }
  }
  return result;
}

}  // namespace quorvan
