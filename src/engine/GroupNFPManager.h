// The group-NFP manager: the background feasible regions of a part pack moved by hand over a
// plate, one low-priority calculation per pack angle, all belonging to one calculation id.
//
// This unit holds the manager's identity and its stop: the current calculation id (−1 when none)
// and the part count that makes a calculation complete. StopCalc forgets the calculation id and
// the count and retires every running calculation; a manager without calculations has nothing to
// retire. The calculations themselves (their threads, the regions and CalcGroupNFP) build on this
// object. The id and the count are atomics, so StopCalc may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvan {

class TGroupNFPManager {
 public:
  TGroupNFPManager();
  ~TGroupNFPManager();
  TGroupNFPManager(const TGroupNFPManager&) = delete;
  TGroupNFPManager& operator=(const TGroupNFPManager&) = delete;

  // Calculation id −1, complete count 0, every calculation retired.
  void StopCalc();

  std::int64_t CalcId() const { return FCalcId.load(); }
  std::int32_t CompleteCount() const { return FCompleteCount.load(); }

 private:
  // Asks every running calculation to stop and keeps it until the manager goes.
  void MoveThreadInfoToTerminatingList();

  std::atomic<std::int64_t> FCalcId{-1};
  std::atomic<std::int32_t> FCompleteCount{0};
};

}  // namespace quorvan
