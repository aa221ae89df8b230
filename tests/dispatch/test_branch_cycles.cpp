// The branch cycles of the nester job: entry, loop head, node choice, heuristics, opening and
// bookkeeping, run over a scripted iteration on the replaceable clock.
#include <gtest/gtest.h>

#include "dispatch/DispatchTestUtil.h"

namespace quorvan::test {
namespace {

TEST(BranchCycles, RectCodeModeMap) {
  const std::pair<std::int32_t, std::uint8_t> cases[] = {
      {-1, 0}, {0, 20}, {4, 24}, {8, 28}, {9, 32}, {10, 33}, {11, 36}, {12, 39}, {13, 0}, {16, 0},
      {17, 57}, {18, 58}, {19, 0}, {27, 67}, {28, 68}, {29, 0}, {33, 0}, {34, 34}, {35, 35}, {36, 0}};
  for (const auto& [code, mode] : cases) EXPECT_EQ(TAutoNester::RectCodeMode(code), mode) << code;
}

}  // namespace
}  // namespace quorvan::test
