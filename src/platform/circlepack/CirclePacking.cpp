/*
 * Packs circles of several radii into a rectangle by repeatedly placing one circle where it
 * touches two objects already there. The core keeps the placed circles, a grid over them and, per
 * kind, a list of feasible centres; each placement drops the centres it blocks and adds those it
 * creates, and the next step takes the best scored one. The public packing methods differ in the
 * first placements they hand to RunCore. RunCore seeds one core with them and copies it for every
 * pass: a plain greedy one, then, within a time budget, randomised ones. FResult ends up with the
 * layout covering the most area.
 */
#include "platform/circlepack/CirclePacking.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>

#include "platform/circlepack/CircleGrid.h"
#include "platform/circlepack/EqualCircles.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

std::atomic<bool> TCirclePacking::FClassStop{false};

bool TCirclePacking::Stopped() { return FClassStop.load() || TThread::CurrentStopRequested(); }

namespace {

using circlepack::CountEps;
using circlepack::NonNegative;
using circlepack::RowCounts;
using circlepack::Sqrt3Half;
using circlepack::TCircleGrid;
using circlepack::TRowCounts;

// Feasibility allowance of candidate centres (well inside the layer's slack).
constexpr double FitEps = 1e-10;
// The window of CircleNestSpecial's core.
constexpr std::int32_t SpecialWindow = 3;
// Object ids of the edges a candidate touches (circles are 0, 1, ...).
constexpr std::int32_t EdgeLeft = -1, EdgeRight = -2, EdgeTop = -3, EdgeBottom = -4;

// The top 53 bits times 2^-53 give a double in [0, 1). Unlike std::uniform_real_distribution,
// whose algorithm the standard leaves open, this yields the same sequence with every standard
// library.
double UnitOf(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); }

// A placed circle's index in FPlaced is its object id, in the grid as well, so entries must never
// be removed or reordered.
struct TPlaced {
  TPoint2D Centre;
  double Radius = 0.0;
  std::int32_t Kind = 0;
};

struct TCandidate {
  TPoint2D Centre;
  std::int32_t A = 0, B = 0;  // the two objects it touches
  // Objects are only ever added during a pass, so this value can only fall after the candidate is
  // made.
  double DMin = 0.0;          // distance to the nearest other object (capped at one diameter)
  // Drawn once on creation, so a candidate's score changes between steps only through DMin.
  double Jitter = 0.0;
};

// The corner-placement state of one pass, top-down frame [0, W] × [0, H].
class TCornerCore {
 public:
  // RMax: the largest radius of any circle the pass may place, the first placements included.
  TCornerCore(double W, double H, double Gap, const std::vector<double>& Radii, std::vector<std::int64_t> Left,
              double RMax)
      : FW(W), FH(H), FGap(Gap), FRadii(Radii), FLeft(std::move(Left)), FCands(Radii.size()), FRMax(RMax) {
    // The last argument is the largest centre distance at which two circles of this pass can still
    // collide, which is why RMax has to cover the first placements too.
    FGrid.Reset(0.0, 0.0, W, H, 2.0 * FRMax + Gap);
    for (std::size_t k = 0; k < FRadii.size(); ++k) {
      if (FLeft[k] <= 0) continue;
      const double r = FRadii[k];
      const auto kk = static_cast<std::int32_t>(k);
      AddCandidate(kk, TPoint2D(r, r), EdgeLeft, EdgeTop);
      AddCandidate(kk, TPoint2D(W - r, r), EdgeRight, EdgeTop);
      AddCandidate(kk, TPoint2D(r, H - r), EdgeLeft, EdgeBottom);
      AddCandidate(kk, TPoint2D(W - r, H - r), EdgeRight, EdgeBottom);
    }
  }

  // Affects only candidates created from now on. Those copied from a seeded core, the corners
  // included, keep zero jitter.
  void SetJitter(double Amplitude, std::uint64_t Seed) {
    FJitter = Amplitude;
    FRng.seed(Seed);
  }

  // Places a circle of kind k at c (the caller knows it fits) and brings the candidates up to date.
  void Place(std::int32_t k, const TPoint2D& c) {
    const auto id = static_cast<std::int32_t>(FPlaced.size());
    const double rc = FRadii[static_cast<std::size_t>(k)];
    FPlaced.push_back({c, rc, k});
    // The circle must be in both FPlaced and the grid before the loop below, because AddCandidate
    // finds collisions through them.
    FGrid.Add(id, c);
    --FLeft[static_cast<std::size_t>(k)];
    for (std::size_t q = 0; q < FRadii.size(); ++q) {
      std::vector<TCandidate>& cands = FCands[q];
      // Copies left never rise again, so a finished kind can drop its candidates for good.
      if (FLeft[q] <= 0) {
        cands.clear();
        continue;
      }
      const double r = FRadii[q];
      const double need = r + rc + FGap;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < cands.size(); ++i) {
        // The free space between the new circle and a circle of kind q at this candidate. The
        // candidate just used has distance 0 and thus s = -need, so it is removed here like any
        // other blocked one.
        const double s = cands[i].Centre.DistanceTo(c) - need;
        if (s < -FitEps) continue;
        // The new circle cannot be one of the two objects an older candidate touches, so its
        // distance always counts.
        cands[i].DMin = std::min(cands[i].DMin, std::max(s, 0.0));
        cands[kept++] = cands[i];
      }
      cands.resize(kept);
      const auto qq = static_cast<std::int32_t>(q);
      // The new circle with the edges.
      const double lines[4] = {r, FW - r, r, FH - r};
      const std::int32_t edges[4] = {EdgeLeft, EdgeRight, EdgeTop, EdgeBottom};
      for (int e = 0; e < 4; ++e) {
        const bool vertical = e < 2;
        const double off = lines[e] - (vertical ? c.x : c.y);
        if (std::fabs(off) > need) continue;
        const double t = std::sqrt(std::max(0.0, need * need - off * off));
        for (int sgn = -1; sgn <= 1; sgn += 2) {
          const TPoint2D p = vertical ? TPoint2D(lines[e], c.y + sgn * t) : TPoint2D(c.x + sgn * t, lines[e]);
          AddCandidate(qq, p, edges[e], id);
          // At exact tangency both signs give the same point, so it is added once.
          if (t == 0.0) break;
        }
      }
      // The new circle with its placed neighbours.
      FGrid.ForNear(c, need + r + FRMax + FGap, [&](std::int32_t j) {
        if (j == id) return;
        const TPlaced& o = FPlaced[static_cast<std::size_t>(j)];
        const double needJ = r + o.Radius + FGap;
        const TPoint2D v = o.Centre - c;
        const double L = v.Length();
        // Circles of radius need and needJ around the two centres meet only when L lies between
        // their difference and their sum. The first test also keeps the division by L sound.
        if (L < 1e-12 || L > need + needJ || L < std::fabs(need - needJ)) return;
        // Distance from c, along the line of centres, to the foot of the two meeting points; h is
        // their offset to each side. With three unit circles and no gap, need = needJ = 2 and L =
        // 2 give along = 1 and h = √3.
        const double along = (need * need - needJ * needJ + L * L) / (2.0 * L);
        const double h = std::sqrt(std::max(0.0, need * need - along * along));
        const TPoint2D u = v / L;
        const TPoint2D base = c + u * along;
        const TPoint2D n(-u.y, u.x);
        AddCandidate(qq, base + n * h, id, j);
        if (h > 0.0) AddCandidate(qq, base - n * h, id, j);
      });
    }
  }

  // One greedy step among the first Window kinds of Order with copies and candidates left; false
  // when no kind can take a step.
  bool Step(const std::vector<std::int32_t>& Order, std::int32_t Window) {
    std::int32_t used = 0;
    std::int32_t bestKind = -1;
    const TCandidate* best = nullptr;
    double bestScore = 0.0;
    for (std::int32_t k : Order) {
      if (used >= Window) break;
      const auto kk = static_cast<std::size_t>(k);
      // Kinds that cannot take a step do not use up a place in the window, so later kinds in the
      // order move up.
      if (FLeft[kk] <= 0 || FCands[kk].empty()) continue;
      ++used;
      const double r = FRadii[kk];
      for (const TCandidate& c : FCands[kk]) {
        // Without jitter the score runs from 1, when a third object is touched too, down to -1,
        // when nothing else lies within one diameter.
        const double score = 1.0 - c.DMin / r + c.Jitter;
        bool better = best == nullptr || score > bestScore + 1e-12;
        if (!better && score >= bestScore - 1e-12) {
          // bestKind is valid here: with no best yet, better is already true and this branch is
          // skipped.
          const double rb = FRadii[static_cast<std::size_t>(bestKind)];
          if (r != rb) better = r > rb;
          else if (c.Centre.y != best->Centre.y) better = c.Centre.y < best->Centre.y;
          else better = c.Centre.x < best->Centre.x;
        }
        if (better) {
          best = &c;
          bestKind = k;
          bestScore = score;
        }
      }
    }
    if (best == nullptr) return false;
    // Copied out first, because Place compacts and grows the lists best points into while still
    // reading its centre argument.
    const TPoint2D centre = best->Centre;
    Place(bestKind, centre);
    return true;
  }

  // Kinds that RunCore left out have a count of 0 here, so a circle that can never fit does not
  // keep a run from being complete.
  bool AllPlaced() const {
    return std::all_of(FLeft.begin(), FLeft.end(), [](std::int64_t n) { return n <= 0; });
  }
  const std::vector<TPlaced>& Placed() const { return FPlaced; }

 private:
  // Stores p only if it lies inside the rectangle and overlaps no placed circle; a and b are the
  // objects it touches and are left out of the hole distance, which would otherwise be 0.
  void AddCandidate(std::int32_t k, TPoint2D p, std::int32_t a, std::int32_t b) {
    const double r = FRadii[static_cast<std::size_t>(k)];
    // Written as a negated conjunction so that a NaN coordinate is rejected as well.
    if (!(p.x >= r - FitEps && p.x <= FW - r + FitEps && p.y >= r - FitEps && p.y <= FH - r + FitEps)) return;
    // Pulls a centre accepted within FitEps back to the exact bound. If the circle is a hair wider
    // than the rectangle the range is empty, which std::clamp does not allow, so the centre goes
    // to the middle.
    p.x = FW - r >= r ? std::clamp(p.x, r, FW - r) : FW / 2.0;
    p.y = FH - r >= r ? std::clamp(p.y, r, FH - r) : FH / 2.0;
    double dmin = 2.0 * r;
    bool fits = true;
    // The extra 2r reaches every circle whose free distance is below the cap in dmin; a smaller
    // radius would overstate it.
    FGrid.ForNear(p, r + FRMax + FGap + 2.0 * r, [&](std::int32_t j) {
      if (!fits) return;
      const TPlaced& o = FPlaced[static_cast<std::size_t>(j)];
      const double s = p.DistanceTo(o.Centre) - (r + o.Radius + FGap);
      if (s < -FitEps) fits = false;
      else if (j != a && j != b) dmin = std::min(dmin, std::max(s, 0.0));
    });
    if (!fits) return;
    const double edgeDist[4] = {p.x - r, FW - r - p.x, p.y - r, FH - r - p.y};
    const std::int32_t edges[4] = {EdgeLeft, EdgeRight, EdgeTop, EdgeBottom};
    for (int e = 0; e < 4; ++e)
      if (edges[e] != a && edges[e] != b) dmin = std::min(dmin, std::max(edgeDist[e], 0.0));
    // A draw is used only for an accepted candidate, so the random sequence depends on the order
    // in which candidates are made.
    const double jitter = FJitter > 0.0 ? FJitter * UnitOf(FRng) : 0.0;
    FCands[static_cast<std::size_t>(k)].push_back({p, a, b, dmin, jitter});
  }

  double FW, FH, FGap;
  // A reference: the vector must outlive the core and all its copies. It also makes cores copyable
  // by construction but not by assignment.
  const std::vector<double>& FRadii;
  std::vector<std::int64_t> FLeft;
  std::vector<std::vector<TCandidate>> FCands;
  std::vector<TPlaced> FPlaced;
  TCircleGrid FGrid;
  double FRMax = 0.0;
  double FJitter = 0.0;
  std::mt19937_64 FRng{1};
};

double PlacementArea(const std::vector<TCornerPlacement>& Layout, const std::vector<double>& Radii) {
  double area = 0.0;
  for (const TCornerPlacement& p : Layout) {
    const double r = Radii[static_cast<std::size_t>(p.Kind)];
    area += std::numbers::pi * r * r;
  }
  return area;
}

}  // namespace

TCirclePacking::TCirclePacking(const TRect2D& Rect, double Gap, std::vector<double> Radii,
                               std::vector<std::int32_t> Counts)
    : FGap(NonNegative(Gap)), FRadii(std::move(Radii)), FCounts(std::move(Counts)) {
  // Otherwise both sides stay 0, and KindOrder then admits no radius above FitEps.
  if (Rect.IsValid() && std::isfinite(Rect.Width()) && std::isfinite(Rect.Height())) {
    FWidth = Rect.Width();
    FHeight = Rect.Height();
  }
  const std::size_t n = std::min(FRadii.size(), FCounts.size());
  FRadii.resize(n);
  FCounts.resize(n);
}

double TCirclePacking::ResultArea() const { return PlacementArea(FResult, FRadii); }

std::vector<std::int32_t> TCirclePacking::KindOrder() const {
  std::vector<std::int32_t> order;
  for (std::size_t k = 0; k < FRadii.size(); ++k) {
    const double r = FRadii[k];
    // The allowance matches AddCandidate: a centre within FitEps of both bounds exists exactly
    // when 2r ≤ side + 2·FitEps.
    if (FCounts[k] > 0 && std::isfinite(r) && r > 0.0 && 2.0 * r <= std::min(FWidth, FHeight) + 2.0 * FitEps)
      order.push_back(static_cast<std::int32_t>(k));
  }
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return FRadii[static_cast<std::size_t>(a)] > FRadii[static_cast<std::size_t>(b)];
  });
  return order;
}

void TCirclePacking::RunCore(const std::vector<TCornerPlacement>& Prefix, std::int32_t Window, std::int32_t BudgetMs) {
  const std::vector<std::int32_t> order = KindOrder();
  const std::int32_t window = std::max<std::int32_t>(Window, 1);
  const bool timed = BudgetMs > 0;
  // Taken before the prefix is placed, so seeding counts against the budget, while building the
  // prefix in the caller does not.
  const std::int64_t deadline = timed ? Clock().NowMs() + BudgetMs : 0;
  // Once cut, a run stays cut: the clock is not read again.
  bool isCut = false;
  auto cut = [&] {
    isCut = isCut || Stopped() || (timed && Clock().NowMs() >= deadline);
    return isCut;
  };

  std::vector<std::int64_t> left(FRadii.size(), 0);
  for (std::int32_t k : order) left[static_cast<std::size_t>(k)] = FCounts[static_cast<std::size_t>(k)];
  double rmax = 0.0;
  for (std::int32_t k : order) rmax = std::max(rmax, FRadii[static_cast<std::size_t>(k)]);
  TCornerCore seeded(FWidth, FHeight, FGap, FRadii, left, rmax);
  // These are placed without any fit test or stop check, so callers must hand over circles that
  // already keep the gap and the counts.
  for (const TCornerPlacement& p : Prefix) seeded.Place(p.Kind, TPoint2D(p.x, p.y));

  auto runPass = [&](TCornerCore& core, const std::vector<std::int32_t>& passOrder) {
    while (!cut() && core.Step(passOrder, window)) {
    }
    std::vector<TCornerPlacement> layout;
    layout.reserve(core.Placed().size());
    for (const TPlaced& p : core.Placed()) layout.push_back({p.Kind, p.Centre.x, p.Centre.y});
    return layout;
  };

  TCornerCore first = seeded;
  FResult = runPass(first, order);
  double bestArea = ResultArea();
  bool complete = first.AllPlaced();
  std::mt19937_64 rng(0xC1AC1E5EEDull);
  while (timed && !complete && !cut()) {
    std::vector<std::int32_t> passOrder = order;
    // Swaps can chain, since a kind moved back by one is looked at again: with both swaps taken,
    // 0, 1, 2 becomes 1, 2, 0.
    for (std::size_t i = 0; i + 1 < passOrder.size(); ++i)
      if (UnitOf(rng) < 0.35) std::swap(passOrder[i], passOrder[i + 1]);
    TCornerCore core = seeded;
    // One draw a statement (the seed, then the amplitude): as two arguments of one call their
    // order was the compiler's, and builds by different compilers laid different layouts.
    const std::uint64_t jitterSeed = rng();
    // Below 0.08 against scores from -1 to 1, so jitter only reorders holes of nearly equal
    // degree.
    const double jitterAmplitude = 0.08 * UnitOf(rng);
    core.SetJitter(jitterAmplitude, jitterSeed);
    std::vector<TCornerPlacement> layout = runPass(core, passOrder);
    const double area = PlacementArea(layout, FRadii);
    // The margin keeps equal layouts, whose areas are summed in another order, from replacing the
    // earlier one through rounding. A pass cut short competes on the same terms.
    if (area > bestArea * (1.0 + 1e-12)) {
      FResult = std::move(layout);
      bestArea = area;
    }
    complete = core.AllPlaced();
  }
}

void TCirclePacking::Packing(std::int32_t Window, std::int32_t BudgetMs) { RunCore({}, Window, BudgetMs); }

void TCirclePacking::PackingWithSingleCircle(std::int32_t Window, std::int32_t BudgetMs) {
  const std::vector<std::int32_t> order = KindOrder();
  std::vector<TCornerPlacement> prefix;
  if (!order.empty()) {
    const std::int32_t k = order.front();
    TMaxCirclePacking lattice(TRect2D(0.0, 0.0, FWidth, FHeight), FRadii[static_cast<std::size_t>(k)], 0.0, FGap);
    // The result can go unread: on failure the centre list is empty, and the run starts without a
    // prefix.
    lattice.TryMaxFill();
    // The lattice's centres come in rows from the top; the top-down frame turns y over.
    const std::size_t n = std::min(lattice.Centers().size(), static_cast<std::size_t>(FCounts[static_cast<std::size_t>(k)]));
    for (std::size_t i = 0; i < n; ++i) {
      const TPoint2D& c = lattice.Centers()[i];
      prefix.push_back({k, c.x, FHeight - c.y});
    }
  }
  RunCore(prefix, Window, BudgetMs);
}

void TCirclePacking::CircleNestSpecial(std::int32_t BudgetMs) {
  std::vector<TCornerPlacement> prefix;
  // Upper bound of the next band, measured downwards. A kind that fits no row leaves it unchanged,
  // so smaller kinds still get their try.
  double top = 0.0;
  for (std::int32_t k : KindOrder()) {
    const double r = FRadii[static_cast<std::size_t>(k)];
    const double d = 2.0 * r + FGap, h = d * Sqrt3Half;
    const TRowCounts rc = RowCounts(std::max(FWidth - 2.0 * r, 0.0), d);
    std::int64_t left = FCounts[static_cast<std::size_t>(k)];
    double lastY = -1.0;
    for (std::int64_t j = 0; left > 0; ++j) {
      const double y = top + r + static_cast<double>(j) * h;
      // Lets a row through that misses the height by rounding; the std::min below then puts it
      // back on the bound.
      if (y > FHeight - r + CountEps) break;
      const bool shifted = j % 2 == 1;
      const std::int64_t n = std::min(shifted ? rc.Shifted : rc.Full, left);
      for (std::int64_t i = 0; i < n; ++i)
        prefix.push_back({k, r + (shifted ? d / 2.0 : 0.0) + static_cast<double>(i) * d, std::min(y, FHeight - r)});
      left -= n;
      if (n > 0) lastY = y;
    }
    // With r = 1 and no gap, rows lie at y = 1 and 2.73, so a band of two rows puts the next top
    // at 3.73. Any centre there is at least its own radius lower, which keeps the gap between
    // bands.
    if (lastY >= 0.0) top = lastY + r + FGap;
  }
  RunCore(prefix, SpecialWindow, BudgetMs);
}

}  // namespace quorvan
