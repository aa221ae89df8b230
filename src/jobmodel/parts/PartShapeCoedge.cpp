// Common-edge judgement of part shapes and part groups.
#include <cmath>
#include <numbers>

#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeCaculator.h"
#include "engine/GeometricPack.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/log/ErrorLog.h"

namespace quorvan {

namespace {

// The common-edge step of the pack along Dir's first vector, no plate, radian 0.
TPoint2D CoedgeStep(TNestEngine& Engine, const TNestGeometricPack& Pack, const TArrayInfo& Dir, double MinLen) {
  std::unique_ptr<TAutoCoedgeNFPCalculator> calc =
      TAutoCoedgeNFPCalculator::Create(Engine, Pack, nullptr, 0.0, MinLen, false);
  calc->SetArrayInfo(Dir);
  return calc->GetArrayInfo().ArrayTrans1;
}

}  // namespace

// At a fill ratio of 0.999999 or more the width alone decides: no engine call is made and
// OnlyLength has no effect.
bool TNestPartShape::CanBeCoedged(double MinLen, bool OnlyLength) {
  if (GetFillRatio() >= 0.999999) return GetWidth() > MinLen;
  return JudgeCoedged(MinLen, OnlyLength);
}

bool TNestPartShape::JudgeCoedged(double MinLen, bool OnlyLength) {
  if (GetFillRatio() <= 0.95) return false;
  TNestGeometricPack* pack = GetGeometricInfo();
  if (pack == nullptr || pack->Count() == 0) return false;
  const TRect2D box = BoundBox();
  // The comparison is strict, so a square box takes the Y vector.
  const TArrayInfo& mainDir = box.Width() > box.Height() ? CoedgeVectorX : CoedgeVectorY;
  const TPoint2D main = mainDir.ArrayTrans1;
  TNestEngine& engine = GetNestEngine();
  bool result;
  if (dynamic_cast<TNestPart*>(this) != nullptr) {
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc =
        TAutoCoedgeNFPCalculator::Create(engine, *pack, nullptr, 0.0, MinLen, false);
    const std::unique_ptr<TAutoCoedgeInfoPack> infos = calc->GetGroupResult();
    calc.reset();
    if (!infos || infos->Count() < 4) return false;
    // With a Length of 100 and a MinLen of 20, a line must be longer than 130 to count.
    const double least = 1.5 * Length() - MinLen;
    std::int32_t counted = 0;
    for (const TAutoCoedgeInfo& info : *infos) {
      const TLine2D line = info.GetWholeLine();
      const TPoint2D v = line.Vector();
      // A cross product near zero means the line runs parallel to the main direction, a dot
      // product near zero that it stands square to it. Counting stops at the second hit, so
      // counted never passes 2.
      if (line.Length() > least && (std::fabs(v.CrossMul(main)) < 1e-5 || std::fabs(v.DotMul(main)) < 1e-5) &&
          ++counted == 2)
        break;
    }
    result = counted == 2;
    // The second engine run is made only when the lines have passed and the caller wants more than
    // the length judgement.
    if (result && !OnlyLength) result = CoedgeStep(engine, *pack, mainDir, MinLen).Length() > MinLen;
    return result;
  }
  // The step answers both the judgement and the length test.
  return CoedgeStep(engine, *pack, mainDir, MinLen).Length() > MinLen;
}

bool TNestPartShape::CanCoedge(double MinLen, bool OnlySameEdge) {
  TNestGeometricPack* pack = GetGeometricInfo();
  if (pack == nullptr) return false;
  try {
    return TCoedgeCaculator::TryGeoPackCoedge(*pack, *pack, 0.0, std::numbers::pi, MinLen, OnlySameEdge);
  } catch (...) {
    // Logged here and thrown on, so the caller still has to handle the failure.
    TCerr::W("Some thing wrong in TryGeoPackCoedge");
    throw;
  }
}

bool TNestPartGroup::JudgeCoedged(double MinLen, bool OnlyLength) {
  if (PartCount() != 2 || !IsCommoned()) return false;
  // The qualified call runs the base judgement directly, so it cannot come back into this
  // override.
  return TNestPartShape::JudgeCoedged(MinLen, OnlyLength);
}

}  // namespace quorvan
