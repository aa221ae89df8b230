// Single-plate block generator jobs: seeded random rectangle kinds as real parts on one plate
// space, the table of the generators as the drivers call them, and the independent check of a
// block as a one-plate layout. Shared by bench/block_generators.cpp and the generator tests.
//
// - TRectJob owns the engine, the document and the parts (rectangles at the origin, attach
//   translation 0), with the kinds (ids = positions), the id -> shape map, the space and the gap.
// - BlockGenerators() lists every generator once: its name and a run on a job. A new generator
//   is one more line of the table. TimedBlockGenerators() lists those whose packer spends seconds
//   of the clock (the RSKF generator and its fill).
// - BlockLayoutFaults answers the checker's lines for the block's parts as one plate of the
//   space's size with the job's gap (rotations in degrees, no mirror), plus a line per shape used
//   more often than its amount divided by the space's ratio; empty means sound.
// - MultiPlateMethods() lists the multi-plate methods with a run on a job's Spaces into a block
//   list; MultiPlateFaults checks every block of such a list as a one-plate layout on its own plate
//   size and the job's amounts with each block counted on FCutRatio + FCopyNum plates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"
#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::bench {

struct TRectJob {
  TRectJob(const TRect2D& space, std::int32_t ratio, double gap) : Space(space, ratio, false), Gap(gap) {
    Param.PartGapDist = gap;
    Engine = std::make_unique<TNestEngine>(false, "bench");
    // As in a job: the engine's part spacing is the job's, so no-fit polygons keep the gap.
    Engine->SetPartOffset(gap);
    Doc = std::make_unique<TNestDocument>(Engine.get(), nullptr, Param);
  }
  // Adds a kind of w x h with the amount.
  void Add(double w, double h, std::int32_t amount) {
    Parts.push_back(
        TNestPart::CreateTemp(Doc.get(), TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, w, h))), amount, Gap));
    TNestPart* part = Parts.back().get();
    const auto id = static_cast<std::int32_t>(Rects.size());
    RectMap.Add(id, part);
    Attach.Add(part, TPoint2D() - part->BoundBox().MinPoint());
    Rects.emplace_back(amount, id, TRect2D(0, 0, w, h));
  }
  std::int32_t Instances() const {
    std::int32_t n = 0;
    for (const TNestRect& r : Rects) n += r.Amount;
    return n;
  }

  TJobModelScope Scope;
  TNsParam Param;
  std::unique_ptr<TNestEngine> Engine;
  std::unique_ptr<TNestDocument> Doc;
  std::vector<std::unique_ptr<TNestPart>> Parts;
  TNestRectList Rects;
  TNestingRectMap RectMap;
  TNestingAttachTranses Attach;
  TNestSpace Space;
  TNestSpaceList Spaces;  // the plate spaces of the multi-plate methods (empty for one space)
  double Gap;
};

// Kinds with sides drawn from [sideMin, sideMax], then amounts from [amountMin, amountMax] (two
// streams: the same seed gives the same first sizes whatever the number of kinds and amounts).
inline std::unique_ptr<TRectJob> RandomRectJob(std::uint32_t seed, std::int32_t kinds, double sideMin, double sideMax,
                                               std::int32_t amountMin, std::int32_t amountMax, const TRect2D& space,
                                               std::int32_t ratio, double gap) {
  auto job = std::make_unique<TRectJob>(space, ratio, gap);
  std::mt19937 sizes(seed);
  std::mt19937 amounts(seed + 7919u);
  std::uniform_real_distribution<double> side(sideMin, sideMax);
  std::uniform_int_distribution<std::int32_t> amount(amountMin, amountMax);
  for (std::int32_t i = 0; i < kinds; ++i) {
    const double w = std::round(side(sizes));
    const double h = std::round(side(sizes));
    job->Add(w, h, amount(amounts));
  }
  return job;
}

struct TBlockGenerator {
  const char* Name;
  std::function<std::unique_ptr<TNestPartBlock>(const TRectJob&)> Run;
};

// Every generator with the arguments its drivers pass (sizing allowed, single-kind trial on, target
// usage 0.95, not strict).
inline const std::vector<TBlockGenerator>& BlockGenerators() {
  static const std::vector<TBlockGenerator> table = {
      {"four-division",
       [](const TRectJob& j) {
         return TBlockNester::MultiRectFourDivBlockFill(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, false, true, true,
                                                        0);
       }},
      {"depth-first",
       [](const TRectJob& j) {
         return TBlockNester::MultiRectDFSBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 1, true, true);
       }},
      {"three-division", [](const TRectJob& j) {
         std::int32_t outcome = 0;
         return TBlockNester::ThreeDivideBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, outcome, 0.95);
       }},
      {"iterative three", [](const TRectJob& j) {
         std::int32_t outcome = 0;
         return TBlockNester::NewThreeDivideBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, outcome, 0.95);
       }},
      {"dynamic smart", [](const TRectJob& j) {
         return TBlockNester::DynamicSmartBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 0.95, false);
       }},
      {"five-division", [](const TRectJob& j) {
         std::int32_t flag = 0;
         return TBlockNester::FiveDivStripBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, flag, 0.95, 0);
       }},
  };
  return table;
}

// The generators whose packer spends seconds (2 fixed seconds, one plate of a one-minute driver).
inline const std::vector<TBlockGenerator>& TimedBlockGenerators() {
  static const std::vector<TBlockGenerator> table = {
      {"RSKF",
       [](const TRectJob& j) {
         return TBlockNester::MultiRectRSKFBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 1, 60, 0, -1, 2);
       }},
      {"RSKF fill",
       [](const TRectJob& j) {
         return TBlockNester::MultiRectRSKFBlockFill(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 1, 60, 0, -1, 2);
       }},
  };
  return table;
}

inline std::vector<std::string> BlockLayoutFaults(const TRectJob& job, TNestPartBlock& block) {
  using json = nlohmann::json;
  json parts = json::array();
  for (std::size_t i = 0; i < job.Parts.size(); ++i) {
    const TRect2D box = job.Parts[i]->BoundBox();
    parts.push_back(
        {{"id", static_cast<std::int64_t>(i)},
         {"outline",
          {{"outer", {{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax}}}}},
         {"amount", job.Rects[i].Amount}});
  }
  const json jobJson = {
      {"param", {{"PartGapDist", job.Gap}}},
      {"plates",
       {{{"shape", {{"width", job.Space.Width()}, {"height", job.Space.Height()}}}, {"amount", 1}, {"GapDist", 0}}}},
      {"parts", parts}};
  std::vector<std::string> faults;
  json placed = json::array();
  TDictionary<TNestPartShape*, std::int32_t> index;
  for (std::size_t i = 0; i < job.Parts.size(); ++i) index.Add(job.Parts[i].get(), static_cast<std::int32_t>(i));
  std::vector<std::int32_t> used(job.Parts.size(), 0);
  for (const TNestedPart* part : block.NestedParts()) {
    std::int32_t i = -1;
    if (!index.TryGetValue(part->Part(), i)) {
      faults.push_back("a member is no part of the job");
      continue;
    }
    ++used[static_cast<std::size_t>(i)];
    placed.push_back({{"part", i},
                      {"x", part->Trans().x},
                      {"y", part->Trans().y},
                      {"rotation", part->Radian() * 180.0 / std::numbers::pi},
                      {"mirrored", false}});
  }
  const json result = {{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.5}, {"parts", placed}}}}};
  for (const std::string& f : CheckResult(ReadJob(jobJson.dump(), "."), result)) faults.push_back(f);
  const std::int32_t ratio = std::max<std::int32_t>(1, job.Space.Ratio);
  for (std::size_t i = 0; i < used.size(); ++i)
    if (used[i] > job.Rects[i].Amount / ratio)
      faults.push_back("part " + std::to_string(i) + " used " + std::to_string(used[i]) + " times, amount " +
                       std::to_string(job.Rects[i].Amount) + " over " + std::to_string(ratio) + " plates");
  return faults;
}

struct TMultiPlateMethod {
  const char* Name;
  // Runs on the job's Spaces into the list; answers the method's count (-1: did not run).
  std::function<std::int32_t(TRectJob&, TNestPartBlockList&)> Run;
};

// The multi-plate methods as the rectangle workers call them (four-division: first try 0, on
// copies of the kinds and the map, which it changes).
inline const std::vector<TMultiPlateMethod>& MultiPlateMethods() {
  static const std::vector<TMultiPlateMethod> table = {
      {"column generation",
       [](TRectJob& j, TNestPartBlockList& out) {
         return TBlockNester::MultiPlateColumnGeneration(j.Rects, j.Spaces, j.Gap, j.Attach, j.RectMap, j.Param, out);
       }},
      {"SVC",
       [](TRectJob& j, TNestPartBlockList& out) {
         return TBlockNester::MultiPlateSVCNest(j.Rects, j.Spaces, j.Gap, j.Attach, j.RectMap, j.Param, out);
       }},
      {"tree search",
       [](TRectJob& j, TNestPartBlockList& out) {
         return TBlockNester::MultiPlateTreeSearch(j.Rects, j.Spaces, j.Gap, j.Attach, j.RectMap, j.Param, out);
       }},
      {"four-division",
       [](TRectJob& j, TNestPartBlockList& out) {
         TNestRectList rects = j.Rects;
         TNestingRectMap map;
         for (const auto& entry : j.RectMap) map.Add(entry.first, entry.second);
         TBlockNester::MultiPlateFourDivBlock(rects, j.Spaces, j.Gap, j.Attach, map, j.Param, out, 0);
         return out.BlockCount();
       }},
  };
  return table;
}

inline std::vector<std::string> MultiPlateFaults(TRectJob& job, const TNestPartBlockList& blocks) {
  std::vector<std::string> faults;
  const TNestSpace kept = job.Space;
  TDictionary<TNestPartShape*, std::int32_t> index;
  for (std::size_t i = 0; i < job.Parts.size(); ++i) index.Add(job.Parts[i].get(), static_cast<std::int32_t>(i));
  std::vector<std::int64_t> used(job.Parts.size(), 0);
  for (TNestPartBlock* block : blocks.Blocks()) {
    job.Space = TNestSpace(TRect2D(0, 0, block->PlateX(), block->PlateY()), 1, false);
    for (const std::string& f : BlockLayoutFaults(job, *block)) faults.push_back(f);
    const std::int64_t plates = std::max<std::int32_t>(1, block->CutRatio()) + block->FCopyNum;
    for (const auto& [shape, n] : block->GetShapeUsed()) {
      std::int32_t i = -1;
      if (index.TryGetValue(shape, i)) used[static_cast<std::size_t>(i)] += plates * n;
    }
  }
  job.Space = kept;
  for (std::size_t i = 0; i < used.size(); ++i)
    if (used[i] > job.Rects[i].Amount)
      faults.push_back("part " + std::to_string(i) + " used " + std::to_string(used[i]) + " times over the plates, amount " +
                       std::to_string(job.Rects[i].Amount));
  return faults;
}

}  // namespace quorvan::bench
