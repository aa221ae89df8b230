// Helpers of the free-angle nester tests: a nester whose fields a test reads and sets, whose
// patterns and tries a test may replace, and which records the order of its calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "regular/RegularArbitrary.h"
#include "regular/RegularTestUtil.h"

namespace quorvan::test {

class TProbeArbitrary : public TRegularArbitrary {
 public:
  explicit TProbeArbitrary(const TNsParam& param = TNsParam()) : TRegularArbitrary(param) {}

  using TRegular90::FBoundList;
  using TRegular90::FCoedgeList;
  using TRegular90::FGap;
  using TRegular90::FGroupList;
  using TRegular90::FIncSelf;
  using TRegular90::FLen;
  using TRegular90::FMabbVec;
  using TRegular90::FMinTrans;
  using TRegular90::FMinTransVec;
  using TRegular90::FNestParam;
  using TRegular90::FNfpNumLimit;
  using TRegular90::FPlace180;
  using TRegular90::FRatio;
  using TRegular90::FShape;
  using TRegular90::FShapeCnt;
  using TRegular90::FWide;
  using TRegular90::FWithOffset;
  using TRegular90::FX;
  using TRegular90::FY;
  using TRegularArbitrary::FAng;
  using TRegularArbitrary::FArcNest;
  using TRegularArbitrary::FArr1;
  using TRegularArbitrary::FArr2;
  using TRegularArbitrary::FBlockTrans;
  using TRegularArbitrary::FCalcedEquGroup;
  using TRegularArbitrary::FExtTrans;
  using TRegularArbitrary::FForbidIdxs;
  using TRegularArbitrary::FFreeEquGroup;
  using TRegularArbitrary::FMaxGroupNum;
  using TRegularArbitrary::FNfpCache;
  using TRegularArbitrary::FRegularAng;
  using TRegularArbitrary::FRegularAngGroup;
  using TRegularArbitrary::FRegularInfo;
  using TRegularArbitrary::FSlow;
  using TRegularArbitrary::FUseArcOpt;
  using TRegularArbitrary::ClearGroupList;
  using TRegularArbitrary::NewBlock;
  using TRegularArbitrary::ReleaseLists;

  // A replaced pattern or try answers its function (null without one) and records its name;
  // without Replace the class's own runs (and is recorded too).
  using TFn = std::function<std::unique_ptr<TNestPartBlock>()>;
  std::vector<std::string> Calls;
  std::vector<bool> FinalFlags;  // the Final flag of every finishing call
  std::function<std::unique_ptr<TNestPartBlock>(const std::string&)> Replace;

  void DealFinalAndFree(TNestPartBlock* Block, std::int32_t Kind, TNestPlate* Plate, bool Flag) override {
    FinalFlags.push_back(Flag);
    TRegularArbitrary::DealFinalAndFree(Block, Kind, Plate, Flag);
  }

#define QV_PROBE_PATTERN(Name)                                                                                   \
  std::unique_ptr<TNestPartBlock> Name(TNestPlate* Plate, TNestPartShape* Shape, double Gap, TGroupCluster* Groups) \
      override {                                                                                                 \
    Calls.push_back(#Name);                                                                                      \
    if (Replace) return Replace(#Name);                                                                          \
    return TRegularArbitrary::Name(Plate, Shape, Gap, Groups);                                                  \
  }
  QV_PROBE_PATTERN(L_Nest)
  QV_PROBE_PATTERN(Lad_Nest)
  QV_PROBE_PATTERN(T_Nest)
  QV_PROBE_PATTERN(Rect_Nest)
  QV_PROBE_PATTERN(Penta_Nest)
  QV_PROBE_PATTERN(EdgeNest)
  QV_PROBE_PATTERN(_2LNest)
  QV_PROBE_PATTERN(Arc_Nest)
  QV_PROBE_PATTERN(Para_Nest)
  QV_PROBE_PATTERN(Fan_Nest)
  QV_PROBE_PATTERN(FourBlockNest)
#undef QV_PROBE_PATTERN
};

}  // namespace quorvan::test
