/*
 * Chooses where a shape, or several copies of it moving together, should stand so that its
 * reference point lies on a common-edge line of placed neighbours. A call first gathers the lines
 * near each copy and scores them, then builds the region of feasible translations, tries candidate
 * lines until a point is chosen and verified, and finally checks the point against the other lines
 * and fills the share map. Much of this passes through member fields such as _align, _allowDis and
 * _coedgeId, which change meaning or value between the phases, so the order of the steps matters.
 * CheckCoedgeAmount is a separate step that tests a filled share map against the amount limit.
 */
#include "coedge/CoedgeChooser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <polyclipping/clipper.hpp>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/geometry/PathPosition.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/CoedgeInfo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Means "nothing found yet", and also works as a ceiling: GetScore returns DoubleMax for a line
// out of reach, and CollectLines refuses scores that are not below this value.
constexpr double FloatMax = 3.4028234663852886e38;
constexpr double DoubleMax = std::numeric_limits<double>::max();
// As an amount this switches the limit off; RunLines also stores it in bestCount to mark a point
// that the steep-line step must leave alone.
constexpr std::int32_t Unlimited = 2147483647;

TPoint2D ToModel(const TIntPoint& p) { return TPathUtils::CreatePoint2D(p); }
double IntDistance(const TIntPoint& a, const TIntPoint& b) {
  // Integer coordinates hold 100000 steps per model unit, so a difference of 250000 is a distance
  // of 2.5.
  return std::hypot(static_cast<double>(a.X - b.X), static_cast<double>(a.Y - b.Y)) * 0.00001;
}
template <class T>
bool Contains(const std::vector<T>& list, const T& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}
const TAutoCoedgeInfo& InfoAt(const TAutoCoedgeInfoPack& pack, std::int32_t i) {
  // The explicit test also catches negative indexes, which the cast below would turn into huge
  // ones.
  if (i < 0 || i >= pack.Count()) throw ENestError("Index out of range.");
  return pack[static_cast<std::size_t>(i)];
}
// The smaller distance from pt to the inner points of a path of 3 or 4 points.
double InnerDistance(const TPoint2D& pt, const TPath& path) {
  // A path of two points has no inner point, so the result stays FloatMax and fails the callers'
  // "less than" tests.
  double d = FloatMax;
  for (std::size_t i = 1; i + 1 < path.size(); ++i) d = std::min(d, pt.DistanceTo(ToModel(path[i])));
  return d;
}

}  // namespace

bool IsAligned(const TVPoint2DList& Points, std::int32_t Index) {
  const auto n = static_cast<std::int32_t>(Points.size());
  if (n < 2) return false;
  // A path marks an aligned end by repeating the point there, while points between the ends count
  // as aligned without a test. For A, A, B, C the indexes 0, 1 and 2 are aligned and 3 is not.
  if (Index == 0) return Points[1] == Points[0];
  if (Index == n - 1) return Points[static_cast<std::size_t>(n - 1)] == Points[static_cast<std::size_t>(n - 2)];
  return Index >= 1 && Index <= n - 2;
}

bool IsAligned(const TPath& Path, std::int32_t Index) {
  const auto n = static_cast<std::int32_t>(Path.size());
  if (n < 2) return false;
  if (Index == 0) return Path[1] == Path[0];
  // For two points the last index falls through to the range test and is never aligned, unlike in
  // the overload above, where two equal points align both ends.
  if (Index == n - 1 && n > 2) return Path[static_cast<std::size_t>(n - 1)] == Path[static_cast<std::size_t>(n - 2)];
  return Index >= 1 && Index <= n - 2;
}

// The state of one ChooseCoedgeLocation call.
struct TCoedgeChooser::TCallState {
  // The pointers are borrowed from the caller of ChooseCoedgeLocation and are valid for that call
  // alone.
  TPlateCoedgeInfo* Groups = nullptr;
  const TAutoCoedgeInfoPack* Pack = nullptr;
  std::int32_t Legal = -1;
  const TVPoint2DList* Transes = nullptr;
  TRect2D ShapeBox;
  TNestGeometricPack* GeomPack = nullptr;
  TNestPlate* Plate = nullptr;
  std::int32_t Start = 0;
  TCoedgeShareMap* Nested = nullptr;
  const TDictionary<std::int64_t, bool>* Processed = nullptr;
  bool Single = false;
  // Indexed from 0 for the copy at Start, whereas FShapeLines uses the full copy index.
  std::vector<std::vector<std::int32_t>> Aligned;  // per examined copy, its aligned lines
  // The unaligned line whose inner points come closest to copy 0, with its distance in Best0;
  // ReanchorFirstCopy works from this pair.
  std::int32_t Nearest0 = -1;
  double Best0 = FloatMax;
  bool AlignedChoice = false;
  std::int64_t OwnerId = 0;
  std::int32_t RegionCopy = 0;  // the copy whose translations the region holds
  bool BoundBoxRegion = false;
  // Set when the region was narrowed to the group holding copy 0; RunLines then leaves out its
  // move test.
  bool RegionKept = false;
  bool RegionBuilt = false;
  TPaths Region;
  std::int32_t ChosenLine = -1;
  std::deque<std::int32_t> Queue;
  bool StopAll = false;

  const TPoint2D& Trans(std::int32_t c) const {
    if (c < 0 || static_cast<std::size_t>(c) >= Transes->size()) throw ENestError("Index out of range.");
    return (*Transes)[static_cast<std::size_t>(c)];
  }
};

// ---------------------------------------------------------------------------------------------
// Set-up and line tests

TCoedgeChooser::TCoedgeChooser(TNestDocument* NestDocument, double PartGap, double MinCommonLength,
                               std::int32_t MaxCommonAmount, std::uint8_t CoedgeType, bool CheckAmount,
                               double MaxMove)
    : _nestDoc(NestDocument),
      _gapdist(PartGap),
      _minLength(MinCommonLength),
      _coedgeType(CoedgeType),
      _maxAmount(MaxCommonAmount),
      _checkAmount(CheckAmount) {
  const double g = PartGap;
  FCheckSafeGap = NestDocument != nullptr && NestDocument->FNestParam.CheckSafeGap;
  _coedgeError = CoedgeError + 0.0002;
  // Stays between _coedgeError and 0.01 as long as _coedgeError is itself below 0.01; a third of a
  // small gap can pull it down, but not under _coedgeError.
  _clipErr = std::max(_coedgeError, std::min(0.01, std::min(g / 3.0, 1.35 * _coedgeError)));
  // The gap plus a small margin: a gap of 2 gives 2.05 and a gap of 0.06 gives 0.09. The last term
  // keeps the value above zero for a gap of 0, so strict comparisons can still succeed.
  _bndGap = std::fabs(g + std::min(0.05, g / 2.0)) + 0.000001;
  _PenaltyLength = 1000000.0 * _bndGap;
  // √2 times the gap is the diagonal of a gap-sized square, the distance at which a point sits off
  // a corner with the gap on both axes.
  _coedgeUpper = std::sqrt(2.0) * g + _clipErr;
  // A gap of 2 gives 0.25 for both limits; a gap of 0.3 gives 0.15 here and 0.1 for the passive
  // one.
  _activeErr = std::min(0.25, g / 2.0);
  _passiveErr = std::min(0.25, g / 3.0);
  SetMaxMove(MaxMove);
}

TCoedgeChooser::~TCoedgeChooser() = default;

void TCoedgeChooser::SetMaxMove(double Value) {
  // A value of 0 or less means no limit; FMaxMove then falls back to 1.5 gaps, since later steps
  // still read it. A gap of 4 gives 6.
  FLimitMove = Value > 0.000001;
  FMaxMove = FLimitMove ? Value : 1.5 * _gapdist;
}

// Returns the index of the path point that Pt can align to, or −1. It reads _maxDis, so
// ChooseCoedgeLocation must have set that first.
std::int32_t TCoedgeChooser::GetAlign(const TPoint2D& Pt, const TPath& Path) const {
  if (Path.size() == 3) {
    const double d0 = IntDistance(Path[0], Path[1]);
    const double d2 = IntDistance(Path[2], Path[1]);
    // With three points the shorter leg decides: it must be shorter than _bndGap and its outer end
    // must lie near Pt. The answer is then the middle point.
    const std::size_t end = d2 < d0 ? 2 : 0;
    if (!(std::min(d0, d2) < _bndGap)) return -1;
    if (!(Pt.DistanceTo(ToModel(Path[end])) < _maxDis)) return -1;
    return 1;
  }
  if (Path.size() == 4) {
    const double d1 = Pt.DistanceTo(ToModel(Path[1]));
    const double d2 = Pt.DistanceTo(ToModel(Path[2]));
    // The first inner point wins if it is within _bndGap, even when the second is nearer; beyond
    // that the nearer one counts, up to _maxDis.
    if (d1 < _bndGap) return 1;
    if (d2 < _bndGap) return 2;
    const std::int32_t nearer = d2 < d1 ? 2 : 1;
    return std::min(d1, d2) < _maxDis ? nearer : -1;
  }
  // For other lengths a repeated point marks the alignment; searching from the back finds the last
  // such pair.
  for (std::size_t i = Path.size(); i-- > 1;)
    if (Path[i] == Path[i - 1]) return static_cast<std::int32_t>(i);
  return -1;
}

// A lower score is better. _align must belong to the same point and path, so callers run GetAlign
// right before this.
double TCoedgeChooser::GetScore(const TPoint2D& Pt, const TLine2D& Line, const TPath& Path) const {
  double t = 0.0;
  const double d = Line.DistanceDirect(Pt, t);
  const double limit = FLimitMove ? FMaxMove : _allowDis;
  if (d > limit) return DoubleMax;
  double s;
  if (t >= 0.0 && t <= 1.0 && d < _bndGap) {
    // A point beside the line and within the gap scores its distance, less a small bonus;
    // otherwise the distance to the nearer end is added.
    s = d - 0.05 * _bndGap;
  } else {
    const double ds = Pt.DistanceTo(Line.P1);
    const double de = Pt.DistanceTo(Line.P2);
    s = d + std::min(ds, de);
    const double far = std::max(ds, de);
    // Lines whose far end lies very far away are made less attractive by 2% of that distance.
    if (far > _PenaltyLength) s += 0.02 * far;
  }
  if (_align >= 0 && static_cast<std::size_t>(_align) < Path.size()) {
    // An alignment point lowers the score more the nearer it is. With _allowDis 10, a = 5 inside
    // _coedgeUpper and s = 1, the score becomes 1 − 0.3 × 2 = 0.4.
    const double a = Pt.DistanceTo(ToModel(Path[static_cast<std::size_t>(_align)]));
    if (a < _bndGap)
      s = 0.000001;
    else if (a < _coedgeUpper)
      s -= 0.3 * std::max(_allowDis / a, s);
    else if (a < _allowDis)
      s -= 0.2 * std::max(_allowDis / a, s);
    else if (a < _maxDis)
      s -= 0.01 * _maxDis / a;
  }
  return s;
}

// Returns 0 when the point lies on the line, 1 when it is merely close (within _passiveErr) and −1
// otherwise.
std::int32_t TCoedgeChooser::PtOnLine(const TPoint2D& Pt, const TLine2D& Line) const {
  double t = 0.0;
  const double d = Line.DistanceDirect(Pt, t);
  if (!(t > -0.001 && t <= 1.001)) return -1;
  const double len = Line.Length();
  if (t < 0.0 && std::fabs(t) * len > CoedgeError) return -1;
  if (t > 1.0 && (t - 1.0) * len > CoedgeError) return -1;
  if (d < _coedgeError) return 0;
  if (d < _passiveErr) return 1;
  return -1;
}

bool TCoedgeChooser::PtOnIllegalLines(const TPoint2D& Pt, const TAutoCoedgeInfoPack& Pack,
                                      std::int32_t Legal) const {
  // Lines up to index Legal may be shared and later ones may not. With Legal at −1 the scan covers
  // the whole pack.
  for (std::int32_t i = std::max(0, Legal + 1); i < Pack.Count(); ++i)
    if (PtOnLine(Pt, Pack[static_cast<std::size_t>(i)].GetWholeLine()) == 0) return true;
  return false;
}

bool TCoedgeChooser::IsParallelCoedged(const TEdgePos& P1, const TEdgePos& P2, const TVPolyline2D& Poly1,
                                       const TVPolyline2D& Poly2) {
  // The edge positions come from the outlines as given: only close the rings.
  TVPolyline2D poly1 = Poly1;
  TVPolyline2D poly2 = Poly2;
  if (!poly1.Empty() && !(poly1.Last() == poly1.First())) poly1.Add(poly1.First());
  if (!poly2.Empty() && !(poly2.Last() == poly2.First())) poly2.Add(poly2.First());
  const auto n1 = static_cast<std::int64_t>(poly1.Count());
  const auto n2 = static_cast<std::int64_t>(poly2.Count());
  if (n1 < 2 || n2 < 2) return false;
  // The whole part of a position is the edge index; the small addition keeps a value that rounding
  // left just under 3 from being read as edge 2.
  const double f2 = std::floor(P2.second + 1e-10);
  if (!(f2 >= 0.0 && f2 < static_cast<double>(n2))) return false;
  auto e2 = static_cast<std::int64_t>(f2);
  // In a closed ring the last point repeats the first, so a position there belongs to edge 0, and
  // reading e2 + 1 stays in range.
  if (e2 == n2 - 1) e2 = 0;
  const TPoint2D u2 = (poly2[static_cast<std::size_t>(e2 + 1)] - poly2[static_cast<std::size_t>(e2)]).Normal();
  // The first position is rounded to the nearest vertex, and both edges meeting there are compared
  // with the edge of the second outline.
  const double r1 = std::nearbyint(P1.second);
  if (!(r1 >= 0.0 && r1 < static_cast<double>(n1))) return false;
  auto e1 = static_cast<std::int64_t>(r1);
  if (e1 == n1 - 1) e1 = 0;
  const TPoint2D u1 = (poly1[static_cast<std::size_t>(e1 + 1)] - poly1[static_cast<std::size_t>(e1)]).Normal();
  if (u2.CrossMul(u1) < 0.001) return true;
  // A closed square has five points, so the vertex before index 0 is 3; index 4 would be vertex 0
  // again and give a zero direction.
  const std::int64_t e0 = e1 == 0 ? n1 - 2 : e1 - 1;
  const TPoint2D u0 = (poly1[static_cast<std::size_t>(e0)] - poly1[static_cast<std::size_t>(e1)]).Normal();
  return u2.CrossMul(u0) < 0.001;
}

// True when Ids holds an id that is missing from Others; an empty Ids gives false.
bool TCoedgeChooser::CheckActive(const std::vector<std::int64_t>& Ids, const std::vector<std::int64_t>& Others) {
  for (const std::int64_t id : Ids)
    if (!Contains(Others, id)) return true;
  return false;
}

bool TCoedgeChooser::CheckPassive(const TCoedgeShareMap& Map, const std::vector<std::int32_t>& Copies) {
  // Collects the copies that share an edge with some neighbour; the result is true once one of
  // Copies is not among them.
  std::unordered_set<std::int32_t> held;
  for (const auto& entry : Map) held.insert(entry.second.begin(), entry.second.end());
  for (const std::int32_t c : Copies)
    if (held.count(c) == 0) return true;
  return false;
}

// Picks the point of Pts where the most lines of other owners meet, or −1 when no such line passes
// through any of them. _ProcessedDict must be filled beforehand for the weights to apply.
std::int32_t TCoedgeChooser::CalcCoedgedCt(const TAutoCoedgeInfoPack& Pack, const TPoint2D& RefPt,
                                           const TVPoint2DList& Pts, std::int32_t LineIdx) {
  _coedgedCt.assign(Pts.size(), 0);
  const std::int64_t o = InfoAt(Pack, LineIdx).OwnerId;
  for (std::int32_t i = 0; i < Pack.Count(); ++i) {
    const TAutoCoedgeInfo& info = Pack[static_cast<std::size_t>(i)];
    if (i == LineIdx || info.OwnerId == o) continue;
    const TLine2D line = info.GetWholeLine();
    // A line of a processed owner weighs 10: two of them and one other line give 21, which beats a
    // point crossed by twenty unprocessed lines.
    const bool processed = _ProcessedDict && _ProcessedDict->count(info.OwnerId) > 0;
    for (std::size_t j = 0; j < Pts.size(); ++j)
      if (PtOnLine(Pts[j], line) == 0) _coedgedCt[j] += processed ? 10 : 1;
  }
  std::int32_t m = 0;
  for (const std::int32_t v : _coedgedCt) m = std::max(m, v);
  if (m < 1) return -1;
  _minScore = DoubleMax;
  std::int32_t taken = -1;
  for (std::size_t j = 0; j < Pts.size(); ++j) {
    if (_coedgedCt[j] != m) continue;
    _score = RefPt.DistanceTo(Pts[j]);
    // Among points of equal count, one at √2 gaps from the reference is taken at once; otherwise
    // the nearest wins, and a later point must be more than 0.002 nearer to replace an earlier
    // one.
    if (TMathUtils::SameValue(_score, _gapdist * 1.4142136, 0.02)) return static_cast<std::int32_t>(j);
    if (_score < _minScore - 0.002) {
      _minScore = _score;
      taken = static_cast<std::int32_t>(j);
    }
  }
  return taken;
}

// Takes the piece with the lowest score. Empty Paths leave Path as it was, and a single piece is
// taken without scoring, so callers must not rely on _coedgeLine or _align afterwards.
void TCoedgeChooser::ChooseAPath(const TPoint2D& Pt, const TPaths& Paths, TPath& Path) {
  if (Paths.empty()) return;
  Path = Paths.front();
  if (Paths.size() == 1) return;
  double best = DoubleMax;
  for (std::size_t i = 0; i < Paths.size(); ++i) {
    const TPath& p = Paths[i];
    if (p.empty()) continue;
    _coedgeLine = TLine2D(ToModel(p.front()), ToModel(p.back()));
    _align = GetAlign(Pt, p);
    const double s = GetScore(Pt, _coedgeLine, p);
    if (i == 0 || s < best) {
      best = s;
      Path = p;
    }
  }
}

// Narrows a region of several groups to the one that contains Pt; the result is false when no
// group does.
bool TCoedgeChooser::ChooseANFPContains(TPaths& Paths, const TPoint2D& Pt) {
  TPathsList groups;
  NormalizeTPaths(Paths, groups);
  const std::int32_t at = AutoNestAlgo::FindNfpIn(groups, TPathUtils::CreateIntPoint(Pt));
  if (at < 0) return false;
  Paths = groups[static_cast<std::size_t>(at)];
  return true;
}

// ---------------------------------------------------------------------------------------------
// The choice

std::int32_t TCoedgeChooser::ChooseCoedgeLocation(TPlateCoedgeInfo* PlateGroups, TAutoCoedgeInfoPack* LinePack,
                                                  std::int32_t LastLegalLine, const TVPoint2DList& Transes,
                                                  const TRect2D& ShapeBox, TNestGeometricPack* Pack,
                                                  TNestPlate* Plate, std::int32_t StartCopy,
                                                  std::int32_t AmountLimit, TCoedgeShareMap& ShareMap,
                                                  const TDictionary<std::int64_t, bool>* Exclude) {
  // Per-call set-up.
  FShapeLines.clear();
  // The chooser can be called repeatedly, so what the last call left in the members has to go
  // first.
  _errorCoedged.clear();
  _lineCands.clear();
  _ProcessedDict.reset();
  _choosed = false;
  if (StartCopy < 0 || static_cast<std::size_t>(StartCopy) > Transes.size())
    throw ENestError("Index out of range.");
  // StartCopy may equal the number of translations; no copy is then left to examine and the result
  // is 0.
  _coedgeNum = static_cast<std::int32_t>(Transes.size()) - StartCopy;
  FCoedgeMap.assign(static_cast<std::size_t>(_coedgeNum), -1);
  FShapeCoedgeScore.assign(static_cast<std::size_t>(_coedgeNum), 0.0);
  // Until RunLines starts, this field holds the number of parts to be added, which CollectLines
  // adds to group sizes. RunLines then overwrites it with a copy index.
  _coedgeId = AmountLimit == 0 ? 1 : AmountLimit;
  if (_nestDoc == nullptr || LinePack == nullptr || Pack == nullptr || Plate == nullptr || _coedgeNum == 0) return 0;

  TCallState S;
  S.Groups = PlateGroups;
  S.Pack = LinePack;
  S.Legal = LastLegalLine;
  S.Transes = &Transes;
  S.ShapeBox = ShapeBox;
  S.GeomPack = Pack;
  S.Plate = Plate;
  S.Start = StartCopy;
  S.Nested = &ShareMap;
  S.Processed = Exclude;

  _allowDis = std::min(_minLength, 100.0);
  // This must be computed before _allowDis is widened further down. With _minLength 50, a gap of 2
  // and a 300 × 300 box it is 50 + 2.05 + 50 = 102.05, and _allowDis then becomes 53.075.
  _maxDis = std::sqrt(ShapeBox.AreaAbs()) / 6.0 + _bndGap + _allowDis;
  S.Single = _checkAmount && Transes.size() == 1 && AmountLimit == 1;
  if (S.Single) {
    // For a lone copy the move limit reshapes the search radius: at a radius of 102, a limit of 30
    // shrinks it to 30, a limit of 150 raises it to 150, and a limit of 300 leaves it alone.
    if (FMaxMove > 0.1 && FMaxMove < _maxDis)
      _maxDis = FMaxMove;
    else if (FMaxMove < 2.0 * _maxDis)
      _maxDis = std::max(_maxDis, FMaxMove);
  }
  _PenaltyLength = 1.5 * std::max(ShapeBox.Width(), ShapeBox.Height());
  _allowDis = _bndGap + _allowDis + _bndGap / 2.0;

  // ReanchorFirstCopy reads the line lists, the aligned lists and the best lines filled here, so
  // it has to come second.
  CollectLines(S);
  ReanchorFirstCopy(S);

  // Order of copies.
  for (std::int32_t k = 0; k < _coedgeNum; ++k)
    if (FCoedgeMap[static_cast<std::size_t>(k)] >= 0) S.Queue.push_back(k);
  bool reordered = false;
  while (!S.Queue.empty() && !S.StopAll) {
    std::int32_t k = S.Queue.front();
    S.Queue.pop_front();
    // A copy whose best line is not aligned gives way, once, to a clearly better aligned one.
    if (!reordered && !S.Queue.empty()) {
      const double own = FShapeCoedgeScore[static_cast<std::size_t>(k)];
      const double s = FShapeCoedgeScore[static_cast<std::size_t>(S.Queue.front())];
      // CollectLines stores the score of an unaligned line negated. With _bndGap 2, a copy at −9
      // gives way to the next one at 1, because 1 is less than 9 − 4.
      if (own < 0.0 && s > 0.0 && s < _bndGap && s < std::fabs(own) - 2.0 * _bndGap) {
        reordered = true;
        S.Queue.push_back(k);
        k = S.Queue.front();
        S.Queue.pop_front();
      }
    }
    const std::int32_t c = k + S.Start;
    // The region is built when the first copy with a usable line comes up, so a call without any
    // such line does not ask the engine for it.
    if (!S.RegionBuilt) BuildRegion(S);
    _lineCands.push_back(FCoedgeMap[static_cast<std::size_t>(k)]);
    // A lone copy gets up to two alternatives, taken from lines that already pass within about a
    // gap of its position, so that RunLines can go on when the best line fails.
    if (S.Single && (_maxAmount == 2 || _maxAmount == Unlimited) && c == 0) {
      const auto it = FShapeLines.find(0);
      if (it != FShapeLines.end()) {
        for (const std::int32_t j : it->second) {
          if (_lineCands.size() >= 3) break;
          if (j == FCoedgeMap[static_cast<std::size_t>(k)]) continue;
          double t = 0.0;
          if (InfoAt(*LinePack, j).GetWholeLine().DistanceDirect(S.Trans(0), t) < _gapdist + 0.01)
            _lineCands.push_back(j);
        }
      }
    }
    RunLines(S, c);
  }
  return Accept(S);
}

void TCoedgeChooser::CollectLines(TCallState& S) {
  const TAutoCoedgeInfoPack& pack = *S.Pack;
  S.Aligned.assign(static_cast<std::size_t>(_coedgeNum), {});
  // The lines describe positions of the reference point. Shifted by the box centre, they show
  // where the centre of the shape would run and can be clipped against the placed box.
  const TPoint2D centre = S.ShapeBox.CenterPoint();
  for (std::int32_t k = 0; k < _coedgeNum; ++k) {
    const std::int32_t c = k + S.Start;
    const TPoint2D& t = S.Trans(c);
    _shapeBndTrans = S.ShapeBox.TranslatedRect(t);
    _shapeBndTransExp = _shapeBndTrans.InflatedRect(_allowDis);
    _shapeBndTransMax = _shapeBndTrans.InflatedRect(_maxDis + 10.0);
    _minScore = FloatMax;
    for (std::int32_t i = 0; i < pack.Count(); ++i) {
      const TAutoCoedgeInfo& info = pack[static_cast<std::size_t>(i)];
      _ANested = _nestDoc != nullptr ? _nestDoc->GetNestedPart(info.OwnerId) : nullptr;
      _coedgeLine = info.GetWholeLine();
      const TLine2D centreLine = _coedgeLine.TranslatedLine(centre);
      TLine2D clipped;
      if (SegmentClip(centreLine, _shapeBndTransMax, clipped) == 0) continue;
      // Recorded before the test against Legal on purpose: Accept must still see the lines that
      // may not be shared in order to refuse a point lying on them.
      FShapeLines[c].push_back(i);
      bool counts;
      double reach;
      if (centreLine.P1 == centreLine.P2) {
        counts = _shapeBndTransExp.ContainsPoint(centreLine.P1, 0.000001);
        // A line shrunk to a point has no clipped length, so any value above 0.0001 serves to let
        // it pass the test below.
        reach = 0.9;
      } else {
        counts = SegmentClip(centreLine, _shapeBndTransExp, clipped) != 0;
        reach = counts ? clipped.Length() : 0.0;
      }
      if (!counts || !(reach > 0.0001) || i > S.Legal) continue;
      if (_coedgeType != 0 && !info.HasFirstInner() && !info.HasSecondInner()) continue;
      // Leaves out a neighbour whose group would grow past the limit: a group of 3 plus 2 new
      // parts is 5, too many for a limit of 4.
      if (_maxAmount < Unlimited && S.Groups != nullptr && _ANested != nullptr) {
        const std::int32_t gi = S.Groups->QueryGroup(_ANested);
        if (gi >= 0 &&
            static_cast<std::int64_t>(S.Groups->GetGroup(gi).size()) + _coedgeId > static_cast<std::int64_t>(_maxAmount))
          continue;
      }
      const TPath path = info.NFPPath();
      _align = GetAlign(t, path);
      if (_align >= 0) {
        S.Aligned[static_cast<std::size_t>(k)].push_back(i);
      } else if (_coedgeType != 1 && c == 0 && path.size() > 2) {
        const double d = InnerDistance(t, path);
        if (d < S.Best0) {
          S.Best0 = d;
          S.Nearest0 = i;
        }
      }
      _score = GetScore(t, _coedgeLine, path);
      std::int32_t& best = FCoedgeMap[static_cast<std::size_t>(k)];
      // The first line with a finite score is taken; after that a line must score strictly lower,
      // so on a tie the earlier one stays.
      if ((best < 0 || _score < _minScore) && _score < FloatMax) {
        best = i;
        _minScore = _score;
        // The sign carries the alignment over to the reordering in ChooseCoedgeLocation.
        FShapeCoedgeScore[static_cast<std::size_t>(k)] = _align >= 0 ? _score : -_score;
      }
    }
  }
}

// Lets copy 0 move like copy 1 when copy 1 has an aligned line that copy 0 only comes near.
void TCoedgeChooser::ReanchorFirstCopy(TCallState& S) {
  // Applies when copy 0 has no aligned line at all, while its nearest line is one that copy 1 is
  // aligned to.
  if (_coedgeType == 1 || S.Start != 0 || _coedgeNum < 2 || FCoedgeMap[0] < 0 || S.Nearest0 < 0) return;
  if (!(S.Best0 < S.ShapeBox.Height() + _gapdist) || !S.Aligned[0].empty() || S.Aligned[1].empty() ||
      !Contains(S.Aligned[1], S.Nearest0))
    return;
  const TPath near = InfoAt(*S.Pack, S.Nearest0).NFPPath();
  if (near.size() < 3) return;
  const TPoint2D m = ToModel(near[near.size() - 2]);
  const TPoint2D& t0 = S.Trans(0);
  const TPoint2D& t1 = S.Trans(1);
  if (!(InnerDistance(t1, near) < _allowDis)) return;
  const auto it = FShapeLines.find(0);
  if (it == FShapeLines.end()) return;
  for (const std::int32_t j : it->second) {
    if (j == FCoedgeMap[0] || j == S.Nearest0) continue;
    const TPath q = InfoAt(*S.Pack, j).NFPPath();
    if (q.size() < 2) continue;
    const std::size_t e = t0.DistanceTo(ToModel(q.back())) < t0.DistanceTo(ToModel(q.front())) ? 1 : 0;
    const TPoint2D qe = ToModel(q[e]);
    // t1 − m is the shift that brings copy 1 onto its alignment point, with the sign turned. A
    // line of copy 0 qualifies when its end asks for the same shift within 0.002, so that moving
    // together suits both copies.
    if ((t1 - m - (t0 - qe)).Length() < 0.002 && t0.DistanceTo(qe) < 1.5 * _bndGap) FCoedgeMap[0] = j;
  }
}

// The feasible translations of copy 0 with all copies standing together.
void TCoedgeChooser::BuildRegion(TCallState& S) {
  S.RegionBuilt = true;
  TNestEngine& engine = *_nestDoc->FNestEngine;
  TNestGeometricPack all(engine);
  const TPoint2D& t0 = S.Trans(0);
  for (const TPoint2D& t : *S.Transes) {
    std::unique_ptr<TNestGeometricPack> copy = S.GeomPack->Clone();
    // Each copy keeps its offset from copy 0, so a position in the region stands for the whole set
    // and is expressed as the translation of copy 0.
    copy->Translate(t - t0);
    all.AddRange(*copy);
  }
  S.Region = engine.CalcPartPackAllNFP(all, 0.0, *S.Plate, ntFine, false, true, false).Paths;
  S.RegionCopy = 0;
  if (S.Region.empty()) {
    _shapeBndTransMax = all.BoundBox(0.0);
    const TRect2D plateBox = S.Plate->BoundBox();
    const double h = _shapeBndTransMax.Height();
    // Covers a pack as tall as the plate. For a plate height of 1000, 999.9995 passes and
    // 1000.0005 does not, since it may exceed the plate by less than 0.0001 only.
    if (std::fabs(h - plateBox.Height()) <= 0.001 && h < plateBox.Height() + 0.0001) {
      S.Region = CalcBoundBoxNFP(_shapeBndTransMax.InflatedRect(-0.0019), *S.Plate, false);
      S.BoundBoxRegion = true;
    } else if (S.Plate->NestedParts().Count() < 20) {
      S.Region = CalcBoundBoxNFP(_shapeBndTransMax.InflatedRect(-0.0001), *S.Plate, false);
    }
  }
  // When the region falls into several groups, only the one around the present position is kept
  // for a lone copy.
  if (S.Single && IsMultiNfpRegion(S.Region)) S.RegionKept = ChooseANFPContains(S.Region, t0);
}

// The line loop of one copy; S.StopAll tells the caller to stop examining copies.
void TCoedgeChooser::RunLines(TCallState& S, std::int32_t c) {
  const TAutoCoedgeInfoPack& pack = *S.Pack;
  const TPoint2D& t = S.Trans(c);
  const double g = _gapdist;
  const std::int32_t legal = S.Legal;
  while (!_lineCands.empty()) {
    const std::int32_t li = _lineCands.front();
    _lineCands.pop_front();
    const TAutoCoedgeInfo& info = InfoAt(pack, li);
    std::int32_t nearest = -1;
    TPaths pieces;
    if (S.Transes->size() == 1) {
      // With a single translation the line is used whole; the move test further down then takes
      // the place of cutting by the region.
      pieces.push_back(info.NFPPath());
    } else {
      if (c != S.RegionCopy) {
        // The region is shifted in place, so the step is measured from the copy it was last moved
        // to and not from copy 0.
        const TPoint2D delta = t - S.Trans(S.RegionCopy);
        TPathUtils::Translate(S.Region, TIntPoint(static_cast<TCInt>(std::nearbyint(delta.x * 100000.0)),
                                                  static_cast<TCInt>(std::nearbyint(delta.y * 100000.0))));
        S.RegionCopy = c;
      }
      // A region from the slightly shrunk box is less exact and is cut with a tolerance of at
      // least 0.00405.
      const double tol = S.BoundBoxRegion ? std::max(_clipErr, 0.00405) : _clipErr;
      pieces = TPathUtils::CutByPaths(S.Region, info.NFPPath(), tol);
      if (pieces.empty()) continue;
    }
    _coedgeId = c;
    _coedgeLine = info.GetWholeLine();
    double s = std::fabs(_coedgeLine.Slope());
    // Nearly horizontal and nearly vertical lines are treated as slope 0.5; the negated test sends
    // an undefined slope the same way.
    if (!(s >= 0.1 && s <= 10.0)) s = 0.5;
    _allowDis = g / std::max(s, 0.5);
    // Replaces the wider radius of the collecting phase by 1.5 to about 2.26 gaps. For a gap of 2,
    // slope 1 gives 3 and slope 0.5 gives 1.01 × 4.472 = 4.517.
    _allowDis = std::max(1.01 * std::hypot(g, _allowDis), 1.5 * g);

    TPath path;
    ChooseAPath(t, pieces, path);
    // The piece's own points (CreatePolyline would close the ring).
    TVPoint2DList poly;
    for (const TIntPoint& p : path) poly.push_back(ToModel(p));
    if (poly.empty()) continue;
    _coedgeLine = TLine2D(poly.front(), poly.back());
    const auto n = static_cast<std::int32_t>(poly.size());
    std::vector<std::int32_t> visitOrd(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j) visitOrd[static_cast<std::size_t>(j)] = j;
    // Inner points are tried before the ends: three points are visited as 1, 0, 2 and four points
    // as 1, 2, 0, 3.
    if (n > 2) std::swap(visitOrd[0], visitOrd[1]);
    if (n > 3) std::swap(visitOrd[1], visitOrd[2]);

    _alignGood = -1;
    std::int32_t bestCount = -2;
    S.AlignedChoice = false;
    std::int32_t v = 0;
    // The search for the nearest point starts from this bound and tightens it with each nearer
    // point.
    double limit = std::max(10.0 * _allowDis, _allowDis + _minLength);
    if (FLimitMove) limit = std::max(limit, FMaxMove);

    if (_checkAmount && _maxAmount > 99999 && S.Processed != nullptr) {
      _ProcessedDict = std::make_unique<std::unordered_set<std::int64_t>>();
      for (const auto& entry : *S.Processed)
        if (entry.second) _ProcessedDict->insert(entry.first);
      // Without a practical amount limit, the point where most lines meet is preset. The loop
      // below still runs and replaces it when it finds a point close enough to accept at once.
      const std::int32_t idx = CalcCoedgedCt(pack, t, poly, li);
      if (idx != -1) {
        _choosed = true;
        FCoedgePoint = poly[static_cast<std::size_t>(idx)];
      }
    }

    for (std::int32_t j = 0; j < n; ++j) {
      v = visitOrd[static_cast<std::size_t>(j)];
      const TPoint2D& P = poly[static_cast<std::size_t>(v)];
      const double m = P.DistanceTo(t);
      if (!(m < _maxDis)) continue;
      const bool al = IsAligned(poly, v);
      // A point is final when it lies within the gap, or when it is aligned and within _allowDis;
      // this ends the search.
      if (m <= _allowDis && (m < _bndGap || al)) {
        FCoedgePoint = (v == 0 && !al && n > 1 && m > t.DistanceTo(poly[1])) ? poly[1] : P;
        _choosed = true;
        S.AlignedChoice = al;
        break;
      }
      // Keeps an aligned point that lies just too far away, up to 1.22 × _allowDis, as a
      // substitute in case the nearest point turns out to lie on a line that may not be shared.
      if (al && _coedgeType == 1 && _alignGood == -1 && _allowDis < m && m < 1.22 * _allowDis &&
          std::fabs(P.x - t.x) < 1.5 * g && legal > 1 && ParallelLinesPass(pack, legal))
        _alignGood = v;
      if (m < limit) {
        limit = m;
        nearest = v;
        if (n == 2 && static_cast<std::int64_t>(_maxAmount) > 2 * static_cast<std::int64_t>(S.Transes->size()) + 1)
          bestCount = LineCountThrough(S, c, li, P);
      }
    }
    // On a two-point piece the other end can win over the nearest one: it must lie more than 0.2
    // gaps further left, be close enough and have more lines crossing it.
    if (!_choosed && (nearest == 0 || nearest == 1) && bestCount != -2 && n == 2 && _coedgeType != 1) {
      const std::int32_t o = 1 - nearest;
      v = o;
      const TPoint2D& Po = poly[static_cast<std::size_t>(o)];
      if (Po.DistanceTo(t) < std::min(2.1 * _bndGap, limit + 5.0) &&
          Po.x < poly[static_cast<std::size_t>(nearest)].x - 0.2 * g) {
        const std::int32_t cnt = LineCountThrough(S, c, li, Po);
        if (cnt > bestCount && cnt > 0) {
          _choosed = true;
          bestCount = Unlimited;
          FCoedgePoint = Po;
        }
      }
    }
    // Nothing qualified outright, so the nearest point is used, or the aligned substitute kept
    // above.
    if (!_choosed && nearest >= 0) {
      v = nearest;
      if (_alignGood != -1 && poly[static_cast<std::size_t>(v)].DistanceTo(t) < _maxDis &&
          PtOnIllegalLines(poly[static_cast<std::size_t>(v)], pack, legal)) {
        v = _alignGood;
        S.AlignedChoice = true;
      }
      _choosed = true;
      FCoedgePoint = poly[static_cast<std::size_t>(v)];
    }
    // Type 1 insists on an aligned point and drops other choices, including the one preset by
    // CalcCoedgedCt.
    if (_coedgeType == 1 && !S.AlignedChoice) _choosed = false;
    S.OwnerId = info.OwnerId;
    // A steep line: stand at its upper end.
    if (_choosed && _maxAmount != 2 && bestCount != Unlimited && n == 2 && c - S.Start == 0 && !S.Single &&
        !FLimitMove) {
      const TPoint2D& P = poly[static_cast<std::size_t>(1 - v)];
      // The floor on dx avoids a division by zero on a vertical line. With dx 0.5, dy 60 and a
      // shape height of 200, the ratio is 120 and 60 exceeds 40, so the point jumps to the upper
      // end.
      const double dx = std::max(std::fabs(P.x - FCoedgePoint.x), 0.000001);
      const double dy = P.y - FCoedgePoint.y;
      if (dx < 2.0 * g && dy / dx > 100.0 && dy > 0.2 * S.ShapeBox.Height()) FCoedgePoint = P;
    }
    S.ChosenLine = li;
    FCoedgeTrans = FCoedgePoint - t;
    if (_choosed && FLimitMove && FCoedgeTrans.Length() > FMaxMove) _choosed = false;
    // Verification.
    if (_choosed) {
      if (!S.Single) {
        ClipperLib::ClipperOffset offset(2.0, 0.25);
        offset.AddPaths(S.Region, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
        TPaths grown;
        // The chosen point may lie right on the border of the region, so the region is grown a
        // little before the containment test. This happens at most once in a call, because the
        // loop ends below when S.Single is false.
        offset.Execute(grown, (_coedgeError + 0.002) * 100000.0);
        S.Region = std::move(grown);
        if (!PointInNFPs(TPathUtils::CreateIntPoint(FCoedgePoint), S.Region)) {
          _choosed = false;
          TCerr::W("!!!An Error Coedge Location Choosed!!!");
        }
      } else if (!S.RegionKept) {
        // Without a move limit a lone copy may leave its outline by the gap plus a tenth of it,
        // but at least 0.1: a gap of 5 allows 5.5 and a gap of 0.5 allows 0.6.
        const double gapLimit = FLimitMove ? FMaxMove : g + std::max(0.1, 0.1 * g);
        if (!MoveTestPasses(S, gapLimit)) _choosed = false;
      }
    }
    // Continue or stop.
    if (!S.Single || (S.Queue.empty() && _lineCands.empty())) {
      // Unless S.Single is set, the first line that yields a point list ends the search, even when
      // its point failed; a lone copy ends here once its candidates are used up.
      S.Queue.clear();
      S.StopAll = true;
      return;
    }
    if (_maxAmount == 2) {
      // With a limit of 2 a point counts only if exactly a pair results; otherwise the next
      // candidate line is tried.
      if (!PairLimitExceeded(S, 2)) {
        S.Queue.clear();
        S.StopAll = true;
        return;
      }
      _choosed = false;
      continue;
    }
    if (_choosed) break;
  }
}

bool TCoedgeChooser::ParallelLinesPass(const TAutoCoedgeInfoPack& Pack, std::int32_t Legal) const {
  // True when the shareable lines run parallel, with slopes equal to the first within 0.00002. A
  // horizontal or nearly vertical line makes it false.
  const std::int32_t last = std::min(Legal, Pack.Count() - 1);
  double s0 = 0.0;
  for (std::int32_t i = 0; i <= last; ++i) {
    const double s = std::fabs(Pack[static_cast<std::size_t>(i)].GetWholeLine().Slope());
    if (!(s > 0.1 && s < 5000.0)) return false;
    if (i == 0)
      s0 = s;
    else if (!(std::fabs(s - s0) < 0.00002))
      return false;
  }
  return true;
}

// Counts the other lines of a copy that pass through P. Under type 1 a line that may not be shared
// turns the result into −1, which loses against any real count.
std::int32_t TCoedgeChooser::LineCountThrough(const TCallState& S, std::int32_t Copy, std::int32_t Line,
                                              const TPoint2D& P) const {
  const auto it = FShapeLines.find(Copy);
  if (it == FShapeLines.end()) return 0;
  std::int32_t count = 0;
  for (const std::int32_t j : it->second) {
    if (j == Line) continue;
    if (PtOnLine(P, InfoAt(*S.Pack, j).GetWholeLine()) != 0) continue;
    if (_coedgeType == 1 && j > S.Legal) return -1;
    ++count;
  }
  return count;
}

bool TCoedgeChooser::MoveTestPasses(const TCallState& S, double GapLimit) const {
  const TPoint2D& d = FCoedgeTrans;
  const double g = _gapdist;
  if (!FLimitMove) {
    // Without a limit, a gap of 2 allows 7 along either axis.
    if (std::fabs(d.x) > 3.5 * g || std::fabs(d.y) > 3.5 * g || d.Length() > 5.0 * g) return false;
  } else if (std::fabs(d.x) > FMaxMove || std::fabs(d.y) > FMaxMove || d.Length() > 1.42 * FMaxMove) {
    return false;
  }
  // A move shorter than about a gap passes without the costlier outline test.
  if (d.Length() < _bndGap) return true;
  const TVHPolygonList shapes = S.GeomPack->GetShapes();
  if (shapes.Count() == 0 || shapes[0].Count() == 0) return false;
  const TVPolyline2D& outline = shapes[0][0];
  // The moved outline must stay within the original one grown by GapLimit, which bounds how far
  // the shape strays from its former place.
  const TVPolyline2D grown = TPolyOffsetter::OffsetOutline(outline, GapLimit, 2);
  TVPolyline2D moved = outline;
  for (TPoint2D& p : moved.Points()) p = p + d;
  return TPolygonBasicAlgo::PolyContains(grown, moved, 1e-8, 1e-13) == 1;
}

// A part outside any group, or one that cannot be looked up, counts as 1.
std::int64_t TCoedgeChooser::GroupAmountOf(TPlateCoedgeInfo* Groups, std::int64_t OwnerId) const {
  if (Groups == nullptr || _nestDoc == nullptr) return 1;
  TNestedPart* part = _nestDoc->GetNestedPart(OwnerId);
  if (part == nullptr) return 1;
  const std::int32_t gi = Groups->QueryGroup(part);
  return gi >= 0 ? static_cast<std::int64_t>(Groups->GetGroup(gi).size()) : 1;
}

bool TCoedgeChooser::PairLimitExceeded(const TCallState& S, std::int32_t Limit) const {
  // The new part plus the group of the line's owner: a loose owner gives 2, which a limit of 2
  // allows, while an owner in a group of two gives 3.
  std::int64_t total = 1 + GroupAmountOf(S.Groups, S.OwnerId);
  if (total > Limit) return true;
  const TPoint2D P = S.Trans(_coedgeId) + FCoedgeTrans;
  const auto it = FShapeLines.find(_coedgeId);
  if (it == FShapeLines.end()) return false;
  // An owner often has several lines through the same point, so the ids already counted are
  // remembered.
  std::vector<std::int64_t> counted{S.OwnerId};
  for (const std::int32_t j : it->second) {
    if (j == S.ChosenLine) continue;
    const TAutoCoedgeInfo& info = InfoAt(*S.Pack, j);
    if (PtOnLine(P, info.GetWholeLine()) != 0) continue;
    const std::int64_t o = info.OwnerId;
    if (j > S.Legal && o != S.OwnerId) return true;
    if (o != S.OwnerId && !Contains(counted, o)) {
      counted.push_back(o);
      total += GroupAmountOf(S.Groups, o);
      if (total > Limit) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Acceptance

std::int32_t TCoedgeChooser::Accept(TCallState& S) {
  // The result is 1 for an accepted location, 0 when nothing was chosen or a gap check failed, −1
  // when a line that may not be shared runs through the point, and −2 when an owner's list reaches
  // the amount limit.
  const TAutoCoedgeInfoPack& pack = *S.Pack;
  const std::int32_t legal = S.Legal;
  TCoedgeShareMap& nested = *S.Nested;
  auto listOf = [&](std::int64_t id) -> std::vector<std::int32_t>& {
    if (std::vector<std::int32_t>* l = nested.Find(id)) return *l;
    nested.Add(id, {});
    return *nested.Find(id);
  };
  auto lineOf = [&](std::int32_t j) {
    const TLine2D whole = InfoAt(pack, j).GetWholeLine();
    // Shareable lines are tested after BiStretch by _minLength, the others exactly as they are.
    return j <= legal ? whole.BiStretch(_minLength) : whole;
  };
  std::int32_t result = 0;
  std::vector<std::int64_t> active;
  if (_choosed) {
    result = 1;
    std::vector<std::int64_t> passive;
    const std::int64_t o = S.OwnerId;
    active.push_back(o);
    // The map leads from the id of a neighbour to the indexes of the copies that share a line with
    // it.
    listOf(o).push_back(_coedgeId);
    const TPoint2D P = FCoedgePoint;
    if (const auto it = FShapeLines.find(_coedgeId); it != FShapeLines.end()) {
      for (const std::int32_t j : it->second) {
        if (j == S.ChosenLine) continue;
        const std::int32_t cls = PtOnLine(P, lineOf(j));
        const std::int64_t o2 = InfoAt(pack, j).OwnerId;
        if (cls == 0) {
          if (j > legal && o2 != o) {
            result = -1;
            break;
          }
          if (o2 != o) {
            std::vector<std::int32_t>& list = listOf(o2);
            if (!Contains(list, _coedgeId)) {
              list.push_back(_coedgeId);
              // The owner itself is a member too: with a limit of 3, a third copy on its list
              // would already make 4 parts.
              if (static_cast<std::int64_t>(list.size()) == _maxAmount) {
                result = -2;
                break;
              }
              if (!Contains(active, o2)) active.push_back(o2);
            }
          }
        } else if (cls == 1) {
          // Being close to a line without lying on it is harmless if the same neighbour shares
          // another line, so judgement waits until the list of active owners is complete.
          passive.push_back(o2);
        }
      }
    }
    if (FCheckSafeGap && !passive.empty() && CheckActive(passive, active)) result = 0;
    for (std::int32_t j = S.Start; j < static_cast<std::int32_t>(S.Transes->size()) && result >= 1; ++j) {
      if (j == _coedgeId) continue;
      // The copies move as one, so the others are tested at their own positions shifted by the
      // same vector.
      const TPoint2D Pj = S.Trans(j) + FCoedgeTrans;
      bool near = false;
      if (const auto it = FShapeLines.find(j); it != FShapeLines.end()) {
        for (const std::int32_t i : it->second) {
          const std::int32_t cls = PtOnLine(Pj, lineOf(i));
          if (cls == 1) {
            near = true;
          } else if (cls == 0) {
            // For the other types such a line does not refuse the location here, and its owner is
            // entered in the map like any other.
            if (_coedgeType == 1 && i > legal) {
              result = -1;
              break;
            }
            std::vector<std::int32_t>& list = listOf(InfoAt(pack, i).OwnerId);
            if (!Contains(list, j)) {
              list.push_back(j);
              if (static_cast<std::int64_t>(list.size()) == _maxAmount) {
                result = -2;
                break;
              }
            }
          }
        }
      }
      if (near) _errorCoedged.push_back(j);
    }
    // A copy that is merely close to some line must share an edge with at least one neighbour, or
    // the location is dropped.
    if (result > 0 && !_errorCoedged.empty() && FCheckSafeGap && CheckPassive(nested, _errorCoedged)) result = 0;
    if (FCheckSafeGap && result > 0 && !S.AlignedChoice && S.GeomPack->Count() < 3 && !SafeGapSlide(S, active))
      result = 0;
    // Clearing here keeps a caller from reading half-filled lists after a refusal; entries it put
    // in beforehand are lost as well.
    if (result < 1) nested.Clear();
  }
  _ProcessedDict.reset();
  return result;
}

// Decides whether two outlines stand too close without sharing an edge. The positions come as two
// pairs, one measured from either outline, and one bad pair is enough.
bool TCoedgeChooser::ProximityBad(double D, const TVPolyline2D& Placed, const TVPolyline2D& Moved, const TEdgePos& A,
                                  const TEdgePos& B, const TEdgePos& C, const TEdgePos& Dp) const {
  if (!(D < _activeErr)) return false;
  auto pairBad = [&](const TEdgePos& first, const TEdgePos& second, const TVPolyline2D& poly1,
                     const TVPolyline2D& poly2) {
    const TPoint2D& q = second.first;
    // Coordinates at or beyond FloatMax mean that no second point was found.
    if (!(q.x < FloatMax && q.Length() < FloatMax)) return false;
    if (!(first.first.DistanceTo(q) < _activeErr)) return false;
    // A whole-number position is a vertex of the second outline; such a contact is not counted as
    // bad.
    if (TMathUtils::IsInteger(second.second, 0.0001)) return false;
    return !IsParallelCoedged(first, second, poly1, poly2);
  };
  return pairBad(A, B, Placed, Moved) || pairBad(C, Dp, Moved, Placed);
}

// The neighbours of the location that share no edge with it; false when the location is to be
// dropped, true when it stands (possibly slid along its line).
bool TCoedgeChooser::SafeGapSlide(TCallState& S, const std::vector<std::int64_t>& Active) {
  const double g = _gapdist;
  _checkPassiveNum = 0;
  _shapeBndTrans = S.ShapeBox.TranslatedRect(FCoedgePoint);
  const TRect2D box = _shapeBndTrans.InflatedRect(_activeErr);
  TNestEngine& engine = *_nestDoc->FNestEngine;
  const std::vector<std::int64_t> ids = engine.GetNestedPartByBoundbox(*S.Plate, box);
  const TVHPolygonList shapes = S.GeomPack->GetShapes();
  for (const std::int64_t id : ids) {
    // Neighbours that share an edge are meant to be this close and are skipped.
    if (Contains(Active, id)) continue;
    _ANested = _nestDoc != nullptr ? _nestDoc->GetNestedPart(id) : nullptr;
    if (_ANested == nullptr) break;
    if (shapes.Count() == 0 || shapes[0].Count() == 0) continue;
    ++_checkPassiveNum;
    _tempBnd = _ANested->BoundBox();
    const TVPolyline2D placed = _ANested->Outline();
    auto test = [&](const TVPolyline2D& outline, double& dist) {
      TVPolyline2D moved = outline;
      for (TPoint2D& p : moved.Points()) p = p + FCoedgePoint;
      TPolygonBasicAlgo::TEdgePoint a, b, c, d;
      dist = TPolygonBasicAlgo::MinPolyDistance(placed, moved, _tempBnd, _shapeBndTrans, g, a, b, c, d);
      return ProximityBad(dist, placed, moved, {a.Point, a.Position}, {b.Point, b.Position}, {c.Point, c.Position},
                          {d.Point, d.Position});
    };
    double d = 0.0;
    bool bad = test(shapes[0][0], d);
    if (!bad && shapes.Count() == 2 && shapes[1].Count() > 0) {
      double d2 = 0.0;
      // A pack of two shapes has its second outline tested as well, and the smaller distance then
      // sets how far to slide.
      bad = test(shapes[1][0], d2);
      d = std::min(d, d2);
    }
    if (!bad) continue;
    // Sliding is possible from an end of the line, towards its inside. At any other point the
    // direction stays zero and the location is dropped.
    TPoint2D dir;
    if (FCoedgePoint == _coedgeLine.P1)
      dir = _coedgeLine.Vector().Normal();
    else if (FCoedgePoint == _coedgeLine.P2)
      dir = _coedgeLine.Vector().Normal() * -1.0;
    if (dir.SqrLength() <= 0.099) return false;
    // The slide restores the missing part of the gap but covers at most half the line. With a gap
    // of 4 and d = 0.2, a line of 20 allows 3.8; a line of 1.5 allows 0.75, which is under the
    // minimum of 1 and drops the location.
    const double shift = std::min(g - d, _coedgeLine.Length() / 2.0);
    if (shift <= std::max(g / 4.0, 0.09)) return false;
    FCoedgePoint = FCoedgePoint + dir * shift;
    // Point and translation must stay in step, because callers may read either.
    FCoedgeTrans = FCoedgePoint - S.Trans(_coedgeId);
    return true;
  }
  return true;
}

std::int32_t TCoedgeChooser::ChooseGroupCoedgeLocation(TAutoCoedgeInfoPack* LinePack, std::int32_t LastLegalLine,
                                                       const TPoint2D& Trans, const TRect2D& ShapeBox,
                                                       TNestGeometricPack* Pack, TNestPlate* Plate) {
  // The group to be placed is treated as one unit, so the share map is local and is thrown away.
  TCoedgeShareMap map;
  const TVPoint2DList transes{Trans};
  std::int32_t r = ChooseCoedgeLocation(nullptr, LinePack, LastLegalLine, transes, ShapeBox, Pack, Plate, 0, 1, map,
                                        nullptr);
  // Moves of more than three gaps are refused, even though the search itself may reach further.
  if (r > 0 && FCoedgeTrans.Length() > 3.0 * _gapdist) r = -1;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Amount check

bool TCoedgeChooser::CheckCoedgeAmount(TPlateCoedgeInfo* PlateGroups, TCoedgeShareMap& ShareMap,
                                       std::int32_t GroupAmount, std::int32_t CopyCount, std::int32_t CopySize) {
  const bool within = AmountWithinLimit(PlateGroups, ShareMap, GroupAmount, CopyCount, CopySize);
  if (!within) ShareMap.Clear();
  return within;
}

bool TCoedgeChooser::AmountWithinLimit(TPlateCoedgeInfo* PlateGroups, const TCoedgeShareMap& ShareMap,
                                       std::int32_t GroupAmount, std::int32_t CopyCount, std::int32_t CopySize) {
  // An empty map means that nothing is shared, which fails even when there is no amount limit.
  if (ShareMap.IsEmpty()) return false;
  if (_maxAmount >= Unlimited) return true;
  struct TEntry {
    std::int64_t Key;
    std::int64_t Amount;
    const std::vector<std::int32_t>* Copies;
  };
  // The entries point into the lists of ShareMap, so the map must stay unchanged until this
  // returns; CheckCoedgeAmount clears it afterwards.
  std::vector<TEntry> entries;
  for (const auto& [id, copies] : ShareMap) {
    _ANested = _nestDoc != nullptr ? _nestDoc->GetNestedPart(id) : nullptr;
    const std::int32_t gi = PlateGroups != nullptr && _ANested != nullptr ? PlateGroups->QueryGroup(_ANested) : -1;
    // Groups by index, single parts by the negated id (ids start at 1: never a group index).
    if (gi >= 0)
      entries.push_back({gi, static_cast<std::int64_t>(PlateGroups->GetGroup(gi).size()), &copies});
    else
      entries.push_back({-id, 1, &copies});
  }
  TDictionary<std::int64_t, std::int32_t> seen;
  // A GroupAmount of 0 or more treats the copies as one group. With a limit of 10, two copies of 3
  // parts make 6, a loose neighbour makes 7, and a group of 4 makes 11 and fails.
  if (GroupAmount >= 0) {
    std::int64_t total = static_cast<std::int64_t>(GroupAmount) * CopySize;
    if (total > _maxAmount) return false;
    for (const TEntry& e : entries) {
      // Two neighbours from the same group share a key, so their group is added once.
      if (seen.ContainsKey(e.Key)) continue;
      total += e.Amount;
      seen.Add(e.Key, 0);
      if (total > _maxAmount) return false;
    }
    return true;
  }
  const auto count = static_cast<std::size_t>(std::max(0, CopyCount));
  // Otherwise groups form from the sharing itself: groupOf gives the group of each copy, and
  // amount gives the parts in each group.
  std::vector<std::int32_t> groupOf(count, -1);
  std::vector<std::int64_t> amount(count, 0);
  std::int32_t next = 0;
  auto at = [&](std::int32_t q) -> std::size_t {
    if (q < 0 || static_cast<std::size_t>(q) >= count) throw ENestError("Index out of range.");
    return static_cast<std::size_t>(q);
  };
  for (const TEntry& e : entries) {
    if (const std::int32_t* known = seen.Find(e.Key)) {
      const std::int32_t x = *known;
      for (const std::int32_t q : *e.Copies) {
        // The neighbour's group is already counted, so only copies that have no group yet add
        // their parts.
        if (groupOf[at(q)] >= 0) continue;
        amount[static_cast<std::size_t>(x)] += CopySize;
        groupOf[at(q)] = x;
      }
    } else {
      std::int32_t x = -1;
      for (const std::int32_t q : *e.Copies)
        if (groupOf[at(q)] >= 0) {
          x = groupOf[at(q)];
          break;
        }
      // A copy that already belongs to a group pulls this neighbour and its remaining copies into
      // that group.
      if (x >= 0) {
        for (const std::int32_t q : *e.Copies) {
          if (groupOf[at(q)] == x) continue;
          amount[static_cast<std::size_t>(x)] += CopySize;
          groupOf[at(q)] = x;
        }
        seen.Add(e.Key, x);
        amount[static_cast<std::size_t>(x)] += e.Amount;
      } else {
        if (static_cast<std::size_t>(next) >= count) throw ENestError("Index out of range.");
        // With CopySize 2, a loose neighbour sharing copies 0 and 1 opens a group of 1 + 4 = 5. A
        // second loose neighbour sharing copies 1 and 2 then joins it and adds 2 + 1, making 8.
        amount[static_cast<std::size_t>(next)] += e.Amount + static_cast<std::int64_t>(CopySize) *
                                                                  static_cast<std::int64_t>(e.Copies->size());
        seen.Add(e.Key, next);
        for (const std::int32_t q : *e.Copies) groupOf[at(q)] = next;
        ++next;
      }
    }
    // Checking after every entry ends the work as soon as one group is too large.
    for (const std::int64_t a : amount)
      if (a > _maxAmount) return false;
  }
  return true;
}

}  // namespace quorvan
