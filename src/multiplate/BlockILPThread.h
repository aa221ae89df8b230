// The block integer-program thread: once every counted rectangle thread has left its method, it
// chooses blocks over all plates from the published and the full eliminated blocks and files a
// result of three or more blocks in FILPBlocks.
//
// Contract of the unit:
// - Class state (the thread and FILPBlocks) is held under one mutex. Initialize makes an empty
//   FILPBlocks; Create(plates) makes the job's one thread (suspended) or answers the existing one
//   unchanged; the caller starts it. Finalize joins the thread before it frees it and then frees
//   FILPBlocks with its blocks; a second call does nothing.
// - The body: highest priority; up to 2002 sleeps of 100 ms on the replaceable clock, leaving on
//   the block nester's stop flag or FKillFirst (before a sleep), on CanStartILP or past 2000
//   polls (after it); only with CanStartILP and no FKillFirst it goes on. It collects (room for
//   512) every block of RectNestBlockSet, then the full blocks of EliminatedBlockSet, each under
//   that set's own lock, and solves with 6 blocks or more and no stop. A result of 3 blocks or
//   more with no stop is sorted by waste and filed; blocks the dictionary does not take are
//   freed with the result. The collected list never owns its blocks.
// - The UdfGroupFirst amount dictionary goes to the solve only when a shared rectangle stands for
//   a user-defined group.
// - FKillFirst and FILPRunning are atomics. An exception in collection or solve is kept as the
//   thread's FatalException; FILPRunning ends false and nothing is filed.
// - The solve goes through a replaceable runner (tests; set before the thread runs).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestPlates;

// The block integer program (TBlocksILP::MultiRectMultiPlateILP by default).
using TILPSolveRunner = std::function<std::unique_ptr<TNestPartBlockList>(
    const TNestPartBlockList& Blocks, const TNestPlates& Plates, const TNsParam& Param, std::int32_t MinBlockNum,
    const TShapeCountDict* UdfAmounts)>;

class TBlockILPThread : public TThread {
 public:
  ~TBlockILPThread() override;

  // The job's thread, created suspended with Plates (borrowed) when none exists; an existing one
  // is answered unchanged. The class owns it.
  static TBlockILPThread* Create(TNestPlates* Plates);
  // Sets FKillFirst of the job's thread and waits for it unless it finished; nothing without one.
  static void WaitForILP();
  // No thread; a new, empty FILPBlocks.
  static void Initialize();
  // Joins and frees the thread, frees FILPBlocks with its blocks; a second call does nothing.
  static void Finalize();
  // The job's thread, null when none.
  static TBlockILPThread* ILPThread();
  // The blocks chosen by the integer program (owned by the class), null outside a job.
  static TSizeKeyBlockDict* ILPBlocks();
  // Replaces the solve (an empty function restores the block integer program).
  static void SetSolveRunner(TILPSolveRunner Runner);

  bool ILPRunning() const { return FILPRunning.load(); }

  TNestPlates* FPlates = nullptr;  // borrowed
  std::atomic<bool> FILPRunning{false};
  std::atomic<bool> FKillFirst{false};

 protected:
  void Execute() override;

 private:
  explicit TBlockILPThread(TNestPlates* Plates);
  void Solve();

  static std::mutex FClassLock;  // guards the two below
  static std::shared_ptr<TBlockILPThread> FILPThread;
  static std::unique_ptr<TSizeKeyBlockDict> FILPBlocks;
};

}  // namespace quorvan
