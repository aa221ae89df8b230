// Helpers of the shape-list tests: a shape whose counts, hull, fill, class, priorities and flags
// a test sets, and which counts the reads of its hull area.
#pragma once

#include <atomic>
#include <cstdint>

#include "jobmodel/JobTestUtil.h"

namespace quorvan::test {

class TListShape : public TTestShape {
 public:
  // A w × h rectangle at the origin with hull w × h, fill 1, class 2, amount and total 1.
  TListShape(TNestDocument* doc, double w, double h) : TTestShape(doc, RectList(0, 0, w, h)) {
    SetHull(w * h);
    SetFill(1.0);
    SetFeature(2);
  }
  // A shape of the given outline; hull and class as given.
  TListShape(TNestDocument* doc, TVHPolygonList polygons, double hull, std::uint8_t feature)
      : TTestShape(doc, std::move(polygons)) {
    SetHull(hull);
    SetFill(1.0);
    SetFeature(feature);
  }

  std::int32_t GetTotal() override { return FTotal; }
  double GetHullArea() override {
    ++HullReads;
    return FHullArea;
  }
  bool GetIsArc() override { return FArc; }
  bool IsSlave() override { return FSlave; }
  bool GetHoleBanned() override { return FHoleBannedFlag; }

  TListShape& Counts(std::int32_t amount, std::int32_t total) {
    FTestAmount = amount;
    FTotal = total;
    return *this;
  }
  TListShape& Priorities(std::int32_t priority, std::int32_t nestPriority) {
    SetFields(FUnitAngle, FArcType, FArcLength, FDisableCommon, priority, nestPriority);
    return *this;
  }
  TListShape& Hull(double hull) {
    SetHull(hull);
    return *this;
  }
  TListShape& Fill(double fill) {
    SetFill(fill);
    return *this;
  }
  TListShape& Feature(std::uint8_t feature) {
    SetFeature(feature);
    return *this;
  }
  TListShape& Arc(bool arc, double arcLength = 0.0) {
    FArc = arc;
    SetArcLength(arcLength);
    return *this;
  }

  std::int32_t FTotal = 1;
  bool FArc = false;
  bool FSlave = false;
  bool FHoleBannedFlag = false;
  std::atomic<int> HullReads{0};  // read by searches running side by side
};

}  // namespace quorvan::test
