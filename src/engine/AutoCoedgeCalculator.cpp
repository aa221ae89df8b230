// The common-edge calculator factory and the neutral calculator.
#include "engine/AutoCoedgeCalculator.h"

#include <mutex>

#include "engine/GeometricPack.h"

namespace quorvan {

namespace {

// Finds no common-edge line: every step is (0, 0).
class TNeutralCoedgeCalculator final : public TAutoCoedgeNFPCalculator {
 public:
  void SetBoundBox(const TRect2D&) override {}
  void SetArrayInfo(const TArrayInfo&) override {}
  TArrayInfo GetArrayInfo() override { return TArrayInfo{}; }
};

std::mutex& FactoryLock() {
  static std::mutex m;
  return m;
}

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
    std::lock_guard<std::mutex> lock(FactoryLock());
    f = FactorySlot();
  }
  if (f) {
    std::unique_ptr<TAutoCoedgeNFPCalculator> c = f(Engine, Pack, Plate, Radian, MinLength, OnlySameEdge);
    if (c) return c;
  }
  return std::make_unique<TNeutralCoedgeCalculator>();
}

std::unique_ptr<TNestGeometricPack> TAutoCoedgeNFPCalculator::GetResult() { return nullptr; }

std::unique_ptr<TNestGeometricPack> TAutoCoedgeNFPCalculator::GetIllegal() { return nullptr; }

TAutoCoedgeNFPCalculator::TFactory TAutoCoedgeNFPCalculator::SetFactory(TFactory Factory) {
  std::lock_guard<std::mutex> lock(FactoryLock());
  TFactory previous = std::move(FactorySlot());
  FactorySlot() = std::move(Factory);
  return previous;
}

}  // namespace quorvan
