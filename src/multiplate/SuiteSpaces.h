// Plate spaces shaped from plate suites for the suite nests of the rectangle threads.
//
// A suite (TNestPlateSuite) is a plate and a number of identical sheets that carry one layout. The
// minimum suite nest turns the suites the suite calculator proposes into spaces (splitting large
// ones) and, for a second thread, into a differently divided sequence. The even suite nest
// replaces the suites by a sequence of sheet counts that falls evenly from a large first suite to
// single sheets, with its own second sequence for an add-on thread.
//
// Contract of the unit:
// - Pure functions of their arguments: no shared state, no lock, nothing owned.
// - A space's rectangle is its plate's bounding box moved to the origin (BoundBox00), user-defined
//   flag cleared unless stated. Integer division truncates toward zero, Round is ties-to-even.
// - EvenSuitePlan stops without a plan (Nest false) on a flat sequence or too few plates; a
//   total without suites or fewer than two planned spaces also stop there instead of dividing by
//   zero. A running sheet number beyond the suite list raises ENestError "Error!!!!".
#pragma once

#include <cstdint>

#include "jobmodel/plates/NestPlates.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

// The spaces of the suites with a positive count (count and IsUdf of the suite), split when
// MinimizeSuite is clear: space i of n sheets, not user-defined, with n > T div 10 and either
// i = 0 and n > 12 or n > 16, becomes n div 3 and n − n div 3 sheets. Answers the number M of
// suites of more than one sheet (no split when M is 0); Total receives T, the sum of the counts.
std::int32_t MinimumSuiteSpaces(const TNestPlateSuiteList& Suites, bool MinimizeSuite, TNestSpaceList& Spaces,
                                std::int32_t& Total);

// The add-on thread's spaces of the minimum suite nest: the user-defined spaces left out, large
// candidates divided (see the unit's implementation for the rules), the others as they are.
TNestSpaceList MinimumSuiteAddOnSpaces(const TNestSpaceList& Spaces, std::int32_t Total, bool MinimizeSuite);

// Halving from the back: Counter starts at Singles; for j from the last index down to 1 while
// Counter ≤ Limit, a space of n ≠ 1 sheets keeps n − n div 2 and a space of n div 2 follows it;
// Counter grows by 1 for every j visited.
void HalveFromBack(TNestSpaceList& Spaces, std::int32_t Singles, std::int32_t Limit);

struct TEvenSuitePlan {
  bool Nest = false;       // false: the even suite nest stops without nesting
  TNestSpaceList Spaces;   // the thread's spaces: user-defined first, singles last
  bool HasAddOn = false;   // an add-on thread runs AddOn (method code 9)
  TNestSpaceList AddOn;    // the add-on thread's spaces
  double First = 0.0;      // the first count and its step down, as planned
  double Step = 0.0;
};

// The even sequence for suites from the suite calculator (CalcSuite with reduce) and RectCount
// rectangles.
TEvenSuitePlan EvenSuitePlan(TNestPlateSuiteList Suites, std::int32_t RectCount, bool MinimizeSuite);

}  // namespace quorvan
