// The outcome of an automatic nesting job as the host receives it: the status set, one record per
// used plate with its placements, and the result object that the dispatcher returns and the caller
// owns.
//
// Contract of the unit:
// - TResultStatus has the ordinals 0 to 7; a TResultStatusSet keeps them in one byte (bit n for
//   ordinal n). Operations on an ordinal outside 0 to 7 change nothing and Has answers false.
// - TNestedPartResult is a counted interface object (IENestedPart): it is created with
//   std::make_shared and held by std::shared_ptr. A placement names its host part, the
//   translation, the rotation (radians) and the continue index (−1 new, −2 and below the group id
//   of a user-defined group, 0 and above a part carried over).
// - TNestedPlateResult owns its placements (references) and its common-edge group set, whose
//   groups name placements of the same record (borrowed). IsFree is kept for the host: the record
//   always frees what it owns, and no other record shares its lists.
// - CheckCollision builds a temporary plate from the space (no document, not mirrored, not
//   turned) and clones of the placements; both are freed on every path, also when the engine
//   raises, and the engine's exception passes to the caller. A first placement without host part
//   or geometric pack raises ENestError "TNestedPlateResult.CheckCollision: placement without
//   engine part".
// - TNestResult owns its plate records, the summary figures, both dictionaries and the list of
//   recommended plates. SetUdfGroupInfo looks group ids up in a table indexed by the negated id;
//   a placement whose id is not in the document's lists is filed under group index −1 and the
//   error log receives "Unknown user-defined group id: <id>" once per id.
// - Not synchronised: a result is built by one thread and then handed over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/GroupSet.h"
#include "containers/OwnValueDic.h"
#include "engine/EngineIntf.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/results/OneResult.h"
#include "platform/geometry/Point2D.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rtl/Interface.h"

namespace quorvan {

class TNestDocument;

enum TResultStatus : std::uint8_t {
  rsUnknownStrategy = 0,
  rsNoPlates = 1,
  rsSmallPlate = 2,
  rsNotEnoughParts = 3,
  rsNoParts = 4,
  rsCustomStop = 5,
  rsCollision = 6,
  rsNestError = 7,
};

// A set of TResultStatus in one byte, bit n for ordinal n.
struct TResultStatusSet {
  std::uint8_t Bits = 0;

  static constexpr bool Valid(std::int32_t s) { return s >= 0 && s <= 7; }
  bool Contains(TResultStatus s) const { return Valid(s) && (Bits & (1u << s)) != 0; }
  void Include(TResultStatus s) {
    if (Valid(s)) Bits = static_cast<std::uint8_t>(Bits | (1u << s));
  }
  void Exclude(TResultStatus s) {
    if (Valid(s)) Bits = static_cast<std::uint8_t>(Bits & ~(1u << s));
  }
  bool Empty() const { return Bits == 0; }
  TResultStatusSet operator+(const TResultStatusSet& o) const {
    return TResultStatusSet{static_cast<std::uint8_t>(Bits | o.Bits)};
  }
  bool operator==(const TResultStatusSet&) const = default;
};

struct TAutoNestResultStatus {
  bool IsNoResult = false;
  TResultStatusSet Status;

  void ResetStatus(bool NoResult);
  void SetNoResult(bool B) { IsNoResult = B; }
  // IsNoResult is false or Status is empty.
  bool IsOK() const;
  // Adds S; unless S is rsCustomStop, IsNoResult becomes true.
  void AddStatus(TResultStatus S);
  void Ignore(TResultStatus S) { Status.Exclude(S); }
  bool Has(TResultStatus S) const { return Status.Contains(S); }
  // None of rsNoPlates, rsNotEnoughParts, rsNoParts, rsCustomStop, rsNestError.
  bool HasNoException() const;
  // IsNoResult := either has none; Status := union.
  void OrUnion(const TAutoNestResultStatus& Other);
  // IsNoResult := both have none; Status := union.
  void Union(const TAutoNestResultStatus& Other);
  // Both without result: union of the sets (IsNoResult stays true); otherwise ResetStatus(false).
  void AndUnion(const TAutoNestResultStatus& Other);
};

class TNestedPartResult : public TInterfacedObject, public IENestedPart {
 public:
  TNestedPartResult() = default;

  // A new placement with the same part, translation, rotation and continue index.
  std::shared_ptr<TNestedPartResult> Clone() const;

  // IENestedPart: the first engine part of the host part's geometric pack; null without host
  // part, pack or member.
  std::shared_ptr<IENestPart> GetPart() override;
  double GetRotation() const override { return FRotation; }
  TPoint2D GetTranslation() const override { return FTranslation; }

  // A host part is set and FContinueIdx < 0.
  bool IsNew() const { return FPart != nullptr && FContinueIdx < 0; }
  // Same host part reference and continue index, rotations within 2e-6 rad, both coordinates of
  // the translations within 0.001.
  bool SameAs(const TNestedPartResult& Other) const;

  std::shared_ptr<INestPart> FPart;
  TPoint2D FTranslation;
  double FRotation = 0.0;
  std::int32_t FContinueIdx = -1;
  // The placed shape was a mirror copy (the host outline mirrored about the x axis first).
  bool FMirrored = false;

 protected:
  bool Implements(const TGUID& iid) const override;
};

using TNestedPartResultPtr = std::shared_ptr<TNestedPartResult>;
using TNestedPartResultList = std::vector<TNestedPartResultPtr>;
// Common-edge groups of the placements of one plate record (placements borrowed).
using TNestedPartResultGroupSet = TGroupSet<TNestedPartResult*>;

class TNestedPlateResult {
 public:
  explicit TNestedPlateResult(std::shared_ptr<INestSpace> ASpace);
  // Takes the placements and the group set over (a null group set stands for an empty one).
  TNestedPlateResult(std::shared_ptr<INestSpace> ASpace, TNestedPartResultList Parts,
                     std::unique_ptr<TNestedPartResultGroupSet> CoedgeGroups);
  ~TNestedPlateResult() = default;
  TNestedPlateResult(const TNestedPlateResult&) = delete;
  TNestedPlateResult& operator=(const TNestedPlateResult&) = delete;

  // True without placements, else the first placement's IsNew.
  bool IsNew() const;
  // Same placement count, same common-edge group count, the same space reference and the
  // placements pairwise SameAs in order.
  bool SameAs(const TNestedPlateResult& Other) const;
  // Whether the placements collide (see the header comment).
  bool CheckCollision(double Gap) const;

  TNestedPartResultList NestedParts;
  std::unique_ptr<TNestedPartResultGroupSet> CoedgeInfo;
  std::shared_ptr<INestSpace> Space;
  std::int32_t Amount = 1;
  bool IsFree = true;
  double OriginLength = -1.0;
  double ActualLength = -1.0;
};

class TNestResult {
 public:
  // Takes the summary over (a null one is replaced by a new default record).
  explicit TNestResult(std::unique_ptr<TOneResult> Info);
  // Frees the summary, both dictionaries and the recommended plates, then the plate records.
  ~TNestResult();
  TNestResult(const TNestResult&) = delete;
  TNestResult& operator=(const TNestResult&) = delete;

  // --- The plate records (owned) ---
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // The record at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TNestedPlateResult* operator[](std::int32_t Index) const;
  TNestedPlateResult* Add(std::unique_ptr<TNestedPlateResult> Plate);
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  TOneResult* AbstractInfo() const { return FAbstractInfo.get(); }
  // Frees the previous summary and keeps the new one (a null one is replaced by a default record).
  void SetAbstractInfo(std::unique_ptr<TOneResult> Info);
  const TNestSpaceList& PlatesRecommanded() const { return *FPlatesRecommanded; }
  // Frees the previous list and keeps the given one (null: an empty list).
  void SetPlatesRecommanded(std::unique_ptr<TNestSpaceList> List);
  // Clears the kept list and appends the items of List (which stays the caller's).
  void AddPlatesRecommanded(const TNestSpaceList& List);
  // Rebuilds the user-defined group information from the document's lists (see the header).
  void SetUdfGroupInfo(const TNestDocument& Doc);

  TAutoNestResultStatus FResultStatus;
  // User-defined group id → index of the user-defined nested group it was generated from.
  TDictionary<std::int32_t, std::int32_t> FUdfNestedDict;
  // User-defined group id → the placements of that group (groups owned, placements borrowed).
  TOwnValueDic<std::int32_t, TGroup<TNestedPartResult*>> FUdfGroupSet;

 private:
  std::unique_ptr<TOneResult> FAbstractInfo;
  std::unique_ptr<TNestSpaceList> FPlatesRecommanded;
  std::vector<std::unique_ptr<TNestedPlateResult>> FItems;
};

}  // namespace quorvan
