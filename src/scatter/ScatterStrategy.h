// The scatter placement: the concrete placement strategy of the strategy driver. For a shape at an
// angle it turns the feasible region the driver left in FCurrNfps into the translations of one
// copy or of a row or column of copies (DoScatterNest): holes first, then the anchor chosen by the
// placement heuristic (the general left-most start with its refinements, the right-bottom corner
// of heuristic 2, the corner starts of FStartSelection3), then the array laid from the anchor along
// the shape's first array vector (ArrayNest), the checks that may replace it and a fine move.
//
// Contract of the unit:
// - Threads. Everything runs on the driver's thread; no lock is taken here (the shape caches take
//   their own). FGoBreak is read as the driver's atomic.
// - Results. DoScatterNest and ArrayNest answer new lists owned by the caller, in placement order.
//   DoScatterNest unsets _AlterStart and FArrayStart.X (MaxDouble) at the start of every call; a
//   coordinate counts as unset when its magnitude exceeds MaxSingle. Count −1 asks for the shape's
//   amount div the plate ratio; a count below 1 (after that), no piece, or a hole filter that
//   removes every piece gives an empty list.
// - Bad input. A call without a shape, a current plate or a feasible-region list, or with a piece
//   that has no outer vertex, raises ENestError "Error in FUNC[DoScatterNest]"; the general anchor
//   raises the same when it ends without a list. ArrayNest raises "Error In ArrayNest[阵列方向错误]"
//   for a first vector along neither axis.
// - Guarded arithmetic. The column capacity of ArrayNest is 0 for a first vector without a Y
//   component (|Y| < 1e-6). The alternative start is never recorded for a zero first vector. The
//   steep-point test of the single-copy refinement reads |dy| > 100 × |dx| (a point straight
//   above counts as steep). The distance test of the corner starts is skipped while nothing has
//   been laid. A vertex search that finds nothing leaves the anchor alone.
// - Reading of the small-piece refinement: its candidate point A is the left point of piece 0 (the
//   anchor moves to piece 0 when A passes the tests).
// - Stages (ScatterHoles.cpp, ScatterSpecialAnchors.cpp). The hole stage, the second start and
//   the special anchors (heuristics 5, 6, 7, 15, 16, 18) are protected virtual members; 5, 6 and 7
//   return their list, also an empty one, 15, 16 and 18 fall through to the general anchor when
//   theirs is empty. Their own contracts stand in their units.
// - Array test region. ArrayNest keeps a position when it lies in the piece grown by
//   ArrayRegionGrowth (square joins); a piece of more than 100000 vertices is simplified by 0.01
//   first and grown by ArrayRegionGrowth less that tolerance, so no copy is kept more than the
//   growth (√2 times at a corner) outside the feasible region.
// - Array stages (ArrayColumn.cpp, ArrayLines.cpp). The column refinements re-seat or shift a
//   first line that is a column; the lines along the second vector turn it into an array. They
//   work on the call's walk state and local vectors only; their own contracts stand in their units.
// - Placement verdicts (ScatterVerdicts.cpp). SchemeEvaluate runs the rule ladder (early rules,
//   the rules of the selection code, the general rules, then the room-left or nearly-full rules)
//   into one verdict, and the option recording runs exactly once on it. Where a rule would divide
//   by an empty incumbent (no translations in FTranses) it decides for the candidate, since there
//   is nothing to keep. A least-width index outside FWidthSortList makes the plate-end break rule
//   not apply. The turn-twin test of the arc rule reads an iteration number of 0 or 1. A
//   non-empty list without a shape or a current plate raises ENestError
//   "Error in FUNC[SchemeEvaluate]". The union rule of selection code 10 measures the union of
//   the placed boxes with the candidate's box from the paths near that box (the same area as the
//   full union, without building it).
// - Group verdicts (ScatterVerdicts.cpp). GroupSchemeEvaluate judges a group at one angle, one copy
//   per translation, against the incumbent (a part or a group, told apart by its dynamic type):
//   the figures, the avoid test, the early rules (which record nothing), then the rule ladder,
//   whose verdict the group option recording sees exactly once. An exception inside the ladder
//   still records with the verdict as it stood and then leaves unchanged; a failure of that
//   recording is only logged. A non-empty list without a group, a current plate or a member in
//   the group raises ENestError "Error in FUNC[GroupSchemeEvaluate]". A least-width or largest-part
//   index outside its list makes the rule that reads it not apply. The box width, fill ratio and
//   score of an incumbent without a shape count as NaN, so no comparison with them holds.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/ArrayInfo.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Point2D.h"
#include "jobmodel/parts/PartShape.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

class TScatterStrategy : public TUtilStrategy {
 public:
  using TUtilStrategy::TUtilStrategy;

  static constexpr double MaxDouble = std::numeric_limits<double>::max();
  static constexpr double MaxSingle = 3.4028234663852886e38;
  static bool IsUnset(double v) { return std::fabs(v) > MaxSingle; }
  // The growth of the array placement's test region (integer units): enough for positions on the
  // border of the feasible region and the rounding of its vertices. A copy on the border of the
  // test region comes closer to a placed part than the region allows by up to the growth times √2
  // (a square corner), and a region of fit-gap outlines already gives both fit gaps (0.003) away,
  // so the growth stays well below what is left of the spacing slack of the result check (0.005).
  static constexpr double ArrayRegionGrowth = 50.0;

  // --- The three placement operations ---
  TVPoint2DList DoScatterNest(TArrayInfo& ArrayInfo, TNestPartShape* Shape, double Angle, std::int32_t Count,
                              const TVPoint2DList* Transes) override;
  bool SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes, TSchemeInfo& Info) override;
  bool GroupSchemeEvaluate(TNestPartGroup* Group, double Angle, const TVPoint2DList& Transes,
                           TSchemeInfo& Info) override;

  // --- Array placement ---
  // Translations of up to Count copies in the piece (its first path the outer one) along the
  // first array vector, from FArrayStart when set, else from the corner of the corner mode (1
  // top-left, 2 right-bottom walking up, other left-top).
  // Virtual so that a stage that lays several arrays can be watched one array at a time.
  virtual TVPoint2DList ArrayNest(const TPaths& Paths, const TArrayInfo& ArrayInfo, TNestPartShape* Shape,
                                  std::int32_t Count, std::uint8_t CornerMode, std::uint8_t ArrayMode, bool Refine);

  // --- Alternatives and fine move ---
  // The other of the first two pieces when piece I is a sliver and the other has room; −1 otherwise.
  std::int32_t AnotherNfpMaybeOK(TNestPartShape* Shape, const TPathsList& Pieces, std::int32_t I);
  // Nudges the translations in place (at most 0.01) in three situations.
  void FineMove(TNestPartShape* Shape, TVPoint2DList& Transes, double Angle, const TArrayInfo& ArrayInfo);

  // --- Placement verdicts ---
  // Whether the shape still fits the current plate turned to Angle + 90 degrees: false with a
  // rotation limit of 0, true at once when the cheap area and box test shows room, otherwise the
  // engine's feasible region at that angle decides.
  bool NextAngleCanNest(TNestPartShape* Shape, double Angle);
  // The plate height left beside the column a translation list spans (rect-array mode 0, two or
  // more points); MaxSingle otherwise.
  double ColumnRestHeight(const TVPoint2DList& Trans) const;
  // Whether no placed part meets the full-height strip over the candidate's box (only for a box
  // between half and 0.66 of the plate height with room beside it).
  bool ColumnStripEmpty();

  // Replaces the index list by the indices of the points in ascending X (ByX) or Y; of points
  // with an equal coordinate only the first index stays.
  static void SortPointsByAxis(const TPath& Points, bool ByX, std::vector<std::int32_t>& Indices);

  // --- Own fields ---
  std::int32_t _falseFlag = 0;
  std::int32_t _temp1 = 0;
  std::int32_t _temp2 = 0;
  std::int32_t _const1 = 0;
  TIntPoint _intPt;
  TPoint2D _AlterStart{MaxDouble, MaxDouble};
  double _ArrayNestAngle = 0.0;

 protected:
  // The working values of one DoScatterNest call.
  struct TScatterCall {
    TArrayInfo Info;
    TNestPartShape* Shape = nullptr;
    double Angle = 0.0;
    std::int32_t Remain = 0;
    bool SmallPart = false;
    std::int32_t Index = 0;
    std::uint8_t Corner = 0;
    bool HasPoints = false;
    TPath Points;
    TVPoint2DList Lefts;
    std::vector<std::int32_t> Indices;
    bool ManyLeft = false;
  };

  // The walk state of one ArrayNest call.
  struct TArrayWalk {
    TNestPartShape* Shape = nullptr;
    std::int32_t N = 0;
    TIntPoint Cursor;
    TIntPoint Step;
    TPaths Region;
    std::vector<TIntRect> Boxes;
    bool UseBoxes = false;
    std::int32_t Axis = 0;
    const TPaths* Paths = nullptr;  // the region paths of the call (simplified when they were)
    std::size_t PathCount = 0;      // the number of region paths given
  };

  // --- Stages of DoScatterNest (ScatterHoles.cpp, ScatterSpecialAnchors.cpp) ---
  // Copies placed into holes of placed parts (first start only); empty: none. The hole list
  // (Call.Indices) is cleared on every way out.
  virtual TVPoint2DList NestIntoHoles(TScatterCall& Call);
  // The second start from the previous translations (not empty): the top-left corner of piece 0
  // unless it repeats the first start, else the left-bottom, bottom-left and top-right corners
  // that differ from it; may be empty.
  virtual TVPoint2DList AnotherStartNest(TScatterCall& Call, const TVPoint2DList& Previous);
  // The anchor of placement heuristic Code (5, 6, 7, 15, 16 or 18); empty for another code.
  virtual TVPoint2DList SpecialAnchorNest(TScatterCall& Call, std::uint8_t Code);
  // Per-hole arrays over the hole list Call.Indices into Result (later lists to FCurrOtherTranses).
  void HoleArrays(TScatterCall& Call, TVPoint2DList& Result);
  // Free-angle filling of the hole pieces of Call.Indices into Result.
  void NestInHoleNfps(TScatterCall& Call, TVPoint2DList& Result);
  // Heuristic 5: columns upward from the right-bottom points of the pieces.
  TVPoint2DList RightBottomColumns(TScatterCall& Call);
  // Heuristic 6: the largest piece from its right-top corner, then the array slides left.
  TVPoint2DList LargestPieceSlideLeft(TScatterCall& Call);
  // Heuristic 15: single copies at the left-top and bottom-left corners in turn.
  TVPoint2DList AlternateCornerNest(TScatterCall& Call);
  // Heuristic 16: the location of greatest contact in the single piece.
  TVPoint2DList ContactLocationNest(TScatterCall& Call);
  // Heuristic 18: the left-most top-left point, the largest piece as second try.
  TVPoint2DList LeftmostTopLeftStart(TScatterCall& Call);
  TVPoint2DList LeftmostTopLeftNest(TScatterCall& Call, std::int32_t Piece, const TPoint2D& C);
  // The refinements of a column: the first stage (refine set, step X < 1e-6) and the second
  // stage with the column capacity.
  virtual void RefineColumnFirstStage(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1, const TPoint2D& T2,
                                      std::uint8_t CornerMode, std::uint8_t ArrayMode);
  virtual void RefineColumnSecondStage(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1, const TPoint2D& T2,
                                       std::uint8_t CornerMode, std::uint8_t ArrayMode, bool Refine,
                                       std::int32_t Capacity);
  // Further lines along the second vector; answers false when the stage ends abnormally.
  virtual bool FillAlongSecondVector(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1, TPoint2D& T2,
                                     std::uint8_t CornerMode, std::uint8_t ArrayMode, bool Refine);

  // --- Placement verdicts ---
  // The figures of one candidate under judgement.
  struct TVerdictCall {
    TNestPartShape* Shape = nullptr;
    double Angle = 0.0;
    std::int32_t RoundAngle = 0;
    const TVPoint2DList* Trans = nullptr;
    TSchemeInfo* Info = nullptr;
    double n = 0.0, m = 0.0;
    double W = 0.0, G = 0.0, L = 0.0, FR = 0.0;
    TRect2D PB, AB, CB, IB;
    double H = 0.0, cR = 0.0, iR = 0.0, lR = 0.0, d = 0.0, rem = 0.0;
    std::int32_t k = 0;
    bool Avoid = false;
  };
  // The candidate, its counts, the plate's part count and the avoid index (FNodeVisited).
  void BeginVerdict(TVerdictCall& C, TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes,
                    TSchemeInfo& Info);
  // The candidate's box and line right (kept in FSchemeNestingBnd and FNestingLineRight), its
  // heights and hole flag, the plate's and the incumbent's lines, and d against the incumbent's
  // average height.
  void CandidateFigures(TVerdictCall& C, double IncumbentAvgHeight);
  bool VerdictLadder(TVerdictCall& C);
  std::optional<bool> EarlyRules(TVerdictCall& C);
  std::optional<bool> SelectionRules(TVerdictCall& C);
  std::optional<bool> GeneralRules(TVerdictCall& C);
  bool RoomLeftRules(TVerdictCall& C);
  bool SameAmountRules(TVerdictCall& C);
  bool MoreCopiesRules(TVerdictCall& C);
  bool FewerCopiesRules(TVerdictCall& C);
  bool NearlyFullRules(TVerdictCall& C);
  void AddGoodOptions(bool Verdict, const TVerdictCall& C);

  // The figures of one group candidate: those of a part candidate with the group's own.
  struct TGroupVerdictCall : TVerdictCall {
    TNestPartGroup* Group = nullptr;
    TNestPartShape* FirstShape = nullptr;  // the shape of the group's first member
    TNestPart* IncPart = nullptr;          // the incumbent when it is a part
    TNestPartGroup* IncGroup = nullptr;    // the incumbent when it is a group
    double w0 = 0.0;                       // the first member shape's width
    double Score = 0.0;
    std::int32_t s = 0;                    // far-side sign
    std::int32_t g = 0;                    // gap class
    bool Verdict = false;                  // the verdict so far
  };
  std::optional<bool> GroupEarlyRules(TGroupVerdictCall& C);
  bool GroupVerdictLadder(TGroupVerdictCall& C);
  std::optional<bool> GroupLadderRules(TGroupVerdictCall& C);
  bool GroupSameAmountRules(TGroupVerdictCall& C);
  bool GroupDifferentAmountRules(TGroupVerdictCall& C);
  bool GroupNearlyFullRules(TGroupVerdictCall& C);
  void AddGroupOptions(bool Verdict, const TGroupVerdictCall& C);

  // --- Steps ---
  TVPoint2DList GeneralAnchor(TScatterCall& Call);
  void PrepareLeftPoints(TScatterCall& Call, bool Flag, bool LeftFlag);
  TVPoint2DList SeveralLeftStarts(TScatterCall& Call);
  TVPoint2DList LargestPieceStarts(TScatterCall& Call);
  TPoint2D Selection3Anchor(TScatterCall& Call, const TPath& Outer, bool Correct);
  void OrderAlignedPieces(TScatterCall& Call);
  bool NestIsolatedPiece(TScatterCall& Call, std::int32_t Piece, TVPoint2DList& Result);
  TVPoint2DList SingleLeftStart(TScatterCall& Call);
  void EntryZeroStart(TScatterCall& Call);
  void SmallPieceStart(TScatterCall& Call);
  void RotLimitedStart(TScatterCall& Call);
  void BandTopLeftStart(TScatterCall& Call);
  void FindAlterStart(TScatterCall& Call);
  void ChecksAfterFinalArray(TScatterCall& Call, TVPoint2DList& Result);
  void TryAlterStart(TScatterCall& Call, std::int32_t I, TVPoint2DList& Result);
  void TryAnotherNfp(TScatterCall& Call, std::int32_t I, TVPoint2DList& Result);

  // The row walk of ArrayNest and its point test (Index: the path the test ended on; NoBoxes:
  // every path tested).
  void ExtendRow(TArrayWalk& Walk, TVPoint2DList& List, bool Forward);
  bool InRegion(const TArrayWalk& Walk, const TIntPoint& P) const;
  bool InRegion(const TArrayWalk& Walk, const TIntPoint& P, std::int32_t& Index, bool NoBoxes = false) const;

  // --- Column refinements ---
  // The figures of one refinement run: the call's vectors and modes and the shape's measures.
  struct TColumnCall {
    TArrayWalk* Walk = nullptr;
    TVPoint2DList* R = nullptr;
    TPoint2D T1, T2;
    std::uint8_t CornerMode = 0, ArrayMode = 0;
    bool Refine = false;
    std::int32_t C = 0;
    double w = 0, h = 0, XMin = 0, XMax = 0, H = 0, W = 0, gap = 0, fill = 0;
    std::int32_t Count() const { return static_cast<std::int32_t>(R->size()); }
    const TPath& First() const { return Walk->Paths->front(); }
  };
  TColumnCall ColumnCall(TArrayWalk& Walk, TVPoint2DList& Result, const TPoint2D& T1, const TPoint2D& T2,
                         std::uint8_t CornerMode, std::uint8_t ArrayMode, bool Refine, std::int32_t C) const;
  // The driver's current part (FParts at FPartIdx); null when there is none.
  TNestPartShape* CurrentPart() const;
  // Plate height over |T1| (or width over |T2|); 0 for two null vectors.
  double PlatePitchRatio(const TPoint2D& T1, const TPoint2D& T2) const;
  // Another start of the column on the left border of the first region path.
  bool FindRowSeed(TColumnCall& A, bool SameHeight, std::int32_t K, TIntPoint& Seed);
  // Clears the result and walks the column forward from Start (Start first when it is inside).
  void RestartColumn(TColumnCall& A, const TIntPoint& Start);
  // The line through Seed both ways; it replaces the result when it holds at least K entries
  // (and one at least).
  bool RowThroughSeed(TColumnCall& A, const TIntPoint& Seed, std::int32_t K);
  // Widens the largest shifter step D to the room left of the column.
  void UpdateMoveStep(const TColumnCall& A, double& D) const;
  // The host's column shifter from Start (model units) with the pitch's magnitude; nothing for a
  // count below 1 or a pitch below 1e-6.
  std::int32_t ShiftColumn(TColumnCall& A, const TPoint2D& Start, double Pitch, std::int32_t Count, double Step);
  void FollowBuckleLists(TColumnCall& A);
  void PitchRatioReseat(TColumnCall& A);
  bool RemnantStripCase(TColumnCall& A);
  void GeneralColumnRules(TColumnCall& A);
  void InterlockRules(TColumnCall& A);
  void ClosingShiftRules(TColumnCall& A);
  void RoomColumnRules(TColumnCall& A);

  // --- Lines along the second vector ---
  // Whether the second vector is to be computed from the shape (the stage's decision rules).
  bool WantsSecondVector(const TArrayWalk& Walk, const TVPoint2DList& Result, const TPoint2D& T1,
                         std::uint8_t CornerMode, bool Refine);
  // A line beside the line through positions I and I+1 of List, at most Longest + 1 entries.
  TVPoint2DList BuildAdjacentRow(const TArrayWalk& Walk, const TVPoint2DList& List, std::int32_t I,
                                 const TIntPoint& RowStep, std::int32_t Longest) const;
  // Whether the last line (Len entries, the result full) is to be dropped.
  bool DropLastLine(const TVPoint2DList& Result, const TPoint2D& T1, TNestPartShape* Shape, std::int32_t Len,
                    std::int32_t Shortest, std::int32_t Longest);

  // Helpers.
  TResultTree* CurrentNode() const;
  TNestedPart* DecidedPart() const;
  double EnlightenAvailArea() const;
  // The area estimator's free area of the current plate; 0 without an estimator.
  double CurrEmptyArea() const;
  const TPath& OuterPath(std::int32_t Piece) const;
  bool InPiece(const TPoint2D& P, std::int32_t Piece) const;
  // Floor(plate height / (height + gap)).
  std::int32_t ColumnCap(TNestPartShape* Shape) const;
};

}  // namespace quorvan
