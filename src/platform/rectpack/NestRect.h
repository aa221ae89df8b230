// Records of the rectangle packers: rectangles with amounts, plate spaces and placed rectangles.
//
// - TNestRect: one rectangle kind with an amount, the caller's id and a weight (Value) for the
//   value-driven packers (0 = no weight given). Amounts may fall to zero or below while callers
//   deduct them; packers treat such kinds as absent. A list of kinds is a plain TNestRectList.
// - TNestSpace: one plate rectangle standing for Ratio identical plates. The rectangle is kept with
//   its minimum corner at the origin (a rectangle given elsewhere is moved there); an invalid or
//   non-finite rectangle raises ENestError. TotalArea is area x ratio.
// - TNestSpaceList: an ordered list of spaces with totals, sorts and tests.
// - TNestedRect: one placed copy of a kind. Its NestRect is a copy of the kind (the packer sets the
//   id to the kind's position in the list it was given); Trans is the position of the rectangle's
//   own origin. Unturned it covers [x, x + w] x [y, y + h]; turned (IsRotate, a quarter turn
//   counter-clockwise about its origin) [x - h, x] x [y, y + w]; with any other Rotation (radians)
//   the box of (0, 0, w, h) turned by it about the origin, then moved by Trans.
// - TNestedRects: a packing (list of placed rectangles); TNestedRectsDFS: one strip of a
//   depth-first packing with its link code and orientation.
// Index access outside the list raises ENestError. All types are values; not synchronised.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

struct TNestRect {
  std::int32_t Amount = 0;  // copies wanted
  std::int32_t Id = 0;      // the caller's key into its id -> shape map
  TRect2D Rect;             // the kind's rectangle (its size is what packers use)
  double Value = 0.0;       // weight for value-driven packers

  TNestRect() = default;
  TNestRect(std::int32_t amount, std::int32_t id, const TRect2D& rect) : Amount(amount), Id(id), Rect(rect) {}

  double Width() const { return Rect.Width(); }
  double Height() const { return Rect.Height(); }
  double Area() const { return Rect.AreaAbs(); }
};

using TNestRectList = std::vector<TNestRect>;

struct TNestSpace {
  TRect2D Rect;            // plate rectangle, minimum corner at the origin
  std::int32_t Ratio = 1;  // number of identical plates the space stands for
  bool IsUdf = false;      // user-defined plate

  TNestSpace() = default;
  TNestSpace(const TRect2D& rect, std::int32_t ratio, bool isUdf);

  double Width() const { return Rect.Width(); }
  double Height() const { return Rect.Height(); }
  double Area() const { return Rect.AreaAbs(); }
  // Area x ratio.
  double TotalArea() const { return Rect.AreaAbs() * Ratio; }
};

class TNestSpaceList {
 public:
  // Negative when a sorts before b, 0 when they are equivalent, positive otherwise.
  using TComparer = std::function<int(const TNestSpace& a, const TNestSpace& b)>;

  TNestSpaceList() = default;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TNestSpace& operator[](std::int32_t i) const;
  TNestSpace& operator[](std::int32_t i);
  std::vector<TNestSpace>& Items() { return FItems; }
  const std::vector<TNestSpace>& Items() const { return FItems; }
  std::vector<TNestSpace>::iterator begin() { return FItems.begin(); }
  std::vector<TNestSpace>::iterator end() { return FItems.end(); }
  std::vector<TNestSpace>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TNestSpace>::const_iterator end() const { return FItems.end(); }

  void Add(const TNestSpace& space) { FItems.push_back(space); }
  // Inserts before index i (0 <= i <= Count).
  void Insert(std::int32_t i, const TNestSpace& space);
  // Puts the space, or copies of all spaces of the list in their order, in front.
  void InsertBegin(const TNestSpace& space) { Insert(0, space); }
  void InsertBegin(const TNestSpaceList& spaces);
  void Delete(std::int32_t i);
  void Clear() { FItems.clear(); }

  // True when the plate counts of the spaces differ; the flag does not change the answer.
  bool HasMultiRatio(bool flag) const;
  // True when some space is user-defined.
  bool HasUdf() const;
  // Sum of the plate counts.
  std::int32_t TotalRatio() const;
  // Sum of the spaces' total areas (area x ratio).
  double TotalArea() const;
  // Integer mean (rounded down) of the plate counts of the first min(k, Count) spaces; 0 for none.
  std::int32_t AvgRatio(std::int32_t k) const;

  // Stable sorts: by comparer; by plate area, largest first; by total area, largest first.
  void Sort(const TComparer& compare);
  void SortByArea();
  void SortByTotalArea();
  // Merges spaces of the same size (straight or turned, within 1e-6) and the same user-defined
  // flag into the first of them, adding up their counts; the order of the kept spaces stays.
  void MergeSameSizeInPlace();

 private:
  std::vector<TNestSpace> FItems;
};

struct TNestedRect {
  bool IsRotate = false;   // turned a quarter turn counter-clockwise about its origin
  TNestRect NestRect;      // the placed kind; its id is the kind's position in the packed list
  double Rotation = 0.0;   // radians; pi/2 when IsRotate is set through SetIsRotate
  TPoint2D Trans;          // position of the rectangle's own origin

  TNestedRect() = default;
  TNestedRect(const TNestRect& rect, const TPoint2D& trans, bool isRotate = false);

  // Sets the flag and the rotation with it (pi/2 turned, 0 unturned).
  void SetIsRotate(bool value);
  // The area the placed copy covers (see the header comment).
  TRect2D BoundBox() const;
};

class TNestedRects {
 public:
  TNestedRects() = default;
  TNestedRects(const TNestedRects&) = default;
  TNestedRects(TNestedRects&&) noexcept = default;
  TNestedRects& operator=(const TNestedRects&) = default;
  TNestedRects& operator=(TNestedRects&&) noexcept = default;
  virtual ~TNestedRects() = default;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TNestedRect& operator[](std::int32_t i) const;
  TNestedRect& operator[](std::int32_t i);
  std::vector<TNestedRect>& Items() { return FItems; }
  const std::vector<TNestedRect>& Items() const { return FItems; }
  std::vector<TNestedRect>::iterator begin() { return FItems.begin(); }
  std::vector<TNestedRect>::iterator end() { return FItems.end(); }
  std::vector<TNestedRect>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TNestedRect>::const_iterator end() const { return FItems.end(); }

  void Add(const TNestedRect& rect) { FItems.push_back(rect); }
  // Appends copies of all placed rectangles of the other list, in order.
  void AddRange(const TNestedRects& rects);
  void Delete(std::int32_t i);
  void Clear() { FItems.clear(); }

  // Union of the placed rectangles' boxes; the invalid rectangle for an empty list.
  TRect2D BoundBox() const;

 private:
  std::vector<TNestedRect> FItems;
};

// One strip of a depth-first packing.
class TNestedRectsDFS : public TNestedRects {
 public:
  // 0: the strip starts a new place; 1: it continues the previous strip's direction (below a
  // column, right of a row); 2: it goes across (right of a column, below a row).
  std::int32_t FLinkCode = 0;
  // False: a vertical column whose copies run downwards; true: a row whose copies run right.
  bool FIsRow = false;
};

using TNestedRectsDFSList = std::vector<TNestedRectsDFS>;

}  // namespace quorvan
