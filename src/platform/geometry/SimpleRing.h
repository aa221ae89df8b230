// Whether a closed ring of integer points is simple: no two of its edges meet, except two edges
// that follow each other, and those only at the point they share.
//
// Contract of the unit:
// - The ring is the closed path through the points (the last point joins the first; a closing
//   repetition of the first point and points equal to the one before are passed over). Integer
//   coordinates of any magnitude up to ±2^62; every test is exact (128-bit orientations).
// - RingContact answers rcCrossing when two edges cross each other at a point inside both,
//   rcTouching for any other contact (a point visited twice, a point lying on another edge, edges
//   running along each other, a zero-width spike where the ring turns back along itself), and
//   rcNone for a simple ring. A ring with both kinds answers either.
// - The method is the Shamos-Hoey sweep ("Geometric intersection problems", Shamos and Hoey, 1976):
//   the edges are swept in x then y order of their end points, each edge is tested against its
//   neighbours in the sweep's order when they become neighbours, and each end point is looked up
//   among the edges the sweep holds. O(n log n) time, O(n) memory.
// Pure function; safe on any thread.
#pragma once

#include "platform/geometry/IntPath.h"

namespace quorvan {

enum TRingContact { rcNone, rcCrossing, rcTouching };

TRingContact RingContact(const TPath& ring);

}  // namespace quorvan
