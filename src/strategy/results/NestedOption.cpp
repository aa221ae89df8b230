/*
 * Holds the placements a search can still try and chooses where in the result tree to branch
 * again. An option binds a shape, a plate, a parent node, an angle and translations, and
 * MakeNestedParts turns it into parts. TGoodNodes hands out open options while its history
 * remembers what was offered, so a repeat is not queued again even after the first was extracted.
 * Shuffle nodes change the order of a shape list and undo it, and branch infos measure how much
 * nested area lies behind a node and walk up to an ancestor with few tries.
 */
#include "strategy/results/NestedOption.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Point2D.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ResultTree.h"
#include "strategy/results/ShapeKinds.h"

namespace quorvan {

namespace {

double NormAngle(double a) {
  // A NaN has to be stopped here: comparisons with it are false, so EqualTo would take its angle
  // as matching any other.
  if (!std::isfinite(a)) throw ENestError("[Error] TNestedOption.Create: angle is not a number");
  return TMathUtils::NormDeg(a);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNestedOption

TNestedOption::TNestedOption(TNestPartShape* AShape, TNestPlate* APlate, TResultTree* AParent,
                             const TVPoint2DList* ATranses, double AAngle, std::uint8_t CoedgeStatus)
    : FShape(AShape), FPlate(APlate), FParent(AParent), FAngle(NormAngle(AAngle)), FCoedgeStaus(CoedgeStatus) {
  if (ATranses != nullptr) FTranses = *ATranses;
}

TNestedOption::TNestedOption(TNestPartShape* AShape, TNestPlate* APlate, TResultTree* AParent,
                             const TVPoint2DList* ATranses, double AAngle, std::uint8_t OptionType,
                             std::uint8_t Priority, std::uint8_t CoedgeStatus)
    : TNestedOption(AShape, APlate, AParent, ATranses, AAngle, CoedgeStatus) {
  SetOption(OptionType, Priority);
}

std::unique_ptr<TNestedOption> TNestedOption::Clone() const {
  auto c = std::make_unique<TNestedOption>(FShape, FPlate, FParent, &FTranses, FAngle, FOptionType, FPriority,
                                           FCoedgeStaus);
  // These fields are not constructor arguments. A new field that the constructor does not take has
  // to be copied here as well.
  c->FPlateRate = FPlateRate;
  c->FPlateId = FPlateId;
  c->FPlateRemainArea = FPlateRemainArea;
  return c;
}

double TNestedOption::GetRadian() const { return FAngle * std::numbers::pi / 180.0; }

bool TNestedOption::IsSame(const TNestedOption& Other) const {
  return FOptionType == Other.FOptionType && FShape == Other.FShape && FTranses.size() == Other.FTranses.size() &&
         std::fabs(FAngle - Other.FAngle) < 1e-6;
}

bool TNestedOption::EqualTo(const TNestedOption& Other) const {
  if (FPlate != Other.FPlate || FShape != Other.FShape || std::fabs(FAngle - Other.FAngle) >= 1e-6) return false;
  // The test is not symmetric: an option without translations equals any other of the same plate,
  // shape and angle, but not the other way round. TGoodNodes::Add asks the history entry, so such
  // an entry also covers later options that have translations.
  if (FTranses.empty()) return true;
  if (Other.FTranses.empty()) return false;
  return std::fabs(FTranses[0].x - Other.FTranses[0].x) <= 0.001 &&
         std::fabs(FTranses[0].y - Other.FTranses[0].y) <= 0.001;
}

// Changing the priority of an option that sits in a TGoodNodes list does not move it; the list
// needs SortByPriority before the next sorted Add.
bool TNestedOption::SetHighestPriority() {
  if (FOptionType != 0 || FPriority < 3) return false;
  FPriority = 4;
  return true;
}

std::unique_ptr<TNestedParts> TNestedOption::MakeNestedParts() const {
  auto parts = std::make_unique<TNestedParts>(true);
  for (const TPoint2D& t : FTranses) FShape->GenerateNestedParts(FPlate, t, GetRadian(), *parts);
  return parts;
}

// ---------------------------------------------------------------------------------------------
// TGoodNodes

TNestedOption* TGoodNodes::operator[](std::int32_t i) const {
  if (i < 0 || i >= Count()) throw ENestError("Index Out of Range in [TGoodNodes]");
  return FItems[static_cast<std::size_t>(i)].get();
}

std::unique_ptr<TNestedOption> TGoodNodes::Extract(std::int32_t i) {
  if (i < 0 || i >= Count()) throw ENestError("Index Out of Range in [TGoodNodes]");
  auto it = FItems.begin() + i;
  std::unique_ptr<TNestedOption> o = std::move(*it);
  FItems.erase(it);
  return o;
}

void TGoodNodes::Add(std::unique_ptr<TNestedOption> Option, bool Sorted) {
  if (!Option) return;
  for (const auto& h : FAddHistory) {
    if (h->EqualTo(*Option)) {
      // A repeat goes into the history but not into the list, so HistoryCount and NodeCount count
      // it too.
      FAddHistory.push_back(std::move(Option));
      return;
    }
  }
  // The history keeps its own clone, because the queued option may be extracted or have its
  // priority raised later.
  FAddHistory.push_back(Option->Clone());
  if (!Sorted) {
    FItems.push_back(std::move(Option));
    return;
  }
  // Needs a list already falling in priority. With 4, 3, 3, 1 and a new 3, k is 0 and the option
  // goes to index 1, ahead of the equal ones; a new 5 gives k = -1 and goes to the front.
  const std::int32_t k = LastPriorityLarger(Option->FPriority);
  if (k < 0) FItems.insert(FItems.begin(), std::move(Option));
  else FItems.insert(FItems.begin() + k + 1, std::move(Option));
}

void TGoodNodes::SortByPriority() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return CompareByPriority(*a, *b) < 0; });
}

std::int32_t TGoodNodes::CompareByPriority(const TNestedOption& A, const TNestedOption& B) {
  if (A.FPriority == B.FPriority) return 0;
  return A.FPriority < B.FPriority ? 1 : -1;
}

std::int32_t TGoodNodes::LastPriorityLarger(std::int32_t P) const {
  // The list falls in priority: the options above P form a prefix.
  std::int32_t lo = 0, hi = Count() - 1, found = -1;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (FItems[static_cast<std::size_t>(mid)]->FPriority > P) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

std::int32_t TGoodNodes::HistoryCount(std::uint8_t Type) const {
  return static_cast<std::int32_t>(
      std::count_if(FAddHistory.begin(), FAddHistory.end(), [Type](const auto& o) { return o->FOptionType == Type; }));
}

std::int32_t TGoodNodes::NodeCount(std::int32_t P) const {
  return static_cast<std::int32_t>(
      std::count_if(FAddHistory.begin(), FAddHistory.end(), [P](const auto& o) { return o->FPriority >= P; }));
}

// ---------------------------------------------------------------------------------------------
// TShuffleNode

bool TShuffleNode::Swap(TNestPartShapes& Shapes) {
  if (FShuffled) return false;
  const std::int32_t n = Shapes.Count();
  if (ShuffleId < 0 || ShuffleId >= n || SwapId >= n) throw ENestError("Index out of range.");
  // A negative SwapId means a move to the front: ShuffleId 2 turns A, B, C, D into C, A, B, D, and
  // Swapback takes the first shape back to index 2.
  if (SwapId < 0) {
    TNestPartShape* s = Shapes[ShuffleId];
    Shapes.Delete(ShuffleId);
    Shapes.Insert(0, s);
  } else {
    Shapes.Swap(ShuffleId, SwapId);
  }
  FShuffled = true;
  return true;
}

// Works by position, so the list must be as Swap left it; several shuffles have to be undone in
// reverse order.
void TShuffleNode::Swapback(TNestPartShapes& Shapes) {
  if (!FShuffled) return;
  const std::int32_t n = Shapes.Count();
  if (ShuffleId < 0 || ShuffleId >= n || SwapId >= n) throw ENestError("Index out of range.");
  if (SwapId < 0) {
    TNestPartShape* s = Shapes[0];
    Shapes.Delete(0);
    Shapes.Insert(ShuffleId, s);
  } else {
    Shapes.Swap(ShuffleId, SwapId);
  }
  FShuffled = false;
}

std::int32_t TShuffleNodes::IndexOfHighPriority() const {
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i]->Priority == 1) return static_cast<std::int32_t>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TNewBranchInfo

void TNewBranchInfo::SetNode(TResultTree* ANode) {
  // A new node makes the cached ratio stale, and -1 marks it as not yet computed. Null or the same
  // node keeps the cache.
  if (ANode != nullptr && ANode != FNode) {
    FNode = ANode;
    FUnNestedRatio = -1.0;
  }
}

// Gives the share of the leaf's nested area that lies between the leaf and FNode, computed once
// and cached. It also sets FNestedTotal, which SearchForward divides by, so it has to run before
// that. Without a leaf the stored value comes back unchanged.
double TNewBranchInfo::GetUnNestedRatio() {
  if (FUnNestedRatio >= 0.0) return FUnNestedRatio;
  if (FLeaf == nullptr) return FUnNestedRatio;
  FNestedTotal = std::max(1e-6, FLeaf->NestedAreaBackToRoot());
  const double ratio = FLeaf->NestedAreaBackTo(FNode) / FNestedTotal;
  if (ratio > 1.000001) {
    TCerr::W("Something wrong in [GetUnNestedRatio]");
    throw ENestError("Error in [GetUnNestedRatio]");
  }
  if (ratio >= 0.0) FUnNestedRatio = ratio;
  return ratio;
}

// Walks from FNode to the root, adding each ancestor's area share to the ratio. Among ancestors
// beyond the target it takes the least tried, the nearest one on a tie; failing that, the last
// candidate short of the target if tried less than twice. With ratio 0.3 and target 0.5, ancestors
// at 0.45, 0.6 and 0.8 tried 0, 3 and 1 times give the one at 0.8. An ancestor whose child on the
// path decides a part block is passed over.
TResultTree* TNewBranchInfo::SearchForward(double Target) {
  if (FNode == nullptr) return nullptr;
  const double r = GetUnNestedRatio();
  const double g = std::min(0.99, std::max(Target, r + 0.01));
  const double T = FNestedTotal > 0.0 ? FNestedTotal : 1e-6;
  double running = r;
  std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
  TResultTree* best = nullptr;
  TResultTree* fallback = nullptr;
  std::int32_t fallbackChildren = 0;
  for (TResultTree* C = FNode; C != nullptr;) {
    TResultTree* A = C->ParentTree();
    if (A == nullptr) break;
    running += A->NestedParts().Area() / T;
    const bool blockDecision = C->Decide() != nullptr && IsPartBlock(C->Decide()->Part());
    if (running > r + 0.01 && !blockDecision && A->TriedCount() < smallest) {
      if (running > g) {
        best = A;
        smallest = A->TriedCount();
      } else {
        fallback = A;
        fallbackChildren = A->TriedCount();
      }
    }
    C = A;
  }
  if (best != nullptr) return best;
  if (fallback != nullptr && fallbackChildren < 2) return fallback;
  return nullptr;
}

// Looks at the last n entries; n of zero or less, or beyond the size, means the whole list.
double TNewBranchInfoList::MaxUnNested(std::int32_t n) {
  if (empty()) return 0.0;
  const std::int32_t count = static_cast<std::int32_t>(size());
  if (n <= 0 || n > count) n = count;
  double best = -std::numeric_limits<double>::max();
  for (std::int32_t i = count - 1; i >= count - n; --i) best = std::max(best, (*this)[static_cast<std::size_t>(i)].GetUnNestedRatio());
  return best;
}

// Drops the oldest entries, which shifts the positions of the rest down; FLetGo sums up how many
// have gone.
void TNewBranchInfoList::KeepLast(std::size_t Keep) {
  if (size() <= Keep) return;
  const std::size_t drop = size() - Keep;
  erase(begin(), begin() + static_cast<std::ptrdiff_t>(drop));
  FLetGo += static_cast<std::int64_t>(drop);
}

}  // namespace quorvan
