// The constructive packer as the command-line host runs it (quorvan-nest --packer): the job's parts
// packed on one sheet of its first plate by TMinMabbPackingStrategy (special/PackerStrategy.h), handed over as a
// result of the same form as a nesting run's, so that it is written, pictured and checked alike.
//
// Contract of the unit:
// - The plate is the job's first plate of an amount above 0. The packer packs on a rectangle: the
//   plate's usable box (the outline's bounding box less the margins, PlateGap as the result
//   checker reads it); the layout is then moved so that its bounding box starts at the usable
//   box's lower-left corner. The packer sees neither the plate's holes nor a non-rectangular
//   outline, so the layout is held to CheckResult (host/ResultChecker.h) and refused when it has a
//   fault.
// - The parts: every job part of an amount above 0, with its polygon outline and its amount; the
//   job's parameter record rules the turns (AngleStep, a part's Locked) and the spacing
//   (PartGapDist, 0 with CoedgeAll and no CheckSafeGap). No copy is mirrored.
// - The result: one plate record (amount 1) on the plate's host space with the placed copies in the
//   packer's order, unless nothing was placed (then none); a clean status; the summary's
//   Completed, NestedTotalArea, UsageRate and LastPlateRate (placed area over the usable area, in
//   per cent), LastPlateArea (the usable area), PlateKinds, PlateCount and PartCount,
//   LastPartCount, LastNestedWidth and LastPlateNestedBoxHeight (the layout's box). The caller owns
//   the result.
// - Errors (nothing returned): EJobError "--packer: the job has presets, ..." before anything is
//   built (input the packer cannot take: it cannot place around presets); ENestError "--packer:
//   ..." for no plate of an amount above 0, a plate without usable box, and a layout the check
//   refuses (its first faults); the packer's own errors pass on.
// - Runs on the caller's thread, inside the job model's scope (jobmodel/JobModelInit.h), and ends
//   when the packer does: it has no time limit and no stop.
#pragma once

#include <memory>

#include "host/HostJob.h"
#include "jobmodel/results/NestResult.h"

namespace quorvan {

std::unique_ptr<TNestResult> PackFirstPlate(const TJob& job);

}  // namespace quorvan
