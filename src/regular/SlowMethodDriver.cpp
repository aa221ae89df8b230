// The driver of the slow parameter search: recording on the caller's thread beside the group-scan
// worker, the refinement on three threads, the two layouts and the closing step that joins every
// worker (see SlowMethod.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "engine/GeometricPack.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/Thread.h"
#include "regular/SlowMethod.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

}  // namespace

// The root is capped at 4, so the first factor stops growing at 16 copies. With 16 copies, 27
// points and a fill of 0.8 the result is 4 * 42 * 1.97 / 3, about 110.5, halved to about 55.
// GuessNum must be at least 1, as the fractional power needs a logarithm that is not negative.
double TSlowMethod::SearchCoff(std::int32_t GuessNum, std::int32_t NfpLen, bool WithoutLean, double FillRatio) {
  const double g = static_cast<double>(GuessNum);
  double c = std::min(4.0, std::sqrt(g)) * 42.0 * std::pow(std::log(g), 2.0 / 3.0) /
             std::pow(static_cast<double>(NfpLen), 1.0 / 3.0);
  if (WithoutLean) c /= 2.0;
  if (FillRatio > 0.83)
    c *= 0.3;
  else if (FillRatio > 0.75)
    c *= 0.5;
  return c;
}

// Integer division rounds down: 100 entries split at 38 and 70, giving ranges of 38, 32 and 30. A
// single entry gives 0 and 0, so the first two ranges are empty and the last one takes it.
void TSlowMethod::RefineSplit(std::int32_t Count, std::int32_t& RegNum, std::int32_t& RegNum2) {
  RegNum = Count * 5 / 13;
  RegNum2 = Count * 7 / 10;
}

// 15 copies give log2(16) = 4 and a quota of 36. The cap of 13 keeps the result from falling below
// 27.
std::int32_t TSlowMethod::LayoutRegNum(std::int32_t GuessNum) {
  const auto l = static_cast<std::int32_t>(std::trunc(std::log2f(static_cast<float>(GuessNum) + 1.0f)));
  return 40 - std::min(l, 13);
}

std::int32_t TSlowMethod::StoredPositions() const {
  std::size_t n = 0;
  for (const std::vector<double>& poses : FPoses) n += poses.size();
  return static_cast<std::int32_t>(n);
}

void TSlowMethod::GroupScanProc() {
  // Group_Nest2 uses the same limit for its second layout; the two must change together, or that
  // layout would work on dictionaries nobody filled.
  if (FGuessNum <= 13) return;
  for (std::size_t i = 0; i < FPoses.size(); ++i)
    for (std::size_t j = 0; j < FPoses[i].size(); ++j) {
      // Polled once per pair, so a pair already begun is still rated to its end.
      if (TBlockNester::IsTerminated() || FGroupStop.load()) return;
      if (FRatio > 0.8 && j % 2 == 1) continue;
      // FPoses and FNfpss are read without a lock, so nothing may change them while this worker
      // runs.
      const TPoint2D q = TPathUtils::CreatePoint2D(TPathUtils::PointByParam(FSelfNfp, FPoses[i][j]));
      const std::unique_ptr<TNestGeometricPack> pack = PairPack(q);
      DealWithInfoNDir(*pack, q, FNfpss[i][j]);
    }
}

// Last is inclusive; an empty range arrives as First > Last and does nothing.
void TSlowMethod::DealOptimize(std::int32_t First, std::int32_t Last, TGrpUpdates& Updates) {
  for (std::int32_t idx = First; idx <= Last; ++idx) {
    if (TBlockNester::IsTerminated()) return;
    const TPoint3D e = FOptMizes[static_cast<std::size_t>(idx)];
    // The map is shared by three threads here, so it is searched with find; operator[] could
    // insert an entry.
    const auto found = FOptNumDict.find(e.y);
    const TScanScope scope{found != FOptNumDict.end() ? &found->second : nullptr, &Updates};
    const auto probe = [&](double t) {
      DealTrans(TPathUtils::CreatePoint2D(TPathUtils::PointByParam(FSelfNfp, t)), scope);
    };
    // The 24 probes cover about half the gap on either side of e.y and leave out e.y itself, which
    // is already recorded. With x = 2.0, y = 2.5, z = 3.0 they run from 2.26 to 2.48 and then from
    // 2.52 to 2.74.
    for (int j = 13; j <= 24; ++j) probe(e.x * (1.0 - j / 25.0) + e.y * (j / 25.0));
    for (int j = 1; j <= 12; ++j) probe(e.y * (1.0 - j / 25.0) + e.z * (j / 25.0));
  }
}

void TSlowMethod::LayoutGroups(std::unique_ptr<TNestPartBlock>& Result, bool FirstLayout) {
  for (TNestPartGroup* g : FGroupList->Items()) {
    g->SetIsCommoned(!FWithOffset);
    const bool co = TPartGrouper::TryCoedgeGroupInPlace(g, FNestParam);
    TArrayInfo info;
    TArrayInfo d;
    // When the coedge attempt succeeds, the recorded steps are not looked up and the group's own
    // computed steps are used.
    const bool has = !co && FindGroupInfo(g, d);
    if (FirstLayout) {
      info = g->CalcArrayInfo(0.0, true, true, FWithOffset);
      // Recorded steps replace the computed ones only when their cell is more than 5% smaller:
      // against 100, a cell of 94 wins and 96 does not. The 1e9 by 1e9 placeholder from DealNfp
      // therefore loses to any ordinary cell.
      if (has && d.CrossProduct() < 0.95 * info.CrossProduct()) info = d;
    } else {
      info = has ? d : g->CalcArrayInfo(0.0, true, false, FWithOffset);
    }
    std::array<TPoint2D, 3> p;
    NormalizeTrans(g, info, p, false);
    p[1].x -= 0.0001;
    // A pair turned onto the engine's angle grid keeps a remnant of its row step across the row;
    // left in, the rows drift out of the frame.
    if (std::fabs(p[1].y) <= 2e-6 * std::fabs(p[1].x)) p[1].y = 0.0;
    FBoundList->push_back(g->BoundBox());
    FArr1.push_back(TUnitPoints(p.begin(), p.end()));
  }
  // The shape's own box goes in last and has no entry in FArr1, so each call adds one more box
  // than units.
  FBoundList->push_back(FShape->BoundBox());
  FIncSelf = false;
  RegularGroupMethod(FArr1, Result, true);
}

std::unique_ptr<TNestPartBlock> TSlowMethod::Group_Nest2(TNestPlate* /*Plate*/, TNestPartShape* Shape,
                                                         double /*Gap*/, TGroupCluster* Cluster) {
  std::unique_ptr<TNestPartBlock> Result;
  if (Shape->GetFillRatio() > 0.97 || FNfpLen < 3) return nullptr;
  FGroupDictX.clear();
  FGroupDictY.clear();
  FGroupDictX2.clear();
  FGroupDictY2.clear();
  FOptMizes.clear();
  FGroupStop.store(false);
  FSideX = FX;
  FSideY = FY;
  std::array<std::unique_ptr<TDummyThread>*, 3> workers = {&FGroupThread, &FOptThread, &FOptThread2};
  // A worker that ended by an exception (after its join).
  const auto failed = [](const std::unique_ptr<TDummyThread>& t) {
    return t != nullptr && t->Finished() && t->FatalException() != nullptr;
  };

  // The refinement ranges' updates; they outlive the workers that fill them.
  TGrpUpdates head, middle, tail;
  // The work sits in a lambda so that an early return and an exception both still reach the
  // closing step below.
  const auto body = [&]() {
    FInitInfo = Shape->GetGeometricInfo()->Clone();
    FInitInfo->Rotate(Pi);
    FCoff = SearchCoff(FGuessNum, FNfpLen, FWithoutLean, Shape->GetFillRatio());
    FLastPar = 0.0;
    FAddDict = true;
    // Must be complete before the group-scan worker starts, because the worker walks the positions
    // and polygons collected here.
    CollectTryPos();
    if (FOneThread)
      GroupScanProc();
    else
      FGroupThread = std::make_unique<TDummyThread>([this] { GroupScanProc(); }, false);

    for (std::size_t i = 0; i < FPoses.size() && !TBlockNester::IsTerminated(); ++i) {
      const std::vector<double>& poses = FPoses[i];
      // Only each fourth stored position is recorded here. With 10 positions on edge 2, j takes 0,
      // 4 and 8, and the next parameter noted for the last one is 3.0, the end of the edge.
      for (std::size_t j = 0; j < poses.size(); j += 4) {
        if (TBlockNester::IsTerminated()) break;
        const double t = poses[j];
        const TPoint2D q = TPathUtils::CreatePoint2D(TPathUtils::PointByParam(FSelfNfp, t));
        const std::unique_ptr<TNestGeometricPack> pack = PairPack(q);
        FCurPar = t;
        FNextPar = j + 4 < poses.size() ? poses[j + 4] : static_cast<double>(i + 1);
        const TPaths& nfp = FNfpss[i][j];
        // Dividing by 1e10, the square of 100000, turns the area from integer units into model
        // units; DealNfp measures its cells against it.
        if (!nfp.empty()) FMinDuct = std::fabs(TPathUtils::Area(nfp.front())) / 1e10;
        if (nfp.size() == 1) DealNfp(*pack, q, nfp, TScanScope{});
        FLastPar = t;
      }
    }
    if (TBlockNester::IsTerminated()) {
      FGroupStop.store(true);
      if (FGroupThread) FGroupThread->Terminate();
      return;
    }

    // One entry per distinct nonzero current parameter, with the signed counts recorded for it.
    FAddDict = false;
    FOptNumDict.clear();
    std::vector<TPoint3D> kept;
    for (std::size_t i = 0; i < FOptMizes.size(); ++i) {
      const TPoint3D& e = FOptMizes[i];
      // Slots that were only zero-filled when the list grew have y = 0 and drop out here.
      if (e.y == 0.0) continue;
      auto [it, fresh] = FOptNumDict.try_emplace(e.y);
      if (fresh) kept.push_back(e);
      // Undoes the slot numbering of UpdateOptmize: slot 124 gives count 20 and remainder 4, so it
      // is stored as -20, a count along the Y side.
      const auto n = static_cast<std::int32_t>(i / 6);
      it->second.push_back(i % 6 < 3 ? n : -n);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TPoint3D& a, const TPoint3D& b) { return a.y < b.y; });
    FOptMizes = std::move(kept);
    std::int32_t RegNum = 0, RegNum2 = 0;
    const auto count = static_cast<std::int32_t>(FOptMizes.size());
    FRefinedCount = count;
    RefineSplit(count, RegNum, RegNum2);
    if (FOneThread) {
      DealOptimize(0, RegNum - 1, head);
      DealOptimize(RegNum, RegNum2 - 1, middle);
      DealOptimize(RegNum2, count - 1, tail);
    } else {
      // The bounds are captured by value because an exception in the caller's own range leaves
      // this lambda while the workers still run; the update lists live in the enclosing function
      // for the same reason.
      FOptThread = std::make_unique<TDummyThread>([&, RegNum, RegNum2] { DealOptimize(RegNum, RegNum2 - 1, middle); },
                                                  false);
      FOptThread2 = std::make_unique<TDummyThread>([&, RegNum2, count] { DealOptimize(RegNum2, count - 1, tail); },
                                                   false);
      DealOptimize(0, RegNum - 1, head);
      FOptThread->WaitFor();
      FOptThread2->WaitFor();
      if (failed(FOptThread) || failed(FOptThread2)) return;
    }
    // A stop during refinement ends the ranges early without an exception; the updates kept so far
    // are still replayed and the layouts follow.
    ReplayUpdates(head);
    ReplayUpdates(middle);
    ReplayUpdates(tail);
    FOptNumDict.clear();

    // First layout: the pairs of the array-step scan.
    const auto addBestArray = [&] {
      if (Cluster != nullptr && Cluster->BestArrayGroup() != nullptr)
        FGroupList->Add(Cluster->BestArrayGroup()->Clone());
    };
    addBestArray();
    const std::int32_t quota = LayoutRegNum(FGuessNum);
    AddSpecGroup(*FGroupList, FGroupDictX2, FGroupDictY2, 75 - quota, quota, false);
    LayoutGroups(Result, true);

    // The second layout reads the dictionaries this worker fills, so it must have ended first. The
    // first layout reads only the other two and can run beside it.
    if (FGroupThread) {
      FGroupThread->WaitFor();
      if (failed(FGroupThread)) return;
    }
    // Second layout: the pairs of the direction-pair scan.
    if (FGuessNum > 13) {
      // LayoutGroups appends to its lists, so the first layout's groups, boxes and units have to
      // go before the second one.
      ClearGroupList();
      FBoundList->clear();
      ClearFArr1();
      FInfoDict.clear();
      addBestArray();
      AddSpecGroup(*FGroupList, FGroupDictX, FGroupDictY, 75 - quota, quota, false);
      LayoutGroups(Result, false);
    }
  };

  std::exception_ptr own;
  try {
    body();
  } catch (...) {
    own = std::current_exception();
    // Only the group scan reads this flag; refinement workers run on to the end of their ranges
    // unless the nesting is terminated.
    FGroupStop.store(true);
  }
  // Closing step: join every worker, keep the first exception in worker order.
  std::exception_ptr first;
  for (std::unique_ptr<TDummyThread>* w : workers) {
    if (*w == nullptr) continue;
    (*w)->WaitFor();
    // Taken before reset, which destroys the thread object.
    if (first == nullptr) first = (*w)->FatalException();
    w->reset();
  }
  // Clearing waits until every worker is joined, since they use these dictionaries and FInitInfo,
  // and comes before the rethrow so that a failed search leaves nothing behind.
  ClearFArr1();
  FGroupDictX.clear();
  FGroupDictY.clear();
  FGroupDictX2.clear();
  FGroupDictY2.clear();
  if (FBoundList) FBoundList->clear();
  FInitInfo.reset();
  FOptMizes.clear();
  FOptNumDict.clear();
  if (first != nullptr) std::rethrow_exception(first);
  if (own != nullptr) std::rethrow_exception(own);
  return Result;
}

}  // namespace quorvan
