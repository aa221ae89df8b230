// Strip groups: the strip generator of one plate reduces the job's near-rectangular input parts to
// rectangles, runs the strip search or the plate-filling strips on them and turns every strip it
// keeps into a part group whose members are the strip's copies at their final turn and place.
//
// Contract of the unit:
// - A generator serves one plate (origin to FPlateRightTop, strips along X) with one spacing.
//   Every generator call clears both maps, registers its own rectangles (a rectangle whose shape
//   box does not start at the origin within 1e-6 is moved there and the shift kept in
//   FAttachTrans), frees them at its end and answers a new owning group list, never null.
// - Levels are percentages: the strip helper's acceptance level and the scale of the length
//   thresholds.
// - Every shape that a generator looks at must be an input part (TNestPart); another shape
//   raises ENestError "Invalid class typecast" at its type check (StripAll checks every shape,
//   the others the shapes that pass their first test).
// - GenGroupFromStrip raises ENestError "Error in Strip Calc!" for a strip whose rectangle is not
//   registered. Strip groups are never commoned here (also with no spacing) and keep rotation
//   count 0; YPairGroups' groups are turned by a quarter turn and commoned below a 1e-6 spacing.
// - AdjustToCommon moves a strip group's parts onto common cuts only while it holds no
//   common-cut groups, then rebuilds the outline; the score stays as it was.
// - Not thread-safe: one generator per caller thread. Engine and geometry errors pass on.
#pragma once

#include <map>
#include <memory>

#include "grouping/StripModel.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/Point2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPartShapes;
struct TNsParam;

class TNestStripGroup : public TNestPartGroup {
 public:
  // Commoned when Gap < 1e-12; an empty common-cut group list.
  TNestStripGroup(TNestDocument* NestDocument, double Gap);
  ~TNestStripGroup() override;

  // Takes the list over when it is given (the former one is freed).
  void SetCoedged(std::unique_ptr<TNestedPartGroupList> Groups);
  TNestedPartGroupList& CoedgedGroups() { return *FCoedgedGroups; }
  void SetScore(double Score);

  bool FIsSingle = false;
  bool FAlignX = false;
  bool FIsNested = false;

 private:
  std::unique_ptr<TNestedPartGroupList> FCoedgedGroups;
};

class TStripGen {
 public:
  TStripGen(double PlateX, double PlateY, double Gap);

  double GetPlateWidth() const { return FPlateRightTop.x; }

  // Strip groups of near-rectangular parts; empty for fewer than two shapes.
  std::unique_ptr<TNestPartGroupList> StripAll(const TNestPartShapes& Shapes, double XMargin, double Level);
  // Full-width strips of the key part with other parts.
  std::unique_ptr<TNestPartGroupList> StripFull(TNestPartShape* KeyPart, const TNestPartShapes& Shapes,
                                                double Level);
  // Pairs of two large parts that together fill the plate.
  std::unique_ptr<TNestPartGroupList> PairGroups(const TNestPartShapes& Shapes, double Level);
  // Two-part strips across the plate, turned by a quarter turn.
  std::unique_ptr<TNestPartGroupList> YPairGroups(const TNestPartShapes& Shapes, double Level);
  // Always null.
  std::unique_ptr<TNestPartGroupList> FullPlateStrips(const TNestPartShapes& Shapes, double Level);

  // A new strip group of the strip's placed rectangles (see the header comment).
  std::unique_ptr<TNestStripGroup> GenGroupFromStrip(const TNestStrip& Strip);
  // Common cuts for a strip group without common-cut groups (see the header comment).
  static void AdjustToCommon(TNestStripGroup& Group, const TNsParam& Param);

 private:
  void ClearMaps();
  TRectPart* Register(TNestPartShape* Shape, TRectPartList& Rects);
  TNestPartShape* ShapeOf(const TRectPart* Rect) const;
  std::unique_ptr<TNestPartGroupList> Groups(const TNestStripList& Strips);

  TPoint2D FPlateRightTop;
  double FGap;
  std::map<const TRectPart*, TNestPartShape*> FPartMap;
  std::map<const TRectPart*, TPoint2D> FAttachTrans;
};

}  // namespace quorvan
