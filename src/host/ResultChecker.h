// An independent check of a result file against its job, on Clipper alone (it shares no code with
// the nesting engine). Every rule holds by distance: the outlines are tested as they are, so that a
// needle, a spike's tip or a sliver along a shared cut counts as much as a wide feature; an area
// enters only where rounding needs it (an intersection of integer outlines is empty or not).
// - every plate record names a job plate and has an amount >= 1, every placement a job part;
// - no two parts of a plate come closer than the job's PartGapDist − 0.005 (the least distance
//   between their material: parts in the holes of others count by their true material); with a
//   least distance of 0 or less (PartGapDist 0.005 or less) the parts may overlap, one reaching
//   into the other by no more than 0.005 − PartGapDist;
// - every part's material (its outer ring less its holes) lies inside its plate's usable area
//   (outline less the margins, less the plate's holes) grown by 0.01 with square corners: nowhere
//   farther than 0.01 beyond an edge (TInsideRule); a part's hole may hold a plate hole;
// - placed copies × plate amount never exceed a part's amount, and the plate records' amounts
//   never exceed the amount of their stock: job plates of one outline and one parameter record
//   without the continue flag are one stock of interchangeable sheets (a layout repeated on
//   several of them names the first), a continued plate is a stock of its own.
// With common cutting in the job (CanCoedge or CoedgeAll) the spacing rule is the common-cut one
// instead:
// - no overlap: no part reaches into another by more than 2 × 0.005;
// - with CheckSafeGap, parts that do not touch (0.01 or more apart) stay at least
//   Min(0.25, PartGapDist / 2) − 0.01 apart; without it the first rule alone;
// - a shared cut is where two boundaries run within 0.01 of each other (edges parallel within
//   0.001) for more than 0.05 in all; with CoedgeAll off and PartGapDist above 0.02, parts linked
//   by shared cuts form groups of at most MaxCommonCount parts.
// How far one part reaches into another is the depth of the overlap: the largest distance from a
// point of the one inside the other to the other's boundary (tested as: the one meets the other
// shrunk by the allowed depth, with round corners). Pairs are compared only where their boxes,
// widened by the rule's reach, meet (an R-tree per plate record), so that layouts of thousands of
// copies check in a fraction of a second.
// SharedCutFigures reports per plate record the shared cuts (pairs of parts, their length) and
// the largest group of parts linked by them. TPairRule is the rule between two parts of a plate
// (either kind) and TInsideRule that of a part and its plate, for other layouts the program takes
// that must pass this check (the job's presets).
// HoldToRules holds a layout the program is about to write to the rules that bind single copies:
// a copy that breaks one is left out of the layout and listed as unplaced (see there).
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

// The rule the check holds each placed part to on its plate: its material inside the usable area
// grown by CheckInsideSlack with square corners (ClipperLib::jtMiter), whatever the part's shape: a
// spike's tip beyond it breaks the rule, a part's hole around a plate hole does not. Made once per
// plate.
class TInsideRule {
 public:
  explicit TInsideRule(const THostSpace& plate);
  // Whether the placed outline's material reaches farther than CheckInsideSlack beyond the usable
  // area anywhere.
  bool Breaks(const TVHPolygon& placed) const;

 private:
  ClipperLib::Paths FUsable;  // the usable area grown by CheckInsideSlack
  TRect2D FBox;               // its box
  bool FConvex = false;       // one convex ring: a part whose corners lie in it lies in it
};

// The spacing rule the check holds each two parts of one plate record to: without common cutting
// no closer than PartGapDist − CheckGapSlack (at 0 or less: no deeper overlap than its negative);
// with it no overlap deeper than 2 × CommonCutShrink and, with CheckSafeGap, parts that do not
// touch at least the safe gap apart. Distances between the parts' material (see above).
class TPairRule {
 public:
  // pfOverlap: one part reaches into the other deeper than the rule allows (without common
  // cutting also the slack, at most); pfCloser: nearer than the least distance; pfCloserUntouched:
  // common cutting, not touching and nearer than the safe gap.
  enum TFault { pfNone, pfOverlap, pfCloser, pfCloserUntouched };
  // A boundary edge in model units.
  struct TEdge {
    TPoint2D A, B;
    double XMin, XMax, YMin, YMax;
  };
  // A placed outline made ready for the rule (in plate coordinates).
  struct TShape {
    ClipperLib::Paths Outline;  // its material: outer ring counter-clockwise, holes clockwise
    ClipperLib::Paths Core;     // the outline shrunk by the overlap allowed: another part meeting it reaches too deep
    std::vector<TEdge> Edges;   // of Outline, by xmin
    double WidestEdge = 0.0;    // the largest x extent of an edge
    TRect2D Tight, CoreBox;     // the boxes of Outline and Core
    TRect2D Box;  // Tight widened by half the rule's reach: boxes that do not meet hold the rule
  };

  explicit TPairRule(const TNsParam& param);
  TShape Prepare(const TVHPolygon& placed) const;
  // The rule between two prepared parts; touching, when given, tells whether they touch (common
  // cutting only; false otherwise).
  TFault Fault(const TShape& a, const TShape& b, bool* touching = nullptr) const;
  // The distance the fault text names: the least distance (pfCloser) or the safe gap
  // (pfCloserUntouched).
  double Gap() const { return FCommon ? FSafe : FGap; }
  // The depth of overlap the rule allows.
  double Depth() const { return FDepth; }
  bool CommonCut() const { return FCommon; }

 private:
  bool FCommon;
  double FGap;        // least distance without common cutting
  double FSafe;       // safe gap with common cutting
  bool FCheckSafe;    // the safe gap is checked
  double FDepth;      // the overlap depth allowed
  double FReach;      // how far beyond a part's outline the rule looks
};

// The least distance between the material of two prepared shapes (0 where they meet), answered
// exactly below cap and as cap (or more) from there.
double MaterialDistance(const TPairRule::TShape& a, const TPairRule::TShape& b, double cap);

// Holds a result file's layout (ResultToJson of host/ResultFile.h) to the rules that bind single
// copies before it is written: each plate record's copies are taken in order, and a copy is kept
// when its material lies inside the usable area (TInsideRule), it holds the spacing rule
// (TPairRule) with every copy kept before it on its record, it joins no common-cut group of more
// than MaxCommonCount parts (where that rule holds) and its part's amount is not exceeded. The
// others are left out: each record's "usage" drops by their area, a record left empty goes, and
// "unplaced" lists them with the part's other copies left (in job order); the "summary" stays.
// Answers one line per copy left out, naming it, its plate and the rule it breaks, e.g.
// "plates[0].parts[3] (id "G") on plates[0]: overlaps plates[0].parts[1] (id "G") deeper than
// 0.005; left unplaced". A result that is not well formed is left as it is (CheckResult names it).
std::vector<std::string> HoldToRules(const TJob& job, nlohmann::json& result);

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
