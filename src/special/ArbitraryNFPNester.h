// The free-angle NFP nester: packs copies of one unit (a part shape or a rigid group) at one angle
// into a feasible region, keeping the copies apart by the unit's own NFP.
//
// Contract of the unit:
// - Regions are integer Clipper paths (model × 100000), outer path first, read with positive
//   fill; they hold the positions the unit's reference point may take. The caller's region is
//   never changed (PlaceParts excepted: it cuts the later regions of its list in place).
// - Create keeps a copy of the parameter record and the caller's filter (0 from the scatter
//   placement, 1 from the hole filling); FRestAmt starts at 2147483647 and FRatio at 1.
// - NestSmallNfp and NestLargeNfp take the region, the unit, the angle in radians, the
//   with-offset flag (spacing between copies) and the most copies wanted. Both first ask the
//   unit's engine for the unit's NFP around itself at the angle (type 2, spacing with the flag).
//   When that is not exactly one path they answer null and leave FRestAmt and FWithOffset as they
//   were; otherwise the path is closed (last point = first), FRestAmt := count and FWithOffset :=
//   the flag. They answer a new list of at most count positions in model units, owned by the
//   caller. NestLargeNfp first lays the unit's best array lattice into the region, anchored at
//   samples along the region's first path, then fills the region less the lattice copies' NFPs
//   greedily; NestSmallNfp places greedily only.
// - Greedy placement: one copy at a time at the best-scoring vertex of the smallest piece of the
//   region (sharp convex corners, far from the piece's centre, opening along the array
//   direction, measured against the chord table of the unit's NFP), then the copy's NFP is cut
//   out. At least one copy is placed in a non-empty region; a cut that removes no area ends the
//   placement with the positions found so far.
// - Lattice steps below 1000 integer units (0.01) give no lattice: the greedy placement takes
//   the whole region.
// - A chord-table direction that neither crosses the NFP twice nor runs along it logs "Something
//   wrong in FUNC[GetAngLen]" and raises ENestError "wrong NFP!!!", which leaves the entry call.
// - RegularNest0 (lattice first) and RegularNest1 (greedy only) turn the positions into a new
//   block of kind 15 within count parts (FRatio parts per copy) and set FRestAmt to count less the
//   parts placed; without offset all parts form one common-edge group and the block is commoned.
//   Null when FRestAmt < FRatio, when no position is found or when the NFP is not one path.
// - PlaceParts fills the regions of a list in order (lattice first when a region is more than 3
//   times the unit's hull area), stops once FRestAmt < 1, and cuts each later region by the
//   unit's NFP around the block just made (type 3, with spacing), so blocks never overlap.
// - Hole shortcuts (ArbitraryNFPNesterHoles.cpp), holes in model units, results in the host
//   part's frame as new owning lists (the caller takes the parts over):
//   NestWithRect fills a rectangular hole turned back by the tilt of its first edge (none when
//   that edge is axis-parallel within 1e-9 degrees) and shrunk by PartGapDist: circle-like shapes
//   with the maximum circle packer, others with the regular nester's rectangle block over
//   FCluster (at the shape's spacing with FWithOffset, else at its own gap); at most FRestAmt
//   parts, FRestAmt lowered by their number. With FFilter 1 a rectangle-like shape (fill above
//   0.9) whose box is larger than the hole rectangle shrunk by a further 0.1 gets an empty list
//   at once. NestWithCircleInCircle packs discs of the shape's covering circle into the hole's
//   smallest enclosing circle (no gap for common edges without the safety gap); at most Count
//   parts, FRestAmt untouched.
// - Hole filling (ArbitraryNFPNesterFill.cpp). NestFillHole answers a new THoleFilledBlock (the
//   host at the origin, unrotated, then the parts placed in its holes) or null when nothing was
//   placed; NestRemnant a block of the parts placed in one outline (no host), possibly empty. Holes
//   are the outlines of the host's first initial polygon (else its first polygon) after the
//   first, shrunk by the host's spacing (unshrunk without offset under CoedgeAll), largest first;
//   a shape's spacing here is its gap distance but at least the job's PartGapDist, also for the
//   grown parts that cut a remnant, between discs in a rectangular hole and for the regular
//   block in one when the parts are spaced, so a part left at the default gap of 1 (or at 0)
//   keeps a larger job spacing from the host and its neighbours. A hole is filled by the
//   shortcuts, else by the inner NFP of the unit (the shape or, for shapes of poor fill, its
//   cluster's best array or first regular group) at up to four quarter turns (two for a group,
//   at most the shape's FRotLimit + 1), then single parts go into what stays free. What stays
//   free of a hole is its remnant, which the later suites fill. Without offset each hole and
//   suite that placed parts gives a common-edge group (one part is enough in the first suite, two
//   elsewhere). The stops end the loops with what was placed: the loops over holes and suites
//   read TBlockNester::IsTerminated, the loops over quarter turns and the fill of what a group
//   left free read RectNestStopped (platform/rectpack/RectNest.h: the job's RectNestTerminated,
//   or the stop request of the worker thread calling). A null cluster raises ENestError
//   "NestFillHole: no group cluster for the filling shape" ("NestRemnant: ..." likewise); suite
//   clusters are looked up through the dictionary's lock. ENestError "wrong NFP!!!" reaches the
//   caller.
// - A nester is used by one thread at a time and freed by its creator.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPartBlock;
class TNestedParts;
class TGroupCluster;
class TGroupClusterDict;
class THoleFilledBlock;
class TNestPartSuiteList;
struct TArrayInfo;

class TArbitraryNFPNester {
 public:
  TArbitraryNFPNester(const TNsParam& Param, std::int32_t Filter) : FNestParam(Param), FFilter(Filter) {}
  static std::unique_ptr<TArbitraryNFPNester> Create(const TNsParam& Param, std::int32_t Filter) {
    return std::make_unique<TArbitraryNFPNester>(Param, Filter);
  }

  std::unique_ptr<TVPoint2DList> NestSmallNfp(const TPaths& Piece, TNestPartShape* Shape, double Radian,
                                              bool WithOffset, std::int32_t Count);
  std::unique_ptr<TVPoint2DList> NestLargeNfp(const TPaths& Piece, TNestPartShape* Shape, double Radian,
                                              bool WithOffset, std::int32_t Count);

  // Blocks of placed copies within Count parts (see the contract).
  std::unique_ptr<TNestPartBlock> RegularNest0(const TPaths& Region, TNestPartShape* Unit, double Radian,
                                               bool WithOffset, std::int32_t Count);
  std::unique_ptr<TNestPartBlock> RegularNest1(const TPaths& Region, TNestPartShape* Unit, double Radian,
                                               bool WithOffset, std::int32_t Count);
  // A new owning list of copies of every part placed in every region; later regions are cut.
  std::unique_ptr<TNestedParts> PlaceParts(TPathsList* Regions, TNestPartShape* Unit, double Radian);

  // Parts placed in a rectangular or circular hole (see the contract).
  std::unique_ptr<TNestedParts> NestWithRect(const TVPolyline2D& Hole, TNestPartShape* Shape);
  std::unique_ptr<TNestedParts> NestWithCircleInCircle(const TVPolyline2D& Hole, TNestPartShape* Shape,
                                                       std::int32_t Count);

  // Hole filling (see the contract); the caller owns the block.
  std::unique_ptr<THoleFilledBlock> NestFillHole(TNestPartShape* Host, TNestPartSuiteList* Suites,
                                                 TGroupClusterDict* Clusters, bool WithOffset);
  std::unique_ptr<THoleFilledBlock> NestFillHole(TNestPartShape* Host, TNestPartShape* Filler,
                                                 TGroupCluster* Cluster, bool WithOffset, std::int32_t Amount);
  std::unique_ptr<THoleFilledBlock> NestRemnant(const TVPolyline2D& Region, TNestPartShape* Shape,
                                                TGroupCluster* Cluster, bool WithOffset, std::int32_t Amount);

  const TNsParam& Param() const { return FNestParam; }
  std::int32_t Filter() const { return FFilter; }

  // Parts held by one copy of the unit (1 a single part, 2 a pair group).
  std::int32_t FRatio = 1;
  // Copies (parts, for the block operations) still wanted by the running placement.
  std::int32_t FRestAmt = 2147483647;
  bool FWithOffset = true;
  // Candidate groups of the shape being filled (borrowed; set by the hole-filling entries).
  TGroupCluster* FCluster = nullptr;

 protected:
  // The unit's NFP around itself into FPartNfp; false when it is not exactly one path.
  bool CalcSelfNfp(TNestPartShape* Unit, double Radian, bool WithOffset, std::int32_t Count);
  // Lattice placement on a copy of the region: the unit's array at the angle.
  TVPoint2DList NestLarge(TPaths Region, TNestPartShape* Unit, double Radian);
  // The lattice of the array vectors (turned so that ArrayTrans1 lies along +x and ArrayTrans2
  // points up) in the region turned alike: at most FRestAmt points, model units, same frame.
  TVPoint2DList NestLattice(const TPaths& Region, const TArrayInfo& Info) const;
  // Greedy placement of up to FRestAmt copies (at least one in a non-empty region).
  TVPoint2DList NestSmall(TPaths Region, TNestPartShape* Unit, double Radian);
  // The chosen corner of the region (integer units); size and step in integer units, directions
  // in radians. Reads the chord table.
  TIntPoint ChooseBestPos(const TPaths& Region, double Size, double Step, double DirA, double DirB) const;
  // Fills FPartNfpAngLen: 361 chords of the first FPartNfp path, model units.
  void GetAngLen();
  // The chord-table entry of a direction in radians ([0, 2π]).
  double ChordAt(double Radian) const;
  std::unique_ptr<TNestPartBlock> RegularNest(const TPaths& Region, TNestPartShape* Unit, double Radian,
                                              bool WithOffset, std::int32_t Count, bool LatticeFirst);

  // Steps of the hole filling; placed-part lists are owning, amounts lowered by the parts placed.
  TVPolyline2DList GetInnersAndSort(TNestPartShape* Host);
  std::unique_ptr<TNestedParts> NestInRemnant(const TVPolyline2D& Region, TNestPartShape* Shape,
                                              std::int32_t& Amount, bool Second);
  std::unique_ptr<TNestedParts> NestInVHRemnant(const TVHPolygonList& Remnant, TNestPartShape* Shape,
                                                std::int32_t& Amount);
  std::unique_ptr<TNestedParts> SecondNest(const TVHPolygonList& Remnant, TNestPartShape* Shape,
                                           std::int32_t& Amount);
  TVHPolygonList GetRemain(const TVPolyline2D& Region, const TNestedParts* Placed) const;
  TVHPolygonList GetVHSRemain(const TVHPolygonList& Remnant, const TNestedParts* Placed) const;
  // The free part of the subject paths (integer units) around the placed parts.
  TVHPolygonList CutPlaced(TPaths Subject, const TNestedParts& Placed) const;
  // The spacing the hole filling keeps for a shape: its own gap distance, at least the job's
  // PartGapDist (a part that gives no spacing of its own keeps the job's).
  double SpacingOf(TNestPartShape* Shape) const;

  TPaths FPartNfp;
  std::vector<double> FPartNfpAngLen;

 private:
  TNsParam FNestParam;
  std::int32_t FFilter;
};

}  // namespace quorvan
