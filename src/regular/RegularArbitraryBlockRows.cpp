// The block-row tries of the free-angle nester: one, two or three units of a unit list laid in
// stacked row blocks on the plate rectangle (0, 0)–(FX, FY), topped up at no-fit-polygon
// positions (see RegularArbitrary.h).
//
// Contract of the unit:
// - Every try returns a new block (the caller owns it) created with the shape's document, FGap,
//   FX and FY, or null where the try finds nothing; TryHor and TrySingleBlock always return a
//   block (it may hold no part). The members' box starts at (0, 0): the top-ups (AddByNfp) may
//   anchor their rectangle at the far corners of the rows, so the block is moved back onto the
//   corner of its plate (BlockOf).
// - The turned tries answer null on a square plate; otherwise they run their twin with FX and FY
//   exchanged (restored on every path), so their blocks carry the exchanged plate size. TryVer
//   and Try2BlockVer turn the block by −π/2 and move it up by its depth, so that it lies in the
//   plate's own quadrant again; Try3Blockver and TrySingleBlockVer return the block as laid.
// - Only units below Min(FMaxGroupNum, FGroupList.Count) and the self unit take part in the
//   two- and three-unit tries; FForbidIdxs names units that GetIdx skips.
// - SolveInfKnap raises "Wrong Input" for lists of different lengths; a weight that is not
//   positive answers 0 (no plan), so no loop runs without end.
// - Common-edge groups follow their parts: a candidate list that loses takes its groups out of
//   FCoedgeList, so no group of a block refers to a freed part.
// - Stops are not polled inside a try.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/NestError.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double HalfPi = std::numbers::pi / 2.0;

double ExtTerm(double F, double R) {
  if (F > 0.8) return R * (F - 0.791);
  if (F > 0.5) return R * (F - 0.5) * 0.03;
  return 0.0;
}

// Null counts as zero parts, so callers can compare blocks without testing the pointer first.
std::int32_t CountOf(const TNestPartBlock* Block) { return Block != nullptr ? Block->NestedParts().Count() : 0; }

// Turns a block laid on the exchanged plate back by a quarter and re-bases it at (0, 0).
void TurnBack(TNestPartBlock& Block) {
  if (Block.NestedParts().Empty()) return;
  // The quarter turn takes (x, y) to (y, −x), which puts the block below the x axis; the move to
  // the origin then lifts it back. A block 50 wide and 100 high becomes 100 wide and 50 high, from
  // y = −50 to 0, before it is moved.
  Block.Rotate(-HalfPi);
  MoveMembersToOrigin(&Block);
}

}  // namespace

// Estimates the parts that the later top-ups may still squeeze into two leftover strips, as a
// bonus on a count of regular places. F1 = 0.9 with R1 = 4 and F2 = 0.3 give 0.436 × 0.625 =
// 0.2725, since the second strip is too narrow to count.
double TRegularArbitrary::CalcExtNum(double F1, double F2, double R1, double R2) {
  return (ExtTerm(F1, R1) + ExtTerm(F2, R2)) * 0.625;
}

// Tries every count of the first item (and of the second, when there are three) and fills the
// remaining capacity with the last one, which is optimal as long as the values are not negative. W
// = {3, 5}, V = {2, 4}, C = 11 gives the value 8 with counts {0, 2}.
double TRegularArbitrary::SolveInfKnap(const std::vector<double>& W, const std::vector<double>& V, double C,
                                       std::vector<std::int32_t>& Counts) {
  if (W.size() != V.size()) throw ENestError("Wrong Input");
  const std::size_t n = W.size();
  // Resizing keeps old entries, and the counts are written only when a plan beats 0. Callers
  // therefore zero the vector first, so that "no plan" reads as zero counts.
  Counts.resize(n);
  if (n != 2 && n != 3) return 0.0;
  for (const double w : W)
    if (!(w > 0.0)) return 0.0;
  double best = 0.0;
  const auto aMax = static_cast<std::int64_t>(std::trunc(C / W[0]));
  for (std::int64_t a = 0; a <= aMax; ++a) {
    const double left = C - static_cast<double>(a) * W[0];
    const auto bMax = static_cast<std::int64_t>(std::trunc(left / W[1]));
    if (n == 2) {
      const double value = static_cast<double>(a) * V[0] + static_cast<double>(bMax) * V[1];
      // The strict comparison keeps the first of equal plans, the one with fewer copies of the
      // first item: in the example above, {2, 1} also reaches 8 but does not replace {0, 2}.
      if (value > best) {
        best = value;
        Counts[0] = static_cast<std::int32_t>(a);
        Counts[1] = static_cast<std::int32_t>(bMax);
      }
      continue;
    }
    for (std::int64_t b = 0; b <= bMax; ++b) {
      const auto m = static_cast<std::int64_t>(std::trunc((left - static_cast<double>(b) * W[1]) / W[2]));
      const double value =
          static_cast<double>(a) * V[0] + static_cast<double>(b) * V[1] + static_cast<double>(m) * V[2];
      if (value > best) {
        best = value;
        Counts[0] = static_cast<std::int32_t>(a);
        Counts[1] = static_cast<std::int32_t>(b);
        Counts[2] = static_cast<std::int32_t>(m);
      }
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Choice of a unit

std::int32_t TRegularArbitrary::GetIdx(const TUnitList& Units, std::int32_t& Rows, std::int32_t& PartsPerRow,
                                       std::int32_t& Extra, bool Simple) {
  Rows = 0;
  PartsPerRow = 0;
  Extra = 0;
  double best = 0.0;
  std::int32_t result = 0;
  const std::int32_t groups = FGroupList ? FGroupList->Count() : 0;
  for (std::int32_t k = 0; k < groups && static_cast<std::size_t>(k) < Units.size(); ++k) {
    if (std::find(FForbidIdxs.begin(), FForbidIdxs.end(), k) != FForbidIdxs.end()) continue;
    const TUnitPoints& U = Units[k];
    if (U.size() < 3) continue;
    const TPoint2D R = U[1], C = U[2];
    const TRect2D box = UnitBox(k);
    double restV = 0.0, restH = 0.0, fV = 0.0, q = 0.0;
    std::int32_t extraV = 0;
    std::int32_t rows = 0;
    if (!Simple) {
      rows = CalcPlaceNumVer(k, C.y, true, restV, extraV);
    } else if (C.y > RowMinStep) {
      // q keeps its fraction because the fraction is the free height above the top row. With FY =
      // 100, a box height of 30 and a pitch of 20, q is 4.5: four rows, and 0.5 × 20 = 10 left
      // over, which the score uses below.
      q = (FY - box.Height()) / C.y + 1.0;
      rows = std::max(0, ClampCount(std::floor(q)));
    }
    const std::int32_t b = CalcPlaceNum(k, R.x, true, restH);
    double score = static_cast<double>(rows) * b;
    // A unit without a single row or column is dropped here, before the strip bonus could give it
    // a score of its own.
    if (score == 0.0) continue;
    if (!Simple) {
      // b counts parts, while extraV applies per copy of the unit along the row, hence the
      // division. Twelve parts per row of a two-part unit are six copies, so extraV = 1 adds 6 to
      // the score.
      score += extraV * (static_cast<double>(b) / UnitPartCount(k));
      fV = restV / FWide;
    } else {
      fV = (q - rows) * C.y / FWide;
    }
    // Both leftovers are passed in multiples of FWide. The factor FWide / FLen turns the number of
    // rows or parts beside a strip into a rough number of parts lying lengthwise in it.
    score += CalcExtNum(restH / FWide, fV, rows * FWide / FLen, b * FWide / FLen);
    if (score > best) {
      best = score;
      result = k;
      Rows = rows;
      PartsPerRow = b;
      Extra = Simple ? 0 : extraV;
    }
  }
  // The self unit sits directly after the groups in the unit list, so its index equals the group
  // count.
  if (FIncSelf && static_cast<std::size_t>(groups) < Units.size() && Units[groups].size() >= 3) {
    const TUnitPoints& U = Units[groups];
    const TPoint2D R = U[1], C = U[2];
    const TRect2D box = UnitBox(groups);
    double q = 0.0;
    // The fourth point of the self unit spans two rows, one upright and one half-turned, so the
    // free height is divided by half of it. FY = 100, a box height of 30 and U[3].y = 40 give 3.5,
    // and with the first row added 4.5, so four rows.
    if (FPlace180 && U.size() >= 4 && U[3].y > RowMinStep)
      q = 2.0 * (FY - box.Height()) / U[3].y;
    else if (C.y > RowMinStep)
      q = (FY - box.Height()) / C.y;
    else
      q = -1.0;
    q += 1.0;
    const std::int32_t rows = std::max(0, ClampCount(std::floor(q)));
    // A step that is too small gives −1, which becomes zero copies after the + 1 below and also
    // switches off the leftover term.
    const double p = R.x > RowMinStep ? (FX - box.Width()) / R.x : -1.0;
    const std::int32_t b = std::max(0, ClampCount(std::floor(p)) + 1);
    const double fH = p >= 0.0 ? (p - std::floor(p)) * R.x / FWide : 0.0;
    const double fV = rows > 0 ? (q - rows) * C.y / FWide : 0.0;
    // Unlike among the groups, a tie goes to the self unit, even at a score of 0; it can thus be
    // returned with no rows or no parts per row.
    if (best <= static_cast<double>(rows) * b + CalcExtNum(fH, fV, rows * FWide / FLen, b * FWide / FLen)) {
      result = groups;
      Rows = rows;
      PartsPerRow = b;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Common-edge bookkeeping of candidate lists

std::unique_ptr<TNestedPartGroupList> TRegularArbitrary::CoedgeOf(const TNestedParts& From,
                                                                   const TNestedParts& To) const {
  auto result = std::make_unique<TNestedPartGroupList>();
  if (!FCoedgeList) return result;
  for (const auto& group : *FCoedgeList) {
    auto mapped = std::make_unique<TGroup<TNestedPart*>>();
    bool whole = true;
    for (TNestedPart* part : *group) {
      const std::int32_t i = From.IndexOf(part);
      if (i < 0 || i >= To.Count()) {
        whole = false;
        break;
      }
      mapped->push_back(To[i]);
    }
    if (whole && !mapped->empty()) result->push_back(std::move(mapped));
  }
  return result;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::BlockOf(TNestedParts& Parts,
                                                           std::unique_ptr<TNestedPartGroupList> Coedge) {
  std::unique_ptr<TNestPartBlock> block = NewBlock();
  HandOver(Parts, block->NestedParts());
  // Coedge may be null, as when Try2BlockHor found no row to keep; the block then simply has no
  // groups.
  if (Coedge)
    for (auto& group : *Coedge) block->CoedgedGroups().push_back(std::move(group));
  MoveMembersToOrigin(block.get());
  return block;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::BlockOf(TNestedParts& Parts) {
  const TNestedParts& view = Parts;
  // With the same list on both sides the mapping becomes a filter: groups of other lists fall
  // away. The groups are new objects, so clearing FCoedgeList later does not touch the block. They
  // are built before the parts are handed over.
  return BlockOf(Parts, CoedgeOf(view, view));
}

// ---------------------------------------------------------------------------------------------
// Preparation of a unit for the stacked tries

TRegularArbitrary::TUnitRows TRegularArbitrary::PrepareUnit(const TUnitList& Units, std::int32_t K) {
  TUnitRows u;
  if (K < 0 || static_cast<std::size_t>(K) >= Units.size() || Units[K].size() < 3) return u;
  const TUnitPoints& U = Units[K];
  const TRect2D box = UnitBox(K);
  const std::int32_t groups = FGroupList ? FGroupList->Count() : 0;
  u.Height = U[2].y;
  // Alternating rows repeat only every second row, so half of that step is their mean pitch; the
  // larger pitch is taken so that the plan does not count more rows than fit.
  if (K == groups && FIncSelf && FPlace180 && U.size() >= 4) u.Height = std::max(u.Height, U[3].y / 2.0);
  if (K < groups) {
    double rest = 0.0;
    u.PerRow = CalcPlaceNum(K, U[1].x, true, rest);
    u.Width = rest / FWide;
  } else if (U[1].x > RowMinStep) {
    u.PerRow = std::max(0, ClampCount(std::trunc((FX - box.Width()) / U[1].x + 1.0)));
  }
  // A stack of n rows is (n − 1) × pitch + box height tall, plus one gap to whatever lies above.
  // With height 30, pitch 20 and gap 2, Extra is 12, and three rows take 3 × 20 + 12 = 72, which
  // is 70 plus the gap.
  u.Extra = box.Height() + FGap - U[2].y;
  return u;
}

void TRegularArbitrary::TopUp(TNestedParts& Parts) {
  const TRect2D rect(0.0, 0.0, FX, FY - 0.0003);
  // The part count is read again before the mirrored shape is tried, so the parts added by this
  // step count against the lower limit there.
  if (Parts.Count() < FNfpNumLimit) AddByNfp(Parts, FShape, rect, FWithOffset, 0.0, 220, true);
  if (FShape->Mirror() != nullptr && Parts.Count() < FNfpNumLimit / 2.0)
    AddByNfp(Parts, FShape->Mirror(), rect, FWithOffset, 0.0, 220, true);
}

// ---------------------------------------------------------------------------------------------
// Two units

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryHor(const TUnitList& Units) {
  // The one-unit block is both the fallback and the mark to beat. It already has its own copies of
  // its groups, so FCoedgeList may be cleared for the two-unit layout below.
  std::unique_ptr<TNestPartBlock> single = TrySingleBlock(Units, true);
  const std::int32_t groups = FGroupList ? FGroupList->Count() : 0;
  const std::int32_t N = std::min(FMaxGroupNum, groups);
  double best = 0.0;
  std::int32_t bestI = -1, bestJ = -1;
  std::vector<std::int32_t> bestCounts;
  std::vector<std::int32_t> counts;
  // Units 0 … N − 1 and, with the self unit, unit N.
  std::vector<TUnitRows> prep;
  for (std::int32_t k = 0; k <= N; ++k) prep.push_back(PrepareUnit(Units, k));
  auto evaluate = [&](std::int32_t i, std::int32_t j) {
    const TUnitRows& a = prep[static_cast<std::size_t>(i)];
    const TUnitRows& b = prep[static_cast<std::size_t>(j)];
    if (a.PerRow <= 0 || b.PerRow <= 0) return;
    double value = 0.0;
    counts.assign(2, 0);
    // If the fixed heights alone fill the plate, the value stays 0 and the pair cannot win.
    if (FY > a.Extra + b.Extra) {
      // Each Extra includes a gap above its stack, but the upper stack needs none, so one FGap is
      // given back to the capacity.
      value = SolveInfKnap({a.Height, b.Height}, {static_cast<double>(a.PerRow), static_cast<double>(b.PerRow)},
                           FY + FGap - a.Extra - b.Extra, counts);
      value += CalcExtNum(a.Width, b.Width, counts[0] * FWide / FLen, counts[1] * FWide / FLen);
    }
    if (value > best) {
      best = value;
      bestI = i;
      bestJ = j;
      bestCounts = counts;
    }
  };
  for (std::int32_t i = 0; i < N; ++i)
    for (std::int32_t j = i + 1; j < N; ++j) evaluate(i, j);
  if (FIncSelf && static_cast<std::size_t>(N) < Units.size())
    for (std::int32_t i = 0; i < N; ++i) evaluate(i, N);

  // A plan with a zero count uses one unit only, which the single block above already covers.
  if (bestCounts.size() < 2 || bestCounts[0] <= 0 || bestCounts[1] <= 0) return single;
  if (FCoedgeList) FCoedgeList->clear();
  TNestedParts P(true);
  AddBlock(bestI, bestCounts[0], 0.0, Units, P, false);
  // The second stack starts from the real top of the parts laid so far, not from the planned
  // height.
  AddBlock(bestJ, bestCounts[1], P.Empty() ? 0.0 : P.BoundBox().ymax + FGap, Units, P, false);
  TopUp(P);
  // On equal counts the single block stays.
  if (P.Count() > CountOf(single.get())) return BlockOf(P);
  return single;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryVer(const TUnitList& Units) {
  if (FX == FY) return nullptr;
  std::unique_ptr<TNestPartBlock> block;
  {
    const TSidesKeeper swap(FX, FY, true);
    block = TryHor(Units);
  }
  if (block) TurnBack(*block);
  return block;
}

// ---------------------------------------------------------------------------------------------
// Three units

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try3BlockHor(const TUnitList& Units) {
  const std::int32_t groups = FGroupList ? FGroupList->Count() : 0;
  const std::int32_t N = std::min(FMaxGroupNum, groups);
  if (N < 3) return nullptr;
  std::vector<TUnitRows> prep;
  for (std::int32_t k = 0; k < N; ++k) prep.push_back(PrepareUnit(Units, k));
  double best = 0.0;
  std::int32_t idx[3] = {-1, -1, -1};
  std::vector<std::int32_t> bestCounts;
  std::vector<std::int32_t> counts;
  // The ordered indices visit each set of three units once; the stacking order does not change the
  // planned height, because the Extra terms are simply added.
  for (std::int32_t i = 0; i < N; ++i)
    for (std::int32_t j = i + 1; j < N; ++j)
      for (std::int32_t l = j + 1; l < N; ++l) {
        const TUnitRows* u[3] = {&prep[i], &prep[j], &prep[l]};
        if (u[0]->PerRow <= 0 || u[1]->PerRow <= 0 || u[2]->PerRow <= 0) continue;
        const double extra = u[0]->Extra + u[1]->Extra + u[2]->Extra;
        if (!(FY > extra)) continue;
        counts.assign(3, 0);
        double value = SolveInfKnap({u[0]->Height, u[1]->Height, u[2]->Height},
                                    {static_cast<double>(u[0]->PerRow), static_cast<double>(u[1]->PerRow),
                                     static_cast<double>(u[2]->PerRow)},
                                    FY + FGap - extra, counts);
        // The bonus is cut to whole parts per unit, unlike the one in TryHor: ten rows with 1.2
        // widths left over give trunc(10 × 0.4 × 0.6) = 2, and four such rows give 0.
        for (int p = 0; p < 3; ++p)
          if (u[p]->Width > 0.8) value += std::trunc(counts[p] * (u[p]->Width - 0.8) * 0.6);
        if (value > best) {
          best = value;
          idx[0] = i;
          idx[1] = j;
          idx[2] = l;
          bestCounts = counts;
        }
      }
  // All three units must really be used. Plans with fewer are left to the one- and two-unit tries,
  // and the caller compares the blocks.
  if (bestCounts.size() < 3 || bestCounts[0] <= 0 || bestCounts[1] <= 0 || bestCounts[2] <= 0) return nullptr;
  if (FCoedgeList) FCoedgeList->clear();
  TNestedParts P(true);
  for (int p = 0; p < 3; ++p) AddBlock(idx[p], bestCounts[p], P.Empty() ? 0.0 : P.BoundBox().ymax + FGap, Units, P, false);
  TopUp(P);
  return BlockOf(P);
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try3Blockver(const TUnitList& Units) {
  if (FX == FY) return nullptr;
  const TSidesKeeper swap(FX, FY, true);
  return Try3BlockHor(Units);
}

// ---------------------------------------------------------------------------------------------
// One unit

void TRegularArbitrary::SingleTopUp(TNestedParts& Parts, std::int32_t K, std::int32_t T) {
  BeforeNfp(Parts, K, T);
  TNestPartGroup* group = UnitGroup(K);
  const double angle =
      group != nullptr ? (group->NestedParts().Empty() ? 0.0 : group->NestedParts()[0]->Radian()) : FAng;
  const TRect2D rect(0.0, 0.0, FX, FY);
  AddByNfp(Parts, FShape, rect, FWithOffset, angle, -220, true);
}

// Full = false lays the bare grid without any top-up. AddBySingleBlock calls it that way, which
// keeps BeforeNfp from leading back into itself through SingleTopUp. Each call clears FForbidIdxs
// and FCoedgeList, so a caller that still needs its groups must save them first.
std::unique_ptr<TNestPartBlock> TRegularArbitrary::TrySingleBlock(const TUnitList& Units, bool Full) {
  FForbidIdxs.clear();
  std::int32_t rows = 0, b = 0, extra = 0;
  const std::int32_t k = GetIdx(Units, rows, b, extra, false);
  auto P = std::make_unique<TNestedParts>(true);
  if (FCoedgeList) FCoedgeList->clear();
  const std::int32_t t = b > 0 ? AddBlock(k, rows, 0.0, Units, *P, extra > 0) : 0;
  const TRect2D rect(0.0, 0.0, FX, FY);
  if (Full) {
    if (extra > 0) {
      if (static_cast<std::size_t>(k) < Units.size()) TryAddTop(k, rows, Units[k], *P);
    } else {
      SingleTopUp(*P, k, t);
    }
    if (P->Count() < 2.0 * FNfpNumLimit) {
      if (FPlace180)
        AddByNfp(*P, FShape, rect, FWithOffset, HalfPi - FMabbVec.DirectionAngle(), 440, true);
      else
        AddByNfp(*P, FShape, rect, FWithOffset, 0.0, 220, true);
    }
    if (!FNestParam.CanCoedge) {
      const int passes = FSlow ? 3 : 1;
      for (int pass = 0; pass < passes; ++pass) {
        std::int32_t rows2 = 0, b2 = 0, extra2 = 0;
        // The simple row count can rank the units differently from the choice above. Only a
        // different unit that fits is worth laying as a rival.
        const std::int32_t k2 = GetIdx(Units, rows2, b2, extra2, true);
        if (k2 != k && b2 > 0) {
          auto P2 = std::make_unique<TNestedParts>(true);
          const std::int32_t t2 = AddBlock(k2, rows2, 0.0, Units, *P2, false);
          SingleTopUp(*P2, k2, t2);
          if (P2->Count() < 2.0 * FNfpNumLimit) AddByNfp(*P2, FShape, rect, FWithOffset, 0.0, 220, true);
          // The loser's parts go, and with them their common-edge groups.
          if (P2->Count() > P->Count()) std::swap(P, P2);
          // FCoedgeList holds the groups of both candidates at this point. The purge runs after
          // the swap, when P is the winner, and before P2 goes out of scope with the losing parts.
          KeepCoedgeOf(*P);
        }
        // Keeps the next pass from choosing the same group again.
        FForbidIdxs.push_back(k2);
      }
    }
  }
  // A layout higher than the plate, beyond a tolerance of 0.001, is given up for an empty block.
  // Its groups are cleared as well, because they point to parts that are freed with P.
  if (!P->Empty() && P->BoundBox().Height() <= FY + 0.001) return BlockOf(*P);
  if (FCoedgeList) FCoedgeList->clear();
  return NewBlock();
}

void TRegularArbitrary::KeepCoedgeOf(const TNestedParts& Parts) {
  if (!FCoedgeList) return;
  // Runs from the back so that erasing an entry does not shift those still to be checked; the test
  // comes before the decrement, so the unsigned index does not wrap inside the loop.
  for (std::size_t g = FCoedgeList->size(); g-- > 0;) {
    const auto& group = *(*FCoedgeList)[g];
    const bool inside = std::all_of(group.begin(), group.end(), [&](TNestedPart* p) { return Parts.IndexOf(p) >= 0; });
    if (!inside) FCoedgeList->erase(FCoedgeList->begin() + static_cast<std::ptrdiff_t>(g));
  }
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TrySingleBlockVer(const TUnitList& Units) {
  if (FX == FY) return nullptr;
  const TSidesKeeper swap(FX, FY, true);
  return TrySingleBlock(Units, true);
}

// ---------------------------------------------------------------------------------------------
// One unit grown row by row, crowned with a second block

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try2BlockHor(const TUnitList& Units, bool UseSelf, bool Grow) {
  if (FNestParam.CanCoedge) return nullptr;
  const std::int32_t groups = FGroupList ? FGroupList->Count() : 0;
  std::int32_t k = -1, R = 0;
  if (!UseSelf) {
    // This choice counts regular places only, without the strip bonus of GetIdx; on a tie the
    // lower index stays.
    std::int64_t bestScore = 0;
    for (std::int32_t i = 0; i < groups && static_cast<std::size_t>(i) < Units.size(); ++i) {
      const TUnitPoints& U = Units[i];
      if (U.size() < 3 || !(U[2].y > RowMinStep)) continue;
      const TRect2D box = UnitBox(i);
      const std::int32_t rows = ClampCount(std::floor((FY - box.Height()) / U[2].y + 1.0));
      double rest = 0.0;
      const std::int32_t b = CalcPlaceNum(i, U[1].x, true, rest);
      const std::int64_t score = static_cast<std::int64_t>(std::max(0, rows)) * b;
      if (score > bestScore) {
        bestScore = score;
        k = i;
        R = rows;
      }
    }
  } else if (FIncSelf && static_cast<std::size_t>(groups) < Units.size() && Units[groups].size() >= 3) {
    const TUnitPoints& U = Units[groups];
    const TRect2D box = UnitBox(groups);
    k = groups;
    if (FPlace180 && U.size() >= 5 && U[3].y > RowMinStep)
      R = ClampCount(std::floor(2.0 * (FY - box.Height()) / U[3].y)) + 1;
    else if (U[2].y > RowMinStep)
      R = ClampCount(std::floor((FY - box.Height()) / U[2].y)) + 1;
  }
  // A box higher than the plate gives a negative quotient, whose floor plus one is 0 or less, so
  // the try ends here.
  if (k < 0 || R <= 0) return nullptr;
  const TUnitPoints& V = Units[k];
  // The row loop below moves on by V[1] until the plate edge, so without a real step in x it would
  // not end.
  if (!(V[1].x > RowMinStep)) return nullptr;
  const TRect2D box = UnitBox(k);
  // Least free height for which a block crown is tried. With FWide = 40 and FMinTrans = 30 it is
  // 80, while the slow mode with groups goes down to 42.
  const double L = (FSlow && !UseSelf) ? FWide * 1.05 : FWide * 1.25 + FMinTrans;

  // The list is dereferenced for every row below, so it has to exist even though other methods
  // accept null.
  if (!FCoedgeList) FCoedgeList = std::make_unique<TNestedPartGroupList>();
  FCoedgeList->clear();
  TNestedParts A(true);
  TNestedParts best(true);
  std::unique_ptr<TNestedPartGroupList> bestCoedge;
  for (std::int32_t r = 0; r < R; ++r) {
    TPoint2D start = RowStart(V, k, r, 0.0);
    ModifyTrans(V[1], start, false);
    while (start.x + box.Width() <= FX) {
      PlaceUnitCopy(V, k, r, start, A);
      start += V[1];
    }
    // start has passed the last full copy of the row; the free end is offered to further parts,
    // with the unit's offset V[0] added because start does not contain it.
    if (k < groups) TryGroupAddMore(k, start + V[0], FX, A);
    if (!Grow || A.Empty()) continue;
    // The crown is tried on clones; the common-edge groups of A are kept for the next row.
    auto saved = std::make_unique<TNestedPartGroupList>();
    for (const auto& g : *FCoedgeList) saved->push_back(g->Clone());
    TNestedParts B(true);
    for (const TNestedPart* part : A) B.Add(part->Clone());
    // The crown methods replace FCoedgeList with groups built on the one they find, so it must
    // refer to the clones in B before they run.
    FCoedgeList = CoedgeOf(A, B);
    if (!UseSelf || !FUseArcOpt) {
      // If the strip is too low, B goes on without a crown and still competes, so plain rows can
      // win too.
      if (FY - B.BoundBox().Height() - FGap > L) AddBySingleBlock(B, true);
    } else {
      AddByArc(B);
    }
    // The strict comparison keeps the layout with fewer rows when the counts are equal.
    if (B.Count() > best.Count()) {
      TNestedParts clones(true);
      for (const TNestedPart* part : B) clones.Add(part->Clone());
      bestCoedge = CoedgeOf(B, clones);
      best.Clear();
      best.AddRange(clones);
    }
    FCoedgeList = std::move(saved);
  }
  if (!Grow) return NewBlock();
  const TRect2D rect(0.0, 0.0, FX, FY - 0.0003);
  // Only the winner is topped up, so the rows were compared without these parts. The mirrored
  // shape further down takes the opposite angle.
  if (best.Count() < 2.0 * FNfpNumLimit) AddByNfp(best, FShape, rect, FWithOffset, FAng, 220, true);
  if (FShape->Mirror() != nullptr && best.Count() < FNfpNumLimit / 2.0)
    AddByNfp(best, FShape->Mirror(), rect, FWithOffset, -FAng, 220, true);
  return BlockOf(best, std::move(bestCoedge));
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try2BlockVer(const TUnitList& Units, bool UseSelf, bool Grow) {
  if (FX == FY) return nullptr;
  std::unique_ptr<TNestPartBlock> block;
  {
    // The inner scope gives FX and FY their old values back before the block is turned.
    const TSidesKeeper swap(FX, FY, true);
    block = Try2BlockHor(Units, UseSelf, Grow);
  }
  if (block) TurnBack(*block);
  return block;
}

}  // namespace quorvan
