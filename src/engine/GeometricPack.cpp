/*
 * Holds a pack as three parallel lists (part, rotation, translation) and a dictionary that groups
 * member indices by part id and local angle. Add, AddRange and Rotate compute the new keys before
 * they touch the lists, so a refused angle changes nothing, and then update the dictionary under
 * its lock. BoundBox and XGravity combine poses from CalcPartEqualRotateAndTrans with the engine's
 * per-angle models, while GetShapes and CalcTransVecsAfterRotation transform copies of the
 * outlines. Moving the pack leaves the dictionary alone, because a key holds no translation.
 */
#include "engine/GeometricPack.h"

#include <cmath>

#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "engine/PartModel.h"
#include "engine/PlateModel.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Below this turn a pack transform only moves its members.
constexpr double NoTurnTolerance = 1e-6;

}  // namespace

TNestGeometricPack::TNestGeometricPack(TNestEngine& NestEngine)
    : FNestEngine(&NestEngine), FPartTypeIdsDic(std::make_unique<TPartTypeIdsDic>()) {}

TNestGeometricPack::~TNestGeometricPack() {
  // Group-NFP work only ever runs under a calculation id that a pack drew for itself; a pack that
  // drew none must not stop the work another pack is waiting for.
  if (FManualNestId != -1) {
    try {
      ClearNFPCache();
    } catch (...) {
      // A destructor never throws; the cache goes with the pack anyway.
    }
  }
  FAngleNFPCache.Clear();
}

std::unique_ptr<TNestGeometricPack> TNestGeometricPack::Clone() const {
  auto result = std::make_unique<TNestGeometricPack>(*FNestEngine);
  result->AddRange(*this);
  return result;
}

void TNestGeometricPack::CheckIndex(std::int32_t Idx) const {
  if (Idx < 0 || Idx >= Count()) throw ENestError("Index out of range.");
}

const std::shared_ptr<IENestPart>& TNestGeometricPack::GetNestPart(std::int32_t Idx) const {
  CheckIndex(Idx);
  return FNestParts[static_cast<std::size_t>(Idx)];
}

double TNestGeometricPack::GetRadian(std::int32_t Idx) const {
  CheckIndex(Idx);
  return FRadians[static_cast<std::size_t>(Idx)];
}

const TPoint2D& TNestGeometricPack::GetTrans(std::int32_t Idx) const {
  CheckIndex(Idx);
  return FTranses[static_cast<std::size_t>(Idx)];
}

TNestGeometricPack::TPartTypeKey TNestGeometricPack::MakePartTypeKey(const IENestPart& Part, double Radian) {
  // Rotations are compared on the 1/10000 degree grid: 90° and 90.00004° both give 900000 and
  // share a group, while 90.0001° gives 900001 and starts another.
  return {Part.GetID(), RadianStdToLocal(Radian)};
}

TNestGeometricPack::TPartTypeKey TNestGeometricPack::GetPartTypeIdKey(std::int32_t Idx) const {
  const std::size_t i = static_cast<std::size_t>(Idx);
  return MakePartTypeKey(*FNestParts[i], FRadians[i]);
}

void TNestGeometricPack::UpdatePartTypeIdDict(TPartTypeIdsDic& Dict, const TPartTypeKey& Key, std::int32_t Idx) {
  if (TIndexList* list = Dict.GetValue(Key)) {
    // Callers hand in indices in rising order, which keeps each list ascending. They hold the
    // lock, or, as in Rotate, pass a dictionary that is not yet in use.
    list->push_back(Idx);
  } else {
    Dict.Add(Key, std::make_unique<TIndexList>(1, Idx));
  }
}

void TNestGeometricPack::Add(std::shared_ptr<IENestPart> Part, const TPoint2D& Trans, double Radian) {
  if (!Part) throw ENestError("[Error] TNestGeometricPack.Add: no part");
  // The key first: a rotation it refuses leaves the pack as it was.
  const TPartTypeKey key = MakePartTypeKey(*Part, Radian);
  const std::int32_t idx = Count();
  FNestParts.push_back(std::move(Part));
  FRadians.push_back(Radian);
  FTranses.push_back(Trans);
  TCSGuard guard(FPartTypeIdsDicCS);
  UpdatePartTypeIdDict(*FPartTypeIdsDic, key, idx);
}

void TNestGeometricPack::AddRange(const TNestGeometricPack& NestParts) {
  // Copies first, so that a pack may be added to itself.
  const std::vector<std::shared_ptr<IENestPart>> parts = NestParts.FNestParts;
  const std::vector<double> radians = NestParts.FRadians;
  const TVPoint2DList transes = NestParts.FTranses;
  std::vector<TPartTypeKey> keys;
  keys.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) keys.push_back(MakePartTypeKey(*parts[i], radians[i]));

  // Added members take the indices after the present ones: a pack of 3 that receives 2 files them
  // as 3 and 4.
  const std::int32_t oldCount = Count();
  FNestParts.insert(FNestParts.end(), parts.begin(), parts.end());
  FRadians.insert(FRadians.end(), radians.begin(), radians.end());
  FTranses.insert(FTranses.end(), transes.begin(), transes.end());
  TCSGuard guard(FPartTypeIdsDicCS);
  for (std::size_t i = 0; i < keys.size(); ++i)
    UpdatePartTypeIdDict(*FPartTypeIdsDic, keys[i], oldCount + static_cast<std::int32_t>(i));
}

void TNestGeometricPack::Rotate(double Radian) {
  if (!std::isfinite(Radian)) throw ENestError("[Error] TNestGeometricPack.Rotate: radian is not finite");
  const std::size_t n = FNestParts.size();
  // The turned poses and groups are built beside the current ones, so an exception in the loop
  // leaves the pack as it was.
  std::vector<double> radians(n);
  TVPoint2DList transes(n);
  auto dict = std::make_unique<TPartTypeIdsDic>();
  for (std::size_t i = 0; i < n; ++i) {
    // The turn swings a member's translation round the origin besides changing its own rotation:
    // with a turn of π, a member at (10, 0) ends at (-10, 0). Each key contains the angle, so the
    // groups have to be rebuilt.
    TGeometryUtils::CalcEqualRotateAndTrans(FRadians[i], FTranses[i], Radian, TPoint2D(), radians[i], transes[i]);
    UpdatePartTypeIdDict(*dict, MakePartTypeKey(*FNestParts[i], radians[i]), static_cast<std::int32_t>(i));
  }
  FRadians.swap(radians);
  FTranses.swap(transes);
  {
    TCSGuard guard(FPartTypeIdsDicCS);
    FPartTypeIdsDic.swap(dict);
  }
  // The former dictionary goes here, outside the lock.
}

void TNestGeometricPack::Translate(const TPoint2D& TransVec) {
  for (TPoint2D& t : FTranses) t += TransVec;
}

void TNestGeometricPack::SetTrans(std::int32_t Idx, const TPoint2D& Trans) {
  CheckIndex(Idx);
  FTranses[static_cast<std::size_t>(Idx)] = Trans;
}

TVHPolygonList TNestGeometricPack::GetShapes() const {
  TVHPolygonList result;
  for (std::size_t i = 0; i < FNestParts.size(); ++i) {
    const TVHPolygonList* shape = FNestParts[i]->GetShape();
    if (shape == nullptr) continue;
    // A copy, as the outline belongs to the part, which several members may share. It is turned
    // before it is moved: the turn is about the origin and would otherwise swing the translation
    // too.
    TVHPolygonList copy = *shape;
    copy.Rotate(FRadians[i]);
    copy.Move(FTranses[i]);
    // The list is flat: a part with two polygons adds two entries and a part without a shape none,
    // so positions in it are not member indices.
    for (TVHPolygon& polygon : copy.Items()) result.Add(std::move(polygon));
  }
  return result;
}

TRect2D TNestGeometricPack::BoundBox(double Radian) const {
  TRect2D result = TRect2D::Invalid();
  for (std::int32_t i = 0; i < Count(); ++i) {
    double equRadian;
    TPoint2D equTrans;
    CalcPartEqualRotateAndTrans(i, Radian, TPoint2D(), equRadian, equTrans);
    const TBasePartPtr part = FNestEngine->GetBasePart(*FNestParts[static_cast<std::size_t>(i)]);
    // The model is looked up on the 1/10000 degree grid, and its box does not include the member's
    // translation, which is added below.
    const TAnglePart* anglePart = part->GetAnglePart(RadianStdToLocal(equRadian));
    result.Extend(anglePart->BoundBox(false).Offset(equTrans));
  }
  return result;
}

double TNestGeometricPack::XGravity(double Radian) const {
  const std::int32_t n = Count();
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    double equRadian;
    TPoint2D equTrans;
    CalcPartEqualRotateAndTrans(i, Radian, TPoint2D(), equRadian, equTrans);
    const TBasePartPtr part = FNestEngine->GetBasePart(*FNestParts[static_cast<std::size_t>(i)]);
    // The mean is not weighted by area: two members with centroids at x = 0 and x = 10 give 5
    // whatever their sizes.
    sum += equTrans.x + part->GetAnglePart(RadianStdToLocal(equRadian))->XGravity();
  }
  return sum / n;
}

std::int32_t TNestGeometricPack::GetPartTypeCount() const {
  TCSGuard guard(FPartTypeIdsDicCS);
  return static_cast<std::int32_t>(FPartTypeIdsDic->Count());
}

std::vector<TNestGeometricPack::TIndexList> TNestGeometricPack::GetPartTypes() const {
  TCSGuard guard(FPartTypeIdsDicCS);
  std::vector<TIndexList> result;
  result.reserve(FPartTypeIdsDic->Count());
  // Copied while locked, since Rotate drops the dictionary it replaces and references into it
  // would then dangle.
  for (const auto& entry : *FPartTypeIdsDic) result.push_back(*entry.second);
  return result;
}

void TNestGeometricPack::CalcPartEqualRotateAndTrans(std::int32_t Idx, double Radian, const TPoint2D& Trans,
                                                     double& EquRadian, TPoint2D& EquTrans) const {
  CheckIndex(Idx);
  const std::size_t i = static_cast<std::size_t>(Idx);
  // A turn of 1e-6 radian is about 0.57 of a local angle step. Up to that size the stored rotation
  // is passed on unchanged, so rounding cannot shift the member to a neighbouring angle key.
  if (std::fabs(Radian) > NoTurnTolerance) {
    TGeometryUtils::CalcEqualRotateAndTrans(FRadians[i], FTranses[i], Radian, Trans, EquRadian, EquTrans);
  } else {
    EquRadian = FRadians[i];
    EquTrans = FTranses[i] + Trans;
  }
}

void TNestGeometricPack::CalcEqualRotateAndTrans(double Radian, const TPoint2D& Trans, std::vector<double>& EquRadians,
                                                 TVPoint2DList& EquTranss) const {
  const std::int32_t n = Count();
  EquRadians.resize(static_cast<std::size_t>(n));
  EquTranss.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    CalcPartEqualRotateAndTrans(i, Radian, Trans, EquRadians[static_cast<std::size_t>(i)],
                                EquTranss[static_cast<std::size_t>(i)]);
}

TVPoint2DList TNestGeometricPack::CalcTransVecsAfterRotation(const TPoint2D& Center, double Radian) const {
  std::vector<TRect2D> boxes;
  boxes.reserve(FNestParts.size());
  TRect2D all = TRect2D::Invalid();
  for (std::size_t i = 0; i < FNestParts.size(); ++i) {
    const TVHPolygonList* shape = FNestParts[i]->GetShape();
    if (shape == nullptr || shape->Empty() || (*shape)[0].Empty() || (*shape)[0].Outer().Empty())
      throw ENestError("[Error] TNestGeometricPack.CalcTransVecsAfterRotation: member has no outline");
    TVPolyline2D outer = (*shape)[0].Outer();
    outer.Rotate(FRadians[i]);
    // Including -Center puts the turning point on the origin, about which Rotate turns. With
    // Center (10, 0), translation (15, 0) and a turn of π, the shape's own origin goes to (5, 0),
    // then (-5, 0), and back by Center to (5, 0).
    outer.Move(FTranses[i] - Center);
    outer.Rotate(Radian);
    outer.Move(Center);
    boxes.push_back(outer.BoundBox());
    all.Extend(boxes.back());
  }
  TVPoint2DList result;
  result.reserve(boxes.size());
  // This is the centre of the union box, not the mean of the centres: boxes spanning x 0..2 and
  // 4..10 have the union 0..10 with centre 5, and answer -4 and 2.
  const TPoint2D centre = all.CenterPoint();
  for (const TRect2D& box : boxes) result.push_back(box.CenterPoint() - centre);
  return result;
}

std::vector<std::int64_t> TNestGeometricPack::GetSurroundingNestedParts(IENestPlate& Plate, double Radian,
                                                                        const TPoint2D& CurPos,
                                                                        double SurroundingRadius) const {
  std::vector<std::int64_t> result;
  if (FNestParts.empty()) return result;  // nothing to surround
  const TRect2D box = BoundBox(Radian).Offset(CurPos);
  const TBasePlatePtr plate = FNestEngine->GetBasePlate(Plate);
  for (const TBaseNestedPartPtr& part : plate->GetSurroundingNestedParts(box, SurroundingRadius))
    result.push_back(part->Id());
  return result;
}

void TNestGeometricPack::ClearNFPCache() {
  FAngleNFPCache.Clear();
  // The manager belongs to the engine, so this also stops work that other packs started; the
  // destructor therefore comes here only when the pack drew an id.
  FNestEngine->GroupNFPManager().StopCalc();
}

void TNestGeometricPack::OutputGeometry(const std::string& FileName) const {
  if (!TGeometryLog::Enabled()) return;
  std::vector<TVPolyline2D> polylines;
  TVHPolygonList shapes = GetShapes();
  for (TVHPolygon& polygon : shapes.Items())
    for (TVPolyline2D& ring : polygon.Rings()) polylines.push_back(std::move(ring));
  TGeometryLog::OutputDebugGeometry(polylines, FileName);
}

}  // namespace quorvan
