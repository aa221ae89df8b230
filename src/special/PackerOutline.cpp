/*
 * Keeps the outline around a growing set of nested parts in integer Clipper coordinates, either as
 * the area the parts cover or, with a plate, as the room left in it. Add merges the parts' grown
 * paths into the offset outline path; UpdateOutline offsets that back into the real outline and
 * rebuilds the edge list and search tree; the distance bounds then read those edges to tell which
 * parts lie near the outline. These frontier parts feed the NFP calls. ModifiedOutlineAreaChange
 * answers what an Add would change by looking only at a window around the new parts.
 */
#include "special/PackerOutline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Plate, part paths and translations must all use this one factor, since they meet in the same
// Clipper operations.
constexpr double Scale = 100000.0;
constexpr double SearchTol = 1e-6;
constexpr double MaxDouble = std::numeric_limits<double>::max();
// Points per run of the offset outline path's index.
constexpr std::size_t RunLength = 16;

using TIntRect = ClipperLib::IntRect;
using I128 = __int128;

TIntRect EmptyBox() {
  // The box starts inside out, so the first Extend sets all four sides.
  return TIntRect{std::numeric_limits<ClipperLib::cInt>::max(), std::numeric_limits<ClipperLib::cInt>::max(),
                  std::numeric_limits<ClipperLib::cInt>::min(), std::numeric_limits<ClipperLib::cInt>::min()};
}

void Extend(TIntRect& box, const TIntPoint& p) {
  box.left = std::min(box.left, p.X);
  box.top = std::min(box.top, p.Y);
  box.right = std::max(box.right, p.X);
  box.bottom = std::max(box.bottom, p.Y);
}

TIntRect Grown(const TIntRect& box, ClipperLib::cInt by) {
  return TIntRect{box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// The first side of the window (0 left, 1 right, 2 top = low y, 3 bottom = high y) that the box
// lies wholly beyond, so does everything inside it; -1 for none.
int SideBeyond(const TIntRect& box, const TIntRect& window) {
  // The comparisons are strict, so a box that only touches the window is not beyond it. The
  // numbers match the sides of ClipPass; a box off a corner gets the first side that fits.
  if (box.right < window.left) return 0;
  if (box.left > window.right) return 1;
  if (box.bottom < window.top) return 2;
  if (box.top > window.bottom) return 3;
  return -1;
}

// One pass of the Sutherland–Hodgman clip: the ring cut to one side of the window (0 x ≥ left,
// 1 x ≤ right, 2 y ≥ top, 3 y ≤ bottom). The winding number of every point inside the window is
// kept; the cut may leave zero-width pieces along the side.
void ClipPass(const TPath& in, TPath& out, int side, const TIntRect& w) {
  // The output is emptied before the input is read, so the two must be different rings.
  out.clear();
  if (in.empty()) return;
  const auto inside = [&](const TIntPoint& p) {
    switch (side) {
      case 0: return p.X >= w.left;
      case 1: return p.X <= w.right;
      case 2: return p.Y >= w.top;
      default: return p.Y <= w.bottom;
    }
  };
  // Called only when a and b lie on different sides, so the divisor is never 0. The point falls
  // exactly on the side and its other coordinate is rounded: with left = 10, the edge (0, 0) to
  // (20, 5) is cut at t = 0.5, giving (10, 2).
  const auto cut = [&](const TIntPoint& a, const TIntPoint& b) {
    if (side < 2) {
      const ClipperLib::cInt x = side == 0 ? w.left : w.right;
      const double t = static_cast<double>(x - a.X) / static_cast<double>(b.X - a.X);
      return TIntPoint(x, a.Y + static_cast<ClipperLib::cInt>(std::nearbyint(t * static_cast<double>(b.Y - a.Y))));
    }
    const ClipperLib::cInt y = side == 2 ? w.top : w.bottom;
    const double t = static_cast<double>(y - a.Y) / static_cast<double>(b.Y - a.Y);
    return TIntPoint(a.X + static_cast<ClipperLib::cInt>(std::nearbyint(t * static_cast<double>(b.X - a.X))), y);
  };
  // Starting from the last point makes the closing edge go through the same test as the others.
  TIntPoint prev = in.back();
  bool prevIn = inside(prev);
  for (const TIntPoint& p : in) {
    const bool pIn = inside(p);
    if (pIn != prevIn) out.push_back(cut(prev, p));
    if (pIn) out.push_back(p);
    prev = p;
    prevIn = pIn;
  }
}

// Twice the net area of paths that a Clipper operation gave (outer rings and holes of opposite
// orientations), exactly.
I128 NetArea2(const TPaths& paths) {
  // Sums a fan of triangles from the first point of a ring. Holes turn the other way and subtract
  // themselves: a square of side 10 with a hole of side 4 gives 2 × (100 − 16) = 168. The 128-bit
  // products cannot overflow at packing sizes, where 64 bits might.
  I128 sum = 0;
  for (const TPath& path : paths) {
    const std::size_t n = path.size();
    if (n < 3) continue;
    const TIntPoint o = path[0];
    for (std::size_t i = 1; i + 1 < n; ++i)
      sum += I128(path[i].X - o.X) * (path[i + 1].Y - o.Y) - I128(path[i + 1].X - o.X) * (path[i].Y - o.Y);
  }
  return sum < 0 ? -sum : sum;
}

}  // namespace

TPaths PackerOffsetPaths(const TPaths& Paths, double Delta, ClipperLib::JoinType JoinType) {
  // Delta is in integer units, already scaled; a negative one shrinks the paths.
  ClipperLib::ClipperOffset offsetter(2.0, 0.25);
  offsetter.AddPaths(Paths, JoinType, ClipperLib::etClosedPolygon);
  TPaths result;
  offsetter.Execute(result, Delta);
  return result;
}

// --- TOffsetPathUtil ---

TPaths TOffsetPathUtil::CalcOffsetPath(TNestPartShape* Shape) const {
  // The path is built in the shape's own frame, without rotation or position, so one cached result
  // serves every placement of the shape.
  const TPaths paths = TPathUtils::CreatePaths(*Shape->GetPolygons(), Scale);
  return PackerOffsetPaths(paths, FOffset * Scale, ClipperLib::jtMiter);
}

TPaths TOffsetPathUtil::GetOffsetPath(TNestPartShape* Shape) {
  // The caller gets a copy, which PartOffsetPaths then turns and shifts in place; a reference
  // would let it spoil the cached paths. Entries are keyed by the shape's address and are not
  // renewed if its geometry changes.
  if (const TPaths* known = FData.Find(Shape)) return *known;
  TPaths paths = CalcOffsetPath(Shape);
  FData.Add(Shape, paths);
  return paths;
}

void TOffsetPathUtil::Merge(const TOffsetPathUtil& Another) {
  // Cached paths are already grown by their offset, so caches of different offsets cannot be
  // mixed. On a shared shape the paths of Another win.
  QV_ASSERT(std::fabs(FOffset - Another.FOffset) <= 1e-6, "BasicOpt: TOffsetPathUtil.Merge: offsets differ");
  for (const auto& [shape, paths] : Another.FData) FData.AddOrSetValue(shape, paths);
}

std::unique_ptr<TOffsetPathUtil> TOffsetPathUtil::Clone() const {
  auto result = std::make_unique<TOffsetPathUtil>(FOffset);
  result->Merge(*this);
  return result;
}

// --- TOutlineEdge ---

TOutlineEdge TOutlineEdge::CreateFromKey(const TFourIntType& Key) {
  TOutlineEdge e;
  e.P1 = TIntPoint(Key.X1, Key.X2);
  e.P2 = TIntPoint(Key.X3, Key.X4);
  return e;
}

TLine2D TOutlineEdge::ToVLine() const {
  return TLine2D(P1.X / Scale, P1.Y / Scale, P2.X / Scale, P2.Y / Scale);
}

// --- TNestPositionAlgoCachedData ---

void TNestPositionAlgoCachedData::Add(TNestedPart* APart) {
  // The stored boxes are inflated by the offset, so a search with a part's plain box also finds
  // neighbours that are only within the offset of it.
  FPartTree.Insert(APart, APart->BoundBox().InflatedRect(FOffset));
  const TVPolyline2D outline = APart->Outline();
  const std::size_t n = outline.Count();
  for (std::size_t i = 0; i < n; ++i) {
    TNestPositionAlgoEdgeItem item{TLine2D(outline[i], outline[(i + 1) % n]), APart};
    // The tree holds indexes, not addresses, because the item vector moves its elements as it
    // grows. A part should be added once: a second Add would repeat its edges.
    const auto index = static_cast<std::int32_t>(FEdgeItems.size());
    FEdgeItems.push_back(item);
    FEdgeTree.Insert(index, item.Line.BoundBox().InflatedRect(FOffset));
  }
  FMPolygons.AddOrSetValue(APart, TMHPolygon(TVHPolygon(outline)));
}

void TNestPositionAlgoCachedData::AddRange(const TNestedParts& Parts) {
  for (TNestedPart* p : Parts) Add(p);
}

std::vector<TNestedPart*> TNestPositionAlgoCachedData::SearchParts(const TRect2D& BB) const {
  return FPartTree.Search(BB, SearchTol);
}

std::vector<TNestPositionAlgoEdgeItem> TNestPositionAlgoCachedData::SearchEdges(const TRect2D& BB) const {
  std::vector<TNestPositionAlgoEdgeItem> result;
  for (std::int32_t i : FEdgeTree.Search(BB, SearchTol)) result.push_back(FEdgeItems[static_cast<std::size_t>(i)]);
  return result;
}

const TMHPolygon& TNestPositionAlgoCachedData::GetMHPolygon(TNestedPart* NestedPart) const {
  const TMHPolygon* m = FMPolygons.Find(NestedPart);
  if (m == nullptr) throw ENestError("TNestPositionAlgoCachedData::GetMPolygon : Unknown part");
  return *m;
}

// --- TNestedOutline: construction ---

TNestedOutline::TNestedOutline(double OffsetValue, double FrontierDepth) : FFrontierDepth(FrontierDepth) {
  InitWithOffset(OffsetValue);
}

TNestedOutline::TNestedOutline(const TOffsetPathUtil& KnownPaths, double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  InitWithKnownPaths(KnownPaths);
}

TNestedOutline::TNestedOutline(double OffsetValue, const TRect2D& APlate, double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  // The offset has to be set before InitPlate, which shrinks the plate by it.
  InitWithOffset(OffsetValue);
  InitPlate(TVPolyline2D::FromRect(APlate), true);
}

TNestedOutline::TNestedOutline(const TOffsetPathUtil& KnownPaths, const TRect2D& APlate, double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  InitWithKnownPaths(KnownPaths);
  InitPlate(TVPolyline2D::FromRect(APlate), true);
}

TNestedOutline::TNestedOutline(double OffsetValue, const TVPolyline2D& APlatePoly, double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  InitWithOffset(OffsetValue);
  InitPlate(APlatePoly.Clone(), false);
}

TNestedOutline::TNestedOutline(const TOffsetPathUtil& KnownPaths, const TVPolyline2D& APlatePoly,
                               double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  InitWithKnownPaths(KnownPaths);
  InitPlate(APlatePoly.Clone(), false);
}

TNestedOutline::TNestedOutline(const TRect2D& APlate, TNestedOutline& AnotherOutline, double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  InitWithKnownPaths(AnotherOutline.KnownOffsetPaths());
  InitPlate(TVPolyline2D::FromRect(APlate), true);
  // Comes after the plate is set, because the other outline's parts are taken out of the plate's
  // path.
  InitFromAnother(AnotherOutline);
}

TNestedOutline::TNestedOutline(const TVPolyline2D& APlatePoly, TNestedOutline& AnotherOutline,
                               double FrontierDepth)
    : FFrontierDepth(FrontierDepth) {
  InitWithKnownPaths(AnotherOutline.KnownOffsetPaths());
  InitPlate(APlatePoly.Clone(), false);
  InitFromAnother(AnotherOutline);
}

TNestedOutline::~TNestedOutline() {
  // Parts registered on the internal plate still point to it, so the links are cut while the plate
  // exists. An exception must not leave a destructor.
  if (FNestPlate) {
    try {
      ClearPlateParts();
    } catch (...) {
      // Freeing the plate below still unlinks whatever it lists.
    }
  }
}

void TNestedOutline::InitWithOffset(double OffsetValue) {
  FOffsetValue = OffsetValue;
  FKnownOffsetPaths = std::make_unique<TOffsetPathUtil>(OffsetValue);
}

void TNestedOutline::InitWithKnownPaths(const TOffsetPathUtil& KnownPaths) {
  FOffsetValue = KnownPaths.Offset();
  FKnownOffsetPaths = std::make_unique<TOffsetPathUtil>(FOffsetValue);
  // Works on its own copy of the cache, so shapes added later do not reach KnownPaths.
  FKnownOffsetPaths->Merge(KnownPaths);
}

void TNestedOutline::InitPlate(TVPolyline2D Ring, bool IsRect) {
  FPlate = std::make_unique<TVHPolygon>(std::move(Ring));
  FPlate->SetIsClockwise(true);
  FRectPlate = IsRect;
  InitOffsetOutlinePath();
}

void TNestedOutline::InitOffsetOutlinePath() {
  // The orientation is turned on a copy, so FPlate itself stays clockwise.
  TVHPolygon plate = FPlate->Clone();
  plate.SetIsClockwise(false);
  FOffsetOutlinePath =
      PackerOffsetPaths(TPathUtils::CreatePaths(plate, Scale), -FOffsetValue * Scale, ClipperLib::jtSquare);
  FOffsetPathWindows.Invalidate();
}

void TNestedOutline::InitFromAnother(TNestedOutline& AnotherOutline) {
  // With a plate, the other path describes free room and not covered area, so it cannot be
  // subtracted and the parts are added afresh. Without one it is already the union of the grown
  // parts, and a single Difference replaces the work per part.
  if (AnotherOutline.InPlate()) {
    Add(AnotherOutline.FNestedParts);
    return;
  }
  FOffsetOutlinePath = TClipperUtils::Difference(FOffsetOutlinePath, AnotherOutline.FOffsetOutlinePath);
  UpdateOutline();
  for (TNestedPart* p : AnotherOutline.FNestedParts) FNestedParts.Add(p);
  UpdateAllDistanceBounds();
  if (FNestPositionAlgoCachedData) FNestPositionAlgoCachedData->AddRange(AnotherOutline.FNestedParts);
}

// --- Outline updates ---

void TNestedOutline::Add(const TNestedParts& NestedList) {
  UpdateOffsetOutlinePathInto(NestedList, FOffsetOutlinePath);
  // The order matters: the distance bounds search the new edges and walk FNestedParts, so both
  // must be up to date before UpdateAllDistanceBounds runs.
  UpdateOutline();
  for (TNestedPart* p : NestedList) FNestedParts.Add(p);
  UpdateAllDistanceBounds();
  if (FNestPositionAlgoCachedData) FNestPositionAlgoCachedData->AddRange(NestedList);
}

void TNestedOutline::Add(TNestedPart* NestedPart) {
  TNestedParts list(false);
  list.Add(NestedPart);
  Add(list);
}

TPaths TNestedOutline::PartOffsetPaths(const TNestedParts& Parts) {
  TPaths partPaths;
  for (TNestedPart* p : Parts) {
    TPaths one = FKnownOffsetPaths->GetOffsetPath(p->Part());
    // Rotation comes before translation, as the cached path lies in the shape's own frame; turning
    // it after the shift would swing the part to another place.
    TPathUtils::Rotate(one, p->Radian());
    TPathUtils::Translate(one, TPathUtils::CreateIntPoint(p->Trans(), Scale));
    partPaths.insert(partPaths.end(), one.begin(), one.end());
  }
  return partPaths;
}

void TNestedOutline::UpdateOffsetOutlinePathInto(const TNestedParts& Parts, TPaths& Paths) {
  const TPaths partPaths = PartOffsetPaths(Parts);
  // The current path is read and the result goes to Paths, so Add can pass the member itself while
  // ModifiedOutline passes a temporary and leaves the outline as it is.
  if (InPlate()) {
    Paths = TClipperUtils::Difference(FOffsetOutlinePath, partPaths);
  } else {
    TPaths all = FOffsetOutlinePath;
    all.insert(all.end(), partPaths.begin(), partPaths.end());
    // Non-zero filling merges overlapping grown parts; with even-odd filling their overlap would
    // turn into a hole.
    Paths = TClipperUtils::Union(all, ClipperLib::pftNonZero);
  }
}

TPaths TNestedOutline::GetOutlinePath(const TPaths& OffsetPaths) const {
  // Undoes the earlier offset. With offset 2 and a plate from 0 to 100, the path runs from 2 to
  // 98; a part from 10 to 20 cuts out 8 to 22, and growing the rest by 2 gives 0 to 10 and 20 to
  // 100. Gaps narrower than twice the offset disappear. Without a plate, parts at 0 to 10 and 13
  // to 20 merge into 0 to 20.
  const double delta = (InPlate() ? FOffsetValue : -FOffsetValue) * Scale;
  return PackerOffsetPaths(OffsetPaths, delta, ClipperLib::jtSquare);
}

void TNestedOutline::UpdateOutline() {
  FOffsetOutline = std::make_unique<TVHPolygonList>(TPathUtils::CreateHPolygons(FOffsetOutlinePath, Scale));
  FOutlinePath = GetOutlinePath(FOffsetOutlinePath);
  FOutline = std::make_unique<TVHPolygonList>(TPathUtils::CreateHPolygons(FOutlinePath, Scale));
  UpdateOutlineEdges(FOutlinePath);
  // The window indexes hold positions and boxes of the old points. Cut notices by itself only a
  // changed number of rings, so any change of these paths must invalidate them.
  FOffsetPathWindows.Invalidate();
  FOutlinePathWindows.Invalidate();
}

void TNestedOutline::UpdateOutlineEdges(const TPaths& Paths) {
  // The dictionary and the tree both store indexes into FEdgeList, so the three are emptied and
  // filled together.
  FOutlineEdges.Clear();
  FEdgeList.clear();
  FOutlineEdgeSearchTree.Clear();
  for (const TPath& path : Paths) {
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n; ++i) {
      TOutlineEdge e;
      e.P1 = path[i];
      e.P2 = path[(i + 1) % n];
      const TFourIntType key = e.GetKey();
      if (FOutlineEdges.ContainsKey(key)) continue;
      const auto index = static_cast<std::int32_t>(FEdgeList.size());
      FEdgeList.push_back(e);
      FOutlineEdges.Add(key, index);
      FOutlineEdgeSearchTree.Insert(index, e.BoundBox());
    }
  }
}

TVHPolygonList TNestedOutline::ModifiedOutline(const TNestedParts& NewParts) {
  TPaths temp;
  UpdateOffsetOutlinePathInto(NewParts, temp);
  return TPathUtils::CreateHPolygons(GetOutlinePath(temp), Scale);
}

TVHPolygonList TNestedOutline::ModifiedOutline(TNestedPart* NewPart) {
  TNestedParts list(false);
  list.Add(NewPart);
  return ModifiedOutline(list);
}

double TNestedOutline::ModifiedOutlineAreaChange(const TNestedParts& NewParts) {
  // Before a first outline exists there is nothing to compare with, and the whole area with the
  // new parts is returned.
  if (!FOutline) return ModifiedOutline(NewParts).Area();
  const TPaths partPaths = PartOffsetPaths(NewParts);
  if (partPaths.empty()) return 0.0;
  TIntRect box = EmptyBox();
  for (const TPath& path : partPaths)
    for (const TIntPoint& p : path) Extend(box, p);
  // How far an offset by the outline's offset reaches, with room for rounding.
  const auto reach = static_cast<ClipperLib::cInt>(std::ceil(std::sqrt(2.0) * FOffsetValue * Scale)) + 4;
  // Beyond one reach from the new parts the outline stays the same. The path is cut at two
  // reaches, so the artificial edges along that cut, moved by at most one reach when offset, stay
  // outside the measured window. An offset of 2 gives a reach of 282843 + 4 units.
  const TIntRect changed = Grown(box, reach);
  const TPaths near = FOffsetPathWindows.Cut(FOffsetOutlinePath, Grown(box, 2 * reach));
  TPaths after;
  if (InPlate()) {
    after = TClipperUtils::Difference(near, partPaths);
  } else {
    after = near;
    after.insert(after.end(), partPaths.begin(), partPaths.end());
    after = TClipperUtils::Union(after, ClipperLib::pftNonZero);
  }
  TPathsWindowIndex afterWindows;
  const I128 after2 = NetArea2(afterWindows.Cut(GetOutlinePath(after), changed));
  // The index of the current outline is kept between calls, so trying many candidates against one
  // outline builds it only once.
  const I128 before2 = NetArea2(FOutlinePathWindows.Cut(FOutlinePath, changed));
  // The subtraction is done on exact integers, since converting two large areas first could lose a
  // small difference. The factor 0.5 undoes the doubled area. With a plate the area is free room,
  // so the change is normally negative.
  return static_cast<double>(after2 - before2) * 0.5 / (Scale * Scale);
}

// --- Cutting paths to a window ---

void TPathsWindowIndex::Build(const TPaths& Paths) {
  FRings.clear();
  for (const TPath& path : Paths) {
    TIndexedRing ring{EmptyBox(), {}};
    for (std::size_t begin = 0; begin < path.size(); begin += RunLength) {
      // A ring of 40 points gives runs 0 to 16, 16 to 32 and 32 to 40, with End exclusive; an
      // empty ring gets no runs and is skipped by Cut.
      TPointRun run{begin, std::min(path.size(), begin + RunLength), EmptyBox()};
      for (std::size_t i = run.Begin; i < run.End; ++i) Extend(run.Box, path[i]);
      Extend(ring.Box, TIntPoint(run.Box.left, run.Box.top));
      Extend(ring.Box, TIntPoint(run.Box.right, run.Box.bottom));
      ring.Runs.push_back(run);
    }
    FRings.push_back(std::move(ring));
  }
  FBuilt = true;
}

TPaths TPathsWindowIndex::Cut(const TPaths& Paths, const TIntRect& Window) {
  if (!FBuilt || FRings.size() != Paths.size()) Build(Paths);
  TPaths result;
  TPath reduced, a, b;
  for (std::size_t r = 0; r < Paths.size(); ++r) {
    const TIndexedRing& ring = FRings[r];
    if (ring.Runs.empty() || SideBeyond(ring.Box, Window) >= 0) continue;  // no point of the ring in the window
    const TPath& path = Paths[r];
    // Points that follow each other beyond one side are cut away by that side's pass whole, with
    // or without the inner ones (the chord between the first and the last stays beyond that side
    // too): the first and the last keep the edges into and out of them.
    reduced.clear();
    int openSide = -1;  // the side of the points passed over since the last one kept
    TIntPoint lastBeyond;
    const auto close = [&] {
      // A run of one point has the same first and last point, which must not be added twice.
      if (openSide >= 0 && !(reduced.back() == lastBeyond)) reduced.push_back(lastBeyond);
      openSide = -1;
    };
    for (const TPointRun& run : ring.Runs) {
      const int side = SideBeyond(run.Box, Window);
      if (side >= 0) {
        // Neighbouring runs beyond the same side melt into one chord. A change of side ends the
        // chord, because a line between points beyond two different sides could cross the window.
        if (side != openSide) {
          close();
          reduced.push_back(path[run.Begin]);
          openSide = side;
        }
        lastBeyond = path[run.End - 1];
      } else {
        close();
        reduced.insert(reduced.end(), path.begin() + static_cast<std::ptrdiff_t>(run.Begin),
                       path.begin() + static_cast<std::ptrdiff_t>(run.End));
      }
    }
    close();
    // The passes swap their two buffers, and the fourth leaves the result in b.
    ClipPass(reduced, a, 0, Window);
    ClipPass(a, b, 1, Window);
    ClipPass(b, a, 2, Window);
    ClipPass(a, b, 3, Window);
    if (b.size() >= 3) result.push_back(b);
  }
  return result;
}

// --- Distance bounds and frontier ---

void TNestedOutline::UpdateAllDistanceBounds() {
  for (TNestedPart* p : FNestedParts) UpdateDistanceBounds(p);
}

void TNestedOutline::UpdateDistanceBounds(TNestedPart* Part) {
  TNestedOutlineDistanceInfo* entry = FDistanceDict.Find(Part);
  if (entry != nullptr) {
    // Adding parts only moves the outline away from covered ones, so a part beyond the frontier
    // depth stays there. If the depth has been raised since, its stored bound no longer exceeds it
    // and the part is estimated again.
    if (entry->DistanceLB > FFrontierDepth) return;
    // While the edge found earlier is still part of the outline, the stored bounds hold and the
    // search is saved.
    if (entry->ClosestEdge.Valid() && FOutlineEdges.ContainsKey(entry->ClosestEdge.GetKey())) return;
  } else {
    TNestedOutlineDistanceInfo info;
    info.BoundBox = Part->BoundBox();
    info.DistanceLB = 0.0;
    info.DistanceUB = MaxDouble;
    FDistanceDict.Add(Part, info);
    entry = FDistanceDict.Find(Part);
  }
  *entry = EstimateDistanceBounds(*entry);
}

TNestedOutlineDistanceInfo TNestedOutline::EstimateDistanceBounds(const TNestedOutlineDistanceInfo& Stored) const {
  TNestedOutlineDistanceInfo info = Stored;
  info.DistanceLB = 0.0;
  info.DistanceUB = MaxDouble;
  // Equal end points stand for no edge found.
  info.ClosestEdge.P2 = info.ClosestEdge.P1;
  const TRect2D box = info.BoundBox.InflatedRect(FFrontierDepth);
  for (std::int32_t i : FOutlineEdgeSearchTree.Search(box, SearchTol)) {
    const TOutlineEdge& edge = FEdgeList[static_cast<std::size_t>(i)];
    TLine2D clipped;
    // The tree matches only the boxes of edges, so the segment itself is tested. The first edge
    // that crosses the box is enough; it need not be the nearest. The upper bound is coarse: depth
    // 5 and a 3 by 4 part give √2 × (5 + 5), about 14.14.
    if (SegmentClip(edge.ToVLine(), box, clipped) > 0) {
      info.DistanceLB = std::max(0.0, info.DistanceLB);
      info.DistanceUB = std::min(
          std::sqrt(2.0) * (FFrontierDepth + std::hypot(info.BoundBox.Width(), info.BoundBox.Height())),
          info.DistanceUB);
      info.ClosestEdge = edge;
      return info;
    }
  }
  // Just above the depth, so that the tests against FFrontierDepth put the part outside the
  // frontier.
  info.DistanceLB = FFrontierDepth + 1e-6;
  return info;
}

void TNestedOutline::SetFrontierDepth(double Value) {
  const double previous = FFrontierDepth;
  FFrontierDepth = Value;
  // A larger depth can bring in parts that were beyond the old one; a smaller depth leaves the
  // stored bounds as they are.
  if (Value > previous) UpdateAllDistanceBounds();
}

std::unique_ptr<TNestedParts> TNestedOutline::GetFrontierParts(double ADepth) {
  // The extra 1.0 keeps slightly larger requests from starting a new estimate each time. A stored
  // lower bound is 0 or just above the depth it was made with, so a request below the frontier
  // depth still returns parts found within the full depth.
  if (ADepth > FFrontierDepth) SetFrontierDepth(ADepth + 1.0);
  auto result = std::make_unique<TNestedParts>(false);
  for (const auto& [part, info] : FDistanceDict)
    if (info.DistanceLB <= ADepth) result->Add(part);
  return result;
}

bool TNestedOutline::IsFrontierPart(TNestedPart* Part) const {
  const TNestedOutlineDistanceInfo* info = FDistanceDict.Find(Part);
  if (info == nullptr) throw ENestError("TNestedOutline::IsFrontierPart : Unknown part");
  return info->DistanceLB <= FFrontierDepth;
}

// --- NFP against the frontier ---

void TNestedOutline::ClearPlateParts() {
  FNestPlate->RemoveAll(false, false);
  // A part that has since moved to another plate keeps that link.
  for (TNestedPart* p : FPlateParts)
    if (p->Plate() == FNestPlate.get()) p->SetPlate(nullptr);
  FPlateParts.clear();
}

TNFP TNestedOutline::GetFrontierNFP(TNestPartShape* AShape, double Rotation, TNFPType NFPType, bool WithOffset,
                                    bool WithPlateOffset, bool ShrinkNFP) {
  if (InPlate() && !FNestPlate) {
    // The plate is made on first use and kept for later calls.
    FNestPlate = std::make_unique<TNestPlate>(AShape->NestDocument(), *FPlate, 0.0, false, 0.0, nullptr);
  }
  const std::unique_ptr<TNestedParts> frontier = GetFrontierParts(0.01);
  TNestEngine& engine = AShape->GetNestEngine();
  if (InPlate()) {
    // Parts are registered again only when the frontier differs in content or order, so repeated
    // calls on an unchanged outline reuse the plate's list.
    if (frontier->Items() != FPlateParts) {
      ClearPlateParts();
      for (TNestedPart* p : *frontier) {
        FNestPlate->AddNestedPart(p, false);
        FPlateParts.push_back(p);
      }
    }
    return engine.CalcPartPackAllNFP(*AShape->GetGeometricInfo(), Rotation, *FNestPlate, NFPType, WithOffset,
                                     WithPlateOffset, ShrinkNFP);
  }
  TNestPartGroup group(AShape->NestDocument(), AShape->GetGapDist());
  // The group only borrows the parts; if it owned them, its end here would free parts that are
  // still nested.
  group.NestedParts().SetOwnsObjects(false);
  for (TNestedPart* p : *frontier) group.NestedParts().Add(p);
  return engine.CalcPartPacksNFP(*AShape->GetGeometricInfo(), Rotation, *group.GetGeometricInfo(), 0.0, NFPType,
                                 WithOffset);
}

TNestPositionAlgoCachedData& TNestedOutline::CachedData(double Gap) {
  if (FNestPositionAlgoCachedData && std::fabs(FNestPositionAlgoCachedData->Offset() - Gap) <= 1e-6)
    return *FNestPositionAlgoCachedData;
  // The new data is complete before it replaces the old, so an exception leaves the old in place.
  // A reference from an earlier call ends when another gap is asked for.
  auto data = std::make_unique<TNestPositionAlgoCachedData>(Gap);
  data->AddRange(FNestedParts);
  FNestPositionAlgoCachedData = std::move(data);
  return *FNestPositionAlgoCachedData;
}

}  // namespace quorvan
