// A block of equal rectangles laid in a grid at the part spacing, as a block generator would hand
// it to the common-cut adjustment, on a job read from its JSON form; after the adjustment the block
// can be placed on the job's plate and written as job and result files for the host's checker.
// Shared by the common-cut benchmarks and by the tests that check a whole block.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "coedge/AutoCoedge.h"
#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"

namespace quorvan {

struct TCoedgeBlockCheck {
  std::vector<std::string> Faults;     // the checker's lines; empty when the layout passes
  std::int32_t Cuts = 0;               // pairs of parts sharing a cut on the plate
  std::int32_t LargestLinked = 0;      // largest set of parts linked by shared cuts
};

class TCoedgeBlockCase {
 public:
  // Rows × Cols rectangles W × H at the spacing Gap, block kind 1; MaxCommon and All (CoedgeAll
  // with CheckSafeGap) set the common cutting. The plate is 1010 × 510 or as large as the block
  // needs, with a margin of 20 around it.
  TCoedgeBlockCase(std::int32_t Rows, std::int32_t Cols, double W, double H, double Gap, std::int32_t MaxCommon,
                   bool All)
      : FDir(std::filesystem::temp_directory_path() /
             ("qv-coedge-block-" + std::to_string(::getpid()) + "-" + std::to_string(NextCase()))) {
    const double pitchX = W + Gap, pitchY = H + Gap;
    const double plateW = std::max(1010.0, Cols * pitchX + 40), plateH = std::max(510.0, Rows * pitchY + 40);
    FJobJson = {
        {"param",
         {{"CanCoedge", true}, {"CoedgeAll", All}, {"CheckSafeGap", All}, {"MaxCommonCount", MaxCommon},
          {"PartGapDist", Gap}, {"CoedgeMinLength", 5.0}}},
        {"plates", {{{"shape", {{"width", plateW}, {"height", plateH}}}, {"amount", 1}}}},
        {"parts", {{{"id", 1}, {"name", "r"}, {"outline", {{"outer", {{0, 0}, {W, 0}, {W, H}, {0, H}}}}},
                    {"amount", Rows * Cols}}}},
    };
    std::filesystem::create_directories(FDir);
    const std::string jobPath = (FDir / "job.json").string();
    std::ofstream(jobPath) << FJobJson.dump(1);
    Job = ReadJobFile(jobPath);
    Doc = std::make_unique<TNestDocument>(&Engine, nullptr, Job.Param);
    Job.BuildGeometry(Engine);
    Part = std::make_unique<TNestPart>(Doc.get(), Job.Parts[0], false, 0.0, false, false);
    Block = std::make_unique<TNestPartBlock>(Doc.get(), Gap, Cols * pitchX, Rows * pitchY);
    Block->FBlockType = 1;
    for (std::int32_t r = 0; r < Rows; ++r)
      for (std::int32_t c = 0; c < Cols; ++c) Block->AddMember(Part.get(), {c * pitchX, r * pitchY}, 0.0);
  }
  ~TCoedgeBlockCase() {
    Block.reset();
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  TCoedgeBlockCase(const TCoedgeBlockCase&) = delete;
  TCoedgeBlockCase& operator=(const TCoedgeBlockCase&) = delete;

  // The block's adjustment; answers the seconds it took.
  double Adjust() {
    const auto start = std::chrono::steady_clock::now();
    AdjustToCommon(Block.get(), Job.Param);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Groups plus members in no group.
  std::int32_t Units() const {
    std::int32_t grouped = 0;
    for (const auto& g : Block->CoedgedGroups()) grouped += static_cast<std::int32_t>(g->size());
    return static_cast<std::int32_t>(Block->CoedgedGroups().size()) + Block->NestedParts().Count() - grouped;
  }
  std::int32_t LargestGroup() const {
    std::size_t n = 0;
    for (const auto& g : Block->CoedgedGroups()) n = std::max(n, g->size());
    return static_cast<std::int32_t>(n);
  }

  // Every recorded group is connected by shared cuts (boxes touching along a side for more than
  // 0.05; the members are rectangles).
  bool GroupsLinked() const {
    for (const auto& g : Block->CoedgedGroups())
      if (!Linked(*g)) return false;
    return true;
  }

  // The block placed at (20, 20) on the plate, written as the job's result file and checked.
  TCoedgeBlockCheck CheckOnPlate() {
    TNestPlate plate(Doc.get(), Job.Plates[0]->FOutline, 0.0);
    TNestedParts placed(true);
    TNestedPartGroupList groups;
    Block->GenerateNestedPartsAndCoedgeInfo(&plate, TPoint2D(20, 20), 0.0, placed, &groups);
    plate.PlaceNestedParts(placed, false);
    nlohmann::json parts = nlohmann::json::array();
    for (const TNestedPart* p : placed)
      parts.push_back({{"part", 1}, {"x", p->Trans().x}, {"y", p->Trans().y}, {"rotation", p->GetAngle()},
                       {"mirrored", false}});
    plate.RemoveAll(false, false);
    const nlohmann::json result = {{"summary", ""},
                                   {"status", {{"IsNoResult", false}, {"flags", nlohmann::json::array()}}},
                                   {"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.0}, {"parts", parts}}}},
                                   {"unplaced", nlohmann::json::array()}};
    const std::string resultPath = (FDir / "result.json").string();
    std::ofstream(resultPath) << result.dump(1);

    const TJob job = ReadJobFile((FDir / "job.json").string());
    const nlohmann::json readBack = nlohmann::json::parse(std::ifstream(resultPath));
    TCoedgeBlockCheck check;
    check.Faults = CheckResult(job, readBack);
    for (const TSharedCutFigures& f : SharedCutFigures(job, readBack)) {
      check.Cuts += f.Cuts;
      check.LargestLinked = std::max(check.LargestLinked, f.LargestGroup);
    }
    return check;
  }

  TJob Job;
  TNestEngine Engine{false, "coedge-block"};
  std::unique_ptr<TNestDocument> Doc;
  std::unique_ptr<TNestPart> Part;
  std::unique_ptr<TNestPartBlock> Block;

 private:
  static int NextCase() {
    static int n = 0;
    return ++n;
  }
  static bool ShareCut(const TRect2D& a, const TRect2D& b) {
    const double ox = std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin);
    const double oy = std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin);
    return (std::fabs(ox) < 0.01 && oy > 0.05) || (std::fabs(oy) < 0.01 && ox > 0.05);
  }
  static bool Linked(const TGroup<TNestedPart*>& G) {
    std::set<std::size_t> reached{0};
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t i = 0; i < G.size(); ++i) {
        if (reached.count(i) != 0) continue;
        for (std::size_t k : reached)
          if (ShareCut(G[i]->BoundBox(), G[k]->BoundBox())) {
            reached.insert(i);
            grew = true;
            break;
          }
      }
    }
    return reached.size() == G.size();
  }

  std::filesystem::path FDir;
  nlohmann::json FJobJson;
};

}  // namespace quorvan
