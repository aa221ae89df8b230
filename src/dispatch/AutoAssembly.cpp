// The automatic assembly of a nesting pass: the group clusters of the part shapes, computed on
// the pass's thread and on group workers, and the other groups added afterwards.
//
// Contract of the unit:
// - AutoAssemble answers a new dictionary the caller owns. The caller's share is the first
//   `head` shapes: head starts at n div cores + 1 (at most n) and grows while the summed weight
//   of its eligible shapes (total above 1, not locked, fill ratio below 0.965) stays below 1.0.
//   The later shapes that pass the queueing filters go to the workers, a worker taking shapes
//   until its weight passes 0.99; there are at most cores − 1 workers, reused in turn. A worker
//   holding more than one shape gets its shape's self-pair NFPs (turns 0/0 and 0/π, type 3)
//   queued in the engine.
// - Budgets of the group calculation are reset for the pass (InitializeParams) and the array-best
//   budget set from OptimizeCount and StrategyLevel before the group search.
// - Workers write into the dictionary through its lock while the caller's thread computes its
//   own share; they are stopped and joined before AutoAssemble returns or raises, in creation
//   order, and the partner lists are freed after the join. An error of the caller's share (or of
//   the queueing) passes on after the join; otherwise the first worker error is raised.
// - TryAutoOtherGroup changes the clusters in place on the caller's thread, after the join.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dispatch/AutoNestDispatcher.h"
#include "grouping/GroupsCalcThread.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/results/TaskInfo.h"

namespace quorvan {

namespace {

// The group worker of the pass over a TGroupsCalcThread.
class TGroupWorker final : public TAutoNestDispatcher::TAssemblyWorker {
 public:
  explicit TGroupWorker(std::unique_ptr<TGroupsCalcThread> Thread) : FThread(std::move(Thread)) { FThread->Start(); }
  void QueueCalc(TNestPartShape* Shape, TNestPartShapes* Partners) override { FThread->QueueCalc(Shape, Partners); }
  std::int32_t QueuedCount() const override { return FThread->FQueuedCount.load(); }
  void StopQueue() override { FThread->StopQueue(); }
  std::exception_ptr Join() override {
    FThread->WaitFor();
    return FThread->FatalException();
  }

 private:
  std::unique_ptr<TGroupsCalcThread> FThread;
};

bool HeadEligible(TNestPartShape& Shape) {
  return Shape.GetTotal() > 1 && !Shape.IsLock() && Shape.GetFillRatio() < 0.965;
}

// The shapes the workers take: the grouping filters and at least two copies.
bool Queueable(TNestPartShape& Shape, const TNsParam& Param, double BiggestPlateArea) {
  return Shape.GetTotal() >= 2 && TGroupsCalcThread::PassesGroupFilters(&Shape, Param, BiggestPlateArea);
}

}  // namespace

std::int32_t TAutoNestDispatcher::BestArrayBudget(std::int32_t OptimizeCount, std::int32_t StrategyLevel) {
  if (OptimizeCount < 2) return 0;
  if (OptimizeCount <= 6) return OptimizeCount;
  if (OptimizeCount == 7) return 8;
  if (StrategyLevel < 1) return 12;
  return OptimizeCount == 8 ? 1 : 24;
}

double TAutoNestDispatcher::AssemblyWeight(TNestPartShape& Shape) {
  const std::int32_t rot = Shape.RotCount();
  const double fill = Shape.GetFillRatio();
  double w = 0.08;
  if (rot > 1 || (rot == 1 && fill < 0.81) || (rot == 0 && fill < 0.68)) w = 0.3;
  const std::int32_t points = Shape.OutlinePoints();
  if (points > 180) w = w * points / 180.0;
  return w;
}

TAutoNestDispatcher::TAssemblyHooks TAutoNestDispatcher::GroupWorkerHooks(const TAssemblyJob& Job,
                                                                          TPreCalcRequest Request) {
  TAssemblyHooks hooks;
  hooks.CalcGroups = [Job](TNestPartShape* Shape, TNestPartShapes* Partners) {
    return TGroupsCalcThread::CalcGroups(Shape, Partners, *Job.Param, Job.Plates, Job.BiggestPlateArea, Job.Doc, true,
                                         nullptr);
  };
  hooks.NewWorker = [Job](TGroupClusterDict& Dict) -> std::unique_ptr<TAssemblyWorker> {
    return std::make_unique<TGroupWorker>(
        std::make_unique<TGroupsCalcThread>(&Dict, *Job.Param, Job.Plates, Job.BiggestPlateArea, Job.Doc));
  };
  hooks.SelfRequest = std::move(Request);
  return hooks;
}

std::unique_ptr<TGroupClusterDict> TAutoNestDispatcher::AutoAssemble(const TAssemblyJob& Job,
                                                                     const TAssemblyHooks& Hooks) {
  auto dict = std::make_unique<TGroupClusterDict>();
  const TNsParam& param = *Job.Param;
  if (!param.AutoGroup || param.AngleStep % 360 == 0) return dict;
  const TNestPartShapes& shapes = *Job.Shapes;
  const std::int32_t n = shapes.Count();
  if (n == 0) return dict;
  TGroupsCalcThread::InitializeParams();
  if (n == 1) {
    dict->AddCluster(shapes[0], Hooks.CalcGroups(shapes[0], nullptr));
    return dict;
  }
  TGroupsCalcThread::SetMaxBestArrayCt(BestArrayBudget(param.OptimizeCount, param.StrategyLevel));

  const std::int32_t cores = std::max(1, Job.Cores);
  std::int32_t head = std::min(n, n / cores + 1);
  const std::unique_ptr<TPartnerMap> partners = TGroupsCalcThread::DivideCalcTask(shapes);
  double sum = 0.0;
  for (std::int32_t k = 0; k < head; ++k) {
    TNestPartShape& s = *shapes[k];
    if (HeadEligible(s)) sum += AssemblyWeight(s);
    if (k == head - 1 && sum < 1.0 && head < n) ++head;
  }

  std::vector<std::unique_ptr<TAssemblyWorker>> workers;
  // Stops and joins every worker in creation order; the first worker error.
  const auto joinAll = [&workers]() {
    std::exception_ptr first;
    for (auto& w : workers) w->StopQueue();
    for (auto& w : workers) {
      std::exception_ptr e = w->Join();
      if (e && !first) first = e;
    }
    workers.clear();
    return first;
  };
  try {
    const std::int32_t maxWorkers = cores - 1;
    std::int32_t w = 0;
    sum = 0.0;
    for (std::int32_t k = head; k < n; ++k) {
      if (FStop.load()) break;
      TNestPartShape* s = shapes[k];
      if (!Queueable(*s, param, Job.BiggestPlateArea)) continue;
      if (w >= static_cast<std::int32_t>(workers.size()) && static_cast<std::int32_t>(workers.size()) < maxWorkers)
        workers.push_back(Hooks.NewWorker(*dict));
      if (w >= static_cast<std::int32_t>(workers.size())) break;  // no worker to take it
      TAssemblyWorker& worker = *workers[static_cast<std::size_t>(w)];
      worker.QueueCalc(s, partners->GetValue(s));
      if (worker.QueuedCount() > 1 && Hooks.SelfRequest) {
        Hooks.SelfRequest(*s, 0.0, *s, 0.0);
        Hooks.SelfRequest(*s, 0.0, *s, std::numbers::pi);
      }
      sum += AssemblyWeight(*s);
      if (sum > 0.99) {
        sum = 0.0;
        if (++w == maxWorkers) w = 0;
      }
    }
    for (std::int32_t k = 0; k < head; ++k)
      dict->AddCluster(shapes[k], Hooks.CalcGroups(shapes[k], partners->GetValue(shapes[k])));
  } catch (...) {
    joinAll();
    throw;
  }
  if (std::exception_ptr e = joinAll()) std::rethrow_exception(e);
  return dict;
}

TAutoNestDispatcher::TAssemblyJob TAutoNestDispatcher::PassAssemblyJob() {
  TAssemblyJob job;
  job.Shapes = &FParts;
  job.Plates = FPlates.get();
  job.Param = &FNestParam;
  job.Doc = FNestDoc.get();
  job.BiggestPlateArea = FAllNestingTask ? FAllNestingTask->FBiggestPlateArea : 0.0;
  job.Cores = FNestDoc ? FNestDoc->FCPUCores : 1;
  return job;
}

std::unique_ptr<TGroupClusterDict> TAutoNestDispatcher::TryAutoAssemble() {
  const TAssemblyJob job = PassAssemblyJob();
  return AutoAssemble(job, GroupWorkerHooks(job, NFPRequest(ntExact)));
}

void TAutoNestDispatcher::TryAutoOtherGroup(const TNestPartShapes& Shapes, TNestPlates& Plates, TGroupClusterDict& Dict,
                                            const TNsParam& Param) {
  if (Param.AngleStep >= 90) return;
  const std::int32_t n = Shapes.Count();
  if (Param.OptimizeCount > 8 && n == 1) {
    TNestPartShape* s = Shapes[0];
    if (s->GetFillRatio() < 0.35 && s->RotCount() == 1 && !s->IsLock() && s->Priority() != -2) {
      TGroupCluster* cluster = Dict.Groups(s);
      if (cluster->RegularGroups().Count() == 1 && cluster->RegularGroups()[0]->GetScore() < 60.0)
        TPartGrouper::CalcGroup90(s, cluster->SpecialGroups());
    }
  }
  for (TNestPartShape* s : Shapes) {
    TGroupCluster* cluster = Dict.Groups(s);
    if (cluster->RegularGroups().Count() == 2 && cluster->BestArrayGroup() != nullptr &&
        cluster->BestArrayGroup()->GetScore() > 66.0)
      cluster->RegularGroups().Delete(1);
  }
  if (Param.OptimizeCount <= 8 || Plates.Count() == 0) return;
  TNestPlate* plate = Plates[0];
  const TRect2D box = plate->BoundBox();
  if (Param.NestPriority < 0 && plate->IsRect() && box.Width() >= box.Height() && Param.StrategyLevel > 0 && n < 20)
    TPartGrouper::TryCalcAllSpecialGroup4(Shapes, box, Dict, Param);
  const double plateWidth = plate->GetWidth();
  const double plateLength = plate->GetLength();
  for (TNestPartShape* s : Shapes) {
    if (s->GetShapeFeature() != 4) continue;
    TNestPartGroupList& groups = Dict.Groups(s)->RegularGroups();
    const double sw = s->GetWidth();
    const double sl = s->Length();
    for (std::int32_t k = groups.Count() - 1; k >= 0; --k) {
      TNestPartGroup* g = groups[k];
      const double score = g->GetScore();
      const double gw = g->GetWidth();
      const double gl = g->Length();
      if (!(score < 56.5 && gw * 2.0 < plateWidth && gl * 1.55 < plateLength)) continue;
      if (gw <= 1.2 * sw && gl <= 1.8 * sl) continue;
      const double p = score * s->CalcArrayMinScore();
      const bool drop = p < 23.0 || (score < 53.0 && p < 31.0 && gl < std::min(1000.0, plateWidth)) ||
                        (score < 53.8 && p < 31.5 && gl > 1.8 * sl);
      if (drop) groups.Delete(k);
    }
  }
}

}  // namespace quorvan
