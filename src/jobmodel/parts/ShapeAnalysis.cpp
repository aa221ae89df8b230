// The shape analysis ahead of a job's set-up (contract in ShapeAnalysis.h).
#include "jobmodel/parts/ShapeAnalysis.h"

#include <algorithm>
#include <numbers>
#include <unordered_set>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/Clock.h"

namespace quorvan {

namespace {

constexpr double RectangleFill = 0.95;  // above it the class is 2 without the engine
constexpr double RefineFill = 0.86;     // the refinement into class 6 runs below it
constexpr std::int64_t PollMs = 5;
constexpr std::int32_t MaxWorkers = 7;

// Whether the part's classification may ask for the NFP around its half-turned copy.
bool MayAskPairNFP(TNestPartShape& Shape) {
  auto* part = dynamic_cast<TNestPart*>(&Shape);
  // A part that tests its array pitches first asks for the pair NFP only when they span its box.
  if (part == nullptr || !(Shape.GetFillRatio() < RefineFill) || part->PitchesBeforePair()) return false;
  const TVHPolygonList* polygons = Shape.GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return false;
  return TNestPart::MayPairIntoRectangle((*polygons)[0].Outer(), Shape.BoundBox(), Shape.GetHullArea(),
                                         Shape.GetFillRatio());
}

// Whether the classification ends in the stacking test with its array translation: fill ratio
// below 0.89 outside the circle band, and below 0.62 or a MABB ratio below 0.55 (the arc test).
bool MayAskStackingTrans(TNestPartShape& Shape) {
  const double F = Shape.GetFillRatio();
  if (F >= 0.89 || (F > 0.73 && F < 0.7866)) return false;
  return F < 0.62 || Shape.MabbRatio() < 0.55;
}

void RunTask(TNestPartShape& Shape, bool PairNFP) {
  TNestGeometricPack& pack = *Shape.GetGeometricInfo();
  TNestEngine& engine = Shape.GetNestEngine();
  if (PairNFP) {
    (void)engine.CalcPartPacksNFP(pack, std::numbers::pi, pack, 0.0, ntFine, false);
    return;
  }
  // The costly engine answer first, outside lock A, so that the lock is held only briefly.
  if (MayAskStackingTrans(Shape)) (void)engine.CalcArrayTrans(pack, 0.0, 0, false, ntFine, true);
  (void)Shape.GetShapeFeature();
}

}  // namespace

std::atomic<bool> TShapeAnalysis::Ahead{true};

std::int32_t TShapeAnalysis::WorkersFor(std::int32_t Cores) { return std::max(std::min(Cores, MaxWorkers), 1); }

TShapeAnalysis::TShapeAnalysis(const std::vector<TNestPartShape*>& Shapes, std::int32_t Workers,
                               std::function<bool()> Stopped, TTaskProc Proc)
    : FStopped(std::move(Stopped)), FProc(Proc ? std::move(Proc) : TTaskProc(RunTask)) {
  std::unordered_set<TNestPartShape*> seen;
  for (TNestPartShape* s : Shapes) {
    if (s == nullptr || !seen.insert(s).second || s->GetFillRatio() > RectangleFill) continue;
    FCandidates.push_back(s);
  }
  for (std::size_t i = 0; i < FCandidates.size(); ++i) {
    TNestPartShape& s = *FCandidates[i];
    try {
      if (const TNestGeometricPack* pack = s.GetGeometricInfo())
        for (std::int32_t k = 0; k < pack->Count(); ++k) (void)s.GetNestEngine().GetBasePart(*pack->GetNestPart(k));
    } catch (...) {
      // The classification meets the same error and raises it in its place.
    }
    FHasPair.push_back(MayAskPairNFP(s));
    if (FHasPair.back()) FTasks.push_back({i, true});
    FTasks.push_back({i, false});
  }
  FDone.assign(FCandidates.size(), false);
  FPairDone.assign(FCandidates.size(), false);
  FStartMs = Clock().NowMs();
  const std::size_t threads = std::min(static_cast<std::size_t>(std::max(Workers, 0)), FTasks.size());
  for (std::size_t t = 0; t < threads; ++t) FThreads.push_back(std::make_unique<TDummyThread>([this] { Work(); }));
}

TShapeAnalysis::~TShapeAnalysis() {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FClosed = true;
  }
  for (auto& t : FThreads) t->WaitFor();
  for (TNestPartShape* s : FCandidates) s->SetFeatureDeferred(false);
}

std::int32_t TShapeAnalysis::Finished() const {
  const std::lock_guard<std::mutex> lock(FMutex);
  return FDoneCount;
}

bool TShapeAnalysis::Take(TTask& Task) {
  if (FStopped && FStopped()) return false;
  const std::lock_guard<std::mutex> lock(FMutex);
  if (FClosed || FNext >= FTasks.size()) return false;
  Task = FTasks[FNext++];
  return true;
}

void TShapeAnalysis::Run(const TTask& Task) {
  TNestPartShape& shape = *FCandidates[Task.Shape];
  if (!Task.PairNFP && FHasPair[Task.Shape]) {
    // The classification asks for the pair NFP under lock A: it waits for the thread at it.
    std::unique_lock<std::mutex> lock(FMutex);
    FPairEnded.wait(lock, [&] { return FPairDone[Task.Shape]; });
  }
  bool failed = false;
  try {
    const TFeatureAnalysisScope scope;
    FProc(shape, Task.PairNFP);
  } catch (...) {
    // The set-up's own call computes it again and raises in its place.
    failed = true;
  }
  if (Task.PairNFP) {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FPairDone[Task.Shape] = true;
    }
    FPairEnded.notify_all();
    return;
  }
  // A classification the stop cut short leaves its shape deferred: lifted, the shape would be
  // classified again on the placing thread, whose engine call the same stop ends with an error.
  const bool cutByStop = failed && FStopped && FStopped();
  const std::lock_guard<std::mutex> lock(FMutex);
  FDone[Task.Shape] = true;
  ++FDoneCount;
  if (!cutByStop) shape.SetFeatureDeferred(false);
}

void TShapeAnalysis::Work() {
  TTask task{};
  while (Take(task)) Run(task);
}

bool TShapeAnalysis::AnalyseWithin(std::int64_t Ms) {
  const std::int32_t all = static_cast<std::int32_t>(FCandidates.size());
  if (FThreads.empty()) {
    // The caller's own run, one task after another; nothing is deferred.
    TTask task{};
    while (Take(task)) Run(task);
    const std::lock_guard<std::mutex> lock(FMutex);
    return FDoneCount == all || (FStopped && FStopped());
  }
  const std::int64_t deadline = FStartMs + Ms;
  for (;;) {
    if (FStopped && FStopped()) return true;
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      if (FDoneCount == all) return true;
      if (Clock().NowMs() >= deadline) {
        for (std::size_t i = 0; i < FCandidates.size(); ++i)
          if (!FDone[i]) FCandidates[i]->SetFeatureDeferred(true);
        // Placing goes first from now on.
        for (auto& t : FThreads) t->SetPriority(tpLowest);
        return false;
      }
    }
    Clock().SleepMs(PollMs);
  }
}

}  // namespace quorvan
