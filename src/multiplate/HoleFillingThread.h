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
//   A null thread raises EAssertionFailed.
// - The thread's body belongs to the hole filling; until it comes the body only sets the flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/rtl/Thread.h"

namespace quorvan {

class THoleFillingThread : public TThread {
 public:
  THoleFillingThread() = default;
  ~THoleFillingThread() override;

  // The thread of the current job (a copy of the slot), empty when none.
  static std::shared_ptr<THoleFillingThread> GetInstance();
  // Stores the job's thread (or none) in the slot.
  static void SetInstance(std::shared_ptr<THoleFillingThread> Thread);
  // Empties the slot when it holds Thread; answers whether it did.
  static bool ClearInstance(const THoleFillingThread* Thread);
  // True when the thread's flag is set within Seconds (see the header comment).
  static bool WaitForRectsFilled(THoleFillingThread* Thread, std::int32_t Seconds);

  std::atomic<bool> FBigRectsFilledOver{false};

 protected:
  void Execute() override;
};

}  // namespace quorvan
