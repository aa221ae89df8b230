// The class-level state of the block nester that the strategy driver reaches: the terminate flag
// every block-nesting method polls, and the size of the job's shared nesting-rectangle list.
//
// The block budgets MaxBlockCount and SpeedBlockCount are process-wide atomics that the dispatcher
// sets at the start of a job (Initialize, then its own reductions).
//
// Contract of the unit (the block generators themselves come with the rectangular block nesting):
// - The terminate flag is process-wide and atomic; SetTerminate and IsTerminated may be called
//   from any thread. No lock guards it.
// - NestingRectCount answers the number of entries of the shared rectangle list, -1 while no
//   list exists. The list is filled by the first rectangle-nesting thread built from parts, which
//   comes with the multi-plate worker threads; until then there is no list.
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvan {

class TBlockNester {
 public:
  static void SetTerminate(bool Flag) { FTerminated.store(Flag); }
  static bool IsTerminated() { return FTerminated.load(); }
  static std::int32_t NestingRectCount() { return -1; }
  // Resets the class-level block-nesting state of a job: the block budgets (150 and 75).
  static void Initialize() {
    MaxBlockCount.store(150);
    SpeedBlockCount.store(75);
  }
  // Frees the class-level state of a job (nothing is held beyond the budgets yet).
  static void Finalize() {}

  // Block budgets of the job (process-wide).
  static std::atomic<std::int32_t> MaxBlockCount;
  static std::atomic<std::int32_t> SpeedBlockCount;

 private:
  static std::atomic<bool> FTerminated;
};

}  // namespace quorvan
