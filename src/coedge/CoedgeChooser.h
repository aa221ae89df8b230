// The common-edge chooser of the strategy driver: picks the cut line that a new decision shares
// with the parts already placed, and checks that the common-cut groups stay within their limit.
//
// Contract of the unit:
// - The chooser keeps the settings it is created with (document, part gap, minimum common length,
//   most parts in one common-cut group, common-edge type, check-amount flag, maximum move) and is
//   used on the job driver's thread only.
// - The choice itself comes with the common-edge chooser. Until then it answers neutrally:
//   ChooseCoedgeLocation finds no line (-1) and leaves the map and FCoedgeTrans as they are;
//   CheckCoedgeAmount answers false (which a caller reads as "no common edge").
// - The choice and the amount check are virtual, so a driver may be handed another chooser.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/Dictionary.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TAutoCoedgeInfoPack;
class TNestDocument;
class TNestGeometricPack;
class TNestPlate;
class TPlateCoedgeInfo;

// Placed-part id → indexes of the copies that share an edge with it.
using TCoedgeShareMap = TDictionary<std::int64_t, std::vector<std::int32_t>>;

class TCoedgeChooser {
 public:
  TCoedgeChooser(TNestDocument* NestDocument, double PartGap, double MinCommonLength, std::int32_t MaxCommonAmount,
                 std::uint8_t CoedgeType, bool CheckAmount, double MaxMove)
      : FNestDocument(NestDocument),
        FPartGap(PartGap),
        FMinCommonLength(MinCommonLength),
        FMaxCommonAmount(MaxCommonAmount),
        FCoedgeType(CoedgeType),
        FCheckAmount(CheckAmount),
        FMaxMove(MaxMove) {}
  virtual ~TCoedgeChooser() = default;
  TCoedgeChooser(const TCoedgeChooser&) = delete;
  TCoedgeChooser& operator=(const TCoedgeChooser&) = delete;

  // The chosen line index; -1 none, -2 over the amount limit.
  virtual std::int32_t ChooseCoedgeLocation(TPlateCoedgeInfo* PlateGroups, TAutoCoedgeInfoPack* LinePack,
                                    std::int32_t LastLegalLine, const TVPoint2DList& Transes, const TRect2D& ShapeBox,
                                    TNestGeometricPack* Pack, TNestPlate* Plate, std::int32_t StartCopy,
                                    std::int32_t AmountLimit, TCoedgeShareMap& ShareMap,
                                    const TDictionary<std::int64_t, bool>* Exclude);
  virtual bool CheckCoedgeAmount(TPlateCoedgeInfo* PlateGroups, const TCoedgeShareMap& ShareMap, std::int32_t GroupAmount,
                         std::int32_t CopyCount, std::int32_t CopySize);

  TNestDocument* const FNestDocument;  // borrowed
  const double FPartGap;
  const double FMinCommonLength;
  const std::int32_t FMaxCommonAmount;
  const std::uint8_t FCoedgeType;
  const bool FCheckAmount;
  const double FMaxMove;
  TPoint2D FCoedgeTrans;  // the move to apply to all copies after a choice
};

}  // namespace quorvan
