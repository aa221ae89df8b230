// Greedy corner placement of the free-angle NFP nester (see the header): the chord table of the
// unit's NFP, the corner score and the placement loop.
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "special/ArbitraryNFPNester.h"

namespace quorvan {

namespace {

// Places units one at a time into a free region, each at the corner of the region that scores
// best. NestSmall first has GetAngLen tabulate, degree by degree, how long the unit's NFP is
// through its origin. It then repeats two steps: ChooseBestPos picks a vertex of the region, and
// the NFP moved to that vertex is cut out of the region, so that the next unit cannot overlap it.
// FPartNfp must be filled beforehand, and the table exists only while NestSmall runs.
constexpr double Pi = std::numbers::pi;

[[noreturn]] void WrongNfp() {
  TCerr::W("Something wrong in FUNC[GetAngLen]");
  throw ENestError("wrong NFP!!!");
}

// The end of the segment nearer to the origin, the first end on a tie.
TPoint2D NearerEnd(const std::pair<TPoint2D, TPoint2D>& s) {
  return s.second.SqrLength() < s.first.SqrLength() ? s.second : s.first;
}

TPoint2D ToPoint(const TIntPoint& p) { return TPoint2D(double(p.X), double(p.Y)); }

}  // namespace

void TArbitraryNFPNester::GetAngLen() {
  // There are 361 entries, so that an angle rounded up to 360 degrees still has one.
  FPartNfpAngLen.assign(361, 0.0);
  if (FPartNfp.empty()) WrongNfp();
  const TVPolyline2D line = TPathUtils::CreatePolyline(FPartNfp.front(), IntScale);
  for (int d = 0; d < 180; ++d) {
    const double a = d * Pi / 180.0;
    // The segment from -u to u is meant to reach far beyond the NFP on both sides, so one segment
    // measures a direction and its opposite together.
    const TPoint2D u = TPoint2D(std::cos(a), std::sin(a)) * 500000.0;
    TVPoint2DList crossings;
    std::vector<std::pair<TPoint2D, TPoint2D>> overlaps;
    line.CrossWith(-u, u, crossings, overlaps, true);
    double chord = 0.0;
    if (crossings.size() >= 2) {
      chord = crossings.front().DistanceTo(crossings.back());
    } else {
      // Fewer than two crossings means the line runs along an edge. The chord then goes between
      // the overlap ends nearest to the origin, or from one overlap to the single crossing; with
      // neither, the NFP is rejected by an exception.
      if (overlaps.empty()) WrongNfp();
      const TPoint2D from = NearerEnd(overlaps.front());
      TPoint2D to;
      if (overlaps.size() >= 2)
        to = NearerEnd(overlaps.back());
      else if (crossings.size() == 1)
        to = crossings.front();
      else
        WrongNfp();
      chord = from.DistanceTo(to);
    }
    FPartNfpAngLen[static_cast<std::size_t>(d)] = chord;
    // The opposite direction lies on the same line and has the same chord: entry 30 also fills
    // entry 210.
    FPartNfpAngLen[static_cast<std::size_t>(d + 180)] = chord;
  }
  FPartNfpAngLen[360] = FPartNfpAngLen[0];
}

double TArbitraryNFPNester::ChordAt(double Radian) const {
  if (FPartNfpAngLen.size() < 361 || !std::isfinite(Radian)) return 0.0;
  // Rounds to whole degrees, so 1.0 radian (57.3 degrees) reads entry 57. Angles below 0 or above
  // a full turn are clamped to the ends, not wrapped.
  const double k = std::clamp(std::nearbyint(Radian * 180.0 / Pi), 0.0, 360.0);
  return FPartNfpAngLen[static_cast<std::size_t>(k)];
}

// Region is a working copy that shrinks with each placed unit. The returned points are the unit's
// reference positions, in the order of placing.
TVPoint2DList TArbitraryNFPNester::NestSmall(TPaths Region, TNestPartShape* Unit, double Radian) {
  TVPoint2DList result;
  GetAngLen();
  // The destructor empties the table on each way out from here, including an exception, so a later
  // ChordAt gives 0 instead of chords from another unit.
  struct TFreeTable {
    std::vector<double>& table;
    ~TFreeTable() { table.clear(); }
  } freeTable{FPartNfpAngLen};

  const TPoint2D t = Unit->CalcArrayTrans(Radian, 0, true);
  // The region is in integer units, so the length of the array translation is scaled to match.
  const double step = t.Length() * IntScale;
  const double dirA = t.DirectionAngle();
  // The opposite direction, kept within one turn: 45 degrees gives 225, and 270 gives 90.
  const double dirB = dirA >= Pi ? dirA - Pi : dirA + Pi;
  // The side of a square with the same area as the unit's box, used as its typical size.
  const double size = std::sqrt(std::fabs(Unit->GetMabb().Area())) * IntScale;

  while (!Region.empty()) {
    const TIntPoint p = ChooseBestPos(Region, size, step, dirA, dirB);
    result.push_back(TPathUtils::CreatePoint2D(p));
    // Tested before the cut, since no further unit would need the reduced region.
    if (static_cast<std::int64_t>(result.size()) >= FRestAmt) break;
    TPath moved = FPartNfp.front();
    TPathUtils::Translate(moved, p);
    TPaths rest = TClipperUtils::Difference(Region, TPaths{std::move(moved)}, ClipperLib::pftPositive,
                                            ClipperLib::pftPositive);
    // A cut that removes no area would choose the same corner for ever.
    if (TPathUtils::Area(rest, 0) >= TPathUtils::Area(Region, 0)) break;
    Region = std::move(rest);
  }
  return result;
}

// Works on the smallest piece, so that tight remnants are used before they become useless. A small
// piece close to the largest one gets an extreme point directly; otherwise each vertex is scored
// by its turn, the NFP's length across the corner and its distance from the centre.
TIntPoint TArbitraryNFPNester::ChooseBestPos(const TPaths& Region, double Size, double Step, double DirA,
                                             double DirB) const {
  if (Region.empty()) return TIntPoint(0, 0);
  // The smallest and the largest piece by absolute area, the first on ties.
  std::size_t iP = 0, iQ = 0;
  double aP = TPathUtils::Area(Region[0]), aQ = aP;
  for (std::size_t i = 1; i < Region.size(); ++i) {
    const double a = TPathUtils::Area(Region[i]);
    if (std::fabs(a) < std::fabs(aP)) aP = a, iP = i;
    if (std::fabs(a) > std::fabs(aQ)) aQ = a, iQ = i;
  }
  TPaths closed{Region[iP]};
  // The first vertex is repeated at the end, so a square has five points and four edges, and P[e +
  // 1] is valid for each edge e.
  TPathUtils::CloseHeadTail(closed);
  if (closed.empty()) return TIntPoint(0, 0);
  const TPath& P = closed.front();
  const TRect2D B = TPathUtils::BoundBox(TPaths{P}, 1.0);
  const bool ccw = aP > 0.0;

  // A detached small piece near the largest one: its extreme point facing away from it, by the
  // octant of the direction from the largest piece's box centre to the small piece's. Ties among
  // extreme vertices follow the corner operations (the first in path order); the bottom-left pick
  // reads the vertices within 100 integer units (0.001) of the left-most as left-most.
  if (Region.size() >= 2 && ccw && aP < Step * Step) {
    const TRect2D BQ = TPathUtils::BoundBox(TPaths{Region[iQ]}, 1.0);
    const TPoint2D cP = B.CenterPoint(), cQ = BQ.CenterPoint();
    const double rP = cP.DistanceTo(B.XMinYMax()), rQ = cQ.DistanceTo(BQ.XMinYMax());
    // Each box is treated as the circle through its corners; the pieces count as near when the gap
    // between the circles is below the unit size.
    if (cP.DistanceTo(cQ) - rP - rQ < Size) {
      // One octant is 45 degrees: a direction of 100 degrees gives 2.22, cut to 2, and so the
      // top-left point.
      const int k = static_cast<int>(std::trunc((cP - cQ).DirectionAngle() * 4.0 / Pi));
      std::int32_t index = -1;
      switch (k) {
        case 0: return TPathUtils::RightTopPoint(P, index);
        case 1: return TPathUtils::TopRightPoint(P, index);
        case 2: return TPathUtils::TopLeftPoint(P, index);
        case 3: return TPathUtils::LeftTopPoint(P, index);
        case 4: return TPathUtils::LeftBottomPoint(P, index, 100);
        case 5: return TPathUtils::BottomLeftPoint(P, index);
        case 6: return TPathUtils::BottomRightPoint(P, index);
        default: return TPathUtils::RightBottomPoint(P, index);
      }
    }
  }

  const TIntPoint fallback = P.front();
  const std::size_t n = P.size();
  // A zero step would leave both windows empty, and the slide below reads the front of the forward
  // one. The negated test also catches NaN.
  if (n < 2 || !(Step > 0.0)) return fallback;
  const std::size_t edges = n - 1;
  std::vector<double> len(edges);
  double perimeter = 0.0;
  for (std::size_t e = 0; e < edges; ++e) {
    len[e] = ToPoint(P[e + 1]).DistanceTo(ToPoint(P[e]));
    perimeter += len[e];
  }
  if (perimeter < 1.3 * Size) return fallback;

  // Windows of edges of length Step behind and ahead of the vertex; front = oldest.
  std::deque<std::size_t> back, ahead;
  double sB = 0.0, sF = 0.0;
  for (std::size_t k = 0; sB < Step; ++k) {
    // A ring shorter than one step cannot fill a window, so the first vertex is returned.
    if (k == edges) return fallback;
    const std::size_t e = edges - 1 - k;
    back.push_front(e);
    sB += len[e];
  }
  std::size_t next = 0;  // the edge after the forward window
  for (; sF < Step; ++next) {
    if (next == edges) return fallback;
    ahead.push_back(next);
    sF += len[next];
  }
  // The forward window may have used up all the edges; the index then wraps to 0.
  next %= edges;

  const TPoint2D c = B.CenterPoint();
  const double W = B.Width(), H = B.Height();
  const double diag2 = W * W + H * H;
  const double s = ccw ? 1.0 : -1.0;
  double best = 0.0;
  TIntPoint result = fallback;
  for (std::size_t i = 0; i < edges; ++i) {
    const TPoint2D vertex = ToPoint(P[i]);
    TPoint2D vB, vF;
    for (std::size_t w = 0; w < back.size(); ++w) {
      const std::size_t q = back[w];
      TPoint2D from = ToPoint(P[q]);
      if (w == 0 && back.size() >= 2 && len[q] > 0.0)
        from = ToPoint(TPathUtils::PointByParam(P, double(q + 1) - (sB - Step) / len[q]));
      vB = vB + (from - vertex);
    }
    for (std::size_t w = 0; w < ahead.size(); ++w) {
      const std::size_t q = ahead[w];
      TPoint2D to = ToPoint(P[q + 1]);
      // The last edge is cut where the window reaches exactly one step. With edges of 10 and a
      // step of 12, edges 0 and 1 sum to 20, so the end is at parameter 2 - 8/10 = 1.2. A single
      // edge needs no cut, as only the direction of the sum is used.
      if (w + 1 == ahead.size() && ahead.size() >= 2 && len[q] > 0.0)
        to = ToPoint(TPathUtils::PointByParam(P, double(q + 1) - (sF - Step) / len[q]));
      vF = vF + (to - vertex);
    }
    // The sign makes the turn comparable for both windings. Vertices with a turn of 0 or less
    // cannot beat the starting score of 0.
    double turn = (TPathUtils::Angle(vB, vF) - Pi) * s;
    // Sharp corners gain extra weight without a jump: 2 stays 2, while 2.5 becomes 3.125.
    if (turn > 2.0) turn = turn * turn / 2.0;
    const double aB = vB.DirectionAngle(), aF = vF.DirectionAngle();
    // Five chords across the corner with weights 1, 2, 3, 2, 1. They sum to 9, which the factor 9
    // below cancels, leaving the turn divided by the mean chord.
    const double S = ChordAt(aB) + 2.0 * ChordAt(0.75 * aB + 0.25 * aF) + 3.0 * ChordAt(0.5 * aB + 0.5 * aF) +
                     2.0 * ChordAt(0.25 * aB + 0.75 * aF) + ChordAt(aF);
    double score = 0.0;
    if (S > 0.0) {
      // The product is negative when d lies between the two angles. Depending on winding and angle
      // order, the corner is either that span or its complement; the 0.01 lets a direction just
      // past the edge still count.
      auto inSector = [&](double d) {
        const double w = (d - aB) * (d - aF);
        return (aB > aF) != ccw ? w <= 0.01 : w >= -0.01;
      };
      if (inSector(DirA) || inSector(DirB))
        score = turn / std::sqrt(Step * S * 0.00001) * 3.0;
      else
        score = turn / S * 9.0;
      // Favours vertices far from the box centre: u is 0 at the centre and 0.5 at a box corner,
      // where the score is multiplied by 1.25.
      const double u =
          diag2 > 0.0 ? (std::fabs(vertex.x - c.x) * W + std::fabs(vertex.y - c.y) * H) / diag2 : 0.0;
      score = score * (u * u + 1.0) * 100.0;
    }
    if (score > best) {
      best = score;
      result = P[i];
    }
    // Slide both windows on to vertex i + 1.
    const std::size_t moving = ahead.front();
    while (!back.empty() && sB + len[moving] - len[back.front()] >= Step) {
      sB -= len[back.front()];
      back.pop_front();
    }
    back.push_back(moving);
    sB += len[moving];
    ahead.pop_front();
    sF -= len[moving];
    // Refills the forward window to one step; the counter limits this to one lap of the ring.
    for (std::size_t added = 0; sF < Step && added < edges; ++added) {
      ahead.push_back(next);
      sF += len[next];
      next = (next + 1) % edges;
    }
    if (ahead.empty()) break;
  }
  return result;
}

}  // namespace quorvan
