// The outline of the constructive packer: where the parts placed so far are and where the free
// space begins.
//
// Contract of the unit:
// - Units. Model coordinates are doubles; integer paths are model × 100000 (TPathUtils, IntScale).
//   Every offset runs through Clipper's offsetter with mitre limit 2.0 and arc tolerance 0.25.
// - TOffsetPathUtil caches, per part shape (borrowed key), the shape's polygons (outer rings and
//   holes) grown by the util's offset with mitre joins. GetOffsetPath answers a copy of the entry.
//   Merge asserts equal offsets (within 1e-6; the assertion names BasicOpt, nothing is merged) and
//   copies every entry of the other util, replacing entries of the same shape.
// - TNestedOutline has two modes. Free mode: the offset outline path is the union (non-zero) of
//   the added parts' offset paths; the outline is that path shrunk back by the offset (square
//   joins), so gaps narrower than twice the offset close. Plate mode (a plate rectangle or
//   polyline given, stored clockwise): the offset outline path starts as the plate shrunk by the
//   offset (square joins) and each Add cuts the parts' offset paths out of it (difference,
//   non-zero); the outline is that path grown back by the offset. A part's offset path is turned
//   by its FRadian, then moved by its FTrans. The parts are borrowed and never freed.
// - FOutline and FOffsetOutline are null until the first Add, then rebuilt by every Add (and by
//   the constructors that take another outline). The edge set holds every edge i → (i + 1) mod n
//   of the outline paths, one entry per key (P1.X, P1.Y, P2.X, P2.Y); the edge R-tree indexes the
//   entries by their model boxes. Every R-tree of the unit has node capacity 8 and is searched
//   with tolerance 1e-6; its items are indexes into record lists, so repeated records never clash.
// - Distance bounds. Each added part has an entry (bound box at the time it was added, closest
//   edge, DistanceLB, DistanceUB). After an Add an entry is re-estimated unless its DistanceLB
//   exceeds the frontier depth or its closest edge is still in the edge set. An estimate takes the
//   first edge (R-tree order) that SegmentClip cuts by the box inflated by the depth: DistanceLB
//   0, DistanceUB min(√2 × (depth + hypot(w, h)), max double); with none, DistanceLB is depth +
//   1e-6. So a frontier part is one with an outline edge within the depth of its box.
// - GetFrontierParts(d): for d above the depth, the depth first becomes d + 1.0 (refreshing all
//   bounds); then the parts with DistanceLB ≤ d, in the order they were added (a new non-owning
//   list). Raising the depth through SetFrontierDepth refreshes all bounds.
// - IsFrontierPart of a part that was never added raises ENestError
//   "TNestedOutline::IsFrontierPart : Unknown part".
// - GetFrontierNFP takes the frontier at depth 0.01. Free mode: a temporary part group of the
//   shape's document and gap lists the frontier parts without owning them and the engine's
//   CalcPartPacksNFP(shape pack, Rotation, group pack, 0.0, type, WithOffset) answers. Plate mode:
//   the outline's own TNestPlate (made on first use: the shape's document, the plate polygon, gap
//   0, no mirror, no turn, no source) holds exactly the frontier parts and the engine's
//   CalcPartPackAllNFP answers. The plate is refilled only when the frontier changed since the
//   last call. Every part the outline takes off its plate (a refill, the destructor) is left
//   without a plate link, so no part points at the outline's plate once the outline is gone.
// - ModifiedOutlineAreaChange(parts) answers what adding the parts would do to the outline's area
//   without building the whole new outline (the packer asks it for every candidate position).
//   The parts change the offset outline path only inside their own offset paths, and an offset by
//   d with square joins reaches at most √2·|d| from what it offsets, so the outline can change
//   only within that reach of the parts' offset paths and is known there from the path within
//   twice the reach. So the path is cut to the parts' box grown by twice the reach (rings and runs
//   of 16 points whose boxes lie wholly beyond one side of that window are passed over, which
//   leaves the cut unchanged), the new outline is made from that piece alone, and it and the
//   current outline are cut to the box grown by the reach and their exact integer areas compared.
//   Inside that box the answer equals ModifiedOutline's; the whole rebuilt outline may in
//   addition change far from the parts where Clipper rejoins or re-rounds the whole path (a few
//   units² at pinch points, 1e-6 elsewhere, on the shared instances), which the near form leaves
//   out. Before the first Add it answers ModifiedOutline's area.
// - CachedData(gap) answers the owned search structures for that gap: the same object while the
//   gap matches within 1e-6, else new ones filled with every added part. Once made, every Add
//   extends them.
// - Clipper and engine failures pass to the caller. One thread at a time; nothing locks here (the
//   engine keeps its own locks).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/RTree.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Prepared.h"
#include "platform/geometry/Rect2D.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

class TNestPartShape;
class TNestPlate;

// The shared Clipper offset of the packer: closed polygons, mitre limit 2.0, arc tolerance 0.25,
// delta in integer units.
TPaths PackerOffsetPaths(const TPaths& Paths, double Delta, ClipperLib::JoinType JoinType);

class TOffsetPathUtil {
 public:
  explicit TOffsetPathUtil(double AOffset) : FOffset(AOffset) {}

  double Offset() const { return FOffset; }
  TPaths GetOffsetPath(TNestPartShape* Shape);
  void Merge(const TOffsetPathUtil& Another);
  std::unique_ptr<TOffsetPathUtil> Clone() const;
  std::size_t Count() const { return FData.Count(); }

 private:
  TPaths CalcOffsetPath(TNestPartShape* Shape) const;

  double FOffset;
  TDictionary<TNestPartShape*, TPaths> FData;
};

struct TFourIntType {
  std::int64_t X1 = 0, X2 = 0, X3 = 0, X4 = 0;
  bool operator==(const TFourIntType&) const = default;
};

struct TFourIntTypeHash {
  std::size_t operator()(const TFourIntType& k) const noexcept {
    std::size_t h = std::hash<std::int64_t>()(k.X1);
    for (std::int64_t v : {k.X2, k.X3, k.X4}) h = h * 1000003u ^ std::hash<std::int64_t>()(v);
    return h;
  }
};

struct TOutlineEdge {
  TIntPoint P1, P2;

  static TOutlineEdge CreateFromKey(const TFourIntType& Key);
  TFourIntType GetKey() const { return {P1.X, P1.Y, P2.X, P2.Y}; }
  TLine2D ToVLine() const;
  TRect2D BoundBox() const { return ToVLine().BoundBox(); }
  bool Valid() const { return P1.X != P2.X || P1.Y != P2.Y; }
};

struct TNestedOutlineDistanceInfo {
  TRect2D BoundBox;
  TOutlineEdge ClosestEdge;
  double DistanceLB = 0.0;
  double DistanceUB = 0.0;
};

struct TNestPositionAlgoEdgeItem {
  TLine2D Line;
  TNestedPart* FromPart = nullptr;  // borrowed
};

// R-trees of the outline's parts and of their outline edges (boxes inflated by FOffset) and each
// part's outer outline as a prepared polygon (outer ring only; GetMHPolygon gives the same ring
// prepared for material overlap tests).
class TNestPositionAlgoCachedData {
 public:
  explicit TNestPositionAlgoCachedData(double AOffset) : FOffset(AOffset) {}

  double Offset() const { return FOffset; }
  void Add(TNestedPart* APart);
  void AddRange(const TNestedParts& Parts);
  std::vector<TNestedPart*> SearchParts(const TRect2D& BB) const;
  std::vector<TNestPositionAlgoEdgeItem> SearchEdges(const TRect2D& BB) const;
  // The stored polygon; ENestError for a part that was not added.
  const TMPolygon& GetMPolygon(TNestedPart* NestedPart) const { return GetMHPolygon(NestedPart).Outer(); }
  const TMHPolygon& GetMHPolygon(TNestedPart* NestedPart) const;
  std::int32_t PartCount() const { return FPartTree.Count(); }

 private:
  double FOffset;
  TRTree<TNestedPart*> FPartTree{8};
  TRTree<std::int32_t> FEdgeTree{8};
  std::vector<TNestPositionAlgoEdgeItem> FEdgeItems;
  TDictionary<TNestedPart*, TMHPolygon> FMPolygons;
};

// Boxes of the rings of a set of integer paths and of runs of their points, so that the paths can
// be cut to a window without visiting what lies wholly beyond one of its sides. Built on the first
// Cut after Invalidate; the owner invalidates it whenever the paths change.
class TPathsWindowIndex {
 public:
  void Invalidate() { FBuilt = false; }
  // The paths cut to the window, ring by ring (Sutherland–Hodgman): every point inside the window
  // keeps its winding number, so the signed areas add up to the area inside it; zero-width strips
  // may remain along the window's sides.
  TPaths Cut(const TPaths& Paths, const ClipperLib::IntRect& Window);

 private:
  struct TPointRun {
    std::size_t Begin, End;
    ClipperLib::IntRect Box;
  };
  struct TIndexedRing {
    ClipperLib::IntRect Box;
    std::vector<TPointRun> Runs;
  };
  void Build(const TPaths& Paths);

  std::vector<TIndexedRing> FRings;
  bool FBuilt = false;
};

class TNestedOutline {
 public:
  // Free mode.
  TNestedOutline(double OffsetValue, double FrontierDepth);
  TNestedOutline(const TOffsetPathUtil& KnownPaths, double FrontierDepth);
  // Plate mode.
  TNestedOutline(double OffsetValue, const TRect2D& APlate, double FrontierDepth);
  TNestedOutline(const TOffsetPathUtil& KnownPaths, const TRect2D& APlate, double FrontierDepth);
  TNestedOutline(double OffsetValue, const TVPolyline2D& APlatePoly, double FrontierDepth);
  TNestedOutline(const TOffsetPathUtil& KnownPaths, const TVPolyline2D& APlatePoly, double FrontierDepth);
  // Plate mode with the offset cache of another outline, then its parts: a free-mode outline's
  // offset path is cut out of the plate path and its parts taken over; a plate-mode outline's
  // parts are added.
  TNestedOutline(const TRect2D& APlate, TNestedOutline& AnotherOutline, double FrontierDepth);
  TNestedOutline(const TVPolyline2D& APlatePoly, TNestedOutline& AnotherOutline, double FrontierDepth);
  ~TNestedOutline();
  TNestedOutline(const TNestedOutline&) = delete;
  TNestedOutline& operator=(const TNestedOutline&) = delete;

  void Add(const TNestedParts& NestedList);
  void Add(TNestedPart* NestedPart);
  // The outline polygons as they would be after adding the parts; nothing changes.
  TVHPolygonList ModifiedOutline(const TNestedParts& NewParts);
  TVHPolygonList ModifiedOutline(TNestedPart* NewPart);
  // The area of ModifiedOutline(NewParts) less the area of FOutline (model units², an outline not
  // yet built counting as empty), worked out near the parts only; nothing changes.
  double ModifiedOutlineAreaChange(const TNestedParts& NewParts);

  std::unique_ptr<TNestedParts> GetFrontierParts(double ADepth);
  bool IsFrontierPart(TNestedPart* Part) const;
  TNFP GetFrontierNFP(TNestPartShape* AShape, double Rotation, TNFPType NFPType, bool WithOffset,
                      bool WithPlateOffset, bool ShrinkNFP);
  TNestPositionAlgoCachedData& CachedData(double Gap);
  bool HasCachedData() const { return FNestPositionAlgoCachedData != nullptr; }

  double FrontierDepth() const { return FFrontierDepth; }
  void SetFrontierDepth(double Value);
  double Offset() const { return FOffsetValue; }
  const TNestedParts& NestedParts() const { return FNestedParts; }
  TOffsetPathUtil& KnownOffsetPaths() { return *FKnownOffsetPaths; }
  const TVHPolygon* Plate() const { return FPlate.get(); }
  bool InPlate() const { return FPlate != nullptr; }
  bool RectanglePlate() const { return FRectPlate; }
  const TPaths& OffsetOutlinePath() const { return FOffsetOutlinePath; }
  // The edge set and the distance entries, read by the packer and its tests.
  const TDictionary<TFourIntType, std::int32_t, TFourIntTypeHash>& OutlineEdges() const { return FOutlineEdges; }
  const TNestedOutlineDistanceInfo* DistanceInfo(TNestedPart* Part) const { return FDistanceDict.Find(Part); }
  // The plate of plate-mode NFP queries; null until the first one.
  TNestPlate* NestPlate() const { return FNestPlate.get(); }

  std::unique_ptr<TVHPolygonList> FOutline;
  std::unique_ptr<TVHPolygonList> FOffsetOutline;

 private:
  void InitWithOffset(double OffsetValue);
  void InitWithKnownPaths(const TOffsetPathUtil& KnownPaths);
  void InitPlate(TVPolyline2D Ring, bool IsRect);
  void InitOffsetOutlinePath();
  void InitFromAnother(TNestedOutline& AnotherOutline);
  TPaths PartOffsetPaths(const TNestedParts& Parts);
  void UpdateOffsetOutlinePathInto(const TNestedParts& Parts, TPaths& Paths);
  TPaths GetOutlinePath(const TPaths& OffsetPaths) const;
  void UpdateOutline();
  void UpdateOutlineEdges(const TPaths& Paths);
  void UpdateAllDistanceBounds();
  void UpdateDistanceBounds(TNestedPart* Part);
  TNestedOutlineDistanceInfo EstimateDistanceBounds(const TNestedOutlineDistanceInfo& Stored) const;
  void ClearPlateParts();

  TDictionary<TFourIntType, std::int32_t, TFourIntTypeHash> FOutlineEdges;  // key → index in FEdgeList
  std::vector<TOutlineEdge> FEdgeList;
  double FFrontierDepth;
  TPaths FOffsetOutlinePath;
  TPaths FOutlinePath;  // the outline as integer paths (FOutline's rings)
  TPathsWindowIndex FOffsetPathWindows, FOutlinePathWindows;
  double FOffsetValue = 0.0;
  TNestedParts FNestedParts{false};
  std::unique_ptr<TOffsetPathUtil> FKnownOffsetPaths;
  TDictionary<TNestedPart*, TNestedOutlineDistanceInfo> FDistanceDict;
  TRTree<std::int32_t> FOutlineEdgeSearchTree{8};
  std::unique_ptr<TNestPlate> FNestPlate;
  std::vector<TNestedPart*> FPlateParts;  // the parts on FNestPlate, in the order added
  std::unique_ptr<TVHPolygon> FPlate;
  bool FRectPlate = false;
  std::unique_ptr<TNestPositionAlgoCachedData> FNestPositionAlgoCachedData;
};

}  // namespace quorvan
