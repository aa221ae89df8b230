// The engine's array-pattern queries in the form the part shapes ask them: the pack's members are
// registered with the engine, the spacing switch becomes the engine's integer spacing (0 without
// it) and the question goes to the engine's array-info manager, as TNestEngine's array facades
// do. NFPs of packs come from TNestEngine::CalcPartPacksNFP directly.
//
// SEAM: TNestEngine::CalcArrayTrans and TNestEngine::CalcArrayInfo still raise until they call the
// array-info manager. Once they do, each of these two becomes the engine facade of the same name
// with the same arguments, and this unit goes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/geometry/IntPath.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

inline void RegisterShapePack(TNestEngine& Engine, const TNestGeometricPack& Pack) {
  for (const std::shared_ptr<IENestPart>& part : Pack.NestParts()) Engine.GetBasePart(*part);
}

inline TArrayInfo ShapeArrayInfo(TNestEngine& Engine, const TNestGeometricPack& PartPack, double Radian, bool XDir,
                                 bool YDir, bool IsSeperate, TNFPType NFPType, const TPaths& NFP, double Tol,
                                 bool WithOffset) {
  RegisterShapePack(Engine, PartPack);
  return Engine.ArrayInfoManager().CalcArrayInfo(PartPack, Radian, XDir, YDir, IsSeperate,
                                                 WithOffset ? Engine.PartOffsetInt() : 0, NFPType, NFP, Tol);
}

inline TPoint2D ShapeArrayTrans(TNestEngine& Engine, const TNestGeometricPack& PartPack, double Radian,
                                std::int32_t Type_, bool IsSeperate, TNFPType NFPType, bool WithOffset) {
  RegisterShapePack(Engine, PartPack);
  return Engine.ArrayInfoManager().CalcArrayTrans(PartPack, Radian, Type_, IsSeperate,
                                                  WithOffset ? Engine.PartOffsetInt() : 0, NFPType);
}

}  // namespace quorvan
