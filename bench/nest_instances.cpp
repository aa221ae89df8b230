// nest_instances: nests the public benchmark instances through the automatic road of the
// command-line host and prints one JSON line per instance.
//
//   bench_nest_instances [--seconds S] [--dir DIR] [--keep OUT] [--param JSON] [--no-regular] [NAME...]
//
// --param JSON: an object whose members are applied over each instance job's "param" (e.g.
// '{"OptimizeCount": 1}'); bad JSON or an unknown member exits 2 naming it. Where the job's
// "param" then gives no "OptimizeCount", the host's default effort (8) applies, and where it gives
// no "NestTime" the run's seconds set the engine's minute limit (the cycles go on until S).
// --no-regular switches the regular array nesters off, as the command-line host's switch does.
// --keep writes each instance's job file and result file into OUT (NAME.job.json,
// NAME.result.json), to be looked at with quorvan-nest --svg.
// DIR holds the instances (default: the shared benchmark folder beside the source tree); no NAME
// runs them all. Each run is stopped through "TurvelNestStop" after S seconds (default 10) and
// ends with the best layout found. Plates have no margins and the spacing is the instance's. A
// strip is one plate of the strip height, as long as the longer box sides of all copies together;
// its used length is the right-most extent of the placed parts. Rotation sets {0}, {0, 180} and
// {0, 90, 180, 270} give AngleStep = RotStep 360, 180 and 90.
//
// A line: {"name", "kind", "placed", "total", "plates", "used_length" and "density" (strips) or
// "last_usage" (bins), "seconds", "cycles" (improvement cycles run), "schedule" (length of the
// heuristic schedule of the grown budget), "valid", "faults"} where "valid" is the independent
// checker's verdict: the layout is held to the rules as the command-line host holds it before
// writing (HoldToRules: a copy that breaks one is left out, not counted as placed, and named in
// "faults"), and is valid when no copy was left out and the rest passes CheckResult; a run that
// fails prints "error" instead of the figures. Exit code 1 when any layout is invalid or any run
// failed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "InstanceLoader.h"
#include "JobFiles.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "regular/Regular90.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;

json ZeroMargins(json plate) {
  for (const char* key : {"GapDist", "LGapDist", "RGapDist", "BGapDist", "TGapDist"}) plate[key] = 0.0;
  return plate;
}

// The host job of an instance (its raw JSON for outlines and bins, its loaded form for the
// rotation step and the strip length).
json JobOf(const json& instance, const bench::TInstance& loaded, const json& param) {
  const int step = loaded.Step();
  json job;
  job["param"] = {{"AngleStep", step}, {"RotStep", step}, {"PartGapDist", loaded.Spacing}};
  for (const auto& [name, value] : param.items()) job["param"][name] = value;
  json parts = json::array();
  for (const json& p : instance.at("parts")) {
    json outline = {{"outer", p.at("outline")}};
    if (p.contains("holes")) outline["holes"] = p["holes"];
    parts.push_back({{"id", p.at("id")}, {"outline", outline}, {"amount", p.value("amount", 1)}});
  }
  job["parts"] = parts;
  json plates = json::array();
  if (loaded.Kind == "strip") {
    plates.push_back(ZeroMargins({{"shape", {{"width", loaded.StripLength()}, {"height", loaded.StripHeight}}},
                                  {"amount", 1}}));
  } else {
    // A bin's amount is the sheets in stock, each a space of its own: a space's amount would be
    // the number of sheets that repeat one layout.
    for (const json& b : instance.at("bins"))
      for (int k = b.value("amount", 1); k > 0; --k)
        plates.push_back(ZeroMargins({{"shape", {{"width", b.at("width")}, {"height", b.at("height")}}},
                                      {"amount", 1}}));
  }
  job["plates"] = plates;
  return job;
}

// Runs one instance; answers whether its layout is valid.
bool RunInstance(const std::filesystem::path& file, double seconds, const std::filesystem::path& keep,
                 const json& param) {
  json line;
  line["name"] = file.stem().string();
  bool valid = false;
  try {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    const json instance = json::parse(in);
    const bench::TInstance loaded = bench::LoadInstance(file.string());
    line["name"] = loaded.Name.empty() ? file.stem().string() : loaded.Name;
    const bool strip = loaded.Kind == "strip";
    line["kind"] = strip ? "strip" : "bin";

    const TJobModelScope jobModel;
    const json jobFile = JobOf(instance, loaded, param);
    const TJob job = ReadJob(jobFile.dump(), file.parent_path().string());
    int total = 0;
    for (const auto& p : job.Parts) total += p->FAmount;

    const auto start = std::chrono::steady_clock::now();
    TBranchCycleFigures figures;
    const std::unique_ptr<TNestResult> result = RunNest(job, seconds, nullptr, &figures);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The layout as the host writes it: copies that break the rules left out (and named among the
    // faults), the rest checked whole.
    json out = ResultToJson(*result, job);
    std::vector<std::string> faults = HoldToRules(job, out);
    for (std::string& f : CheckResult(job, out)) faults.push_back(std::move(f));
    if (!keep.empty()) {
      std::filesystem::create_directories(keep);
      const std::string name = line["name"].get<std::string>();
      std::ofstream(keep / (name + ".job.json")) << jobFile.dump(1) << "\n";
      std::ofstream(keep / (name + ".result.json")) << out.dump(1) << "\n";
    }

    int placed = 0, plates = 0;
    double right = 0.0, area = 0.0;
    for (const json& plate : out.at("plates")) {
      const int amount = plate.at("amount").get<int>();
      plates += amount;
      for (const json& pp : plate.at("parts")) {
        placed += amount;
        const THostPart* part = job.FindPart(pp.at("part"));
        if (part == nullptr) continue;  // the checker names it
        const TVHPolygon placedOutline = PlacedOutline(part->FOutline, pp.at("x").get<double>(),
                                                       pp.at("y").get<double>(), pp.at("rotation").get<double>(),
                                                       pp.at("mirrored").get<bool>());
        right = std::max(right, placedOutline.BoundBox().xmax);
        area += placedOutline.Area() * amount;
      }
    }
    line["placed"] = placed;
    line["total"] = total;
    line["plates"] = plates;
    if (strip) {
      line["used_length"] = right;
      line["density"] = right > 0.0 ? area / (loaded.StripHeight * right) : 0.0;
    } else {
      line["last_usage"] = out.at("plates").empty() ? 0.0 : out.at("plates").back().at("usage").get<double>();
    }
    line["seconds"] = std::round(elapsed * 100.0) / 100.0;
    line["cycles"] = figures.Cycles;
    line["schedule"] = figures.Schedule;
    valid = faults.empty();
    line["valid"] = valid;
    if (!faults.empty()) line["faults"] = faults;
  } catch (const std::exception& e) {
    line["error"] = e.what();
  }
  std::cout << line.dump() << std::endl;
  return valid;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "bench" / "instances";
  std::filesystem::path keep;
  std::vector<std::string> names;
  json param = json::object();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0.0) {
        std::cerr << "--seconds: expected a number above 0\n";
        return 2;
      }
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (a == "--param" && i + 1 < argc) {
      try {
        param = json::parse(argv[++i]);
        if (!param.is_object()) throw EJobError("param: expected an object");
        ReadParam(json{{"param", param}});
      } catch (const std::exception& e) {
        std::cerr << "--param: " << e.what() << "\n";
        return 2;
      }
    } else if (a == "--no-regular") {
      SetRegularNestersEnabled(false);
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      names.push_back(a);
    } else {
      std::cerr << "usage: bench_nest_instances [--seconds S] [--dir DIR] [--keep OUT] [--param JSON] [--no-regular] "
                   "[NAME...]\n";
      return 2;
    }
  }
  std::vector<std::filesystem::path> files;
  if (!ListJobFiles(dir, names, files)) return 2;
  bool allValid = true;
  for (const auto& f : files) allValid = RunInstance(f, seconds, keep, param) && allValid;
  return allValid ? 0 : 1;
}
