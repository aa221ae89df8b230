// Cost values of the constructive packer (see the header's contract).
#include "special/PackerCosts.h"

#include <cmath>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Compares costs of the same class, where a negative result means this cost is better. A plain
// value compares within a tolerance, and a multi-value holds a list of owned costs that are
// compared position by position. The priority class takes the first difference, whereas the vector
// class adds up the results. Comparing costs of different classes or lists of different lengths
// raises ENestError.
template <class T>
const T& SameClass(const TCostTypeBase& Other) {
  const T* other = dynamic_cast<const T*>(&Other);
  if (other == nullptr) throw ENestError("TCostTypeBase.Compare: cost classes differ");
  return *other;
}

}  // namespace

std::unique_ptr<TCostTypeBase> TCostTypeValue::Clone() const {
  return std::make_unique<TCostTypeValue>(FValue);
}

int TCostTypeValue::Compare(const TCostTypeBase& Other) const {
  const double a = Value();
  const double b = SameClass<TCostTypeValue>(Other).Value();
  // Near-equal values tie, and ties do not chain: a may tie with b and b with c while a and c
  // differ.
  if (std::fabs(a - b) <= Epsilon()) return 0;
  return b > a ? -1 : 1;
}

void TCostTypeMultiValue::AddValue(double AValue) {
  FValues.push_back(std::make_unique<TCostTypeValue>(AValue));
}

void TCostTypeMultiValue::AddValue(std::unique_ptr<TCostTypeBase> AValue) {
  FValues.push_back(std::move(AValue));
}

void TCostTypeMultiValue::SetValue(int Index, double AValue) {
  SetValueObj(Index, std::make_unique<TCostTypeValue>(AValue));
}

void TCostTypeMultiValue::SetValueObj(int Index, std::unique_ptr<TCostTypeBase> AValue) {
  CheckIndex(Index);
  FValues[static_cast<std::size_t>(Index)] = std::move(AValue);
}

const TCostTypeBase* TCostTypeMultiValue::GetValue(int Index) const {
  CheckIndex(Index);
  return FValues[static_cast<std::size_t>(Index)].get();
}

void TCostTypeMultiValue::SetCount(int Count) {
  QV_ASSERT(Count >= 0, "TCostTypeMultiValue.SetCount: negative count");
  // Shrinking frees the values cut off; growing adds null entries, which must be set before the
  // cost is compared.
  FValues.resize(static_cast<std::size_t>(Count));
}

void TCostTypeMultiValue::CheckIndex(int Index) const {
  QV_ASSERT(Index >= 0 && Index < GetCount(), "TCostTypeMultiValue: index out of range");
}

void TCostTypeMultiValue::CloneValuesInto(TCostTypeMultiValue& Target) const {
  Target.FValues.clear();
  // Unset entries stay null, so the copy keeps the same positions.
  for (const auto& v : FValues) Target.FValues.push_back(v ? v->Clone() : nullptr);
}

std::vector<int> TCostTypeMultiValue::PairwiseCompare(const TCostTypeMultiValue& Other,
                                                      const char* LengthText) const {
  if (FValues.size() != Other.FValues.size()) throw ENestError(LengthText);
  std::vector<int> results;
  results.reserve(FValues.size());
  for (std::size_t i = 0; i < FValues.size(); ++i) {
    QV_ASSERT(FValues[i] && Other.FValues[i], "TCostTypeMultiValue: unset value compared");
    // Every position is compared before the caller looks at the results, so a class mismatch at a
    // late position raises even when the first one would decide.
    results.push_back(FValues[i]->Compare(*Other.FValues[i]));
  }
  return results;
}

std::unique_ptr<TCostTypeBase> TCostTypePri::Clone() const {
  auto copy = std::make_unique<TCostTypePri>();
  CloneValuesInto(*copy);
  return copy;
}

int TCostTypePri::Compare(const TCostTypeBase& Other) const {
  const auto& other = SameClass<TCostTypePri>(Other);
  // Results 0, 1, -1 give 1: the second position decides and the third is ignored.
  for (int r : PairwiseCompare(other, "TCostTypePri: Lengths do not match!"))
    if (r != 0) return r;
  return 0;
}

std::unique_ptr<TCostTypeBase> TCostTypeVec::Clone() const {
  auto copy = std::make_unique<TCostTypeVec>();
  CloneValuesInto(*copy);
  return copy;
}

int TCostTypeVec::Compare(const TCostTypeBase& Other) const {
  const auto& other = SameClass<TCostTypeVec>(Other);
  int votes = 0;
  // Results -1, 0, 1 cancel to a tie, and -1, -1, 1 give -1. The total can go beyond 1 either way,
  // so callers should rely on its sign only.
  for (int r : PairwiseCompare(other, "TCostTypeVec: Lengths do not match!")) votes += r;
  return votes;
}

}  // namespace quorvan
