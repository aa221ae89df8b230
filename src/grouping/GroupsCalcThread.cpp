// The group-calculation worker: its queue, its loop and the class state (see GroupsCalcThread.h).
#include "grouping/GroupsCalcThread.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {
// How long an idle worker waits before it looks at the flags again.
constexpr auto IdleWait = std::chrono::milliseconds(3);
}  // namespace

std::atomic<std::int32_t> TGroupsCalcThread::MaxBestArrayCt{10};
std::atomic<std::int32_t> TGroupsCalcThread::BestArrayCalced{0};
std::atomic<std::int32_t> TGroupsCalcThread::ThreadsCount{0};
std::atomic<std::int32_t> TGroupsCalcThread::MaxMabbGroupCt{0};
std::atomic<std::int32_t> TGroupsCalcThread::MabbGroupCalced{0};
std::atomic<std::int32_t> TGroupsCalcThread::MaxSpecGroup3Ct{0};
std::atomic<std::int32_t> TGroupsCalcThread::SpecGroup3Calced{0};

TGroupsCalcThread::TGroupsCalcThread(TGroupClusterDict* GroupDict, const TNsParam& Param, TNestPlates* Plates,
                                     double BiggestPlateArea, TNestDocument* NestDoc)
    : FGroupDict(GroupDict),
      FNestParam(Param),
      FPlates(Plates),
      FBiggestPlateArea(BiggestPlateArea),
      FNestDoc(NestDoc),
      FCurrId(ThreadsCount.fetch_add(1)) {}

// The order matters. The queue flag wakes an idle worker and Terminate ends the loop at its next
// turn, even with shapes still queued. The join then keeps the queue, locks and dictionary alive
// until Execute has returned.
TGroupsCalcThread::~TGroupsCalcThread() {
  StopQueue();
  Terminate();
  WaitFor();
}

void TGroupsCalcThread::QueueCalc(TNestPartShape* Shape, TNestPartShapes* OtherParts) {
  {
    // The partner list is recorded before the shape is pushed, so the worker finds it as soon as
    // it pops the shape. A duplicate throws here, before the counter or the queue has changed.
    std::lock_guard<std::mutex> guard(FOtherPartsLock);
    if (!FOtherPartsDict.TryAdd(Shape, OtherParts))
      throw ENestError("TGroupsCalcThread.QueueCalc: shape queued twice");
  }
  // Counted before the push: the worker may finish the shape at once, and its decrement must not
  // come first and take the count below zero.
  FQueuedCount.fetch_add(1);
  FCalcQueue.Push(Shape);
  {
    // The empty locked block closes a gap. A worker that has tested its wait condition but does
    // not yet sleep still holds this lock, so the notification cannot fall between the two and be
    // lost.
    std::lock_guard<std::mutex> guard(FWakeLock);
  }
  FWake.notify_one();
}

void TGroupsCalcThread::StopQueue() {
  FStopQueue.store(true);
  {
    std::lock_guard<std::mutex> guard(FWakeLock);
  }
  FWake.notify_one();
}

TNestPartShapes* TGroupsCalcThread::OtherPartsOf(TNestPartShape* Shape) {
  std::lock_guard<std::mutex> guard(FOtherPartsLock);
  // The lookup needs the lock because QueueCalc may be adding entries meanwhile. Null means either
  // no entry or a recorded null list.
  TNestPartShapes* const* entry = FOtherPartsDict.Find(Shape);
  return entry ? *entry : nullptr;
}

void TGroupsCalcThread::CalcOne(TNestPartShape* Shape) {
  std::unique_ptr<TGroupCluster> cluster;
  try {
    cluster = CalcGroups(Shape, OtherPartsOf(Shape), FNestParam, FPlates, FBiggestPlateArea, FNestDoc, false, this);
  } catch (const std::exception& e) {
    TCerr::W(Format("Group calculation failed for shape %lld: %s", static_cast<long long>(Shape->GetID()),
                    e.what()));
    cluster = std::make_unique<TGroupCluster>();
  }
  FQueuedCount.fetch_sub(1);
  FCalcedCount.fetch_add(1);
  FGroupDict->AddCluster(Shape, std::move(cluster));
}

void TGroupsCalcThread::Execute() {
  SetPriority(tpHighest);
  for (;;) {
    if (Terminated()) return;
    // The flag is read before the queue, so shapes pushed before StopQueue are still seen and
    // calculated.
    if (FStopQueue.load() && FCalcQueue.Empty()) return;
    TNestPartShape* shape = nullptr;
    if (FCalcQueue.Pop(shape)) {
      CalcOne(shape);
    } else {
      std::unique_lock<std::mutex> lock(FWakeLock);
      // Terminated and RectNestStopped are not part of the condition, so the timeout bounds how
      // long an idle worker can overlook them.
      FWake.wait_for(lock, IdleWait, [this] { return FStopQueue.load() || !FCalcQueue.Empty(); });
    }
    if (RectNestStopped()) return;
  }
}

void TGroupsCalcThread::SetMaxBestArrayCt(std::int32_t Count) {
  MaxBestArrayCt.store(Count);
  BestArrayCalced.store(0);
}

void TGroupsCalcThread::InitializeParams() {
  // Resetting ThreadsCount restarts the worker ids at 0, so this belongs before the workers of a
  // pass are created.
  MaxBestArrayCt.store(10);
  BestArrayCalced.store(0);
  ThreadsCount.store(0);
  MaxMabbGroupCt.store(30);
  MabbGroupCalced.store(0);
  MaxSpecGroup3Ct.store(3);
  SpecGroup3Calced.store(0);
}

std::unique_ptr<TPartnerMap> TGroupsCalcThread::DivideCalcTask(const TNestPartShapes& Shapes) {
  auto map = std::make_unique<TPartnerMap>();
  const std::int32_t n = Shapes.Count();
  std::vector<TNestPartShapes*> lists;
  lists.reserve(static_cast<std::size_t>(n));
  for (TNestPartShape* s : Shapes) {
    auto list = std::make_unique<TNestPartShapes>();
    // The map owns the lists on the heap; these plain pointers give access by index and stay valid
    // after the move.
    lists.push_back(list.get());
    map->Add(s, std::move(list));
  }
  const auto h = static_cast<std::int32_t>(std::floor((n - 1) / 2.0 + 1e-6));
  // Single leftovers: key index → partner index, in the order recorded.
  TDictionary<std::int32_t, std::int32_t> leftovers;
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = i + 1; j < n; ++j) {
      // A pair goes to the earlier shape while that has room, then to the later one, else to the
      // leftovers, which hold one extra per shape. With n = 4, h is 1: pairs 0-1, 0-2, 0-3 and 1-2
      // go to shapes 0, 2, 3 and 1, while 1-3 and 2-3 become leftovers of 1 and 2.
      if (lists[i]->Count() < h) {
        lists[i]->Add(Shapes[j]);
      } else if (lists[j]->Count() < h) {
        lists[j]->Add(Shapes[i]);
      } else if (!leftovers.ContainsKey(i)) {
        leftovers.Add(i, j);
      } else if (!leftovers.ContainsKey(j)) {
        leftovers.Add(j, i);
      }
    }
  }
  for (const auto& [key, value] : leftovers) lists[key]->Add(Shapes[value]);
  return map;
}

}  // namespace quorvan
