// The free-angle NFP nester: packs copies of one shape at one angle into an irregular piece of a
// feasible region (a hole of a placed part or a remnant).
//
// Contract of the unit:
// - Create keeps a copy of the parameter record and the ratio; the nester is used by one thread
//   and freed by its creator.
// - NestSmallNfp and NestLargeNfp take the piece (integer paths, outer path first), the shape, the
//   angle in radians, the with-offset flag (kept in FWithOffset: the copies keep their spacing)
//   and the most copies wanted. They answer a new list of at most Count translations owned by the
//   caller, or none when the shape's own NFP is not a single path. NestLargeNfp first packs copies
//   along the shape's own NFP and then fills the rest of the piece as NestSmallNfp does.
// - The packing itself comes with the special-shape nesters; until then both operations answer
//   none (a null list), which their callers read as "nothing packed".
#pragma once

#include <cstdint>
#include <memory>

#include "jobmodel/NestIntf.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TNestPartShape;

class TArbitraryNFPNester {
 public:
  TArbitraryNFPNester(const TNsParam& Param, std::int32_t Ratio) : FParam(Param), FRatio(Ratio) {}
  static std::unique_ptr<TArbitraryNFPNester> Create(const TNsParam& Param, std::int32_t Ratio) {
    return std::make_unique<TArbitraryNFPNester>(Param, Ratio);
  }

  std::unique_ptr<TVPoint2DList> NestSmallNfp(const TPaths& Piece, TNestPartShape* Shape, double Radian,
                                              bool WithOffset, std::int32_t Count);
  std::unique_ptr<TVPoint2DList> NestLargeNfp(const TPaths& Piece, TNestPartShape* Shape, double Radian,
                                              bool WithOffset, std::int32_t Count);

  const TNsParam& Param() const { return FParam; }
  std::int32_t Ratio() const { return FRatio; }
  bool FWithOffset = true;

 private:
  TNsParam FParam;
  std::int32_t FRatio;
};

}  // namespace quorvan
