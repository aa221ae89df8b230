// The process random source.
//
// Contract of the unit:
// - Random(Range) answers a uniform integer in [0, Range) (0 when Range ≤ 0); RandSeed starts the
//   sequence anew, so a seeded run repeats itself. Unseeded, the source starts from a fixed seed.
// - The generator is a 32-bit Mersenne twister reduced without bias; one lock guards it, so any
//   thread may draw.
#pragma once

#include <cstdint>

namespace quorvan {

std::int32_t Random(std::int32_t Range);
void RandSeed(std::uint32_t Seed);

}  // namespace quorvan
