// The strategy's background workers: which rectangle, circle and integer-program threads start
// under which job conditions, the per-plate join of the worker whose blocks a mode needs, the job
// driver's waits that file each rectangle thread's blocks in its dictionary, the late C, G and D
// threads, and the one-closure single-shape searches.
//
// Contract of the unit:
// - Everything here runs on the job driver's thread. A stop request of a wait asks only the
//   joined thread (and its add-on thread) to end; the class-level stop flags stay the job-wide
//   stop (dispatcher and destructor), so the other workers and the driver's own block calls go on.
// - StartNestThreads clears the job-wide stop flags of the block nester, the rectangle packers,
//   the column generation and the circle packer before it starts anything.
// - The seven one-closure searches are created suspended with the roster and started by
//   StartSearchThreads once the strategy is whole; with the block modes switched off no worker
//   of any kind starts, as with a short optimisation.
// - A dictionary is filled once per thread (C and G add to the clones of B's good blocks); a
//   thread never started (C or G after a failed DeductAmount) is never joined.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "blocknest/BlockNester.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/results/TaskInfo.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiCircleNesterThread.h"
#include "multiplate/MultiRectNestThread.h"
#include "multiplate/RectNestThread.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// The workers take the job's plate list as their constructors do; they only read it.
TNestPlates* Borrowed(const TNestPlates* Plates) { return const_cast<TNestPlates*>(Plates); }

// Lets the worker work out its own rectangle lists from the parts. The thread comes back
// unstarted, and the field that receives the raw pointer owns it until StartOrFree or
// FreeRectangleWorkers deletes it.
TMultiRectNestThread* FromParts(TNestPartShapes* Parts, TNestPlates* Plates, const TNsParam& Param,
                                std::int32_t Code) {
  return new TMultiRectNestThread(Parts, Plates, Param, true, Code);
}

// Hands the new worker the rectangle lists already held by A, so A must be constructed, and not
// yet freed, when this is called.
TMultiRectNestThread* FromLists(const TMultiRectNestThread& A, const TNsParam& Param, std::int32_t Code) {
  return new TMultiRectNestThread(A.FPartRects, A.FRectSpaces, A.FRectMap, A.FAttachTranses, Param, Code);
}

// Takes the lists from the block nester's class-level state rather than from a thread, so the
// worker sees what those lists hold at the moment of the call.
TMultiRectNestThread* FromNestingLists(const TNsParam& Param, std::int32_t Code) {
  return new TMultiRectNestThread(TBlockNester::NestingRects(), TBlockNester::NestingSpaces(),
                                  TBlockNester::NestingRectMap(), TBlockNester::NestingAttachTranses(), Param, Code);
}

// Starts the thread when it has something to pack; otherwise frees it and clears the field.
void StartOrFree(TMultiRectNestThread*& Thread) {
  // The parameter is a reference to the strategy's field: clearing it makes later null tests, such
  // as the one in CollectRectBlocks, treat the worker as one that was not created.
  if (Thread == nullptr) return;
  if (Thread->CanStart()) {
    Thread->Start();
  } else {
    delete Thread;
    Thread = nullptr;
  }
}

// An absent thread, or one without a block list, counts as 0, so callers can compare the result
// without testing the pointer.
std::int32_t OwnBlockCount(const TMultiRectNestThread* Thread) {
  return Thread != nullptr && Thread->FNestBlocks ? Thread->FNestBlocks->BlockCount() : 0;
}

// Started and not yet finished. A search still suspended is not live, so WaitForBlockThread passes
// on to its next test instead of joining it.
bool IsLive(const TThread* Thread) { return Thread != nullptr && !Thread->Suspended() && !Thread->Finished(); }

// Guards GWorkerReport, which is shared by all strategies in the process.
std::mutex GReportLock;
TUtilStrategy::TWorkerReport GWorkerReport;

}  // namespace

// Fills null fields only, so a repeated call keeps dictionaries that already hold blocks. A
// dictionary added here must also be added to the list in FreeRectangleWorkers, which deletes the
// same set.
void TUtilStrategy::CreateBlockDicts() {
  for (TSizeKeyBlockDict** d : {&FNestBlocksA, &FNestBlocksB, &FNestBlocksD, &FNestBlocksX, &FNestBlocksC,
                                &FNestBlocksG, &FNestBlocksE, &FNestBlocksF, &FNestBlocksFR, &FNestBlocksY,
                                &FNestBlocksYR, &FNestBlocksYS, &FNestBlocksYSAddOn, &FNestBlocksYT,
                                &FNestBlocksYTAddOn, &FNestBlocksP, &FNestBlocksQ, &FNestBlocksZ})
    if (*d == nullptr) *d = new TSizeKeyBlockDict();
}

void TUtilStrategy::FreeRectangleWorkers() {
  // Freeing a thread joins it (a never-started one returns at once) and frees its add-on thread.
  for (TMultiRectNestThread** t :
       {&FRectNestThreadQ, &FRectNestThreadA, &FRectNestThreadB, &FRectNestThreadC, &FRectNestThreadD,
        &FRectNestThreadG, &FRectNestThreadE, &FRectNestThreadF, &FRectNestThreadFR, &FRectNestThreadY,
        &FRectNestThreadYR, &FRectNestThreadX, &FRectNestThreadP, &FRectNestThreadZ, &FRectNestThreadYS,
        &FRectNestThreadYT}) {
    // Deleting a null pointer does nothing, so workers that were not created need no test, and
    // nulling the field makes a second call harmless.
    delete *t;
    *t = nullptr;
  }
  for (TMultiCircleNesterThread** t : {&FMultiCircleNester0, &FMultiCircleNester1, &FMultiCircleNester2}) {
    delete *t;
    *t = nullptr;
  }
  for (TSizeKeyBlockDict** d : {&FNestBlocksA, &FNestBlocksB, &FNestBlocksD, &FNestBlocksX, &FNestBlocksC,
                                &FNestBlocksG, &FNestBlocksE, &FNestBlocksF, &FNestBlocksFR, &FNestBlocksY,
                                &FNestBlocksYR, &FNestBlocksYS, &FNestBlocksYSAddOn, &FNestBlocksYT,
                                &FNestBlocksYTAddOn, &FNestBlocksP, &FNestBlocksQ, &FNestBlocksZ}) {
    // The dictionaries go after the threads have been joined and freed. Since the fields are null
    // again, CreateBlockDicts can build a fresh, empty set.
    delete *d;
    *d = nullptr;
  }
}

// Looks for at least two part kinds in the fill range with feature 3 whose summed area exceeds the
// first plate or half of the job's hull area. Example: plate 1000, total hull 1600, two kinds of
// area 10 with amount 40. The first gives 10 * 1.05 * 40 = 420, but count is 1; the second brings
// 840, which is above 800, so the answer is true. One kind alone does not qualify, however large
// its amount.
bool TUtilStrategy::NeedsCircleThreads() const {
  const double plateArea = FPlates->Count() > 0 ? (*FPlates)[0]->AvailArea() : 0.0;
  const double halfHull = 0.5 * FNestingTask->FNestingPartTotalHullArea;
  std::int32_t count = 0;
  double area = 0.0;
  for (std::int32_t i = 0; i < FParts->Count(); ++i) {
    TNestPartShape* s = (*FParts)[i];
    const double fill = s->GetFillRatio();
    // Both bounds are exclusive. Written as a negated range, the test also skips a fill ratio that
    // is not a number.
    if (!(fill > 0.65 && fill < 0.786) || s->GetShapeFeature() != 3) continue;
    ++count;
    area += s->OccupiedArea(true) * 1.05 * s->GetAmount();
    if (count >= 2 && (area > plateArea || area > halfHull)) return true;
  }
  return false;
}

void TUtilStrategy::StartNestThreads() {
  // 1. A new job: no job-wide stop is left from an earlier pass.
  TBlockNester::SetTerminate(false);
  RectNestTerminated.store(false);
  ColumnGenerationTerminated.store(false);
  TCirclePacking::FClassStop.store(false);
  const TNsParam& p = FNestParam;
  // Holds for a non-zero level, negative ones included, whereas the E, F, FR and Y group below
  // asks for a level above 0.
  const bool level = p.StrategyLevel != 0;
  // Without the block modes nobody takes the workers' blocks: none is started.
  const bool workers = p.OptimizeCount > 8 && BlockModesEnabled();
  // 2. Rectangle threads.
  if (workers && p.AngleStep < 91 && FIteratedCount.load() == 0 && !FGoBreak.load()) {
    // A comes first because B, E, F, FR, Y, YR, P and Q are built from its lists. It is started
    // further down, after those siblings exist.
    FRectNestThreadA = FromParts(FParts, Borrowed(FPlates), p, 1);
    const TMultiRectNestThread& a = *FRectNestThreadA;
    FRectNestThreadB = FromLists(a, p, 0);
    if (p.StrategyLevel > 0) {
      FRectNestThreadE = FromLists(a, p, 3);
      FRectNestThreadF = FromLists(a, p, 13);
      FRectNestThreadFR = FromLists(a, p, 15);
      FRectNestThreadY = FromLists(a, p, 4);
      FRectNestThreadY->Start();
      const double plateArea = FPlates->Count() > 0 ? (*FPlates)[0]->AvailArea() : 0.0;
      // The job's hull area measured in first plates; without plates it is 0, which keeps YR, P
      // and Q from being made. Example: with several plates, a ratio of 2 allows YR (above 1.5)
      // but not P and Q (above 3.5).
      const double hullRatio = plateArea > 0.0 ? FNestingTask->FNestingPartTotalHullArea / plateArea : 0.0;
      if (FPlates->Count() > 1 && hullRatio > 1.5) {
        FRectNestThreadYR = FromLists(a, p, 8);
        FRectNestThreadYR->Start();
      }
      if (FPlates->Count() > 1 && FParts->Count() > 3 && hullRatio > 3.5 && FRectRatio < 2 && p.NestPriority < 0) {
        FRectNestThreadP = FromLists(a, p, 21);
        FRectNestThreadP->Start();
        FRectNestThreadQ = FromLists(a, p, 22);
        FRectNestThreadQ->Start();
      }
      if (p.NestPriority < 0) {
        FRectNestThreadYT = FromParts(FParts, Borrowed(FPlates), p, 20);
        FRectNestThreadYT->Start();
        const std::int32_t cores = FNestDoc->FCPUCores;
        // With 8 to 11 cores, Z is made here only for FRectRatio 0 and fewer than 45 parts; from
        // 12 cores on these two limits fall away. Example: 8 cores and 50 parts give no Z now, but
        // StartThreadsWhileNesting may still make it later, because it tests the field for null.
        if (FParts->Count() > 2 && cores >= 8 && ((FRectRatio == 0 && FParts->Count() < 45) || cores >= 12)) {
          FRectNestThreadZ = FromNestingLists(p, 16);
          FRectNestThreadZ->Start();
        }
      }
    }
    // X needs the group dictionary of the add strategy, so it is left out while FAddStrategy is
    // null, and for lists of 50 parts or more.
    if (level && FParts->Count() < 50)
      if (TAddStrategy* add = FAddStrategy.load(); add != nullptr)
        FRectNestThreadX = new TRectNestThread(FParts, add->FPartGroupDict, Borrowed(FPlates), p, true);
    // 3.
    StartOrFree(FRectNestThreadA);
    // A may just have been freed, so the reference a must not be used from here on; calls of
    // FromLists belong above this point. If A is gone, StartThreadsWhileNesting returns early and
    // makes none of the late threads.
    StartOrFree(FRectNestThreadB);
    for (TMultiRectNestThread* t : {FRectNestThreadE, FRectNestThreadF, FRectNestThreadFR, FRectNestThreadX})
      if (t != nullptr) t->Start();
  }
  // 4. The one-closure searches, created suspended (StartSearchThreads starts them).
  if (workers) {
    // On later iterations only FRegularBlockCalcThread1 is created again; the other searches
    // belong to the first pass.
    const bool first = FIteratedCount.load() == 0;
    if (first) {
      // The qualified call runs TUtilStrategy's own version of the search, even if a derived class
      // overrides it. The same holds for the searches below.
      FGroupCalcThread = SearchThread(
          [](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) { s.TUtilStrategy::TryCalcOtherGroup(d, l); });
      // Fields and searches do not pair up by name: this field runs TryCalcSpecialBlocks, and
      // FSpecialBlockCalcThread runs TrySpecialSingleNest. Keep that in mind when changing the
      // tests in WaitForBlockThread, which go by field.
      FSingleBlockCalcThread = SearchThread([](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) {
        s.TUtilStrategy::TryCalcSpecialBlocks(d, l);
      });
      FSpecialBlockCalcThread = SearchThread([](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) {
        s.TUtilStrategy::TrySpecialSingleNest(d, l);
      });
      FRegularBlockCalcThread0 = SearchThread([](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) {
        s.TUtilStrategy::TryRegularSingleNest0(d, l);
      });
    }
    FRegularBlockCalcThread1 = SearchThread([](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) {
      s.TUtilStrategy::TryRegularSingleNest1(d, l);
    });
    if (level && first) {
      FRegularBlockCalcThread2 = SearchThread([](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) {
        s.TUtilStrategy::TryRegularSingleNest2(d, l);
      });
      FRegularMirrorNestThread = SearchThread([](TUtilStrategy& s, TGroupClusterDict* d, const TNestPartShapes& l) {
        s.TUtilStrategy::TryResularMirrorNest(d, l);
      });
    }
  }
  // 5. Circle threads.
  if (workers && level && p.NestPriority < 0 && NeedsCircleThreads() && !FGoBreak.load()) {
    TCirclePacking::FClassStop.store(false);
    TMultiCircleNesterThread** fields[] = {&FMultiCircleNester0, &FMultiCircleNester1, &FMultiCircleNester2};
    // k picks the field and is also passed to the thread. WaitForBlockThread joins nesters 0, 1
    // and 2 under modes 40, 41 and 42, so the order of the fields matters.
    for (std::int32_t k = 0; k < 3; ++k) {
      *fields[k] = new TMultiCircleNesterThread(true, *FPlates, *FParts, true, p.PartGapDist, k, p.NestTime);
      (*fields[k])->Start();
    }
  }
}

// Wraps a search body in a suspended thread. The parts are copied into the closure by
// PartsSnapshot on the creating thread, so the search works on the list as it was then. The
// closure also holds this, so the strategy must outlive the thread.
std::unique_ptr<TDummyThread> TUtilStrategy::SearchThread(TSearchBody Body) {
  return std::make_unique<TDummyThread>(
      [this, Body, Parts = PartsSnapshot()] {
        // Tested once, when the thread begins to run; a break requested later has to be noticed by
        // the body itself.
        if (FGoBreak.load()) return;
        // Read when the thread runs, not when it is created, so an add strategy set between
        // creation and StartSearchThreads is found. With none set, the search ends without doing
        // anything.
        TAddStrategy* add = FAddStrategy.load();
        if (add == nullptr) return;
        Body(*this, add->FPartGroupDict, Parts);
      },
      true);
}

void TUtilStrategy::StartSearchThreads() {
  // Searches that were not created are null and are passed over. The Suspended test keeps a
  // repeated call from starting a running thread again.
  for (TDummyThread* t : {FGroupCalcThread.get(), FSingleBlockCalcThread.get(), FSpecialBlockCalcThread.get(),
                          FRegularBlockCalcThread0.get(), FRegularBlockCalcThread1.get(),
                          FRegularBlockCalcThread2.get(), FRegularMirrorNestThread.get()})
    if (t != nullptr && t->Suspended()) t->Start();
}

void TUtilStrategy::SetWorkerReport(TWorkerReport Report) {
  // The swap happens under the lock because ReportWorkers may be copying the function at the same
  // time. An empty Report switches reporting off.
  const std::lock_guard<std::mutex> lock(GReportLock);
  GWorkerReport = std::move(Report);
}

void TUtilStrategy::ReportWorkers() {
  TWorkerReport report;
  {
    // The function is copied under the lock and called after its release. A report may therefore
    // call SetWorkerReport itself, which would otherwise lock a non-recursive mutex twice on one
    // thread.
    const std::lock_guard<std::mutex> lock(GReportLock);
    report = GWorkerReport;
  }
  if (!report) return;
  // A failing report is written to the error log and goes no further, so it can't end the nesting
  // run.
  try {
    report(*this);
  } catch (const std::exception& e) {
    TCerr::W(std::string("Error in the worker report: ") + e.what());
  } catch (...) {
    TCerr::W("Error in the worker report");
  }
}

// Can be called repeatedly while nesting goes on: each thread is made only while its field, or the
// ILP thread's class-level pointer, is still null. A null FRectNestThreadA rules out all three,
// either because the rectangle roster was not started or because A had nothing to pack.
void TUtilStrategy::StartThreadsWhileNesting() {
  const TNsParam& p = FNestParam;
  if (p.OptimizeCount <= 8 || FIteratedCount.load() != 0 || p.StrategyLevel == 0 || p.NestPriority >= 0 ||
      FRectNestThreadA == nullptr)
    return;
  const std::int32_t n = FAutoNestCount;
  const std::int32_t cores = FNestDoc->FCPUCores;
  TAddStrategy* add = FAddStrategy.load();
  // Stays null until there is a first result; YS then has no plate counts to judge by and is put
  // off to a later call.
  const TOneResult* r = nullptr;
  if (add != nullptr && add->FResultManager && !add->FResultManager->FResults.empty())
    r = add->FResultManager->FResults.front().get();
  // 1. Suite thread YS.
  if (FRectNestThreadYS == nullptr && !(n <= 1 && cores < 4) && FRectNestThreadY != nullptr && r != nullptr) {
    const std::int32_t y = OwnBlockCount(FRectNestThreadY);
    const std::int32_t kinds = r->PlateKinds, count = r->PlateCount;
    const bool enough = y > 1 || count > 5;
    // The divisions are integer divisions. Taken together, the tests fail only for at most one
    // kind, a count of up to 6 and y not above count / 4. Example: kinds 1, count 6, y 1 gives 1 >
    // 1, so YS is not wanted; with y 2 it is.
    const bool wanted = y > count / 4 || kinds > 12 ||
                        count > std::max(6, static_cast<std::int32_t>(std::floor(kinds * 2.5))) ||
                        (kinds > 1 && kinds < 6) || (kinds > 5 && kinds > count / 7) ||
                        (kinds > 7 && kinds > count / 6) || (kinds > 9 && kinds > count / 5);
    if (enough && wanted) {
      FRectNestThreadYS = FromParts(FParts, Borrowed(FPlates), p, 14);
      FRectNestThreadYS->Start();
    }
  }
  // 2. Thread Z.
  if (FRectNestThreadZ == nullptr && FRectRatio <= 1 &&
      ((n > 2 && cores >= 8) || (n > 4 && cores >= 6) || (n > 6 && cores >= 4))) {
    // The fewer the cores, the later Z starts: from n = 3 with 8 cores, n = 5 with 6, n = 7 with
    // 4, and not at all below 4. It is skipped when StartNestThreads has already made it.
    FRectNestThreadZ = FromNestingLists(p, 16);
    FRectNestThreadZ->Start();
  }
  // 3. The block integer-program thread (it waits by itself for the rectangle threads).
  if (n > 9 && FRectRatio <= 1 && OwnBlockCount(FRectNestThreadA) > 2 && TBlockILPThread::ILPThread() == nullptr)
    TBlockILPThread::Create(Borrowed(FPlates))->Start();
}

// Joins at most one thread: the first in table order whose condition holds and which is still
// running. The wait has no time limit and files no blocks.
void TUtilStrategy::WaitForBlockThread() {
  const std::int32_t n = FAutoNestCount;
  const std::int32_t mode = FRectArrayMode;
  const std::pair<bool, TThread*> tests[] = {
      {n == 6 || mode == 12, FGroupCalcThread.get()},
      {n == 7 || mode == 13, FSingleBlockCalcThread.get()},
      {n == 8 || mode == 16, FSpecialBlockCalcThread.get()},
      {n > 9 || mode == 17, FRegularBlockCalcThread0.get()},
      {n > 10 || mode == 18, FRegularBlockCalcThread1.get()},
      {mode == 19, FRegularBlockCalcThread2.get()},
      {mode == 29, FRegularMirrorNestThread.get()},
      {mode == 41, FMultiCircleNester1},
      {mode == 40, FMultiCircleNester0},
      {mode == 42, FMultiCircleNester2},
  };
  for (const auto& [holds, thread] : tests) {
    // A finished or absent thread does not use up the wait. Example: with n = 11 and mode 12 the
    // group search comes first; if it has finished, the n > 9 row is next and
    // FRegularBlockCalcThread0 is joined.
    if (!holds || !IsLive(thread)) continue;
    thread->WaitFor();
    return;
  }
}

void TUtilStrategy::SetThreadsTerminate() {
  // A request only: the workers end by the job-wide stop flags.
  for (TThread* t : {static_cast<TThread*>(FRectNestThreadA), static_cast<TThread*>(FRectNestThreadB),
                     static_cast<TThread*>(FRectNestThreadC), static_cast<TThread*>(FRectNestThreadD),
                     static_cast<TThread*>(FRectNestThreadE), static_cast<TThread*>(FRectNestThreadY),
                     static_cast<TThread*>(FRectNestThreadX), static_cast<TThread*>(FGroupCalcThread.get()),
                     static_cast<TThread*>(FSingleBlockCalcThread.get()),
                     static_cast<TThread*>(FSpecialBlockCalcThread.get()),
                     static_cast<TThread*>(FRegularBlockCalcThread0.get()),
                     static_cast<TThread*>(FRegularBlockCalcThread1.get())})
    if (t != nullptr) t->Terminate();
}

// --- The job driver's waits ---

std::int32_t TUtilStrategy::CollectRectBlocks(TMultiRectNestThread* Thread, TSizeKeyBlockDict* Blocks, bool Stop,
                                              bool Keep, bool StopFirst, const std::function<void()>& Poll) {
  // Shared body of the waits: ask the thread to stop if wanted, poll, join, then move its blocks
  // into the dictionary. A result of 0 can mean no thread, an unfinished one, no blocks, or blocks
  // filed by an earlier call, so it does not show that the dictionary is empty.
  if (Thread == nullptr || Blocks == nullptr) return 0;
  // Does nothing unless Stop is set. The add-on thread gets its own request, since it runs as a
  // separate thread.
  const auto stop = [&] {
    if (!Stop) return;
    Thread->RequestStop();
    if (Thread->FAddOnThread) Thread->FAddOnThread->RequestStop();
  };
  // With StopFirst the request goes out before the polling and before the early return below, so
  // it reaches the thread and its add-on even when the blocks were filed earlier.
  if (StopFirst) stop();
  if (Poll) Poll();
  // A finished thread with a filled dictionary has been collected already; going on would clear
  // that dictionary. With Keep set this conclusion does not hold, because the dictionary may be
  // filled from elsewhere before the thread delivers.
  if (!Keep && Thread->Finished() && Blocks->TotalCount() > 0) return 0;
  if (!StopFirst) stop();
  // A thread still suspended is not joined; it then fails the Finished test, and the call returns
  // with the dictionary unchanged.
  if (!Thread->Suspended()) Thread->WaitFor();
  if (!Thread->Finished()) return 0;
  if (!Keep) Blocks->Clear();
  // Ownership of the list passes from the thread to this call, and AddBlocks files its contents. A
  // null list counts as 0 blocks.
  std::unique_ptr<TNestPartBlockList> taken = Thread->TakeBlocks();
  return taken ? Blocks->AddBlocks(*taken) : 0;
}

std::int32_t TUtilStrategy::WaitForRectNestA(bool Stop) {
  return CollectRectBlocks(FRectNestThreadA, FNestBlocksA, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestB(bool Stop) {
  return CollectRectBlocks(FRectNestThreadB, FNestBlocksB, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestC(bool Stop) {
  // Keep is true because StartRectNestThreadCG has put clones of B's blocks into this dictionary;
  // clearing it would lose them. The wait for G does the same for the same reason.
  return CollectRectBlocks(FRectNestThreadC, FNestBlocksC, Stop, true, false);
}
std::int32_t TUtilStrategy::WaitForRectNestD(bool Stop) {
  return CollectRectBlocks(FRectNestThreadD, FNestBlocksD, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestE(bool Stop) {
  return CollectRectBlocks(FRectNestThreadE, FNestBlocksE, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestG(bool Stop) {
  return CollectRectBlocks(FRectNestThreadG, FNestBlocksG, Stop, true, false);
}
std::int32_t TUtilStrategy::WaitForRectNestX(bool Stop) {
  return CollectRectBlocks(FRectNestThreadX, FNestBlocksX, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestY(bool Stop) {
  return CollectRectBlocks(FRectNestThreadY, FNestBlocksY, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestYR(bool Stop) {
  return CollectRectBlocks(FRectNestThreadYR, FNestBlocksYR, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestZ(bool Stop) {
  return CollectRectBlocks(FRectNestThreadZ, FNestBlocksZ, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestF(bool Stop, bool IsFR) {
  // Thread and dictionary must be switched together, or FR's blocks would replace those of F.
  return IsFR ? CollectRectBlocks(FRectNestThreadFR, FNestBlocksFR, Stop, false, false)
              : CollectRectBlocks(FRectNestThreadF, FNestBlocksF, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestYS(bool Stop, bool IsYT) {
  return IsYT ? CollectRectBlocks(FRectNestThreadYT, FNestBlocksYT, Stop, false, false)
              : CollectRectBlocks(FRectNestThreadYS, FNestBlocksYS, Stop, false, false);
}
std::int32_t TUtilStrategy::WaitForRectNestYSAddOn(bool Stop, bool IsYT) {
  TMultiRectNestThread* owner = IsYT ? FRectNestThreadYT : FRectNestThreadYS;
  // The add-on thread belongs to YS or YT and exists only if its owner made one. It has a
  // dictionary of its own, so collecting it leaves the owner's blocks alone.
  if (owner == nullptr || !owner->FAddOnThread) return 0;
  return CollectRectBlocks(owner->FAddOnThread.get(), IsYT ? FNestBlocksYTAddOn : FNestBlocksYSAddOn, Stop, false,
                           true);
}

// Turns the nesting time in minutes, less the seconds already used, into a limit in milliseconds.
// Example: NestTime 5 with 60 s used leaves 240 s; 6 % is 14.4, rounded to 14 and capped at 12,
// which gives 228000. NestTime 1 with 30 s used leaves 30 s, less 2, which gives 28000. Without a
// nesting time the limit is 6000.
std::int64_t TUtilStrategy::ColumnGenerationLimitMs(std::int32_t NestTime, std::int64_t Seconds) {
  if (NestTime <= 0) return 6000;
  // At least one second remains, even when the time is already used up.
  double r = std::max<double>(1.0, NestTime * 60.0 - static_cast<double>(Seconds));
  if (r > 20.0) r -= std::min(12.0, std::nearbyint(r * 0.06));
  return static_cast<std::int64_t>(r * 1000.0);
}

// Sleeps in steps of 100 ms until Q finishes or the limit is reached, so it may overrun by about
// one step. Q must not be null; WaitForRectNest tests that before passing this on as the poll.
void TUtilStrategy::PollColumnGeneration() {
  const std::int64_t limitMs = ColumnGenerationLimitMs(FNestParam.NestTime, FNestDoc->Seconds());
  const std::int64_t start = Clock().NowMs();
  while (Clock().NowMs() - start < limitMs && !FRectNestThreadQ->Finished()) Clock().SleepMs(100);
}

std::int32_t TUtilStrategy::WaitForRectNest(bool Stop, std::uint8_t Mode) {
  // Mode 34 collects P and mode 35 collects Q; other modes return 0 without touching a thread.
  if (Mode == 34) return CollectRectBlocks(FRectNestThreadP, FNestBlocksP, Stop, false, true);
  if (Mode != 35 || FRectNestThreadQ == nullptr) return 0;
  // Q gets a time limit, then its own stop request ends its column generation so that the join
  // returns.
  return CollectRectBlocks(FRectNestThreadQ, FNestBlocksQ, Stop, false, true, [&] {
    // With Stop set, StopFirst has already sent the request, so no time is spent polling.
    if (!Stop) PollColumnGeneration();
    FRectNestThreadQ->RequestStop();
  });
}

// Returns the dictionary with the highest average usage rate among A, B, C, D and X, or null when
// none is above 0.01. On a tie the earlier one in the list wins. The strategy keeps ownership.
TSizeKeyBlockDict* TUtilStrategy::GetBestRectBlocks() {
  TSizeKeyBlockDict* best = nullptr;
  double rate = 0.01;
  for (TSizeKeyBlockDict* d : {FNestBlocksA, FNestBlocksB, FNestBlocksC, FNestBlocksD, FNestBlocksX}) {
    if (d == nullptr) continue;
    const double r = d->AvgUsageRate();
    if (r > rate) {
      rate = r;
      best = d;
    }
  }
  return best;
}

// Reads B's dictionary, so B's blocks must have been filed by WaitForRectNestB first; with none
// there it returns at once. Good blocks are cloned for C and G, the parts they use are reserved,
// and the two threads then work on what is left.
void TUtilStrategy::StartRectNestThreadCG() {
  if (FNestBlocksB == nullptr || FNestBlocksB->TotalCount() == 0 || FNestParam.StrategyLevel == 0) return;
  // 1, 2, 3. Clones of B's good blocks go to C and G.
  FNestBlocksC->Clear();
  std::int32_t good = 0, poor = 0;
  // Each good block is cloned twice, because the dictionaries of C and G need separate copies. The
  // counters good and poor are shared by both passes.
  const auto cloneWhere = [&](const std::function<bool(TNestPartBlock*)>& isGood) {
    TNestPartBlockList toC, toG;
    for (std::int64_t code : FNestBlocksB->SizeCodes()) {
      TNestPartBlockList* list = FNestBlocksB->GetList(code);
      if (list == nullptr) continue;
      for (TNestPartBlock* b : list->Blocks()) {
        if (isGood(b)) {
          toC.AddBlock(b->Clone());
          toG.AddBlock(b->Clone());
          ++good;
        } else {
          ++poor;
        }
      }
    }
    FNestBlocksC->AddBlocks(toC);
    FNestBlocksG->AddBlocks(toG);
  };
  cloneWhere([](TNestPartBlock* b) { return b->GetUsageRate() > 0.951 && b->GetWasteRate() < 0.058; });
  // A second, softer pass when the strict one found nothing and B has more than 3 blocks; the
  // waste rate is no longer asked for. Example: an average of 0.93 gives the threshold 0.931, and
  // 0.85 gives 0.9. Poor blocks may be counted twice, which does no harm as poor is only compared
  // with 0.
  if (good == 0 && FNestBlocksB->TotalCount() > 3) {
    const double threshold = std::max(FNestBlocksB->AvgUsageRate() + 0.001, 0.9);
    cloneWhere([threshold](TNestPartBlock* b) { return b->GetUsageRate() > threshold; });
  }
  // 4.
  if (!(good > 0 && poor > 0 && FNestBlocksA->TotalCount() > good)) return;
  if (FRectNestThreadC != nullptr) return;  // C and G are made once per job
  // Amounts still free per shape, taken from the block nester's rectangles. The index i links a
  // rectangle to its shape in the map; one without an entry is left out.
  TShapeCountDict remaining;
  const TNestRectList& rects = TBlockNester::NestingRects();
  const TNestingRectMap& rectMap = TBlockNester::NestingRectMap();
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(rects.size()); ++i)
    if (TNestPartShape* const* s = rectMap.Find(i); s != nullptr)
      remaining.AddOrSetValue(*s, rects[static_cast<std::size_t>(i)].Amount);
  // C and G are created here but started at the end, because the amounts to deduct must be known
  // first.
  FRectNestThreadC = FromNestingLists(FNestParam, 6);
  if (FNestParam.StrategyLevel > 0) FRectNestThreadG = FromNestingLists(FNestParam, 5);
  TShapeCountDict reserved;
  for (std::int64_t code : FNestBlocksC->SizeCodes()) {
    TNestPartBlockList* list = FNestBlocksC->GetList(code);
    if (list == nullptr) continue;
    for (TNestPartBlock* b : list->Blocks()) {
      const TShapeCountDict& used = b->GetShapeUsed();
      // k is how many times the whole block can be cut from the remaining parts. Example: a block
      // uses 2 of S and 1 of T, with 7 and 2 remaining; k = min(3, 2) = 2, so 4 and 2 are reserved
      // and 3 and 0 remain. An unknown shape sets k to 0, and the minimum keeps it there.
      std::int32_t k = std::numeric_limits<std::int32_t>::max();
      for (const auto& [shape, count] : used) {
        const std::int32_t* rem = remaining.Find(shape);
        k = rem == nullptr || count <= 0 ? 0 : std::min(k, *rem / count);
      }
      // A block without shapes would leave k at the largest integer, so it is skipped along with
      // blocks that no longer fit.
      if (used.IsEmpty() || k < 1) continue;
      for (const auto& [shape, count] : used) {
        if (std::int32_t* res = reserved.Find(shape); res != nullptr)
          *res += k * count;
        else
          reserved.Add(shape, k * count);
        // Later blocks see only what earlier ones left, so parts are not reserved twice and the
        // order of the blocks decides who gets them.
        remaining.Items(shape) -= k * count;
      }
    }
  }
  // The deduction must come before Start, or the worker would pack parts that the cloned blocks
  // already use. G gets the same deduction, since both dictionaries received the same clones.
  FRectNestThreadC->DeductAmount(reserved);
  FRectNestThreadC->Start();
  if (FRectNestThreadG != nullptr) {
    FRectNestThreadG->DeductAmount(reserved);
    FRectNestThreadG->Start();
  }
}

void TUtilStrategy::StartRectNestThreadD() {
  // D is made once; a later call leaves the existing thread alone, whether it is running or
  // finished. It is built from the parts themselves and so depends on no other worker.
  if (FRectNestThreadD != nullptr) return;
  FRectNestThreadD = FromParts(FParts, Borrowed(FPlates), FNestParam, 2);
  FRectNestThreadD->Start();
}

}  // namespace quorvan
