// The block-count integer program against the candidate drivers it chooses from. Sets: seeded
// random rectangle jobs on 1000 x 600 plates and the part boxes of the terashima1_* instances of
// ../shared/bench/instances on their sheets. Candidates: every single-plate block generator run
// plate after plate on what it left (one greedy driver per generator); the pooled blocks go to
// the program with the best driver's plate count as the cap (the minimum block count). Per set it
// prints the program's plates (and its total with the last plate by its usage) and the copies it
// left, the best driver's plates, the cap, the area bound and the seconds per variant.
//
//   build/bench_block_ilp [--instances DIR] [--sets N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BlockGenJobs.h"
#include "blocknest/BlocksILP.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"

using namespace quorvan;
using quorvan::bench::TRectJob;

namespace {

struct TDriverRun {
  std::int32_t Plates = 0;
  std::int32_t Left = 0;
};

// One generator plate after plate on the kinds it left; its blocks go to Pool.
TDriverRun GreedyDriver(const bench::TBlockGenerator& gen, TRectJob& job, std::int32_t maxPlates,
                        TNestPartBlockList& Pool) {
  const TNestRectList all = job.Rects;
  TDriverRun run;
  while (run.Plates < maxPlates && job.Instances() > 0) {
    std::unique_ptr<TNestPartBlock> block;
    try {
      block = gen.Run(job);
    } catch (const std::exception&) {
      break;
    }
    if (!block || block->NestedParts().Empty()) break;
    for (const TNestedPart* p : block->NestedParts())
      for (std::size_t k = 0; k < job.Parts.size(); ++k)
        if (p->Part() == job.Parts[k].get()) job.Rects[k].Amount = std::max(0, job.Rects[k].Amount - 1);
    ++run.Plates;
    Pool.AddBlock(std::move(block));
  }
  run.Left = job.Instances();
  job.Rects = all;
  return run;
}

double AreaOf(const TRectJob& job) {
  double a = 0;
  for (const TNestRect& r : job.Rects) a += r.Area() * r.Amount;
  return a;
}

void RunSet(const std::string& name, TRectJob& job) {
  TNestPartBlockList pool(true);
  std::int32_t best = 1 << 30;
  const double bound = AreaOf(job) / job.Space.Area();
  const auto maxPlates = static_cast<std::int32_t>(std::ceil(bound)) * 3 + 3;
  for (const auto& gen : bench::BlockGenerators()) {
    const TDriverRun run = GreedyDriver(gen, job, maxPlates, pool);
    if (run.Left == 0) best = std::min(best, run.Plates);
  }
  if (best == 1 << 30) best = maxPlates;
  std::vector<std::unique_ptr<TNestPlate>> plates;
  TNestPlates list;
  for (std::int32_t i = 0; i < best + 3; ++i) {
    plates.push_back(std::make_unique<TNestPlate>(job.Doc.get(), job.Space.Rect, 0.0));
    list.Add(plates.back().get());
  }
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<TNestPartBlockList> result =
      TBlocksILP::MultiRectMultiPlateILP(pool, list, job.Param, best, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::int32_t placed = 0, plateCount = 0;
  for (TNestPartBlock* b : result->Blocks()) {
    placed += b->NestedParts().Count() * std::max(1, b->CutRatio());
    plateCount += std::max(1, b->CutRatio());
  }
  std::printf("%-18s cand %4d  ILP %3d plates (%7.3f, %3d blocks, %3d copies left)  best driver %3d  cap %3d  "
              "area bound %7.3f  %.2f s/variant\n",
              name.c_str(), pool.BlockCount(), plateCount, result->TotalPlateUsed(), result->BlockCount(),
              job.Instances() - placed, best, best, bound, seconds / (TBlocksILP::ExtraVariants(best) + 1));
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "../shared/bench/instances";
  std::int32_t sets = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instances") == 0 && i + 1 < argc) dir = argv[++i];
    if (std::strcmp(argv[i], "--sets") == 0 && i + 1 < argc) sets = std::atoi(argv[++i]);
  }
  for (std::int32_t s = 1; s <= sets; ++s) {
    auto job = bench::RandomRectJob(static_cast<std::uint32_t>(s), 12, 60, 400, 2, 15, TRect2D(0, 0, 1000, 600), 1,
                                    s % 2 == 0 ? 0.0 : 2.0);
    RunSet("random-s" + std::to_string(s), *job);
  }
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind("terashima1_", 0) == 0) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::int32_t done = 0;
  for (const auto& file : files) {
    if (done++ >= sets) break;
    std::ifstream in(file);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("bins")) continue;
    const auto& bin = j.at("bins").at(0);
    TRectJob job(TRect2D(0, 0, bin.at("width").get<double>(), bin.at("height").get<double>()), 1, 0.0);
    for (const auto& p : j.at("parts")) {
      TRect2D box = TRect2D::Invalid();
      for (const auto& pt : p.at("outline")) box.Extend(TPoint2D(pt.at(0).get<double>(), pt.at(1).get<double>()));
      job.Add(box.Width(), box.Height(), p.value("amount", 1));
    }
    RunSet(j.value("name", file.stem().string()), job);
  }
  return 0;
}
