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
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TGroupCandidate;
class TGroupCandidates;
class TGroupCluster;
class TGroupClusterDict;
class TNestPartGroupList;
class TNestDocument;
struct TNsParam;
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

  // --- Pairs of two different shapes (PairBoxes.cpp, TwinGroup.cpp) ---
  // The first part stays unturned (AABB) or at its initial radian (MABB) at the origin; the second
  // moves along their NFP at up to three quarter turns (k = 0 .. Min(2, its rotation limit)); the
  // first turn that yields a group wins, and that group has had its common-edge try. The spacing
  // is kept unless the job's parameters share every edge without the safety-gap check (then the
  // group is commoned). Cheap area bounds come before any NFP. Null when nothing qualifies.
  static std::unique_ptr<TFreeTypeGroup> TryCalcBestAABBGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                              const TRect2D& PlateRect);
  static std::unique_ptr<TFreeTypeGroup> TryCalcBestMabbGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                              double IniRot1, double IniRot2,
                                                              const TRect2D& PlateRect);
  // One turn each (radians): the position of smallest pair box among the aligned-edge crossings
  // and the NFP vertices that pass the box tests; PlateRect is not used.
  static std::unique_ptr<TFreeTypeGroup> CalcTwinMinAABBGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                              double Rot1, double Rot2, const TRect2D& PlateRect,
                                                              bool WithGap);
  // One turn each (radians): the position of smallest pair MABB along the NFP edges (fitting a
  // valid PlateRect), the group turned so that the long MABB edge lies along +x; kind code 3 with
  // a plate rectangle, else 0.
  static std::unique_ptr<TFreeTypeGroup> CalcTwinMinMabbGroup(TNestPartShape* Part1, TNestPartShape* Part2,
                                                              double Rot1, double Rot2, const TRect2D& PlateRect,
                                                              bool WithGap);
  // The second shape tucked into the first one's box (Part1 unturned at the origin, Part2 at a
  // quarter-turn rotation in degrees), with the spacing; null when no position stays in the box.
  static std::unique_ptr<TGroupCandidate> TryTwinGroup(TNestPartShape* Part1, TNestPartShape* Part2);

  // --- Common-edge tries for two-part groups (CoedgeTries.cpp) ---
  // Moves the group's second part onto a common cut line with the first; true when the group was
  // changed, marked commoned and renewed. False, the group unchanged, without CanCoedge, for a
  // null, commoned or already copied group, one without exactly two parts, when no shift is found,
  // and when the shift would grow the box in area, height and width at once.
  static bool TryCoedgeGroupInPlace(TNestPartGroup* Group, const TNsParam& Param);
  // Attaches a shifted, commoned copy of a same-shape pair to the group instead (refused when its
  // box area exceeds that of the group's box grown by the spacing); the group's own parts stay.
  static bool TryCoedgeGroup(TNestPartGroup* Group, const TNsParam& Param);
  // The shift of the second part (group coordinates) onto a common edge with the first, chosen by
  // the common-edge chooser on a temporary plate: any two parts. Shift is written only on true.
  static bool TryCoedge(TNestPartGroup& Group, double MinLength, std::int32_t CoedgeType, TPoint2D& Shift);
  // The same for a shape with its half-turned copy, from the engine's common edges of the shape
  // with itself: the nearest common-edge position within 3.3 spacings.
  static bool TryCoedge2(TNestPartGroup& Group, double MinLength, std::int32_t CoedgeType, TPoint2D& Shift);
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
  // FTwinGroup (ACand null: it is freed). TryTwin is TryTwinGroup unless a caller replaces it.
  using TTwinTry = std::function<std::unique_ptr<TGroupCandidate>(TNestPartShape* Part1, TNestPartShape* Part2)>;
  static void RecommendTwinGroup(const TNestPartShapes& Parts, std::int32_t Fixed, TGroupCandidate* ACand,
                                 const TTwinTry& TryTwin = &TPartGrouper::TryTwinGroup);
  // --- Pairs with a half-turned copy (ArrayBestPair.cpp, MinMabbPair.cpp) ---
  // The shape's half-turned pair that repeats densest as a lattice, stored as the cluster's
  // best-array group (the minimal-MABB pair when few copies fit); the cluster is left as it was
  // when no group is formed. The timed variant bounds no pair box, marks and refines nothing
  // and logs two timing lines.
  static void CalcArrayBestGroup(TNestPartShape* Part, TGroupCluster& GroupCluster, double AreaLimit,
                                 double PlateArea);
  static void CalcArrayBestGroup64(TNestPartShape* Part, TGroupCluster& GroupCluster, double AreaLimit,
                                   double PlateArea);
  // The copy's translation along the NFP path at the smallest pair MABB (MinMabb receives its
  // corners); (MaxDouble, MaxDouble) and MinMabb untouched when none was found.
  static TPoint2D MinMabbGroup(TNestPartShape* Part, const TPath& NFP, TVPoint2DList& MinMabb);
  // The slanted minimal-MABB pair turned so that its long box edge lies along +x, or null. NFPs
  // may be empty (then the engine computes them).
  static std::unique_ptr<TFreeRotGroup> CalcMinMabbGroup(TNestPartShape* Part, const TPaths& NFPs, double AreaLimit,
                                                         double PlateArea);
  // Fills and reviews the cluster's minimum-MABB slot; true when it holds a group at the end
  // and the call was not refused at once.
  static bool TryCalcMinMabbGroup(TNestPartShape* Part, TGroupCluster& GroupCluster);
  // The pair of a two-member group with a tighter lattice for finite arrays, or null.
  static std::unique_ptr<TFreeRotGroup> CalcFiniteEquivalentGroup(TNestPartGroup& AGroup);

  // --- Special groups fitted to a plate dimension (SpecialGroups.cpp) ---
  // Kind 2: the part and its half-turned copy slid along their contact edge so that a whole
  // number of pairs fills PlateWidth, from a two-member rectangle-like bench of one shape whose
  // second member is half-turned; eigenvalue PlateWidth. Null when any condition fails.
  static std::unique_ptr<TSpecialGroup> CalcSpecialGroup2(TNestPartShape* Part, TNestPartGroup* GroupBench,
                                                          double PlateWidth);
  // Kind 3: a part of which at most three copies fit the plate, paired with its half-turned copy
  // at the smallest minimum-area box, turned so that the box's long edge lies along +X, given its
  // common-edge try and appended to the cluster's special groups; true when it was.
  static bool TryCalcSpecialGroup3(TNestPartShape* Part, const TRect2D& plateRect, TGroupCluster& groupCluster,
                                   const TNsParam& NestParam);
  // Kind 4: two copies of every qualifying two-part strip across the plate, the second half-turned,
  // appended to the cluster of the member of larger hull area. Nothing with AngleStep above 90 or
  // common-edge mode 0 or 3.
  static void TryCalcAllSpecialGroup4(const TNestPartShapes& PartList, const TRect2D& plateRect,
                                      TGroupClusterDict& clusters, const TNsParam& NestParam);

  // --- Corner and quarter-turn pairs (CornerGroups.cpp) ---
  // The copy set against the part's right-bottom side at AAngle (degrees); null when none fits.
  static std::unique_ptr<TSpecialGroup> CalcRightBottomCornerGroup(TNestPartShape* AShape, double AAngle,
                                                                   bool withGap);
  // Up to two quarter-turn interlocking pairs appended to GroupList, then the whole list revised
  // by array direction (see CornerGroups.cpp).
  static void CalcGroup90(TNestPartShape* Part, TNestPartGroupList& GroupList);

  // Debug record of the pair (the shape and its half-turned copy at Trans) at four array positions
  // of Info; answers the file written, empty when none was.
  static std::string OutputCandidateArray(TNestPartShape* Shape, const TPoint2D& Trans, const TArrayInfo& Info);
  // Debug record of the pair and its copies moved by each point.
  static std::string OutputGroupPolys(TNestPartShape* Shape, const TPoint2D& Trans, const TVPoint2DList* Points);

  // The point key of a position (see the header comment).
  static std::int64_t GetPointCode(const TPoint2D& P);
};

}  // namespace quorvan
