// Pair recommendations of a shape with its half-turned copy, the denser-array test they share
// with the common-edge recommendation, and the twin-partner search.
//
// Contract of the unit:
// - RecommendPartGroup: the positions are those of ScanPairPositions on the first path of the NFP
//   of the shape's pack turned by π around the pack at 0 (fine type, the engine's spacing with
//   WithGap), each tested by AcceptPairPosition. Accepted positions become candidates
//   (TPairPositionTest::MakeCandidate), sorted by area (stable), ranked by RankPairCandidates
//   (the last one dropped for more than 500 outline points or a fill ratio above 0.92), and with
//   Handler the maximum-overlap candidate below 1.99 × B0 and 1.05 × the last candidate's area
//   may replace the last one.
// - A null shape, a negative MaxCount or a shape without pack raises ENestError before the
//   engine is asked; a box without area gives no candidate. Engine errors pass on; everything of
//   the call is released on every path. The candidates belong to GroupCandidates.
// - HasDenserArray builds both groups (overload 3, document and gap of each candidate's first
//   part) and frees them before it answers.
// - RecommendTwinGroup takes no lock of its own; the shapes guard their caches.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PairPositionTest.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

}  // namespace

void TPartGrouper::RecommendPartGroup(TNestPartShape* Part, std::int32_t MaxCount, TGroupCandidates& GroupCandidates,
                                      bool Handler, bool WithGap) {
  if (Part == nullptr) throw ENestError("[Error] TPartGrouper.RecommendPartGroup: no shape given");
  if (MaxCount < 0) throw ENestError("[Error] TPartGrouper.RecommendPartGroup: MaxCount must not be negative");
  TNestGeometricPack* pack = Part->GetGeometricInfo();
  if (pack == nullptr) throw ENestError("[Error] TPartGrouper.RecommendPartGroup: the shape has no geometric pack");
  const TRect2D b0 = Part->BoundBoxOfAngle(static_cast<std::int32_t>(0));
  const TRect2D b180 = Part->BoundBoxOfAngle(static_cast<std::int32_t>(180));
  if (!(b0.AreaAbs() > 0.0)) return;

  const TNFP nfp = pack->NestEngine().CalcPartPacksNFP(*pack, Pi, *pack, 0.0, ntFine, WithGap);
  const TPath empty;
  const TPath& path = nfp.Paths.empty() ? empty : nfp.Paths.front();

  TPairPositionTest test(b0, b180, Part->GetHullArea(), Part->GetFillRatio(), Part->GetGapDist());
  GroupCandidates.Reserve(GroupCandidates.Count() + 64);
  ScanPairPositions(path, b0, b180, [&](const TPoint2D& T, double threshold) {
    if (test.AcceptPairPosition(T, threshold)) GroupCandidates.Add(test.MakeCandidate(Part, T, false));
  });

  GroupCandidates.SortByArea();
  RankPairCandidates(GroupCandidates, MaxCount, Part->OutlinePoints() > 500 || Part->GetFillRatio() > 0.92);
  if (Handler) test.AppendMaxOverlapCandidate(Part, GroupCandidates, 1.99, 1.05, false);
}

bool TPartGrouper::HasDenserArray(const TGroupCandidate& C, const TGroupCandidate& L) {
  auto groupOf = [](const TGroupCandidate& cand) {
    if (cand.FParts.Count() == 0) throw ENestError("[Error] TPartGrouper.HasDenserArray: a candidate without parts");
    TNestPartShape* first = cand.FParts[0];
    return GeneratePartGroup(first->NestDocument(), first->GetGapDist(), cand);
  };
  const std::unique_ptr<TNestPartGroup> gc = groupOf(C);
  const std::unique_ptr<TNestPartGroup> gl = groupOf(L);
  const double q = gc->CompareArrayInfoWith(gl.get(), 0) * gc->CompareArrayInfoWith(gl.get(), 1);
  return q < 0.75;
}

void TPartGrouper::RecommendTwinGroup(const TNestPartShapes& Parts, std::int32_t Fixed, TGroupCandidate* ACand,
                                      const TTwinTry& TryTwin) {
  const std::int32_t count = Parts.Count();
  if (!TryTwin || Fixed < 0 || Fixed >= count) return;
  TNestPartShape* p = Parts[Fixed];
  const std::int32_t pPoints = p->OutlinePoints();
  if (pPoints > 150 || p->GetAmount() < 10) return;
  const double hull = p->GetHullArea();
  const double waste = std::min(p->BoundBox().AreaAbs() - hull, hull);
  const double limit = waste * (1.0 + std::min(p->GetGapDist(), 5.0) * 0.01);
  const std::int32_t j0 = Parts.FirstAreaLessThan(Fixed, count - 1, limit);
  if (!(j0 > 0 && j0 < count)) return;
  const double pWidth = p->GetWidth();
  const double pAmount = static_cast<double>(p->GetAmount());
  const double pFill = p->GetFillRatio();
  for (std::int32_t j = j0; j < count; ++j) {
    TNestPartShape* q = Parts[j];
    const std::int32_t qPoints = q->OutlinePoints();
    const double qFill = q->GetFillRatio();
    if (!(q->GetWidth() <= pWidth + 0.001) || !(static_cast<double>(q->GetAmount()) / pAmount > 0.59) ||
        !(qFill > 0.6) || !(qFill + pFill > 1.0) || qPoints >= 100 || pPoints + qPoints >= 225)
      continue;
    std::unique_ptr<TGroupCandidate> twin = TryTwin(p, q);
    if (!twin) continue;
    if (ACand != nullptr) ACand->FTwinGroup = std::move(twin);
    return;
  }
}

}  // namespace quorvan
