#include "host/RunNest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "dispatch/AutoNestDispatcher.h"
#include "engine/NestEngine.h"
#include "jobmodel/UdfGroup.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/EventTimer.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The job's presets in the dispatcher's form: part indexes, plate indexes into the offered plates,
// radians, the mirror mark.
std::unique_ptr<TNestedPartParamList> PresetList(const TJob& job) {
  if (job.Presets.empty()) return nullptr;
  auto list = std::make_unique<TNestedPartParamList>();
  for (const THostPreset& p : job.Presets) {
    TNestedPartParam param(p.PartIdx, job.OfferedIndex(p.PlateIdx), p.Translation, p.RotationDeg * std::numbers::pi / 180.0);
    param.Mirror = p.Mirrored;
    list->push_back(param);
  }
  return list;
}

}  // namespace

std::unique_ptr<TNestResult> RunNest(const TJob& job, double seconds, TAnProgressEvent progress) {
  if (!std::isfinite(seconds)) throw ENestError("--seconds: expected a finite number");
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
  return RunAutoNest(&engine, job.PartList(), job.SpaceList(), job.Param, presets.get(), std::move(progress));
}

}  // namespace quorvan
