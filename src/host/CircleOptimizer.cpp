/*
 * Packs copies of one part in a rectangular plate by treating the part as its covering circle, and
 * registers that service beside the DXF writer.
 */
#include "host/CircleOptimizer.h"

#include <charconv>
#include <memory>
#include <string>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/appsys/AppSys.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/circlepack/EqualCircles.h"
#include "platform/dxf/DxfWriter.h"

namespace quorvan {

// The number has to fill the whole text: "250" gives 250, while "250ms" stops the parse early and
// gives the default. Zero and negative values pass through unchanged.
std::int64_t THostCirclePackingOptimizer::BudgetMs() {
  const std::string text = AppSys().GetSetting(BudgetSettingKey);
  std::int64_t ms = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return DefaultBudgetMs;
  return ms;
}

TVPoint2DList THostCirclePackingOptimizer::PackCircles(TNestPlate& Plate, TNestPart& Part) {
  if (!Plate.IsRect()) return {};
  const TRect2D box = Plate.BoundBox();
  if (!box.IsValid()) return {};
  TPoint2D centre;
  const double r = Part.CoverCircle(centre);
  if (!(r > 0.0)) return {};
  TVPoint2DList points = RelaxEqualCircles(box, r, Part.GetGapDist(), BudgetMs(), TCirclePacking::FClassStop);
  // Moves circle centres into plate coordinates and turns them into part translations: with the
  // box starting at (1, 1) and a covering centre of (5, 5), the point (10, 10) becomes (6, 6).
  const TPoint2D shift = box.MinPoint() - centre;
  for (TPoint2D& p : points) p += shift;
  return points;
}

bool THostCirclePackingOptimizer::Implements(const TGUID& iid) const {
  return InterfaceIs<ICirclePackingOptimizer>(iid) || TInterfacedObject::Implements(iid);
}

void RegisterHostServices() {
  AppSys().RegisterService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer,
                                                    std::make_shared<THostCirclePackingOptimizer>());
  RegisterDxfWriterService();
}

}  // namespace quorvan
