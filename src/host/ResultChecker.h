// An independent check of a result file against its job, on Clipper alone (it shares no code with
// the nesting engine):
// - every plate record names a job plate and has an amount >= 1, every placement a job part;
// - no two parts of a plate come closer than the job's PartGapDist − 0.005 (parts in the holes of
//   others count by their true material);
// - every part lies inside its plate's usable area (outline less the margins, less the plate's
//   holes) within 0.01 (TInsideRule);
// - placed copies × plate amount never exceed a part's amount, and the plate records' amounts
//   never exceed the amount of their stock: job plates of one outline and one parameter record
//   without the continue flag are one stock of interchangeable sheets (a layout repeated on
//   several of them names the first), a continued plate is a stock of its own.
// With common cutting in the job (CanCoedge or CoedgeAll) the spacing rule is the common-cut one
// instead:
// - no overlap: the outlines shrunk by 0.005 are pairwise disjoint;
// - with CheckSafeGap, parts that do not touch (farther than 0.01 apart) stay at least
//   Min(0.25, PartGapDist / 2) − 0.01 apart; without it the first rule alone;
// - a shared cut is where two boundaries run within 0.01 of each other (edges parallel within
//   0.001) for more than 0.05 in all; with CoedgeAll off and PartGapDist above 0.02, parts linked
//   by shared cuts form groups of at most MaxCommonCount parts.
// SharedCutFigures reports per plate record the shared cuts (pairs of parts, their length) and
// the largest group of parts linked by them. TPairRule is the rule between two parts of a plate
// (either kind) and TInsideRule that of a part and its plate, for other layouts the program takes
// that must pass this check (the job's presets).
// CheckRotationRules holds a layout the program takes from elsewhere (a remote layout) to the parts'
// rotation rules (see RotationRuleOf); it is no part of CheckResult, which also sees the presets,
// the user's own placements at any angle.
// Answers one line per fault found (empty: the result passes); a result of the wrong form answers
// one line "the result is malformed: ...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <polyclipping/clipper.hpp>

#include "host/HostJob.h"

namespace quorvan {

// Distances the check allows below the spacing and beyond the usable area. The engine keeps parts
// apart by the spacing less its fit gap on both sides (0.003); the gap slack leaves a little over that.
inline constexpr double CheckGapSlack = 0.005;
inline constexpr double CheckInsideSlack = 0.01;

// Common-cut rule distances.
inline constexpr double CommonCutShrink = 0.005;
inline constexpr double CommonCutTouch = 0.01;
inline constexpr double CommonCutMinLength = 0.05;

std::vector<std::string> CheckResult(const TJob& job, const nlohmann::json& result);

// Common cutting in the job: CanCoedge or CoedgeAll.
bool CommonCutting(const TNsParam& param);

struct TSharedCutFigures {
  std::int32_t Cuts = 0;          // pairs of parts sharing a cut
  double Length = 0.0;            // their shared length, model units
  std::int32_t LargestGroup = 0;  // parts in the largest group linked by shared cuts (a part alone: 1)
};
// One record per plate record of the result, in its order (parts naming no job part left out).
std::vector<TSharedCutFigures> SharedCutFigures(const TJob& job, const nlohmann::json& result);

// The usable area of a plate: outline less margins and holes (polygon form, may be several).
TVHPolygonList UsableArea(const THostSpace& plate);

// The rule the check holds each placed part to on its plate: inside the usable area within
// CheckInsideSlack on every side, whatever the part's shape (its outer ring less the usable area
// grown by the slack leaves no area above rounding). Made once per plate.
class TInsideRule {
 public:
  explicit TInsideRule(const THostSpace& plate);
  // Square model units of the placed outline's outer ring beyond the grown usable area, 0 when
  // the part holds the rule.
  double Outside(const TVHPolygon& placed) const;

 private:
  ClipperLib::Paths FUsable;  // the usable area grown by CheckInsideSlack
};

// The spacing rule the check holds each two parts of one plate record to: without common cutting
// no closer than PartGapDist − CheckGapSlack; with it no overlap (outlines shrunk by
// CommonCutShrink) and, with CheckSafeGap, parts that do not touch at least the safe gap apart.
class TPairRule {
 public:
  enum TFault { pfNone, pfOverlap, pfCloser, pfCloserUntouched };
  // A placed outline made ready for the rule (in plate coordinates).
  struct TShape {
    ClipperLib::Paths Outline, Grown, Shrunk, Touch, Safe;
    TRect2D Box;  // beyond it no other part can break the rule with this one (boxes that do not meet)
  };

  explicit TPairRule(const TNsParam& param);
  TShape Prepare(const TVHPolygon& placed) const;
  // The rule between two prepared parts; touching, when given, tells whether they touch (common
  // cutting only; false otherwise).
  TFault Fault(const TShape& a, const TShape& b, bool* touching = nullptr) const;
  // The distance the fault text names: the least distance (pfCloser) or the safe gap
  // (pfCloserUntouched).
  double Gap() const { return FCommon ? FSafe : FGap; }
  bool CommonCut() const { return FCommon; }

 private:
  bool FCommon;
  double FGap;        // least distance without common cutting
  double FSafe;       // safe gap with common cutting
  bool FCheckSafe;    // the safe gap is checked
  double FReach;      // how far beyond a part's outline the common-cut rules look
};

// The rotations a part allows in a layout: free (any angle) where the job's AngleStep is below 90
// and the part has no NotFreeRotate; else a multiple of Step degrees plus Offset. A NotFreeRotate
// part turns by half turns (Step 180) from the view's own turn (Offset 90 with IsViewCw90, else
// 0); any other by multiples of the greatest common divisor of RotStep and 90 (the engine's angle
// steps of RotStep, its quarter turns of groups and of the view). Mirrored copies only where both
// the job's and the part's MirrorNest are set.
struct TRotationRule {
  bool Free = false;
  double Step = 90.0;
  double Offset = 0.0;
  bool Mirror = false;
  // Whether the rule allows the rotation (degrees), within RotationTolerance.
  bool Allows(double degrees) const;
  // "multiples of 90 degrees", "0 or 180 degrees", "any angle".
  std::string Text() const;
};
inline constexpr double RotationTolerance = 0.001;  // degrees
TRotationRule RotationRuleOf(const TJob& job, const THostPart& part);

// One line per placed part of the result that breaks its rotation rule: its rotation or its
// mirroring ("plates[0].parts[1] (id "T"): rotation 45, the part turns by multiples of 90 degrees").
std::vector<std::string> CheckRotationRules(const TJob& job, const nlohmann::json& result);

}  // namespace quorvan
