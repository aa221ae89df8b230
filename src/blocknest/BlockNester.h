// The rectangular block nester's process-wide state: block-count limits, the seed pool of column
// generation with its five seeding slots, the blocks published for the integer program, the
// job's shared rectangle form, the minimum block count, the heuristic hint and the stop flag.
//
// One job at a time uses this state. The job driver calls Initialize when it takes a job (before
// any worker starts) and Finalize when the job ends (after every worker stopped); in between the
// rectangle worker threads, the integer-programming thread, the strategy driver and the block
// generators read and write it concurrently.
//
// Contract of the unit:
// - Plain shared values (the stop flag, the seeding slots, WaitTimeOver, the block counts, the
//   RSKF time budget, the RSKF run counter and the gap of the shared form) are atomics: they may
//   be read and written from any thread without a lock.
// - FHeuristicFlag0 is read and written only under FCriticalSection, FMinBlockNum only under
//   UpdateMinBlockNumSection; no operation here holds two of the sections at once.
// - InitialNestSolution, RectNestBlockSet and EliminatedBlockSet take their own lock for each
//   add and each walk. The two block sets ignore a block that they hold already. The seed pool
//   and EliminatedBlockSet own their entries; RectNestBlockSet only refers to its blocks.
// - The shared rectangle form (FNestingRects, FNestingSpaces, FNestingRectMap,
//   FNestingAttachTranses, FNestingGap) is filled once per job: PublishNestingForm fills it under
//   a mutex only while it is empty and then sets a release-ordered published flag. After that it
//   is read-only: readers check NestingFormPublished (acquire) and read without a lock.
// - Initialize replaces every container (freeing what a former job left) and resets the values;
//   it leaves FNestingGap as it was. The containers exist only between Initialize and Finalize;
//   outside that pair the accessors answer empty forms and the adds are ignored.
// - Timing (WaitForPrepared) reads the replaceable clock: its sleeps and stopwatches are those of
//   Clock(), so a fake clock runs the waits without real time passing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "containers/BCPSolution.h"
#include "containers/Dictionary.h"
#include "platform/geometry/Point2D.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectPattern.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestPartBlock;
class TNestPartShape;

// Rectangle id → the part shape it stands for.
using TNestingRectMap = TDictionary<std::int32_t, TNestPartShape*>;
// Part shape → the translation that places it inside its rectangle.
using TNestingAttachTranses = TDictionary<TNestPartShape*, TPoint2D>;
using TRectSolution = TBCPSolution<TRectPattern>;

// A list of owned seed solutions; each add and each walk holds the list's lock.
class TLockedSolutionList {
 public:
  void Add(std::unique_ptr<TRectSolution> Solution);
  std::int32_t Count();
  // Calls Visit for every entry in order, under the lock (Visit must not touch this list).
  void ForEach(const std::function<void(TRectSolution&)>& Visit);
  // Frees every entry (under the lock).
  void FreeAll();

 private:
  std::mutex FLock;
  std::vector<std::unique_ptr<TRectSolution>> FItems;
};

// A list of blocks without duplicates; each add and each walk holds the list's lock. The list
// only refers to its blocks: who frees them is the owner's business (see TBlockNester::Finalize).
class TLockedBlockSet {
 public:
  // Appends the block unless it is null or held already; answers whether it was appended.
  bool Add(TNestPartBlock* Block);
  bool Contains(const TNestPartBlock* Block);
  std::int32_t Count();
  // Calls Visit for every block in order, under the lock (Visit must not touch this list).
  void ForEach(const std::function<void(TNestPartBlock*)>& Visit);
  // Takes every block out and hands the list over (under the lock).
  std::vector<TNestPartBlock*> TakeAll();

 private:
  std::mutex FLock;
  std::vector<TNestPartBlock*> FItems;
};

class TBlockNester {
 public:
  static constexpr std::int32_t MaxInt = 2147483647;
  // Slot values of InitialSolutionStatus.
  static constexpr std::int32_t SlotClosed = -2;
  static constexpr std::int32_t SlotOpen = -1;
  static constexpr std::int32_t SlotSeeding = 0;
  static constexpr std::int32_t SlotDone = 1;
  static constexpr std::int32_t SlotFailed = 2;

  // --- Lifecycle ---
  // Resets the values (the table of the unit), replaces the containers and empties the
  // column-generation packer's seeds. FNestingGap is left alone.
  static void Initialize();
  // Frees the seeds, the blocks of EliminatedBlockSet (not those of RectNestBlockSet) and every
  // container. No worker may run.
  static void Finalize();

  // --- Stop flag and hint ---
  static void SetTerminate(bool Flag) { FTerminate.store(Flag); }
  static bool IsTerminated() { return FTerminate.load(); }
  static void SetHeuristicFlag0(std::int32_t Flag);
  static std::int32_t HeuristicFlag0();

  // --- Minimum block count ---
  // n > 0 lowers FMinBlockNum to n when smaller; n <= 0 changes nothing.
  static void UpdateMinBlockNum(std::int32_t n);
  static std::int32_t MinBlockNum();

  // --- Seeding wait ---
  // Waits for the seeding sources (t in seconds); true when slot 0, 1 or 2 is done.
  static bool WaitForPrepared(std::int64_t Seconds);

  // --- Shared rectangle form ---
  // Fills the form with copies of the arguments when it is still empty (not yet published);
  // answers whether this call filled it.
  static bool PublishNestingForm(const TNestRectList& Rects, const TNestSpaceList& Spaces,
                                 const TNestingRectMap& RectMap, const TNestingAttachTranses& AttachTranses,
                                 double Gap);
  static bool NestingFormPublished();
  // Copies the published form into the arguments; false (arguments untouched) while none is.
  static bool CopyNestingForm(TNestRectList& Rects, TNestSpaceList& Spaces, TNestingRectMap& RectMap,
                              TNestingAttachTranses& AttachTranses, double& Gap);
  // The form itself, read-only; empty while nothing is published.
  static const TNestRectList& NestingRects();
  static const TNestSpaceList& NestingSpaces();
  static const TNestingRectMap& NestingRectMap();
  static const TNestingAttachTranses& NestingAttachTranses();
  static double NestingGap() { return FNestingGap.load(); }
  static void SetNestingGap(double Gap) { FNestingGap.store(Gap); }
  // The number of shared rectangles, −1 while no list exists (outside Initialize / Finalize).
  static std::int32_t NestingRectCount();

  // --- Containers (null outside Initialize / Finalize) ---
  static TLockedSolutionList* InitialNestSolution() { return FInitialNestSolution.get(); }
  static TLockedBlockSet* RectNestBlockSet() { return FRectNestBlockSet.get(); }
  static TLockedBlockSet* EliminatedBlockSet() { return FEliminatedBlockSet.get(); }

  // --- Plain shared values ---
  static std::atomic<std::int32_t> MaxBlockCount;
  static std::atomic<std::int32_t> SpeedBlockCount;
  static std::atomic<std::int32_t> NestTotalTimeLimit;
  static std::array<std::atomic<std::int32_t>, 5> InitialSolutionStatus;
  static std::atomic<bool> WaitTimeOver;
  static std::atomic<std::int32_t> FRSFKThreadNum;

  // --- Sections ---
  static TCriticalSection FRSKFFillSection;
  static TCriticalSection UpdateMinBlockNumSection;
  static TCriticalSection FCriticalSection;

 private:
  struct TNestingForm {
    TNestRectList Rects;
    TNestSpaceList Spaces;
    TNestingRectMap RectMap;
    TNestingAttachTranses AttachTranses;
  };

  static std::atomic<bool> FTerminate;
  static std::int32_t FHeuristicFlag0;  // guarded by FCriticalSection
  static std::int32_t FMinBlockNum;     // guarded by UpdateMinBlockNumSection
  static std::atomic<double> FNestingGap;

  static std::unique_ptr<TLockedSolutionList> FInitialNestSolution;
  static std::unique_ptr<TLockedBlockSet> FRectNestBlockSet;
  static std::unique_ptr<TLockedBlockSet> FEliminatedBlockSet;

  static std::mutex FFormLock;                 // serialises the one fill of the form
  static std::atomic<bool> FFormPublished;     // release on publish, acquire on read
  static std::unique_ptr<TNestingForm> FForm;  // replaced only by Initialize / Finalize
};

}  // namespace quorvan
