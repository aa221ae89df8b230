// The common-edge calculator factory.
#include "engine/AutoCoedgeCalculator.h"

#include <mutex>

#include "engine/CoedgeNFPCalculator.h"

namespace quorvan {

namespace {

// A function-local static is built on first use, and C++ makes that thread-safe, so the lock is
// ready even for a call made during static initialisation.
std::mutex& FactoryLock() {
  static std::mutex m;
  return m;
}

// Hold FactoryLock for as long as the returned reference is used.
TAutoCoedgeNFPCalculator::TFactory& FactorySlot() {
  static TAutoCoedgeNFPCalculator::TFactory f;
  return f;
}

}  // namespace

std::unique_ptr<TAutoCoedgeNFPCalculator> TAutoCoedgeNFPCalculator::Create(TNestEngine& Engine,
                                                                           const TNestGeometricPack& Pack,
                                                                           IENestPlate* Plate, double Radian,
                                                                           double MinLength, bool OnlySameEdge) {
  TFactory f;
  {
    // The factory is copied under the lock and called after its release. A factory may thus call
    // Create or SetFactory itself without blocking on this non-recursive mutex, and a replacement
    // made meanwhile does not destroy the copy being run.
    std::lock_guard<std::mutex> lock(FactoryLock());
    f = FactorySlot();
  }
  if (f) {
    std::unique_ptr<TAutoCoedgeNFPCalculator> c = f(Engine, Pack, Plate, Radian, MinLength, OnlySameEdge);
    if (c) return c;
  }
  return std::make_unique<TCoedgeNFPCalculator>(Engine, Pack, Plate, Radian, MinLength, OnlySameEdge);
}

std::unique_ptr<TAutoCoedgeInfoPack> TAutoCoedgeNFPCalculator::GetResult() {
  return std::make_unique<TAutoCoedgeInfoPack>();
}
std::unique_ptr<TAutoCoedgeInfoPack> TAutoCoedgeNFPCalculator::GetIllegal() {
  return std::make_unique<TAutoCoedgeInfoPack>();
}
std::unique_ptr<TAutoCoedgeInfoPack> TAutoCoedgeNFPCalculator::GetGroupResult() {
  return std::make_unique<TAutoCoedgeInfoPack>();
}
std::unique_ptr<TAutoCoedgeInfoPack> TAutoCoedgeNFPCalculator::GetGroupIllegal() {
  return std::make_unique<TAutoCoedgeInfoPack>();
}

TAutoCoedgeNFPCalculator::TFactory TAutoCoedgeNFPCalculator::SetFactory(TFactory Factory) {
  std::lock_guard<std::mutex> lock(FactoryLock());
  // A moved-from std::function has an unspecified content, so the slot must be assigned again
  // before the lock is released.
  TFactory previous = std::move(FactorySlot());
  FactorySlot() = std::move(Factory);
  return previous;
}

}  // namespace quorvan
