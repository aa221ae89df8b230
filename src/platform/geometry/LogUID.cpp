/*
 * Takes ids from one atomic counter; relaxed ordering gives uniqueness, not synchronisation.
 */
#include "platform/geometry/LogUID.h"

#include <atomic>

namespace quorvan {

namespace {
std::atomic<std::int64_t> GLogUID{0};
}

std::int64_t GetLogUID() { return GLogUID.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace quorvan
