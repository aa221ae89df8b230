// Sets of closed intervals on the real line, for profiles along one side of a plate.
//
// Contract of the unit:
// - TIntervals holds disjoint closed intervals [Lo, Hi] sorted by Lo. Add unites an interval with
//   the set (intervals that overlap or touch merge); an interval with Hi < Lo is ignored.
// - Subtract(lo, hi) answers the pieces of [lo, hi] that the set leaves uncovered, in order; the
//   pieces are closed (they share their end points with the set's intervals), and a piece may have
//   no length when an interval of the set ends where another begins only in floating point.
// - Plain values; not synchronised.
#pragma once

#include <algorithm>
#include <vector>

namespace quorvan {

struct TInterval {
  double Lo = 0.0;
  double Hi = 0.0;
};

class TIntervals {
 public:
  void Add(double Lo, double Hi) {
    if (Hi < Lo) return;
    std::vector<TInterval> out;
    out.reserve(FItems.size() + 1);
    TInterval merged{Lo, Hi};
    bool placed = false;
    for (const TInterval& it : FItems) {
      if (it.Hi < merged.Lo) {
        out.push_back(it);
      } else if (it.Lo > merged.Hi) {
        if (!placed) out.push_back(merged), placed = true;
        out.push_back(it);
      } else {
        merged.Lo = std::min(merged.Lo, it.Lo);
        merged.Hi = std::max(merged.Hi, it.Hi);
      }
    }
    if (!placed) out.push_back(merged);
    FItems = std::move(out);
  }

  std::vector<TInterval> Subtract(double Lo, double Hi) const {
    std::vector<TInterval> pieces;
    double from = Lo;
    for (const TInterval& it : FItems) {
      if (it.Hi < from) continue;
      if (it.Lo > Hi) break;
      if (it.Lo > from) pieces.push_back({from, it.Lo});
      from = std::max(from, it.Hi);
      if (from >= Hi) return pieces;
    }
    if (from < Hi) pieces.push_back({from, Hi});
    return pieces;
  }

  const std::vector<TInterval>& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }

 private:
  std::vector<TInterval> FItems;
};

}  // namespace quorvan
