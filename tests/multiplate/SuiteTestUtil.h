// Suite and single-kind thread test helpers: a job of rectangle parts and plates owned together.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/PlateTestUtil.h"
#include "multiplate/ChooserTestUtil.h"

namespace quorvan::test {

// Parts and plates owned together; shapes and plates are listed in the job's lists in the order
// they were made.
struct TSuiteJob {
  explicit TSuiteJob(TNsParam param = ChooserParam()) : F(param) {}
  TNestPart* Rect(double w, double h, std::int32_t amount) {
    Parts.push_back(RectPart(F.Doc, w, h, amount));
    Shapes.Add(Parts.back().get());
    return Parts.back().get();
  }
  TNestPlate* Plate(double w, double h, std::int32_t ratio = 1) {
    Owned.push_back(RectPlate(F.Doc, w, h));
    Owned.back()->SetRatio(ratio);
    Plates.Add(Owned.back().get());
    return Owned.back().get();
  }
  // n identical plates of ratio 1.
  void Plates1(std::int32_t n, double w, double h) {
    for (std::int32_t i = 0; i < n; ++i) Plate(w, h);
  }
  TNestPlate* ContinuedPlate(double w, double h, std::int32_t ratio) {
    auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, w, h)), OneGap(0.0), ratio, true);
    Owned.push_back(std::make_unique<TNestPlate>(&F.Doc, space, false, 0.0));
    Plates.Add(Owned.back().get());
    return Owned.back().get();
  }
  // A rectangular plate that carries one fixed part (continue counter 1).
  TNestPlate* FixedPartPlate(double w, double h) {
    TNestPlate* plate = ContinuedPlate(w, h, 1);
    FixedParts.push_back(RectPart(F.Doc, 5, 5, 1));
    TNestedPart* fixed = Fixed.Add(std::make_unique<TNestedPart>(nullptr, FixedParts.back().get(), TPoint2D(), 0.0));
    fixed->SetContinueIdx(0);
    plate->AddContinuePart(fixed, false);
    return plate;
  }
  TNsParam& Param() { return F.Param; }

  TJobFixture F;
  std::vector<std::unique_ptr<TNestPart>> Parts;
  TNestPartShapes Shapes;
  std::vector<std::unique_ptr<TNestPart>> FixedParts;
  TNestedParts Fixed;  // the fixed parts of the plates (before them: plates go first)
  std::vector<std::unique_ptr<TNestPlate>> Owned;
  TNestPlates Plates;
};

}  // namespace quorvan::test
