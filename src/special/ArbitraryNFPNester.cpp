// The free-angle NFP nester (see the header): the packing arrives with the special-shape nesters.
#include "special/ArbitraryNFPNester.h"

namespace quorvan {

std::unique_ptr<TVPoint2DList> TArbitraryNFPNester::NestSmallNfp(const TPaths&, TNestPartShape*, double,
                                                                 bool WithOffset, std::int32_t) {
  FWithOffset = WithOffset;
  return nullptr;
}

std::unique_ptr<TVPoint2DList> TArbitraryNFPNester::NestLargeNfp(const TPaths&, TNestPartShape*, double,
                                                                 bool WithOffset, std::int32_t) {
  FWithOffset = WithOffset;
  return nullptr;
}

}  // namespace quorvan
