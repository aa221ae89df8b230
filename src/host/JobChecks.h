// The checks of a job file that go beyond the kind of each value: value ranges, outline rules and
// preset placements. The job reader (host/HostJob.cpp) runs them before anything is nested; each
// fault found is answered as a TJobFault (the field below the part, plate or preset, and what is
// wrong), which the reader turns into its EJobError naming the place.
//
// Contract of the unit:
// - Ranges (the engine's own limits, with room for the sums the engine forms of them):
//   coordinates of outlines and plate sides within ±MaxJobCoord (half the NFP calculator's
//   MaxModelCoord, so that the sum of a plate and a part coordinate stays in its range); part
//   spacings (the param record's PartGapDist, a part's GapDist) in [0, MaxJobSpacing] (the
//   engine's largest part offset); plate margins and the other lengths of the param record in
//   [0, MaxJobCoord]; RotStep above 0; preset rotations within ±MaxPresetRotation degrees.
// - Outlines (JSON and DXF alike, in their polygon form): at most MaxOutlinePoints points in all
//   (a ring's closing repetition of its first point not counted); every ring has an area and
//   neither crosses nor touches itself (a zero-width spike touches); the holes lie inside the
//   outer ring and apart from each other (touching is allowed); some material is left. Rings are
//   tested on integer coordinates (model x 100000): each for itself by a sweep (RingContact, in
//   n log n), the holes against the outer ring and each other by areas through Clipper.
// - Presets: the placed outline's material lies inside the plate's usable area (its outline less
//   margins and holes) within the checker's inside slack on every side, as the result checker
//   holds every placed part (TInsideRule of host/ResultChecker.h); presets on one plate do not
//   overlap and keep the spacing the result checker holds every layout to (TPairRule of
//   host/ResultChecker.h, by distance: PartGapDist, or with common cutting no overlap and the safe
//   gap between parts that do not touch; "overlaps" where one reaches into the other deeper than
//   the rule allows, "closer" where they come nearer than the spacing otherwise); the
//   presets of a part, each counted with its plate's offered repeat count, do not exceed the
//   part's amount. Only presets whose boxes (widened by the spacing) meet are compared (an R-tree
//   per plate). A preset's angle and mirroring are the user's own: no rotation rule holds them.
// - PartFitsAPlate: whether the part lies inside the usable area (within the engine's own slack,
//   0.00005 on each side: a part the engine cannot place for its size does not fit) of some
//   offered plate at one of the turns tried: every turn its rotation rule allows
//   (RotationRuleOf of host/ResultChecker.h), or where it turns freely every whole degree and the
//   quarter turns that lay its smallest box along the axes. An inner-fit region of the NFP
//   calculator, asked only where the turned part's box fits the usable area's box. No answer
//   (nullopt) once until has passed before a turn is tried.
// - The JSON depth a job may have is MaxJobDepth; the reader bounds it while parsing.
// Pure functions; safe on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "engine/NestEngine.h"
#include "platform/dxf/DxfReader.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

struct TJob;
class THostPart;

inline constexpr double MaxJobCoord = MaxModelCoord / 2.0;
inline constexpr double MaxJobSpacing = TNestEngine::MaxPartOffset;
inline constexpr double MaxPresetRotation = 3600.0;
inline constexpr std::size_t MaxOutlinePoints = DxfMaxOutlinePoints;
inline constexpr int MaxJobDepth = 64;

struct TJobFault {
  std::string Field;  // below the place, e.g. "outline.holes[1]"; empty for the place itself
  std::string What;
};

// A length of the job in [lo, hi]: the fault text, or none.
std::optional<std::string> RangeFault(double value, double lo, double hi);
// The outline rules above; prefix names the outline's field (e.g. "outline").
std::optional<TJobFault> OutlineFault(const TVHPolygon& outline, const std::string& prefix);
// The preset rules above on a job whose parts and plates are read; the fault names the preset
// ("preset[3]") in Field.
std::optional<TJobFault> PresetFault(const TJob& job);
// See the contract; ENestError from the NFP calculator passes through.
std::optional<bool> PartFitsAPlate(
    const TJob& job, const THostPart& part,
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

}  // namespace quorvan
