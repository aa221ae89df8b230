// The double-L pattern: a plain grid of copies along the shape's minimum array translation, the
// plate's free strip moved to the grid's other side and filled with lines of copies at a second
// angle, alternately turned a half; a scan of second angles near the heavy-side-down orientation
// keeps the filling with the most parts.
//
// Contract of the unit:
// - _2LNest: null when |FMinTransVec| > 0.5 × FWide, or when the second array vector does not
//   rise (the grid would not grow). The errors of CalcBest2ndArrayTrans ("Error Message",
//   "Error NFP!!!", "Error in FUNC[CalcSecondArrayTrans]") pass to the caller. Grid copies whose
//   box would start left of −0.001 are skipped. n + 1 second angles (n = DoubleLAngleCount; n = 0
//   takes the base angle alone); ties keep the earlier filling. The lines beside the grid are
//   laid at negative x, and a grid copy may start up to 0.001 left of the origin: the block's
//   members are moved so that their box starts at (0, 0) (MoveMembersToOrigin), as every
//   pattern's block does. No field changes.
// - FillBesideGrid: copies of the grid plus lines laid from the top corner of the free region on
//   a temporary plate (the plate box moved so that its maximum-x, minimum-y corner lies on the
//   grid's), each line walking the array translation downward inside the region grown by 0.001;
//   the slope of the corner search runs 0.75 … 1.75, a start equal to the last one evaluated (over
//   all lines) is skipped, equal walks replace the line, a shorter walk ends the search and the
//   line is refined towards its start in tenths. Lines alternate between A and A + π. The filling
//   ends when the region is empty, or after two consecutive lines that add nothing.
#include <cmath>
#include <numbers>
#include <optional>

#include <polyclipping/clipper.hpp>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/FreeAngleFit.h"
#include "regular/RegularArbitrary.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The points s, s + T, s + 2T, … inside or on the region's first path; s itself always (Always)
// or only when inside.
std::vector<TIntPoint> Walk(const TIntPoint& S, const TIntPoint& T, const TPath& Region, bool Always) {
  std::vector<TIntPoint> line;
  if (Always || TClipperUtils::PointInPolygon(S, Region) != 0) line.push_back(S);
  if (T.X == 0 && T.Y == 0) return line;
  TIntPoint p{S.X + T.X, S.Y + T.Y};
  while (TClipperUtils::PointInPolygon(p, Region) != 0) {
    line.push_back(p);
    p = TIntPoint{p.X + T.X, p.Y + T.Y};
  }
  return line;
}

}  // namespace

std::unique_ptr<TNestPartBlock> TRegularArbitrary::_2LNest(TNestPlate* Plate, TNestPartShape* Shape, double /*Gap*/,
                                                           TGroupCluster* /*Groups*/) {
  if (FMinTransVec.Length() > 0.5 * FWide) return nullptr;
  const double ang = -FMinTransVec.DirectionAngle();
  const TPoint2D t(FMinTransVec.Length(), 0.0);
  const TRect2D box = Shape->BoundBoxOfAngle(ang * RadToDeg);
  TPoint2D t2 = Shape->CalcBest2ndArrayTrans(t, ang, TRect2D(0.0, 0.0, FX, FY), true, FWithOffset);
  if (t2.y < 0.0) t2 = -t2;
  if (!(t2.y > 1e-9) || !(t.x > 1e-9) || !box.IsValid()) return nullptr;

  TNestedParts grid(true);
  TPoint2D rowStart(-box.xmin, -box.ymin);
  for (double y = 0.0; y + box.Height() <= FY; y += t2.y, rowStart = rowStart + t2)
    for (TPoint2D p = rowStart; box.xmax + p.x <= FX; p = p + t)
      if (box.xmin + p.x > -0.001) Shape->GenerateNestedParts(nullptr, p, ang, grid);

  const std::int32_t n = DoubleLAngleCount(FShapeCnt);
  TPoint2D mass = Shape->BoundBox().CenterPoint();
  if (const TVHPolygonList* polygons = Shape->GetPolygons(); polygons != nullptr && !polygons->Empty() &&
                                                             !(*polygons)[0].Empty())
    mass = (*polygons)[0].Outer().Gravity();
  const double theta = (mass - Shape->BoundBox().CenterPoint()).DirectionAngle();
  const double k = std::trunc(theta / HalfPi);
  double base = HalfPi - k * HalfPi;
  const TRect2D baseBox = Shape->BoundBoxOfAngle(base * RadToDeg);
  if (baseBox.Height() > baseBox.Width()) base -= HalfPi;
  double m = Shape->MabbEdgeVec(true).DirectionAngle();
  while (m > Pi / 4.0) m -= HalfPi;

  std::unique_ptr<TNestedParts> best;
  if (n == 0) {
    auto filling = FillBesideGrid(grid, base, Plate, Shape);
    KeepMorePartsList(best, filling);
  } else {
    const double half = std::trunc(n * 0.25);
    for (std::int32_t i = 0; i <= n; ++i) {
      const double a = base - (m / n) * (i - half) * 0.8;
      auto filling = FillBesideGrid(grid, a, Plate, Shape);
      KeepMorePartsList(best, filling);
    }
  }
  std::unique_ptr<TNestPartBlock> block = NewBlock();
  if (best) block->NestedParts().AddRange(*best);
  MoveMembersToOrigin(block.get());
  return block;
}

std::unique_ptr<TNestedParts> TRegularArbitrary::FillBesideGrid(const TNestedParts& Grid, double A, TNestPlate* Plate,
                                                                TNestPartShape* Shape) {
  auto result = std::make_unique<TNestedParts>(true);
  for (TNestedPart* part : Grid) result->Add(part->Clone());
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return result;
  TNestEngine& engine = pack->NestEngine();
  TPoint2D t = Shape->CalcArrayTrans(A, 0, FWithOffset);
  if (t.y > 0.0) t = -t;
  const TPoint2D corner = Grid.Empty() ? TPoint2D() : Grid.BoundBox().XMaxYMin();
  const TRect2D plateBox = Plate != nullptr ? Plate->BoundBox() : TRect2D(0.0, 0.0, FX, FY);
  TScratchPlate tmp(Shape->NestDocument(), plateBox.Offset(corner - plateBox.XMaxYMin()));
  tmp.Place(Grid);
  double a = A;
  const auto region = [&] {
    return engine.CalcPartPackAllNFP(*pack, a, tmp.Plate(), ntFine, FWithOffset, true, false).Paths;
  };
  TPaths nfp = region();
  // A half turn keeps the lattice, so one step serves the lines at A and at A + π.
  const TIntPoint T = TPathUtils::CreateIntPoint(t);
  std::optional<TIntPoint> remembered;
  std::int32_t idle = 0;  // consecutive lines that added nothing
  while (!nfp.empty() && idle < 2) {
    TPaths grown;
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPaths(nfp, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    offset.Execute(grown, 100.0);
    if (grown.empty()) break;
    const TPath& area = grown.front();
    std::vector<TIntPoint> line;
    for (std::int32_t k = 0; k <= 1000; ++k) {
      const double f = 0.75 + 0.001 * k;
      const TIntPoint s = t.x > 0.0 ? CalcLeftTop(nfp.front(), f) : CalcRightTop(nfp.front(), f);
      if (remembered && *remembered == s) continue;
      remembered = s;
      std::vector<TIntPoint> cand = Walk(s, T, area, true);
      if (cand.size() < line.size()) {
        // Refine towards the start of the shorter walk, in tenths.
        for (std::int64_t d = 1; d <= 9 && !line.empty(); ++d) {
          const TIntPoint p0{(line[0].X * (10 - d) + s.X * d) / 10, (line[0].Y * (10 - d) + s.Y * d) / 10};
          std::vector<TIntPoint> refined = Walk(p0, T, area, false);
          if (refined.size() < line.size()) break;
          line = std::move(refined);
        }
        break;
      }
      line = std::move(cand);
    }
    idle = line.empty() ? idle + 1 : 0;
    for (const TIntPoint& q : line) {
      Shape->GenerateNestedParts(nullptr, TPathUtils::CreatePoint2D(q), a, *result);
      tmp.Add(result->Last());
    }
    a += Pi;
    nfp = region();
  }
  return result;
}

}  // namespace quorvan
