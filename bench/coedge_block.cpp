// coedge_block: the common-cut adjustment of rectangle blocks as a block generator hands them
// over (20 × 10 rectangles at the spacing 2, laid in a grid). One line per block: members, the
// common cutting (MaxCommonCount, or CoedgeAll with the safe-gap check), the seconds of
// AdjustToCommon(block), the units (groups plus loose members) before and after, and the largest
// group.
//
//   bench_coedge_block
#include <cstdio>

#include "CoedgeBlockCase.h"
#include "jobmodel/JobModelInit.h"

using namespace quorvan;

int main() {
  const TJobModelScope jobModel;
  struct TSize {
    std::int32_t Rows, Cols;
  } sizes[] = {{4, 5}, {10, 20}, {20, 40}};
  struct TMode {
    std::int32_t MaxCommon;
    bool All;
    const char* Name;
  } modes[] = {{2, false, "MaxCommonCount 2"}, {6, false, "MaxCommonCount 6"}, {2, true, "CoedgeAll"}};
  for (const TSize& size : sizes)
    for (const TMode& mode : modes) {
      TCoedgeBlockCase c(size.Rows, size.Cols, 20, 10, 2, mode.MaxCommon, mode.All);
      const std::int32_t before = c.Units();
      const double seconds = c.Adjust();
      std::printf("%4d members  %-17s  %8.3f s  units %4d -> %4d  largest group %d\n", size.Rows * size.Cols,
                  mode.Name, seconds, before, c.Units(), c.LargestGroup());
    }
  return 0;
}
