// The alterable-size plate chooser: which lengths of an alterable host space to cut, and how many
// sheets of each.
//
// It builds on the plate chooser's part rectangles, plate spaces and evaluation, and on its trial
// packing, repeat count and deduction, but each selection step packs the remaining rectangles on
// every plate that is not blocked, in worker threads, takes the best packing and then narrows the
// candidates: after the first step each kind (the plates of one rounded height) keeps its bench of
// best plates plus its widest one, and plates without a packing go; later steps block poor plates
// for good or for one step when many sheets are still needed.
//
// Contract of the unit:
// - The workers are TDummyThreads over disjoint groups of plates of about equal total area; all
//   are joined, in group order, before any result is read. A worker only writes its own plates'
//   packings and usages; RunDfsNest only reads the chooser. A worker whose closure raised (the
//   thread logs it) leaves its plates without a packing for that step. The answer does not depend
//   on the number of workers.
// - Every kind keeps the same bench after the first step. WeightedUsage (0.65 x the mean plus
//   0.35 x the best usage of a kind) is computed from the step's usages and offered to callers;
//   it does not move a kind's bench.
// - The loop ends when no rectangle remains, no candidate has a packing ("All Plate is blocked!"
//   logged when none is free), a repeat count comes out below 1 (the result so far stands), the
//   deduction reports an error, or RectNestTerminated is set (the result is then emptied).
// - RestoreRecommendOrder puts, for each recommended entry, copies of one matching free
//   rectangular plate into the job's list (orders 0, 1, ...), keeps the plates that were no
//   candidates (continued and non-rectangular ones, which sort first) and hands the copies to
//   the pass's plate store; the replaced candidates stay in that store and go with the pass.
// - FCores is the document's processor count unless a caller sets another before AutoChoose.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "multiplate/PlatesChooser.h"

namespace quorvan {

class TNestDocument;
class TNestPlate;

class TAlterablePlatesChooser : public TNestPlatesChooser {
 public:
  TAlterablePlatesChooser(const TNestPartShapes& Parts, TNestPlates& Plates, const TNsParam& Param,
                          TGroupClusterDict* Clusters);

  static std::unique_ptr<TNestSpaceList> AutoRecommend(const TNestPartShapes& Parts, TNestPlates& Plates,
                                                       const TNsParam& Param, TGroupClusterDict* Clusters);
  static bool RestoreRecommendOrder(const TNestSpaceList& Recommended, TNestPlates& Plates,
                                    std::vector<std::unique_ptr<TNestPlate>>& Store);

  std::unique_ptr<TNestSpaceList> AutoChoose() override;
  void ProcessResult(TNestSpaceList& Result) override;

  std::int32_t RunPlatesNotBlocked();
  std::int32_t ChooseOneResult(const TNestSpaceList& Result);
  void UpdateUsageData();
  void UpdateAvgChoosed(const TNestSpaceList& Result);
  double WeightedUsage(std::int32_t Kind) const;
  void SortByUsageIndex(std::int32_t Kind);
  void BlockForever();
  void BlockNext();
  void BlockOnePlate(std::int32_t Index);
  bool IsBlocked(std::int32_t Index) const;
  std::int32_t KindCount() const { return static_cast<std::int32_t>(FKindPlates.size()); }

  std::vector<double> FMaxUsage;
  std::vector<double> FAvgUsage;
  std::vector<std::int32_t> FIndex2Kind;
  std::int32_t FFirstKindBench = 8;
  std::vector<std::vector<std::int32_t>> FKindPlates;
  std::vector<std::int32_t> FKindMaxIndex;
  std::vector<bool> FIsMaxSize;
  std::vector<TNestedRects> FNestedRectsList;
  std::vector<double> FCurrUsageList;
  std::vector<bool> FBlocked;
  std::vector<bool> FNextBlocked;
  std::vector<std::int32_t> FNotBlockedIds;
  bool FFirstCalc = true;
  TNestDocument* FNestDoc = nullptr;  // borrowed
  std::int32_t FCores = 1;
  std::int32_t FForeverBlocked = 0;
  double FAvgChoosedPlateArea = 0.0;
  std::int32_t FTotalPlateChoosed = 0;

 private:
  void RunGroup(const std::vector<std::int32_t>& Indices);
};

}  // namespace quorvan
