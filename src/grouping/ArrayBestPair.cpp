// The array-best pair of a shape (see ArrayBestPair.h and TPartGrouper in PartGrouper.h).
//
// The stored lattice is turned so that its first vector points along +y (an x below 1e-13 of
// its length, or of 1 for short vectors, is made exactly 0: what the turn leaves by rounding)
// and its second vector has x ≥ 0 and y ≥ 0 (negated, then lifted by whole first vectors,
// counted at once); the MABB-edge alternative is brought to the same form. A lattice whose cell
// is below 1e-9 is never taken as an alternative. The group turns on the engine's angle grid
// (1e-4 degree) while the lattice turns exactly, so copies far out in the array may sit up to
// their distance × 1e-6 off the exact lattice of the turned pair.
#include "grouping/ArrayBestPair.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <numbers>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "containers/MinHeap.h"
#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/PathUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / Pi;

// The B vectors move with their partners, so each pair stays together. It is used where a lattice
// comes back with a flat first vector, which could not serve as the upward one.
void SwapVectors(TArrayInfo& A) {
  std::swap(A.ArrayTrans1, A.ArrayTrans2);
  std::swap(A.ArrayTrans1B, A.ArrayTrans2B);
}

// x ≥ 0, then y ≥ 0 by whole first vectors (the first vector points up).
void NormaliseSecond(TArrayInfo& A) {
  // A lattice holds the negative of each of its vectors, so the sign change leaves the set of
  // copies as it was.
  if (A.ArrayTrans2.x < 0.0) A.ArrayTrans2 = -A.ArrayTrans2;
  FoldSecondUp(A);
}

double MabbArea(TNestPartShape& Part) {
  const TVPolyline2D& mabb = Part.GetMabb();
  return std::fabs(mabb.Area());
}

std::int64_t CountEstimate(double Value) {
  // The negated comparison also catches NaN and the infinity that a box without area produces, so
  // the cast below stays in range.
  if (!(Value < 1e15)) return static_cast<std::int64_t>(1e15);
  return static_cast<std::int64_t>(std::nearbyint(Value));
}

}  // namespace

TArrayInfo SpacedLattice(const TNestGeometricPack& Pack, double Radian, bool XDir, bool YDir) {
  return Pack.NestEngine().CalcArrayInfo(Pack, Radian, XDir, YDir, false, ntFine, TPaths(), 1e-6, true);
}

// The cross product gives the sine part and the dot product the cosine part. V = (1, 0) and To =
// (0, 1) give atan2(1, 0) = π/2. A zero vector gives 0.
double TurnOnto(const TPoint2D& To, const TPoint2D& V) { return std::atan2(V.CrossMul(To), V.DotMul(To)); }

void FoldSecondUp(TArrayInfo& A) {
  if (A.ArrayTrans2.y >= 0.0 || !(A.ArrayTrans1.y > 0.0)) return;
  // With first vector (0, 10) and second (5, −23), n = ceil(2.3) = 3 and the second becomes (5,
  // 7). Adding whole first vectors keeps the cell area.
  const double n = std::ceil(-A.ArrayTrans2.y / A.ArrayTrans1.y);
  A.ArrayTrans2 = A.ArrayTrans2 + A.ArrayTrans1 * n;
  if (A.ArrayTrans2.y < 0.0) A.ArrayTrans2 = A.ArrayTrans2 + A.ArrayTrans1;  // rounding
}

double ArrayCellScore(const TArrayInfo& Info, std::int64_t K) {
  const TPoint2D& t1 = Info.ArrayTrans1;
  const TPoint2D& t2 = Info.ArrayTrans2;
  const double area = std::fabs(t1.CrossMul(t2));
  if (K >= 555) return area;
  const double a = t1.DotMul(t1);
  const double b = t2.DotMul(t2);
  const double c = std::fabs(t1.DotMul(t2));
  // m is 0 when T2, or T2 moved by one T1, is perpendicular to T1, so a rectangular lattice pays
  // nothing however its vectors were chosen. T1 = (10, 0) and T2 = (10, 10) give a = c = 100 and m
  // = 0. T2 = (5, 10) gives m = 50, ab ≈ 111.8 and, at K = 100, a score of about 100.45 for the
  // area 100.
  const double m = std::min({c, std::fabs(a - c), std::fabs(b - c)});
  const double ab = std::sqrt(a * b);
  if (!(ab > 0.0)) return area;
  return area + area * (m / ab) / static_cast<double>(K);
}

double PairHullScore(const TVPolyline2D& Hull, const TVPolyline2D& Mabb, std::int64_t K) {
  const double s = std::fabs(Hull.Area());
  if (Mabb.Count() < 4) return s;
  const double side = (Mabb[1] - Mabb[2]).Length();
  if (!(side > 0.0)) return s;
  // At K = 100 a ratio of 2 gives p = 0.5 × 0.5 / 10 = 0.025, so a hull of area 100 scores 102.5.
  // A ratio of 0.1 gives f = 0.89 and p ≈ 0.188.
  const double rho = (Mabb[0] - Mabb[1]).Length() / side;
  const double root = std::sqrt(static_cast<double>(K));
  double p = 0.0;
  if (rho < 0.2) {
    const double f = std::min(1.0, 1.0 - rho - rho * rho);
    p = (f + 1.25 * f * f) / root;
  } else if (rho < 0.667) {
    p = 0.5 * (0.667 - rho) / root;
  } else if (rho <= 1.5) {
    p = 0.0;
  } else if (rho <= 5.0) {
    p = 0.5 * (rho - 1.5) / root;
  } else {
    const double f = 1.0 - 5.0 / rho - 5.0 / (rho * rho);
    p = (f + 1.25 * f * f) / root;
  }
  return s * (1.0 + p);
}

// Moving the copy by a lattice vector leaves the infinite array the same, so the choice affects
// only how compact the single pair is.
TPoint2D ChoosePairShift(const TVPolyline2D& Hull0, const TPoint2D& BestP, const TArrayInfo& Info, std::int64_t K) {
  TVPolyline2D h1 = Hull0;
  h1.Rotate(Pi);
  h1.Move(BestP);
  TMinHeap<TPoint2D> heap;
  auto addShift = [&](const TPoint2D& t) {
    TVPoint2DList points = Hull0.Points();
    for (const TPoint2D& q : h1.Points()) points.push_back(q + t);
    const TVPolyline2D u = TConvexHullCalculator::CalcConvexHull(points);
    TVPolyline2D corners;
    TPolygonBasicAlgo::ConvexMABB(u, corners);
    heap.Add(t, PairHullScore(u, corners, K));
  };
  // The zero shift is offered first, so the copy stays where it is unless another shift scores
  // strictly lower.
  addShift(TPoint2D());
  addShift(Info.ArrayTrans1);
  addShift(-Info.ArrayTrans1);
  addShift(Info.ArrayTrans2);
  return heap.Pop();
}

// --- The search ---

TArrayBestSearch::TArrayBestSearch(TNestPartShape& Part, const TPath& NFP, double Step, double VisitedHalfSize,
                                   double AreaLimit, std::int64_t K)
    : FNFP(NFP),
      FPack0(Part.GetGeometricInfo()->Clone()),
      FPack180(FPack0->Clone()),
      FBox0(Part.BoundBoxOfAngle(0.0)),
      FBox180(Part.BoundBoxOfAngle(180.0)),
      FStep(Step),
      FR(VisitedHalfSize),
      FAreaLimit(AreaLimit),
      FK(K) {
  // The half turn is made once here, so that BuildPairPack only has to translate. The NFP path is
  // held by reference and must outlive the search.
  FPack180->Rotate(Pi);
  ArrayOf = [](const TNestGeometricPack& Pack) { return SpacedLattice(Pack, 0.0, false, false); };
}

std::unique_ptr<TNestGeometricPack> TArrayBestSearch::BuildPairPack(const TPoint2D& P) const {
  // Translate works in place, so a fresh clone is moved and FPack180 stays at its origin for the
  // next position.
  std::unique_ptr<TNestGeometricPack> moved = FPack180->Clone();
  moved->Translate(P);
  auto pair = std::make_unique<TNestGeometricPack>(FPack0->NestEngine());
  pair->AddRange(*FPack0);
  pair->AddRange(*moved);
  return pair;
}

// The cheap tests come first, since the lattice is the costly part. When a position is skipped or
// rejected by its box, Current and LastScore keep the values of the last position evaluated.
std::int32_t TArrayBestSearch::EvaluatePairPosition(const TPoint2D& P) {
  if (FVisited.MayIntersect(TRect2D(P, P).InflatedRect(FR))) {
    ++SkippedPositions;
    return -1;
  }
  if (BoxTest && FBox180.Offset(P).ExtendedRect(FBox0).AreaAbs() > FAreaLimit) return -2;
  try {
    {
      const std::unique_ptr<TNestGeometricPack> pair = BuildPairPack(P);
      bool failed = false;
      try {
        ++ArrayCalls;
        Current = ArrayOf(*pair);
        // Written as a negated comparison so that a NaN cell counts as a failure too.
        failed = !(LatticeCell(Current) >= MinLatticeCell);
      } catch (const std::exception&) {
        failed = true;
      }
      if (failed) {
        ++ArrayErrors;
        TCerr::W("CalcArrayinfo Error");
        // The substitute cell has area 1e18, so it loses to any ordinary lattice. It is still
        // below the initial BestScore, so a walk in which every lattice fails ends with a found
        // position.
        Current = TArrayInfo::Create(TPoint2D(0.0, 1e9), TPoint2D(1e9, 0.0));
      }
    }
    const TPoint2D& t1 = Current.ArrayTrans1;
    const TPoint2D& t2 = Current.ArrayTrans2;
    // The copy moved by one lattice vector yields the same array, so scoring those four places
    // again would bring nothing new. P itself is not marked.
    if (Marking) {
      MarkVisitedPosition(P - t1);
      MarkVisitedPosition(P + t1);
      MarkVisitedPosition(P + t2);
      MarkVisitedPosition(P - t2);
    }
    LastScore = Score(Current);
  } catch (const std::exception&) {
    return -2;
  }
  if (BestScore > LastScore) {
    BestScore = LastScore;
    BestInfo = Current;
    BestPosition = P;
    return 1;
  }
  return 0;
}

void TArrayBestSearch::MarkVisitedPosition(const TPoint2D& Q) {
  const TRect2D square = TRect2D(Q, Q).InflatedRect(FR);
  // A square that meets a stored one is dropped whole, which keeps the index small but leaves the
  // part of it outside the stored square unmarked.
  if (!FVisited.MayIntersect(square)) FVisited.Insert(Q, square);
}

namespace {

// Edge(vi, vj, steps, delta) for every edge of the path, the closing one included: its vertices,
// the whole steps of length Step along it (Floor of the length over Step) and one step's vector.
template <class F>
void EachEdge(const TPath& Path, double Step, F&& Edge) {
  const std::size_t n = Path.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D vi = TPathUtils::CreatePoint2D(Path[i]);
    const TPoint2D vj = TPathUtils::CreatePoint2D(Path[i + 1 < n ? i + 1 : 0]);
    // An edge of length 10 with step 3 gives 3 steps, at 3, 6 and 9; the rest is covered by the
    // next edge's first vertex. The count stays a double, so a very long edge cannot overflow an
    // integer.
    Edge(vi, vj, std::floor((vj - vi).Length() / Step), (vj - vi).Normalized() * Step);
  }
}

}  // namespace

void TArrayBestSearch::Run() {
  EachEdge(FNFP, FStep, [&](const TPoint2D& vi, const TPoint2D& vj, double cnt, const TPoint2D& delta) {
    EvaluatePairPosition(vi);
    // An edge shorter than two steps is represented by its vertices alone.
    if (cnt <= 1.0) return;
    TPoint2D p = vi;
    bool improved = false;
    TPoint2D edgeBest;
    for (double s = 0; s < cnt; ++s) {
      p = p + delta;
      // Only steps set the centre for refinement; an improvement at the start vertex does not.
      if (EvaluatePairPosition(p) == 1) {
        edgeBest = p;
        improved = true;
      }
    }
    if (!Refinement || cnt <= 4.0 || !improved) return;
    // Sixths of a step, three to each side, cover half of the gap to each neighbouring step.
    const TPoint2D fine = delta / 6.0;
    const TLine2D edge(vi, vj);
    for (const int m : {-3, -2, -1, 1, 2, 3}) {
      const TPoint2D q = edgeBest + fine * static_cast<double>(m);
      // Only the far end needs a test: edgeBest lies at least one whole step from vi, so going
      // back half a step stays on the edge.
      if (edge.ParamOfPoint(q) < 1.0) EvaluatePairPosition(q);
      // Past the centre the walk gives up once the last score is more than 0.6 % above the best:
      // with a best of 1000 it stops above 1006.
      if (m > 0 && LastScore > 1.006 * BestScore) break;
    }
  });
}

// Repeats the stepping of Run without scoring, so a change to the steps in one must be made in the
// other.
TVPoint2DList TArrayBestSearch::WalkPositions() const {
  TVPoint2DList positions;
  EachEdge(FNFP, FStep, [&](const TPoint2D& vi, const TPoint2D&, double cnt, const TPoint2D& delta) {
    positions.push_back(vi);
    if (cnt <= 1.0) return;
    TPoint2D p = vi;
    for (double s = 0; s < cnt; ++s) {
      p = p + delta;
      positions.push_back(p);
    }
  });
  return positions;
}

// --- The group ---

namespace {

// The arguments of one call. Run filters the shape, picks the method and searches; Finish turns
// the best position into a stored group.
struct TArrayBestCall {
  TNestPartShape& Part;
  TGroupCluster& Cluster;
  double AreaLimit;
  double PlateArea;
  bool Timed;

  void Run();

 private:
  void Finish(TArrayBestSearch& Search, const TPaths& NFP, std::int64_t K);
};

// Sets the kind code of the group left in the best-array slot on every way out of the search.
class TAlgTypeGuard {
 public:
  explicit TAlgTypeGuard(TGroupCluster& Cluster) : FCluster(Cluster) {}
  ~TAlgTypeGuard() {
    // The slot is read at destruction, so a group that replaced the first one in Finish gets the
    // code as well.
    if (TFreeRotGroup* g = FCluster.BestArrayGroup(); g != nullptr) g->SetAlgType(1);
  }
  TAlgTypeGuard(const TAlgTypeGuard&) = delete;
  TAlgTypeGuard& operator=(const TAlgTypeGuard&) = delete;

 private:
  TGroupCluster& FCluster;
};

void TArrayBestCall::Run() {
  const TVHPolygonList* outline0 = Part.GetPolygons();
  if (outline0 == nullptr || outline0->Count() == 0 || (*outline0)[0].Empty()) return;
  TNestGeometricPack& pack = *Part.GetGeometricInfo();
  TNFP nfp = Part.GetNestEngine().CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, true);
  if (nfp.Paths.empty()) return;
  // Only this first path is walked. The other paths still count in the inside test of Finish and
  // in the minimum-box group.
  nfp.Paths[0] = DPSimplify(nfp.Paths[0], 0.005, true);

  if (Part.GetFillRatio() < 0.25) {
    const double pitch = Part.CalcArrayTrans(0.0, 0, true).Length();
    // Such a thin shape already repeats closely at one angle, and no pair is made. With width 100
    // and box edge 120, a pitch of 45 is below both 50 and 48 and ends the call.
    if (pitch < 0.5 * Part.GetWidth() && pitch < 0.4 * Part.MabbEdgeVec(true).Length()) return;
  }
  const std::int32_t outline = Part.OutlinePoints();
  double areaLimit = AreaLimit;
  if (outline < 30) areaLimit *= 1.1;
  const double hull = Part.GetHullArea();
  if (!(hull > 0.0) || !std::isfinite(hull)) return;  // a degenerate outline has no step
  const double step = std::sqrt(hull) / 9.0;
  // The plate area over the geometric mean of the hull area and the mean of the two box areas. A
  // plate of 1,000,000, a hull of 8100 and both boxes 10,000 give 1,000,000 / 9000, so k = 111;
  // the step is then 90 / 9 = 10.
  const std::int64_t k =
      CountEstimate(PlateArea / std::sqrt(hull * std::sqrt(Part.BoundBox().AreaAbs() * MabbArea(Part))));

  // With few copies, or a very detailed outline needed in small number, the lattice search is
  // passed over for the pair with the smallest box. The guard does not exist yet here, so the code
  // 2 stays.
  if (k < 13 || (k < 16 && PlateArea / hull < 22.0) || (outline > 555 && Part.GetAmount() < 100)) {
    Cluster.SetBestArrayGroup(TPartGrouper::CalcMinMabbGroup(&Part, nfp.Paths, areaLimit, PlateArea));
    if (TFreeRotGroup* g = Cluster.BestArrayGroup(); g != nullptr) g->SetAlgType(2);
    return;
  }

  const double visited = std::min(step / 24.0, Part.GetGapDist());
  // Applied after the branch above, so the minimum-box group works with the tighter limit. For a
  // simple outline 1000 becomes 1100 there and 1925 here.
  if (!Timed) areaLimit *= 1.75;
  TAlgTypeGuard guard(Cluster);
  TArrayBestSearch search(Part, nfp.Paths[0], step, visited, areaLimit, k);
  if (Timed) {
    // With all three switches off, the search evaluates exactly the positions that WalkPositions
    // lists.
    search.BoxTest = false;
    search.Marking = false;
    search.Refinement = false;
    {
      TStopwatch watch;
      std::vector<std::unique_ptr<TNestGeometricPack>> packs;
      packs.reserve(5000);
      // These packs serve only the time measurement; they are released before the search is timed
      // and do not affect its result.
      for (const TPoint2D& p : search.WalkPositions()) packs.push_back(search.BuildPairPack(p));
      char line[64];
      std::snprintf(line, sizeof line, "Parallel[%d] Time: %d ms", static_cast<int>(packs.size()),
                    static_cast<int>(watch.ElapsedMilliseconds()));
      TCerr::W(line);
    }
    TStopwatch watch;
    search.Run();
    char line[48];
    std::snprintf(line, sizeof line, "Single Time: %d ms", static_cast<int>(watch.ElapsedMilliseconds()));
    TCerr::W(line);
  } else {
    search.Run();
  }
  if (!search.Found()) return;
  Finish(search, nfp.Paths, k);
}

void TArrayBestCall::Finish(TArrayBestSearch& Search, const TPaths& NFP, std::int64_t K) {
  TPoint2D bestP = Search.BestPosition;
  TArrayInfo bestInfo = Search.BestInfo;
  const double bestScore = Search.BestScore;

  // The shift of the copy by one lattice step that gives the most compact pair hull.
  {
    const TPoint2D shift = ChoosePairShift(
        TConvexHullCalculator::CalcConvexHull((*Part.GetPolygons())[0].Outer()), bestP, bestInfo, K);
    if (shift.Length() > 1e-6) {
      TPaths grown;
      ClipperLib::ClipperOffset offset(2.0, 0.25);
      offset.AddPaths(NFP, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
      // The path grows by 500 integer units, 0.005 in model units, to absorb rounding. A moved
      // copy whose position falls outside the grown path no longer touches the shape, and bestP is
      // then kept.
      offset.Execute(grown, 500.0);
      const TPoint2D moved = bestP + shift;
      const TIntPoint q(static_cast<TCInt>(std::nearbyint(moved.x * IntScale)),
                        static_cast<TCInt>(std::nearbyint(moved.y * IntScale)));
      std::int32_t index = -1;
      if (TPathUtils::PointInPolygons(q, grown, index) != 0) bestP = moved;
    }
    // Adding 0, T1 or −T1 to T2 keeps the cell. A shift equal to T2 is left out because it would
    // double the vector and with it the cell.
    if (!shift.Equals(bestInfo.ArrayTrans2, 1e-6)) bestInfo.ArrayTrans2 = bestInfo.ArrayTrans2 + shift;
  }

  Cluster.SetBestArrayGroup(TPartGrouper::GeneratePartGroup(&Part, bestP, false));
  // The cluster owns the group, so g is valid only until the slot is filled again, which happens
  // in the last step below.
  TFreeRotGroup* g = Cluster.BestArrayGroup();

  // Rectangular alternative.
  if (std::fabs(bestInfo.ArrayTrans1.AngleBetween(bestInfo.ArrayTrans2) * RadToDeg - 90.0) < 5.0) {
    TArrayInfo rect = SpacedLattice(*g->GetGeometricInfo(), 0.0, true, true);
    if (TMathUtils::IsZero(rect.ArrayTrans1.y)) SwapVectors(rect);
    // A rectangular array may cost a little density: 0.9 % at K = 50, falling to 0.5 % from K =
    // 250 on.
    const double limit = 1.005 + 0.005 * std::max(1.0 - static_cast<double>(K) / 250.0, 0.0);
    if (LatticeCell(rect) >= MinLatticeCell && LatticeCell(rect) / bestScore < limit) bestInfo = rect;
  }

  // First vector along +y.
  const double a = TurnOnto(TPoint2D(0.0, 1.0), bestInfo.ArrayTrans1);
  const double folded = TMathUtils::NormRad(a);
  // True when the turn is within 1e-4 radian of none or of a half turn. The tilt alternative is
  // tried only when this is false.
  const bool mod90 = folded < 1e-4 || std::fabs(folded - Pi) < 1e-4 || folded > 2.0 * Pi - 1e-4;
  g->SetMod90(mod90);
  g->SetBestArrayAngle(RadianToLocalDeg(a));
  if (a != 0.0) {
    // Group and lattice must turn by the same angle, or the vectors would no longer fit the pair.
    g->Rotate(a);
    bestInfo = bestInfo.Rotate(a, false);
  }
  NormaliseSecond(bestInfo);

  // Shorter vectors for large counts.
  if (std::fabs(bestInfo.ArrayTrans1.x) < 1e-13 * std::max(1.0, bestInfo.ArrayTrans1.Length()))
    bestInfo.ArrayTrans1.x = 0.0;
  if (K > 2500) {
    const double f = K < 5000 ? 0.01 : 0.008;
    const double gap = Part.GetGapDist();
    // Each vector is shortened along its own direction, so the first stays vertical. With a gap of
    // 5 and K = 3000 both lose 0.05.
    bestInfo.ArrayTrans1 = bestInfo.ArrayTrans1 - bestInfo.ArrayTrans1.Normalized() * (f * gap);
    bestInfo.ArrayTrans2 = bestInfo.ArrayTrans2 - bestInfo.ArrayTrans2.Normalized() * (f * gap);
  }
  g->SetBestArray(bestInfo);
  g->CalcScore();

  // Tilt alternative.
  if (!mod90) {
    auto* part = dynamic_cast<TNestPart*>(&Part);
    if (part == nullptr) throw ENestError("Invalid class typecast");
    const TRect2D box = g->BoundBox();
    const double width = Part.GetWidth();
    if (part->GetFillRatio() > 0.36 && box.Height() < 1.75 * width &&
        box.Width() < 1.75 * Part.BoundBox().AreaAbs() / width) {
      const TPoint2D& t1 = bestInfo.ArrayTrans1;
      const TPoint2D& t2 = bestInfo.ArrayTrans2;
      const double d = std::fabs((t1.Angle() - t2.Angle()) * RadToDeg);
      double rot = 0.0;
      if ((K < 100 && d > 75.0 && d < 89.0) || (K < 150 && d > 76.0 && d < 87.0) || (K < 600 && d > 80.0 && d < 85.0)) {
        // The first vector points up, so an angle of 83 degrees between the two puts T2 at 7
        // degrees; turning by −rot lays it along x.
        rot = t2.Angle();
      } else {
        // Otherwise the diagonal T2 − T1 may be nearly level. Its angle is folded to a signed one,
        // 355 becoming −5, so that a small tilt to either side qualifies.
        double e = (t2 - t1).Angle() * RadToDeg;
        if (e > 180.0) e -= 360.0;
        if ((K < 150 && std::fabs(e) < 12.0) || (K < 600 && std::fabs(e) < 8.0)) rot = e / RadToDeg;
      }
      if (std::fabs(rot) > 0.001) {
        // The tilt is tried on a clone, so the stored group stays as it is unless the new lattice
        // is accepted.
        std::unique_ptr<TNestGeometricPack> turned = g->GetGeometricInfo()->Clone();
        turned->Rotate(-rot);
        TArrayInfo tilt = SpacedLattice(*turned, 0.0, true, true);
        if (TMathUtils::IsZero(tilt.ArrayTrans1.y)) SwapVectors(tilt);
        // The divisor is 5π, so each 9 degrees of tilt allows 1 % more cell on top of the basic 1
        // %. A tilt of 7 degrees has the limit 1.0178.
        if (LatticeCell(tilt) >= MinLatticeCell && LatticeCell(tilt) / bestScore < std::fabs(rot) / 15.707963267948966 + 1.01) {
          const double angle = g->GetBestArrayAngle();
          g->Rotate(-rot);
          g->SetBestArray(tilt);
          g->SetBestArrayAngle(TMathUtils::NormDeg(angle + RadianToLocalDeg(-rot)));
          g->CalcScore();
        }
      }
    }
  }

  // MABB-edge alternative.
  if (K < 250 && g->GetFillRatio() < 0.45) {
    const double b = TurnOnto(TPoint2D(0.0, 1.0), g->MabbEdgeVec(true));
    double c = b;
    while (c > Pi / 2.0) c -= Pi / 2.0;
    // Quarter turns are taken off first: a turn of 120 degrees counts as 30 and passes, one of 100
    // counts as 10 and does not.
    if (c * RadToDeg > 22.0) {
      TArrayInfo edge = SpacedLattice(*g->GetGeometricInfo(), b, false, true);
      const double ratio = LatticeCell(edge) / bestScore;
      const double x = static_cast<double>(K) / 300.0;
      // At K = 60 the limit is about 1.049, at K = 240 about 0.971, so for larger counts the
      // alternative must beat the search's score.
      const double limit = 1.0 + 0.065 * (1.0 - x - x * x);
      if (LatticeCell(edge) >= MinLatticeCell &&
          (ratio < limit || (K < 100 && ratio < 1.11 && g->MabbRatio() / g->GetFillRatio() > 1.35))) {
        NormaliseSecond(edge);
        std::unique_ptr<TFreeRotGroup> clone = g->Clone();
        clone->Rotate(b);
        clone->SetBestArray(edge);
        clone->SetBestArrayAngle(TMathUtils::NormDeg(g->GetBestArrayAngle() + RadianToLocalDeg(b)));
        clone->CalcScore();
        // This replaces the group g points to, so g must not be used after it.
        Cluster.SetBestArrayGroup(std::move(clone));
      }
    }
  }
}

}  // namespace

void TPartGrouper::CalcArrayBestGroup(TNestPartShape* Part, TGroupCluster& GroupCluster, double AreaLimit,
                                      double PlateArea) {
  TArrayBestCall{*Part, GroupCluster, AreaLimit, PlateArea, false}.Run();
}

void TPartGrouper::CalcArrayBestGroup64(TNestPartShape* Part, TGroupCluster& GroupCluster, double AreaLimit,
                                        double PlateArea) {
  // The timed variant does not raise the area limit. Its box test is off, so the limit matters
  // only to the minimum-box group.
  TArrayBestCall{*Part, GroupCluster, AreaLimit, PlateArea, true}.Run();
}

}  // namespace quorvan
