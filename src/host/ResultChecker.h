// An independent check of a result file against its job, on Clipper alone (it shares no code with
// the nesting engine):
// - every plate record names a job plate and has an amount >= 1, every placement a job part;
// - no two parts of a plate come closer than the job's PartGapDist − 0.005 (parts in the holes of
//   others count by their true material);
// - every part lies inside its plate's usable area (outline less the margins, less the plate's
//   holes) within 0.01;
// - placed copies × plate amount never exceed a part's amount, and the plate records' amounts
//   never exceed a plate's amount.
// Answers one line per fault found (empty: the result passes); a result of the wrong form answers
// one line "the result is malformed: ...".
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"

namespace quorvan {

// Distances the check allows below the spacing and beyond the usable area. The engine keeps parts
// apart by the spacing less its fit gap on both sides (0.003); the gap slack leaves a little over that.
inline constexpr double CheckGapSlack = 0.005;
inline constexpr double CheckInsideSlack = 0.01;

std::vector<std::string> CheckResult(const TJob& job, const nlohmann::json& result);

// The usable area of a plate: outline less margins and holes (polygon form, may be several).
TVHPolygonList UsableArea(const THostSpace& plate);

}  // namespace quorvan
