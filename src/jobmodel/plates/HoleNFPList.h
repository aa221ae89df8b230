// Hole and remnant lists: which feasible regions of a shape (NFP regions) and which free regions
// of a plate lie inside the holes of placed parts. The scatter placement tries a few hole regions
// for hole filling (GetHoleNFPList) and drops the regions inside parts whose holes may not be
// filled (DeletePartHoleNFPIfExit, DeletePartHoleBanned).
//
// Contract of the unit:
// - An NFP list is a TPathsList: one region per entry, each a path list at integer units (outer
//   path first, then its holes); a region's points are positions of the shape's reference point
//   for the shape turned by the angle (degrees throughout). A free-region list is a
//   TVHPolygonList. Index lists are ascending positions in the given list unless sorted.
// - A point is inside a placed part when it lies inside the outer loop of the part's first polygon
//   at its placement, farther than 1e-6 from its edges.
// - Shapes: a null list stands for every placed part, an empty list for none; a shape is matched
//   by identity with the placed part's shape (TNestedPart::Part). Spatial indexes are R-trees of
//   node capacity 8 searched with tolerance 1e-6.
// - GetHoleNFPList: per region with a host part (NFPIsNested ≥ 0), the first region of each host
//   part is taken, a further one only when its box meets none of the grown boxes taken so far
//   (grown by width of the shape's box at the angle + gap across and height + gap up and down);
//   after every region with a host part, taken or not, the walk stops with FirstOnly or once as
//   many regions as the shape's amount are taken. SortByCorner orders the taken regions by the
//   distance of a representative point (the mean of the first path's points 0, n/4, n/2, 3n/4) to
//   the top-left corner of the plate's BoundBox (stable; ties keep the walk's order).
// - GetPartRemenantList tests each free region at a point well inside its outer loop
//   (FindInnerPoint, which sets that loop clockwise in the caller's list), or at the centre of its
//   box when none is found. A region without loops is never listed.
// - Deletions take the entries out from the last index to the first and answer their number.
//   DeletePartHoleNFPIfExit and DeletePartHoleBanned look only at the shapes of the placed parts
//   with GetHoleBanned and do nothing when there is none.
// - The plate's placed parts are read as they stand: no other thread may place or remove parts on
//   the plate meanwhile. Engine errors pass on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPartShapes;
class TNestPlate;

std::vector<std::int32_t> GetHoleNFPList(const TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape,
                                         double Angle, bool FirstOnly, bool SortByCorner);
std::vector<std::int32_t> GetPartHoleList(const TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape,
                                          double Angle, const TNestPartShapes* Shapes);
std::int32_t DeletePartHoleNFP(TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape, double Angle,
                               const TNestPartShapes* Shapes);
std::int32_t DeletePartHoleNFPIfExit(TPathsList& Nfps, TNestPlate& Plate, TNestPartShape& Shape, double Angle);
std::vector<std::int32_t> GetPartRemenantList(TVHPolygonList& Regions, TNestPlate& Plate,
                                              const TNestPartShapes& Shapes);
std::int32_t DeletePartHoleBanned(TVHPolygonList& Regions, TNestPlate& Plate);

}  // namespace quorvan
