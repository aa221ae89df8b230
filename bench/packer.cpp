// The constructive packer on the shared instances: one plate per instance, every part kind with
// its amount, the instance's rotation step and spacing; and on the sample bracket job at growing
// amounts.
//
//   bench_packer [NAME...]
//
// A Terashima bin instance packs on its sheet; a strip instance on the strip height times 1.3 ×
// the area-bound length (total part area / strip height). A name "brackets-N" is
// examples/brackets-400.json with N copies of its bracket, packed as `quorvan-nest --packer` packs
// it (PackFirstPlate: the first plate and the host's result checks, which refuse an invalid
// layout), to show how the time grows with the number of copies. Without names: four shared
// instances and brackets-100, -200 and -400. Printed per row: placed / total copies, the usage of
// the plate (placed area / plate area) against the area bound (total part area / plate area, at
// most 1), milliseconds per placed part and in all, the six phase times of the packer's closing
// lines, and the independent checker's verdict on the layout (for an instance, the block's parts
// in the result-file form on a plate PlateX × PlateY from the first part's hull-box corner, no
// margins). Exit code 1 when a layout is invalid or a run fails.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "InstanceLoader.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunPacker.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/log/TestLog.h"
#include "special/PackerStrategy.h"

using namespace quorvan;
using json = nlohmann::json;

namespace {

// Keeps the phase-time lines of a run.
class TPhaseLines : public TTestLogger {
 public:
  void Send(const std::string& text) override {
    const std::size_t colon = text.find("): ");
    if (text.rfind("Time(", 0) == 0 && colon != std::string::npos && text.rfind("Time(Init)", 0) != 0)
      Phases[text.substr(5, colon - 5)] = std::stoi(text.substr(colon + 3));
  }
  std::map<std::string, int> Phases;
};

void PrintRow(const std::string& name, std::int64_t placed, std::int64_t total, double usage, double bound, double ms,
              std::map<std::string, int>& phases, const std::vector<std::string>& faults) {
  std::printf("%-18s %4lld/%-4lld usage %.3f / bound %.3f  %8.1f ms/part %9.0f ms  add %5d next %5d angle %5d pos %6d calc %6d outline %5d  %s\n",
              name.c_str(), static_cast<long long>(placed), static_cast<long long>(total), usage, bound,
              placed == 0 ? 0.0 : ms / static_cast<double>(placed), ms, phases["AddNewPart"], phases["NextPiece"],
              phases["Angle"], phases["Position"], phases["Position: CalcPositions"], phases["Outline"],
              faults.empty() ? "valid" : "INVALID");
  for (std::size_t i = 0; i < faults.size() && i < 5; ++i) std::printf("    %s\n", faults[i].c_str());
}

// examples/brackets-400.json with `copies` brackets, through the host's packer run.
bool RunBrackets(const std::string& name, std::int32_t copies) {
  const std::string path = std::string(QV_SOURCE_DIR) + "/examples/brackets-400.json";
  std::ifstream in(path);
  json raw = json::parse(in);
  raw.at("parts").at(0)["amount"] = copies;
  const TJobModelScope scope;
  TJob job = ReadJob(raw.dump(), std::string(QV_SOURCE_DIR) + "/examples");
  TPhaseLines lines;
  job.Param.TestLog = &lines;
  const auto t0 = std::chrono::steady_clock::now();
  const std::unique_ptr<TNestResult> result = PackFirstPlate(job);  // refuses an invalid layout
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const json out = ResultToJson(*result, job);
  std::int64_t placed = 0;
  for (const json& plate : out.at("plates")) placed += static_cast<std::int64_t>(plate.at("parts").size());
  const TOneResult& info = *result->AbstractInfo();
  double wantedArea = 0.0;
  for (const auto& part : job.Parts) wantedArea += part->FAmount * std::fabs(part->FOutline.Area());
  const std::vector<std::string> faults = CheckResult(job, out);
  PrintRow(name, placed, copies, info.UsageRate / 100.0, std::min(1.0, wantedArea / info.LastPlateArea), ms,
           lines.Phases, faults);
  return faults.empty();
}

bool RunInstance(const std::string& name) {
  if (name.rfind("brackets-", 0) == 0) return RunBrackets(name, std::stoi(name.substr(9)));
  const std::string path = std::string(QV_SOURCE_DIR) + "/../shared/bench/instances/" + name + ".json";
  std::ifstream in(path);
  const json raw = json::parse(in);
  const bench::TInstance inst = bench::LoadInstance(path);
  double totalArea = 0.0;
  for (const bench::TInstancePart& p : inst.Parts) totalArea += p.Amount * std::fabs(p.Shape.Area());
  double plateX = 0.0, plateY = 0.0;
  if (inst.Kind == "bin") {
    plateX = raw.at("bins").at(0).at("width").get<double>();
    plateY = raw.at("bins").at(0).at("height").get<double>();
  } else {
    plateY = inst.StripHeight;
    plateX = 1.3 * totalArea / inst.StripHeight;
  }

  const TJobModelScope scope;
  TPhaseLines lines;
  TNsParam param;
  param.AngleStep = param.RotStep = inst.Step();
  param.PartGapDist = inst.Spacing;
  param.TestLog = &lines;
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, param);
  std::vector<std::unique_ptr<TNestPart>> shapes;
  TNestPartShapes list;
  std::map<const TNestPartShape*, std::size_t> index;
  for (const bench::TInstancePart& p : inst.Parts) {
    shapes.push_back(TNestPart::CreateTemp(&doc, p.Shape, p.Amount, inst.Spacing));
    index[shapes.back().get()] = shapes.size() - 1;
    list.Add(shapes.back().get());
  }
  TNestPlate plate(&doc, TRect2D(0, 0, plateX, plateY), 0.0);

  TMinMabbPackingStrategy packer(param);
  const auto t0 = std::chrono::steady_clock::now();
  const std::unique_ptr<TNestPartBlock> block = packer.Packing(list, &plate);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  const TNestedParts& parts = block->NestedParts();
  double placedArea = 0.0;
  json placements = json::array();
  for (TNestedPart* part : parts) {
    placedArea += std::fabs(part->Part()->GetArea());
    placements.push_back({{"part", raw.at("parts").at(index.at(part->Part())).at("id")},
                          {"x", part->Trans().x},
                          {"y", part->Trans().y},
                          {"rotation", part->Radian() * 180.0 / std::numbers::pi},
                          {"mirrored", false}});
  }
  TRect2D anchor = TRect2D::Invalid();
  if (!parts.Empty()) {
    TVPolyline2D hull;
    parts[0]->Outline().ConvexHull(hull);
    anchor = hull.BoundBox();
  }
  const double x0 = parts.Empty() ? 0.0 : anchor.xmin, y0 = parts.Empty() ? 0.0 : anchor.ymin;
  json jobParts = json::array();
  for (const json& p : raw.at("parts")) {
    json outline = {{"outer", p.at("outline")}};
    if (p.contains("holes")) outline["holes"] = p["holes"];
    jobParts.push_back({{"id", p.at("id")}, {"outline", outline}, {"amount", p.value("amount", 1)}});
  }
  json plateJson = {{"shape", {{"outer", {{x0, y0}, {x0 + plateX, y0}, {x0 + plateX, y0 + plateY}, {x0, y0 + plateY}}}}},
                    {"amount", 1}};
  for (const char* key : {"GapDist", "LGapDist", "RGapDist", "BGapDist", "TGapDist"}) plateJson[key] = 0.0;
  const json job = {{"param", {{"PartGapDist", inst.Spacing}}}, {"plates", {plateJson}}, {"parts", jobParts}};
  const json result = {{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", placedArea / (plateX * plateY)}, {"parts", placements}}}}};
  const std::vector<std::string> faults = CheckResult(ReadJob(job.dump(), "."), result);

  const double bound = std::min(1.0, totalArea / (plateX * plateY));
  PrintRow(name, parts.Count(), inst.TotalAmount(), placedArea / (plateX * plateY), bound, ms, lines.Phases, faults);
  return faults.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) names.push_back(argv[i]);
  if (names.empty())
    names = {"terashima1_TA001", "terashima1_TF001", "jakobs1", "shirts", "brackets-100", "brackets-200", "brackets-400"};
  bool ok = true;
  for (const std::string& name : names) {
    try {
      ok = RunInstance(name) && ok;
    } catch (const std::exception& e) {
      std::printf("%-18s error: %s\n", name.c_str(), e.what());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
