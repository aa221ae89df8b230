// circle_nesters: the circle nesters against simple bounds.
//   one radius   circles of radius 40 and 110 (gap 5) on a 3000 x 1500 rectangle, and of radius 60
//                in a circle of radius 1000: copies against the better square or hexagonal lattice
//   three radii  radii 40, 75 and 120 (gap 5) in amounts over 3000 x 1500 plates, each strategy:
//                plates used against the bound sum pi (r + g/2)^2 n / (0.9069 x plate area), and
//                the circles left (the plates' heights 0.01 apart, so that each is packed anew)
// Every line gives the seconds and the checker's verdict over the blocks. Exit code 1 when a block
// fails the checker or a one-radius block has fewer copies than the lattice.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "CircleJobs.h"
#include "blocknest/CircleNester.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShapes.h"

using namespace quorvan;
using namespace quorvan::bench;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* Verdict(const std::vector<std::string>& faults) { return faults.empty() ? "valid" : "INVALID"; }

}  // namespace

int main() {
  bool ok = true;
  const double gap = 5.0;
  std::printf("%-34s %8s %8s %8s  %s\n", "one radius", "copies", "lattice", "seconds", "check");
  for (const double r : {40.0, 110.0}) {
    TCircleJob job(gap);
    TNestPart* part = job.Add(r, 100000);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TNestPartBlock> block =
        TCircleNester::CircleNest(TRect2D(0, 0, 3000, 1500), part, false, gap, job.Param);
    const double took = SecondsSince(start);
    const std::int64_t copies = block ? block->NestedParts().Count() : 0;
    const std::int64_t lattice = LatticeCount(3000, 1500, r, gap);
    const std::vector<std::string> faults = block ? job.Faults(*block, 3000, 1500) : std::vector<std::string>();
    std::printf("r %-5.0f on 3000 x 1500 rectangle     %8lld %8lld %8.3f  %s\n", r, static_cast<long long>(copies),
                static_cast<long long>(lattice), took, block ? Verdict(faults) : "nil");
    ok = ok && block && faults.empty() && copies >= lattice;
  }
  {
    TCircleJob job(gap);
    TNestPart* part = job.Add(60, 100000);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TNestPartBlock> block = TCircleNester::CircleNest(1000.0, part, false, gap, job.Param);
    const double took = SecondsSince(start);
    const std::int64_t copies = block ? block->NestedParts().Count() : 0;
    const std::int64_t lattice = CircleLatticeCount(1000, 60, gap);
    const std::vector<std::string> faults = block ? job.Faults(*block, 0, 0, 1000) : std::vector<std::string>();
    std::printf("r 60    in a circle of radius 1000  %8lld %8lld %8.3f  %s\n", static_cast<long long>(copies),
                static_cast<long long>(lattice), took, block ? Verdict(faults) : "nil");
    ok = ok && block && faults.empty() && copies >= lattice;
  }

  std::printf("\n%-12s %6s %8s %8s %8s  %s\n", "three radii", "plates", "bound", "left", "seconds", "check");
  const std::vector<std::pair<double, std::int32_t>> kinds = {{120, 40}, {75, 90}, {40, 300}};
  const double plateArea = 3000.0 * 1500.0;
  double need = 0.0;
  for (const auto& [r, n] : kinds) need += std::numbers::pi * (r + gap / 2) * (r + gap / 2) * n;
  const double bound = need / (0.9069 * plateArea);
  for (const std::int32_t strategy : {0, 1, 2}) {
    TCircleJob job(gap);
    TNestPartShapes shapes;
    TCircleCenters centres;
    std::vector<std::int32_t> counts;
    for (const auto& [r, n] : kinds) {
      TNestPart* part = job.Add(r, n);
      shapes.Add(part);
      centres.Add(part, TPoint2D());
      counts.push_back(n);
    }
    TNestSpaceList spaces;
    // Heights 0.01 apart, so that every plate is packed (equal plates would take a block again).
    for (int i = 0; i < 8; ++i) spaces.Add(TNestSpace(TRect2D(0, 0, 3000, 1500 - 0.01 * i), 1, false));
    TNestPartBlockList blocks;
    const auto start = std::chrono::steady_clock::now();
    TMultiCircleNester::MultiCircleMultiPlateNestGreedy(spaces, shapes, centres, job.Radii, counts, gap, strategy,
                                                        blocks, -1);
    const double took = SecondsSince(start);
    std::int32_t plates = 0;
    std::vector<std::string> faults;
    for (TNestPartBlock* block : blocks.Blocks()) {
      plates += block->CutRatio();
      for (const std::string& f : job.Faults(*block, block->PlateX(), block->PlateY())) faults.push_back(f);
    }
    std::int32_t left = 0;
    for (const std::int32_t c : counts) left += c;
    std::printf("strategy %-3d %6d %8.2f %8d %8.3f  %s\n", strategy, plates, bound, left, took, Verdict(faults));
    ok = ok && faults.empty();
  }
  return ok ? 0 : 1;
}
