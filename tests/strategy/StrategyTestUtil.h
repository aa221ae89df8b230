// Strategy test helpers: a document with plates and shapes, placed parts, decisions registered in
// a result manager, and plates whose usage rate is set by real placements.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ResultManager.h"

namespace quorvan::test {

inline std::string ErrorText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// A rectangle shape w × h at the origin (a bare test shape: not an input part).
inline std::unique_ptr<TTestShape> RectShape(TNestDocument& doc, double w, double h) {
  return std::make_unique<TTestShape>(&doc, RectList(0, 0, w, h));
}

// An owning list of placed parts of the shape on the plate, one per translation.
inline std::unique_ptr<TNestedParts> PartsAt(TNestPlate* plate, TNestPartShape* shape,
                                             const std::vector<TPoint2D>& at, double radian = 0.0) {
  auto parts = std::make_unique<TNestedParts>(true);
  for (const TPoint2D& p : at) parts->Add(std::make_unique<TNestedPart>(plate, shape, p, radian));
  return parts;
}

// Registers a new decision of the shape on the plate (its first placed part at the first
// translation) below the manager's current node.
inline TResultTree* Decide(TResultManager& mgr, TNestPlate* plate, TNestPartShape* shape,
                           const std::vector<TPoint2D>& at, double lost, std::int32_t branch = 0,
                           double radian = 0.0) {
  auto decide = std::make_unique<TNestedPart>(plate, shape, at.empty() ? TPoint2D() : at.front(), radian);
  auto parts = PartsAt(plate, shape, at, radian);
  return mgr.RegisterPlaceResult(decide, parts, branch, -1, lost);
}

// A finished-result record of the leaf with the head as its branch node.
inline std::unique_ptr<TOneResult> ResultOf(TResultTree* leaf, TResultTree* head, std::int32_t partCount = 1) {
  auto r = std::make_unique<TOneResult>();
  r->Source = leaf;
  r->Head = head;
  r->PartCount = partCount;
  return r;
}

// A 100 × 100 plate used to the given percentage by one input part placed on it (the rate is
// computed).
struct TRatedPlate {
  TRatedPlate(TNestDocument& doc, double percent, double gap = 0.0)
      : Plate(RectPlate(doc, 100, 100)), Part(RectPart(doc, percent, 100, 100, gap)) {
    TNestedPart* p = Placed.Add(std::make_unique<TNestedPart>(nullptr, Part.get(), TPoint2D(), 0.0));
    Plate->AddNestedPart(p, true);
    Plate->CalcRate(true);
  }
  ~TRatedPlate() { Plate->RemoveAll(false, true); }

  std::unique_ptr<TNestPlate> Plate;
  std::unique_ptr<TNestPart> Part;
  TNestedParts Placed{true};
};

}  // namespace quorvan::test
