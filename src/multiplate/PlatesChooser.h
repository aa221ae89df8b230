// The plate chooser: which stocked rectangular plate sizes a job should cut, and how many sheets
// of each, in the order of use.
//
// Every part kind becomes a rectangle with an amount (its bound box; a pair group's box for half
// the copies of a shape that has a good group; the turned minimum-area box of an irregular shape
// when parts may turn freely) and every plate size a space with a count. AutoChoose then either
// answers at once (parts need nearly all plate area: every plate, largest first; plates huge
// against the parts with few clearly different sizes: a bounded knapsack over the areas) or runs
// the trial loop: pack the remaining rectangles on each promising size, keep the best size by
// ComparePlateResult, take as many sheets as the packing can be repeated, deduct and go on.
//
// Contract of the unit:
// - AutoRecommend answers a new list (possibly empty) the caller owns. A job qualifies when the
//   evaluation sets FPartFlag 1 and at least 2 spaces remain; else the answer is empty.
// - A continued plate with no fixed parts yet (counter 0) whose ratio is above 1 stops the plate
//   scan with FPartFlag -5; that flag is kept (the part evaluation does not overwrite it), so such
//   a job is never recommended from a cut-short plate list.
// - RestoreRecommendOrder checks every recommended sheet against the plates first and raises
//   ENestError "Error Message", with no plate changed, when a size has too few sheets. A plate
//   standing for several identical sheets (its ratio) serves that many sheets of its size and
//   gets the order of the first of them.
// - The trial loop ends when no rectangle remains, when a step finds no packing, after 20000 ms on
//   Clock(), when the deduction finds a negative amount ("Somethine Wrong in
//   [TNestPlatesChooser]" logged), when a repeat count comes out below 1 ("Wrong Amount!" logged;
//   the loop ends with the entries so far, no 0-sheet entry), or when RectNestTerminated is set
//   (the result is then emptied).
// - RunDfsNest, GetTotalArea and CalcCutRatio only read the chooser: several threads may run
//   them at once while nothing else changes it. RunDfsNest is virtual so that a test can put a
//   packer of its own in its place.
// - Sorts are stable. Nothing is raised by the choice itself, except ENestError "Error" when the
//   knapsack answers more sheets of a size than are stocked (a broken invariant).
// - The fields are public for inspection; only the chooser's own operations change them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TGroupClusterDict;
class TNestPartShape;
class TNestPartShapes;
class TNestPlates;

class TNestPlatesChooser {
 public:
  TNestPlatesChooser(const TNestPartShapes& Parts, TNestPlates& Plates, const TNsParam& Param,
                     TGroupClusterDict* Clusters);
  TNestPlatesChooser(const TNestPartShapes& Parts, const TNestSpaceList& Spaces, const TNsParam& Param,
                     TGroupClusterDict* Clusters);
  virtual ~TNestPlatesChooser() = default;
  TNestPlatesChooser(const TNestPlatesChooser&) = delete;
  TNestPlatesChooser& operator=(const TNestPlatesChooser&) = delete;

  static std::unique_ptr<TNestSpaceList> AutoRecommend(const TNestPartShapes& Parts, TNestPlates& Plates,
                                                       const TNsParam& Param, TGroupClusterDict* Clusters);
  static bool CanbeRecommended(const TNestPartShapes& Parts, TNestPlates& Plates, const TNsParam& Param,
                               TGroupClusterDict* Clusters);
  // The list with each size replaced by the own bound box of the first matching free rectangular
  // plate; entries of no such size are dropped.
  static std::unique_ptr<TNestSpaceList> CreateResultSpaces(const TNestSpaceList& Recommended, TNestPlates& Plates);
  static bool RestoreRecommendOrder(const TNestSpaceList& Recommended, TNestPlates& Plates);
  // Subtracts the chosen counts from the spaces of the same size code (the last such space).
  static void DeductSpaceList(TNestSpaceList& Spaces, const TNestSpaceList& Chosen);

  virtual std::unique_ptr<TNestSpaceList> AutoChoose();
  virtual void ProcessResult(TNestSpaceList& Result);

  // The trial packing of all remaining rectangles on the plate (ids index FPartsNum).
  virtual TNestedRects RunDfsNest(const TRect2D& Plate) const;
  double GetTotalArea(const TNestedRects& Rects) const;
  std::int32_t CalcCutRatio(const TNestedRects& Rects, std::int32_t Amount) const;
  bool DeductPartNum(const TNestedRects& Rects, std::int32_t N);
  std::int32_t IsSpecialType();
  void BigFirstOrder(TNestSpaceList& Result);
  void GlobalChoose(TNestSpaceList& Result);
  void SetForbidPlates(const std::vector<double>& Usage, std::int64_t Elapsed);
  // Turns one packing into a block of placed parts (the shapes behind the rectangles, turned and
  // moved as their rectangles were) on the space's size with its count as cut ratio, appended to
  // FResultBlocks; nothing when no part could be made. Nothing in the choice calls it.
  void GenerateChoosedBlock(const TNestSpace& Space, const TNestedRects& Rects);

  TNestRectList FPartsNum;
  TNsParam FNestParam;
  double FNestGap = 0.0;
  std::int32_t FPartFlag = 0;
  double FTotalHullArea = 0.0;
  double FMinRectArea = 3.4028234663852886e38;
  double FMaxRectArea = 0.0;
  double FInitPartArea = 0.0;
  double FLeastPartArea = 0.0;
  std::int32_t FLeastPartAmount = 0;
  double FMaxPlateArea = 0.0;
  double FMinPlateArea = 0.0;
  double FTotalPlateArea = 0.0;
  double FTotalSpaceArea = 0.0;
  std::vector<TNestPartShape*> FOriShapes;   // borrowed
  TNestSpaceList FPlates;
  std::vector<TNestPartShape*> FCurrShapes;  // borrowed
  std::unordered_map<TNestPartShape*, TPoint2D> FShapeTransDict;
  std::unordered_map<TNestPartShape*, double> FShapeRotDict;
  TNestPartBlockList FResultBlocks{true};

 protected:
  // Copies of rectangle J alone on the plate, at most its amount.
  TNestedRects SingleKindNest(const TRect2D& Plate, std::int32_t J) const;
  // Smallest and largest space area and the total area, over the spaces with the flag false.
  void RecomputePlateAreas(const std::vector<bool>& Skip);

 private:
  void Init(const TNsParam& Param);
  void BuildParts(const TNestPartShapes& Parts, TGroupClusterDict* Clusters, bool FromSpaces);
};

}  // namespace quorvan
