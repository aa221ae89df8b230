/*
 * Computes no-fit regions with Clipper's own Minkowski sum and nonzero boolean operations on whole
 * rings, with no convex cutting or culling. CalcNFP reflects the subject through NfpReflect, and
 * PairPieces turns each pair of polygons into overlapping pieces that Run unites. For the inner
 * case InnerOne applies the same sum to the object's complement and subtracts the result from a
 * box of candidate positions.
 */
#include "platform/nfp/NFPReference.h"

#include <algorithm>
#include <cstdlib>

#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

namespace {

TPaths Rings(const TNfpPolygon& p) {
  TPaths r;
  r.push_back(p.Outer);
  r.insert(r.end(), p.Holes.begin(), p.Holes.end());
  return r;
}

void AppendTranslated(const TNfpPolygon& p, const TIntPoint& d, TPaths& out) {
  for (TPath ring : Rings(p)) {
    for (TIntPoint& q : ring) q = NfpAdd(q, d);
    out.push_back(std::move(ring));
  }
}

// Pieces whose union is object ⊕ reflected subject.
void PairPieces(const TNfpPolygon& o, const TNfpPolygon& t, TPaths& pieces) {
  for (const TPath& ro : Rings(o))
    for (const TPath& rt : Rings(t)) {
      TPaths sol;
      ClipperLib::MinkowskiSum(rt, ro, sol, true);
      pieces.insert(pieces.end(), sol.begin(), sol.end());
    }
  // The sums above cover only positions where two boundaries meet. Where one polygon lies wholly
  // inside the other no boundaries touch, so each is also added whole, moved by one vertex of the
  // other.
  AppendTranslated(o, t.Outer[0], pieces);
  AppendTranslated(t, o.Outer[0], pieces);
}

TPaths Run(const TPaths& subject, const TPaths& clip, ClipperLib::ClipType op) {
  ClipperLib::Clipper c;
  c.AddPaths(subject, ClipperLib::ptSubject, true);
  if (!clip.empty()) c.AddPaths(clip, ClipperLib::ptClip, true);
  TPaths out;
  c.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

// Only the outer ring is filled in, which is enough for PairPieces: it reads no box.
TNfpPolygon Solid(const TPath& ring) {
  TNfpPolygon p;
  p.Outer = ring;
  if (NfpArea2(p.Outer) < 0) NfpReverse(p.Outer);
  return p;
}

TPaths InnerOne(const TNfpPolygon& o, const TNfpPolygon& t) {
  // The margin keeps the candidate box at least 10 units outside the object on each side.
  const TCInt margin = std::max({std::llabs(t.MinX), std::llabs(t.MaxX), std::llabs(t.MinY), std::llabs(t.MaxY)}) + 10;
  const TCInt bx1 = o.MinX - margin, by1 = o.MinY - margin, bx2 = o.MaxX + margin, by2 = o.MaxY + margin;
  TNfpPolygon frame;
  frame.Outer = {TIntPoint(bx1, by1), TIntPoint(bx2, by1), TIntPoint(bx2, by2), TIntPoint(bx1, by2)};
  TPath hole = o.Outer;
  // Turned against the frame, the object's outline cancels its winding to 0, leaving the inside
  // open.
  NfpReverse(hole);
  frame.Holes.push_back(hole);
  TPaths pieces;
  PairPieces(frame, t, pieces);
  for (const TPath& h : o.Holes) PairPieces(Solid(h), t, pieces);
  const TPaths nfp = Run(pieces, {}, ClipperLib::ctUnion);
  // Positions that keep the unreflected subject within the frame: with o.MinX = 0, t.MaxX = 20 and
  // margin 30, x1 = -30 + 20 = -10.
  const TCInt x1 = bx1 + t.MaxX, x2 = bx2 + t.MinX, y1 = by1 + t.MaxY, y2 = by2 + t.MinY;
  const TPaths box{{TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)}};
  return Run(box, nfp, ClipperLib::ctDifference);
}

}  // namespace

TPaths TNFPReference::CalcNFP(const TVHPolygonList& subject, const TVHPolygonList& object, bool inner) {
  const std::vector<TNfpPolygon> objects = NfpToPolygons(object);
  std::vector<TNfpPolygon> reflected;
  for (const TNfpPolygon& p : NfpToPolygons(subject)) reflected.push_back(NfpReflect(p));
  if (objects.empty() || reflected.empty()) return {};
  if (!inner) {
    TPaths pieces;
    for (const TNfpPolygon& o : objects)
      for (const TNfpPolygon& t : reflected) PairPieces(o, t, pieces);
    return Run(pieces, {}, ClipperLib::ctUnion);
  }
  TPaths all;
  for (const TNfpPolygon& o : objects) {
    TPaths region;
    bool first = true;
    for (const TNfpPolygon& t : reflected) {
      TPaths r = InnerOne(o, t);
      // The first result is taken as it is, since intersecting with the still empty region would
      // always give nothing. All subject polygons must fit the same object at once.
      region = first ? r : Run(region, r, ClipperLib::ctIntersection);
      first = false;
      if (region.empty()) break;
    }
    all.insert(all.end(), region.begin(), region.end());
  }
  return Run(all, {}, ClipperLib::ctUnion);
}

}  // namespace quorvan
