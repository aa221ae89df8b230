// Part outlines drawn in DXF files, read through libdxflib.
//
// Contract of the dxf layer:
// - Entities read: LINE, ARC, CIRCLE, LWPOLYLINE and POLYLINE (2D, with bulges; a closed flag adds
//   the closing element). Every other entity is passed over; z coordinates are ignored.
// - Elements are chained end to start into closed loops: two ends meet when they lie within 1e-6
//   of one another (a chain may be walked either way). A circle and a closed polyline are loops of
//   their own. A loop starts with the first entity not yet taken, in the order of the file (a
//   polyline's elements stay together), and grows by the first entity not yet taken with an end
//   that meets one of the loop's two ends (of that entity's ends, the first that meets in the
//   order: its start at the loop's end, its end at the loop's end, its end at the loop's start, its
//   start at the loop's start), until both coordinates of the loop's ends lie within 1e-6 of one
//   another or nothing meets. An index of the end points finds that entity: chaining n entities
//   takes about n log n steps in a drawing of the usual kind.
// - The loop of the largest area is the outer ring; every other loop must lie inside it and is a
//   hole. The outline is oriented counter-clockwise outside, clockwise in the holes; arcs stay true
//   arcs (line-arc form).
// - Only a regular file is opened. Before the library reads the text, a pre-scan refuses a NUL
//   byte and a line of DxfMaxLineLength characters or more (the line ending not counted), naming
//   the line: the library's group reader cannot handle them. It also refuses, naming the line, a
//   value of a real group code (coordinates, bulges, radii, angles) that is no finite decimal
//   number ("nan", "inf", 1e999, text), which the library would read as 0.
// - A path holding a NUL character is refused (the system would open it cut at the NUL).
// - An outline whose elements, arcs flattened with DxfChordTolerance, would take more than
//   DxfMaxOutlinePoints points in all is refused before any element is chained or any point made:
//   every element's points are its own (a loop's closing repetition of its first point not
//   counted), so they are counted as the entities are read, and elements past the limit are not
//   kept.
// - Errors (ENestError, the text starts with DXF file "<name>"): the file cannot be opened (with
//   the system's reason) or read, the pre-scan above, too many points, an element chain does not
//   close (its two open ends are named), no closed loop at all, a loop that lies outside the outer
//   loop.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "platform/geometry/LABPolygon.h"

namespace quorvan {

// Greatest distance between an arc and its chords in the polygon form of a DXF outline.
inline constexpr double DxfChordTolerance = 0.005;
// Most points of a part outline (polygon form, all rings).
inline constexpr std::size_t DxfMaxOutlinePoints = 100000;
// Shortest line the pre-scan refuses.
inline constexpr std::size_t DxfMaxLineLength = 1024;

// Reads the outline of one part from the DXF file at path.
TLABHPolygon ReadDxfOutline(const std::string& path);
// Reads it from a stream holding DXF text; name is the file name used in errors.
TLABHPolygon ReadDxfOutline(std::istream& in, const std::string& name);
// Counts the points of the elements, chains them into loops and makes the outline of them (see the
// contract; a chain without elements is passed over); name is the file name used in errors.
TLABHPolygon ChainDxfElements(std::vector<TLABPolyline> chains, const std::string& name);

}  // namespace quorvan
