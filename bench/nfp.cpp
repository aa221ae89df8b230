// NFP pairs per second on one core (processor time), each pair computed afresh: the fast calculator (also as
// milliseconds a pair, with the route its pairs took: convex merge, convex pieces, convolution,
// or rect for a rectangular container's fit) beside the plain route (Clipper MinkowskiSum of all
// edge pairs, then a union) for the same pairs. The combs (the many-toothed parts of sheet metal) have no plain
// figure: their plain sums take minutes.
//
//   bench_nfp [instance folder] [seconds per figure] [part of the case names to run]
//
// The instance folder defaults to the shared benchmark instances next to the source tree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NFPReference.h"

#include "NfpShapes.h"

using namespace quorvan;

namespace {

double gSeconds = 0.4;
std::string gFilter;  // only the cases whose names hold it

TVPolyline2D Ring(std::vector<TPoint2D> pts) {
  pts.push_back(pts.front());
  return TVPolyline2D(std::move(pts));
}

TVHPolygonList List(const TVPolyline2D& outer, std::vector<TVPolyline2D> holes = {}) {
  TVHPolygon p(outer);
  for (auto& h : holes) p.Add(h);
  TVHPolygonList l;
  l.Add(p);
  return l;
}

TVPolyline2D Star(int spikes, double rIn, double rOut, double phase) {
  std::vector<TPoint2D> pts;
  for (int i = 0; i < 2 * spikes; ++i) {
    double a = phase + i * M_PI / spikes, r = (i % 2 == 0) ? rOut : rIn;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return Ring(pts);
}

// A comb of the given number of teeth: a bar 100 high and 10 per tooth long with teeth 5 wide and
// 200 high, 5 apart (4 × teeth + 2 points), as grilles and vent-slot parts have.
TVPolyline2D Comb(int teeth) {
  const double w = 10.0 * teeth;
  std::vector<TPoint2D> pts{{0, 0}, {w, 0}};
  for (int k = teeth - 1; k >= 0; --k) {
    pts.push_back({10.0 * k + 10, 100});
    pts.push_back({10.0 * k + 10, 300});
    pts.push_back({10.0 * k + 5, 300});
    pts.push_back({10.0 * k + 5, 100});
  }
  pts.push_back({0, 100});
  return Ring(pts);
}

// A bar w wide and h high whose top is a saw of n teeth a high.
TVPolyline2D Saw(int n, double w, double h, double a) {
  std::vector<TPoint2D> pts{{0, 0}, {w, 0}, {w, h}};
  for (int k = n - 1; k >= 0; --k) {
    const double x = w * k / n;
    pts.push_back({x + w / (2 * n), h + a});
    if (k > 0) pts.push_back({x, h});
  }
  pts.push_back({0, h});
  return Ring(pts);
}

// An irregular star-shaped ring: corners at evenly spaced angles about the origin, each at a
// radius drawn from [40, 100] by a generator of the given seed (about half the corners reflex, as
// traced logos and digitised contours have).
TVPolyline2D IrregularStar(int points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(40.0, 100.0);
  std::vector<TPoint2D> pts;
  for (int k = 0; k < points; ++k) {
    const double a = 2.0 * M_PI * k / points, r = radius(rng);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return Ring(pts);
}

using nfpshapes::AlternatingStar;
using nfpshapes::SpikyStar;

std::size_t Points(const TVHPolygonList& l) {
  std::size_t n = 0;
  for (const auto& p : l)
    for (const auto& r : p.Rings()) n += r.VertexCount();
  return n;
}

// Processor time of the calling thread in seconds: the figures stay those of one core when other
// work shares it.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Pairs per second of f over the pairs, repeating the list for at least gSeconds of processor
// time (one pass when a single pass takes longer).
double Rate(const std::function<void(std::size_t)>& f, std::size_t pairs) {
  const double start = ThreadSeconds();
  std::size_t done = 0;
  double elapsed = 0;
  do {
    for (std::size_t i = 0; i < pairs; ++i) f(i);
    done += pairs;
    elapsed = ThreadSeconds() - start;
  } while (elapsed < gSeconds);
  return static_cast<double>(done) / elapsed;
}

struct TPairs {
  std::string Name;
  bool Inner = false;
  std::vector<std::pair<TVHPolygonList, TVHPolygonList>> Items;  // subject, object
};

void Run(const TPairs& set, bool withPlain) {
  if (set.Items.empty() || set.Name.find(gFilter) == std::string::npos) return;
  std::size_t pts = 0, out = 0;
  TNfpRoutes routes;
  for (const auto& [s, o] : set.Items) pts += Points(s) + Points(o);
  for (const auto& [s, o] : set.Items) {
    for (const auto& p : TNFPCalculator::CalcNFP(s, o, set.Inner, ntExact, "", "").Paths) out += p.size();
    const TNfpRoutes r = NfpLastRoutes();
    routes.Convex += r.Convex;
    routes.Pieces += r.Pieces;
    routes.Convolution += r.Convolution;
  }
  // The route the pairs took: a wrong choice shows here before it shows in the figures.
  const std::string route = routes.Pieces + routes.Convolution + routes.Convex == 0 ? "rect"
                            : routes.Pieces == 0 && routes.Convolution == 0          ? "convex"
                            : routes.Convolution == 0                                ? "pieces"
                            : routes.Pieces == 0                                     ? "conv"
                                                                                     : "mixed";
  const double fast = Rate(
      [&](std::size_t i) {
        TNFP r = TNFPCalculator::CalcNFP(set.Items[i].first, set.Items[i].second, set.Inner, ntExact, "", "");
        (void)r;
      },
      set.Items.size());
  double plain = 0;
  if (withPlain)
    plain = Rate(
        [&](std::size_t i) {
          TPaths r = TNFPReference::CalcNFP(set.Items[i].first, set.Items[i].second, set.Inner);
          (void)r;
        },
        set.Items.size());
  const double n = static_cast<double>(set.Items.size());
  if (withPlain)
    std::printf("%-48s %6zu %8.1f %8.1f %-7s %12.1f %10.4g %12.1f %8.1fx\n", set.Name.c_str(), set.Items.size(), pts / n,
                out / n, route.c_str(), fast, 1000.0 / fast, plain, fast / plain);
  else
    std::printf("%-48s %6zu %8.1f %8.1f %-7s %12.1f %10.4g %12s %9s\n", set.Name.c_str(), set.Items.size(), pts / n,
                out / n, route.c_str(), fast, 1000.0 / fast, "-", "-");
  std::fflush(stdout);
}

std::vector<TVHPolygonList> LoadParts(const std::string& file) {
  std::vector<TVHPolygonList> parts;
  std::ifstream in(file);
  if (!in) return parts;
  nlohmann::json j;
  in >> j;
  for (const auto& p : j["parts"]) {
    std::vector<TPoint2D> outer;
    for (const auto& q : p["outline"]) outer.push_back({q[0].get<double>(), q[1].get<double>()});
    std::vector<TVPolyline2D> holes;
    if (p.contains("holes"))
      for (const auto& h : p["holes"]) {
        std::vector<TPoint2D> hp;
        for (const auto& q : h) hp.push_back({q[0].get<double>(), q[1].get<double>()});
        holes.push_back(Ring(hp));
      }
    parts.push_back(List(Ring(outer), holes));
  }
  return parts;
}

TVHPolygonList Turned(TVHPolygonList l, double deg) {
  l.Rotate(deg * M_PI / 180.0);
  return l;
}

// Every ordered pair of parts (subject turned by 0 and 180 degrees).
TPairs AllPairs(const std::string& name, const std::vector<TVHPolygonList>& parts, std::size_t maxPoints) {
  TPairs set{name, false, {}};
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (Points(parts[i]) > maxPoints || Points(parts[k]) > maxPoints) continue;
      for (double a : {0.0, 180.0}) set.Items.push_back({Turned(parts[i], a), parts[k]});
    }
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = QV_SOURCE_DIR "/../shared/bench/instances";
  if (argc > 1 && argv[1][0] != 0) folder = argv[1];
  if (argc > 2) gSeconds = std::max(0.05, std::atof(argv[2]));
  if (argc > 3) gFilter = argv[3];

  std::printf("NFP pairs per second, one core, each pair computed afresh (instances: %s)\n", folder.c_str());
  std::printf("%-48s %6s %8s %8s %-7s %12s %10s %12s %9s\n", "case", "pairs", "in pts", "out pts", "route", "fast/s",
              "fast ms", "plain/s", "speedup");

  Run({"rectangles 30x20 around 50x40", false, {{List(Ring({{0, 0}, {30, 0}, {30, 20}, {0, 20}})),
                                                  List(Ring({{0, 0}, {50, 0}, {50, 40}, {0, 40}}))}}},
      true);
  Run({"L shapes", false, {{List(Ring({{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 30}, {0, 30}})),
                             Turned(List(Ring({{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 30}, {0, 30}})), 90)}}},
      true);
  Run({"60-point stars (30 spikes)", false, {{List(Star(30, 30, 50, 0.0)), List(Star(30, 30, 50, 0.05))}}}, true);
  Run({"part with a hole around a plain part", false,
       {{List(Star(12, 20, 30, 0.1)), List(Star(16, 40, 55, 0.0), {Star(10, 22, 30, 0.0)})}}},
      true);
  Run({"small part into a holed part (free hole)", false,
       {{List(Ring({{0, 0}, {8, 0}, {8, 5}, {0, 5}})), List(Star(16, 40, 55, 0.0), {Star(10, 22, 30, 0.0)})}}},
      true);
  Run({"inner: star in a rectangular plate", true,
       {{List(Star(12, 20, 30, 0.1)), List(Ring({{0, 0}, {300, 0}, {300, 200}, {0, 200}}))}}},
      true);
  Run({"inner: star in a plate with two holes", true,
       {{List(Star(12, 20, 30, 0.1)),
         List(Ring({{0, 0}, {300, 0}, {300, 200}, {0, 200}}),
              {Ring({{50, 50}, {50, 150}, {120, 150}, {120, 50}}), Star(14, 25, 40, 0.0)})}}},
      true);
  Run({"inner: star in a star-shaped plate", true, {{List(Star(12, 5, 8, 0.1)), List(Star(30, 60, 90, 0.0))}}},
      true);

  for (int teeth : {50, 100, 200, 400}) {
    const TVHPolygonList comb = List(Comb(teeth));
    const std::string name = "comb " + std::to_string(teeth) + " teeth";
    Run({name + " around itself, 180 deg", false, {{Turned(comb, 180), comb}}}, false);
    Run({name + " around itself, 0 deg", false, {{comb, comb}}}, false);
    Run({"300x200 rectangle around " + name, false,
         {{List(Ring({{0, 0}, {300, 0}, {300, 200}, {0, 200}})), comb}}},
        false);
    if (teeth <= 100) {  // combs at a free angle: no edge is axis-parallel any more
      const TVHPolygonList turned = Turned(comb, 30);
      Run({"comb " + std::to_string(teeth) + " at 30 deg around itself, 180 deg", false, {{Turned(turned, 180), turned}}}, false);
    }
  }

  {
    // The cost rule's edges: a pair the convolution takes although it is large (the pieces' sums
    // would hold over a hundred edges a segment), and its half-turned pair, which the pieces take.
    const TVHPolygonList saw = List(Saw(150, 300, 10, 5));
    Run({"saw 150 teeth around itself", false, {{saw, saw}}}, false);
    Run({"saw 150 teeth around itself, 180 deg", false, {{Turned(saw, 180), saw}}}, false);
  }

  for (int points : {100, 200, 400, 800}) {
    const TVHPolygonList star = List(IrregularStar(points, 1)), other = List(IrregularStar(points, 2));
    const std::string name = "star " + std::to_string(points) + " points";
    Run({name + " around itself, 180 deg", false, {{Turned(star, 180), star}}}, false);
    Run({name + " around itself, 0 deg", false, {{star, star}}}, false);
    Run({name + " around another", false, {{other, star}}}, false);
    Run({"300x200 rectangle around " + name, false,
         {{List(Ring({{0, 0}, {300, 0}, {300, 200}, {0, 200}})), star}}},
        false);
  }

  for (int points : {200, 400, 800, 1600}) {
    const TVHPolygonList star = List(SpikyStar(points, 1)), other = List(SpikyStar(points, 2));
    const std::string name = "spiky star " + std::to_string(points) + " points";
    Run({name + " around another", false, {{other, star}}}, false);
    Run({name + " around itself, 180 deg", false, {{Turned(star, 180), star}}}, false);
    Run({name + " around itself, 0 deg", false, {{star, star}}}, false);
  }
  {
    const TVHPolygonList star = List(AlternatingStar(630, 1));
    Run({"alternating star 630 points around itself, 0 deg", false, {{star, star}}}, false);
  }

  const auto swim = LoadParts(folder + "/swim.json");
  const auto g2 = LoadParts(folder + "/gardeyn2.json");
  const auto g4 = LoadParts(folder + "/gardeyn4.json");
  if (swim.size() >= 10) {
    Run({"swim 36 around 32 points (parts 9, 0)", false, {{swim[9], swim[0]}}}, true);
    Run(AllPairs("swim: all pairs, subject at 0 and 180 deg", swim, 100000), true);
  } else {
    std::printf("(swim.json not found in %s)\n", folder.c_str());
  }
  if (g2.size() >= 25) {
    Run({"gardeyn2 64 around 56 points (parts 17, 24)", false, {{g2[17], g2[24]}}}, true);
    std::vector<TVHPolygonList> some(g2.begin(), g2.begin() + 12);
    Run(AllPairs("gardeyn2 parts 0-11: all pairs, 0/180 deg", some, 100000), false);
    Run({"gardeyn2 240 around 215 points (parts 20, 9)", false, {{g2[20], g2[9]}}}, true);
    Run({"inner: gardeyn2 part 20 in part 17 (as a plate)", true, {{g2[20], g2[17]}}}, true);
    Run({"inner: gardeyn2 part 24 in part 17 (as a plate)", true, {{g2[24], g2[17]}}}, true);
  } else {
    std::printf("(gardeyn2.json not found in %s)\n", folder.c_str());
  }
  if (g4.size() >= 3) {
    Run({"gardeyn4 1043 around 830 points (parts 2, 1)", false, {{g4[2], g4[1]}}}, false);  // plain: minutes
    Run({"gardeyn4 1043 around itself, 180 deg", false, {{Turned(g4[2], 180), g4[2]}}}, false);
  }
  return 0;
}
