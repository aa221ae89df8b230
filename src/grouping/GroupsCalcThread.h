// The group step of a nesting pass: for every part shape the group cluster that the nesters use
// (regular pairs with a half-turned copy, a twin, an array-best pair, a minimum-MABB pair, a
// special group of kind 3 and free-type pairs with other shapes), chosen and pruned within
// process-wide budgets, computed on the driver's thread and on TGroupsCalcThread workers.
//
// Contract of the unit:
// - Class state. The budgets and counters are process-wide atomics shared by every worker and the
//   driver's own calculation. At load: MaxBestArrayCt 10, the rest 0 (so no minimum-MABB and no
//   kind-3 group is made until InitializeParams runs). InitializeParams: MaxBestArrayCt 10,
//   MaxMabbGroupCt 30, MaxSpecGroup3Ct 3, every counter and ThreadsCount 0. SetMaxBestArrayCt sets
//   the array-best budget and zeroes its counter. A budget test and the increment that follows it
//   are separate steps, so a budget may be passed by one per calculation running at the same time.
// - CalcGroups always answers a new cluster (the caller's), empty when the shape gets no group.
//   With Qualify it first applies the grouping filters itself (the driver's share); the workers
//   pass false because the driver queues only shapes that pass them. Plates must hold at least
//   one plate and Shape must be an input part (TNestPart): otherwise ENestError. Exceptions of
//   the pair finders pass to the caller. OtherParts may be null; when given, it is sorted in place
//   (each queued shape has a list of its own, see DivideCalcTask). Thread is the calling worker,
//   null on the driver's thread. An array-best pair needs, among its other conditions, more parts
//   than plate 0 holds rows across its width (YColCountMax); a part count is never compared with
//   an area. The free-type search reads the replaceable clock (2,500 ms), takes partners of the
//   shape's NestPriority only, at most the first 31 of them, and keeps at most 9 groups (kind
//   code 3).
// - TryCalcMabb tries the minimum-MABB group and, on the driver's thread or for the first shape of
//   one of the first two workers, the special group of kind 3; true when a minimum-MABB group was
//   made.
// - A worker is created suspended with FCurrId = ThreadsCount (then ThreadsCount + 1) and started by
//   its owner (Start). QueueCalc may be called from one driver thread while the worker runs; a
//   shape queued twice on one thread raises ENestError (the queue is unchanged). The worker takes
//   the oldest shape, computes its cluster and adds it to the shared dictionary (AddCluster); a
//   shape whose calculation raises is logged through TCerr::W ("Group calculation failed for shape
//   %lld: %s") and gets an empty cluster, and the worker goes on. It ends when FStopQueue is set
//   and its queue is empty (so a stopped worker finishes what it holds), and after any turn when
//   RectNestTerminated is set (shapes left in the queue then get no cluster). An idle worker waits
//   on a condition variable that QueueCalc and StopQueue signal, waking every few milliseconds to
//   look at the flags, so a plain store to FStopQueue is also seen.
// - The partner lists given to QueueCalc are borrowed: they must outlive the worker's run (the
//   driver frees them after the join). The dictionary, plates and document are borrowed as well.
// - FQueuedCount (shapes queued and not yet finished), FCalcedCount (shapes finished) and
//   FStopQueue are atomics; the destructor stops the worker's queue, joins it and frees its queue.
// - DivideCalcTask gives every unordered pair of different shapes to exactly one of the two: each
//   of n shapes ends with h or h + 1 partners, h = Floor((n − 1) / 2), in the order added. The map
//   (and its lists) is the caller's; it enumerates the shapes in list order. A shape listed twice
//   raises the map's duplicate-key error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "containers/Fifo.h"
#include "containers/OwnValueDic.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TFreeTypeGroup;
class TGroupCandidates;
class TGroupCluster;
class TGroupClusterDict;
class TNestDocument;
class TNestPartShape;
class TNestPlates;

// Shape → its partner shapes for free-type pairs; owns the lists, not the shapes.
using TPartnerMap = TObjectMap<TNestPartShape*, TNestPartShapes>;

// The pair finders that the group selection calls (the part grouper's by default). Tests may put
// others in their place with SetFinders while no calculation runs.
struct TGroupFinders {
  std::function<void(TNestPartShape* Part, std::int32_t MaxCount, TGroupCandidates& Candidates, bool Handler,
                     bool WithGap)>
      RecommendPartGroup;
  std::function<void(TNestPartShape* Part, std::int32_t MaxCount, double MinCommonLength, bool CommonSameEdge,
                     TGroupCandidates& Candidates)>
      RecommendCoedgePartGroup;
  std::function<void(TNestPartShape* Part, TGroupCluster& Cluster, double AreaLimit, double PlateArea)>
      CalcArrayBestGroup;
  std::function<bool(TNestPartShape* Part, TGroupCluster& Cluster)> TryCalcMinMabbGroup;
  std::function<bool(TNestPartShape* Part, const TRect2D& PlateRect, TGroupCluster& Cluster, const TNsParam& Param)>
      TryCalcSpecialGroup3;
  std::function<std::unique_ptr<TFreeTypeGroup>(TNestPartShape* Part1, TNestPartShape* Part2,
                                                const TRect2D& PlateRect)>
      TryCalcBestAABBGroup;
  std::function<std::unique_ptr<TFreeTypeGroup>(TNestPartShape* Part1, TNestPartShape* Part2, double IniRot1,
                                                double IniRot2, const TRect2D& PlateRect)>
      TryCalcBestMabbGroup;
};

class TGroupsCalcThread : public TThread {
 public:
  // A suspended worker; GroupDict, Plates and NestDoc are borrowed, Param is copied.
  TGroupsCalcThread(TGroupClusterDict* GroupDict, const TNsParam& Param, TNestPlates* Plates,
                    double BiggestPlateArea, TNestDocument* NestDoc);
  ~TGroupsCalcThread() override;

  // Queues the shape with its partner list (may be null); see the header comment.
  void QueueCalc(TNestPartShape* Shape, TNestPartShapes* OtherParts);
  // Sets FStopQueue and wakes the worker.
  void StopQueue();

  std::int32_t CurrId() const { return FCurrId; }

  // --- Class operations ---
  static std::unique_ptr<TGroupCluster> CalcGroups(TNestPartShape* Shape, TNestPartShapes* OtherParts,
                                                   const TNsParam& Param, TNestPlates* Plates,
                                                   double BiggestPlateArea, TNestDocument* NestDoc, bool Qualify,
                                                   TGroupsCalcThread* Thread);
  // The grouping filters that CalcGroups applies with Qualify: false when the shape gets no group
  // at all. The driver queues to the workers only the shapes that pass.
  static bool PassesGroupFilters(TNestPartShape* Shape, const TNsParam& Param, double BiggestPlateArea);
  static bool TryCalcMabb(TNestPartShape* Shape, const TNsParam& Param, TNestPlates* Plates, TGroupCluster& Cluster,
                          TGroupsCalcThread* Thread);
  static void SetMaxBestArrayCt(std::int32_t Count);
  static void InitializeParams();
  static std::unique_ptr<TPartnerMap> DivideCalcTask(const TNestPartShapes& Shapes);

  // The part grouper's finders; the table in use; replacing it (only while no calculation runs).
  static TGroupFinders DefaultFinders();
  static const TGroupFinders& Finders();
  static void SetFinders(TGroupFinders Finders);

  // --- Class state ---
  static std::atomic<std::int32_t> MaxBestArrayCt;
  static std::atomic<std::int32_t> BestArrayCalced;
  static std::atomic<std::int32_t> ThreadsCount;
  static std::atomic<std::int32_t> MaxMabbGroupCt;
  static std::atomic<std::int32_t> MabbGroupCalced;
  static std::atomic<std::int32_t> MaxSpecGroup3Ct;
  static std::atomic<std::int32_t> SpecGroup3Calced;

  // --- Worker state ---
  std::atomic<std::int32_t> FQueuedCount{0};
  std::atomic<std::int32_t> FCalcedCount{0};
  std::atomic<bool> FStopQueue{false};

 protected:
  void Execute() override;

 private:
  // The partner list recorded for the shape (under FOtherPartsLock).
  TNestPartShapes* OtherPartsOf(TNestPartShape* Shape);
  // One queued shape: its cluster, or an empty one after a logged failure.
  void CalcOne(TNestPartShape* Shape);

  TGroupClusterDict* FGroupDict;  // borrowed
  TNsParam FNestParam;
  TNestPlates* FPlates;           // borrowed
  double FBiggestPlateArea;
  TNestDocument* FNestDoc;        // borrowed
  const std::int32_t FCurrId;

  std::mutex FOtherPartsLock;  // guards FOtherPartsDict
  TDictionary<TNestPartShape*, TNestPartShapes*> FOtherPartsDict;
  TFifo<TNestPartShape*> FCalcQueue;
  std::mutex FWakeLock;  // pairs with FWake
  std::condition_variable FWake;
};

}  // namespace quorvan
