// Part-to-part NFPs of two axis-parallel rectangles, made directly instead of cached.
//
// Contract of the unit:
// - AxisRectBox: the integer box (model units × 100000, each coordinate rounded as the NFP
//   calculator rounds it) of an outline that is exactly one ring of four corners of an
//   axis-parallel rectangle in cyclic order (either orientation, any first corner, a closing point
//   equal to the first allowed), without holes, both sides at least MinSide units and every
//   coordinate within the calculator's range; nullopt for every other outline.
// - NFPOf: the raw NFP of the subject box around the object box, exactly the paths and the type
//   TNFPCalculator::CalcNFP answers for the two outlines (not inner): one ring, counter-clockwise,
//   from its lowest-leftmost corner, type ntExact. The sides of at least MinSide keep the
//   calculator's spike removal from touching it.
// - TRectOutlines: per shape id, quarter turn (local angles 0, 900000, 1800000, 2700000) and
//   outline kind (plain or fit gap), whether the base part's outline at that angle has an
//   AxisRectBox, found once and kept. Other angles are never rectangles here. An answer is kept
//   only when the part's shape id is still the asked one after its outline was read (a renewal
//   meanwhile keeps nothing). Remove(ShapeId) and Clear drop what is kept. One multi-reader lock:
//   reads share it, what is found is stored alone; the outline is read outside it.
// - Memory: one small record per shape id asked, dropped with the shape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TBasePart;

struct TRectBox {
  TCInt MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool operator==(const TRectBox&) const = default;
};

struct TRectNFP {
  static constexpr TCInt MinSide = 4;
  static std::optional<TRectBox> AxisRectBox(const TVHPolygonList& Outline);
  static TNFP NFPOf(const TRectBox& Sub, const TRectBox& Obj);
};

class TRectOutlines {
 public:
  // The box of Part's outline at the local angle (fit-gap outline with WithFitGap); ShapeId is
  // the part's shape id as the caller keyed it.
  std::optional<TRectBox> Of(TBasePart& Part, std::int64_t ShapeId, std::int32_t Angle, bool WithFitGap);
  void Remove(std::int64_t ShapeId);
  void Clear();

 private:
  enum : std::uint8_t { rsUnknown = 0, rsNone = 1, rsRect = 2 };
  struct TShape {
    std::array<std::uint8_t, 8> State{};
    std::array<TRectBox, 8> Box{};
  };

  TRWLock FLock;
  std::unordered_map<std::int64_t, TShape> FShapes;
};

}  // namespace quorvan
