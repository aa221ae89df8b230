// The common-edge NFP calculator as the nesters see it: created for an engine, a pack, a plate (or
// none), a radian, a minimum common-edge length and a same-edge-only flag; it is told the
// directions to test (SetArrayInfo) and answers the common-edge steps along them (GetArrayInfo),
// the common-edge positions against the plate's placed parts (GetResult, GetIllegal) and against
// a copy of the pack turned by a half turn (GetGroupResult, GetGroupIllegal).
//
// Contract of the unit:
// - TAutoCoedgeNFPCalculator is an interface; Create makes one through the process-wide factory.
//   Without a factory (or when the factory answers null) Create makes the engine's calculator
//   (TCoedgeNFPCalculator, engine/CoedgeNFPCalculator.h).
// - SetFactory installs another factory (an empty one puts the default back) and answers the
//   one it replaces; the factory is read and replaced under a lock, so Create may run on any
//   thread. TCoedgeCalculatorFactoryGuard installs a factory for its lifetime (tests).
// - SetArrayInfo marks the array result as not computed; GetArrayInfo computes it on first use.
//   The caller owns the calculator; the pack is copied, the engine and plate are borrowed and must
//   outlive it.
// - The four list queries answer a new info pack that the caller owns; the interface's own
//   answers are empty packs (a calculator that finds no common edge).
#pragma once

#include <functional>
#include <memory>

#include "engine/ArrayInfo.h"
#include "platform/geometry/Rect2D.h"
#include "platform/nfp/CoedgeInfo.h"

namespace quorvan {

class IENestPlate;
class TNestEngine;
class TNestGeometricPack;

class TAutoCoedgeNFPCalculator {
 public:
  using TFactory = std::function<std::unique_ptr<TAutoCoedgeNFPCalculator>(
      TNestEngine& Engine, const TNestGeometricPack& Pack, IENestPlate* Plate, double Radian, double MinLength,
      bool OnlySameEdge)>;

  virtual ~TAutoCoedgeNFPCalculator() = default;

  static std::unique_ptr<TAutoCoedgeNFPCalculator> Create(TNestEngine& Engine, const TNestGeometricPack& Pack,
                                                          IENestPlate* Plate, double Radian, double MinLength,
                                                          bool OnlySameEdge);
  static TFactory SetFactory(TFactory Factory);

  // Limits the placed parts considered to those meeting the box.
  virtual void SetBoundBox(const TRect2D& Box) = 0;
  // The directions to test; the array result is computed again on the next GetArrayInfo.
  virtual void SetArrayInfo(const TArrayInfo& Info) = 0;
  // The common-edge steps along the given directions, (0, 0) where there is none.
  virtual TArrayInfo GetArrayInfo() = 0;
  // The legal common-edge placements of the pack against the placed parts near the box, and the
  // rejected ones.
  virtual std::unique_ptr<TAutoCoedgeInfoPack> GetResult();
  virtual std::unique_ptr<TAutoCoedgeInfoPack> GetIllegal();
  // The same against a copy of the pack turned by a further half turn (positions of the copy).
  virtual std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult();
  virtual std::unique_ptr<TAutoCoedgeInfoPack> GetGroupIllegal();
};

// Installs a factory for its lifetime and then puts the previous one back.
class TCoedgeCalculatorFactoryGuard {
 public:
  explicit TCoedgeCalculatorFactoryGuard(TAutoCoedgeNFPCalculator::TFactory Factory)
      : FPrevious(TAutoCoedgeNFPCalculator::SetFactory(std::move(Factory))) {}
  ~TCoedgeCalculatorFactoryGuard() { TAutoCoedgeNFPCalculator::SetFactory(std::move(FPrevious)); }
  TCoedgeCalculatorFactoryGuard(const TCoedgeCalculatorFactoryGuard&) = delete;
  TCoedgeCalculatorFactoryGuard& operator=(const TCoedgeCalculatorFactoryGuard&) = delete;

 private:
  TAutoCoedgeNFPCalculator::TFactory FPrevious;
};

}  // namespace quorvan
