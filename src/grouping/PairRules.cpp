/*
 * Stateless yes-or-no rules on box ratios, fill ratios and side lengths, each deciding from its
 * arguments alone.
 */
#include "grouping/PairRules.h"

#include <algorithm>
#include <utility>

namespace quorvan {

bool AcceptBoxPair(double BoxRatio, double MeanFill, double PairFill) {
  if (BoxRatio > 0.988) return false;
  if (MeanFill < 0.94 && BoxRatio > 0.985) return false;
  if (MeanFill > 0.94) return true;
  // A mean fill of 0.8 with a pair fill of 0.5 scores 31.25 and is rejected.
  const double score = PairFill / MeanFill * 50.0;
  return !(PairFill < 0.15 || score < 35.0 || score * PairFill < 12.0);
}

bool MabbFitsPlate(const TRect2D& PlateRect, const TVPolyline2D& Corners) {
  if (!PlateRect.IsValid()) return true;
  if (Corners.Count() < 3) return false;
  double a1 = PlateRect.Width(), b1 = PlateRect.Height();
  // Sorting both side pairs permits a quarter turn: a 30 × 80 box fits a 100 × 40 plate.
  if (a1 > b1) std::swap(a1, b1);
  double a2 = (Corners[0] - Corners[1]).Length(), b2 = (Corners[2] - Corners[1]).Length();
  if (a2 > b2) std::swap(a2, b2);
  return a1 > a2 + 0.0001 && b1 > b2 + 0.0001;
}

bool TwinBoxFits(const TRect2D& PairBox, double H, double W, double Slack) {
  const double h = PairBox.Height(), w = PairBox.Width();
  return (h < H && w < W + Slack) || (h < H + Slack && w < W);
}

}  // namespace quorvan
