// The automatic assembly's balance: the group step of `trousers` (its amounts, its rotation set,
// one plate of the strip height) with the processor count set to 8, and the busy milliseconds of
// the caller's share and of each worker, with the shapes each computed.
//
// The workers here are timing stand-ins of the pass's group workers: each runs the same group
// calculation on its queue in order (as a worker without a thread number, so the kind-3 special
// group is tried on the caller's thread only).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "InstanceLoader.h"
#include "dispatch/AutoNestDispatcher.h"
#include "grouping/GroupsCalcThread.h"
#include "jobmodel/groups/GroupCluster.h"

using namespace quorvan;

namespace {

using TClock = std::chrono::steady_clock;

// One thread's tally. Ms sums steady-clock time around each calculation, so time spent waiting for
// a core inside a calculation counts as busy too.
struct TBusy {
  double Ms = 0.0;
  int Shapes = 0;
};

// The constructor starts the thread, which takes shapes first in, first out and puts each cluster
// into the shared dictionary. FMutex guards FQueue, FQueued and FStop; the tally is written by the
// worker's thread alone and needs no lock.
class TTimedWorker final : public TAutoNestDispatcher::TAssemblyWorker {
 public:
  TTimedWorker(TGroupClusterDict& Dict, const TAutoNestDispatcher::TAssemblyJob& Job, TBusy& Busy)
      : FDict(Dict), FJob(Job), FBusy(Busy), FThread([this] { Run(); }) {}
  // Stopping does not discard work, so destruction waits until the queue is drained. The joinable
  // test covers a worker that Join has already ended.
  ~TTimedWorker() override {
    StopQueue();
    if (FThread.joinable()) FThread.join();
  }
  void QueueCalc(TNestPartShape* Shape, TNestPartShapes* Partners) override {
    std::lock_guard<std::mutex> g(FMutex);
    FQueue.emplace_back(Shape, Partners);
    ++FQueued;
    FWake.notify_one();
  }
  // Counts the shape being calculated as well as the waiting ones: with one in work and two in the
  // queue it answers 3, while FQueue holds 2.
  std::int32_t QueuedCount() const override {
    std::lock_guard<std::mutex> g(FMutex);
    return FQueued;
  }
  void StopQueue() override {
    std::lock_guard<std::mutex> g(FMutex);
    FStop = true;
    FWake.notify_one();
  }
  // Needs StopQueue first, or a thread with an empty queue waits forever. The join also makes
  // FError readable without the lock; it is null when no calculation threw.
  std::exception_ptr Join() override {
    FThread.join();
    return FError;
  }

 private:
  // An exception ends the loop and is kept for Join; the failed shape and those behind it stay in
  // the count.
  void Run() {
    try {
      for (;;) {
        std::pair<TNestPartShape*, TNestPartShapes*> item;
        {
          std::unique_lock<std::mutex> lock(FMutex);
          FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
          // An empty queue after the wait can only mean a stop, so shapes queued before the stop
          // are still calculated.
          if (FQueue.empty()) return;
          item = FQueue.front();
          FQueue.pop_front();
        }
        const auto t0 = TClock::now();
        auto cluster = TGroupsCalcThread::CalcGroups(item.first, item.second, *FJob.Param, FJob.Plates,
                                                     FJob.BiggestPlateArea, FJob.Doc, false, nullptr);
        FBusy.Ms += std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
        ++FBusy.Shapes;
        // The cluster is stored before the count drops, so a count of 0 means that every queued
        // shape is in the dictionary.
        FDict.AddCluster(item.first, std::move(cluster));
        std::lock_guard<std::mutex> g(FMutex);
        --FQueued;
      }
    } catch (...) {
      FError = std::current_exception();
    }
  }

  TGroupClusterDict& FDict;
  // A copy of the job, but its pointers still lead to main's objects, which must outlive the
  // worker.
  TAutoNestDispatcher::TAssemblyJob FJob;
  TBusy& FBusy;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::pair<TNestPartShape*, TNestPartShapes*>> FQueue;
  std::int32_t FQueued = 0;
  bool FStop = false;
  std::exception_ptr FError;
  // Declared last, so the mutex, queue and flags are initialised before the thread starts to use
  // them.
  std::thread FThread;
};

}  // namespace

int main() {
  const std::filesystem::path file =
      std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "bench" / "instances" / "trousers.json";
  const bench::TInstance instance = bench::LoadInstance(file.string());
  TNsParam param;
  param.Default();
  param.AutoGroup = true;
  param.OptimizeCount = 8;
  // A full-turn step becomes a half turn: 360 gives 180, and the rotation count set below is then
  // 360 / 180 - 1 = 1 instead of 0.
  param.AngleStep = param.RotStep = instance.Step() == 360 ? 180 : instance.Step();
  param.PartGapDist = instance.Spacing;

  const TJobModelScope jobModel;
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, param);
  // Owns the parts; the shape list receives bare pointers to them.
  std::vector<std::unique_ptr<TNestPart>> parts;
  TNestPartShapes shapes;
  for (const bench::TInstancePart& p : instance.Parts) {
    parts.push_back(TNestPart::CreateTemp(&doc, p.Shape, p.Amount, instance.Spacing));
    parts.back()->SetRotCount(360 / param.RotStep - 1);
    shapes.Add(parts.back().get());
  }
  shapes.SortByArea(false);
  TNestPlate plate(&doc, TRect2D(0, 0, instance.StripLength(), instance.StripHeight), 0.0);
  TNestPlates plates;
  plates.Add(&plate);
  TNestingTaskInfo task(shapes, plates, nullptr, param);

  TAutoNestDispatcher::TAssemblyJob job;
  job.Shapes = &shapes;
  job.Plates = &plates;
  job.Param = &param;
  job.Doc = &doc;
  job.BiggestPlateArea = task.FBiggestPlateArea;
  job.Cores = 8;
  TBusy caller;
  std::vector<std::unique_ptr<TBusy>> busy;
  TAutoNestDispatcher::TAssemblyHooks hooks;
  hooks.CalcGroups = [&](TNestPartShape* Shape, TNestPartShapes* Partners) {
    const auto t0 = TClock::now();
    auto cluster =
        TGroupsCalcThread::CalcGroups(Shape, Partners, param, &plates, job.BiggestPlateArea, &doc, true, nullptr);
    caller.Ms += std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
    ++caller.Shapes;
    return cluster;
  };
  hooks.NewWorker = [&](TGroupClusterDict& Dict) -> std::unique_ptr<TAutoNestDispatcher::TAssemblyWorker> {
    // Each tally is allocated separately because the worker keeps a reference to it, which must
    // survive the vector's growth.
    busy.push_back(std::make_unique<TBusy>());
    return std::make_unique<TTimedWorker>(Dict, job, *busy.back());
  };
  hooks.SelfRequest = TAutoNestDispatcher::EngineRequest(ntExact);

  const auto t0 = TClock::now();
  const std::unique_ptr<TGroupClusterDict> dict = TAutoNestDispatcher::AutoAssemble(job, hooks);
  const double wall = std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
  std::printf("trousers: %d shapes, 8 processors, group step %.1f ms, %d clusters\n", shapes.Count(), wall,
              dict->Count());
  std::printf("%-10s %8s %10s\n", "thread", "shapes", "busy ms");
  std::printf("%-10s %8d %10.1f\n", "caller", caller.Shapes, caller.Ms);
  // Workers appear in order of creation. Their times overlap, so the column's sum can exceed the
  // group step's wall time.
  for (std::size_t k = 0; k < busy.size(); ++k)
    std::printf("worker %-3zu %8d %10.1f\n", k, busy[k]->Shapes, busy[k]->Ms);
  return 0;
}
