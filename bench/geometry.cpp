// Speed of the prepared outline tests and of the fit-gap offset of line-arc outlines, for outlines of
// about 60 and about 250 points (lines with some arcs). Figures are items per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/geometry/Prepared.h"

using namespace quorvan;

namespace {

constexpr double kPi = std::numbers::pi;

// A toothed outline of radius about 50: `teeth` teeth, each a rising and a falling line and a root
// line, the root of every `arcEvery`-th tooth a shallow arc of radius 100 instead.
TLABPolyline Outline(int teeth, int arcEvery) {
  TLABPolyline r;
  const double step = 2 * kPi / teeth;
  auto at = [](double a, double rad) { return TPoint2D(std::cos(a), std::sin(a)) * rad; };
  for (int i = 0; i < teeth; ++i) {
    const double a = i * step;
    // Angles as fractions of a tooth: rise from 0 to 0.4, fall to 0.6, root from p at 0.6 to q at
    // 1.0. q is where the next tooth starts, so the segments must be added in this order to form
    // one chain.
    const TPoint2D p = at(a + step * 0.6, 45), q = at(a + step, 45);
    r.AddLine(at(a, 45), at(a + step * 0.4, 50));
    r.AddLine(at(a + step * 0.4, 50), p);
    if (i % arcEvery == 0) {
      const TPoint2D m = (p + q) * 0.5, inward = -m.Normalized();
      const double half = p.DistanceTo(q) * 0.5;
      // The centre lies on the chord's perpendicular bisector, toward the origin. With h = half
      // the chord, its distance from p and q is sqrt(h² + (100² − h²)) = 100. With 4 teeth h is
      // about 13.9, so the arc rises only about 1 above its chord and stays inside the tooth tips.
      r.Add(TLABSegment::ArcByPoints(p, q, m + inward * std::sqrt(100.0 * 100.0 - half * half), true));
    } else {
      r.AddLine(p, q);
    }
  }
  // The last q is computed at a full turn and the first point at angle 0, so rounding can leave
  // them a few bits apart; the tolerance absorbs that.
  r.ConnectHeadTail(1e-9);
  return r;
}

// The outline with some arcs whose flattened form comes nearest to the given number of points.
TLABPolyline OutlineOf(int points) {
  TLABPolyline best;
  std::size_t bestDiff = SIZE_MAX;
  // Tries each pair of tooth count and arc spacing. A tooth has at least three segments, so more
  // than points / 3 teeth could only overshoot. For 250 points that is 4 to 83 teeth and 3480
  // outlines, so callers do this outside the timed loop. Below 12 points nothing is tried and the
  // result is empty.
  for (int teeth = 4; teeth <= points / 3; ++teeth) {
    for (int every = 1; every <= teeth; ++every) {
      TLABPolyline r = Outline(teeth, every);
      const std::size_t n = r.FlattenInside(LABChordError, true).Count() - 1;
      // Subtracts the smaller from the larger, because an unsigned difference would wrap round and
      // look huge.
      const std::size_t diff = n > std::size_t(points) ? n - points : points - n;
      // On a tie the earlier candidate stays: fewer teeth, then the closer arc spacing.
      if (diff < bestDiff) {
        bestDiff = diff;
        best = r;
      }
    }
  }
  return best;
}

std::size_t ArcCount(const TLABPolyline& r) {
  std::size_t n = 0;
  for (const auto& s : r.Segments()) n += s.isArc;
  return n;
}

TLABHPolygonList ListOf(const TLABPolyline& r) {
  TLABHPolygonList l;
  l.Add(TLABHPolygon(r));
  return l;
}

// Moves that put the second outline around the first, from overlapping to just apart.
std::vector<TPoint2D> Moves() {
  std::vector<TPoint2D> m;
  for (int i = 0; i < 64; ++i) {
    // Distances cycle through 90, 91.5 up to 100.5 while the direction advances by 5.625 degrees;
    // i = 9 gives 50.625 degrees and 91.5. Roots lie at radius 45 and tips at 50, so 90 brings
    // root circles together and 100.5 clears even two facing tips.
    const double a = i * 2 * kPi / 64, d = 90 + (i % 8) * 1.5;
    m.emplace_back(std::cos(a) * d, std::sin(a) * d);
  }
  return m;
}

void BM_Overlap(benchmark::State& state) {
  const TLABPolyline outline = OutlineOf(static_cast<int>(state.range(0)));
  const TMLABHPolygonList a(ListOf(outline)), b(ListOf(outline));
  const auto moves = Moves();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    // Cycling through the moves mixes hits and misses, so the figure is an average over near and
    // far positions.
    hits += a.Overlap(b, 1e-5, moves[i++ % moves.size()]);
  }
  // Using the sum keeps the optimizer from dropping the tests whose results feed it.
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  // Reports the size really reached, which can differ from the requested argument.
  state.counters["points"] = static_cast<double>(a.Index().EdgeCount());
  state.counters["arcs"] = static_cast<double>(ArcCount(outline));
}

void BM_IsCrossWith(benchmark::State& state) {
  const TLABPolyline outline = OutlineOf(static_cast<int>(state.range(0)));
  const TMLABHPolygonList a(ListOf(outline)), b(ListOf(outline));
  const auto moves = Moves();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += a.IsCrossWith(b, 1e-5, moves[i++ % moves.size()]);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  state.counters["points"] = static_cast<double>(a.Index().EdgeCount());
}

void BM_PolygonIsCrossWith(benchmark::State& state) {
  const TLABPolyline outline = OutlineOf(static_cast<int>(state.range(0)));
  // Arcs become chords here, so this times straight edges only, over the same moves as the
  // line-arc tests.
  const TVHPolygon poly(outline.GetLines(LABChordError));
  const TMHPolygon a(poly), b(poly);
  const auto moves = Moves();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += a.IsCrossWith(b, moves[i++ % moves.size()]);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

void BM_PointIsIn(benchmark::State& state) {
  const TLABPolyline outline = OutlineOf(static_cast<int>(state.range(0)));
  const TMPolygon a(outline.GetLines(LABChordError));
  std::vector<TPoint2D> pts;
  // 37 and 53 share no factor with 110, so each coordinate steps through all whole values from -55
  // to 54 in scattered order, repeating after 110 points. k = 1 gives (-18, -2), inside; k = 0
  // gives (-55, -55), outside.
  for (int k = 0; k < 256; ++k) pts.emplace_back(-55 + (k * 37 % 110), -55 + (k * 53 % 110));
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += a.PointIsIn(pts[i++ % pts.size()]);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

void BM_Prepare(benchmark::State& state) {
  const TLABHPolygonList l = ListOf(OutlineOf(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // Built anew in each iteration, since construction is what is measured; the source list is
    // made once, before the loop.
    TMLABHPolygonList p(l);
    benchmark::DoNotOptimize(p.BoundBox());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FitGapOffset(benchmark::State& state) {
  const TLABPolyline r = OutlineOf(static_cast<int>(state.range(0)));
  std::size_t rings = 0;
  for (auto _ : state) {
    rings += TPolyOffsetter::OffsetLABPolyline(r, -0.0015, 2, kPi / 3, 0.01, false).size();
  }
  benchmark::DoNotOptimize(rings);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The arguments are target point counts passed to OutlineOf through state.range(0).
BENCHMARK(BM_Overlap)->Arg(60)->Arg(250);
BENCHMARK(BM_IsCrossWith)->Arg(60)->Arg(250);
BENCHMARK(BM_PolygonIsCrossWith)->Arg(60)->Arg(250);
BENCHMARK(BM_PointIsIn)->Arg(60)->Arg(250);
BENCHMARK(BM_Prepare)->Arg(60)->Arg(250);
BENCHMARK(BM_FitGapOffset)->Arg(60)->Arg(250);

BENCHMARK_MAIN();
