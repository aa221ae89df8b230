// hole_filling: what part-in-part nesting brings on examples/flanges-washers.json (flanges with a
// large bore and small bolt holes, washers and discs that fit the bores).
//
//   bench_hole_filling [--seconds S] [--job FILE] [--calls N]
//
// Prints first the milliseconds per NestFillHole call (one flange filled with the washers and
// discs, N calls, default 20), then one JSON line per run of the job through the command-line
// host's automatic road: as it stands, and with "NoInnerNest" set on the hosts (the parts with a
// hole whose box takes another part's box: the flanges); then both again with "ScrapFirst" and
// "OptimizeCount" 4, where no hole-filling thread runs and only the scatter placement puts parts
// into holes. A line: {"run", "placed", "total", "in_holes" (copies
// inside a hole of another copy), "sheets", "usage" (placed area over the full sheets' area plus
// the last sheet's height × used length), "seconds", "valid" (the independent checker's verdict),
// "faults"}; a run that fails prints "error". Exit code 1 when a layout is invalid or a run failed.
//
// Further runs: call Run with a label and a change of the job's JSON.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobRun.h"
#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "special/ArbitraryNFPNester.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;

using TJobChange = std::function<void(json&)>;

struct TBench {
  json Base;
  std::filesystem::path Dir;
  double Seconds = 20.0;
};

// The job with Change applied, nested and checked; one JSON line. False when invalid or failed.
bool Run(const TBench& B, const std::string& Label, const TJobChange& Change) {
  json line;
  line["run"] = Label;
  bool valid = false;
  try {
    json jobFile = B.Base;
    if (Change) Change(jobFile);
    const TJobModelScope jobModel;
    const TJob job = ReadJob(jobFile.dump(), B.Dir.string());
    const TJobRunFigures f = RunJobAndCheck(job, B.Seconds);
    line["in_holes"] = f.InHoles;
    valid = PutFigures(line, f);
  } catch (const std::exception& e) {
    line["error"] = e.what();
  }
  std::cout << line.dump() << std::endl;
  return valid;
}

struct TBox {
  double W = 0.0, H = 0.0;
};

TBox RingBox(const json& Ring) {
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (const json& p : Ring) {
    xmin = std::min(xmin, p[0].get<double>());
    xmax = std::max(xmax, p[0].get<double>());
    ymin = std::min(ymin, p[1].get<double>());
    ymax = std::max(ymax, p[1].get<double>());
  }
  return {xmax - xmin, ymax - ymin};
}

// The hosts of the job: parts with a hole whose box takes another part's box.
std::vector<bool> Hosts(const json& Job) {
  const json& parts = Job.at("parts");
  std::vector<bool> hosts(parts.size(), false);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].contains("outline") || !parts[i]["outline"].contains("holes")) continue;
    for (const json& ring : parts[i]["outline"]["holes"])
      for (std::size_t j = 0; j < parts.size() && !hosts[i]; ++j) {
        if (j == i || !parts[j].contains("outline")) continue;
        const TBox hole = RingBox(ring), other = RingBox(parts[j]["outline"]["outer"]);
        hosts[i] = other.W <= hole.W && other.H <= hole.H;
      }
  }
  return hosts;
}

// The outline of a job part without its bolt holes.
TVHPolygon WithoutSmallHoles(const TVHPolygon& Outline) {
  TVHPolygon shape(Outline.Outer());
  for (std::size_t i = 1; i < Outline.Count(); ++i)
    if (Outline[i].BoundBox().AreaAbs() >= 25.0) shape.Add(Outline[i]);
  return shape;
}

// Milliseconds per NestFillHole: the first host filled with every part that is no host.
void TimeFillHole(const TBench& B, int Calls) {
  const TJobModelScope jobModel;
  const TJob job = ReadJob(B.Base.dump(), B.Dir.string());
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, job.Param);
  std::unique_ptr<TNestPart> host;
  std::vector<std::unique_ptr<TNestPart>> small;
  const std::vector<bool> hosts = Hosts(B.Base);
  const double gap = job.Param.PartGapDist;
  for (std::size_t i = 0; i < job.Parts.size(); ++i) {
    const THostPart& part = *job.Parts[i];
    if (!hosts[i])
      small.push_back(TNestPart::CreateTemp(&doc, part.FOutline, part.FAmount, gap));
    else if (!host)
      host = TNestPart::CreateTemp(&doc, WithoutSmallHoles(part.FOutline), part.FAmount, gap);
  }
  if (!host || small.empty()) {
    std::printf("NestFillHole: no host with a hole or no small part in the job\n");
    return;
  }
  TGroupClusterDict clusters;
  double ms = 0.0;
  int placed = 0;
  for (int c = 0; c < Calls; ++c) {
    TNestPartSuiteList suites;
    for (const auto& s : small) suites.emplace_back(s.get(), s->GetTotal());
    TArbitraryNFPNester nester(job.Param, 1);
    const auto t0 = std::chrono::steady_clock::now();
    const std::unique_ptr<THoleFilledBlock> block = nester.NestFillHole(host.get(), &suites, &clusters, true);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    placed = block ? block->NestedParts().Count() - 1 : 0;
  }
  std::printf("NestFillHole: %.2f ms per call over %d calls, %d parts in the host's holes\n", ms / Calls, Calls,
              placed);
}

}  // namespace

int main(int argc, char** argv) {
  TBench bench;
  bench.Seconds = 20.0;
  std::filesystem::path file = std::filesystem::path(QV_SOURCE_DIR) / "examples" / "flanges-washers.json";
  int calls = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    char* end = nullptr;
    if (a == "--seconds" && i + 1 < argc) {
      bench.Seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(bench.Seconds) || bench.Seconds <= 0.0) {
        std::cerr << "--seconds: expected a number above 0\n";
        return 2;
      }
    } else if (a == "--calls" && i + 1 < argc) {
      calls = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0' || calls < 1) {
        std::cerr << "--calls: expected an integer above 0\n";
        return 2;
      }
    } else if (a == "--job" && i + 1 < argc) {
      file = argv[++i];
    } else {
      std::cerr << "usage: bench_hole_filling [--seconds S] [--job FILE] [--calls N]\n";
      return 2;
    }
  }
  std::ifstream in(file);
  if (!in) {
    std::cerr << "cannot read " << file.string() << "\n";
    return 2;
  }
  try {
    bench.Base = json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << file.string() << ": " << e.what() << "\n";
    return 2;
  }
  bench.Dir = file.parent_path();
  try {
    TimeFillHole(bench, calls);
  } catch (const std::exception& e) {
    std::printf("NestFillHole: error %s\n", e.what());
  }
  bool valid = Run(bench, "hole filling", nullptr);
  const auto noInnerNest = [](json& job) {
    const std::vector<bool> hosts = Hosts(job);
    for (std::size_t i = 0; i < hosts.size(); ++i)
      if (hosts[i]) job["parts"][i]["NoInnerNest"] = true;
  };
  valid = Run(bench, "NoInnerNest on the flanges", noInnerNest) && valid;
  // Scrap first with 4 optimisation cycles: no hole-filling thread runs, so whatever lies in a
  // hole was placed there by the scatter placement itself.
  const auto scrapFirst = [](json& job) {
    job["param"]["ScrapFirst"] = true;
    job["param"]["OptimizeCount"] = 4;
  };
  valid = Run(bench, "scatter into holes (ScrapFirst, OptimizeCount 4)", scrapFirst) && valid;
  valid = Run(bench, "scatter, NoInnerNest on the flanges (ScrapFirst, OptimizeCount 4)", [&](json& job) {
            scrapFirst(job);
            noInnerNest(job);
          }) && valid;
  return valid ? 0 : 1;
}
