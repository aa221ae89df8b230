// Array information of the decision in hand: the array pattern of a shape at an angle by the
// rect-array code (the shape's own vectors, or the engine's with the corrections for rectangular
// plates and nearly rectangular shapes), the common-edge array of a part group, the common-edge
// step of a shape and the repeat vector of a strip.
//
// Contract of this part of the driver:
// - CalcArrayInfo never raises: on any failure it writes "Error in FUN[CalcArrayInfo]" to the
//   error log and answers the bound-box grid (the box at the angle rounded to whole degrees, with
//   the shape's gap); the alternate vectors keep what the record held. The line is a diagnostic
//   (TCerr::D): the grid is a sound pattern and the run goes on with it, so it is nothing a user
//   acts on (a stop that cuts the engine's array call ends here too). The record is written only
//   at the end, so a failure halfway leaves nothing of a partial answer.
// - Counts made from ratios (rows of the rectangular-plate correction, copies of a row, probes of
//   the column test) are clamped before they become integers: a zero or tiny divisor gives the
//   largest count allowed (rows up to the 32-bit range, row copies up to 100000, which the row
//   building refuses as "Error in FUNC[CalcSecondArrayTrans]"), never undefined behaviour.
// - CalcGroupCoedgeArrayInfo works on the group it is given (the group in hand, FActGroup, is the
//   one its caller passes).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

constexpr std::int64_t kMaxRowCopies = 100000;

double DegToRad(double deg) { return deg * std::numbers::pi / 180.0; }

// Ceil of a ratio held to [lo, hi] (a ratio that is not a number gives hi).
std::int64_t ClampedCeil(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v == v)) return hi;
  const double c = std::ceil(v);
  if (c >= static_cast<double>(hi)) return hi;
  if (c <= static_cast<double>(lo)) return lo;
  return static_cast<std::int64_t>(c);
}

std::int64_t ClampedRound(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v == v)) return hi;
  const double r = std::nearbyint(v);
  if (r >= static_cast<double>(hi)) return hi;
  if (r <= static_cast<double>(lo)) return lo;
  return static_cast<std::int64_t>(r);
}

TNestGeometricPack& PackOf(TNestPartShape* Shape) {
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) throw ENestError("Error in FUNC[CalcArrayInfo]: shape without pack");
  return *pack;
}

// The pack turned by Radian, with m more copies moved by k × Step (k = 1 .. m).
std::unique_ptr<TNestGeometricPack> BuildRow(const TNestGeometricPack& Pack, double Radian, const TPoint2D& Step,
                                             std::int64_t m) {
  if (m > kMaxRowCopies) throw ENestError("Error in FUNC[CalcSecondArrayTrans]");
  std::unique_ptr<TNestGeometricPack> base = Pack.Clone();
  base->Rotate(Radian);
  std::unique_ptr<TNestGeometricPack> row = base->Clone();
  for (std::int64_t k = 1; k <= m; ++k) {
    std::unique_ptr<TNestGeometricPack> copy = base->Clone();
    copy->Translate(Step * static_cast<double>(k));
    row->AddRange(*copy);
  }
  return row;
}

void SwapFirstSecond(TArrayInfo& a) { std::swap(a.ArrayTrans1, a.ArrayTrans2); }

std::unique_ptr<TAutoCoedgeNFPCalculator> MakeCalculator(TUtilStrategy& S, const TNestGeometricPack& Pack,
                                                         IENestPlate* Plate, double Radian) {
  return TAutoCoedgeNFPCalculator::Create(*S.FNestDoc->FNestEngine, Pack, Plate, Radian, S.FNestParam.CoedgeMinLength,
                                          S.FNestParam.CoedgeType == 1);
}

}  // namespace

void TUtilStrategy::CalcArrayInfo(TArrayInfo& Info, TNestPartShape* Shape, double Angle, bool XDir, bool YDir) {
  const double radian = DegToRad(Angle);
  try {
    TArrayInfo a = Info;
    switch (FUseRectArray) {
      case 0:
        a.ArrayTrans1 = Shape->CalcArrayTrans(radian, 2, true);
        break;
      case 8: {
        a = Shape->CalcArrayInfo(radian, true, YDir, true);
        if (AlongAxis(a.ArrayTrans1) == 1 && AlongAxis(a.ArrayTrans2) == -1) SwapFirstSecond(a);
        break;
      }
      case 5:
      case 6:
      case 7:
        a.ArrayTrans1 = Shape->CalcArrayTrans(radian, 1, true);
        break;
      default: {
        // 4.1 The engine's pattern.
        TNestGeometricPack& pack = PackOf(Shape);
        TNestEngine& engine = pack.NestEngine();
        a = engine.CalcArrayInfo(pack, radian, XDir, YDir, Shape->IsSeparated(), ntFine, TPaths(), 1e-4, true);
        // 4.2
        if (XDir && YDir && std::fabs(a.ArrayTrans1.y) <= 1e-6) SwapFirstSecond(a);
        const TRect2D wholeBox = Shape->BoundBoxOfAngle(RoundEvenInt32(Angle));
        // 4.3 Rows less than two part heights apart, a horizontal second vector, a poor filler.
        if (YDir) {
          const double h = wholeBox.Height();
          const double rows = h > 0.0 ? std::floor(std::fabs(a.ArrayTrans1.y) / h) : std::numeric_limits<double>::infinity();
          if (rows <= 1.0 && std::fabs(a.ArrayTrans2.CrossMul(TPoint2D(1.0, 0.0))) < 1e-6 && Shape->GetFillRatio() < 0.8)
            break;
        }
        // 4.4
        if (!(YDir && !XDir)) break;
        const TRect2D box = Shape->BoundBoxOfAngle(Angle);
        const double w = box.Width();
        const double h = box.Height();
        // 4.5 Rectangular-plate correction.
        if (FCurrPlate != nullptr && FCurrPlate->IsRect() && AlongAxis(a.ArrayTrans2) == 0 && Shape->GetWidth() > 10.0) {
          const double g = Shape->GetGapDist();
          const double d1 = std::fabs(a.ArrayTrans2.x - g - w);
          _d1 = d1;
          if (d1 < 0.02) {
            a.ArrayTrans2 = TPoint2D(g + w, 0.0);
          } else if (g > d1 && a.ArrayTrans2.x > 0.85 * w && std::fabs(a.ArrayTrans2.y / a.ArrayTrans2.x) > 1.0) {
            const double r = w > 0.0 ? d1 / w : std::numeric_limits<double>::infinity();
            _d2 = r;
            const double t1 = a.ArrayTrans1.Length();
            const std::int64_t rows =
                (t1 > 0.0 ? ClampedRound((FCurrPlateHeight - h) / t1, std::numeric_limits<std::int32_t>::min() + 1,
                                         std::numeric_limits<std::int32_t>::max() - 1)
                          : std::numeric_limits<std::int32_t>::max() - 1) +
                1;
            _int1 = static_cast<std::int32_t>(rows);
            if (r < 0.05 || (d1 < 5.0 && r < 0.17 && rows <= 5 && h > 2.5 * w) ||
                (d1 < g / 2.0 && r < 0.1 && rows <= 6) || (d1 < 6.5 && r < 0.18 && rows <= 3 && h > 5.0 * w))
              a.ArrayTrans2 = CalcSecondArrayTrans(*Shape, Angle, a.ArrayTrans1, 1);
          }
        }
        // 4.6 Nearly rectangular shapes.
        const double t1y = a.ArrayTrans1.y;
        const double boxArea = box.AreaAbs();
        if (Shape->GetFillRatio() > 0.95 && std::fabs(t1y) > 1e-12 && boxArea > 0.0 && h > 0.0) {
          const double ratio2 = std::fabs(a.ArrayTrans2.y / t1y);
          const double q = Shape->GetHullArea() / boxArea;
          if (ratio2 > 0.1 && q > 0.95 && q < 0.997 && std::fabs(t1y) / h > 0.9 && ratio2 < 0.35) {
            TArrayInfo alt =
                engine.CalcArrayInfo(pack, radian, true, true, Shape->IsSeparated(), ntFine, TPaths(), 1e-6, true);
            if (std::fabs(alt.ArrayTrans1.y) <= 1e-6) SwapFirstSecond(alt);
            if (alt.ArrayTrans1.y < a.ArrayTrans1.y + 1e-4 &&
                std::fabs(alt.CrossProduct()) < 1.001 * std::fabs(a.CrossProduct()))
              a = alt;
          }
        }
        break;
      }
    }
    Info = a;
  } catch (...) {
    TCerr::D("Error in FUN[CalcArrayInfo]");
    try {
      const TRect2D box = Shape->BoundBoxOfAngle(RoundEvenInt32(Angle));
      const double g = Shape->GetGapDist();
      Info.ArrayTrans1 = TPoint2D(0.0, box.Height() + g);
      Info.ArrayTrans2 = TPoint2D(box.Width() + g, 0.0);
    } catch (...) {
      Info.ArrayTrans1 = TPoint2D();
      Info.ArrayTrans2 = TPoint2D();
    }
  }
}

std::uint8_t TUtilStrategy::CalcGroupCoedgeArrayInfo(TArrayInfo& Info, TNestPartGroup* Group, double Angle) {
  // 1.
  const std::int32_t parts = Group->PartCount();
  if (FMaxCoedgeAmount < 2 || static_cast<std::int64_t>(FMaxCoedgeAmount) < 2LL * parts) return 0;
  const double radian = DegToRad(Angle);
  const TRect2D gbox = Group->BoundBoxOfAngle(Angle);
  // 2. Direction.
  bool alongX = false;
  if (FUseRectArray == 8) {
    const double cols = gbox.Width() > 0.0 ? std::ceil(FCurrPlateBnd.Width() / gbox.Width())
                                           : std::numeric_limits<double>::infinity();
    if (static_cast<double>(FMaxCoedgeAmount) < 2.0 * cols) return 0;
    alongX = true;
  }
  // 3. The common-edge step.
  TNestGeometricPack& pack = PackOf(Group);
  std::unique_ptr<TAutoCoedgeNFPCalculator> calc = MakeCalculator(*this, pack, FCurrPlate, radian);
  calc->SetArrayInfo(alongX ? CoedgeVectorX : CoedgeVectorY);
  const TPoint2D A = calc->GetArrayInfo().ArrayTrans1;
  calc.reset();
  const double lenA = A.Length();
  if (lenA <= 1e-6) return 0;
  // 4.
  Info.ArrayTrans1 = A;
  std::uint8_t status = 2;
  // 5. Fewer copies than two full rows.
  const double n = std::min<double>(Group->GetAmount(), FMaxCoedgeAmount);
  const double span = alongX ? FCurrPlateBnd.Width() - gbox.Width() : FCurrPlateBnd.Height() - gbox.Height();
  if (n < 2.0 * span / lenA + 2.0) return status;
  const double w = gbox.Width();
  const double h = gbox.Height();
  const double g = Group->GetGapDist();
  TNestEngine& engine = pack.NestEngine();
  // 6. Second vector of a row of common-edge copies.
  if (FUseRectArray == 2 || FUseRectArray == 3 || FUseRectArray == 9) {
    const std::int64_t m = std::max(ClampedCeil((h + g + 1e-6) / lenA, 0, kMaxRowCopies + 1),
                                    ClampedCeil((w + g + 1e-6) / lenA, 0, kMaxRowCopies + 1));
    std::unique_ptr<TNestGeometricPack> row = BuildRow(pack, radian, A, m);
    TPoint2D t = engine.CalcArrayTrans(*row, 0.0, 0, Group->IsSeparated(), ntFine, true);
    if (t.x < 0.0) t = -t;
    Info.ArrayTrans2 = t;
    status = 4;
    if (FNestParam.CoedgeAll && (FNestParam.CoedgeType != 1 || AlongAxis(t) != 0)) {
      std::unique_ptr<TAutoCoedgeNFPCalculator> rowCalc = MakeCalculator(*this, *row, FCurrPlate, 0.0);
      rowCalc->SetArrayInfo(TArrayInfo{});
      const TPoint2D b = rowCalc->GetArrayInfo().ArrayTrans2;
      if (b.Length() > t.Length() - 2.0 * FNestParam.PartGapDist) Info.ArrayTrans2 = b;
    }
  } else if (FUseRectArray == 8) {
    // 7. Column test against the group's own no-fit polygon.
    const std::int64_t m = ClampedCeil((w + h) / lenA, 0, kMaxRowCopies + 1);
    std::unique_ptr<TNestGeometricPack> row = BuildRow(pack, radian, A, m);
    TPoint2D t = engine.CalcArrayTrans(*row, 0.0, 0, Group->IsSeparated(), ntFine, true);
    if (t.y < 0.0) t = -t;
    const TPoint2D step = ((t.x > 0.0) != (A.x > 0.0)) ? A : -A;
    const TNFP nfp = engine.CalcPartPacksNFP(pack, radian, pack, radian, ntFine, false);
    const std::int64_t k =
        std::min<std::int64_t>(10, step.x != 0.0 ? ClampedCeil(std::fabs(t.x / step.x), 0, 10) + 1 : 10);
    bool pass = true;
    for (std::int64_t j = 0; j < k && pass; ++j) {
      const TPoint2D p = t + step * static_cast<double>(j);
      const TIntPoint ip(static_cast<TCInt>(ToIntCoord(p.x)), static_cast<TCInt>(ToIntCoord(p.y)));
      if (PointInPaths(ip, nfp.Paths)) pass = false;
    }
    if (pass) {
      Info.ArrayTrans2 = t;
      status = 4;
    }
  }
  return status;
}

TPoint2D TUtilStrategy::CalcCoedgeInfo(TNestPartShape* Shape, double Angle, bool XDir) {
  const TPoint2D dir = XDir ? TPoint2D(1.0, 0.0) : TPoint2D(0.0, 1.0);
  std::unique_ptr<TAutoCoedgeNFPCalculator> calc = MakeCalculator(*this, PackOf(Shape), FCurrPlate, DegToRad(Angle));
  calc->SetArrayInfo(TArrayInfo::Create(dir, TPoint2D(0.0, 0.0)));
  return calc->GetArrayInfo().ArrayTrans1;
}

void TUtilStrategy::CalcStripArray(TArrayInfo& Info, TNestPartShape* Strip, bool AlignX) {
  // 1. Common-edge mode; a strip group runs along its own direction.
  const std::int32_t mode = StripCoedgeMode();
  if (IsStripGroup(Strip)) AlignX = StripAlignX(Strip);
  // 2, 3.
  const double g = StripGap();
  Info = TArrayInfo{};
  const TRect2D box = Strip->BoundBox();
  const double extent = AlignX ? box.Height() : box.Width();
  if (AlignX)
    Info.ArrayTrans1.y = extent + g;
  else
    Info.ArrayTrans2.x = extent + g;
  // 4.
  if (mode == 2) {
    FSchemeCoedge = 2;
  } else if (mode == 0) {
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc = MakeCalculator(*this, PackOf(Strip), nullptr, 0.0);
    calc->SetArrayInfo(AlignX ? CoedgeVectorY : CoedgeVectorX);
    const TPoint2D v = calc->GetArrayInfo().ArrayTrans1;
    if (v.Length() > extent - 1e-4) {
      FSchemeCoedge = 2;
      (AlignX ? Info.ArrayTrans1 : Info.ArrayTrans2) = v;
    }
  }
}

}  // namespace quorvan
