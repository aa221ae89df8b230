// Positions picked on a no-fit polygon path (see PairPositions.h).
#include "jobmodel/groups/PairPositions.h"

#include <cmath>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = 3.14159265358979323846;

struct TCornerRule {
  TCInt Tolerance;
  std::int32_t RetryAgainst;  // −1: none
};

constexpr TCornerRule CornerRules[8] = {{0, -1},    {5000, -1}, {5000, 1},  {6500, 0},
                                        {6500, -1}, {6500, 4},  {5000, -1}, {6500, 6}};
constexpr TCInt RetryTolerance = 20000;

// The codes follow the order of the entries in CornerRules. The vertex index that each search
// reports is dropped, since the callers need the point alone.
TIntPoint FindCorner(const TPath& Path, std::int32_t Code, TCInt Tolerance) {
  std::int32_t index = -1;
  switch (Code) {
    case 0: return TPathUtils::TopLeftPoint(Path, index, Tolerance);
    case 1: return TPathUtils::BottomLeftPoint(Path, index, Tolerance);
    case 2: return TPathUtils::BottomRightPoint(Path, index, Tolerance);
    case 3: return TPathUtils::TopRightPoint(Path, index, Tolerance);
    case 4: return TPathUtils::LeftTopPoint(Path, index, Tolerance);
    case 5: return TPathUtils::LeftBottomPoint(Path, index, Tolerance);
    case 6: return TPathUtils::RightBottomPoint(Path, index, Tolerance);
    case 7: return TPathUtils::RightTopPoint(Path, index, Tolerance);
    default: throw ENestError("Error Message");
  }
}

}  // namespace

TPoint2D TPathCorners::Point(std::int32_t Code) {
  // The range is tested before the cast; a negative code would otherwise turn into a huge index
  // into the arrays.
  if (Code < 0 || Code > 7) throw ENestError("Error Message");
  const std::size_t c = static_cast<std::size_t>(Code);
  if (FKnown[c]) return FPoints[c];
  const TCornerRule& rule = CornerRules[c];
  TPoint2D p = TPathUtils::CreatePoint2D(FindCorner(FPath, Code, rule.Tolerance));
  // Whether the wider search runs depends on the order of the requests. Asking for 2 after 1 can
  // widen it; asking for 2 first keeps the narrow result for the life of the object, as later
  // calls return at the FKnown test.
  if (rule.RetryAgainst >= 0 && Known(rule.RetryAgainst) &&
      p.Equals(FPoints[static_cast<std::size_t>(rule.RetryAgainst)], 0.01))
    p = TPathUtils::CreatePoint2D(FindCorner(FPath, Code, RetryTolerance));
  FPoints[c] = p;
  FKnown[c] = true;
  return p;
}

std::int32_t FindContactMaxLocation(TNestPlate& Plate, TNestPartShape& Shape, double Angle, const TPath& Path,
                                    bool CheckOccupied, TPoint2D& Location) {
  TPathCorners corners(Path);
  const TRect2D plateBox = Plate.BoundBox();
  const double a = Angle * Pi / 180.0;
  std::int32_t taken = -1;
  TPoint2D chosen;
  auto take = [&](std::int32_t code) {
    taken = code;
    chosen = corners.Point(code);
  };

  // Contact with the plate border at the plate corners.
  double bestContact = -1e-7;
  // bestContact starts at −1e-7 and has to be beaten by more than 1e-6, so a ratio of 0 takes no
  // corner, and nearly equal ratios keep the lower code.
  for (std::int32_t c = 0; c < 4; ++c) {
    if (CheckOccupied && Plate.IsOccupied(c)) continue;
    const double r = Shape.ContactRatio(a, corners.Point(c), plateBox);
    if (r > bestContact + 1e-6) {
      bestContact = r;
      take(c);
      if (r > 1.999999) break;
    }
  }
  const std::int32_t placed = Plate.NestedParts().Count();
  if (taken < 0 || (bestContact < 0.01 && placed >= 4 && placed <= 6)) {
    if (Shape.ContactRatio() > 0.99) {
      const double r = Shape.ContactRatio(a, corners.Point(4), plateBox);
      if (r > bestContact) {
        bestContact = r;
        take(4);
      }
    }
  }

  // Overlap with the boxes of the placed parts.
  if (taken < 0 || (!CheckOccupied && bestContact < 0.99)) {
    // The pass starts from 1e-6 and not from bestContact, so an overlap overrides the contact
    // choice: contact 0.6 at code 1 gives way to overlap 0.1 at code 3.
    double bestOverlap = 1e-6;
    for (std::int32_t c = 0; c < 5; ++c) {
      const double o = Shape.OverlapRatio(&Plate, a, corners.Point(c));
      if (o > bestOverlap) {
        bestOverlap = o;
        take(c);
      }
      // An overlap of 0.6 at code 0 does not end the scan; code 1 is still measured and may beat
      // it.
      if (c > 0 && o > 0.5) break;
    }
    // A best above 0.38 was taken in this pass.
    if (bestOverlap > 0.38 && bestOverlap < 0.55) {
      // A best of 0.45 gives codes 5 to 7 a try, while 0.6 or 0.2 stands without one.
      for (std::int32_t c = 5; c < 8; ++c) {
        const double o = Shape.OverlapRatio(&Plate, a, corners.Point(c));
        if (o > bestOverlap) {
          bestOverlap = o;
          take(c);
        }
      }
    }
  }
  if (taken >= 0) Location = chosen;
  return taken;
}

std::optional<TPoint2D> CalcMinCrossPos(const TPath& Path, const TNestGeometricPack& Pack, const TPoint2D& Direction) {
  TRect2D box = TRect2D::Invalid();
  for (const TIntPoint& q : Path) box.Extend(TPathUtils::CreatePoint2D(q));
  const TNFP nfp = Pack.NestEngine().CalcPartPacksNFP(Pack, 0.0, Pack, 0.0, ntFine, true);
  if (nfp.Paths.empty() || nfp.Paths[0].empty()) return std::nullopt;
  const TPath& ring = nfp.Paths[0];
  const std::size_t n = ring.size();
  // The first vertex stays the answer when no candidate lies in the box.
  TPoint2D result = TPathUtils::CreatePoint2D(ring[0]);
  double best = 3.4028234663852886e38;
  // The margin admits candidates on the border of the box. An empty Path leaves the box invalid,
  // and consider then turns every candidate away.
  const TRect2D inBox = box.IsValid() ? box.InflatedRect(1e-6) : box;
  auto consider = [&](const TPoint2D& q) {
    if (!inBox.IsValid() || q.x < inBox.xmin || q.x > inBox.xmax || q.y < inBox.ymin || q.y > inBox.ymax) return;
    const double value = std::fabs(q.CrossMul(Direction));
    if (!(value < 1.001 * best)) return;
    // Only a smaller value lowers best. With best 10, a shorter candidate at 10.005 becomes the
    // result but best stays 10, so the limit of 10.01 cannot creep upwards over many candidates.
    if (value < best) {
      result = q;
      best = value;
    } else if (q.Length() < result.Length()) {
      result = q;
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D v = TPathUtils::CreatePoint2D(ring[i]);
    const TPoint2D w = TPathUtils::CreatePoint2D(ring[(i + 1) % n]);
    consider(v);
    // The midpoint can beat both ends: for the edge (0,4) to (4,0) and direction (1,1) the ends
    // give 4, the midpoint (2,2) gives 0.
    consider((v + w) * 0.5);
  }
  return result;
}

}  // namespace quorvan
