// The dynamic smart block generator (kind 3): the smart packer on a plate sized to the parts,
// widened in two steps when pieces are left over, or the length search with the smart packer.
#include <cstdint>
#include <memory>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlock.h"

namespace quorvan {

namespace {

// The first length of the smart generator's plate over the ladder's width W × R / t.
double SmartLengthUsage(double R, std::int32_t T) {
  if (T < 7 || R < 0.5) return 0.89;
  if (T < 10 || R < 0.75) return 0.93;
  return 0.95;
}

// The second cut of that length for many pieces (1 for up to 90).
double SmartLengthCut(std::int32_t T) {
  if (T > 450) return 0.935;
  if (T > 350) return 0.94;
  if (T > 250) return 0.945;
  if (T > 200) return 0.95;
  if (T > 150) return 0.955;
  if (T > 90) return 0.965;
  return 1.0;
}

// True when the area-weighted centre of the placed boxes lies below 0.485 of the height of the
// packing's box.
bool CentreIsLow(const TNestedRects& Packing) {
  double area = 0.0;
  double y = 0.0;
  for (const TNestedRect& r : Packing) {
    const TRect2D box = r.BoundBox();
    const double a = box.AreaAbs();
    area += a;
    y += a * (box.ymin + box.ymax) / 2.0;
  }
  const double centre = area > 0.0 ? y / area : 0.0;
  return centre < 0.485 * Packing.BoundBox().Height();
}

}  // namespace

bool TBlockNester::ShortenForSmart(TRect2D& Plate, double R, std::int32_t T, bool& IsFull) {
  if (!(R < 0.88)) return false;
  IsFull = false;
  Plate.xmax = Plate.xmin + Plate.Width() * R / SmartLengthUsage(R, T);
  Plate.xmax = Plate.xmin + Plate.Width() * SmartLengthCut(T);
  return true;
}

std::unique_ptr<TNestPartBlock> TBlockNester::DynamicSmartBlockGen(const TNestRectList& PartRects,
                                                                   const TNestingRectMap& rectMap,
                                                                   const TNestingAttachTranses& attachTranses,
                                                                   const TNestSpace& Space, double Gap,
                                                                   double TargetUsage, bool Strict) {
  if (PartRects.empty()) return nullptr;
  const double R = SpaceFillRatio(PartRects, Space, Gap);
  bool prefer = R > 0.82 || (R > 0.6 && NotAmountZero(PartRects) > 2);
  if (Strict && R < 0.15) return nullptr;
  if (R < 5.0) Strict = false;
  const double target = RaiseTargetUsage(TargetUsage, R);
  const TNestRectList working = WorkingList(PartRects, rectMap, Space, R > 0.85);
  const std::int32_t T = TotalAmount(working, 1);
  const TRect2D& spaceRect = Space.Rect;

  bool IsFull = true;
  TRect2D plate = spaceRect;
  ShortenForSmart(plate, R, T, IsFull);

  TNestedRects packing;
  double U = 0.0;
  if (IsFull || (R >= 0.82 && T <= 40 && working.size() <= 6)) {
    std::uint8_t mark = prefer ? 1 : 0;
    auto run = [&] {
      packing.Clear();
      U = RunGenPacker(TGenPacker::Smart, plate, working, Gap, target, packing, mark);
    };
    run();
    if (!IsFull && packing.Count() < T) {
      plate.xmax = plate.xmin + (plate.Width() + spaceRect.Width()) / 2.0;
      run();
      if (packing.Count() < T) {
        IsFull = true;
        plate = spaceRect;
        run();
      }
    }
    prefer = mark != 0;
  } else {
    U = 0.9;
    const std::int32_t k = MultiRectBinarySearchAreaNest(working, spaceRect, Gap, 2, packing);
    if (k == 0 && packing.Count() < T) IsFull = true;
  }
  if (packing.Empty()) return nullptr;
  if (Strict && ((packing.Count() < 3 && U < 0.78) || (packing.Count() <= 1 && U < 0.1))) return nullptr;

  prefer = prefer || U > std::max(0.6, 0.85 * target);
  if (!prefer && R < 1.2 && packing.Count() > 5 && U > 0.9 * R) prefer = true;
  if (!prefer && Strict) return nullptr;

  if (U * plate.AreaAbs() / spaceRect.AreaAbs() < 0.8 && CentreIsLow(packing)) XMirrorRects(packing, spaceRect);
  return BlockFromPlacedRects(packing, rectMap, attachTranses, Space, Gap, 3, IsFull, false);
}

}  // namespace quorvan
