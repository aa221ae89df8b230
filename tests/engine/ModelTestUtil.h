// Host part and plate stand-ins whose outlines and state counters a test can change, and outline
// builders for the model tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "engine/EngineIntf.h"
#include "engine/NestModel.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::test {

inline TVPolyline2D RectRing(double x0, double y0, double x1, double y1) {
  return TVPolyline2D::FromRect(TRect2D(x0, y0, x1, y1));
}

inline TVHPolygonList RectShape(double x0, double y0, double x1, double y1) {
  TVHPolygonList list;
  list.Add(TVHPolygon(RectRing(x0, y0, x1, y1)));
  return list;
}

// A closed n-gon approximating a circle.
inline TVPolyline2D CircleRing(double cx, double cy, double r, int n = 64) {
  TVPolyline2D ring;
  for (int i = 0; i <= n; ++i) {
    // The loop runs to n inclusive and i % n makes the last point use angle 0 again, so it equals
    // the first exactly, without rounding error. With n = 3 the ring has four points, the fourth
    // repeating the first.
    const double a = 2.0 * std::numbers::pi * (i % n) / n;
    ring.Add(TPoint2D(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return ring;
}

class TTestPart : public TNoRefObject, public IENestPart {
 public:
  // The first outline is set without a bump, so a new part starts with a state count of 0.
  TTestPart(std::int64_t id, TVHPolygonList shape) : FId(id) { SetShape(std::move(shape), false); }

  // New outlines (the line-arc outline made from the polygons) and, when asked, a higher counter.
  void SetShape(TVHPolygonList shape, bool bump = true) {
    // The line-arc outline must be built before the polygons are moved into FShape; in the other
    // order it would read a moved-from list.
    FLAB = TLABHPolygonList(shape, true);
    FShape = std::move(shape);
    // Passing false changes the outlines behind an unchanged counter, so a test can tell whether a
    // reader goes by the counter or by the shape.
    if (bump) ++FStateCount;
  }

  std::int64_t GetID() const override { return FId; }
  std::int32_t StateCount() const override { return FStateCount; }
  // The pointer leads into the part's own optional: a later SetShape changes what it shows, and a
  // test that resets the public field gets null here.
  const TLABHPolygonList* GetOriShape() override { return FLAB ? &*FLAB : nullptr; }
  const TVHPolygonList* GetShape() override { return FShape ? &*FShape : nullptr; }
  std::string GetName() const override { return "part" + std::to_string(FId); }
  bool CanCoEdge() const override { return false; }

  std::int64_t FId;
  std::int32_t FStateCount = 0;
  std::optional<TVHPolygonList> FShape;
  std::optional<TLABHPolygonList> FLAB;

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<IENestPart>(iid) || TNoRefObject::Implements(iid);
  }
};

class TTestPlate : public TNoRefObject, public IENestPlate {
 public:
  TTestPlate(std::int64_t id, TVHPolygon shape, double gap = 0.0) : FId(id), FShape(std::move(shape)), FGap(gap) {}

  // Switches the plate to separate margins, in the order left, right, bottom, top. FGap keeps its
  // value and the state count is not raised, so a test that needs a visible change must raise
  // FStateCount itself.
  void SetMargins(double l, double r, double b, double t) {
    FDiff = true;
    FL = l;
    FR = r;
    FB = b;
    FT = t;
  }

  std::int64_t GetID() const override { return FId; }
  std::int32_t StateCount() const override { return FStateCount; }
  const TVHPolygon* GetShape() override { return FShape ? &*FShape : nullptr; }
  bool GetDiffGapDist() const override { return FDiff; }
  double GetGapDist() const override { return FGap; }
  // Until SetMargins is called these are all 0, even when FGap is not, so GetDiffGapDist tells
  // which of the two applies.
  void GetLRBTGapDist(double& l, double& r, double& b, double& t) const override {
    l = FL;
    r = FR;
    b = FB;
    t = FT;
  }

  std::int64_t FId;
  std::int32_t FStateCount = 0;
  std::optional<TVHPolygon> FShape;
  double FGap = 0.0;
  bool FDiff = false;
  double FL = 0.0, FR = 0.0, FB = 0.0, FT = 0.0;

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<IENestPlate>(iid) || TNoRefObject::Implements(iid);
  }
};

}  // namespace quorvan::test
