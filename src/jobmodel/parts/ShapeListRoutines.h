// Routines the nesting driver runs over the list of part shapes before nesting (simplification of
// nearly rectangular and nearly circular parts, merging of congruent parts into masters and
// slaves), and small shared routines of the nesters (host-part and placed-part counts, the area of
// huge parts, the common-edge questions of a parameter record).
//
// Contract of the unit:
// - Ownership. A shape list never owns its shapes (TNestPartShapes); the input parts of a job are
//   owned by a part store (TOwnedNestParts) that lives as long as the job. SimplifyNestParts
//   replaces parts in both: the new part takes the old one's place in the list and in the store,
//   and the old part is freed. Every input part of the list must be held by the store; otherwise
//   the routine raises ENestError "SimplifyNestParts: a part of the list is not in the part
//   store" before anything changes. Other lists that still refer to a replaced part must not be
//   used afterwards (the driver simplifies before it makes any).
// - Only input parts (TNestPart) are simplified or merged; other shapes of the list (groups,
//   blocks) are left alone and neither master nor slave. A mirror part in a list (its source owns
//   it) is not replaced, and a part that already has a master is not merged again.
// - The turn of a regular outline whose angle was never searched (361) counts as 0, in the
//   near-congruence angle as in the overlap that measures it.
// - The parameters are those of the first shape's document. A list whose first shape has no
//   document raises ENestError.
// - Congruence: TSymmetry::PolyEqual on the outer rings or TSymmetry::VHEqual on the whole first
//   polygons (holes included) answers the turn in degrees that maps the later shape S onto the
//   class master M (negative when they differ); S becomes M's slave with that angle and the
//   translation that lays S's box, turned by it, onto M's box (or the translation of the
//   near-congruence test of the regular outlines).
// - The excluded dictionary may be null; only its keys are read.
// - Not synchronised: the driver runs these once per pass on its own thread, before the shapes
//   are shared; the shapes' own locks guard their caches.
#pragma once

#include <cstdint>

#include "containers/GroupSet.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShapes.h"

namespace quorvan {

// Simplification of nearly circular and nearly rectangular parts and the rotation limit of
// compact mid-sized parts of large jobs (see the contract): the number of shapes replaced. Area is
// the reference area chosen by the caller. Nothing happens (0) for an empty list or an AngleStep
// above 90.
std::int32_t SimplifyNestParts(TNestPartShapes& Shapes, double Area, const TShapeCountDict* Excluded,
                               TOwnedNestParts& Store);

// Both merging passes: the unlocked shapes first (turns allowed as the AngleStep allows), then the
// locked shapes among themselves (no turn). Nothing happens for fewer than two shapes.
void MergeSameParts(TNestPartShapes& Shapes, const TShapeCountDict* Excluded);
// One pass: congruent shapes join the class of the first of them (the master) as its slaves.
// FirstPass skips locked shapes and accepts a turn (a multiple of 90 when AngleStep is 90); the
// other pass accepts no turn. A RefHullArea not above 1e-6 stands for the hull area of the
// smallest shape; holes up to it are ignored by the comparison.
void MergeSameParts(TNestPartShapes& Shapes, const TShapeCountDict* Excluded, bool FirstPass, double RefHullArea);

// The fewest complete copies of the placed set that the shapes' amounts still allow: the minimum
// over the counted shapes of amount div count; 2147483647 for no parts.
std::int32_t CalcRestAmount(const TNestedParts& Parts);
// Sum of max(0, amount) over the host parts whose Priority is not −1 (held to the 32-bit range).
// A nil host part raises ENestError here and in IsOnlyOnePriority.
std::int32_t NestPartCount(const TINestPartList& Parts);
// Sum of hull area × total over the shapes whose hull area exceeds 0.15 × PlateArea or whose
// length exceeds 0.45 × √PlateArea.
double HugePartsArea(const TNestPartShapes& Shapes, double PlateArea);
// True for fewer than two parts, else when every part's NestPriority equals the first one's.
bool IsOnlyOnePriority(const TINestPartList& Parts);
// GetCoedgeType is −1 or 2.
bool IsOkType(const TNsParam& Param);
// Parts of a common-edge group: 1 per input part, the expanded part count per part group.
std::int32_t GetCoedgePartAmount(const TGroup<TNestedPart*>& Group);
// PartGapDist below 2.001.
bool SmallGap(const TNsParam& Param);

}  // namespace quorvan
