#include "blocknest/BlockNester.h"

namespace quorvan {

std::atomic<bool> TBlockNester::FTerminated{false};
std::atomic<std::int32_t> TBlockNester::MaxBlockCount{150};
std::atomic<std::int32_t> TBlockNester::SpeedBlockCount{75};

}  // namespace quorvan
