/*
 * Answers questions about partial layouts by walking parent pointers from a node towards the root,
 * and condenses such a walk into a score record. A node is built with its decision and placed
 * parts, then linked in a separate AddChild call; DropChildren later unlinks children but sums
 * them up in FDropped, which the leaf, finale and tracing queries read alongside the live child
 * list. PathInfo does the scoring for both public variants, the last plate first and then the
 * plates above it. The result-tree class adds branch ids, trace counts and node comparison, and
 * the two list classes search and count nodes they merely borrow.
 */
#include "strategy/results/ResultTree.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_set>

#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ShapeKinds.h"

namespace quorvan {

namespace {

constexpr const char* InputMayError = "Warning: Input May Error!!!";
constexpr std::int64_t MaxRootSteps = 9000000;

// A null shape gives false, since dynamic_cast of null is null.
bool IsInputPart(TNestPartShape* Shape) { return dynamic_cast<TNestPart*>(Shape) != nullptr; }

// d lies within Tol of a multiple of 90 degrees.
bool NearQuarterTurn(double d, double Tol) {
  // The remainder lies in 0 to 90, so an angle just under a multiple shows up near 90 and needs
  // the second test: 179.9999999 leaves 89.9999999, which is 1e-7 short of 90.
  const double r = std::fmod(std::fabs(d), 90.0);
  return r < Tol || 90.0 - r < Tol;
}

// The copies of a plate that a layout uses: the ratio when it is at least 2, else the copies the
// document records plus one.
std::int32_t CopyCount(TNestPlate* P) {
  if (P->Ratio() >= 2) return P->Ratio();
  TNestDocument* doc = P->NestDocument();
  // The added one stands for the plate itself: 3 recorded copies give 4, and a plate without a
  // document gives 1.
  return (doc != nullptr ? doc->GetPlateCount(P) : 0) + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBasicNode: construction

TBasicNode::TBasicNode(TBasicNode* AParent, std::unique_ptr<TNestedPart> ADecide, std::unique_ptr<TNestedParts> AParts)
    : FDecide(std::move(ADecide)), FParent(AParent) {
  if (AParts && !AParts->OwnsObjects())
    throw ENestError("[Error] TBasicNode.Create: placed parts must come in an owning list");
  // A missing list becomes an empty owning one, so the path walks below can dereference
  // FNestedParts on the root too without a null test.
  FNestedParts = AParts ? std::move(AParts) : std::make_unique<TNestedParts>(true);
}

// Children are left alone, so deleting a node that still has some leaves their FParent dangling;
// whole subtrees go through FreeSelfAndChildren.
TBasicNode::~TBasicNode() = default;

void TBasicNode::FreeSelfAndChildren(TBasicNode* Node) { FreeSelfAndChildren(Node, nullptr); }

void TBasicNode::FreeSelfAndChildren(TBasicNode* Node, const std::function<void(TBasicNode&)>& BeforeFree) {
  std::deque<TBasicNode*> queue;
  // The start node is not taken out of its parent's child list here. A caller that keeps the
  // parent must have unlinked the node first, as DropChildren does.
  if (Node != nullptr) queue.push_back(Node);
  while (!queue.empty()) {
    TBasicNode* n = queue.front();
    queue.pop_front();
    // The children must be queued before the delete, which destroys the list that names them.
    for (TBasicNode* c : n->FChildren) queue.push_back(c);
    n->FChildren.clear();
    // The callback sees a node whose child list is already empty. Below the start node the parent
    // has been freed by now, so the callback must not follow Parent().
    if (BeforeFree) BeforeFree(*n);
    delete n;
  }
}

void TBasicNode::AddChild(TBasicNode* Child) {
  // The constructor has already set the child's parent. Linking it under another node would make
  // downward and upward walks disagree.
  QV_ASSERT(Child != nullptr && Child->FParent == this, "child of another node");
  FChildren.push_back(Child);
}

void TBasicNode::DropChildren(const std::function<bool(const TBasicNode*)>& Keep, std::vector<TBasicNode*>& Dropped) {
  const TNestPlate* plate = DecidePlate();
  // Compacts the list in place: the write position never passes the read position, so order is
  // kept. With children A, B, C and B dropped, C moves into slot 1 and the erase below cuts slot
  // 2.
  auto kept = FChildren.begin();
  for (TBasicNode* c : FChildren) {
    if (Keep(c)) {
      *kept++ = c;
      continue;
    }
    ++FDropped.Count;
    // The flags are OR-ed over successive calls and must be taken now, while the child is still
    // allocated. IsLeaf here also counts what was dropped from the child itself earlier.
    FDropped.Inner = FDropped.Inner || !c->IsLeaf();
    FDropped.Traced = FDropped.Traced || c->GetTraceCount() >= 1;
    FDropped.OnPlate = FDropped.OnPlate || c->IsDecidePlate(plate);
    Dropped.push_back(c);
  }
  FChildren.erase(kept, FChildren.end());
}

TNestPlate* TBasicNode::DecidePlate() const { return FDecide ? FDecide->Plate() : nullptr; }

// ---------------------------------------------------------------------------------------------
// Queries on one node

TBasicNode* TBasicNode::GetChild(std::int32_t i) const {
  if (i < 0 || i >= ChildCount()) throw ENestError("[Error] TBasicNode.GetChild: index out of range");
  return FChildren[static_cast<std::size_t>(i)];
}

TBasicNode* TBasicNode::GetOldNode(std::int32_t i) const {
  if (i < 0 || i >= ChildCount()) return nullptr;
  return FChildren[static_cast<std::size_t>(i)];
}

bool TBasicNode::IsLastLeaf() const {
  // If all children were dropped and none of them had children, the list is empty, all_of answers
  // true, and the node still counts as a last leaf.
  if (IsLeaf() || FDropped.Inner) return false;
  return std::all_of(FChildren.begin(), FChildren.end(), [](const TBasicNode* c) { return c->IsLeaf(); });
}

// A node without decision matches no plate, not even null, which is what ends the plate walks at
// the root.
bool TBasicNode::IsDecidePlate(const TNestPlate* Plate) const { return FDecide && FDecide->Plate() == Plate; }

bool TBasicNode::IsFinale() const {
  // FDropped.OnPlate stands in for children that are gone: had one of them continued on this
  // plate, the remaining children alone would give the wrong answer.
  if (FParent == nullptr || IsLeaf() || FDropped.OnPlate) return false;
  const TNestPlate* p = DecidePlate();
  return std::none_of(FChildren.begin(), FChildren.end(), [p](const TBasicNode* c) { return c->IsDecidePlate(p); });
}

TNestPartShape* TBasicNode::DecideShape() const {
  if (!FDecide) return nullptr;
  TNestPartShape* shape = FDecide->Part();
  // Lets a group of identical members compare equal to its member shape. A group without a first
  // member falls through and is returned as the group itself.
  if (TNestPartGroup* g = AsGroup(shape); g != nullptr && GroupIsSamePart(g)) {
    if (TNestPartShape* first = GroupFirstMemberShape(g)) return first;
  }
  return shape;
}

std::int32_t TBasicNode::NestShapeCount() const {
  if (!FDecide) return 0;
  // The max avoids dividing by zero for a group without members. The division truncates: 7 placed
  // parts of a two-member group count as 3.
  if (TNestPartGroup* g = AsGroup(FDecide->Part())) return FNestedParts->Count() / std::max(1, GroupMemberCount(g));
  return FNestedParts->Count();
}

bool TBasicNode::HasDecideBlock() const {
  const TNestPlate* p = DecidePlate();
  if (p == nullptr) return false;
  // Stops at the first node on another plate, so a block from an earlier, separate run on the same
  // plate is not seen. IsDecidePlate also guarantees that FDecide is set in the body.
  for (const TBasicNode* n = this; n->FParent != nullptr && n->IsDecidePlate(p); n = n->FParent)
    if (IsPartBlock(n->FDecide->Part())) return true;
  return false;
}

bool TBasicNode::HasNotFullBlock() const {
  const TNestPlate* p = DecidePlate();
  if (p == nullptr) return false;
  for (const TBasicNode* n = this; n->FParent != nullptr && n->IsDecidePlate(p); n = n->FParent) {
    TNestPartShape* s = n->FDecide->Part();
    if (IsPartBlock(s) && !BlockIsFull(s) && GroupIsSamePart(AsGroup(s))) return true;
  }
  return false;
}

bool TBasicNode::IsPartAngleNested(TNestPartShape*, double Angle) const {
  if (!FDecide) return false;
  TNestPartShape* shape = FDecide->Part();
  if (IsPartBlock(shape)) return false;
  const double a = TMathUtils::NormDeg(Angle);
  // A part decided at 270 degrees matches a question about 90, because the difference of 180 is a
  // multiple of 90; a question about 45 does not match.
  if (IsInputPart(shape)) return NearQuarterTurn(FDecide->GetAngle() - a, 1e-6);
  // For a group the angles of its first two placed parts are tested instead of the decision's
  // angle, and both must match, with a wider tolerance than for a single part.
  if (AsGroup(shape) != nullptr && FNestedParts->Count() >= 2)
    return NearQuarterTurn((*FNestedParts)[0]->GetAngle() - a, 0.001) &&
           NearQuarterTurn((*FNestedParts)[1]->GetAngle() - a, 0.001);
  return false;
}

// Compares the decided shape by pointer, so a part that was placed as a member of a group is not
// found under its own pointer.
bool TBasicNode::ShapeIsUsed(const TNestPartShape* Shape) const {
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent)
    if (n->FDecide && n->FDecide->Part() == Shape) return true;
  return false;
}

bool TBasicNode::PreviousDecideIs(const TNestPartShape* Shape) const {
  if (!FDecide) return false;
  if (FDecide->Part() == Shape) return true;
  return FParent != nullptr && FParent->IsDecidePlate(FDecide->Plate()) && FParent->FDecide->Part() == Shape;
}

// Unlike PreviousDecideIs, this compares DecideShape, so a group of identical members counts as
// its member, and the run may cross from one plate to another.
bool TBasicNode::PreviousIsPart(const TNestPartShape* Shape, std::int32_t n) const {
  const TBasicNode* node = this;
  for (std::int32_t k = 0; k < n; ++k) {
    if (node == nullptr || node->FParent == nullptr || node->DecideShape() != Shape) return false;
    node = node->FParent;
  }
  return true;
}

std::int32_t TBasicNode::SamePlateDecideCount() const {
  const TNestPlate* p = DecidePlate();
  if (p == nullptr) return 0;
  std::int32_t count = 0;
  for (const TBasicNode* n = this; n != nullptr && n->IsDecidePlate(p); n = n->FParent) ++count;
  return count;
}

// Counts over the whole path, with gaps, and leaves this node out. For decisions on plates A, A,
// B, A, asked at the last one, it gives 2, while SamePlateDecideCount gives 1.
std::int32_t TBasicNode::CurrPlateNodeAmount() const {
  const TNestPlate* p = DecidePlate();
  if (p == nullptr || FParent == nullptr) return 0;
  std::int32_t count = 0;
  for (const TBasicNode* n = FParent; n != nullptr; n = n->FParent)
    if (n->IsDecidePlate(p)) ++count;
  return count;
}

// On a path root, A1, A2, B1, B2 with plates A and B, B2 leads to B1, and LastPlateNode then takes
// the parent, A2. A node without a plate answers itself.
const TBasicNode* TBasicNode::NodeBackToPlateRoot() const {
  const TNestPlate* p = DecidePlate();
  const TBasicNode* n = this;
  if (p == nullptr) return n;
  while (n->FParent != nullptr && n->FParent->IsDecidePlate(p)) n = n->FParent;
  return n;
}

TBasicNode* TBasicNode::NodeBackToPlateRoot() {
  return const_cast<TBasicNode*>(static_cast<const TBasicNode*>(this)->NodeBackToPlateRoot());
}

std::int32_t TBasicNode::PlateKinds() const {
  if (!FDecide) return 0;
  std::unordered_set<const TNestPlate*> plates;
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent)
    if (n->FDecide) plates.insert(n->FDecide->Plate());
  return static_cast<std::int32_t>(plates.size());
}

// ---------------------------------------------------------------------------------------------
// Path queries

std::int32_t TBasicNode::NodeCountUntil(const TBasicNode* Until) const {
  // This node itself is 0 steps away and its parent 1, so a valid answer cannot be confused with
  // -1.
  std::int32_t steps = 0;
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent, ++steps)
    if (n == Until) return steps;
  TCerr::D(InputMayError);
  return -1;
}

std::int32_t TBasicNode::NodeCountUntilRoot() const {
  std::int32_t count = 0;
  std::int64_t steps = 0;
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent) {
    // Bounds the walk so that a parent chain that loops ends in an error. Steps count the nodes
    // visited, while the result counts just those with a decision.
    if (++steps > MaxRootSteps) throw ENestError("Error Input May Error!!!");
    if (n->FDecide) ++count;
  }
  return count;
}

std::int32_t TBasicNode::NestedPartCountUntil(const TBasicNode* Until) const {
  std::int32_t sum = 0;
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent) {
    // Tested before adding, so the parts of Until are left out and asking a node about itself
    // gives 0.
    if (n == Until) return sum;
    sum += n->FNestedParts->Count();
  }
  TCerr::D(InputMayError);
  return -1;
}

double TBasicNode::NestedAreaBackTo(const TBasicNode* Until) const {
  double sum = 0.0;
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent) {
    if (n == Until) return sum;
    sum += n->FNestedParts->Area();
  }
  TCerr::D(InputMayError);
  return -1.0;
}

double TBasicNode::NestedAreaBackToRoot() const {
  double sum = 0.0;
  for (const TBasicNode* n = this; n != nullptr; n = n->FParent) sum += n->FNestedParts->Area();
  return sum;
}

std::unique_ptr<TNestedParts> TBasicNode::CollectNestedParts(const TBasicNode* From, const TBasicNode* Until) {
  // Being non-owning, the list must not outlive the nodes whose parts it points to. Later
  // decisions come first, but parts within one node keep their order.
  auto parts = std::make_unique<TNestedParts>(false);
  for (const TBasicNode* n = From; n != nullptr && n != Until; n = n->FParent)
    for (TNestedPart* p : *n->FNestedParts) parts->Add(p);
  return parts;
}

TBasicNode* TBasicNode::LastPlateNode(const TBasicNode* Node) {
  if (Node == nullptr) return nullptr;
  return Node->NodeBackToPlateRoot()->FParent;
}

double TBasicNode::UsageRateBetween(const TBasicNode* From, const TBasicNode* Until) {
  if (From == nullptr || !From->FDecide) return 0.0;
  double area = 0.0;
  // Areas are added whatever plate they lie on, while the divisor is From's plate alone. For the
  // rate of a single plate, Until has to be the node LastPlateNode gives. The result is a
  // fraction, not a percentage: 30 placed on 40 available gives 0.75.
  for (const TBasicNode* n = From; n != nullptr && n != Until; n = n->FParent) area += n->FNestedParts->Area();
  const TNestPlate* p = From->FDecide->Plate();
  const double avail = p != nullptr ? p->AvailArea() : 0.0;
  return avail > 1e-12 ? area / avail : 0.0;
}

double TBasicNode::OccupyRate(const TBasicNode* From, const TBasicNode* Until, const TNestPartShape* Shape) {
  double all = 0.0, own = 0.0;
  for (const TBasicNode* n = From; n != nullptr && n != Until; n = n->FParent) {
    if (!n->FDecide) continue;
    const double a = n->FNestedParts->Area();
    all += a;
    if (n->FDecide->Part() == Shape) own += a;
  }
  return all > 1e-12 ? own / all : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Score of a path

std::unique_ptr<TOneResult> TBasicNode::CalcResultInfo(bool Completed) const { return PathInfo(Completed, true); }

std::unique_ptr<TOneResult> TBasicNode::CalcLayoutInfo(bool Completed) const { return PathInfo(Completed, false); }

// Works in three steps: figures of the last plate L, a walk to the root that sums weighted rates
// and areas over the distinct plates, and finally the division of those sums into averages. The
// fields are running sums until that last step, so their order matters.
std::unique_ptr<TOneResult> TBasicNode::PathInfo(bool Completed, bool Measured) const {
  if (!FDecide || FDecide->Plate() == nullptr)
    throw ENestError("[Error] TBasicNode.CalcResultInfo: node without decision");
  // Unmeasured, a plate's rates come from its placed parts as they stand, leaving the plate's own
  // figures (computed on demand and read by the strategy) as they are.
  auto rate = [Measured](TNestPlate* P) {
    if (Measured) return P->Rate();
    return P->AvailArea() > 0.0 ? std::fabs(P->NestedArea()) * 100.0 / P->AvailArea() : 0.0;
  };
  auto boxRate = [Measured](TNestPlate* P) {
    if (Measured) return P->GetEstimateBoxRate();
    const TRect2D b = P->NestedParts().BoundBox();
    return P->AvailArea() > 0.0 && b.IsValid() ? b.AreaAbs() * 100.0 / P->AvailArea() : 0.0;
  };
  TNestPlate* L = FDecide->Plate();
  auto r = std::make_unique<TOneResult>();
  r->Completed = Completed;
  r->LastPlateRate = rate(L);
  r->LastPlateBoxRate = boxRate(L);

  const TRect2D B = L->NestedParts().BoundBox();
  if (B.IsValid()) {
    r->LastPlateNestedBoxHeight = B.Height();
    const TRect2D own = L->BoundBox();
    // The sign carries the plate's orientation: on a plate 100 wide and 200 high, parts with a box
    // 80 wide are stored as -80.
    r->LastNestedWidth = own.Width() < own.Height() ? -B.Width() : B.Width();
  }

  r->LastPartCount = L->NestedParts().Count();
  r->LastPlateArea = std::max(r->LastPlateArea, L->AvailArea());
  if (Measured) {
    TVPolyline2DList remnant;
    L->CalcBigestRemnant(remnant);
    r->LastPlateRemnant = remnant.empty() ? TVHPolygon() : TVHPolygon(std::move(remnant));
  }

  // Starts the total with the filled share of the last plate: a rate of 60 on an area of 2000
  // gives 1200.
  r->TotalPlateArea = r->LastPlateRate / 100.0 * r->LastPlateArea;
  if (L->Ratio() < 2) {
    const std::int32_t n = CopyCount(L);
    if (n > 1) {
      // One ninth of the copies, at least one, is charged at the filled share and the rest at full
      // plate area. With 20 copies, a filled share of 1200 and a full area of 2000, k is 2 and the
      // total 2 * 1200 + 18 * 2000 = 38400.
      const std::int32_t k = std::max(1, n / 9);
      r->TotalPlateArea = k * r->TotalPlateArea + (n - k) * L->GetArea();
    }
  } else {
    r->TotalPlateArea = L->Ratio() * r->TotalPlateArea;
  }

  // Counts changes of plate along the walk, not distinct plates: decisions on A, B, A give 3 here,
  // where the PlateKinds method gives 2.
  r->PlateKinds = FParent == nullptr ? 0 : 1;
  r->LastDecideCount = 0;
  // The weight falls by 1 with each further plate, so the last plate weighs slightly more. With
  // one copy each, 50 on the last plate and 80 on the one before give (50 * 999 + 80 * 998) /
  // 1997, about 64.99 instead of 65.
  double w = 999.0;
  double W = 0.0;

  struct TMet {
    TNestPlate* Plate;
    std::int32_t Copies;
  };
  std::vector<TMet> met;
  // Shared by single parts and group members, so a shape met in both ways adds to PartKinds once.
  std::unordered_set<const TNestPartShape*> seen;
  const TNestPlate* previous = L;
  for (const TBasicNode* n = this; n != nullptr && n->FParent != nullptr; n = n->FParent) {
    if (!n->FDecide) continue;
    TNestPlate* P = n->FDecide->Plate();
    const bool first = std::none_of(met.begin(), met.end(), [P](const TMet& m) { return m.Plate == P; });
    if (first) {
      // With a ratio of at least 2, c equals the ratio and no copy entry is recorded below.
      const std::int32_t c = CopyCount(P);
      met.push_back({P, c});
      W += c * w;
      // The walk meets each plate first at its last decision: that node holds the plate's copies.
      if (P->Ratio() < c) r->PlateCopyInfo.AddOrSetValue(P, TCopyInfo(c - 1, const_cast<TBasicNode*>(n)));
      const double t = rate(P) * c;
      r->UsageRate += t;
      // The last plate is left out of this average, since it may be only partly filled while the
      // path is still growing.
      if (P != L) r->AvgUsageRate += t;
      r->PriorityUsageRate += t * w;
      r->BoundBoxRate += boxRate(P) * c;
      const double a = P->NestedArea() * c;
      r->NestedTotalArea += a;
      if (!P->IsRect()) r->NestedRemnantArea += a;
      r->PlatesRate.AddOrSetValue(P->GetID(), rate(P));
      w -= 1.0;
    }
    if (P == L) r->LastDecideCount += 1;

    TNestPartShape* shape = n->FDecide->Part();
    if (IsInputPart(shape)) {
      if (seen.insert(n->FDecide->GetOriginPart()).second) r->PartKinds += 1;
    } else if (TNestPartGroup* g = AsGroup(shape)) {
      for (TNestPartShape* s : GroupMemberShapes(g))
        if (seen.insert(s).second) r->PartKinds += 1;
    }

    if (P != previous) r->PlateKinds += 1;
    previous = P;
  }

  // The list stays empty when the node has no parent, because the walk skips such a node; the test
  // keeps the divisions below from running on zero counts.
  if (!met.empty()) {
    std::int32_t others = 0;
    for (const TMet& m : met) {
      r->PartCount += m.Copies * m.Plate->NestedParts().Count();
      r->PlateCount += m.Copies;
      if (m.Plate != L) {
        // Earlier plates are charged at full area; the last plate's share is already in the total.
        r->TotalPlateArea += m.Plate->GetArea() * m.Copies;
        others += m.Copies;
      }
    }
    r->UsageRate /= r->PlateCount;
    r->BoundBoxRate /= r->PlateCount;
    r->PriorityUsageRate /= W;
    // With a single plate there are no others to average, so its own rate is used. Otherwise two
    // copies at 80 and one at 70 give 230 / 3, about 76.7.
    if (r->PlateKinds == 1) r->AvgUsageRate = r->LastPlateRate;
    else if (others > 0) r->AvgUsageRate /= others;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// TResultTree

TResultTree::TResultTree(double Lost, TResultTree* AParent, std::int32_t BranchId, std::unique_ptr<TNestedPart> ADecide,
                         std::unique_ptr<TNestedParts> AParts, std::uint8_t Selection)
    : TBasicNode(AParent, std::move(ADecide), std::move(AParts)),
      FBranchId(BranchId),
      FLost(Lost),
      FSelectionHeuristics(Selection) {}

TResultTree* TResultTree::ChildBranchNode() const {
  for (TBasicNode* c : FChildren)
    if (auto* t = dynamic_cast<TResultTree*>(c); t != nullptr && t->FBranchId == FBranchId) return t;
  return nullptr;
}

std::vector<std::int32_t> TResultTree::GetChildrenBranches() const {
  std::vector<std::int32_t> ids;
  for (TBasicNode* c : FChildren)
    if (auto* t = dynamic_cast<TResultTree*>(c))
      if (std::find(ids.begin(), ids.end(), t->FBranchId) == ids.end()) ids.push_back(t->FBranchId);
  return ids;
}

bool TResultTree::IsTracedOver() const {
  if (FParent == nullptr) return false;
  // The parent's Traced flag answers for siblings that a trim has freed; the live ones are
  // searched below.
  if (FTraceCount >= 1 || FParent->FDropped.Traced) return true;
  return std::any_of(FParent->Children().begin(), FParent->Children().end(), [](const TBasicNode* c) {
    auto* t = dynamic_cast<const TResultTree*>(c);
    return t != nullptr && t->FTraceCount >= 1;
  });
}

bool TResultTree::SameAs(const TResultTree* Other) const {
  if (Other == this) return true;
  if (Other == nullptr) return false;
  // Equal counts are also what makes the index loop at the end valid for both lists.
  if (FNestedParts->Count() != Other->FNestedParts->Count()) return false;
  // Two nodes without decision count as the same on equal part counts alone; their parts are not
  // compared.
  if (!FDecide && !Other->FDecide) return true;
  if (!FDecide || !Other->FDecide) return false;
  const TNestedPart& a = *FDecide;
  const TNestedPart& b = *Other->FDecide;
  if (a.Part() != b.Part() || a.Plate() != b.Plate()) return false;
  // Angles are compared as they stand, without reducing full turns. Branch id, lost value and
  // trace count play no part in the comparison.
  if (std::fabs(a.GetAngle() - b.GetAngle()) > 1e-6) return false;
  if (std::fabs(a.Trans().x - b.Trans().x) > 1e-6 || std::fabs(a.Trans().y - b.Trans().y) > 1e-6) return false;
  // Parts are compared position by position, so the same parts in another order make the nodes
  // differ.
  for (std::int32_t i = 0; i < FNestedParts->Count(); ++i)
    if (!(*FNestedParts)[i]->SameAs(*(*Other->FNestedParts)[i])) return false;
  return true;
}

std::int32_t TResultTree::FirstCount() const {
  if (!FDecide) return 0;
  TNestPartShape* shape = FDecide->Part();
  // s is the distance between comparable parts: 1 for a single part, 2 for a pair of identical
  // parts, where first members are compared with first members. Other shapes leave it 0 and give
  // no count.
  std::int32_t s = 0;
  if (IsInputPart(shape)) s = 1;
  else if (TNestPartGroup* g = AsGroup(shape); g != nullptr && GroupMemberCount(g) == 2 && GroupIsSamePart(g)) s = 2;
  if (s == 0) return 0;
  const std::int32_t count = FNestedParts->Count();
  std::int32_t aligned = 0;
  // Compares each unit with the next and counts those sharing an x or a y. Single parts at (0,0),
  // (10,0) and (20,5) give 1: the first two share y, the last two share neither.
  for (std::int32_t i = 0; i + s < count; i += s) {
    const TPoint2D& p = (*FNestedParts)[i]->Trans();
    const TPoint2D& q = (*FNestedParts)[i + s]->Trans();
    if (std::fabs(p.x - q.x) <= 0.0001 || std::fabs(p.y - q.y) <= 0.0001) ++aligned;
  }
  return aligned;
}

TResultTree* TResultTree::TraceNode1() const {
  TNestPlate* P = DecidePlate();
  if (P == nullptr) return nullptr;
  std::vector<const TResultTree*> stack;
  for (const TResultTree* n = this; n != nullptr && n->FDecide && n->IsDecidePlate(P); n = n->ParentTree())
    stack.push_back(n);
  // A run of one decision offers no earlier choice on this plate to return to.
  if (stack.size() < 2) return nullptr;
  while (!stack.empty()) {
    // Nodes were pushed from this one upwards, so popping starts at the plate's first decision and
    // the earliest match wins. The answer is the match's parent, the state before that decision
    // was made.
    const TResultTree* n = stack.back();
    stack.pop_back();
    TNestPartShape* shape = n->FDecide->Part();
    if (!IsInputPart(shape)) continue;
    const std::uint8_t feature = shape->GetShapeFeature();
    if (feature != 4 && feature != 5) continue;
    TResultTree* parent = n->ParentTree();
    if (parent == nullptr) continue;
    if (shape->CalcArrayScore(n->FDecide->Radian()) > 0.999) return parent;
    const double width = shape->GetWidth();
    // The ratio must exceed 2: a part 40 wide passes on a plate 100 wide (2.5) but not on one 80
    // wide (2.0). The part count of the parent is tested before its box, so a root parent without
    // parts drops out there.
    if (n->FNestedParts->Count() == 1 && width > 1e-12 && P->GetWidth() / width > 2.0 &&
        parent->FNestedParts->Count() >= 2 &&
        n->FNestedParts->BoundBox().xmax > parent->FNestedParts->BoundBox().xmax)
      return parent;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lists and back-trace records

std::int32_t TResultTreeList::FinaleCount() const {
  // Live nodes are tested anew on each call, while those let go count as they stood when they left
  // the list.
  return FLetGoFinales + static_cast<std::int32_t>(std::count_if(
                             begin(), end(), [](const TResultTree* n) { return n != nullptr && n->IsLastLeaf(); }));
}

void TResultTreeList::LetGo(const std::function<bool(const TResultTree*)>& Keep) {
  auto kept = begin();
  for (TResultTree* n : *this) {
    // Null entries stay in the list, and Keep is not called for them.
    if (n == nullptr || Keep(n)) {
      *kept++ = n;
    } else if (n->IsLastLeaf()) {
      // IsLastLeaf reads the node, so LetGo has to run before the nodes it removes are freed.
      ++FLetGoFinales;
    }
  }
  erase(kept, end());
}

std::uint8_t TBackTraceNode::GetSelectionHeuristics() const {
  // Types 6 and 8 share a value, so the type cannot be recovered from the result. Types not
  // listed, the ordinary 0 among them, give 0.
  switch (NodeType) {
    case 5: return 10;
    case 6: return 12;
    case 7: return 13;
    case 8: return 12;
    case 21: return 21;
    case 30: return 30;
    default: return 0;
  }
}

// Matches on the type alone, so the entry found may hold a null node; FindNode passes over those.
std::int32_t TBackTraceNodes::FindNodeType(std::uint8_t Type) const {
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i].NodeType == Type) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TBackTraceNodes::FindNode(std::uint8_t Type, std::int32_t BranchId) const {
  for (std::size_t i = 0; i < size(); ++i) {
    const TBackTraceNode& b = (*this)[i];
    if (b.NodeType == Type && b.Node != nullptr && b.Node->FBranchId == BranchId) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Counts entries with a null node too, so the result can exceed the sum of the per-branch counts.
std::int32_t TBackTraceNodes::NodeCount(std::uint8_t Type) const {
  return static_cast<std::int32_t>(
      std::count_if(begin(), end(), [Type](const TBackTraceNode& b) { return b.NodeType == Type; }));
}

std::int32_t TBackTraceNodes::NodeCount(std::uint8_t Type, std::int32_t BranchId) const {
  return static_cast<std::int32_t>(std::count_if(begin(), end(), [Type, BranchId](const TBackTraceNode& b) {
    return b.NodeType == Type && b.Node != nullptr && b.Node->FBranchId == BranchId;
  }));
}

// Uses SameAs rather than the pointer, so a different node with an equal decision and equal parts
// is found. A null Node matches nothing and gives -1.
std::int32_t TBackTraceNodes::IndexOfSameNode(std::uint8_t Type, const TResultTree* Node) const {
  for (std::size_t i = 0; i < size(); ++i) {
    const TBackTraceNode& b = (*this)[i];
    if (b.NodeType == Type && b.Node != nullptr && b.Node->SameAs(Node)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace quorvan
