// The hole-filling thread's work: choosing the hole parts and the small parts, filling the holes
// block by block, booking the copies and handing the hole-filled groups to the clusters
// (contract in HoleFillingThread.h).
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "blocknest/BlockNester.h"
#include "grouping/MultiNestGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/log/ErrorLog.h"
#include "special/ArbitraryNFPNester.h"

namespace quorvan {

namespace {

constexpr double AreaTol = 0.001;
constexpr std::int32_t MaxAttempts = 7;
// Once the rectangle flag is set, a host stops after a booked block at its third attempt or later
// instead of using up all 7.
constexpr std::int32_t AttemptsAfterRects = 3;
// Counted over all hosts together and tested after a block is booked.
constexpr std::int32_t MaxBlocks = 30;
const char* const BookError = "Error Message";

// Sets the flag on every way out of the body.
struct TFlagGuard {
  std::atomic<bool>& Flag;
  ~TFlagGuard() { Flag.store(true, std::memory_order_release); }
};

}  // namespace

bool THoleFillingThread::Wanted(const TNsParam& Param) {
  const std::int32_t mode = GetCoedgeType(Param);
  return Param.StrategyLevel > 0 && Param.OptimizeCount > 6 && (mode == -1 || mode == 2);
}

THoleFillingThread::THoleFillingThread(const TNestPartShapes& Parts, TGroupClusterDict* Clusters,
                                       const TNsParam& Param)
    : FParts(Parts.Copy()), FPartClusters(Clusters), FNestParam(Param) {
  const std::int32_t mode = GetCoedgeType(FNestParam);
  const double gap = mode == 0 || mode == 2 ? 0.0 : FNestParam.PartGapDist;
  const bool byPriority = FNestParam.NestPriority >= 0;
  // The lambda copies gap and byPriority because it can outlive the constructor's frame. The
  // worker writes FMultiNestedGroups, so that list must not be read before the worker is joined.
  FMultiNestedGroupThread = std::make_unique<TDummyThread>([this, gap, byPriority] {
    if (byPriority)
      TMultiNestGrouper::GenerateNestGroupWithPriority(FParts, gap, 5, FMultiNestedGroups);
    else
      TMultiNestGrouper::GenerateNestGroup(FParts, gap, 5, FMultiNestedGroups);
  });
  // A constructor that throws does not run this class's destructor, so the join there cannot cover
  // a failure here.
  try {
    Classify(gap, byPriority);
  } catch (...) {
    // A stop inside the shape analysis: the grouping worker fills members that go with the
    // failed constructor, so it is joined first.
    FMultiNestedGroupThread->WaitFor();
    throw;
  }
}

void THoleFillingThread::Classify(double gap, bool byPriority) {
  const std::int32_t smallestIdx = FParts.Empty() ? -1 : FParts.Smallest();
  TNestPartShape* smallest = smallestIdx >= 0 ? FParts[smallestIdx] : nullptr;
  const double s = smallest != nullptr ? smallest->GetHullArea() : 0.0;
  const std::int32_t smallPoints = smallest != nullptr ? smallest->OutlinePoints() : 0;
  double maxHole = 0.0;
  std::int32_t rectCount = 0;
  double rectHull = FParts.RectHullTotalArea();
  const double totalHull = FParts.TotalHullArea();
  const double rectRatio = totalHull > 0.0 ? rectHull / totalHull : 0.0;
  const std::int32_t rectAmount = FParts.RectShapeAmount();
  // Half the mean hull area of a rectangle: 10 rectangles with 200000 in total give 10000. It is
  // taken before the increase of rectHull below, which must not affect it.
  const double halfMean = rectAmount > 0 ? rectHull * 0.5 / rectAmount : 0.0;
  const bool halfMeanTest = rectAmount > 0;
  // Lifts a job made up mostly of rectangles over the area thresholds below. For example, 600000
  // becomes 1600000 and passes both the 1000000 and the 1500000 test.
  if (rectRatio > 0.5 && FParts.Count() > 10) rectHull += 1000000.0;

  if (smallest != nullptr) {
    for (TNestPartShape* shape : FParts) {
      auto* part = dynamic_cast<TNestPart*>(shape);
      if (part == nullptr || part->GetHoleBanned()) continue;
      const double hole = part->GetMaxHole();
      // A hole smaller than the smallest part's hull cannot take any part, so the shape is no
      // host.
      if (hole < s - AreaTol) continue;
      const double hull = part->GetHullArea();
      const std::uint8_t feature = part->GetShapeFeature();
      bool qualifies = hull > 15.0 * s || feature == 3;
      if (!qualifies && feature == 2) {
        // The fewer outline points the smallest part has, the smaller a hole may be. With s at
        // 100, a hole above 1000 is enough by itself, and one above 500 needs fewer than 200
        // points. halfMeanTest matters without rectangles, where halfMean is 0 and any hole would
        // pass.
        qualifies = hole > 10.0 * s || (hole > 5.0 * s && smallPoints < 200) ||
                    (rectHull > 1500000.0 && hole > 3.0 * s && smallPoints < 100) ||
                    (rectHull > 1000000.0 && hole > 2.0 * s && smallPoints < 50) ||
                    (rectRatio > 0.9 && hole > 3.5 * s) || (halfMeanTest && hole > halfMean);
        if (qualifies) ++rectCount;
      }
      if (!qualifies) continue;
      const TVHPolygonList* init = part->GetInitPolygons();
      // Shapes with initial polygons or feature 2 are taken without a limit. Others get in only
      // under ScrapFirst while fewer than 10 hosts are listed. Only the hosts taken count towards
      // maxHole.
      if ((init != nullptr && !init->Empty()) || feature == 2 ||
          (FNestParam.ScrapFirst && FHoleParts.Count() < 10)) {
        FHoleParts.Add(part);
        maxHole = std::max(maxHole, hole);
      }
    }
  }
  // The order made here is the order in which Execute fills the hosts, and so decides who draws on
  // the small parts first.
  if (rectCount >= 2 && FNestParam.ScrapFirst)
    FHoleParts.SortByFeature(false);
  else if (byPriority)
    FHoleParts.SortByArea(true);
  // Reduces the largest hole by a gap-wide strip along the four sides of a square of the same
  // area. With an area of 10000 and a gap of 5, 100 x 4 x 5 = 2000 goes and parts up to 8000 count
  // as small.
  maxHole -= std::sqrt(maxHole) * 4.0 * gap;

  // Two books start equal. FPartsNum is drawn down block by block while a host is filled, and
  // FPartsAmount is reduced when finished groups are handed to clusters.
  for (TNestPartShape* shape : FParts) {
    FPartsNum.AddOrSetValue(shape, shape->GetTotal());
    FPartsAmount.AddOrSetValue(shape, shape->GetTotal());
    if (!shape->IsLock() && shape->GetHullArea() <= maxHole + AreaTol) {
      // The index is the list's size before the append, so this line must come first. The stored
      // indices stay right because entries are later changed in place, not removed or reordered.
      FLittlePartsDict.AddOrSetValue(shape, static_cast<std::int32_t>(FLittleParts.size()));
      FLittleParts.emplace_back(shape, shape->GetTotal());
    }
  }
}

void THoleFillingThread::CopyAmount() {
  // Resets the working book and the small parts' suites to FPartsAmount. Call it after the
  // deductions, or counts already given away would come back.
  for (const auto& [shape, amount] : FPartsAmount) FPartsNum.AddOrSetValue(shape, amount);
  for (const auto& [shape, index] : FLittlePartsDict) {
    const std::int32_t* num = FPartsNum.Find(shape);
    if (num != nullptr && FLittleParts[static_cast<std::size_t>(index)].Suite != *num)
      FLittleParts[static_cast<std::size_t>(index)].Suite = *num;
  }
}

void THoleFillingThread::BuildGroupDict() {
  // The join comes first because the worker fills the list tested next. When that list is empty
  // the built mark stays false, and HandOver relies on this to leave early.
  if (FMultiNestedGroupThread) FMultiNestedGroupThread->WaitFor();
  if (FGroupDictBuilt || FMultiNestedGroups.Empty()) return;
  FGroupDictBuilt = true;
  for (TNestPartGroup* group : FMultiNestedGroups) {
    // Groups of fewer than two parts are not listed and stay with the thread.
    if (group->NestedParts().Count() < 2) continue;
    TNestPartShape* first = group->NestedParts()[0]->Part();
    if (std::vector<TNestPartGroup*>* list = FGroupDict.Find(first))
      list->push_back(group);
    else
      FGroupDict.Add(first, {group});
  }
}

void THoleFillingThread::TakeMultiNested(const std::vector<TNestPartGroup*>& Groups, TNestPartGroupList& Target) {
  for (TNestPartGroup* group : Groups) {
    // Looked up anew for each group, since every extraction shifts the positions behind it.
    const std::int32_t index = FMultiNestedGroups.IndexOf(group);
    if (index >= 0) Target.Add(FMultiNestedGroups.Extract(index));
  }
}

void THoleFillingThread::HandOver() {
  if (FRectsOver) return;
  FRectsOver = true;
  BuildGroupDict();
  if (!FGroupDictBuilt) return;
  TNestPartGroupList collected(true);
  for (auto& entry : FGroupDict) {
    TakeMultiNested(entry.second, collected);
    // The pointers now belong to the collected list, which may free them, so a later Fill must not
    // find them under its host.
    entry.second.clear();
  }
  if (collected.Empty()) return;
  // The order matters: copies are planned against the full book, groups planned at zero are
  // dropped, and only then are the amounts deducted and copied to the working book.
  collected.DeleteByAmountDict(FPartsAmount);
  collected.ProgrammingIniAmount(&FPartsAmount);
  collected.DeleteZeroProgNum();
  collected.SortByProgNum();
  collected.DeductAmount(FPartsAmount);
  CopyAmount();
  // By first shape, in the order of the collected list.
  std::vector<TNestPartShape*> order;
  TDictionary<TNestPartShape*, std::vector<TNestPartGroup*>> byShape;
  for (TNestPartGroup* group : collected) {
    TNestPartShape* first = group->NestedParts()[0]->Part();
    if (std::vector<TNestPartGroup*>* list = byShape.Find(first)) {
      list->push_back(group);
    } else {
      byShape.Add(first, {group});
      order.push_back(first);
    }
  }
  for (TNestPartShape* shape : order) {
    TNestPartGroupList list(true);
    // Find cannot be null here, because a shape enters the order list together with its byShape
    // entry.
    for (TNestPartGroup* group : *byShape.Find(shape)) list.Add(collected.Extract(collected.IndexOf(group)));
    FPartClusters->Groups(shape)->AddHoleFilledGroups(list);
  }
}

std::unique_ptr<THoleFilledBlock> THoleFillingThread::FillHost(TNestPartShape* Host, TNestPartSuiteList& Suites,
                                                               bool WithOffset) {
  TArbitraryNFPNester nester(FNestParam, 1);
  return nester.NestFillHole(Host, &Suites, FPartClusters, WithOffset);
}

void THoleFillingThread::Fill(TNestPartShape* Host, bool WithOffset) {
  // The host may itself have been used as a small part in an earlier host, so the working count
  // can be below its total.
  std::int32_t left = Host->GetTotal();
  if (const std::int32_t* num = FPartsNum.Find(Host)) left = std::min(left, *num);
  std::int32_t attempts = 0;
  TNestPartGroupList groups(true);
  const TVHPolygonList* init = Host->GetInitPolygons();
  const bool hasInit = init != nullptr && !init->Empty();
  while (attempts < MaxAttempts && left >= 1) {
    if (TBlockNester::IsTerminated() || Terminated()) break;
    TNestPartSuiteList suites = FNestParam.NestPriority >= 0
                                    ? FLittleParts.GetNestPriorityParts(Host->GetNestPriority())
                                    : FLittleParts.GetNonZeroParts();
    if (suites.empty()) break;
    std::unique_ptr<THoleFilledBlock> block;
    try {
      block = FillHost(Host, suites, WithOffset);
    } catch (const std::exception& e) {
      TCerr::W(std::string("Hole filling: ") + e.what());
      break;
    } catch (...) {
      TCerr::W("Hole filling: unknown exception");
      break;
    }
    if (!block || block->NestedParts().Empty()) break;
    // Counted before the checks below, so a block rejected for a collision or an overdraw still
    // uses up an attempt and the loop must end.
    ++attempts;
    if (!hasInit && block->CheckCollision()) continue;
    TShapeCountDict counts;
    block->CollectShapeAmount(counts);
    // The scarcest part limits the copies: with 10 hosts left and 12 pieces of a part used 5 times
    // per block, 12 / 5 gives 2. With one host left the division is skipped and the overdraw test
    // below decides, so 3 pieces against a need of 4 reject the block.
    std::int32_t copies = left;
    if (copies > 1)
      for (const auto& [shape, k] : counts)
        if (const std::int32_t* num = FPartsNum.Find(shape); num != nullptr && k > 0) copies = std::min(copies, *num / k);
    bool overdrawn = copies < 1;
    for (const auto& [shape, k] : counts) {
      const std::int32_t* index = FLittlePartsDict.Find(shape);
      if (index != nullptr && FLittleParts[static_cast<std::size_t>(*index)].Suite - k * copies < 0) overdrawn = true;
    }
    if (overdrawn) {
      TCerr::W(BookError);
      continue;
    }
    left -= copies;
    for (std::size_t i = FLittleParts.size(); i-- > 0;) {
      TNestPartSuite& entry = FLittleParts[i];
      const std::int32_t* k = counts.Find(entry.Part);
      if (k == nullptr) continue;
      // The suite and the working book are lowered together so that the next attempt sees the same
      // stock in both. In the example of 2 copies with 5 pieces each, 12 becomes 2.
      entry.Suite -= *k * copies;
      FPartsNum.AddOrSetValue(entry.Part, entry.Suite);
    }
    block->SetProgNum(copies);
    ++FBlockCount;
    if (FNestParam.StrategyLevel != 0)
      groups.Add(std::move(block));
    else
      FKeptBlocks.Add(std::move(block));
    if ((FBigRectsFilledOver.load(std::memory_order_acquire) && attempts >= AttemptsAfterRects) ||
        FBlockCount >= MaxBlocks)
      break;
  }
  // Without a new block the host's multi-nested groups stay listed for HandOver.
  if (groups.Empty()) return;
  BuildGroupDict();
  // Joins the host's multi-nested groups to its blocks, so they reach the cluster in one list, and
  // clears the entry so that HandOver does not meet them again.
  if (std::vector<TNestPartGroup*>* list = FGroupDict.Find(Host)) {
    TakeMultiNested(*list, groups);
    list->clear();
  }
  bool changed = false;
  // For feature 2 the copies are planned again over blocks and multi-nested groups together, which
  // can differ from what the loop booked. Other hosts keep their numbers and are only sorted.
  if (Host->GetShapeFeature() == 2) {
    changed = groups.ProgrammingIniAmount(&FPartsAmount);
    groups.DeleteZeroProgNum();
    groups.SortByProgNum();
  } else {
    groups.SortByArea();
  }
  // Deduct before the cluster takes the groups over (they leave this list).
  groups.DeductAmount(FPartsAmount);
  // Appended, not set: groups the hand-over gave this host may be in use by other threads.
  FPartClusters->Groups(Host)->AddHoleFilledGroups(groups);
  // A changed plan makes the loop's bookings out of date, so the working book is rebuilt from the
  // deducted amounts.
  if (changed) CopyAmount();
}

void THoleFillingThread::Execute() {
  // Placed before the null test so that a thread without clusters still releases those waiting for
  // the flag.
  TFlagGuard guard{FBigRectsFilledOver};
  if (FPartClusters == nullptr) return;
  SetPriority(tpAboveNormal);
  const bool withOffset = GetCoedgeType(FNestParam) != 2;
  for (TNestPartShape* host : FHoleParts) {
    // The first host that cannot nest as a rectangle ends the rectangle phase. The groups are
    // handed over before the flag is set, so a thread that sees the flag also finds them in the
    // clusters.
    if (!host->CanNestAsRect() && !FRectsOver) {
      HandOver();
      FBigRectsFilledOver.store(true, std::memory_order_release);
    }
    // Leaves the loop rather than the method, so the hand-over below still runs after a stop. It
    // does nothing if the loop already made it.
    if (FLittleParts.empty() || TBlockNester::IsTerminated() || Terminated()) break;
    Fill(host, withOffset);
  }
  HandOver();
}

}  // namespace quorvan
