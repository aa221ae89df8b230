// The multi-circle nest thread: the block nester's greedy multi-circle nest in the background, the
// circle-like parts of the job packed plate by plate over its rectangular plates, one thread per
// main strategy of the circle packer.
//
// Contract of the unit:
// - The constructor runs on the caller's thread: one space per rectangular plate without fixed
//   parts (plates of equal size give one space each), count the plate's ratio; then, when a
//   hole-filling thread is registered, it waits for that thread to finish, at most 5000 ms on the
//   replaceable clock (its hole-filled groups consume circle parts); then the circle parts with
//   copies left (GetCircleParts with the process-wide cluster dictionary). Shapes and plates are
//   borrowed; the thread owns its lists and FPackingResult with its blocks.
// - Execute raises its own priority above normal and runs the greedy nest with the job's time
//   limit (minutes, −1 for none); the nest appends its blocks to FPackingResult. Stopping goes
//   through the circle packer's class stop flag. An exception of the nest ends the thread: it is
//   kept as the thread's FatalException, and the blocks appended before it stay.
// - FPackingResult is read by the owner only after the thread finished. The greedy nest can be
//   replaced (tests; set before any thread runs).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "blocknest/CircleNester.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestPlates;

// The greedy multi-plate circle nest as the threads call it (arguments of
// TMultiCircleNester::MultiCircleMultiPlateNestGreedy).
using TCircleGreedyRunner = std::function<void(
    const TNestSpaceList& Spaces, const TNestPartShapes& Shapes, const TCircleCenters& Centers,
    const std::vector<double>& Radii, std::vector<std::int32_t>& Counts, double Gap, std::int32_t MainStrategy,
    TNestPartBlockList& Blocks, std::int32_t NestTimeLimit)>;

class TMultiCircleNesterThread : public TThread {
 public:
  TMultiCircleNesterThread(bool CreateSuspended, const TNestPlates& Plates, const TNestPartShapes& Shapes,
                           bool UseTotal, double Gap, std::int32_t MainStrategy, std::int32_t TimeLimit);
  ~TMultiCircleNesterThread() override;

  // Replaces the greedy nest (an empty function restores the block nester's).
  static void SetGreedyRunner(TCircleGreedyRunner Runner);

  // --- Fields (declaration order of the thread record) ---
  TNestPartShapes FShapes;  // the circle-like shapes (not owned)
  double FGap = 0.0;
  std::int32_t FMainStrategy = 0;
  std::int32_t FNestTimeLimit = -1;
  TNestSpaceList FSpaceList;
  TCircleCenters FCircleCenters;
  std::vector<double> FCircleRadiusList;
  std::vector<std::int32_t> FCircleNumList;
  TNestPartBlockList FPackingResult{true};

 protected:
  void Execute() override;
};

}  // namespace quorvan
