// The multi-rectangle nest thread: one rectangle block-nesting method of the block nester, run in
// a background thread over all plate spaces of the job at once.
//
// Contract of the unit:
// - A thread is built from part shapes (the first of a job fills the block nester's shared
//   rectangle form through the publish-once TBlockNester::PublishNestingForm; later ones copy
//   that form) or from rectangles (copies of the given lists). It is created suspended; Start
//   counts it in and starts it. Callers free a thread only after it finished (the destructor
//   waits anyway).
// - The method code picks the method (Run): codes 0, 1, 3, 5, 6, 7 and every other code below 10
//   run MultiRectMultiNest in that mode; 2 the strip nest, 4/8/9 the depth-first driver variants
//   0/1/2, 13/15 the RSKF driver variants 0/1, 16 the four-division driver, 18 SVC, 20
//   EvenSuiteNest, 21 tree search, 22 column generation; every other code of 10 and above
//   MinimumSuiteNest(code − 10). With NestPriority ≥ 0 every code but 2 and 16 runs
//   PriorityRectNest. Block-nester calls go through a replaceable table (tests; set before any
//   thread runs).
// - Counting: a thread that will reach its method (enough rectangles and spaces, a code other
//   than 22, NestPriority < 0, not excluded by its code) increments the atomic FEnterCounter in
//   Start, before its body can run; its Run increments the atomic FLeaveCounter once on every way
//   out, after publishing. CanStartILP reads leave, then enter: true when they agree and more
//   than one thread was counted.
// - Publishing: a finished method hands clones of the blocks 0 .. count − 2 of FNestBlocks to
//   TBlockNester::RectNestBlockSet, which owns and frees them; FNestBlocks keeps the originals.
//   A driver that takes over the thread's blocks moves them out of FNestBlocks (TakeBlocks).
// - The SVC singleton (code 18) is tested and set under the write lock of NestShapeRwLock; at
//   most one exists per job. Finalize waits for it and frees it with its blocks.
// - Errors: a method's exception is written to TCerr::W as "Error in
//   FUNC[TBlockNester.MultiRectMultiNest, method: %d]" and raised on only with a test logger;
//   an exception that reaches Execute drops the last block and, with IsAutoTest, ends the thread
//   with "Error IN MultiRectNestThread[%d]" (kept as its FatalException). DeductAmount checks
//   every count first and raises "Amount Error in DeductAmount" with nothing changed.
// - The suite nests and the priority nest (MultiRectSuites.cpp) run on the worker thread inside
//   Run and append to FNestBlocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "containers/Dictionary.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestPartBlock;
class TNestPartShape;
class TNestPartShapes;
class TNestPlates;

// Part shape → an angle in radians.
using TNestingAttachRotation = TDictionary<TNestPartShape*, double>;

// The block-nester methods as the rectangle threads reach them (the block nester's own by
// default; tests replace them before any thread runs).
struct TMultiRectMethods {
  // TBlockNester::MultiRectMultiNest: mode, rectangles, spaces, gap, attach translations, map.
  std::function<std::int32_t(std::int32_t Mode, TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                             const TNestingAttachTranses& AttachTranses, TNestingRectMap& RectMap,
                             TNestPartBlockList& Blocks)>
      MultiRectMultiNest;
  // TBlockNester::MultiRectStripNest (AutoReced).
  std::function<void(TNestRectList& Rects, TNestSpaceList& Spaces, double Gap,
                     const TNestingAttachTranses& AttachTranses, const TNestingRectMap& RectMap, bool AutoReced,
                     TNestPartBlockList& Blocks)>
      MultiRectStripNest;
  // TBlockNester::MultiRectMultiPlateDFS and MultiRectMultiPlateRSKF (the variant last).
  std::function<std::int32_t(TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                             const TNestingAttachTranses& AttachTranses, TNestingRectMap& RectMap,
                             const TNsParam& Param, TNestPartBlockList& Blocks, std::int32_t Variant)>
      MultiRectMultiPlateDFS, MultiRectMultiPlateRSKF;
  // TBlockNester::MultiPlateFourDivBlock (the variant last).
  std::function<void(TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                     const TNestingAttachTranses& AttachTranses, TNestingRectMap& RectMap, const TNsParam& Param,
                     TNestPartBlockList& Blocks, std::int32_t Variant)>
      MultiPlateFourDivBlock;
  // TBlockNester::MultiPlateSVCNest, MultiPlateTreeSearch and MultiPlateColumnGeneration.
  std::function<std::int32_t(const TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                             const TNestingAttachTranses& AttachTranses, const TNestingRectMap& RectMap,
                             const TNsParam& Param, TNestPartBlockList& Blocks)>
      MultiPlateSVCNest, MultiPlateTreeSearch, MultiPlateColumnGeneration;
  // AdjustToCommon of a new block with the thread's parameters.
  std::function<void(TNestPartBlock* Block, const TNsParam& Param)> AdjustToCommon;
};

class TMultiRectNestThread : public TThread {
 public:
  // From part shapes (borrowed): the shared rectangle form when one exists, else the shapes'
  // rectangles (see the header comment). Created suspended.
  TMultiRectNestThread(TNestPartShapes* Parts, TNestPlates* Plates, const TNsParam& Param, bool UseTotal,
                       std::int32_t Code);
  // From copies of the given rectangles, spaces and dictionaries; FUseTotal set, no parts or
  // plates. Created suspended.
  TMultiRectNestThread(const TNestRectList& Rects, const TNestSpaceList& Spaces, const TNestingRectMap& RectMap,
                       const TNestingAttachTranses& AttachTranses, const TNsParam& Param, std::int32_t Code);
  // Waits for the thread, frees the add-on thread (which waits for it) and the blocks still in
  // FNestBlocks.
  ~TMultiRectNestThread() override;

  // Counts the thread in when its Run will reach its method, then starts it (hides
  // TThread::Start; start rectangle threads through this class).
  void Start();
  // At least one rectangle and one space.
  bool CanStart() const;
  // Lowers the rectangles' amounts by the counts already covered elsewhere (shapes without a
  // rectangle are passed over), then keeps only rectangles with a positive amount, renumbered.
  // A count above an amount logs "Index[%d], Amount: %d, Used: %d" and raises ENestError
  // "Amount Error in DeductAmount" with nothing changed. Call before Start.
  void DeductAmount(const TShapeCountDict& Used);
  // Waits for the add-on thread when there is one, then for this thread.
  void WaitForAll();
  // The shape's Total when FUseTotal is set, else its Amount.
  std::int32_t GetAmount(TNestPartShape* Shape) const;
  void SetParam(const TNsParam& Param);
  // Moves every block out of FNestBlocks into a new owning list (call after the thread finished).
  std::unique_ptr<TNestPartBlockList> TakeBlocks();

  // --- Class state ---
  // FEnterCounter = FLeaveCounter > 1 (leave read first).
  static bool CanStartILP();
  // The SVC singleton, read under the read lock of NestShapeRwLock; null when none.
  static TMultiRectNestThread* SVCNestThread();
  // Starts the SVC singleton on the shared form (at least 3 rectangles and 3 spaces) unless one
  // exists; the test and the setting form one step under the write lock of NestShapeRwLock.
  static void SetAndRunSVCNest();
  // GetTotalGapArea of the shared rectangles (gap FNestingGap when WithGap, else 0); 0 when none.
  static double TotalRectArea(bool WithGap);
  // Both counters 0, no SVC singleton (a job's start; no thread of the job runs).
  static void Initialize();
  // Waits for the SVC singleton and frees it with its blocks; a second call does nothing.
  static void Finalize();
  static std::int32_t EnterCounter() { return FEnterCounter.load(); }
  static std::int32_t LeaveCounter() { return FLeaveCounter.load(); }

  // The block-nester methods the threads call; SetMethods replaces them (tests, before any
  // thread runs), ResetMethods restores the block nester's own.
  static const TMultiRectMethods& Methods();
  static void SetMethods(const TMultiRectMethods& Methods);
  static void ResetMethods();
  // The block nester's own methods.
  static TMultiRectMethods DefaultMethods();

  // --- Suite nests and the priority nest (MultiRectSuites.cpp) ---
  // Nests on the suites of the suite calculator; −1 when it did not nest, else the number of
  // blocks in FNestBlocks afterwards.
  std::int32_t MinimumSuiteNest(std::int32_t SubCode, TNestPartBlockList& Blocks);
  // Nests on an evenly falling sequence of suites; Code is not used.
  void EvenSuiteNest(std::int32_t Code, TNestPartBlockList& Blocks);
  // Nests the rectangles level by level of their nest priorities; appends to FNestBlocks.
  void PriorityRectNest();
  // One block-nesting method on the given rectangles and spaces by code (defined with the
  // priority nest); the method's answer, −1 on failure.
  static std::int32_t RectNest(TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                               const TNestingAttachTranses& AttachTranses, TNestingRectMap& RectMap,
                               const TNsParam& Param, TNestPartBlockList& Blocks, std::int32_t Code);

  // --- Fields (declaration order of the thread record) ---
  TNestPartShapes* FParts = nullptr;  // borrowed; null for a thread built from rectangles
  TNestPlates* FPlates = nullptr;     // borrowed; null for a thread built from rectangles
  TNestRectList FPartRects;
  TNestSpaceList FRectSpaces;
  double FGap = 0.0;
  double FMinCoedgeLength = -1.0;
  bool FUseTotal = false;
  std::int32_t FFirstTry = 0;
  TNsParam FNestParam;
  std::int32_t FInitAmount = 0;
  TNestingRectMap FRectMap;
  TNestingAttachTranses FAttachTranses;
  TNestingAttachRotation FAttachRotation;
  std::unique_ptr<TNestPartBlockList> FNestBlocks;  // owning while the thread holds its blocks
  std::unique_ptr<TMultiRectNestThread> FAddOnThread;

 protected:
  void Execute() override;
  // The thread's work (see the header comment); TRectNestThread replaces it.
  virtual void Run();
  // Whether Run will reach its method and count itself in and out; Start counts the thread in
  // when it answers true. A subclass whose Run counts nothing answers false.
  virtual bool WillCount() const;
  // The early return of Run before any counter: too few rectangles or spaces, or excluded by code.
  bool ReturnsAtOnce() const;

 private:
  // The gap and common-edge length rules of both constructors.
  void ApplyGapRules();
  void BuildFromParts();
  // Runs the method of the code (or the priority nest) and adjusts the new blocks.
  void RunMethod();
  // Hands clones of all blocks but the last to RectNestBlockSet.
  void PublishBlocks();

  std::atomic<bool> FCountedIn{false};

  static std::atomic<std::int32_t> FEnterCounter;
  static std::atomic<std::int32_t> FLeaveCounter;
  static std::unique_ptr<TMultiRectNestThread> FSVCNestThread;  // guarded by NestShapeRwLock
};

}  // namespace quorvan
