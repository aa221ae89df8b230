// Plate spaces shaped from plate suites (see SuiteSpaces.h).
#include "multiplate/SuiteSpaces.h"

#include <algorithm>
#include <cmath>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
std::int32_t RoundInt(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
std::int32_t CeilInt(double v) { return static_cast<std::int32_t>(std::ceil(v)); }

TNestSpace PlateSpace(TNestPlate* Plate, std::int32_t Count, bool IsUdf) {
  return TNestSpace(Plate->BoundBox00(), Count, IsUdf);
}

// Takes over just the rectangle, so each part cut from a space has its user-defined flag cleared.
TNestSpace WithCount(const TNestSpace& Space, std::int32_t Count) {
  return TNestSpace(Space.Rect, Count, false);
}

std::int64_t SizeCode(const TNestSpace& Space) { return RectangleSizeCode(Space.Rect); }

// N spaces counting down from First by Step, each on the plate of the suite into which the
// running sheet number falls; answers the sum of their counts.
std::int32_t AddEvenSpaces(TNestSpaceList& Spaces, const TNestPlateSuiteList& Suites, std::int32_t N, double First,
                           double Step) {
  double a = First;
  std::int32_t running = 0;
  for (std::int32_t s = 0; s < N; ++s) {
    // The floor drops fractions, so the counts can add up to less than planned and callers hand
    // the difference to SpreadRest. The minimum of 1 also catches a last term that rounding leaves
    // just below 1.
    const std::int32_t c = std::max(1, static_cast<std::int32_t>(std::floor(a)));
    // running is the number of sheets already placed, so a space takes the plate on which its
    // first sheet falls, even if its count reaches into the next suite.
    const std::int32_t idx = Suites.GetSuiteIndex(running);
    if (idx < 0) throw ENestError("Error!!!!");
    Spaces.Add(PlateSpace(Suites[static_cast<std::size_t>(idx)].Plate, c, false));
    running += c;
    a -= Step;
  }
  return running;
}

// +1 per space from index From on, round after round, while Rest stays positive.
void SpreadRest(TNestSpaceList& Spaces, std::int32_t From, std::int32_t Rest) {
  // Without this exit an empty range would be indexed below. A Rest of zero or less changes
  // nothing; a Rest of 4 over three spaces adds 2, 1 and 1.
  if (Spaces.Count() <= From) return;
  for (std::int32_t i = From; Rest > 0; i = i + 1 < Spaces.Count() ? i + 1 : From) {
    ++Spaces[i].Ratio;
    --Rest;
  }
}

}  // namespace

std::int32_t MinimumSuiteSpaces(const TNestPlateSuiteList& Suites, bool MinimizeSuite, TNestSpaceList& Spaces,
                                std::int32_t& Total) {
  Spaces.Clear();
  Total = 0;
  std::int32_t multi = 0;
  for (const TNestPlateSuite& suite : Suites) {
    if (suite.Suite <= 0) continue;
    Spaces.Add(PlateSpace(suite.Plate, suite.Suite, suite.IsUdf));
    Total += suite.Suite;
    if (suite.Suite > 1) ++multi;
  }
  if (multi == 0 || MinimizeSuite) return multi;
  for (std::int32_t i = 0; i < Spaces.Count(); ++i) {
    const TNestSpace s = Spaces[i];
    const std::int32_t n = s.Ratio;
    // With 40 sheets in all, a first space of 20 passes 40 / 10 = 4 and 12, and becomes 6 and 14.
    // Total stays valid, since the two parts add up to n.
    if (n > Total / 10 && !s.IsUdf && ((i == 0 && n > 12) || n > 16)) {
      Spaces[i] = WithCount(s, n / 3);
      Spaces.Insert(i + 1, WithCount(s, n - n / 3));
      // The second part can itself exceed 16, as in 30 cut to 10 and 20, and would be split again
      // if visited.
      ++i;  // past the inserted space
    }
  }
  return multi;
}

TNestSpaceList MinimumSuiteAddOnSpaces(const TNestSpaceList& Spaces, std::int32_t Total, bool MinimizeSuite) {
  TNestSpaceList result;
  const std::int32_t count = Spaces.Count();
  const std::int32_t T = Total;
  for (std::int32_t i = 0; i < count; ++i) {
    const TNestSpace& s = Spaces[i];
    if (s.IsUdf) continue;
    const std::int32_t n = s.Ratio;
    const bool last = i == count - 1;
    // Each alternative requires n to be at least 2, so a divided space leaves at least one sheet
    // in both parts. The index counts skipped user-defined spaces too.
    const bool candidate = (i == 0 && n > std::max(1, T / 16)) || n > 7 || (i < 3 && n > 4 && !last) ||
                           (last && n > 1 && count >= 2);
    const bool divided = candidate && ((MinimizeSuite && n > T / 5) || (!MinimizeSuite && n > T / 20));
    if (!divided) {
      result.Add(WithCount(s, n));
      continue;
    }
    std::int32_t k;
    // The larger part k comes first. With T = 60, 12 sheets give 8 and 4, while 9 sheets fall to
    // the last case and give 5 and 4.
    if (n >= std::max(12, T / 6))
      k = CeilInt(2.0 * n / 3.0);
    else if (n >= std::max(10, T / 7))
      k = CeilInt(0.6 * n);
    else
      k = CeilInt(n / 2.0);
    if (!result.Empty()) {
      const TNestSpace& prev = result[result.Count() - 1];
      // Limits the jump up from the preceding space when its plate is not much smaller. With T =
      // 60, a previous count of 4 and k = 8, the test 8 > 6 holds and k goes in as 4 and 4.
      if (prev.Area() * 1.2 > s.Area() && k > CeilInt(1.5 * prev.Ratio) && k > T / 13) {
        // Computed before the Add calls because prev refers to an element of result, which they
        // change.
        const std::int32_t h = std::min(k / 2, prev.Ratio);
        result.Add(WithCount(s, h));
        result.Add(WithCount(s, k - h));
      } else {
        result.Add(WithCount(s, k));
      }
    } else {
      result.Add(WithCount(s, k));
    }
    result.Add(WithCount(s, n - k));
  }
  return result;
}

void HalveFromBack(TNestSpaceList& Spaces, std::int32_t Singles, std::int32_t Limit) {
  std::int32_t counter = Singles;
  // Going backwards keeps the indices still to be visited unaffected by the insertions. Counts 8,
  // 5, 4 with Singles 0 and Limit 1 become 8, 3, 2, 2, 2; the first space is never halved.
  for (std::int32_t j = Spaces.Count() - 1; j >= 1 && counter <= Limit; --j, ++counter) {
    const std::int32_t n = Spaces[j].Ratio;
    if (n == 1) continue;
    const TNestSpace s = Spaces[j];
    Spaces[j].Ratio = n - n / 2;
    Spaces.Insert(j + 1, WithCount(s, n / 2));
  }
}

TEvenSuitePlan EvenSuitePlan(TNestPlateSuiteList Suites, std::int32_t RectCount, bool MinimizeSuite) {
  TEvenSuitePlan plan;
  // User-defined suites leave the sequence: one sheet each, in front, in suite order.
  TNestSpaceList udf;
  // Suites is a by-value copy, so erasing leaves the caller's list alone. Walking backwards keeps
  // lower indices valid, and inserting in front restores suite order.
  for (std::int32_t i = static_cast<std::int32_t>(Suites.size()) - 1; i >= 0; --i) {
    if (!Suites[static_cast<std::size_t>(i)].IsUdf) continue;
    udf.InsertBegin(PlateSpace(Suites[static_cast<std::size_t>(i)].Plate, 1, true));
    Suites.erase(Suites.begin() + i);
  }
  std::int32_t T = Suites.TotalSuite();
  // T later loses the single sheets; T0 keeps the full count without user-defined suites, on which
  // the thresholds of the later passes are based.
  const std::int32_t T0 = T;
  const std::int32_t C = static_cast<std::int32_t>(Suites.size());
  if (C == 0) return plan;
  const std::int32_t thr = std::max({3, T / 7, CeilInt(static_cast<double>(T) / C * 1.6)});
  double score = 0.0;
  for (std::int32_t i = 0; i + 1 < C; ++i) {
    const std::int32_t s = Suites[static_cast<std::size_t>(i)].Suite;
    // Suites above the threshold earn extra spaces, growing with the root of their excess; the
    // last suite is not scored. For suites 20, 5, 3, 1, 1, thr is 10 and the score 1.35 * sqrt(2)
    // = 1.91, so extra is 2 and N is 7.
    if (s > thr) score += std::min(5.0, 1.35 * std::sqrt(static_cast<double>(s) / thr));
  }
  std::int32_t extra = std::min(C, RoundInt(score));
  if (extra < 2 && static_cast<double>(T) / C > 2.0) extra = 2;
  std::int32_t N = C + extra;
  // Tests the score rather than extra, so raising extra to 2 above does not save a plan in which
  // no suite earned a rounded point.
  if (T < 6 || RoundInt(score) == 0 || (RectCount < 5 && T < 8)) return plan;

  // Single sheets go to the end, in suite order.
  TNestSpaceList singles;
  for (std::int32_t i = C - 1; i >= 0; --i)
    if (Suites[static_cast<std::size_t>(i)].Suite == 1)
      singles.InsertBegin(PlateSpace(Suites[static_cast<std::size_t>(i)].Plate, 1, false));
  // Without any one-sheet suite, one sheet on the last suite's plate is set aside as the closing
  // single.
  if (singles.Empty() && C > 2 && Suites.back().Suite > 1) singles.Add(PlateSpace(Suites.back().Plate, 1, false));
  N -= singles.Count();
  T -= singles.Count();
  if (N < 2) return plan;

  // An even fall from first to 1 over N spaces sums to N * (first + 1) / 2 = T. Continuing the
  // example, T = 28 and N = 5 give first 10.2 and step 2.3, hence counts 10, 7, 5, 3, 1 and a rest
  // of 2.
  const double first = 2.0 * T / N - 1.0;
  const double step = (first - 1.0) / (N - 1);
  plan.First = first;
  plan.Step = step;
  // First and Step are already stored here, so a rejected flat sequence still reports them.
  if (step < 0.65) return plan;
  plan.Nest = true;

  TNestSpaceList& spaces = plan.Spaces;
  std::int32_t rest = T - AddEvenSpaces(spaces, Suites, N, first, step);
  // The first space takes up to 3 sheets before the even spread: a rest of 6 gives it 2, then 1,
  // and leaves 3 to spread.
  if (rest > 4) {
    spaces[0].Ratio += 2;
    rest -= 2;
  }
  if (rest > 3) {
    spaces[0].Ratio += 1;
    rest -= 1;
  }
  SpreadRest(spaces, 0, rest);

  const std::int32_t avg = spaces.AvgRatio(spaces.Count() / 2);
  if (!MinimizeSuite && ((step < 2.0 && spaces.Count() >= 5 && avg >= 6) ||
                         (step < 5.0 && spaces.Count() >= 3 && avg > 8))) {
    TNestSpaceList& add = plan.AddOn;
    // Both sequences open with the same first space, taken after the rest was spread; T1 is what
    // remains for the others.
    add.Add(spaces[0]);
    const std::int32_t T1 = T - spaces[0].Ratio;
    const std::int32_t start = spaces.Count();
    std::int32_t n = start;
    double first1, step1;
    // More spaces flatten the fall. With start = 6 the loop ends at n = 9 at the latest, as 9 > 6
    // + 2.
    do {
      ++n;
      first1 = 2.0 * T1 / n - 1.0;
      step1 = (first1 - 1.0) / (n - 1);
    } while (!(step1 < 0.7 || n > start + start / 3));
    SpreadRest(add, 0, T1 - AddEvenSpaces(add, Suites, n, first1, step1));

    // Split pass: a space not smaller than its predecessor is cut in two, and a large space after
    // the cut into a sixth and the rest.
    for (std::int32_t i = 1; i < add.Count() - 2; ++i) {
      const std::int32_t c = add[i].Ratio, p = add[i - 1].Ratio;
      if (c >= std::max(3, p - 1) && add[i].Area() < 1.1 * add[i - 1].Area()) {
        // After a space of 8, one of 9 becomes 6 and 3; if the next also has 9, at least h = 6, it
        // becomes 1 and 8.
        const std::int32_t h = c > 12 ? (2 * c) / 3 : (3 * c) / 4;
        const TNestSpace s = add[i];
        add[i].Ratio = h;
        add.Insert(i + 1, WithCount(s, c - h));
        i += 2;
        if (i < add.Count() && add[i].Ratio >= std::max(5, h)) {
          const std::int32_t m = add[i].Ratio;
          const TNestSpace t = add[i];
          const std::int32_t keep = std::max(1, m / 6);
          add[i].Ratio = keep;
          add.Insert(i + 1, WithCount(t, m - keep));
          i += 2;
        }
      }
    }
    // Second split pass over the back half of the sheets.
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < add.Count() - 2; ++i) {
      const std::int32_t c = add[i].Ratio;
      sum += c;
      // This also ensures i is at least 1, so a predecessor exists.
      if (i > add.Count() / 3) {
        const std::int32_t p = add[i - 1].Ratio;
        if (c >= p && sum > T0 / 2 && p > std::max(2, c / 2) && c >= T0 / 20 &&
            add[i].Area() < 1.1 * add[i - 1].Area() && (c > 3 || (c == 3 && i >= (4 * add.Count()) / 5))) {
          // 10 sheets become 6 and 4; 7 become 3 and 4.
          const std::int32_t h = c > 8 ? (3 * c) / 5 : c / 2;
          const TNestSpace s = add[i];
          add[i].Ratio = h;
          add.Insert(i + 1, WithCount(s, c - h));
          i += 2;
        }
      }
    }
    // Merge pass: a lone sheet between much larger neighbours of its size joins the one before.
    for (std::int32_t i = add.Count() - 2; i >= 1; --i) {
      const std::int32_t c = add[i].Ratio, p = add[i - 1].Ratio, q = add[i + 1].Ratio;
      const std::int64_t code = SizeCode(add[i]);
      // Counts 4, 1, 3 pass, since 4 + 3 > 6, and become 5, 3. Equal size codes matter because the
      // moved sheet takes the predecessor's rectangle.
      if (c < 2 && 2 * c < q && 2 * c <= p && p + q > 6 * c && code == SizeCode(add[i - 1]) &&
          code == SizeCode(add[i + 1])) {
        add[i - 1].Ratio += c;
        add.Delete(i);
      }
    }
    // The user-defined spaces and singles join afterwards, so no pass reshapes them; the singles
    // still use up part of the halving limit.
    HalveFromBack(add, singles.Count(), T0 / 15);
    add.InsertBegin(udf);
    for (const TNestSpace& s : singles) add.Add(s);
    plan.HasAddOn = true;
  }

  if (spaces.Count() > 1 && !plan.AddOn.Empty() && spaces[0].Ratio >= std::max(3, plan.AddOn[0].Ratio)) {
    const std::int32_t n = spaces[0].Ratio;
    const TNestSpace s = spaces[0];
    // 10 sheets become 6 and 4, keeping the sum.
    spaces[0].Ratio = (2 * n) / 3;
    spaces.Insert(1, WithCount(s, n - (2 * n) / 3));
  }

  // Split pass on the thread's spaces: from a quarter of the sheets on, a space much like its
  // neighbours gives a fifth to the next one, which is halved.
  std::int32_t run = spaces[0].Ratio;
  const std::int32_t quarter = RoundInt(T0 / 4.2);
  // Without an add-on sequence cap is negative, so the pass ends after its first split.
  const std::int32_t cap = plan.AddOn.Count() - udf.Count() - singles.Count() - 4;
  for (std::int32_t i = 1; i < spaces.Count() - 3;) {
    const std::int32_t c = spaces[i].Ratio, p = spaces[i - 1].Ratio, q = spaces[i + 1].Ratio;
    run += c;
    const std::int64_t code = SizeCode(spaces[i]);
    if (run >= quarter && c >= (5 * p) / 6 && c >= std::max(4, static_cast<std::int32_t>(std::floor(T0 / 22.0))) &&
        q >= std::max(2, c - 2) && (i > 3 || c > T0 / 10) &&
        c >= static_cast<std::int32_t>(std::floor(spaces.Count() - 1.2 * i)) - 1 && c >= (q + p) / 2 - 1 &&
        code == SizeCode(spaces[i - 1]) && code == SizeCode(spaces[i + 1])) {
      // Counts 10 and 9 give d = 2 and m = 11, so they become 8, 5 and 6, still 19 sheets.
      const std::int32_t d = std::max(1, RoundInt(c / 5.0));
      spaces[i].Ratio -= d;
      const std::int32_t m = q + d;
      const TNestSpace s = spaces[i + 1];
      spaces[i + 1].Ratio = m / 2;
      spaces.Insert(i + 2, WithCount(s, m - m / 2));
      if (spaces.Count() >= cap) break;
      i += 4;
    } else {
      ++i;
    }
  }
  HalveFromBack(spaces, singles.Count(), RoundInt(T0 / 18));
  spaces.InsertBegin(udf);
  for (const TNestSpace& s : singles) spaces.Add(s);
  return plan;
}

}  // namespace quorvan
