// The input part: one kind of part of a job as the host hands it over (TNestPart), and its
// mirrored twin (TNestMirrorPart).
//
// A part is built from a host part (INestPart): its outline is cleaned (Douglas-Peucker
// simplification of dense outer loops and of dense circular holes, removal of small holes, hole
// order; a simplification only ever adds material, and one that would leave some of the host
// outline outside is not kept), and the part then presents itself to the engine as an engine
// part (IENestPart) through its own geometric pack, so every NFP the nesters ask for is computed
// on the cleaned outline; the outline before hole removal is kept for output when holes were
// dropped. The part keeps its host part, its counts (total, amount still to place, total before
// merging), the master link of merged identical parts, the link to its mirrored twin and the
// regular angle.
//
// Contract of the unit:
// - Mirroring. AdditionalMirror mirrors the line-arc outline, the polygon outline and the kept
//   initial outline with one mirror, about the x axis (y -> -y, TVHPolygonList::MirrorX), each
//   before it is turned by AdditionalRadian. The matching point mirror is TPoint2DUtils::YMirror:
//   a copy placed at (r, t) on the unmirrored outline stands, mirrored, at (−r, YMirror(t)) on the
//   mirrored part.
// - Construction takes no lock and touches no shared state but the id source (GetLogUID) and the
//   host part (which must answer from several threads at once); the document's parameters and
//   part-kind count are only read. Parts are built on several threads at once.
// - Construction refuses, with ENestError "Error In FUNC[TNestPart.Create]" and before anything
//   of the outline is read, a null host part, a host part without geometry pack or whose pack
//   holds no engine part, and an engine part whose polygon outline is absent or whose first
//   polygon has no loop. Nothing is leaked: the part under construction is released as a whole.
// - A line-arc outline that is absent or empty makes the part not circular.
// - Counts. FAmount and FTotal are atomics, so that the unlocked reads (GetAmount, GetTotal) and
//   the locked writes never race. AddAmount takes lock B; AddAmountWithMirror takes lock B and
//   calls AddAmount; AddTotalWithMirror takes lock A, then lock B; ResetAmount takes lock A.
//   AddAmount changes the amount in one atomic step: a result below 0 writes
//   "[Error] TNestPart.AddAmount: 零件数量<0" to the error log and raises ENestError with the same
//   text, leaving the amount unchanged; a result beyond the 32-bit range raises
//   "[Error] TNestPart.AddAmount: amount out of range", unchanged as well. IncTotal,
//   SetMasterInfo and SetNewMasterPart take no lock: they run while the job is set up.
// - A mirror part answers its source's amount and total and passes AddAmount on to its source
//   (its own count fields keep their construction values, except that ResetAmount of the source
//   writes its amount field). A mirror part without source answers its own fields.
// - The engine-part face does no reference counting: the part lives as long as its owner keeps
//   it, and must outlive every engine structure that refers to it.
// - FMinimumHullArea is process-wide (an atomic; 0 at start, set only by the host): holes of a
//   smaller area may be dropped during construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/EngineIntf.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan {

class TNestPlate;

// The preferred angle code of a part for one plate.
struct TPartBetterAngle {
  std::int32_t BetterAngle = -1;
  TNestPlate* ForPlate = nullptr;  // borrowed

  static TPartBetterAngle Create(std::int32_t Angle, TNestPlate* Plate) { return {Angle, Plate}; }
};

// The master part of a merged part and this part's transform relative to it: the part turned by
// Angle (degrees) about the origin, then moved by Trans, covers its master.
struct TMasterInfo {
  TNestPartShape* Part = nullptr;  // borrowed
  double Angle = -1.0;
  TPoint2D Trans;

  static TMasterInfo Default() { return {}; }
};

class TNestPart;

// The input parts of a job in one owning store; shape lists refer to them.
using TOwnedNestParts = std::vector<std::unique_ptr<TNestPart>>;

class TNestPart : public TNestPartShape, public IENestPart {
 public:
  // The part of a host part (see the header comment). AdditionalMirror and AdditionalRadian are
  // the job's extra mirror and turn; SimplifyInner and ContinueNested gate the simplification of
  // circular holes.
  TNestPart(TNestDocument* NestDocument, std::shared_ptr<INestPart> Part, bool AdditionalMirror,
            double AdditionalRadian, bool SimplifyInner, bool ContinueNested);
  // A part of one polygon with an amount and a gap, for hand-over to a host service.
  static std::unique_ptr<TNestPart> CreateTemp(TNestDocument* NestDocument, const TVHPolygon& Shape,
                                               std::int32_t Amt, double Gap);
  ~TNestPart() override;

  // Holes below this area may be dropped during construction (see the header comment).
  static std::atomic<double> FMinimumHullArea;

  // Tolerance of the outer-loop simplification for an outer loop of PointCount points of a part
  // with the gap GapDist in a job of PartsCount part kinds (construction steps: the point-count
  // table, circular parts, large jobs, common edges of every part).
  static double OuterSimplifyTolerance(std::size_t PointCount, bool Circular, const TNsParam& Param,
                                       std::int32_t PartsCount, double GapDist);
  // Whether a part counts as circular for the simplification: its line-arc outline is one polygon
  // whose outer ring is a circle, or its first line-arc polygon has an outer ring of more than one
  // element and the polygon outer loop is similar to a circle. An empty line-arc outline is not
  // circular.
  static bool IsCircularPart(const TLABHPolygonList& LABPolygons, const TVPolyline2D& Outer);

  // --- Overrides of the shape ---
  std::int32_t GetAmount() override;
  // The largest first hole over the polygons (loop 1 of each), computed once under lock B.
  double GetMaxHole() override;
  std::int32_t GetTotal() override;
  bool GetMirrorNest() override { return FMirrorNest && FMirror != nullptr; }
  const TVHPolygonList* GetInitPolygons() override { return &FInitPolygons; }
  bool GetHoleBanned() override { return FHoleBanned; }
  std::int32_t GetMasterAmount() override;
  bool GetIsAllSlave00() override { return FIsAllSlave00; }
  void AddAmountWithMirror(std::int32_t n) override;
  TNestPartShape* ShapePart() override;
  bool IsMaster() override { return FTotal.load() > FInitTotal; }
  bool IsSlave() override { return FTotal.load() == 0 && FInitTotal > 0; }
  bool IsOnlyOneShape() override;

  // --- Arcs and feature refinement (NestPartFeatures.cpp) ---
  // Arc-like (FArcType 1): classified once, under lock A and then lock B, when FArcType is still
  // below 0; a part whose MABB ratio is below 0.55 is arc-like when its free array pitch with
  // spacing is short against its short MABB edge plus the spacing (ratio below 0.61, or below 0.7
  // with a pitch below 0.41 of the box's shorter side). A class set earlier (2 by the regular
  // angle) answers false without classifying; a classification that raises leaves FArcType at 0.
  bool GetIsArc() override;
  // The arc rule on the pitch over (short MABB edge + spacing) and the pitch over the box's
  // shorter side: below 0.61, or below 0.7 with the second below 0.41 (both strict).
  static bool IsArcByPitch(double PitchRatio, double PitchToSide) {
    return PitchRatio < 0.61 || (PitchRatio < 0.7 && PitchToSide < 0.41);
  }
  // The angle in degrees, [0, 360), that lays the part along x: the regular angle + 90 for a
  // slender stacking part with a regular angle strictly inside (0, 360), else the turn that brings
  // the free array vector onto +y; half a turn more when the turned part's centroid would lie in
  // the right half of its box.
  double CalcLArcXAngle();
  // The classification of the shape, and under lock A the promotion of a general part of fill
  // ratio below 0.86 to class 6 when it pairs with its half-turned copy into a rectangle. The
  // promotion is not remembered when it fails, so a class-1 part repeats it on every call. The
  // pair NFP it needs is asked for only when the outline leaves the promotion possible (a part
  // with 5 % of its area or more in every corner triangle that the pair steps leave out of its
  // box cannot pass them, whatever the pair); that test reads the outline only and is made once.
  // Where the classification has asked for the spaced NFP of the part around itself already
  // (PitchesBeforePair), the promotion's last step, the two array pitches along the axes, comes
  // first: a part whose pitches do not span its box is not promoted whatever its pair, and the
  // pair NFP is not asked for. The class is that of the promotion's own order.
  std::uint8_t GetShapeFeature() override;
  // Whether the promotion tests the array pitches before it asks for the pair NFP: the base
  // classification runs the stacking test (fill ratio below 0.89 outside the circle band) and that
  // test or the arc test asks for the spaced NFP around itself at angle 0 (fill ratio below 0.62,
  // or a MABB ratio below 0.55). The outline's measures only; no engine call.
  bool PitchesBeforePair();
  // Makes this part's promotion keep the order pair NFP first, pitches last (called before the
  // classification): the order against which the shortcut is checked.
  void AskPairBeforePitches() {
    TCSGuard guard(FCriticalSection);
    FPitchesFirst = false;
  }
  // The outline test of that promotion, for an outer loop of area a with the box B, the hull area
  // and the fill ratio of the part: false when every corner triangle that the pairing steps leave
  // out of B (one whole side as a leg, the other at least as long as the fill test allows) holds
  // 5 % of a or more, so that no pair with the half-turned copy can pass them.
  static bool MayPairIntoRectangle(const TVPolyline2D& Outer, const TRect2D& B, double Hull, double Fill);
  // Leaves that outline test out of this part's classification (called before it): the full
  // classification, against which the test is checked.
  void SkipPairOutlineTest() {
    TCSGuard guard(FCriticalSection);
    FPairMayMakeRectangle = 1;
  }
  // The line-arc outline of the part's first engine part is one polygon whose outer ring is a
  // circle.
  bool OutIsRealCircle();
  // The smallest circle enclosing the outer loop of polygon 0 (radius; Centre its centre); radius
  // 0 at (0, 0) without an outer loop. No lock.
  double CalcCoverCircle(TPoint2D& Centre) override;
  // The minimum-area bounding rectangle of the outer loop of polygon 0. No lock.
  void CalcMabb(TVPolyline2D& Rect) override;
  // A new convex hull of the outer loop of polygon 0; the caller owns it. No lock.
  TVPolyline2D CalcConvex() override;

  // --- Counts ---
  virtual void AddAmount(std::int32_t n);
  void AddTotalWithMirror(std::int32_t n);
  void ResetAmount();
  void IncTotal(std::int32_t n);

  // --- Master and slave ---
  void SetMasterInfo(const TMasterInfo& Info);
  void SetNewMasterPart(TNestPartShape* Shape);
  const TMasterInfo& Master() const { return FMasterInfo; }
  std::int32_t InitTotal() const { return FInitTotal; }

  // --- Other fields ---
  const std::shared_ptr<INestPart>& Source() const { return FSource; }
  TPartBetterAngle& RecommendAngle() { return FRecommendAngle; }
  TNestGeometricPack* RegularGeom() const { return FRegularGeom.get(); }

  // --- Engine-part face (IENestPart) ---
  const TLABHPolygonList* GetOriShape() override { return FLABPolygons.get(); }
  const TVHPolygonList* GetShape() override { return &FPolygons; }
  std::string GetName() const override { return "(未命名)"; }
  bool CanCoEdge() const override { return !FDisableCommon; }

  // --- Regular angle ---
  // The turn (degrees) that lays the part in its most regular position for array nesting: the
  // long MABB edge onto the x axis for compact parts, the first array vector onto the y axis for
  // arc-like and strip-like parts (which it classifies, FArcType 1 or 2). Searched once: later
  // calls, and calls on a part that already has an angle below 360, answer the stored angle. A
  // non-zero angle keeps a clone of the pack turned to it (RegularGeom) and the hull-to-MABB ratio.
  // Runs on one thread per part at a time, while no other thread uses the part; it takes lock A
  // only for the box at angle 0 (the measures it reads take their own locks), and engine errors of
  // the array translation pass through.
  double CalcRegularAngle();
  // FRegularAngle (361 while not searched).
  double GetRegularAngle() override { return FRegularAngle; }
  // The hull-to-MABB ratio of the regular pack; 0 without a pack.
  double GetRegularRatio() override;
  // With a regular pack, the box at the regular angle and its longer and shorter side; otherwise
  // the answers of the shape.
  TRect2D RegularBoundBox() override;
  double RegularLength() override;
  double RegularWidth() override;
  // Area common to this part's and APart's outer loops, each turned by its regular angle (an angle
  // not searched yet, 360 or more, turns by 0) and laid with the centres of their boxes at those
  // turns together (the regular boxes, but for a part that carries a regular angle without its
  // pack, whose box at angle 0 would not match its turned outline); OverlapTrans receives that
  // centre difference. When the common area is one piece the answer is its area and OverlapTrans
  // is turned back into this part's unturned frame; otherwise (disjoint, or several pieces) the
  // answer is 0 and OverlapTrans stays unturned. A null part, or one without outer loop, raises
  // ENestError.
  double RegularOverlapArea(TNestPart* APart, TPoint2D& OverlapTrans);

  // --- Replacement parts ---
  // A new part of class T (TNestPart or a class derived from it) on OriPart's document with the
  // outline Shape (copied; the caller keeps it) and everything else taken over from OriPart: the
  // host part, total (also as the amount), initial total, rotation, arc, hole, unit-angle, master,
  // regular-angle (without pack) and common-edge fields, the recommended angle, the line-arc
  // outline, and the priority, nest priority and mirror-nesting flag. The initial outline is
  // OriPart's with Shape's outer loop in place of its first outer loop. The shape class, width
  // and caches start empty. A Shape without outer loop raises ENestError.
  template <class T = TNestPart>
  static std::unique_ptr<T> CreateNewPart(TNestPart& OriPart, const TVHPolygon& Shape);
  // A simpler replacement of a dense circle-like part (a sampled circle) or of a dense
  // rectangle-like part (its box), of the part's own class; null when none is worth making (and
  // for a slave). PartsCount is the number of part kinds of the job. Never raises for its own
  // reasons. The replacement stands in for the part in every collision and NFP test, so it holds
  // the whole part: the sampled circle is grown about its centre until its chords pass outside
  // every point of the outer loop (they would cut into the corners that touch the enclosing
  // circle), and a replacement whose material does not hold all of the part's (an island of the
  // part inside one of its holes, for one) is not made.
  std::unique_ptr<TNestPart> CalcSimplifiedPart(std::int32_t PartsCount);
  // Engine parts "Vantel": from the outer loop alone, an engine part that may share edges and
  // carries the line-arc outer loop when this part may share edges; from the convex hull of the
  // outer loop, one without line-arc outline that shares no edges. The caller owns them. A part without polygon or outer loop raises "Error In
  // FUNC[CreateOutlineNePart]" or "Error In FUNC[CreateConvexNePart]".
  std::unique_ptr<TNeNestPart> CreateOutlineNePart();
  std::unique_ptr<TNeNestPart> CreateConvexNePart();
  // Both are input parts whose line-arc outlines (an absent one counts as empty) agree in the
  // number of polygons, of loops per polygon and of segments per loop.
  bool OriShapeIsSameCount(TNestPartShape* AShape) override;

 protected:
  // Passkey of the blank constructor: only the part's own class functions make one.
  class TPassKey {
   private:
    friend class TNestPart;
    TPassKey() = default;
  };

 public:
  // A blank part on the document (the shape defaults); for CreateNewPart.
  TNestPart(TPassKey, TNestDocument* NestDocument);

 protected:
  bool Implements(const TGUID& iid) const override;
  // Takes over everything but the outline from OriPart (see CreateNewPart).
  void TakeOverFrom(TNestPart& OriPart, const TVHPolygon& Shape);

  std::shared_ptr<INestPart> FSource;
  std::atomic<std::int32_t> FTotal{0};
  std::atomic<std::int32_t> FAmount{0};
  std::int32_t FInitTotal = 0;
  TMasterInfo FMasterInfo;
  TPartBetterAngle FRecommendAngle;
  double FRegularAngle = 361.0;
  double FRegularRatio = 0.0;
  std::unique_ptr<TNestGeometricPack> FRegularGeom;
  bool FHoleBanned = false;
  bool FMirrorNest = false;
  bool FIsAllSlave00 = true;
  TVHPolygonList FInitPolygons;

 private:
  // The outline test of the class-6 promotion: -1 not yet made, 0 the promotion cannot succeed,
  // 1 it may (read and written under lock A).
  std::int8_t FPairMayMakeRectangle = -1;
  bool FPitchesFirst = true;  // PitchesBeforePair may put the pitches first (under lock A)
  struct TTempTag {};
  TNestPart(TTempTag, TNestDocument* NestDocument, const TVHPolygon& Shape, std::int32_t Amt, double Gap);
  // Adds the part's own engine face to its pack at (0, 0), rotation 0.
  void AddOwnFace();
  // Polygon 0 with more than two loops: loops by area, largest first.
  void SortFirstPolygonLoops(bool Orient);
  // FFillRatio and the unit angle once the hull area is known.
  void FinishFillRatio();
};

template <class T>
std::unique_ptr<T> TNestPart::CreateNewPart(TNestPart& OriPart, const TVHPolygon& Shape) {
  static_assert(std::is_base_of_v<TNestPart, T>, "a replacement part is an input part");
  std::unique_ptr<T> part(new T(TPassKey(), OriPart.NestDocument()));
  part->TakeOverFrom(OriPart, Shape);
  return part;
}

// The mirrored twin of a part, built by the part constructor from the host part's mirrored twin.
class TNestMirrorPart : public TNestPart {
 public:
  using TNestPart::TNestPart;
  ~TNestMirrorPart() override;

  std::int32_t GetAmount() override;
  std::int32_t GetTotal() override;
  bool IsMirror() override { return true; }
  void AddAmount(std::int32_t n) override;

 private:
  TNestPart* SourcePart() const;
};

}  // namespace quorvan
