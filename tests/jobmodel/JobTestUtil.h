// Job-model test helpers: an engine with a document, a host part stand-in, a part shape whose
// fields a test can set, and outline builders.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>

#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::test {

inline TVPolyline2D RectRing(double x0, double y0, double x1, double y1) {
  return TVPolyline2D::FromRect(TRect2D(x0, y0, x1, y1));
}

inline TVHPolygonList RectList(double x0, double y0, double x1, double y1) {
  TVHPolygonList list;
  list.Add(TVHPolygon(RectRing(x0, y0, x1, y1)));
  return list;
}

// A closed ring of n distinct points on a circle (the first point repeated at the end), starting
// at angle 0 and running counter-clockwise; with clockwise the other way round.
inline TVPolyline2D CircleRing(double cx, double cy, double r, int n, bool clockwise = false) {
  TVPolyline2D ring;
  for (int i = 0; i <= n; ++i) {
    const double a = (clockwise ? -2.0 : 2.0) * std::numbers::pi * (i % n) / n;
    ring.Add(TPoint2D(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return ring;
}

// An engine, the parameters and a document on them.
struct TJobFixture {
  explicit TJobFixture(TNsParam param = TNsParam()) : Param(std::move(param)), Doc(&Engine, nullptr, Param) {}
  TNestEngine Engine{false, "test"};
  TNsParam Param;
  TNestDocument Doc;
};

// A host part whose geometry pack holds one engine part with the given outlines.
class THostPart : public TInterfacedObject, public INestPart {
 public:
  THostPart(TNestEngine& engine, const TVHPolygonList& shape, const TLABHPolygonList& lab, std::int32_t amount,
            TNsPartParam param = TNsPartParam())
      : FEnginePart(lab, shape, "host", true),
        FPack(engine),
        FEmptyPack(engine),
        FShape(shape),
        FAmount(amount),
        FParam(param) {
    FPack.Add(NoRefShared<IENestPart>(&FEnginePart), TPoint2D(), 0.0);
  }
  // Line-arc outline made from the polygons.
  THostPart(TNestEngine& engine, const TVHPolygonList& shape, std::int32_t amount,
            TNsPartParam param = TNsPartParam())
      : THostPart(engine, shape, TLABHPolygonList(shape, true), amount, param) {}

  std::unique_ptr<TVHPolygonList> GetShape() override { return std::make_unique<TVHPolygonList>(FShape); }
  std::int32_t GetAmount() override { return FAmount; }
  TNsPartParam GetPartParam() override { return FParam; }
  std::shared_ptr<INestPart> GetSource() override { return FSourceOverride; }
  std::shared_ptr<INestPart> GetMirrorPart() override { return FMirror; }
  TNestGeometricPack* GetGeometricPack() override {
    if (FNoPack) return nullptr;
    return FUseEmptyPack ? &FEmptyPack : &FPack;
  }

  TNeNestPart FEnginePart;
  TNestGeometricPack FPack;
  TNestGeometricPack FEmptyPack;
  TVHPolygonList FShape;
  std::int32_t FAmount;
  TNsPartParam FParam;
  std::shared_ptr<INestPart> FSourceOverride;
  std::shared_ptr<INestPart> FMirror;
  bool FNoPack = false;
  bool FUseEmptyPack = false;

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<INestPart>(iid) || TInterfacedObject::Implements(iid);
  }
};

// A bare part shape whose fields a test sets directly; it counts its destructions.
class TTestShape : public TNestPartShape {
 public:
  explicit TTestShape(TNestDocument* doc, TVHPolygonList polygons = TVHPolygonList(),
                      std::atomic<int>* destroyed = nullptr)
      : TNestPartShape(doc), FDestroyed(destroyed) {
    FPolygons = std::move(polygons);
  }
  ~TTestShape() override {
    if (FDestroyed != nullptr) ++*FDestroyed;
  }

  std::int32_t GetAmount() override { return FTestAmount; }
  double GetMaxHole() override { return 0.0; }
  std::int32_t GetTotal() override { return FTestAmount; }
  void AddAmountWithMirror(std::int32_t n) override { FTestAmount += n; }
  bool IsMirror() override { return FTestIsMirror; }

  void SetFill(double fill) { FFillRatio = fill; }
  void SetHull(double hull) { FHullArea = hull; }
  void SetGap(double gap) { FGapDist = gap; }
  void SetFeature(std::uint8_t feature) { FShapeFeature = feature; }
  void SetFields(double unitAngle, std::int32_t arcType, double arcLength, bool disableCommon, std::int32_t priority,
                 std::int32_t nestPriority) {
    FUnitAngle = unitAngle;
    FArcType = arcType;
    FArcLength = arcLength;
    FDisableCommon = disableCommon;
    FPriority = priority;
    FNestPriority = nestPriority;
  }
  void SetLAB(TLABHPolygonList lab) { FLABPolygons = std::make_unique<TLABHPolygonList>(std::move(lab)); }
  double MaxHoleField() const { return FMaxHoleArea; }

  std::int32_t FTestAmount = 1;
  bool FTestIsMirror = false;

 private:
  std::atomic<int>* FDestroyed;
};

}  // namespace quorvan::test
