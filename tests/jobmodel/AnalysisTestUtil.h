// Helpers of the shape-analysis tests: an engine whose NFP calculator counts its calls, input
// parts from outlines, and a bare shape whose pack holds an engine part of its own outline.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NFPCalculator.h"

namespace quorvan::test {

inline TVHPolygonList OneRing(const TVPolyline2D& ring) {
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

inline TVHPolygonList PolygonList(std::initializer_list<TPoint2D> points) {
  TVPolyline2D ring(points);
  ring.Close();
  return OneRing(ring);
}

// An engine whose NFP calculator counts its calculations, with a document on it.
struct TCountingJob {
  explicit TCountingJob(TNsParam param = TNsParam())
      : Engine(false, "test", std::string(),
               [this](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType type,
                      const std::string& st, const std::string& ot) {
                 ++Calculations;
                 if (EmptyTurnedPairs && !inner && !(s == o)) return TNFP(TPaths(), type);
                 return TNFPCalculator::CalcNFP(s, o, inner, type, st, ot);
               }),
        Param(std::move(param)),
        Doc(&Engine, nullptr, Param) {}

  // An input part of the outlines with spacing Gap, the line-arc outline made from the polygons
  // unless one is given.
  std::unique_ptr<TNestPart> Part(const TVHPolygonList& outline, double gap = 0.0, std::int32_t amount = 10,
                                  const TLABHPolygonList* lab = nullptr) {
    TNsPartParam param;
    param.GapDist = gap;
    auto host = lab != nullptr ? std::make_shared<THostPart>(Engine, outline, *lab, amount, param)
                               : std::make_shared<THostPart>(Engine, outline, amount, param);
    return std::make_unique<TNestPart>(&Doc, host, false, 0.0, false, false);
  }

  std::atomic<int> Calculations{0};
  // When set, NFPs of two different outlines (a part around its half-turned copy) have no path.
  std::atomic<bool> EmptyTurnedPairs{false};
  TNestEngine Engine;
  TNsParam Param;
  TNestDocument Doc;
};

// A bare shape whose pack holds an engine part of its own outline (no outline clean-up).
class TPackedShape : public TTestShape {
 public:
  TPackedShape(TNestDocument* doc, TVHPolygonList polygons)
      : TTestShape(doc, polygons), FEnginePart(TLABHPolygonList(polygons, true), polygons, "packed", true) {
    GetGeometricInfo()->Add(NoRefShared<IENestPart>(&FEnginePart), TPoint2D(), 0.0);
    SetHull(std::fabs(polygons[0].Outer().Area()));
    SetFill(GetHullArea() / BoundBox().AreaAbs());
  }
  ~TPackedShape() override { SetGeometricInfo(std::make_unique<TNestGeometricPack>(GetNestEngine())); }

 private:
  TNeNestPart FEnginePart;
};

}  // namespace quorvan::test
