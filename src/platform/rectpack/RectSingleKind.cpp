// The one-kind packers of RectNest.h: copies of one rectangle on a plate.
//
// TRectangleNest: the best guillotine pattern of the rectangle straight and turned, by dynamic
// programming over the raster points (the plate lengths a (w + g) + b (h + g) that fit) in the
// plate inflated by the gap; each sub-plate is a plain grid (either way round) or the best cut
// in two. Rasters of more than RasterLimit points on an axis fall back to band patterns: bands of
// straight and of turned copies across the plate (along either axis), the plain grids among them.
// TRecursiveFiveblockNest: the first-order non-guillotine (five-block) partitions over the raster
// points of the whole plate, each block the guillotine pattern, or at level 2 and small rasters
// (at most DeepRaster points a side) the five-block partition again; never below the guillotine
// pattern. Rasters above FiveBlockRaster points a side keep the guillotine pattern.
// RectNestTerminated is polled per raster column: a stopped guillotine search answers the band
// patterns, a stopped partition search the best partition found so far.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

#include "platform/rectpack/RectCore.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

constexpr std::size_t RasterLimit = 150;
constexpr std::size_t FiveBlockRaster = 60;
constexpr std::size_t DeepRaster = 12;

class TOneKind {
 public:
  TOneKind(double W, double H, double w, double h, double gap)
      : FPW(W + gap), FPH(H + gap), Fw(w + gap), Fh(h + gap), FEps(1e-9 * std::max({1.0, W + gap, H + gap})) {
    FOk = w > 0.0 && h > 0.0 && Raster(FPW, FX) && Raster(FPH, FY);
    if (FOk) FOk = Guillotine();
  }

  bool HasRaster() const { return FOk; }
  std::size_t RasterX() const { return FX.size(); }
  std::size_t RasterY() const { return FY.size(); }

  // The guillotine pattern on the whole plate (band patterns without a raster).
  std::vector<TCorePlacement> GuillotinePattern() const {
    std::vector<TCorePlacement> out;
    if (FOk) {
      if (!FX.empty() && !FY.empty()) Emit(FX.size() - 1, FY.size() - 1, 0.0, 0.0, out);
    } else {
      Bands(out);
    }
    return out;
  }

  // The best five-block partition (depth 1 or 2), or the guillotine pattern when no partition is
  // better.
  std::vector<TCorePlacement> FiveBlockPattern(int depth) {
    if (!FOk || FX.size() > FiveBlockRaster || FY.size() > FiveBlockRaster || FX.size() < 2 || FY.size() < 2)
      return GuillotinePattern();
    FDeep = depth >= 2 && FX.size() <= DeepRaster && FY.size() <= DeepRaster;
    std::vector<TCorePlacement> out;
    EmitFive(FX.size() - 1, FY.size() - 1, 0.0, 0.0, FDeep ? 2 : 1, out);
    return out;
  }

 private:
  struct TChoice {
    std::int32_t Count = 0;
    std::int8_t Type = 0;  // 0 grid straight, 1 grid turned, 2 cut along y at x, 3 cut along x at y
    std::int32_t At = 0;   // raster index of the cut
  };

  struct TFive {
    std::int32_t Count = -1;
    std::int32_t X1 = -1, X2 = -1, Y1 = -1, Y2 = -1;  // -1: the guillotine pattern
  };

  std::int32_t Fit(double room, double size) const { return CoreFit(room, size, FEps); }

  bool Raster(double length, std::vector<double>& out) const {
    for (std::int32_t a = 0; a * Fw <= length + FEps; ++a) {
      for (std::int32_t b = 0; a * Fw + b * Fh <= length + FEps; ++b) {
        out.push_back(a * Fw + b * Fh);
        if (out.size() > 4 * RasterLimit) return false;
      }
    }
    std::sort(out.begin(), out.end());
    std::vector<double> merged;
    for (double v : out)
      if (merged.empty() || v > merged.back() + FEps) merged.push_back(v);
    out = std::move(merged);
    return out.size() <= RasterLimit;
  }

  // Largest raster index whose length is at most v.
  static std::size_t Snap(const std::vector<double>& r, double v, double eps) {
    auto it = std::upper_bound(r.begin(), r.end(), v + eps);
    return it == r.begin() ? 0 : static_cast<std::size_t>(it - r.begin() - 1);
  }

  TChoice& G(std::size_t i, std::size_t j) { return FG[i * FY.size() + j]; }
  const TChoice& G(std::size_t i, std::size_t j) const { return FG[i * FY.size() + j]; }

  // False when the stop flag ended it (the band patterns stand in).
  bool Guillotine() {
    FG.assign(FX.size() * FY.size(), TChoice());
    for (std::size_t i = 0; i < FX.size(); ++i) {
      if (RectNestStopped()) return false;
      for (std::size_t j = 0; j < FY.size(); ++j) {
        TChoice c;
        const std::int32_t straight = Fit(FX[i], Fw) * Fit(FY[j], Fh), turned = Fit(FX[i], Fh) * Fit(FY[j], Fw);
        c.Count = straight;
        if (turned > c.Count) {
          c.Count = turned;
          c.Type = 1;
        }
        for (std::size_t a = 1; a < i && FX[a] <= FX[i] / 2 + FEps; ++a) {
          const std::int32_t n = G(a, j).Count + G(Snap(FX, FX[i] - FX[a], FEps), j).Count;
          if (n > c.Count) c = {n, 2, static_cast<std::int32_t>(a)};
        }
        for (std::size_t b = 1; b < j && FY[b] <= FY[j] / 2 + FEps; ++b) {
          const std::int32_t n = G(i, b).Count + G(i, Snap(FY, FY[j] - FY[b], FEps)).Count;
          if (n > c.Count) c = {n, 3, static_cast<std::int32_t>(b)};
        }
        G(i, j) = c;
      }
    }
    return true;
  }

  void Grid(double x0, double y0, double w, double h, bool turned, std::vector<TCorePlacement>& out) const {
    const double cw = turned ? Fh : Fw, ch = turned ? Fw : Fh;
    const std::int32_t nx = Fit(w, cw), ny = Fit(h, ch);
    for (std::int32_t b = 0; b < ny; ++b)
      for (std::int32_t a = 0; a < nx; ++a) out.push_back({0, x0 + a * cw, y0 + b * ch, turned});
  }

  void Emit(std::size_t i, std::size_t j, double x0, double y0, std::vector<TCorePlacement>& out) const {
    const TChoice& c = G(i, j);
    if (c.Count <= 0) return;
    if (c.Type <= 1) {
      Grid(x0, y0, FX[i], FY[j], c.Type == 1, out);
    } else if (c.Type == 2) {
      const std::size_t a = static_cast<std::size_t>(c.At);
      Emit(a, j, x0, y0, out);
      Emit(Snap(FX, FX[i] - FX[a], FEps), j, x0 + FX[a], y0, out);
    } else {
      const std::size_t b = static_cast<std::size_t>(c.At);
      Emit(i, b, x0, y0, out);
      Emit(i, Snap(FY, FY[j] - FY[b], FEps), x0, y0 + FY[b], out);
    }
  }

  // Bands across the plate: s bands of one orientation, then bands of the other, along y and
  // along x; the best of them.
  void Bands(std::vector<TCorePlacement>& out) const {
    // Extents of a copy along x and y, straight or turned.
    const auto xExt = [&](bool turned) { return turned ? Fh : Fw; };
    const auto yExt = [&](bool turned) { return turned ? Fw : Fh; };
    std::int32_t best = -1;
    std::tuple<int, int, std::int32_t> choice{0, 0, 0};  // axis, first orientation turned, bands
    for (int axis = 0; axis < 2; ++axis)
      for (int first = 0; first < 2; ++first) {
        const bool t1 = first != 0;
        const double along = axis == 0 ? FPH : FPW;
        // Band depth (along) and copies per band (across) for the first and the second orientation.
        const double d1 = axis == 0 ? yExt(t1) : xExt(t1), d2 = axis == 0 ? yExt(!t1) : xExt(!t1);
        const std::int32_t per1 = axis == 0 ? Fit(FPW, xExt(t1)) : Fit(FPH, yExt(t1));
        const std::int32_t per2 = axis == 0 ? Fit(FPW, xExt(!t1)) : Fit(FPH, yExt(!t1));
        for (std::int32_t s = 0; s * d1 <= along + FEps; ++s) {
          const std::int32_t n = s * per1 + Fit(along - s * d1, d2) * per2;
          if (n > best) {
            best = n;
            choice = {axis, first, s};
          }
        }
      }
    const auto [axis, first, s] = choice;
    const bool t1 = first != 0;
    if (axis == 0) {
      const double d1 = yExt(t1);
      Grid(0.0, 0.0, FPW, s * d1, t1, out);
      Grid(0.0, s * d1, FPW, FPH - s * d1, !t1, out);
    } else {
      const double d1 = xExt(t1);
      Grid(0.0, 0.0, s * d1, FPH, t1, out);
      Grid(s * d1, 0.0, FPW - s * d1, FPH, !t1, out);
    }
  }

  // Value of a block of a partition: the guillotine pattern at depth 0, else a partition again.
  std::int32_t Block(std::size_t i, std::size_t j, int depth) {
    return depth <= 0 ? G(i, j).Count : Five(i, j, depth).Count;
  }

  const TFive& Five(std::size_t i, std::size_t j, int depth) {
    const auto key = std::make_tuple(i, j, depth);
    auto found = FFive.find(key);
    if (found != FFive.end()) return found->second;
    TFive best;
    best.Count = G(i, j).Count;
    const double W = FX[i], H = FY[j];
    // Raster indices of the rest lengths, looked up once.
    std::vector<std::size_t> restX(i + 1), restY(j + 1), diffX((i + 1) * (i + 1)), diffY((j + 1) * (j + 1));
    for (std::size_t a = 0; a <= i; ++a) {
      restX[a] = Snap(FX, W - FX[a], FEps);
      for (std::size_t b = a; b <= i; ++b) diffX[a * (i + 1) + b] = Snap(FX, FX[b] - FX[a], FEps);
    }
    for (std::size_t a = 0; a <= j; ++a) {
      restY[a] = Snap(FY, H - FY[a], FEps);
      for (std::size_t b = a; b <= j; ++b) diffY[a * (j + 1) + b] = Snap(FY, FY[b] - FY[a], FEps);
    }
    const int d = depth - 1;
    // A stop keeps the best partition found so far.
    for (std::size_t x1 = 1; x1 < i && !RectNestStopped(); ++x1)
      for (std::size_t x2 = x1 + 1; x2 < i; ++x2)
        for (std::size_t y1 = 1; y1 < j; ++y1)
          for (std::size_t y2 = y1 + 1; y2 < j; ++y2) {
            const std::int32_t n = Block(x1, y2, d) + Block(restX[x1], y1, d) + Block(restX[x2], restY[y1], d) +
                                   Block(x2, restY[y2], d) + Block(diffX[x1 * (i + 1) + x2], diffY[y1 * (j + 1) + y2], d);
            if (n > best.Count) {
              best.Count = n;
              best.X1 = static_cast<std::int32_t>(x1);
              best.X2 = static_cast<std::int32_t>(x2);
              best.Y1 = static_cast<std::int32_t>(y1);
              best.Y2 = static_cast<std::int32_t>(y2);
            }
          }
    return FFive[key] = best;
  }

  void EmitBlock(std::size_t i, std::size_t j, double x0, double y0, int depth, std::vector<TCorePlacement>& out) {
    if (depth <= 0) {
      Emit(i, j, x0, y0, out);
    } else {
      EmitFive(i, j, x0, y0, depth, out);
    }
  }

  void EmitFive(std::size_t i, std::size_t j, double x0, double y0, int depth, std::vector<TCorePlacement>& out) {
    const TFive f = Five(i, j, depth);
    if (f.X1 < 0) {
      Emit(i, j, x0, y0, out);
      return;
    }
    const double W = FX[i], H = FY[j];
    const double x1 = FX[static_cast<std::size_t>(f.X1)], x2 = FX[static_cast<std::size_t>(f.X2)];
    const double y1 = FY[static_cast<std::size_t>(f.Y1)], y2 = FY[static_cast<std::size_t>(f.Y2)];
    const int d = depth - 1;
    EmitBlock(static_cast<std::size_t>(f.X1), static_cast<std::size_t>(f.Y2), x0, y0, d, out);
    EmitBlock(Snap(FX, W - x1, FEps), static_cast<std::size_t>(f.Y1), x0 + x1, y0, d, out);
    EmitBlock(Snap(FX, W - x2, FEps), Snap(FY, H - y1, FEps), x0 + x2, y0 + y1, d, out);
    EmitBlock(static_cast<std::size_t>(f.X2), Snap(FY, H - y2, FEps), x0, y0 + y2, d, out);
    EmitBlock(Snap(FX, x2 - x1, FEps), Snap(FY, y2 - y1, FEps), x0 + x1, y0 + y1, d, out);
  }

  double FPW, FPH, Fw, Fh, FEps;
  bool FOk = false;
  bool FDeep = false;
  std::vector<double> FX, FY;
  std::vector<TChoice> FG;
  std::map<std::tuple<std::size_t, std::size_t, int>, TFive> FFive;
};

// Keeps the first count copies, bottom row first.
void KeepFirst(std::vector<TCorePlacement>& items, std::int64_t count) {
  if (count < 0 || static_cast<std::int64_t>(items.size()) <= count) return;
  std::stable_sort(items.begin(), items.end(), [](const TCorePlacement& a, const TCorePlacement& b) {
    return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
  });
  items.resize(static_cast<std::size_t>(count));
}

std::int32_t AppendOneKind(const std::vector<TCorePlacement>& items, const TNestRect& kind, bool keepId,
                           TNestedRects& packing) {
  TNestRectList kinds{kind};
  if (!keepId) kinds[0].Id = 0;
  for (const TCorePlacement& p : items) {
    const double x = p.X + (p.Rot ? kind.Height() : 0.0);
    packing.Add(TNestedRect(kinds[0], TPoint2D(x, p.Y), p.Rot));
  }
  return static_cast<std::int32_t>(items.size());
}

}  // namespace

std::int32_t TRectangleNest::SingleNest(TNestedRects& packing, bool& full) {
  const TNestRect& kind = FRects.front();
  full = false;
  if (kind.Amount <= 0) return 0;
  std::vector<TCorePlacement> items =
      TOneKind(FPlate.Width(), FPlate.Height(), kind.Width(), kind.Height(), FGap).GuillotinePattern();
  KeepFirst(items, kind.Amount);
  full = static_cast<std::int32_t>(items.size()) < kind.Amount;
  return AppendOneKind(items, kind, true, packing);
}

std::int32_t TRecursiveFiveblockNest::SingleNest(TNestedRects& packing, std::int32_t limit, std::int32_t /*option*/) {
  const TNestRect& kind = FRects.front();
  const std::int64_t cap = limit < 0 ? -1 : std::min<std::int64_t>(limit, std::max(0, kind.Amount));
  if (cap == 0) return 0;
  TOneKind one(FPlate.Width(), FPlate.Height(), kind.Width(), kind.Height(), FGap);
  std::vector<TCorePlacement> items = one.FiveBlockPattern(std::clamp(FLevel, 1, 2));
  KeepFirst(items, cap);
  return AppendOneKind(items, kind, false, packing);
}

}  // namespace quorvan
