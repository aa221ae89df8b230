#include "platform/rectpack/PlateFill.h"

#include <algorithm>
#include <vector>

#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

struct TShelf {
  double Y = 0.0, Height = 0.0, X = 0.0;  // bottom, height and the next free x
};

struct TCopy {
  std::int32_t Kind = 0;
  double W = 0.0, H = 0.0;  // the kind's own size
  double Weight = 0.0;      // the order key
};

}  // namespace

// Shelf filling: copies in falling order (value, else height of the lying copy) go onto the first
// shelf they fit, lying (long side along x) where that fits, else standing; a new shelf opens
// above the last one.
double FillPlate(const TRect2D& plate, const TNestRectList& kinds, double gap, bool useValue, std::uint32_t /*seed*/,
                 TNestedRects& packing) {
  const double W = plate.Width(), H = plate.Height();
  std::vector<TCopy> copies;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const TNestRect& kind = kinds[k];
    const double w = kind.Width(), h = kind.Height();
    if (kind.Amount <= 0 || !(w > 0.0) || !(h > 0.0)) continue;
    if (useValue && !(kind.Value > 0.0)) continue;
    if (!((w <= W && h <= H) || (h <= W && w <= H))) continue;
    const double weight = useValue ? kind.Value * w * h : std::min(w, h);
    const double bound = std::floor((W + gap) * (H + gap) / ((w + gap) * (h + gap)));
    const auto n = static_cast<std::int32_t>(std::min<double>(kind.Amount, bound));
    for (std::int32_t i = 0; i < n; ++i) copies.push_back(TCopy{static_cast<std::int32_t>(k), w, h, weight});
  }
  std::stable_sort(copies.begin(), copies.end(), [](const TCopy& a, const TCopy& b) { return a.Weight > b.Weight; });

  std::vector<TShelf> shelves;
  double covered = 0.0;
  for (const TCopy& c : copies) {
    if (RectNestTerminated.load(std::memory_order_relaxed)) break;
    // Lying: the longer side along x, when it fits the plate's width.
    const bool lie = std::max(c.W, c.H) <= W && std::min(c.W, c.H) <= H;
    const double cw = lie ? std::max(c.W, c.H) : std::min(c.W, c.H);
    const double ch = lie ? std::min(c.W, c.H) : std::max(c.W, c.H);
    TShelf* target = nullptr;
    for (TShelf& s : shelves)
      if (ch <= s.Height && s.X + cw <= W) {
        target = &s;
        break;
      }
    if (target == nullptr) {
      const double y = shelves.empty() ? 0.0 : shelves.back().Y + shelves.back().Height + gap;
      if (y + ch > H) continue;
      shelves.push_back(TShelf{y, ch, 0.0});
      target = &shelves.back();
    }
    const bool turned = cw != c.W;
    TNestRect source = kinds[static_cast<std::size_t>(c.Kind)];
    source.Id = c.Kind;
    // A turned copy covers [x - h, x] x [y, y + w]: its origin lies on the right edge.
    const TPoint2D at(turned ? target->X + c.H : target->X, target->Y);
    packing.Add(TNestedRect(source, at, turned));
    target->X += cw + gap;
    covered += c.W * c.H;
  }
  return covered;
}

}  // namespace quorvan
