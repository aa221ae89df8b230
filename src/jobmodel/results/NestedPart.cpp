/*
 * Places part shapes on plates and manages lists of such placements. A TNestedPart joins a
 * borrowed shape and plate with a rotation and a translation, and is registered with the shape's
 * document, if there is one, from construction to destruction. Its setters do nothing while the
 * engine reports it as placed. A TNestedParts list either owns or borrows its items, and
 * FOwnsObjects decides which calls are allowed and whether removal deletes. Many list measures
 * dereference the item's shape without a test, so listed parts need one.
 */
#include "jobmodel/results/NestedPart.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <polyclipping/clipper.hpp>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr double DegToRad = std::numbers::pi / 180.0;

bool Near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNestedPart

std::atomic<std::int32_t> TNestedPart::CurrGroupId{-2};

// The function-local static is built on first use, so the mutex is ready even for a call made
// during static initialisation.
std::mutex& TNestedPart::CurrGroupIdLock() {
  static std::mutex lock;
  return lock;
}

void TNestedPart::InitialzeCurrGroupId() {
  std::lock_guard<std::mutex> guard(CurrGroupIdLock());
  CurrGroupId.store(-2);
}

TNestedPart::TNestedPart(TNestPlate* APlate, TNestPartShape* AShape, const TPoint2D& Trans, double Radian)
    : FPart(AShape), FPlate(APlate), FTrans(Trans), FRadian(RadianStdFixAccuracy(Radian)) {
  // A shape without a document leaves the placement unregistered with FNestDocument null, and the
  // setters then apply without asking an engine.
  if (FPart != nullptr && FPart->NestDocument() != nullptr) {
    FPart->NestDocument()->AddNestedPart(FID, this);
    FNestDocument = FPart->NestDocument();
  }
}

TNestedPart::~TNestedPart() {
  // The document holds this raw pointer, so it has to be taken out before the object goes away.
  if (FNestDocument != nullptr) FNestDocument->RemoveNestedPart(FID, this);
  FNestDocument = nullptr;
  FPart = nullptr;
  FPlate = nullptr;
}

std::unique_ptr<TNestedPart> TNestedPart::Clone() const {
  // Only plate, shape, translation and rotation are passed on; the continue index is not. The
  // constructor registers the clone with the document as a placement in its own right.
  return std::make_unique<TNestedPart>(FPlate, FPart, FTrans, FRadian);
}

std::shared_ptr<IENestPart> TNestedPart::GetPart() {
  // Shapes that are not a TNestPart, and a null shape, give null here.
  auto* part = dynamic_cast<TNestPart*>(FPart);
  return part == nullptr ? nullptr : NoRefShared<IENestPart>(part);
}

double TNestedPart::GetAngle() const { return FRadian * RadToDeg; }

void TNestedPart::SetTrans(const TPoint2D& P) {
  // The change is dropped silently while the engine has the part placed, so a caller that must
  // know has to read the value back.
  if (FNestDocument != nullptr && FNestDocument->FNestEngine->IsPlaced(FID)) return;
  FTrans = P;
}

void TNestedPart::SetRadian(double R) {
  if (FNestDocument != nullptr && FNestDocument->FNestEngine->IsPlaced(FID)) return;
  FRadian = RadianStdFixAccuracy(R);
}

// Reads the current id without advancing it, so placements assigned one after another share a
// group until the counter is changed elsewhere.
void TNestedPart::AssignGroupId() { FContinueIdx = CurrGroupId.load(); }

TRect2D TNestedPart::BoundBox() const {
  if (FPart == nullptr) return TRect2D::Invalid();
  // The shape's box is taken at the placement angle, in degrees, and then shifted. It is not the
  // unrotated box turned afterwards, which could come out larger.
  return FPart->BoundBoxOfAngle(GetAngle()).Offset(FTrans);
}

TRect2D TNestedPart::BoundBoxOfAngle(double Angle) const {
  if (FPart == nullptr) return TRect2D::Invalid();
  double radian = 0.0;
  TPoint2D trans;
  // Combines the placement with a further turn by Angle and a zero shift. Angle therefore adds to
  // the rotation already there, and the stored placement stays unchanged.
  TGeometryUtils::CalcEqualRotateAndTrans(FRadian, FTrans, Angle * DegToRad, TPoint2D(), radian, trans);
  return FPart->BoundBoxOfAngle(radian * RadToDeg).Offset(trans);
}

// One matching side is enough. The lower and left sides get a slightly wider tolerance: a distance
// of 0.003005 counts at xmin or ymin but not at xmax or ymax.
bool TNestedPart::IsWelt(const TRect2D& Rect) const {
  const TRect2D box = BoundBox();
  return Near(box.ymax, Rect.ymax, 0.003) || Near(box.xmax, Rect.xmax, 0.003) || Near(box.xmin, Rect.xmin, 0.00301) ||
         Near(box.ymin, Rect.ymin, 0.00301);
}

double TNestedPart::ActualArea(TNestPartShape* AShape) const {
  // If the other shape's hull with a 0.2 % margin fits the largest hole by area, the hole counts
  // as usable and the net area is returned. For a hole of 100, a hull of 99 gives 99.198 and
  // passes; 99.9 gives 100.0998 and the hull area is returned.
  if (AShape->GetHullArea() * 1.002 <= FPart->GetMaxHole()) return FPart->GetArea();
  return FPart->GetHullArea();
}

bool TNestedPart::SameAs(const TNestedPart& Other) const {
  if (&Other == this) return true;
  // Angles are compared in degrees, so 1e-6 here is about 1.7e-8 rad.
  return FPlate == Other.FPlate && FPart == Other.FPart && Near(GetAngle(), Other.GetAngle(), 1e-6) &&
         Near(FTrans.x, Other.FTrans.x, 1e-6) && Near(FTrans.y, Other.FTrans.y, 1e-6);
}

TVPolyline2D TNestedPart::Outline() const {
  if (FPart == nullptr) return TVPolyline2D();
  const TVHPolygonList* polygons = FPart->GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return TVPolyline2D();
  // Works on a clone because the polygon belongs to the shape and serves its other placements too.
  // The turn comes before the move; the other way round the translation would be rotated as well.
  TVPolyline2D outline = (*polygons)[0].Outer().Clone();
  outline.Rotate(FRadian);
  outline.Move(FTrans);
  return outline;
}

TVHPolygonList TNestedPart::GetPolygons() const {
  if (FPart == nullptr) return TVHPolygonList();
  const TVHPolygonList* polygons = FPart->GetPolygons();
  if (polygons == nullptr) return TVHPolygonList();
  TVHPolygonList copy = polygons->Clone();
  copy.Rotate(FRadian);
  copy.Move(FTrans);
  return copy;
}

// A mirrored shape leads back to the shape it mirrors; without that link the shape itself is
// returned. The result is null only for a placement without shape.
TNestPartShape* TNestedPart::GetOriginPart() const {
  if (FPart != nullptr && FPart->IsMirror() && FPart->Mirror() != nullptr) return FPart->Mirror();
  return FPart;
}

bool TNestedPart::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestedPart>(iid) || TNestData::Implements(iid);
}

// ---------------------------------------------------------------------------------------------
// TNestedParts: the list

TNestedParts::~TNestedParts() { Clear(); }

TNestedPart* TNestedParts::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)];
}

TNestedPart* TNestedParts::Add(std::unique_ptr<TNestedPart> Part) {
  if (!FOwnsObjects) throw ENestError("TNestedParts.Add: the list does not own its items");
  if (Part == nullptr) throw ENestError("TNestedParts.Add: no placed part");
  // The pointer is stored before ownership is released, so a failing push_back still leaves Part
  // to free the object.
  FItems.push_back(Part.get());
  return Part.release();
}

void TNestedParts::Add(TNestedPart* Part) {
  if (FOwnsObjects) throw ENestError("TNestedParts.Add: the list owns its items");
  if (Part == nullptr) throw ENestError("TNestedParts.Add: no placed part");
  FItems.push_back(Part);
}

std::int32_t TNestedParts::IndexOf(const TNestedPart* Part) const {
  auto it = std::find(FItems.begin(), FItems.end(), Part);
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

void TNestedParts::Delete(std::int32_t Index) {
  TNestedPart* part = (*this)[Index];
  // The item leaves the list before it is deleted, so the list never holds a dangling pointer
  // while the destructor runs.
  FItems.erase(FItems.begin() + Index);
  if (FOwnsObjects) delete part;
}

void TNestedParts::AddRange(TNestedParts& Other) {
  if (&Other == this) throw ENestError("TNestedParts.AddRange: a list cannot take its own items");
  FItems.insert(FItems.end(), Other.FItems.begin(), Other.FItems.end());
  // Only between two owning lists do the items move, since otherwise both would delete them. In
  // the other pairings Other keeps its items.
  if (FOwnsObjects && Other.FOwnsObjects) Other.FItems.clear();
}

void TNestedParts::DeleteRange(std::int32_t Index, std::int32_t Count) {
  // An empty range is accepted at any index, even one outside the list.
  if (Count == 0) return;
  // Subtracting avoids an overflow of Index + Count. With 5 items, Index 3 and Count 3 the test is
  // 3 > 2 and raises.
  if (Index < 0 || Count < 0 || Index > this->Count() - Count) throw ENestError("Index out of range.");
  const auto first = FItems.begin() + Index;
  std::vector<TNestedPart*> taken(first, first + Count);
  FItems.erase(first, first + Count);
  if (FOwnsObjects)
    for (TNestedPart* part : taken) delete part;
}

// Returns the former index, or -1 if absent. In an owning list Part is deleted by this call and
// must not be used afterwards.
std::int32_t TNestedParts::Remove(const TNestedPart* Part) {
  const std::int32_t index = IndexOf(Part);
  if (index >= 0) Delete(index);
  return index;
}

// The opposite of the owning Add: the item leaves the list alive and the caller becomes its owner.
std::unique_ptr<TNestedPart> TNestedParts::Extract(std::int32_t Index) {
  if (!FOwnsObjects) throw ENestError("TNestedParts.Extract: the list does not own its items");
  TNestedPart* part = (*this)[Index];
  FItems.erase(FItems.begin() + Index);
  return std::unique_ptr<TNestedPart>(part);
}

// The two discarded lookups are there for their range check, so a bad index raises before anything
// is swapped.
void TNestedParts::Exchange(std::int32_t A, std::int32_t B) {
  (void)(*this)[A];
  (void)(*this)[B];
  std::swap(FItems[static_cast<std::size_t>(A)], FItems[static_cast<std::size_t>(B)]);
}

void TNestedParts::Clear() {
  std::vector<TNestedPart*> items;
  // The list is already empty when the first destructor runs.
  items.swap(FItems);
  if (FOwnsObjects)
    for (TNestedPart* part : items) delete part;
}

// ---------------------------------------------------------------------------------------------
// TNestedParts: measures

double TNestedParts::Area() const {
  double sum = 0.0;
  for (const TNestedPart* item : FItems) sum += item->Part()->GetArea();
  return sum;
}

double TNestedParts::ActualArea(TNestPartShape* AShape) const {
  double sum = 0.0;
  for (const TNestedPart* item : FItems) sum += item->ActualArea(AShape);
  return sum;
}

double TNestedParts::HullArea() const {
  double sum = 0.0;
  for (const TNestedPart* item : FItems) sum += item->GetOriginPart()->GetHullArea();
  return sum;
}

std::int32_t TNestedParts::HullAreaLessCount(double Bound) const {
  std::int32_t count = 0;
  for (const TNestedPart* item : FItems)
    if (item->GetOriginPart()->GetHullArea() < Bound) ++count;
  return count;
}

double TNestedParts::BoundBoxSumArea() const {
  double sum = 0.0;
  for (const TNestedPart* item : FItems) sum += item->GetOriginPart()->BoundBox().AreaAbs();
  return sum;
}

TRect2D TNestedParts::BoundBox() const {
  TRect2D box = TRect2D::Invalid();
  for (const TNestedPart* item : FItems) box.Extend(item->BoundBox());
  return box;
}

double TNestedParts::FillRatio() const {
  const double area = BoundBox().AreaAbs();
  // The guard avoids dividing by a vanishing box area. Hulls of 60 in a common box of 80 give
  // 0.75.
  return area > 1e-12 ? HullArea() / area : 0.0;
}

double TNestedParts::MinFillRatio() const {
  // Starting at 1.0 makes an empty list return 1 and caps the result there.
  double result = 1.0;
  for (const TNestedPart* item : FItems) result = std::min(result, item->GetOriginPart()->GetFillRatio());
  return result;
}

TVPolyline2DList TNestedParts::BoundBoxUnion(double Gap) const {
  TVPolyline2DList result;
  if (FItems.empty()) return result;
  const double gap = std::max(0.01, Gap);
  // The first item's gap distance serves for the whole list. With a gap distance of 4 and Gap 0
  // each box grows by 2.01 on every side, so boxes up to about 4.02 apart merge into one outline.
  const double grow = FItems.front()->Part()->GetGapDist() / 2.0 + gap;
  TPaths subject;
  subject.reserve(FItems.size());
  for (const TNestedPart* item : FItems) {
    const TRect2D box = item->BoundBox();
    if (!box.IsValid()) continue;
    subject.push_back(TPathUtils::CreatePath(TVPolyline2D::FromRect(box.InflatedRect(grow))));
  }
  const TPaths solution = TClipperUtils::Union(subject, TPaths(), ClipperLib::pftPositive, ClipperLib::pftPositive);
  // Clipper gives outer contours a true orientation and holes a false one, so enclosed holes are
  // dropped here.
  for (const TPath& path : solution)
    if (ClipperLib::Orientation(path)) result.push_back(TPathUtils::CreatePolyline(path));
  return result;
}

std::unique_ptr<TNestedParts> TNestedParts::GetPartNested(const TNestPartShape* AShape) const {
  // The result only borrows, so it must not be used after this list has deleted the items.
  auto result = std::make_unique<TNestedParts>(false);
  for (TNestedPart* item : FItems)
    if (item->Part() == AShape) result->Add(item);
  return result;
}

std::int32_t TNestedParts::PartNested(const TNestPartShape* AShape) const {
  return static_cast<std::int32_t>(
      std::count_if(FItems.begin(), FItems.end(), [AShape](const TNestedPart* p) { return p->Part() == AShape; }));
}

// An empty list answers true.
bool TNestedParts::IsFromPart(const TNestPartShape* AShape) const {
  return std::all_of(FItems.begin(), FItems.end(), [AShape](const TNestedPart* p) { return p->Part() == AShape; });
}

TNestPartShapes TNestedParts::CollectParts() const {
  TNestPartShapes shapes;
  for (const TNestedPart* item : FItems)
    if (shapes.IndexOf(item->Part()) < 0) shapes.Add(item->Part());
  return shapes;
}

TShapeCountDict TNestedParts::CollectPartsAmount() const {
  TShapeCountDict counts;
  CollectAmount(*this, counts);
  return counts;
}

std::int32_t TNestedParts::PartCount() const { return CollectParts().Count(); }

bool TNestedParts::ContainsMaster() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const TNestedPart* p) { return p->Part()->IsMaster(); });
}

void TNestedParts::DeductAmount(TShapeCountDict& Amounts, std::int32_t n) const {
  // n is taken off once per placed item: a shape placed three times with n = 2 loses 6. Shapes
  // without an entry are skipped, and the amount may drop below zero.
  for (const TNestedPart* item : FItems)
    if (std::int32_t* amount = Amounts.Find(item->Part())) *amount -= n;
}

bool TNestedParts::CheckCollision(double Gap, bool WithFirst) const {
  if (FItems.empty()) return false;
  TNestPartShape* firstShape = FItems.front()->Part();
  try {
    // The plate reaches 10 units beyond the common box on each side, so the items lie well inside
    // its border.
    TNestPlate plate(firstShape->NestDocument(), BoundBox().InflatedRect(10.0), 0.0, false, 0.0, nullptr);
    TNestedParts clones(true);
    std::vector<std::shared_ptr<IENestedPart>> faces;
    for (std::size_t i = WithFirst ? 0 : 1; i < FItems.size(); ++i) {
      TNestedPart* clone = clones.Add(FItems[i]->Clone());
      // The list of clones owns the objects and the engine only sees non-owning references. Those
      // are declared later and therefore destroyed first.
      faces.push_back(NoRefShared<IENestedPart>(clone));
    }
    return firstShape->GetNestEngine().DetectCollisionWithPartsPlate(faces, plate, false, false, std::max(0.01, Gap));
  } catch (const std::exception&) {
    TCerr::W("Error in FUNC[DetectCollisionInParts]");
    CmdLogln("0 3 TNestPartBlock.CheckCollision");
    // A failed check is logged and counted as a collision, so an arrangement that could not be
    // tested is not reported as free.
    return true;
  }
}

std::int32_t TNestedParts::GetPartMaxCount(std::int32_t Mode) const {
  if (FItems.empty()) return 0;
  std::vector<std::pair<const TNestedPart*, std::int32_t>> classes;  // first member, size
  for (const TNestedPart* item : FItems) {
    bool joined = false;
    // Mode 0 groups by angle alone, -1 by angle and x, 1 by angle and y. Any other mode joins
    // nothing, so a filled list gives 1.
    if (Mode == 0 || Mode == -1 || Mode == 1) {
      for (auto& cls : classes) {
        // Items are compared with the first member, so small offsets do not chain. In mode -1, x
        // values 0, 0.0000008 and 0.0000016 form a class of two and a class of one.
        const TNestedPart* first = cls.first;
        if (!Near(first->GetAngle(), item->GetAngle(), 1e-6)) continue;
        if (Mode == -1 && !Near(first->Trans().x, item->Trans().x, 1e-6)) continue;
        if (Mode == 1 && !Near(first->Trans().y, item->Trans().y, 1e-6)) continue;
        ++cls.second;
        joined = true;
        break;
      }
    }
    if (!joined) classes.emplace_back(item, 1);
  }
  std::int32_t best = 0;
  for (const auto& cls : classes) best = std::max(best, cls.second);
  return best;
}

double TNestedParts::MaxEncircleArea() const {
  if (FItems.empty()) return 0.0;
  std::vector<double> values;
  values.reserve(FItems.size());
  for (const TNestedPart* item : FItems) {
    TNestPartShape* source = item->GetOriginPart();
    values.push_back(source->BoundBox().AreaAbs() - source->GetHullArea());
  }
  // The partial sort below needs at least two values.
  if (values.size() == 1) return values.front();
  std::partial_sort(values.begin(), values.begin() + 2, values.end(), std::greater<double>());
  // The two largest differences between box and hull are added: values 5, 9 and 2 give 14.
  return values[0] + values[1];
}

// The order matters: the same placements in another sequence compare as different.
bool TNestedParts::SameAs(const TNestedParts& Other) const {
  if (Count() != Other.Count()) return false;
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (!FItems[i]->SameAs(*Other.FItems[i])) return false;
  return true;
}

bool TNestedParts::IsAllRect() const {
  return std::all_of(FItems.begin(), FItems.end(), [](const TNestedPart* p) {
    TNestPartShape* source = p->GetOriginPart();
    return source->GetFillRatio() >= 0.94 || source->GetShapeFeature() == 2;
  });
}

bool TNestedParts::IsAllSinglePart() const {
  return std::none_of(FItems.begin(), FItems.end(),
                      [](const TNestedPart* p) { return dynamic_cast<TNestPartGroup*>(p->Part()) != nullptr; });
}

std::uint32_t TNestedParts::TotalOutlinePoints() const {
  std::uint32_t sum = 0;
  for (const TNestedPart* item : FItems) sum += static_cast<std::uint32_t>(item->Part()->OutlinePoints());
  return sum;
}

TGroup<TNestedPart*> TNestedParts::ToCoedgeGroup() const { return TGroup<TNestedPart*>(FItems); }

std::unique_ptr<TNestGeometricPack> TNestedParts::GetGeoInfo() const {
  if (FItems.empty()) throw ENestError("Empty NestedParts!");
  auto placedPack = [](const TNestedPart* item) {
    TNestGeometricPack* pack = item->Part()->GetGeometricInfo();
    if (pack == nullptr) throw ENestError("GetGeoInfo: a placed shape has no engine pack");
    // Turning and moving a clone leaves the shape's own pack in its unplaced position.
    std::unique_ptr<TNestGeometricPack> clone = pack->Clone();
    clone->Rotate(item->Radian());
    clone->Translate(item->Trans());
    return clone;
  };
  std::unique_ptr<TNestGeometricPack> result = placedPack(FItems.front());
  // Each further pack is a temporary that ends with this statement; only the first one is handed
  // on as the result.
  for (std::size_t i = 1; i < FItems.size(); ++i) result->AddRange(*placedPack(FItems[i]));
  return result;
}

void TNestedParts::Rotate(double Radian) {
  for (TNestedPart* item : FItems) {
    double radian = 0.0;
    TPoint2D trans;
    // Both new values are computed from the old rotation and translation before either setter
    // runs, so the order of the setters does not affect them.
    TGeometryUtils::CalcEqualRotateAndTrans(item->Radian(), item->Trans(), Radian, TPoint2D(), radian, trans);
    item->SetRadian(radian);
    item->SetTrans(trans);
  }
}

void TNestedParts::Translate(const TPoint2D& V) {
  // Items the engine has placed ignore the call and stay where they are.
  for (TNestedPart* item : FItems) item->SetTrans(item->Trans() + V);
}

void TNestedParts::AssignGroupId(std::int32_t From) {
  // A negative From starts at the first item, and one past the end changes nothing.
  for (std::size_t i = static_cast<std::size_t>(std::max(From, 0)); i < FItems.size(); ++i) FItems[i]->AssignGroupId();
}

void TNestedParts::OutputGeometry(const std::string& /*Name*/) const {}

// ---------------------------------------------------------------------------------------------
// Common-edge groups

std::unique_ptr<TPlateCoedgeInfo> TPlateCoedgeInfo::Clone() const {
  auto result = std::make_unique<TPlateCoedgeInfo>();
  result->CopyFrom(*this, false);
  return result;
}

}  // namespace quorvan
