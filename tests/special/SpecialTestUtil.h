// Helpers of the special-shape nester tests: a nester whose fields a test sets and whose virtual
// steps it watches or replaces, the test shapes (a trapezoid whose half-turned copy completes a
// rectangle, a right triangle), their regular pairs, and the independent check of a block.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../bench/SpecialBlockCheck.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "special/Special90.h"

namespace quorvan::test {

using bench::BlockFaults;

inline constexpr double SpecPi = std::numbers::pi;

using TSpecBlockFn = std::function<std::unique_ptr<TNestPartBlock>()>;

// Opens the nester's fields and lets a test replace or watch its virtual steps.
template <class TBase>
class TProbeSpecialOf : public TBase {
 public:
  explicit TProbeSpecialOf(const TNsParam& param = TNsParam()) : TBase(param) {}

  using TBase::FAng;
  using TBase::FAngleRatio;
  using TBase::FBaseTrans;
  using TBase::FCoedgeList;
  using TBase::FGap;
  using TBase::FMinLen;
  using TBase::FNestParam;
  using TBase::FPlatePrepareOk;
  using TBase::FRatio;
  using TBase::FRestPlace;
  using TBase::FRestWid;
  using TBase::FShape;
  using TBase::FShapeBound;
  using TBase::FToBreak;
  using TBase::FWide;
  using TBase::FWithOffset;
  using TBase::FX;
  using TBase::FY;
  using TBase::TopUpToBlock;

  // Sets the frame as NestSpec would for the shape at the angle on an X × Y plate.
  void Frame(TNestPartShape* shape, double x, double y, double gap, double ang = 0.0) {
    FShape = shape;
    FX = x;
    FY = y;
    FGap = gap;
    FWithOffset = gap >= 1e-6;
    FAng = ang;
    FShapeBound = shape->BoundBoxOfAngle(ang * 180.0 / SpecPi);
    FBaseTrans = -FShapeBound.MinPoint();
  }

  std::unique_ptr<TNestPartBlock> NestWithRegularGroup(TNestPlate* plate, TNestPartShape* shape, double gap,
                                                       TGroupCluster* cluster) override {
    Calls.push_back("Group");
    return OnGroup ? OnGroup() : TBase::NestWithRegularGroup(plate, shape, gap, cluster);
  }
  std::unique_ptr<TNestPartBlock> Cao_Nest() override {
    Calls.push_back("Cao");
    return OnCao ? OnCao() : TBase::Cao_Nest();
  }
  std::unique_ptr<TNestPartBlock> Cao_Nest2() override {
    Calls.push_back("Cao2");
    return OnCao2 ? OnCao2() : TBase::Cao_Nest2();
  }
  void DealWithAng() override {
    Calls.push_back("DealWithAng");
    TBase::DealWithAng();
  }
  std::unique_ptr<TNestPartGroupList> CalcPartGroups(const TNestPartGroupList& groups) override {
    Calls.push_back("CalcPartGroups");
    return TBase::CalcPartGroups(groups);
  }
  TPoint2D SidePairTrans() override {
    Calls.push_back("SidePair");
    return Side ? *Side : TBase::SidePairTrans();
  }
  void AdjustCommon(TNestPartBlock&) override { ++AdjustCalls; }

  bool Called(const std::string& name) const {
    for (const std::string& c : Calls)
      if (c == name) return true;
    return false;
  }

  TSpecBlockFn OnGroup, OnCao, OnCao2;
  std::unique_ptr<TPoint2D> Side;
  std::vector<std::string> Calls;
  int AdjustCalls = 0;
};

using TProbeSpecial = TProbeSpecialOf<TSpecial90>;
using TProbeArbitrary = TProbeSpecialOf<TSpecialArbitrary>;

// The trapezoid (0, 0), (20, 0), (20, 4), (0, 10): its copy turned by a half turn at (20, 14)
// completes the rectangle 20 × 14 (at (20, 15.05) with a spacing of 1 across the slanted edge);
// at (41, 10) it stands beside it (box 41 × 10, spacing 1).
inline TVPolyline2D TrapezoidRing() { return TVPolyline2D({{0, 0}, {20, 0}, {20, 4}, {0, 10}, {0, 0}}); }
inline TVPolyline2D TriangleRing(double a) { return TVPolyline2D({{0, 0}, {a, 0}, {0, a}, {0, 0}}); }

inline std::unique_ptr<TNestPart> ShapeOf(TNestDocument& doc, const TVPolyline2D& ring, double gap = 0.0) {
  return TNestPart::CreateTemp(&doc, TVHPolygon(ring), 1000, gap);
}

inline std::unique_ptr<TNestPartGroup> PairOf(TNestPartShape* shape, const TPoint2D& at, double a = 0.0) {
  return TPartGrouper::GeneratePartGroup(shape, shape, a, a + SpecPi, TPoint2D(), at, false);
}

// The shape's half-turn pair with the smallest box, as the grouping would store it as the
// cluster's regular pair; null when the shape's half-turn NFP is empty.
inline std::unique_ptr<TNestPartGroup> MinBoxPair(TNestPartShape* shape) {
  const TNFP nfp = shape->GetNestEngine().CalcPartPacksNFP(*shape->GetGeometricInfo(), SpecPi,
                                                           *shape->GetGeometricInfo(), 0.0, ntFine, true);
  if (nfp.Paths.empty()) return nullptr;
  TRect2D box;
  const TPoint2D at = shape->PartPairMinAABB(nfp.Paths.front(), box);
  return PairOf(shape, at);
}

// The regular pair (rectangle) and the side pair of the trapezoid, spacing 1, as the list TryVer
// takes.
inline std::unique_ptr<TNestPartGroupList> TrapezoidGroups(TNestPartShape* shape) {
  auto list = std::make_unique<TNestPartGroupList>();
  list->Add(PairOf(shape, TPoint2D(20, 15.05)));
  list->Add(PairOf(shape, TPoint2D(41, 10)));
  return list;
}

// Whether some part of the block is still placed in the engine (a temporary plate kept it).
inline bool AnyStillPlaced(TNestEngine& engine, const TNestPartBlock& block) {
  for (const TNestedPart* p : block.NestedParts())
    if (engine.IsPlaced(p->GetID())) return true;
  return false;
}

// A block of n copies of the shape in a row (10 apart) on a w × h virtual plate.
inline std::unique_ptr<TNestPartBlock> RowBlock(TNestDocument& doc, TNestPartShape* shape, int n, double w = 100.0,
                                                double h = 100.0, double step = 30.0) {
  auto block = std::make_unique<TNestPartBlock>(&doc, 1.0, w, h);
  for (int i = 0; i < n; ++i)
    block->NestedParts().Add(std::make_unique<TNestedPart>(nullptr, shape, TPoint2D(step * i, 0.0), 0.0));
  return block;
}

}  // namespace quorvan::test
