// Time per call of the pair finders of a shape with its half-turned copy, on two outlines of the
// shared instances (gardeyn2 part 27, 40 points, and part 20, 240 points) at spacing 1:
// RecommendPartGroup (two candidates, the maximum-overlap step on), RecommendCoedgePartGroup (two
// candidates) and HasDenserArray on the second candidate against the first (the first against
// itself when there is one only). "cold" runs each call on a
// new engine, so that the NFPs are computed in the call; "warm" repeats the call on one engine,
// whose caches then answer the NFPs. Counters: the outline's points after the part's clean-up and
// the candidates of one call.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "InstanceLoader.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroupList.h"

using namespace quorvan;

namespace {

TVHPolygon Outline(const std::string& partId) {
  const std::filesystem::path path =
      std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "bench" / "instances" / "gardeyn2.json";
  const bench::TInstance inst = bench::LoadInstance(path.string());
  for (const bench::TInstancePart& p : inst.Parts)
    if (p.Id == partId) return p.Shape;
  throw ENestError("Error in FUNC[LoadInstance]");
}

const char* PartOf(std::int64_t arg) { return arg == 0 ? "27" : "20"; }

// An engine with spacing 1, a document and the part on it.
struct TJob {
  explicit TJob(const TVHPolygon& shape) {
    Engine.SetPartOffset(1.0);
    Part = TNestPart::CreateTemp(&Doc, shape, 10, 1.0);
  }
  TNestEngine Engine{false, "bench"};
  TNestDocument Doc{&Engine, nullptr, TNsParam()};
  std::unique_ptr<TNestPart> Part;
};

enum TFinder { fRecommend, fCoedge };

void RunFinder(TNestPart* part, TFinder finder, TGroupCandidates& list) {
  if (finder == fRecommend)
    TPartGrouper::RecommendPartGroup(part, 2, list, true, true);
  else
    TPartGrouper::RecommendCoedgePartGroup(part, 2, 1.0, false, list);
}

void Finder(benchmark::State& state, TFinder finder, bool cold) {
  const TVHPolygon shape = Outline(PartOf(state.range(0)));
  auto warmJob = std::make_unique<TJob>(shape);
  double candidates = 0.0;
  for (auto _ : state) {
    std::unique_ptr<TJob> job;
    if (cold) {
      state.PauseTiming();
      job = std::make_unique<TJob>(shape);
      state.ResumeTiming();
    }
    TGroupCandidates list;
    RunFinder(cold ? job->Part.get() : warmJob->Part.get(), finder, list);
    candidates = list.Count();
    if (cold) {
      state.PauseTiming();
      job.reset();
      state.ResumeTiming();
    }
  }
  state.counters["outline_points"] = warmJob->Part->OutlinePoints();
  state.counters["candidates"] = candidates;
}

void BM_RecommendPartGroup_Cold(benchmark::State& state) { Finder(state, fRecommend, true); }
void BM_RecommendPartGroup_Warm(benchmark::State& state) { Finder(state, fRecommend, false); }
void BM_RecommendCoedgePartGroup_Cold(benchmark::State& state) { Finder(state, fCoedge, true); }
void BM_RecommendCoedgePartGroup_Warm(benchmark::State& state) { Finder(state, fCoedge, false); }
BENCHMARK(BM_RecommendPartGroup_Cold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecommendPartGroup_Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecommendCoedgePartGroup_Cold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecommendCoedgePartGroup_Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HasDenserArray(benchmark::State& state) {
  TJob job(Outline(PartOf(state.range(0))));
  TGroupCandidates list;
  TPartGrouper::RecommendPartGroup(job.Part.get(), 3, list, false, true);
  if (list.Count() == 0) {
    state.SkipWithError("no candidate");
    return;
  }
  const TGroupCandidate& c = *list[list.Count() > 1 ? 1 : 0];
  bool denser = false;
  for (auto _ : state) benchmark::DoNotOptimize(denser = TPartGrouper::HasDenserArray(c, *list[0]));
  state.counters["outline_points"] = job.Part->OutlinePoints();
  state.counters["denser"] = denser ? 1.0 : 0.0;
}
BENCHMARK(BM_HasDenserArray)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
