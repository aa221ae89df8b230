// regular_nest: nests the job files of bench/regular_jobs through the automatic road of the
// command-line host twice, with the regular array nesters and without them (the part-by-part
// layout), and prints one JSON line per job and run.
//
//   bench_regular_nest [--seconds S] [--dir DIR] [NAME...]
//
// DIR holds the job files (default: bench/regular_jobs of the source tree); no NAME runs them
// all. Each run ends after S seconds (default 20) with the best layout found.
// First a line per entry and pattern of the regular nester (the free-angle one for an AngleStep
// below 90, each entry on a nester of its own) on the job's first part and first plate: {"job",
// "entry" (RegularNest0, RegularNest1, or the pattern's name), "parts", "usage" (net part area
// over plate area), "bound" (the plate area over the part area, rounded down),
// "valid" (the block's own soundness check, TNestPartBlock::CheckCollision at the job's gap: its
// copies lie in the virtual plate from (0, 0), either way round, and do not collide; true without
// a block), and for an invalid block "box" (the members' common box) and "plate" (its virtual
// plate)}. The 90-degree nester adds a line for Lad_Nest (the ladder). The free-angle nester adds
// lines for Arc_Nest, Para_Nest, Fan_Nest and FourBlockNest (the last three with the part's
// best-array pair), for the L, ladder, pentagon, edge and double-L patterns on the shape's
// best-array group, and for NestMirror when the job's part has MirrorNest
// set (its twin the outline mirrored about the x axis); a pattern that raises prints its error in
// place of its figures. For the free-angle nester a "SlowMethod" line follows RegularNest1's:
// the slow parameter search's "ms", stored try "positions", "refined" entries, its block's
// "parts", "usage" and "valid", and "RegularNest1_parts" beside them.
// Then a line per run: {"job", "regular" (whether the regular nesters ran), "placed", "total",
// "sheets" (plate copies used), "plates" (the same), "usage" (the placed part area over the area
// of the sheets used, the last one counted up to the right edge of its parts, as the result gives
// no used length), "full_sheet_usage" (the same over whole sheets), "first_usage" (usage of the
// first plate record), "seconds", "valid", "faults"}, "valid" being the independent checker's
// verdict (CheckResult); a run that fails prints "error". Exit code 1 when any
// layout of a run is invalid or any run failed (the entry lines only report).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobFiles.h"
#include "JobRun.h"

#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "regular/Regular90.h"
#include "regular/RegularArbitrary.h"
#include "regular/SlowMethod.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;

using TArbitraryPattern = std::unique_ptr<TNestPartBlock> (TRegularArbitrary::*)(TNestPlate*, TNestPartShape*, double,
                                                                                  TGroupCluster*);

// Switches the regular nesters for the scope of one run.
class TRegularScope {
 public:
  explicit TRegularScope(bool On) { SetRegularNestersEnabled(On); }
  ~TRegularScope() { SetRegularNestersEnabled(true); }
  TRegularScope(const TRegularScope&) = delete;
  TRegularScope& operator=(const TRegularScope&) = delete;
};

// For a block that fails its check: the members' common box and the block's virtual plate, which
// tell a block that leaves its plate from one whose members collide.
void PutBlockBox(json& Line, TNestPartBlock& Block) {
  const TRect2D box = Block.NestedParts().BoundBox();
  Line["box"] = {box.xmin, box.ymin, box.xmax, box.ymax};
  Line["plate"] = {Block.PlateX(), Block.PlateY()};
}

// The nester's figures on the first part and plate of the job file.
void RunEntries(const std::filesystem::path& file) {
  const std::string name = file.stem().string();
  try {
    const TJobModelScope jobModel;
    const TJob job = ReadJobFile(file.string());
    if (job.Parts.empty() || job.Plates.empty()) return;
    const TVHPolygon& outline = job.Parts.front()->FOutline;
    const TRect2D plateBox = job.Plates.front()->FOutline.BoundBox();
    const double gap = job.Param.PartGapDist;
    TNestEngine engine(false, "bench");
    engine.SetPartOffset(gap);
    TNestDocument doc(&engine, nullptr, job.Param);
    auto shape = TNestPart::CreateTemp(&doc, outline, 9999, gap);
    auto plate = std::make_unique<TNestPlate>(&doc, TRect2D(0, 0, plateBox.Width(), plateBox.Height()), 0.0);
    TGroupCluster cluster;
    const double partArea = std::fabs(outline.Area());
    const double plateArea = plateBox.AreaAbs();
    auto print = [&](const char* entry, TNestPartBlock* block) {
      const int parts = block ? block->NestedParts().Count() : 0;
      const bool valid = block == nullptr || !block->CheckCollision(gap);
      json line = {{"job", name},
                   {"entry", entry},
                   {"parts", parts},
                   {"usage", std::round(parts * partArea / plateArea * 1000.0) / 1000.0},
                   {"bound", static_cast<int>(std::floor(plateArea / partArea))},
                   {"valid", valid}};
      if (!valid) PutBlockBox(line, *block);
      std::cout << line.dump() << std::endl;
    };
    // The free-angle nester for rotation steps below a quarter turn, as the strategy driver picks.
    const bool free = job.Param.AngleStep < 90;
    auto create = [&] { return free ? TRegularArbitrary::Create(job.Param) : TRegular90::Create(job.Param); };
    print("RegularNest0", create()->RegularNest0(plate.get(), shape.get(), gap, &cluster).get());
    std::unique_ptr<TNestPartBlock> nest1 = create()->RegularNest1(plate.get(), shape.get(), gap, &cluster);
    print("RegularNest1", nest1.get());
    if (free) {
      // The slow parameter search beside RegularNest1: its time, stored try positions, refined
      // entries and block.
      auto one = TSlowMethod::Create(job.Param);
      auto* slow = static_cast<TSlowMethod*>(one.get());
      const auto start = std::chrono::steady_clock::now();
      std::unique_ptr<TNestPartBlock> block = slow->RegularNest(plate.get(), shape.get(), gap, &cluster);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const int parts = block ? block->NestedParts().Count() : 0;
      json line = {{"job", name},
                   {"entry", "SlowMethod"},
                   {"ms", std::round(ms)},
                   {"positions", slow->StoredPositions()},
                   {"refined", slow->RefinedEntries()},
                   {"parts", parts},
                   {"usage", std::round(parts * partArea / plateArea * 1000.0) / 1000.0},
                   {"RegularNest1_parts", nest1 ? nest1->NestedParts().Count() : 0},
                   {"valid", block == nullptr || !block->CheckCollision(gap)}};
      if (!line["valid"].get<bool>()) PutBlockBox(line, *block);
      std::cout << line.dump() << std::endl;
    }
    auto nester = create();
    nester->InitParams(plate.get(), shape.get(), gap);
    print("L_Nest", nester->L_Nest(plate.get(), shape.get(), gap, &cluster).get());
    nester->InitParams(plate.get(), shape.get(), gap);
    print("Rect_Nest", nester->Rect_Nest(plate.get(), shape.get(), gap, &cluster).get());
    nester->InitParams(plate.get(), shape.get(), gap);
    print("T_Nest", nester->T_Nest(plate.get(), shape.get(), gap, &cluster).get());
    if (!free) {
      nester->InitParams(plate.get(), shape.get(), gap);
      print("Lad_Nest", nester->Lad_Nest(plate.get(), shape.get(), gap, &cluster).get());
    }
    if (auto* arbitrary = dynamic_cast<TRegularArbitrary*>(nester.get())) {
      arbitrary->InitParams(plate.get(), shape.get(), gap);
      print("Arc_Nest", arbitrary->Arc_Nest(plate.get(), shape.get(), gap, &cluster).get());
      // The fan pattern needs the cluster's best-array pair, as the grouping stage forms it; the
      // patterns that work on the best-array group get one as the grouping does.
      TGroupCluster pairs;
      TPartGrouper::CalcArrayBestGroup(shape.get(), pairs, plateArea, plateArea);
      TGroupCluster bestGroup;
      TPartGrouper::CalcArrayBestGroup(shape.get(), bestGroup, 2.0 * shape->BoundBox().AreaAbs(), plateArea);
      const std::tuple<const char*, TArbitraryPattern, TGroupCluster*> patterns[] = {
          {"Para_Nest", &TRegularArbitrary::Para_Nest, &pairs},
          {"Fan_Nest", &TRegularArbitrary::Fan_Nest, &pairs},
          {"FourBlockNest", &TRegularArbitrary::FourBlockNest, &pairs},
          {"L_Nest (best-array group)", &TRegularArbitrary::L_Nest, &bestGroup},
          {"Lad_Nest (best-array group)", &TRegularArbitrary::Lad_Nest, &bestGroup},
          {"Penta_Nest", &TRegularArbitrary::Penta_Nest, &bestGroup},
          {"EdgeNest", &TRegularArbitrary::EdgeNest, &bestGroup},
          {"_2LNest", &TRegularArbitrary::_2LNest, &bestGroup}};
      for (const auto& [entry, pattern, units] : patterns) {
        auto one = create();
        auto* fresh = static_cast<TRegularArbitrary*>(one.get());
        fresh->InitParams(plate.get(), shape.get(), gap);
        try {
          print(entry, (fresh->*pattern)(plate.get(), shape.get(), gap, units).get());
        } catch (const std::exception& e) {
          std::cout << json({{"job", name}, {"entry", entry}, {"error", e.what()}}).dump() << std::endl;
        }
      }
      // The mirror nest pairs the part with its twin (the outline mirrored about the x axis).
      if (job.Param.MirrorNest && job.Parts.front()->FParam.MirrorNest) {
        TVHPolygon mirrored = outline.Clone();
        for (TVPolyline2D& ring : mirrored.Rings()) {
          ring.MirrorX();
          ring.Reverse();
        }
        shape->SetMirror(std::unique_ptr<TNestPartShape>(TNestPart::CreateTemp(&doc, mirrored, 9999, gap).release()));
        auto one = create();
        print("NestMirror", static_cast<TRegularArbitrary*>(one.get())
                                ->NestMirror(plate.get(), shape.get(), gap, nullptr)
                                .get());
      }
    }
  } catch (const std::exception& e) {
    std::cout << json({{"job", name}, {"entry", "error"}, {"error", e.what()}}).dump() << std::endl;
  }
}

bool RunJob(const std::filesystem::path& file, double seconds, bool regular) {
  json line;
  line["job"] = file.stem().string();
  line["regular"] = regular;
  bool valid = false;
  try {
    const TJobModelScope jobModel;
    const TRegularScope scope(regular);
    const TJob job = ReadJobFile(file.string());
    const TJobRunFigures f = RunJobAndCheck(job, seconds);
    valid = PutFigures(line, f);
    line["plates"] = f.Plates;
    line["first_usage"] = f.FirstUsage;
    line["full_sheet_usage"] = std::round(f.FullSheetUsage * 10000.0) / 10000.0;
  } catch (const std::exception& e) {
    line["error"] = e.what();
  }
  std::cout << line.dump() << std::endl;
  return valid;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20.0;
  std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "bench" / "regular_jobs";
  std::vector<std::filesystem::path> files;
  if (!ReadJobFolderArgs(argc, argv, "bench_regular_nest", seconds, dir, files)) return 2;
  bool allValid = true;
  for (const auto& f : files) RunEntries(f);
  for (const auto& f : files)
    for (bool regular : {true, false}) allValid = RunJob(f, seconds, regular) && allValid;
  return allValid ? 0 : 1;
}
