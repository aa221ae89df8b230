/*
 * Finds which candidate positions of a shape, or which free regions of a plate, fall inside parts
 * already placed, and can strike them from the lists. The lists for deletion are built by putting
 * the boxes of placed parts into an R-tree, narrowing the hosts by a box search and testing one
 * inner point against their outlines. GetHoleNFPList instead asks the plate for the host part and
 * limits how many regions it takes. Results are indexes into the caller's list, so that list must
 * not change before they are used.
 */
#include "jobmodel/plates/HoleNFPList.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>

#include "containers/RTree.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

constexpr std::int32_t NodeCapacity = 8;
constexpr double SearchTolerance = 1e-6;
constexpr double InsideTolerance = 1e-6;

using TIndexTree = TRTree<std::int32_t>;

double SegmentDistance(const TPoint2D& P, const TPoint2D& A, const TPoint2D& B) {
  const TPoint2D ab = B - A;
  const double len2 = ab.SqrLength();
  double t = len2 > 0.0 ? (P - A).DotMul(ab) / len2 : 0.0;
  // Clamping measures to the nearer end when the foot of the perpendicular lies off the segment.
  // With A (0, 0), B (10, 0) and P (13, 4), t falls from 1.3 to 1 and the distance is 5.
  t = std::clamp(t, 0.0, 1.0);
  return P.DistanceTo(A + ab * t);
}

// Strictly inside the ring, farther than Tol from its edges.
bool InsideRing(const TVPolyline2D& Ring, const TPoint2D& P, double Tol) {
  const TVPoint2DList& pts = Ring.Points();
  const std::size_t n = pts.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TPoint2D& a = pts[j];
    const TPoint2D& b = pts[i];
    if (SegmentDistance(P, a, b) <= Tol) return false;
    // Counts the edges crossed by a ray running right from P; an odd count means inside. The
    // one-sided y test counts a shared vertex once and skips level edges, so the division never
    // meets a zero height.
    if ((b.y > P.y) != (a.y > P.y) && P.x < (a.x - b.x) * (P.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
  }
  return inside;
}

bool InsidePlaced(const TNestedPart& Placed, const TPoint2D& P) {
  return InsideRing(Placed.Outline(), P, InsideTolerance);
}

bool RegionEmpty(const TPaths& Region) { return Region.empty() || Region.front().empty(); }

TRect2D ModelBox(const TPath& Path) {
  const TIntRect r = TPathUtils::IntBoundbox(Path);
  return TRect2D(FromIntCoord(r.left), FromIntCoord(r.top), FromIntCoord(r.right), FromIntCoord(r.bottom));
}

// The placed parts of the plate whose shape passes the filter, by their index in the plate's list.
TIndexTree PlacedTree(TNestPlate& Plate, const std::function<bool(TNestPartShape*)>& Wanted) {
  TIndexTree tree(NodeCapacity);
  const TNestedParts& parts = Plate.NestedParts();
  for (std::int32_t k = 0; k < parts.Count(); ++k) {
    TNestedPart* placed = parts[k];
    if (Wanted(placed->Part())) tree.Insert(k, placed->BoundBox());
  }
  return tree;
}

std::function<bool(TNestPartShape*)> InShapes(const TNestPartShapes* Shapes) {
  if (Shapes == nullptr) return [](TNestPartShape*) { return true; };
  // The filter keeps the pointer, so the list must outlive it; the callers here use it up while
  // building the tree.
  return [Shapes](TNestPartShape* s) { return Shapes->IndexOf(s) >= 0; };
}

// The shapes of the placed parts whose holes may not be filled, in placement order.
TNestPartShapes HoleBannedShapes(TNestPlate& Plate) {
  TNestPartShapes shapes;
  for (TNestedPart* placed : Plate.NestedParts())
    if (placed->Part() != nullptr && placed->Part()->GetHoleBanned()) shapes.Add(placed->Part());
  return shapes;
}

// Deletes the entries from the last index to the first; answers how many went.
template <class TList>
std::int32_t DeleteIndexes(TList& List, std::vector<std::int32_t> Indexes) {
  // Repeats go first, since a repeated index would delete the neighbour that moved into its place.
  // {1, 3, 1} becomes {1, 3}; entry 3 is erased, then 1, and neither step shifts an index still to
  // come.
  std::sort(Indexes.begin(), Indexes.end());
  Indexes.erase(std::unique(Indexes.begin(), Indexes.end()), Indexes.end());
  std::int32_t count = 0;
  for (auto it = Indexes.rbegin(); it != Indexes.rend(); ++it) {
    if (*it < 0 || static_cast<std::size_t>(*it) >= List.size()) continue;
    List.erase(List.begin() + *it);
    ++count;
  }
  return count;
}

// Adapter so that the deletion walks a TVHPolygonList like a vector.
struct TPolygonListRef {
  TVHPolygonList& L;
  std::size_t size() const { return L.Count(); }
  std::vector<TVHPolygon>::iterator begin() { return L.Items().begin(); }
  void erase(std::vector<TVHPolygon>::iterator it) { L.Items().erase(it); }
};

}  // namespace

std::int64_t TNestPartShape::NFPIsNested(const TPaths& NFP, TNestPlate* Plate, double AAngle) {
  if (Plate == nullptr || RegionEmpty(NFP)) return -1;
  // The first point of the outer path is one position of the shape and stands for the whole region
  // in the search for a host.
  const TNestedPart* host = Plate->InnerNestedTo(this, AAngle, TPathUtils::CreatePoint2D(NFP.front().front()));
  return host == nullptr ? -1 : host->GetId();
}

std::vector<std::int32_t> GetHoleNFPList(const TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape,
                                         double Angle, bool FirstOnly, bool SortByCorner) {
  std::vector<std::int32_t> result;
  const TRect2D b = Shape.BoundBoxOfAngle(Angle);
  const double g = Shape.GetGapDist();
  // Two copies whose reference points lie farther apart than this, across or up, have boxes that
  // stay clear by the gap, so both regions can be filled. A shape of 40 by 20 with gap 5 gives 45
  // and 25.
  const double growX = b.Width() + g, growY = b.Height() + g;
  std::unordered_set<std::int64_t> hosts;
  TIndexTree tree(NodeCapacity);
  const std::int32_t amount = Shape.GetAmount();
  for (std::size_t i = 0; i < Nfps.size(); ++i) {
    const TPaths& region = Nfps[i];
    const std::int64_t h = Shape.NFPIsNested(region, &Plate, Angle);
    if (h == -1) continue;
    const TRect2D box = ModelBox(region.front());
    const auto index = static_cast<std::int32_t>(i);
    // The insert runs first, so the first region of a new host is taken even when its box meets a
    // grown one.
    if (hosts.insert(h).second || !tree.MayIntersect(box)) {
      tree.Insert(index, box.InflatedRect(growX, growY));
      result.push_back(index);
    }
    // Tested after a region has been taken, so an amount of 0 still yields the first hosted
    // region.
    if (FirstOnly || static_cast<std::int32_t>(result.size()) >= amount) break;
  }
  if (SortByCorner && result.size() > 1) {
    const TRect2D plate = Plate.BoundBox();
    const TPoint2D corner(plate.xmin, plate.ymax);
    std::vector<std::pair<double, std::int32_t>> keyed;
    keyed.reserve(result.size());
    for (const std::int32_t i : result) {
      const TPath& path = Nfps[static_cast<std::size_t>(i)].front();
      const std::size_t n = path.size();
      TPoint2D sum;
      // Regions with an empty first path have no host and never get here, so index 0 exists. For n
      // = 8 the points 0, 2, 4 and 6 are averaged; a one-point path uses its point four times.
      for (const std::size_t k : {std::size_t{0}, n / 4, n / 2, 3 * n / 4}) sum += TPathUtils::CreatePoint2D(path[k]);
      keyed.emplace_back((sum * 0.25).DistanceTo(corner), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < keyed.size(); ++k) result[k] = keyed[k].second;
  }
  return result;
}

std::vector<std::int32_t> GetPartHoleList(const TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape,
                                          double Angle, const TNestPartShapes* Shapes) {
  std::vector<std::int32_t> result;
  const TIndexTree tree = PlacedTree(Plate, InShapes(Shapes));
  if (tree.Count() == 0) return result;
  const TNestedParts& parts = Plate.NestedParts();
  const TRect2D b = Shape.BoundBoxOfAngle(Angle);
  // Found once for the turned shape at the origin, then moved by each region's position t. A
  // feasible position does not overlap a part, so one inner point within the outline places the
  // shape in a hole.
  const TPoint2D p0 = Shape.FindAInnerPoint(Angle);
  for (std::size_t i = 0; i < Nfps.size(); ++i) {
    if (RegionEmpty(Nfps[i])) continue;
    const TPoint2D t = TPathUtils::CreatePoint2D(Nfps[i].front().front());
    for (const std::int32_t hit : tree.Search(b.Offset(t), SearchTolerance)) {
      if (InsidePlaced(*parts[hit], p0 + t)) {
        result.push_back(static_cast<std::int32_t>(i));
        // One hit settles the region; going on could list the same index twice.
        break;
      }
    }
  }
  return result;
}

std::int32_t DeletePartHoleNFP(TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape, double Angle,
                               const TNestPartShapes* Shapes) {
  return DeleteIndexes(Nfps, GetPartHoleList(Nfps, Plate, Shape, Angle, Shapes));
}

std::int32_t DeletePartHoleNFPIfExit(TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape, double Angle) {
  const TNestPartShapes banned = HoleBannedShapes(Plate);
  // The address passed below is never null, which matters because a null list would select every
  // placed part.
  if (banned.Empty()) return 0;
  return DeletePartHoleNFP(Nfps, Plate, Shape, Angle, &banned);
}

std::vector<std::int32_t> GetPartRemenantList(TVHPolygonList& Regions, TNestPlate& Plate,
                                              const TNestPartShapes& Shapes) {
  std::vector<std::int32_t> result;
  const TIndexTree tree = PlacedTree(Plate, InShapes(&Shapes));
  if (tree.Count() == 0) return result;
  const TNestedParts& parts = Plate.NestedParts();
  for (std::size_t i = 0; i < Regions.Count(); ++i) {
    TVHPolygon& region = Regions[i];
    if (region.Empty()) continue;
    const TRect2D r = region.BoundBox();
    TPoint2D p;
    if (!FindInnerPoint(region.Outer(), p)) p = r.CenterPoint();
    for (const std::int32_t hit : tree.Search(r, SearchTolerance)) {
      if (InsidePlaced(*parts[hit], p)) {
        result.push_back(static_cast<std::int32_t>(i));
        break;
      }
    }
  }
  return result;
}

std::int32_t DeletePartHoleBanned(TVHPolygonList& Regions, TNestPlate& Plate) {
  const TNestPartShapes banned = HoleBannedShapes(Plate);
  if (banned.Empty()) return 0;
  TPolygonListRef ref{Regions};
  return DeleteIndexes(ref, GetPartRemenantList(Regions, Plate, banned));
}

}  // namespace quorvan
