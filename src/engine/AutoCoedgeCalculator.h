// The common-edge NFP calculator as the nesters see it: created for an engine, a pack, a plate (or
// none), a radian, a minimum common-edge length and a same-edge-only flag; it is told the
// directions to test (SetArrayInfo) and answers the common-edge steps along them (GetArrayInfo).
//
// Contract of the unit:
// - TAutoCoedgeNFPCalculator is an interface; Create makes one through the process-wide factory.
//   The default factory makes the neutral calculator: it finds no common-edge line, so every step
//   it answers is (0, 0) and callers fall back to their plain array patterns.
// - SetFactory installs another factory (an empty one puts the default back) and answers the
//   one it replaces; the factory is read and replaced under a lock, so Create may run on any
//   thread. TCoedgeCalculatorFactoryGuard installs a factory for its lifetime (tests).
// - SetArrayInfo marks the array result as not computed; GetArrayInfo computes it on first use.
//   The caller owns the calculator; the pack and plate are borrowed and must outlive it.
#pragma once

#include <functional>
#include <memory>

#include "engine/ArrayInfo.h"
#include "platform/geometry/Rect2D.h"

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
  // A new pack of the legal common-edge placements of the pack near the box, and a new one of the
  // rejected ones; the caller owns both. The neutral calculator finds none (null).
  virtual std::unique_ptr<TNestGeometricPack> GetResult();
  virtual std::unique_ptr<TNestGeometricPack> GetIllegal();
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
