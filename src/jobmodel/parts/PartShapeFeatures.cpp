// Shape features of a part shape: the classification into general, rectangle-like, circle-like
// and slender stacking shapes, and the tests that compare two shapes or one shape with a circle or
// a rectangle.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/Symmetry.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

// Answers a pointer into the shape's own polygon list, not a copy, or null when there is no first
// loop to point at.
const TVPolyline2D* FirstOuterLoop(TNestPartShape& Shape) {
  const TVHPolygonList* polygons = Shape.GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return nullptr;
  return &(*polygons)[0].Outer();
}

std::size_t OutlinePoints(TNestPartShape& Shape) {
  const TVPolyline2D* outer = FirstOuterLoop(Shape);
  return outer == nullptr ? 0 : outer->Count();
}

// The vector shortened by the spacing: u × (1 − gap / |u|).
TPoint2D ShortenedBy(const TPoint2D& u, double Gap) { return u * (1.0 - Gap / u.Length()); }

// Rule 2: fill ratio from 0.89 to 0.95. 2, or 0 for no code.
std::uint8_t RectangleTest(TNestPartShape& Shape, TNestEngine& Engine, TNestGeometricPack& Pack, double F,
                           const TRect2D& B) {
  auto arrayInfo = [&](bool dirs) {
    return Engine.CalcArrayInfo(Pack, 0.0, dirs, dirs, false, ntExact, TPaths(), 1e-6, true);
  };
  TArrayInfo info = arrayInfo(false);
  if (AlongAxis(info.ArrayTrans1) != 0 && AlongAxis(info.ArrayTrans2) == 0) {
    const TArrayInfo both = arrayInfo(true);
    const double c1 = std::fabs(info.CrossProduct());
    const double c2 = std::fabs(both.CrossProduct());
    // The second array may replace the first only when its cell has practically the same area.
    // Areas of 50000 and 50000.3 pass, at a relative difference of 6e-6; 100 and 100.005 do not,
    // at 5e-5.
    if (TMathUtils::SameValue(c2, c1, 0.001) || (std::fabs(c2 - c1) / c2 < 1e-5 && std::fabs(c2 - c1) < 1.0))
      info = both;
  }
  // The two AlongAxis results must have opposite signs; a zero from either vector fails as well.
  if (!(AlongAxis(info.ArrayTrans1) * AlongAxis(info.ArrayTrans2) < 0)) return 0;
  const double gap = Shape.GetGapDist();
  // The spacing is taken off each step before the comparison with the box. Steps of 205 and 105
  // with a gap of 5 give 200 × 100 = 20000, which matches a box of that area.
  const double l1 = ShortenedBy(info.ArrayTrans1, gap).Length();
  const double l2 = ShortenedBy(info.ArrayTrans2, gap).Length();
  const double A = B.AreaAbs();
  const double d = std::fabs(l1 * l2 - A);
  // Up to a box area of 1000 the relative limit is the tighter one, above it the absolute 0.1.
  if (!(d < 0.1 && d / A < 0.0001)) return 0;
  if (F >= 0.935 || (F > 0.92 && d < 0.001) || OutlinePoints(Shape) > 450) return 2;
  // The pair test: a shape that gains nothing by pairing with its half-turned copy.
  const TNFP nfp = Engine.CalcPartPacksNFP(Pack, Pi, Pack, 0.0, ntFine, false);
  if (nfp.Paths.empty() || nfp.Paths.front().empty()) throw ENestError("Empty NFP!");
  TVPoint2DList corners;
  // PartPairMinMabb locks the critical section that GetShapeFeature already holds, so that lock
  // has to stay re-entrant.
  Shape.PartPairMinMabb(nfp.Paths.front(), corners, TRect2D::Invalid(), false);
  // Two separate boxes cover twice A, so a pair rectangle above 1.999 × A shows that pairing saves
  // nothing. No corners at all means that no pair was found, which counts the same.
  if (corners.empty() || std::fabs(TVPolyline2D(corners).Area()) > 1.999 * A) return 2;
  return 0;
}

// Rule 3: fill ratio strictly between 0.73 and 0.7866. 3, or 0 for no code.
std::uint8_t CircleTest(TNestPartShape& Shape, TNestEngine& Engine, TNestGeometricPack& Pack, double F,
                        const TRect2D& B) {
  const double W = B.Width(), H = B.Height();
  if (!(std::fabs(W / H - 1.0) < 0.01 && std::fabs(W - H) < 10.0)) return 0;
  const double t0 = Engine.CalcArrayTrans(Pack, 0.0, 0, false, ntFine, false).Length();
  const double eps = std::fabs(t0 / H - 1.0);
  const double phi = std::fabs(W - t0);
  // The bands trade relative against absolute deviation. With W and H of 500 and a step of 504,
  // eps is 0.008 and phi is 4: the first band fails, the second passes.
  if ((eps < 0.002 && phi < 10.0) || (eps < 0.01 && phi < 5.0) || (eps < 0.013 && phi < 0.5) ||
      (eps < 0.016 && phi < 0.15)) {
    const double t3 = Engine.CalcArrayTrans(Pack, 0.0, 3, false, ntFine, false).Length();
    TPoint2D centre;
    if (t3 > H / 2.0 - 0.0003 && std::fabs(t0 / t3 - 1.0) < 0.01 && std::fabs(t3 - t0) < 10.0 &&
        Shape.CalcCoverCircle(centre) < std::max(H, W) / 2.0 + 0.25)
      return 3;
    // A shape that met a band but failed the closer checks ends here; the polygon test below
    // serves only shapes outside the bands.
    return 0;
  }
  const TLABHPolygonList* lab = Shape.LABPolygons();
  if (F > 0.765 && std::fabs(W - t0) < 0.1 && std::fabs(t0 / H - 1.0) < 0.025 && lab != nullptr &&
      lab->Count() == 1 && (*lab)[0].FirstIsCircle())
    return 3;
  return 0;
}

// Rule 4: every other fill ratio. 4 or 5, or 0 for no code.
std::uint8_t StackingTest(TNestPartShape& Shape, TNestEngine& Engine, TNestGeometricPack& Pack, double F) {
  // From 0.62 upwards only arcs go on to the engine call; below it each shape does.
  if (F >= 0.62 && !Shape.GetIsArc()) return 0;
  const TPoint2D t = Engine.CalcArrayTrans(Pack, 0.0, 0, false, ntFine, true);
  // Without an array translation there is no pitch to stack by.
  if (t.IsZero(0.0)) return 0;
  const double e = Shape.MabbEdgeVec(true).Length();
  const double E = Shape.MabbEdgeVec(false).Length();
  const double r = t.Length() / e;
  // With e = 100 and a step of 70, r is 0.7, so the edges decide: E = 400 gives 0.25 and passes, E
  // = 300 gives 0.33 and fails.
  if (!(r < 0.66 || (r >= 0.66 && r < 0.75 && e / E < 0.3))) return 0;
  const TVPolyline2D* outer = FirstOuterLoop(Shape);
  if (outer != nullptr) {
    int first = -1, last = -1;
    if (TPolygonBasicAlgo::ExtremePoints(*outer, t, first, last) / e > 1.35) return 5;
  }
  return 4;
}

}  // namespace

namespace {
// One flag per thread, so a scope opened on an analysis thread does not change what other threads
// see.
thread_local bool AnalysisThread = false;
}  // namespace

// The former value is kept and put back, so a nested scope does not clear the flag for the one
// around it.
TFeatureAnalysisScope::TFeatureAnalysisScope() : FPrevious(AnalysisThread) { AnalysisThread = true; }
TFeatureAnalysisScope::~TFeatureAnalysisScope() { AnalysisThread = FPrevious; }

bool TNestPartShape::FeatureDeferredHere() const { return FeatureDeferred() && !AnalysisThread; }

// Classifies once under the lock and keeps the code. The provisional 1 is answered before the lock
// and is not stored, so a later call can still get the real code. If the engine throws, the field
// stays 0 and the next call tries again.
std::uint8_t TNestPartShape::GetShapeFeature() {
  // Provisional while the analysis threads are still at it.
  if (FeatureDeferredHere()) return 1;
  TCSGuard guard(FCriticalSection);
  if (FShapeFeature != 0) return FShapeFeature;
  const double F = GetFillRatio();
  std::uint8_t code = 0;
  if (F > 0.95) {
    code = 2;
  } else {
    TNestEngine& engine = GetNestEngine();
    TNestGeometricPack& pack = *GetGeometricInfo();
    const TRect2D B = BoundBox();
    if (F >= 0.89) {
      code = RectangleTest(*this, engine, pack, F, B);
    } else if (F > 0.73 && F < 0.7866) {
      code = CircleTest(*this, engine, pack, F, B);
    } else {
      code = StackingTest(*this, engine, pack, F);
    }
  }
  // 0 marks a shape not yet classified, so a test result of 0 is stored as 1, the general shape;
  // otherwise each call would run the engine again.
  FShapeFeature = code == 0 ? 1 : code;
  return FShapeFeature;
}

// Only ratios from 0.62 up to 0.85 need the classification, which can be costly; outside that
// range the ratio alone answers.
bool TNestPartShape::IsUnknownFeature() {
  const double ratio = MabbRatio();
  if (ratio < 0.62) return true;
  if (ratio < 0.85) {
    const std::uint8_t code = GetShapeFeature();
    return code < 2 || code > 6;
  }
  return false;
}

bool TNestPartShape::CanNestAsRect() {
  const std::uint8_t code = GetShapeFeature();
  if (code == 2) return true;
  // Loaded once, so the null test and the later lookup use the same pointer.
  TGroupClusterDict* dict = TGroupClusterDict::GlobalDict.load();
  if (dict == nullptr || code != 1) return false;
  const double F = GetFillRatio();
  if (F > 0.845) return true;
  // Between 0.815 and 0.845 a general shape qualifies only while the dictionary has no bounding
  // box group for it.
  return F > 0.815 && !TGroupClusterDict::HasBoundBoxGroup(dict, this);
}

bool TNestPartShape::SameAs(TNestPartShape* AShape) {
  const double h1 = GetHullArea();
  if (!((h1 - AShape->GetHullArea()) / h1 < 0.01)) return false;
  return BoundBox().IsEqualRel(AShape->BoundBox(), 1e-6);
}

bool TNestPartShape::SameHull(TNestPartShape* AShape) {
  if (!SameAs(AShape)) return false;
  if (!(std::fabs(GetFillRatio() - AShape->GetFillRatio()) < 0.05)) return false;
  const double w1 = GetWidth(), w2 = AShape->GetWidth();
  return (w1 - w2) / std::min(w1, w2) < 0.001;
}

bool TNestPartShape::SimilarTo(TNestPartShape* AShape, bool Rigorous) {
  const double h1 = GetHullArea(), h2 = AShape->GetHullArea();
  if (!(std::fabs(h1 - h2) / h1 < 0.075)) return false;
  const TRect2D b1 = BoundBox(), b2 = AShape->BoundBox();
  const double a1 = b1.AreaAbs(), a2 = b2.AreaAbs();
  if (!(std::fabs(a1 - a2) / a1 < 0.065)) return false;
  const double dw = std::fabs(b1.Width() - b2.Width()) / b1.Width();
  const double dg = std::fabs(b1.Height() - b2.Height()) / b1.Height();
  if (Rigorous) return dw < 0.08 && dg < 0.08;
  // Differences of 0.09 in width and 0.07 in height pass here but fail the rigorous test, which
  // wants both below 0.08.
  return dw < 0.1 && dg < 0.1 && std::min(dw, dg) < 0.08;
}

bool TNestPartShape::SimilarToCircle(bool Rigorous) {
  const TRect2D b = BoundBox();
  const double ratio = std::fabs(b.Width() / b.Height() - 1.0);
  // A circle fills π/4, about 0.7854, of its bounding box; both bands below enclose that value.
  const double q = GetHullArea() / b.AreaAbs();
  if (Rigorous) return ratio < 0.01 && q > 0.7849 && q < 0.786;
  return ratio < 0.025 && q > 0.784 && q < 0.789;
}

bool TNestPartShape::SimilarToRect(bool NoSquare) {
  if (!(FFillRatio > 0.95)) return false;
  if (NoSquare) {
    const TRect2D b = BoundBox();
    // A box of 101 × 100 deviates by 0.01 and counts as a square, so it is refused.
    if (std::fabs(b.Width() / b.Height() - 1.0) <= 0.02) return false;
  }
  return true;
}

double TNestPartShape::HoleArea(double MinHole) {
  const TVHPolygonList* polygons = GetPolygons();
  if (polygons == nullptr || polygons->Empty()) return 0.0;
  // One polygon with two loops has a single hole, so the largest hole is the whole answer and no
  // summing is needed.
  if (polygons->Count() == 1 && (*polygons)[0].Count() == 2) {
    const double maxHole = GetMaxHole();
    return maxHole > MinHole ? maxHole : 0.0;
  }
  const TVHPolygon& first = (*polygons)[0];
  double sum = 0.0;
  // Loop 0 is the outer one, so the holes start at 1. With a MinHole of 50, holes of 30, 50 and 80
  // add up to 80.
  for (std::size_t i = 1; i < first.Count(); ++i) {
    const double a = std::fabs(first[i].Area());
    if (a > MinHole) sum += a;
  }
  return sum;
}

// Answers −1 for shapes that differ, otherwise the value that PolyEqual gives for their outlines.
// The cheap comparisons of kind, count, area and ratio come first, so the outline match runs only
// on likely pairs. A part count of 0 also ends in −1, since no outline is compared.
double TNestPartShape::HullEquals(TNestPartShape* AShape) {
  if (AShape == nullptr) return -1.0;
  const bool mineIsPart = dynamic_cast<TNestPart*>(this) != nullptr;
  const bool otherIsPart = dynamic_cast<TNestPart*>(AShape) != nullptr;
  if (mineIsPart != otherIsPart) return -1.0;
  const std::int32_t count = PartCount();
  if (count != 0 && count != AShape->PartCount()) return -1.0;
  const double h1 = GetHullArea(), h2 = AShape->GetHullArea();
  if (!(std::fabs(h1 - h2) < 0.1 && std::fabs(h1 - h2) / h1 < 1e-6)) return -1.0;
  if (!(std::fabs(MabbRatio() - AShape->MabbRatio()) < 0.001)) return -1.0;
  const TVHPolygonList& mine = *GetPolygons();
  const TVHPolygonList& other = *AShape->GetPolygons();
  double reference = -1.0;
  bool haveReference = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const bool mineHasLoops = !mine[i].Empty(), otherHasLoops = !other[i].Empty();
    if (mineHasLoops != otherHasLoops) return -1.0;
    if (!mineHasLoops) continue;
    const double value = TSymmetry::PolyEqual(mine[i].Outer(), other[i].Outer(), 0.01);
    if (value < 0.0) return -1.0;
    // The first match sets the reference and each later polygon must give the same value within
    // 1e-6; polygons that match one by one but with different values do not make equal shapes.
    if (!haveReference) {
      reference = value;
      haveReference = true;
    } else if (!TMathUtils::SameValue(value, reference, 1e-6)) {
      return -1.0;
    }
  }
  return reference;
}

std::int32_t TNestPartShape::GravityIsLeft(std::int32_t AAngle) {
  const double x = XGravity(AAngle);
  const double c = BoundBoxOfAngle(AAngle).CenterPoint().x;
  if (TMathUtils::IsZero(x - c, 1e-4)) return 0;
  return x < c ? -1 : 1;
}

}  // namespace quorvan
