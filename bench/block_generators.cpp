// block_generators: every single-plate block generator (the RSKF ones with 2 fixed seconds) on
// seeded random rectangle jobs on a // 3000 x 1500 space, with gap 5 and gap 0:
//   full 25   25 kinds, sides 60-600, amounts 1-12 (about four plates of parts)
//   full 70   70 kinds, sides 40-400, amounts 1-4
//   light 10  the first 10 kinds of full 25, amounts 1-3 (about half a plate)
// One line per generator and job: placed / total instances, the block's usage (GetUsageRate), the
// area bound min(1, R) with R the parts' padded area over the padded space, usage over bound, on
// the light job the block's right extent against W x R, seconds and the checker's verdict. Per
// job the best usage over bound and the most instances placed follow. Exit code 1 when a block
// fails the checker.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BlockGenJobs.h"

using namespace quorvan;
using namespace quorvan::bench;

namespace {

struct TJobRecipe {
  const char* Name;
  std::int32_t Kinds;
  double SideMin, SideMax;
  std::int32_t AmountMax;
  std::uint32_t Seed;
  bool Light;
};

}  // namespace

int main() {
  const TRect2D space(0, 0, 3000, 1500);
  const std::vector<TJobRecipe> recipes = {{"full 25", 25, 60, 600, 12, 25, false},
                                           {"full 70", 70, 40, 400, 4, 70, false},
                                           {"light 10", 10, 60, 600, 3, 25, true}};
  bool allValid = true;
  std::printf("%-9s %4s %-16s %9s %7s %6s %6s %14s %8s  %s\n", "job", "gap", "generator", "placed", "usage", "bound",
              "ratio", "extent / W*R", "seconds", "check");
  for (const double gap : {5.0, 0.0}) {
    for (const TJobRecipe& recipe : recipes) {
      const std::unique_ptr<TRectJob> job =
          RandomRectJob(recipe.Seed, recipe.Kinds, recipe.SideMin, recipe.SideMax, 1, recipe.AmountMax, space, 1, gap);
      const double R = TBlockNester::SpaceFillRatio(job->Rects, job->Space, gap);
      const double bound = std::min(1.0, R);
      const std::int32_t total = job->Instances();
      double bestRatio = 0.0;
      std::int32_t mostPlaced = 0;
      std::vector<TBlockGenerator> generators = BlockGenerators();
      for (const TBlockGenerator& timed : TimedBlockGenerators()) generators.push_back(timed);
      for (const TBlockGenerator& generator : generators) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<TNestPartBlock> block = generator.Run(*job);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int32_t placed = block ? block->NestedParts().Count() : 0;
        const double usage = block ? block->GetUsageRate() : 0.0;
        const std::vector<std::string> faults = block ? BlockLayoutFaults(*job, *block) : std::vector<std::string>();
        char extent[32] = "-";
        if (recipe.Light && block)
          std::snprintf(extent, sizeof extent, "%.0f / %.0f", block->NestedParts().BoundBox().xmax, space.Width() * R);
        std::printf("%-9s %4.0f %-16s %4d/%-4d %7.4f %6.3f %6.3f %14s %8.3f  %s\n", recipe.Name, gap, generator.Name,
                    placed, total, usage, bound, usage / bound, extent, took,
                    !block           ? "nil"
                    : faults.empty() ? "valid"
                                     : "INVALID");
        for (const std::string& f : faults) std::printf("    %s\n", f.c_str());
        allValid = allValid && faults.empty();
        bestRatio = std::max(bestRatio, usage / bound);
        mostPlaced = std::max(mostPlaced, placed);
      }
      std::printf("%-9s %4.0f best usage / bound %.3f, most placed %d/%d\n", recipe.Name, gap, bestRatio, mostPlaced,
                  total);
    }
  }
  return allValid ? 0 : 1;
}
