// The NFP pre-calculation of a nesting pass: before the job's first iteration, the part-to-part
// NFPs it is likely to ask for are queued for the engine's background NFP threads.
//
// Contract of the unit:
// - PreCalcNFPOf only queues: every request goes to the sink (the engine's PreCalcPartsNFP of
//   shape i's engine, NFP type 2, not at the head of the queue, for the pass) and returns at once.
// - Shapes are taken in list order (largest first). Each shape is paired with itself and with a
//   near window of larger shapes in the first sweep, then with the rest of the larger shapes in
//   the second sweep, under the request budget (88000) and the cost budget (136000.0, weighted by
//   outline length above 20 shapes). Turns accumulate per partner: r = 0 .. RotCount adds r × π/2.
// - FStop is polled before each shape of the second sweep only; the first sweep always completes
//   within its budget.
// - The background form walks its own copy of the shape list (taken on the caller's thread), so
//   the pass may reorder its lists meanwhile; the shapes themselves must outlive the thread
//   (Finalize waits for it before it frees them).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dispatch/AutoNestDispatcher.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

namespace {

constexpr std::int32_t MaxRequests = 88000;
constexpr double MaxCost = 136000.0;
constexpr std::int32_t HalveFarWindowAt = 45000;

// The turn a shape starts from: its regular angle when it has a regular pack, else 0.
double StartRadian(TNestPartShape& Shape) {
  auto* part = dynamic_cast<TNestPart*>(&Shape);
  if (part == nullptr || part->RegularGeom() == nullptr) return 0.0;
  const double a = part->GetRegularAngle();
  return a < 360.0 ? a * std::numbers::pi / 180.0 : 0.0;
}

// The near-window depth of shape i for lists of 35 shapes or more.
std::int32_t NearDepth(std::int32_t i) {
  const auto r = [i](double div) { return static_cast<std::int32_t>(std::nearbyint(i / div)); };
  if (i <= 10) return i;
  if (i <= 25) return std::min(11, r(1.5));
  if (i <= 40) return std::min(14, r(2.0));
  if (i <= 60) return std::min(16, r(3.0));
  if (i <= 80) return std::min(19, r(4.0));
  return std::min(22, r(5.0));
}

}  // namespace

TAutoNestDispatcher::TPreCalcFigures TAutoNestDispatcher::PreCalcNFPOf(const std::vector<TNestPartShape*>& Shapes,
                                                                       std::int32_t AngleStep, double AvgPlateArea,
                                                                       const TPreCalcRequest& Request) {
  TPreCalcFigures fig;
  const std::int32_t n = static_cast<std::int32_t>(Shapes.size());
  if (AngleStep >= 180 || n < 10) return fig;
  std::vector<std::int32_t> low(static_cast<std::size_t>(n), 0);
  std::vector<double> weight(static_cast<std::size_t>(n), 0.0);
  if (n > 20)
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t points = Shapes[static_cast<std::size_t>(i)]->OutlinePoints();
      weight[static_cast<std::size_t>(i)] = points <= 90 ? 1.0 : std::min(10.0, points / 90.0);
    }
  std::vector<double> start(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    start[static_cast<std::size_t>(i)] = StartRadian(*Shapes[static_cast<std::size_t>(i)]);

  // The requests of shape i against shape j: every accumulated turn of j, self pairs only at
  // the odd steps.
  const auto pair = [&](std::int32_t i, std::int32_t j) {
    TNestPartShape& si = *Shapes[static_cast<std::size_t>(i)];
    const double ai = start[static_cast<std::size_t>(i)];
    double aj = j == i ? ai : start[static_cast<std::size_t>(j)];
    const std::int32_t rot = si.RotCount();
    for (std::int32_t r = 0; r <= rot; ++r) {
      aj += r * std::numbers::pi / 2.0;
      if (j == i && (r == 0 || r == 2)) continue;
      Request(si, ai, *Shapes[static_cast<std::size_t>(j)], aj);
      ++fig.Count;
      fig.Cost += weight[static_cast<std::size_t>(i)];
    }
  };

  std::int32_t mark = 0;
  const std::int32_t t = std::max(5, n / 20);
  for (std::int32_t i = 0; i < n; ++i) {
    TNestPartShape& s = *Shapes[static_cast<std::size_t>(i)];
    if (s.OutlinePoints() <= 20 || (s.RotCount() <= 0 && s.SimilarToCircle(false))) continue;
    if (fig.Count > MaxRequests) break;
    if (s.IsLock()) continue;
    std::int32_t lo;
    if (n < 35) {
      if (i < 12) {
        lo = 0;
      } else {
        std::int32_t walk = 0;
        double sum = 0.0;
        for (std::int32_t k = i; k >= 0; --k) {
          TNestPartShape& sk = *Shapes[static_cast<std::size_t>(k)];
          sum += sk.OccupiedArea(true) * sk.GetTotal();
          if (sum > AvgPlateArea) {
            walk = k;
            break;
          }
        }
        lo = std::min(n / 4, walk);
      }
    } else {
      lo = i - NearDepth(i);
    }
    if (i - mark > t && ((mark == 0 && lo > 0) || (mark > 0 && lo > mark))) mark = i;
    const std::int32_t span = std::max(1, i - lo + 1);
    std::int32_t bottom = std::max(i - span, 0);
    if (mark != 0 && mark != i && mark - 1 > 2 && mark - 1 > bottom + 1) bottom = mark - 2;
    low[static_cast<std::size_t>(i)] = bottom;
    const bool single = s.GetTotal() == 1;
    for (std::int32_t j = i; j >= bottom; --j) {
      if (j == i && single) continue;
      pair(i, j);
    }
  }

  const std::int32_t m = 2 * n / 3;
  for (std::int32_t i = 0; i < n; ++i) {
    if (low[static_cast<std::size_t>(i)] <= 0) continue;
    if (fig.Count > MaxRequests || fig.Cost > MaxCost || FStop.load()) break;
    const std::int32_t hi = low[static_cast<std::size_t>(i)] - 1;
    const std::int32_t lo = i < m && fig.Count > HalveFarWindowAt ? hi / 2 : 0;
    for (std::int32_t j = hi; j >= lo; --j) pair(i, j);
  }
  return fig;
}

TAutoNestDispatcher::TPreCalcRequest TAutoNestDispatcher::EngineRequest(TNFPType NFPType) {
  return [NFPType](TNestPartShape& Sub, double SubRadian, TNestPartShape& Obj, double ObjRadian) {
    auto* sub = dynamic_cast<IENestPart*>(&Sub);
    auto* obj = dynamic_cast<IENestPart*>(&Obj);
    if (sub == nullptr || obj == nullptr) return;
    Sub.GetNestEngine().PreCalcPartsNFP(*sub, *obj, SubRadian, ObjRadian, NFPType, false);
  };
}

TAutoNestDispatcher::TPreCalcRequest TAutoNestDispatcher::NFPRequest(TNFPType NFPType) const {
  if (FOnNFPRequest) {
    TNFPRequestHook hook = FOnNFPRequest;
    return [hook, NFPType](TNestPartShape& Sub, double SubRadian, TNestPartShape& Obj, double ObjRadian) {
      hook(Sub, SubRadian, Obj, ObjRadian, NFPType);
    };
  }
  return EngineRequest(NFPType);
}

std::unique_ptr<TDummyThread> TAutoNestDispatcher::StartPreCalcNFP(std::vector<TNestPartShape*> Shapes,
                                                                   std::int32_t AngleStep, double AvgPlateArea,
                                                                   TPreCalcRequest Request) {
  if (Shapes.size() < 60) {
    PreCalcNFPOf(Shapes, AngleStep, AvgPlateArea, Request);
    return nullptr;
  }
  return std::make_unique<TDummyThread>(
      [shapes = std::move(Shapes), AngleStep, AvgPlateArea, request = std::move(Request)]() {
        PreCalcNFPOf(shapes, AngleStep, AvgPlateArea, request);
      });
}

void TAutoNestDispatcher::PreCalcNFP() {
  PreCalcNFPOf(FParts.Items(), FNestParam.AngleStep, FAllNestingTask ? FAllNestingTask->FAvgPlateArea : 0.0,
               NFPRequest(ntFine));
}

void TAutoNestDispatcher::TryPreCalcNFP() {
  WaitPreCalcThread();
  FPreCalcThread = StartPreCalcNFP(FParts.Items(), FNestParam.AngleStep,
                                   FAllNestingTask ? FAllNestingTask->FAvgPlateArea : 0.0, NFPRequest(ntFine));
}

void TAutoNestDispatcher::WaitPreCalcThread() {
  if (!FPreCalcThread) return;
  FPreCalcThread->WaitFor();
  FPreCalcThread.reset();
}

}  // namespace quorvan
