// The constructive packer's outline and candidate positions as the layout grows: Add and
// NestPositions per second, with the candidate points the NFP gives, those the collision filter
// keeps, and the frontier size, in free and plate mode.
//
// The shirts instance (rotation 0, its spacing) is packed greedily to 200 parts, the part kinds
// taken in turn: each step asks NestPositions for the next kind and places it at the accepted
// position of least x + 0.1 y (plate mode: least x, then y), then adds it to the outline. Figures
// are printed every 50 parts for the last 50 steps, at the packer's frontier depth of 50 (wider
// than the strip, so every part is a frontier part) and at a depth of 5.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "InstanceLoader.h"
#include "jobmodel/results/NestedPart.h"
#include "special/PackerGlobalInfo.h"
#include "special/PackerOutline.h"
#include "special/PackerPositions.h"

using namespace quorvan;

namespace {

// The default generator of the mode, counting the points it produces.
class TCountingGenerator : public TNestPositionGenerator {
 public:
  using TNestPositionGenerator::TNestPositionGenerator;
  std::vector<TIntPoint> PositionFromNFP(const TPaths& NFP) override {
    std::vector<TIntPoint> r = TNestPositionGenerator::PositionFromNFP(NFP);
    Produced += static_cast<std::int64_t>(r.size());
    return r;
  }
  std::int64_t Produced = 0;
};

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Run(const bench::TInstance& inst, bool plateMode, double depth) {
  const TJobModelScope scope;
  TNsParam param;
  param.PartGapDist = inst.Spacing;
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, param);
  std::vector<std::unique_ptr<TNestPart>> shapes;
  TNestPartSuiteList suites;
  for (const bench::TInstancePart& p : inst.Parts) {
    shapes.push_back(TNestPart::CreateTemp(&doc, p.Shape, 1000, inst.Spacing));
    suites.push_back({shapes.back().get(), p.Amount});
  }
  const double length = inst.StripLength() * 2.5;
  TPackingGlobalInformation info(suites, length, inst.StripHeight, inst.Spacing);
  const double offset = static_cast<double>(info.FOutLineOffset) / 100000.0;
  std::unique_ptr<TNestedOutline> outline =
      plateMode ? std::make_unique<TNestedOutline>(offset, TRect2D(0, 0, length, inst.StripHeight), depth)
                : std::make_unique<TNestedOutline>(offset, depth);
  std::vector<std::unique_ptr<TNestedPart>> placed;
  TNestPositionAlgo algo(outline.get(), inst.Spacing);
  auto counting = plateMode ? std::make_unique<TCountingGenerator>(TNestPositionAlgoPositionFilters{pfConvexCorner, pfMidPoint},
                                                                  TNestPositionAlgoEdgeFilters{efYDec})
                            : std::make_unique<TCountingGenerator>(TNestPositionAlgoPositionFilters{pfMidPoint, pfConcaveCorner},
                                                                  TNestPositionAlgoEdgeFilters{efYInc, efYDec});
  TCountingGenerator* gen = counting.get();
  algo.SetupPositionGenerator(std::move(counting));

  double addSeconds = 0.0, posSeconds = 0.0;
  std::int64_t produced = 0, accepted = 0, frontier = 0, steps = 0, misses = 0;
  const std::int64_t before = engine.GetStatistics().CalcPartPackAllNFPCount;
  const std::string label = std::string(plateMode ? "plate" : "free") + "/" + std::to_string(static_cast<int>(depth));
  const char* mode = label.c_str();
  for (int i = 0; i < 200; ++i) {
    TNestPart* shape = shapes[static_cast<std::size_t>(i) % shapes.size()].get();
    TPoint2D at;
    if (i > 0 || plateMode) {
      gen->Produced = 0;
      const auto t0 = std::chrono::steady_clock::now();
      const std::vector<TPoint2D> positions = algo.NestPositions(shape, 0.0);
      posSeconds += Seconds(t0);
      produced += gen->Produced;
      accepted += static_cast<std::int64_t>(positions.size());
      frontier += outline->GetFrontierParts(0.01)->Count();
      if (positions.empty()) {
        ++misses;
        continue;
      }
      at = positions.front();
      for (const TPoint2D& p : positions) {
        const bool better = plateMode ? (p.x < at.x - 1e-9 || (p.x < at.x + 1e-9 && p.y < at.y))
                                      : p.x + 0.1 * p.y < at.x + 0.1 * at.y;
        if (better) at = p;
      }
    }
    placed.push_back(std::make_unique<TNestedPart>(nullptr, shape, at, 0.0));
    const auto t0 = std::chrono::steady_clock::now();
    outline->Add(placed.back().get());
    addSeconds += Seconds(t0);
    ++steps;
    if ((i + 1) % 50 == 0) {
      std::printf("%-8s %6d %10.1f %14.1f %10.1f %10.1f %9.1f %7lld\n", mode, i + 1, steps / addSeconds,
                  steps / posSeconds, double(produced) / steps, double(accepted) / steps, double(frontier) / steps,
                  static_cast<long long>(misses));
      addSeconds = posSeconds = 0.0;
      produced = accepted = frontier = steps = misses = 0;
    }
  }
  std::printf("%-8s plate-mode NFP queries %lld\n", mode,
              static_cast<long long>(engine.GetStatistics().CalcPartPackAllNFPCount - before));
  outline.reset();
}

}  // namespace

int main() {
  const bench::TInstance inst = bench::LoadInstance(std::string(QV_SOURCE_DIR) + "/../shared/bench/instances/shirts.json");
  std::printf("%-8s %6s %10s %14s %10s %10s %9s %7s\n", "mode", "parts", "Add/s", "NestPositions/s", "produced",
              "accepted", "frontier", "misses");
  for (double depth : {50.0, 5.0}) {
    Run(inst, false, depth);
    Run(inst, true, depth);
  }
  return 0;
}
