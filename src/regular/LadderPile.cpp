/*
 * Works out a leaning pile from the no-fit polygons of one shape against itself at two opposite
 * angles. Two probe parts yield the sideways offsets and the stacking order; four working parts A,
 * B, C and D then form a cell whose rows slide together as far as contacts and height limit allow.
 * Adding a working part to the group also moves it on by one period, so these parts carry the
 * build position.
 */
#include "regular/LadderPile.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/NestEngine.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double kIntScale = 100000.0;
constexpr double kNoTouch = 10000.0;

TRect2D Union(const TRect2D& a, const TRect2D& b) {
  return {std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax), std::max(a.ymax, b.ymax)};
}

std::int64_t ToGrid(double v) { return static_cast<std::int64_t>(std::floor(v * kIntScale)); }

// S moves and O stays, so the moving part gives the first index; swapped arguments would read the
// polygon mirrored through the origin.
const TPaths& NfpOf(const TLadPilePart& S, const TLadPilePart& O) {
  return (*S.BaseNFPMatrix)[static_cast<std::size_t>(S.Rot180)][static_cast<std::size_t>(O.Rot180)];
}

void MoveBottomLeftTo(TLadPilePart& P, const TPoint2D& Target) { P.TranslateBy(Target - P.BottomLeft()); }

}  // namespace

TRect2D TLadPilePart::BoundBox() const {
  return {BaseBoundBox.xmin + trans.x, BaseBoundBox.ymin + trans.y, BaseBoundBox.xmax + trans.x,
          BaseBoundBox.ymax + trans.y};
}

TPoint2D TLadPilePart::BottomLeft() const {
  const TRect2D b = BoundBox();
  return {b.xmin, b.ymin};
}

double TLadPilePart::DistanceUntilTouch(TDirection ADirection, const TLadPilePart& AnotherPart) const {
  return DistanceUntilTouch(trans, ADirection, AnotherPart);
}

// Measures from a trial position without moving the part. The cut first met from outside counts:
// with cuts at y 2 and 5, moving up from 0.5 gives 1.5, while a start at 3 gives −1, which becomes
// 0 (already touching).
double TLadPilePart::DistanceUntilTouch(const TPoint2D& ATrans, TDirection ADirection,
                                        const TLadPilePart& AnotherPart) const {
  const TPaths& n = NfpOf(*this, AnotherPart);
  const TPoint2D r = ATrans - AnotherPart.trans;
  const bool vertical = ADirection == dirDown || ADirection == dirUp;
  std::vector<std::int64_t> cuts =
      vertical ? TPathUtils::CalcYByX(n, ToGrid(r.x), 0, true) : TPathUtils::CalcXByY(n, ToGrid(r.y), 0, true);
  const double a = vertical ? r.y : r.x;
  if (cuts.empty()) return kNoTouch;
  std::sort(cuts.begin(), cuts.end());
  const double d = ADirection == dirRight || ADirection == dirUp ? static_cast<double>(cuts.front()) / kIntScale - a
                                                                  : a - static_cast<double>(cuts.back()) / kIntScale;
  return d < 1e-5 ? 0.0 : d;
}

void TLadPilePart::MoveToLeftAlignBottom(const TLadPilePart& AnotherPart) { PlaceBeside(AnotherPart, false); }

void TLadPilePart::MoveToRightAlignBottom(const TLadPilePart& AnotherPart) { PlaceBeside(AnotherPart, true); }

// Sets trans afresh from the other part, so the earlier position has no influence. With the lower
// box edges level, the outermost crossing is taken, since an inner one may lie in a hollow. A
// rightmost crossing of 300000 gives x = 3.00007.
void TLadPilePart::PlaceBeside(const TLadPilePart& AnotherPart, bool Right) {
  const double y = AnotherPart.BaseBoundBox.ymin - BaseBoundBox.ymin;
  const auto xs = TPathUtils::CalcXByY(NfpOf(*this, AnotherPart), ToGrid(y), 0, true);
  QV_ASSERT(xs.size() >= 2, "Assertion failure");
  const std::int64_t edge =
      Right ? *std::max_element(xs.begin(), xs.end()) + 7 : *std::min_element(xs.begin(), xs.end()) - 7;
  trans = AnotherPart.trans + TPoint2D(static_cast<double>(edge) / kIntScale, y);
}

void TLadPilePart::MoveToTopAlignLeft(const TLadPilePart& AnotherPart) {
  const double x = AnotherPart.BaseBoundBox.xmin - BaseBoundBox.xmin;
  const auto ys = TPathUtils::CalcYByX(NfpOf(*this, AnotherPart), ToGrid(x), 0, true);
  QV_ASSERT(ys.size() >= 2, "Assertion failure");
  const double y = static_cast<double>(*std::max_element(ys.begin(), ys.end()) + 7) / kIntScale;
  trans = AnotherPart.trans + TPoint2D(x, y);
}

std::unique_ptr<TNestPartGroup> CalcLadPilingGroup(TNestPartShape* Shape, double Gap, bool WithOffset, bool RotBy90Deg,
                                                   bool PilingAlongX, double PilingLimit, TPoint2D& Trans) {
  constexpr double pi = std::numbers::pi;
  // A pile along x gets a quarter turn at the end, so with both flags set building starts at angle
  // 0.
  const double a = RotBy90Deg != PilingAlongX ? pi / 2.0 : 0.0;
  // Every part below keeps a pointer to this matrix, so it has to outlive them.
  TLadPileNfpMatrix m;
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  TNestEngine& engine = Shape->GetNestEngine();
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 2; ++j)
      m[i][j] = engine.CalcPartPacksNFP(*pack, a + pi * static_cast<double>(i), *pack, a + pi * static_cast<double>(j),
                                        ntExact, WithOffset).Paths;
  const double toDeg = 180.0 / pi;
  TLadPilePart p0{0, a, &m, Shape->BoundBoxOfAngle(a * toDeg), TPoint2D()};
  TLadPilePart p1{1, a + pi, &m, Shape->BoundBoxOfAngle((a + pi) * toDeg), TPoint2D()};

  p1.MoveToLeftAlignBottom(p0);
  const TPoint2D offL = p1.BottomLeft() - p0.BottomLeft();
  const double wL = Union(p0.BoundBox(), p1.BoundBox()).Width();
  p1.MoveToRightAlignBottom(p0);
  const TPoint2D offR = p1.BottomLeft() - p0.BottomLeft();
  const double wR = Union(p0.BoundBox(), p1.BoundBox()).Width();
  // The pitch of a row: offsets −3 and 4 give 7. Trans is written before the null returns below,
  // so it changes even when no group results.
  Trans = TPoint2D(offR.x - offL.x, 0.0);
  QV_ASSERT(std::fabs(offL.y - offR.y) <= 1e-6, "Assertion failure");
  p1.MoveToTopAlignLeft(p0);
  const double h1 = Union(p0.BoundBox(), p1.BoundBox()).Height();
  p0.MoveToTopAlignLeft(p1);
  const double h2 = Union(p0.BoundBox(), p1.BoundBox()).Height();
  // The stacking probes left the parts raised; the heights compared with PilingLimit count from y
  // = 0, so both return to the origin before being copied.
  MoveBottomLeftTo(p0, TPoint2D());
  MoveBottomLeftTo(p1, TPoint2D());

  // Column A–C takes the order that stacks higher, which leaves the tighter one to B and D, the
  // parts that slide. On a tie A is p0.
  const bool aIsP1 = !(h2 <= h1);
  TLadPilePart A = aIsP1 ? p1 : p0;
  TLadPilePart B = aIsP1 ? p0 : p1;
  TLadPilePart C = B;
  TLadPilePart D = A;
  // Puts B on the side of A that makes the narrower pair; the row above, with the angles
  // exchanged, is then the wider one.
  const bool right = wR > wL ? aIsP1 : !aIsP1;
  MoveBottomLeftTo(C, A.BottomLeft() + TPoint2D(0.0, A.BoundBox().Height() + Gap + 5e-5));
  if (right) {
    B.MoveToRightAlignBottom(A);
    D.MoveToRightAlignBottom(C);
  } else {
    B.MoveToLeftAlignBottom(A);
    D.MoveToLeftAlignBottom(C);
  }

  using TDir = TLadPilePart::TDirection;
  const double up = std::min(B.DistanceUntilTouch(TDir::dirUp, A), B.DistanceUntilTouch(TDir::dirUp, C));
  const double down = std::min(D.DistanceUntilTouch(TDir::dirDown, A), D.DistanceUntilTouch(TDir::dirDown, C));
  const double mm = std::min(up, down);
  const double g = B.DistanceUntilTouch(TDir::dirUp, D);
  if (std::fabs(g) <= 1e-6) return nullptr;

  struct TLayout {
    std::int32_t nTop = 0, nBottom = 0;
    double u = 0.0, d = 0.0;
    TPoint2D period;
    bool ok = false;
  };
  const double H = std::max(std::fabs(Union(A.BoundBox(), C.BoundBox()).Height() + Gap),
                            std::fabs(Union(B.BoundBox(), D.BoundBox()).Height() + Gap));
  const double s = right ? 1.0 : -1.0;
  const double cTop = C.BoundBox().ymax, bTop = B.BoundBox().ymax;
  // Raising B by u and lowering D by d shortens the period by their sum. With H 20, u and d 2,
  // cTop 19 and limit 100, the period is 16 and floor(81 / 16) + 1 = 6 top rows fit. The 1e-13
  // saves an exact fit from rounding.
  const auto layout = [&](double u, double d) {
    TLayout l;
    l.u = u;
    l.d = d;
    l.period = TPoint2D(s * std::fabs(std::fabs(offL.x) - std::fabs(offR.x)), H - (u + d));
    if (!(l.period.y > 1e-9)) return l;  // a period that does not rise gives no pile
    l.nTop = std::max(0, static_cast<std::int32_t>(std::floor((PilingLimit - cTop) / l.period.y + 1e-13)) + 1);
    l.nBottom = std::max(0, static_cast<std::int32_t>(std::floor((PilingLimit - bTop - u) / l.period.y + 1e-13)) + 1);
    l.ok = true;
    return l;
  };
  // Both rows give way by mm unless they meet first: for mm 2, g 5 gives (2, 2), g 3 gives (1, 2)
  // and g 1.5 gives (0, 1.5).
  TLayout best = g >= 2.0 * mm ? layout(mm, mm) : (g >= mm ? layout(g - mm, mm) : layout(0.0, g));
  bool alternative = false;
  // D can sink by the whole of g alone, so a period of H − g is possible with B unraised. It is
  // taken up only if one row count grows and the other does not shrink.
  if (down > g) {
    const TLayout cand = layout(0.0, g);
    if (cand.ok && best.nTop == best.nBottom) {
      if (cand.nTop >= best.nTop && cand.nBottom > best.nBottom && cand.nBottom > 1) {
        // B rises no further than the extra bottom row permits: 91 above B's top, 7 rows and a
        // period of 15 leave 91 − 6 × 15 = 1.
        const double u = std::max(std::min(up, (PilingLimit - bTop) - (cand.nBottom - 1) * (H - g)), 0.0);
        const TLayout alt = layout(u, g - u);
        QV_ASSERT(alt.nTop >= best.nTop, "Assertion failure");
        QV_ASSERT(alt.nBottom > best.nBottom, "Assertion failure");
        best = alt;
        alternative = true;
      }
    } else if (cand.ok && cand.nTop > best.nTop && cand.nBottom >= best.nBottom && cand.nTop > 1) {
      // Closes up just enough for the wanted top rows: 80 of room and 6 rows allow a period of 80
      // / 5 = 16, so H 20 gives t = 4.
      const double t = std::min(H - (PilingLimit - cTop) / (cand.nTop - 1), g);
      const double u = std::max(std::min(t, up), 0.0);
      const TLayout alt = layout(u, t - u);
      QV_ASSERT(alt.nTop > best.nTop, "Assertion failure");
      QV_ASSERT(alt.nBottom >= best.nBottom, "Assertion failure");
      best = alt;
      alternative = true;
    }
  }
  if (!best.ok) return nullptr;
  B.TranslateBy(TPoint2D(0.0, best.u));
  D.TranslateBy(TPoint2D(0.0, -best.d));
  if (best.nTop < 1) return nullptr;

  auto group = std::make_unique<TNestPartGroup>(Shape->NestDocument(), Shape->GetGapDist());
  const auto add = [&](TLadPilePart& P) {
    group->AddMember(Shape, P.trans, P.BaseRotation);
    P.TranslateBy(best.period);
  };
  add(C);
  add(D);
  add(A);
  add(B);
  // The row offsets behind Trans ignore how far B and D were shifted, so it is taken anew from the
  // first cell, before the loops add repeats.
  if (alternative) {
    TNestPartGroup cell(Shape->NestDocument(), Shape->GetGapDist());
    for (const TNestedPart* part : group->NestedParts())
      cell.AddMember(Shape, part->GetTranslation(), part->GetRotation());
    cell.GetPolygons();
    Trans = cell.CalcArrayTrans(0.0, 1, WithOffset);
  }
  for (std::int32_t i = 1; i < best.nTop; ++i) {
    add(C);
    add(D);
  }
  for (std::int32_t i = 1; i < best.nBottom; ++i) {
    add(A);
    add(B);
  }
  group->GetPolygons();
  // The contact distances cover a single cell; successive cells are spaced by the period alone, so
  // an overlap between them shows up only here.
  if (group->NestedParts().CheckCollision(0.025, true)) return nullptr;
  // The limit was applied along y, so the turn comes last; it carries (0, y) to (y, 0).
  if (PilingAlongX) {
    group->Rotate(-pi / 2.0);
    Trans = TPoint2D(0.0, Trans.x);
  }
  return group;
}

}  // namespace quorvan
