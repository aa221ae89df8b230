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
//
// With --multi: the multi-plate methods (column generation, SVC, tree search, four-division) on
// seeded random jobs of 40 kinds, sides 60-800, amounts 2-20, gap 5, a one-minute time limit:
//   one size   one 3000 x 1500 space of ratio 30
//   three      3000 x 1500, 2500 x 1250 and 2000 x 1000, ratio 12 each
// with the shared rectangle form filled and a bench thread marking seeding slots 0 to 3 done once
// column generation opens them. One line per method: placed / total instances (each block counted
// on FCutRatio + FCopyNum plates), TotalPlateUsed, the plates counted so, placed area over the used
// plate area, on the one-size job the plate bound (the parts' area over one plate's), seconds and
// the checker's verdict; one more line runs the four-division driver on the plates one by one
// (every space split into spaces of ratio 1). Per job the best area ratio follows. Exit code 1
// when a block fails the checker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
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

// Marks seeding slots 0 to 3 done whenever column generation has opened them, until stopped.
class TSlotMarker {
 public:
  TSlotMarker()
      : FThread([this] {
          while (!FStop.load()) {
            if (TBlockNester::InitialSolutionStatus[0].load() == TBlockNester::SlotOpen)
              for (int i = 0; i < 4; ++i) TBlockNester::InitialSolutionStatus[static_cast<std::size_t>(i)].store(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~TSlotMarker() {
    FStop.store(true);
    FThread.join();
  }

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

int RunMultiPlate() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  struct TMultiJob {
    const char* Name;
    std::vector<TNestSpace> Spaces;
  };
  const std::vector<TMultiJob> jobs = {
      {"one size", {TNestSpace(TRect2D(0, 0, 3000, 1500), 30, false)}},
      {"three",
       {TNestSpace(TRect2D(0, 0, 3000, 1500), 12, false), TNestSpace(TRect2D(0, 0, 2500, 1250), 12, false),
        TNestSpace(TRect2D(0, 0, 2000, 1000), 12, false)}}};
  const double gap = 5.0;
  bool allValid = true;
  std::printf("%-9s %-18s %11s %9s %7s %7s %7s %8s  %s\n", "job", "method", "placed", "plateUsed", "plates", "area",
              "bound", "seconds", "check");
  for (const TMultiJob& recipe : jobs) {
    double best = 0.0;
    std::vector<TMultiPlateMethod> methods = MultiPlateMethods();
    methods.push_back({"four-div one by one", MultiPlateMethods().back().Run});
    for (const TMultiPlateMethod& method : methods) {
      const bool oneByOne = &method == &methods.back();
      const std::unique_ptr<TRectJob> job =
          RandomRectJob(40, 40, 60, 800, 2, 20, recipe.Spaces.front().Rect, recipe.Spaces.front().Ratio, gap);
      for (const TNestSpace& space : recipe.Spaces)
        for (std::int32_t k = 0; k < (oneByOne ? space.Ratio : 1); ++k)
          job->Spaces.Add(oneByOne ? TNestSpace(space.Rect, 1, false) : space);
      job->Param.NestTime = 1;
      TBlockNester::Initialize();
      TBlockNester::PublishNestingForm(job->Rects, job->Spaces, job->RectMap, job->Attach, gap);
      double totalArea = 0.0;
      for (const TNestRect& r : job->Rects) totalArea += r.Area() * r.Amount;
      const std::int32_t total = job->Instances();
      TNestPartBlockList blocks;
      const auto start = std::chrono::steady_clock::now();
      std::int32_t count = 0;
      {
        TSlotMarker marker;
        count = method.Run(*job, blocks);
      }
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::int64_t placed = 0;
      std::int64_t plates = 0;
      double placedArea = 0.0;
      double plateArea = 0.0;
      for (TNestPartBlock* block : blocks.Blocks()) {
        const std::int64_t k = std::max<std::int32_t>(1, block->CutRatio()) + block->FCopyNum;
        plates += k;
        placed += k * block->NestedParts().Count();
        placedArea += k * block->NestedParts().Area();
        plateArea += k * block->PlateArea();
      }
      const std::vector<std::string> faults = MultiPlateFaults(*job, blocks);
      const double ratio = plateArea > 0.0 ? placedArea / plateArea : 0.0;
      char bound[16] = "-";
      if (recipe.Spaces.size() == 1) std::snprintf(bound, sizeof bound, "%.2f", totalArea / recipe.Spaces[0].Area());
      std::printf("%-9s %-18s %5lld/%-5d %9.3f %7lld %7.4f %7s %8.2f  %s\n", recipe.Name, method.Name,
                  static_cast<long long>(placed), total, blocks.TotalPlateUsed(), static_cast<long long>(plates),
                  ratio, bound, took,
                  count < 0            ? "did not run"
                  : blocks.BlockCount() == 0 ? "no block"
                  : faults.empty()     ? "valid"
                                       : "INVALID");
      for (const std::string& f : faults) std::printf("    %s\n", f.c_str());
      allValid = allValid && faults.empty();
      best = std::max(best, ratio);
      blocks.Clear();
      TBlockNester::Finalize();
    }
    std::printf("%-9s best placed area / used plate area %.4f\n", recipe.Name, best);
  }
  return allValid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--multi") == 0) return RunMultiPlate();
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
