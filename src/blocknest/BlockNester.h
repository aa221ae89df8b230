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
//   and both block sets own their entries: RectNestBlockSet holds the clones that the rectangle
//   threads publish, so a driver may free its own blocks while the integer program reads them.
// - The shared rectangle form (FNestingRects, FNestingSpaces, FNestingRectMap,
//   FNestingAttachTranses, FNestingGap) is filled once per job: PublishNestingForm fills it under
//   a mutex only while it is empty and then sets a release-ordered published flag. After that it
//   is read-only: readers check NestingFormPublished (acquire) and read without a lock.
// - Initialize replaces every container (freeing what a former job left) and resets the values;
//   it leaves FNestingGap as it was. The containers exist only between Initialize and Finalize;
//   outside that pair the accessors answer empty forms and the adds are ignored.
// - Timing (WaitForPrepared) reads the replaceable clock: its sleeps and stopwatches are those of
//   Clock(), so a fake clock runs the waits without real time passing.
//
// The class operations below keep no state and touch no shared value other than the stop flag,
// the shared rectangle form (read only) and the replaceable runners:
// - Blocks from packings (BlockFromRects.cpp): placed parts and blocks made from a packing, the
//   compaction in the turned frame and the mirroring about the plate's mid-line.
// - Measures (BlockMeasures.cpp): area ratios, amounts, block ranking, the plate estimate and the
//   first subsets.
// - Area nest (AreaNest.cpp): the shortest plate length on which a packer places every instance,
//   by bisection; the packer runner is replaceable (tests; set before any worker runs).
// - Rest fill (FillRest.cpp): the free room of a block filled through the priority and leaning
//   nesters of RectFillNest.h.
// - Generator steps (BlockGenSteps.cpp): the steps the single-plate block generators share: the
//   fill ratio of a space, the length ladder, the target raise, the leading-kind selection and
//   the nearly-complete and row tests, the iterative kind selection, the working list. Pure
//   functions of their arguments.
// - Generator assembly (BlockAssembly.cpp): the single-kind block maker, the single-kind trial
//   after a packing, the blocks made from a generator's packing and the rest fill of a depth-first
//   block. The single-kind maker is replaceable (tests; set before any worker runs).
// - Single-plate block generators (FourDivBlockGen.cpp, DFSBlockGen.cpp, ThreeDivideBlockGen.cpp,
//   SmartBlockGen.cpp): one block for one plate space from a packer's layout, over the steps and
//   the assembly above. The three-division and smart generators run their packers through
//   GeneratorPackers.cpp, whose runner is replaceable (tests; set before any worker runs).
// - RSKF and five-division generators (RSKFBlockGen.cpp, FiveDivStripBlockGen.cpp): the RSKF
//   generator and its fill (the only generator call under FRSKFFillSection) and the strip
//   generator; their packer runs are replaceable (tests; set before any worker runs).
// - Seed pool (SeedPool.cpp): suites of a driver's blocks become seeds of column generation; a
//   seeding slot is taken by compare-exchange and always ends done.
// - Multi-plate methods (MultiPlateMethods.cpp, MultiPlateFourDiv.cpp): column generation, SVC,
//   tree search and the four-division driver fill a list of plate spaces with blocks; they clear
//   or poll the stop flag, write the seeding slots and add to the seed pool and
//   EliminatedBlockSet.
// - Block drivers (BlockDrivers.cpp, MultiRectMultiNest.cpp, MultiPlateDFSDriver.cpp,
//   MultiPlateRSKFDriver.cpp, StripBlockNest.cpp, ShapeListBlock.cpp): walk plate spaces and make or repeat blocks through the replaceable
//   generator table (tests; set before any worker runs); each call keeps its working state to
//   itself, clears the nester's stop flag at its start and ends on IsTerminated or RectNestStopped; the
//   per-space driver writes seeding slots 0 and 2, the depth-first multi-plate driver slots 1 and 3,
//   the RSKF multi-plate driver FRSFKThreadNum and NestTotalTimeLimit (atomics); all of them
//   EliminatedBlockSet and the minimum block count.
// - Common-edge depth-first blocks (CoedgeDFSBlock.cpp): strips laid with common edges through the
//   common-edge chooser (replaceable: tests; set before any worker runs) and the depth-first
//   generator for common-edge jobs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rectpack/BCPSolution.h"
#include "containers/Dictionary.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/geometry/Point2D.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectPattern.h"
#include "platform/rtl/Locks.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TCoedgeChooser;
class TNestDocument;
class TNestPartBlock;
class TNestPartBlockList;
class TNestPartShape;
class TNestPartShapes;
class TNestPlate;
class TNestPlates;
struct TNsParam;

// Rectangle id → the part shape it stands for.
using TNestingRectMap = TDictionary<std::int32_t, TNestPartShape*>;
// Part shape → the translation that places it inside its rectangle.
using TNestingAttachTranses = TDictionary<TNestPartShape*, TPoint2D>;
using TRectSolution = TBCPSolution<TRectPattern>;
// One packer run of the area nest: packs Rects on Plate with Gap by the packer of MethodIdx and
// appends the placed rectangles to Out.
using TAreaNestRunner = std::function<void(std::int32_t MethodIdx, const TRect2D& Plate, const TNestRectList& Rects,
                                           double Gap, TNestedRects& Out)>;
// The single-kind block maker (the arguments of TBlockNester::SingleBlockGenWithAmount).
using TSingleBlockGenRunner = std::function<std::unique_ptr<TNestPartBlock>(
    const TRect2D& PlateRect, const TNestRect& Rect, double Gap, TNestPartShape* Shape, const TPoint2D& AttachTrans,
    std::int32_t AlgoType, double AttachRad, bool UnfoldGroup)>;
// The packers the three-division and smart generators run: TMultiRectNest (Mark out: its level),
// TRectNestSmart (Mark in and out: the preference, 0 or 1) and TBlockRectWithItera (Mark out: 1
// when the target was reached).
enum class TGenPacker { MultiRect, Smart, Itera };
// One such run: packs Rects on Plate, appends to Out, answers the usage and writes Mark.
using TGenPackerRunner = std::function<double(TGenPacker Packer, const TRect2D& Plate, const TNestRectList& Rects,
                                              double Gap, double TargetUsage, TNestedRects& Out, std::uint8_t& Mark)>;

// One RSKF run: packs Rects on Plate for Seconds (BigRect >= 0: that kind first), appends to Out.
using TRSKFRunner = std::function<void(const TRect2D& Plate, const TNestRectList& Rects, double Gap, double Seconds,
                                       std::int32_t BigRect, TNestedRects& Out)>;
// One five-division strip run: packs Rects on Plate, appends to Out, writes the packer's report
// and answers the usage.
using TFiveDivStripRunner = std::function<double(const TRect2D& Plate, const TNestRectList& Rects, double Gap,
                                                 bool Full, double Target, TNestedRects& Out, std::int32_t& Report)>;

// The single-plate block generators as the block drivers reach them (the arguments after the
// common five: rectangles, id -> shape map, attach translations, space, gap).
struct TBlockGenTable {
  // ThreeDivideBlockGen / NewThreeDivideBlockGen: outcome, target.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double,
                                                std::int32_t& Outcome, double Target)>
      ThreeDivide, NewThreeDivide;
  // MultiRectRSKFBlockGen: NestPlateCount, ATimeLimit, blockCount, useBigRect, MaxSeconds.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double,
                                                std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                std::int32_t)>
      RSKF;
  // DynamicSmartBlockGen: target, strict.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double, double,
                                                bool)>
      DynamicSmart;
  // FiveDivStripBlockGen: heuristic (by reference), target, block count.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double,
                                                std::int32_t& Flag, double MinScore, std::int32_t blockNum)>
      FiveDivStrip;
  // MultiRectDFSBlockGen: UsageEvaluate, TrySingle, autoSize.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double,
                                                std::int32_t, bool, bool)>
      DFS;
  // MultiRectDFSWithCoedgeBlockGen: the job's parameters, UsageEvaluate.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double,
                                                const TNsParam&, std::int32_t)>
      DFSWithCoedge;
  // MultiRectFourDivBlockFill: UseValue, TrySingle, autoSize, TimeLimit.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double, bool, bool,
                                                bool, std::int32_t)>
      FourDivFill;
  // MultiRectRSKFBlockFill: NestPlateCount, ATimeLimit, blockCount, useBigRect, MaxSeconds.
  std::function<std::unique_ptr<TNestPartBlock>(const TNestRectList&, const TNestingRectMap&,
                                                const TNestingAttachTranses&, const TNestSpace&, double,
                                                std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                std::int32_t)>
      RSKFFill;
};

// One suite of a seed: a block (borrowed) and the number of plates that carry it.
struct TBlockSuite {
  TNestPartBlock* Block = nullptr;
  std::int32_t Suite = 0;
};
using TBlockSuiteList = std::vector<TBlockSuite>;

// The common-edge chooser the strip builder works with (the arguments of TCoedgeChooser's
// constructor).
using TCoedgeChooserFactory = std::function<std::unique_ptr<TCoedgeChooser>(
    TNestDocument* Doc, double PartGap, double MinCommonLength, std::int32_t MaxCommonAmount,
    std::uint8_t CoedgeType, bool CheckAmount, double MaxMove)>;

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
// only refers to its blocks: who frees them is the owner's business (TBlockNester::Initialize and
// Finalize free the blocks of both of its sets).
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
  // Marks a seeding slot failed unless it is already done (a run that ends by an exception).
  static void MarkSlotFailedUnlessDone(std::atomic<std::int32_t>& Slot) {
    std::int32_t current = Slot.load();
    while (current != SlotDone && !Slot.compare_exchange_weak(current, SlotFailed)) {
    }
  }

  // --- Lifecycle ---
  // Resets the values (the table of the unit), replaces the containers and empties the
  // column-generation packer's seeds. FNestingGap is left alone.
  static void Initialize();
  // Frees the seeds, the blocks of EliminatedBlockSet and RectNestBlockSet and every container.
  // No worker may run.
  static void Finalize();

  // --- Stop flag and hint ---
  static void SetTerminate(bool Flag) { FTerminate.store(Flag); }
  // The job-wide flag, or the stop request of the worker thread calling (none on the driver's).
  static bool IsTerminated() { return FTerminate.load() || TThread::CurrentStopRequested(); }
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

  // --- Blocks from packings ---
  // The parts one placed rectangle stands for: the shape placed at (firstTrans, firstRad), then
  // at the rectangle's rotation and translation; a group unfolds to its base parts (nested groups
  // completely) only with unfoldGroup. The parts carry no plate.
  static std::unique_ptr<TNestedParts> GenerateNestedParts(TNestPartShape* AShape, const TNestedRect& ANestedRect,
                                                           const TPoint2D& firstTrans, double firstRad,
                                                           bool unfoldGroup);
  // Appends the parts of the packing to Block in list order (a rectangle's id goes through
  // idList when given) and finishes it: full, outline rebuilt, rotation count 1 (an empty packing
  // too). An id without shape or attach translation, or outside idList, raises ENestError
  // "GenerateBlock: no shape for rectangle id <id>" before any part reaches the block.
  static void GenerateBlock(const TNestedRects& Rects, const TNestingRectMap& rectMap,
                            const TNestingAttachTranses& attachTranses, TNestPartBlock& Block,
                            const std::vector<std::int32_t>* idList = nullptr);
  // Compacts the packing in place by the jostler in the frame turned a quarter (the plate becomes
  // (0, 0)-(H, W)); unchanged when a rotation is none of 0, pi/2, pi within 1e-6 or the jostler
  // gives nothing. twoWay: both single directions, the larger common edge wins (the second on a
  // tie).
  static void RectBlockJostler(TNestedRects& Rects, const TRect2D& APlate, bool twoWay);
  // Mirrors every placed rectangle about the plate's horizontal mid-line, in place.
  static void XMirrorRects(TNestedRects& Rects, const TRect2D& APlate);
  // The document of the first shape (insertion order) that has one; null when none has.
  static TNestDocument* GetDoc(const TNestingAttachTranses& attachTranses);

  // --- Measures (w, h: a rectangle's sides; a: its amount; g: the gap; W, H: the plate's) ---
  // Sum a (w + g)(h + g) / ((W + g)(H + g)).
  static double TotalAreaRatio(const TNestRectList& Rects, const TRect2D& APlate, double Gap);
  // Sum (w + g)(h + g) / ((W + g)(H + g)) over the placed rectangles.
  static double UsageRatio(const TNestedRects& Rects, const TRect2D& APlate, double Gap);
  // 1 - sum w h / (W H) over the placed rectangles.
  static double WasteRatio(const TNestedRects& Rects, const TRect2D& APlate);
  static double GetGapArea(const TRect2D& Rect, double Gap);
  // g < 0.01: the plain areas; otherwise the areas grown by the gap (times the amount for kinds).
  static double GetTotalGapArea(const TNestedRects& Rects, double Gap);
  static double GetTotalGapArea(const TNestRectList& Rects, double Gap);
  // ratio < 2: sum a; otherwise sum (a div ratio), rectangle by rectangle.
  static std::int32_t TotalAmount(const TNestRectList& Rects, std::int32_t ratio);
  static std::int32_t NotAmountZero(const TNestRectList& Rects);
  // With limit = max(plateLength / 2, plateMinWidth): false when a rectangle-like shape (class 2)
  // is not longer than limit / a rectangle's longer side is not above limit.
  static bool IsAllLongShapes(const std::vector<TNestPartShape*>& Shapes, double plateMinWidth, double plateLength);
  static bool IsAllLongRects(const TNestRectList& Rects, double plateMinWidth, double plateLength);
  // Rectangle id → number of placed rectangles with it.
  static TDictionary<std::int32_t, std::int32_t> Counting(const TNestedRects& Rects);
  // Lowers the amount of each used shape's rectangle by count × times (shapes without index are
  // skipped; amounts may fall below zero).
  static void DeductRectNum(TNestRectList& Rects, const TShapeCountDict& used, const TShapeCountDict& shapeIndex,
                            std::int32_t times);
  static bool IsRectNumEnough(const TNestRectList& Rects, const TShapeCountDict& used, const TShapeCountDict& shapeIndex);
  // Score = usage rate - waste rate; nil ranks below a block.
  static bool BetterThan(TNestPartBlock* A, TNestPartBlock* B, bool byBoundBoxRate);
  static std::int32_t CompareWith(TNestPartBlock* A, TNestPartBlock* B);
  // Estimate of the plates the rectangles need on the spaces (walked in order).
  static std::int32_t EvaluatePlateCount(const TNestRectList& PartRects, const TNestSpaceList& Spaces, bool MergeSame);
  // Picks rectangles with large amounts: appends copies to Out and answers their indices; when
  // their area stays below areaLimit, both are cleared.
  static std::vector<std::int32_t> FentchOutRects(const TNestRectList& Rects, TNestRectList& Out, double areaLimit);
  // The leading rectangles of user-defined groups, topped up to 0.95 of the plate; nil when the
  // first rectangle's shape is none.
  static std::unique_ptr<TNestRectList> FentchUdfGroupFirst(const TNestRectList& Rects, const TNestingRectMap& rectMap,
                                                            const TRect2D& APlate);

  // --- Area nest ---
  // The shortest length (along x, height fixed, frame at the origin) on which the packer of
  // MethodIdx places every instance, by bisection; FinalNested (empty on entry) receives the
  // packing of the shortest complete run, or the full-width run's when none was complete. Answers
  // the step count less one. Packer exceptions reach the caller.
  static std::int32_t MultiRectBinarySearchAreaNest(const TNestRectList& PartRects, const TRect2D& Space, double Gap,
                                                    std::int32_t MethodIdx, TNestedRects& FinalNested);
  // The packer table: 0 TRectPacking, 1 TRSKF, 2 TRectNestSmart, 3 TMultiRectNest,
  // 4 TMultiFourBlockNest, any other TFiveDivStripNest.
  static void RunAreaNestPacker(std::int32_t MethodIdx, const TRect2D& Plate, const TNestRectList& Rects, double Gap,
                                TNestedRects& Out);
  // Replaces the runner the area nest uses (an empty function restores the packer table).
  static void SetAreaNestRunner(TAreaNestRunner Runner);

  // --- Rest fill ---
  // Fills the free room around Nested through the priority nester; Nested changes only when parts
  // were added (moved to the nester's frame, clones of the added parts appended).
  static void FillRest(TNestedParts& Nested, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                       const TNestingAttachTranses& attachTranses, const TNestSpace& Space, double Gap);
  // The same on the block's parts, then RenewShape.
  static void FillRest(TNestPartBlock& Block, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                       const TNestingAttachTranses& attachTranses, const TNestSpace& Space, double Gap);
  // A new, fuller block from the block's parts and up to seven small kinds of the shared form;
  // nil when nothing is published, nothing qualifies or nothing was added. Block is only read.
  static std::unique_ptr<TNestPartBlock> FillRest(TNestPartBlock* Block, const TNestSpace& Space, double Gap);
  // Places copies of one kind at a tilt beside Nested (angle step below 90 only).
  static void RectLeaningFill(TNestedParts& Nested, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                              const TNestSpace& Space, double Gap);

  // --- Generator steps ---
  // The leading-kind bands of the four-division and the three-division generators.
  enum class TLeadingBands { FourDivision, ThreeDivision };
  // TotalAreaRatio over the space rectangle divided by the space's ratio (taken as at least 1).
  static double SpaceFillRatio(const TNestRectList& PartRects, const TNestSpace& Space, double Gap);
  // The target usage t of the length ladder for fill ratio R and total amount T.
  static double LadderUsage(double R, std::int32_t T);
  // When R < R0: IsFull := false and Plate.xmax := xmin + width × R / LadderUsage(R, T); answers
  // whether the plate was shortened. Nothing changes otherwise.
  static bool ShortenByLadder(TRect2D& Plate, double R, double R0, std::int32_t T, bool& IsFull);
  // The sparse spaces a sizing generator leaves alone: R < RMin, R < RFew with fewer than 9
  // pieces, R < RLow with R × T < 5, or R < 0.5 with R × T < 2.
  static bool IsSparseSpace(double R, std::int32_t T, double RMin, double RFew, double RLow);
  // R > 2.0 and Target < 0.925: Target + min(R - 2.0, 5.0) × 0.0025; otherwise Target.
  static double RaiseTargetUsage(double Target, double R);
  // The leading kinds of the list in list order, amounts kept, up to and including the kind at
  // which a stop rule of the list's band holds (q over the padded space rectangle). Short lists
  // are copied whole.
  static TNestRectList SelectLeadingKinds(const TNestRectList& Rects, const TRect2D& SpaceRect, double Gap,
                                          TLeadingBands Bands);
  // The kind a single-kind block is tried with after a packing of usage U, or -1 when the trial
  // does not run: it runs only when full, asked for, on a space of ratio 1, with R < 4.0, fewer
  // than 10 kinds, U < 0.75, and the kind of FindRectAreaMax covers more than a twentieth of the
  // working plate with one copy and more than (U + 0.1) of it with its amount.
  static std::int32_t SingleKindTrialKind(bool IsFull, bool TrySingle, std::int32_t SpaceRatio, double R,
                                          const TNestRectList& Rects, double U, const TRect2D& WorkingPlate);
  // The kinds the iterative three-division generator packs: Selected (cleared first) receives
  // copies in the order taken, the answer holds each one's position in Rects. Up to 50 kinds all;
  // below 100 an even-ascending pass, then an odd-descending one that always takes a kind; from
  // 100 on the interval order. Each pass ends after the kind at which its stop rule holds.
  static std::vector<std::int32_t> SelectIterativeKinds(const TNestRectList& Rects, const TRect2D& SpaceRect,
                                                        double Gap, TNestRectList& Selected);
  // True when the list has exactly 3 kinds and one is nearly complete in the packing (amount
  // below 10, placed at least once, at most one short), or more than 35 % of the kinds are.
  static bool IsNearlyComplete(const TNestedRects& Packing, const TNestRectList& Rects);
  // True when some kind's amount is below GetMinRowNum of the space rectangle.
  static bool HasKindBelowRowCount(const TNestRectList& Rects, const TRect2D& SpaceRect, double Gap);
  // The list the packers get: a copy of PartRects, or GetDeduceRects(PartRects, ratio, space
  // rectangle, rectMap) when the space's ratio is 2 or more, or when rectangle id 0 stands for a
  // user-defined group and Condition holds. Either keeps the order of PartRects, so rectMap serves.
  static TNestRectList WorkingList(const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                                   const TNestSpace& Space, bool Condition);

  // --- Generator assembly (BlockAssembly.cpp) ---
  // Copies of one shape on PlateRect, each the shape's bounding rectangle Rect (amount, id and the
  // box moved to the origin; AttachTrans brings the shape there): AlgoType 0 the rectangle packer
  // (at most the amount; FIsFull false when not every copy fitted), 2 the recursive five-block
  // packer unless its upper bound of copies exceeds 350 (then 0), any other code that packer
  // (the amount is not read; with Gap exactly 0 the layout is jostled). Placed rectangles are
  // mirrored about the plate's mid-line and expanded at (AttachTrans, AttachRad), groups unfolded
  // with UnfoldGroup. Gap < 1e-12: commoned; else a commoned two-part group shape has its copies
  // paired. Outline built, rotation count 1, kind 0 (rectangle packer) or 14. Nil when nothing
  // was placed.
  static std::unique_ptr<TNestPartBlock> SingleBlockGen(const TRect2D& PlateRect, const TNestRect& Rect, double Gap,
                                                        TNestPartShape* Shape, const TPoint2D& AttachTrans,
                                                        std::int32_t AlgoType, double AttachRad, bool UnfoldGroup);
  // SingleBlockGen cut down to the amount of Rect: a block of more parts becomes the block of the
  // band of that many parts from the top (ExtractNestedParts without refinement), one common-cut
  // group when the first was commoned all, same kind, not full, commoned when Gap < 1e-6, on
  // PlateRect's size; a cut block that cannot be built raises ENestError "Error Message". Nil for
  // an amount of 0 or less, or when nothing was placed. A test may replace it with its runner.
  static std::unique_ptr<TNestPartBlock> SingleBlockGenWithAmount(const TRect2D& PlateRect, const TNestRect& Rect,
                                                                  double Gap, TNestPartShape* Shape,
                                                                  const TPoint2D& AttachTrans, std::int32_t AlgoType,
                                                                  double AttachRad, bool UnfoldGroup);
  // Replaces SingleBlockGenWithAmount (an empty function restores it; set before any worker runs).
  static void SetSingleBlockGenRunner(TSingleBlockGenRunner Runner);
  // The block of AShape on PlateRect: the shape's box moved to the origin, amount GetTotal with
  // UseTotal else GetAmount, attach angle 0; AlgoType 3 to 5 give SingleBlockGenWithAmount with
  // code - 3, others SingleBlockGen. Then Gap < 1e-6: commoned; otherwise AdjustToCommon when the
  // common-edge mode of NestParam is 1 and the block has no common-cut groups, or it is 0 and
  // PartGapDist equals Gap within 0.0001. The plate form uses (0, 0, width, height) of the plate's
  // bound box.
  static std::unique_ptr<TNestPartBlock> SingleRectNest(TNestPartShape* AShape, const TRect2D& PlateRect, double Gap,
                                                        bool UseTotal, const TNsParam& NestParam,
                                                        std::int32_t AlgoType, bool UnfoldGroup);
  static std::unique_ptr<TNestPartBlock> SingleRectNest(TNestPartShape* AShape, TNestPlate& APlate, double Gap,
                                                        bool UseTotal, const TNsParam& NestParam,
                                                        std::int32_t AlgoType, bool UnfoldGroup);
  // A band of Count placed parts (new owning list of clones; Parts unchanged) from the top, or
  // from the left with FromLeft: Count <= 0 or no parts: empty; Count 1 of 2: the first; Count >=
  // the number: all in order. Else the parts met by the share Count / N of the common box (an
  // R-tree search): exactly Count in search order; more: the first Count sorted in rows (top) or
  // columns (left), with Refine first completing the band from parts that stick out; fewer: those
  // found, then the sorted rest. With Refine, a band that was not hit exactly may lose up to a few
  // trailing parts when that makes it denser.
  static std::unique_ptr<TNestedParts> ExtractNestedParts(const TNestedParts& Parts, std::int32_t Count,
                                                          bool FromLeft, bool Refine);
  // The block (not full, on the band's box plus 0.005) of the band of Block's parts; one common-cut
  // group of all chosen parts when Block is commoned all and over one part was chosen. Nil when
  // no part was chosen.
  static std::unique_ptr<TNestPartBlock> ExtractPartialBlock(const TNestPartBlock& Block, std::int32_t Count,
                                                             bool FromLeft, bool Refine);
  // SingleBlockGenWithAmount for kind k of Rects on PlateRect: shape rectMap[k], its attach
  // translation, attach angle 0, groups folded. A kind without shape or attach translation raises
  // ENestError "SingleKindBlock: no shape for rectangle id <k>".
  static std::unique_ptr<TNestPartBlock> SingleKindBlock(const TRect2D& PlateRect, const TNestRectList& Rects,
                                                         std::int32_t k, const TNestingRectMap& rectMap,
                                                         const TNestingAttachTranses& attachTranses, double Gap,
                                                         std::int32_t AlgoType);
  // The single-kind block tried after a packing of usage U (see SingleKindTrialKind): the block of
  // the kind on the working plate (algorithm 2); with Retry, a block with fewer parts than the
  // kind's amount is made again on the space rectangle with algorithm 0; a block whose usage is
  // below U + 0.005 is dropped. The block kept gets the space's size as its plate. Nil when the
  // trial does not run or gives nothing.
  static std::unique_ptr<TNestPartBlock> TrySingleKindBlock(bool IsFull, bool TrySingle, const TNestSpace& Space,
                                                            double R, const TNestRectList& Working, double U,
                                                            const TRect2D& WorkingPlate, const TNestingRectMap& rectMap,
                                                            const TNestingAttachTranses& attachTranses, double Gap,
                                                            bool Retry);
  // The block of a packing through GenerateBlock: document GetDoc(attachTranses), the space's size
  // as plate, the packing first mirrored about the space's mid-line when Mirror is set (a copy: the
  // packing is only read), then kind and full mark. Missing shapes raise as GenerateBlock says.
  static std::unique_ptr<TNestPartBlock> BlockFromPacking(const TNestedRects& Packing, const TNestingRectMap& rectMap,
                                                          const TNestingAttachTranses& attachTranses,
                                                          const TNestSpace& Space, double Gap, std::uint8_t Kind,
                                                          bool IsFull, bool Mirror);
  // The block of a packing built rectangle by rectangle: each id goes once through idList when
  // given, the document is that of the first shape met, the packing is mirrored first when Mirror
  // is set; common-cut when Gap < 1e-12, outline made once, rotation count 1, kind and full mark.
  // A rectangle without shape or attach translation raises ENestError "GenerateBlock: no shape for
  // rectangle id <id>" before any part is made.
  static std::unique_ptr<TNestPartBlock> BlockFromPlacedRects(const TNestedRects& Packing,
                                                              const TNestingRectMap& rectMap,
                                                              const TNestingAttachTranses& attachTranses,
                                                              const TNestSpace& Space, double Gap, std::uint8_t Kind,
                                                              bool IsFull, bool Mirror,
                                                              const std::vector<std::int32_t>* idList = nullptr);
  // The rest fill of a depth-first block: a copy of PartRects less the block's used amounts times
  // the space's ratio (shapes found through every pair of rectMap), then FillRest on the block.
  static void FillBlockRest(TNestPartBlock& Block, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                            const TNestingAttachTranses& attachTranses, const TNestSpace& Space, double Gap);

  // --- Single-plate block generators ---
  // Each makes one block of the kinds for the space (the caller's), or nil; the arguments are
  // only read, the stop flag and the clock are not polled, and a packer's exception reaches the
  // caller with every temporary freed. A block from a packing has the generator's kind; a
  // single-kind block keeps the kind SingleBlockGenWithAmount gave it. An empty PartRects gives nil.
  //
  // Four-division (FourDivBlockGen.cpp). Fill splits the kinds into large and small ones (each
  // keeps its id, each map is keyed by the new positions), makes the block of the large ones with
  // Gen and fills its rest with the small ones; nil when the large ones cover less than 0.2 of
  // the space. Gen packs the leading kinds with TMultiFourBlockNest (TimeLimit < 1: a default by
  // the number of leading kinds; more than 80 of them: nil); autoSize allows the rejections of
  // sparse spaces and the shortened plate; kind 23.
  static std::unique_ptr<TNestPartBlock> MultiRectFourDivBlockFill(const TNestRectList& PartRects,
                                                                   const TNestingRectMap& rectMap,
                                                                   const TNestingAttachTranses& attachTranses,
                                                                   const TNestSpace& Space, double Gap, bool UseValue,
                                                                   bool TrySingle, bool autoSize,
                                                                   std::int32_t TimeLimit);
  static std::unique_ptr<TNestPartBlock> MultiRectFourDivBlockGen(const TNestRectList& PartRects,
                                                                  const TNestingRectMap& rectMap,
                                                                  const TNestingAttachTranses& attachTranses,
                                                                  const TNestSpace& Space, double Gap, bool UseValue,
                                                                  bool TrySingle, bool autoSize,
                                                                  std::int32_t TimeLimit);
  // Depth-first (DFSBlockGen.cpp): the strips of TRectPacking (large kinds first when
  // UsageEvaluate is 1 and the space is more than 1.6 times filled) or, on a shortened plate with
  // many pieces, the shortest length found by the area nest; the packing mirrored about the
  // space's mid-line, kind 20, the rest filled.
  static std::unique_ptr<TNestPartBlock> MultiRectDFSBlockGen(const TNestRectList& PartRects,
                                                              const TNestingRectMap& rectMap,
                                                              const TNestingAttachTranses& attachTranses,
                                                              const TNestSpace& Space, double Gap,
                                                              std::int32_t UsageEvaluate, bool TrySingle,
                                                              bool autoSize);
  // Three-division (ThreeDivideBlockGen.cpp, kind 1): TMultiRectNest on the plate the ladder may
  // shorten, judged against the target, then a subset retry; a single-kind space gets one plate's
  // share. Outcome -1 at entry, 0 for R < 0.7 or a block, 1 for a single-kind space, 2 for R below
  // 0.75, 4 when a judged packing gave no block.
  static std::unique_ptr<TNestPartBlock> ThreeDivideBlockGen(const TNestRectList& PartRects,
                                                             const TNestingRectMap& rectMap,
                                                             const TNestingAttachTranses& attachTranses,
                                                             const TNestSpace& Space, double Gap,
                                                             std::int32_t& Outcome, double TargetUsage);
  // Iterative three-division (ThreeDivideBlockGen.cpp, kind 4, always full): TBlockRectWithItera
  // on the whole space over the interleaved kind selection; a failing subset retry is written to
  // the debug rectangle file and the generator goes on. Outcome -1 for an empty list or a
  // single-kind block, 2 for R below 0.75, 4 when a judged packing gave no block, 0 for a block.
  static std::unique_ptr<TNestPartBlock> NewThreeDivideBlockGen(const TNestRectList& PartRects,
                                                                const TNestingRectMap& rectMap,
                                                                const TNestingAttachTranses& attachTranses,
                                                                const TNestSpace& Space, double Gap,
                                                                std::int32_t& Outcome, double TargetUsage);
  // Dynamic smart (SmartBlockGen.cpp, kind 3): TRectNestSmart on a plate shortened by its own
  // rule and widened in two steps when pieces are left over (or the length search for many
  // pieces); a low packing on a poorly used plate is mirrored. Strict (kept only for R >= 5.0)
  // rejects poor packings.
  static std::unique_ptr<TNestPartBlock> DynamicSmartBlockGen(const TNestRectList& PartRects,
                                                              const TNestingRectMap& rectMap,
                                                              const TNestingAttachTranses& attachTranses,
                                                              const TNestSpace& Space, double Gap,
                                                              double TargetUsage, bool Strict);
  // The smart generator's own shortening: when R < 0.88, IsFull := false and the plate's length
  // becomes width × R / t (t 0.89, 0.93 or 0.95 by T and R), then, for more than 90 pieces, that
  // length × f (f from 0.965 down to 0.935 over 450 pieces); answers whether it shortened.
  static bool ShortenForSmart(TRect2D& Plate, double R, std::int32_t T, bool& IsFull);
  // One run of the generators' packers (or of the replacing runner).
  static double RunGenPacker(TGenPacker Packer, const TRect2D& Plate, const TNestRectList& Rects, double Gap,
                             double TargetUsage, TNestedRects& Out, std::uint8_t& Mark);
  // Replaces the generators' packers (tests; set before any worker runs; empty restores them).
  static void SetGenPackerRunner(TGenPackerRunner Runner);

  // --- RSKF and five-division generators (RSKFBlockGen.cpp, FiveDivStripBlockGen.cpp) ---
  // RSKF (kind 21): gates by the fill ratio r and the count n per plate, a plate narrowed below r
  // 0.82, at most a bounded share of a long kind list (SelectWorkRects), a big-first kind cut to a
  // share of what fits, then a single-kind block, the length search (RSKF packer) or one TRSKF run
  // for the packing time of RSKFSeconds. A packing that collides raises ENestError "RSKF Result
  // Collision!!!" after the line went to the document's test log (the block is freed).
  // NestPlateCount, ATimeLimit (seconds) and blockCount feed the time share; useBigRect is a kind
  // position or -1; MaxSeconds in 1 .. 29 fixes the packing time.
  static std::unique_ptr<TNestPartBlock> MultiRectRSKFBlockGen(const TNestRectList& PartRects,
                                                               const TNestingRectMap& rectMap,
                                                               const TNestingAttachTranses& attachTranses,
                                                               const TNestSpace& Space, double Gap,
                                                               std::int32_t NestPlateCount, std::int32_t ATimeLimit,
                                                               std::int32_t blockCount, std::int32_t useBigRect,
                                                               std::int32_t MaxSeconds);
  // The RSKF fill: the kinds split in list order into main and small fill kinds (each list with a
  // map keyed by its own positions); the main ones (at least 0.98 of the space) go to the RSKF
  // generator under FRSKFFillSection, one caller at a time, with at most 4 fixed seconds; the
  // block's rest is filled with the small ones. Without main kinds: the three-division block
  // (target 0.95) when blockCount is -2, else nil.
  static std::unique_ptr<TNestPartBlock> MultiRectRSKFBlockFill(const TNestRectList& PartRects,
                                                                const TNestingRectMap& rectMap,
                                                                const TNestingAttachTranses& attachTranses,
                                                                const TNestSpace& Space, double Gap,
                                                                std::int32_t NestPlateCount, std::int32_t ATimeLimit,
                                                                std::int32_t blockCount, std::int32_t useBigRect,
                                                                std::int32_t MaxSeconds);
  // The kinds of L the RSKF generator packs: W (cleared first) receives copies in the order taken,
  // the answer holds each one's position in L. Up to 40 kinds, or r < 0.9: all. From 60 kinds
  // without a big-first kind: the interval order; otherwise an even-ascending pass and an
  // odd-descending one (which takes the kinds up to position useBigRect untested). Each pass ends
  // after the kind at which its stop rule holds (q over the padded space rectangle).
  static std::vector<std::int32_t> SelectWorkRects(const TNestRectList& L, double r, const TRect2D& SpaceRect,
                                                   double Gap, std::int32_t useBigRect, TNestRectList& W);
  // The big-first kind's amount a when k copies fit the work plate and the fill ratio is r: cut to
  // k div 3, k div 2 or 2k div 3 (k >= 18 and a > k, by a against 2k and 3k), to k div 2 (k >= 16,
  // a > k, r < 2.5), else a.
  static std::int32_t BigFirstAmount(std::int32_t a, std::int32_t k, double r);
  // The packing time in seconds shared over the plates still to come: T the driver's time, P its
  // plates (below 1 counts as 1), B its blocks so far, w the kinds packed, s the document's
  // elapsed seconds, N the job's RSKF time (NestTotalTimeLimit), r the fill ratio. The share of a
  // driver whose time is spent is at least 1.
  static std::int32_t RSKFTimeLimit(std::int32_t T, std::int32_t P, std::int32_t B, std::int32_t w, std::int64_t s,
                                    std::int32_t N, double r);
  // MaxSeconds when 0 < MaxSeconds < 30, else RSKFTimeLimit.
  static std::int32_t RSKFSeconds(std::int32_t MaxSeconds, std::int32_t T, std::int32_t P, std::int32_t B,
                                  std::int32_t w, std::int64_t s, std::int32_t N, double r);
  // Five-division strip (kind 2): gates by r and n, the list reduced for many plates' worth, a plate
  // narrowed below r 0.84 (never past the space's right edge), then a single-kind block,
  // TFiveDivStripNest (Flag := its report) or the length search (packer 5). A packing whose usage
  // clears Min(0.8, 0.88 target) (× 0.8 when r < 2.8), target = Max(0.5, MinScore), becomes the
  // block. Any failure of the strip packing raises ENestError "Error in FUNC[FiveDivStripBlockGen]".
  static std::unique_ptr<TNestPartBlock> FiveDivStripBlockGen(const TNestRectList& PartRects,
                                                              const TNestingRectMap& rectMap,
                                                              const TNestingAttachTranses& attachTranses,
                                                              const TNestSpace& Space, double Gap, std::int32_t& Flag,
                                                              double MinScore, std::int32_t blockNum);
  // The single-kind block of Rects' first kind on Plate (algorithm 0), made again on the space
  // rectangle when it holds fewer parts than the kind's amount; the space's size as its plate.
  static std::unique_ptr<TNestPartBlock> SingleKindOrSpaceBlock(const TRect2D& Plate, const TNestRectList& Rects,
                                                                const TNestingRectMap& rectMap,
                                                                const TNestingAttachTranses& attachTranses,
                                                                const TNestSpace& Space, double Gap);
  // One RSKF run (or the replacing runner): BigRect >= 0 runs the big-first nest of that kind.
  static void RunRSKF(const TRect2D& Plate, const TNestRectList& Rects, double Gap, double Seconds,
                      std::int32_t BigRect, TNestedRects& Out);
  static void SetRSKFRunner(TRSKFRunner Runner);
  // One five-division strip run (or the replacing runner): answers the usage, writes the report.
  static double RunFiveDivStrip(const TRect2D& Plate, const TNestRectList& Rects, double Gap, bool Full,
                                double Target, TNestedRects& Out, std::int32_t& Report);
  static void SetFiveDivStripRunner(TFiveDivStripRunner Runner);

  // --- Block drivers (BlockDrivers.cpp, MultiRectMultiNest.cpp, StripBlockNest.cpp, ShapeListBlock.cpp) ---
  // The generator table the drivers call: the replaced one, else the real generators.
  static std::shared_ptr<const TBlockGenTable> BlockGenerators();
  // The real generators.
  static TBlockGenTable DefaultBlockGenerators();
  // Replaces the table (tests; set before any worker runs); an entry left empty calls the real
  // generator; no argument restores the real table.
  static void SetBlockGenerators(const TBlockGenTable* Table);
  // The drivers' stop test: the nester's stop flag or the packers' job stop.
  static bool DriverStopped();
  // The input of a driver is the whole job: no block yet, as many rectangles as the published
  // list and the same first amount.
  static bool IsWholeJobInput(const TNestRectList& PartRects, const TNestPartBlockList& NestBlocks);
  // Blocks space by space by method code FirstTry (0, 1, 3, 5, 6, 7; 10 and above take the strip
  // road): an identical single plate repeats the last block of its size (FCopyNum + 1), otherwise
  // the method's generators (with challengers for poor results; losers that were the block go to
  // EliminatedBlockSet) make one, cut on the space's plate count. PartRects and rectMap change in
  // place (amounts deducted, entries at 0 compacted away). Seeds column generation (slot 0 for
  // method 0, slot 2 for method 1) and, except methods 5 and 6, reports the plates of a complete
  // whole-job run through UpdateMinBlockNum. Answers the stop index (the space the loop ended at).
  // A generator's exception ends the loop with a warning; "Error in [MultiBlockGen]" (a shape
  // outside the rectangles) and "Amount Error!" raise ENestError.
  static std::int32_t MultiRectMultiNest(std::int32_t FirstTry, TNestRectList& PartRects,
                                         const TNestSpaceList& Spaces, double Gap,
                                         const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap,
                                         TNestPartBlockList& NestBlocks);
  // Blocks space by space, mainly depth-first, by first-try code FirstTry (0 to 3): a space of c
  // plates repeats the first earlier block of its size whose shapes have c more copies left (a
  // clone cut on c plates, or c more copies of the block); otherwise the depth-first generator (the
  // common-edge one for common-edge-all jobs with a gap; RSKF for code 2 past half the plates) makes
  // one, challenged by a rescue generator and the smart one when poor. Probe blocks for the block
  // integer program go to EliminatedBlockSet. PartRects and rectMap change in place. Code 0 seeds
  // slot 1, code 1 slot 3, and every way out leaves that slot done; the plates of a complete
  // whole-job run are reported through UpdateMinBlockNum. Generator exceptions reach the caller.
  // Answers the stop index.
  static std::int32_t MultiRectMultiPlateDFS(TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                             const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap,
                                             const TNsParam& NestParam, TNestPartBlockList& NestBlocks,
                                             std::int32_t FirstTry);
  // The time handed to the RSKF generator by the depth-first driver at its start: 5 s, or
  // min(20, 7 x NestTime) for NestTime >= 1.
  static std::int32_t MultiPlateRSKFSeconds(std::int32_t NestTime);
  // Blocks space by space by the RSKF generators, first-try code 0 or 1 (1: big-first, only when
  // a few large rectangle shapes make a moderate share of the job; a failed gate answers 0 with
  // nothing counted). A single plate repeats the last block of its size when the amounts allow; a
  // poor block is challenged by the strip generator (by bound-box rate), none by the smart one.
  // Counts the run in FRSFKThreadNum and, for jobs without a time limit, sets NestTotalTimeLimit.
  // A deduction below 0 raises ENestError "Error Amount"; generator exceptions reach the caller.
  // No seeding slot; the plates of a complete whole-job run are reported. Answers the stop index.
  static std::int32_t MultiRectMultiPlateRSKF(TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                              const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap,
                                              const TNsParam& NestParam, TNestPartBlockList& NestBlocks,
                                              std::int32_t FirstTry);
  // The job's total RSKF time in seconds for a plate estimate E and n rectangles.
  static std::int32_t RSKFTotalTime(std::int32_t E, std::int32_t n);
  // Strip blocks space by space over a growing share of the list (kind 2, or 3 where the smart
  // packer beat a poor strip layout); each block is cut on the space's plate count, a repeat on an
  // identical single plate adds a copy to the last block. Deducts the placed parts from PartRects
  // (never compacted: ids stay positions). AutoReced false sorts Spaces by CompareRectSpace.
  // Packer exceptions reach the caller.
  static void MultiRectStripNest(TNestRectList& PartRects, TNestSpaceList& Spaces, double Gap,
                                 const TNestingAttachTranses& attachTranses, const TNestingRectMap& rectMap,
                                 bool AutoReced, TNestPartBlockList& NestBlocks);
  // One three-division block (target 0.95) of the rectangle-like shapes of the list (groups of two
  // included) on the whole plate; GroupTrans receives the plate's lower-left corner. Fewer than two
  // shapes: nil, GroupTrans untouched. A failure is logged as a warning and answers nil.
  static std::unique_ptr<TNestPartBlock> MultiRectNest(const TNestPartShapes& Shapes, TNestPlate& APlate, double Gap,
                                                       bool useTotal, TPoint2D& GroupTrans);
  // The strip block of a shape list or of rectangles: no packing step, always nil (a failure of
  // the shape form is logged as a warning).
  static std::unique_ptr<TNestPartBlock> StripBlockNest(const TNestPartShapes& Shapes, TNestPlate& APlate,
                                                        double Gap, bool useTotal);
  static std::unique_ptr<TNestPartBlock> StripBlockNest(const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                                                        const TNestingAttachTranses& attachTranses,
                                                        const TRect2D& Space, double Gap, double MinScore);

  // --- Seed pool of column generation (SeedPool.cpp) ---
  // Seeds the pool from a block list. Index 0 .. 4 names a seeding slot: the slot is taken by one
  // compare-exchange from a negative value to SlotSeeding (a slot at 0 or above: nothing is done)
  // and ends at SlotDone on every path, an exception included. Any other index seeds without a
  // slot. Only blocks of one plate size are turned into a seed.
  static void InitializeSolution(std::int32_t index, const TNestPartBlockList& Blocks,
                                 const TShapeRectDict& shapeRects);
  // The suites of the blocks (each carried by its FCutRatio, or by as many plates as the rest
  // amounts allow when every cut ratio is 1), blocks for the rest amounts (added to ExtraBlocks,
  // an owning list of the caller's) and neighbouring suites of the same parts merged. Fewer than
  // two blocks or a stop request: empty. A block over the rest writes "Amount Error in
  // FUNC[InitializeSolution]" to the error log and the suites built so far are answered.
  static TBlockSuiteList CreateInitialBlockSuite(const TNestPartBlockList& Blocks, TNestPartBlockList& ExtraBlocks,
                                                 const TShapeRectDict& shapeRects);
  // One seed of the suites' patterns; published (pool and column-generation packer) only with 3
  // patterns or more and no stop request. Answers whether it was published.
  static bool AddToSolution(const TBlockSuiteList& Suites, const TShapeRectDict& shapeRects);
  // One space / rectangle (0, 0, width, height) per rectangular, not continued plate with a ratio
  // of at most MaxRatio, in plate order; a space carries the plate's ratio and user-defined flag.
  static TNestSpaceList GetNestSpaces(TNestPlates& Plates, std::int32_t MaxRatio);
  static std::vector<TRect2D> GetRectPlates(TNestPlates& Plates, std::int32_t MaxRatio);

  // --- Multi-plate methods (MultiPlateMethods.cpp, MultiPlateFourDiv.cpp) ---
  // Each fills NestBlocks (an owning list of the caller's) with blocks for the spaces; a block is
  // carried by FCutRatio plates (and FCopyNum more where the four-division driver reuses it). A
  // block whose parts collide is freed and raises ENestError "Error Block[ColumnGeneration]",
  // "Error Block[SVCNest]" or "Error Block[TreeSearch]"; blocks added before stay. Rectangle ids
  // are positions in PartRects (the keys of rectMap).
  //
  // Column generation (kind 22): runs only when the shared form holds more than two rectangles and
  // more than two spaces and the spaces' ratios agree (else -1, the slots untouched); opens the
  // five seeding slots, waits for the seeding sources (NestTime minutes, or 300 s) and runs the
  // seeded packer on the merged spaces within the same seconds. Answers the block count, -1 when
  // the wait failed or a stop came.
  static std::int32_t MultiPlateColumnGeneration(const TNestRectList& PartRects, const TNestSpaceList& Spaces,
                                                 double Gap, const TNestingAttachTranses& attachTranses,
                                                 const TNestingRectMap& rectMap, const TNsParam& NestParam,
                                                 TNestPartBlockList& NestBlocks);
  // SVC (kind 24): the packer for SVCSeconds; the blocks sorted by waste, the last one not full,
  // then seeded without a slot. Answers the block count.
  static std::int32_t MultiPlateSVCNest(const TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                        const TNestingAttachTranses& attachTranses, const TNestingRectMap& rectMap,
                                        const TNsParam& NestParam, TNestPartBlockList& NestBlocks);
  // Tree search (kind 20, full): one block per plate layout of the multi-plate depth-first packer;
  // strips become a common-edge block for common-edge mode 0 with Gap > 1e-6, else one mirrored
  // packing; empty layouts are dropped. Answers the block count.
  static std::int32_t MultiPlateTreeSearch(const TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                           const TNestingAttachTranses& attachTranses, const TNestingRectMap& rectMap,
                                           const TNsParam& NestParam, TNestPartBlockList& NestBlocks);
  // Four-division driver (method 16): walks the spaces, reusing a block where the amounts allow
  // and otherwise making one by the four-division generators (the smart generator where that is
  // poor), with value weights; PartRects and rectMap change with the amounts (a list without
  // rectangles of positive amount left is rebuilt). With FirstTry 0 it owns seeding slot 4: at the
  // end SlotDone, SlotFailed when an exception leaves it. A missing shape in a value update raises
  // ENestError "ShapeMap DictErr!" / "Shape2Amount DictErr!".
  static void MultiPlateFourDivBlock(TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                     const TNestingAttachTranses& attachTranses, TNestingRectMap& rectMap,
                                     const TNsParam& NestParam, TNestPartBlockList& NestBlocks,
                                     std::int32_t FirstTry);
  // The spaces of column generation: a space of the size of a kept one (within 0.001, straight or
  // turned) adds its ratio to it, any other is appended, in order.
  static TNestSpaceList MergeColumnGenerationSpaces(const TNestSpaceList& Spaces);
  // The SVC budget in seconds at s elapsed seconds: e := max(5, s); e < 25: max(15, min(nint(2.5 e),
  // 45)); e < 45: min(nint(1.65 e), 75); else min(nint(1.5 e), 100) (ties to even). With a time
  // limit (NestTime > 0) and rectangles: max(10, NestTime × 60 − s).
  static std::int32_t SVCSeconds(std::int64_t s, std::int32_t NestTime, bool HasRects);
  // The last step of column generation: when the list holds more than one block and its last is
  // carried by one plate, holds more than 4 parts and wastes more than 0.2, its parts are packed
  // again by the length search (on the plate cut to the block's width when the plate lies wide);
  // a packing of every copy narrower than 0.99 of the block replaces it (kind 22, one plate).
  static void ImproveLastBlock(const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                               const TNestingAttachTranses& attachTranses, double Gap,
                               TNestPartBlockList& NestBlocks);

  // --- Common-edge depth-first blocks (CoedgeDFSBlock.cpp) ---
  // Lays the strips of a depth-first packing (read top-down: mirrored) into Block from the plate's
  // top-left corner: each strip closed up to its common-edge array step, each later starting strip
  // pushed against the parts laid before by the common-edge chooser, every set of parts sharing
  // edges recorded as a common-cut group. Block comes with its document, gap and plate size.
  // A chooser's part that no strip part stands for raises ENestError "Can not find original
  // part!!!" with no placement left in the engine and no part linked to the working plate.
  static void GenerateBlockDFSWithCoedge(const TNestedRectsDFSList& Strips, const TNestingRectMap& rectMap,
                                         const TNestingAttachTranses& attachTranses, const TNsParam& NestParam,
                                         TNestPartBlock& Block);
  // Replaces the chooser the strip builder makes (tests; set before any worker runs; empty
  // restores TCoedgeChooser).
  static void SetCoedgeChooserFactory(TCoedgeChooserFactory Factory);
  // The depth-first generator for common-edge jobs (kind 20): sparse spaces (R < 0.6) go to the
  // plain depth-first generator, R < 0.65 with R × T < 8 gives nil; ladder from 0.86; a single
  // kind tries SingleBlockGenWithAmount first; the partial packings become a common-edge block
  // whose rest is filled.
  static std::unique_ptr<TNestPartBlock> MultiRectDFSWithCoedgeBlockGen(const TNestRectList& PartRects,
                                                                        const TNestingRectMap& rectMap,
                                                                        const TNestingAttachTranses& attachTranses,
                                                                        const TNestSpace& Space, double Gap,
                                                                        const TNsParam& NestParam,
                                                                        std::int32_t UsageEvaluate);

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
