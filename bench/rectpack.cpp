// Usage and speed of the single-plate rectangle packers.
//
// Sets: seeded random kinds (10, 50, 200 and 1000 instances; sides 2-35 % of the plate side,
// amounts 1-20) on a 1000 x 1000 plate, and the part boxes of the benchmark instances
// (../shared/bench/instances, or the folder given as the first argument): a bin instance on its
// first bin, a strip instance on a plate of the strip height whose area equals the boxes' area.
// Per set and packer it prints the usage, the bound min(1, box area / plate area), the shelf
// packing's usage (the floor every packer must reach, for the big-first run the shelf with its
// kind first; "BELOW" marks a miss) and ms per run
// (budget-free runs, one core); on the random sets also a TRSKF run with a 0.5 s budget. Then
// one-kind counts of the guillotine and five-block patterns
// against the plain grid and the area bound.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/rectpack/RectCore.h"
#include "platform/rectpack/RectNest.h"

using namespace quorvan;

namespace {

constexpr double MinSeconds = 0.2;

struct TSet {
  std::string Name;
  TRect2D Plate;
  TNestRectList Kinds;
};

TSet RandomSet(std::int32_t instances, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> side(20.0, 350.0);
  std::uniform_int_distribution<std::int32_t> amount(1, 20);
  TSet set{"random " + std::to_string(instances), TRect2D(0, 0, 1000, 1000), {}};
  for (std::int32_t placed = 0; placed < instances;) {
    const std::int32_t a = std::min(instances - placed, amount(random));
    set.Kinds.push_back(TNestRect(a, static_cast<std::int32_t>(set.Kinds.size()), TRect2D(0, 0, side(random), side(random))));
    placed += a;
  }
  return set;
}

std::vector<TSet> InstanceSets(const std::string& folder) {
  std::vector<TSet> sets;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".json" && e.path().filename().string().find("best_known") == std::string::npos &&
        e.path().filename().string() != "summary.json")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    try {
      std::ifstream in(f);
      const nlohmann::json j = nlohmann::json::parse(in);
      if (!j.contains("parts")) continue;
      TSet set;
      set.Name = j.value("name", f.stem().string());
      double area = 0.0;
      for (const auto& p : j["parts"]) {
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const auto& pt : p["outline"]) {
          x0 = std::min(x0, pt[0].get<double>());
          y0 = std::min(y0, pt[1].get<double>());
          x1 = std::max(x1, pt[0].get<double>());
          y1 = std::max(y1, pt[1].get<double>());
        }
        const std::int32_t amount = p.value("amount", 1);
        set.Kinds.push_back(TNestRect(amount, static_cast<std::int32_t>(set.Kinds.size()), TRect2D(0, 0, x1 - x0, y1 - y0)));
        area += (x1 - x0) * (y1 - y0) * amount;
      }
      if (j.value("kind", "") == "bin" && j.contains("bins") && !j["bins"].empty()) {
        set.Plate = TRect2D(0, 0, j["bins"][0]["width"].get<double>(), j["bins"][0]["height"].get<double>());
      } else {
        const double H = j.value("strip_height", 0.0);
        if (!(H > 0.0)) continue;
        set.Plate = TRect2D(0, 0, area / H, H);
      }
      sets.push_back(std::move(set));
    } catch (...) {
      continue;  // not an instance file
    }
  }
  return sets;
}

using TRun = std::function<double(const TSet&, TNestedRects&)>;

struct TPacker {
  std::string Name;
  TRun Run;
  std::int32_t First = -1;  // the kind the packer puts first: its floor is the shelf with that kind first
};

// Usage of one run and ms per run over repeated runs.
std::pair<double, double> Time(const TRun& run, const TSet& set) {
  std::int32_t runs = 0;
  double usage = 0.0;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0.0;
  do {
    TNestedRects packing;
    usage = run(set, packing);
    ++runs;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (seconds < MinSeconds && runs < 200);
  return {usage, 1000.0 * seconds / runs};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : std::string(QV_SOURCE_DIR) + "/../shared/bench/instances";
  std::vector<TSet> sets;
  for (std::int32_t n : {10, 50, 200, 1000}) sets.push_back(RandomSet(n, 31u + static_cast<std::uint32_t>(n)));
  for (auto& s : InstanceSets(folder)) sets.push_back(std::move(s));

  const double g = 0.0;
  const std::vector<TPacker> runs = {
      {"core", [g](const TSet& s, TNestedRects& p) { return RectCorePack(s.Plate, s.Kinds, g, {}, p).Usage; }},
      {"TRectPacking.NormalizeNest", [g](const TSet& s, TNestedRects& p) { return TRectPacking(s.Plate, s.Kinds, g, false).NormalizeNest(p); }},
      {"TRectNestSmart.OutNest",
       [g](const TSet& s, TNestedRects& p) {
         bool prefer = false;
         return TRectNestSmart(s.Plate, s.Kinds, g, 0.9).OutNest(p, prefer);
       }},
      {"TMultiRectNest.ShapeRectNestWithAmt",
       [g](const TSet& s, TNestedRects& p) {
         std::uint8_t level = 0;
         return TMultiRectNest(s.Plate, s.Kinds, g, 0.95, false).ShapeRectNestWithAmt(p, level);
       }},
      {"TRSKF.RunMultiRectNest", [g](const TSet& s, TNestedRects& p) { return TRSKF(s.Plate, s.Kinds, g, 0.0, 1, false).RunMultiRectNest(p, true, false); }},
      {"TRSKF.RunBigFirstNest", [g](const TSet& s, TNestedRects& p) { return TRSKF(s.Plate, s.Kinds, g, 0.0, 1, false).RunBigFirstNest(p, 0, true, false); }, 0},
      {"TFiveDivStripNest.StripNest", [g](const TSet& s, TNestedRects& p) { return TFiveDivStripNest(s.Plate, s.Kinds, g, true, false).StripNest(p, 0.95); }},
      {"TMultiFourBlockNest.StartNestOut", [g](const TSet& s, TNestedRects& p) { return TMultiFourBlockNest(s.Plate, s.Kinds, g, 0.05, 1).StartNestOut(p, 5, false); }},
      {"TBlockRectWithItera.BeginNest",
       [g](const TSet& s, TNestedRects& p) {
         bool flag = false;
         return TBlockRectWithItera(s.Plate, s.Kinds, g, 0.9).BeginNest(p, flag);
       }},
  };

  std::int32_t misses = 0;
  for (const TSet& set : sets) {
    double area = 0.0;
    std::int32_t instances = 0;
    for (const auto& k : set.Kinds) {
      area += k.Area() * std::max(0, k.Amount);
      instances += std::max(0, k.Amount);
    }
    const double plateArea = set.Plate.Width() * set.Plate.Height();
    const double bound = std::min(1.0, area / plateArea);
    const TCoreLayout shelf = CoreShelfPack(set.Plate.Width(), set.Plate.Height(), CoreKinds(set.Kinds, false), g, false);
    const double floor = shelf.Area / plateArea;
    std::printf("%s: %d kinds, %d instances, plate %.0f x %.0f, bound %.4f, shelf %.4f\n", set.Name.c_str(),
                static_cast<int>(set.Kinds.size()), instances, set.Plate.Width(), set.Plate.Height(), bound, floor);
    for (const TPacker& packer : runs) {
      const auto [usage, ms] = Time(packer.Run, set);
      const double own = packer.First < 0 ? floor
                                          : CoreShelfPack(set.Plate.Width(), set.Plate.Height(),
                                                          CoreKinds(set.Kinds, false), g, false, packer.First)
                                                    .Area /
                                                plateArea;
      const bool below = usage < own - 1e-9;
      misses += below ? 1 : 0;
      std::printf("  %-36s usage %.4f  of bound %.4f  %8.2f ms%s\n", packer.Name.c_str(), usage, usage / bound, ms,
                  below ? "  BELOW SHELF" : "");
    }
    if (set.Name.rfind("random", 0) == 0) {  // the budgeted search on the random sets
      TNestedRects packing;
      const double usage = TRSKF(set.Plate, set.Kinds, g, 0.5, 1, false).RunMultiRectNest(packing, true, false);
      std::printf("  %-36s usage %.4f  of bound %.4f  (0.5 s budget)\n", "TRSKF.RunMultiRectNest 0.5 s", usage,
                  usage / bound);
    }
  }

  std::printf("one kind on 1000 x 600 (gap 2): guillotine / five-block / plain grid / area bound\n");
  const double sizes[][2] = {{300, 200}, {170, 110}, {233, 97}, {61, 47}, {410, 130}, {149, 149}};
  for (const auto& s : sizes) {
    const TRect2D plate(0, 0, 1000, 600);
    const TNestRect kind(100000, 0, TRect2D(0, 0, s[0], s[1]));
    TNestedRects a, b;
    bool full = false;
    const auto t0 = std::chrono::steady_clock::now();
    const std::int32_t guillotine = TRectangleNest(plate, kind, 2).SingleNest(a, full);
    const auto t1 = std::chrono::steady_clock::now();
    const std::int32_t five = TRecursiveFiveblockNest(plate, kind, 2, 2).SingleNest(b, -1, 0);
    const auto t2 = std::chrono::steady_clock::now();
    const double grid = std::nearbyint(TRectangleNest::NestUsageRatio(plate, kind, 2) * 1000 * 600 / (s[0] * s[1]));
    std::printf("  %4.0f x %4.0f: %4d (%6.2f ms) / %4d (%7.2f ms) / %4.0f / %4d\n", s[0], s[1], guillotine,
                std::chrono::duration<double, std::milli>(t1 - t0).count(), five,
                std::chrono::duration<double, std::milli>(t2 - t1).count(), grid,
                TRecursiveFiveblockNest::BarnesUpbound(1002, 602, s[0] + 2, s[1] + 2));
  }
  std::printf("packers below the shelf: %d\n", misses);
  return 0;
}
