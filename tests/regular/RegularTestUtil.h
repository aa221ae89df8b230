// Helpers of the regular nester tests: a job with rectangle parts, a nester whose patterns a test
// sets and whose fields and common-edge adjustment it watches, and block builders.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/geometry/ClipperUtils.h"
#include "regular/Regular90.h"

namespace quorvan::test {

inline std::unique_ptr<TNestPart> RectShape(TNestDocument& doc, double w, double h, double gap = 0.0) {
  return TNestPart::CreateTemp(&doc, TVHPolygon(RectRing(0, 0, w, h)), 1000, gap);
}

inline std::unique_ptr<TNestPlate> RectPlate(TNestDocument& doc, double w, double h) {
  return std::make_unique<TNestPlate>(&doc, TRect2D(0, 0, w, h), 0.0);
}

// A block on a w × h virtual plate with one copy of the shape at each position.
inline std::unique_ptr<TNestPartBlock> BlockOf(TNestDocument& doc, TNestPartShape* shape,
                                               const std::vector<TPoint2D>& at, double gap = 1.0,
                                               double w = 1000.0, double h = 1000.0) {
  auto block = std::make_unique<TNestPartBlock>(&doc, gap, w, h);
  for (const TPoint2D& p : at) block->NestedParts().Add(std::make_unique<TNestedPart>(nullptr, shape, p, 0.0));
  return block;
}

// True when the two boxes overlap by more than the tolerance.
inline bool Overlap(const TRect2D& a, const TRect2D& b, double tol) {
  return a.xmin < b.xmax - tol && b.xmin < a.xmax - tol && a.ymin < b.ymax - tol && b.ymin < a.ymax - tol;
}

// The pairs of placed parts whose outlines overlap by more than 1e-3 in area.
inline int OutlineCollisions(const TNestedParts& parts) {
  std::vector<TVPolyline2D> outlines;
  for (TNestedPart* p : parts) outlines.push_back(p->Outline());
  int n = 0;
  for (std::int32_t i = 0; i < parts.Count(); ++i)
    for (std::int32_t j = i + 1; j < parts.Count(); ++j) {
      if (!Overlap(parts[i]->BoundBox(), parts[j]->BoundBox(), 1e-6)) continue;
      n += std::fabs(TPolygonClipAlgo::PolygonIntersection(outlines[i], outlines[j]).Area()) > 1e-3 ? 1 : 0;
    }
  return n;
}

using TBlockFn = std::function<std::unique_ptr<TNestPartBlock>()>;

class TProbeRegular : public TRegular90 {
 public:
  explicit TProbeRegular(const TNsParam& param = TNsParam()) : TRegular90(param) {}

  using TRegular90::FBoundList;
  using TRegular90::FCoedgeList;
  using TRegular90::FGap;
  using TRegular90::FGroupList;
  using TRegular90::FGuessNum;
  using TRegular90::FIncSelf;
  using TRegular90::FLadNestTryOriginalAngle;
  using TRegular90::FLadNestTryRot90;
  using TRegular90::FLen;
  using TRegular90::FMabbVec;
  using TRegular90::FMinTrans;
  using TRegular90::FMinTransVec;
  using TRegular90::FNfpNumLimit;
  using TRegular90::FPlace180;
  using TRegular90::FRatio;
  using TRegular90::FShape;
  using TRegular90::FShapeCnt;
  using TRegular90::FWide;
  using TRegular90::FWithOffset;
  using TRegular90::FX;
  using TRegular90::FY;

  std::unique_ptr<TNestPartBlock> L_Nest(TNestPlate*, TNestPartShape*, double, TGroupCluster*) override {
    return Run("L", OnL);
  }
  std::unique_ptr<TNestPartBlock> Lad_Nest(TNestPlate*, TNestPartShape*, double, TGroupCluster*) override {
    return Run("Lad", OnLad);
  }
  std::unique_ptr<TNestPartBlock> T_Nest(TNestPlate*, TNestPartShape*, double, TGroupCluster*) override {
    return Run("T", OnT);
  }
  std::unique_ptr<TNestPartBlock> Rect_Nest(TNestPlate*, TNestPartShape*, double, TGroupCluster*) override {
    return Run("Rect", OnRect);
  }
  void AdjustCommon(TNestPartBlock&) override { ++AdjustCalls; }

  TBlockFn OnL, OnLad, OnT, OnRect;
  std::vector<std::string> Calls;
  int AdjustCalls = 0;
  // Whether the working lists existed and FGroupList was empty when each pattern started.
  std::vector<bool> ListsFresh;

 private:
  std::unique_ptr<TNestPartBlock> Run(const char* name, const TBlockFn& fn) {
    Calls.push_back(name);
    ListsFresh.push_back(FGroupList && FCoedgeList && FBoundList && FGroupList->Empty());
    return fn ? fn() : nullptr;
  }
};

}  // namespace quorvan::test
