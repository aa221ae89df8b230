// The multi-circle nest thread (see MultiCircleNesterThread.h).
#include "multiplate/MultiCircleNesterThread.h"

#include <memory>
#include <mutex>
#include <utility>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "multiplate/HoleFillingThread.h"
#include "multiplate/RectExtraction.h"

namespace quorvan {

namespace {

// Guards the runner slot, which SetGreedyRunner writes and the worker threads read.
std::mutex RunnerMutex;
TCircleGreedyRunner& Runner() {
  static TCircleGreedyRunner runner;
  return runner;
}

}  // namespace

void TMultiCircleNesterThread::SetGreedyRunner(TCircleGreedyRunner Runner_) {
  const std::lock_guard<std::mutex> lock(RunnerMutex);
  Runner() = std::move(Runner_);
}

TMultiCircleNesterThread::TMultiCircleNesterThread(bool CreateSuspended, const TNestPlates& Plates,
                                                   const TNestPartShapes& Shapes, bool UseTotal, double Gap,
                                                   std::int32_t MainStrategy, std::int32_t TimeLimit)
    : FGap(Gap), FMainStrategy(MainStrategy), FNestTimeLimit(TimeLimit) {
  // A plate with ContinueNested above 0 gives no space. Boxes are moved to the origin: one from
  // (100, 50) to (1100, 550) becomes (0, 0, 1000, 500).
  for (TNestPlate* plate : Plates)
    if (plate->IsRect() && plate->ContinueNested() <= 0) {
      const TRect2D box = plate->BoundBox();
      FSpaceList.Add(TNestSpace(TRect2D(0.0, 0.0, box.Width(), box.Height()), plate->Ratio(), plate->IsUdf()));
    }
  // The wait has to come before GetCircleParts, which would otherwise read the parts while groups
  // are still being filled. The shared pointer keeps that thread object alive meanwhile.
  if (const std::shared_ptr<THoleFillingThread> holes = THoleFillingThread::GetInstance()) holes->WaitFor(5000);
  optimizer6::GetCircleParts(Shapes, UseTotal, FShapes, FCircleCenters, FCircleRadiusList, FCircleNumList,
                             TGroupClusterDict::GlobalDict.load());
  // Comes last, because Execute reads the lists filled above.
  if (!CreateSuspended) Start();
}

TMultiCircleNesterThread::~TMultiCircleNesterThread() {
  // The members are destroyed after this body, so the worker has to end before they go.
  Terminate();
  WaitFor();
}

void TMultiCircleNesterThread::Execute() {
  SetPriority(tpAboveNormal);
  // The function is copied under the lock and called after its release, so threads of several
  // strategies can nest at the same time.
  TCircleGreedyRunner runner;
  {
    const std::lock_guard<std::mutex> lock(RunnerMutex);
    runner = Runner();
  }
  if (runner)
    runner(FSpaceList, FShapes, FCircleCenters, FCircleRadiusList, FCircleNumList, FGap, FMainStrategy,
           FPackingResult, FNestTimeLimit);
  else
    TMultiCircleNester::MultiCircleMultiPlateNestGreedy(FSpaceList, FShapes, FCircleCenters, FCircleRadiusList,
                                                        FCircleNumList, FGap, FMainStrategy, FPackingResult,
                                                        FNestTimeLimit);
}

}  // namespace quorvan
