// The start angle of a part: its empty-side turn, the array alignment of loose parts, the turn onto
// a symmetry axis and the check of the second turn by short columns of copies.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Symmetry.h"
#include "platform/log/ErrorLog.h"

namespace quorvan::orientation {

namespace {

// Finds the turn in degrees at which a part starts, plus two finer angles handed back by
// reference. GetSmartRotation takes a first turn from the outline's empty sides, may replace it by
// an alignment with the part's own array direction or with a symmetry axis, and has it compared
// with a second turn only when neither replacement took place. CheckSecondTurn makes that
// comparison by scoring short columns of copies. Turns count from the pre-turned outline, and the
// shape's unit angle may be lowered on the way.
constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The turn in degrees that brings V onto +Y, reduced by 180 while above 90.
double UprightTurn(const TPoint2D& V) {
  // An axis or array direction is the same line after a half turn, so 135 degrees can become -45.
  double a = TurnRadian(V, TPoint2D(0.0, 1.0)) * RadToDeg;
  while (a > 90.0) a -= 180.0;
  return a;
}

// A normalised angle lies more than Tol away from both 0 and 180 (cyclically).
bool ClearOfHalfTurns(double Deg, double Tol) {
  // The third test catches angles just below a full turn: 359.9995 with a tolerance of 0.001
  // counts as 0.
  return std::fabs(Deg) > Tol && std::fabs(Deg - 180.0) > Tol && std::fabs(Deg - 360.0) > Tol;
}

// A column of Count + 1 copies of the shape along V at Radian, and its best pair candidate's
// score; false when the recommendation finds none.
bool ColumnScore(TNestPartShape* Shape, const TPoint2D& V, std::int32_t Count, double Radian, bool Handler,
                 double& Score) {
  TVPoint2DList transes;
  // Count 2 gives three copies, at 0, V and 2V.
  for (std::int32_t i = 0; i <= Count; ++i) transes.push_back(V * static_cast<double>(i));
  const std::unique_ptr<TNestPartGroup> group = TPartGrouper::GeneratePartGroup(Shape, transes, Radian, false);
  TGroupCandidates candidates;
  TPartGrouper::RecommendPartGroup(group.get(), 1, candidates, Handler, true);
  if (candidates.Count() == 0) return false;
  Score = candidates[0]->FScore;
  return true;
}

}  // namespace

std::int32_t CheckSecondTurn(TNestPartShape* Shape, std::int32_t R1, std::int32_t R2, std::int32_t PreTurn) {
  const double a1 = TMathUtils::NormDeg(static_cast<double>(R1 + PreTurn));
  const double a2 = TMathUtils::NormDeg(static_cast<double>(R2 + PreTurn));
  const TPoint2D v1 = Shape->CalcArrayTrans(a1 * DegToRad, 2, true);
  const TPoint2D v2 = Shape->CalcArrayTrans(a2 * DegToRad, 2, true);
  const double box2 = Shape->BoundBoxOfAngle(a2).Height();
  const double box1 = Shape->BoundBoxOfAngle(a1).Height();
  // Box height over pitch: a box 160 high at a pitch of 100 gives 1.6. The higher the value, the
  // closer the copies stand for their height.
  const double h1 = box1 / v1.Length();
  const double h2 = box2 / v2.Length();
  if (!std::isfinite(h1) || !std::isfinite(h2)) return R1;  // no array pitch to compare
  if (h2 / h1 > 1.5) return R2;
  if (h1 >= 2.0 || h2 >= 2.0) return R1;
  // Both ratios are below 2 here, so n is at most 3 and a column has at most four copies.
  const std::int32_t n = static_cast<std::int32_t>(std::max(std::ceil(h1), std::ceil(h2))) + 1;
  double first = 0.0;
  if (!ColumnScore(Shape, v1, n, a1 * DegToRad, false, first) || first < 50.0) return R2;
  double second = 0.0;
  // A second column without a candidate gives -1, which fails both tests below and keeps R1. With
  // both ratios below 1, n is at most 2, so a gain above 1.6 points is enough there instead of one
  // above 8.
  const double g = ColumnScore(Shape, v2, n, a2 * DegToRad, true, second) ? second - first : -1.0;
  if (g > 8.0 || (h1 < 1.0 && h2 < 1.0 && g > 0.8 * std::max(2, n))) return R2;
  return R1;
}

TSymmetryKit TSymmetryKit::Default() {
  return TSymmetryKit{[](const TVPolyline2D& Ring, int& Count, std::vector<TLine2D>& Lines) {
                        return TSymmetry::IsAxisSymmetry(Ring, Count, Lines);
                      },
                      [](const TVPolyline2D& Ring, int& Order, TPoint2D& Centre) {
                        return TSymmetry::IsRotateSymmetry(Ring, Order, Centre);
                      }};
}

std::int32_t GetSmartRotation(TNestPartShape* Shape, std::int32_t AngleStep, std::int32_t PreTurn,
                              double& AttachAngle, double& SymAngle, const TSymmetryKit& Kit) {
  AttachAngle = 0.0;
  SymAngle = 0.0;
  // 1. Empty-side turn of the (pre-turned) outline.
  TVPolyline2D outline = FirstOutline(Shape, "GetSmartRotation");
  // Only 90 and -90 are applied; any other PreTurn leaves the outline as it is and pre at 0.
  std::int32_t pre = 0;
  if (PreTurn == 90) {
    outline.Rotate90();
    pre = 90;
  } else if (PreTurn == -90) {
    outline.RotateNeg90();
    pre = -90;
  }
  double score = 0.0;
  std::int32_t r2 = -1;
  std::int32_t r = GetSmartRotation(outline, AngleStep <= 90, std::min(Shape->RotCount(), 3), score, r2);
  bool done = false;
  double unit = 360.0;

  // 2. Array alignment of loose parts.
  if (AngleStep < 90 && Shape->GetFillRatio() < 0.46) {
    const TPoint2D v = Shape->GetNestEngine().CalcArrayTrans(*Shape->GetGeometricInfo(), pre * DegToRad, 0, false,
                                                              ntExact, true);
    const double len = v.Length();
    // Angle between the array direction and the turn already found. Near 0 or 180 the two run
    // parallel, and the first way below is closed.
    const double d = TMathUtils::NormDeg(pre + v.Angle() * RadToDeg - r);
    const double q = Shape->MabbEdgeVec(true).Length() / len;
    // At a pitch of 100 the first way needs an edge above 138, the second an edge above 125
    // together with a width above 150.
    if ((ClearOfHalfTurns(d, 0.001) && q > 1.38) || (q > 1.25 && Shape->GetWidth() / len > 1.5)) {
      AttachAngle = UprightTurn(v);
      r = 0;
      done = true;
    }
  }

  // 3. Turn onto a symmetry axis.
  if (AngleStep < 90 && AttachAngle == 0.0) {
    try {
      int count = 0;
      std::vector<TLine2D> lines;
      Kit.AxisSymmetry(outline, count, lines);
      if (count == 1 || count == 2 || count == 3 || count == 5) {
        int order = 1;
        TPoint2D centre;
        // A rotation order of 3 lowers the unit to 120 degrees; with two axes it stays at 360.
        if (count % 2 == 1 && Kit.RotateSymmetry(outline, order, centre) && order > 0) unit = 360.0 / order;
        for (const TLine2D& line : lines) {
          const TPoint2D dir = line.Vector();
          const double a = std::nearbyint(dir.Angle() * RadToDeg);
          if (std::fmod(a, 90.0) == 0.0) continue;
          const double alpha = UprightTurn(dir);
          if (std::fabs(alpha - unit) <= 0.001 || std::fabs(alpha + unit) <= 0.001) continue;
          TVPolyline2D turned = outline;
          turned.Rotate(alpha * DegToRad);
          double turnedScore = 0.0;
          std::int32_t unused = -1;
          const std::int32_t turn = GetSmartRotation(turned, true, 3, turnedScore, unused);
          // The axis turn replaces r only on a strictly better score, otherwise it is just
          // reported through SymAngle. Either way the first usable axis ends the search.
          if (turnedScore > score) {
            AttachAngle = alpha;
            r = turn;
            done = true;
          } else {
            SymAngle = alpha;
          }
          break;
        }
      }
    } catch (...) {
      // r and done change only after the trial has been scored, so a failure keeps the turn found
      // earlier.
      AttachAngle = 0.0;
      TCerr::W("Error in Sysmmetry Calc!!!");
    }
  }
  if (unit < Shape->UnitAngle()) Shape->SetUnitAngle(unit);

  // 4. Second-turn check.
  if (!done && AngleStep <= 90 && r2 >= 0) return CheckSecondTurn(Shape, r, r2, pre);
  return r;
}

}  // namespace quorvan::orientation
