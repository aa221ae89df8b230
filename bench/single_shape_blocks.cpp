// Single-shape blocks: copies of one rectangle kind on a plate per packer code.
//
// Seeded kinds (sides 3-40 % of the plate height, gap 0 and 5) on a 2500 x 1250 plate. Per code
// (0 the rectangle packer, 1 the five-block packer, 2 the five-block packer unless its upper bound
// exceeds 350) it prints the mean copies placed against the upper bound BarnesUpbound (floor of
// the plate area over the grown rectangle's), the mean usage, the blocks the checker faulted and
// ms per block (one core). Amounts are unlimited (the plain form fills the plate).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlockGenJobs.h"
#include "blocknest/BlockNester.h"
#include "platform/rectpack/RectNest.h"

using namespace quorvan;
using namespace quorvan::bench;

int main() {
  const TRect2D plate(0, 0, 2500, 1250);
  bool faulty = false;
  std::printf("%-5s %4s %6s %10s %10s %8s %7s %8s\n", "gap", "code", "kinds", "copies", "bound", "usage", "faults",
              "ms/blk");
  for (const double gap : {0.0, 5.0}) {
    const std::unique_ptr<TRectJob> job = RandomRectJob(47, 40, 0.03 * 1250, 0.4 * 1250, 100000, 100000, plate, 1, gap);
    for (const std::int32_t code : {0, 1, 2}) {
      double copies = 0, bound = 0, usage = 0, ms = 0;
      std::int32_t blocks = 0, faults = 0;
      for (std::size_t k = 0; k < job->Rects.size(); ++k) {
        TNestPartShape* shape = nullptr;
        job->RectMap.TryGetValue(static_cast<std::int32_t>(k), shape);
        const TNestRect& rect = job->Rects[k];
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<TNestPartBlock> block = TBlockNester::SingleBlockGen(
            plate, rect, gap, shape, *job->Attach.Find(shape), code, 0.0, false);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!block) continue;
        ++blocks;
        copies += block->NestedParts().Count();
        bound += TRecursiveFiveblockNest::BarnesUpbound(plate.Width() + gap, plate.Height() + gap, rect.Width() + gap,
                                                        rect.Height() + gap);
        usage += block->GetUsageRate();
        const std::vector<std::string> f = BlockLayoutFaults(*job, *block);
        if (!f.empty()) { ++faults; std::printf("kind %zu %g x %g n %d: %s\n", k, rect.Width(), rect.Height(), block->NestedParts().Count(), f[0].c_str()); }
      }
      faulty = faulty || faults > 0;
      const double n = blocks > 0 ? blocks : 1;
      std::printf("%-5.1f %4d %6d %10.1f %10.1f %8.4f %7d %8.2f\n", gap, code, blocks, copies / n, bound / n,
                  usage / n, faults, ms / n);
    }
  }
  return faulty ? 1 : 0;
}
