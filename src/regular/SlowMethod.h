// The slow parameter search of the free-angle nester: for one freely turning shape it walks the
// half-turned copy along the shape's self no-fit polygon, rates every pair by the array steps its
// own self no-fit polygon allows, refines the promising path parameters on three threads, turns
// the best pairs per count into groups and lays them with the block-row tries (a kind-10 block).
//
// Contract of the unit:
// - Creation. Create (class reference Class()) runs the free-angle frame's creation; the added
//   fields start zero, empty or false. One object serves one RegularNest call.
// - RegularNest answers the best block or null and always runs DealFinalAndFree(block, 10, plate,
//   true), also for null, an early stop or an exception (which then passes on). Null when fewer
//   than 4 copies are estimated, the self no-fit polygon has no path, its chosen path keeps fewer
//   than 3 or more than 800 points (simplified at 1000 integer units for a gap above 1e-6), the
//   shape fills more than 0.97 of its hull, or a stop arrives while positions are recorded. With
//   the regular nesters switched off (SetRegularNestersEnabled) it answers null at once and runs
//   nothing, not even the finishing call.
// - Units: paths in integer units (model × 100000), vectors and boxes in model units, radians.
// - Path parameters: edge index plus the fraction along it (the last edge closes the path).
// - Threads. The caller's thread records; a group-scan worker (more than 13 copies) rates every
//   stored pair by its direction pair; two refinement workers share the refinement with the
//   caller. The four dictionaries change only through UpdateGrp, which holds FSection. Each
//   refinement range carries its own count list and keeps its dictionary updates in a list of its
//   own; after the join the caller replays the lists in range order, so the records equal those
//   of a one-thread run. Workers keep their exceptions; the closing step joins every worker and
//   rethrows the first in worker order (group scan, middle, tail), else the caller's own.
// - Recorded pair angles lie on the engine's angle grid (where placed copies stand), and a row
//   step's remnant across its row (below 2e-6 of its length) is dropped before the layout, so a
//   block stays inside its frame.
// - The group-scan worker counts along the plate sides taken when the search starts; the layouts
//   beside it exchange the nester's own sides.
// - Degenerate input records nothing: an edge of zero length keeps no position (its carry passes
//   on), a pair whose self no-fit polygon has no length is not scanned, a second vector shorter
//   than 0.1 records no entry at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ArrayInfo.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

class TDummyThread;
class TNestGeometricPack;

// Last, current and next path parameter of a recorded improvement.
struct TPoint3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

class TSlowMethod : public TRegularArbitrary {
 public:
  // One dictionary update kept back during refinement.
  struct TGrpUpdate {
    std::int32_t Count = 0;
    double Height = 0.0;
    double Angle = 0.0;
    TPoint2D Trans;
    TArrayInfo Info;
    TGrpDict* Dict = nullptr;
  };
  using TGrpUpdates = std::vector<TGrpUpdate>;
  // What one scan works with: the signed counts under refinement (null while recording) and the
  // list that keeps its dictionary updates (null: update at once).
  struct TScanScope {
    const std::vector<std::int32_t>* Nums = nullptr;
    TGrpUpdates* Updates = nullptr;
  };

  ~TSlowMethod() override;

  static std::unique_ptr<TRegular90> Create(const TNsParam& NestParam);
  static TRegularNesterClass Class() { return TRegularNesterClass(&TSlowMethod::Create); }

  std::unique_ptr<TNestPartBlock> RegularNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                              TGroupCluster* Cluster);

  // --- Set-up ---
  // The self no-fit path to search: 0 for one path, else the first of strictly greatest best
  // overlap rate over its points.
  std::int32_t ChoosenfpIdx(const TPaths& Paths) const;
  // Alignment of the turned copy's minimum-area box at P with the shape's, 0 … 2.
  double GetOverlapRate(const TPoint2D& P) const;
  static double MinOverRate(double Ratio, bool WithoutLean);

  // --- Try positions ---
  void CollectTryPos();
  std::vector<double> GetParamList(double CornerA, double CornerB, double Length, double Density,
                                   double Factor) const;

  // --- Array-step scan ---
  void DealNfp(TNestGeometricPack& Pack, const TPoint2D& Q, const TPaths& Paths, const TScanScope& Scope);
  void DealTrans(const TPoint2D& Q, const TScanScope& Scope);
  std::int32_t UpdateGrp(std::int32_t Count, double Height, double Angle, const TPoint2D& Trans,
                         const TArrayInfo& Info, TGrpDict& Dict) override;
  void UpdateOptmize(std::int32_t Mask, std::int32_t N, std::int32_t Base);

  // --- Direction-pair scan ---
  void DealWithInfoNDir(TNestGeometricPack& Pack, const TPoint2D& Q, const TPaths& Paths);
  std::vector<TPoint2D> GetTryPlace(const TPaths& Paths, const TArrayInfo& Dirs) const;
  // The steps of the two directions for a self no-fit path of NfpLen points.
  static void TryPlaceSteps(std::int32_t NfpLen, std::int32_t GuessNum, std::int32_t& StepsA, std::int32_t& StepsB);

  // --- Driver ---
  std::unique_ptr<TNestPartBlock> Group_Nest2(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                              TGroupCluster* Cluster);
  // Refines the entries First … Last of FOptMizes; the updates go to Updates.
  void DealOptimize(std::int32_t First, std::int32_t Last, TGrpUpdates& Updates);
  static double SearchCoff(std::int32_t GuessNum, std::int32_t NfpLen, bool WithoutLean, double FillRatio);
  // The refinement ranges of Count entries: [0, RegNum), [RegNum, RegNum2), [RegNum2, Count).
  static void RefineSplit(std::int32_t Count, std::int32_t& RegNum, std::int32_t& RegNum2);
  // The quota of the second criterion in the layouts.
  static std::int32_t LayoutRegNum(std::int32_t GuessNum);

  // Figures of the last search: the stored try positions and the entries refined.
  std::int32_t StoredPositions() const;
  std::int32_t RefinedEntries() const { return FRefinedCount; }

 protected:
  explicit TSlowMethod(const TNsParam& NestParam);

  void InitMabbBoxes();
  // The shape's own pack turned by π moved by Q, with the shape's pack added.
  std::unique_ptr<TNestGeometricPack> PairPack(const TPoint2D& Q) const;
  // The pack's self no-fit polygon (simplified for a gap above 1e-6).
  TPaths PackSelfNfp(const TNestGeometricPack& Pack) const;
  void GroupScanProc();
  // Builds the units of FGroupList into FArr1 and FBoundList and runs the block-row tries.
  void LayoutGroups(std::unique_ptr<TNestPartBlock>& Result, bool FirstLayout);
  void ReplayUpdates(const TGrpUpdates& Updates);
  void RecordUpdate(const TScanScope& Scope, std::int32_t Count, double Height, double Angle, const TPoint2D& Q,
                    const TArrayInfo& Info, TGrpDict& Dict, std::int32_t Base);

  // Fields in their declared order.
  std::int32_t FNfpLen = 0;
  double FMinDuct = 0.0;
  double FMinOverRate = 0.0;
  double FNfpLenCoff = 0.0;
  double FCoff = 0.0;
  double FLastPar = 0.0;
  double FCurPar = 0.0;
  double FNextPar = 0.0;
  TRect2D FMabbInit;
  TRect2D FMabb180;
  TRect2D FBound;
  std::unique_ptr<TNestGeometricPack> FInitInfo;
  bool FAddDict = false;
  bool FWithoutLean = false;
  std::vector<TPoint3D> FOptMizes;
  std::map<double, std::vector<std::int32_t>> FOptNumDict;
  TGrpDict FGroupDictX, FGroupDictY, FGroupDictX2, FGroupDictY2;
  std::unique_ptr<TDummyThread> FGroupThread, FOptThread, FOptThread2;
  std::vector<std::vector<double>> FPoses;
  std::vector<std::vector<TPaths>> FNfpss;
  std::mutex FSection;
  // Set when the group-scan worker is told to end.
  std::atomic<bool> FGroupStop{false};
  // Runs the workers' procedures on the caller's thread, in range order (for comparisons).
  bool FOneThread = false;
  // The plate sides for the group-scan worker (the layouts beside it exchange FX and FY).
  double FSideX = 0.0;
  double FSideY = 0.0;
  std::int32_t FRefinedCount = 0;
};

}  // namespace quorvan
