// Block-nester test helpers: rectangle shapes on a document and their id / attach maps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/JobTestUtil.h"

namespace quorvan::test {

// Rectangle shapes (0, 0)-(w, h); shape i stands for rectangle id i, attach translation 0.
struct TRectShapes {
  explicit TRectShapes(TNestDocument& doc) : Doc(doc) {}

  TTestShape* Add(double w, double h) {
    Shapes.push_back(std::make_unique<TTestShape>(&Doc, RectList(0, 0, w, h)));
    TTestShape* shape = Shapes.back().get();
    RectMap.Add(static_cast<std::int32_t>(Shapes.size() - 1), shape);
    Attach.Add(shape, TPoint2D());
    Rects.emplace_back(1, static_cast<std::int32_t>(Shapes.size() - 1), TRect2D(0, 0, w, h));
    return shape;
  }

  TNestDocument& Doc;
  std::vector<std::unique_ptr<TTestShape>> Shapes;
  TNestingRectMap RectMap;
  TNestingAttachTranses Attach;
  TNestRectList Rects;
};

}  // namespace quorvan::test
