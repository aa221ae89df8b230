/*
 * Lays the job's parts out on one sheet with the constructive packer and turns the block it
 * answers into a nesting result. The packer works in a frame of its own that starts at (0, 0), so
 * the copies are first collected with their raw positions while their common bounding box grows,
 * and then moved together onto the plate's usable box. The summary is filled from the same pass,
 * and the finished result must get through the result check before the caller receives it.
 */
#include "host/RunPacker.h"

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "engine/NestEngine.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/OneResult.h"
#include "platform/rtl/NestError.h"
#include "special/PackerStrategy.h"

namespace quorvan {

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw ENestError("--packer: " + why); }
// What the packer cannot take as input, refused like bad input of the job file.
[[noreturn]] void RefuseInput(const std::string& why) { throw EJobError("--packer: " + why); }

// The outline's bounding box less the plate's margins (an invalid box when they consume it).
TRect2D UsableBox(const THostSpace& plate) {
  // With a box of 1000 x 500 at the origin and margins of 10 on every side, this gives (10, 10) to
  // (990, 490). Margins that add up to exactly the width or height already count as consuming it,
  // so a valid box has a positive size.
  const TPlateGapRec& g = plate.FParam.PlateGap;
  const TRect2D box = plate.FOutline.BoundBox();
  const double l = g.Left(), b = g.Bottom(), r = g.Right(), t = g.Top();
  if (box.xmin + l >= box.xmax - r || box.ymin + b >= box.ymax - t) return TRect2D::Invalid();
  return TRect2D(box.xmin + l, box.ymin + b, box.xmax - r, box.ymax - t);
}

}  // namespace

std::unique_ptr<TNestResult> PackFirstPlate(const TJob& job) {
  if (!job.Presets.empty()) RefuseInput("the job has presets, which the packer cannot place around");
  std::shared_ptr<THostSpace> plate;
  for (const auto& p : job.Plates)
    if (p->FAmount > 0) {
      plate = p;
      break;
    }
  if (plate == nullptr) Refuse("the job has no plate of an amount above 0");
  const TRect2D usable = UsableBox(*plate);
  if (!usable.IsValid()) Refuse("plates[" + std::to_string(plate->FIndex) + "]: the margins leave no room");

  // The spacing the packer keeps, which the engine's NFPs must keep too.
  const double gap = job.Param.CoedgeAll && !job.Param.CheckSafeGap ? 0.0 : job.Param.PartGapDist;
  TNestEngine engine(false, "quorvan-nest");
  engine.SetPartOffset(gap);
  TNestDocument doc(&engine, nullptr, job.Param);
  // Owns the temporary shapes, while list, the packer and the keys of partOf only borrow them.
  // Being declared after engine and doc, they are destroyed before both.
  std::vector<std::unique_ptr<TNestPart>> shapes;
  TNestPartShapes list;
  // The packer answers in terms of the temporary shapes; this leads each placed copy back to the
  // host part that the result must name.
  std::map<const TNestPartShape*, std::shared_ptr<THostPart>> partOf;
  for (const auto& part : job.Parts) {
    if (part->FAmount <= 0) continue;
    shapes.push_back(TNestPart::CreateTemp(&doc, part->FOutline, part->FAmount, gap));
    shapes.back()->SetIsLock(part->FParam.NotFreeRotate);
    partOf[shapes.back().get()] = part;
    list.Add(shapes.back().get());
  }

  auto result = std::make_unique<TNestResult>(nullptr);
  std::int64_t wanted = 0;
  // A negative amount counts as 0 here, matching the parts skipped above, so it cannot lower the
  // number of copies wanted.
  for (const auto& part : job.Parts) wanted += std::max(0, part->FAmount);
  std::int32_t placed = 0;
  double area = 0.0;
  TRect2D layout = TRect2D::Invalid();
  if (!list.Empty()) {
    TNestPlate packPlate(&doc, TRect2D(0, 0, usable.Width(), usable.Height()), 0.0);
    TMinMabbPackingStrategy packer(job.Param);
    const std::unique_ptr<TNestPartBlock> block = packer.Packing(list, &packPlate);
    TNestedPartResultList parts;
    for (const TNestedPart* np : block->NestedParts()) {
      const std::shared_ptr<THostPart>& host = partOf.at(np->Part());
      auto r = std::make_shared<TNestedPartResult>();
      r->FPart = host;
      r->FTranslation = np->Trans();
      r->FRotation = np->Radian();
      // The placed outline is measured with its turn converted to degrees, whereas the result
      // keeps radians.
      layout.Extend(PlacedOutline(host->FOutline, r->FTranslation.x, r->FTranslation.y,
                                  r->FRotation * 180.0 / std::numbers::pi, false)
                        .BoundBox());
      area += std::fabs(host->FOutline.Area());
      parts.push_back(std::move(r));
    }
    // Counted before parts is moved into the plate record, which leaves the list unusable for
    // counting.
    placed = static_cast<std::int32_t>(parts.size());
    if (!parts.empty()) {
      // The layout's box onto the usable box's lower-left corner.
      const TPoint2D shift(usable.xmin - layout.xmin, usable.ymin - layout.ymin);
      // The shift needs the box of all copies, hence the second pass. With the layout starting at
      // (3, 0) and the usable box at (10, 10), every copy moves by (7, 10); turns and the layout's
      // width and height stay as they are.
      for (auto& r : parts) r->FTranslation = r->FTranslation + shift;
      result->Add(std::make_unique<TNestedPlateResult>(plate, std::move(parts), nullptr));
    }
  }

  TOneResult& info = *result->AbstractInfo();
  double usableArea = 0.0;
  for (const TVHPolygon& region : UsableArea(*plate)) usableArea += std::fabs(region.Area());
  // With no parts to place, both numbers are 0 and the run counts as completed.
  info.Completed = placed == wanted;
  info.NestedTotalArea = area;
  // There is a single plate, so the overall and last-plate rates are equal: 300 placed on 400
  // usable gives 75.
  info.UsageRate = info.LastPlateRate = usableArea > 0.0 ? area / usableArea * 100.0 : 0.0;
  info.LastPlateArea = usableArea;
  info.PlateKinds = info.PlateCount = placed > 0 ? 1 : 0;
  info.PartCount = info.LastPartCount = placed;
  if (placed > 0) {
    info.LastNestedWidth = layout.Width();
    info.LastPlateNestedBoxHeight = layout.Height();
  }

  const std::vector<std::string> faults = CheckResult(job, ResultToJson(*result, job));
  if (!faults.empty()) {
    std::string text = "the packed layout fails the result check:";
    // At most five faults are spelled out; with seven, the text ends in the total, "(7 faults)",
    // not in the two left out.
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) text += (i == 0 ? " " : "; ") + faults[i];
    if (faults.size() > 5) text += "; ... (" + std::to_string(faults.size()) + " faults)";
    Refuse(text);
  }
  return result;
}

}  // namespace quorvan
