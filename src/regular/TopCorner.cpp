// Corner vertices of a feasible region for the top-corner fills: the vertex of an integer path
// that lies highest against a slanted line through the top-left or top-right corner.
//
// Contract of the unit:
// - CalcLeftTop answers the vertex of largest y − Weight × x, CalcRightTop that of largest
//   y + Weight × x (integer coordinates, the key in double); the first such vertex on ties.
//   An empty path answers (0, 0).
#include "regular/Regular90.h"

namespace quorvan {

namespace {

TIntPoint HighestBy(const TPath& Path, double Weight) {
  TIntPoint best(0, 0);
  bool any = false;
  double bestKey = 0.0;
  for (const TIntPoint& v : Path) {
    const double key = static_cast<double>(v.Y) + Weight * static_cast<double>(v.X);
    if (!any || key > bestKey) {
      best = v;
      bestKey = key;
      any = true;
    }
  }
  return best;
}

}  // namespace

TIntPoint TRegular90::CalcLeftTop(const TPath& Path, double Weight) { return HighestBy(Path, -Weight); }

TIntPoint TRegular90::CalcRightTop(const TPath& Path, double Weight) { return HighestBy(Path, Weight); }

}  // namespace quorvan
