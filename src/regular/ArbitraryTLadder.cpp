// The free-angle T and ladder patterns: after the quarter-turn T, three lattices of every
// four-part group beside the regular-angle pair, laid by the block-row tries; after the
// quarter-turn ladder, the best-array group (or its equal group when its hull is smaller) tilted
// to its smallest array cell within ±30 degrees and laid in a box grid, once as it lies and once
// turned a quarter, with the ladder filling the strips beside the grid.
//
// Contract of the unit:
// - T_Nest: the quarter-turn block alone at StrategyLevel 0 and for a fill ratio above
//   0.69 − 0.037 × ln(outline points + 1). Otherwise unit 0 is the regular-angle pair and units
//   3i + 1 … 3i + 3 the four-part group i (a common edge tried first) with the array from its
//   minimum translation and the second vector on its own NFP, with its reduced array, and that
//   reduced lattice turned a quarter; no self unit. FGroupList and FBoundList are emptied first,
//   so that unit k is group k; FArr1 and FBoundList are emptied on every way out, the groups stay
//   in FGroupList for the frame. More parts win; the quarter-turn block keeps ties.
// - Lad_Nest: the quarter-turn block alone for more than 600 outline points, no cluster, a stop
//   or no best-array group. The equal group is used only when its convex area is strictly
//   smaller. The tilt is the whole degree in −30 … 30 of strictly smallest signed cell (0 kept on
//   ties). Sets FPlate. An empty winner becomes null.
// - AddPerpendicular: null for a row or column step that does not advance, and when the grid
//   leaves no column or row (a strip narrower than the shape costs one step). The block is made
//   with FGap (its parts are spaced, so it is not marked commoned); its common edges are those of
//   the grid cells. With Perpendicular the group is left turned a quarter.
#include <cmath>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "blocknest/DriverCommon.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/nfp/ArrayInfoAlgo.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/FreeAngleFit.h"
#include "regular/LadderRest.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double DegToRad = std::numbers::pi / 180.0;

TUnitPoints UnitOf(const std::array<TPoint2D, 3>& Trans) { return TUnitPoints(Trans.begin(), Trans.end()); }

TPoint2D TurnedCw(const TPoint2D& V) { return TPoint2D(V.y, -V.x); }
TPoint2D TurnedCcw(const TPoint2D& V) { return TPoint2D(-V.y, V.x); }

}  // namespace

std::unique_ptr<TNestPartBlock> TRegularArbitrary::T_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                          TGroupCluster* Groups) {
  std::unique_ptr<TNestPartBlock> result = TRegular90::T_Nest(Plate, Shape, Gap, Groups);
  if (FNestParam.StrategyLevel == 0) return result;
  const double f = Shape->GetFillRatio();
  if (f > 0.69 - 0.037 * std::log(static_cast<double>(FShapeCnt) + 1.0)) return result;

  const TDriverFinish cleanUp([this] {
    ClearFArr1();
    FBoundList->clear();
  });
  std::unique_ptr<TNestPartGroupList> fours = CalcFourthGroup(f / 2.0 + 0.125);
  ClearGroupList();
  FBoundList->clear();
  ClearFArr1();
  FArr1.reserve(3 * static_cast<std::size_t>(fours ? fours->Count() : 0) + 1);

  // Appends a copy of the group with the array to the unit list (aligned when asked).
  const auto addUnit = [this](std::unique_ptr<TNestPartGroup> Copy, TArrayInfo Info, bool Align) {
    TNestPartGroup* copy = FGroupList->Add(std::move(Copy));
    std::array<TPoint2D, 3> trans;
    NormalizeTrans(copy, Info, trans, Align);
    FArr1.push_back(UnitOf(trans));
    FBoundList->push_back(copy->BoundBox());
    return copy;
  };

  CalcRegularInfo(-99.0);
  if (FRegularAngGroup) addUnit(FRegularAngGroup->Clone(), FRegularInfo, false);
  if (fours)
    for (TNestPartGroup* group : fours->Items()) {
      TPartGrouper::TryCoedgeGroupInPlace(group, FNestParam);
      const TNestGeometricPack* pack = group->GetGeometricInfo();
      TNestEngine& engine = pack->NestEngine();
      const TPaths selfNfp = engine.CalcPartPacksNFP(*pack, 0.0, *pack, 0.0, ntExact, true).Paths;
      const TPoint2D t1 = engine.CalcArrayTrans(*pack, 0.0, 0, false, ntFine, FWithOffset);
      const TPoint2D t2 = TArrayInfoAlgo::Calc2ndArrayTrans(selfNfp, t1, TurnedCcw(t1));
      addUnit(group->Clone(), TArrayInfo::Create(t1, t2), true);
      TArrayInfo reduced = engine.CalcArrayInfo(*pack, 0.0, false, false, false, ntCoarse, selfNfp, 1e-6, FWithOffset);
      ReduceArrayBasis(reduced);
      TNestPartGroup* second = addUnit(group->Clone(), reduced, true);
      const TPoint2D r = FArr1.back()[1], c = FArr1.back()[2];
      std::unique_ptr<TNestPartGroup> turned = second->Clone();
      turned->Rotate(HalfPi);
      addUnit(std::move(turned), TArrayInfo::Create(TurnedCw(c), TurnedCcw(r)), true);
    }
  FBoundList->push_back(Shape->BoundBox());
  FIncSelf = false;
  if (!FArr1.empty()) RegularGroupMethod(FArr1, result, false);
  return result;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Lad_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                            TGroupCluster* Groups) {
  std::unique_ptr<TNestPartBlock> result = TRegular90::Lad_Nest(Plate, Shape, Gap, Groups);
  if (FShapeCnt > 600 || Groups == nullptr || TBlockNester::IsTerminated() || Groups->BestArrayGroup() == nullptr)
    return result;
  TFreeRotGroup* g = Groups->BestArrayGroup();
  std::unique_ptr<TFreeRotGroup> e = GetEquGroup(g);
  std::unique_ptr<TFreeRotGroup> work = (e != nullptr && e->ConvexArea() < g->ConvexArea()) ? std::move(e) : g->Clone();
  e.reset();
  FPlate = Plate;
  if (!TBlockNester::IsTerminated()) {
    const TNestGeometricPack* pack = work->GetGeometricInfo();
    TNestEngine& engine = pack->NestEngine();
    const auto arrayAt = [&](double Radian) {
      return engine.CalcArrayInfo(*pack, Radian, true, true, false, ntFine, TPaths(), 1e-6, FWithOffset);
    };
    TArrayInfo info0 = arrayAt(0.0);
    double cell = info0.CrossProduct();
    double best = 0.0;
    for (int d = -30; d <= 30; ++d) {
      if (d == 0) continue;
      const TArrayInfo info = arrayAt(d * DegToRad);
      if (info.CrossProduct() < cell) {
        cell = info.CrossProduct();
        info0 = info;
        best = d * DegToRad;
      }
    }
    work->Rotate(best);
    work->SetBestArray(info0);
    KeepMorePartsBlock(result, AddPerpendicular(work.get(), false));
    if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, AddPerpendicular(work.get(), true));
  }
  if (result && result->NestedParts().Empty()) result.reset();
  return result;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::AddPerpendicular(TFreeRotGroup* Group, bool Perpendicular) {
  TArrayInfo info = Group->CalcArrayInfo(0.0, true, true, FWithOffset);
  std::array<TPoint2D, 3> trans;
  NormalizeTrans(Group, info, trans, false);
  TPoint2D r = trans[1], c = trans[2];
  if (Perpendicular) {
    const TPoint2D r0 = r;
    r = TurnedCw(c);
    c = TurnedCcw(r0);
  }
  if (!(r.x > 1e-9) || !(c.y > 1e-9)) return nullptr;
  TRect2D box;
  {
    const TCSGuard lock(Group->FCriticalSection);
    box = Group->BoundBoxOfAngle(Perpendicular ? 90.0 : 0.0);
  }
  auto nx = static_cast<std::int64_t>(std::floor((FX - box.Width()) / r.x));
  auto ny = static_cast<std::int64_t>(std::floor((FY - box.Height()) / c.y));
  double restX = FX - box.Width() - static_cast<double>(nx) * r.x;
  double restY = FY - box.Height() - static_cast<double>(ny) * c.y;
  const double width = FShape->GetWidth();
  if (width > restX) {
    --nx;
    restX += r.x;
  }
  if (width > restY) {
    --ny;
    restY += c.y;
  }
  if (nx < 0 || ny < 0) return nullptr;

  std::unique_ptr<TNestPartBlock> top, right;
  if (FPlate != nullptr) {
    const TLadderRestContext context{this, FPlate, FShape, FX, FY, FGap, LadderSettings(),
                                     [this] { FCoedgeList->clear(); }};
    LadderAddRest(context, restX, restY, top, right);
  }
  if (Perpendicular) Group->Rotate(HalfPi);

  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  TNestedParts parts(true);
  FCoedgeList->clear();
  for (std::int64_t j = 0; j <= ny; ++j)
    for (std::int64_t i = 0; i <= nx; ++i) {
      const TPoint2D at(static_cast<double>(i) * (r.x - 1e-5) + 1e-6 - box.xmin,
                        static_cast<double>(j) * (c.y - 1e-5) + 1e-6 - box.ymin);
      Group->GenerateNestedParts(nullptr, at, 0.0, parts);
      AddCoedge(Group, parts);
    }
  if (top) top->GenerateNestedPartsAndCoedgeInfo(nullptr, TPoint2D(0.0, FY - restY + FGap), 0.0, parts, nullptr);
  if (right) right->GenerateNestedPartsAndCoedgeInfo(nullptr, TPoint2D(FX - restX + FGap, 0.0), 0.0, parts, nullptr);
  block->NestedParts().AddRange(parts);
  CombineCoedge(*block);
  return block;
}

}  // namespace quorvan
