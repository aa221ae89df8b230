// The positions of a shape's half-turned copy that the regular pair recommendation tries, the box
// tests that the pair recommendations apply to them, the maximum-overlap position they remember on
// the way, their maximum-overlap candidate and the ranking of the regular pair candidates.
//
// Contract of the unit:
// - TPairPositionTest holds the working values of one recommendation: the shape's box at angle 0
//   (B0), the box of the turned copy before it is moved (B180, or the pack's box at π), the hull
//   area, the shape's fill ratio and its gap. For a translation T the copy box is the turned box
//   moved by T, O(T) its overlap with B0 (the invalid box when they are apart) and P(T) the
//   smallest box holding both; fill(T) = 2 × hull / area of P(T).
// - Every Accept call first compares O(T) with the maximum-overlap box, accepted or not: O(T)
//   takes its place (with T as its position) while that box is invalid or when O(T) is larger by
//   area. A new test starts with the invalid box.
// - AcceptPairPosition(T, t), in this order: r = area P / area B0 above 2.04 rejects; a fill
//   ratio below 0.94 with r above 1.99 rejects; when r > 1.83, score < 54.5 and (fill ratio
//   < 0.94 or score < 50.1) (score = fill(T) / fill ratio × 50) the pair looks stacked and is
//   rejected when height(P) / (2 × height(B0) + gap) > t or width(P) / (2 × width(B0) + gap) > t;
//   a fill ratio above 0.94 and above fill(T) accepts; fill(T) < 0.15 or score < 35 rejects;
//   score × fill(T) < 12 rejects; anything else is accepted.
// - AcceptCommonEdgePosition(T): r above 1.965 rejects, else fill(T) ≥ f0 × CommonEdgeFillFactor(f0)
//   accepts, f0 = hull / area of B0.
// - AppendMaxOverlapCandidate: with L the last candidate of the list (nothing when it is empty),
//   the maximum-overlap box above 0.3 × area B0, and A (the pair box area at the maximum-overlap
//   position) in (1.0001 × area L, min(BoxLimit × area B0, LastLimit × area L)): the candidate C
//   of that position replaces L when TPartGrouper::HasDenserArray(C, L); C is freed otherwise.
// - RankPairCandidates works on a list sorted by area (see its comment). Candidates that leave
//   the list are freed, except a twin, which its host candidate then owns (FTwinGroup).
// - Plain values, no lock: one thread uses a test at a time. The shape is read, never changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TGroupCandidate;
class TGroupCandidates;
class TNestPartShape;

class TPairPositionTest {
 public:
  TPairPositionTest(const TRect2D& Box, const TRect2D& TurnedBox, double HullArea, double FillRatio, double Gap);

  bool AcceptPairPosition(const TPoint2D& T, double Threshold);
  bool AcceptCommonEdgePosition(const TPoint2D& T);
  // k of the common-edge fill test: 1.015 above 0.93, 1.025 above 0.9, 1.025 + (0.9 − f0) / 6
  // above 0.82, else 1.04.
  static double CommonEdgeFillFactor(double F0);

  // P(T).
  TRect2D PairBox(const TPoint2D& T) const;
  // The candidate of the shape (at the origin, angle 0) and its copy at T (angle 180): width and
  // area of P(T).
  std::unique_ptr<TGroupCandidate> MakeCandidate(TNestPartShape* Part, const TPoint2D& T, bool Commoned) const;
  void AppendMaxOverlapCandidate(TNestPartShape* Part, TGroupCandidates& List, double BoxLimit, double LastLimit,
                                 bool Commoned) const;

  const TRect2D& Box() const { return FBox; }
  const TRect2D& MaxOverlap() const { return FMaxOverlap; }
  const TPoint2D& MaxOverlapTrans() const { return FMaxOverlapTrans; }

 private:
  // Forms O(T) and P(T), notes O(T) for the maximum; answers P(T).
  TRect2D Note(const TPoint2D& T);

  TRect2D FBox;
  TRect2D FTurnedBox;
  double FBoxArea;
  double FHullArea;
  double FFillRatio;
  double FGap;
  TRect2D FMaxOverlap = TRect2D::Invalid();
  TPoint2D FMaxOverlapTrans{0.0, 0.0};
};

// The positions of the turned copy that the regular recommendation tries on the pair NFP's first
// path (integer units), in order: the left-edge scan (x = B0.xmin − B180.xmin, the vertical line at
// nearbyint(x × 100000)), then the top-edge scan (y = B0.ymax − B180.ymax), crossings in path
// order, each with threshold 0.985 unless its point code (TPartGrouper::GetPointCode) is in the
// code set, which receives it whether or not Try accepts it; then every vertex (every second one
// beyond 10000) whose code is not in the set, threshold 0.935, adding no code.
void ScanPairPositions(const TPath& Path, const TRect2D& Box, const TRect2D& TurnedBox,
                       const std::function<void(const TPoint2D& T, double Threshold)>& Try);

// Ranking and pruning of regular pair candidates sorted by area, smallest first:
// 1. with at least two, C1 leaves when C0.BetterThan(C1);
// 2. with more than MaxCount, one at a time leaves until MaxCount are left: C1 when exactly three
//    are left, (area C2 − area C1) / area C1 < 0.006 and C0.DiffWith(C2) / C0.DiffWith(C1) > 3,
//    else the last; then, with more than one left, the twin check: C1 leaves when its width is
//    within 5 % and its area within 4 % of C0's, and becomes C0's FTwinGroup when its score is
//    above 92.5, exactly one of "wider" and "higher" than C0 holds and its fill ratio is above
//    0.85;
// 3. with more than one left and DropLast (a shape of more than 500 outline points or a fill ratio
//    above 0.92), the last leaves.
// MaxCount below 0 raises ENestError before anything changes.
void RankPairCandidates(TGroupCandidates& List, std::int32_t MaxCount, bool DropLast);

}  // namespace quorvan
