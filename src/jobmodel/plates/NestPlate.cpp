/*
 * Models one plate of a nesting job: its outline, the free space inside the edge gap, the placed
 * parts and the rates computed from them. The constructors mirror and turn the outline and hand
 * the free space to SetAvailableSpace; box and sizes are computed on first use and cached. Placing
 * a part updates the plate's list, the part's amount when asked, and the engine, and a failure
 * there undoes the earlier steps. FCriticalSection guards list and figures; methods take it again
 * while holding it, so it must be re-entrant.
 */
#include "jobmodel/plates/NestPlate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <polyclipping/clipper.hpp>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/log/DebugLog.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;
constexpr double RadToDeg = 180.0 / Pi;
constexpr double OffsetArcStep = 0.03490658503988659;  // 2 degrees

bool Near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// The distinct vertices of a ring (consecutive repeats and the closing point dropped).
TVPoint2DList RingVertices(const TVPolyline2D& Ring, double Tol) {
  TVPoint2DList points;
  for (const TPoint2D& p : Ring.Points())
    if (points.empty() || !points.back().Equals(p, Tol)) points.push_back(p);
  while (points.size() > 1 && points.back().Equals(points.front(), Tol)) points.pop_back();
  return points;
}

// Whether the ring is an axis-parallel rectangle within Tol: with AllowSidePoints every vertex
// lies on the sides of its box and the ring encloses the whole box; without, the ring has exactly
// the four corners of its box.
bool IsRectLoop(const TVPolyline2D& Ring, bool AllowSidePoints) {
  constexpr double Tol = 1e-6;
  const TVPoint2DList points = RingVertices(Ring, Tol);
  if (points.size() < 4) return false;
  const TRect2D box = Ring.BoundBox();
  if (!(box.Width() > Tol) || !(box.Height() > Tol)) return false;
  const double areaTol = Tol * (box.Width() + box.Height()) * 2.0;
  // Rejects loops whose vertices lie on the box sides but which cut a corner: a 100 by 50 box with
  // one corner cut by 10 along both sides has 4950 instead of 5000. The tolerance is the perimeter
  // times Tol, the effect of shifting the edges by Tol.
  if (!Near(std::fabs(TVPolyline2D(points).Area()), box.AreaAbs(), areaTol)) return false;
  auto onSide = [&box](const TPoint2D& p) {
    return Near(p.x, box.xmin, Tol) || Near(p.x, box.xmax, Tol) || Near(p.y, box.ymin, Tol) || Near(p.y, box.ymax, Tol);
  };
  auto atCorner = [&box](const TPoint2D& p) {
    return (Near(p.x, box.xmin, Tol) || Near(p.x, box.xmax, Tol)) && (Near(p.y, box.ymin, Tol) || Near(p.y, box.ymax, Tol));
  };
  if (AllowSidePoints) return std::all_of(points.begin(), points.end(), onSide);
  return points.size() == 4 && std::all_of(points.begin(), points.end(), atCorner);
}

double SegmentDistance(const TPoint2D& P, const TPoint2D& A, const TPoint2D& B) {
  const TPoint2D ab = B - A;
  const double len2 = ab.SqrLength();
  double t = len2 > 0.0 ? (P - A).DotMul(ab) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return P.DistanceTo(A + ab * t);
}

// 1 when P lies inside the ring farther than Tol from its edges, 2 on an edge within Tol, 0
// outside.
int RelationWithPoint(const TVPolyline2D& Ring, const TPoint2D& P, double Tol) {
  const TVPoint2DList& pts = Ring.Points();
  const std::size_t n = pts.size();
  if (n < 2) return 0;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TPoint2D& a = pts[j];
    const TPoint2D& b = pts[i];
    // The edge test comes before the crossing count is used, since that count is unreliable for a
    // point on the boundary.
    if (SegmentDistance(P, a, b) <= Tol) return 2;
    if ((b.y > P.y) != (a.y > P.y) && P.x < (a.x - b.x) * (P.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
  }
  return inside ? 1 : 0;
}

// The box scaled about its centre.
TRect2D Zoom(const TRect2D& R, double Factor) {
  const TPoint2D c = R.CenterPoint();
  const double hw = R.Width() * Factor / 2.0, hh = R.Height() * Factor / 2.0;
  return TRect2D(c.x - hw, c.y - hh, c.x + hw, c.y + hh);
}

// Long side over short side (1 for a square; a box without area answers 1).
double RectRatio(const TRect2D& R) {
  const double a = std::max(R.Width(), R.Height()), b = std::min(R.Width(), R.Height());
  return b > 0.0 ? a / b : 1.0;
}

TPath OrientedPath(const TVPolyline2D& Ring, bool Positive) {
  TPath path = TPathUtils::CreatePath(Ring);
  // Clipper's Orientation is true for a positive area, so the flag decides whether the path adds
  // or subtracts winding in the union.
  if (ClipperLib::Orientation(path) != Positive) std::reverse(path.begin(), path.end());
  return path;
}

double LoopsArea(const TVPolyline2DList& Loops) {
  double sum = 0.0;
  // Signed areas are summed before the absolute value is taken, so holes running against the outer
  // loop are subtracted.
  for (const TVPolyline2D& loop : Loops) sum += loop.Area();
  return std::fabs(sum);
}

TRect2D LoopsBox(const TVPolyline2DList& Loops) {
  TRect2D box = TRect2D::Invalid();
  for (const TVPolyline2D& loop : Loops) box.Extend(loop.BoundBox());
  return box;
}

// Vertices are compared index by index, so the same ring started at another vertex counts as
// different.
bool SameLoop(const TVPolyline2D& A, const TVPolyline2D& B, double Tol) {
  if (A.Count() != B.Count()) return false;
  for (std::size_t i = 0; i < A.Count(); ++i)
    if (!A[i].Equals(B[i], Tol)) return false;
  return true;
}

void CheckSizeStep(double SizeStep) {
  // Written as a negated comparison so that a NaN step is refused as well.
  if (!(SizeStep > 0.0)) throw ENestError("Error Input: SizeStep");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

void TNestPlate::InitFields() {
  // An invalid FBoundBox and -1 in the sizes and the estimate mean not computed yet; their getters
  // fill them on first use. FContinueNested holds -1 for a plate that is not continued and
  // otherwise counts the fixed parts.
  FNestedBoundBox.SetInvalid();
  FBoundBox.SetInvalid();
  FEstimateBoxRate = -1.0;
  FLength = -1.0;
  FWidth = -1.0;
  FContinueNested.store(-1);
  FRecommendOrder = -1;
  FCurrPriority = -1;
  FHasHoleFilled.store(false);
}

TNestPlate::TNestPlate(TNestDocument* NestDocument) : TNestShape(NestDocument) { InitFields(); }

TNestPlate::TNestPlate(TNestDocument* NestDocument, const std::shared_ptr<INestSpace>& Plate, bool AdditionalMirror,
                       double AdditionalRadian)
    : TNestShape(NestDocument), FAdditionalMirror(AdditionalMirror), FAdditionalRadian(AdditionalRadian) {
  if (Plate == nullptr) throw ENestError("Error Input");
  FAmount = 1;
  FSource = Plate->GetSource();
  const TNsPlateParam param = Plate->GetPlateParam();
  FGapDist = param.PlateGap.GapDist;
  FIsDiffGap = param.PlateGap.DiffGapDist;
  const std::int32_t amount = Plate->GetAmount();
  // A plate of alterable size keeps its amount as separate sheets; any other plate stands for
  // several equal sheets through FRatio. With an amount of 5, FRatio is 5, and placing one part
  // with UpdateAmount takes 5 from the part's amount.
  if (param.AlterableSize > 0) {
    FRatio = 1;
    FAmount = amount;
  } else {
    FRatio = std::max(1, amount);  // a repeat count is at least 1
  }
  FInitialRatio = FRatio;
  InitFields();
  // Must follow InitFields, which would set the counter back to -1.
  if (Plate->GetIsContinue()) FContinueNested.store(0);

  std::unique_ptr<TVHPolygon> shape = Plate->GetShape();
  if (shape == nullptr || shape->Empty()) throw ENestError("Error Input");
  TVHPolygonList available;
  if (FIsDiffGap) {
    FLeftGap = param.PlateGap.LGapDist;
    FRightGap = param.PlateGap.RGapDist;
    FTopGap = param.PlateGap.TGapDist;
    FBottomGap = param.PlateGap.BGapDist;
    const TRect2D b = shape->BoundBox();
    auto shrunk = [this, &b] {
      return TRect2D(b.xmin + FLeftGap, b.ymin + FBottomGap, b.xmax - FRightGap, b.ymax - FTopGap);
    };
    TRect2D r = shrunk();
    // Gaps that leave no room are replaced, on both axes, by gaps that leave 0.2 in the middle: a
    // box 100 wide gets 49.9 on either side and keeps the strip from 49.9 to 50.1.
    if (!r.IsValid()) {
      FLeftGap = FRightGap = b.Width() / 2.0 - 0.1;
      FTopGap = FBottomGap = b.Height() / 2.0 - 0.1;
      r = shrunk();
    }
    available.Add(TVHPolygon(TVPolyline2D::FromRect(r)));
  }
  // Mirror first, then turn; the free space below goes through the same order, or it would no
  // longer match the outline.
  if (FAdditionalMirror) shape->MirrorX();
  shape->Rotate(FAdditionalRadian);
  FPolygons.Add(std::move(*shape));
  FArea.store(std::fabs(FPolygons.Area()));
  FIsRect = FPolygons.Count() == 1 && FPolygons[0].Count() == 1 && IsRectLoop(FPolygons[0].Outer(), true);
  if (FIsDiffGap) {
    if (FAdditionalMirror) available.MirrorX();
    available.Rotate(FAdditionalRadian);
    // A turn can carry the left margin to another side, so the four gaps are measured again
    // between the turned boxes.
    const TRect2D a = available.BoundBox();
    const TRect2D o = FPolygons.BoundBox();
    FLeftGap = a.xmin - o.xmin;
    FRightGap = o.xmax - a.xmax;
    FBottomGap = a.ymin - o.ymin;
    FTopGap = o.ymax - a.ymax;
  } else {
    std::optional<TVHPolygonList> offset = TPolyOffsetter::OffsetHPolygon(FPolygons[0], -FGapDist, 2, OffsetArcStep);
    // Without an offset result the free space stays empty, and the plate counts as having no free
    // area.
    if (offset) available = std::move(*offset);
  }
  SetAvailableSpace(available);
}

TNestPlate::TNestPlate(TNestDocument* NestDocument, const TVHPolygon& Plate, double Gap, bool AdditionalMirror,
                       double AdditionalRadian, std::shared_ptr<INestSpace> PlateSource)
    : TNestShape(NestDocument),
      FSource(std::move(PlateSource)),
      FAdditionalMirror(AdditionalMirror),
      FAdditionalRadian(AdditionalRadian) {
  if (Plate.Empty()) throw ENestError("Error Input");
  FAmount = 1;
  FGapDist = Gap;
  // A source overrides the Gap argument with its own gap; CreateAlterablePlates relies on this
  // when it passes 0.
  if (FSource) {
    const TNsPlateParam param = FSource->GetPlateParam();
    FGapDist = param.PlateGap.GapDist;
    if (param.AlterableSize >= 0) FAmount = FSource->GetAmount();
  }
  FIsDiffGap = false;
  FLeftGap = FRightGap = FTopGap = FBottomGap = FGapDist;
  FRatio = 1;
  FInitialRatio = 1;
  InitFields();
  TVHPolygon outline = Plate.Clone();
  outline.SetIsClockwise(true);
  if (FAdditionalMirror) outline.MirrorX();
  outline.Rotate(FAdditionalRadian);
  FPolygons.Add(std::move(outline));
  FArea.store(std::fabs(FPolygons.Area()));
  FIsRect = FPolygons[0].Count() == 1 && IsRectLoop(FPolygons[0].Outer(), false);
  TVHPolygonList available;
  // With no gap the outline itself is the free space, and its points are kept as they are.
  if (std::fabs(FGapDist) <= 1e-6) {
    available.Add(FPolygons[0].Clone());
  } else {
    std::optional<TVHPolygonList> offset = TPolyOffsetter::OffsetHPolygon(FPolygons[0], -FGapDist, 2, OffsetArcStep);
    if (offset) available = std::move(*offset);
  }
  SetAvailableSpace(available);
}

namespace {

// Runs while the delegating constructor builds its argument, so a bad rectangle raises before any
// plate exists.
TVHPolygon RectPolygon(const TRect2D& Rect) {
  const bool finite = std::isfinite(Rect.xmin) && std::isfinite(Rect.ymin) && std::isfinite(Rect.xmax) &&
                      std::isfinite(Rect.ymax);
  if (!finite || !Rect.IsValid()) throw ENestError("Error Input");
  return TVHPolygon(TVPolyline2D::FromRect(Rect));
}

}  // namespace

TNestPlate::TNestPlate(TNestDocument* NestDocument, const TRect2D& Rect, double Gap, bool AdditionalMirror,
                       double AdditionalRadian, std::shared_ptr<INestSpace> PlateSource)
    : TNestPlate(NestDocument, RectPolygon(Rect), Gap, AdditionalMirror, AdditionalRadian, std::move(PlateSource)) {}

void TNestPlate::SetAvailableSpace(const TVHPolygonList& Polygons) {
  FAvailableSpace.Clear();
  for (const TVHPolygon& polygon : Polygons) {
    FAvailableSpace.Add(polygon.Clone());
    FAvailableSpace.SetIsClockwise(true);
  }
  FAvailableArea = std::fabs(FAvailableSpace.Area());
}

std::vector<std::unique_ptr<TNestPlate>> TNestPlate::CreateAlterablePlates(TNestDocument* NestDocument,
                                                                         const std::shared_ptr<INestSpace>& Plate,
                                                                         bool AdditionalMirror,
                                                                         double AdditionalRadian) {
  if (NestDocument == nullptr || Plate == nullptr) throw ENestError("Error Input");
  const TNsParam& param = NestDocument->FNestParam;
  std::vector<std::unique_ptr<TNestPlate>> plates;
  const double span = std::min(param.MaxSize, 500000.0) - param.MinSize;
  if (!(span >= 0.0) || !std::isfinite(span)) return plates;
  // A step of 0 would never grow in the doubling loop below and would keep it running for ever.
  CheckSizeStep(param.SizeStep);
  // Doubling holds the series to about 50 plates. A span of 3000 with step 10 goes through 20 and
  // 40 to 80, the first value above 3000 / 50 = 60; n is then 37 and the lengths run up to MinSize
  // + 2960.
  double step = param.SizeStep;
  while (span / 50.0 >= step) step *= 2.0;
  const auto n = static_cast<std::int64_t>(std::floor(span / step + 1e-6));
  std::unique_ptr<TVHPolygon> shape = Plate->GetShape();
  if (shape == nullptr || shape->Empty()) throw ENestError("Error Input");
  const TRect2D box = shape->BoundBox();
  auto plateOfLength = [&](double L) {
    TRect2D r = box;
    if (param.AlterableSize == 1) r.ymax = r.ymin + L;
    else r.xmax = r.xmin + L;
    plates.push_back(std::make_unique<TNestPlate>(NestDocument, r, 0.0, AdditionalMirror, AdditionalRadian, Plate));
  };
  double L = param.MinSize;
  for (std::int64_t i = 0; i <= n; ++i) {
    L = param.MinSize + static_cast<double>(i) * step;
    if (L > param.MaxSize + 1e-6) break;
    plateOfLength(L);
  }
  // Adds the full length when the series stops well short of it. In the example above 40 remains,
  // more than min(50, 20), so one more plate of MaxSize is made.
  if (param.MaxSize - L > std::min(50.0, span / 50.0 / 3.0)) plateOfLength(param.MaxSize);
  return plates;
}

// The copy starts without placed parts and stands for one sheet, whatever the ratio of this plate.
// It is not const because BoundBox may fill the box cache and GetCurrPriority may reset the stored
// priority of the plate being copied.
std::unique_ptr<TNestPlate> TNestPlate::Clone() {
  std::unique_ptr<TNestPlate> plate(new TNestPlate(FNestDocument));
  plate->FPolygons = FPolygons.Clone();
  plate->FGapDist = FGapDist;
  plate->FSource = FSource;
  plate->FAdditionalMirror = FAdditionalMirror;
  plate->FAdditionalRadian = FAdditionalRadian;
  plate->FRecommendOrder = FRecommendOrder;
  plate->FCurrPriority = GetCurrPriority();
  plate->FAlterableSize = FAlterableSize;
  plate->FLeftGap = FLeftGap;
  plate->FRightGap = FRightGap;
  plate->FTopGap = FTopGap;
  plate->FBottomGap = FBottomGap;
  plate->FIsDiffGap = FIsDiffGap;
  plate->FAvailableArea = FAvailableArea;
  plate->FIsRect = FIsRect;
  plate->FBoundBox = BoundBox();
  plate->FAvailableSpace = FAvailableSpace.Clone();
  plate->FRatio = 1;
  plate->FInitialRatio = 1;
  plate->FAmount = 1;
  return plate;
}

void TNestPlate::DetachNestedParts() {
  TCSGuard guard(FCriticalSection);
  // A part that has since moved to another plate keeps that plate; the parts themselves are not
  // freed here.
  for (TNestedPart* part : FNestedParts)
    if (part->Plate() == this) part->SetPlate(nullptr);
  FNestedParts.Clear();
}

TNestPlate::~TNestPlate() {
  DetachNestedParts();
  if (FNestDocument != nullptr) {
    // An exception leaving a destructor would end the program, so it is logged and the plate count
    // is still updated.
    try {
      FNestDocument->FNestEngine->ClearPlate(*this);
    } catch (const std::exception& e) {
      TCerr::W(std::string("TNestPlate.Destroy: ") + e.what());
    }
    FNestDocument->RemovePlateCount(this);
  }
}

TNestEngine& TNestPlate::Engine() const {
  if (FNestDocument == nullptr) throw ENestError("TNestPlate: the plate has no nesting document");
  return *FNestDocument->FNestEngine;
}

// ---------------------------------------------------------------------------------------------
// Placed parts

void TNestPlate::Unlist(TNestedPart* Part, TNestPlate* FormerPlate, bool RaiseAmount) {
  // Searched from the end because the part to be undone was among the last added.
  for (std::int32_t i = FNestedParts.Count() - 1; i >= 0; --i) {
    if (FNestedParts[i] == Part) {
      FNestedParts.Delete(i);
      break;
    }
  }
  Part->SetPlate(FormerPlate);
  if (RaiseAmount) {
    // Called from catch blocks: an error here is logged so that the original exception is the one
    // that reaches the caller.
    try {
      Part->Part()->AddAmountWithMirror(FRatio);
    } catch (const std::exception& e) {
      TCerr::W(std::string("TNestPlate.AddNestedPart: ") + e.what());
    }
  }
}

void TNestPlate::AddNestedPart(TNestedPart* NestedPart, bool UpdateAmount) {
  if (NestedPart == nullptr) throw ENestError("AddNestedPart: no placed part");
  auto* part = dynamic_cast<TNestPart*>(NestedPart->Part());
  if (part == nullptr) throw ENestError("AddNestedPart: not an input part");
  // Fetched before the lock and before any change, so a plate without a document raises with
  // nothing to undo.
  TNestEngine& engine = Engine();
  TCSGuard guard(FCriticalSection);
  TNestPlate* former = NestedPart->Plate();
  FNestedParts.Add(NestedPart);
  NestedPart->SetPlate(this);
  // Becomes true once the amount has really been lowered; if that step itself throws, the undo
  // does not give back an amount that was never taken.
  bool lowered = false;
  try {
    if (UpdateAmount) {
      part->AddAmountWithMirror(-FRatio);
      lowered = true;
    }
    engine.PlacePart(NestedPart->GetID(), *part, *this, NestedPart->Radian(), NestedPart->Trans());
  } catch (...) {
    Unlist(NestedPart, former, lowered);
    throw;
  }
}

void TNestPlate::AddNestedPart(TNestedPart* NestedPart, TNestedParts& SingleNestedParts, bool UpdateAmount) {
  if (NestedPart == nullptr || NestedPart->Part() == nullptr) throw ENestError("AddNestedPart: no placed part");
  TCSGuard guard(FCriticalSection);
  // The list may already hold parts; starting from this count places just those generated by this
  // call.
  const std::int32_t from = SingleNestedParts.Count();
  NestedPart->Part()->GenerateNestedParts(this, NestedPart->Trans(), NestedPart->Radian(), SingleNestedParts);
  for (std::int32_t i = from; i < SingleNestedParts.Count(); ++i) AddNestedPart(SingleNestedParts[i], UpdateAmount);
}

void TNestPlate::AddContinuePart(TNestedPart* NestedPart, bool UpdateAmount) {
  TCSGuard guard(FCriticalSection);
  if (FContinueNested.load() < 0) FContinueNested.store(0);
  AddNestedPart(NestedPart, UpdateAmount);
  // Counted after the placement has succeeded, so a failed one leaves the number of fixed parts
  // unchanged. The first fixed part takes the counter from -1 to 0 and then to 1.
  FContinueNested.fetch_add(1);
}

void TNestPlate::PlaceNestedParts(const TNestedParts& NestedParts, bool UpdateAmount) {
  TCSGuard guard(FCriticalSection);
  // A part that fails is undone by AddNestedPart, but the parts placed before it stay on the
  // plate.
  for (TNestedPart* part : NestedParts) AddNestedPart(part, UpdateAmount);
}

void TNestPlate::RemoveNestedPart(TNestedPart* NestedPart, bool UpdateAmount) {
  if (NestedPart == nullptr) throw ENestError("RemoveNestedPart: no placed part");
  TNestEngine& engine = Engine();
  TCSGuard guard(FCriticalSection);
  const std::int32_t index = FNestedParts.Remove(NestedPart);
  // The amount is given back just for a part that was in the list, while the engine is asked to
  // remove the part in either case.
  if (index >= 0 && UpdateAmount) NestedPart->Part()->AddAmountWithMirror(FRatio);
  engine.RemovePart(NestedPart->GetID(), *this);
}

void TNestPlate::RemoveAll(bool KeepContinue, bool UpdateAmount) {
  TCSGuard guard(FCriticalSection);
  // Runs backwards because RemoveNestedPart shortens the list under the loop.
  for (std::int32_t i = FNestedParts.Count() - 1; i >= 0; --i) {
    TNestedPart* part = FNestedParts[i];
    if (KeepContinue && !part->IsNew()) continue;
    RemoveNestedPart(part, UpdateAmount);
  }
}

bool TNestPlate::IsEmpty() {
  TCSGuard guard(FCriticalSection);
  return FNestedParts.Empty();
}

std::int32_t TNestPlate::IndexOf(std::int64_t Id) {
  TCSGuard guard(FCriticalSection);
  for (std::int32_t i = 0; i < FNestedParts.Count(); ++i)
    if (FNestedParts[i]->GetID() == Id) return i;
  return -1;
}

bool TNestPlate::IsPartNested(const TNestPart* Part) {
  TCSGuard guard(FCriticalSection);
  return std::any_of(FNestedParts.begin(), FNestedParts.end(),
                     [Part](const TNestedPart* p) { return p->Part() == static_cast<const TNestPartShape*>(Part); });
}

std::int32_t TNestPlate::NewNestedIn() {
  TCSGuard guard(FCriticalSection);
  // The -1 of a plate that is not continued must not add a part: 5 placed with 2 fixed give 3, and
  // 5 placed with -1 give 5.
  return FNestedParts.Count() - std::max(0, FContinueNested.load());
}

std::int32_t TNestPlate::FirstNestNum() {
  TCSGuard guard(FCriticalSection);
  if (FNestedParts.Empty()) return 0;
  // Measures the run of equal shapes at the head of the list: for A, A, B, A the answer is 2.
  const TNestPartShape* first = FNestedParts[0]->Part();
  std::int32_t n = 0;
  while (n < FNestedParts.Count() && FNestedParts[n]->Part() == first) ++n;
  return n;
}

double TNestPlate::NestedArea() {
  TCSGuard guard(FCriticalSection);
  return FNestedParts.Area();
}

double TNestPlate::NestedPartMaxHole() {
  TCSGuard guard(FCriticalSection);
  double result = 0.0;
  for (const TNestedPart* part : FNestedParts) result = std::max(result, part->Part()->GetMaxHole());
  return result;
}

double TNestPlate::NestedMinWidth() {
  TCSGuard guard(FCriticalSection);
  if (FNestedParts.Empty()) return 1e-12;
  double result = std::numeric_limits<double>::max();
  for (const TNestedPart* part : FNestedParts) result = std::min(result, part->Part()->GetWidth());
  return result;
}

TRect2D TNestPlate::ContinuedBoundBox() {
  TCSGuard guard(FCriticalSection);
  TRect2D box = TRect2D::Invalid();
  for (const TNestedPart* part : FNestedParts) {
    // Relies on the fixed parts standing before the new ones in the list; a fixed part behind a
    // new one is not included.
    if (part->IsNew()) break;
    box.Extend(part->BoundBox());
  }
  return box.IsValid() ? box : TRect2D();
}

// ---------------------------------------------------------------------------------------------
// Geometry and figures

TRect2D TNestPlate::BoundBox() {
  TCSGuard guard(FCriticalSection);
  // The box of the free space inside the gap, not of the outline, which OriginalBoundBox answers.
  if (!FBoundBox.IsValid()) FBoundBox = FAvailableSpace.BoundBox();
  return FBoundBox;
}

TRect2D TNestPlate::BoundBox00() {
  const TRect2D box = BoundBox();
  return box.Offset(TPoint2D(-box.xmin, -box.ymin));
}

TRect2D TNestPlate::OriginalBoundBox() { return FPolygons.BoundBox(); }

double TNestPlate::GetLength() {
  TCSGuard guard(FCriticalSection);
  if (FLength < 0.0) {
    const TRect2D box = BoundBox();
    FLength = std::max(box.Width(), box.Height());
  }
  return FLength;
}

double TNestPlate::GetWidth() {
  TCSGuard guard(FCriticalSection);
  if (FWidth < 0.0) {
    const TRect2D box = BoundBox();
    FWidth = std::min(box.Width(), box.Height());
  }
  return FWidth;
}

bool TNestPlate::ShortEdgeAlongY() {
  const TRect2D box = BoundBox();
  return box.Width() >= box.Height();
}

bool TNestPlate::IsCircle() {
  if (FIsRect) return false;
  if (FPolygons.Count() != 1 || FPolygons[0].Count() != 1) return false;
  const TVPolyline2D& loop = FPolygons[0].Outer();
  return loop.Count() > 10 && PolySimilarToCircle(loop);
}

std::int64_t TNestPlate::SizeCode() { return FIsRect ? RectangleSizeCode(BoundBox()) : -1; }

std::int32_t TNestPlate::GetAmount() { return FAlterableSize < 0 ? 1 : FAmount; }

bool TNestPlate::IsUdf() {
  if (FContinueNested.load() > 0) return true;
  return FSource != nullptr && FNestDocument != nullptr && FSource->GetIsContinue() &&
         FNestDocument->FNestParam.IsUdfRatio;
}

// The cap leaves a larger Tol without effect: 0.01 counts as 1e-6.
double TNestPlate::AvailTolArea(double Tol) const { return FAvailableArea * (1.0 + std::min(Tol, 1e-6)); }

double TNestPlate::NestRatio(TNestPartShape* AShape) const {
  // The size per copy is the geometric mean of hull and box area. With amount 10, hull 80 and box
  // 125 the value is 1000; a free area of 500 and FRatio 2 make the ratio 1.
  const double value = AShape->GetAmount() * std::sqrt(AShape->GetHullArea() * AShape->BoundBox().AreaAbs());
  return value / std::max(FAvailableArea * FRatio, 1e-6);
}

double TNestPlate::GetEstimateBoxRate() {
  TCSGuard guard(FCriticalSection);
  // CalcRate returns early for an empty plate, so -1 is answered then and the next call tries
  // again. Once set, the estimate stays as it is until CalcRate runs again.
  if (FEstimateBoxRate < 0.0) CalcRate(true);
  return FEstimateBoxRate;
}

std::int32_t TNestPlate::GetCurrPriority() {
  TCSGuard guard(FCriticalSection);
  // A stored priority lasts while more parts lie on the plate than are counted as fixed; with 3
  // placed and 3 fixed it is reset to -1. On a plate that is not continued the counter is -1, so
  // the test passes even with no parts.
  if (FCurrPriority != -1 && FNestedParts.Count() > FContinueNested.load()) return FCurrPriority;
  FCurrPriority = -1;
  return -1;
}

void TNestPlate::SetCurrPriority(std::int32_t Value) {
  TCSGuard guard(FCriticalSection);
  FCurrPriority = Value;
}

void TNestPlate::SetRatio(std::int32_t Value) {
  if (!GetIsContinue() && Value >= 1) FRatio = Value;
}

void TNestPlate::SetHasHoleFilled(bool Value) {
  // Works one way: false is ignored, so the flag cannot be cleared here.
  if (Value) FHasHoleFilled.store(true);
}

double TNestPlate::GetActualLength() {
  if (FAlterableSize < 0) return 0.0;
  if (FNestDocument == nullptr) throw ENestError("TNestPlate: the plate has no nesting document");
  const TNsParam& param = FNestDocument->FNestParam;
  double len;
  {
    TCSGuard guard(FCriticalSection);
    len = FNestedParts.BoundBox().Width() + 2.0 * GetGapDist();
  }
  if (param.MinSize + 0.01 > len) return param.MinSize;
  CheckSizeStep(param.SizeStep);
  // Rounds the length up to the size grid. With MinSize 1000 and SizeStep 50, 1120 gives k = 2.4
  // and a length of 1150, while 1100.004 gives k = 2.00008, close enough to 2 to stay at 1100.
  const double k = std::max(len - param.MinSize, 1e-6) / param.SizeStep;
  double j = std::nearbyint(k);
  if (std::fabs(k - j) > 0.0001) j = std::ceil(k);
  const double result = param.MinSize + j * param.SizeStep;
  // MaxSize caps the rounding while it still holds the parts: with MaxSize 1130 the 1150 above
  // becomes 1130.
  if (result > param.MaxSize && param.MaxSize >= len) return param.MaxSize;
  return result;
}

bool TNestPlate::CanHold(TNestPartShape* AShape) {
  if (AShape == nullptr) return false;
  if (FIsRect) {
    const TRect2D box = BoundBox();
    return AShape->HoldBy(box.Width(), box.Height(), 1e-6);
  }
  TNestEngine& engine = Engine();
  if (auto* part = dynamic_cast<TNestPart*>(AShape)) {
    // The bound is inclusive: RotCount 1 tries 0 and 90 degrees. An empty path list means no
    // position at that turn.
    for (std::int32_t i = 0; i <= part->RotCount(); ++i) {
      if (!engine.CalcPartPlateNFP(*part, i * Pi / 2.0, TPoint2D(), *this, false).Paths.empty()) return true;
    }
    return false;
  }
  TNestGeometricPack* pack = AShape->GetGeometricInfo();
  if (pack == nullptr) return false;
  for (std::int32_t i = 0; i <= std::min(AShape->RotCount(), 1); ++i) {
    if (!engine.CalcPartPackPlateNFP(*pack, i * Pi / 2.0, *this, true, false).Paths.empty()) return true;
  }
  return false;
}

TNestedPart* TNestPlate::InnerNestedTo(TNestPartShape* AShape, double AAngle, const TPoint2D& ATrans) {
  // The box is cut to a tenth about its centre to keep the engine's search narrow; the exact test
  // on the inner point then decides.
  const TRect2D box = Zoom(AShape->BoundBoxOfAngle(AAngle).Offset(ATrans), 0.1);
  const std::vector<std::int64_t> ids = Engine().GetNestedPartByBoundbox(*this, box);
  if (ids.empty()) return nullptr;
  const TPoint2D p = AShape->FindAInnerPoint(AAngle) + ATrans;
  for (const std::int64_t id : ids) {
    TNestedPart* placed = FNestDocument->GetNestedPart(id);
    if (placed == nullptr) continue;
    const TVPolyline2D outline = placed->Outline();
    // A point on the outline answers 2 and does not count as inside.
    if (RelationWithPoint(outline, p, 1e-6) == 1) return placed;
  }
  return nullptr;
}

bool TNestPlate::IsOccupied(std::int32_t ACorner) {
  const TRect2D box = BoundBox();
  TPoint2D corner;
  // Corners run counter-clockwise from the top left; a number other than 0, 1 or 2 means the top
  // right. The square searched around the corner is 20 by 20.
  switch (ACorner) {
    case 0: corner = TPoint2D(box.xmin, box.ymax); break;
    case 1: corner = TPoint2D(box.xmin, box.ymin); break;
    case 2: corner = TPoint2D(box.xmax, box.ymin); break;
    default: corner = TPoint2D(box.xmax, box.ymax); break;
  }
  const TRect2D square(corner.x - 10.0, corner.y - 10.0, corner.x + 10.0, corner.y + 10.0);
  return !Engine().GetNestedPartByBoundbox(*this, square).empty();
}

bool TNestPlate::IsNestedToEdge(TNestPartShape* AShape, double AAngle, const TPoint2D& ATrans) {
  const TRect2D box = AShape->BoundBoxOfAngle(AAngle).Offset(ATrans);
  const TRect2D plate = BoundBox();
  // Compares the top and bottom sides alone; touching the left or right side does not count.
  return Near(box.ymax, plate.ymax, 0.002) || Near(box.ymin, plate.ymin, 0.002);
}

// ---------------------------------------------------------------------------------------------
// Rates, remnant, sameness, arrays

void TNestPlate::CalcRate(bool NestedAll) {
  TCSGuard guard(FCriticalSection);
  if (FNestedParts.Empty()) {
    FRate = 0.0;
    FBoundBoxRate = 0.0;
    return;
  }
  double area = 0.0;
  TRect2D nested = TRect2D::Invalid();
  for (const TNestedPart* part : FNestedParts) {
    // The area takes in fixed and new parts alike, while the nested box below covers the new ones
    // alone.
    area += std::fabs(part->Part()->GetArea());
    if (part->IsNew()) nested.Extend(part->BoundBox());
  }
  FNestedBoundBox = nested.IsValid() ? nested : TRect2D();
  const TRect2D plate = BoundBox();
  const double t = std::fabs(FGapDist) <= 1e-6 ? 0.1 : 0.15;
  if (FNestedBoundBox.Height() > plate.Height() + t || FNestedBoundBox.Width() > plate.Width() + t) {
    TCerr::W("Error: Parts Nested out of Plate!");
    throw ENestError("Parts Nested out of Plate!");
  }
  FRate = std::fabs(area * 100.0 / FAvailableArea);
  // Without fixed parts the limit is 100.01 percent of the free area; with them the total is held
  // against the area of the whole plate, with 0.1 percent to spare.
  if (FContinueNested.load() < 1) {
    if (FRate > 100.01) {
      TCerr::W("FUNC[CalcRate]Parts Overlapping!");
      throw ENestError("Parts Overlapping!");
    }
  } else if (area / GetArea() > 1.001) {
    throw ENestError("Parts Overlapping!");
  }
  double h = plate.Height();
  const double nh = FNestedBoundBox.Height();
  // A clearly unused strip is left out of the height. For h = 1000 the limit is min(950, 900) =
  // 900: nh = 880 counts as 880, while nh = 920 counts as 1000 unless NestedAll is set and the
  // remaining 80 exceeds the narrowest part.
  if (nh < std::min(0.95 * h, h - 100.0)) h = nh;
  else if (NestedAll && nh < h - NestedMinWidth()) h = nh;
  FBoundBoxRate = std::fabs(FNestedBoundBox.Width() * 100.0 * h / FAvailableArea);
  FEstimateBoxRate = FBoundBoxRate;
  TRect2D fixed = ContinuedBoundBox();
  if (fixed.AreaAbs() > 1e-6) {
    fixed.xmax += FNestedParts[0]->Part()->GetGapDist() + 0.01;
    if (fixed.RelationWithRect(FNestedBoundBox, 1e-6) == 4) {
      const TRect2D extended = FNestedBoundBox.ExtendedRect(fixed);
      FEstimateBoxRate = extended.AreaAbs() * 100.0 / FAvailableArea;
    }
  }
}

void TNestPlate::CalcBigestRemnant(TVPolyline2DList& Remnant) {
  Remnant.clear();
  TCSGuard guard(FCriticalSection);
  if (FAvailableSpace.Empty()) return;
  const TVHPolygon& available = FAvailableSpace[0];
  if (FNestedParts.Empty()) {
    for (const TVPolyline2D& ring : available.Rings()) Remnant.push_back(ring.Clone());
    return;
  }
  // The outline counts +1, its holes and the boxes −1; what stays positive is free.
  const TVPolyline2DList boxes = FNestedParts.BoundBoxUnion(0.1);
  TPaths subject;
  for (std::size_t i = 0; i < available.Count(); ++i) subject.push_back(OrientedPath(available[i], i == 0));
  for (const TVPolyline2D& box : boxes) subject.push_back(OrientedPath(box, false));
  TPolyTree tree;
  TClipperUtils::Execute(ClipperLib::ctUnion, subject, TPaths(), tree, ClipperLib::pftPositive,
                         ClipperLib::pftPositive);
  const TVHPolygonList regions = TPathUtils::CreateHPolygons(tree);
  // Count marks that nothing has been found yet; if no region has a positive area, Remnant stays
  // empty.
  std::size_t best = regions.Count();
  double bestArea = 0.0;
  for (std::size_t i = 0; i < regions.Count(); ++i) {
    const double a = regions[i].Area();
    if (a > 0.0 && (best == regions.Count() || a > bestArea)) {
      best = i;
      bestArea = a;
    }
  }
  if (best == regions.Count()) return;
  for (const TVPolyline2D& ring : regions[best].Rings()) Remnant.push_back(ring.Clone());

  // Strip trim: a thin strip above the placed parts is given to the parts' side of the remnant.
  const TRect2D P = BoundBox();
  const TRect2D N = LoopsBox(boxes);
  const double g = P.Height() - N.Height();
  if (Remnant.empty() || !(g > 0.1 && g < 100.0) || !(g < 0.065 * N.Height()) || !FIsRect) return;
  const double A = LoopsArea(Remnant);
  const TRect2D R = LoopsBox(Remnant);
  if (!(R.Height() > 0.0)) return;
  // The width the remnant would have as a plain rectangle of its height. For a plate of 2000 by
  // 1000 from x = 0 with parts covering 1500 by 960, g is 40, A is 500000 + 60000 = 560000 and w
  // is 560; the remnant's width of 2000 exceeds max(924, 893.3), so the trim goes on.
  const double w = A / R.Height();
  if (!(R.Width() > N.Width()) || !(R.Width() > 0.7 * P.Width()) ||
      !(R.Width() > std::max(1.65 * w, w + std::max(300.0, P.Width() / 6.0))))
    return;
  // The strip area to give away. In the same example it is min(1412, 1410) * 40 = 56400, below
  // 0.168 * A = 94080; w2 becomes 506.42 and the cut falls at x = 1493.58, close to the parts'
  // right edge at 1500.
  const double s = std::min(P.Width() - 1.05 * w, 0.94 * N.Width()) * g;
  if (!(s < (std::min(0.065, 0.009 * RectRatio(P)) + 0.15) * A)) return;
  const double w2 = (A - 0.95 * s) / R.Height();
  const double x = R.xmin + (P.Width() - w2);
  if (Remnant.size() == 1) {
    // The loop cut by the vertical line at x: the pieces on either side.
    const TPaths loop{OrientedPath(Remnant[0], true)};
    // Lies beyond the plate and x on both sides, so the two rectangles together cover the loop and
    // part it at x.
    const double far = std::max({std::fabs(P.xmin), std::fabs(P.xmax), std::fabs(x)}) + P.Width() + 100.0;
    const TRect2D leftSide(-far, P.ymin - 100.0, x, P.ymax + 100.0);
    const TRect2D rightSide(x, P.ymin - 100.0, far, P.ymax + 100.0);
    TPaths pieces;
    for (const TRect2D& side : {leftSide, rightSide}) {
      const TPaths part = TClipperUtils::Intersection(loop, TPaths{OrientedPath(TVPolyline2D::FromRect(side), true)});
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
    const TPath* largest = nullptr;
    double largestArea = 0.0;
    for (const TPath& piece : pieces) {
      const double a = std::fabs(TPathUtils::Area(piece));
      if (largest == nullptr || a > largestArea) {
        largest = &piece;
        largestArea = a;
      }
    }
    if (largest == nullptr) return;
    TVPolyline2D piece = TPathUtils::CreatePolyline(*largest);
    // The kept piece must reach the right side of the plate; otherwise the remnant stays as it
    // was.
    if (!Near(piece.BoundBox().xmax, P.xmax, 0.1)) return;
    piece.SetIsClockwise(false);
    Remnant[0] = std::move(piece);
    return;
  }
  // A remnant of several loops is cut by subtraction, so holes to the right of x survive.
  const TRect2D cut(R.xmin - 0.1, R.ymin - 100.0, x, R.ymax + 100.0);
  TPaths loops;
  for (std::size_t i = 0; i < Remnant.size(); ++i) loops.push_back(OrientedPath(Remnant[i], i == 0));
  const TPaths solution = TClipperUtils::Difference(loops, TPaths{OrientedPath(TVPolyline2D::FromRect(cut), true)},
                                                    ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  if (solution.empty()) return;
  Remnant.clear();
  for (const TPath& path : solution) Remnant.push_back(TPathUtils::CreatePolyline(path));
}

bool TNestPlate::SameAs(TNestPlate& APlate, bool StrictEqual) {
  if (FIsDiffGap && APlate.FIsDiffGap) {
    if (!Near(FLeftGap, APlate.FLeftGap, 0.001) || !Near(FRightGap, APlate.FRightGap, 0.001) ||
        !Near(FBottomGap, APlate.FBottomGap, 0.001) || !Near(FTopGap, APlate.FTopGap, 0.001))
      return false;
  } else if (FIsDiffGap != APlate.FIsDiffGap) {
    return false;
  } else if (!Near(GetGapDist(), APlate.GetGapDist(), 0.001)) {
    return false;
  }
  if (FPolygons.Empty() || APlate.FPolygons.Empty() || FPolygons[0].Empty() || APlate.FPolygons[0].Empty())
    return false;
  if (FIsRect && APlate.FIsRect) {
    const TRect2D a = FPolygons[0].Outer().BoundBox();
    const TRect2D b = APlate.FPolygons[0].Outer().BoundBox();
    if (!Near(a.xmin, b.xmin, 1e-4) || !Near(a.ymin, b.ymin, 1e-4)) return false;
    const double dw = std::fabs(a.Width() - b.Width()), dh = std::fabs(a.Height() - b.Height());
    const double absTol = StrictEqual ? 0.01 : 0.1;
    // Both limits apply, and for ordinary sizes the relative one is tighter: a width of 1000 may
    // differ by less than 0.001 when strict and by less than 0.01 otherwise.
    const double relTol = StrictEqual ? 1e-6 : 1e-5;
    return dw < absTol && dh < absTol && dw / a.Width() < relTol && dh / a.Height() < relTol;
  }
  // Outlines that are not both rectangles never count as strictly equal.
  if (StrictEqual) return false;
  const TVHPolygon& p = FPolygons[0];
  const TVHPolygon& q = APlate.FPolygons[0];
  if (p.Count() != 1 || q.Count() != 1) return false;
  if (p.Outer().Count() != q.Outer().Count()) return false;
  if (!(std::fabs(p.Outer().Area() - q.Outer().Area()) < 0.0001)) return false;
  return SameLoop(p.Outer(), q.Outer(), 1e-6);
}

// Picks the copies on the rim of an array listed row by row. For three rows of four with K = 1,
// the first and last rows are taken whole; a change of coordinate takes the end of the row before
// (7) and the start of the new one (4, 8). Copies 5 and 6 are left out. A larger K takes more
// copies at the start of a row.
std::vector<std::int32_t> TNestPlate::ArrayOutlinePacks(const TVPoint2DList& Transes, bool Columns, std::int32_t K) {
  std::vector<std::int32_t> packs;
  const auto n = static_cast<std::int32_t>(Transes.size());
  if (n == 0) return packs;
  std::vector<bool> taken(static_cast<std::size_t>(n), false);
  auto take = [&](std::int32_t i) {
    if (i < 0 || i >= n || taken[static_cast<std::size_t>(i)]) return;
    taken[static_cast<std::size_t>(i)] = true;
    packs.push_back(i);
  };
  auto coord = [&](std::int32_t i) { return Columns ? Transes[static_cast<std::size_t>(i)].x : Transes[static_cast<std::size_t>(i)].y; };
  const double first = coord(0), last = coord(n - 1);
  double row = first;
  take(0);
  for (std::int32_t i = 1; i < n; ++i) {
    const double c = coord(i);
    if (Near(c, row, 1e-6)) {
      if (Near(c, first, 1e-6) || Near(c, last, 1e-6)) take(i);
      continue;
    }
    if (coord(i - 1) != first) take(i - 1);
    for (std::int32_t j = i; j < i + K; ++j) take(j);
    row = c;
  }
  return packs;
}

void TNestPlate::PlaceNestedArray(const TNestedParts& NestedParts, TNestPartShape* ArrayShape, double ArrayRadian,
                                  const TVPoint2DList& Transes) {
  if (ArrayShape == nullptr) throw ENestError("PlaceNestedArray: no array shape");
  auto oneByOne = [&NestedParts, this]() {
    TNestPlate* plate = NestedParts.Empty() || NestedParts[0]->Plate() == nullptr ? this : NestedParts[0]->Plate();
    plate->PlaceNestedParts(NestedParts, true);
  };
  if (!NestedParts.Empty() && NestedParts[0]->Plate() != nullptr && !NestedParts[0]->Plate()->IsRect()) {
    oneByOne();
    return;
  }
  TNestGeometricPack* pack = ArrayShape->GetGeometricInfo();
  // The engine matches each pack copy's ids against the pack's parts, so a group's copy holds as
  // many placed parts as its pack holds engine parts.
  const std::int32_t m = dynamic_cast<TNestPart*>(ArrayShape) != nullptr ? 1 : (pack == nullptr ? 0 : pack->Count());
  // Small arrays and packs of other sizes are placed one by one; the bound of 50 also guarantees
  // that Transes[1] exists below.
  if (m > 2 || m < 1 || Transes.size() < 50) {
    PlaceNestedParts(NestedParts, true);
    return;
  }
  std::vector<std::vector<std::int64_t>> ids;
  for (std::int32_t i = 0; i + m <= NestedParts.Count(); i += m) {
    std::vector<std::int64_t> copy;
    for (std::int32_t j = 0; j < m; ++j) copy.push_back(NestedParts[i + j]->GetID());
    ids.push_back(std::move(copy));
  }
  // The first step tells how the array runs: no change in x means columns. A step along both axes
  // fits neither case and falls back to single placement.
  const TPoint2D d = Transes[1] - Transes[0];
  const TRect2D box = ArrayShape->BoundBoxOfAngle(static_cast<std::int32_t>(std::nearbyint(ArrayRadian * RadToDeg)));
  bool columns = false;
  double pitch = 0.0, extent = 0.0;
  if (std::fabs(d.x) < 1e-6) {
    columns = true;
    pitch = std::fabs(d.y);
    extent = box.Height();
  } else if (std::fabs(d.y) >= 1e-6) {
    TDebugLog::Output("Error Call FUNC[PlaceNesedArray]");
    oneByOne();
    return;
  } else {
    pitch = std::fabs(d.x);
    extent = box.Width();
  }
  // How many copies at a row's start count as rim, from 1 to 4: a box 120 long at pitch 50 spans 2
  // full steps, so k is 2. A pitch of 0 makes the quotient infinite, which is held to 4.
  const auto k = static_cast<std::int32_t>(std::min(4.0, std::max(1.0, std::floor(extent / pitch))));
  std::vector<std::int64_t> outline;
  for (const std::int32_t p : ArrayOutlinePacks(Transes, columns, k))
    if (p < static_cast<std::int32_t>(ids.size())) outline.insert(outline.end(), ids[p].begin(), ids[p].end());

  TNestEngine& engine = Engine();
  TCSGuard guard(FCriticalSection);
  std::vector<TNestPlate*> former;
  std::int32_t lowered = 0;
  try {
    for (TNestedPart* part : NestedParts) {
      former.push_back(part->Plate());
      FNestedParts.Add(part);
      part->SetPlate(this);
      part->Part()->AddAmountWithMirror(-FRatio);
      ++lowered;
    }
    // The engine receives the array in one call, after list, plate pointers and amounts have been
    // updated, so a failure here has all of them to undo.
    engine.PlacePartPacks(ids, *pack, *this, ArrayRadian, Transes, outline);
  } catch (...) {
    // Undone in reverse, so that Unlist finds its part near the end of the list. When lowering an
    // amount threw, former is one longer than lowered, and that last part gets no amount back.
    for (std::int32_t i = static_cast<std::int32_t>(former.size()) - 1; i >= 0; --i)
      Unlist(NestedParts[i], former[static_cast<std::size_t>(i)], i < lowered);
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Properties and the engine face

TRect2D TNestPlate::NestedBoundBox() {
  TCSGuard guard(FCriticalSection);
  return FNestedBoundBox;
}

void TNestPlate::SetNestedBoundBox(const TRect2D& Box) {
  TCSGuard guard(FCriticalSection);
  FNestedBoundBox = Box;
}

void TNestPlate::ExtendNestedBoundBox(const TRect2D& Box) {
  TCSGuard guard(FCriticalSection);
  FNestedBoundBox.Extend(Box);
}

double TNestPlate::Rate() {
  TCSGuard guard(FCriticalSection);
  return FRate;
}

double TNestPlate::BoundBoxRate() {
  TCSGuard guard(FCriticalSection);
  return FBoundBoxRate;
}

void TNestPlate::SetRates(double ARate, double ABoundBoxRate) {
  TCSGuard guard(FCriticalSection);
  // The estimate kept in FEstimateBoxRate is not touched, so it can differ from the rates set
  // here.
  FRate = ARate;
  FBoundBoxRate = ABoundBoxRate;
}

// Points into FPolygons, so the result must not be used after the plate is gone.
const TVHPolygon* TNestPlate::GetShape() { return FPolygons.Empty() ? nullptr : &FPolygons[0]; }

void TNestPlate::GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const {
  LGapDist = FLeftGap;
  RGapDist = FRightGap;
  BGapDist = FBottomGap;
  TGapDist = FTopGap;
}

bool TNestPlate::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestPlate>(iid) || TNestShape::Implements(iid);
}

}  // namespace quorvan
