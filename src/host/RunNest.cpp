#include "host/RunNest.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "dispatch/AutoNestDispatcher.h"
#include "engine/NestEngine.h"
#include "host/CircleOptimizer.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "jobmodel/UdfGroup.h"
#include "platform/appsys/AppSys.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/EventTimer.h"
#include "platform/rtl/NestError.h"
#include "remote/CloudEngineNest.h"

namespace quorvan {

namespace {

// The job's presets in the dispatcher's form: part indexes, plate indexes into the offered plates,
// radians, the mirror mark.
std::unique_ptr<TNestedPartParamList> PresetList(const TJob& job) {
  if (job.Presets.empty()) return nullptr;
  auto list = std::make_unique<TNestedPartParamList>();
  for (const THostPreset& p : job.Presets) {
    TNestedPartParam param(p.PartIdx, job.OfferedIndex(p.PlateIdx), p.Translation,
                           p.RotationDeg * std::numbers::pi / 180.0);
    param.Mirror = p.Mirrored;
    list->push_back(param);
  }
  return list;
}

// For the run's time: a remote layout passes the result file's own check before it may rank.
class TRemoteCheckScope {
 public:
  explicit TRemoteCheckScope(const TJob& job) {
    AppSys().RegisterObject<TRemoteResultCheck>(
        RemoteResultCheckName, std::make_shared<TRemoteResultCheck>([&job](const TNestResult& result) {
          return CheckResult(job, ResultToJson(result, job));
        }));
  }
  ~TRemoteCheckScope() { AppSys().UnregisterObject(RemoteResultCheckName); }
  TRemoteCheckScope(const TRemoteCheckScope&) = delete;
  TRemoteCheckScope& operator=(const TRemoteCheckScope&) = delete;
};

}  // namespace

std::int32_t HostNestTime(double seconds) {
  // No more minutes than NestTime × 60 seconds holds in 32 bits.
  constexpr double most = std::numeric_limits<std::int32_t>::max() / 60;
  return static_cast<std::int32_t>(std::clamp(std::ceil(seconds / 60.0), 1.0, most));
}

std::unique_ptr<TNestResult> RunNest(const TJob& job, double seconds, TAnProgressEvent progress,
                                     TBranchCycleFigures* figures) {
  if (!std::isfinite(seconds)) throw ENestError("--seconds: expected a finite number");
  TNsParam param = job.Param;
  if (seconds > 0.0 && !job.NestTimeGiven) param.NestTime = HostNestTime(seconds);
  RegisterHostServices();
  const TRemoteCheckScope remoteCheck(job);
  TNestEngine engine(false, "quorvan-nest");
  job.BuildGeometry(engine);
  const std::unique_ptr<TNestedPartParamList> presets = PresetList(job);

  // The host's own time limit stops the job through the process-wide stop procedure, which ends
  // with the best layout found so far; the timer is cancelled and joined when the run ends.
  std::optional<TEventTimer> timer;
  if (seconds > 0.0) {
    const double ms = std::min(seconds * 1000.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    timer.emplace(static_cast<std::int64_t>(ms), [] { AppSys().CallProc("TurvelNestStop"); });
  }
  try {
    return RunAutoNest(&engine, job.PartList(), job.SpaceList(), param, presets.get(), std::move(progress), figures);
  } catch (const ENestError&) {
    // The stop ends the NFP steps with an error; before any layout was complete that is the end.
    if (timer && timer->Fired())
      throw ENestError("the time limit ended the run before a layout was complete; no result written");
    throw;
  }
}

double HostWaitSeconds(double seconds) { return seconds + 0.5 * std::max(1.0, seconds / 10.0); }

std::unique_ptr<TNestResult> RunNestWaiting(const TJob& job, double seconds, double waitSeconds,
                                            TAnProgressEvent progress) {
  // Shared with the nesting thread, which may outlive this call.
  struct TShared {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::unique_ptr<TNestResult> Result;
    std::exception_ptr Error;
  };
  auto shared = std::make_shared<TShared>();
  std::thread([shared, &job, seconds, progress = std::move(progress)]() mutable {
    std::unique_ptr<TNestResult> result;
    std::exception_ptr error;
    try {
      result = RunNest(job, seconds, std::move(progress));
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> guard(shared->Lock);
    shared->Result = std::move(result);
    shared->Error = error;
    shared->Finished = true;
    shared->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->Lock);
  if (waitSeconds > 0.0) {
    const auto limit = std::chrono::duration<double>(std::min(waitSeconds, 1e9));
    if (!shared->Done.wait_for(lock, limit, [&] { return shared->Finished; })) return nullptr;
  } else {
    shared->Done.wait(lock, [&] { return shared->Finished; });
  }
  if (shared->Error) std::rethrow_exception(shared->Error);
  return std::move(shared->Result);
}

}  // namespace quorvan
