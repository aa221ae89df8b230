// Iteration budgets taken from the size of a job, the tests on a list of array translations with
// which the scatter placement recognises one array layout, and debug test rectangles.
//
// Contract of the unit:
// - EvaluateIterTimes and SinglePartIterTimes are fixed tables of a count (the job driver passes
//   part counts and amounts, the branch loop an estimated copy count and milliseconds per cycle);
//   roundings are to the nearest integer with halves to even.
// - A run of translations is a column with one x that starts with a step in y: the run from index s
//   ends at s when s is the last index or the first step changes y by at most 1e-6, else at the last
//   index reached while each x equals the one before within 1e-9; past the end there is none (-1).
// - ArrayRowCount is the length of the first run (-1 for an empty list). ArrayNestLayout0 answers k
//   when the first run has k + 1 >= 4 translations, the second as many, the third (if any) fewer,
//   and k < n div 3 + 1; else -1.
// - GenerateRectangle writes only under the geometry layer's debug switch; its jitter comes from a
//   generator with the given seed, so a seed gives one set of rectangles.
// - No state, no locks: safe on any thread.
#pragma once

#include <cstdint>

#include "platform/geometry/Polygon2D.h"

namespace quorvan {

std::int32_t EvaluateIterTimes(std::int32_t Count);
std::int32_t SinglePartIterTimes(std::int64_t Count);

// The last index of the run of translations that starts at Start, -1 when Start is past the end.
std::int32_t ArrayRunEnd(const TVPoint2DList& Trans, std::int32_t Start);
std::int32_t ArrayRowCount(const TVPoint2DList& Trans);
std::int32_t ArrayNestLayout0(const TVPoint2DList& Trans);

// For v = 1.0, 1.5, ... below 9.1 with the ratio r = v + v d / 500 (d a random integer in
// [-10, 10)): R(10 - v) rectangles (0, 0)-(i, r i) times Scale, each written as a closed polyline
// named "<rounded width>#<rounded height>". Answers the number of polylines written.
std::int32_t GenerateRectangle(double Scale, std::uint32_t Seed);
std::int32_t GenerateRectangle(double Scale);

}  // namespace quorvan
