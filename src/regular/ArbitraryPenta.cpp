// The pentagon pattern: the lattice of the cluster's best-array group (and of its equal group)
// described by five bases, each turned so that its row runs along x, laid as single blocks and
// with the row pitch stretched so that the rows fill the plate height.
//
// Contract of the unit:
// - Penta_Nest: null without a cluster, without a best-array group or when that group's MABB is
//   more than 3 times as long as wide. The basis (a, b) is reduced once (ReduceArrayBasis) and
//   described as (a, b), (a + b, b), (a, b + a), (a − b, b), (a, b − a): five units, five more for
//   the equal group; no self unit. FGroupList and FBoundList are emptied first, so that unit k is
//   group k. The blocks of TrySingleBlock, TrySingleBlockVer and TryYDirAdjustNest compete by
//   the keep-more rule (ties keep the earlier); the winner's members are moved so that their box
//   starts at (0, 0) (MoveMembersToOrigin). FArr1 and FBoundList are emptied on every way out;
//   the groups stay in FGroupList for the frame.
// - TryYDirAdjustNest: the unit of most columns × rows (strictly more replaces; unit 0 when none
//   is positive). With n = Floor((FY − H) / b.y) > 0 rows above the first, the column step b is
//   replaced by the crossing, at the stretched pitch (FY − H) / n, of the NFP of a row of 2m + 1
//   copies around itself that lies strictly inside the group's width and nearest to a whole
//   column; without such a crossing (or n = 0) b stays. Then on the exchanged plate again. b, FX
//   and FY are restored on every way out; the second block lies on the exchanged plate.
#include <cmath>
#include <limits>
#include <numbers>

#include "blocknest/DriverCommon.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/FreeAngleFit.h"
#include "regular/PatternGuards.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Penta_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                              TGroupCluster* Groups) {
  if (Groups == nullptr || Groups->BestArrayGroup() == nullptr) return nullptr;
  if (Groups->BestArrayGroup()->MabbEdgeRatio() > 3.0) return nullptr;
  FIncSelf = false;
  const TDriverFinish cleanUp([this] {
    FBoundList->clear();
    ClearFArr1();
  });
  ClearGroupList();
  FBoundList->clear();
  ClearFArr1();

  // The five descriptions of the lattice of one group as units.
  const auto addLattice = [this](TFreeRotGroup& Source) {
    std::unique_ptr<TFreeRotGroup> g = Source.Clone();
    TArrayInfo info = Source.GetBestArray();
    std::array<TPoint2D, 3> trans;
    NormalizeTrans(g.get(), info, trans, true);
    info.ArrayTrans1 = trans[1];
    info.ArrayTrans2 = trans[2];
    ReduceArrayBasis(info);
    const TPoint2D a = info.ArrayTrans1, b = info.ArrayTrans2;
    const std::array<std::pair<TPoint2D, TPoint2D>, 5> bases = {
        {{a, b}, {a + b, b}, {a, b + a}, {a - b, b}, {a, b - a}}};
    for (const auto& [first, second] : bases) {
      std::unique_ptr<TFreeRotGroup> gj = g->Clone();
      TArrayInfo infoj = info;
      infoj.ArrayTrans1 = first;
      infoj.ArrayTrans2 = second;
      NormalizeTrans(gj.get(), infoj, trans, true);
      FArr1.emplace_back(trans.begin(), trans.end());
      FBoundList->push_back(gj->BoundBox());
      FGroupList->Add(std::move(gj));
    }
  };
  std::unique_ptr<TFreeRotGroup> g = Groups->BestArrayGroup()->Clone();
  std::unique_ptr<TFreeRotGroup> e = GetEquGroup(g.get());
  addLattice(*g);
  if (e != nullptr) addLattice(*e);
  e.reset();

  std::unique_ptr<TNestPartBlock> best = TrySingleBlock(FArr1, true);
  KeepMorePartsBlock(best, TrySingleBlockVer(FArr1));
  KeepMorePartsBlock(best, TryYDirAdjustNest(Plate, Shape, Gap, Groups));
  MoveMembersToOrigin(best.get());
  return best;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryYDirAdjustNest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                                     double /*Gap*/, TGroupCluster* /*Groups*/) {
  const std::int32_t units = std::min(static_cast<std::int32_t>(FArr1.size()), FGroupList->Count());
  if (units <= 0 || static_cast<std::int32_t>(FBoundList->size()) < units) return nullptr;
  // One block on the FX × FY frame as it stands.
  const auto blockOnFrame = [&]() -> std::unique_ptr<TNestPartBlock> {
    FCoedgeList->clear();
    std::int32_t k = 0;
    double most = 0.0;
    for (std::int32_t i = 0; i < units; ++i) {
      const TUnitPoints& v = FArr1[i];
      if (v.size() < 3 || !(v[1].x > 0.0) || !(v[2].y > 0.0)) continue;
      const TRect2D& box = (*FBoundList)[i];
      const double cols = std::floor((FX - box.Width()) / v[1].x + 1.0);
      const double rows = std::floor((FY - box.Height()) / v[2].y + 1.0);
      if (cols * rows > most) {
        most = cols * rows;
        k = i;
      }
    }
    TUnitPoints& v = FArr1[k];
    if (v.size() < 3 || !(v[1].x > 0.0) || !(v[2].y > 0.0)) return nullptr;
    const TPoint2D kept = v[2];
    const TDriverFinish restore([&v, kept] { v[2] = kept; });
    const TRect2D box = (*FBoundList)[k];
    TNestPartGroup* group = (*FGroupList)[k];
    const TPoint2D a = v[1];
    const double H = box.Height();
    const double n = std::floor((FY - H) / v[2].y);
    if (n > 0.0) {
      const double pitch = (FY - H) / n;
      const auto m = static_cast<std::int64_t>(std::ceil(box.Width() / a.x));
      TNestedParts row(true);
      for (std::int64_t i = -m; i <= m; ++i) group->GenerateNestedParts(nullptr, a * static_cast<double>(i), 0.0, row);
      TNestPartGroup rowGroup(row, false);
      const TNestGeometricPack* pack = rowGroup.GetGeometricInfo();
      TPaths nfp = pack->NestEngine().CalcPartPacksNFP(*pack, 0.0, *pack, 0.0, ntFine, true).Paths;
      TPathUtils::ConnectHeadTail(nfp);
      if (!nfp.empty()) {
        const auto y = static_cast<std::int64_t>(std::floor(pitch * IntScale));
        const auto width = static_cast<std::int64_t>(std::floor(box.Width() * IntScale));
        const auto column = static_cast<std::int64_t>(std::floor(a.x * IntScale));
        std::int64_t bestX = 0;
        std::int64_t bestScore = std::numeric_limits<std::int64_t>::max();
        for (const std::int64_t x : TPathUtils::CalcXByY(nfp.front(), y)) {
          if (!(x > 0 && x < width)) continue;
          const std::int64_t score = std::min<std::int64_t>(x, column > x ? column - x : x - column);
          if (score < bestScore) {
            bestScore = score;
            bestX = x;
          }
        }
        if (bestScore != std::numeric_limits<std::int64_t>::max())
          v[2] = TPoint2D(static_cast<double>(bestX), static_cast<double>(y)) / IntScale;
      }
    }
    const auto rows = static_cast<std::int32_t>(std::floor((FY - box.Height()) / v[2].y) + 1.0);
    std::unique_ptr<TNestPartBlock> block = NewBlock();
    AddBlock(k, rows, 0.0, FArr1, block->NestedParts(), false);
    CombineCoedge(*block);
    return block;
  };
  std::unique_ptr<TNestPartBlock> best = blockOnFrame();
  {
    const TSwapGuard swap(FX, FY);
    KeepMorePartsBlock(best, blockOnFrame());
  }
  return best;
}

}  // namespace quorvan
