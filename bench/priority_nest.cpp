// The priority nest filling the spare room of generator blocks: on seeded random rectangle jobs
// (1000 x 600 plates, gaps 0 and 2, angle steps 90 and 15), the depth-first and three-division
// blocks of the first five kinds are filled with what is left of all ten kinds. Per set it prints the fills per second, the
// copies added and the usage (part area over plate area) before and after.
//
//   build/bench_priority_nest [--sets N]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlockGenJobs.h"
#include "blocknest/MultiRectPriorityNest.h"
#include "jobmodel/blocks/PartBlock.h"

using namespace quorvan;

int main(int argc, char** argv) {
  std::int32_t sets = 6;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--sets") == 0 && i + 1 < argc) sets = std::atoi(argv[++i]);
  std::int32_t fills = 0, added = 0;
  double before = 0, after = 0, seconds = 0;
  for (std::int32_t s = 1; s <= sets; ++s) {
    const double gap = s % 2 == 0 ? 0.0 : 2.0;
    auto job = std::make_unique<bench::TRectJob>(TRect2D(0, 0, 1000, 600), 1, gap);
    job->Param.AngleStep = s % 3 == 0 ? 15 : 90;
    job->Doc = std::make_unique<TNestDocument>(job->Engine.get(), nullptr, job->Param);
    std::mt19937 random(static_cast<std::uint32_t>(s));
    std::uniform_int_distribution<int> side(30, 200), amount(2, 6);
    for (int k = 0; k < 10; ++k) {
      const double w = side(random), h = side(random);
      job->Add(w, h, amount(random));
    }
    for (const auto& gen : bench::BlockGenerators()) {
      const std::string name = gen.Name;
      if (name != "depth-first" && name != "three-division") continue;
      // The block of the five larger-area kinds; the fill gets what is left of all ten.
      const TNestRectList all = job->Rects;
      for (std::size_t k = 5; k < job->Rects.size(); ++k) job->Rects[k].Amount = 0;
      std::unique_ptr<TNestPartBlock> block = gen.Run(*job);
      job->Rects = all;
      if (!block) continue;
      TNestRectList rest = job->Rects;
      for (const TNestedPart* p : block->NestedParts())
        for (std::size_t k = 0; k < job->Parts.size(); ++k)
          if (p->Part() == job->Parts[k].get()) --rest[k].Amount;
      const auto t0 = std::chrono::steady_clock::now();
      TMultiRectPriorityNest nest(rest, job->RectMap, job->Attach, job->Space, job->Gap);
      std::unique_ptr<TNestPartBlock> more = nest.RunNestWithNested(block->NestedParts());
      const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      seconds += dt;
      ++fills;
      const double u0 = block->NestedParts().Area() / job->Space.Area();
      const double u1 = more ? more->NestedParts().Area() / job->Space.Area() : u0;
      const std::int32_t n = more ? more->NestedParts().Count() - block->NestedParts().Count() : 0;
      before += u0;
      after += u1;
      added += n;
      std::printf("set %d %-15s gap %.0f step %2d: %3d copies added, usage %.4f -> %.4f, %.3f s\n", s, gen.Name, gap,
                  job->Doc->FNestParam.AngleStep, n, u0, u1, dt);
    }
  }
  if (fills > 0)
    std::printf("%d fills, %.2f fills/s, %d copies added, mean usage %.4f -> %.4f (+%.4f)\n", fills,
                fills / seconds, added, before / fills, after / fills, (after - before) / fills);
  return 0;
}
