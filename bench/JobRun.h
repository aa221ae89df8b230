// One run of a host job through the automatic road of the command-line host, with the figures the
// benchmarks print: plate copies used, parts placed of the total, the first plate record's usage,
// the overall usage (placed area over the full sheets' area plus the last sheet's height × used
// length; FullSheetUsage counts the last sheet whole), the parts lying inside a hole of another
// part, the seconds taken, the independent checker's faults (empty: the layout is valid) and the
// result file's JSON.
//
// Contract of the unit: the caller holds the job model (TJobModelScope) for the call; errors of the
// run pass to the caller.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobFiles.h"

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "platform/geometry/GeometryAlgo.h"

struct TJobRunFigures {
  int Plates = 0;
  int Placed = 0;
  int Total = 0;
  int InHoles = 0;
  double FirstUsage = 0.0;
  double Usage = 0.0;
  double FullSheetUsage = 0.0;
  double Seconds = 0.0;
  std::vector<std::string> Faults;
  nlohmann::json Result;
};

// Placed copies inside a hole of another copy on the same plate record (one plate copy counted).
inline int PartsInHoles(const std::vector<quorvan::TVHPolygon>& Placed) {
  int inside = 0;
  for (std::size_t q = 0; q < Placed.size(); ++q) {
    const quorvan::TRect2D qBox = Placed[q].Outer().BoundBox();
    bool found = false;
    for (std::size_t p = 0; p < Placed.size() && !found; ++p) {
      if (p == q) continue;
      for (std::size_t h = 1; h < Placed[p].Count() && !found; ++h) {
        const quorvan::TRect2D hBox = Placed[p][h].BoundBox();
        if (qBox.xmin < hBox.xmin || qBox.xmax > hBox.xmax || qBox.ymin < hBox.ymin || qBox.ymax > hBox.ymax)
          continue;
        found = quorvan::TPolygonBasicAlgo::PolyContains(Placed[p][h], Placed[q].Outer(), 0.01, 1e-6) == 1;
      }
    }
    if (found) ++inside;
  }
  return inside;
}

inline TJobRunFigures RunJobAndCheck(const quorvan::TJob& Job, double Seconds) {
  TJobRunFigures f;
  std::map<std::string, const quorvan::THostPart*> byId;
  for (const auto& p : Job.Parts) {
    f.Total += p->FAmount;
    byId[p->FId.dump()] = p.get();
  }
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<quorvan::TNestResult> result = quorvan::RunNest(Job, Seconds);
  f.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const nlohmann::json out = quorvan::ResultToJson(*result, Job);
  f.Faults = quorvan::CheckResult(Job, out);
  double placedArea = 0.0, sheetArea = 0.0, lastUsed = 0.0, lastFull = 0.0;
  for (const nlohmann::json& plate : out.at("plates")) {
    const int amount = plate.at("amount").get<int>();
    const quorvan::TRect2D box = Job.Plates.at(plate.at("plate").get<std::size_t>())->FOutline.BoundBox();
    std::vector<quorvan::TVHPolygon> placed;
    double area = 0.0, right = box.xmin;
    for (const nlohmann::json& p : plate.at("parts")) {
      const quorvan::THostPart* part = byId.at(p.at("part").dump());
      placed.push_back(quorvan::PlacedOutline(part->FOutline, p.at("x").get<double>(), p.at("y").get<double>(),
                                              p.at("rotation").get<double>(), p.at("mirrored").get<bool>()));
      area += std::fabs(part->FOutline.Area());
      right = std::max(right, placed.back().Outer().BoundBox().xmax);
    }
    f.Plates += amount;
    f.Placed += amount * static_cast<int>(placed.size());
    f.InHoles += amount * PartsInHoles(placed);
    placedArea += amount * area;
    sheetArea += amount * box.AreaAbs();
    lastFull = box.AreaAbs();
    lastUsed = (std::min(right, box.xmax) - box.xmin) * box.Height();
  }
  f.FullSheetUsage = sheetArea > 0.0 ? placedArea / sheetArea : 0.0;
  if (f.Plates > 0) sheetArea += lastUsed - lastFull;
  f.Usage = sheetArea > 0.0 ? placedArea / sheetArea : 0.0;
  f.FirstUsage = out.at("plates").empty() ? 0.0 : out.at("plates").front().at("usage").get<double>();
  f.Result = out;
  return f;
}

// The figures of a run as members of a benchmark's JSON line: "placed", "total", "sheets",
// "usage" (overall, 4 places), "seconds" (2 places), "valid" and, when invalid, "faults".
// Answers whether the layout is valid.
inline bool PutFigures(nlohmann::json& Line, const TJobRunFigures& F) {
  Line["placed"] = F.Placed;
  Line["total"] = F.Total;
  Line["sheets"] = F.Plates;
  Line["usage"] = std::round(F.Usage * 10000.0) / 10000.0;
  Line["seconds"] = std::round(F.Seconds * 100.0) / 100.0;
  Line["valid"] = F.Faults.empty();
  if (!F.Faults.empty()) Line["faults"] = F.Faults;
  return F.Faults.empty();
}
