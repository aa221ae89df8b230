// Multi-plate rectangle packers against the area bound: column generation (budget-free and with a
// budget), sequential value correction and the plate-by-plate tree search, with a plate-by-plate
// shelf packing as floor. Sets: seeded random kinds (10 to 1000 instances, sides 2-35 % of the
// plate side, amounts 1-20) on 1000 x 600 plates, and the part boxes of the bin instances of
// ../shared/bench/instances on their sheets. Per set and packer it prints the plates used against
// ceil(area bound), the copies left unplaced and ms per run.
//
//   build/bench_rectpack_multiplate [--seconds S] [--instances DIR] [--sets N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/rectpack/RectCore.h"
#include "platform/rectpack/RectNest.h"

using namespace quorvan;

namespace {

// One job for the packers. Spaces must hold at least one entry, because the bound and the shelf
// floor read Spaces[0].
struct TSet {
  std::string Name;
  TNestRectList Kinds;
  TNestSpaceList Spaces;
};

// What one packer run achieved. The Run functions fill Plates and Unplaced, and Timed adds Ms
// afterwards.
struct TOutcome {
  std::int32_t Plates = 0;
  std::int32_t Unplaced = 0;
  double Ms = 0.0;
};

// Negative amounts count as zero, here and in TotalCopies, so the bound and the unplaced count
// rest on the same copies.
double TotalArea(const TNestRectList& kinds) {
  double a = 0.0;
  for (const TNestRect& k : kinds) a += std::max(0, k.Amount) * k.Area();
  return a;
}

std::int32_t TotalCopies(const TNestRectList& kinds) {
  std::int32_t n = 0;
  for (const TNestRect& k : kinds) n += std::max(0, k.Amount);
  return n;
}

// Plates and unplaced copies of a list of (layout, plate count).
TOutcome Count(const std::vector<std::pair<const TNestedRects*, std::int32_t>>& layouts, const TNestRectList& kinds) {
  TOutcome o;
  std::int32_t placed = 0;
  for (const auto& [rects, count] : layouts) {
    o.Plates += count;
    // A layout counts once per plate it is cut on: 12 rectangles on 3 plates are 36 placed copies.
    placed += rects->Count() * count;
  }
  // Goes below zero if a packer places more copies than the set asks for.
  o.Unplaced = TotalCopies(kinds) - placed;
  return o;
}

// The time covers the whole callback, including the packer's construction and the counting of its
// layouts.
TOutcome Timed(const std::function<TOutcome()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  TOutcome o = run();
  o.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return o;
}

// Without a solution the layout list stays empty, which reports 0 plates and every copy as
// unplaced. The layouts point into the solution, so it must live until Count has returned.
TOutcome RunCG(const TSet& set, double seconds) {
  TCGRectNest::Initialize();
  std::unique_ptr<TBCPSolution<TRectPattern>> solution;
  TCGRectNest(set.Kinds, set.Spaces, 0.0).RunRectNest(seconds, solution);
  std::vector<std::pair<const TNestedRects*, std::int32_t>> layouts;
  if (solution)
    for (std::int32_t i = 0; i < solution->GetCount(); ++i)
      layouts.emplace_back(&solution->GetSubSolution(i).Key->Rects(), solution->GetSubSolution(i).Value);
  return Count(layouts, set.Kinds);
}

// Reports like RunCG, but the solution is a local object that Nest fills, so there is no null
// case. This constructor takes the spaces before the kinds.
TOutcome RunSVC(const TSet& set, double seconds) {
  TBCPSolution<TRectPattern> solution;
  TSVCBPRGNest(set.Spaces, set.Kinds, 0.0, seconds, false, 1).Nest(solution);
  std::vector<std::pair<const TNestedRects*, std::int32_t>> layouts;
  for (std::int32_t i = 0; i < solution.GetCount(); ++i)
    layouts.emplace_back(&solution.GetSubSolution(i).Key->Rects(), solution.GetSubSolution(i).Value);
  return Count(layouts, set.Kinds);
}

TOutcome RunDFS(const TSet& set) {
  std::vector<std::int32_t> kinds;
  auto records = TMultiRectMultiPlateDFS(set.Kinds, set.Spaces, 0.0, 0, false, 0).Packing(kinds);
  // Sized once up front, because layouts keeps pointers to the elements; growing the vector inside
  // the loop could move them and leave those pointers dangling.
  std::vector<TNestedRects> joined(records.size());
  std::vector<std::pair<const TNestedRects*, std::int32_t>> layouts;
  for (std::size_t r = 0; r < records.size(); ++r) {
    joined[r] = records[r].Rects;
    // A record keeps part of its rectangles in strips. They are merged into one list per record,
    // since Count would otherwise report the strip copies as unplaced.
    for (const TNestedRectsDFS& s : records[r].Strips) joined[r].AddRange(s);
    layouts.emplace_back(&joined[r], records[r].PlateCount);
  }
  return Count(layouts, set.Kinds);
}

// The floor: plate after plate of the first space, each a shelf packing of what is left.
TOutcome RunShelf(const TSet& set) {
  const TNestSpace& space = set.Spaces[0];
  std::vector<TCoreKind> kinds = CoreKinds(set.Kinds, false);
  TOutcome o;
  std::int32_t left = TotalCopies(set.Kinds);
  // Stops at the number of plates the space offers, even if copies are left; those are reported as
  // unplaced.
  for (std::int32_t p = 0; p < space.Ratio && left > 0; ++p) {
    const TCoreLayout layout = CoreShelfPack(space.Width(), space.Height(), kinds, 0.0, false);
    // An empty layout means that none of the remaining copies could be placed. Going on would only
    // count empty plates.
    if (layout.Items.empty()) break;
    // Kinds that are used up stay in the list with amount 0, so the index in c.Kind still matches
    // on the next plate.
    for (const TCorePlacement& c : layout.Items) --kinds[static_cast<std::size_t>(c.Kind)].Amount;
    left -= static_cast<std::int32_t>(layout.Items.size());
    ++o.Plates;
  }
  o.Unplaced = left;
  return o;
}

TSet RandomSet(std::uint32_t seed, std::int32_t instances) {
  TSet set;
  set.Name = "random-" + std::to_string(instances) + "-s" + std::to_string(seed);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> side(0.02, 0.35);
  std::uniform_int_distribution<std::int32_t> amount(1, 20);
  std::int32_t n = 0;
  while (n < instances) {
    // Trims the last kind so that the amounts add up to exactly the wanted count: for 10
    // instances, draws of 7 and 9 become 7 and 3.
    const std::int32_t a = std::min(amount(random), instances - n);
    set.Kinds.push_back(TNestRect(a, static_cast<std::int32_t>(set.Kinds.size()),
                                  TRect2D(0, 0, 1000 * side(random), 600 * side(random))));
    n += a;
  }
  const double bound = TotalArea(set.Kinds) / (1000.0 * 600.0);
  // Offers twice the rounded-up area bound plus 2 plates: a bound of 2.3 gives 3 * 2 + 2 = 8.
  set.Spaces.Add(TNestSpace(TRect2D(0, 0, 1000, 600), static_cast<std::int32_t>(std::ceil(bound)) * 2 + 2, false));
  return set;
}

// The part boxes of a bin instance on its sheets.
bool InstanceSet(const std::filesystem::path& file, TSet& set) {
  std::ifstream in(file);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  // The discarded test has to come first, because value() throws on anything that is not an
  // object. Strip instances are turned away here too.
  if (j.is_discarded() || j.value("kind", "") != "bin") return false;
  set.Name = j.value("name", file.stem().string());
  for (const auto& b : j.at("bins"))
    set.Spaces.Add(TNestSpace(TRect2D(0, 0, b.at("width").get<double>(), b.at("height").get<double>()),
                              b.at("amount").get<std::int32_t>(), false));
  for (const auto& p : j.at("parts")) {
    TRect2D box = TRect2D::Invalid();
    for (const auto& pt : p.at("outline")) box.Extend(TPoint2D(pt.at(0).get<double>(), pt.at(1).get<double>()));
    set.Kinds.push_back(TNestRect(p.at("amount").get<std::int32_t>(), static_cast<std::int32_t>(set.Kinds.size()),
                                  TRect2D(0, 0, box.Width(), box.Height())));
  }
  // An instance without sheets or parts is refused, which keeps the later reads of Spaces[0]
  // valid.
  return !set.Spaces.Empty() && !set.Kinds.empty();
}

void Print(const TSet& set, const char* packer, const TOutcome& o) {
  // The bound uses the area of the first sheet alone, so for an instance with several sheet sizes
  // it refers to that size. The 1e-9 keeps a quotient just above a whole number from rounding up.
  const double bound = TotalArea(set.Kinds) / set.Spaces[0].Area();
  std::printf("%-28s %-12s plates %4d  bound %4d  unplaced %4d  %9.1f ms\n", set.Name.c_str(), packer, o.Plates,
              static_cast<std::int32_t>(std::ceil(bound - 1e-9)), o.Unplaced, o.Ms);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  std::string dir = std::string(QV_SOURCE_DIR) + "/../shared/bench/instances";
  std::int32_t maxSets = 1000;
  // Options are read in pairs of flag and value. An unknown flag is skipped together with its
  // value, and a last flag without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--instances") == 0) dir = argv[i + 1];
    if (std::strcmp(argv[i], "--sets") == 0) maxSets = std::atoi(argv[i + 1]);
  }
  std::vector<TSet> sets;
  for (const std::int32_t n : {10, 50, 200, 1000})
    for (std::uint32_t seed = 1; seed <= 2; ++seed) sets.push_back(RandomSet(seed * 7919u + static_cast<std::uint32_t>(n), n));
  std::vector<std::filesystem::path> files;
  // Without a folder the benchmark runs on the random sets alone; the directory iterator would
  // throw on a missing one.
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the output order, and which files the --sets
  // limit lets in, the same between runs.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    TSet s;
    // The limit applies to instance files only: the 8 stands for the random sets above (four
    // sizes, two seeds) and must change with them. Once it is reached, no further file is opened.
    if (static_cast<std::int32_t>(sets.size()) < maxSets + 8 && InstanceSet(f, s)) sets.push_back(std::move(s));
  }

  // Sums over the sets: plates and unplaced copies per packer, and the bound.
  constexpr int K = 6;
  // The names must stay in the order of the runs in out below, since both are read with the same
  // index k.
  const char* names[K] = {"shelf", "cg-free", "cg-budget", "svc-free", "svc-budget", "tree"};
  std::int64_t plates[K] = {}, unplaced[K] = {}, bound = 0;
  double ms[K] = {};
  for (const TSet& set : sets) {
    // The elements of a braced list are evaluated from left to right, so the packers run one after
    // another and do not disturb each other's times.
    const TOutcome out[K] = {Timed([&] { return RunShelf(set); }),        Timed([&] { return RunCG(set, 0.0); }),
                             Timed([&] { return RunCG(set, seconds); }),   Timed([&] { return RunSVC(set, 0.0); }),
                             Timed([&] { return RunSVC(set, seconds); }), Timed([&] { return RunDFS(set); })};
    for (int k = 0; k < K; ++k) {
      Print(set, names[k], out[k]);
      plates[k] += out[k].Plates;
      unplaced[k] += out[k].Unplaced;
      ms[k] += out[k].Ms;
    }
    // Rounded up per set before summing, since sets cannot share a plate: bounds of 2.1 and 3.4
    // add 3 + 4 = 7, not 6.
    bound += static_cast<std::int64_t>(std::ceil(TotalArea(set.Kinds) / set.Spaces[0].Area() - 1e-9));
    // Shows each finished set at once, also when the output goes to a file or pipe.
    std::fflush(stdout);
  }
  std::printf("\n%zu sets, sum of ceil(area bound) %lld\n", sets.size(), static_cast<long long>(bound));
  for (int k = 0; k < K; ++k)
    std::printf("%-10s plates %6lld  unplaced %6lld  mean %9.1f ms\n", names[k], static_cast<long long>(plates[k]),
                static_cast<long long>(unplaced[k]), ms[k] / static_cast<double>(sets.size()));
  return 0;
}
