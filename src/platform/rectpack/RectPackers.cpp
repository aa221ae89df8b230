// The packing runs of the single-plate packers of RectNest.h, thin variants over the packing core
// (RectCore.h) and the strip search (RectStrips.h).
//
// Constants of ours: the three-division and four-block searches take a homogeneous corner block
// of one of the DivisionKinds largest kinds (columns first or rows first, straight or turned),
// probe every such block with one skyline run in its rest regions and finish the FinalCandidates
// best probes with the full core; the four-block search divides at most DivisionNodes regions.
// The five-block strip packer tries the whole plate and the nine partitions with cut points at
// thirds and halves of the plate; the iterated three-division re-packs its worst region up to
// IterationRounds times with IterationSteps seeded improvement steps each.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rectpack/RectCore.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rectpack/RectStrips.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr std::uint64_t PackSeed = 0x5eed31;
constexpr std::size_t DivisionKinds = 3;
constexpr std::size_t FinalCandidates = 2;
constexpr std::int32_t DivisionNodes = 24;
constexpr std::int32_t IterationRounds = 4;
constexpr std::int64_t IterationSteps = 150;
constexpr std::int32_t StripBreadth = 4;
constexpr double FreeAreaLevel = 0.05;

double PlateArea(const TRect2D& plate) { return plate.Width() * plate.Height(); }

double Usage(const TCoreLayout& layout, const TRect2D& plate) {
  const double area = PlateArea(plate);
  return area > 0.0 ? layout.Area / area : 0.0;
}

std::vector<std::int32_t> Amounts(const std::vector<TCoreKind>& kinds) {
  std::vector<std::int32_t> left;
  for (const TCoreKind& k : kinds) left.push_back(std::max(0, k.Amount));
  return left;
}

std::vector<TCoreKind> WithLeft(std::vector<TCoreKind> kinds, const std::vector<std::int32_t>& left) {
  for (std::size_t k = 0; k < kinds.size(); ++k) kinds[k].Amount = left[k];
  return kinds;
}

void Take(const TCoreLayout& layout, std::vector<std::int32_t>& left) {
  for (const TCorePlacement& p : layout.Items) --left[static_cast<std::size_t>(p.Kind)];
}

void Give(const TCoreLayout& layout, std::vector<std::int32_t>& left) {
  for (const TCorePlacement& p : layout.Items) ++left[static_cast<std::size_t>(p.Kind)];
}

void AddShifted(TCoreLayout& into, const TCoreLayout& part, double dx, double dy) {
  for (TCorePlacement p : part.Items) {
    p.X += dx;
    p.Y += dy;
    into.Items.push_back(p);
  }
}

// A rectangle of the plate (real sizes; its copies end the gap before its right and top sides
// when another region follows there).
struct TRegion {
  double X = 0.0, Y = 0.0, W = 0.0, H = 0.0;
  TCoreLayout Layout;  // in the region's own frame
  bool IsBlock = false;
};

struct TDivision {
  std::vector<TRegion> Regions;
  TCoreLayout Total;
};

void Measure(TDivision& d, const std::vector<TCoreKind>& kinds) {
  d.Total.Items.clear();
  for (const TRegion& r : d.Regions) AddShifted(d.Total, r.Layout, r.X, r.Y);
  CoreMeasure(d.Total, kinds);
}

// Homogeneous corner blocks and division of the rest (three-division, four-block, big-first).
class TDivider {
 public:
  TDivider(const std::vector<TCoreKind>& kinds, double gap, bool useValue, TCoreStop& stop)
      : FKinds(kinds), FGap(gap), FUseValue(useValue), FStop(stop) {}

  // Best division of a W x H region from the amounts left: the core alone (unless a kind is
  // forced), or a corner block with its rest regions (either guillotine cut first, or the three
  // blocks of a cross cut when fourWay) divided again to depth - 1.
  TDivision Pack(double W, double H, const std::vector<std::int32_t>& left, std::int32_t depth, bool fourWay,
                 std::int32_t forced, const TCoreGoal& leaf, double tolerance) {
    TDivision best;
    if (forced < 0) {
      best.Regions.push_back(Leaf(0.0, 0.0, W, H, left, leaf));
      Measure(best, FKinds);
    }
    const double area = W * H;
    // A forced kind gets its corner block even when stopped (its rest is then the shelf layout).
    if (depth <= 0 || (forced < 0 && FStop.Stopped()) || FNodes >= DivisionNodes) return best;
    if (forced < 0 && area > 0.0 && best.Total.Area >= (1.0 - tolerance) * area) return best;
    ++FNodes;
    std::vector<TDivision> probes;
    for (const TBlockChoice& b : Blocks(W, H, left, forced))
      for (int cut = 0; cut < (fourWay ? 1 : 2); ++cut) {
        TDivision d = Split(W, H, b, cut, fourWay);
        std::vector<std::int32_t> rest = left;
        rest[static_cast<std::size_t>(b.Kind)] -= b.Nx * b.Ny;
        TCoreGoal probe;
        probe.Probe = true;
        for (TRegion& r : d.Regions)
          if (!r.IsBlock) {
            r.Layout = Leaf(0.0, 0.0, r.W, r.H, rest, probe).Layout;
            Take(r.Layout, rest);
          }
        Measure(d, FKinds);
        probes.push_back(std::move(d));
      }
    std::stable_sort(probes.begin(), probes.end(), [&](const TDivision& a, const TDivision& b) {
      return CoreBetter(a.Total, b.Total, FUseValue);
    });
    for (std::size_t i = 0; i < probes.size() && i < FinalCandidates && (best.Regions.empty() || !FStop.Stopped());
         ++i) {
      TDivision d = std::move(probes[i]);
      std::vector<std::int32_t> rest = left;
      for (const TRegion& r : d.Regions)
        if (r.IsBlock) Take(r.Layout, rest);
      // Rest regions, largest first, divided again.
      std::vector<std::size_t> order;
      for (std::size_t j = 0; j < d.Regions.size(); ++j)
        if (!d.Regions[j].IsBlock) order.push_back(j);
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return d.Regions[a].W * d.Regions[a].H > d.Regions[b].W * d.Regions[b].H;
      });
      TDivision rebuilt;
      for (const TRegion& r : d.Regions)
        if (r.IsBlock) rebuilt.Regions.push_back(r);
      for (std::size_t j : order) {
        const TRegion& r = d.Regions[j];
        TDivision inner = Pack(r.W, r.H, rest, depth - 1, fourWay, -1, leaf, tolerance);
        for (TRegion& ir : inner.Regions) {
          ir.X += r.X;
          ir.Y += r.Y;
          Take(ir.Layout, rest);
          rebuilt.Regions.push_back(std::move(ir));
        }
      }
      Measure(rebuilt, FKinds);
      if (best.Regions.empty() || CoreBetter(rebuilt.Total, best.Total, FUseValue)) best = std::move(rebuilt);
    }
    return best;
  }

  TRegion Leaf(double x, double y, double W, double H, const std::vector<std::int32_t>& left,
               const TCoreGoal& goal) {
    TRegion r;
    r.X = x;
    r.Y = y;
    r.W = W;
    r.H = H;
    if (W > 0.0 && H > 0.0) r.Layout = CorePack(W, H, WithLeft(FKinds, left), FGap, FUseValue, 0.0, PackSeed, FStop, goal);
    return r;
  }

 private:
  struct TBlockChoice {
    std::int32_t Kind;
    bool Rot;
    std::int32_t Nx, Ny;
  };

  std::int32_t Fit(double room, double size) const { return CoreFit(room, size, 1e-9 * std::max(1.0, room)); }

  std::vector<TBlockChoice> Blocks(double W, double H, const std::vector<std::int32_t>& left, std::int32_t forced) const {
    std::vector<std::size_t> kinds;
    for (std::size_t k = 0; k < FKinds.size(); ++k)
      if (left[k] > 0 && FKinds[k].W > 0.0 && FKinds[k].H > 0.0 && (forced < 0 || static_cast<std::int32_t>(k) == forced))
        kinds.push_back(k);
    const auto worth = [&](std::size_t k) {
      return left[k] * FKinds[k].W * FKinds[k].H * (FUseValue ? FKinds[k].Weight : 1.0);
    };
    std::stable_sort(kinds.begin(), kinds.end(), [&](std::size_t a, std::size_t b) { return worth(a) > worth(b); });
    if (kinds.size() > DivisionKinds) kinds.resize(DivisionKinds);
    std::vector<TBlockChoice> out;
    for (std::size_t k : kinds)
      for (int r = 0; r < 2; ++r) {
        const double cw = (r ? FKinds[k].H : FKinds[k].W) + FGap, ch = (r ? FKinds[k].W : FKinds[k].H) + FGap;
        const std::int32_t across = Fit(W + FGap, cw), up = Fit(H + FGap, ch), a = left[k];
        if (across <= 0 || up <= 0) continue;
        const std::int32_t m1 = std::min(up, a), n1 = std::min(across, std::max(1, a / m1));
        const std::int32_t n2 = std::min(across, a), m2 = std::min(up, std::max(1, a / n2));
        out.push_back({static_cast<std::int32_t>(k), r != 0, n1, m1});
        if (n2 != n1 || m2 != m1) out.push_back({static_cast<std::int32_t>(k), r != 0, n2, m2});
      }
    return out;
  }

  TDivision Split(double W, double H, const TBlockChoice& b, int cut, bool fourWay) const {
    const TCoreKind& k = FKinds[static_cast<std::size_t>(b.Kind)];
    const double cw = (b.Rot ? k.H : k.W) + FGap, ch = (b.Rot ? k.W : k.H) + FGap;
    const double bw = b.Nx * cw, bh = b.Ny * ch;  // the block with the gap on its right and top
    TDivision d;
    TRegion block;
    block.IsBlock = true;
    block.W = bw - FGap;
    block.H = bh - FGap;
    for (std::int32_t i = 0; i < b.Nx; ++i)
      for (std::int32_t j = 0; j < b.Ny; ++j) block.Layout.Items.push_back({b.Kind, i * cw, j * ch, b.Rot});
    CoreMeasure(block.Layout, FKinds);
    d.Regions.push_back(std::move(block));
    const auto add = [&](double x, double y, double w, double h) {
      if (w <= 0.0 || h <= 0.0) return;
      TRegion r;
      r.X = x;
      r.Y = y;
      r.W = w;
      r.H = h;
      d.Regions.push_back(std::move(r));
    };
    if (fourWay) {
      add(bw, 0.0, W - bw, bh - FGap);
      add(0.0, bh, bw - FGap, H - bh);
      add(bw, bh, W - bw, H - bh);
    } else if (cut == 0) {  // the cut along y first: the whole height right of the block
      add(bw, 0.0, W - bw, H);
      add(0.0, bh, bw - FGap, H - bh);
    } else {
      add(0.0, bh, W, H - bh);
      add(bw, 0.0, W - bw, bh - FGap);
    }
    return d;
  }

  const std::vector<TCoreKind>& FKinds;
  double FGap;
  bool FUseValue;
  TCoreStop& FStop;
  std::int32_t FNodes = 0;
};

// Level of a packing: 0 when no copy left fits the room it leaves, 1 when less than 5 % of the
// plate is free, 2 otherwise.
std::uint8_t LevelOf(const TCoreLayout& layout, const std::vector<TCoreKind>& kinds, const TRect2D& plate, double gap) {
  std::vector<std::int32_t> left = Amounts(kinds);
  Take(layout, left);
  if (!CoreAnyFits(plate.Width(), plate.Height(), kinds, left, gap, layout)) return 0;
  return 1.0 - Usage(layout, plate) < FreeAreaLevel ? 1 : 2;
}

TCoreLayout ThreeDivision(const TRect2D& plate, const std::vector<TCoreKind>& kinds, double gap, bool useValue,
                          double target, TCoreStop& stop) {
  TCoreGoal goal;
  goal.StopAtArea = target * PlateArea(plate);
  TDivider divider(kinds, gap, useValue, stop);
  return divider.Pack(plate.Width(), plate.Height(), Amounts(kinds), 1, false, -1, goal, 0.0).Total;
}

}  // namespace

// ---- TRectPacking

double TRectPacking::Packing(TNestedRectsDFSList& packings) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, false);
  const TStripPlan plan = StripSearch(FPlate.Width(), FPlate.Height(), kinds, FGap, FLargeFirst, stop, StripBreadth);
  for (const TStrip& s : plan.Strips) {
    TStripPlan one;
    one.Strips.push_back(s);
    TNestedRectsDFS strip;
    strip.FLinkCode = s.Link;
    strip.FIsRow = s.IsRow;
    CoreAppend(StripLayout(one, kinds, FGap), FRects, 0.0, 0.0, strip);
    packings.push_back(std::move(strip));
  }
  const double area = PlateArea(FPlate);
  return area > 0.0 ? plan.Area / area : 0.0;
}

double TRectPacking::NormalizeNest(TNestedRects& packing) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, false);
  const TStripPlan plan = StripSearch(FPlate.Width(), FPlate.Height(), kinds, FGap, FLargeFirst, stop, StripBreadth);
  const TCoreLayout layout = StripLayout(plan, kinds, FGap);
  CoreAppend(layout, FRects, 0.0, 0.0, packing);
  return Usage(layout, FPlate);
}

// ---- TRectNestSmart

double TRectNestSmart::OutNest(TNestedRects& packing, bool& prefer) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, false);
  TCoreGoal goal;
  // Favouring compactness runs every start (ties go to the smaller box); else the first layout
  // at the target ends the search.
  if (!prefer) goal.StopAtArea = FTargetUsage * PlateArea(FPlate);
  const TCoreLayout layout = CorePack(FPlate.Width(), FPlate.Height(), kinds, FGap, false, 0.0, PackSeed, stop, goal);
  CoreAppend(layout, FRects, 0.0, 0.0, packing);
  const double usage = Usage(layout, FPlate);
  prefer = usage >= FTargetUsage;
  return usage;
}

// ---- TMultiRectNest

double TMultiRectNest::ShapeRectNestWithAmt(TNestedRects& packing, std::uint8_t& level) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, FFlag);
  const TCoreLayout layout = ThreeDivision(FPlate, kinds, FGap, FFlag, FTargetUsage, stop);
  CoreAppend(layout, FRects, 0.0, 0.0, packing);
  level = LevelOf(layout, kinds, FPlate, FGap);
  return Usage(layout, FPlate);
}

double TMultiRectNest::ShapeRectNest(TNestedRects& packing, bool& flag) {
  std::uint8_t level = 2;
  const double usage = ShapeRectNestWithAmt(packing, level);
  flag = level <= 1;
  return usage;
}

// ---- TRSKF

double TRSKF::RunMultiRectNest(TNestedRects& packing, bool /*flag1*/, bool /*flag2*/) {
  TCoreStop stop(FSeconds, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, FFlag);
  const TCoreLayout layout =
      CorePack(FPlate.Width(), FPlate.Height(), kinds, FGap, FFlag, FSeconds, PackSeed, stop, TCoreGoal());
  CoreAppend(layout, FRects, 0.0, 0.0, packing);
  return Usage(layout, FPlate);
}

double TRSKF::RunBigFirstNest(TNestedRects& packing, std::int32_t useBigRect, bool /*flag1*/, bool /*flag2*/) {
  if (useBigRect < 0 || useBigRect >= static_cast<std::int32_t>(FRects.size()))
    throw ENestError("TRSKF: invalid rectangle index");
  TCoreStop stop(FSeconds, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, FFlag);
  // The core with the kind's copies leading every order (so its first copy takes the corner),
  // against a homogeneous corner block of the kind with the rest divided.
  TCoreGoal goal;
  goal.First = useBigRect;
  TCoreLayout best = CorePack(FPlate.Width(), FPlate.Height(), kinds, FGap, FFlag, FSeconds, PackSeed, stop, goal);
  TDivider divider(kinds, FGap, FFlag, stop);
  TDivision d = divider.Pack(FPlate.Width(), FPlate.Height(), Amounts(kinds), 1, false, useBigRect, TCoreGoal(), 0.0);
  if (!d.Regions.empty() && CoreBetter(d.Total, best, FFlag)) best = std::move(d.Total);
  CoreAppend(best, FRects, 0.0, 0.0, packing);
  return Usage(best, FPlate);
}

// ---- TFiveDivStripNest

double TFiveDivStripNest::StripNest(TNestedRects& packing, double targetUsage) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, false);
  const double W = FPlate.Width(), H = FPlate.Height(), g = FGap;
  // Partition 0: the whole plate; then x1 < x2 and y1 < y2 from thirds and halves (in the plate
  // with the gap, so that a block's copies end the gap before the next block).
  TCoreLayout best = StripLayout(StripSearch(W, H, kinds, g, true, stop, StripBreadth), kinds, g);
  std::int32_t winner = 0;
  const double cuts[][2] = {{1.0 / 3, 1.0 / 2}, {1.0 / 3, 2.0 / 3}, {1.0 / 2, 2.0 / 3}};
  const double PW = W + g, PH = H + g;
  std::int32_t index = 0;
  for (const auto& cx : cuts)
    for (const auto& cy : cuts) {
      ++index;
      if (Usage(best, FPlate) >= targetUsage || stop.Stopped()) break;
      const double x1 = PW * cx[0], x2 = PW * cx[1], y1 = PH * cy[0], y2 = PH * cy[1];
      const double blocks[5][4] = {{0, 0, x1, y2}, {x1, 0, PW, y1}, {x2, y1, PW, PH}, {0, y2, x2, PH}, {x1, y1, x2, y2}};
      std::vector<std::int32_t> left = Amounts(kinds);
      TCoreLayout layout;
      for (const auto& b : blocks) {
        const double bw = b[2] - b[0] - g, bh = b[3] - b[1] - g;
        if (bw <= 0.0 || bh <= 0.0) continue;
        const std::vector<TCoreKind> rest = WithLeft(kinds, left);
        const TCoreLayout part = StripLayout(StripSearch(bw, bh, rest, g, true, stop, 1), rest, g);
        Take(part, left);
        AddShifted(layout, part, b[0], b[1]);
      }
      CoreMeasure(layout, kinds);
      if (CoreBetter(layout, best, false)) {
        best = std::move(layout);
        winner = index;
      }
    }
  FReport = winner;
  TNestedRects out;
  CoreAppend(best, FRects, 0.0, 0.0, out);
  if (!FFull) {  // left-justified
    TNestedRects pushed;
    if (TRectJostler::TryJostle(out, pushed, TRect2D(0.0, 0.0, W, H), g, true, false, 1e-9)) out = std::move(pushed);
  }
  packing.AddRange(out);
  return Usage(best, FPlate);
}

// ---- TMultiFourBlockNest

double TMultiFourBlockNest::StartNestOut(TNestedRects& packing, std::int32_t level, bool useValue) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, useValue);
  const std::vector<std::int32_t> left = Amounts(kinds);
  TDivider divider(kinds, FGap, useValue, stop);
  TCoreGoal quick;
  quick.Quick = true;
  // The whole plate by the full core, then the four-block division with short leaf searches.
  TCoreLayout best = divider.Leaf(0.0, 0.0, FPlate.Width(), FPlate.Height(), left, TCoreGoal()).Layout;
  const double tolerance = std::isfinite(FTolerance) ? std::clamp(FTolerance, 0.0, 1.0) : 0.0;
  TDivision d = divider.Pack(FPlate.Width(), FPlate.Height(), left, std::max(1, level), true, -1, quick, tolerance);
  if (CoreBetter(d.Total, best, useValue)) best = std::move(d.Total);
  CoreAppend(best, FRects, 0.0, 0.0, packing);
  return Usage(best, FPlate);
}

// ---- TBlockRectWithItera

double TBlockRectWithItera::BeginNest(TNestedRects& packing, bool& flag) {
  TCoreStop stop(0.0, nullptr);
  const std::vector<TCoreKind> kinds = CoreKinds(FRects, false);
  const std::vector<std::int32_t> all = Amounts(kinds);
  TDivider divider(kinds, FGap, false, stop);
  TDivision d = divider.Pack(FPlate.Width(), FPlate.Height(), all, 1, false, -1, TCoreGoal(), 0.0);
  // Re-pack the worst rest region with the copies it holds and those left over.
  for (std::int32_t round = 0; round < IterationRounds && !stop.Stopped(); ++round) {
    if (Usage(d.Total, FPlate) >= FTargetUsage) break;
    std::vector<std::int32_t> left = all;
    Take(d.Total, left);
    TRegion* worst = nullptr;
    double worstUsage = INFINITY;
    for (TRegion& r : d.Regions) {
      const double area = r.W * r.H;
      if (r.IsBlock || area <= 0.0) continue;
      const double u = r.Layout.Area / area;
      if (u < worstUsage) {
        worstUsage = u;
        worst = &r;
      }
    }
    if (worst == nullptr) break;
    Give(worst->Layout, left);
    TCoreGoal goal;
    goal.Iterations = IterationSteps;
    TCoreLayout again = CorePack(worst->W, worst->H, WithLeft(kinds, left), FGap, false, 0.0,
                                 PackSeed + static_cast<std::uint64_t>(round), stop, goal);
    if (!CoreBetter(again, worst->Layout, false)) break;
    worst->Layout = std::move(again);
    Measure(d, kinds);
  }
  CoreAppend(d.Total, FRects, 0.0, 0.0, packing);
  const double usage = Usage(d.Total, FPlate);
  flag = usage >= FTargetUsage;
  return usage;
}

}  // namespace quorvan
