// No-fit polygons (NFPs): the calculator, the NFP record and its types.
//
// Contract of this layer:
// - Coordinates are integer paths at model units × 100000 (ToIntCoord, halves to even). The
//   subject moves, already turned, with its own origin as reference point; the object stays.
// - Outer NFP (inner = false): the region of translations t at which subject + t overlaps the
//   object, i.e. object ⊕ (−subject). Its interior is overlap, its boundary is touching. Its holes
//   are exactly the free places: the subject wholly inside a hole of the object, the object wholly
//   inside a hole of the subject, and closed pockets between the outlines. Lists of several
//   polygons give the union over all pairs.
// - Inner NFP (inner = true): the translations at which the subject lies within the object's
//   material: the inner-fit region of each object polygon's outer ring minus the outer NFP of each
//   of its holes taken as solid. A hole of the object that fits wholly inside a hole of the subject
//   is no obstacle there. Every subject polygon must fit (intersection over the subject polygons);
//   several object polygons give the union of their regions.
// - Answers: outer rings positive (ClipperLib::Orientation true), holes negative; inputs in either
//   orientation give the same result (ring 0 of a polygon is its outer ring by position).
//   Impossible or zero-area regions (an exact fit) answer empty paths with the computed type.
// - Answers carry no spikes: the convolution's out-and-back loops along edges that rounding left
//   almost but not exactly parallel resolve into needles of next to no width reaching into
//   places outside the region; every vertex within 1.415 integer units of the line of its
//   neighbours is dropped (Clipper's CleanPolygons), so a ring moves by no more than that.
// - Degenerate input (a ring of fewer than 3 distinct points or zero area) is ignored; a
//   non-finite coordinate or one beyond ±1e9 model units raises ENestError.
// - Types: 0 < 1 < 2 < 3; 0 is no NFP, 3 the exact one. The calculator is exact for every asked
//   type and answers 3. HighestNFPType is the process-wide ceiling that drivers set while workers
//   compute (atomic); no cheaper kind of NFP exists yet, so it selects nothing and the exact route
//   answers 3 whatever it holds.
// - Method: the convolution of the boundaries (see NFPConvolution.h) resolved by one Clipper
//   operation per pair (large convolutions first lose their inner segments to a convex core of
//   the sum, NFPCore.h); two convex outlines without holes are summed by a linear merge of their
//   edges; an axis-parallel rectangular container gives its inner-fit rectangle directly. Outer
//   rings whose convolution would cost more to resolve than the union of their convex pieces'
//   pairwise sums are summed by their pieces instead (NFPPieces.h): the cost of the convolution is
//   taken as its segments times the segments a scan line meets on average (the union's crossings
//   follow that product), that of the pieces as the edges of their sums, seven times over; a
//   pair of fewer than 1000 segments stays with the convolution, and one of 8000 segments or more
//   (or 1000 or more of which a scan line meets 100 on average) whose pieces give no more than
//   2.5 edges of sums per segment goes by the pieces too (combs, gears, many-spiked stars and
//   traced contours, rectangles against combs). The holes that can hold the other outline are
//   then taken out of that sum as out of the convolution's; an obstacle of an inner-fit region
//   (a hole of the container taken as solid, without a hole of the part that can hold it) is
//   chosen the same way. An inner-fit region resolves the
//   convolution of each hole of the container (an obstacle) by a call of its own before one
//   difference takes the resolved obstacles from the fit region, so no call resolves the loops of
//   more than one obstacle (a plate's free area holds one per island of placed parts; see
//   NfpLargestInnerResolve). Should the convolution ever fail to close (an internal invariant),
//   the plain route of NFPReference.h answers instead.
// - The subject and object texts are diagnostics only: a failure raises ENestError naming both.
// - All operations are free of shared mutable state and may run on many threads at once. The
//   union of one large sum by pieces shares its independent steps with helper threads where the
//   budget of NFPParallel.h leaves any (the answer is the one the calling thread alone gives).
// - Stop: NfpTerminated is the process-wide stop of NFP work. While it is set, a calculation in
//   progress ends at its next check (between the vertices of a convolution, its loops and each
//   Clipper call) with ENestError "NFP calculation stopped"; a single Clipper call is never cut.
//   The dispatcher sets it with its other stop flags and clears it when a job starts; the engine's
//   region clipping checks it too (NfpCheckStop).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

extern std::atomic<bool> NfpTerminated;

// The most convolution segments that one Clipper call of the calling thread's last
// TNFPCalculator::CalcNFP resolved at once on the inner-fit route (0 after an outer NFP or a
// rectangular container without holes): a figure for tests and benchmarks. It is that of the
// container's outer ring or of its largest single obstacle, whatever the number of obstacles.
std::size_t NfpLargestInnerResolve();

// The routes by which the calling thread's last TNFPCalculator::CalcNFP summed its pairs of rings
// (an outer ring with an outer ring, or an inner-fit region's ring or obstacle with the subject):
// a figure for tests and benchmarks. An axis-parallel rectangular container's fit region counts
// on no route.
struct TNfpRoutes {
  std::size_t Convex = 0;       // two convex rings merged
  std::size_t Pieces = 0;       // by their convex pieces (NFPPieces.h)
  std::size_t Convolution = 0;  // by the convolution of the rings
};
TNfpRoutes NfpLastRoutes();

// Raises ENestError "NFP calculation stopped" while NfpTerminated is set, and marks the calling
// thread as stopped (TakeNfpStopMark).
void NfpCheckStop();
// Whether NfpCheckStop raised on the calling thread since the last call; clears the mark. A worker
// tells by it a job the stop ended (no failure) from one that failed, however the error was
// wrapped on its way and whatever the stop flag holds by then.
bool TakeNfpStopMark();
// Sets that mark on the calling thread: a stop raised on a helper of its calculation
// (NFPParallel.h) and raised again here.
void NfpMarkStopRaised();

// The best type callers may ask for; 3 at start. Written by the drivers while workers compute.
extern std::atomic<TNFPType> HighestNFPType;

class TNFPCalculator {
 public:
  static TNFP CalcNFP(const TVHPolygonList& subject, const TVHPolygonList& object, bool inner, TNFPType type,
                      const std::string& subjectText, const std::string& objectText);
  // About the convolution segments that CalcNFP (inner) resolves for the subject in the container:
  // the loops of each container polygon's outer ring that is no axis-parallel rectangle and of
  // each of its holes, with every subject polygon that can fit there. Made, not resolved, and
  // counted only until they exceed Limit (an answer above Limit means "more"), so it costs next
  // to nothing beside the calculation itself; a driver can choose another route for a region
  // whose calculation would take long. Raises like CalcNFP on a coordinate out of range.
  static std::size_t InnerFitSegments(const TVHPolygonList& subject, const TVHPolygonList& container,
                                      std::size_t Limit);
  // Turns the NFP about the origin (points rounded, halves to even), then grows it by offset
  // integer units with the join kind (see NFPOffset.h; the engine passes 3 and pi/2 + 1e-6); a
  // negative offset shrinks it (holes grow), a vanished region gives empty paths. The type is
  // kept and the input unchanged.
  static TNFP RotateAndOffsetNFP(const TNFP& nfp, double radian, std::int32_t offset, int joinType,
                                 double limitAngle);
  static bool DoesNFPTypeSatisfied(TNFPType required, TNFPType actual) {
    return TNFPTypeUtils::DoesNFPTypeSatisfied(required, actual);
  }
  static TNFPType WorseType(TNFPType a, TNFPType b) { return TNFPTypeUtils::WorseType(a, b); }
};

// A second face of the calculator holding the asked type: Nfp(container, part, inner, paths)
// writes the NFP of the part (the subject) against the container (the object).
class TPartNFP {
 public:
  explicit TPartNFP(TNFPType type) : FNFPType(type) {}
  void Nfp(const TVHPolygonList& container, const TVHPolygonList& part, bool inner, TPaths& paths) const;
  void Nfp(const TVPolyline2D& container, const TVPolyline2D& part, bool inner, TPaths& paths) const;
  TNFPType NFPType() const { return FNFPType; }

  // The inner-fit region of a rectangle (its own origin as reference point) in a rectangular
  // container: the translations t with rect + t inside container, as one positive rectangular
  // path at integer units (each corner converted by ToIntCoord, then subtracted). Like the
  // calculator, a rectangle that does not fit or fits exactly in one direction (a region
  // without area) answers empty paths; so does an invalid or non-finite rectangle.
  static TPaths CalcRectInnerNfp(const TRect2D& container, const TRect2D& rect);

 private:
  TNFPType FNFPType;
};

// The NFP of several outlines that move together (a part's or a group's outlines at one turn)
// against a container, through the calculator: with inner, the translations at which every
// outline lies in the container's material (the intersection of the outlines' inner regions);
// without it, the translations at which some outline overlaps the container (the union). The
// answer carries the type asked for (the calculator's exact answer satisfies every type).
class TPartsPackNFP {
 public:
  static TNFP CalcNFP(const TVHPolygonList& outlines, const TVHPolygonList& container, bool inner, TNFPType type);
};

}  // namespace quorvan
