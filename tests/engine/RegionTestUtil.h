// Helpers for the feasible-region tests: areas and comparisons of integer regions, sample points of
// a region, and an independent check of a placement against the placed parts and the plate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PartModel.h"
#include "engine/PlateModel.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"

namespace quorvan::test {

// Signed area of integer paths in model units squared.
inline double ModelArea(const TPaths& paths) {
  double a = 0.0;
  for (const TPath& p : paths) a += TPathUtils::Area(p);
  return a / (IntScale * IntScale);
}

// Area where exactly one of the two regions lies (model units squared).
inline double XorArea(const TPaths& a, const TPaths& b) {
  return ModelArea(TClipperUtils::Xor(a, b, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
}

// Area of a region that is wider than the engine's fit gap on both sides: the region opened by
// the fit gap (model units squared).
inline double AreaBeyondFitGap(const TPaths& region) {
  if (region.empty()) return 0.0;
  return ModelArea(TPolyOffsetter::OffsetPathsToPaths(region, -FitGapDist * IntScale, 2, 0.0));
}
// The same of the places in a and not in b.
inline double DifferenceBeyondFitGap(const TPaths& a, const TPaths& b) {
  return AreaBeyondFitGap(TClipperUtils::Difference(a, b, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
}

inline double Perimeter(const TPaths& paths) {
  double length = 0.0;
  for (const TPath& p : paths)
    for (std::size_t i = 0; i < p.size(); ++i) {
      const TIntPoint& a = p[i];
      const TIntPoint& b = p[(i + 1) % p.size()];
      length += std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
    }
  return length / IntScale;
}

// Inside a region whose outer rings are positive and holes negative (boundary counts as inside).
inline bool InsideRegion(const TPaths& region, const TIntPoint& p) {
  int winding = 0;
  for (const TPath& path : region) {
    if (path.size() < 3) continue;
    if (TClipperUtils::PointInPolygon(p, path) != 0) winding += TClipperUtils::Orientation(path) ? 1 : -1;
  }
  return winding > 0;
}

// Every vertex (at most MaxVertices, evenly spread), the middle of every sampled edge, and up to
// Interior random points inside the region.
inline std::vector<TIntPoint> SamplePoints(const TPaths& region, std::size_t MaxVertices, std::size_t Interior,
                                           unsigned Seed) {
  std::vector<TIntPoint> result;
  std::size_t total = 0;
  for (const TPath& p : region) total += p.size();
  if (total == 0) return result;
  const std::size_t stride = std::max<std::size_t>(1, total / std::max<std::size_t>(1, MaxVertices));
  std::size_t k = 0;
  for (const TPath& p : region)
    for (std::size_t i = 0; i < p.size(); ++i, ++k) {
      if (k % stride != 0) continue;
      result.push_back(p[i]);
      const TIntPoint& q = p[(i + 1) % p.size()];
      result.push_back(TIntPoint((p[i].X + q.X) / 2, (p[i].Y + q.Y) / 2));
    }
  const TIntRect box = TPathUtils::IntBoundbox(region);
  std::mt19937 rng(Seed);
  std::uniform_int_distribution<long long> dx(box.left, box.right), dy(box.top, box.bottom);
  for (std::size_t tries = 0, found = 0; found < Interior && tries < Interior * 200; ++tries) {
    const long long y = dy(rng);  // one draw a statement: the same points under every compiler
    const long long x = dx(rng);
    const TIntPoint p(x, y);
    if (!InsideRegion(region, p)) continue;
    result.push_back(p);
    ++found;
  }
  return result;
}

// Checks a placement on its own geometry, without the NFP code: the part's fit-gap outline at the
// position must not overlap any placed part's fit-gap outline grown by the spacing less the fit
// gap (round joins, chords inside the exact offset), and must stay inside the plate's fit-gap
// outline (with margins when asked), grown by 1e-4 for rounding. Overlaps below 1e-6 square model
// units count as touching.
class TPlacementChecker {
 public:
  static constexpr double AreaTolerance = 1e-6;
  static constexpr double PlateSlack = 1e-4;

  TPlacementChecker(TBasePlate& Plate, double Spacing, bool WithPlateOffset)
      : FPlate(Plate), FGrowBy(Spacing - FitGapDist) {
    const TVHPolygonListPtr outline =
        WithPlateOffset ? Plate.GetOffsetHPolygonsWithFitGap() : Plate.GetOriHPolygonsWithFitGap();
    FPlatePaths =
        TPathUtils::CreatePaths(*TPolyOffsetter::OffsetHPolygons(*outline, PlateSlack, 2, OffsetStepAngle));
  }

  // Empty when the placement is sound, else what is wrong.
  std::string Check(const TAnglePart& Part, const TIntPoint& Pos) {
    TVHPolygonList shape = *Part.OriHPolygonsWithFitGap();
    shape.Move(TPathUtils::CreatePoint2D(Pos));
    const TPaths a = TPathUtils::CreatePaths(shape);
    const TIntRect ab = TPathUtils::IntBoundbox(a);
    std::ostringstream fault;
    const double out = ModelArea(TClipperUtils::Difference(a, FPlatePaths));
    if (out > AreaTolerance) fault << "outside the plate by " << out << "; ";
    for (const TBaseNestedPartPtr& placed : FPlate.GetAllNestedParts()) {
      const TGrown& b = Grown(placed);
      if (b.Box.left > ab.right || b.Box.right < ab.left || b.Box.top > ab.bottom || b.Box.bottom < ab.top) continue;
      const double overlap = ModelArea(TClipperUtils::Intersection(a, b.Paths));
      if (overlap > AreaTolerance) fault << "onto placed part " << placed->Id() << " by " << overlap << "; ";
    }
    const std::string s = fault.str();
    if (s.empty()) return s;
    std::ostringstream where;
    where << "part at (" << Pos.X << ", " << Pos.Y << ") angle " << Part.Angle() << ": " << s;
    return where.str();
  }

 private:
  struct TGrown {
    TPaths Paths;
    TIntRect Box;
  };
  const TGrown& Grown(const TBaseNestedPartPtr& Placed) {
    auto found = FGrown.find(Placed.get());
    if (found != FGrown.end()) return found->second;
    TVHPolygonList fit = *Placed->AnglePart()->OriHPolygonsWithFitGap();
    fit.Move(Placed->TransPoint());
    TGrown g;
    if (auto grown = TPolyOffsetter::OffsetHPolygons(fit, FGrowBy, 0, OffsetStepAngle)) g.Paths = TPathUtils::CreatePaths(*grown);
    g.Box = TPathUtils::IntBoundbox(g.Paths);
    return FGrown.emplace(Placed.get(), std::move(g)).first->second;
  }

  TBasePlate& FPlate;
  const double FGrowBy;
  TPaths FPlatePaths;
  std::unordered_map<const TBaseNestedPart*, TGrown> FGrown;
};

// Checks sample points of a region with the checker; answers the first fault found.
inline std::string CheckRegion(TPlacementChecker& Checker, const TAnglePart& Part, const TPaths& Region,
                               unsigned Seed, std::size_t MaxVertices = 300, std::size_t Interior = 60) {
  for (const TIntPoint& p : SamplePoints(Region, MaxVertices, Interior, Seed)) {
    std::string fault = Checker.Check(Part, p);
    if (!fault.empty()) return fault;
  }
  return std::string();
}

}  // namespace quorvan::test
