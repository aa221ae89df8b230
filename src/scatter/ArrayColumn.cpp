// The refinements of a first line that is a column: a column that came out short, or that stands
// right of the line of parts placed before it, is rebuilt through a seed on the left border of the
// region (in both directions) or handed to the host's column shifter, which moves it right until
// it holds more copies. The first stage follows the buckle lists of the corner starts or re-seats
// a lone start; the second stage holds the remnant-strip case, the general rules (by the flags
// short and branch), and the closing rules under the room flag.
//
// Contract of the unit:
// - Every rule works on the call's result, cursor, step, test region and box list; none raises,
//   and none writes a strategy field that outlives the call. A search that finds nothing leaves
//   the result as it was.
// - A rebuilt line replaces the result only when it holds at least its bound of entries and one
//   entry at least, so the result never ends empty here.
// - Guarded arithmetic. For a first vector without a Y component the column capacity is 0, a
//   shifter call with a count below 1 or a pitch below 1e-6 does nothing, and the rule that
//   divides by the pitch needs |T1.Y| >= 1e-6.
// - Reading of the rule lists: of the rules for interlocking copies the first whose conditions
//   hold acts; the rule of a lone start after the remnant-strip search runs whenever that search
//   found no line.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "blocknest/SharedRecords.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathPosition.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"

namespace quorvan {

namespace {

// Paths, cursor and step are integers in 1/100000 of a plate unit, while TPoint2D values are in
// plate units: 12.5 becomes 1250000. The factor 50000 further down is therefore half a unit, and
// areas of paths are divided by Scale squared.
constexpr double Scale = 100000.0;

// A null shape is neither group nor part, so these tests can be applied directly to a node's shape
// that may be null.
bool IsGroup(TNestPartShape* s) { return dynamic_cast<TNestPartGroup*>(s) != nullptr; }
bool IsPart(TNestPartShape* s) { return dynamic_cast<TNestPart*>(s) != nullptr; }
bool Slender(TNestPartShape* s) {
  const std::uint8_t f = s->GetShapeFeature();
  return f == 4 || f == 5;
}
std::int32_t NestShapeCount(const TBasicNode* node) { return node != nullptr ? node->NestShapeCount() : 0; }
std::int32_t PlacedCount(const TBasicNode* node) { return node != nullptr ? node->NestedParts().Count() : 0; }
// The shape of the node's decided part; null without decision.
TNestPartShape* DecidedShapeOf(const TBasicNode* node) {
  return node != nullptr && node->Decide() != nullptr ? node->Decide()->Part() : nullptr;
}
// A missing shape counts as completely filled, so every "fill below a limit" test in the rules
// fails without a decided part.
double Fill(TNestPartShape* s) { return s != nullptr ? s->GetFillRatio() : 1.0; }
// Clamps before the cast, because converting an out-of-range double to an integer is undefined.
// The negated comparison also catches NaN, which gives the lower limit.
std::int32_t Floor32(double v) {
  if (!(v > -2147483647.0)) return -2147483647;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(std::floor(v));
}
// Area of the path over the area of its bound box; 0 for a box without area.
double BoxFillOfPath(const TPath& path) {
  const TIntRect b = TPathUtils::IntBoundbox(path);
  const double box = static_cast<double>(b.right - b.left) * static_cast<double>(b.bottom - b.top);
  return box > 0 ? std::fabs(TPathUtils::Area(path)) / box : 0.0;
}
TPoint2D TopLeftOf(const TPath& path) {
  std::int32_t i = -1;
  return TPathUtils::CreatePoint2D(TPathUtils::TopLeftPoint(path, i));
}

}  // namespace

// Bundles the figures the rules share. Walk and Result are kept as pointers, so a rule changes the
// caller's cursor and column directly, and the bundle must not outlive them.
TScatterStrategy::TColumnCall TScatterStrategy::ColumnCall(TArrayWalk& Walk, TVPoint2DList& Result,
                                                           const TPoint2D& T1, const TPoint2D& T2,
                                                           std::uint8_t CornerMode, std::uint8_t ArrayMode,
                                                           bool Refine, std::int32_t C) const {
  TColumnCall a;
  a.Walk = &Walk;
  a.R = &Result;
  a.T1 = T1;
  a.T2 = T2;
  a.CornerMode = CornerMode;
  a.ArrayMode = ArrayMode;
  a.Refine = Refine;
  a.C = C;
  a.w = FAnglePartBnd.Width();
  a.h = FAnglePartBnd.Height();
  // XMin and XMax are offsets of the part's box from its reference point: a copy placed at r
  // reaches from r.x + XMin to r.x + XMax. The comparisons with FLastLineRight rest on this.
  a.XMin = FAnglePartBnd.xmin;
  a.XMax = FAnglePartBnd.xmax;
  a.H = FCurrPlateHeight;
  a.W = FCurrPlateWidth;
  a.gap = Walk.Shape->GetGapDist();
  a.fill = Walk.Shape->GetFillRatio();
  return a;
}

// Answers null when the list is missing or the index is out of range. The first stage checks this
// once; FollowBuckleLists and PitchRatioReseat then dereference the part without a further test.
TNestPartShape* TScatterStrategy::CurrentPart() const {
  if (FParts == nullptr || FPartIdx < 0 || FPartIdx >= FParts->Count()) return nullptr;
  return (*FParts)[FPartIdx];
}

// Roughly the number of pitches that fit the plate: a height of 2000 with |T1| = 500 gives 4. T2
// with the plate width steps in for a zero T1, and two zero vectors give 0, which fails the
// caller's "> 3.0" test.
double TScatterStrategy::PlatePitchRatio(const TPoint2D& T1, const TPoint2D& T2) const {
  if (T1.Length() > 1e-6) return FCurrPlateHeight / T1.Length();
  if (T2.Length() > 1e-6) return FCurrPlateWidth / T2.Length();
  return 0.0;
}

// Takes over the new column whatever its length, unlike RowThroughSeed, which compares with a
// bound. The cursor must be set before ExtendRow, which walks on from it.
void TScatterStrategy::RestartColumn(TColumnCall& A, const TIntPoint& Start) {
  A.R->clear();
  A.Walk->Cursor = Start;
  if (InRegion(*A.Walk, Start)) A.R->push_back(TPathUtils::CreatePoint2D(Start));
  ExtendRow(*A.Walk, *A.R, true);
}

// Builds one column ordered from end to end. If the backward walk from seed s finds b1 and b2, the
// list s, b1, b2 is reversed to b2, b1, s, and the forward walk then appends f1. The cursor is put
// back on the seed between the walks because the first one moves it.
bool TScatterStrategy::RowThroughSeed(TColumnCall& A, const TIntPoint& Seed, std::int32_t K) {
  TVPoint2DList trial;
  A.Walk->Cursor = Seed;
  if (InRegion(*A.Walk, Seed)) trial.push_back(TPathUtils::CreatePoint2D(Seed));
  ExtendRow(*A.Walk, trial, false);
  std::reverse(trial.begin(), trial.end());
  A.Walk->Cursor = Seed;
  ExtendRow(*A.Walk, trial, true);
  // K can be 0 or negative, for example a parent's count less one without a parent, so an empty
  // trial needs its own test. A refused trial leaves the result alone, but the cursor has moved.
  if (trial.empty() || static_cast<std::int32_t>(trial.size()) < K) return false;
  *A.R = std::move(trial);
  return true;
}

// Widens the search step towards the distance e that would bring the column clear of the last
// line; D never shrinks. With w = 300 and D = 9, e = 20 gives 20, while e = 50 reaches w / 10 and
// gives the mean, 29.5. The column must not be empty.
void TScatterStrategy::UpdateMoveStep(const TColumnCall& A, double& D) const {
  const double e = (FLastLineRight + A.gap) - (A.XMin + A.R->front().x);
  if (e > D) D = e >= A.w / 10 ? (e + D) / 2 : e;
}

// The sign of the pitch is dropped, so callers may pass a step in either direction. Rule B3 reads
// an answer of 0 or less as "nothing moved" and then tries another start.
std::int32_t TScatterStrategy::ShiftColumn(TColumnCall& A, const TPoint2D& Start, double Pitch, std::int32_t Count,
                                           double Step) {
  if (Count < 1 || std::fabs(Pitch) < 1e-6) return 0;
  return AutoNestAlgo::MoveRightUntil(*A.Walk->Paths, A.Walk->Region, Start, std::fabs(Pitch), Count, Step, *A.R);
}

// Looks for a start on the region's border without touching cursor or result; Seed is written just
// before a true answer. SameHeight first tries the border at the cursor's height, and both modes
// then work from a left point near mid-height. K matters to the same-height try alone.
bool TScatterStrategy::FindRowSeed(TColumnCall& A, bool SameHeight, std::int32_t K, TIntPoint& Seed) {
  const TPath& first = A.First();
  const TIntPoint c = A.Walk->Cursor;
  const double hw = A.w / 2;
  const double t1 = A.T1.Length();
  const double mid = (FCurrPlateBnd.ymax + FCurrPlateBnd.ymin) * Scale / 2;
  const double band = t1 / 2 + 0.1;
  const TCInt bandInt = RoundEvenInt64(band * Scale);
  std::int32_t index = -1;
  // The left point is sought around mid-height, then half a part height below it and half a part
  // height above. The value mid is already scaled, so h = 200 shifts it by 10000000, which is 100
  // units.
  TIntPoint p = LeftTopPoint(first, RoundEvenInt64(mid), bandInt, index);
  if (index < 0) p = LeftTopPoint(first, RoundEvenInt64(mid - A.h * 50000), bandInt, index);
  if (index < 0) p = LeftTopPoint(first, RoundEvenInt64(mid + A.h * 50000), bandInt, index);
  TNestPartShape* part = CurrentPart();
  const std::uint8_t feature = part != nullptr ? part->GetShapeFeature() : 0;
  // Limits how far the seed may lie sideways from the cursor, as a multiple of half the part
  // width. A part 100 wide may be 62.5 away with feature 3, 50 with feature 2 and 90 otherwise.
  const double f = feature == 3 ? 1.25 : (feature == 2 ? 1.0 : 1.8);
  const double cx = static_cast<double>(c.X);
  if (SameHeight) {
    const std::vector<std::int64_t> xs = TPathUtils::CalcXByY(first, c.Y, 0, true);
    if (!xs.empty()) {
      std::int64_t x = xs.front();
      for (std::int64_t v : xs) {
        if (std::fabs(static_cast<double>(v) - cx) < std::fabs(static_cast<double>(x) - cx)) x = v;
      }
      if (std::fabs(static_cast<double>(x) - cx) / Scale < f * hw && x < p.X + 9) {
        // Goes back K steps from the cursor's height, so that the forward walk covers the old
        // heights again. With the cursor at 900, a step of -200 and K = 3 the seed lies at 1500.
        Seed = TIntPoint(x, c.Y - static_cast<TCInt>(K) * A.Walk->Step.Y);
        return true;
      }
    }
  }
  // The limit on T1.y also protects the division by it further down.
  if (index < 0 || A.T1.x >= 1e-6 || std::fabs(A.T1.y) <= 0.1 ||
      std::fabs(static_cast<double>(p.X) - cx) / Scale >= f * hw) {
    return false;
  }
  std::vector<std::int64_t> ys = TPathUtils::CalcYByX(first, p.X, 0, true);
  std::sort(ys.begin(), ys.end());
  const std::int64_t close = RoundEvenInt64(t1 * 10000);
  // Drops the upper of two crossings that lie closer than a tenth of |T1|, which would otherwise
  // count as separate rows. Running from the back keeps the remaining indexes valid during the
  // erase.
  for (std::size_t i = ys.size(); i-- > 1;) {
    if (ys[i] - ys[i - 1] < close) ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Between 3 and 9 crossings are required: H = 2000, h = 200 and |T1.y| = 300 give 6 - 1 = 5. The
  // lower limit of 3 also keeps every index handed to gap below at 1 or more.
  const std::int32_t need = std::min(9, std::max(3, Floor32(std::fabs((A.H - A.h) / A.T1.y)) - 1));
  const std::int32_t size = static_cast<std::int32_t>(ys.size());
  if (size < need) return false;
  auto gap = [&ys](std::int32_t j) { return std::fabs(static_cast<double>(ys[j] - ys[j - 1])) / Scale; };
  std::int32_t j = size / 2;
  bool viaSeven = SameHeight;
  if (!SameHeight) {
    if (size >= std::min(5, Floor32(A.H / A.h) - 1)) {
      // The middle crossing serves as seed when it lies about a full pitch above its lower
      // neighbour. With exactly three crossings the upper gap has to be a pitch as well.
      if (gap(j) > t1 - 0.1) {
        const bool threeClose = size == 3 && gap(2) < t1 - 0.0001;
        if (!threeClose) {
          Seed = TIntPoint(p.X, ys[static_cast<std::size_t>(j)]);
          return true;
        }
      }
    } else {
      viaSeven = true;
    }
  }
  if (viaSeven) {
    const std::int32_t last = size - 1;
    // Takes the top crossing, or the one below it when the top gap is less than a pitch. The
    // crossings must also span most of the plate: H = 1000 and h = 100 ask for more than max(670,
    // 800) = 800.
    j = gap(last) < t1 - 0.1 ? last - 1 : last;
    if (gap(j) > t1 - 0.1 && static_cast<double>(ys.back() - ys.front()) / Scale > std::max(0.67 * A.H, A.H - 2 * A.h)) {
      Seed = TIntPoint(p.X, ys[static_cast<std::size_t>(j)]);
      return true;
    }
  }
  // Last try, for a column that overlaps the last line by less than half a part width while the
  // chosen crossing is near the plate top. It moves to the right-top point if each unit to the
  // right costs less than two per unit gained upwards: 40 to the right needs more than 20 up.
  const double lead = FLastLineRight - (A.XMin + FArrayStart.x);
  if (FCurrPlateBnd.ymax - static_cast<double>(ys[static_cast<std::size_t>(j)]) / Scale < 2 * A.h && 0 < lead &&
      lead < hw) {
    TIntPoint q = RightTopPoint(first, RoundEvenInt64(mid), bandInt, index);
    if (index != -1) {
      const std::vector<std::int64_t> ys2 = TPathUtils::CalcYByX(first, q.X, 0, true);
      if (ys2.size() > 1) {
        const std::int64_t ymax = *std::max_element(ys2.begin(), ys2.end());
        const double dx = static_cast<double>(q.X) / Scale - FArrayStart.x;
        if (dx < 1000 && dx / 2 < static_cast<double>(ymax) / Scale - FArrayStart.y) {
          Seed = TIntPoint(q.X, ymax);
          return true;
        }
      }
    }
  }
  return false;
}

// --- First stage ---

void TScatterStrategy::RefineColumnFirstStage(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1,
                                              const TPoint2D& T2, std::uint8_t CornerMode, std::uint8_t ArrayMode) {
  TNestPartShape* part = CurrentPart();
  if (Result.empty() || part == nullptr || part->GetAmount() <= 5) return;
  // A column within one part width of the plate's right edge is left as it is.
  if (!(std::fabs(FCurrPlateBnd.xmax - Result.front().x) > FAnglePartBnd.Width())) return;
  TColumnCall a = ColumnCall(Walk, Result, T1, T2, CornerMode, ArrayMode, true, 0);
  // With heuristic 3 and its start flag set, a missing cache ends the stage; the reseat below is
  // not tried instead.
  if (FSelectionHeuristics == 3 && FStartSelection3) {
    if (FSelection3Cache != nullptr) FollowBuckleLists(a);
  } else if (a.Count() == 1 && PlatePitchRatio(T1, T2) > 3.0) {
    PitchRatioReseat(a);
  }
}

void TScatterStrategy::FollowBuckleLists(TColumnCall& A) {
  const TBuckleArrayInfo& cache = *FSelection3Cache;
  const std::int32_t l1 = static_cast<std::int32_t>(cache.TransList1.size());
  const std::int32_t l2 = static_cast<std::int32_t>(cache.TransList2.size());
  TNestPartShape* part = CurrentPart();
  const std::int32_t n = A.Walk->N;
  TIntPoint seed;
  // Rule 1: rebuild a short column through the left border.
  const std::int32_t m = std::max(l1, l2) - 1;
  // Lists of 9 and 7 give m = 8 and a target of 6 copies; two lists of 4 give a target of 2, so
  // just a lone copy is rebuilt. The region must also offer the area of at least ten hulls.
  std::int32_t t = std::min(6, m - 1);
  if (m >= 0 && A.Count() < t && part->GetHullArea() * std::max(t, 10) < FCurrPlate->AvailArea()) {
    t = std::min(n, t);
    std::int32_t tries = 0;
    for (; tries < 4 && A.Count() < t; ++tries) {
      if (!FindRowSeed(A, true, A.Count(), seed)) {
        tries = 4;  // the cursor did not move: every further try answers the same
        break;
      }
      RestartColumn(A, seed);
    }
    // tries is 4 after four restarts as well as after a search without a seed, so both reach this
    // fallback. Its limit is two thirds of m in whole numbers: m = 8 gives 5, so columns of up to
    // 4 copies qualify.
    if (tries == 4 && A.Count() < (2 * m) / 3 && FindRowSeed(A, false, A.Count(), seed)) {
      A.R->clear();
      A.Walk->Cursor = seed;
      // The backward copies are not reversed here, so a seed inside the region stays at the front,
      // and the rules below shift or compare from it.
      if (InRegion(*A.Walk, seed)) A.R->push_back(TPathUtils::CreatePoint2D(seed));
      ExtendRow(*A.Walk, *A.R, false);
      A.Walk->Cursor = seed;
      ExtendRow(*A.Walk, *A.R, true);
    }
  }
  // Rules 2 and 3: a short column that follows the buckle lists is shifted right by one more.
  const std::int32_t count = A.Count();
  const double stepY = static_cast<double>(A.Walk->Step.Y) / Scale;
  // |T1.y| × count + h is the height of one copy more than the column has. With a pitch and height
  // of 200, three copies and H = 1000 that is 800, so a fourth still fits. A step of nearly the
  // full part height excludes interlocking copies.
  const bool shortCol = 1 <= count && count <= 29 && count < n && std::fabs(stepY) > A.h - 0.001 &&
                        std::fabs(A.T1.y) * count + A.h < A.H;
  bool follow = (FAlterTimes == 1 || FAlterTimes == 2) && FSchemeCoedge == 0 && count == l1 - 1;
  if (shortCol && !follow && FStartSelection3 && FAlterTimes > 2) {
    // From the third alternation on, even runs are measured against the first list and odd runs
    // against the second.
    follow = (FAlterTimes % 2 == 0 && count < l1) || (FAlterTimes % 2 == 1 && count < l2);
  }
  if (shortCol && follow) {
    double d = std::min(A.w / 30, 5.0);
    d = std::min(d, 0.9 * std::fabs(FLastLineRight + A.w - A.R->front().x - A.XMax));
    ShiftColumn(A, A.R->front(), stepY, count + 1, d);
  }
  // Rule 4: a small shift right that keeps the buckle column; the stage ends here.
  if (A.Count() < l1 / 2.0 && 1 < FAlterTimes && FAlterTimes < 4 && l1 > 2 && A.h < FCurrPlateBnd.Height() / 3) {
    const double s =
        AutoNestAlgo::MoveRightUntil(A.Walk->Region, A.R->front(), -A.T1.Length(), std::min(l1, l2), A.w / 4);
    if (0 < s && s < std::max(0.5, A.w / 100)) {
      // The start is copied to a value first, because RestartColumn clears the list it is read
      // from.
      const TIntPoint start = TPathUtils::CreateIntPoint(A.R->front());
      RestartColumn(A, TIntPoint(start.X + RoundEvenInt64(s * Scale), start.Y));
    }
    return;
  }
  // Rule 5: a column below the buckle lists moves to the top-left corner.
  if (FAlterTimes == 2 && 2 < A.Count() && A.Count() < 13 && cache.SameAmount() && l1 > 0 &&
      A.Count() >= cache.MinAmount - 1 && A.R->front().y < cache.TransList1.front().y - A.h / 4 &&
      std::fabs(stepY) > A.h - 1e-6) {
    std::int32_t i = -1;
    const TIntPoint c = TPathUtils::TopLeftPoint(A.First(), i);
    const double s = AutoNestAlgo::MoveRightUntil(A.Walk->Region, TPathUtils::CreatePoint2D(c), -A.T1.Length(), l1,
                                                  std::min(0.5, A.w / 100));
    if (s > 0) RestartColumn(A, TIntPoint(c.X + RoundEvenInt64(s * Scale), c.Y));
  }
}

// Rebuilds a lone copy that follows more than two copies of the same shape, provided the part
// fills its boxes loosely and the free area exceeds nine hulls. The caller has already checked
// that a current part exists.
void TScatterStrategy::PitchRatioReseat(TColumnCall& A) {
  TNestPartShape* part = CurrentPart();
  TResultTree* node = CurrentNode();
  if (node == nullptr || !(part->GetHullArea() * 9 < FCurrPlate->AvailArea()) || !(part->GetFillRatio() < 0.785) ||
      !(part->MabbRatio() < 0.785) || !(A.R->front().x + A.XMax > FLastLineRight) ||
      node->DecideShape() != A.Walk->Shape || PlacedCount(node) <= 2) {
    return;
  }
  TIntPoint seed;
  if (!FindRowSeed(A, false, A.Count(), seed)) return;
  TVPoint2DList trial;
  A.Walk->Cursor = seed;
  ExtendRow(*A.Walk, trial, false);
  std::reverse(trial.begin(), trial.end());
  if (InRegion(*A.Walk, seed)) trial.insert(trial.begin(), TPathUtils::CreatePoint2D(seed));
  A.Walk->Cursor = seed;
  ExtendRow(*A.Walk, trial, true);
  // The new column has to beat both the present count and half the pitch ratio: a ratio of 7 gives
  // ceil(3.5) = 4, so five copies are needed.
  const double bound = std::max<double>(A.Count(), std::ceil(PlatePitchRatio(A.T1, A.T2) / 2));
  if (static_cast<double>(trial.size()) > bound) *A.R = std::move(trial);
}

// --- Second stage ---

void TScatterStrategy::RefineColumnSecondStage(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1,
                                               const TPoint2D& T2, std::uint8_t CornerMode, std::uint8_t ArrayMode,
                                               bool Refine, std::int32_t Capacity) {
  if (Result.empty() || Walk.Paths == nullptr || Walk.Paths->empty()) return;
  TColumnCall a = ColumnCall(Walk, Result, T1, T2, CornerMode, ArrayMode, Refine, Capacity);
  // The remnant case answers true as soon as its conditions hold, even when its search found
  // nothing, and the general rules are then skipped. The room rules run either way and count the
  // column afresh.
  if (!RemnantStripCase(a)) GeneralColumnRules(a);
  RoomColumnRules(a);
}

bool TScatterStrategy::RemnantStripCase(TColumnCall& A) {
  const TPath& first = A.First();
  const std::int32_t n = A.Walk->N;
  const double H = A.H, h = A.h, w = A.w;
  // Applies to a lone copy in the last quarter of the plate width, with free area for more than a
  // full column of part boxes. The test h <= 0 stands before the division by h and must stay
  // there.
  if (!A.Refine || A.ArrayMode == 1 || A.Count() != 1 || !(A.fill < 0.86) || A.Walk->PathCount != 1 ||
      first.size() < 6 || A.Walk->Axis != 1 || h <= 0 || !(CurrEmptyArea() > std::floor(H / h) * w * h) ||
      !((FLastLineRight - FCurrPlateBnd.xmin) / A.W > 0.75) ||
      !(FCurrPlateBnd.xmax > FLastLineRight + 0.66 * w + 0.01) || !(H > 3.01 * h)) {
    return false;
  }
  // The width of the region is the room a copy has to move sideways. Between 0.1 and a fifth of
  // the part width the column is merely shifted inside it; outside that range, or with too few
  // rows, a new seed is sought.
  const double proj = TPolygonBasicAlgo::ProjectionLength(first, TPoint2D(1, 0));
  // The gap is added on both sides because n rows need just n - 1 gaps: H = 1000, h = 190 and a
  // gap of 10 give 1010 / 200 = 5.
  std::int32_t rows = Floor32((H + A.gap) / (h + A.gap));
  const double pitch = std::fabs(A.T1.y);
  if (n <= rows / 2 || proj <= 0.1 || proj >= w / 5) {
    const TPoint2D r0 = A.R->front();
    const bool wide = n > rows / 2 && proj > w / 3 && std::fabs(r0.y + FAnglePartBnd.CenterPoint().y - FCurrPlateBnd.ymin) > h &&
                      r0.x + A.XMax > FLastLineRight;
    rows = A.C;
    bool found = false;
    if ((wide && std::max(5.0, 0.75 * rows) < n) ||
        (FUseRegular == 6 && rows - 2 <= n && 0.88 * rows < n)) {
      std::int32_t i = -1;
      const TIntPoint c = TPathUtils::TopLeftPoint(first, i);
      const TPoint2D p = TPathUtils::CreatePoint2D(c);
      TIntPoint seed = c;
      found = true;
      // A corner that coincides with the present start would rebuild the same column, so
      // PlateMidLeftPoint has to supply another seed or the rebuild is dropped. The distance test
      // below still uses the corner p.
      if ((p - r0).Length() <= 0.1) {
        found = false;
        TPoint2D q;
        if (PlateMidLeftPoint(first, FCurrPlateBnd, A.T1, q)) {
          seed = TPathUtils::CreateIntPoint(q);
          found = true;
        }
      }
      if (found && p.x - FArrayStart.x < std::min(0.5 * A.Walk->Shape->GetWidth(), 0.2 * A.T1.Length())) {
        // Asks for four fifths of the capacity and at least 5 copies: 10 rows need 8.
        found = RowThroughSeed(A, seed, std::max<std::int32_t>(5, static_cast<std::int32_t>(RoundEvenInt64(0.8 * rows))));
      }
    }
    TResultTree* node = CurrentNode();
    TNestPartShape* decided = DecidedShapeOf(node);
    TPoint2D q;
    if (!found && decided != nullptr && node->DecideShape() != A.Walk->Shape && decided->GetFillRatio() < 0.72 &&
        PlateMidLeftPoint(first, FCurrPlateBnd, A.T1, q)) {
      ShiftColumn(A, q, pitch, std::min(rows, n), std::min(20.0, w / 8));
    }
  } else {
    // The step stays below the region's width, so that at least one step lands inside it: a width
    // of 0.5 gives at most 0.4.
    const double d = std::min(0.8 * proj, std::min(w / 50, 1.0));
    ShiftColumn(A, A.R->front(), pitch, std::min(rows, n), d);
  }
  return true;
}

void TScatterStrategy::GeneralColumnRules(TColumnCall& A) {
  TNestPartShape* shape = A.Walk->Shape;
  const TPath& first = A.First();
  const std::int32_t n = A.Walk->N;
  const std::int32_t C = A.C;
  const double pitch = std::fabs(A.T1.y);
  TResultTree* node = CurrentNode();
  TBasicNode* parent = node != nullptr ? node->Parent() : nullptr;
  TAddStrategy* add = FAddStrategy.load();
  const TResultTree* root = add != nullptr && add->FResultManager != nullptr ? add->FResultManager->FRoot : nullptr;
  const std::int32_t count0 = A.Count();
  // Taken once, before any rule changes the column, so the later rules D1 and D2 combine it with a
  // fresh count.
  const bool shortCol = A.Refine && 1 <= count0 && count0 <= 29 && count0 < n && first.size() >= 6 &&
                        pitch * count0 + A.h < A.H && FLastLineRight + A.w + A.gap < FCurrPlateBnd.xmax;
  // True when the node was decided in the current nest run with a part of another shape. It also
  // guarantees InterlockRules a node with at least one placed part.
  const bool branch = node != nullptr && node != root && node->GetBranchId() == FAutoNestCount &&
                      node->DecideShape() != shape && PlacedCount(node) >= 1 && IsPart(node->DecideShape());
  if (!(shortCol && branch)) {
    // A0 and A1: rebuild through the top-left corner after a run of the same shape.
    bool a1 = false;
    if (node != nullptr && 1 < C && count0 < C && ((shortCol && count0 == 1) || (C < 5 && IsGroup(shape))) &&
        node->Decide() != nullptr && shape->ShapePart() == node->DecideShape() && node->FNestAmountEnough &&
        PlacedCount(node) < n) {
      // Three copies qualify when the height left over is less than 0.8 of a part: H = 1000, a run
      // 800 high and a part 260 high leave 200, below 208.
      const std::int32_t k = NestShapeCount(node);
      a1 = k > 3 || (k == 2 && count0 == 1) ||
           (k == 3 && A.H - node->NestedParts().BoundBox().Height() < 0.8 * node->NestedParts()[0]->BoundBox().Height());
    }
    // A1 ends the group; so does A2 (a slender part beside the last line under the trace
    // heuristic) once its conditions hold; A3 shifts a group column right of the last line.
    if (a1) {
      std::int32_t i = -1;
      const TIntPoint seed = AutoNestAlgo::TopLeftCornerPoint(first, RoundEvenInt64(A.h * Scale), i);
      const TPoint2D p = TPathUtils::CreatePoint2D(seed);
      const double dx = p.x - A.R->front().x;
      // Without a parent this is -1, and RowThroughSeed then accepts any column that is not empty.
      const std::int32_t k = NestShapeCount(parent) - 1;
      if (!(shape->GetShapeFeature() == 3 && dx >= 0.35 * A.w)) {
        TPoint2D q;
        // The second seed is tried when the corner lies too far right as well as when its column
        // comes out too short.
        if (!(dx <= 0.8 * A.w && RowThroughSeed(A, seed, k)) && PlateMidLeftPoint(first, FCurrPlateBnd, A.T1, q)) {
          RowThroughSeed(A, TPathUtils::CreateIntPoint(q), k);
        }
      }
    } else if (FSelectionHeuristics == 12 && FUseTraceNode == 12 && IsPart(shape) && A.R->front().x + A.XMax > FLastLineRight &&
        Slender(shape) && A.Walk->PathCount == 1 && shape->YColCountMax(A.H) < n) {
      const std::int32_t k = std::max(2, C - 1);
      TPoint2D p;
      if (PlateMidLeftPoint(first, FCurrPlateBnd, A.T1, p)) {
        // The distance that brings the candidate's left edge clear of the last line: a line ending
        // at 500, a gap of 5 and a left edge at 480 give 25.01. At 0 or below the candidate is
        // already clear and no shift is made.
        const double e = FLastLineRight + A.gap + 0.01 - (p.x + A.XMin);
        if (e > 0) ShiftColumn(A, p, pitch, std::min(k, n), std::min(std::min(60.0, A.w / 6), e));
      }
      if (A.Count() == 1 && FUseTraceNode == 12 && k > 8 && FIterPlateInitCount == FCurrPlate->NestedParts().Count() &&
          1.5 * k < n && A.T1.Length() < 0.7 * A.h && PlateQuarterLeftPoint(first, FCurrPlateBnd, A.T1, p)) {
        const double e = FLastLineRight + A.gap + 0.01 - (p.x + A.XMin);
        if (e > 0) ShiftColumn(A, p, pitch, std::min(k, n), std::min(std::min(200.0, A.w / 4), e + 0.1));
      }
    } else if (IsGroup(shape) && A.R->front().x + A.XMax > FLastLineRight && C <= n &&
        1.5 * A.w < FCurrPlateBnd.xmax - FLastLineRight) {
      double d = std::min(5.0, A.w / 100);
      const double e = FLastLineRight + A.gap - (A.XMin + A.R->front().x);
      // Keeps the step at a tenth of the remaining distance or more, so that a distant column is
      // not searched in tiny steps: w = 300 starts with 3, and e = 50 raises it to 5.
      if (d < e / 10) d = e / 10;
      ShiftColumn(A, A.R->front(), pitch, std::min(C, n), d);
    }
  } else {
    InterlockRules(A);
  }
  // D1: a slender part of heuristic 13 left of the last line, rebuilt from the left-top point.
  const std::int32_t count = A.Count();
  if (shortCol && count == 1 && FSelectionHeuristics == 13 && A.R->front().x + A.XMax < FLastLineRight - 0.1 &&
      A.Walk->PathCount == 1 && IsPart(shape) && A.T1.Length() < 0.6 * A.h && Slender(shape) &&
      FCurrPlateBnd.xmax - A.w > FLastLineRight && DecidedShapeOf(node) != nullptr &&
      shape->SameAs(DecidedShapeOf(node)) && pitch >= 1e-6) {
    std::int32_t i = -1;
    TPathUtils::LeftTopPoint(first, i, 3);
    if (i >= 0) {
      // The rows that fit, less those already placed, but at least 3: H = 2000, h = 400 and a
      // pitch of 200 give 8, and 3 placed copies leave 5. The pitch test above protects this
      // division.
      const std::int32_t k = std::max(3, Floor32((A.H - A.h) / pitch) - PlacedCount(node));
      const TIntPoint seed = first[static_cast<std::size_t>(i)];
      if (static_cast<double>(seed.X) / Scale + A.XMax < FLastLineRight + 0.001 && k <= n) RowThroughSeed(A, seed, k);
    }
  }
  // D2: a short group column of the first plates rebuilt from the bottom-left point.
  if (branch && shortCol && A.Count() == 1 && FPlateIdx < 2 && 1 < C && C < 6 && IsGroup(shape) &&
      FSelectionHeuristics != 13 && DecidedShapeOf(node) != nullptr && shape->SimilarTo(DecidedShapeOf(node), false) &&
      A.Walk->Axis == 1 && A.H - (A.h + (C - 1) * A.T1.y) < 0.1 * A.h) {
    std::int32_t i = -1;
    // With K = C nothing short of a full column replaces the lone copy. The condition above wants
    // those C copies to nearly fill the height: h = 200, T1.y = 198 and C = 5 take 992 of 1000.
    RowThroughSeed(A, TPathUtils::BottomLeftPoint(first, i), C);
  }
}

void TScatterStrategy::InterlockRules(TColumnCall& A) {
  TNestPartShape* shape = A.Walk->Shape;
  const TPath& first = A.First();
  const std::int32_t n = A.Walk->N;
  const std::int32_t C = A.C;
  const double pitch = std::fabs(A.T1.y);
  TResultTree* node = CurrentNode();
  TBasicNode* parent = node->Parent();
  TNestPartShape* decided = DecidedShapeOf(node);
  const std::int32_t count = A.Count();
  const TPoint2D r0 = A.R->front();
  // A step shorter than the part means that neighbouring copies interlock, such as 180 for a part
  // 200 high. This block ends with a return, so the two rules after it see columns stacked at
  // about full height.
  if (std::fabs(static_cast<double>(A.Walk->Step.Y)) / Scale <= A.h - 0.01) {
    // B1: a column of a part that follows its parent's decision, rebuilt from a steep top-left.
    const TNestedPart* pd = parent != nullptr ? parent->Decide() : nullptr;
    if (1 < C && (count == 1 || count < C / 2) && first.size() > 15 && r0.x + A.XMax > FLastLineRight && C <= n &&
        pd != nullptr && parent->DecideShape() == shape->ShapePart() && pd->Plate() == FCurrPlate &&
        NestShapeCount(node) == 1 && NestShapeCount(parent) > 2 && A.XMin + r0.x < FLastLineRight &&
        node->NestedParts()[0]->BoundBox().ymin - FCurrPlateBnd.ymin < node->NestedParts()[0]->Part()->GetWidth()) {
      const TPoint2D p = TopLeftOf(first);
      const double dy = p.y - r0.y;
      const double dx = p.x - r0.x;
      // The way to the corner must be nearly vertical: 1400 up and 30 across is a slope of 46.7,
      // above 35. The lower limit on dx protects the division. Too flat a way still ends the
      // rules, so B2 and B3 are not tried.
      if (std::fabs(dy) > 0.66 * FCurrPlateBnd.Height() && dx > 0.001 && dx < A.fill * shape->GetWidth() &&
          std::fabs(dy) / dx > 35) {
        RowThroughSeed(A, TPathUtils::CreateIntPoint(p), NestShapeCount(parent));
      }
      return;
    }
    // B2: a nearly rectangular region after several parts.
    if ((count == 1 || count < C / 2) && PlacedCount(node) > 4 && Fill(decided) < 0.99 && A.fill < 0.85 &&
        BoxFillOfPath(first) > 0.99) {
      double d = std::min(9.0, A.w / 30);
      UpdateMoveStep(A, d);
      ShiftColumn(A, r0, pitch, std::min(C, n), d);
      ClosingShiftRules(A);
      return;
    }
    // B3: a low-fill shape on a region that is nearly its bound box.
    if ((count == 1 || count <= C / 3) && first.size() > 90 &&
        (A.fill < 0.68 || (IsGroup(shape) && A.fill < 0.76))) {
      const double a = BoxFillOfPath(first);
      if (a > 0.97 || (A.fill < 0.6 && a > 0.95) || (A.fill < 0.4 && a > 0.94 && C > 8) ||
          (count < 3 && 4 * count < C && a > 0.83 && first.size() > 500)) {
        double d = std::min(9.0, A.w / 35);
        // The first shift starts from the present column. If nothing moves, the top-left corner is
        // tried, provided it differs sideways, with a step widened by the present column's
        // distance from the last line.
        if (ShiftColumn(A, r0, pitch, std::min(C, n), d) <= 0) {
          const TPoint2D p = TopLeftOf(first);
          if (std::fabs(p.x - A.R->front().x) > 0.02) {
            UpdateMoveStep(A, d);
            ShiftColumn(A, p, pitch, std::min(C, n), d);
          }
        }
      }
    }
    return;
  }
  // Here a smaller shape follows a larger one, with a hull below 95% of the decided part's.
  // Without a decided part Fill gives 1.0 and both rules are passed over.
  if (0.8 * C < n && Fill(decided) < 0.92 && A.fill < 0.935 && decided != nullptr &&
      shape->GetHullArea() < 0.95 * decided->GetHullArea()) {
    ShiftColumn(A, r0, pitch, std::min(C, n), std::min(10.0, A.w / 25));
    ClosingShiftRules(A);
  } else if (C <= n && count == 1 && Fill(decided) < 0.94 && A.fill < 0.94) {
    ShiftColumn(A, r0, pitch, C, std::min(8.0, A.w / 30));
  }
}

// Runs after a shift, which may have failed or succeeded, so the column is counted anew here and
// once more before the second rule.
void TScatterStrategy::ClosingShiftRules(TColumnCall& A) {
  TNestPartShape* shape = A.Walk->Shape;
  const TPath& first = A.First();
  const std::int32_t n = A.Walk->N;
  const std::int32_t C = A.C;
  const double pitch = std::fabs(A.T1.y);
  TResultTree* node = CurrentNode();
  const std::int32_t count = A.Count();
  if (count == 1 && 2 * C <= n && C > 2 && first.size() > 28 && IsGroup(shape) && A.fill < 0.67 &&
      FSelectionHeuristics == 12 && 1.5 * A.w < FCurrPlateBnd.xmax - FLastLineRight) {
    auto* part = dynamic_cast<TNestPart*>(shape->ShapePart());
    TPoint2D p;
    if ((shape->GetAmount() == shape->GetTotal() || (part != nullptr && !FCurrPlate->IsPartNested(part))) &&
        PlateMidLeftPoint(first, FCurrPlateBnd, A.T1, p)) {
      ShiftColumn(A, p, pitch, std::min(C, n), std::min(20.0, A.w / 6));
    }
  }
  const std::int32_t now = A.Count();
  if (C < 5 && 0 < now && now < C && IsGroup(shape) && node != nullptr && node->Decide() != nullptr &&
      node->DecideShape() == shape->ShapePart() && NestShapeCount(node) == C) {
    const TPoint2D p = TopLeftOf(first);
    // A corner within one unit of the present start is skipped, as it would give nearly the same
    // column.
    if (A.XMin + p.x < FLastLineRight - 0.1 && (p - A.R->front()).Length() > 1.0) {
      RowThroughSeed(A, TPathUtils::CreateIntPoint(p), NestShapeCount(node->Parent()));
    }
  }
}

void TScatterStrategy::RoomColumnRules(TColumnCall& A) {
  TNestPartShape* shape = A.Walk->Shape;
  const TPath& first = A.First();
  const std::int32_t n = A.Walk->N;
  const std::int32_t C = A.C;
  const double pitch = std::fabs(A.T1.y);
  const double t1 = A.T1.Length();
  const std::int32_t count = A.Count();
  const bool room = A.Refine && 1 <= count && count <= 29 && FCurrPlate->IsRect() && count < n && first.size() >= 6 &&
                    pitch * count + A.h < A.H && FLastLineRight + A.w + A.gap < FCurrPlateBnd.xmax;
  if (!room) return;
  TResultTree* node = CurrentNode();
  // The ratio is a divisor twice below, so it is held at 1 or more.
  const std::int32_t ratio = std::max(FCurrPlate->Ratio(), 1);
  const TPoint2D r0 = A.R->front();
  // E1: a short column beside the last line on a plate with room for several columns.
  if (C > 2 && count < 4 && count <= C / 3 && 2 * C < n && node != nullptr && node->Decide() != nullptr &&
      FLastLineRight + std::max(0.1, A.gap / 2) < r0.x + A.XMax && FLastLineRight + 2 * A.w < FCurrPlateBnd.xmax &&
      A.T1.y > 1.0 && t1 / A.h < 0.9 && 3 * C < shape->NestedEvaluate(CurrEmptyArea(), true) / ratio) {
    // Estimates the copies per plate for the region's own area, scaled back to plate units. With C
    // = 8 more than 20 are needed; closely pitched parts with C of 11 or more pass with 1.5 × C.
    const std::int32_t a = shape->NestedEvaluate(TPathUtils::Area(*A.Walk->Paths, 0) / 10000000000.0, true) / ratio;
    TPoint2D p;
    if ((a > 2.5 * C || (t1 / A.h < 0.65 && C >= 11 && a > 1.5 * C)) &&
        PlateMidLeftPoint(first, FCurrPlateBnd, A.T1, p)) {
      double d = std::min(100.0, std::min(1.2 * t1, A.w / 3));
      d = std::min(node->Decide()->BoundBox().Width() / 2, d);
      const double e = FLastLineRight + A.gap + 0.01 - (p.x + A.XMin);
      if (e > 0) {
        // Asks for a nearly full column, or three copies more than now, but no more than n: C = 9
        // with one copy asks for 8.
        const std::int32_t cnt = std::min(std::max(C - 1, count + 3), n);
        d = std::min(d, e + std::min(0.01, A.gap / 2));
        ShiftColumn(A, p, pitch, cnt, d);
      }
    }
  }
  // E2: the last slender part laid lengthwise against the last line.
  if (A.Count() == 1 && IsPart(shape) && A.w > A.h && Slender(shape) && n > 6 && C / 4 <= n && n <= C && A.T1.y > 1.0 &&
      t1 / A.h < 0.8 && FLastLineRight + A.w + A.gap < FCurrPlateBnd.xmax &&
      FLastLineRight + std::max(1.0, A.gap / 2) < A.R->front().x + A.XMax && FParts != nullptr &&
      FParts->NestedOver(shape)) {
    std::int32_t i = -1;
    TIntPoint seed = TPathUtils::TopLeftPoint(first, i);
    // Sets the column one part gap right of the last line and keeps the corner's height: a line
    // ending at 500, a gap of 5 and XMin = -20 give 525.001 units. K = n then accepts the column
    // just when it holds n copies or more.
    seed.X = RoundEvenInt64((FLastLineRight + FNestParam.PartGapDist + 0.001 - A.XMin) * Scale);
    RowThroughSeed(A, seed, n);
  }
}

}  // namespace quorvan
