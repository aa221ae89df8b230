// Result of a wait with a time-out (event waits, polling pops).
#pragma once

namespace quorvan {

enum TWaitResult { wrSignaled = 0, wrTimeout = 1, wrAbandoned = 2, wrError = 3, wrIOCompletion = 4 };

}  // namespace quorvan
