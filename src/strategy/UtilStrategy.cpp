// The strategy driver's state: construction, the classification of the job, freeing, and the
// seams that hand calls on to the other subsystems (the group clusters, the worker threads,
// grouping and orientation).
#include "strategy/UtilStrategy.h"

#include <algorithm>
#include <cmath>

#include "blocknest/BlockNester.h"
#include "blocknest/GridCounts.h"
#include "coedge/CoedgeChooser.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/results/TaskInfo.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiRectNestThread.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/rectpack/RectNest.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"

namespace quorvan {

std::atomic<bool> TUtilStrategy::FGoBreak{false};
std::atomic<std::int32_t> TUtilStrategy::FIteratedCount{0};

namespace {

// Rounds half to even into 32 bits.
std::int32_t RoundEvenInt(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

std::int32_t DirectionOf(const TNsParam& p) {
  return TUtilStrategy::FIteratedCount.load() == 0 ? p.NestDirection : p.AnotherDirection;
}

}  // namespace

TUtilStrategy::TUtilStrategy(TNestDocument* ANestDoc, TAddStrategy* AAddStrategy, const TNestingTaskInfo* ANestingTask)
    : FNestDoc(ANestDoc),
      FNestingTask(ANestingTask),
      // The task borrows the job's part list; the strategy is the one that orders it.
      FParts(const_cast<TNestPartShapes*>(ANestingTask->FNestingParts)),
      FPlates(ANestingTask->FNestingPlates),
      FAddStrategy(AAddStrategy) {
  // 1. Stopwatches (not running), inputs, the list sorted by total area.
  FDoAutoNestTimer.Reset();
  FOnePlateTimer.Reset();
  FTryArbTimer.Reset();
  FAMountCount = FNestingTask->FNestingPartAmount;
  FCompleteCount = 0;
  FSortedParts = std::make_unique<TNestPartShapes>(FParts->Copy());
  FSortedParts->SortByTotalArea();
  // 2. Parameters and the average part ratio.
  FNestParam = FNestingTask->FParams;
  FAvgPartArea = FNestingTask->FAvgPartArea;
  FAvgPartRatio = FNestingTask->FAvgPlateArea > 0.0 ? FAvgPartArea / FNestingTask->FAvgPlateArea : 0.0;
  // 3. Common-edge amount.
  if (FNestParam.CoedgeAll)
    FMaxCoedgeAmount = std::numeric_limits<std::int32_t>::max();
  else if (FNestParam.CanCoedge)
    FMaxCoedgeAmount = FNestParam.MaxCommonCount;
  else
    FMaxCoedgeAmount = 0;
  // 4.
  FFirstIterConsume = 0;
  FGoBreak.store(false);
  FTreatMode = 0;
  FPlateIdx = 0;
  FHoleFilledBlockUsed = 0;
  FRegularAngleFirst = false;
  RectNestTerminated.store(false);
  if (!FNestParam.CoedgeAll) FNestParam.CheckSafeGap = true;
  // 5. The first branch at the root.
  TResultManager* mgr = AAddStrategy->FResultManager.get();
  mgr->StartNewBranch(mgr->FRoot, true);
  // 6. Common-edge regime.
  if (FNestParam.CoedgeAll)
    FCoedgeType = FNestParam.CheckSafeGap ? 0 : 2;
  else if (FNestParam.CanCoedge)
    FCoedgeType = FNestParam.MaxCommonCount == 2 ? 1 : 3;
  else
    FCoedgeType = -1;
  // 7. Translation lists.
  FTranses = std::make_unique<TVPoint2DList>();
  FOtherTranses = std::make_unique<std::vector<TVPoint2DList>>();
  FCurrOtherTranses = std::make_unique<std::vector<TVPoint2DList>>();
  FCurrOtherTranses->reserve(100);
  // 8. Common-edge chooser.
  FCoedgeChooser = std::make_unique<TCoedgeChooser>(FNestDoc, FNestParam.PartGapDist, FNestParam.CoedgeMinLength,
                                                    FMaxCoedgeAmount, static_cast<std::uint8_t>(FNestParam.CoedgeType),
                                                    false, -1.0);
  // 9.
  FCurrNfps = std::make_unique<TPathsList>();
  FIllegalList = std::make_unique<TDictionary<TNestPartShape*, std::uint8_t>>();
  FToBeTreated = std::make_unique<TDictionary<TNestPartShape*, std::int32_t>>();
  FUtilizationRate = std::make_unique<TDictionary<std::int32_t, double>>();
  FSelection3Cache = std::make_unique<TBuckleArrayInfo>();
  // 10. Initial angle.
  FInitialAngle = 0;
  if (FNestParam.IsViewCw90) FInitialAngle = DirectionOf(FNestParam) % 2 == 0 ? 90 : -90;
  // 11. Start rotation of groups.
  FGroupStartRot = 0;
  if (!FNestParam.UdfGroupFirst || !HasUdfGroupList() || (FNestParam.AngleStep < 180 && !HasLockedUdfGroup())) {
    if (FInitialAngle == 90) FGroupStartRot = 1;
    if (FInitialAngle == -90) FGroupStartRot = 3;
  } else {
    static constexpr std::int32_t kRot[8] = {0, 1, 3, 2, 2, 3, 1, 0};
    const std::int32_t d = DirectionOf(FNestParam);
    FGroupStartRot = (d >= 0 && d < 8) ? kRot[d] : 0;
  }
  // 12. Codes and per-plate values at their initial values (the member initialisers); the flag
  // sets cleared, one FMinYHeight entry per plate.
  FSelectionUsedFlag.fill(false);
  FArrayModeUsedFlag.fill(false);
  FBackTraceNode = TBackTraceNode::Create();
  FCurrPlateSkipParts = std::make_unique<TNestPartShapes>();
  FCoedgeDist = std::max(9.0, 1.75 * FNestParam.PartGapDist);
  FMinYHeight.assign(static_cast<std::size_t>(FPlates->Count()), 0.0);
  // 13. Refresh interval.
  const double amount = FNestingTask->FNestingPartAmount;
  FRefreshInterval = std::max(std::min(12, RoundEvenInt(amount / 10.0)), RoundEvenInt(amount / 20.0));
  if (FRefreshInterval < 1) FRefreshInterval = 1;
  // 14.
  FBigestPlateArea = FNestingTask->FBiggestPlateArea;
  FSmallestPlateArea = FNestingTask->FSmallestPlateArea;
  FCaseType = 0;
  FSmallestPartId = FParts->Count() - 1;
  // 15, 16.
  BuildWidthList();
  ClassifyTask();
  // 17.
  FGoodNodes = std::make_unique<TGoodNodes>();
  FMinRemEffect = std::make_unique<TObjectMap<TNestPlate*, TIntMap<bool>>>();
  FTryMinRemnant = false;
  FFullStrips = std::make_unique<TNestPartGroupList>(false);
  FNestStrips = std::make_unique<TNestPartGroupList>(true);
  FYAlignStrips = std::make_unique<TNestPartGroups>();
  FKeyUsageMean = TMovingMean::Create();
  FPartStripMap = std::make_unique<TObjectMap<TNestPartShape*, TNestPartGroups>>();
  FBestFitStrips = std::make_unique<TObjectMap<TNestPartShape*, TNestPartGroupList>>();
  FPartsHoleBanned = FParts->HasPartHoleBanned();
  FPartAllNFPThreads = std::make_unique<TDictionary<std::int32_t, std::unique_ptr<TDummyThread>>>();
  FPartAllNFP = std::make_unique<TNFPDict>();
  // 18. NFP kind, amounts of the progress.
  FNfpRequired = FNestParam.OptimizeCount == 1 ? ntCoarse : ntFine;
  FLastComplete = 0;
  FTotalAmount = FAMountCount;
  if (FNestingTask->FNestedPartParams != nullptr) {
    FNestedPartsParam = FNestingTask->FNestedPartParams;
    FLastComplete = FNestedPartsParam->FNestedPartsAmount;
    if (FNestedPartsParam->FContinueInfo > 0) FTotalAmount = FNestedPartsParam->FTotalAmount;
  }
  // 19.
  FShapeNestTypes = std::make_unique<TShapeNestTypes>();
  FGoodBackTraces = std::make_unique<TBackTraceNodes>();
  FSingleRegularNestFlag0.store(-2);
  FSingleRegularNestFlag1.store(-2);
  FSingleRegularNestFlag2.store(-2);
  FSpecialNestFlag.store(-2);
  // 20. From here the strategy holds workers and dictionaries that no destructor frees should the
  // constructor fail: a stop reaches the shape analysis that the workers' set-up and the rectangle
  // shares run (an NFP of the analysis ends with an error), and a failure at any point stops and
  // joins what was started and frees what was made before it passes on.
  try {
    CreateBlockDicts();
    StartNestThreads();
    // 21. Rectangle shares.
    FRectShapeTotalArea = TotalRectArea();
    if (FRectShapeTotalArea <= 1e-6) FRectShapeTotalArea = FParts->RectHullTotalArea();
    const double totalHull = FNestingTask->FNestingPartTotalHullArea;
    FRectShapeHullRatio = totalHull > 0.0 ? FRectShapeTotalArea / totalHull : 0.0;
  } catch (...) {
    SetJobStops();
    FreeRectangleWorkers();
    FreeSearchThreads();
    throw;
  }
}

void TUtilStrategy::BuildWidthList() {
  FWidthSortList = std::make_unique<TWdSortedList>();
  const double bound = FNestingTask->FAvgPartArea / 25.0;
  for (std::int32_t i = 0; i < FParts->Count(); ++i) {
    TNestPartShape* s = (*FParts)[i];
    if (s->GetHullArea() > bound) FWidthSortList->Add(std::make_unique<TId2Width>(i, s->GetWidth()));
  }
  FWidthSortList->SortbyWidth();
  FLeastWidthId = FWidthSortList->Count() - 1;
}

void TUtilStrategy::ClassifyTask() {
  const std::int32_t n = FParts->Count();
  // 1. Rectangularity.
  double weighted = 0.0, whole = 0.0;
  std::int64_t rectAmount = 0;
  FRectPartNum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    TNestPartShape* s = (*FParts)[i];
    const double fill = s->GetFillRatio();
    const std::int32_t amount = s->GetAmount();
    if (fill > 0.85) {
      ++FRectPartNum;
      rectAmount += amount;
    }
    const double w = fill >= 0.85 ? 1.0 : (fill >= 0.8 ? 0.9 : 0.0);
    weighted += w * s->GetHullArea() * amount;
    whole += s->GetHullArea() * amount;
  }
  const double r = whole > 0.0 ? weighted / whole : 0.0;
  // 2.
  const double rectShare = FAMountCount > 0 ? static_cast<double>(rectAmount) / FAMountCount : 0.0;
  if (r < 0.4)
    FRectRatio = static_cast<std::uint8_t>(10 - static_cast<std::int32_t>(std::ceil(r / 0.1)));
  else if (r < 0.6)
    FRectRatio = 4;
  else if (r < 0.7 || rectShare < 0.35)
    FRectRatio = 3;
  else if (r >= 0.95)
    FRectRatio = 0;
  else if (r >= 0.8)
    FRectRatio = 1;
  else
    FRectRatio = 2;
  // 3. Key part (needs a plate).
  FKeyPart = nullptr;
  if (FRectRatio < 2 && n > 50 && FPlates->Count() > 0) {
    TNestPlate* plate = (*FPlates)[0];
    TNestPartShape* first = (*FParts)[0];
    if (first->GetHullArea() > 0.31 * plate->AvailArea()) {
      const double height = plate->BoundBox().Height();
      for (std::int32_t i = 1; i < n && FKeyPart == nullptr; ++i) {
        TNestPartShape* s = (*FParts)[i];
        if (s->GetHullArea() <= 0.86 * first->GetHullArea()) break;
        const double len = s->Length();
        if (len < height && s->GetAmount() > 100 && s->GetAmount() > 5.0 * FAMountCount / n && len > 0.75 * height)
          FKeyPart = s;
      }
    }
  }
  // 4. Case type.
  if (FAvgPartRatio < 1e-5) {
    FCaseType = 1;
  } else if (FAvgPartRatio < 0.0003) {
    std::int32_t big = 0;
    std::int64_t mid = 0;
    for (std::int32_t i = 1; i < n; ++i) {
      TNestPartShape* s = (*FParts)[i];
      const double hull = s->GetHullArea();
      if (hull >= FBigestPlateArea) continue;
      if (hull > 0.75 * FBigestPlateArea)
        ++big;
      else if (hull > 0.01 * FBigestPlateArea)
        mid += s->GetTotal();
    }
    FCaseType = (mid < 4 || (big < 10 && mid < big && mid < 9)) ? 1 : 0;
  } else {
    FCaseType = 0;
  }
}

TUtilStrategy::~TUtilStrategy() {
  // 1. Every stop flag first, so that all workers stop.
  SetJobStops();
  // 2.
  FIllegalList.reset();
  FToBeTreated.reset();
  FUtilizationRate.reset();
  FCurrPlate = nullptr;
  FDecideShape = nullptr;
  FCurrNfps.reset();
  FTranses.reset();
  FOtherTranses.reset();
  FCurrOtherTranses.reset();
  FSelection3Cache.reset();
  FCoedgeChooser.reset();
  FWidthSortList.reset();
  FTempGroup.reset();
  // Decisions of the tree may name the option group: the add strategy keeps it past the tree.
  if (TAddStrategy* add = FAddStrategy.load(); add != nullptr && FTempGroup1)
    add->FKeptGroups.push_back(std::move(FTempGroup1));
  FTempGroup1.reset();
  FGoodNodes.reset();
  FMinRemEffect.reset();
  FExtraStrips.reset();
  FFullStrips.reset();
  FNestStrips.reset();
  FRetiredStrips.reset();
  FYAlignStrips.reset();
  FPartStripMap.reset();
  FBestFitStrips.reset();
  FShapeNestTypes.reset();
  FGoodBackTraces.reset();
  FCurrPlateSkipParts.reset();
  FPartAllNFPThreads.reset();  // each thread is joined as it is freed
  FPartAllNFP.reset();
  // 3. The block integer-programming thread (a virtual call here reaches this class's own form).
  try {
    TUtilStrategy::WaitForILP();
    TUtilStrategy::FinalizeILP();
  } catch (...) {
  }
  ReportWorkers();
  // 4, 5.
  FreeRectangleWorkers();
  // 6.
  FAddStrategy.store(nullptr);
  // 7. One-closure workers in their order; freeing joins each.
  FreeSearchThreads();
  // 8.
  FSortedParts.reset();
}

void TUtilStrategy::SetJobStops() {
  FGoBreak.store(true);
  RectNestTerminated.store(true);
  ColumnGenerationTerminated.store(true);
  TBlockNester::SetTerminate(true);
  TCirclePacking::FClassStop.store(true);
}

void TUtilStrategy::FreeSearchThreads() {
  for (std::unique_ptr<TDummyThread>* t : {&FGroupCalcThread, &FSingleBlockCalcThread, &FSpecialBlockCalcThread,
                                            &FRegularBlockCalcThread0, &FRegularBlockCalcThread1,
                                            &FRegularBlockCalcThread2, &FRegularMirrorNestThread}) {
    if (*t) {
      try {
        if (!(*t)->Finished()) (*t)->WaitFor();
      } catch (...) {
      }
      t->reset();
    }
  }
}

double TUtilStrategy::PlateAvailArea(std::int32_t i) const {
  if (i < 0 || i >= FPlates->Count()) return 0.0;
  return (*FPlates)[i]->AvailArea();
}

TResultManager* TUtilStrategy::NestTree() const { return FAddStrategy.load()->FResultManager.get(); }

// --- Seams to the other subsystems ---
// The use counts of the hole-filled blocks, reset when an iteration places blocks.
void TUtilStrategy::InitializeHoleBlocksUsed() {
  if (TGroupClusterDict* d = GroupDict()) d->InitializeHoleBlocksUsed();
}
// Worker threads of the iteration.
double TUtilStrategy::TotalRectArea() { return TMultiRectNestThread::TotalRectArea(true); }
void TUtilStrategy::WaitForILP() { TBlockILPThread::WaitForILP(); }
void TUtilStrategy::FinalizeILP() { TBlockILPThread::Finalize(); }
// Grouping and orientation; the group clusters.
std::int32_t TUtilStrategy::GetSmartRotationX(TNestPartShape* Shape, double Angle) {
  return orientation::GetSmartRotationX(Shape, Angle);
}
std::unique_ptr<TNestPartGroup> TUtilStrategy::BuildPartGroup(TNestPartShape* Shape, std::int32_t Count,
                                                              double Radian) {
  return TPartGrouper::BuildPartGroup(Shape, Count, Radian);
}
double TUtilStrategy::GetMinRemnant(double Length, double A, double B, double Gap, std::int32_t& FirstCount,
                                    std::int32_t& SecondCount) {
  return quorvan::GetMinRemnant(Length, A, B, Gap, FirstCount, SecondCount);
}
bool TUtilStrategy::ClusterMinMabbGroupFits(TNestPartShape* Shape, const TRect2D& PlateBox) {
  TGroupCluster* c = ShapeCluster(Shape);
  TFreeRotGroup* m = c != nullptr ? c->MinMabbGroup() : nullptr;
  return m != nullptr && m->HoldBy(PlateBox);
}
bool TUtilStrategy::ClusterHasSubOptGroup(TNestPartShape* Shape) {
  TGroupCluster* c = ShapeCluster(Shape);
  return c != nullptr && c->GetSubOptGroup() != nullptr;
}
// The best-array group's box on a fine angle grid, else the first regular group's.
bool TUtilStrategy::ClusterPairGroupBox(TNestPartShape* Shape, TRect2D& Box) {
  TGroupCluster* c = ShapeCluster(Shape);
  if (c == nullptr) return false;
  TNestPartGroup* g = nullptr;
  if (FNestParam.AngleStep < 90) g = c->BestArrayGroup();
  if (g == nullptr) g = c->FirstRegularGroup();
  if (g == nullptr) return false;
  Box = g->BoundBox();
  return true;
}
// Read from the constructor too: the dictionary itself answers, never an override.
bool TUtilStrategy::HasUdfGroupList() {
  TGroupClusterDict* d = GroupDict();
  return d != nullptr && !d->UdfGroups().Empty();
}
bool TUtilStrategy::HasLockedUdfGroup() {
  TGroupClusterDict* d = GroupDict();
  return d != nullptr && d->UdfGroups().HasLockedGroup();
}
TGroupClusterDict* TUtilStrategy::GroupDict() const {
  TAddStrategy* add = FAddStrategy.load();
  return add != nullptr ? add->FPartGroupDict : nullptr;
}
TGroupCluster* TUtilStrategy::ShapeCluster(TNestPartShape* Shape) const {
  TGroupClusterDict* d = GroupDict();
  return d != nullptr && Shape != nullptr ? d->FindCluster(Shape) : nullptr;
}

}  // namespace quorvan
