// Circle-packer test helpers: an independent layout check (all pairs, no grid) and a clock that
// moves by a fixed tick at every reading, so budgets run out after a known number of steps.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/circlepack/CirclePacking.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Clock.h"

namespace quorvan::test {

struct TCircle {
  double x, y, r;
};

// Every circle inside [0, W] × [0, H] and every pair at least r1 + r2 + gap apart, within 1e-9;
// the first fault in words, or the empty text.
inline std::string LayoutFault(const std::vector<TCircle>& c, double W, double H, double gap) {
  constexpr double slack = 1e-9;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].x < c[i].r - slack || c[i].x > W - c[i].r + slack || c[i].y < c[i].r - slack ||
        c[i].y > H - c[i].r + slack)
      return "circle " + std::to_string(i) + " outside";
    for (std::size_t j = 0; j < i; ++j) {
      const double d = std::hypot(c[i].x - c[j].x, c[i].y - c[j].y);
      if (d < c[i].r + c[j].r + gap - slack) return "circles " + std::to_string(j) + ", " + std::to_string(i) + " too close";
    }
  }
  return "";
}

inline std::vector<TCircle> EqualCircles(const TVPoint2DList& pts, double r) {
  std::vector<TCircle> c;
  for (const TPoint2D& p : pts) c.push_back({p.x, p.y, r});
  return c;
}

inline std::vector<TCircle> Placed(const std::vector<TCornerPlacement>& pl, const std::vector<double>& radii) {
  std::vector<TCircle> c;
  for (const TCornerPlacement& p : pl) c.push_back({p.x, p.y, radii[static_cast<std::size_t>(p.Kind)]});
  return c;
}

// A clock that advances by Tick ms at every NowMs and counts the readings.
class TTickClock : public IClock {
 public:
  explicit TTickClock(std::int64_t tick) : FTick(tick) {}
  std::int64_t NowMs() override {
    ++FReads;
    return FNow.fetch_add(FTick) + FTick;
  }
  std::int64_t UnixSeconds() override { return 1798761600 + FNow.load() / 1000; }
  void SleepMs(std::int64_t ms) override { FNow.fetch_add(ms > 0 ? ms : 0); }
  std::int64_t Now() const { return FNow.load(); }
  std::int64_t Reads() const { return FReads.load(); }

 private:
  std::int64_t FTick;
  std::atomic<std::int64_t> FNow{0};
  std::atomic<std::int64_t> FReads{0};
};

// Clears the class stop flag on entry and exit.
struct TStopFlagGuard {
  TStopFlagGuard() { TCirclePacking::FClassStop.store(false); }
  ~TStopFlagGuard() { TCirclePacking::FClassStop.store(false); }
};

}  // namespace quorvan::test
