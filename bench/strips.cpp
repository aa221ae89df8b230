// How well the greedy strip search covers its strips, on sets of near-rectangular parts.
//
// Sets: seeded random kinds of rectangles (4, 8, 16 and 32 kinds; short sides 3-20 %, long sides
// 1-3 times the short one, of a 3000 x 1500 plate; amounts 5-60), with spacing 0 and 5, searched at
// the levels 92 and 90 the strategy uses, and at 80. Per set it prints the strips taken, the share
// of the strips' area (length x width x repeats) that their rectangles cover, the copies left of
// all copies, and microseconds per search (one core).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "grouping/StripModel.h"

using namespace quorvan;

namespace {

struct TKind {
  double X, Y;
  std::int32_t Amount;
};

std::vector<TKind> RandomKinds(std::int32_t n, std::uint32_t seed, const TPoint2D& P) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> shortSide(0.03 * P.y, 0.20 * P.y), ratio(1.0, 3.0), turn(0.0, 1.0);
  std::uniform_int_distribution<std::int32_t> amount(5, 60);
  std::vector<TKind> kinds;
  for (std::int32_t i = 0; i < n; ++i) {
    const double s = std::nearbyint(shortSide(rng)), l = std::nearbyint(s * ratio(rng));
    kinds.push_back(turn(rng) < 0.5 ? TKind{s, l, amount(rng)} : TKind{l, s, amount(rng)});
  }
  return kinds;
}

struct TFigures {
  std::int32_t Strips = 0;
  double Covered = 0.0, StripArea = 0.0;
  std::int64_t Left = 0, Total = 0;
};

TFigures Run(const std::vector<TKind>& kinds, const TPoint2D& P, double g, double level) {
  TRectPartList rects;
  TFigures f;
  for (const TKind& k : kinds) {
    rects.Add(std::make_unique<TRectPart>(TRect2D(0, 0, k.X, k.Y), k.Amount));
    f.Total += k.Amount;
  }
  const TStripHelper helper(level);
  auto strips = helper.StripAll(P, g, rects, 1000);
  f.Strips = strips->Count();
  for (std::int32_t i = 0; i < strips->Count(); ++i) {
    const TNestStrip& s = *(*strips)[i];
    double area = 0.0;
    for (const TNestedRectangle& r : *s.Nested) area += r.Part->BoxArea();
    f.Covered += area * s.Amount;
    f.StripArea += s.Width * s.Height * s.Amount;
  }
  for (std::int32_t i = 0; i < rects.Count(); ++i) f.Left += rects[i]->Amount;
  return f;
}

}  // namespace

int main() {
  const TPoint2D P(3000, 1500);
  std::printf("%-10s %5s %5s %6s %9s %10s %9s\n", "set", "gap", "level", "strips", "covered", "left", "us/run");
  for (std::int32_t n : {4, 8, 16, 32}) {
    const std::vector<TKind> kinds = RandomKinds(n, 1234u + static_cast<std::uint32_t>(n), P);
    for (double g : {0.0, 5.0}) {
      for (double level : {92.0, 90.0, 80.0}) {
        const TFigures f = Run(kinds, P, g, level);
        std::int32_t runs = 0;
        const auto start = std::chrono::steady_clock::now();
        double seconds = 0.0;
        do {
          Run(kinds, P, g, level);
          ++runs;
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (seconds < 0.2);
        const std::string name = "kinds" + std::to_string(n);
        std::printf("%-10s %5.0f %5.0f %6d %8.1f%% %5lld/%-4lld %9.1f\n", name.c_str(), g, level, f.Strips,
                    f.StripArea > 0.0 ? 100.0 * f.Covered / f.StripArea : 0.0, static_cast<long long>(f.Left),
                    static_cast<long long>(f.Total), seconds / runs * 1e6);
      }
    }
  }
  return 0;
}
