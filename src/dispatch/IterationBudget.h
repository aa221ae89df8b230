// The numeric tables of the nester job's iteration budget: how many further cycles a job gets
// once its first budget is spent, from the measured time per cycle and the job's size.
//
// Contract of the unit:
// - Pure functions of their arguments. t is the measured cycle time (the loop's milliseconds / 8)
//   as a double, K the number of part kinds, A the number of parts. Nearest is half-even
//   (std::nearbyint); div truncates toward zero.
// - TimeTableBudget is the table on t below 250; WideTimeBudget the rule at t >= 250 (capped at
//   40); ExtraKindCycles the extra cycles for many kinds (first row that applies, with the caps
//   once an earlier pass ran, I > 1); ContinueBudget the budget of a continued job (0 at 1100 or
//   more).
#pragma once

#include <cstdint>

namespace quorvan {

// n after the time table for t < 250 (the first rows replace n; the others keep the larger).
std::int32_t TimeTableBudget(double t, std::int32_t n);
// n after the rule for t >= 250.
std::int32_t WideTimeBudget(double t, std::int32_t n, std::int32_t A, std::int32_t K);
// The extra cycles e for many part kinds.
std::int32_t ExtraKindCycles(std::int32_t K, double t, std::int32_t I);
// The budget of a continued job.
std::int32_t ContinueBudget(double t);

}  // namespace quorvan
