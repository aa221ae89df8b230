// The group step of a nesting pass on benchmark instances with their amounts: the time to give
// every part shape its group cluster on one thread (every shape computed by the driver) and on all
// cores (the driver's first share beside processor count − 1 workers fed round-robin), and the
// groups made by kind. Each instance runs at its own rotation step and at AngleStep 45 (the step
// at which array-best and minimum-MABB pairs are looked for), OptimizeCount 8, StrategyLevel 1.
//
// Usage: bench_group_step [--instances DIR] [NAME ...]; names default to shirts, trousers, swim
// and jakobs1. Prints one line per instance, step and thread mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "InstanceLoader.h"
#include "JobFiles.h"
#include "grouping/GroupsCalcThread.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using namespace quorvan::bench;

namespace {

struct TKinds {
  int Regular = 0, Twin = 0, BestArray = 0, MinMabb = 0, Special = 0, FreeType = 0;
};

TKinds Count(TGroupClusterDict& dict, const TNestPartShapes& shapes) {
  TKinds k;
  for (TNestPartShape* s : shapes) {
    TGroupCluster* c = dict.FindCluster(s);
    if (c == nullptr) continue;
    k.Regular += c->RegularGroups().Count();
    k.Twin += c->TwinGroup() != nullptr;
    k.BestArray += c->BestArrayGroup() != nullptr;
    k.MinMabb += c->MinMabbGroup() != nullptr;
    k.Special += c->SpecialGroups().Count();
    k.FreeType += c->FreeTypeGroups().GroupCount();
  }
  return k;
}

// One group step on a fresh job; Workers 0 computes everything on the calling thread.
void RunStep(const TInstance& inst, std::int32_t angleStep, std::int32_t workers) {
  TJobModelScope scope;
  TNsParam param;
  param.AngleStep = angleStep;
  param.RotStep = angleStep;
  param.OptimizeCount = 8;
  param.StrategyLevel = 1;
  param.PartGapDist = inst.Spacing;
  TNestEngine engine(false, "bench");
  engine.SetPartOffset(inst.Spacing);
  TNestDocument doc(&engine, nullptr, param);
  std::vector<std::unique_ptr<TNestPart>> owned;
  TNestPartShapes shapes;
  for (const TInstancePart& p : inst.Parts) {
    owned.push_back(TNestPart::CreateTemp(&doc, p.Shape, p.Amount, inst.Spacing));
    owned.back()->SetRotCount(360 / angleStep - 1);
    owned.back()->SetRotLimit(angleStep);
    shapes.Add(owned.back().get());
  }
  TNestPlate plate(&doc, TRect2D(0, 0, inst.StripLength() / 2.0, inst.StripHeight), 0.0);
  TNestPlates plates;
  plates.Add(&plate);
  TNestingTaskInfo task(shapes, plates, nullptr, param);
  doc.SetNestingInfo(task);
  const double biggest = task.FBiggestPlateArea;

  const auto start = std::chrono::steady_clock::now();
  TGroupsCalcThread::InitializeParams();
  TGroupsCalcThread::SetMaxBestArrayCt(12);
  TGroupClusterDict dict;
  std::unique_ptr<TPartnerMap> partners = TGroupsCalcThread::DivideCalcTask(shapes);
  const std::int32_t n = shapes.Count();
  const std::int32_t head = workers == 0 ? n : std::min(n, n / (workers + 1) + 1);
  std::vector<std::unique_ptr<TGroupsCalcThread>> pool;
  for (std::int32_t i = head, w = 0; i < n; ++i) {
    TNestPartShape* s = shapes[i];
    if (!TGroupsCalcThread::PassesGroupFilters(s, param, biggest)) continue;
    if (static_cast<std::int32_t>(pool.size()) <= w) {
      pool.push_back(std::make_unique<TGroupsCalcThread>(&dict, param, &plates, biggest, &doc));
      pool.back()->Start();
    }
    pool[w]->QueueCalc(s, partners->GetValue(s));
    w = (w + 1) % workers;
  }
  for (std::int32_t i = 0; i < head; ++i)
    dict.AddCluster(shapes[i], TGroupsCalcThread::CalcGroups(shapes[i], partners->GetValue(shapes[i]), param, &plates,
                                                             biggest, &doc, true, nullptr));
  for (auto& w : pool) w->StopQueue();
  for (auto& w : pool) w->WaitFor();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const TKinds k = Count(dict, shapes);
  std::printf("%-10s step %3d %-8s shapes %3d copies %4d  %8.3f s  regular %3d twin %2d bestArray %2d minMabb %2d "
              "special %2d freeType %3d\n",
              inst.Name.c_str(), angleStep, workers == 0 ? "1 thread" : "all", n, inst.TotalAmount(), seconds,
              k.Regular, k.Twin, k.BestArray, k.MinMabb, k.Special, k.FreeType);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = "../shared/bench/instances";
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--instances" && i + 1 < argc)
      dir = argv[++i];
    else
      names.push_back(a);
  }
  if (names.empty()) names = {"shirts", "trousers", "swim", "jakobs1"};
  std::vector<std::filesystem::path> files;
  if (!ListJobFiles(dir, names, files)) return 1;
  const std::int32_t cores = std::max<std::int32_t>(1, ProcessorCount());
  for (const auto& f : files) {
    const TInstance inst = LoadInstance(f.string());
    for (std::int32_t step : {inst.Step(), 45}) {
      RunStep(inst, step, 0);
      RunStep(inst, step, cores - 1);
    }
  }
  return 0;
}
