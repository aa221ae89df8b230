#include "host/RunNest.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <thread>

#include "dispatch/AutoNestDispatcher.h"
#include "engine/NestEngine.h"
#include "host/CircleOptimizer.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "jobmodel/results/BestResult.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/EventTimer.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"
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

// For the run's time: a remote layout passes the result file's own check and the parts' rotation
// rules before it may rank.
class TRemoteCheckScope {
 public:
  explicit TRemoteCheckScope(const TJob& job) {
    AppSys().RegisterObject<TRemoteResultCheck>(
        RemoteResultCheckName, std::make_shared<TRemoteResultCheck>([&job](const TNestResult& result) {
          const nlohmann::json layout = ResultToJson(result, job);
          std::vector<std::string> faults = CheckResult(job, layout);
          for (std::string& f : CheckRotationRules(job, layout)) faults.push_back(std::move(f));
          return faults;
        }));
  }
  ~TRemoteCheckScope() { AppSys().UnregisterObject(RemoteResultCheckName); }
  TRemoteCheckScope(const TRemoteCheckScope&) = delete;
  TRemoteCheckScope& operator=(const TRemoteCheckScope&) = delete;
};

// One plate record of a layout of presets alone: the plate, its sheets and the presets on it.
struct TPresetPlate {
  const THostSpace* Plate = nullptr;
  std::int32_t Copies = 1;
  std::vector<const THostPreset*> Presets;
};

// The summary figures of a layout of presets alone, measured as the nesting measures its layouts:
// a plate record's usage is its parts' area over the plate's usable area, its box rate the box of
// its parts over that area (the box counts the plate's whole height unless the parts leave more
// than a twentieth and 100 of it free), both in percent and averaged over the sheets; the last
// record is the last plate, whose remnant is the largest piece of its usable area outside the
// parts' boxes (grown by 0.1).
void MeasurePresetLayout(const TJob& job, const std::vector<TPresetPlate>& records, TOneResult& info) {
  std::int64_t total = 0;
  for (const auto& part : job.Parts) total += part->FAmount;
  std::int64_t placed = 0;
  double weight = 999.0, weights = 0.0;
  std::int32_t others = 0;
  std::set<std::int32_t> kinds;
  for (std::size_t k = records.size(); k-- > 0;) {
    const TPresetPlate& rec = records[k];
    const THostSpace& plate = *rec.Plate;
    double area = 0.0;
    TRect2D box = TRect2D::Invalid();
    TPaths boxes;
    for (const THostPreset* p : rec.Presets) {
      const THostPart& part = *job.Parts[static_cast<std::size_t>(p->PartIdx)];
      kinds.insert(p->PartIdx);
      area += std::fabs(part.FOutline.Area());
      const TRect2D b =
          PlacedOutline(part.FOutline, p->Translation.x, p->Translation.y, p->RotationDeg, p->Mirrored).BoundBox();
      box.Extend(b);
      boxes.push_back(TPathUtils::CreatePath(TVPolyline2D::FromRect(b.InflatedRect(0.1))));
    }
    const TVHPolygonList usable = UsableArea(plate);
    double usableArea = 0.0;
    for (const TVHPolygon& region : usable) usableArea += std::fabs(region.Area());
    const double rate = usableArea > 0.0 ? area * 100.0 / usableArea : 0.0;
    const TRect2D own = plate.FOutline.BoundBox();
    const double free = own.Height() - box.Height();
    const double height = free > std::max(0.05 * own.Height(), 100.0) ? box.Height() : own.Height();
    const double boxRate = usableArea > 0.0 ? box.Width() * height * 100.0 / usableArea : 0.0;
    const auto count = static_cast<std::int32_t>(rec.Presets.size());
    info.UsageRate += rate * rec.Copies;
    info.BoundBoxRate += boxRate * rec.Copies;
    info.PriorityUsageRate += rate * rec.Copies * weight;
    weights += rec.Copies * weight;
    weight -= 1.0;
    info.NestedTotalArea += area * rec.Copies;
    info.PlateCount += rec.Copies;
    info.PartCount += count * rec.Copies;
    placed += static_cast<std::int64_t>(count) * rec.Copies;
    if (k + 1 == records.size()) {
      info.LastPartCount = count;
      info.LastPlateRate = rate;
      info.LastPlateBoxRate = boxRate;
      info.LastPlateArea = usableArea;
      info.LastPlateNestedBoxHeight = box.Height();
      info.LastNestedWidth = own.Width() < own.Height() ? -box.Width() : box.Width();
      // A plate record's sheets take one layout, cut as often: the last plate counts its parts.
      info.TotalPlateArea += area * rec.Copies;
      TPolyTree tree;
      TClipperUtils::Difference(TPathUtils::CreatePaths(usable), boxes, tree);
      double remnant = 0.0;
      for (const TVHPolygon& piece : TPathUtils::CreateHPolygons(tree))
        remnant = std::max(remnant, std::fabs(piece.Area()));
      info.SetLastPlateRemnantArea(remnant);
    } else {
      info.TotalPlateArea += std::fabs(plate.FOutline.Area()) * rec.Copies;
      info.AvgUsageRate += rate * rec.Copies;
      others += rec.Copies;
    }
  }
  if (info.PlateCount > 0) {
    info.UsageRate /= info.PlateCount;
    info.BoundBoxRate /= info.PlateCount;
    info.PriorityUsageRate /= weights;
  }
  info.AvgUsageRate = others > 0 ? info.AvgUsageRate / others : info.LastPlateRate;
  info.PlateKinds = static_cast<std::int32_t>(records.size());
  info.PartKinds = static_cast<std::int32_t>(kinds.size());
  info.Completed = placed == total;
}

// The layout of the presets alone (null without presets): one plate record per plate they lie on,
// in job order, each cut as often as the plate's sheets, as the presets take their copies, with
// the layout's figures.
std::unique_ptr<TNestResult> PresetResult(const TJob& job) {
  if (job.Presets.empty()) return nullptr;
  auto result = std::make_unique<TNestResult>(std::make_unique<TOneResult>());
  std::vector<TPresetPlate> records;
  for (const std::shared_ptr<THostSpace>& plate : job.Plates) {
    TPresetPlate rec{plate.get(), std::max(1, plate->GetAmount()), {}};
    TNestedPartResultList parts;
    for (const THostPreset& p : job.Presets) {
      if (p.PlateIdx != plate->FIndex) continue;
      auto placed = std::make_shared<TNestedPartResult>();
      placed->FPart = job.Parts[static_cast<std::size_t>(p.PartIdx)];
      placed->FTranslation = p.Translation;
      placed->FRotation = p.RotationDeg * std::numbers::pi / 180.0;
      placed->FMirrored = p.Mirrored;
      placed->FContinueIdx = static_cast<std::int32_t>(&p - job.Presets.data());
      parts.push_back(std::move(placed));
      rec.Presets.push_back(&p);
    }
    if (parts.empty()) continue;
    auto record = std::make_unique<TNestedPlateResult>(plate, std::move(parts), nullptr);
    record->Amount = rec.Copies;
    result->Add(std::move(record));
    records.push_back(std::move(rec));
  }
  MeasurePresetLayout(job, records, *result->AbstractInfo());
  TAutoNestResultStatus status;
  status.IsNoResult = false;
  result->FResultStatus = status;
  return result;
}

}  // namespace

std::int32_t HostNestTime(double seconds) {
  // No more minutes than NestTime × 60 seconds holds in 32 bits.
  constexpr double most = std::numeric_limits<std::int32_t>::max() / 60;
  return static_cast<std::int32_t>(std::clamp(std::ceil(seconds / 60.0), 1.0, most));
}

namespace {

// RunNest with the engine and the job's result trees handed to the caller, who frees them (freeing
// the NFP caches and the trees of a long run takes a while: the result is handed over first).
// limitText names the limit in the message of a stop before any copy (empty: the seconds).
std::unique_ptr<TNestResult> NestKeepingEngine(const TJob& job, double seconds, TAnProgressEvent progress,
                                               TBranchCycleFigures* figures, std::unique_ptr<TNestEngine>& held,
                                               std::unique_ptr<TNestLeftovers>& leftovers,
                                               const std::string& limitText) {
  if (!std::isfinite(seconds)) throw ENestError("--seconds: expected a finite number");
  TNsParam param = job.Param;
  if (seconds > 0.0 && !job.NestTimeGiven) param.NestTime = HostNestTime(seconds);
  RegisterHostServices();
  const TRemoteCheckScope remoteCheck(job);
  held = std::make_unique<TNestEngine>(false, "quorvan-nest");
  TNestEngine& engine = *held;
  job.BuildGeometry(engine);
  const std::unique_ptr<TNestedPartParamList> presets = PresetList(job);

  // The host's own time limit stops the job through the process-wide stop procedure, which ends
  // with the best layout found so far; the timer is cancelled and joined when the run ends.
  std::optional<TEventTimer> timer;
  // The job knows when the stop comes (its set-up then leaves itself time to place).
  struct TStopDueScope {
    ~TStopDueScope() { TAutoNestDispatcher::FStopDueMs.store(0); }
  } stopDue;
  if (seconds > 0.0) {
    const double ms = std::min(seconds * 1000.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    TAutoNestDispatcher::FStopDueMs.store(Clock().NowMs() + static_cast<std::int64_t>(ms));
    timer.emplace(static_cast<std::int64_t>(ms), [] { AppSys().CallProc("TurvelNestStop"); });
  }
  try {
    std::unique_ptr<TNestResult> result =
        RunAutoNest(&engine, job.PartList(), job.SpaceList(), param, presets.get(), std::move(progress), figures,
                    &leftovers);
    // Presets that leave nothing the nesting can place (rsNoParts, or too few copies for the
    // plate's sheets) still are a layout: it is theirs, the other copies stay unplaced.
    if (result != nullptr && result->Count() == 0)
      if (std::unique_ptr<TNestResult> own = PresetResult(job)) {
        own->FResultStatus.Status = result->FResultStatus.Status;
        result = std::move(own);
      }
    return result;
  } catch (const ENestError&) {
    // The stop ends the NFP steps with an error; before any copy was placed that is the end.
    if (timer && timer->Fired())
      throw ENestError(TimeLimitBeforeAnyCopyText(limitText.empty() ? SecondsText(seconds) : limitText));
    throw;
  }
}

// The best layout the job has handed over (null when none), marked as ended by the stop.
std::unique_ptr<TNestResult> TakeBestAtStop() {
  std::unique_ptr<TNestResult> best = BestResultInfo != nullptr ? BestResultInfo->TakeResult() : nullptr;
  if (best) best->FResultStatus.Status.Include(rsCustomStop);
  return best;
}

}  // namespace

std::unique_ptr<TNestResult> RunNest(const TJob& job, double seconds, TAnProgressEvent progress,
                                     TBranchCycleFigures* figures) {
  std::unique_ptr<TNestEngine> engine;
  std::unique_ptr<TNestLeftovers> leftovers;
  return NestKeepingEngine(job, seconds, std::move(progress), figures, engine, leftovers, std::string());
}

std::string SecondsText(double seconds) {
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

std::string TimeLimitBeforeAnyCopyText(const std::string& limit) {
  return "the time limit of " + limit + " s ended the run before any copy was placed; no result written";
}

double HostWaitSeconds(double seconds) { return seconds + 0.5 * std::max(1.0, seconds / 10.0); }

namespace {

// Waits under the lock until Done answers true or Seconds of the process clock have passed; true
// when done. On the real clock a wait on the condition; on a test's clock its time moves by its
// SleepMs in steps of at most 50 ms, the lock let go meanwhile.
template <class TDone>
bool WaitOnClock(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double seconds, TDone done) {
  IClock& clock = Clock();
  if (clock.IsReal()) return cv.wait_for(lock, std::chrono::duration<double>(seconds), done);
  const std::int64_t deadline = clock.NowMs() + static_cast<std::int64_t>(std::ceil(seconds * 1000.0));
  while (!done()) {
    const std::int64_t left = deadline - clock.NowMs();
    if (left <= 0) return false;
    lock.unlock();
    clock.SleepMs(std::min<std::int64_t>(50, left));
    lock.lock();
  }
  return true;
}

}  // namespace

std::unique_ptr<TNestResult> WaitForNest(TNestCall nest, double waitSeconds, bool* stillRunning) {
  // Shared with the nesting thread, which may outlive this call.
  struct TShared {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;  // the result or the error is handed over
    bool Ended = false;     // the call has returned and let go of what it held
    std::unique_ptr<TNestResult> Result;
    std::exception_ptr Error;
  };
  auto shared = std::make_shared<TShared>();
  // The job hands each new best layout over whole: the progress line says its figures, and it
  // stands for the result should the wait end first.
  TNestShowInfo::FKeepResult.store(true);
  std::thread([shared, nest = std::move(nest)]() mutable {
    bool handed = false;
    const TNestHandOver handOver = [&shared, &handed](std::unique_ptr<TNestResult> result, std::exception_ptr error) {
      if (handed) return;
      handed = true;
      const std::lock_guard<std::mutex> guard(shared->Lock);
      shared->Result = std::move(result);
      shared->Error = std::move(error);
      shared->Finished = true;
      shared->Done.notify_all();
    };
    // The error is handed over once its handler has ended, so the waiting side holds its only
    // reference and frees it there.
    std::exception_ptr error;
    try {
      nest(handOver);
    } catch (...) {
      error = std::current_exception();
    }
    handOver(nullptr, std::move(error));  // a call that handed nothing over answered nothing
    nest = nullptr;
    const std::lock_guard<std::mutex> guard(shared->Lock);
    shared->Ended = true;
    shared->Done.notify_all();
  }).detach();
  const std::int64_t startMs = Clock().NowMs();
  std::unique_lock<std::mutex> lock(shared->Lock);
  if (waitSeconds > 0.0) {
    if (!WaitOnClock(lock, shared->Done, std::min(waitSeconds, 1e9), [&] { return shared->Finished; })) {
      if (stillRunning != nullptr) *stillRunning = true;
      return TakeBestAtStop();
    }
  } else {
    shared->Done.wait(lock, [&] { return shared->Finished; });
  }
  if (shared->Result != nullptr) {
    // The call frees the job's result trees and the engine after the hand-over: what the caller
    // then does with the result (convert, check and write it) would add to what those still hold.
    const double left = waitSeconds > 0.0 ? waitSeconds - static_cast<double>(Clock().NowMs() - startMs) / 1000.0
                                          : ReleaseWaitSeconds;
    if (left > 0.0)
      (void)WaitOnClock(lock, shared->Done, std::min(left, ReleaseWaitSeconds), [&] { return shared->Ended; });
  }
  if (stillRunning != nullptr) *stillRunning = !shared->Ended;
  if (std::exception_ptr error = std::move(shared->Error)) {
    // A stop that cut the job before it returned a layout leaves the best one it handed over.
    std::unique_ptr<TNestResult> best = TAutoNestDispatcher::FStop.load() ? TakeBestAtStop() : nullptr;
    if (!best) std::rethrow_exception(error);
    return best;
  }
  return std::move(shared->Result);
}

std::unique_ptr<TNestResult> RunNestWaiting(const TJob& job, double seconds, double waitSeconds,
                                            TAnProgressEvent progress, bool* stillRunning,
                                            const std::string& limitText) {
  return WaitForNest(
      [&job, seconds, limitText, progress = std::move(progress)](const TNestHandOver& handOver) mutable {
        std::unique_ptr<TNestResult> result;
        std::exception_ptr error;
        std::unique_ptr<TNestEngine> engine;
        std::unique_ptr<TNestLeftovers> leftovers;
        try {
          result = NestKeepingEngine(job, seconds, std::move(progress), nullptr, engine, leftovers, limitText);
        } catch (...) {
          error = std::current_exception();
        }
        handOver(std::move(result), std::move(error));
        // The job's result trees and the engine go after the result is out; their pages go back
        // to the system, so that the caller's work on the result (on its own thread, with its
        // own arena) does not add to them.
        leftovers.reset();
        engine.reset();
        ReturnFreeMemory();
      },
      waitSeconds, stillRunning);
}

}  // namespace quorvan
