// Common-cut grouping test helpers: a job of rectangle input parts (with line-arc outlines) on a
// real engine, placed parts outside any plate, and look-ups of the groups found.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeNFPCalculator.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {

struct TCoedgeJob {
  explicit TCoedgeJob(double Gap = 2.0) {
    job.Param.CanCoedge = true;
    job.Param.PartGapDist = Gap;
    job.Param.CoedgeMinLength = 5.0;
    job.Param.MaxCommonCount = 2;
  }
  // An input part of a w × h rectangle made from a host part.
  TNestPart* Rect(double W, double H) {
    TVHPolygonList shape;
    shape.Add(TVHPolygon(RectRing(0, 0, W, H)));
    auto host = std::make_shared<THostPart>(*job.Doc().FNestEngine, shape, 1000);
    auto made = std::make_unique<TNestPart>(&job.Doc(), host, false, 0.0, false, false);
    TNestPart* p = made.get();
    job.Owned.push_back(std::move(made));
    return p;
  }
  TNestedPart* Put(TNestPartShape* Shape, double X, double Y) {
    owned.Add(std::make_unique<TNestedPart>(nullptr, Shape, TPoint2D(X, Y), 0.0));
    parts.Add(owned.Last());
    return owned.Last();
  }
  // A row of n copies at the pitch from (X, Y).
  std::vector<TNestedPart*> Row(TNestPartShape* Shape, std::int32_t N, double Pitch, double X = 0, double Y = 0) {
    std::vector<TNestedPart*> out;
    for (std::int32_t i = 0; i < N; ++i) out.push_back(Put(Shape, X + i * Pitch, Y));
    return out;
  }

  TStrategyJob job;
  TNestedParts owned{true};
  TNestedParts parts{false};
};

// A calculator that hands out the engine's lines as lines of a part that is not among the
// neighbours.
class TStrangerCalculator : public TAutoCoedgeNFPCalculator {
 public:
  TStrangerCalculator(std::unique_ptr<TAutoCoedgeNFPCalculator> Inner, std::int64_t Stranger)
      : FInner(std::move(Inner)), FStranger(Stranger) {}
  void SetBoundBox(const TRect2D& Box) override { FInner->SetBoundBox(Box); }
  void SetArrayInfo(const TArrayInfo& Info) override { FInner->SetArrayInfo(Info); }
  TArrayInfo GetArrayInfo() override { return FInner->GetArrayInfo(); }
  std::unique_ptr<TAutoCoedgeInfoPack> GetResult() override {
    auto lines = FInner->GetResult();
    for (auto& info : lines->Items()) info.OwnerId = FStranger;
    return lines;
  }
  std::unique_ptr<TAutoCoedgeInfoPack> GetIllegal() override { return FInner->GetIllegal(); }
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult() override { return FInner->GetGroupResult(); }
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupIllegal() override { return FInner->GetGroupIllegal(); }

  // A factory of such calculators over the engine's own.
  static TAutoCoedgeNFPCalculator::TFactory Factory(std::int64_t Stranger) {
    return [Stranger](TNestEngine& E, const TNestGeometricPack& P, IENestPlate* Plate, double Radian,
                      double MinLength, bool Same) -> std::unique_ptr<TAutoCoedgeNFPCalculator> {
      return std::make_unique<TStrangerCalculator>(
          std::make_unique<TCoedgeNFPCalculator>(E, P, Plate, Radian, MinLength, Same), Stranger);
    };
  }

 private:
  std::unique_ptr<TAutoCoedgeNFPCalculator> FInner;
  std::int64_t FStranger;
};

// The index of the group holding the part, −1 when none.
inline std::int32_t GroupOf(const TNestedPartGroupList& Groups, const TNestedPart* P) {
  for (std::size_t g = 0; g < Groups.size(); ++g)
    if (std::find(Groups[g]->begin(), Groups[g]->end(), P) != Groups[g]->end()) return static_cast<std::int32_t>(g);
  return -1;
}

inline double MoveOf(const TNestedPart* P, const TPoint2D& From) { return (P->Trans() - From).Length(); }

}  // namespace quorvan::test
