// The packing runs of the single-plate and one-kind packers of RectNest.h and the jostler.
#include <cstdint>

#include "platform/rectpack/RectNest.h"

namespace quorvan {

double TRectPacking::Packing(TNestedRectsDFSList& /*packings*/) { return 0.0; }

double TRectPacking::NormalizeNest(TNestedRects& /*packing*/) { return 0.0; }

double TRectNestSmart::OutNest(TNestedRects& /*packing*/, bool& /*prefer*/) { return 0.0; }

double TMultiRectNest::ShapeRectNestWithAmt(TNestedRects& /*packing*/, std::uint8_t& level) {
  level = 2;
  return 0.0;
}

double TMultiRectNest::ShapeRectNest(TNestedRects& /*packing*/, bool& flag) {
  flag = false;
  return 0.0;
}

double TRSKF::RunMultiRectNest(TNestedRects& /*packing*/, bool /*flag1*/, bool /*flag2*/) { return 0.0; }

double TRSKF::RunBigFirstNest(TNestedRects& /*packing*/, std::int32_t /*useBigRect*/, bool /*flag1*/,
                              bool /*flag2*/) {
  return 0.0;
}

double TFiveDivStripNest::StripNest(TNestedRects& /*packing*/, double /*targetUsage*/) {
  FReport = 0;
  return 0.0;
}

double TMultiFourBlockNest::StartNestOut(TNestedRects& /*packing*/, std::int32_t /*level*/, bool /*useValue*/) {
  return 0.0;
}

double TBlockRectWithItera::BeginNest(TNestedRects& /*packing*/, bool& flag) {
  flag = false;
  return 0.0;
}

std::int32_t TRectangleNest::SingleNest(TNestedRects& /*packing*/, bool& full) {
  full = FRects.front().Amount > 0;  // nothing placed: every wanted copy is missing
  return 0;
}

std::int32_t TRecursiveFiveblockNest::SingleNest(TNestedRects& /*packing*/, std::int32_t /*limit*/,
                                                 std::int32_t /*option*/) {
  return 0;
}

bool TRectJostler::TryJostle(const TNestedRects& /*src*/, TNestedRects& /*dst*/, const TRect2D& /*plate*/,
                             double /*gap*/, bool /*flag1*/, bool /*flag2*/, double /*tolerance*/) {
  return false;
}

}  // namespace quorvan
