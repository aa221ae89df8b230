/*
 * Judges where a half-turned copy of a shape may sit beside the original and prunes the candidates
 * that result. ScanPairPositions hands translations to a callback, and the Accept tests measure
 * the box around both shapes while Note records the translation with the largest box overlap. That
 * record is the only state a test changes, so AppendMaxOverlapCandidate has something to work with
 * only after positions were tested. It compares against the last list entry, so sorting and
 * ranking have to come first.
 */
#include "grouping/PairPositionTest.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The common part of two boxes; the invalid box when they are apart.
TRect2D Overlap(const TRect2D& A, const TRect2D& B) {
  const TRect2D r(std::max(A.xmin, B.xmin), std::max(A.ymin, B.ymin), std::min(A.xmax, B.xmax),
                  std::min(A.ymax, B.ymax));
  return r.IsValid() ? r : TRect2D::Invalid();
}

}  // namespace

TPairPositionTest::TPairPositionTest(const TRect2D& Box, const TRect2D& TurnedBox, double HullArea, double FillRatio,
                                     double Gap)
    : FBox(Box),
      FTurnedBox(TurnedBox),
      FBoxArea(Box.AreaAbs()),
      FHullArea(HullArea),
      FFillRatio(FillRatio),
      FGap(Gap) {}

TRect2D TPairPositionTest::PairBox(const TPoint2D& T) const { return FTurnedBox.Offset(T).ExtendedRect(FBox); }

TRect2D TPairPositionTest::Note(const TPoint2D& T) {
  const TRect2D copy = FTurnedBox.Offset(T);
  const TRect2D o = Overlap(copy, FBox);
  // The strict comparison keeps the first of several equal overlaps. Until some position overlaps,
  // the stored box stays invalid and each further T overwrites the remembered one.
  if (!FMaxOverlap.IsValid() || o.AreaAbs() > FMaxOverlap.AreaAbs()) {
    FMaxOverlap = o;
    FMaxOverlapTrans = T;
  }
  return copy.ExtendedRect(FBox);
}

bool TPairPositionTest::AcceptPairPosition(const TPoint2D& T, double Threshold) {
  const TRect2D p = Note(T);
  const double area = p.AreaAbs();
  const double fill = 2.0 * FHullArea / area;
  // When the fill ratio equals hull area over box area, the score is simply 100 / r. A 100 × 50
  // box with hull 4000 and a 100 × 90 pair box gives r = 1.8, fill 0.889 and score 55.6.
  const double score = fill / FFillRatio * 50.0;
  const double r = area / FBoxArea;
  if (r > 2.04) return false;
  if (FFillRatio < 0.94 && r > 1.99) return false;
  // With that same box, gap 5 and a 100 × 99 pair box, r is 1.98 and the score 50.5, so the side
  // tests run: 99 / 105 = 0.943 passes a threshold of 0.985 but fails one of 0.935.
  if (r > 1.83 && score < 54.5 && (FFillRatio < 0.94 || score < 50.1)) {
    // Two copies side by side without interlocking, in either direction.
    if (p.Height() / (2.0 * FBox.Height() + FGap) > Threshold) return false;
    if (p.Width() / (2.0 * FBox.Width() + FGap) > Threshold) return false;
  }
  if (FFillRatio > 0.94 && FFillRatio > fill) return true;
  if (fill < 0.15 || score < 35.0) return false;
  return !(score * fill < 12.0);
}

double TPairPositionTest::CommonEdgeFillFactor(double F0) {
  if (F0 > 0.93) return 1.015;
  if (F0 > 0.9) return 1.025;
  // The factor grows as F0 falls: F0 = 0.84 gives 1.025 + 0.06 / 6 = 1.035.
  if (F0 > 0.82) return 1.025 + (0.9 - F0) / 6.0;
  return 1.04;
}

bool TPairPositionTest::AcceptCommonEdgePosition(const TPoint2D& T) {
  const TRect2D p = Note(T);
  const double area = p.AreaAbs();
  if (area / FBoxArea > 1.965) return false;
  const double f0 = FHullArea / FBoxArea;
  // Since f0 is hull over box area, this amounts to area / FBoxArea <= 2 / factor. A factor of
  // 1.04 allows about 1.923, while 1.015 would allow 1.970, so there the 1.965 limit above
  // decides.
  return 2.0 * FHullArea / area >= f0 * CommonEdgeFillFactor(f0);
}

std::unique_ptr<TGroupCandidate> TPairPositionTest::MakeCandidate(TNestPartShape* Part, const TPoint2D& T,
                                                                  bool Commoned) const {
  const TRect2D p = PairBox(T);
  return std::make_unique<TGroupCandidate>(Part, Part, 0.0, 180.0, TPoint2D(0.0, 0.0), T, p.Width(), p.AreaAbs(),
                                           Commoned);
}

void TPairPositionTest::AppendMaxOverlapCandidate(TNestPartShape* Part, TGroupCandidates& List, double BoxLimit,
                                                  double LastLimit, bool Commoned) const {
  if (List.Count() == 0) return;
  if (!(FMaxOverlap.AreaAbs() > 0.3 * FBoxArea)) return;
  const TGroupCandidate& last = *List[List.Count() - 1];
  const double a = PairBox(FMaxOverlapTrans).AreaAbs();
  // With a box area of 1000, a last area of 1900 and limits 1.99 and 1.05, the new area must lie
  // between 1900.19 and min(1990, 1995) = 1990.
  if (!(a > 1.0001 * last.FArea) || !(a < std::min(BoxLimit * FBoxArea, LastLimit * last.FArea))) return;
  std::unique_ptr<TGroupCandidate> c = MakeCandidate(Part, FMaxOverlapTrans, Commoned);
  if (!TPartGrouper::HasDenserArray(*c, last)) return;
  // The reference last points into the list, so the density comparison has to be finished before
  // this entry is deleted.
  List.Delete(List.Count() - 1);
  List.Add(std::move(c));
}

void ScanPairPositions(const TPath& Path, const TRect2D& Box, const TRect2D& TurnedBox,
                       const std::function<void(const TPoint2D& T, double Threshold)>& Try) {
  constexpr double ScanThreshold = 0.985;
  constexpr double VertexThreshold = 0.935;
  if (Path.empty()) return;
  std::unordered_set<std::int64_t> codes;
  auto scanned = [&](const TPoint2D& T) {
    const std::int64_t code = TPartGrouper::GetPointCode(T);
    // Crossings that round to the same tenth of a unit in x and y share a code, so only the first
    // of them is tried.
    if (codes.count(code) != 0) return;
    Try(T, ScanThreshold);
    codes.insert(code);
  };
  // The copy's box starts where the shape's box starts (left edges), then ends where it ends (top
  // edges).
  const double x = Box.xmin - TurnedBox.xmin;
  for (const std::int64_t y : TPathUtils::CalcYByX(Path, RoundEvenInt64(x * IntScale), 0, true))
    scanned(TPoint2D(x, FromIntCoord(y)));
  const double y = Box.ymax - TurnedBox.ymax;
  for (const std::int64_t xi : TPathUtils::CalcXByY(Path, RoundEvenInt64(y * IntScale), 0, true))
    scanned(TPoint2D(FromIntCoord(xi), y));
  const std::size_t stride = Path.size() > 10000 ? 2 : 1;
  for (std::size_t i = 0; i < Path.size(); i += stride) {
    const TPoint2D T(FromIntCoord(Path[i].X), FromIntCoord(Path[i].Y));
    // A vertex sharing a code with a scanned crossing is skipped even if that crossing was
    // rejected; the scan judged it with the looser threshold.
    if (codes.count(TPartGrouper::GetPointCode(T)) == 0) Try(T, VertexThreshold);
  }
}

void RankPairCandidates(TGroupCandidates& List, std::int32_t MaxCount, bool DropLast) {
  if (MaxCount < 0) throw ENestError("[Error] TPartGrouper.RecommendPartGroup: MaxCount must not be negative");
  if (List.Count() >= 2 && List[0]->BetterThan(*List[1])) List.Delete(1);
  if (List.Count() > MaxCount) {
    while (List.Count() > MaxCount) {
      const std::int32_t n = List.Count();
      // Reached only when MaxCount is below 3. Areas 1000 and 1005 for C1 and C2 differ by 0.005,
      // so C1 leaves if C2 differs from C0 more than three times as much as C1 does.
      if (n == 3) {
        const TGroupCandidate& c0 = *List[0];
        const TGroupCandidate& c1 = *List[1];
        const TGroupCandidate& c2 = *List[2];
        if ((c2.FArea - c1.FArea) / c1.FArea < 0.006 && c0.DiffWith(c2) / c0.DiffWith(c1) > 3.0) {
          List.Delete(1);
          continue;
        }
      }
      List.Delete(n - 1);
    }
    // This check runs only when the list had to be trimmed; two candidates with MaxCount 2 both
    // stay and no twin is formed.
    if (List.Count() > 1) {
      TGroupCandidate& c0 = *List[0];
      const TGroupCandidate& c1 = *List[1];
      if (std::fabs(c1.FWidth - c0.FWidth) / c0.FWidth < 0.05 && std::fabs(c1.FArea - c0.FArea) / c0.FArea < 0.04) {
        // The extracted candidate is out of the list whatever follows, and is destroyed at the end
        // of the block unless C0 takes it over.
        std::unique_ptr<TGroupCandidate> twin = List.Extract(1);
        const bool wider = twin->FWidth > c0.FWidth;
        const bool higher = twin->FHeight > c0.FHeight;
        if (twin->FScore > 92.5 && wider != higher && twin->FillRatio() > 0.85) c0.FTwinGroup = std::move(twin);
      }
    }
  }
  if (List.Count() > 1 && DropLast) List.Delete(List.Count() - 1);
}

}  // namespace quorvan
