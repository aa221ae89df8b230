// The shape analysis ahead of a job's set-up: the shape classes (GetShapeFeature) of the job's
// distinct shapes computed on a few threads at once, in list order, so that the set-up, which asks
// for them one after another, finds them computed (or waits on a shape's lock A for the thread at
// it) instead of computing one after another.
//
// Contract of the unit:
// - Candidates: the distinct shapes of the list, in list order, whose classification may ask the
//   engine (fill ratio at most 0.95; above it the class is 2 from the outline alone). Their
//   engine parts are registered on the constructing thread in that order before any thread
//   starts, so the engine numbers them as a sequential classification in list order would.
// - Tasks, in list order: for an input part whose refinement into class 6 may pass its outline
//   test (fill ratio below 0.86, TNestPart::MayPairIntoRectangle) and does not test its array
//   pitches first (TNestPart::PitchesBeforePair), first the NFP of the part around
//   its half-turned copy (the one the refinement asks for, now in the engine's cache), then the
//   classification: the array translation of the stacking test where the classification may ask
//   for it (computed without the shape's lock, into the engine's cache), and, once the shape's
//   pair NFP task has ended, GetShapeFeature on the analysis thread (TFeatureAnalysisScope), which
//   then holds lock A only briefly. The classes are the shape's own answers, so they equal the
//   sequential ones; the order in which the set-up asks for them is unchanged.
// - Threads: Workers threads (at most one per task) take the tasks from the front of the list as
//   the constructor starts them. A task that raises is dropped (nothing escapes a thread body):
//   the class stays uncomputed and the set-up's own call raises again in its place. Stopped is
//   polled before each task; once it answers true no task starts. A running engine call ends with
//   the engine's own stop.
// - AnalyseWithin(Ms): with threads the caller waits (polling every 5 ms of the process clock,
//   platform/rtl/Clock.h) until every candidate is classified, the stop came or Ms have passed
//   since construction. Answers true in the first two cases (nothing is deferred). Otherwise each
//   candidate not yet classified is deferred (TNestPartShape::SetFeatureDeferred): its
//   GetShapeFeature answers the provisional class 1 elsewhere until its classification ends on an
//   analysis thread, which lifts the deferral (unless the classification raised once the stop
//   came: the shape then stays deferred until the destructor), and the threads go on at the
//   lowest priority (TThread::SetPriority), so that the placing that begins goes first. Marking and lifting
//   happen under one mutex, so a shape finished meanwhile is never left deferred. Without threads
//   the caller runs every task itself, one after another, and nothing is deferred.
// - The destructor lets no new task start, joins the threads (each ends its running task) and
//   lifts every deferral. The shapes and their engine outlive the object.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestPartShape;

class TShapeAnalysis {
 public:
  // One task: the shape and whether it is the pair NFP (else the classification). Replaceable
  // for tests; the default runs the task as the header says.
  using TTaskProc = std::function<void(TNestPartShape& Shape, bool PairNFP)>;

  TShapeAnalysis(const std::vector<TNestPartShape*>& Shapes, std::int32_t Workers, std::function<bool()> Stopped,
                 TTaskProc Proc = nullptr);
  ~TShapeAnalysis();
  TShapeAnalysis(const TShapeAnalysis&) = delete;
  TShapeAnalysis& operator=(const TShapeAnalysis&) = delete;

  bool AnalyseWithin(std::int64_t Ms);

  // The candidates, in list order, and how many threads were started.
  const std::vector<TNestPartShape*>& Candidates() const { return FCandidates; }
  std::int32_t ThreadCount() const { return static_cast<std::int32_t>(FThreads.size()); }
  // Candidates whose classification task ended (normally or by an error).
  std::int32_t Finished() const;

  // Whether the job's set-up analyses its shapes ahead (default true). A switch of the library for
  // measurements and checks (tests, benchmarks); the host cannot reach it.
  static std::atomic<bool> Ahead;

  // The threads of a job's analysis: Max(Min(Cores, 7), 1).
  static std::int32_t WorkersFor(std::int32_t Cores);

 private:
  struct TTask {
    std::size_t Shape;  // index into FCandidates
    bool PairNFP;
  };
  // Takes the next task; false when none is left or the stop came.
  bool Take(TTask& Task);
  void Run(const TTask& Task);
  void Work();

  std::vector<TNestPartShape*> FCandidates;
  std::vector<TTask> FTasks;
  std::function<bool()> FStopped;
  TTaskProc FProc;
  std::int64_t FStartMs = 0;
  mutable std::mutex FMutex;  // guards the fields below and the deferral marks
  std::size_t FNext = 0;
  std::vector<bool> FHasPair;  // per candidate: it has a pair NFP task (read-only once built)
  std::vector<bool> FDone;     // per candidate: its classification task ended
  std::vector<bool> FPairDone;  // per candidate: its pair NFP task ended
  std::condition_variable FPairEnded;
  std::int32_t FDoneCount = 0;
  bool FClosed = false;  // no task starts any more
  std::vector<std::unique_ptr<TDummyThread>> FThreads;
};

}  // namespace quorvan
