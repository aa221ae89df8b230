/*
 * Holds the outcome of a nesting run: status flags, plate records with their placements, and the
 * summary and lookups around them. Records are added to a TNestResult, which owns them;
 * SetUdfGroupInfo then walks the placements and files those of user-defined groups under their
 * negative ids. The group lists built there hold raw pointers into the plate records, so they are
 * valid only while those records live, and a plate added later is not covered until the call is
 * repeated. Plate records can also be compared with each other or tested for collisions on a
 * temporary plate.
 */
#include "jobmodel/results/NestResult.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Tolerances of TNestedPartResult::SameAs.
constexpr double kSameRotation = 2e-6;
constexpr double kSameTranslation = 0.001;

// The group index of a user-defined group id the document does not know.
constexpr std::int32_t kUnknownUdfGroup = -1;

// Collision tolerances of TNestedPlateResult::CheckCollision.
constexpr double kPlateFitGap = 0.0015;
constexpr double kMinTol = 0.02;
constexpr double kMinCoedgeTol = 0.03;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAutoNestResultStatus

void TAutoNestResultStatus::ResetStatus(bool NoResult) {
  IsNoResult = NoResult;
  Status = TResultStatusSet();
}

// A flag alone does not spoil the result: with IsNoResult false and the set {rsCustomStop} the
// answer is true. IsNoResult true with {rsNoPlates} gives false, while IsNoResult true with an
// empty set gives true again.
bool TAutoNestResultStatus::IsOK() const { return !IsNoResult || Status.Empty(); }

void TAutoNestResultStatus::AddStatus(TResultStatus S) {
  // Include ignores a bad ordinal by itself; leaving here also keeps IsNoResult from being set for
  // it.
  if (!TResultStatusSet::Valid(S)) return;
  Status.Include(S);
  if (S != rsCustomStop) IsNoResult = true;
}

// rsUnknownStrategy, rsSmallPlate and rsCollision do not count, and IsNoResult is not consulted.
// After a single AddStatus(rsCustomStop) on a fresh record this is false while IsOK is true.
bool TAutoNestResultStatus::HasNoException() const {
  return !Has(rsNoPlates) && !Has(rsNotEnoughParts) && !Has(rsNoParts) && !Has(rsCustomStop) && !Has(rsNestError);
}

void TAutoNestResultStatus::OrUnion(const TAutoNestResultStatus& Other) {
  IsNoResult = IsNoResult || Other.IsNoResult;
  Status = Status + Other.Status;
}

// One side with a result is enough, yet the flags of both survive: no result with {rsNoPlates}
// joined to a result with an empty set gives a result that still carries rsNoPlates. AndUnion
// drops the flag for the same pair.
void TAutoNestResultStatus::Union(const TAutoNestResultStatus& Other) {
  IsNoResult = IsNoResult && Other.IsNoResult;
  Status = Status + Other.Status;
}

void TAutoNestResultStatus::AndUnion(const TAutoNestResultStatus& Other) {
  if (IsNoResult && Other.IsNoResult) {
    Status = Status + Other.Status;
  } else {
    ResetStatus(false);
  }
}

// ---------------------------------------------------------------------------------------------
// TNestedPartResult

bool TNestedPartResult::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestedPart>(iid) || TInterfacedObject::Implements(iid);
}

std::shared_ptr<TNestedPartResult> TNestedPartResult::Clone() const {
  auto r = std::make_shared<TNestedPartResult>();
  // The host part is shared, not copied; SameAs compares this reference.
  r->FPart = FPart;
  r->FTranslation = FTranslation;
  r->FRotation = FRotation;
  r->FContinueIdx = FContinueIdx;
  r->FMirrored = FMirrored;
  return r;
}

std::shared_ptr<IENestPart> TNestedPartResult::GetPart() {
  if (FPart == nullptr) return nullptr;
  TNestGeometricPack* pack = FPart->GetGeometricPack();
  if (pack == nullptr || pack->Count() == 0) return nullptr;
  return pack->GetNestPart(0);
}

bool TNestedPartResult::SameAs(const TNestedPartResult& Other) const {
  return FPart == Other.FPart && FContinueIdx == Other.FContinueIdx &&
         std::fabs(FRotation - Other.FRotation) <= kSameRotation &&
         FTranslation.Equals(Other.FTranslation, kSameTranslation);
}

// ---------------------------------------------------------------------------------------------
// TNestedPlateResult

TNestedPlateResult::TNestedPlateResult(std::shared_ptr<INestSpace> ASpace)
    : CoedgeInfo(std::make_unique<TNestedPartResultGroupSet>()), Space(std::move(ASpace)) {}

TNestedPlateResult::TNestedPlateResult(std::shared_ptr<INestSpace> ASpace, TNestedPartResultList Parts,
                                       std::unique_ptr<TNestedPartResultGroupSet> CoedgeGroups)
    : NestedParts(std::move(Parts)), CoedgeInfo(std::move(CoedgeGroups)), Space(std::move(ASpace)) {
  // SameAs and CheckCollision dereference CoedgeInfo without a test, so it must not stay null.
  if (CoedgeInfo == nullptr) CoedgeInfo = std::make_unique<TNestedPartResultGroupSet>();
}

bool TNestedPlateResult::IsNew() const { return NestedParts.empty() || NestedParts.front()->IsNew(); }

bool TNestedPlateResult::SameAs(const TNestedPlateResult& Other) const {
  // The sizes must match before the loop below, which indexes both lists with the same i.
  if (NestedParts.size() != Other.NestedParts.size()) return false;
  // Only the number of common-edge groups is compared, not their members.
  if (CoedgeInfo->GroupCount() != Other.CoedgeInfo->GroupCount()) return false;
  if (Space != Other.Space) return false;
  for (std::size_t i = 0; i < NestedParts.size(); ++i)
    if (!NestedParts[i]->SameAs(*Other.NestedParts[i])) return false;
  return true;
}

bool TNestedPlateResult::CheckCollision(double Gap) const {
  if (NestedParts.empty()) return false;
  const TNestedPartResult& first = *NestedParts.front();
  // The engine is reached through the first placement's pack, so that placement must have one even
  // if later ones do.
  TNestGeometricPack* pack = first.FPart != nullptr ? first.FPart->GetGeometricPack() : nullptr;
  if (pack == nullptr) throw ENestError("TNestedPlateResult.CheckCollision: placement without engine part");
  TNestEngine& engine = pack->NestEngine();

  // The temporary plate and the clones live in this scope only: freed on every path.
  const std::unique_ptr<TNestPlate> plate = std::make_unique<TNestPlate>(nullptr, Space, false, 0.0);
  std::vector<std::shared_ptr<IENestedPart>> clones;
  clones.reserve(NestedParts.size());
  for (const TNestedPartResultPtr& p : NestedParts) clones.push_back(p->Clone());

  // Common-edge groups switch from half the gap to the full gap. With Gap 0.05 the tolerance is
  // 0.05 with groups and 0.025 without; with Gap 0 the minimums 0.03 and 0.02 apply.
  const double tol = CoedgeInfo->GroupCount() > 0 ? std::max(kMinCoedgeTol, Gap) : std::max(kMinTol, Gap / 2.0);
  if (engine.DetectCollisionWithNestedPartsPlate(*plate, false, false, kPlateFitGap)) return true;
  return engine.DetectCollisionWithPartsPlate(clones, *plate, false, false, tol);
}

// ---------------------------------------------------------------------------------------------
// TNestResult

TNestResult::TNestResult(std::unique_ptr<TOneResult> Info)
    : FAbstractInfo(Info ? std::move(Info) : std::make_unique<TOneResult>()),
      FPlatesRecommanded(std::make_unique<TNestSpaceList>()) {}

TNestResult::~TNestResult() {
  FAbstractInfo.reset();
  FUdfNestedDict.Clear();
  // The groups borrow placements that the plate records own, so they are cleared before FItems.
  FUdfGroupSet.Clear();
  FPlatesRecommanded.reset();
  FItems.clear();
}

TNestedPlateResult* TNestResult::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)].get();
}

// The returned pointer stays valid when FItems grows, because the vector moves only the owning
// pointers. It ends with Clear or with the result itself.
TNestedPlateResult* TNestResult::Add(std::unique_ptr<TNestedPlateResult> Plate) {
  if (Plate == nullptr) throw ENestError("TNestResult.Add: no plate result");
  FItems.push_back(std::move(Plate));
  return FItems.back().get();
}

void TNestResult::SetAbstractInfo(std::unique_ptr<TOneResult> Info) {
  if (Info.get() == FAbstractInfo.get()) {
    // Both pointers name the same object here; letting Info go without freeing keeps the stored
    // summary alive.
    Info.release();
    return;
  }
  FAbstractInfo = Info ? std::move(Info) : std::make_unique<TOneResult>();
}

void TNestResult::SetPlatesRecommanded(std::unique_ptr<TNestSpaceList> List) {
  if (List.get() == FPlatesRecommanded.get()) {
    List.release();
    return;
  }
  FPlatesRecommanded = List ? std::move(List) : std::make_unique<TNestSpaceList>();
}

void TNestResult::AddPlatesRecommanded(const TNestSpaceList& List) {
  // Clearing the kept list would also empty List if both were the same object, and nothing would
  // be left to copy.
  if (&List == FPlatesRecommanded.get()) return;
  FPlatesRecommanded->Clear();
  for (std::int32_t i = 0; i < List.Count(); ++i) FPlatesRecommanded->Add(List[i]);
}

void TNestResult::SetUdfGroupInfo(const TNestDocument& Doc) {
  FUdfNestedDict.Clear();
  FUdfGroupSet.Clear();
  // Group id −k is looked up at index k; ids run from −2 downward.
  std::vector<std::int32_t> groupOfId;
  for (std::size_t gi = 0; gi < Doc.FUdfNested.size(); ++gi) {
    for (const std::int32_t id : Doc.FUdfNested[gi]) {
      if (id > -2) continue;
      // Widening to 64 bits before the negation keeps the lowest 32-bit id from overflowing.
      const std::size_t k = static_cast<std::size_t>(-static_cast<std::int64_t>(id));
      if (k >= groupOfId.size()) groupOfId.resize(k + 1, kUnknownUdfGroup);
      // With the lists {-2, -3} and {-5} the table becomes {-1, -1, 0, 0, -1, 1}: id -5 leads to
      // group 1, and id -4 is unknown. An id listed twice keeps the later group.
      groupOfId[k] = static_cast<std::int32_t>(gi);
    }
  }
  for (const std::unique_ptr<TNestedPlateResult>& plate : FItems) {
    for (const TNestedPartResultPtr& part : plate->NestedParts) {
      const std::int32_t id = part->FContinueIdx;
      if (id >= -1) continue;
      // Later placements of a known id only join its group, which is why the lookup and the
      // warning below run once per id.
      if (TGroup<TNestedPartResult*>* group = FUdfGroupSet.GetValue(id)) {
        group->push_back(part.get());
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(-static_cast<std::int64_t>(id));
      std::int32_t index = k < groupOfId.size() ? groupOfId[k] : kUnknownUdfGroup;
      if (index == kUnknownUdfGroup) TCerr::W(Format("Unknown user-defined group id: %d", id));
      FUdfNestedDict.AddOrSetValue(id, index);
      auto group = std::make_unique<TGroup<TNestedPartResult*>>();
      group->push_back(part.get());
      FUdfGroupSet.Add(id, std::move(group));
    }
  }
}

}  // namespace quorvan
