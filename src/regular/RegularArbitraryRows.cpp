// Row counting and row filling of the free-angle nester (see RegularArbitrary.h). Not built yet:
// every count is 0 and nothing is placed.
#include "regular/RegularArbitrary.h"

namespace quorvan {

std::int32_t TRegularArbitrary::CalcPlaceNum(std::int32_t /*K*/, double /*S*/, bool /*Horizontal*/, double& Rest) {
  Rest = 0.0;
  return 0;
}

std::int32_t TRegularArbitrary::CalcPlaceNum(double /*W*/, double /*P*/, double /*L*/, double /*S*/,
                                             double& Fraction) {
  Fraction = 0.0;
  return 0;
}

std::int32_t TRegularArbitrary::CalcPlaceNum(TNestGeometricPack* /*Pack*/, double /*S*/, double /*W*/,
                                             double /*A*/, bool /*Horizontal*/, double& Fraction) {
  Fraction = 0.0;
  return 0;
}

std::int32_t TRegularArbitrary::CalcPlaceNumVer(std::int32_t /*K*/, double /*S*/, bool /*Vertical*/, double& Rest,
                                                std::int32_t& Extra) {
  Rest = 0.0;
  Extra = 0;
  return 0;
}

std::int32_t TRegularArbitrary::AddBlock(std::int32_t /*K*/, std::int32_t /*N*/, double /*Y0*/,
                                         const TUnitList& /*Units*/, TNestedParts& Target, bool /*KeepStep*/) {
  return Target.Count();
}

TPoint2D TRegularArbitrary::CalcColumnArrayTrans(TNestPartGroup* /*Group*/, const TPoint2D& /*C*/,
                                                 std::int32_t /*N*/, bool /*Offset*/) {
  return TPoint2D();
}

void TRegularArbitrary::TryAddTop(std::int32_t /*K*/, std::int32_t /*N*/, const TUnitPoints& /*V*/,
                                  TNestedParts& /*Parts*/) {}

void TRegularArbitrary::AddTop(TNestPartGroup* /*Group*/, const TPoint2D& /*Q*/, const TUnitPoints& /*V*/,
                               bool /*Below*/, double /*Limit*/, TNestedParts& /*Parts*/) {}

std::int32_t CountEndExtraParts(TNestPartGroup* /*Group*/, double /*S*/, double& /*Rest*/) { return 0; }

std::int32_t CountTopExtraParts(TNestPartGroup* /*Group*/, double /*S*/, double& /*Rest*/) { return 0; }

}  // namespace quorvan
