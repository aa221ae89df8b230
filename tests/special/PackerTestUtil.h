// Packer test helpers: a job fixture with input parts and placed parts without plate.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {

// The text of the ENestError the call raises; empty when it raises none.
inline std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

struct TPackerFixture : TJobFixture {
  // An input part of the polygon (gap 0 unless given); the fixture owns it.
  TNestPart* Part(const TVHPolygon& shape, double gap = 0.0) {
    Shapes.push_back(TNestPart::CreateTemp(&Doc, shape, 1000, gap));
    return Shapes.back().get();
  }
  TNestPart* Rect(double w, double h, double gap = 0.0) { return Part(TVHPolygon(RectRing(0, 0, w, h)), gap); }
  // A placed copy without plate; the fixture owns it.
  TNestedPart* Place(TNestPartShape* shape, double x, double y, double radian = 0.0) {
    Placed.push_back(std::make_unique<TNestedPart>(nullptr, shape, TPoint2D(x, y), radian));
    return Placed.back().get();
  }

  std::vector<std::unique_ptr<TNestPart>> Shapes;
  std::vector<std::unique_ptr<TNestedPart>> Placed;  // freed before the shapes
};

}  // namespace quorvan::test
