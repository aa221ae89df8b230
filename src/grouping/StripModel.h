// Strips: bands along the plate length (X) filled with copies of one or two parts' bounding
// rectangles, the scoring of the best strip of one rectangle or of a pair, the greedy search that
// takes strips one after another, and the plate-filling pairs and full-width strips.
//
// Contract of the unit:
// - Geometry is plain boxes. A rectangle's box starts at the origin (the strip generator moves it
//   there first), so its right and top are its X and Y extents. A placed rectangle is turned by a
//   quarter turn counter-clockwise about the origin when IsRotate is set, then moved by Trans; a
//   turned copy of X extent a and Y extent b covers [-b, 0] x [0, a], so every placing rule adds
//   the placed X extent to a turned copy's X. The plate runs from the origin to P = (PX, PY); g is
//   the spacing.
// - Scores: lower is better, 1.0 means no strip. S(w) = 1 / cos(w / PY x pi/2) penalises a strip
//   of width w, C(w) is that cosine. A cosine not above 1e-12 (a strip as wide as the plate or
//   wider, whose penalty would turn negative and win) makes the candidate's score 1.0.
// - Ownership: a rectangle list owns its rectangles, a strip owns its placed-rectangle list, a
//   strip list owns its strips. Strips and placed rectangles only reference rectangles, so the
//   rectangle list must outlive them. Sorts are stable.
// - The search lowers the rectangles' amounts and never restores them. A plate-filling pair of a
//   rectangle with itself is made only when it has two copies (a strip of no copies would be
//   offered as a group otherwise).
// - Nothing raises. Not thread-safe: each caller uses its own helper, rectangles and lists; the
//   strip sequence reads the block nester's stop flag (an atomic) between strips.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartShape;

// A part reduced to its bounding rectangle, with the copies still available.
class TRectPart {
 public:
  // GetTotal of an input part, GetAmount of any other shape; the shape's box.
  explicit TRectPart(TNestPartShape* Shape);
  TRectPart(const TRect2D& Box, std::int32_t AAmount) : Amount(AAmount), BoundBox(Box) {}

  double XExtent() const { return BoundBox.xmax; }
  double YExtent() const { return BoundBox.ymax; }
  double ShortSide() const;
  double LongSide() const;
  double BoxArea() const { return BoundBox.AreaAbs(); }

  std::int32_t Amount = 0;
  TRect2D BoundBox;
};

// One placed rectangle of a strip.
struct TNestedRectangle {
  TRectPart* Part = nullptr;  // not owned
  bool IsRotate = false;
  TPoint2D Trans;
};
using TNestedRectList = std::vector<TNestedRectangle>;

class TRectPartList {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TRectPart* operator[](std::int32_t Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }
  TRectPart* Add(std::unique_ptr<TRectPart> Part);
  // Ascending by the short side of the box (stable).
  void SortByWidth();
  // Ascending by the X extent (stable).
  void SortByXWidth();
  // On a list sorted by SortByWidth: the smallest index whose short side is above X (binary
  // search); -1 when none is or the list is empty.
  std::int32_t FirstWidthLarger(double X) const;
  // The same on the X extent, for a list sorted by SortByXWidth.
  std::int32_t FirstXWidthLarger(double X) const;

 private:
  std::vector<std::unique_ptr<TRectPart>> FItems;
};

// One strip pattern and how often the available amounts allow it.
class TNestStrip {
 public:
  // Single strip with every placed rectangle in one orientation; false for a pair strip.
  bool SingleAngle() const;
  // Part0 of a single strip, else the one of Part0 and Part1 with the larger box area (Part0 on
  // a tie).
  TRectPart* BiggerRect() const;

  std::int32_t Amount0 = 0;
  std::int32_t Amount1 = 0;
  std::int32_t Amount = 0;
  std::unique_ptr<TNestedRectList> Nested;
  TRectPart* Part0 = nullptr;
  TRectPart* Part1 = nullptr;
  bool isSingle = false;
  double Width = 0.0;   // extent along X
  double Height = 0.0;  // extent across (Y)
  double ScoreRate = 0.0;
};

class TNestStripList {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TNestStrip* operator[](std::int32_t Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }
  TNestStrip* Add(std::unique_ptr<TNestStrip> Strip);
  void Delete(std::int32_t Index);
  // By ScoreRate, highest first (stable).
  void SortByScore();

 private:
  std::vector<std::unique_ptr<TNestStrip>> FItems;
};

class TStripHelper {
 public:
  // Level: the acceptance level in percent (above 100 nothing is accepted by the search).
  explicit TStripHelper(double MinScoreRate) : FMinScoreRate(MinScoreRate) {}

  // Long and short side of the box; Turned when its X extent is below its Y extent.
  static void GenelizeData(const TRect2D& Box, double& LongSide, double& ShortSide, bool& Turned);

  // The best strip of one rectangle; its placed rectangles are appended to List.
  double SingleStrip(const TPoint2D& P, double g, TRectPart& Rect, TNestedRectList& List, std::int32_t& Count,
                     double& Length, double& Width) const;
  // The best strip of two rectangles side by side; placed rectangles appended to List.
  double PairStrip(const TPoint2D& P, double g, TRectPart& A, TRectPart& B, TNestedRectList& List,
                   std::int32_t& CountA, std::int32_t& CountB, double& Length, double& Width) const;
  // The best acceptable strip over all rectangles and pairs, its copies taken; null when none.
  std::unique_ptr<TNestStrip> StripProc(const TPoint2D& P, double g, TRectPartList& Rects, bool& Accepted) const;
  // Strips taken one after another until none is found, MaxCount are held or the block nester
  // stops; a strip taken in the last two cases is dropped, its copies stay taken.
  std::unique_ptr<TNestStripList> StripAll(const TPoint2D& P, double g, TRectPartList& Rects,
                                           std::int32_t MaxCount) const;
  // One evaluation wrapped into a strip, amounts untouched; a strip only when the score is at
  // least 1 - level / 100.
  std::unique_ptr<TNestStrip> SingleProc(const TPoint2D& P, double g, TRectPart& Rect, bool& Accepted) const;
  std::unique_ptr<TNestStrip> PairProc(const TPoint2D& P, double g, TRectPart& A, TRectPart& B,
                                       bool& Accepted) const;

  // --- Plate-filling strips (every rectangle standing: short side along X) ---
  // Pairs of two large rectangles that together cover most of the plate; sorts Rects by short
  // side and takes the copies. Empty when PY > PX.
  std::unique_ptr<TNestStripList> PairStrips(const TPoint2D& P, double g, TRectPartList& Rects) const;
  // At most min(count div 2, 3) pairs of rectangles (as they are or turned) of nearly equal height
  // that fill the length; amounts neither read nor changed, strip amounts left 0.
  std::unique_ptr<TNestStripList> PairStripsX(const TPoint2D& P, double g, const TRectPartList& Rects) const;
  // Full-width rows of the key with columns of another rectangle, best first, at most MaxCount;
  // takes the copies. Empty when PY > PX or MaxCount < 1.
  std::unique_ptr<TNestStripList> StripFull(const TPoint2D& P, double g, TRectPart& Key, TRectPartList& Rects,
                                            std::int32_t MaxCount) const;

  double FMinScoreRate;
};

}  // namespace quorvan
