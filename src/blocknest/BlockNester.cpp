/*
 * Holds the state that the threads of a nesting job share, and its life cycle. Initialize resets
 * the counters and flags and creates the containers and an empty form; PublishNestingForm fills
 * that form once, after which readers use it without a lock; Finalize frees everything. Both ends
 * replace the containers without a lock, so job threads may run only between them. WaitForPrepared
 * polls the status slots until the initial solutions are ready or time runs out. The solution list
 * owns its items, while the block sets hold bare pointers that whoever empties them must delete.
 */
#include "blocknest/BlockNester.h"

#include <algorithm>

#include "jobmodel/blocks/PartBlock.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"

namespace quorvan {

// --- TLockedSolutionList ---

void TLockedSolutionList::Add(std::unique_ptr<TRectSolution> Solution) {
  // Null is dropped here, so ForEach can dereference each item untested.
  if (!Solution) return;
  std::lock_guard<std::mutex> guard(FLock);
  FItems.push_back(std::move(Solution));
}

std::int32_t TLockedSolutionList::Count() {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<std::int32_t>(FItems.size());
}

void TLockedSolutionList::ForEach(const std::function<void(TRectSolution&)>& Visit) {
  std::lock_guard<std::mutex> guard(FLock);
  // Visit runs under the lock, and the mutex is not recursive: a callback that calls this list
  // again would deadlock.
  for (auto& item : FItems) Visit(*item);
}

void TLockedSolutionList::FreeAll() {
  // Declared outside the locked scope so that the solutions are destroyed after the lock is
  // released.
  std::vector<std::unique_ptr<TRectSolution>> items;
  {
    std::lock_guard<std::mutex> guard(FLock);
    items.swap(FItems);
  }
}

// --- TLockedBlockSet ---

bool TLockedBlockSet::Add(TNestPartBlock* Block) {
  if (Block == nullptr) return false;
  std::lock_guard<std::mutex> guard(FLock);
  // Each pointer is kept once, since a duplicate would be deleted twice in FreeSetBlocks. After
  // false the set has not taken the block.
  if (std::find(FItems.begin(), FItems.end(), Block) != FItems.end()) return false;
  FItems.push_back(Block);
  return true;
}

bool TLockedBlockSet::Contains(const TNestPartBlock* Block) {
  std::lock_guard<std::mutex> guard(FLock);
  return std::find(FItems.begin(), FItems.end(), Block) != FItems.end();
}

std::int32_t TLockedBlockSet::Count() {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<std::int32_t>(FItems.size());
}

void TLockedBlockSet::ForEach(const std::function<void(TNestPartBlock*)>& Visit) {
  std::lock_guard<std::mutex> guard(FLock);
  for (TNestPartBlock* block : FItems) Visit(block);
}

std::vector<TNestPartBlock*> TLockedBlockSet::TakeAll() {
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<TNestPartBlock*> items;
  // The swap leaves the set empty, so each block is handed out to one caller only.
  items.swap(FItems);
  return items;
}

// --- TBlockNester state ---

std::atomic<std::int32_t> TBlockNester::MaxBlockCount{150};
std::atomic<std::int32_t> TBlockNester::SpeedBlockCount{75};
std::atomic<std::int32_t> TBlockNester::NestTotalTimeLimit{0};
std::array<std::atomic<std::int32_t>, 5> TBlockNester::InitialSolutionStatus{-2, -2, -2, -2, -2};
std::atomic<bool> TBlockNester::WaitTimeOver{true};
std::atomic<std::int32_t> TBlockNester::FRSFKThreadNum{0};
TCriticalSection TBlockNester::FRSKFFillSection;
TCriticalSection TBlockNester::UpdateMinBlockNumSection;
TCriticalSection TBlockNester::FCriticalSection;
std::atomic<bool> TBlockNester::FTerminate{false};
std::int32_t TBlockNester::FHeuristicFlag0 = 0;
// MaxInt means no count has been reported yet, so the first valid one replaces it.
std::int32_t TBlockNester::FMinBlockNum = TBlockNester::MaxInt;
std::atomic<double> TBlockNester::FNestingGap{0.0};
std::unique_ptr<TLockedSolutionList> TBlockNester::FInitialNestSolution;
std::unique_ptr<TLockedBlockSet> TBlockNester::FRectNestBlockSet;
std::unique_ptr<TLockedBlockSet> TBlockNester::FEliminatedBlockSet;
std::mutex TBlockNester::FFormLock;
std::atomic<bool> TBlockNester::FFormPublished{false};
std::unique_ptr<TBlockNester::TNestingForm> TBlockNester::FForm;

namespace {

template <class TDict>
void CopyDict(const TDict& Source, TDict& Target) {
  // Source and Target must be different objects, or the clearing would wipe the data to copy.
  Target.Clear();
  for (const auto& entry : Source) Target.Add(entry.first, entry.second);
}

void FreeSetBlocks(TLockedBlockSet* Set) {
  if (Set == nullptr) return;
  for (TNestPartBlock* block : Set->TakeAll()) delete block;
}

}  // namespace

void TBlockNester::Initialize() {
  MaxBlockCount.store(150);
  SpeedBlockCount.store(75);
  NestTotalTimeLimit.store(0);
  for (auto& slot : InitialSolutionStatus) slot.store(SlotClosed);
  WaitTimeOver.store(true);
  FRSFKThreadNum.store(0);
  {
    TCSGuard guard(UpdateMinBlockNumSection);
    FMinBlockNum = MaxInt;
  }
  {
    TCSGuard guard(FCriticalSection);
    FHeuristicFlag0 = 0;
  }
  FTerminate.store(false);

  // Leftovers of a former job that was not finalised are freed.
  if (FInitialNestSolution) FInitialNestSolution->FreeAll();
  FreeSetBlocks(FRectNestBlockSet.get());
  // Both sets delete their blocks, so a block must never be in the two at once.
  FreeSetBlocks(FEliminatedBlockSet.get());
  FInitialNestSolution = std::make_unique<TLockedSolutionList>();
  FRectNestBlockSet = std::make_unique<TLockedBlockSet>();
  FEliminatedBlockSet = std::make_unique<TLockedBlockSet>();
  {
    std::lock_guard<std::mutex> guard(FFormLock);
    // The flag falls before the old form is destroyed, so a getter called from then on returns the
    // empty defaults.
    FFormPublished.store(false);
    FForm = std::make_unique<TNestingForm>();
  }
  TCGRectNest::Initialize();
}

void TBlockNester::Finalize() {
  if (FInitialNestSolution) FInitialNestSolution->FreeAll();
  FInitialNestSolution.reset();
  FreeSetBlocks(FRectNestBlockSet.get());
  FRectNestBlockSet.reset();
  FreeSetBlocks(FEliminatedBlockSet.get());
  FEliminatedBlockSet.reset();
  std::lock_guard<std::mutex> guard(FFormLock);
  FFormPublished.store(false);
  // References handed out by the form getters end here.
  FForm.reset();
}

void TBlockNester::SetHeuristicFlag0(std::int32_t Flag) {
  TCSGuard guard(FCriticalSection);
  FHeuristicFlag0 = Flag;
}

std::int32_t TBlockNester::HeuristicFlag0() {
  TCSGuard guard(FCriticalSection);
  return FHeuristicFlag0;
}

void TBlockNester::UpdateMinBlockNum(std::int32_t n) {
  // Zero and negative counts are ignored, as they would otherwise stick as the minimum.
  if (n <= 0) return;
  TCSGuard guard(UpdateMinBlockNumSection);
  FMinBlockNum = std::min(FMinBlockNum, n);
}

std::int32_t TBlockNester::MinBlockNum() {
  TCSGuard guard(UpdateMinBlockNumSection);
  return FMinBlockNum;
}

bool TBlockNester::WaitForPrepared(std::int64_t Seconds) {
  auto S = [](int i) { return InitialSolutionStatus[static_cast<std::size_t>(i)].load(); };
  const std::int64_t fullMs = Seconds * 1000;
  // This is 60% of the full time: for 10 seconds, 6000 of 10000 ms.
  const std::int64_t partMs = Seconds * 600;
  TStopwatch watch = TStopwatch::StartNew();
  while (S(0) < 1 || S(1) < 1 || S(2) < 1 || S(3) < 1) {
    Clock().SleepMs(80);
    const std::int64_t elapsed = watch.ElapsedMilliseconds();
    if (elapsed > fullMs || IsTerminated()) break;
    // Past that mark a sum of 3 over the four slots is enough; a negative status lowers the sum.
    if (elapsed > partMs && S(0) + S(1) + S(2) + S(3) >= 3) break;
    // After five seconds a failure in slot 0 or 2 ends the wait early.
    if (elapsed >= 5000 && (S(0) == SlotFailed || S(2) == SlotFailed)) break;
  }
  // Slot 3 does not count towards the result. It is fixed before the extra wait, so slot 4 cannot
  // change it either.
  const bool result = S(0) == SlotDone || S(1) == SlotDone || S(2) == SlotDone;
  if (S(0) == SlotDone && S(1) == SlotDone && S(2) + S(3) >= 1) {
    TStopwatch second = TStopwatch::StartNew();
    do {
      if (S(4) >= 1 || IsTerminated()) break;
      Clock().SleepMs(50);
    } while (second.ElapsedMilliseconds() <= 6000);
  }
  WaitTimeOver.store(true);
  return result;
}

bool TBlockNester::PublishNestingForm(const TNestRectList& Rects, const TNestSpaceList& Spaces,
                                      const TNestingRectMap& RectMap, const TNestingAttachTranses& AttachTranses,
                                      double Gap) {
  std::lock_guard<std::mutex> guard(FFormLock);
  // The form is written once per Initialize. A second call changes nothing, which is what lets
  // readers go without the lock. The relaxed load suffices because writers are ordered by the
  // mutex.
  if (!FForm || FFormPublished.load(std::memory_order_relaxed)) return false;
  FForm->Rects = Rects;
  FForm->Spaces = Spaces;
  CopyDict(RectMap, FForm->RectMap);
  CopyDict(AttachTranses, FForm->AttachTranses);
  FNestingGap.store(Gap);
  // Must stay the last store: its release pairs with the acquire in NestingFormPublished, so a
  // reader that sees true also sees the complete form and gap.
  FFormPublished.store(true, std::memory_order_release);
  return true;
}

bool TBlockNester::NestingFormPublished() { return FFormPublished.load(std::memory_order_acquire); }

bool TBlockNester::CopyNestingForm(TNestRectList& Rects, TNestSpaceList& Spaces, TNestingRectMap& RectMap,
                                   TNestingAttachTranses& AttachTranses, double& Gap) {
  // On false the caller's arguments stay as they were.
  if (!NestingFormPublished()) return false;
  Rects = FForm->Rects;
  Spaces = FForm->Spaces;
  CopyDict(FForm->RectMap, RectMap);
  CopyDict(FForm->AttachTranses, AttachTranses);
  Gap = FNestingGap.load();
  return true;
}

namespace {
// The getters return references, so they need lasting objects to refer to before a form is
// published.
const TNestRectList EmptyRects;
const TNestSpaceList EmptySpaces;
const TNestingRectMap EmptyRectMap;
const TNestingAttachTranses EmptyAttachTranses;
}  // namespace

const TNestRectList& TBlockNester::NestingRects() { return NestingFormPublished() ? FForm->Rects : EmptyRects; }

const TNestSpaceList& TBlockNester::NestingSpaces() { return NestingFormPublished() ? FForm->Spaces : EmptySpaces; }

const TNestingRectMap& TBlockNester::NestingRectMap() {
  return NestingFormPublished() ? FForm->RectMap : EmptyRectMap;
}

const TNestingAttachTranses& TBlockNester::NestingAttachTranses() {
  return NestingFormPublished() ? FForm->AttachTranses : EmptyAttachTranses;
}

std::int32_t TBlockNester::NestingRectCount() {
  if (NestingFormPublished()) return static_cast<std::int32_t>(FForm->Rects.size());
  // The lock is needed because the pointer itself may be replaced. The answer is -1 without a form
  // and 0 while it is unpublished.
  std::lock_guard<std::mutex> guard(FFormLock);
  return FForm ? 0 : -1;
}

}  // namespace quorvan
