// The free-angle special-shape nester (see Special90.h): its half-turn pair for an angle off the
// axes, found by sampling the half-turn no-fit polygon for the smallest joint box, the two-column
// rows of plates about two pair widths wide, and the V-pair layouts (the shape beside a copy tilted
// symmetrically about the regular angle, laid in rows).
//
// Guards beyond the plain layout rules: a tilt whose no-fit polygon is empty is skipped; a row
// step, a stacking step or a single-part step below 0.01 lays its row (or its rows) once, so no
// loop runs for ever on a degenerate vector; a pair-column step below 0.01 gives no layout.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "blocknest/BlockNester.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"
#include "special/Special90.h"

namespace quorvan {

namespace {

// Builds several rival layouts of one shape on one plate and keeps a single block. The inherited
// nester runs first, on pair groups computed here. Further layouts are then offered one after
// another: columns of a stacked half-turn pair, then rows of a V-shaped pair, each tried with the
// plate as it stands and with its width and height exchanged. The stages talk through members:
// FRefGroup carries the stacked pair to the column layouts, while FSpecArcGroup and FArcXTrans
// carry the V pair and its row step from one direction to the other. The order of the calls
// therefore matters.
constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 57.29577951308232;
constexpr double MinStep = 0.01;
constexpr double IntPerModel = 100000.0;
constexpr std::int32_t TopUpBudgetMs = 220;
constexpr const char* EmptyNfpText = "Empty Nfp In TSpecialArbitrary.CalcPartGroups";

// Clears the two groups of the free-angle nester when it goes (on every path).
class TGroupsScope {
 public:
  // Holds references to the owner's pointers, not the groups, so it also frees groups assigned
  // after it was built, even when a stage throws.
  TGroupsScope(std::unique_ptr<TNestPartGroup>& A, std::unique_ptr<TNestPartGroup>& B) : FA(A), FB(B) {}
  ~TGroupsScope() {
    FA.reset();
    FB.reset();
  }
  TGroupsScope(const TGroupsScope&) = delete;
  TGroupsScope& operator=(const TGroupsScope&) = delete;

 private:
  std::unique_ptr<TNestPartGroup>& FA;
  std::unique_ptr<TNestPartGroup>& FB;
};

}  // namespace

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::NestWithRegularGroup(TNestPlate* Plate, TNestPartShape* Shape,
                                                                        double Gap, TGroupCluster* Cluster) {
  const TGroupsScope clear(FRefGroup, FSpecArcGroup);
  FRefGroup.reset();
  std::unique_ptr<TNestPartBlock> result = TSpecial90::NestWithRegularGroup(Plate, Shape, Gap, Cluster);
  // Termination is tested before each stage, so a stop keeps the block found so far.
  if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, Free2RowsVer());
  if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, Free2RowsHor());
  // Makes the next call compute the V pair afresh for this shape; the call after it reuses that
  // pair with its step.
  FSpecArcGroup.reset();
  if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, NestWithSpecArcGroup());
  if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, NestWithSpecArcOthDirect());
  return result;
}

std::unique_ptr<TNestPartGroupList> TSpecialArbitrary::CalcPartGroups(const TNestPartGroupList& Groups) {
  // q counts quarter turns. The tolerance of 0.01 is 0.9 degrees, so an angle of 90.5 degrees (q
  // about 1.006) still takes the inherited path.
  const double q = FAng / Pi * 2.0;
  if (std::fabs(q - std::round(q)) < 0.01) {
    std::unique_ptr<TNestPartGroupList> result = TSpecial90::CalcPartGroups(Groups);
    // A clone is needed because the returned list keeps its own group. An empty list leaves no
    // reference pair, and the column layouts then give null.
    FRefGroup = result->Empty() ? nullptr : (*result)[0]->Clone();
    return result;
  }
  auto result = std::make_unique<TNestPartGroupList>();
  const TNFP nfp = FShape->GetNestEngine().CalcPartPacksNFP(*FShape->GetGeometricInfo(), FAng + Pi,
                                                            *FShape->GetGeometricInfo(), FAng, ntFine, FWithOffset);
  if (nfp.Paths.empty() || nfp.Paths.front().empty()) throw ENestError(EmptyNfpText);
  const TPath& path = nfp.Paths.front();
  const TRect2D b0 = FShape->BoundBoxOfAngle(FAng * RadToDeg);
  const TRect2D b180 = FShape->BoundBoxOfAngle(FAng * RadToDeg + 180.0);
  // Larger shapes are sampled more finely: a box area of 40000 gives a step of 10, an area of
  // 1000000 a step of 2. A zero area gives an infinite step, which the loop below turns into
  // vertices only.
  const double step = 2000.0 / std::sqrt(b0.AreaAbs());
  // The offset that brings the left sides of both boxes level, in the integer units of the polygon
  // (1.25 becomes 125000).
  const auto xk = static_cast<std::int64_t>(std::nearbyint((b0.xmin - b180.xmin) * IntPerModel));
  const std::vector<std::int64_t> ys = TPathUtils::CalcYByX(path, xk, 1, true);
  if (ys.empty()) throw ENestError(EmptyNfpText);
  // The highest crossing at that offset sets the half-turned copy above the shape. This stacked
  // pair becomes FRefGroup and is also the starting candidate for the smallest box.
  const TPoint2D ref = TPathUtils::CreatePoint2D(TIntPoint{xk, *std::max_element(ys.begin(), ys.end())});
  TRect2D box = b0.ExtendedRect(b180.Offset(ref));
  FRefGroup = TPartGrouper::GeneratePartGroup(FShape, FShape, FAng, FAng + Pi, TPoint2D(), ref, false);
  TPoint2D best = ref;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const TPoint2D a = TPathUtils::CreatePoint2D(path[i]);
    const TPoint2D b = TPathUtils::CreatePoint2D(path[(i + 1) % path.size()]);
    // An edge of length 25 with a step of 10 gives n = 2 and samples at 0, 1/3 and 2/3 of it. Its
    // end point is the first sample of the next edge.
    const double n = std::isfinite(step) ? std::trunc((b - a).Length() / step) : 0.0;
    for (double t = 0.0; t <= n; t += 1.0) {
      const TPoint2D p = (a * (n + 1.0 - t) + b * t) / (n + 1.0);
      // Only positions that leave the copy's top level with or above the shape's top are
      // considered.
      if (b180.ymax + p.y < b0.ymax) continue;
      const TRect2D e = b0.ExtendedRect(b180.Offset(p));
      // The strict comparison keeps the earlier position on equal areas, the stacked one first of
      // all.
      if (e.AreaAbs() < box.AreaAbs()) {
        box = e;
        best = p;
      }
    }
  }
  result->Add(TPartGrouper::GeneratePartGroup(FShape, FShape, FAng, FAng + Pi, TPoint2D(), best, false));
  return result;
}

std::unique_ptr<TNestPartGroup> TSpecialArbitrary::CalcSpecAngGroup(TPoint2D& ArcXTrans) {
  // Shapes outside this ratio range get no V pair, and ArcXTrans is then left untouched.
  if (FRatio > 0.5 || FRatio < 0.17) return nullptr;
  TPoint2D best(1e9, 1e9);
  std::unique_ptr<TNestPartGroup> prev;
  for (int a = 15; a <= 25; ++a) {
    const double r = a / RadToDeg;
    const TRect2D ba = FShape->BoundBoxOfAngle(FAng * RadToDeg - a);
    const TRect2D bb = FShape->BoundBoxOfAngle(FAng * RadToDeg + a);
    const TNFP nfp = FShape->GetNestEngine().CalcPartPacksNFP(*FShape->GetGeometricInfo(), FAng + r,
                                                              *FShape->GetGeometricInfo(), FAng - r, ntExact, true);
    if (nfp.Paths.empty() || nfp.Paths.front().empty()) continue;
    TPoint2D second;
    const TPoint2D pos = CalcTwoMinAreaPos(nfp.Paths.front(), ba, bb, second);
    std::unique_ptr<TNestPartGroup> g =
        TPartGrouper::GeneratePartGroup(FShape, FAng - r, FAng + r, TPoint2D(), pos, false, 1);
    const TPoint2D t = g->CalcArrayTrans(0.0, 0, FWithOffset);
    // The search stops at the first tilt that fails to shorten the step. With lengths 50, 48 and
    // 49 at 15, 16 and 17 degrees it ends at 17 and keeps the pair of 16.
    if (prev && t.Length() >= best.Length()) break;
    best = t;
    prev = std::move(g);
  }
  if (!prev || best.Length() >= 1e8) return nullptr;
  // Turns the pair so that its step runs along x, as the row loop requires: a step of (3, 4)
  // becomes (5, 0).
  prev->Rotate(-std::atan2(best.y, best.x));
  ArcXTrans = TPoint2D(best.Length(), 0.0);
  return prev;
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::NestWithSpecArcGroup() {
  if (!FSpecArcGroup) FSpecArcGroup = CalcSpecAngGroup(FArcXTrans);
  if (!FSpecArcGroup || FArcXTrans.x > 1.2 * FWide) return nullptr;
  TPoint2D t2 = FSpecArcGroup->CalcSecondArrayTrans(FArcXTrans, 0.0, TRect2D(0.0, 0.0, FX, FY), true, true);
  // The negated vector spans the same lattice, and the row loop needs rows that climb.
  if (t2.y < 0.0) t2 = -t2;
  const TRect2D gb = FSpecArcGroup->BoundBox();
  TNestedParts parts;
  TPoint2D rowStart(-gb.xmin, -gb.ymin);
  double y = gb.Height();
  // top is the upper edge of the last row laid. It starts one step lower because no row has been
  // laid yet.
  double top = y - t2.y;
  const bool oneRow = t2.y < MinStep;
  const bool oneCopy = FArcXTrans.x < MinStep;
  while (y <= FY) {
    for (TPoint2D p = rowStart; gb.xmax + p.x <= FX; p += FArcXTrans) {
      // When t2 leans left, a row starts outside the plate; those copies are passed over until one
      // lies inside.
      if (gb.xmin + p.x > -0.001) FSpecArcGroup->GenerateNestedParts(nullptr, p, 0.0, parts);
      if (oneCopy) break;
    }
    top = y;
    if (oneRow) break;
    rowStart += t2;
    y += t2.y;
  }
  // Fills the strip above the rows with one row of single shapes. With FY 100, top 70, gap 2 and a
  // shape 25 high, 28 remain, so the row stands at 72.
  if (FY - top - FGap >= FShapeBound.Height()) {
    const TPoint2D s = FShape->CalcArrayTrans(FAng, 1, FWithOffset);
    for (TPoint2D p(-FShapeBound.xmin, top - FShapeBound.ymin + FGap); FShapeBound.xmax + p.x <= FX; p += s) {
      FShape->GenerateNestedParts(nullptr, p, FAng, parts);
      if (s.x < MinStep) break;
    }
  }
  const TRect2D frame(0.0, 0.0, FX, FY);
  TRegular90::AddNfpByConstAng(parts, FShape, frame, FWithOffset, FAng, 99);
  // Works on the list the previous call has already extended, so the half-turned parts get only
  // the room left over.
  TRegular90::AddByNfp(parts, FShape, frame, FWithOffset, FAng + Pi, TopUpBudgetMs, true);
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(parts);
  return block;
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Free2RowsVer() {
  if (!FRefGroup) return nullptr;
  const TRect2D rb = FRefGroup->BoundBox();
  const double w = rb.Width();
  const TRect2D frame(0.0, 0.0, FX, FY);
  // Two pair columns side by side do not fit here, so the second must mesh with the first. For w =
  // 100 this covers widths between 170 and 200; the branch further down takes 200 up to 250.
  if (1.7 * w < FX && FX < 2.0 * w) {
    const TPoint2D o = -rb.MinPoint();
    const TPoint2D v = FRefGroup->CalcArrayTrans(0.0, 2, true);
    if (v.y < MinStep) return nullptr;
    const double r = std::floor((FY - rb.Height()) / v.y);
    // Allows one to eight pairs in the column. The negated test also rejects a NaN.
    if (!(r >= 0.0 && r <= 7.0)) return nullptr;
    TNestedParts column;
    for (int i = 0; i <= static_cast<int>(r); ++i) FRefGroup->GenerateNestedParts(nullptr, o + v * i, 0.0, column);
    // Must be built before the next loop, which empties column onto the plate. The group is then
    // the moving second column and the plate's parts are its obstacles.
    TNestPartGroup whole(column, false);
    TColumnPlate plate(FShape->NestDocument(), frame);
    while (!column.Empty()) plate.Add(column.Extract(0));
    const TNFP region = FShape->GetNestEngine().CalcPartPackAllNFP(*whole.GetGeometricInfo(), 0.0, plate.Plate(),
                                                                   ntExact, true, true, false);
    std::unique_ptr<TNestedParts> parts = plate.Release();
    bool any = false;
    TPoint2D p;
    for (const TPath& path : region.Paths) {
      if (path.empty()) continue;
      std::int32_t index = -1;
      const TPoint2D q = TPathUtils::CreatePoint2D(TPathUtils::BottomRightPoint(path, index));
      // Takes the lowest position over all paths; on equal heights the first one found stays.
      if (!any || q.y < p.y) p = q;
      any = true;
    }
    if (any) whole.GenerateNestedParts(nullptr, p, 0.0, *parts);
    TRegular90::AddByNfp(*parts, FShape, frame, FWithOffset, FAng, TopUpBudgetMs, true);
    auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
    block->NestedParts().AddRange(*parts);
    return block;
  }
  if (2.0 * w <= FX && FX < 2.5 * w) {
    const double h = FShapeBound.Height();
    if (!(h > MinStep)) return nullptr;
    const auto k = static_cast<std::int32_t>(std::floor(FY / h));
    // With FY 1000 and h 150, k is 6 and the counts 3 to 6 are tried. The minimum of 3 also keeps
    // the divisor c - 1 above zero; a k below 3 gives null.
    const std::int32_t m = std::max<std::int32_t>(3, (k + 1) / 2);
    std::unique_ptr<TNestedParts> best;
    for (std::int32_t c = m; c <= k; ++c) {
      // Spreads c rows over the full height, just short of the edge: for c = 3 the step is
      // 424.999, and the third row ends at 999.998 of 1000.
      const TPoint2D t(0.0, (FY - h) / (c - 1) - 0.001);
      std::unique_ptr<TNestPartGroup> base;
      std::unique_ptr<TColumnPlate> plate = PrepareBasePlate(c, t, base, false);
      // Measured before Release hands the parts over.
      const double width = plate->Parts().Empty() ? 0.0 : plate->Parts().BoundBox().Width();
      std::unique_ptr<TNestedParts> list = plate->Release();
      if (!FPlatePrepareOk || !(width > FX / 2.0)) continue;
      TRegular90::AddByNfp(*list, FShape, frame, FWithOffset, FAng, TopUpBudgetMs, true);
      // On equal counts the layout with fewer base rows stays.
      if (!best || list->Count() > best->Count()) best = std::move(list);
    }
    if (!best) return nullptr;
    auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
    block->NestedParts().AddRange(*best);
    return block;
  }
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Free2RowsHor() {
  const TFrameScope keep(FX, FY);
  // The block is sized from the exchanged values, so it comes back FY wide and FX high in terms of
  // the caller's plate.
  std::swap(FX, FY);
  return Free2RowsVer();
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::NestWithSpecArcOthDirect() {
  const TFrameScope keep(FX, FY);
  std::swap(FX, FY);
  return NestWithSpecArcGroup();
}

}  // namespace quorvan
