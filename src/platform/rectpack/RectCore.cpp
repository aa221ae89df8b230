/*
 * Packs copies of rectangle kinds onto one plate by running quick constructive builders many times
 * and then improving the best layout by local search. RectCorePack checks its arguments, converts
 * the kinds and calls CorePack, which seeds a TCoreSearch with simple layouts, has it build items,
 * runs the multi-start and, given a budget or step count, the improvement. The gap is handled by
 * enlarging both the plate and the copies by it, so the builders only have to place boxes edge to
 * edge. CoreBetter decides when a layout replaces the best one, and a shared TCoreStop cuts the
 * search short with the best layout so far. Positions stay lower-left corners of footprints until
 * CoreAppend turns them into rectangle origins.
 */
#include "platform/rectpack/RectCore.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

#include "platform/rectpack/RectNest.h"
#include "platform/rectpack/RectStrips.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Instances above which the maximal-rectangles builder and three of the five orders are left out
// (its free list grows with the layout) and above which its contact-point rule is left out (it
// scores against every copy).
constexpr std::size_t MaxRectsLimit = 400;
constexpr std::size_t ContactLimit = 150;
// Placements between two polls of the stop flags inside one builder run.
constexpr std::size_t PollEvery = 16;
// Starts that still run after a layout placed every copy (for a more compact one).
constexpr std::int32_t AllPlacedRuns = 8;
// Late-acceptance history length of the improvement.
constexpr std::size_t HistoryLength = 32;

// One item of a builder run: a single copy or a homogeneous block of Nx x Ny copies (across x up
// when the item is not turned), inflated by the gap. BaseRot: the copies lie turned in the
// unturned item.
struct TItem {
  std::int32_t Kind = 0;
  std::int32_t Nx = 1;
  std::int32_t Ny = 1;
  bool BaseRot = false;
  // Both sides hold one gap per copy: a 2 x 1 block of unturned 30 x 20 copies with gap 5 measures
  // 70 x 25.
  double W = 0.0;
  double H = 0.0;
  double Area = 0.0;   // net area of its copies
  double Value = 0.0;  // weight x net area
};

// Result of one builder step. Item is a position in the run's item list, X and Y are the
// lower-left corner, and Rot turns the whole item; Expand combines it with the item's BaseRot.
struct TPlaced {
  std::size_t Item = 0;
  double X = 0.0;
  double Y = 0.0;
  bool Rot = false;
};

// Lower-left corner and size, gap included. It serves for items, free room and the ruin window
// alike.
struct TBox {
  double X, Y, W, H;
};

// The first five values are scoring rules of TMaxRects, the next two are modes of TSkyline, and
// the last selects TGuillotine. TMaxRects::Choose treats a rule it has no case for as Contact.
enum class EBuilder { Bssf, Blsf, Baf, BottomLeft, Contact, SkylineBl, SkylineWaste, Guillotine };

// The order matters on ties: CoreBetter is strict, so of equally good layouts the one from the
// earlier builder is kept.
constexpr EBuilder AllBuilders[] = {EBuilder::Bssf,      EBuilder::Blsf,         EBuilder::Baf,
                                    EBuilder::BottomLeft, EBuilder::Contact,     EBuilder::SkylineBl,
                                    EBuilder::SkylineWaste, EBuilder::Guillotine};

// Two boxes that are equal within eps lie inside each other, so a caller that removes contained
// boxes needs a tie rule or it would drop both.
bool Inside(const TBox& a, const TBox& b, double eps) {
  return a.X >= b.X - eps && a.Y >= b.Y - eps && a.X + a.W <= b.X + b.W + eps && a.Y + a.H <= b.Y + b.H + eps;
}

// Boxes that touch, or overlap by no more than eps, do not count as overlapping. Neighbouring
// copies share edges once the gap is part of their size, so rounding must not make them collide.
bool Overlap(const TBox& a, const TBox& b, double eps) {
  return a.X < b.X + b.W - eps && a.X + a.W > b.X + eps && a.Y < b.Y + b.H - eps && a.Y + a.H > b.Y + eps;
}

// Length along which [a0, a1] and [b0, b1] overlap.
double Common(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// Maximal free rectangles.
class TMaxRects {
 public:
  // minSide is the smallest side, gap included, of what may still be placed. Too large a value
  // would discard room that an item could use.
  TMaxRects(double W, double H, double minSide, double eps) : FW(W), FH(H), FMinSide(minSide), FEps(eps) {
    FFree.push_back({0.0, 0.0, W, H});
  }

  // Best position of a w x h item (either way round) by the rule; false when none fits.
  bool Choose(double w, double h, EBuilder rule, TBox& out, bool& rot) const {
    // Scores are compared in pairs, smaller is better, and the second decides when the first ones
    // agree within FEps. Example for Bssf: in a 100 x 60 free rectangle a 50 x 40 item leaves 50
    // and 20 (score 20), turned it leaves 60 and 10 (score 10), so it is placed turned.
    double best1 = INFINITY, best2 = INFINITY;
    bool found = false;
    for (const TBox& f : FFree)
      for (int turn = 0; turn < 2; ++turn) {
        const double iw = turn ? h : w, ih = turn ? w : h;
        if (iw > f.W + FEps || ih > f.H + FEps) continue;
        const double lw = f.W - iw, lh = f.H - ih;
        double s1 = 0.0, s2 = 0.0;
        switch (rule) {
          case EBuilder::Bssf: s1 = std::min(lw, lh); s2 = std::max(lw, lh); break;
          case EBuilder::Blsf: s1 = std::max(lw, lh); s2 = std::min(lw, lh); break;
          case EBuilder::Baf: s1 = f.W * f.H - iw * ih; s2 = std::min(lw, lh); break;
          // The height of the item's top edge counts first, so a flat orientation wins over a tall
          // one at the same corner; then the leftmost position.
          case EBuilder::BottomLeft: s1 = f.Y + ih; s2 = f.X; break;
          // Contact length is to be as large as possible, hence the minus sign in a loop that
          // looks for the smallest score.
          default: s1 = -Contact({f.X, f.Y, iw, ih}); s2 = f.Y + ih; break;
        }
        if (s1 < best1 - FEps || (s1 <= best1 + FEps && s2 < best2 - FEps)) {
          best1 = s1;
          best2 = s2;
          out = {f.X, f.Y, iw, ih};
          rot = turn != 0;
          found = true;
        }
      }
    return found;
  }

  // Cuts each free rectangle that the box overlaps into up to four strips beside, below and above
  // it. The strips keep the full length of the old rectangle and so overlap one another: a 30 x 20
  // box in the corner of a 100 x 100 plate leaves 70 x 100 on the right and 100 x 80 on top. This
  // overlap is why a later box has to be cut out of the whole list and not just out of the
  // rectangle it was chosen from.
  void Place(const TBox& r) {
    FUsed.push_back(r);
    std::vector<TBox> kept, fresh;
    kept.reserve(FFree.size());
    for (const TBox& f : FFree) {
      if (!Overlap(r, f, FEps)) {
        kept.push_back(f);
        continue;
      }
      if (r.X > f.X + FEps) Push(fresh, {f.X, f.Y, r.X - f.X, f.H});
      if (r.X + r.W < f.X + f.W - FEps) Push(fresh, {r.X + r.W, f.Y, f.X + f.W - r.X - r.W, f.H});
      if (r.Y > f.Y + FEps) Push(fresh, {f.X, f.Y, f.W, r.Y - f.Y});
      if (r.Y + r.H < f.Y + f.H - FEps) Push(fresh, {f.X, r.Y + r.H, f.W, f.Y + f.H - r.Y - r.H});
    }
    // A new free rectangle lies in the one it was cut from, so no kept one lies inside it; drop
    // the new ones inside a kept one or inside another new one (of two equal ones the first stays).
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      bool inside = std::any_of(kept.begin(), kept.end(), [&](const TBox& k) { return Inside(fresh[i], k, FEps); });
      for (std::size_t j = 0; j < fresh.size() && !inside; ++j)
        if (j != i && Inside(fresh[i], fresh[j], FEps) && (j < i || !Inside(fresh[j], fresh[i], FEps))) inside = true;
      if (!inside) kept.push_back(fresh[i]);
    }
    FFree = std::move(kept);
  }

 private:
  // Drops strips too narrow for the smallest item, which keeps the list short without losing a
  // position.
  void Push(std::vector<TBox>& list, const TBox& b) const {
    if (b.W + FEps >= FMinSide && b.H + FEps >= FMinSide) list.push_back(b);
  }

  // Sums the edge length the box would share with the plate's border and with placed boxes. A 40 x
  // 30 box in the lower-left corner of an empty, larger plate scores 30 + 40 = 70.
  double Contact(const TBox& b) const {
    double c = 0.0;
    if (b.X <= FEps) c += b.H;
    if (b.Y <= FEps) c += b.W;
    if (std::fabs(b.X + b.W - FW) <= FEps) c += b.H;
    if (std::fabs(b.Y + b.H - FH) <= FEps) c += b.W;
    for (const TBox& u : FUsed) {
      if (std::fabs(u.X - b.X - b.W) <= FEps || std::fabs(u.X + u.W - b.X) <= FEps)
        c += Common(b.Y, b.Y + b.H, u.Y, u.Y + u.H);
      if (std::fabs(u.Y - b.Y - b.H) <= FEps || std::fabs(u.Y + u.H - b.Y) <= FEps)
        c += Common(b.X, b.X + b.W, u.X, u.X + u.W);
    }
    return c;
  }

  // FFree holds overlapping free rectangles, none inside another; FUsed is kept only for the
  // contact score.
  double FW, FH, FMinSide, FEps;
  std::vector<TBox> FFree, FUsed;
};

// Skyline of segments (x, top, width) from left to right.
class TSkyline {
 public:
  // Starts with one segment at height 0 over the whole width. The segments stay ordered by x and
  // cover the width without holes, which Choose relies on when it walks to the right.
  TSkyline(double W, double H, double eps) : FW(W), FH(H), FEps(eps) { FSegs.push_back({0.0, 0.0, W}); }

  // Tries the item with its left edge at the start of each segment, resting on the highest segment
  // below it. With top 20 over [0, 30] and top 0 over [30, 100], a 50 x 10 item would end at
  // height 30 at x = 0 but at height 10 at x = 30, so x = 30 wins.
  bool Choose(double w, double h, bool leastWaste, TBox& out, bool& rot) const {
    double best1 = INFINITY, best2 = INFINITY;
    bool found = false;
    for (int turn = 0; turn < 2; ++turn) {
      const double iw = turn ? h : w, ih = turn ? w : h;
      for (std::size_t i = 0; i < FSegs.size(); ++i) {
        const double x = FSegs[i].X;
        // Segments run from left to right, so once the item sticks out on the right the later
        // starts fail too.
        if (x + iw > FW + FEps) break;
        double y = 0.0;
        for (std::size_t j = i; j < FSegs.size() && FSegs[j].X < x + iw - FEps; ++j) y = std::max(y, FSegs[j].Top);
        if (y + ih > FH + FEps) continue;
        double s1 = y + ih, s2 = x;
        // Counts the area that would be buried under the item, as the skyline cannot use it again.
        // In the example above, x = 0 buries 20 x 20 = 400 and x = 30 buries nothing. The top edge
        // then only breaks ties.
        if (leastWaste) {
          double waste = 0.0;
          for (std::size_t j = i; j < FSegs.size() && FSegs[j].X < x + iw - FEps; ++j)
            waste += (y - FSegs[j].Top) * Common(FSegs[j].X, FSegs[j].X + FSegs[j].W, x, x + iw);
          s2 = s1;
          s1 = waste;
        }
        if (s1 < best1 - FEps || (s1 <= best1 + FEps && s2 < best2 - FEps)) {
          best1 = s1;
          best2 = s2;
          out = {x, y, iw, ih};
          rot = turn != 0;
          found = true;
        }
      }
    }
    return found;
  }

  // Replaces the part of the skyline under the box by one segment at its top edge. The box must
  // come from Choose on the unchanged skyline, otherwise it could cut through placed items.
  void Place(const TBox& r) {
    std::vector<TSeg> next;
    next.reserve(FSegs.size() + 2);
    bool added = false;
    for (const TSeg& s : FSegs) {
      const double s1 = s.X + s.W;
      if (s1 <= r.X + FEps || s.X >= r.X + r.W - FEps) {
        // The first segment to the right of the box is where the new segment belongs if none was
        // overlapped; the flag makes sure it goes in once and in x order.
        if (!added && s.X >= r.X + r.W - FEps) {
          next.push_back({r.X, r.Y + r.H, r.W});
          added = true;
        }
        next.push_back(s);
        continue;
      }
      // What a partly covered segment has left of the box keeps its old height; the part on the
      // right is added after the new segment.
      if (s.X < r.X - FEps) next.push_back({s.X, s.Top, r.X - s.X});
      if (!added) {
        next.push_back({r.X, r.Y + r.H, r.W});
        added = true;
      }
      if (s1 > r.X + r.W + FEps) next.push_back({r.X + r.W, s.Top, s1 - r.X - r.W});
    }
    if (!added) next.push_back({r.X, r.Y + r.H, r.W});
    FSegs.clear();
    for (const TSeg& s : next) {
      // Neighbours of equal height become one segment, so a wide item can start there. The width
      // is taken from the right end of the later segment, which also closes tiny rounding gaps. A
      // 40 x 20 box beside a 30 x 20 one gives a single segment of width 70.
      if (!FSegs.empty() && std::fabs(FSegs.back().Top - s.Top) <= FEps) {
        FSegs.back().W = s.X + s.W - FSegs.back().X;
      } else {
        FSegs.push_back(s);
      }
    }
  }

 private:
  struct TSeg {
    double X, Top, W;
  };
  double FW, FH, FEps;
  std::vector<TSeg> FSegs;
};

// Guillotine free rectangles (disjoint): best area fit, shorter leftover axis split.
class TGuillotine {
 public:
  TGuillotine(double W, double H, double minSide, double eps) : FMinSide(minSide), FEps(eps) {
    FFree.push_back({0.0, 0.0, W, H});
  }

  // Also returns the position of the chosen free rectangle. Place needs it and must follow before
  // any other Place, because each placement shifts the list.
  bool Choose(double w, double h, TBox& out, bool& rot, std::size_t& index) const {
    double best1 = INFINITY, best2 = INFINITY;
    bool found = false;
    for (std::size_t i = 0; i < FFree.size(); ++i)
      for (int turn = 0; turn < 2; ++turn) {
        const TBox& f = FFree[i];
        const double iw = turn ? h : w, ih = turn ? w : h;
        if (iw > f.W + FEps || ih > f.H + FEps) continue;
        const double s1 = f.W * f.H - iw * ih, s2 = std::min(f.W - iw, f.H - ih);
        if (s1 < best1 - FEps || (s1 <= best1 + FEps && s2 < best2 - FEps)) {
          best1 = s1;
          best2 = s2;
          out = {f.X, f.Y, iw, ih};
          rot = turn != 0;
          index = i;
          found = true;
        }
      }
    return found;
  }

  // The rectangle is copied before the erase, since a reference into the list would no longer
  // refer to it afterwards.
  void Place(const TBox& r, std::size_t index) {
    const TBox f = FFree[index];
    FFree.erase(FFree.begin() + static_cast<std::ptrdiff_t>(index));
    // The two pieces are disjoint, so no other free rectangle has to be touched. Example: a 40 x
    // 30 item in 100 x 60 leaves 60 across and 30 up, so the right piece gets the full height (60
    // x 60) and the top piece is 40 x 30.
    const double lw = f.W - r.W, lh = f.H - r.H;
    if (lw < lh) {  // cut across x: the top piece takes the whole width
      Push({f.X, f.Y + r.H, f.W, lh});
      Push({f.X + r.W, f.Y, lw, r.H});
    } else {
      Push({f.X + r.W, f.Y, lw, f.H});
      Push({f.X, f.Y + r.H, r.W, lh});
    }
  }

 private:
  void Push(const TBox& b) {
    if (b.W + FEps >= FMinSide && b.H + FEps >= FMinSide) FFree.push_back(b);
  }
  double FMinSide, FEps;
  std::vector<TBox> FFree;
};

// One search of the core on one plate.
class TCoreSearch {
 public:
  // Kinds and stop are held by reference and must outlive the search. Enlarging the plate by one
  // gap cancels the gap after the last copy: two copies of 50 with gap 5 need 55 + 55 = 110, which
  // is just what a plate of 105 offers. FEps grows with the plate so that rounding stays below it.
  TCoreSearch(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue, TCoreStop& stop,
              const TCoreGoal& goal)
      : FKinds(kinds), FGap(gap), FUseValue(useValue), FStop(stop), FGoal(goal) {
    FW = W + gap;
    FH = H + gap;
    FEps = 1e-9 * std::max({1.0, FW, FH});
  }

  bool Empty() const { return FSingles.empty(); }

  // Must run once and before MultiStart: it adds to FSingles and FTotalArea and sets the FMinSide
  // that the builders use to discard room. Without usable copies FSingles stays empty, which
  // CorePack checks before it searches.
  void BuildItems(bool withBlocks) {
    for (std::size_t k = 0; k < FKinds.size(); ++k)
      for (std::int32_t c = 0; c < Usable(k); ++c) FSingles.push_back(Block(k, 1, 1, false));
    FMinSide = INFINITY;
    for (const TItem& it : FSingles) {
      FMinSide = std::min({FMinSide, it.W, it.H});
      FTotalArea += it.Area;
    }
    if (!withBlocks) return;
    // Homogeneous blocks: columns filling the plate's height, and n x m grids with the rest as
    // columns, copies straight or turned.
    for (int turned = 0; turned < 2; ++turned)
      for (int grids = 0; grids < 2; ++grids) {
        std::vector<TItem> items;
        bool any = false;
        for (std::size_t k = 0; k < FKinds.size(); ++k) {
          // Copies of this kind not yet in an item. The steps below take them off in turn, so each
          // block set holds the same copies as FSingles.
          std::int32_t a = Usable(k);
          if (a <= 0) continue;
          const double cw = (turned ? FKinds[k].H : FKinds[k].W) + FGap;
          const double ch = (turned ? FKinds[k].W : FKinds[k].H) + FGap;
          const std::int32_t m = std::min<std::int32_t>(a, Fit(FH, ch));
          const std::int32_t across = Fit(FW, cw);
          // A kind that does not fit in this orientation goes in as single copies, which the
          // builders try both ways round.
          if (m <= 0 || across <= 0) {
            for (; a > 0; --a) items.push_back(Block(k, 1, 1, false));
            continue;
          }
          if (grids) {
            // Example: 17 copies, 5 fitting upwards and 3 across, give n = min(17 / 5, 3) = 3, one
            // 3 x 5 grid, and the 2 copies left become a column of 2.
            const std::int32_t n = std::min<std::int32_t>(a / m, across);
            if (n >= 2)
              for (; a >= n * m; a -= n * m) {
                items.push_back(Block(k, n, m, turned != 0));
                any = true;
              }
          }
          for (; a >= m; a -= m) {
            items.push_back(Block(k, 1, m, turned != 0));
            any = any || m >= 2;
          }
          if (a >= 2) {
            items.push_back(Block(k, 1, a, turned != 0));
            any = true;
          } else if (a == 1) {
            items.push_back(Block(k, 1, 1, false));
          }
        }
        // Blocks that hardly shorten the item list repeat the single-copy runs.
        if (any && items.size() * 5 < FSingles.size() * 4) FBlockSets.push_back(std::move(items));
      }
  }

  // Multi-start over item sets x orders x builders; true when it ran to its end.
  bool MultiStart() {
    // Makes one cheap run first, so that a result exists early; a probe ends with it.
    if (!Run(FSingles, OrderOf(FSingles, 0), EBuilder::SkylineBl, true)) return false;
    if (FGoal.Probe) return true;
    // Short runs (and many instances) take the area and long-side orders only.
    const bool few = FGoal.Quick || FSingles.size() > MaxRectsLimit;
    // The numbers are the keys of OrderOf: 0 area, 1 width plus height, 2 longer side, 3 width, 4
    // height, 5 value per area.
    std::vector<int> orders = few ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3, 4};
    if (FUseValue) orders.push_back(5);
    static constexpr EBuilder QuickBuilders[] = {EBuilder::Bssf, EBuilder::SkylineBl, EBuilder::Guillotine};
    const auto runAll = [&](const std::vector<TItem>& items) {
      for (int o : orders) {
        const auto order = OrderOf(items, o);
        if (FGoal.Quick) {
          for (EBuilder b : QuickBuilders)
            if (Allowed(b, items.size()) && !Run(items, order, b, true)) return false;
        } else {
          for (EBuilder b : AllBuilders)
            if (Allowed(b, items.size()) && !Run(items, order, b, true)) return false;
        }
      }
      return true;
    };
    if (!runAll(FSingles)) return false;
    for (const auto& items : FBlockSets)
      if (!runAll(items)) return false;
    return true;
  }

  // Late acceptance on two neighbourhoods in turn until the stop (budget or flag) or the step
  // count: order perturbation of the best builder run (swap two items or move one), and ruin and
  // recreate of the best layout (empty a random window, refill the room by maximal rectangles).
  void Improve(std::uint64_t seed, std::int64_t iterations) {
    // iterations of zero or less sets no step limit, so then only FStop ends the loop. FBest
    // changes only for the better, while the current order and the current ruined layout may get
    // worse for a time.
    std::mt19937_64 random(seed);
    const bool orders = FBestItems != nullptr && FBestOrder.size() >= 2;
    // The search continues from the order, items and builder of the best run. With fewer than two
    // items there is nothing to reorder, and the ruin step gets both turns.
    const std::vector<TItem> items = orders ? *FBestItems : std::vector<TItem>();
    std::vector<std::size_t> current = FBestOrder;
    const EBuilder builder = FBestBuilder;
    double orderScore = Score(FRunBest);
    // A candidate is accepted when it is no worse than the current score or than the score noted
    // in its slot 32 steps of the same neighbourhood ago. This lets the search leave a local
    // optimum without a temperature to tune.
    std::vector<double> orderHistory(HistoryLength, orderScore);
    TCoreLayout ruined = FBest;
    double ruinScore = Score(ruined);
    std::vector<double> ruinHistory(HistoryLength, ruinScore);
    bool kindsDiffer = false;
    for (std::size_t i = 1; i < items.size() && !kindsDiffer; ++i) kindsDiffer = items[i].Kind != items[0].Kind;
    for (std::int64_t done = 0; (iterations <= 0 || done < iterations) && !FStop.Stopped(); ++done) {
      // The neighbourhoods alternate, so done / 2 counts the steps of each: steps 0 and 1 use slot
      // 0, and steps 64 and 65 come back to it.
      const std::size_t slot = static_cast<std::size_t>(done / 2) % HistoryLength;
      if (orders && done % 2 == 0) {
        std::vector<std::size_t> next = current;
        const std::size_t n = next.size();
        std::uniform_int_distribution<std::size_t> pick(0, n - 1);
        std::size_t i = pick(random), j = pick(random);
        if (random() % 2 == 0) {
          // Swapping two items of one kind often changes nothing, so another partner is drawn. The
          // limit of 8 tries keeps this short when one kind dominates.
          for (int tries = 0; tries < 8 && kindsDiffer && items[next[i]].Kind == items[next[j]].Kind; ++tries)
            j = pick(random);
          std::swap(next[i], next[j]);
        } else {  // move one item to another place
          const std::size_t v = next[i];
          next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
          next.insert(next.begin() + static_cast<std::ptrdiff_t>(std::min(j, n - 1)), v);
        }
        // The random move may have put another kind in front, so the goal's first kind is brought
        // back.
        Lead(items, next);
        TCoreLayout layout;
        if (!Build(items, next, builder, true, layout)) break;
        const double s = Score(layout);
        if (s >= orderHistory[slot] || s >= orderScore) {
          current = std::move(next);
          orderScore = s;
          if (CoreBetter(layout, FBest, FUseValue)) FBest = std::move(layout);
        }
        orderHistory[slot] = orderScore;
      } else if (FGoal.First < 0) {
        // Ruin and recreate does not keep a leading kind, so it is left out when the goal names
        // one.
        TCoreLayout layout = RuinRecreate(ruined, random);
        const double s = Score(layout);
        if (s >= ruinHistory[slot] || s >= ruinScore) {
          ruinScore = s;
          // Copied here, because the layout itself is moved into ruined on the next line.
          if (CoreBetter(layout, FBest, FUseValue)) FBest = layout;
          ruined = std::move(layout);
        }
        ruinHistory[slot] = ruinScore;
      } else if (!orders) {
        // Neither neighbourhood applies, so going on would only spin until the stop.
        break;
      }
    }
  }

  // The layout without the copies touching a random window, refilled from the copies left.
  TCoreLayout RuinRecreate(const TCoreLayout& from, std::mt19937_64& random) const {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The window takes 10 to 35 percent of each plate side, e.g. 100 to 350 of 1000. Its centre
    // lies anywhere on the plate, so it may stick out over the edge and clear less.
    const double ww = FW * (0.1 + 0.25 * unit(random)), wh = FH * (0.1 + 0.25 * unit(random));
    const TBox window{unit(random) * FW - ww / 2, unit(random) * FH - wh / 2, ww, wh};
    TMaxRects room(FW, FH, FMinSide, FEps);
    TCoreLayout layout;
    std::vector<std::int32_t> left(FKinds.size());
    for (std::size_t k = 0; k < FKinds.size(); ++k) left[k] = Usable(k);
    for (const TCorePlacement& p : from.Items) {
      const TBox box = Footprint(p.Kind, p.X, p.Y, p.Rot);
      if (Overlap(box, window, FEps)) continue;
      room.Place(box);
      layout.Items.push_back(p);
      // Kept copies are taken off the amounts, so the refill cannot place a kind more often than
      // wanted.
      --left[static_cast<std::size_t>(p.Kind)];
    }
    // The copies left, by area with noise (value per area first in value mode).
    std::vector<std::pair<double, std::int32_t>> refill;
    for (std::size_t k = 0; k < FKinds.size(); ++k) {
      // The tiny addend keeps kinds without value in the list, sorted by area behind those with a
      // real weight. The noise factor of 0.7 to 1.3 below varies the order from call to call.
      const double key = FKinds[k].W * FKinds[k].H * (FUseValue ? std::max(FKinds[k].Weight, 0.0) + 1e-12 : 1.0);
      for (std::int32_t c = 0; c < left[k]; ++c)
        refill.emplace_back(key * (0.7 + 0.6 * unit(random)), static_cast<std::int32_t>(k));
    }
    std::sort(refill.begin(), refill.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    static constexpr EBuilder Rules[] = {EBuilder::Bssf, EBuilder::Baf, EBuilder::BottomLeft};
    const EBuilder rule = Rules[random() % 3];
    for (const auto& [key, kind] : refill) {
      const TCoreKind& c = FKinds[static_cast<std::size_t>(kind)];
      TBox box{};
      bool rot = false;
      if (!room.Choose(c.W + FGap, c.H + FGap, rule, box, rot)) continue;
      room.Place(box);
      layout.Items.push_back({kind, box.X, box.Y, rot});
    }
    CoreMeasure(layout, FKinds);
    return layout;
  }

  TBox Footprint(std::int32_t kind, double x, double y, bool rot) const {
    const TCoreKind& c = FKinds[static_cast<std::size_t>(kind)];
    return {x, y, (rot ? c.H : c.W) + FGap, (rot ? c.W : c.H) + FGap};
  }

  // Offers a layout made elsewhere. It can become the best result but leaves the best builder run
  // alone, as it has no item order that Improve could change.
  void Seed(TCoreLayout layout) {
    if (CoreBetter(layout, FBest, FUseValue)) FBest = std::move(layout);
  }

  TCoreLayout& Best() { return FBest; }

 private:
  std::int32_t Usable(std::size_t k) const {
    const TCoreKind& c = FKinds[k];
    if (c.Amount <= 0 || !(c.W > 0.0) || !(c.H > 0.0)) return 0;
    return c.Amount;
  }

  std::int32_t Fit(double room, double size) const { return CoreFit(room, size, FEps); }

  // W and H contain a gap per copy, while Area and Value are net, so scores do not reward gaps.
  TItem Block(std::size_t k, std::int32_t nx, std::int32_t ny, bool baseRot) const {
    const TCoreKind& c = FKinds[k];
    TItem it;
    it.Kind = static_cast<std::int32_t>(k);
    it.Nx = nx;
    it.Ny = ny;
    it.BaseRot = baseRot;
    it.W = nx * ((baseRot ? c.H : c.W) + FGap);
    it.H = ny * ((baseRot ? c.W : c.H) + FGap);
    it.Area = nx * ny * c.W * c.H;
    it.Value = it.Area * c.Weight;
    return it;
  }

  // The count is of items, not copies: 1000 copies in blocks of 5 make 200 items, which the
  // maximal-rectangles rules may still handle but the contact rule may not.
  static bool Allowed(EBuilder b, std::size_t count) {
    if (b == EBuilder::Contact) return count <= ContactLimit;
    if (b == EBuilder::Bssf || b == EBuilder::Blsf || b == EBuilder::Baf || b == EBuilder::BottomLeft)
      return count <= MaxRectsLimit;
    return true;
  }

  std::vector<std::size_t> OrderOf(const std::vector<TItem>& items, int key) const {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto measure = [key](const TItem& it) {
      switch (key) {
        case 0: return it.W * it.H;
        case 1: return it.W + it.H;
        case 2: return std::max(it.W, it.H);
        case 3: return it.W;
        case 4: return it.H;
        default: return it.Area > 0.0 ? it.Value / it.Area : 0.0;
      }
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const double ma = measure(items[a]), mb = measure(items[b]);
      // Compared exactly on purpose: a tolerance would not give a consistent order, which the sort
      // requires. Full ties keep the list order, so the result is repeatable.
      if (ma != mb) return ma > mb;
      return items[a].W * items[a].H > items[b].W * items[b].H;
    });
    Lead(items, order);
    return order;
  }

  // The copies of the goal's first kind to the front.
  void Lead(const std::vector<TItem>& items, std::vector<std::size_t>& order) const {
    // The partition is stable, so both groups keep the order they had. A negative First means no
    // kind is preferred.
    if (FGoal.First >= 0)
      std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return items[i].Kind == FGoal.First; });
  }

  double Score(const TCoreLayout& l) const { return FUseValue ? l.Value : l.Area; }

  // False tells the multi-start to end: the build was stopped, the wanted area is reached or
  // enough runs have placed everything. CorePack then skips the improvement as well.
  bool Run(const std::vector<TItem>& items, const std::vector<std::size_t>& order, EBuilder builder, bool poll) {
    TCoreLayout layout;
    if (!Build(items, order, builder, poll, layout)) return false;
    // The best builder run is where the improvement starts, even when a seed is better.
    if (FBestItems == nullptr || CoreBetter(layout, FRunBest, FUseValue)) {
      FRunBest = layout;
      FBestItems = &items;
      FBestOrder = order;
      FBestBuilder = builder;
    }
    if (CoreBetter(layout, FBest, FUseValue)) FBest = std::move(layout);
    // Once every copy is placed only compactness is left to gain: a few more starts for it.
    const bool allPlaced = FBest.Area >= FTotalArea * (1.0 - 1e-12);
    // The counter lets eight runs with everything placed go on; the ninth ends the multi-start.
    return FBest.Area < FGoal.StopAtArea && !(allPlaced && ++FRunsAllPlaced > AllPlacedRuns);
  }

  // One builder run; false when a poll found the stop (the run is then dropped).
  bool Build(const std::vector<TItem>& items, const std::vector<std::size_t>& order, EBuilder builder, bool poll,
             TCoreLayout& layout) {
    // Each run starts from an empty plate. An item that finds no place is skipped, and smaller
    // ones after it may still fit.
    std::vector<TPlaced> placed;
    placed.reserve(order.size());
    TMaxRects maxRects(FW, FH, FMinSide, FEps);
    TSkyline skyline(FW, FH, FEps);
    TGuillotine guillotine(FW, FH, FMinSide, FEps);
    std::size_t count = 0;
    for (std::size_t idx : order) {
      if (poll && ++count % PollEvery == 0 && FStop.Stopped()) return false;
      const TItem& it = items[idx];
      TBox box{};
      bool rot = false;
      switch (builder) {
        case EBuilder::SkylineBl:
        case EBuilder::SkylineWaste:
          // This continue belongs to the loop over the items, so an unplaced item does not reach
          // the push_back below the switch.
          if (!skyline.Choose(it.W, it.H, builder == EBuilder::SkylineWaste, box, rot)) continue;
          skyline.Place(box);
          break;
        case EBuilder::Guillotine: {
          std::size_t at = 0;
          if (!guillotine.Choose(it.W, it.H, box, rot, at)) continue;
          guillotine.Place(box, at);
          break;
        }
        default:
          if (!maxRects.Choose(it.W, it.H, builder, box, rot)) continue;
          maxRects.Place(box);
          break;
      }
      placed.push_back({idx, box.X, box.Y, rot});
    }
    Expand(items, placed, layout);
    return true;
  }

  // Splits placed items into single copies. Turning a block swaps its counts, so a 2 x 3 block
  // lies 3 across and 2 up, and a copy already turned inside a turned block ends up unturned. The
  // step from copy to copy includes the gap.
  void Expand(const std::vector<TItem>& items, const std::vector<TPlaced>& placed, TCoreLayout& layout) const {
    layout.Items.clear();
    for (const TPlaced& p : placed) {
      const TItem& it = items[p.Item];
      const TCoreKind& c = FKinds[static_cast<std::size_t>(it.Kind)];
      const bool rot = it.BaseRot != p.Rot;
      const std::int32_t across = p.Rot ? it.Ny : it.Nx, up = p.Rot ? it.Nx : it.Ny;
      const double cw = (rot ? c.H : c.W) + FGap, ch = (rot ? c.W : c.H) + FGap;
      for (std::int32_t i = 0; i < across; ++i)
        for (std::int32_t j = 0; j < up; ++j) layout.Items.push_back({it.Kind, p.X + i * cw, p.Y + j * ch, rot});
    }
    CoreMeasure(layout, FKinds);
  }

  const std::vector<TCoreKind>& FKinds;
  double FGap;
  bool FUseValue;
  TCoreStop& FStop;
  TCoreGoal FGoal;
  double FW = 0.0, FH = 0.0, FEps = 0.0, FMinSide = 0.0;
  double FTotalArea = 0.0;  // net area of every usable copy
  std::int32_t FRunsAllPlaced = 0;
  std::vector<TItem> FSingles;
  std::vector<std::vector<TItem>> FBlockSets;
  TCoreLayout FBest;
  TCoreLayout FRunBest;
  // Points to FSingles or to an entry of FBlockSets, so neither may change once runs have started.
  const std::vector<TItem>* FBestItems = nullptr;
  std::vector<std::size_t> FBestOrder;
  EBuilder FBestBuilder = EBuilder::SkylineBl;
};

}  // namespace

// Places one rectangle per entry in the given order and ignores Amount. Sizes are used as given,
// so a caller who wants a gap must include it. Entries that find no room are missing from the
// result; Kind tells which entry a placement belongs to.
std::vector<TCorePlacement> CoreGuillotinePlace(double W, double H, const std::vector<TCoreKind>& footprints,
                                                double minSide) {
  const double eps = 1e-9 * std::max({1.0, W, H});
  TGuillotine guillotine(W, H, minSide, eps);
  std::vector<TCorePlacement> placed;
  for (std::size_t k = 0; k < footprints.size(); ++k) {
    TBox box{};
    bool rot = false;
    std::size_t at = 0;
    if (!guillotine.Choose(footprints[k].W, footprints[k].H, box, rot, at)) continue;
    guillotine.Place(box, at);
    placed.push_back({static_cast<std::int32_t>(k), box.X, box.Y, rot});
  }
  return placed;
}

TCoreStop::TCoreStop(double seconds, const std::atomic<bool>* extra)
    : FExtra(extra), FStartMs(Clock().NowMs()), FBudgetMs(0) {
  // Rounded up to at least 1 ms, since a budget of 0 means no time limit; 0.0004 s becomes 1 ms.
  // The cap keeps the conversion to an integer in range.
  if (seconds > 0.0) FBudgetMs = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(std::min(seconds, 1e9) * 1000.0)));
}

// Looks at the flags only, so a caller can tell an outside stop from a budget that ran out.
bool TCoreStop::Flagged() const {
  return RectNestStopped() ||
         (FExtra != nullptr && FExtra->load(std::memory_order_relaxed));
}

bool TCoreStop::Stopped() {
  // The answer sticks: after the first true neither a cleared flag nor the clock can turn it back,
  // so all stages sharing the stop agree.
  if (FStopped) return true;
  if (Flagged() || (FBudgetMs > 0 && Clock().NowMs() - FStartMs >= FBudgetMs)) FStopped = true;
  return FStopped;
}

// Strict comparison: value first in value mode, then area, then the smaller bounding box.
// Differences within a relative 1e-9 count as ties; at areas near 1000 that is 1e-6, so rounding
// noise does not hide a more compact layout.
bool CoreBetter(const TCoreLayout& a, const TCoreLayout& b, bool useValue) {
  const auto more = [](double x, double y) { return x > y + 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)}); };
  if (useValue) {
    if (more(a.Value, b.Value)) return true;
    if (more(b.Value, a.Value)) return false;
  }
  if (more(a.Area, b.Area)) return true;
  if (more(b.Area, a.Area)) return false;
  return a.BoxArea < b.BoxArea * (1.0 - 1e-12) && !a.Items.empty();
}

// Must run after Items has changed, because CoreBetter reads only the figures stored here. Area
// and box use net sizes, though positions come from the enlarged footprints. An empty layout gets
// box area 0 instead of an infinite result.
void CoreMeasure(TCoreLayout& layout, const std::vector<TCoreKind>& kinds) {
  layout.Area = layout.Value = 0.0;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const TCorePlacement& p : layout.Items) {
    const TCoreKind& c = kinds[static_cast<std::size_t>(p.Kind)];
    const double a = c.W * c.H;
    layout.Area += a;
    layout.Value += a * c.Weight;
    x0 = std::min(x0, p.X);
    y0 = std::min(y0, p.Y);
    x1 = std::max(x1, p.X + (p.Rot ? c.H : c.W));
    y1 = std::max(y1, p.Y + (p.Rot ? c.W : c.H));
  }
  layout.BoxArea = layout.Items.empty() ? 0.0 : (x1 - x0) * (y1 - y0);
}

TCoreLayout CoreShelfPack(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                          std::int32_t first) {
  const double PW = W + gap, PH = H + gap, eps = 1e-9 * std::max({1.0, PW, PH});
  struct TCopy {
    std::int32_t Kind;
    double W, H;
    bool Rot;
  };
  std::vector<TCopy> copies;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const TCoreKind& c = kinds[k];
    if (c.Amount <= 0 || !(c.W > 0.0) || !(c.H > 0.0)) continue;
    // Lying flat (the long side along x) when that fits, else standing.
    bool rot = c.H > c.W;
    double w = (rot ? c.H : c.W) + gap, h = (rot ? c.W : c.H) + gap;
    // Example: on a plate 50 wide an 80 x 30 copy is too wide lying flat, so it stands, 30 wide
    // and 80 high. If that is too wide as well, the loop below skips it.
    if (w > PW + eps) {
      rot = !rot;
      std::swap(w, h);
    }
    for (std::int32_t i = 0; i < c.Amount; ++i) copies.push_back({static_cast<std::int32_t>(k), w, h, rot});
  }
  std::stable_sort(copies.begin(), copies.end(), [&](const TCopy& a, const TCopy& b) {
    // The preferred kind comes first; a negative first matches no kind. Within equal weights the
    // tallest go first, because the copy that opens a shelf fixes its height.
    if ((a.Kind == first) != (b.Kind == first)) return a.Kind == first;
    if (useValue) {
      const double va = kinds[static_cast<std::size_t>(a.Kind)].Weight, vb = kinds[static_cast<std::size_t>(b.Kind)].Weight;
      if (va != vb) return va > vb;
    }
    return a.H > b.H || (a.H == b.H && a.W > b.W);
  });
  struct TShelf {
    double Y, H, Used;
  };
  std::vector<TShelf> shelves;
  double top = 0.0;
  TCoreLayout layout;
  for (const TCopy& c : copies) {
    if (c.W > PW + eps) continue;
    TShelf* at = nullptr;
    for (TShelf& s : shelves)
      if (c.H <= s.H + eps && s.Used + c.W <= PW + eps) {
        at = &s;
        break;
      }
    if (at == nullptr) {
      // Goes on instead of ending, as a lower copy later in the list may still open a shelf or fit
      // on one.
      if (top + c.H > PH + eps) continue;
      shelves.push_back({top, c.H, 0.0});
      top += c.H;
      at = &shelves.back();
    }
    layout.Items.push_back({c.Kind, at->Used, at->Y, c.Rot});
    at->Used += c.W;
  }
  CoreMeasure(layout, kinds);
  return layout;
}

TCoreLayout CorePack(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                     double seconds, std::uint64_t seed, TCoreStop& stop) {
  return CorePack(W, H, kinds, gap, useValue, seconds, seed, stop, TCoreGoal());
}

TCoreLayout CorePack(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                     double seconds, std::uint64_t seed, TCoreStop& stop, const TCoreGoal& goal) {
  TCoreSearch search(W, H, kinds, gap, useValue, stop, goal);
  // This seed does not look at the stop, so even a search that is stopped at once can return a
  // layout.
  search.Seed(CoreShelfPack(W, H, kinds, gap, useValue, goal.First));
  // The strip search is not told about a leading kind, and probes and quick goals are meant to
  // stay cheap, so it runs only for a full search.
  if (!goal.Probe && !goal.Quick && goal.First < 0 && !stop.Stopped())
    search.Seed(StripLayout(StripSearch(W, H, kinds, gap, false, stop, 2), kinds, gap));
  search.BuildItems(!goal.Probe);
  if (search.Empty() || stop.Stopped() || search.Best().Area >= goal.StopAtArea) return std::move(search.Best());
  const bool improve = (seconds > 0.0 && stop.HasBudget()) || goal.Iterations > 0;
  // MultiStart has to stand on the left of the &&, since it must run even when no improvement is
  // wanted. With a time limit the step count is set to 0 and the clock decides.
  if (search.MultiStart() && improve) search.Improve(seed, seconds > 0.0 ? 0 : goal.Iterations);
  return std::move(search.Best());
}

// Rebuilds the free room around the layout and asks whether one more copy of a kind with some left
// would fit, either way round. The gap must be the one the layout was packed with. Kinds beyond
// the end of left count as used up.
bool CoreAnyFits(double W, double H, const std::vector<TCoreKind>& kinds, const std::vector<std::int32_t>& left,
                 double gap, const TCoreLayout& layout) {
  const double PW = W + gap, PH = H + gap, eps = 1e-9 * std::max({1.0, PW, PH});
  double minSide = INFINITY;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    if (k < left.size() && left[k] > 0 && kinds[k].W > 0.0 && kinds[k].H > 0.0)
      minSide = std::min({minSide, kinds[k].W + gap, kinds[k].H + gap});
  if (!std::isfinite(minSide)) return false;
  TMaxRects room(PW, PH, minSide, eps);
  for (const TCorePlacement& p : layout.Items) {
    const TCoreKind& c = kinds[static_cast<std::size_t>(p.Kind)];
    room.Place({p.X, p.Y, (p.Rot ? c.H : c.W) + gap, (p.Rot ? c.W : c.H) + gap});
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k >= left.size() || left[k] <= 0 || !(kinds[k].W > 0.0) || !(kinds[k].H > 0.0)) continue;
    TBox box{};
    bool rot = false;
    // Only whether a place exists matters here, so the choice of rule has no influence on the
    // answer.
    if (room.Choose(kinds[k].W + gap, kinds[k].H + gap, EBuilder::Bssf, box, rot)) return true;
  }
  return false;
}

std::int32_t CoreFit(double room, double size, double eps) {
  if (!(size > 0.0)) return 0;
  // The eps saves copies that fit exactly: 0.3 / 0.1 comes out just below 3 in floating point and
  // would be rounded down to 2. Huge results are capped so that they fit the integer type.
  const double q = std::floor((room + eps) / size);
  return q <= 0.0 ? 0 : (q > 1e9 ? 1000000000 : static_cast<std::int32_t>(q));
}

// Kinds without copies stay in the list, so positions match the caller's list and CoreAppend can
// look kinds up by them. Without useValue the weight is 1, which makes value equal to area.
std::vector<TCoreKind> CoreKinds(const TNestRectList& kinds, bool useValue) {
  std::vector<TCoreKind> out;
  out.reserve(kinds.size());
  for (const TNestRect& k : kinds) out.push_back({k.Width(), k.Height(), k.Amount, useValue ? k.Value : 1.0});
  return out;
}

// Example: a 40 x 20 copy turned at (10, 5) covers [10, 30] x [5, 45], so its origin is put at x =
// 10 + 20 = 30. dx and dy shift the whole layout.
void CoreAppend(const TCoreLayout& layout, const TNestRectList& kinds, double dx, double dy, TNestedRects& packing) {
  for (const TCorePlacement& p : layout.Items) {
    TNestRect source = kinds[static_cast<std::size_t>(p.Kind)];
    source.Id = p.Kind;
    // A turned copy's origin is its footprint's lower-right corner.
    const double x = p.X + dx + (p.Rot ? source.Height() : 0.0);
    packing.Add(TNestedRect(source, TPoint2D(x, p.Y + dy), p.Rot));
  }
}

TRectCoreResult RectCorePack(const TRect2D& plate, const TNestRectList& kinds, double gap,
                             const TRectCoreOptions& options, TNestedRects& packing) {
  // The checks come before any work, so an ENestError raised here leaves packing as it was.
  if (!plate.IsFinite() || !plate.IsValid()) throw ENestError("RectCorePack: invalid plate rectangle");
  for (const TNestRect& k : kinds)
    if (!k.Rect.IsFinite() || !k.Rect.IsValid() || !std::isfinite(k.Value))
      throw ENestError("RectCorePack: invalid rectangle");
  if (!std::isfinite(gap) || gap < 0.0) throw ENestError("RectCorePack: invalid gap");
  // NaN has to be caught here, because TCoreStop would take it for no time limit.
  if (std::isnan(options.Seconds)) throw ENestError("RectCorePack: invalid time limit");
  TCoreStop stop(options.Seconds, options.ExtraStop);
  const std::vector<TCoreKind> core = CoreKinds(kinds, options.UseValue);
  const TCoreLayout layout =
      CorePack(plate.Width(), plate.Height(), core, gap, options.UseValue, options.Seconds, options.Seed, stop);
  CoreAppend(layout, kinds, 0.0, 0.0, packing);
  TRectCoreResult result;
  const double area = plate.Width() * plate.Height();
  result.Usage = area > 0.0 ? layout.Area / area : 0.0;
  result.Value = 0.0;
  // Summed from the caller's own values, because layout.Value holds plain area when UseValue is
  // off.
  for (const TCorePlacement& p : layout.Items) result.Value += kinds[static_cast<std::size_t>(p.Kind)].Value *
                                                                 kinds[static_cast<std::size_t>(p.Kind)].Area();
  result.Placed = static_cast<std::int32_t>(layout.Items.size());
  // Reports an outside stop only; it stays false when just the time budget ran out.
  result.Stopped = stop.Flagged();
  return result;
}

}  // namespace quorvan
