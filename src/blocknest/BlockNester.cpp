#include "blocknest/BlockNester.h"

namespace quorvan {

std::atomic<bool> TBlockNester::FTerminated{false};

}  // namespace quorvan
