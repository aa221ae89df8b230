/*
 * Runs one background solve per job that picks blocks for the plates and leaves them in a
 * class-held dictionary. Control goes from Initialize and Create to the caller's start, then
 * through Execute, which polls until the rectangle threads are done, into Solve, which gathers
 * blocks, calls the runner and files the result. The class lock covers the shared thread and
 * dictionary, and since Solve takes it to file its result, the static functions let go of it
 * before they wait. Finalize must join the thread before the dictionary goes.
 */
#include "multiplate/BlockILPThread.h"

#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/BlocksILP.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/UdfGroup.h"
#include "multiplate/MultiRectNestThread.h"
#include "platform/rtl/Clock.h"

namespace quorvan {

std::mutex TBlockILPThread::FClassLock;
std::shared_ptr<TBlockILPThread> TBlockILPThread::FILPThread;
std::unique_ptr<TSizeKeyBlockDict> TBlockILPThread::FILPBlocks;

namespace {

// The slot is built on first use and has no lock, so a replacement must be in place before a
// thread can read it.
TILPSolveRunner& SolveSlot() {
  static TILPSolveRunner runner;
  return runner;
}

std::unique_ptr<TNestPartBlockList> RunSolve(const TNestPartBlockList& Blocks, const TNestPlates& Plates,
                                             const TNsParam& Param, std::int32_t MinBlockNum,
                                             const TShapeCountDict* UdfAmounts) {
  if (const TILPSolveRunner& runner = SolveSlot(); runner) return runner(Blocks, Plates, Param, MinBlockNum, UdfAmounts);
  return TBlocksILP::MultiRectMultiPlateILP(Blocks, Plates, Param, MinBlockNum, UdfAmounts);
}

// Clears FILPRunning on every way out of the solve.
class TRunningGuard {
 public:
  explicit TRunningGuard(std::atomic<bool>& Flag) : FFlag(Flag) {}
  ~TRunningGuard() { FFlag.store(false); }
  TRunningGuard(const TRunningGuard&) = delete;
  TRunningGuard& operator=(const TRunningGuard&) = delete;

 private:
  std::atomic<bool>& FFlag;
};

}  // namespace

TBlockILPThread::TBlockILPThread(TNestPlates* Plates) : FPlates(Plates) {}

TBlockILPThread::~TBlockILPThread() {
  Terminate();
  try {
    WaitFor();
  } catch (...) {
    // released from its own body: the base lets the thread run out
  }
}

TBlockILPThread* TBlockILPThread::Create(TNestPlates* Plates) {
  std::lock_guard<std::mutex> guard(FClassLock);
  if (!FILPThread) FILPThread.reset(new TBlockILPThread(Plates));
  return FILPThread.get();
}

void TBlockILPThread::WaitForILP() {
  std::shared_ptr<TBlockILPThread> thread;
  {
    std::lock_guard<std::mutex> guard(FClassLock);
    // The copied handle keeps the thread alive after the lock is released. Waiting with the lock
    // held would deadlock, because Solve needs the same lock to file its blocks.
    thread = FILPThread;
  }
  if (!thread) return;
  // This ends a thread that is still polling, after at most the current 100 ms sleep. A solve that
  // has begun does not read the flag, so the wait then lasts until the solve returns.
  thread->FKillFirst.store(true);
  if (!thread->Finished()) thread->WaitFor();
}

void TBlockILPThread::Initialize() {
  // Called before the lock is taken, because Finalize locks the same non-recursive mutex.
  Finalize();
  std::lock_guard<std::mutex> guard(FClassLock);
  FILPBlocks = std::make_unique<TSizeKeyBlockDict>();
}

void TBlockILPThread::Finalize() {
  std::shared_ptr<TBlockILPThread> thread;
  {
    std::lock_guard<std::mutex> guard(FClassLock);
    thread = std::move(FILPThread);
    FILPThread.reset();
  }
  if (thread) thread->WaitFor();  // joined before anything is freed
  thread.reset();
  // Declared outside the locked scope so that the dictionary and its blocks are destroyed after
  // the mutex is free.
  std::unique_ptr<TSizeKeyBlockDict> blocks;
  {
    std::lock_guard<std::mutex> guard(FClassLock);
    blocks = std::move(FILPBlocks);
  }
}

TBlockILPThread* TBlockILPThread::ILPThread() {
  std::lock_guard<std::mutex> guard(FClassLock);
  return FILPThread.get();
}

TSizeKeyBlockDict* TBlockILPThread::ILPBlocks() {
  std::lock_guard<std::mutex> guard(FClassLock);
  return FILPBlocks.get();
}

void TBlockILPThread::SetSolveRunner(TILPSolveRunner Runner) { SolveSlot() = std::move(Runner); }

void TBlockILPThread::Execute() {
  SetPriority(tpHighest);
  // Waiting for the counted rectangle threads.
  std::int32_t polls = 0;
  // The count is tested before it is raised, so the limit is passed on the sleep that starts with
  // polls at 2001. That is sleep 2002, about 200 seconds in all.
  while (true) {
    if (TBlockNester::IsTerminated() || FKillFirst.load()) break;
    Clock().SleepMs(100);
    if (TMultiRectNestThread::CanStartILP() || polls > 2000) break;
    ++polls;
  }
  // The loop can also end on a stop or on the poll limit, so readiness is asked again before the
  // solve.
  if (!TMultiRectNestThread::CanStartILP() || FKillFirst.load()) return;
  Solve();
}

void TBlockILPThread::Solve() {
  // Set up before the flag is raised, so the early returns below and an exception also leave it
  // false.
  TRunningGuard running(FILPRunning);
  // The published blocks, then the full eliminated ones; the list only refers to them.
  TNestPartBlockList collected(false);
  {
    std::vector<TNestPartBlock*> blocks;
    blocks.reserve(512);
    if (TLockedBlockSet* set = TBlockNester::RectNestBlockSet())
      set->ForEach([&](TNestPartBlock* Block) { blocks.push_back(Block); });
    if (TLockedBlockSet* set = TBlockNester::EliminatedBlockSet())
      set->ForEach([&](TNestPartBlock* Block) {
        if (Block->FIsFull) blocks.push_back(Block);
      });
    for (TNestPartBlock* block : blocks) collected.AddBlock(block);
  }
  // The minimum of 6 also guarantees that Block(0) below exists.
  if (collected.BlockCount() < 6 || TBlockNester::IsTerminated() || FPlates == nullptr) return;
  FILPRunning.store(true);
  TNestDocument* doc = collected.Block(0)->NestDocument();
  if (doc == nullptr) return;
  const TNsParam& param = doc->FNestParam;
  // The amounts of the shared rectangles, when one of them is a user-defined group.
  std::unique_ptr<TShapeCountDict> udfAmounts;
  if (param.UdfGroupFirst) {
    auto amounts = std::make_unique<TShapeCountDict>();
    bool hasUdf = false;
    const TNestRectList& rects = TBlockNester::NestingRects();
    for (const auto& [i, shape] : TBlockNester::NestingRectMap()) {
      // The map's index is checked against the rectangle list before use, and an entry outside it
      // adds no amount.
      if (i < 0 || i >= static_cast<std::int32_t>(rects.size())) continue;
      amounts->AddOrSetValue(shape, rects[static_cast<std::size_t>(i)].Amount);
      if (dynamic_cast<TUdfGroup*>(shape) != nullptr) hasUdf = true;
    }
    if (hasUdf) udfAmounts = std::move(amounts);
  }
  std::unique_ptr<TNestPartBlockList> result =
      RunSolve(collected, *FPlates, param, TBlockNester::MinBlockNum(), udfAmounts.get());
  if (!result || result->BlockCount() < 3 || TBlockNester::IsTerminated()) return;  // freed with the result
  result->SortByWaste();
  std::lock_guard<std::mutex> guard(FClassLock);
  if (!FILPBlocks) return;
  // AddBlocks takes the list's blocks over; the ones it does not file (held already) are freed.
  std::vector<TNestPartBlock*> blocks = result->Blocks();
  (void)FILPBlocks->AddBlocks(*result);
  // Works on the pointer copy made before AddBlocks, since the result list may no longer hold the
  // blocks afterwards.
  for (TNestPartBlock* block : blocks) {
    TNestPartBlockList* list = FILPBlocks->GetList(block->GetSizeCode());
    if (list == nullptr || !list->HasBlock(block)) delete block;
  }
}

}  // namespace quorvan
