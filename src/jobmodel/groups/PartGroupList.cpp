/*
 * Holds part groups and two-shape candidates in lists, orders them and works out how many copies
 * of each group to make. ProgrammingIniAmount writes copy counts into the groups, DeductAmount
 * takes the parts they use off an amount table, and DeleteByAmountDict and DeleteZeroProgNum drop
 * groups whose parts or copies have run out. FirstPartKthBiggest and FirstPartKBiggest read the
 * list front to back and count on the order of SortByPart, as FirstWidthLarger counts on that of
 * SortByWidth. A candidate computes its score on construction, and its comparisons read the stored
 * sizes and score.
 */
#include "jobmodel/groups/PartGroupList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "containers/Dictionary.h"
#include "platform/rtl/NestError.h"
#include "platform/solver/IntLpSolve.h"

namespace quorvan {

namespace {

// NaN gives 0 as well, since both tests fail, so a comparer built on this treats such a pair as
// equal.
int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

[[noreturn]] void IndexOutOfRange() { throw ENestError("Index out of range."); }

// An empty group counts as hull 0, which puts it behind the groups with a real first part in the
// falling order of CompareByFirstPart.
double FirstHull(TNestPartGroup* Group) {
  return Group->NestedParts().Empty() ? 0.0 : Group->NestedParts().First()->Part()->GetHullArea();
}

TNestPartShape* FirstShape(TNestPartGroup* Group) {
  return Group->NestedParts().Empty() ? nullptr : Group->NestedParts().First()->Part();
}

// The integer program's solving time, seconds.
constexpr double ProgrammingTimeLimit = 10.0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNestPartGroupList

TNestPartGroupList::~TNestPartGroupList() { Clear(); }

TNestPartGroup* TNestPartGroupList::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) IndexOutOfRange();
  return FItems[static_cast<std::size_t>(Index)];
}

// The pointer is stored before release, so if push_back throws, Group still owns the object and
// frees it. The returned pointer is for use only; ownership stays with the list.
TNestPartGroup* TNestPartGroupList::Add(std::unique_ptr<TNestPartGroup> Group) {
  if (!FOwnsObjects) throw ENestError("[Error] TNestPartGroupList.Add: the list does not own its groups");
  if (!Group) throw ENestError("[Error] TNestPartGroupList.Add: no group");
  FItems.push_back(Group.get());
  return Group.release();
}

void TNestPartGroupList::Add(TNestPartGroup* Group) {
  if (FOwnsObjects) throw ENestError("[Error] TNestPartGroupList.Add: the list owns its groups");
  if (Group == nullptr) throw ENestError("[Error] TNestPartGroupList.Add: no group");
  FItems.push_back(Group);
}

std::int32_t TNestPartGroupList::IndexOf(const TNestPartGroup* Group) const {
  auto it = std::find(FItems.begin(), FItems.end(), Group);
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

// The checked operator[] raises before anything changes. The entry leaves FItems before its group
// is deleted, so the list holds no pointer to a group that is being destroyed.
void TNestPartGroupList::Delete(std::int32_t Index) {
  TNestPartGroup* group = (*this)[Index];
  FItems.erase(FItems.begin() + Index);
  if (FOwnsObjects) delete group;
}

// A non-owning list is refused, because the unique_ptr would become a second owner of a group that
// is freed elsewhere.
std::unique_ptr<TNestPartGroup> TNestPartGroupList::Extract(std::int32_t Index) {
  if (!FOwnsObjects) throw ENestError("[Error] TNestPartGroupList.Extract: the list does not own its groups");
  TNestPartGroup* group = (*this)[Index];
  FItems.erase(FItems.begin() + Index);
  return std::unique_ptr<TNestPartGroup>(group);
}

// The entries are swapped into a local vector first, so the list is already empty while the groups
// are being freed. A non-owning list just forgets its entries.
void TNestPartGroupList::Clear() {
  std::vector<TNestPartGroup*> items;
  items.swap(FItems);
  if (FOwnsObjects)
    for (TNestPartGroup* group : items) delete group;
}

// Turns a three-way comparer into the yes-or-no test of stable_sort: a result below 0 puts the
// left group first. The template is defined in this .cpp, so further sorts built on it belong here
// too.
template <class TCmp>
void TNestPartGroupList::SortBy(TCmp Compare) {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&Compare](TNestPartGroup* l, TNestPartGroup* r) { return Compare(l, r) < 0; });
}

std::int32_t TNestPartGroupList::CompareByScore(TNestPartGroup* Left, TNestPartGroup* Right) {
  return Sign(Right->GetScore() - Left->GetScore());
}

// Compares instead of subtracting, so no pair of counts can overflow. Counts 2 and 5 give 1, which
// puts the group of 5 first.
std::int32_t TNestPartGroupList::CompareByCount(TNestPartGroup* Left, TNestPartGroup* Right) {
  const std::int32_t l = Left->PartCount(), r = Right->PartCount();
  return r > l ? 1 : (r < l ? -1 : 0);
}

std::int32_t TNestPartGroupList::CompareByFirstPart(TNestPartGroup* Left, TNestPartGroup* Right) {
  const int byHull = Sign(FirstHull(Right) - FirstHull(Left));
  if (byHull != 0) return byHull;
  return Sign(Right->BoundBox().Height() - Left->BoundBox().Height());
}

// Rising width as the first key is what the binary search of FirstWidthLarger relies on; the hull
// area only settles ties and does not matter to the search.
std::int32_t TNestPartGroupList::CompareByWidth(TNestPartGroup* Left, TNestPartGroup* Right) {
  const int byWidth = Sign(Left->BoundBox().Width() - Right->BoundBox().Width());
  if (byWidth != 0) return byWidth;
  return Sign(Left->GetHullArea() - Right->GetHullArea());
}

void TNestPartGroupList::SortByScore() { SortBy(CompareByScore); }
void TNestPartGroupList::SortByArea() {
  SortBy([](TNestPartGroup* l, TNestPartGroup* r) { return TNestPartShape::CompareByArea(l, r); });
}
void TNestPartGroupList::SortByHullArea() {
  SortBy([](TNestPartGroup* l, TNestPartGroup* r) { return TNestPartShape::CompareByHullArea(l, r); });
}
void TNestPartGroupList::SortByCount() { SortBy(CompareByCount); }
void TNestPartGroupList::SortByPart() { SortBy(CompareByFirstPart); }
void TNestPartGroupList::SortByProgNum() { SortBy(TNestPartGroup::CompareByProgNum); }
void TNestPartGroupList::SortByWidth() { SortBy(CompareByWidth); }

TNestPartShape* TNestPartGroupList::FirstPartBiggest() const {
  TNestPartShape* best = nullptr;
  // Starting at 0 with a strict test means a shape without hull area is never chosen. Every group
  // is looked at, so unlike the next two queries this one needs no sorted list.
  double bestHull = 0.0;
  for (TNestPartGroup* group : FItems) {
    TNestPartShape* first = FirstShape(group);
    if (first == nullptr) continue;
    const double hull = first->GetHullArea();
    if (hull > bestHull) {
      bestHull = hull;
      best = first;
    }
  }
  return best;
}

// Counts strictly falling hull areas from the front, so equal areas count once and the list has to
// be sorted by SortByPart. With hulls 9, 9, 7, 5 and k = 2, the first 9 makes the count 1, the
// second is passed over and the 7 is answered. Null comes back when there are fewer than k
// distinct areas or k is below 1.
TNestPartShape* TNestPartGroupList::FirstPartKthBiggest(std::int32_t k) const {
  double bound = std::numeric_limits<double>::max();
  std::int32_t count = 0;
  for (TNestPartGroup* group : FItems) {
    TNestPartShape* first = FirstShape(group);
    if (first == nullptr) continue;
    const double hull = first->GetHullArea();
    if (hull < bound) {
      bound = hull;
      if (++count == k) return first;
    }
  }
  return nullptr;
}

// Walks the falling areas like FirstPartKthBiggest but collects the shapes. Hulls 9, 9, 7 with k =
// 4 give the first 9 and the 7, then the 9 twice more as padding.
TNestPartShapes TNestPartGroupList::FirstPartKBiggest(std::int32_t k) const {
  const std::int32_t wanted = std::max(1, k);
  TNestPartShapes shapes;
  double bound = std::numeric_limits<double>::max();
  for (TNestPartGroup* group : FItems) {
    if (shapes.Count() >= wanted) break;
    TNestPartShape* first = FirstShape(group);
    if (first == nullptr) continue;
    const double hull = first->GetHullArea();
    if (hull < bound) {
      bound = hull;
      shapes.Add(first);
    }
  }
  // Without a first shape there is nothing to pad with and the result stays empty, so a caller has
  // to check before reading entry 0.
  if (!shapes.Empty())
    while (shapes.Count() < wanted) shapes.Add(shapes[0]);
  return shapes;
}

void TNestPartGroupList::InitializeGroupUsed() {
  for (TNestPartGroup* group : FItems) group->SetUsedNum(0);
}

// Each distinct shape counts once with its full total, however many groups hold it: a shape of
// hull area 10 and total 4 that sits in three groups adds 40, not 120.
double TNestPartGroupList::TotalHullAreaInGroup() const {
  TDictionary<TNestPartShape*, bool> seen;
  double sum = 0.0;
  for (TNestPartGroup* group : FItems)
    for (const TNestedPart* member : group->NestedParts()) {
      TNestPartShape* shape = member->Part();
      if (!seen.TryAdd(shape, true)) continue;
      sum += shape->GetHullArea() * shape->GetTotal();
    }
  return sum;
}

std::unique_ptr<TGroupListDict> TNestPartGroupList::ConstructDict() const {
  auto dict = std::make_unique<TGroupListDict>();
  for (TNestPartGroup* group : FItems) {
    // Groups of a single part get no entry, so a shape that starts only such groups is missing
    // from the dictionary.
    if (group->PartCount() <= 1) continue;
    TNestPartShape* first = FirstShape(group);
    TNestPartGroupList* list = dict->GetValue(first);
    if (list == nullptr) {
      auto fresh = std::make_unique<TNestPartGroupList>(false);
      // The plain pointer is taken before the move, since fresh is null afterwards and the group
      // still has to be added.
      list = fresh.get();
      dict->Add(first, std::move(fresh));
    }
    list->Add(group);
  }
  return dict;
}

// Deducts per member, not per shape: a group that holds one shape twice with ProgNum 3 takes off
// 6. Shapes missing from the table are skipped. An amount can fall below 0, which
// DeleteByAmountDict treats like 0.
void TNestPartGroupList::DeductAmount(TShapeCountDict& Available) const {
  for (TNestPartGroup* group : FItems) {
    // Subtracting MaxInt would swamp the amount of every shape in the group, so such a group
    // deducts nothing.
    if (group->ProgNum() == TNestPartGroup::MaxInt) continue;
    for (const TNestedPart* member : group->NestedParts())
      if (std::int32_t* amount = Available.Find(member->Part())) *amount -= group->ProgNum();
  }
}

void TNestPartGroupList::DeleteByAmountDict(const TShapeCountDict& Available) {
  for (const auto& [shape, amount] : Available) {
    if (amount >= 1) continue;
    // Walks from the end because Delete shifts later entries down; a forward walk would skip the
    // entry after each removal.
    for (std::int32_t i = Count() - 1; i >= 0; --i)
      if (FItems[static_cast<std::size_t>(i)]->PartUsed(shape)) Delete(i);
  }
}

// Only a count of exactly 0 matches, so a group with a negative count stays.
void TNestPartGroupList::DeleteZeroProgNum() {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->ProgNum() == 0) Delete(i);
}

bool TNestPartGroupList::ProgrammingIniAmount(const TShapeCountDict* Available) {
  bool changed = false;
  const std::int32_t groups = Count();
  // One group needs no solver, as CalcAmountBy gives its count straight from the table. One group
  // without a table, like an empty list, is left unchanged.
  if (groups == 1 && Available != nullptr) {
    TNestPartGroup* group = FItems.front();
    const std::int32_t n = group->CalcAmountBy(*Available);
    if (n != group->ProgNum()) {
      group->SetProgNum(n);
      changed = true;
    }
    return changed;
  }
  if (groups < 2) return changed;

  // Shapes in first-seen order and each group's count of them.
  std::vector<TShapeCountDict> counts;
  counts.reserve(static_cast<std::size_t>(groups));
  // Maps each shape to its matrix row. The size of shapes before the push is the next free row, so
  // row numbers and positions in shapes stay in step.
  TDictionary<TNestPartShape*, std::int32_t> row;
  std::vector<TNestPartShape*> shapes;
  for (TNestPartGroup* group : FItems) {
    counts.push_back(group->ShapeAmount());
    for (const auto& [shape, count] : counts.back())
      if (row.TryAdd(shape, static_cast<std::int32_t>(shapes.size()))) shapes.push_back(shape);
  }

  // Row i is a shape and column j a group. If the first group holds two of A and the second one A
  // and one B, row A is 2, 1 and row B is 0, 1.
  std::vector<std::vector<double>> aij(shapes.size(), std::vector<double>(static_cast<std::size_t>(groups), 0.0));
  for (std::size_t j = 0; j < counts.size(); ++j)
    for (const auto& [shape, count] : counts[j])
      aij[static_cast<std::size_t>(row.Items(shape))][j] = static_cast<double>(count);

  const double firstArea = FItems.front()->GetArea();
  const double divisor = firstArea > 1e-12 ? firstArea : 1.0;
  std::vector<double> c(static_cast<std::size_t>(groups));
  std::vector<std::int32_t> intCols(static_cast<std::size_t>(groups));
  for (std::int32_t j = 0; j < groups; ++j) {
    c[static_cast<std::size_t>(j)] = FItems[static_cast<std::size_t>(j)]->GetArea() / divisor;
    intCols[static_cast<std::size_t>(j)] = j;
  }

  std::vector<double> rowUpper(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (Available == nullptr) {
      rowUpper[i] = static_cast<double>(shapes[i]->GetTotal());
    } else {
      const std::int32_t* amount = Available->Find(shapes[i]);
      // The extra 1e-9 gives an exact fit some room for rounding and is far too small to admit
      // another part. A shape that is missing from the table or used up gets a bound of 0.
      rowUpper[i] = amount != nullptr && *amount >= 1 ? static_cast<double>(*amount) + 1e-9 : 0.0;
    }
  }

  std::vector<double> x;
  const double objective =
      Cbc_IntLpSolve(x, aij, c, true, intCols, {}, rowUpper, {}, {}, ProgrammingTimeLimit);
  // The negated test also treats a NaN objective as no solution. The size check protects the
  // indexing of x below.
  if (!(objective < NoIntLpSolution) || x.size() != static_cast<std::size_t>(groups)) return changed;
  for (std::int32_t j = 0; j < groups; ++j) {
    TNestPartGroup* group = FItems[static_cast<std::size_t>(j)];
    // The solver answers doubles, so 2.9999999 must be rounded to 3; a plain cast would cut it to
    // 2. Limits are applied before the cast, because casting a double outside the int32 range is
    // undefined: large values become MaxInt, and those below -1 become -1.
    const double rounded = std::nearbyint(x[static_cast<std::size_t>(j)]);
    const std::int32_t n = rounded >= static_cast<double>(TNestPartGroup::MaxInt)
                               ? TNestPartGroup::MaxInt
                               : static_cast<std::int32_t>(std::max(rounded, -1.0));
    if (n != group->ProgNum()) {
      group->SetProgNum(n);
      changed = true;
    }
  }
  return changed;
}

// ---------------------------------------------------------------------------------------------
// TNestPartGroups

std::int32_t TNestPartGroups::FirstWidthLarger(double W) const {
  std::int32_t lo = 0, hi = Count();
  // Everything before lo is at most W wide and everything from hi on is wider. Widths 2, 4, 4, 7
  // with W = 4: mid 2 moves lo to 3, mid 3 moves hi to 3, and index 3 is the answer. With W = 7,
  // lo ends at Count and the result is -1.
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (FItems[static_cast<std::size_t>(mid)]->BoundBox().Width() > W) hi = mid;
    else lo = mid + 1;
  }
  return lo < Count() ? lo : -1;
}

// ---------------------------------------------------------------------------------------------
// TFreeTypeGroupList

void TFreeTypeGroupList::AddGroup(std::unique_ptr<TFreeTypeGroup> Group) {
  if (!Group) return;
  TCSGuard guard(FCriticalSection);
  FItems.push_back(std::move(Group));
}

std::int32_t TFreeTypeGroupList::GroupCount() {
  TCSGuard guard(FCriticalSection);
  return static_cast<std::int32_t>(FItems.size());
}

// The lock covers the lookup, not later use of the group. The pointer outlasts further AddGroup
// calls, because growth moves the unique_ptrs and not the groups.
TFreeTypeGroup* TFreeTypeGroupList::operator[](std::int32_t Index) {
  TCSGuard guard(FCriticalSection);
  if (Index < 0 || static_cast<std::size_t>(Index) >= FItems.size()) IndexOutOfRange();
  return FItems[static_cast<std::size_t>(Index)].get();
}

// ---------------------------------------------------------------------------------------------
// TGroupCandidate

TGroupCandidate::TGroupCandidate(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double AngleA, double AngleB,
                                 const TPoint2D& TransA, const TPoint2D& TransB, double Width, double Area,
                                 bool IsCommon)
    : FWidth(Width), FArea(Area), FHeight(0.0), FIsCommon(IsCommon) {
  if (ShapeA == nullptr || ShapeB == nullptr) throw ENestError("[Error] TGroupCandidate.Create: two shapes are needed");
  if (!std::isfinite(Width) || !(Width > 0.0))
    throw ENestError("[Error] TGroupCandidate.Create: the width must be positive");
  if (!std::isfinite(Area) || !(Area > 0.0))
    throw ENestError("[Error] TGroupCandidate.Create: the area must be positive");
  FParts.Add(ShapeA);
  FParts.Add(ShapeB);
  FAngles = {AngleA, AngleB};
  FTranses = {TransA, TransB};
  // Area is that of the pair's box, so width 4 and area 20 give height 5. CalcScore has to follow
  // the adding of the parts, because it reads the first one.
  FHeight = Area / Width;
  CalcScore();
}

// The hull area cancels out, leaving 100 times the first shape's box over the pair's box. With
// hull 6, box 8 and FArea 12, r1 is 0.75, r2 is 1 and the score about 66.7. Two such boxes side by
// side would score 50, and a pair that fits into one box 100.
void TGroupCandidate::CalcScore() {
  TNestPartShape* first = FParts[0];
  const double h = first->GetHullArea();
  const double box = first->BoundBox().AreaAbs();
  if (!(box > 1e-12) || !(FArea > 1e-12)) {
    FScore = 0.0;
    return;
  }
  const double r1 = std::fabs(h / box);
  const double r2 = std::fabs(2.0 * h / FArea);
  FScore = r1 > 1e-12 ? 50.0 * r2 / r1 : 0.0;
}

// Adds the real hulls of both shapes, while the score counts the first hull twice; the two
// measures part ways when the shapes differ.
double TGroupCandidate::FillRatio() const {
  double sum = 0.0;
  for (TNestPartShape* shape : FParts) sum += shape->GetHullArea();
  return sum / FArea;
}

bool TGroupCandidate::VeryGood() const { return FScore > 96.5 && FillRatio() > 0.88; }

// A score of 80 is beaten by anything above 90, or at any score by a box that is no larger in
// either direction. Equal sizes pass the second test both ways, so this is no ordering for a sort.
bool TGroupCandidate::BetterThan(const TGroupCandidate& Other) const {
  return FScore > 1.125 * Other.FScore || (Other.FWidth >= FWidth && Other.FHeight >= FHeight);
}

// Short sides are compared with short and long with long, so a box turned by 90 degrees counts as
// the same. A 4 by 10 box against 11 by 5 gives dMax 0.1, dMin 0.25 and 0.375 in all. The
// differences are relative to this candidate, so swapping the two can change the result.
double TGroupCandidate::DiffWith(const TGroupCandidate& Other) const {
  const double a = std::min(FWidth, FHeight), A = std::max(FWidth, FHeight);
  const double b = std::min(Other.FWidth, Other.FHeight), B = std::max(Other.FWidth, Other.FHeight);
  const double dMax = std::fabs(A - B) / A;
  const double dMin = std::fabs(a - b) / a;
  const double result = dMax + dMin + dMax * dMin;
  // Equal boxes answer 1e-13 instead of 0, so the result is always above zero.
  return std::fabs(result) <= 1e-15 ? 1e-13 : result;
}

// ---------------------------------------------------------------------------------------------
// TGroupCandidates

std::int32_t TGroupCandidates::CompareByArea(const TGroupCandidate* Left, const TGroupCandidate* Right) {
  return Sign(Left->FArea - Right->FArea);
}

std::int32_t TGroupCandidates::CompareByScore(const TGroupCandidate* Left, const TGroupCandidate* Right) {
  return Sign(Right->FScore - Left->FScore);
}

TGroupCandidate* TGroupCandidates::Add(std::unique_ptr<TGroupCandidate> Candidate) {
  if (!Candidate) throw ENestError("[Error] TGroupCandidates.Add: no candidate");
  FItems.push_back(std::move(Candidate));
  return FItems.back().get();
}

TGroupCandidate* TGroupCandidates::operator[](std::int32_t Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= FItems.size()) IndexOutOfRange();
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TGroupCandidates::Delete(std::int32_t Index) {
  (void)(*this)[Index];
  FItems.erase(FItems.begin() + Index);
}

std::unique_ptr<TGroupCandidate> TGroupCandidates::Extract(std::int32_t Index) {
  (void)(*this)[Index];
  // The move leaves a null entry behind, which the erase removes at once, so the list never keeps
  // an empty slot.
  std::unique_ptr<TGroupCandidate> result = std::move(FItems[static_cast<std::size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  return result;
}

void TGroupCandidates::SortByArea() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& l, const auto& r) {
    return CompareByArea(l.get(), r.get()) < 0;
  });
}

void TGroupCandidates::SortByScore() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& l, const auto& r) {
    return CompareByScore(l.get(), r.get()) < 0;
  });
}

}  // namespace quorvan
