// Empty-side scoring of quarter turns and the bottom-space turn of a placed part.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan::orientation {

namespace {

// Scores how much of a part's bounding box stays empty on each of its four sides and picks turns
// from those scores. The box is cut into four triangles from its centre, and the clipping library
// finds what the clockwise outline leaves open in each. CalcSideSpace gathers these areas once;
// CalcTurnScore reads them for a given turn by re-indexing the sides, and GetSmartRotation
// compares the turns. GetSmartRotationX works apart from that table: it places the outline beside
// its array neighbour and compares the open space below and above the pair.
constexpr double AreaScale = 1e10;
constexpr double DegToRad = std::numbers::pi / 180.0;

// The triangle shrunk by 500 units (0.005 model units) with square joins.
TPaths Shrink(const TPath& Triangle) {
  ClipperLib::ClipperOffset offset(2.0, 0.25);
  offset.AddPath(Triangle, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
  TPaths out;
  offset.Execute(out, -500.0);
  return out;
}

// The pieces of the triangle that the clockwise paths leave uncovered.
TPaths EmptyPieces(const TPaths& Clockwise, const TPath& Triangle) {
  // Subtraction by winding number: a clockwise path counts −1 and the shrunk triangle +1, so
  // covered ground sums to 0 or less and the positive fill keeps just the open ground. An outline
  // passed counterclockwise would add to the triangle instead of cutting it, so callers must turn
  // it first.
  ClipperLib::Clipper clipper;
  clipper.AddPaths(Clockwise, ClipperLib::ptSubject, true);
  clipper.AddPaths(Shrink(Triangle), ClipperLib::ptSubject, true);
  TPaths out;
  clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftPositive, ClipperLib::pftPositive);
  return out;
}

TIntPoint Pt(TCInt X, TCInt Y) { return TIntPoint(X, Y); }

// Index of the unturned side that faces Position after a turn by Theta; positions run right 0, top
// 1, left 2, bottom 3. For Theta 90 and Position 0 the index is −1, wrapped to 3: the former
// bottom now faces right.
std::size_t Side(std::int32_t Theta, std::int32_t Position) {
  return static_cast<std::size_t>(TMathUtils::CycInc(static_cast<std::int64_t>(Position - Theta / 90), 0, 4));
}

// Bottom and top scores of the clockwise outline O at Angle with its array neighbour.
void EvaluateBottomTop(TNestPartShape* Shape, const TVPolyline2D& O, double Angle, double& Bottom, double& Top) {
  // O must already stand at Angle, because the angle is used here just to find the step to the
  // neighbour and does not turn O.
  const TPoint2D v = Shape->GetNestEngine().CalcArrayTrans(*Shape->GetGeometricInfo(), Angle * DegToRad, 1, false,
                                                            ntFine, true);
  TVPolyline2D n = O;
  n.Move(v);
  TRect2D j = O.BoundBox();
  const TRect2D nb = n.BoundBox();
  j = TRect2D(std::min(j.xmin, nb.xmin), std::min(j.ymin, nb.ymin), std::max(j.xmax, nb.xmax),
              std::max(j.ymax, nb.ymax));
  // Pieces up to a thirtieth of the joint box are ignored. A 10 by 6 box drops pieces up to 2,
  // while each triangle covers 15.
  const double drop = std::fabs(j.Width() * j.Height()) / 30.0;
  const TPoint2D c = j.CenterPoint();
  const TPaths parts{TPathUtils::CreatePath(O), TPathUtils::CreatePath(n)};
  const auto score = [&](const TVPolyline2D& Triangle) {
    std::vector<double> areas;
    for (const TPath& piece : EmptyPieces(parts, TPathUtils::CreatePath(Triangle))) {
      const double a = ClipperLib::Area(piece) / AreaScale;
      if (a > drop) areas.push_back(a);
    }
    std::sort(areas.begin(), areas.end(), std::greater<double>());
    // The largest piece counts fully and the second by half, so pieces of 8 and 4 score 10;
    // further pieces add nothing.
    return (areas.empty() ? 0.0 : areas[0]) + (areas.size() > 1 ? areas[1] / 2.0 : 0.0);
  };
  Bottom = score(TVPolyline2D{c, TPoint2D(j.xmin, j.ymin), TPoint2D(j.xmax, j.ymin)});
  Top = score(TVPolyline2D{c, TPoint2D(j.xmax, j.ymax), TPoint2D(j.xmin, j.ymax)});
}

}  // namespace

// The reference points into the shape's own polygon list, so a caller that wants to turn the
// outline must copy it first.
const TVPolyline2D& FirstOutline(TNestPartShape* Shape, const char* Func) {
  const TVHPolygonList* polys = Shape == nullptr ? nullptr : Shape->GetPolygons();
  if (polys == nullptr || polys->Empty() || (*polys)[0].Empty() || (*polys)[0].Outer().Empty())
    throw ENestError(std::string("Error in FUNC[") + Func + "]");
  return (*polys)[0].Outer();
}

TSideSpace CalcSideSpace(const TVPolyline2D& Outline) {
  TSideSpace s;
  s.Path = TPathUtils::CreatePath(Outline);
  s.Box = TPathUtils::IntBoundbox(s.Path);
  // The area is taken before the reversal and keeps the sign of the incoming direction, so later
  // readers use its absolute value. The path itself is clockwise from here on, as EmptyPieces and
  // IsLowerHalfHeavier need.
  s.Area = ClipperLib::Area(s.Path);
  if (s.Area > 0.0) ClipperLib::ReversePath(s.Path);
  const TIntRect& b = s.Box;
  const double drop = static_cast<double>(b.right - b.left) * static_cast<double>(b.bottom - b.top) / 15.0;
  const TIntPoint c = Pt(static_cast<TCInt>(std::nearbyint((static_cast<double>(b.left) + b.right) / 2.0)),
                         static_cast<TCInt>(std::nearbyint((static_cast<double>(b.top) + b.bottom) / 2.0)));
  const std::array<TPath, 4> triangles{
      TPath{c, Pt(b.right, b.top), Pt(b.right, b.bottom)}, TPath{c, Pt(b.right, b.bottom), Pt(b.left, b.bottom)},
      TPath{c, Pt(b.left, b.bottom), Pt(b.left, b.top)}, TPath{c, Pt(b.left, b.top), Pt(b.right, b.top)}};
  const TPaths outline{s.Path};
  for (std::size_t side = 0; side < 4; ++side) {
    std::vector<double> areas;
    for (const TPath& piece : EmptyPieces(outline, triangles[side])) {
      const double a = ClipperLib::Area(piece);
      // A piece under a fifteenth of the box becomes −1, below the starting values of both
      // searches that follow, so it can win neither place.
      areas.push_back(a < drop ? -1.0 : a);
    }
    double largest = 0.0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      if (areas[i] > largest) {
        largest = areas[i];
        index = i;
      }
    }
    double second = -0.000001;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      if (i != index && areas[i] > second) second = areas[i];
    }
    // The floors keep the divisions in CalcTurnScore away from zero when a side has no open piece.
    s.E1[side] = std::max(largest / AreaScale, 1e-12);
    s.E2[side] = std::max(second / AreaScale, 1e-13);
  }
  std::array<double, 4> sorted = s.E1;
  std::sort(sorted.begin(), sorted.end());
  // The second smallest of the four main areas serves as the yardstick for a notable side: areas
  // 5, 1, 3, 2 give 2.
  s.Q = sorted[1];
  return s;
}

// Scores a turn mainly by the open space that ends up on the right. With main areas top 10, bottom
// 9.5, right 20, left 1 and second areas near 0 except right 0.1, the start value 10 is halved to
// 5, the factor is 1.35, and the result is 5 + 27 + 0.075 = 32.075 with Mode 0.
double CalcTurnScore(const TSideSpace& Space, std::int32_t Theta, std::int32_t& Mode) {
  const std::size_t r = Side(Theta, 0), t = Side(Theta, 1), l = Side(Theta, 2), b = Side(Theta, 3);
  const auto& e1 = Space.E1;
  const auto& e2 = Space.E2;
  Mode = 0;
  double s = std::max(e1[t], e1[b]);
  if (std::fabs(e1[t] - e1[b]) / e1[t] < 0.2 && std::fabs(e1[t] + e2[t] - e1[b] - e2[b]) / (e1[t] + e2[t]) < 0.1)
    s *= 0.5;
  const double f = (e1[r] > 2.1 * s && e1[r] > 10.0 * e1[l] && e1[r] > 100.0 * e2[r]) ? 1.35 : 1.15;
  s += f * e1[r] + 0.75 * e2[r];
  const double ratio = std::fabs(e1[r] - e1[l]) / e1[r];
  // Right and left match almost exactly, so the half turn scores nearly the same, and Mode 1 tells
  // the caller to break the tie. The comparison with Q also bars two sides that both sit at the
  // floor value.
  if ((ratio < 0.00001 || (ratio < 0.0005 && std::fabs(e2[r] - e2[l]) / e2[r] < 0.001)) && e1[r] > Space.Q) {
    Mode = 1;
    return s + 0.9 * e1[l];
  }
  if (ratio < 0.2 && e1[r] > 2.0 * Space.Q && e1[l] > 2.0 * Space.Q) {
    Mode = 2;
    return s + 0.5 * e1[l];
  }
  if (ratio < 0.2 && e1[r] > Space.Q && e1[l] > Space.Q) s += 0.3 * e1[l];
  return s;
}

bool IsLowerHalfHeavier(const TSideSpace& Space) {
  const TIntRect& b = Space.Box;
  const TCInt m = (b.top + b.bottom) / 2;  // integer division truncates toward zero
  ClipperLib::Clipper clipper;
  clipper.AddPath(Space.Path, ClipperLib::ptSubject, true);
  clipper.AddPath(TPath{Pt(b.left, b.top), Pt(b.right, b.top), Pt(b.right, m), Pt(b.left, m)}, ClipperLib::ptSubject,
                  true);
  TPaths out;
  // The clockwise outline counts −1 and the rectangle +1, so the negative fill leaves the outline
  // beyond the middle line. With a total of 100 and 40 left over, 60 > 40 answers true; equal
  // halves answer false.
  clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNegative, ClipperLib::pftNegative);
  double upper = 0.0;
  for (const TPath& piece : out) upper += std::fabs(ClipperLib::Area(piece));
  return std::fabs(Space.Area) - upper > upper;
}

std::int32_t GetSmartRotation(const TVPolyline2D& Outline, bool QuarterTurns, std::int32_t TurnCount, double& Score,
                              std::int32_t& SecondAngle) {
  SecondAngle = -1;
  const std::int32_t step = QuarterTurns ? 90 : 180;
  // Turns beyond the unturned position, held to 3 quarter turns or 1 half turn; a negative count
  // leaves just angle 0.
  const std::int32_t n = std::max(0, std::min(TurnCount, QuarterTurns ? 3 : 1));
  std::vector<double> scores(static_cast<std::size_t>(n) + 1, 0.0);
  const TSideSpace space = CalcSideSpace(Outline);
  Score = 0.0;
  std::int32_t result = 0;
  std::int32_t lowerHeavier = -1;  // the lower-half measure, taken on the first tie
  for (std::int32_t i = 0; i <= n; ++i) {
    const std::int32_t theta = i * step;
    std::int32_t mode = 0;
    const double s = CalcTurnScore(space, theta, mode);
    // On a tie the later turn wins only if the lower half is heavier; otherwise the earlier one
    // stays, even against a slightly higher score. The added 0.1 lifts the winner clear of the
    // tie: 30 against 30.001 becomes 30.101.
    if (mode == 1 && std::fabs(s - Score) / std::max(s, Score) < 0.0001) {
      if (lowerHeavier < 0) lowerHeavier = IsLowerHalfHeavier(space) ? 1 : 0;
      if (lowerHeavier == 1) {
        Score = std::max(s, Score) + 0.1;
        result = theta;
      }
    } else if (s > Score) {
      Score = s;
      result = theta;
    }
    scores[static_cast<std::size_t>(i)] = s;
  }
  std::int32_t kept = -1;
  double keptScore = 0.0;
  for (std::int32_t i = 0; i <= n; ++i) {
    const std::int32_t theta = i * step;
    // Only turns at right angles to the result compete for the second angle; a half turn of the
    // result is left out.
    if (std::abs(theta - result) % 180 != 0 && scores[static_cast<std::size_t>(i)] > keptScore) {
      kept = theta;
      keptScore = scores[static_cast<std::size_t>(i)];
    }
  }
  if (step == 90 && kept > 0) {
    // With Score 40, kept score 32 and outline area 50, the ratios 0.8 and 0.64 pass. With area 60
    // the second falls to 0.53, and the turn then needs matching top and bottom spaces below.
    if (keptScore / Score > 0.75 && keptScore / std::fabs(space.Area / AreaScale) > 0.6) {
      SecondAngle = kept;
    } else if (keptScore / Score > 0.49) {
      const std::size_t t2 = Side(kept, 1), b2 = Side(kept, 3);
      if (std::fabs(space.E1[t2] - space.E1[b2]) < 0.01 && std::fabs(space.E2[t2] - space.E2[b2]) < 0.01)
        SecondAngle = kept;
    }
  }
  return result;
}

// The answer is relative to Angle: 0, 180, −90 or 90. Bottom 4 and top 6 give 180 with best 6; if
// the outline turned by −90 then has bottom 7 and top 3, the answer becomes −90. Where top wins in
// that position, a further half turn brings it down, hence 90.
std::int32_t GetSmartRotationX(TNestPartShape* Shape, double Angle) {
  TVPolyline2D o = FirstOutline(Shape, "GetSmartRotationX");
  o.Rotate(Angle * DegToRad);
  if (!o.IsClockwise()) o.Reverse();
  double bottom = 0.0, top = 0.0;
  EvaluateBottomTop(Shape, o, Angle, bottom, top);
  std::int32_t result = 0;
  double best = bottom;
  if (!(bottom > top)) {
    result = 180;
    best = top;
  }
  o.RotateNeg90();
  EvaluateBottomTop(Shape, o, Angle - 90.0, bottom, top);
  if (bottom > top) {
    if (bottom > best) result = -90;
  } else if (top > best) {
    result = 90;
  }
  return result;
}

}  // namespace quorvan::orientation
