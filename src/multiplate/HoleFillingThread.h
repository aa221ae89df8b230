// The hole-filling thread's registry: which hole-filling thread the current job has, and the
// flag through which other threads wait until it has processed the hole parts that nest as
// rectangles.
//
// Contract of the unit:
// - The registry slot holds a std::shared_ptr under a mutex. The job object calls SetInstance at
//   every construction (also with none) and ClearInstance (a compare-and-clear: only when the
//   slot still holds its own thread) before it releases its thread. GetInstance answers a copy
//   (empty for none), so a caller's handle keeps the thread alive after the job object let it go.
// - FBigRectsFilledOver is atomic: false from construction, set by the thread once its
//   rectangle-like hole parts are processed and at the latest when its body ends normally.
// - WaitForRectsFilled reads the replaceable clock: true at once when the flag is set; otherwise
//   false once Seconds × 1000 ms have passed, else a 25 ms sleep and true when the flag is set.
//   A null thread raises EAssertionFailed. WaitForInstance joins the current job's thread (the
//   branch cycles' one-time wait before they use the hole-filled groups); it holds a copy of the
//   slot while it waits and answers false when the slot is empty.
// - The thread (HoleFillingThreadBody.cpp) is built from the job's part shapes, its cluster
//   dictionary (borrowed) and a copy of its parameter record; the constructor starts a grouping
//   worker at once over a copy of the shape list (the strategy reorders the job's list meanwhile)
//   and joins it before a failure of its own shape analysis (a stop there) passes on.
//   The default thread has no parts: its body only sets the flag.
// - Execute fills the holes of the hole parts in order with the small parts through the NFP hole
//   filler (filter 1), books the copies each block allows against two amount books, and hands
//   the blocks (StrategyLevel > 0) and the multi-nested groups of the grouping worker to the
//   hosts' clusters as hole-filled groups, appended to what a cluster holds (the hand-over may
//   have given the host groups that other threads read already; none is replaced or freed);
//   cluster lookups take the dictionary's lock. A block that allows no copy or would overdraw a
//   count is freed and skipped with the warning "Error Message" (the attempts go on); an
//   exception of the filler (FillHost), of any type, is logged and ends that host's attempts.
//   FBigRectsFilledOver is stored with release order after the hand-over and on every way out.
// - Ownership: hole-filled groups go to the clusters; the blocks no cluster took and the
//   multi-nested groups never handed over stay with the thread and go with it. The grouping
//   worker is joined before its groups are read and before the destructor frees anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "jobmodel/NestIntf.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TGroupClusterDict;
class THoleFilledBlock;

class THoleFillingThread : public TThread {
 public:
  THoleFillingThread() = default;
  // The job's thread, created suspended (the job object starts it).
  THoleFillingThread(const TNestPartShapes& Parts, TGroupClusterDict* Clusters, const TNsParam& Param);
  ~THoleFillingThread() override;

  // Whether the job object makes a hole-filling thread for these parameters.
  static bool Wanted(const TNsParam& Param);

  // The thread of the current job (a copy of the slot), empty when none.
  static std::shared_ptr<THoleFillingThread> GetInstance();
  // Stores the job's thread (or none) in the slot.
  static void SetInstance(std::shared_ptr<THoleFillingThread> Thread);
  // Empties the slot when it holds Thread; answers whether it did.
  static bool ClearInstance(const THoleFillingThread* Thread);
  // Waits until the current job's thread (GetInstance) has finished; false at once when none.
  static bool WaitForInstance();
  // True when the thread's flag is set within Seconds (see the header comment).
  static bool WaitForRectsFilled(THoleFillingThread* Thread, std::int32_t Seconds);

  std::atomic<bool> FBigRectsFilledOver{false};

  // Read by the tests once the thread has finished.
  const TNestPartShapes& HoleParts() const { return FHoleParts; }
  const TNestPartSuiteList& LittleParts() const { return FLittleParts; }
  std::int32_t BlockCount() const { return FBlockCount; }
  const TShapeCountDict& PartsAmount() const { return FPartsAmount; }

 protected:
  void Execute() override;
  // One call of the hole filler for a host: TArbitraryNFPNester::NestFillHole with caller mode 1
  // over the job's clusters (null or a block whose first member is the host). Virtual so that a
  // test can stand in for the filler.
  virtual std::unique_ptr<THoleFilledBlock> FillHost(TNestPartShape* Host, TNestPartSuiteList& Suites,
                                                     bool WithOffset);

 private:
  using TGroupDict = TDictionary<TNestPartShape*, std::vector<TNestPartGroup*>>;
  void Fill(TNestPartShape* Host, bool WithOffset);
  // The first run hands the remaining multi-nested groups to their clusters.
  void HandOver();
  // Joins the grouping worker; lists its groups by first shape once.
  void BuildGroupDict();
  // The groups of the list taken out of FMultiNestedGroups into Target (owning).
  void TakeMultiNested(const std::vector<TNestPartGroup*>& Groups, TNestPartGroupList& Target);
  void CopyAmount();
  // The constructor's part after the grouping worker has started: the hole parts, the little
  // parts and the amount books.
  void Classify(double gap, bool byPriority);

  TShapeCountDict FPartsNum;
  TShapeCountDict FPartsAmount;
  TDictionary<TNestPartShape*, std::int32_t> FLittlePartsDict;
  std::int32_t FBlockCount = 0;
  TNestPartShapes FParts;  // the copy the grouping worker walks
  std::unique_ptr<TDummyThread> FMultiNestedGroupThread;
  TNestPartGroupList FMultiNestedGroups{true};
  TNestPartGroupList FKeptBlocks{true};  // blocks no cluster took
  TGroupDict FGroupDict;
  bool FGroupDictBuilt = false;
  bool FRectsOver = false;  // the hand-over has run
  TNestPartShapes FHoleParts;
  TNestPartSuiteList FLittleParts;
  TGroupClusterDict* FPartClusters = nullptr;
  TNsParam FNestParam;
};

}  // namespace quorvan
