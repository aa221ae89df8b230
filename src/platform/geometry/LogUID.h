// The process-wide source of unique 64-bit ids: 1, 2, 3, … in the order of the calls, from any
// thread (an atomic counter). Objects that need an id unique across the process take it here.
#pragma once

#include <cstdint>

namespace quorvan {

std::int64_t GetLogUID();

}  // namespace quorvan
