// The result file of the command-line host and its SVG pictures.
//
// Result file (JSON):
//   {"summary": <the result's summary text>, "status": {"IsNoResult": bool, "flags": ["rsCustomStop",
//   ...]}, "plates": [{"plate": <index into the job's "plates">, "amount": <copies of this layout>,
//   "usage": <0..1>, "parts": [{"part": <job part id>, "x": tx, "y": ty, "rotation": <degrees>,
//   "mirrored": bool}]}], "unplaced": [{"part": id, "amount": n}]}
// A placed copy's outline in plate coordinates is the job outline mirrored about the x axis
// (y -> -y) when "mirrored", turned counter-clockwise by "rotation" degrees about the outline's own
// origin, then moved by (x, y). Rotations are given in [0, 360). "usage" is the placed material
// area over the plate's material area. "unplaced" lists the parts with copies left, in job order.
//
// A plate record whose space or a placement whose part is not one of the job's host objects raises
// ENestError "Result plate <k>: space of no job plate" (or "placement <i>: part of no job part").
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "jobmodel/results/NestResult.h"

namespace quorvan {

// The figures of a layout as the host reports them on stderr: copies placed (of Total, the job's
// copies in all), sheets used (the plate records' amounts added up: a record cut N times uses N
// sheets) and the usage of those sheets (placed material area over the sheets' material area, 0
// without sheets). LayoutFigures reads them from a result file's JSON (ResultToJson) of the job;
// FiguresText says them as "48 of 52 copies placed, 1 sheet, usage 71.2%".
struct TLayoutFigures {
  std::int64_t Placed = 0;
  std::int64_t Total = 0;
  std::int64_t Sheets = 0;
  double Usage = 0.0;  // 0..1
};
TLayoutFigures LayoutFigures(const nlohmann::json& result, const TJob& job);
std::string FiguresText(const TLayoutFigures& figures);

// The flag names of a status set, in ordinal order ("rsUnknownStrategy" .. "rsNestError").
nlohmann::json StatusFlagNames(const TResultStatusSet& status);
nlohmann::json ResultToJson(const TNestResult& result, const TJob& job);

// A placed copy's outline in plate coordinates (see above).
TVHPolygon PlacedOutline(const TVHPolygon& outline, double x, double y, double rotationDeg, bool mirrored);

// Writes one SVG picture per plate record of the result file into dir (created when missing):
// "plate-<k>.svg" for record k, showing the plate outline, the margins, the parts filled with
// their holes open; the strokes and the picture's size in pixels follow the smallest placed part,
// so that every outline and the gaps between parts show. Each file is whole or as it was (platform/rtl/Files.h, ReplaceFile). Answers the
// number of files written; ENestError when dir is no folder or a file cannot be written.
int WriteResultSvgs(const nlohmann::json& result, const TJob& job, const std::string& dir);

}  // namespace quorvan
