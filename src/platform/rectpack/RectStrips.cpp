/*
 * Packs rectangles of several kinds on a plate as strips, each a row or column of equal copies.
 * The shelf layout is the baseline, and a depth-first search replaces it when it places more net
 * area. Each search step cuts a slab off the free rectangle, either a row across its width or a
 * column up its height, fills the rest of that slab greedily and goes on with what remains. The
 * resulting plan holds only strips; StripLayout expands it into single placements.
 */
#include "platform/rectpack/RectStrips.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvan {

namespace {

// Starting-strip candidates whose shadow is filled and compared at each step of the search.
constexpr std::size_t FilledCandidates = 8;
// Steps of the whole search after which every branch is completed greedily.
constexpr std::int32_t StripSteps = 160;

// One slab: the starting strip first, then the strips attached in its shadow. NextX and NextY are
// the lower left corner of the rectangle still free, which reaches to the plate's upper right
// corner. Area is net, while Score may carry the bonus from Key and serves for ranking only.
struct TGroup {
  std::vector<TStrip> Strips;
  std::vector<std::int32_t> Left;  // amounts after the group
  double Area = 0.0;
  double Score = 0.0;
  double NextX = 0.0, NextY = 0.0;
};

// Keeps references to the kinds and the stop object, so both must outlive it. FSteps and FBest are
// not reset, so an object serves one Run.
class TStripSearch {
 public:
  // Plate and copies both grow by one gap, so the last copy needs none beyond it: plate 100, gap
  // 10 and copies of 45 give 110 / 55 = 2.
  TStripSearch(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool largeFirst, TCoreStop& stop)
      : FKinds(kinds), FGap(gap), FLargeFirst(largeFirst), FStop(stop), FW(W + gap), FH(H + gap),
        FEps(1e-9 * std::max({1.0, W + gap, H + gap})) {
    for (const TCoreKind& k : kinds) FMaxNet = std::max(FMaxNet, k.W * k.H);
  }

  TStripPlan Run(std::int32_t breadth) {
    std::vector<std::int32_t> left;
    // Unusable kinds get amount 0 instead of being dropped, so that indices still match FKinds.
    for (const TCoreKind& k : FKinds) left.push_back(k.Amount > 0 && k.W > 0.0 && k.H > 0.0 ? k.Amount : 0);
    FBreadth = std::max<std::int32_t>(1, breadth);
    std::vector<TStrip> strips;
    Search(0.0, 0.0, left, strips, 0.0, 0);
    return FBest;
  }

 private:
  double CopyW(std::size_t k, bool rot) const { return (rot ? FKinds[k].H : FKinds[k].W) + FGap; }
  double CopyH(std::size_t k, bool rot) const { return (rot ? FKinds[k].W : FKinds[k].H) + FGap; }
  double Net(std::size_t k) const { return FKinds[k].W * FKinds[k].H; }
  std::int32_t Fit(double room, double size) const { return CoreFit(room, size, FEps); }

  // Attached strips in the shadow (x, y, sw, sh) of a starting strip: stacked upward (above a
  // column) or side by side (right of a row).
  void FillShadow(double x, double y, double sw, double sh, bool upward, bool prevIsRow,
                  std::vector<std::int32_t>& left, TGroup& group) const {
    // Each round places at least one copy or returns, so the loop ends.
    for (;;) {
      double bestEff = 0.0, bestNet = 0.0;
      TStrip best;
      double used = 0.0;
      for (std::size_t k = 0; k < FKinds.size(); ++k) {
        if (left[k] <= 0) continue;
        for (int r = 0; r < 2; ++r)
          for (int row = 0; row < 2; ++row) {
            const double cw = CopyW(k, r != 0), ch = CopyH(k, r != 0);
            if (cw > sw + FEps || ch > sh + FEps) continue;
            std::int32_t n = 0;
            double take = 0.0, room = 0.0;
            if (upward) {
              n = std::min(left[k], row ? Fit(sw, cw) : Fit(sh, ch));
              take = row ? ch : n * ch;
              // Charges the full shadow width, so space left beside the strip counts as loss.
              // Without a gap, 4 x 3 copies in a shadow 10 wide and 9 high give a row 24 / 30 =
              // 0.8 and a column 36 / 90 = 0.4.
              room = sw * take;
            } else {
              n = std::min(left[k], row ? Fit(sw, cw) : Fit(sh, ch));
              take = row ? n * cw : cw;
              room = sh * take;
            }
            if (n <= 0) continue;
            const double net = n * Net(k), eff = net / room;
            // Near-equal efficiencies go to the larger net area; on a full tie the first one met
            // stays.
            if (eff > bestEff + 1e-12 || (eff >= bestEff - 1e-12 && net > bestNet)) {
              bestEff = eff;
              bestNet = net;
              best = {static_cast<std::int32_t>(k), r != 0, row != 0, n, x, y, 0};
              used = take;
            }
          }
      }
      if (bestNet <= 0.0) return;
      // Link is 1 when the strip continues the previous one along its run (above a column, right
      // of a row) and 2 when it sits across it; starting strips carry 0.
      best.Link = upward ? (prevIsRow ? 2 : 1) : (prevIsRow ? 1 : 2);
      prevIsRow = best.IsRow;
      left[static_cast<std::size_t>(best.Kind)] -= best.Count;
      group.Strips.push_back(best);
      group.Area += bestNet;
      if (upward) {
        y += used;
        sh -= used;
      } else {
        x += used;
        sw -= used;
      }
    }
  }

  std::vector<TGroup> Candidates(double ax, double ay, const std::vector<std::int32_t>& left) const {
    struct TPre {
      std::size_t Kind;
      bool Rot, IsRow;
      std::int32_t Count;
      double Eff;
    };
    std::vector<TPre> pre;
    const double rw = FW - ax, rh = FH - ay;
    for (std::size_t k = 0; k < FKinds.size(); ++k) {
      if (left[k] <= 0) continue;
      for (int r = 0; r < 2; ++r) {
        const double cw = CopyW(k, r != 0), ch = CopyH(k, r != 0);
        if (cw > rw + FEps || ch > rh + FEps) continue;
        const std::int32_t nc = std::min(left[k], Fit(rh, ch)), nr = std::min(left[k], Fit(rw, cw));
        // A cheap estimate that counts the unfilled shadow as waste. With 100 x 50 free and three
        // 20 x 20 copies without gap, the column scores 800 / 1000 = 0.8 and the row 1200 / 2000 =
        // 0.6.
        pre.push_back({k, r != 0, false, nc, nc * Net(k) / (cw * rh)});
        pre.push_back({k, r != 0, true, nr, nr * Net(k) / (rw * ch)});
      }
    }
    std::stable_sort(pre.begin(), pre.end(), [&](const TPre& a, const TPre& b) { return Key(a.Eff, a.Kind) > Key(b.Eff, b.Kind); });
    if (pre.size() > FilledCandidates) pre.resize(FilledCandidates);
    std::vector<TGroup> groups;
    for (const TPre& p : pre) {
      TGroup g;
      g.Left = left;
      // Must precede FillShadow, which draws on the same amounts.
      g.Left[p.Kind] -= p.Count;
      const double cw = CopyW(p.Kind, p.Rot), ch = CopyH(p.Kind, p.Rot);
      g.Strips.push_back({static_cast<std::int32_t>(p.Kind), p.Rot, p.IsRow, p.Count, ax, ay, 0});
      g.Area = p.Count * Net(p.Kind);
      double slab = 0.0;
      if (p.IsRow) {
        FillShadow(ax + p.Count * cw, ay, rw - p.Count * cw, ch, false, true, g.Left, g);
        slab = rw * ch;
        g.NextX = ax;
        g.NextY = ay + ch;
      } else {
        FillShadow(ax, ay + p.Count * ch, cw, rh - p.Count * ch, true, false, g.Left, g);
        slab = cw * rh;
        g.NextX = ax + cw;
        g.NextY = ay;
      }
      g.Score = Key(g.Area / slab, p.Kind);
      groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const TGroup& a, const TGroup& b) { return a.Score > b.Score; });
    return groups;
  }

  // Ranking value: with FLargeFirst the largest kind gains 0.02 and smaller ones a share by area,
  // so 0.795 for the largest beats 0.80 for one half its size (0.815 against 0.81).
  double Key(double eff, std::size_t kind) const {
    return FLargeFirst && FMaxNet > 0.0 ? eff + 0.02 * Net(kind) / FMaxNet : eff;
  }

  void Search(double ax, double ay, const std::vector<std::int32_t>& left, std::vector<TStrip>& strips, double area,
              std::int32_t depth) {
    std::vector<TGroup> groups;
    if (!FStop.Stopped()) {
      groups = Candidates(ax, ay, left);
      ++FSteps;
    }
    // Reached when nothing more fits or the stop is set, so a stopped search still records the
    // strips placed so far.
    if (groups.empty()) {
      if (area > FBest.Area) {
        FBest.Strips = strips;
        FBest.Area = area;
      }
      return;
    }
    // Branching narrows by one per level: breadth 3 tries 3, 2, then 1 group, at most 6 full
    // plans.
    const std::size_t breadth = static_cast<std::size_t>(std::max(1, FBreadth - depth));
    for (std::size_t i = 0; i < groups.size() && i < breadth; ++i) {
      // The best group is exempt, so every branch entered still runs on to a recorded plan.
      if (i > 0 && (FSteps > StripSteps || FStop.Stopped())) break;
      const std::size_t mark = strips.size();
      strips.insert(strips.end(), groups[i].Strips.begin(), groups[i].Strips.end());
      Search(groups[i].NextX, groups[i].NextY, groups[i].Left, strips, area + groups[i].Area, depth + 1);
      // The strips vector is shared by the whole recursion and must be cut back before the next
      // sibling.
      strips.resize(mark);
    }
  }

  const std::vector<TCoreKind>& FKinds;
  double FGap;
  bool FLargeFirst;
  TCoreStop& FStop;
  double FW, FH, FEps;
  double FMaxNet = 0.0;
  std::int32_t FBreadth = 1;
  std::int32_t FSteps = 0;
  TStripPlan FBest;
};

// The shelf layout as strips: per shelf a starting row and the rows right of it.
TStripPlan ShelfStrips(double W, double H, const std::vector<TCoreKind>& kinds, double gap) {
  const TCoreLayout shelf = CoreShelfPack(W, H, kinds, gap, false);
  std::map<double, std::vector<TCorePlacement>> shelves;
  // Copies share a shelf only if their Y values are exactly equal.
  for (const TCorePlacement& p : shelf.Items) shelves[p.Y].push_back(p);
  TStripPlan plan;
  plan.Area = shelf.Area;
  for (auto& [y, items] : shelves) {
    std::stable_sort(items.begin(), items.end(), [](const TCorePlacement& a, const TCorePlacement& b) { return a.X < b.X; });
    for (const TCorePlacement& p : items) {
      TStrip* last = plan.Strips.empty() ? nullptr : &plan.Strips.back();
      // The address test finds the shelf's first copy and keeps it from merging into the shelf
      // before; it needs the loop to iterate by reference. Kinds A A B A become strips of 2, 1 and
      // 1.
      if (last != nullptr && &items.front() != &p && last->Kind == p.Kind && last->Rot == p.Rot) {
        ++last->Count;
        continue;
      }
      plan.Strips.push_back({p.Kind, p.Rot, true, 1, p.X, p.Y, &items.front() == &p ? 0 : 1});
    }
  }
  return plan;
}

}  // namespace

TStripPlan StripSearch(double W, double H, const std::vector<TCoreKind>& kinds, double gap, bool largeFirst,
                       TCoreStop& stop, std::int32_t breadth) {
  TStripPlan best = ShelfStrips(W, H, kinds, gap);
  if (stop.Stopped()) return best;
  TStripPlan found = TStripSearch(W, H, kinds, gap, largeFirst, stop).Run(breadth);
  // The relative margin keeps rounding noise from displacing the shelf plan.
  if (found.Area > best.Area * (1.0 + 1e-12)) best = std::move(found);
  return best;
}

// Needs the kinds and gap the plan was built with, as strips store only an index and a start. A
// row of 3 at X 10, copies 20 wide, gap 5, lands at 10, 35 and 60.
TCoreLayout StripLayout(const TStripPlan& plan, const std::vector<TCoreKind>& kinds, double gap) {
  TCoreLayout layout;
  for (const TStrip& s : plan.Strips) {
    const TCoreKind& k = kinds[static_cast<std::size_t>(s.Kind)];
    const double cw = (s.Rot ? k.H : k.W) + gap, ch = (s.Rot ? k.W : k.H) + gap;
    for (std::int32_t i = 0; i < s.Count; ++i)
      layout.Items.push_back({s.Kind, s.X + (s.IsRow ? i * cw : 0.0), s.Y + (s.IsRow ? 0.0 : i * ch), s.Rot});
  }
  CoreMeasure(layout, kinds);
  return layout;
}

}  // namespace quorvan
