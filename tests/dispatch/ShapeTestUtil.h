// Part shapes for the pass's preparation tests: a rectangle outline of a chosen point count and a
// shape whose counts, turns, fill ratio, priority and lock a test sets directly.
#pragma once

#include <cstdint>

#include "jobmodel/JobTestUtil.h"

namespace quorvan::test {

// A rectangle of w × h whose outer loop holds `points` points (spread along its bottom edge).
inline TVHPolygonList DenseRect(double w, double h, int points) {
  TVPolyline2D ring;
  const int bottom = points - 3;
  for (int k = 0; k < bottom; ++k) ring.Add(TPoint2D(w * k / bottom, 0.0));
  ring.Add(TPoint2D(w, 0.0));
  ring.Add(TPoint2D(w, h));
  ring.Add(TPoint2D(0.0, h));
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

class TFieldShape : public TTestShape {
 public:
  TFieldShape(TNestDocument* doc, int points, std::int32_t rot, std::int32_t total, double w = 100.0, double h = 50.0)
      : TTestShape(doc, DenseRect(w, h, points)) {
    FRotCount = rot;
    FRotLimit = rot;
    FTestAmount = total;
    SetFill(1.0);
  }
  void Lock() { FIsLock = true; }
  void SetPriority(std::int32_t p) { FPriority = p; }
  void SetRotLimitForTest(std::int32_t r) { FRotLimit = r; }
};

}  // namespace quorvan::test
