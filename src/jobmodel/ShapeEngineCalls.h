// The engine's geometric queries in the form the part shapes ask them: the NFP of two packs and
// the array patterns of a pack, with the spacing switch turned into the engine's integer spacing.
#pragma once

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan::shapeengine {

inline std::int32_t Spacing(TNestEngine& Engine, bool WithOffset) { return WithOffset ? Engine.PartOffsetInt() : 0; }

inline TNFP CalcPartPacksNFP(TNestEngine& Engine, const TNestGeometricPack& SubParts, double SubRadian,
                             const TNestGeometricPack& ObjParts, double ObjRadian, TNFPType NFPType, bool WithOffset) {
  return Engine.NFPManager().CalcPartPacksNFP(SubParts, ObjParts, SubRadian, ObjRadian, Spacing(Engine, WithOffset),
                                              NFPType, false, true);
}

inline TArrayInfo CalcArrayInfo(TNestEngine& Engine, const TNestGeometricPack& PartPack, double Radian, bool XDir,
                                bool YDir, bool IsSeperate, TNFPType NFPType, const TPaths& NFP, double Tol,
                                bool WithOffset) {
  return Engine.ArrayInfoManager().CalcArrayInfo(PartPack, Radian, XDir, YDir, IsSeperate,
                                                 Spacing(Engine, WithOffset), NFPType, NFP, Tol);
}

inline TPoint2D CalcArrayTrans(TNestEngine& Engine, const TNestGeometricPack& PartPack, double Radian,
                               std::int32_t Type_, bool IsSeperate, TNFPType NFPType, bool WithOffset) {
  return Engine.ArrayInfoManager().CalcArrayTrans(PartPack, Radian, Type_, IsSeperate, Spacing(Engine, WithOffset),
                                                  NFPType);
}

}  // namespace quorvan::shapeengine
