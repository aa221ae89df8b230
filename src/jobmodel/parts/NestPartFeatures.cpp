// Arcs and feature refinement of an input part: the arc test, the angle that lays an arc along x,
// the promotion to the class of parts that pair into a rectangle, the true-circle test and the
// outer-loop forms of the covering circle, the MABB and the convex hull.
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / Pi;

const TVPolyline2D* OuterLoop(const TVHPolygonList& Polygons) {
  if (Polygons.Empty() || Polygons[0].Empty()) return nullptr;
  return &Polygons[0].Outer();
}

// The turn that brings From onto the direction of To, radians in (−π, π].
double TurnFromTo(const TPoint2D& From, const TPoint2D& To) {
  return std::atan2(From.CrossMul(To), From.DotMul(To));
}

// The quadrilateral the part would be if its slanted side ran along the diagonal of the overlap I
// of its box B with the box R of its half-turned copy; P is the pair's box. Empty when the pair
// lies neither side by side nor one above the other.
TVPolyline2D PairedTrapezoid(const TRect2D& B, const TRect2D& R, const TRect2D& P, const TRect2D& I,
                             const TPoint2D& g) {
  const TPoint2D mid = B.CenterPoint();
  const bool lowerHalf = g.y < mid.y;
  const bool leftHalf = g.x < mid.x;
  if (std::fabs(P.Height() - B.Height()) <= 0.001 && P.Width() - B.Width() > 0.001) {
    if (R.xmin > B.xmin) {  // the copy lies right
      if (lowerHalf) return TVPolyline2D({{I.xmin, I.ymax}, {I.xmax, I.ymin}, {P.xmin, P.ymin}, {P.xmin, P.ymax}});
      return TVPolyline2D({{I.xmax, I.ymax}, {I.xmin, I.ymin}, {P.xmin, P.ymin}, {P.xmin, P.ymax}});
    }
    if (lowerHalf) return TVPolyline2D({{I.xmax, I.ymax}, {I.xmin, I.ymin}, {P.xmax, P.ymin}, {P.xmax, P.ymax}});
    return TVPolyline2D({{I.xmin, I.ymax}, {I.xmax, I.ymin}, {P.xmax, P.ymin}, {P.xmax, P.ymax}});
  }
  if (std::fabs(P.Width() - B.Width()) <= 0.001 && P.Height() - B.Height() > 0.001) {
    if (R.ymin > B.ymin) {  // the copy lies above
      if (leftHalf) return TVPolyline2D({{I.xmin, I.ymax}, {I.xmax, I.ymin}, {P.xmax, P.ymin}, {P.xmin, P.ymin}});
      return TVPolyline2D({{I.xmin, I.ymin}, {I.xmax, I.ymax}, {P.xmax, P.ymin}, {P.xmin, P.ymin}});
    }
    // The copy lies below. With the centroid in the left half the overlap's diagonal runs from its
    // lower-left to its upper-right corner, the diagonal opposite to the right-half case.
    if (leftHalf) return TVPolyline2D({{I.xmin, I.ymin}, {I.xmax, I.ymax}, {P.xmax, P.ymax}, {P.xmin, P.ymax}});
    return TVPolyline2D({{I.xmin, I.ymax}, {I.xmax, I.ymin}, {P.xmax, P.ymax}, {P.xmin, P.ymax}});
  }
  return TVPolyline2D();
}

}  // namespace

// Whether the part can pass the pairing steps at all, told from its outline alone: the pair NFP
// with the half-turned copy is the costliest step of the classification (for a comb it is the
// sum of two combs), and most general parts fail without it.
//
// The pair box P holds B and the copy's box R (both W × H), so side by side P is at least H high,
// and the fill test (q > 60, q = 2 × hull / area(P) × 50 / fill) bounds its area by Pmax; hence
// the overlap I of B and R is at least 2W − Pmax / H wide. The quadrilateral Q then leaves out of
// B a corner triangle with the whole height as one leg and at least that width as the other, and
// the area test (the part's area within Q to 4.5 %) allows at most 4.5 % of the part in it. One
// above the other, likewise with the roles of width and height swapped. When every one of the
// eight smallest such triangles holds 5 % of the part or more, no pair can make class 6.
bool TNestPart::MayPairIntoRectangle(const TVPolyline2D& Outer, const TRect2D& B, double Hull, double Fill) {
  const double W = B.Width(), H = B.Height();
  const double a1 = std::fabs(Outer.Area());
  if (!(W > 0.0 && H > 0.0 && a1 > 0.0 && Hull > 0.0 && Fill > 0.0)) return true;
  const double pMax = 100.0 * Hull / (60.0 * Fill);
  // Legs a little short and the whole side a little shy of the far corner, so that the triangle
  // stays clear of Q under the 0.001 tolerances of the arrangement tests.
  const double sx = (2.0 * W - pMax / H) * 0.999, sy = (2.0 * H - pMax / W) * 0.999;
  const double mx = 0.002 + 1e-6 * W, my = 0.002 + 1e-6 * H;
  auto inTriangle = [&](const TPoint2D& c, const TPoint2D& a, const TPoint2D& b) {
    return TPolygonBasicAlgo::PolygonIntersection(TVPolyline2D({c, a, b}), Outer).Area();
  };
  const double limit = 0.05 * a1;
  for (const bool top : {false, true})
    for (const bool right : {false, true}) {
      const double cx = right ? B.xmax : B.xmin, cy = top ? B.ymax : B.ymin;
      const double inX = right ? -1.0 : 1.0, inY = top ? -1.0 : 1.0;  // into the box
      const TPoint2D corner(cx, cy);
      // Side by side: the leg along x is at least sx, the other the whole height.
      if (!(sx > 0.0) ||
          inTriangle(corner, TPoint2D(cx + inX * sx, cy), TPoint2D(cx, cy + inY * (H - my))) < limit)
        return true;
      // One above the other: the leg along y is at least sy, the other the whole width.
      if (!(sy > 0.0) ||
          inTriangle(corner, TPoint2D(cx, cy + inY * sy), TPoint2D(cx + inX * (W - mx), cy)) < limit)
        return true;
    }
  return false;
}

bool TNestPart::GetIsArc() {
  if (FArcType.load() < 0) {
    TCSGuard guardA(FCriticalSection);
    TCSGuard guardB(FCriticalSectionB);
    if (FArcType.load() < 0) {
      // Classified once: an engine error on the way leaves the part not arc-like. The class is
      // published only when known, so a reader without the locks never sees a passing 0.
      std::int32_t arcType = 0;
      try {
        if (MabbRatio() < 0.55) {
          const double v = CalcArrayTrans(0.0, 0, true).Length();
          const double e = MabbEdgeVec(true).Length();
          const double r = v / (e + GetGapDist());
          const TRect2D box = BoundBox();
          if (IsArcByPitch(r, v / std::min(box.Width(), box.Height()))) arcType = 1;
        }
      } catch (...) {
        FArcType.store(0);
        throw;
      }
      FArcType.store(arcType);
    }
  }
  return FArcType.load() == 1;
}

double TNestPart::CalcLArcXAngle() {
  double a;
  const std::uint8_t code = GetShapeFeature();
  const double regular = GetRegularAngle();
  if ((code == 4 || code == 5) && regular > 0.0 && regular < 360.0) {
    a = regular + 90.0;
  } else {
    const TPoint2D v =
        GetNestEngine().CalcArrayTrans(*GetGeometricInfo(), 0.0, 0, false, ntFine, true);
    a = TurnFromTo(v, TPoint2D(0.0, 1.0)) * RadToDeg;
  }
  const TRect2D box = BoundBoxOfAngle(a);
  const TPoint2D g = Gravity(a);
  return g.x <= box.CenterPoint().x ? TMathUtils::NormDeg(a) : TMathUtils::NormDeg(a + 180.0);
}

bool TNestPart::PitchesBeforePair() {
  const double F = GetFillRatio();
  if (!(F < 0.89) || (F > 0.73 && F < 0.7866)) return false;
  return F < 0.62 || MabbRatio() < 0.55;
}

std::uint8_t TNestPart::GetShapeFeature() {
  if (FeatureDeferredHere()) return 1;
  TCSGuard guard(FCriticalSection);
  const std::uint8_t code = TNestPartShape::GetShapeFeature();
  const double F = GetFillRatio();
  if (code != 1 || !(F < 0.86)) return code;
  const TVPolyline2D* outer = OuterLoop(FPolygons);
  if (outer == nullptr) return FShapeFeature;
  const TRect2D B = BoundBox();
  if (FPairMayMakeRectangle < 0) FPairMayMakeRectangle = MayPairIntoRectangle(*outer, B, GetHullArea(), F) ? 1 : 0;
  if (FPairMayMakeRectangle == 0) return FShapeFeature;

  TNestEngine& engine = GetNestEngine();
  TNestGeometricPack& pack = *GetGeometricInfo();
  // The last step: the array pitches along x and y span the box and the spacing.
  auto pitchesSpanBox = [&] {
    const double gap = GetGapDist();
    const double tx = engine.CalcArrayTrans(pack, 0.0, 1, false, ntFine, true).Length();
    if (!TMathUtils::SameValue(tx, B.Width() + gap, 1e-4)) return false;
    const double ty = engine.CalcArrayTrans(pack, 0.0, 2, false, ntFine, true).Length();
    return TMathUtils::SameValue(ty, B.Height() + gap, 1e-4);
  };
  // The spaced NFP around itself is at hand: the pitches first, spared the pair NFP when they fail.
  const bool pitchesFirst = FPitchesFirst && PitchesBeforePair();
  if (pitchesFirst && !pitchesSpanBox()) return FShapeFeature;
  const TNFP nfp = engine.CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, false);
  TRect2D P;
  const TPoint2D T = PartPairMinAABB(nfp.Paths.empty() ? TPath() : nfp.Paths.front(), P);
  const TRect2D R = BoundBoxOfAngle(static_cast<std::int32_t>(180)).Offset(T);
  const double q = (2.0 * GetHullArea() / P.AreaAbs()) * 50.0 / F;
  if (!(q > 60.0 && q < 95.0)) return FShapeFeature;

  const TRect2D I(std::max(B.xmin, R.xmin), std::max(B.ymin, R.ymin), std::min(B.xmax, R.xmax),
                  std::min(B.ymax, R.ymax));
  if (!I.IsValid()) return FShapeFeature;
  const TVPolyline2D Q = PairedTrapezoid(B, R, P, I, outer->Gravity());
  if (Q.Count() != 4) return FShapeFeature;
  const TVHPolygonList X = TPolygonBasicAlgo::PolygonIntersection(Q, *outer);
  if (X.Empty()) return FShapeFeature;
  const double a1 = std::fabs(outer->Area());
  const double a2 = std::fabs(X[0].Area());
  if (!(std::fabs(a2 - a1) / a1 < 0.045)) return FShapeFeature;
  if (!pitchesFirst && !pitchesSpanBox()) return FShapeFeature;
  FShapeFeature = 6;
  return FShapeFeature;
}

bool TNestPart::OutIsRealCircle() {
  const TNestGeometricPack* pack = GetGeometricInfo();
  if (pack == nullptr || pack->Count() == 0) return false;
  const TLABHPolygonList* lab = pack->GetNestPart(0)->GetOriShape();
  return lab != nullptr && lab->Count() == 1 && (*lab)[0].FirstIsCircle();
}

double TNestPart::CalcCoverCircle(TPoint2D& Centre) {
  const TVPolyline2D* outer = OuterLoop(FPolygons);
  if (outer == nullptr || outer->Empty()) {
    Centre = TPoint2D();
    return 0.0;
  }
  return TPointsBasicAlgo::FindMinCircle(*outer, Centre);
}

void TNestPart::CalcMabb(TVPolyline2D& Rect) {
  Rect.Clear();
  const TVPolyline2D* outer = OuterLoop(FPolygons);
  if (outer == nullptr) return;
  // SimpleMABB leaves the four corners open as points 0 to 3.
  TPolygonBasicAlgo::SimpleMABB(*outer, Rect);
}

TVPolyline2D TNestPart::CalcConvex() {
  TVPolyline2D hull;
  const TVPolyline2D* outer = OuterLoop(FPolygons);
  if (outer != nullptr) outer->ConvexHull(hull);
  return hull;
}

}  // namespace quorvan
