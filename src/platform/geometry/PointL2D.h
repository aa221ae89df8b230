// A point of two 64-bit integers: translations and positions kept exactly in integer units
// (model units × 100000, the unit of the integer paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"

namespace quorvan {

struct TPointL2D {
  std::int64_t x = 0;
  std::int64_t y = 0;

  constexpr TPointL2D() = default;
  constexpr TPointL2D(std::int64_t ax, std::int64_t ay) : x(ax), y(ay) {}
  explicit constexpr TPointL2D(const TIntPoint& p) : x(p.X), y(p.Y) {}

  constexpr TPointL2D operator+(const TPointL2D& o) const { return {x + o.x, y + o.y}; }
  constexpr TPointL2D operator-(const TPointL2D& o) const { return {x - o.x, y - o.y}; }
  constexpr TPointL2D operator-() const { return {-x, -y}; }
  TPointL2D& operator+=(const TPointL2D& o) { x += o.x; y += o.y; return *this; }
  TPointL2D& operator-=(const TPointL2D& o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const TPointL2D& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const TPointL2D& o) const { return !(*this == o); }

  // Model point × 100000, rounded ties to even.
  static TPointL2D FromPoint2D(const TPoint2D& p) { return {ToIntCoord(p.x), ToIntCoord(p.y)}; }
  // Back to model units (÷ 100000).
  TPoint2D ToPoint2D() const {
    return {static_cast<double>(x) / IntScale, static_cast<double>(y) / IntScale};
  }
  TIntPoint ToIntPoint() const { return TIntPoint(x, y); }
};

struct TPointL2DHash {
  std::size_t operator()(const TPointL2D& p) const noexcept {
    std::size_t h = std::hash<std::int64_t>()(p.x);
    return h ^ (std::hash<std::int64_t>()(p.y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

}  // namespace quorvan

template <>
struct std::hash<quorvan::TPointL2D> : quorvan::TPointL2DHash {};
