/*
 * Places equal circles in a rectangle or a larger circle, and tries to beat the rectangle's row
 * layout by relaxation. Both fillers first shrink the container to the region open to centres,
 * then compare regular patterns by how many points they hold and sort the winner.
 * RelaxEqualCircles starts from the rectangle filler's layout, adds one circle at a time and
 * pushes overlapping pairs apart, accepting a larger layout only after a separate gap check.
 * SortPtList gives results their order, rows from the top and left to right, on which a caller
 * that takes just the first few centres relies.
 */
#include "platform/circlepack/EqualCircles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "platform/circlepack/CircleGrid.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

namespace {

using circlepack::CircleSlack;
using circlepack::CountEps;
using circlepack::FloorCount;
using circlepack::MaxLayoutCircles;
using circlepack::RowCounts;
using circlepack::Sqrt3Half;
using circlepack::TRowCounts;
using circlepack::TCircleGrid;
using circlepack::TCircleItem;
using circlepack::NonNegative;

// One rectangle layout: rows along u (x, or y when AlongY), k hexagonal rows from v = 0 whose
// phase alternates (ShiftFirst: the first row starts half a pitch in), then Square full rows at
// pitch d.
struct TRowLayout {
  bool AlongY = false;
  bool ShiftFirst = false;
  std::int64_t HexRows = 0;
  std::int64_t SquareRows = 0;
  // Zero means that no layout has been found yet.
  std::int64_t Total = 0;
  double BoxArea = 0.0;
};

// Tries every number of hexagonal rows in both phases and fills the height left with square rows.
// Say d = 2, b = 2, full rows of 3 and shifted rows of 2: one hexagonal and one square row hold 6,
// two hexagonal rows only 5. best carries over between calls, so both directions compete and the
// earlier one wins full ties.
void BestRowLayout(double a, double b, double d, double r, bool alongY, TRowLayout& best) {
  const TRowCounts rc = RowCounts(a, d);
  const double h = d * Sqrt3Half;
  // The added 1 is the row at v = 0, which needs no pitch.
  const std::int64_t m = FloorCount((b + CountEps) / h) + 1;
  for (int shift = 0; shift < 2; ++shift) {
    std::int64_t hexCount = 0;
    for (std::int64_t k = 1; k <= m; ++k) {
      const bool shifted = ((k - 1 + shift) % 2) == 1;
      hexCount += shifted ? rc.Shifted : rc.Full;
      const double hexHeight = static_cast<double>(k - 1) * h;
      // A square row lies a full d beyond the row before it, so it keeps the distance whatever
      // that row's phase and can always be a full one.
      const std::int64_t s = std::max<std::int64_t>(0, FloorCount((b - hexHeight + CountEps) / d));
      const std::int64_t total = hexCount + s * rc.Full;
      // The box of the circles: rows of both phases once two hexagonal rows are laid.
      double spanU = 0.0;
      const bool fullRows = s > 0 || k >= 2 || shift == 0;
      const bool shiftedRows = (k >= 2 || shift == 1) && rc.Shifted > 0;
      if (fullRows) spanU = std::max(spanU, static_cast<double>(rc.Full - 1) * d);
      if (shiftedRows) spanU = std::max(spanU, d / 2.0 + static_cast<double>(rc.Shifted - 1) * d);
      const double spanV = hexHeight + static_cast<double>(s) * d;
      const double area = (spanU + 2.0 * r) * (spanV + 2.0 * r);
      // Among equal counts the smaller bounding box wins, by a relative margin so that rounding
      // alone does not change the choice.
      if (total > best.Total || (total == best.Total && total > 0 && area < best.BoxArea * (1.0 - 1e-12))) {
        best = TRowLayout{alongY, shift == 1, k, s, total, area};
      }
    }
  }
}

// Lays a row layout out; offsets (u0, v0) of the first centre.
void LayRows(const TRowLayout& L, double a, double d, double u0, double v0, TVPoint2DList& out) {
  // a and d must be the values BestRowLayout was given for this direction, or the rows would not
  // add up to L.Total.
  const TRowCounts rc = RowCounts(a, d);
  const double h = d * Sqrt3Half;
  out.reserve(static_cast<std::size_t>(L.Total));
  auto put = [&](double u, double v) { out.push_back(L.AlongY ? TPoint2D(v0 + v, u0 + u) : TPoint2D(u0 + u, v0 + v)); };
  for (std::int64_t j = 0; j < L.HexRows; ++j) {
    const bool shifted = ((j + (L.ShiftFirst ? 1 : 0)) % 2) == 1;
    const std::int64_t n = shifted ? rc.Shifted : rc.Full;
    const double v = static_cast<double>(j) * h;
    for (std::int64_t i = 0; i < n; ++i) put((shifted ? d / 2.0 : 0.0) + static_cast<double>(i) * d, v);
  }
  // Position of the last hexagonal row, from which the square rows go on. A chosen layout has at
  // least one such row.
  const double top = static_cast<double>(L.HexRows - 1) * h;
  for (std::int64_t s = 1; s <= L.SquareRows; ++s)
    for (std::int64_t i = 0; i < rc.Full; ++i) put(static_cast<double>(i) * d, top + static_cast<double>(s) * d);
}

// Points of a lattice (rows at pitch rowPitch, row shift shiftOdd on odd rows, pitch d in a row,
// offsets ox, oy) within the disc of radius rho; with out null only counted.
std::int64_t ClipLattice(double rho, double d, double rowPitch, double shiftOdd, double ox, double oy,
                         TVPoint2DList* out) {
  // Slightly widened so that points exactly on the rim are not lost to rounding.
  const double lim = rho + CountEps;
  std::int64_t n = 0;
  const auto j0 = static_cast<std::int64_t>(std::ceil((-lim - oy) / rowPitch));
  const auto j1 = static_cast<std::int64_t>(std::floor((lim - oy) / rowPitch));
  for (std::int64_t j = j0; j <= j1; ++j) {
    const double y = oy + static_cast<double>(j) * rowPitch;
    const double half2 = lim * lim - y * y;
    // Rounding in the row bounds can leave an outermost row just beyond the disc, where the root
    // would be NaN.
    if (half2 < 0.0) continue;
    const double half = std::sqrt(half2);
    // In C++ -1 % 2 is -1, so the remainder is made non-negative first; otherwise odd rows below
    // the origin would miss their shift.
    const double x0 = ox + (((j % 2) + 2) % 2 == 1 ? shiftOdd : 0.0);
    const auto i0 = static_cast<std::int64_t>(std::ceil((-half - x0) / d));
    const auto i1 = static_cast<std::int64_t>(std::floor((half - x0) / d));
    if (i1 < i0) continue;
    // The count comes from the index range alone, so trying many offsets costs time per row, not
    // per point.
    n += i1 - i0 + 1;
    if (out != nullptr)
      for (std::int64_t i = i0; i <= i1; ++i) out->push_back(TPoint2D(x0 + static_cast<double>(i) * d, y));
  }
  return n;
}

// Sort keys of the coordinates: a point with a coordinate that is not a number goes last.
double KeyY(double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; }
// A raw NaN compares false with everything, which breaks the strict weak ordering std::stable_sort
// needs. The infinities differ in sign because y is sorted downwards and x upwards.
double KeyX(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

}  // namespace

// --- TMaxCirclePacking ---

TMaxCirclePacking::TMaxCirclePacking(const TRect2D& Rect, double Radius, double EdgeClearance, double Gap)
    : FRect(Rect), FRadius(Radius), FClearance(EdgeClearance), FGap(Gap) {}

std::int32_t TMaxCirclePacking::TryMaxFill() {
  // Cleared before any check, so each early return leaves an empty list and not the centres of a
  // previous call.
  FCenters.clear();
  const double r = FRadius, gap = NonNegative(FGap), c = NonNegative(FClearance);
  if (!(std::isfinite(r) && r > 0.0) || !FRect.IsValid() || !std::isfinite(FRect.Width()) ||
      !std::isfinite(FRect.Height()))
    return 0;
  // Sides of the region open to centres. Width 10, r = 1 and no clearance give a = 8, room for 5
  // centres at pitch 2.
  const double a = FRect.Width() - 2.0 * (c + r), b = FRect.Height() - 2.0 * (c + r);
  // A side short by rounding still passes and is raised to 0 below, giving a single row; the
  // negated form also turns NaN away.
  if (!(a >= -CountEps && b >= -CountEps)) return 0;
  const double d = 2.0 * r + gap;
  // Estimates the size from a square lattice before any counting or allocation. Above the limit
  // the answer is no circles, not a shortened layout.
  if ((a / d + 1.0) * (b / d + 1.0) > MaxLayoutCircles) return 0;
  TRowLayout best;
  BestRowLayout(std::max(a, 0.0), std::max(b, 0.0), d, r, false, best);
  BestRowLayout(std::max(b, 0.0), std::max(a, 0.0), d, r, true, best);
  if (best.Total <= 0) return 0;
  // The row length is b when rows run along y. Adding c + r turns positions in the centre region
  // into positions from the rectangle's corner.
  LayRows(best, best.AlongY ? std::max(b, 0.0) : std::max(a, 0.0), d, c + r, c + r, FCenters);
  SortPtList(FCenters, 1e-6 * d);
  return Count();
}

// --- TCircleInCircleNest ---

TCircleInCircleNest::TCircleInCircleNest(double BigRadius, double Radius, double Gap, double EdgeClearance)
    : FBigRadius(BigRadius), FRadius(Radius), FGap(Gap), FClearance(EdgeClearance) {}

std::int32_t TCircleInCircleNest::Nest(TVPoint2DList& Points) {
  Points.clear();
  const double r = FRadius, gap = NonNegative(FGap), c = NonNegative(FClearance);
  if (!(std::isfinite(r) && r > 0.0 && std::isfinite(FBigRadius) && FBigRadius > 0.0)) return 0;
  // Radius of the disc in which the small circles' centres must lie.
  double rho = FBigRadius - r - c;
  if (!(rho >= -CountEps)) return 0;
  rho = std::max(rho, 0.0);
  const double d = 2.0 * r + gap;
  if ((2.0 * rho / d + 1.0) * (2.0 * rho / d + 1.0) > MaxLayoutCircles) return 0;

  TVPoint2DList rings;
  {
    // Concentric rings from the rim inwards. Stepping by d keeps neighbouring rings apart at any
    // angle, so each ring can be filled on its own.
    double q = rho;
    while (q >= d / 2.0 - CountEps && q > 0.0) {
      // Neighbours among n points on radius q are 2q·sin(π/n) apart, so n is at most π / asin(d /
      // 2q). With rho = 2 and d = 2 that is 6, and the centre point makes 7. The cap of 1 covers q
      // a hair below d/2, and the 1e-9 saves a 6 computed as 5.999….
      const double s = std::min(1.0, d / (2.0 * q));
      auto n = static_cast<std::int64_t>(std::floor(std::numbers::pi / std::asin(s) + 1e-9));
      while (n > 1 && 2.0 * q * std::sin(std::numbers::pi / static_cast<double>(n)) < d - CircleSlack / 2.0) --n;
      n = std::max<std::int64_t>(n, 1);
      for (std::int64_t i = 0; i < n; ++i) {
        const double t = std::numbers::pi / 2.0 + 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        rings.push_back(TPoint2D(q * std::cos(t), q * std::sin(t)));
      }
      q -= d;
    }
    // What is left is too small for two circles but has room for one in the middle, at least about
    // d from the innermost ring.
    if (q >= -CountEps) rings.push_back(TPoint2D(0.0, 0.0));
  }

  // Lattices over a grid of offsets: 0 hexagonal, 1 square.
  std::int64_t bestCount = static_cast<std::int64_t>(rings.size());
  // Stays -1 while the rings lead. The strict comparison below means that ties go to the rings,
  // then to the hexagonal lattice.
  int bestKind = -1;
  double bestOx = 0.0, bestOy = 0.0;
  const double h = d * Sqrt3Half;
  constexpr int Steps = 10;
  for (int kind = 0; kind < 2; ++kind) {
    const double rowPitch = kind == 0 ? h : d, shift = kind == 0 ? d / 2.0 : 0.0;
    for (int u = 0; u < Steps; ++u)
      for (int v = 0; v < Steps; ++v) {
        // Offsets within one pitch each way are enough: moving by d repeats the lattice, and
        // moving a hexagonal one by a row pitch equals a sideways shift of d/2.
        const double ox = d * u / Steps, oy = rowPitch * v / Steps;
        const std::int64_t n = ClipLattice(rho, d, rowPitch, shift, ox, oy, nullptr);
        if (n > bestCount) {
          bestCount = n;
          bestKind = kind;
          bestOx = ox;
          bestOy = oy;
        }
      }
  }
  if (bestKind < 0) {
    Points = std::move(rings);
  } else {
    // Must repeat the arguments of the winning count exactly, or other points would be written.
    ClipLattice(rho, d, bestKind == 0 ? h : d, bestKind == 0 ? d / 2.0 : 0.0, bestOx, bestOy, &Points);
  }
  SortPtList(Points, 1e-6 * d);
  return static_cast<std::int32_t>(Points.size());
}

// --- RelaxEqualCircles ---

TVPoint2DList RelaxEqualCircles(const TRect2D& Rect, double Radius, double Gap, std::int64_t BudgetMs,
                                const std::atomic<bool>& Stop) {
  TMaxCirclePacking lattice(Rect, Radius, 0.0, Gap);
  lattice.TryMaxFill();
  TVPoint2DList best = lattice.Centers();
  // With an empty lattice there is nothing to improve: the relaxation only adds to an existing
  // layout.
  if (best.empty() || BudgetMs <= 0) return best;

  const double r = Radius, W = Rect.Width(), H = Rect.Height();
  const double D = 2.0 * r + NonNegative(Gap);
  const double a = std::max(W - 2.0 * r, 0.0), b = std::max(H - 2.0 * r, 0.0);
  // Upper bound on the points at mutual distance D in the a × b centre region, from its area and
  // perimeter. For a = b = D it gives 1.15 + 2 + 1 = 4.15, so at most 4, and the search ends there
  // without using up its budget.
  const double oler = 2.0 * a * b / (std::sqrt(3.0) * D * D) + (a + b) / D + 1.0 + 1e-9;
  // The relaxation aims a hair beyond d, so that a converged layout passes the exact test.
  const double target = D * (1.0 + 1e-7) + 1e-12;
  constexpr int MaxIterations = 4000;
  // Share of the overlap by which each circle of a pair moves, so one iteration closes about 70 %
  // of a lone pair's overlap.
  constexpr double Step = 0.35;

  const std::int64_t deadline = Clock().NowMs() + BudgetMs;
  auto timeUp = [&] { return Stop.load() || TThread::CurrentStopRequested() || Clock().NowMs() >= deadline; };
  std::mt19937_64 rng(0x5EEDC1C1Eu);
  auto unit = [&] { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); };
  auto clampIn = [&](TPoint2D& p) {
    // The inner std::max keeps the range valid when the circle is a hair larger than the
    // rectangle.
    p.x = std::clamp(p.x, r, std::max(r, W - r));
    p.y = std::clamp(p.y, r, std::max(r, H - r));
  };

  std::vector<TPoint2D> moves;
  TCircleGrid grid;
  while (static_cast<double>(best.size()) + 1.0 <= oler) {
    TVPoint2DList found;
    // Trials have no upper limit. If one more circle cannot be fitted although the bound allows
    // it, only timeUp ends the loop.
    for (int trial = 0; found.empty(); ++trial) {
      if (timeUp()) return best;
      TVPoint2DList pts = best;
      // The first trial keeps the layout as it is. Later ones shake it harder, from D/16 up to D/4
      // at the fourth, with each coordinate moving by at most half of that.
      const double shake = trial == 0 ? 0.0 : 0.25 * D * std::min(1.0, trial / 4.0);
      for (TPoint2D& p : pts) {
        p.x += (unit() - 0.5) * shake;
        p.y += (unit() - 0.5) * shake;
        clampIn(p);
      }
      // The new circle in the largest hole among sample points of the centre region.
      constexpr int Samples = 40;
      TPoint2D hole(r, r);
      // Below any squared distance, so the first sample is taken even if it falls on a circle's
      // centre.
      double holeDist = -1.0;
      for (int i = 0; i <= Samples; ++i)
        for (int j = 0; j <= Samples; ++j) {
          TPoint2D q(r + a * (i + (trial == 0 ? 0.0 : unit() - 0.5)) / Samples,
                     r + b * (j + (trial == 0 ? 0.0 : unit() - 0.5)) / Samples);
          clampIn(q);
          double m = std::numeric_limits<double>::infinity();
          for (const TPoint2D& p : pts) m = std::min(m, (p - q).SqrLength());
          if (m > holeDist) {
            holeDist = m;
            hole = q;
          }
        }
      pts.push_back(hole);

      for (int it = 0; it < MaxIterations; ++it) {
        if (timeUp()) return best;
        // Rebuilt in each iteration because every point may have moved.
        grid.Reset(0.0, 0.0, W, H, target);
        for (std::size_t i = 0; i < pts.size(); ++i) grid.Add(static_cast<std::int32_t>(i), pts[i]);
        // Moves are summed here and applied after all pairs are seen, so every push is computed
        // from the same positions.
        moves.assign(pts.size(), TPoint2D());
        double worst = 0.0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
          grid.ForNear(pts[i], target, [&](std::int32_t jj) {
            const auto j = static_cast<std::size_t>(jj);
            // Handles each pair once and skips the point itself.
            if (j <= i) return;
            TPoint2D v = pts[i] - pts[j];
            double dist = v.Length();
            if (dist >= target) return;
            if (dist < 1e-12) {
              // Coinciding centres have no direction to part in, so a random one is drawn; with
              // dist = 0 they get the full push.
              const double t = 2.0 * std::numbers::pi * unit();
              v = TPoint2D(std::cos(t), std::sin(t));
              dist = 0.0;
            } else {
              v = v / dist;
            }
            const double overlap = target - dist;
            // Measured against D while the pushes aim at the slightly larger target, so
            // convergence does not have to reach target itself.
            worst = std::max(worst, D - dist);
            moves[i] += v * (Step * overlap);
            moves[j] -= v * (Step * overlap);
          });
        }
        if (worst <= 0.0) {
          std::vector<TCircleItem> items;
          items.reserve(pts.size());
          for (const TPoint2D& p : pts) items.push_back({p, r});
          // If the check fails, found stays empty and the next trial starts from best again.
          if (circlepack::LayoutKeepsGap(items, W, H, NonNegative(Gap))) found = pts;
          break;
        }
        for (std::size_t i = 0; i < pts.size(); ++i) {
          pts[i] += moves[i];
          clampIn(pts[i]);
        }
      }
    }
    SortPtList(found, 1e-6 * D);
    // Only checked layouts get here, so a return on timeUp in the middle of a trial still hands
    // back a valid one.
    best = std::move(found);
  }
  return best;
}

// --- SortPtList ---

void SortPtList(TVPoint2DList& Points, double Tol) {
  // A bad tolerance becomes 0, and then only points of equal y share a row.
  const double tol = std::isfinite(Tol) && Tol > 0.0 ? Tol : 0.0;
  std::stable_sort(Points.begin(), Points.end(),
                   [](const TPoint2D& p, const TPoint2D& q) { return KeyY(p.y) > KeyY(q.y); });
  std::size_t start = 0;
  while (start < Points.size()) {
    std::size_t end = start + 1;
    // The row is measured from its highest point, not from point to point, so it cannot drift:
    // with tolerance 1, y values 5, 4.5 and 3.8 split before 3.8. A point with NaN as y forms a
    // row of its own, since the difference of two infinities fails the test.
    const double rowY = KeyY(Points[start].y);
    while (end < Points.size() && rowY - KeyY(Points[end].y) <= tol) ++end;
    // Sorting by x within finished rows avoids a single comparison with a tolerance, which would
    // not be transitive and so not valid for std::stable_sort.
    std::stable_sort(Points.begin() + static_cast<std::ptrdiff_t>(start),
                     Points.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const TPoint2D& p, const TPoint2D& q) { return KeyX(p.x) < KeyX(q.x); });
    start = end;
  }
}

}  // namespace quorvan
