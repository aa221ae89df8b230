// The rectangle-worker schedule of one nester job and the job's access to the strategy's
// rectangle workers.
//
// Contract of the unit:
// - TRectThreadSchedule holds the cycle at which each worker's blocks are collected, one record
//   per nester (so two jobs in one process never move each other's cycles). A new record has
//   the defaults; Delay adds n to every value.
// - TRectWorkerAccess is how the nester job reaches the workers of its strategy: whether a
//   worker (or its add-on) exists and has finished, collecting it with or without the stop flag
//   (the strategy's wait routine: the number of blocks added to its store), the size codes and
//   blocks in its store, the late starts of D and of C with G, the multi-circle workers and the
//   block integer-program worker. The base answers from the strategy's fields and routines: a
//   null worker or store is absent; finished is the thread's own flag; collecting is the
//   strategy's wait routine of that worker; the late starts are the strategy's. The add-on
//   workers, the multi-circle results and the integer-program worker still answer absent (no
//   blocks). A test replaces it with fake workers.
// - Everything runs on the job's thread.
#pragma once

#include <cstdint>

namespace quorvan {

class TSizeKeyBlockDict;
class TUtilStrategy;

struct TRectThreadSchedule {
  std::int32_t ThreadA = 10;
  std::int32_t ThreadB = 12;
  std::int32_t ThreadD = 13;
  std::int32_t ThreadX = 14;
  std::int32_t ThreadC = 15;
  std::int32_t ThreadY = 16;
  std::int32_t ThreadYS = 18;
  std::int32_t ThreadYR = 19;
  std::int32_t ThreadYSAdd = 20;
  std::int32_t ThreadE = 22;
  std::int32_t ThreadG = 23;
  std::int32_t ThreadYT = 25;
  std::int32_t ThreadYTAdd = 26;
  std::int32_t ThreadFR = 27;
  std::int32_t ThreadZ = 28;
  std::int32_t ThreadF = 29;
  std::int32_t ThreadP = 32;
  std::int32_t ThreadJoker = 34;
  std::int32_t ThreadQ = 35;

  void Delay(std::int32_t n);
  bool operator==(const TRectThreadSchedule&) const = default;
};

// The rectangle workers of the strategy; YSAdd and YTAdd are the add-on workers of YS and YT.
enum class TRectWorker : std::uint8_t { A, B, C, D, E, F, FR, G, P, Q, X, Y, YR, YS, YSAdd, YT, YTAdd, Z };

class TRectWorkerAccess {
 public:
  explicit TRectWorkerAccess(TUtilStrategy* S) : FStrategy(S) {}
  virtual ~TRectWorkerAccess() = default;
  TRectWorkerAccess(const TRectWorkerAccess&) = delete;
  TRectWorkerAccess& operator=(const TRectWorkerAccess&) = delete;

  virtual bool Exists(TRectWorker W) const;
  virtual bool Finished(TRectWorker W) const;
  // The strategy's wait routine of the worker: blocks added to its store.
  virtual std::int32_t Collect(TRectWorker W, bool Stop);
  // Size codes under which the worker's store holds blocks, and its blocks in total.
  virtual std::int32_t StoreSizeCodes(TRectWorker W) const;
  virtual std::int32_t StoreBlocks(TRectWorker W) const;
  virtual void StartD();
  virtual void StartCG();

  // The multi-circle workers 0 to 2: present, finished, blocks of their packing result.
  virtual bool CircleExists(std::int32_t I) const;
  virtual bool CircleFinished(std::int32_t /*I*/) const { return false; }
  virtual std::int32_t CircleBlocks(std::int32_t /*I*/) const { return 0; }

  // The block integer-program worker.
  virtual bool IlpExists() const { return false; }
  virtual bool IlpFinished() const { return false; }
  virtual bool IlpRunning() const { return false; }
  // All counted rectangle workers have finished.
  virtual bool CanStartILP() const { return false; }
  virtual void JoinIlp() {}
  virtual std::int32_t IlpBlocks() const { return 0; }
  // Asks the solve to finish early and joins the worker.
  virtual void FinishIlpEarly() {}

 protected:
  const TSizeKeyBlockDict* Store(TRectWorker W) const;
  TUtilStrategy* FStrategy;  // borrowed
};

}  // namespace quorvan
