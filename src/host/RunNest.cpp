#include "host/RunNest.h"

#include "platform/rtl/NestError.h"

namespace quorvan {

std::unique_ptr<TNestResult> RunNest(const TJob& job, double seconds) {
  (void)job;
  (void)seconds;
  throw ENestError("automatic nesting is not available yet");
}

}  // namespace quorvan
