// The slot of a replaceable runner: tests put a function in place of a packer or maker, the
// block nester asks the slot for it on each call.
//
// Contract of the unit:
// - Set with an empty function clears the slot; Current answers the runner held (null when the
//   slot is clear). Both take the slot's lock, so a runner can be swapped while other threads
//   run; a caller keeps the runner it got alive for its call.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace quorvan {

template <class TRunner>
class TRunnerSlot {
 public:
  void Set(TRunner Runner) {
    std::lock_guard<std::mutex> guard(FLock);
    FRunner = Runner ? std::make_shared<const TRunner>(std::move(Runner)) : nullptr;
  }
  std::shared_ptr<const TRunner> Current() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FRunner;
  }

 private:
  mutable std::mutex FLock;
  std::shared_ptr<const TRunner> FRunner;
};

}  // namespace quorvan
