// Helpers for registration, loss, scheme and result-keeping tests: a strategy whose later kinds
// (blocks, strips, common-edge lines, hole-filled blocks) are fakes the test fills in, a
// replaceable common-edge chooser, and a job that puts the strategy on a plate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "coedge/CoedgeChooser.h"
#include "engine/GeometricPack.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/nfp/CoedgeInfo.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {

class TRegStrategy : public TTestStrategy {
 public:
  using TTestStrategy::TTestStrategy;

  std::map<TNestPartShape*, TBlockFacts> Blocks;
  std::set<TNestPartShape*> Strips;
  std::int32_t LegalLines = 0;
  bool ThreadExists = false;
  std::map<TNestPartShape*, std::vector<TNestPartGroup*>> HoleBlocks;

  bool GetBlockFacts(TNestPartShape* Shape, TBlockFacts& Facts) override {
    auto it = Blocks.find(Shape);
    if (it == Blocks.end()) return false;
    Facts = it->second;
    return true;
  }
  bool IsStripGroup(TNestPartShape* Shape) override { return Strips.count(Shape) > 0; }
  std::int32_t CalcCoedgeLines(TNestGeometricPack& Pack, const TRect2D&,
                               std::unique_ptr<TAutoCoedgeInfoPack>& Lines) override {
    if (LegalLines > 0) {
      Lines = std::make_unique<TAutoCoedgeInfoPack>();
      for (std::int32_t i = 0; i < Pack.Count(); ++i) Lines->AddInfo(TAutoCoedgeInfo::FromLine({{0, 0}, {1, 0}}));
    }
    return LegalLines;
  }
  bool HoleFillingThreadExists() override { return ThreadExists; }
  std::vector<TNestPartGroup*> GetHoleFilledGroups(TNestPartShape* Shape) override {
    auto it = HoleBlocks.find(Shape);
    return it == HoleBlocks.end() ? std::vector<TNestPartGroup*>{} : it->second;
  }
  bool IsHoleFilledBlock(TNestPartGroup*) override { return true; }
  // A hole block here is a group whose member 0 is the host; the rest are the filled parts. Each
  // filled part needs one piece of its shape.
  std::int32_t CalcAmountByFilledParts(TNestPartGroup* Block, const TShapeCountDict& Amounts) override {
    std::int32_t n = TNestPartGroup::MaxInt;
    for (std::int32_t j = 1; j < Block->NestedParts().Count(); ++j) {
      const std::int32_t* a = Amounts.Find(Block->NestedParts()[j]->Part());
      n = std::min(n, a != nullptr ? *a : 0);
    }
    return n;
  }
  void GenerateFilledParts(TNestPartGroup* Block, const TPoint2D& Trans, double Radian, TNestedParts& Parts,
                           TCoedgeGroupList&) override {
    for (std::int32_t j = 1; j < Block->NestedParts().Count(); ++j) {
      const TNestedPart* m = Block->NestedParts()[j];
      m->Part()->GenerateNestedParts(nullptr, Trans + m->Trans(), Radian + m->Radian(), Parts);
    }
  }
};

// A chooser that answers a fixed move and shares an edge of copy 0 with one placed part.
class TFakeChooser : public TCoedgeChooser {
 public:
  TFakeChooser(TNestDocument* Doc, TPoint2D Move, std::int64_t SharedId)
      : TCoedgeChooser(Doc, 0.0, 0.0, 100, 0, false, 100.0), FMove(Move), FSharedId(SharedId) {}
  std::int32_t ChooseCoedgeLocation(TPlateCoedgeInfo*, TAutoCoedgeInfoPack*, std::int32_t, const TVPoint2DList&,
                                    const TRect2D&, TNestGeometricPack*, TNestPlate*, std::int32_t, std::int32_t,
                                    TCoedgeShareMap& ShareMap, const TDictionary<std::int64_t, bool>*) override {
    FCoedgeTrans = FMove;
    ShareMap.AddOrSetValue(FSharedId, {0});
    return 0;
  }
  bool CheckCoedgeAmount(TPlateCoedgeInfo*, TCoedgeShareMap& ShareMap, std::int32_t, std::int32_t,
                         std::int32_t) override {
    return !ShareMap.IsEmpty();
  }
  TPoint2D FMove;
  std::int64_t FSharedId;
};

struct TRegJob : TStrategyJob {
  using TStrategyJob::TStrategyJob;

  TRegStrategy& BuildReg() {
    Doc();
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, nullptr, Param);
    Add = std::make_unique<TAddStrategy>(&Doc(), Param, nullptr, nullptr);
    auto s = std::make_unique<TRegStrategy>(&Doc(), Add.get(), Task.get());
    TRegStrategy& ref = *s;
    Strategy = std::move(s);
    return ref;
  }
  // Puts the strategy on plate Idx as the iteration does when it starts a plate.
  void OnPlate(std::int32_t Idx) {
    TRegStrategy& st = static_cast<TRegStrategy&>(*Strategy);
    st.FAutoNestCount = std::max(0, st.FAutoNestCount);
    st.FPlateIdx = Idx;
    st.FCurrPlate = Plates[Idx];
    st.FCurrPlateBnd = st.FCurrPlate->BoundBox();
    st.FCurrPlateHeight = st.FCurrPlateBnd.Height();
    st.FCurrPlateWidth = st.FCurrPlateBnd.Width();
    st.FMinYHeight.assign(static_cast<std::size_t>(std::max(1, Plates.Count())), 1e300);
    NestTreeOf().ResetRight(st.FCurrPlate);
    Add->FAreaEnlighten->RegisterPlate(st.FCurrPlate);
    st.FLineRight = st.FLastLineRight = NestTreeOf().FRight;
    st.FNestedUnionBnd = st.FCurrPlate->NestedParts().BoundBox();
  }
  TResultManager& NestTreeOf() { return *Add->FResultManager; }
  // The placed parts of one copy of Shape at each translation (not on the plate yet).
  static void Scheme(TNestPartShape& Shape, TNestPlate* Plate, const TVPoint2DList& Ts, TNestedParts& Out) {
    TNestedParts made(true);
    for (const TPoint2D& t : Ts) Shape.GenerateNestedParts(Plate, t, 0.0, made);
    while (!made.Empty()) {
      std::unique_ptr<TNestedPart> p = made.Extract(0);
      if (Out.OwnsObjects())
        Out.Add(std::move(p));
      else
        Out.Add(p.release());
    }
  }
};

}  // namespace quorvan::test
