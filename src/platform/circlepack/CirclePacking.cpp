#include "platform/circlepack/CirclePacking.h"

namespace quorvan {

std::atomic<bool> TCirclePacking::FClassStop{false};

}  // namespace quorvan
