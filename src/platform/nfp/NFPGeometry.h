// Integer rings of the NFP calculator: conversion of model polygons into cleaned integer rings and
// the small exact predicates the calculator builds on.
//
// - A model ring (closed, last point repeating the first) becomes a TPath of ToIntCoord points
//   (model × 100000, halves to even) without the repeated point.
// - Cleaning removes repeated points, collinear vertices and zero-width spikes, so that every
//   vertex of a cleaned ring turns strictly left or right. A ring of fewer than 3 vertices or of
//   zero area after cleaning is degenerate and dropped; a polygon whose outer ring is degenerate is
//   dropped with its holes.
// - Orientation goes by position: ring 0 of a polygon is made counter-clockwise (positive,
//   ClipperLib::Orientation true), later rings clockwise, whatever the input orientation.
// - Products of coordinates are taken in 128-bit integers, so the predicates are exact for every
//   coordinate the calculator accepts (|model coordinate| <= MaxModelCoord).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

using TWideInt = __int128;

// Largest model coordinate the calculator accepts (larger ones raise ENestError).
inline constexpr double MaxModelCoord = 1e9;

inline TWideInt NfpCross(TCInt ax, TCInt ay, TCInt bx, TCInt by) {
  return static_cast<TWideInt>(ax) * by - static_cast<TWideInt>(ay) * bx;
}
inline TWideInt NfpCross(const TIntPoint& a, const TIntPoint& b) { return NfpCross(a.X, a.Y, b.X, b.Y); }
inline TWideInt NfpDot(const TIntPoint& a, const TIntPoint& b) {
  return static_cast<TWideInt>(a.X) * b.X + static_cast<TWideInt>(a.Y) * b.Y;
}
inline TIntPoint NfpSub(const TIntPoint& a, const TIntPoint& b) { return TIntPoint(a.X - b.X, a.Y - b.Y); }
inline TIntPoint NfpAdd(const TIntPoint& a, const TIntPoint& b) { return TIntPoint(a.X + b.X, a.Y + b.Y); }

// Twice the signed area of a ring (counter-clockwise positive), exact.
TWideInt NfpArea2(const TPath& ring);

// Removes repeated points, collinear vertices and spikes (in place); the result may be degenerate
// (fewer than 3 points).
void NfpCleanRing(TPath& ring);

// True when every vertex of a cleaned ring turns left (a convex counter-clockwise ring).
bool NfpIsConvexCCW(const TPath& ring);

// Model ring to integer ring (the repeated last point dropped); raises ENestError on a coordinate
// that is not finite or beyond MaxModelCoord.
TPath NfpToIntRing(const TVPolyline2D& ring);

// An integer bounding box.
struct TNfpBox {
  TCInt MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  // A translate of a region with this box can lie strictly inside one with box o.
  bool FitsIn(const TNfpBox& o) const { return MaxX - MinX < o.MaxX - o.MinX && MaxY - MinY < o.MaxY - o.MinY; }
};
TNfpBox NfpBox(const TPath& ring);

// One polygon with holes in cleaned integer form.
struct TNfpPolygon {
  TPath Outer;                     // counter-clockwise
  TPaths Holes;                    // clockwise
  TWideInt OuterArea2 = 0;         // twice the area of the outer ring, > 0
  std::vector<TWideInt> HoleArea2; // twice the (positive) area of each hole
  std::vector<TNfpBox> HoleBox;    // bounding box of each hole
  bool Convex = false;             // outer ring convex (holes not considered)
  TCInt MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;  // bounding box of the outer ring
  TNfpBox Box() const { return {MinX, MinY, MaxX, MaxY}; }
  // Hole h can hold a translate of the outer ring of p whole (by area and by box).
  bool HoleCanHold(std::size_t h, const TNfpPolygon& p) const {
    return p.OuterArea2 < HoleArea2[h] && p.Box().FitsIn(HoleBox[h]);
  }
};

// The polygons of a list in cleaned integer form, degenerate rings and polygons dropped.
std::vector<TNfpPolygon> NfpToPolygons(const TVHPolygonList& list);
// A single closed polyline as a polygon list of one (empty when degenerate).
std::vector<TNfpPolygon> NfpToPolygons(const TVPolyline2D& ring);

// The point reflection p -> -p (orientation is kept).
TNfpPolygon NfpReflect(const TNfpPolygon& p);

// Reverses a ring's orientation in place.
void NfpReverse(TPath& ring);

}  // namespace quorvan
