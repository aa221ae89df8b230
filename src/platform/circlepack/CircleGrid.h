// The circle packers' shared tools: a uniform grid of circle centres for neighbour queries, the
// exact layout test and the row counts of hexagonal layouts.
//
// Contract of the unit:
// - TCircleGrid covers a rectangle [X0, X0 + Width] × [Y0, Y0 + Height] with square cells of at
//   least the given size (larger when the rectangle would need too many cells). Points outside the
//   rectangle fall into the border cells, so a query never misses an item. ForNear calls its
//   function with the id of every item whose cell meets the box of half side Reach about the
//   point (a superset of the items within Reach). Not synchronised; a value type.
// - LayoutKeepsGap answers whether circles (centres with radii) lie inside the rectangle
//   [0, Width] × [0, Height] (each centre at least its radius from every edge) and keep centre
//   distances of at least r1 + r2 + Gap, both within the slack CircleSlack = 1e-9.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/geometry/Point2D.h"

namespace quorvan::circlepack {

inline constexpr double CircleSlack = 1e-9;
// Rounding allowance of row and ring counts: a layout may reach this far beyond its region.
inline constexpr double CountEps = 1e-10;
inline const double Sqrt3Half = std::sqrt(3.0) / 2.0;

// The most circles an equal-circle layout lays out; a container that would take more places
// nothing (its positions would not fit in memory).
inline constexpr double MaxLayoutCircles = 2.0e7;

// A gap or clearance: not a number or negative counts as 0.
inline double NonNegative(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

// ⌊v⌋ for v ≥ 0 (capped far beyond any count), −1 for a negative v or not a number.
inline std::int64_t FloorCount(double v) {
  if (!(v >= 0.0)) return -1;
  return static_cast<std::int64_t>(std::floor(std::min(v, 1.0e15)));
}

// Circles at pitch d on a row of centre extent a: a full row from its start, and a row shifted
// by half a pitch (the odd rows of a hexagonal layout).
struct TRowCounts {
  std::int64_t Full = 0, Shifted = 0;
};
inline TRowCounts RowCounts(double a, double d) {
  TRowCounts c;
  c.Full = FloorCount((a + CountEps) / d) + 1;
  c.Shifted = a + CountEps >= d / 2.0 ? FloorCount((a - d / 2.0 + CountEps) / d) + 1 : 0;
  return c;
}

class TCircleGrid {
 public:
  TCircleGrid() = default;
  TCircleGrid(double X0, double Y0, double Width, double Height, double Cell) { Reset(X0, Y0, Width, Height, Cell); }

  void Reset(double X0, double Y0, double Width, double Height, double Cell) {
    FX0 = X0;
    FY0 = Y0;
    const double w = std::isfinite(Width) ? std::max(Width, 0.0) : 0.0;
    const double h = std::isfinite(Height) ? std::max(Height, 0.0) : 0.0;
    double cell = std::isfinite(Cell) && Cell > 0.0 ? Cell : std::max({w, h, 1.0});
    // At most about a million cells, whatever the ratio of container to circle.
    while ((w / cell + 1.0) * (h / cell + 1.0) > 1.0e6) cell *= 2.0;
    FCell = cell;
    FNx = static_cast<std::int32_t>(std::min(w / cell, 2.0e6)) + 1;
    FNy = static_cast<std::int32_t>(std::min(h / cell, 2.0e6)) + 1;
    FCells.assign(static_cast<std::size_t>(FNx) * static_cast<std::size_t>(FNy), {});
  }

  void Add(std::int32_t Id, const TPoint2D& P) { FCells[Index(CellX(P.x), CellY(P.y))].push_back(Id); }

  template <class F>
  void ForNear(const TPoint2D& P, double Reach, F&& Fn) const {
    const std::int32_t x0 = CellX(P.x - Reach), x1 = CellX(P.x + Reach);
    const std::int32_t y0 = CellY(P.y - Reach), y1 = CellY(P.y + Reach);
    for (std::int32_t j = y0; j <= y1; ++j)
      for (std::int32_t i = x0; i <= x1; ++i)
        for (std::int32_t id : FCells[Index(i, j)]) Fn(id);
  }

 private:
  std::int32_t Clamp(double v, std::int32_t n) const {
    if (!(v > 0.0)) return 0;  // also not a number
    if (v >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<std::int32_t>(v);
  }
  std::int32_t CellX(double x) const { return Clamp((x - FX0) / FCell, FNx); }
  std::int32_t CellY(double y) const { return Clamp((y - FY0) / FCell, FNy); }
  std::size_t Index(std::int32_t i, std::int32_t j) const {
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(FNx) + static_cast<std::size_t>(i);
  }

  double FX0 = 0.0, FY0 = 0.0, FCell = 1.0;
  std::int32_t FNx = 1, FNy = 1;
  std::vector<std::vector<std::int32_t>> FCells{1};
};

struct TCircleItem {
  TPoint2D Centre;
  double Radius = 0.0;
};

inline bool LayoutKeepsGap(const std::vector<TCircleItem>& Items, double Width, double Height, double Gap) {
  double rmax = 0.0;
  for (const TCircleItem& c : Items) {
    const TPoint2D& p = c.Centre;
    if (!(p.x >= c.Radius - CircleSlack && p.x <= Width - c.Radius + CircleSlack && p.y >= c.Radius - CircleSlack &&
          p.y <= Height - c.Radius + CircleSlack))
      return false;
    rmax = std::max(rmax, c.Radius);
  }
  TCircleGrid grid(0.0, 0.0, Width, Height, 2.0 * rmax + Gap);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const TCircleItem& a = Items[i];
    bool ok = true;
    grid.ForNear(a.Centre, a.Radius + rmax + Gap, [&](std::int32_t j) {
      const TCircleItem& b = Items[static_cast<std::size_t>(j)];
      if (a.Centre.DistanceTo(b.Centre) < a.Radius + b.Radius + Gap - CircleSlack) ok = false;
    });
    if (!ok) return false;
    grid.Add(static_cast<std::int32_t>(i), a.Centre);
  }
  return true;
}

}  // namespace quorvan::circlepack
