// Helpers of the row, block-row and arc tests of the free-angle nester: run set-up on a frame
// without plate, group units of rectangles and layout checks.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "jobmodel/groups/PartGroup.h"
#include "regular/ArbitraryTestUtil.h"

namespace quorvan::test {

// Run set-up of the probe on a w × h frame without plate.
inline void SetupFrame(TProbeArbitrary& n, TNestPartShape* shape, double w, double h, double gap = 0.0) {
  n.FX = w;
  n.FY = h;
  n.InitParams(nullptr, shape, gap);
}

// A group of the shapes at the positions (angles 0 unless given).
inline std::unique_ptr<TNestPartGroup> GroupOf(TNestDocument& doc, const std::vector<TNestPartShape*>& shapes,
                                               const std::vector<TPoint2D>& at,
                                               const std::vector<double>& radians = {}) {
  auto group = std::make_unique<TNestPartGroup>(&doc, 0.0);
  for (std::size_t i = 0; i < shapes.size(); ++i)
    group->AddMember(shapes[i], at[i], i < radians.size() ? radians[i] : 0.0);
  group->GetPolygons();
  return group;
}

// Appends a group unit with the given row and column steps (offset: its box to the origin).
inline void AddGroupUnit(TProbeArbitrary& n, TUnitList& units, std::unique_ptr<TNestPartGroup> group,
                         const TPoint2D& row, const TPoint2D& column) {
  const TRect2D box = group->BoundBox();
  n.FBoundList->push_back(box);
  units.push_back({TPoint2D(-box.xmin, -box.ymin), row, column});
  n.FGroupList->Add(std::move(group));
}

// True when every part's box lies in (0, 0)–(w, h) within the tolerance.
inline bool AllInside(const TNestedParts& parts, double w, double h, double tol = 1e-3) {
  for (const TNestedPart* p : parts) {
    const TRect2D b = p->BoundBox();
    if (b.xmin < -tol || b.ymin < -tol || b.xmax > w + tol || b.ymax > h + tol) return false;
  }
  return true;
}

// Whether the angle equals the expected one modulo a full turn.
inline bool SameTurn(double a, double b) {
  const double d = std::remainder(a - b, 2.0 * 3.14159265358979323846);
  return std::fabs(d) <= 1e-6;
}

}  // namespace quorvan::test
