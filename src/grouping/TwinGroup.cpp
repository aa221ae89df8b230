// The twin candidate of two shapes: a small part tucked into the box of a larger one, in a
// concavity or a corner, so that the pair takes hardly more room than the larger part alone.
//
// Contract of the unit:
// - TryTwinGroup is a class function without state; the candidate returned belongs to the caller
//   (null when none). Shapes are borrowed; a null shape raises ENestError; the NFP of a rotation
//   without path adds nothing. Engine errors pass on after the working collections are freed.
// - Part1 stays unturned at the origin; Part2 is tried at 0 degrees, at 90 with a rotation limit
//   above 0 and no lock (the shape's own lock flag), at 180 above 1 and at 270 above 2 without
//   lock, each only when its turned box fits Part1's box. Positions are the crossings of the NFP
//   (with the spacing) with the lines where the two boxes share their bottom, top, left or right
//   edge; the left and right scans run only while the earlier scans accepted fewer than two
//   positions. A position within tol (√(Part2's hull area) / 10) in both coordinates of an earlier
//   one of the same rotation is not offered again (bottom-edge positions are all offered).
// - Score of a position: pair box area × distance of the pair's area-weighted centroid from the
//   centre of Part1's box; near ties (within 3 %) with the best entry so far are decided by the
//   distance of the second part's box centre from that centre. Each entry keeps the rotation it
//   was scored at, so the winner is always at a rotation whose NFP it lies on; a zero score on
//   either side of a near-tie test counts as no tie.
// - Candidate: shapes (Part1, Part2), angles (0, the rotation in degrees), translations ((0, 0), the
//   position), width = the smaller side of the pair box, area = its area, not common.
// All state is private to the call; the shapes' box caches take the shapes' own locks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "containers/MinHeap.h"
#include "containers/RTree.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PairRules.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

// A scored position with the rotation (degrees) it was scored at.
struct TTwinPos {
  TPoint2D P;
  std::int32_t Deg = 0;
};

// The centroid of the first loop of the shape's first polygon; (0, 0) without one.
TPoint2D FirstOutlineGravity(TNestPartShape* Shape) {
  const TVHPolygonList* polygons = Shape->GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return TPoint2D();
  return (*polygons)[0].Outer().Gravity();
}

// The search of one call.
class TTwinSearch {
 public:
  TTwinSearch(TNestPartShape* Part1, TNestPartShape* Part2) : FPart1(Part1), FPart2(Part2) {
    FBox1 = Part1->BoundBox();
    FH = FBox1.Height() + 0.0001;
    FW = FBox1.Width() + 0.0001;
    FSlack = std::min(Part1->GetGapDist() / 10.0, Part2->GetWidth() / 10.0);
    FTol = std::sqrt(Part2->GetHullArea()) / 10.0;
    FG1 = FirstOutlineGravity(Part1);
    FC1 = FBox1.CenterPoint();
    FH1 = Part1->GetHullArea();
    FH2 = Part2->GetHullArea();
    FG2At0 = FirstOutlineGravity(Part2);
  }

  void TryRotation(std::int32_t Deg) {
    const TRect2D box2 = FPart2->BoundBoxOfAngle(Deg);
    if (!(box2.Height() <= FBox1.Height() && box2.Width() <= FBox1.Width())) return;
    TNestGeometricPack* pack1 = FPart1->GetGeometricInfo();
    TNestGeometricPack* pack2 = FPart2->GetGeometricInfo();
    if (pack1 == nullptr || pack2 == nullptr) return;
    TPath path;
    {
      TNFP nfp = FPart1->GetNestEngine().CalcPartPacksNFP(*pack2, Deg * DegToRad, *pack1, 0.0, ntFine, true);
      if (nfp.Paths.empty() || nfp.Paths.front().empty()) return;
      path = std::move(nfp.Paths.front());
    }
    FBox2 = box2;
    FDeg = Deg;
    FG2 = FG2At0.Rotated(Deg * DegToRad);
    FCentre[static_cast<std::size_t>(Deg / 90)] = box2.CenterPoint();

    TRTree<std::int32_t> visited(8);
    std::int32_t stored = 0;
    std::int32_t count = 0;
    auto square = [&](const TPoint2D& P) { return TRect2D(P.x - FTol, P.y - FTol, P.x + FTol, P.y + FTol); };
    // Scan 1 stores and offers every position; the others skip one meeting a stored square.
    auto visit = [&](const TPoint2D& P, bool always, bool counts) {
      const TRect2D sq = square(P);
      if (!always && visited.MayIntersect(sq)) return;
      visited.Insert(stored++, sq);
      if (Offer(P) && counts) ++count;
    };
    auto alongX = [&](double y, bool always) {
      for (const std::int64_t x : TPathUtils::CalcXByY(path, RoundEvenInt64(y * IntScale), 0, true))
        visit(TPoint2D(FromIntCoord(x), y), always, true);
    };
    auto alongY = [&](double x, bool counts) {
      for (const std::int64_t y : TPathUtils::CalcYByX(path, RoundEvenInt64(x * IntScale), 0, true))
        visit(TPoint2D(x, FromIntCoord(y)), false, counts);
    };
    alongX(FBox1.ymin - box2.ymin, true);   // bottom edges
    alongX(FBox1.ymax - box2.ymax, false);  // top edges
    if (count < 2) alongY(FBox1.xmin - box2.xmin, true);   // left edges
    if (count < 2) alongY(FBox1.xmax - box2.xmax, false);  // right edges
  }

  std::unique_ptr<TGroupCandidate> Result() {
    if (FHeap.Count() == 0) return nullptr;
    const TTwinPos best = FHeap.Pop();
    const TRect2D pair = FPart2->BoundBoxOfAngle(best.Deg).Offset(best.P).ExtendedRect(FBox1);
    return std::make_unique<TGroupCandidate>(FPart1, FPart2, 0.0, static_cast<double>(best.Deg), TPoint2D(0.0, 0.0),
                                             best.P, std::min(pair.Width(), pair.Height()), pair.AreaAbs(), false);
  }

 private:
  // Accepts P (at the current rotation) into the heap when the pair stays in the first box.
  bool Offer(const TPoint2D& P) {
    const TRect2D pair = FBox2.Offset(P).ExtendedRect(FBox1);
    if (!TwinBoxFits(pair, FH, FW, FSlack)) return false;
    const TPoint2D g = (FG1 * FH1 + (FG2 + P) * FH2) / (FH1 + FH2);
    double s = pair.AreaAbs() * (g - FC1).Length();
    if (FHeap.Count() > 0) {
      const double t = FHeap.TopKey();
      const TTwinPos& q = FHeap.Top();
      const double m = std::min(s, t);
      if (m > 0.0 && std::fabs(s - t) / m < 0.03) {
        const double e1 = (P + FCentre[static_cast<std::size_t>(FDeg / 90)] - FC1).Length();
        const double e0 = (q.P + FCentre[static_cast<std::size_t>(q.Deg / 90)] - FC1).Length();
        if (std::fabs(e1 / std::max(e0, 1e-6) - 1.0) > FTol / 100.0) s = e0 > e1 ? t - 1.0 : s * 1.03;
      }
    }
    FHeap.Add(TTwinPos{P, FDeg}, s);
    return true;
  }

  TNestPartShape* FPart1;
  TNestPartShape* FPart2;
  TRect2D FBox1;
  double FH, FW, FSlack, FTol;
  TPoint2D FG1, FC1, FG2At0;
  double FH1, FH2;
  // The rotation under way.
  TRect2D FBox2;
  std::int32_t FDeg = 0;
  TPoint2D FG2;
  // Box centre of the second part per rotation (index degrees / 90).
  std::vector<TPoint2D> FCentre = std::vector<TPoint2D>(4);
  TMinHeap<TTwinPos> FHeap;
};

}  // namespace

std::unique_ptr<TGroupCandidate> TPartGrouper::TryTwinGroup(TNestPartShape* Part1, TNestPartShape* Part2) {
  if (Part1 == nullptr || Part2 == nullptr) throw ENestError("[Error] TPartGrouper.TryTwinGroup: two shapes are needed");
  TTwinSearch search(Part1, Part2);
  const std::int32_t limit = Part2->RotLimit();
  const bool locked = Part2->IsLock();
  search.TryRotation(0);
  if (limit > 0 && !locked) search.TryRotation(90);
  if (limit > 1) search.TryRotation(180);
  if (limit > 2 && !locked) search.TryRotation(270);
  return search.Result();
}

}  // namespace quorvan
