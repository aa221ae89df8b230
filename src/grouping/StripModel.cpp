// Strips of rectangles: model, scoring and greedy search (see StripModel.h).
#include "grouping/StripModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "blocknest/GridCounts.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan {

namespace {

// Searches layouts of one or two kinds of rectangle that fill the plate length with little waste.
// SingleStrip and PairStrip lay out candidates and return a waste score, where lower is better and
// 1.0 means no strip; StripProc keeps the best and StripAll repeats it while copies remain.
// PairStrips and StripFull build single rows of long parts, and PairStripsX joins two rectangles
// of similar height. ScoreRate runs the other way, higher being better. StripProc, PairStrips and
// StripFull lower Amount in the rectangles they receive, so the order of calls affects the result.
constexpr double NoStrip = 1.0;

// Trunc of a non-negative count, kept within 32 bits (a degenerate divisor gives a huge count).
std::int64_t TruncCount(double v) {
  // The negated test also turns NaN into 0; infinity ends at the cap below.
  if (!(v > 0.0)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<std::int64_t>(std::trunc(v));
}

// C(w): the cosine of the width's share of the plate; false when it is not positive.
bool WidthCosine(double w, double PY, double& c) {
  if (!(PY > 0.0)) return false;
  // A strip half as high as the plate gives 0.707, a very low one nearly 1. At the full plate
  // height the cosine is practically 0 and the callers fall back to 1.0.
  c = std::cos(w / PY * std::numbers::pi / 2.0);
  return c > 1e-12;
}

// Score × S(w), or 1.0 when the penalty cannot be computed.
double Penalised(double Score, double w, double PY) {
  double c = 0.0;
  // At half the plate height a waste of 0.05 grows to about 0.071, so of two strips with equal
  // waste the lower one wins.
  return WidthCosine(w, PY, c) ? Score / c : NoStrip;
}

// Score × C(w), or 1.0 when the cosine is not positive.
double Relieved(double Score, double w, double PY) {
  double c = 0.0;
  // Multiplies where Penalised divides, so for the same width it gives back the plain waste.
  return WidthCosine(w, PY, c) ? Score * c : NoStrip;
}

// Standing in the plate-filling rules: turned when the box is wider than tall.
bool StandTurned(const TRectPart& R) { return R.XExtent() > R.YExtent(); }

// X and Y are where the rectangle's own origin lands. A quarter turn about that origin puts the
// box to its left, so callers add the box's extent along X for a turned copy: one that is 50 wide
// after the turn and starts at 200 gets X 250.
void Place(TNestedRectList& List, TRectPart* Part, bool Rotate, double X, double Y) {
  List.push_back(TNestedRectangle{Part, Rotate, TPoint2D(X, Y)});
}

}  // namespace

// Amount starts as the stock of the part and is counted down by the searches. An input part brings
// its total, another shape its amount.
TRectPart::TRectPart(TNestPartShape* Shape)
    : Amount(dynamic_cast<TNestPart*>(Shape) != nullptr ? Shape->GetTotal() : Shape->GetAmount()),
      BoundBox(Shape->BoundBox()) {}

double TRectPart::ShortSide() const { return std::min(BoundBox.Width(), BoundBox.Height()); }
double TRectPart::LongSide() const { return std::max(BoundBox.Width(), BoundBox.Height()); }

TRectPart* TRectPartList::Add(std::unique_ptr<TRectPart> Part) {
  // The list holds pointers, so the returned address survives growth and sorting; the generator's
  // maps and the strips rely on that.
  FItems.push_back(std::move(Part));
  return FItems.back().get();
}

// Must run before FirstWidthLarger, whose binary search needs this order.
void TRectPartList::SortByWidth() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return a->ShortSide() < b->ShortSide(); });
}

void TRectPartList::SortByXWidth() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return a->XExtent() < b->XExtent(); });
}

std::int32_t TRectPartList::FirstWidthLarger(double X) const {
  // The comparison is strict: short sides 10, 20, 20, 30 give index 3 for X 20 and -1 for X 30.
  auto it = std::upper_bound(FItems.begin(), FItems.end(), X,
                             [](double x, const auto& r) { return x < r->ShortSide(); });
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

std::int32_t TRectPartList::FirstXWidthLarger(double X) const {
  // Needs the order of SortByXWidth, not that of SortByWidth.
  auto it = std::upper_bound(FItems.begin(), FItems.end(), X,
                             [](double x, const auto& r) { return x < r->XExtent(); });
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

bool TNestStrip::SingleAngle() const {
  if (!isSingle) return false;
  if (!Nested || Nested->empty()) return true;
  const bool first = Nested->front().IsRotate;
  return std::all_of(Nested->begin(), Nested->end(), [first](const TNestedRectangle& r) { return r.IsRotate == first; });
}

TRectPart* TNestStrip::BiggerRect() const {
  if (isSingle || Part1 == nullptr) return Part0;
  return Part1->BoxArea() > Part0->BoxArea() ? Part1 : Part0;
}

TNestStrip* TNestStripList::Add(std::unique_ptr<TNestStrip> Strip) {
  FItems.push_back(std::move(Strip));
  return FItems.back().get();
}

void TNestStripList::Delete(std::int32_t Index) { FItems.erase(FItems.begin() + Index); }

void TNestStripList::SortByScore() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return a->ScoreRate > b->ScoreRate; });
}

void TStripHelper::GenelizeData(const TRect2D& Box, double& LongSide, double& ShortSide, bool& Turned) {
  // The upper corner serves as the size, which holds only for a box that starts at the origin. A
  // box of 40 by 100 gives long 100, short 40 and Turned true; a square counts as not turned.
  const double x = Box.xmax, y = Box.ymax;
  LongSide = std::max(x, y);
  ShortSide = std::min(x, y);
  Turned = x < y;
}

double TStripHelper::SingleStrip(const TPoint2D& P, double g, TRectPart& Rect, TNestedRectList& List,
                                 std::int32_t& Count, double& Length, double& Width) const {
  double L = 0.0, W = 0.0;
  bool t = false;
  GenelizeData(Rect.BoundBox, L, W, t);
  const double PX = P.x, PY = P.y;
  const std::int64_t N = Rect.Amount;
  // Besides a rectangle that cannot fit, this keeps a zero pitch or plate side out of the
  // divisions below.
  if (W > PX || !(W + g > 1e-12) || !(PX > 0.0) || !(PY > 0.0)) return NoStrip;
  const double Lg = L + g, Wg = W + g;

  // The lying row alone.
  const std::int64_t nA = std::min(TruncCount((PX + g) / Lg), N);
  // The waste of this row is its unused tail: 10 of 1000 in the same example, 0.01 before the
  // penalty.
  double best = Penalised(((PX - static_cast<double>(nA) * Lg + g) * W) / W / PX, Wg, PY);
  std::int64_t jBest = 0, iBest = nA, kBest = 0;
  std::int32_t o = 0;
  double fBest = 0.5;

  // Standing rows: which block height matches whole lying rows best.
  const std::int64_t kMax =
      std::min(TruncCount((2.0 / 3.0 * PY) / Lg), TruncCount(static_cast<double>(N) / (PX + g) * Wg) + 1);
  // k counts standing copies on top of each other; their block may reach at most two thirds of the
  // plate height.
  for (std::int64_t k = 1; k <= kMax; ++k) {
    const double kd = static_cast<double>(k);
    // Stops once k full rows of standing copies would need more than the stock.
    if (TruncCount(kd * (PX + g) / Wg) > N) break;
    const double q = static_cast<double>(TruncCount(kd * Lg / Wg));
    // f is the share of a lying row by which the standing block rises above q whole rows. With Lg
    // 200 and Wg 90, k = 1 gives 2.22 rows and f 0.22; k = 4 gives 8.89, so f is 0.89 and a ninth
    // row would stand out by only 0.11.
    const double f = (kd * Lg - q * Wg) / Wg;
    // With f near 0 the standing block is the higher side (o = 0); near 1 the lying rows, with one
    // more added, are (o = 1). fBest keeps the distance to a whole row, and only a closer match
    // replaces it.
    if (f < fBest) {
      fBest = f;
      o = 0;
      kBest = k;
    } else if (f > 1.0 - fBest) {
      fBest = 1.0 - f;
      o = 1;
      kBest = k;
    }
  }
  // Rounding to the nearest picks q or q + 1 in step with o: 9 lying rows for k = 4 in the
  // example.
  std::int64_t m = kBest == 0 ? 1 : static_cast<std::int64_t>(std::nearbyint(static_cast<double>(kBest) * Lg / Wg));

  // Split of the length between standing columns and lying columns.
  for (std::int64_t c = 0; c <= nA; ++c) {
    std::int64_t i = nA, j = 0;
    // c lying columns are set aside and standing ones fill what is left. Without a matching height
    // the plain row of nA copies is looked at once and the loop ends.
    if (kBest != 0) {
      i = c;
      j = TruncCount((PX - static_cast<double>(c) * Lg + g) / Wg);
    }
    // A standing column holds kBest copies and a lying one m; a split beyond the stock is passed
    // over.
    if (kBest * j + m * i <= N) {
      const double r = PX - static_cast<double>(c) * Lg - static_cast<double>(j) * Wg + g;
      double score = NoStrip;
      if (o == 1) {
        // The lying rows are higher here, so the waste is the gap above the standing columns plus
        // the tail r over the full height. In the other case the gap is above the lying columns.
        const double area = static_cast<double>(j) * Wg * fBest * Wg + r * static_cast<double>(m) * Wg;
        if (m != 0)
          score = Penalised(area / PX / static_cast<double>(m) / Wg, static_cast<double>(m) * Wg, PY);
      } else {
        const double area = static_cast<double>(i) * Lg * fBest * Wg + r * static_cast<double>(kBest) * Lg;
        if (kBest != 0)
          score = Penalised(area / PX / static_cast<double>(kBest) / Lg, static_cast<double>(kBest) * Lg, PY);
      }
      if (score < best) {
        best = score;
        jBest = j;
        iBest = i;
      }
    }
    if (kBest == 0) break;
  }
  // With one kind of column left there is no height to match, so it falls back to a single row.
  if (jBest == 0) m = 1;
  if (iBest == 0) kBest = 1;

  // Standing columns bottom to top, then the lying ones.
  for (std::int64_t a = 0; a < jBest; ++a)
    for (std::int64_t b = 0; b < kBest; ++b)
      Place(List, &Rect, !t, static_cast<double>(a) * Wg + (!t ? W : 0.0), static_cast<double>(b) * Lg);
  // Lying copies follow behind the standing block. t says that the box itself is upright, so these
  // copies are turned exactly when t is set.
  for (std::int64_t a = 0; a < iBest; ++a)
    for (std::int64_t b = 0; b < m; ++b)
      Place(List, &Rect, t, static_cast<double>(jBest) * Wg + static_cast<double>(a) * Lg + (t ? L : 0.0),
            static_cast<double>(b) * Wg);

  Length = static_cast<double>(iBest) * Lg + static_cast<double>(jBest) * Wg - g;
  if (kBest == 0 || jBest == 0)
    Width = W;
  else
    Width = o == 1 ? static_cast<double>(m) * Wg - g : static_cast<double>(kBest) * Lg - g;
  Count = static_cast<std::int32_t>(kBest * jBest + iBest * m);

  // Takes the width penalty back out, now for the width without its last gap.
  double result = Relieved(best, Width, PY);
  // A strip with one orientation has its waste doubled, 0.01 becoming 0.02, which favours mixed
  // ones.
  if (jBest == 0 || iBest == 0) result *= 2.0;
  // A single column, or none, is no strip. The list may already be filled then, so callers must go
  // by the score.
  if (iBest + jBest < 2) result = NoStrip;
  return result;
}

double TStripHelper::PairStrip(const TPoint2D& P, double g, TRectPart& A, TRectPart& B, TNestedRectList& List,
                               std::int32_t& CountA, std::int32_t& CountB, double& Length, double& Width) const {
  Width = 0.0;
  const double PX = P.x, PY = P.y;
  if (!(PX > 0.0) || !(PY > 0.0)) return NoStrip;
  double LA = 0.0, WA = 0.0, LB = 0.0, WB = 0.0;
  bool tA = false, tB = false;
  GenelizeData(A.BoundBox, LA, WA, tA);
  GenelizeData(B.BoundBox, LB, WB, tB);
  const std::int64_t NA = A.Amount, NB = B.Amount;
  const double areaA = A.BoxArea(), areaB = B.BoxArea();
  // Set when the box areas are more than ten times apart.
  const bool tenfold = areaB > 0.0 ? (areaA / areaB < 0.1 || areaA / areaB > 10.0) : areaA > 0.0;

  struct TChoice {
    double Score = NoStrip;
    bool FlagA = false, FlagB = false;  // true: short side along X
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    std::int64_t nA = 0, nB = 0, r = 0, s = 0;
    bool BTaller = false;
  } best;

  for (std::int32_t combo = 0; combo < 4; ++combo) {
    // Combination 0 lays both long sides along X, 1 puts B's short side there, 2 puts A's and 3
    // both.
    const bool fa = combo >= 2, fb = combo % 2 == 1;
    const double a1 = fa ? WA : LA, a2 = fa ? LA : WA, b1 = fb ? WB : LB, b2 = fb ? LB : WB;
    if (!(a1 + g > 1e-12) || !(a2 + g > 1e-12) || !(b1 + g > 1e-12) || !(b2 + g > 1e-12)) continue;
    // Columns of A and B along the length with the least rest.
    std::int64_t nA = 0, nB = 0;
    double rest = 0.0, bestRest = std::numeric_limits<double>::max();
    const std::int64_t iMax = std::min(TruncCount((PX + g) / (b1 + g)), NB);
    for (std::int64_t i = 1; i <= iMax; ++i) {
      // The largest number of A columns that fits beside i columns of B. With PX 1000, no gap, A
      // 300 and B 200 wide, i = 1 leaves 200 over and i = 2 leaves 0, so two of each are kept.
      const std::int64_t j = TruncCount((PX - static_cast<double>(i) * (b1 + g) + g) / (a1 + g));
      // More B columns would leave A even less room, so the search can end.
      if (j == 0) break;
      // Too many for the stock of A; a further B column may bring j down.
      if (j > NA) continue;
      const double rr = PX - static_cast<double>(i) * (b1 + g) - static_cast<double>(j) * (a1 + g) + g;
      if (rr < bestRest) {
        bestRest = rr;
        nB = i;
        nA = j;
      }
    }
    if (nA == 0) continue;
    rest = bestRest;
    // Rows of A and the matching rows of B.
    TChoice c;
    const std::int64_t rMax =
        std::min(TruncCount((2.0 / 3.0 * PY) / (a2 + g) / static_cast<double>(nA)), NA / nA);
    for (std::int64_t r = 1; r <= rMax; ++r) {
      const double rh = static_cast<double>(r) * (a2 + g);
      // s whole rows of B fit into the height of A's rows, and f is the remainder as a share of
      // one B row.
      std::int64_t s = TruncCount(rh / (b2 + g));
      double f = (rh - static_cast<double>(s) * (b2 + g)) / (b2 + g);
      // The row count is rounded to the nearest, so it cannot fall as r grows, and the first
      // excess over B's stock ends the loop.
      if ((f > 0.5 ? s + 1 : s) * nB > NB) break;
      // A's block is at most half as high as one row of B, so no row count matches.
      if (s == 0 && f <= 0.5) continue;
      double score = NoStrip;
      bool bTaller = false;
      if (f > 0.5) {
        // A height of 270 against B rows of 100 gives s 2 and f 0.7. A third row makes B 300 high,
        // and f becomes the 0.3 rows missing above A.
        s += 1;
        f = 1.0 - f;
        bTaller = true;
        const double sh = static_cast<double>(s) * (b2 + g);
        // The waste is the gap above the lower block plus the tail over the height of the higher
        // one.
        const double area = static_cast<double>(nA) * a1 * f * (b2 + g) + rest * sh;
        score = Penalised(area / PX / static_cast<double>(s) / (b2 + g), sh, PY);
      } else {
        const double area = static_cast<double>(nB) * b1 * f * (b2 + g) + rest * rh;
        score = Penalised(area / PX / static_cast<double>(r) / (a2 + g), rh, PY);
      }
      // A sum of 4 means one copy of each; two very unequal boxes count with double waste.
      if (r + s + nA + nB == 4 && tenfold) score *= 2.0;
      if (score < c.Score) {
        c.Score = score;
        c.r = r;
        c.s = s;
        c.BTaller = bTaller;
      }
    }
    if (c.Score < best.Score) {
      // c carries just the score, the rows and the taller side, so this copy wipes the layout of
      // the former best and the fields below must be set anew.
      best = c;
      best.FlagA = fa;
      best.FlagB = fb;
      best.a1 = a1;
      best.a2 = a2;
      best.b1 = b1;
      best.b2 = b2;
      best.nA = nA;
      best.nB = nB;
    }
  }
  if (!(best.Score < NoStrip)) return NoStrip;

  // The box has its short side along X when t is set, and the flag asks for that same position, so
  // a turn is needed exactly when the two differ.
  const bool rotA = tA != best.FlagA, rotB = tB != best.FlagB;
  for (std::int64_t a = 0; a < best.nA; ++a)
    for (std::int64_t b = 0; b < best.r; ++b)
      Place(List, &A, rotA, static_cast<double>(a) * (best.a1 + g) + (rotA ? best.a1 : 0.0),
            static_cast<double>(b) * (best.a2 + g));
  for (std::int64_t a = 0; a < best.nB; ++a)
    for (std::int64_t b = 0; b < best.s; ++b)
      Place(List, &B, rotB,
            static_cast<double>(best.nA) * (best.a1 + g) + static_cast<double>(a) * (best.b1 + g) +
                (rotB ? best.b1 : 0.0),
            static_cast<double>(b) * (best.b2 + g));
  Length = static_cast<double>(best.nA) * (best.a1 + g) + static_cast<double>(best.nB) * (best.b1 + g) - g;
  Width = best.BTaller ? static_cast<double>(best.s) * (best.b2 + g) - g
                       : static_cast<double>(best.r) * (best.a2 + g) - g;
  CountA = static_cast<std::int32_t>(best.nA * best.r);
  CountB = static_cast<std::int32_t>(best.nB * best.s);
  return Relieved(best.Score, Width, PY);
}

std::unique_ptr<TNestStrip> TStripHelper::StripProc(const TPoint2D& P, double g, TRectPartList& Rects,
                                                    bool& Accepted) const {
  double best = NoStrip;
  auto strip = std::make_unique<TNestStrip>();
  bool taken = false;
  // A level of 93 gives a threshold of 0.07 waste.
  const double T = 1.0 - FMinScoreRate / 100.0;
  // A candidate is taken when its score, with the width penalty again, beats the threshold and
  // the best so far; a score of 1.0 is never taken.
  auto accept = [&](double score, double width, std::unique_ptr<TNestedRectList>& list) {
    const double cmp = score < NoStrip ? Penalised(score, width, P.y) : NoStrip;
    if (!(score < NoStrip) || !(cmp < T) || !(cmp < best)) return false;
    strip->Nested = std::move(list);
    strip->ScoreRate = 1.0 - score;
    best = cmp;
    taken = true;
    return true;
  };
  for (std::int32_t i = 0; i < Rects.Count(); ++i) {
    TRectPart* ri = Rects[i];
    if (ri->Amount == 0) continue;
    std::int32_t count = 0;
    double length = 0.0, width = 0.0;
    auto list = std::make_unique<TNestedRectList>();
    const double score = SingleStrip(P, g, *ri, *list, count, length, width);
    if (accept(score, width, list)) {
      strip->isSingle = true;
      strip->Part0 = ri;
      strip->Part1 = nullptr;
      strip->Amount0 = count;
      strip->Amount1 = 0;
      strip->Width = length;
      strip->Height = width;
      // A stock of 10 with 4 copies per strip gives 2 strips; the other 2 copies stay for later
      // ones.
      strip->Amount = count > 0 ? ri->Amount / count : 0;
    }
    // With the best below 0.01 this rectangle's pairs are not tried, but later rectangles still
    // get their single strip checked.
    if (best < 0.01) continue;
    // Starting behind i tries a pair once; a rectangle with itself is left to SingleStrip.
    for (std::int32_t j = i + 1; j < Rects.Count(); ++j) {
      TRectPart* rj = Rects[j];
      if (rj->Amount == 0) continue;
      std::int32_t ca = 0, cb = 0;
      auto pair = std::make_unique<TNestedRectList>();
      const double ps = PairStrip(P, g, *ri, *rj, *pair, ca, cb, length, width);
      if (accept(ps, width, pair)) {
        strip->isSingle = false;
        strip->Part0 = ri;
        strip->Part1 = rj;
        strip->Amount0 = ca;
        strip->Amount1 = cb;
        strip->Width = length;
        strip->Height = width;
        // The scarcer part decides how often the strip can be made.
        strip->Amount = std::min(ca > 0 ? ri->Amount / ca : 0, cb > 0 ? rj->Amount / cb : 0);
      }
      if (best < 0.01) break;
    }
  }
  if (taken && strip->ScoreRate >= T) {
    Accepted = true;
    // StripAll relies on this: an accepted strip takes stock away, so its loop comes to an end.
    strip->Part0->Amount -= strip->Amount0 * strip->Amount;
    if (!strip->isSingle && strip->Part1 != nullptr) strip->Part1->Amount -= strip->Amount1 * strip->Amount;
    return strip;
  }
  Accepted = false;
  return nullptr;
}

std::unique_ptr<TNestStripList> TStripHelper::StripAll(const TPoint2D& P, double g, TRectPartList& Rects,
                                                       std::int32_t MaxCount) const {
  auto result = std::make_unique<TNestStripList>();
  auto anyLeft = [&Rects]() {
    for (std::int32_t i = 0; i < Rects.Count(); ++i)
      if (Rects[i]->Amount > 0) return true;
    return false;
  };
  do {
    bool accepted = false;
    std::unique_ptr<TNestStrip> strip = StripProc(P, g, Rects, accepted);
    if (!strip) break;
    // The limit is checked after the search, so even a MaxCount of 0 runs StripProc once.
    if (result->Count() >= MaxCount || TBlockNester::IsTerminated()) break;  // its copies stay taken
    result->Add(std::move(strip));
  } while (anyLeft());
  return result;
}

std::unique_ptr<TNestStrip> TStripHelper::SingleProc(const TPoint2D& P, double g, TRectPart& Rect,
                                                     bool& Accepted) const {
  auto list = std::make_unique<TNestedRectList>();
  std::int32_t count = 0;
  double length = 0.0, width = 0.0;
  const double score = SingleStrip(P, g, Rect, *list, count, length, width);
  Accepted = score >= 1.0 - FMinScoreRate / 100.0;
  if (!Accepted) return nullptr;
  auto strip = std::make_unique<TNestStrip>();
  strip->isSingle = true;
  strip->Part0 = &Rect;
  strip->Amount0 = count;
  strip->Width = length;
  strip->Height = width;
  strip->ScoreRate = 1.0 - score;
  strip->Amount = count > 0 ? Rect.Amount / count : 0;
  strip->Nested = std::move(list);
  return strip;
}

std::unique_ptr<TNestStrip> TStripHelper::PairProc(const TPoint2D& P, double g, TRectPart& A, TRectPart& B,
                                                   bool& Accepted) const {
  auto list = std::make_unique<TNestedRectList>();
  std::int32_t ca = 0, cb = 0;
  double length = 0.0, width = 0.0;
  const double score = PairStrip(P, g, A, B, *list, ca, cb, length, width);
  Accepted = score >= 1.0 - FMinScoreRate / 100.0;
  if (!Accepted) return nullptr;
  auto strip = std::make_unique<TNestStrip>();
  strip->Part0 = &A;
  strip->Part1 = &B;
  strip->Amount0 = ca;
  strip->Amount1 = cb;
  strip->Width = length;
  strip->Height = width;
  strip->ScoreRate = 1.0 - score;
  strip->Amount = std::min(ca > 0 ? A.Amount / ca : 0, cb > 0 ? B.Amount / cb : 0);
  strip->Nested = std::move(list);
  return strip;
}

std::unique_ptr<TNestStripList> TStripHelper::PairStrips(const TPoint2D& P, double g, TRectPartList& Rects) const {
  auto result = std::make_unique<TNestStripList>();
  const double PX = P.x, PY = P.y;
  if (PY > PX) return result;
  const double L = FMinScoreRate;
  const double avail = PX - g;
  // With PX 3010, gap 10 and level 90, avail is 3000 and the floor for the wider part is the
  // smaller of 1475 and 2700.
  const double sMin = std::min(avail / 2.0 - 25.0, avail * L / 100.0);
  const double plateArea = PX * PY;
  const double minArea = plateArea * L / 100.0;
  // Both loops below run from wide to narrow and break at the first part that is too narrow, and
  // FirstWidthLarger searches by halves; all of that depends on this order.
  Rects.SortByWidth();
  for (std::int32_t ia = Rects.Count() - 1; ia >= 0; --ia) {
    TRectPart* A = Rects[ia];
    if (A->Amount < 1 || A->LongSide() > PY) continue;
    const double sA = A->ShortSide();
    if (sA < sMin) break;
    const double rem = avail - sA;
    const std::int32_t larger = Rects.FirstWidthLarger(rem);
    // One past the widest rectangle that fits beside A; when none is too wide, the whole list
    // qualifies.
    const std::int32_t top = larger < 0 ? Rects.Count() : larger;
    const double need = rem * L / 100.0;
    for (std::int32_t ib = top - 1; ib >= 0; --ib) {
      TRectPart* B = Rects[ib];
      const double sB = B->ShortSide();
      if (sB < need) break;
      // A is tested again because strips made in this inner loop use up its copies.
      if (B->Amount < 1 || A->Amount < 1 || B->LongSide() > PY) continue;
      if (B == A && A->Amount < 2) continue;  // a self-pair needs two copies
      const double areas = sA * A->LongSide() + sB * B->LongSide();
      if (!(areas > minArea)) continue;
      auto strip = std::make_unique<TNestStrip>();
      strip->ScoreRate = areas / plateArea;
      strip->Part0 = A;
      if (B == A) {
        strip->isSingle = true;
        strip->Amount0 = 2;
        // A stock of 5 gives 2 strips and leaves 1 copy for another partner.
        strip->Amount = A->Amount / 2;
        A->Amount = A->Amount % 2;
      } else {
        strip->Part1 = B;
        strip->Amount0 = strip->Amount1 = 1;
        strip->Amount = std::min(A->Amount, B->Amount);
        A->Amount -= strip->Amount;
        B->Amount -= strip->Amount;
      }
      strip->Nested = std::make_unique<TNestedRectList>();
      const bool rotA = StandTurned(*A), rotB = StandTurned(*B);
      Place(*strip->Nested, A, rotA, rotA ? sA : 0.0, 0.0);
      Place(*strip->Nested, B, rotB, sA + g + (rotB ? sB : 0.0), 0.0);
      result->Add(std::move(strip));
    }
  }
  return result;
}

std::unique_ptr<TNestStripList> TStripHelper::PairStripsX(const TPoint2D& P, double g,
                                                          const TRectPartList& Rects) const {
  auto result = std::make_unique<TNestStripList>();
  if (Rects.Count() < 2) return result;
  const std::int32_t maxStrips = std::min(Rects.Count() / 2, 3);
  struct TOrigin {
    TRectPart* From;
    bool Turned;
  };
  TRectPartList cands;
  std::vector<std::pair<const TRectPart*, TOrigin>> origins;
  for (std::int32_t i = Rects.Count() - 1; i >= 0; --i) {
    TRectPart* r = Rects[i];
    const TRect2D& b = r->BoundBox;
    // A rectangle stands as two candidates, as it is and with its sides swapped. They are copies
    // with an amount of their own, so the stock in Rects stays untouched.
    origins.emplace_back(cands.Add(std::make_unique<TRectPart>(b, 2)), TOrigin{r, false});
    origins.emplace_back(cands.Add(std::make_unique<TRectPart>(TRect2D(b.ymin, b.xmin, b.ymax, b.xmax), 2)),
                         TOrigin{r, true});
  }
  // Strips must name the caller's rectangles: the candidates die with this call, and
  // GenGroupFromStrip finds shapes only for registered ones.
  auto originOf = [&origins](const TRectPart* c) {
    for (const auto& [cand, origin] : origins)
      if (cand == c) return origin;
    return TOrigin{nullptr, false};
  };
  cands.SortByXWidth();
  const double avail = P.x - g;
  const double L = FMinScoreRate;
  // A comes from the narrower half: 3 rectangles give 6 candidates, and k runs from 0 to 2.
  const std::int32_t kLast = std::max(0, (cands.Count() - 1) / 2);
  for (std::int32_t k = 0; k <= kLast; ++k) {
    if (result->Count() >= maxStrips) break;
    const TRectPart* A = cands[k];
    const double wA = A->XExtent(), hA = A->YExtent();
    if (hA > P.y || wA < avail / 10.0) continue;
    const double rem = avail - wA;
    const std::int32_t larger = cands.FirstXWidthLarger(rem);
    // The widest candidate that fits into rem is the only partner tried for A. It may be A itself
    // or the same rectangle turned, which takes two copies; YPairGroups registers only parts with
    // a total above 2.
    const std::int32_t ib = larger < 0 ? cands.Count() - 1 : larger - 1;
    if (ib < 0) continue;
    const TRectPart* B = cands[ib];
    const double wB = B->XExtent(), hB = B->YExtent();
    const double hMax = std::max(hA, hB);
    // With rem 500 and level 90, B must be wider than 445.5. Heights of 100 and 85 pass, 100 and
    // 80 do not.
    if (!(wB > rem * 0.99 * L / 100.0) || !(hMax > 0.0) || !(std::fabs(hB - hA) / hMax < 0.2)) continue;
    const TOrigin oA = originOf(A), oB = originOf(B);
    auto strip = std::make_unique<TNestStrip>();
    strip->ScoreRate = (wB + g + wA) / P.x;
    strip->Part0 = oA.From;
    strip->Part1 = oB.From;
    strip->Amount0 = strip->Amount1 = 1;
    strip->Nested = std::make_unique<TNestedRectList>();
    Place(*strip->Nested, oA.From, oA.Turned, oA.Turned ? wA : 0.0, 0.0);
    Place(*strip->Nested, oB.From, oB.Turned, wA + g + (oB.Turned ? wB : 0.0), 0.0);
    result->Add(std::move(strip));
  }
  return result;
}

std::unique_ptr<TNestStripList> TStripHelper::StripFull(const TPoint2D& P, double g, TRectPart& Key,
                                                        TRectPartList& Rects, std::int32_t MaxCount) const {
  auto result = std::make_unique<TNestStripList>();
  const double PX = P.x, PY = P.y;
  if (MaxCount < 1 || PY > PX) return result;
  const double L = FMinScoreRate;
  const double plateArea = PX * PY;
  const double minWeight = plateArea * L / 100.0;
  double good = L / 100.0;
  // Level 90 calls a strip good above 0.915; from 94.5 on the level itself is the mark.
  if (good < 0.945) good = std::min(L / 100.0 + 0.015, 0.98);
  std::int32_t goodCount = 0;
  const double sK = Key.ShortSide(), lK = Key.LongSide();
  if (!(lK < PY) || !(sK > 0.0)) return result;
  const bool rotK = StandTurned(Key);
  for (std::int32_t i = 0; i < Rects.Count(); ++i) {
    // Ends early when the key runs out or enough good strips exist. Otherwise up to six strips
    // more than asked are gathered, which gives the sort below a choice.
    if (Key.Amount < 1 || goodCount == MaxCount || result->Count() > MaxCount + 5) break;
    TRectPart* R = Rects[i];
    if (R->Amount < 1) continue;
    const double sR = R->ShortSide(), lR = R->LongSide();
    // R has to cover more than 70 percent of the plate height and must not be too narrow beside
    // the key.
    if (!(0.7 < lR / PY && lR / PY < 1.0 && sR / sK > 0.15)) continue;
    std::int32_t nK = 0, nR = 0;
    const double area = GetMaxWeight(PX, sK, sR, g, lK, lR, Key.Amount, R->Amount, nK, nR);
    // A length of 1000 holds 3 keys of width 300, so a strip that already has 3 keys is refused.
    if (!(area > minWeight) || nK <= 0 || nR <= 0 || nK == static_cast<std::int32_t>(std::floor(PX / sK))) continue;
    auto strip = std::make_unique<TNestStrip>();
    strip->Part0 = &Key;
    strip->Part1 = R;
    strip->Amount0 = nK;
    strip->Amount1 = nR;
    strip->Amount = std::min(Key.Amount / nK, R->Amount / nR);
    strip->ScoreRate = area / plateArea;
    if (strip->ScoreRate > good) ++goodCount;
    strip->Nested = std::make_unique<TNestedRectList>();
    const bool rotR = StandTurned(*R);
    for (std::int32_t a = 0; a < nK; ++a) Place(*strip->Nested, &Key, rotK, a * (sK + g) + (rotK ? sK : 0.0), 0.0);
    for (std::int32_t a = 0; a < nR; ++a)
      Place(*strip->Nested, R, rotR, nK * (sK + g) + a * (sR + g) + (rotR ? sR : 0.0), 0.0);
    // Taken off before the next R is tried, so later strips plan with what is left.
    Key.Amount -= strip->Amount * nK;
    R->Amount -= strip->Amount * nR;
    result->Add(std::move(strip));
  }
  // Sorting first makes the trimming below drop the lowest rates.
  result->SortByScore();
  while (result->Count() > MaxCount) result->Delete(result->Count() - 1);
  return result;
}

}  // namespace quorvan
