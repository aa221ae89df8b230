/*
 * Creates the job model's process-wide objects on the first load and frees them on the last
 * unload, counting the calls between under one mutex. Each successful InitializeJobModel therefore
 * needs its own FinalizeJobModel.
 */
#include "jobmodel/JobModelInit.h"

#include <memory>
#include <mutex>

#include "jobmodel/results/BestResult.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/results/OneResult.h"
#include "platform/appsys/AppSys.h"

namespace quorvan {

TNestShowInfo* BestResultInfo = nullptr;
TMultiReadExclusiveWriteSynchronizer* NestShapeRwLock = nullptr;
TArrayInfo CoedgeVectorX;
TArrayInfo CoedgeVectorY;
std::atomic<bool> SafeGapOpt{true};

namespace {

std::mutex& LoadLock() {
  // Built on first use, so the lock is ready even for a call made during static initialisation.
  static std::mutex m;
  return m;
}

std::int32_t LoadCount = 0;  // guarded by LoadLock()

}  // namespace

void InitializeJobModel() {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (LoadCount++ > 0) return;
  try {
    std::shared_ptr<INestResultInfo> service = std::make_shared<TOneResult>();
    AppSys().RegisterService<INestResultInfo>(IID_INestResultInfo, std::move(service));
    BestResultInfo = new TNestShowInfo();
    NestShapeRwLock = new TMultiReadExclusiveWriteSynchronizer();
    CoedgeVectorY = TArrayInfo::Create(TPoint2D(0, 1), TPoint2D(), TPoint2D(), TPoint2D());
    CoedgeVectorX = TArrayInfo::Create(TPoint2D(1, 0), TPoint2D(), TPoint2D(), TPoint2D());
  } catch (...) {
    // Back to 0, so that a later call tries the whole set-up again. The pointers not yet assigned
    // are null, and deleting null does nothing.
    LoadCount = 0;
    delete NestShapeRwLock;
    NestShapeRwLock = nullptr;
    delete BestResultInfo;
    BestResultInfo = nullptr;
    throw;
  }
}

void FinalizeJobModel() {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (LoadCount == 0) return;
  // After two loads, the first unload leaves the count at 1 and frees nothing.
  if (--LoadCount > 0) return;
  delete NestShapeRwLock;
  NestShapeRwLock = nullptr;
  delete BestResultInfo;
  BestResultInfo = nullptr;
  TNestShowInfo::FNeedRefresh.store(false);
}

std::int32_t JobModelLoadCount() {
  std::lock_guard<std::mutex> lock(LoadLock());
  return LoadCount;
}

}  // namespace quorvan
