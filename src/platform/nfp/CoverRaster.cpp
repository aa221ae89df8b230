// Contract: see CoverRaster.h.
#include "platform/nfp/CoverRaster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvan {

TCoverRaster::TCoverRaster(const TNfpBox& all) {
  const double extent =
      std::max(static_cast<double>(all.MaxX - all.MinX), static_cast<double>(all.MaxY - all.MinY));
  FX0 = static_cast<double>(all.MinX);
  FY0 = static_cast<double>(all.MinY);
  FCell = extent / Grid * 1.0001 + 1.0;
}

void TCoverRaster::Build(const TPaths& region) {
  const std::size_t g = Grid;
  std::vector<char> outside(g * g, 0);
  std::vector<std::vector<double>> crossings(g);  // of each row's centre line
  for (const TPath& p : region)
    for (std::size_t k = 0; k < p.size(); ++k) {
      const double ax = static_cast<double>(p[k].X), ay = static_cast<double>(p[k].Y);
      const double bx = static_cast<double>(p[(k + 1) % p.size()].X), by = static_cast<double>(p[(k + 1) % p.size()].Y);
      // Samples at most half a cell apart: every cell the edge passes lies next to a sample's cell.
      const double len = std::max(std::fabs(bx - ax), std::fabs(by - ay));
      const int steps = static_cast<int>(len / (FCell * 0.5)) + 1;
      for (int t = 0; t <= steps; ++t) {
        const int cx = Col(ax + (bx - ax) * t / steps), cy = Row(ay + (by - ay) * t / steps);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = cx + dx, y = cy + dy;
            if (x >= 0 && y >= 0 && x < Grid && y < Grid) outside[static_cast<std::size_t>(y) * g + x] = 1;
          }
      }
      // The rows whose centre line the edge may cross, one more at each end: the quotient may round
      // either way where a vertex lies on a row centre, and the half-open test below decides.
      const double lo = std::min(ay, by), hi = std::max(ay, by);
      const int r0 = std::max(0, static_cast<int>(std::ceil((lo - FY0) / FCell - 0.5)) - 1);
      const int r1 = std::min(Grid - 1, static_cast<int>(std::floor((hi - FY0) / FCell - 0.5)) + 1);
      for (int r = r0; r <= r1; ++r) {
        const double yc = FY0 + (r + 0.5) * FCell;
        if ((ay <= yc) == (by <= yc)) continue;
        crossings[static_cast<std::size_t>(r)].push_back(ax + (bx - ax) * (yc - ay) / (by - ay));
      }
    }
  // The union's rings do not overlap (outer rings and holes), so parity tells inside.
  for (std::size_t r = 0; r < g; ++r) {
    std::vector<double>& xs = crossings[r];
    std::sort(xs.begin(), xs.end());
    std::size_t k = 0;
    bool inside = false;
    for (std::size_t c = 0; c < g; ++c) {
      const double xc = FX0 + (static_cast<double>(c) + 0.5) * FCell;
      while (k < xs.size() && xs[k] < xc) {
        inside = !inside;
        ++k;
      }
      if (!inside) outside[r * g + c] = 1;
    }
  }
  FPrefix.assign((g + 1) * (g + 1), 0);
  for (std::size_t r = 0; r < g; ++r)
    for (std::size_t c = 0; c < g; ++c)
      FPrefix[(r + 1) * (g + 1) + c + 1] =
          outside[r * g + c] + FPrefix[r * (g + 1) + c + 1] + FPrefix[(r + 1) * (g + 1) + c] - FPrefix[r * (g + 1) + c];
}

bool TCoverRaster::Covers(const TPath& ring, const TNfpBox& box) const {
  const int c0 = Col(static_cast<double>(box.MinX)), c1 = Col(static_cast<double>(box.MaxX));
  const int r0 = Row(static_cast<double>(box.MinY)), r1 = Row(static_cast<double>(box.MaxY));
  if (Outside(c0, r0, c1, r1) == 0) return true;
  // A vertex in a cell that is not inside fails the test below too: the cheap answer first (most
  // rings that reach the region's boundary have one).
  for (const TIntPoint& p : ring) {
    const int c = Col(static_cast<double>(p.X)), r = Row(static_cast<double>(p.Y));
    if (Outside(c, r, c, r) != 0) return false;
  }
  // The ring's x range in each row band, edge by edge (each edge spans its own rows only).
  const std::size_t rows = static_cast<std::size_t>(r1 - r0 + 1);
  thread_local std::vector<double> left, right;  // scratch rows of this thread
  left.assign(rows, 1e300);
  right.assign(rows, -1e300);
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double ax = static_cast<double>(ring[i].X), ay = static_cast<double>(ring[i].Y);
    const double bx = static_cast<double>(ring[(i + 1) % n].X), by = static_cast<double>(ring[(i + 1) % n].Y);
    const double ylo = std::min(ay, by), yhi = std::max(ay, by);
    const int e0 = Row(ylo), e1 = Row(yhi);
    for (int r = e0; r <= e1; ++r) {
      const double lo = std::max(ylo, FY0 + r * FCell), hi = std::min(yhi, FY0 + (r + 1) * FCell);
      double x1 = ax, x2 = bx;
      if (by != ay) {
        x1 = ax + (bx - ax) * (lo - ay) / (by - ay);
        x2 = ax + (bx - ax) * (hi - ay) / (by - ay);
      }
      const std::size_t k = static_cast<std::size_t>(r - r0);
      left[k] = std::min({left[k], x1, x2});
      right[k] = std::max({right[k], x1, x2});
    }
  }
  for (std::size_t k = 0; k < rows; ++k) {
    if (left[k] > right[k]) continue;
    const int r = r0 + static_cast<int>(k);
    if (Outside(Col(left[k] - FCell * 0.5), r, Col(right[k] + FCell * 0.5), r) != 0) return false;
  }
  return true;
}

int TCoverRaster::Col(double x) const { return std::clamp(static_cast<int>(std::floor((x - FX0) / FCell)), 0, Grid - 1); }
int TCoverRaster::Row(double y) const { return std::clamp(static_cast<int>(std::floor((y - FY0) / FCell)), 0, Grid - 1); }

int TCoverRaster::Outside(int c0, int r0, int c1, int r1) const {
  const std::size_t w = Grid + 1;
  auto at = [&](int r, int c) { return FPrefix[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(c)]; };
  return at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0);
}

}  // namespace quorvan
