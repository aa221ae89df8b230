// Tilt angles: the angle at which a long part crosses a rectangle's short side, tilted by the
// smallest tilt that makes it fit, and the confirmation by the inner no-fit polygon of a plate.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "grouping/Orientation.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/nfp/NFPCalculator.h"

namespace quorvan::orientation {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The hull laid across the rectangle and the fit test at a tilt in hundredths of a degree.
struct TTiltSetup {
  double L = 0.0;       // the rectangle's short side
  TPoint2D D;           // the direction across it
  double Beta = 0.0;    // the turn that lays the long edge along D, in [0, 360)
  bool Fits = false;    // the long edge fits across untilted
  bool Valid = false;   // the outline has a box
  TVPolyline2D Hull;    // turned by Beta

  TTiltSetup(const TVPolyline2D& Outline, const TRect2D& Rect) {
    if (Rect.Height() <= Rect.Width()) {
      L = Rect.Height();
      D = TPoint2D(0.0, 1.0);
    } else {
      L = Rect.Width();
      D = TPoint2D(1.0, 0.0);
    }
    TConvexHullCalculator::ConvexHull(Outline, Hull);
    TVPolyline2D corners;
    TPolygonBasicAlgo::ConvexMABB(Hull, corners);
    if (corners.Count() < 4) return;
    const TPoint2D e1 = corners[0] - corners[1];
    const TPoint2D e2 = corners[1] - corners[2];
    const TPoint2D e = e2.SqrLength() > e1.SqrLength() ? e2 : e1;
    if (e.IsZero(0.0)) return;
    Valid = true;
    Beta = TMathUtils::NormDeg(TurnRadian(e, D) * RadToDeg);
    Fits = L > e.Length();
    Hull.Rotate(Beta * DegToRad);
  }

  bool FitsAt(std::int32_t Hundredths) const {
    int first = -1, last = -1;
    const TPoint2D dir = D.Rotated(Hundredths / 100.0 * DegToRad);
    return TPolygonBasicAlgo::ExtremePoints(Hull, dir, first, last) < L - 1e-12;
  }

  double Result(std::int32_t Hundredths) const { return TMathUtils::NormDeg(Beta - Hundredths / 100.0); }
};

}  // namespace

double CalcTiltAngle(const TVPolyline2D& Outline, const TRect2D& Rect) {
  const TTiltSetup s(Outline, Rect);
  if (!s.Valid) return -1.0;
  if (s.Fits) return s.Beta;
  std::int32_t coarse = 5700;
  for (const std::int32_t t : {4500, 4800, 5100, 5400}) {
    if (s.FitsAt(t)) {
      coarse = t;
      break;
    }
  }
  std::int32_t lo = 0, hi = coarse / 100;
  while (lo <= hi) {
    const std::int32_t m = (lo + hi) / 2;
    if (s.FitsAt(m * 100))
      hi = m - 1;
    else
      lo = m + 1;
  }
  if (!s.FitsAt(lo * 100)) return -1.0;
  std::int32_t a = lo * 100;
  for (std::int32_t j = 1; j <= 5; ++j) {
    a = lo * 100 - 20 * j;
    if (!s.FitsAt(a)) break;
  }
  const std::int32_t a0 = a + 20;
  for (std::int32_t j = 1; j <= 10; ++j) {
    a = a0 - 2 * j;
    if (!s.FitsAt(a)) break;
  }
  return s.Result(a + 2);
}

double CalcTiltAngleCcw(const TVPolyline2D& Outline, const TRect2D& Rect) {
  const TTiltSetup s(Outline, Rect);
  if (!s.Valid) return -1.0;
  if (s.Fits) return s.Beta;
  std::int32_t lo = -45, hi = 0;
  while (lo <= hi) {
    const std::int32_t m = (lo + hi) / 2;  // truncates toward zero
    if (s.FitsAt(m * 100))
      lo = m + 1;
    else
      hi = m - 1;
  }
  // Nothing fits from -45 to 0: a tilt beyond 45 degrees is not taken.
  if (hi < -45 || !s.FitsAt(hi * 100)) return -1.0;
  std::int32_t a = hi * 100;
  for (std::int32_t j = 1; j <= 5; ++j) {
    a = hi * 100 + 20 * j;
    if (!s.FitsAt(a)) break;
  }
  const std::int32_t a0 = a - 20;
  for (std::int32_t j = 1; j <= 10; ++j) {
    a = a0 + 2 * j;
    if (!s.FitsAt(a)) break;
  }
  return s.Result(a - 2);
}

namespace {

// The scans of CalcFitTiltCcw (Dir 1) and CalcFitTiltCw (Dir -1), tilts in hundredths of a degree.
double FitTiltScan(const TVPolyline2D& Outline, const TRect2D& Rect, std::int32_t Dir) {
  const TTiltSetup s(Outline, Rect);
  if (!s.Valid) return -1.0;
  if (s.Fits) return s.Beta;
  std::int32_t base = -8000 * Dir;
  if (!s.FitsAt(base)) return -1.0;
  for (const std::int32_t step : {400, 20, 1}) {
    std::int32_t t = base;
    for (std::int32_t k = 1; k <= 20; ++k) {
      t = base + Dir * step * k;
      if (!s.FitsAt(t)) break;
    }
    base = t - Dir * step;
  }
  return s.Result(base);
}

}  // namespace

double CalcFitTiltCcw(const TVPolyline2D& Outline, const TRect2D& Rect) { return FitTiltScan(Outline, Rect, 1); }

double CalcFitTiltCw(const TVPolyline2D& Outline, const TRect2D& Rect) { return FitTiltScan(Outline, Rect, -1); }

bool TryNestAngle(const TVPolyline2D& Outline, TVPolyline2D& PlateOutline, double Angle, TPaths& Paths) {
  Paths.clear();
  TVPolyline2D copy = Outline;
  copy.Rotate(Angle * DegToRad);
  copy.SetIsClockwise(false);
  PlateOutline.SetIsClockwise(true);
  TPaths result;
  TPartNFP(ntFine).Nfp(PlateOutline, copy, true, result);
  if (result.empty()) return false;
  Paths = std::move(result);
  return true;
}

double CalcRectTiltAngle(const TVPolyline2D& Outline, const TRect2D& Rect, TVPolyline2D& PlateOutline, TPaths& Paths) {
  Paths.clear();
  const double a = CalcTiltAngle(Outline, Rect);
  if (a >= 0.0 && TryNestAngle(Outline, PlateOutline, a, Paths)) return a;
  Paths.clear();
  return -1.0;
}

}  // namespace quorvan::orientation
