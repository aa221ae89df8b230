// The common-edge chooser: moves a part, a group or a row of copies so that one copy shares a cut
// line with a part already placed on a plate, and checks that the common-cut groups stay within
// their limit.
//
// Contract of the unit:
// - The chooser derives its tolerances from the part gap g once at construction (CoedgeError is
//   the common-edge model's tolerance): _coedgeError = CoedgeError + 0.0002, _clipErr =
//   Max(_coedgeError, Min(0.01, g / 3, 1.35 × _coedgeError)), _bndGap = |g + Min(0.05, g / 2)| +
//   0.000001, _coedgeUpper = √2 × g + _clipErr, _activeErr = Min(0.25, g / 2), _passiveErr =
//   Min(0.25, g / 3). A maximum move above 0.000001 limits every move (FLimitMove); otherwise the
//   limit is off and FMaxMove reads 1.5 × g. FCheckSafeGap comes from the document's parameters.
// - ChooseCoedgeLocation takes the calculator's lines (0 .. LastLegalLine legal, the rest illegal
//   obstacles), the copies' translations, the pack at translation zero with its box, the plate,
//   the first examined copy, the amount that joins a group and the shared-edge map to fill. It
//   answers 1 when a location was chosen and accepted (FCoedgeTrans the move for every copy,
//   FCoedgePoint the chosen copy's new translation, _coedgeId that copy, the map which placed part
//   shares edges with which copies), 0 when none was chosen or a safe-gap test rejected it, −1 on
//   an illegal line of another placed part, −2 when a common-cut list reaches the amount limit.
//   A rejected choice empties the map; no choice at all leaves it as passed. Without a plate, a
//   line pack or a pack nothing is chosen (0) and the engine is not asked. A first copy outside
//   the translations raises ENestError.
// - Outside single mode (check-amount flag, one translation, one joining part) one line is worked
//   through; in single mode at most three. The feasible region of all copies together is built
//   once per call and moved between copies by whole integer units.
// - A verified location outside that region (grown by _coedgeError + 0.002) writes
//   "!!!An Error Coedge Location Choosed!!!" to the error log and is not chosen.
// - CheckCoedgeAmount answers whether the sharing recorded in the map keeps every common-cut group
//   within the amount limit (false for an empty map); on false it clears the map, so a caller
//   never records sharing that was turned down; groups are keyed by their group index, single placed parts by their negated 64-bit
//   id. A copy index outside the copy count raises ENestError.
// - ChooseGroupCoedgeLocation places one pack standing at one translation; a move above 3 × g
//   answers −1.
// - The choice and the amount check are virtual, so a driver may be handed another chooser.
// A chooser holds per-call scratch state: one thread at a time; it takes no locks of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "containers/Dictionary.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TAutoCoedgeInfoPack;
class TNestDocument;
class TNestedPart;
class TNestGeometricPack;
class TNestPlate;
class TPlateCoedgeInfo;

// Placed-part id → indexes of the copies that share an edge with it.
using TCoedgeShareMap = TDictionary<std::int64_t, std::vector<std::int32_t>>;

// Vertex tests of a common-edge path: an inner index is aligned, an end index when its point
// equals its neighbour. The point-list form needs at least 2 points and compares index 1 of a
// two-point list with point 0; the integer form answers false for fewer than 2 points and for
// index 1 of a two-point path.
bool IsAligned(const TVPoint2DList& Points, std::int32_t Index);
bool IsAligned(const TPath& Path, std::int32_t Index);

class TCoedgeChooser {
 public:
  // A point with its edge position on an outline (edge index plus fraction).
  using TEdgePos = std::pair<TPoint2D, double>;

  TCoedgeChooser(TNestDocument* NestDocument, double PartGap, double MinCommonLength, std::int32_t MaxCommonAmount,
                 std::uint8_t CoedgeType, bool CheckAmount, double MaxMove);
  virtual ~TCoedgeChooser();
  TCoedgeChooser(const TCoedgeChooser&) = delete;
  TCoedgeChooser& operator=(const TCoedgeChooser&) = delete;

  // The result code (see the header comment).
  virtual std::int32_t ChooseCoedgeLocation(TPlateCoedgeInfo* PlateGroups, TAutoCoedgeInfoPack* LinePack,
                                            std::int32_t LastLegalLine, const TVPoint2DList& Transes,
                                            const TRect2D& ShapeBox, TNestGeometricPack* Pack, TNestPlate* Plate,
                                            std::int32_t StartCopy, std::int32_t AmountLimit,
                                            TCoedgeShareMap& ShareMap, const TDictionary<std::int64_t, bool>* Exclude);
  virtual bool CheckCoedgeAmount(TPlateCoedgeInfo* PlateGroups, TCoedgeShareMap& ShareMap,
                                 std::int32_t GroupAmount, std::int32_t CopyCount, std::int32_t CopySize);
  std::int32_t ChooseGroupCoedgeLocation(TAutoCoedgeInfoPack* LinePack, std::int32_t LastLegalLine,
                                         const TPoint2D& Trans, const TRect2D& ShapeBox, TNestGeometricPack* Pack,
                                         TNestPlate* Plate);
  void SetMaxMove(double Value);

  // Line tests of the choice.
  std::int32_t GetAlign(const TPoint2D& Pt, const TPath& Path) const;
  double GetScore(const TPoint2D& Pt, const TLine2D& Line, const TPath& Path) const;
  std::int32_t PtOnLine(const TPoint2D& Pt, const TLine2D& Line) const;
  bool PtOnIllegalLines(const TPoint2D& Pt, const TAutoCoedgeInfoPack& Pack, std::int32_t Legal) const;
  static bool IsParallelCoedged(const TEdgePos& P1, const TEdgePos& P2, const TVPolyline2D& Poly1,
                                const TVPolyline2D& Poly2);
  static bool CheckActive(const std::vector<std::int64_t>& Ids, const std::vector<std::int64_t>& Others);
  static bool CheckPassive(const TCoedgeShareMap& Map, const std::vector<std::int32_t>& Copies);
  std::int32_t CalcCoedgedCt(const TAutoCoedgeInfoPack& Pack, const TPoint2D& RefPt, const TVPoint2DList& Pts,
                             std::int32_t LineIdx);
  void ChooseAPath(const TPoint2D& Pt, const TPaths& Paths, TPath& Path);
  static bool ChooseANFPContains(TPaths& Paths, const TPoint2D& Pt);

  TNestDocument* const _nestDoc;  // borrowed
  double _gapdist;
  double _bndGap;
  double _coedgeError;
  double _clipErr;
  double _activeErr;
  double _passiveErr;
  double _minLength;
  double _coedgeUpper;
  double _PenaltyLength;
  std::uint8_t _coedgeType;
  std::int32_t _coedgeNum = 0;
  TRect2D _shapeBndTrans;
  TRect2D _shapeBndTransExp;
  TRect2D _shapeBndTransMax;
  TRect2D _tempBnd;
  TLine2D _coedgeLine;
  std::vector<std::int32_t> _errorCoedged;
  std::deque<std::int32_t> _lineCands;
  bool _choosed = false;
  double _score = 0.0;
  double _minScore = 0.0;
  double _allowDis = 0.0;
  double _maxDis = 0.0;
  std::int32_t _coedgeId = 0;
  std::int32_t _align = -1;
  std::int32_t _alignGood = -1;
  std::int32_t _maxAmount;
  bool _checkAmount;
  std::int32_t _checkPassiveNum = 0;
  TNestedPart* _ANested = nullptr;  // borrowed
  std::vector<std::int32_t> _coedgedCt;
  std::unique_ptr<std::unordered_set<std::int64_t>> _ProcessedDict;
  double FMaxMove = 0.0;
  bool FLimitMove = false;
  bool FCheckSafeGap = false;
  std::vector<std::int32_t> FCoedgeMap;
  std::vector<double> FShapeCoedgeScore;
  std::map<std::int32_t, std::vector<std::int32_t>> FShapeLines;
  TPoint2D FCoedgePoint;
  TPoint2D FCoedgeTrans;  // the move to apply to all copies after a choice

 private:
  struct TCallState;
  void CollectLines(TCallState& S);
  void ReanchorFirstCopy(TCallState& S);
  void BuildRegion(TCallState& S);
  void RunLines(TCallState& S, std::int32_t Copy);
  std::int32_t Accept(TCallState& S);
  bool SafeGapSlide(TCallState& S, const std::vector<std::int64_t>& Active);
  bool ParallelLinesPass(const TAutoCoedgeInfoPack& Pack, std::int32_t Legal) const;
  std::int32_t LineCountThrough(const TCallState& S, std::int32_t Copy, std::int32_t Line, const TPoint2D& P) const;
  bool MoveTestPasses(const TCallState& S, double GapLimit) const;
  bool PairLimitExceeded(const TCallState& S, std::int32_t Limit) const;
  std::int64_t GroupAmountOf(TPlateCoedgeInfo* Groups, std::int64_t OwnerId) const;
  bool AmountWithinLimit(TPlateCoedgeInfo* PlateGroups, const TCoedgeShareMap& ShareMap, std::int32_t GroupAmount,
                         std::int32_t CopyCount, std::int32_t CopySize);
  bool ProximityBad(double D, const TVPolyline2D& Placed, const TVPolyline2D& Moved, const TEdgePos& A,
                    const TEdgePos& B, const TEdgePos& C, const TEdgePos& Dp) const;
};

}  // namespace quorvan
