/*
 * Derives size keys for rectangles, finds a point inside an outline by fitting ever smaller
 * squares, and compares or rebuilds box sizes. The routines are independent of each other and keep
 * no state.
 */
#include "jobmodel/plates/PlateUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::int64_t RectangleSizeCode(const TRect2D& Rect) {
  const double s = std::min(Rect.Width(), Rect.Height());
  const double area = std::fabs(Rect.Width() * Rect.Height());
  if (!std::isfinite(s) || !std::isfinite(area)) throw ENestError("RectangleSizeCode: size is not finite");
  const double k = s < 10001.0 ? std::nearbyint(s * 1000.0) : std::nearbyint(s * 100.0);
  const double a = std::nearbyint(area * 100.0);
  constexpr double Limit = 9.2e18;  // inside the signed 64-bit range
  // The range is tested before the casts because converting an out-of-range double to an integer
  // is undefined in C++.
  if (!(std::fabs(k) < Limit) || !(a < Limit)) throw ENestError("RectangleSizeCode: size out of range");
  // Through signed 64-bit values, then unsigned so that the product and the sum wrap as defined.
  const auto ku = static_cast<std::uint64_t>(static_cast<std::int64_t>(k));
  const auto au = static_cast<std::uint64_t>(static_cast<std::int64_t>(a));
  // A 2 × 3 rectangle, or a 3 × 2 one, gives k = 2000 and a = 600, hence 200000000014600.
  return static_cast<std::int64_t>(ku * 100000000007ULL + au);
}

bool FindInnerPoint(TVPolyline2D& Poly, TPoint2D& Pt) {
  Poly.SetIsClockwise(true);
  const TPartNFP calculator(ntExact);
  double side = 2.0;
  // The largest square goes first, so the point found keeps the widest margin: about 1 from the
  // outline for side 2, but only 0.001 for side 0.002.
  for (int attempt = 0; attempt < 4; ++attempt, side /= 10.0) {
    TVPolyline2D square = TVPolyline2D::FromRect(TRect2D(0.0, 0.0, side, side));
    square.SetIsClockwise(false);
    TPaths paths;
    calculator.Nfp(Poly, square, true, paths);
    if (paths.empty() || paths.front().empty()) continue;
    // The path gives positions of the square's origin corner, so half a side is added to reach its
    // centre: (5, 7) with side 2 becomes (6, 8).
    Pt = TPathUtils::CreatePoint2D(paths.front().front()) + TPoint2D(side / 2.0, side / 2.0);
    return true;
  }
  return false;
}

// --- Rectangle fit tests ---

bool RectCanHold(const TRect2D& A, const TRect2D& B) {
  if (!A.IsValid() || !B.IsValid()) return false;
  const double aShort = std::min(A.Width(), A.Height()), aLong = std::max(A.Width(), A.Height());
  const double bShort = std::min(B.Width(), B.Height()), bLong = std::max(B.Width(), B.Height());
  return bShort + 0.0001 < aShort && bLong + 0.0001 < aLong;
}

// Points[1] is the corner both sides share. Corners (0, 0), (0, 3), (4, 3) give width 4 and height
// 3; the position and turn of the box are dropped.
TRect2D CreateAABB(const TVPoint2DList& Points) {
  if (Points.size() < 3) throw ENestError("Error in FUNC[CreateAABB]");
  return TRect2D(0.0, 0.0, Points[2].DistanceTo(Points[1]), Points[1].DistanceTo(Points[0]));
}

TRect2D CreateAABB(const TVPolyline2D& Points) { return CreateAABB(Points.Points()); }

}  // namespace quorvan
