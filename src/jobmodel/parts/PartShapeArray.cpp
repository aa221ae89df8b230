// Array geometry of a part shape: array translations and vectors through the engine, pitch
// ratios, row counts, array-cell comparisons, and the second array vector with its alignment to
// the plate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/nfp/ArrayInfoAlgo.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;
constexpr double RadToDeg = 180.0 / Pi;

// Limits the value before the cast, because converting a double outside the 32-bit range is
// undefined. A NaN fails the comparison inside std::max and so ends as the lowest 32-bit value.
std::int32_t ClampToInt32(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::min(hi, std::max(lo, v)));
}

// The result of `while (v > 0) v -= t` followed by `while (|v| > t) v += t` for t > 0 (v ends in
// [−t, 0]), by exact remainders instead of the loops.
double FoldDown(double v, double t) {
  // With t = 3, v = 7 leaves r = 1 and gives −2, and v = −7 leaves r = −1 and gives −1. Exact
  // multiples keep the loops' end points: 6 gives 0, −6 gives −3.
  const double r = std::fmod(v, t);  // exact, sign of v, |r| < t
  if (v > 0.0) return r == 0.0 ? 0.0 : r - t;
  if (v < -t) return r == 0.0 ? -t : r;
  return v;
}

// The result of `while (v < 0) v += t` followed by `while (v > t) v -= t` for t > 0 (v ends in
// [0, t]).
double FoldUp(double v, double t) {
  // With t = 3, v = −7 gives 2 and v = 7 gives 1; of the exact multiples, −6 gives 0 and 6 gives
  // 3.
  const double r = std::fmod(v, t);
  if (v < 0.0) return r == 0.0 ? 0.0 : r + t;
  if (v > t) return r == 0.0 ? t : r;
  return v;
}

// Callers run this first because the length later divides extents and row lengths. The negated
// comparison also rejects a NaN length, which a plain L < 1e-6 would let through.
void CheckFirstTrans(const TPoint2D& FirstTrans) {
  const double L = FirstTrans.Length();
  if (!(L >= 1e-6) || !std::isfinite(L)) throw ENestError("Error Message");
}

}  // namespace

// --- Array measures ---

TPoint2D TNestPartShape::CalcArrayTrans(double Radian, std::int32_t Axis, bool WithGap) {
  return GetNestEngine().CalcArrayTrans(*GetGeometricInfo(), Radian, Axis, IsSeparated(), ntFine,
                                     WithGap);
}

TArrayInfo TNestPartShape::CalcArrayInfo(double Radian, bool XDir, bool YDir, bool WithGap) {
  return GetNestEngine().CalcArrayInfo(*GetGeometricInfo(), Radian, XDir, YDir, IsSeparated(), ntFine,
                                    TPaths(), 1e-6, WithGap);
}

// A low score means that the copies interlock along y: a pitch of 5 at a box height of 20 gives
// 0.25. The engine takes radians while the box cache is asked in degrees, hence the conversion.
double TNestPartShape::CalcArrayScore(double Radian) {
  TCSGuard guard(FCriticalSection);
  const TPoint2D t = GetNestEngine().CalcArrayTrans(*GetGeometricInfo(), Radian, 2, IsSeparated(),
                                                 ntFine, true);
  return t.Length() / BoundBoxOfAngle(Radian * RadToDeg).Height();
}

double TNestPartShape::CalcArrayMinScore() {
  const double s0 = CalcArrayScore(0.0);
  // A score this low is answered at once, which saves the engine call for the quarter turn.
  if (s0 < 0.25) return s0;
  return std::min(s0, CalcArrayScore(Pi / 2.0));
}

std::int32_t TNestPartShape::YColCount(double PlateHeight, double AAngle) {
  double ratio = 0.0;
  return YColCount(PlateHeight, AAngle, ratio);
}

std::int32_t TNestPartShape::YColCount(double PlateHeight, double AAngle, double& TransRatio) {
  // Lock A has to come first: the box lookup enters A again while B is held, and that cannot block
  // only because this thread already owns A.
  TCSGuard guardA(FCriticalSection);
  TCSGuard guardB(FCriticalSectionB);
  const double h = BoundBoxOfAngle(AAngle).Height();
  const double p = CalcArrayTrans(AAngle * DegToRad, 2, true).Length();
  if (!(p > 0.0) || !std::isfinite(p)) throw ENestError("Error in FUNC[YColCount]");
  TransRatio = p / h;
  // A plate height of 100 with h = 20 and p = 15 gives floor(5.33) + 1 = 6. A plate lower than the
  // box gives 0 or a negative count, as for height 0, h = 40 and p = 15: floor(−2.67) + 1 = −2.
  return ClampToInt32(std::floor((PlateHeight - h) / p) + 1.0);
}

std::int32_t TNestPartShape::YColCountMax(double PlateHeight) {
  // Re-entering lock A in both calls is allowed, and holding it here keeps the two counts one
  // step.
  TCSGuard guard(FCriticalSection);
  return std::max(YColCount(PlateHeight, 0.0), YColCount(PlateHeight, 90.0));
}

std::int32_t TNestPartShape::YColCountMin(double PlateHeight) {
  TCSGuard guard(FCriticalSection);
  return std::min(YColCount(PlateHeight, 0.0), YColCount(PlateHeight, 90.0));
}

double TNestPartShape::CompareArrayInfoWith(TNestPartShape* AShape, std::int32_t ArrayDir) {
  if (AShape == nullptr) throw ENestError("Error in FUNC[CompareArrayInfoWith]");
  const bool xdir = ArrayDir == 1;
  const bool ydir = ArrayDir == 0;
  TCSGuard guard(FCriticalSection);
  const double mine = CalcArrayInfo(0.0, xdir, ydir, true).CrossProduct();
  const double other = AShape->CalcArrayInfo(0.0, xdir, ydir, true).CrossProduct();
  if (other == 0.0 || !std::isfinite(other)) throw ENestError("Error in FUNC[CompareArrayInfoWith]");
  // The sign of a cross product depends only on the order of the two vectors, so it is dropped:
  // cells of 200 and −250 compare as 0.8.
  return std::fabs(mine / other);
}

// --- Second array vector ---

TPoint2D TNestPartShape::AlignSecondArrayTrans(TPoint2D V, const TPoint2D& FirstTrans, const TRect2D& Box,
                                               const TRect2D& PlateRect, double Gap, double HullArea,
                                               double FillRatio, bool Fix,
                                               const std::function<TPoint2D()>& Alternative) {
  const double L = FirstTrans.Length();
  const int a = AlongAxis(FirstTrans);
  if (Fix && a != 0 && AlongAxis(V) == 0) {
    if (!std::isfinite(V.x) || !std::isfinite(V.y)) throw ENestError("Error in FUNC[AlignSecondArrayTrans]");
    double P, Q, B, along, across;
    if (a == 1) {
      // First vector along y: rows run up the plate; v.y folded into [−L, 0].
      P = PlateRect.Height();
      Q = PlateRect.Width();
      B = Box.Height();
      // Negating V, or adding whole multiples of the first vector to it, describes the same array,
      // so both are free to use for normalising. The flip also makes V.x positive, which the final
      // trim relies on.
      if (V.x < 0.0) V = -V;
      V.y = FoldDown(V.y, std::fabs(FirstTrans.y));
      along = V.y;
      across = std::fabs(V.x);
    } else {
      // First vector along x: v.x folded into [0, L].
      P = PlateRect.Width();
      Q = PlateRect.Height();
      B = Box.Width();
      // After the flip V.x is not positive, so the fold moves it upwards: 7 with a first vector of
      // length 5 becomes −7, then 3.
      if (V.x > 0.0) V = -V;
      V.x = FoldUp(V.x, std::fabs(FirstTrans.x));
      along = V.x;
      across = std::fabs(V.y);
    }
    // The alternative may cost an engine call, so it is asked for only here. Unless forced, it
    // wins only if its row spacing stays below 1.01 times the present one: against 100, a spacing
    // of 100.5 is taken and 101.5 is not.
    auto tryAlternative = [&](bool always) {
      const TPoint2D w = Alternative();
      if (always) {
        V = w;
      } else if (a == 1) {
        if (std::fabs(w.x) < 1.01 * std::fabs(V.x)) V = w;
      } else if (std::fabs(w.y) < 1.01 * std::fabs(V.y)) {
        V = w;
      }
    };
    // Copies of the first row along P, and of a row moved by along.
    const double F = std::floor((P - B) / L) + 1.0;
    if (F > 1.0) {
      // A positive shift shortens the room for the moved row: P = 100, B = 20, L = 15 give F = 6,
      // and along = 8 gives S = 5. Since along is never positive for a first vector along y, S < F
      // arises only for one along x.
      const double S = std::floor((P - B - along) / L) + 1.0;
      // D is the row spacing of unstaggered boxes, the box side across the rows plus the gap, so D
      // − across is what staggering saves per row.
      const double D = Box.Width() + Box.Height() - B + Gap;
      if (S < F && D > across && (D - across) / D < 0.125) {
        // Area case: the staggered rows lose copies along P for little height across.
        if ((F - S) * (0.6 * Box.AreaAbs() + 0.4 * HullArea) > (D - across) * P) tryAlternative(true);
      } else {
        bool smallShift = false;
        if (F == S && std::fabs(along) < 5.0 && std::fabs(along) < L / 30.0) {
          smallShift = true;
        } else if (F == S - 1.0 && 0.01 < along && along < std::min(1.5, L / 50.0)) {
          smallShift = true;
        } else if (F <= S && along < -0.9 * L && std::fabs(along + L) < std::min(4.0, L / 35.0)) {
          smallShift = true;
          // A shift of almost −L is the same as a small positive one: L = 100 and along = −98
          // become 2. Only the local value changes, V keeps its fold.
          along += L;
        }
        const double m = std::floor(Q / across);
        if (smallShift && m > 2.0) {
          // The last test grows with the square of the row count: m = 5, along = 4 and across = 20
          // give 0.3 × 16 × 80 = 384, enough for a hull area of 300.
          if (m > 10.0 || (along < 2.0 && across > 0.88 * D) ||
              (m >= 4.0 && 0.3 * (m - 1.0) * (m - 1.0) * std::fabs(along) * across > HullArea))
            tryAlternative(false);
        }
      }
    }
  }
  // Final trim of a wide pitch across rows along y.
  if (FillRatio > 0.85 && a == 1 && V.x > 10.0 && V.x > 10.0 * Gap && PlateRect.Width() / V.x > 4.0)
    V.x -= std::min(0.001, Gap / 100.0);
  // The trim also runs without Fix and never exceeds 0.001; a gap of 0.05 takes off 0.0005 and a
  // gap of 0 nothing.
  return V;
}

TPoint2D TNestPartShape::CalcSecondArrayTrans(const TPoint2D& FirstTrans, double Radian, const TRect2D& PlateRect,
                                              bool Fix, bool WithGap) {
  CheckFirstTrans(FirstTrans);
  const TRect2D box = BoundBoxOfAngle(Radian * RadToDeg);
  const double L = FirstTrans.Length();
  const int a = AlongAxis(FirstTrans);
  const double gap = GetGapDist();

  // Copies in a row.
  double extent;
  if (a != 0) {
    // The row must outreach one shape plus its neighbour's offset: a 30 × 20 box with gap 2 gives
    // 52, so L = 15 needs 4 copies besides the first.
    extent = box.Height() + box.Width() + gap;
  } else {
    extent = TPolygonBasicAlgo::SimpleDiameter(CalcConvex()) + MabbWidth() + gap;
  }
  const double copies = std::ceil(extent / L);
  // Checked before the cast and before any cloning, since a tiny first vector would ask for a huge
  // row; the negated form also stops a NaN.
  if (!(copies <= static_cast<double>(MaxRowCopies))) throw ENestError("Error in FUNC[CalcSecondArrayTrans]");
  const std::int32_t n = static_cast<std::int32_t>(std::max(0.0, copies));

  // The row: the pack turned by the radian and n copies moved along the first vector.
  std::unique_ptr<TNestGeometricPack> base = GetGeometricInfo()->Clone();
  base->Rotate(Radian);
  std::unique_ptr<TNestGeometricPack> row = base->Clone();
  for (std::int32_t i = 1; i <= n; ++i) {
    std::unique_ptr<TNestGeometricPack> copy = base->Clone();
    // Each copy starts from the unmoved base and takes the full multiple, so rounding errors do
    // not add up along the row.
    copy->Translate(FirstTrans * static_cast<double>(i));
    row->AddRange(*copy);
  }

  TNestEngine& engine = GetNestEngine();
  const bool separated = IsSeparated();
  // The radian is 0 here because the row has already been turned.
  const TPoint2D v = engine.CalcArrayTrans(*row, 0.0, 0, separated, ntFine, WithGap);
  // The callback captures the row by reference, which holds because it is called only during this
  // call. It asks for a vector square to the first one: axis 1 (x) for a first vector along y,
  // else axis 2.
  return AlignSecondArrayTrans(v, FirstTrans, box, PlateRect, gap, GetHullArea(), GetFillRatio(), Fix, [&] {
    return engine.CalcArrayTrans(*row, 0.0, a == 1 ? 1 : 2, separated, ntFine, WithGap);
  });
}

TPoint2D TNestPartShape::CalcBest2ndArrayTrans(const TPoint2D& FirstTrans, double Radian, const TRect2D& PlateRect,
                                               bool Fix, bool WithGap) {
  CheckFirstTrans(FirstTrans);
  const TRect2D box = BoundBoxOfAngle(Radian * RadToDeg);
  const int a = AlongAxis(FirstTrans);
  TNestGeometricPack& pack = *GetGeometricInfo();
  const TNFP nfp = GetNestEngine().CalcPartPacksNFP(pack, Radian, pack, Radian, ntFine, WithGap);
  // A region whose paths are all empty counts as no region, just like one without paths.
  if (std::none_of(nfp.Paths.begin(), nfp.Paths.end(), [](const TPath& p) { return !p.empty(); }))
    throw ENestError("Error NFP!!!");
  const TPoint2D v = TArrayInfoAlgo::CalcBest2ndArrayTrans(nfp.Paths, FirstTrans, 0.0001);
  // The alternative searches the same paths again in a fixed direction, so no second NFP is
  // computed.
  return AlignSecondArrayTrans(v, FirstTrans, box, PlateRect, GetGapDist(), GetHullArea(), GetFillRatio(), Fix, [&] {
    return TArrayInfoAlgo::Calc2ndArrayTrans(nfp.Paths, FirstTrans, a == 1 ? TPoint2D(1.0, 0.0) : TPoint2D(0.0, 1.0));
  });
}

}  // namespace quorvan
