// The remote nesting run.
//
// Contract of the unit:
// - IsWaiting is the exported flag that grants the branch cycles one more cycle; the package never
//   sets it. It is process-wide and atomic, false at load.
#pragma once

#include <atomic>

namespace quorvan {

class TCloudEngineNest {
 public:
  inline static std::atomic<bool> IsWaiting{false};
};

}  // namespace quorvan
