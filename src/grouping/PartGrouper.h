// Group construction: the one place where pairs and rows that the grouping, the array and special
// nesters, the strategy and the job driver decide on become part groups, plus the point key with
// which the pair generators de-duplicate candidate positions.
//
// Contract of the unit:
// - TPartGrouper is a class of class operations and keeps no state. Every group it makes is new
//   and the caller's (std::unique_ptr); overloads 2 and 4 fill a group the caller already has.
// - Members are placed parts on no plate, angles in radians (candidate angles are degrees and are
//   converted). Overloads 1 and 2 expand member groups (each member shape's GenerateNestedParts),
//   overloads 3 to 7 keep a member group as one member whose shape is the group.
// - Every overload adds the members, then sets the common-edge and lock flags and the rotation
//   count, then builds the outline (GetPolygons) and, for overloads 3 to 6, the score. Lock flag:
//   false in 1 and 2, the first candidate part's in 3 and 4, the constructor's in 5 to 7. A group
//   that already had members before an overload filled it more has its geometry renewed first, so
//   its outline, pack and caches describe all members.
// - Overload 2 without a group raises ENestError "BAD Input!!!"; a null shape or document, or a
//   candidate whose parts, angles and translations differ in number, raises ENestError before any
//   group is made. Engine errors of BuildPartGroup pass on.
// - OutputCandidateArray writes only when the geometry layer's debug switch is on (TGeometryLog),
//   and changes nothing.
// - GetPointCode: nearbyint(X × 10) + nearbyint(Y × 10) × 10000001 in 64 bits (halves to even).
//   Keys are unique while |X × 10| < 5000000; positions that round to the same tenths share one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ArrayInfo.h"
#include "jobmodel/PartGroup.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TGroupCandidate;
class TGroupCandidates;
class TNestDocument;
class TNestPartShapes;

class TPartGrouper {
 public:
  // 1: shape A's placed parts at (TransA, RadianA), then B's at (TransB, RadianB), on A's document
  // with A's spacing; rotation count 0, not locked, no score.
  static std::unique_ptr<TNestPartGroup> GeneratePartGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB,
                                                           double RadianA, double RadianB, const TPoint2D& TransA,
                                                           const TPoint2D& TransB, bool Commoned);
  // 2: as 1, appended to Group (the caller's), which is answered.
  static TNestPartGroup* GeneratePartGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA,
                                           double RadianB, const TPoint2D& TransA, const TPoint2D& TransB,
                                           bool Commoned, TNestPartGroup* Group);
  // 3: one member per candidate translation (part i, translation i, angle i in degrees); rotation
  // count 1, the candidate's common-edge flag, the first part's lock flag, scored.
  static std::unique_ptr<TNestPartGroup> GeneratePartGroup(TNestDocument* NestDocument, double Gap,
                                                           const TGroupCandidate& Candidate);
  // 4: as 3, appended to Group, which is created as (document, gap) when null; answers Group.
  static TFreeTypeGroup* GeneratePartGroup(TNestDocument* NestDocument, double Gap, const TGroupCandidate& Candidate,
                                           std::unique_ptr<TFreeTypeGroup>& Group);
  // 5: a free-rotation pair: the shape at the origin, angle 0, and at Trans, angle π; rotation
  // count 1, scored.
  static std::unique_ptr<TFreeRotGroup> GeneratePartGroup(TNestPartShape* Shape, const TPoint2D& Trans,
                                                          bool Commoned);
  // 6: a special pair of kind Kind (FGroupType): the shape at (TransA, RadianA) and at
  // (TransB, RadianB); rotation count 1, scored.
  static std::unique_ptr<TSpecialGroup> GeneratePartGroup(TNestPartShape* Shape, double RadianA, double RadianB,
                                                          const TPoint2D& TransA, const TPoint2D& TransB,
                                                          bool Commoned, std::uint8_t Kind);
  // 7: one copy of the shape per translation, in list order, all at Radian; rotation count 0, no
  // score.
  static std::unique_ptr<TNestPartGroup> GeneratePartGroup(TNestPartShape* Shape, const TVPoint2DList& Transes,
                                                           double Radian, bool Commoned);

  // A row of PartNum copies along the shape's array translation along +y (at angle 0, with the
  // spacing), turned as a whole by Radian about the origin. PartNum < 1: a group without members.
  static std::unique_ptr<TNestPartGroup> BuildPartGroup(TNestPartShape* Shape, std::int32_t PartNum, double Radian);

  // --- Pairs with the half-turned copy (PairRecommend.cpp, CoedgePairRecommend.cpp) ---
  // Up to MaxCount candidates of the shape and its copy turned by 180 degrees, appended to
  // GroupCandidates, ranked by pair-box area, with a transposed twin kept on the best one and,
  // with Handler, the maximum-overlap pair when its array is clearly denser. WithGap keeps the
  // engine's spacing between the two.
  static void RecommendPartGroup(TNestPartShape* Part, std::int32_t MaxCount, TGroupCandidates& GroupCandidates,
                                 bool Handler, bool WithGap);
  // Up to MaxCount commoned candidates at the positions where the part shares a cut line of at
  // least MinCommonLength with its half-turned copy (only exact common edges with CommonSameEdge).
  // A shape that is not an input part raises ENestError "Invalid class typecast".
  static void RecommendCoedgePartGroup(TNestPartShape* Part, std::int32_t MaxCount, double MinCommonLength,
                                       bool CommonSameEdge, TGroupCandidates& GroupCandidates);
  // C's pair repeats as an array clearly denser than L's: the product of the array-cell ratios of
  // their groups for a first vector along y and along x is below 0.75.
  static bool HasDenserArray(const TGroupCandidate& C, const TGroupCandidate& L);
  // The twin search for Parts[Fixed] (Parts sorted by hull area, largest first): the partners of
  // smaller hull are tried in order with TryTwin, and the first candidate found becomes ACand's
  // FTwinGroup (ACand null: it is freed).
  using TTwinTry = std::function<std::unique_ptr<TGroupCandidate>(TNestPartShape* Part1, TNestPartShape* Part2)>;
  static void RecommendTwinGroup(const TNestPartShapes& Parts, std::int32_t Fixed, TGroupCandidate* ACand,
                                 const TTwinTry& TryTwin);

  // Debug record of the pair (the shape and its half-turned copy at Trans) at four array positions
  // of Info; answers the file written, empty when none was.
  static std::string OutputCandidateArray(TNestPartShape* Shape, const TPoint2D& Trans, const TArrayInfo& Info);
  // Debug record of the pair and its copies moved by each point.
  static std::string OutputGroupPolys(TNestPartShape* Shape, const TPoint2D& Trans, const TVPoint2DList* Points);

  // The point key of a position (see the header comment).
  static std::int64_t GetPointCode(const TPoint2D& P);
};

}  // namespace quorvan
