/*
 * Turns part groups into knapsack items and lays the chosen ones into a block. TKSSItemList wraps
 * each group in a full item and, where the group splits into two halves, adds a half item right
 * behind it. The costs describe the length a run takes along the knapsack dimension, trailing gap
 * included, and AddToNestedParts has to lay exactly that length. Items are laid in a chain: each
 * one reports where the next begins. The groups are borrowed, so they must outlive the laying.
 */
#include "regular/LadderItems.h"

#include <cmath>
#include <string>

#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

double Along(const TPoint2D& p, TDimension d) { return d == TDimension::dimX ? p.x : p.y; }
double Across(const TPoint2D& p, TDimension d) { return d == TDimension::dimX ? p.y : p.x; }
double ExtentAlong(const TRect2D& r, TDimension d) { return d == TDimension::dimX ? r.Width() : r.Height(); }
double MaxAlong(const TRect2D& r, TDimension d) { return d == TDimension::dimX ? r.xmax : r.ymax; }
TPoint2D AlongVector(double v, TDimension d) { return d == TDimension::dimX ? TPoint2D(v, 0.0) : TPoint2D(0.0, v); }

// Moves past the box along the knapsack dimension only; the other coordinate stays at the box
// minimum, so successive runs start on the same edge.
TPoint2D NextAfter(const TRect2D& r, double Gap, TDimension d) {
  return d == TDimension::dimX ? TPoint2D(r.xmax + Gap, r.ymin) : TPoint2D(r.xmin, r.ymax + Gap);
}

void SortByMaxAlong(TNestedParts& Parts, TDimension d) {
  Parts.Sort([d](const TNestedPart* a, const TNestedPart* b) {
    const double ma = MaxAlong(a->BoundBox(), d), mb = MaxAlong(b->BoundBox(), d);
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Full item

TLadNestGroupKSSItem::TLadNestGroupKSSItem(TNestPartGroup* Group, double Gap, TDimension KnapPackDim,
                                           std::int32_t NumPiling, const TPoint2D& KSSTrans)
    : FKSSDim(KnapPackDim),
      FNumPiling(NumPiling),
      FTotalPartAmount(NumPiling * Group->ExpandedPartCount()),
      FGroup(Group),
      FTrans(KSSTrans),
      FGap(Gap) {
  const double e = ExtentAlong(Group->BoundBox(), KnapPackDim);
  if (std::fabs(Across(FTrans, KnapPackDim)) > 1e-6)
    throw ENestError("TLadNestGroupKSSItem.Create: 背包方向的阵列位移不在正确的坐标轴上");
  // A step this long no longer interlocks, so it is set to the plain box step, which makes the
  // set-up cost 0.
  if (Along(FTrans, KnapPackDim) >= e + Gap - 1e-5) FTrans = AlongVector(e + Gap, KnapPackDim);
}

std::unique_ptr<TLadNestGroupKSSItem> TLadNestGroupKSSItem::CreateAsBox(TNestPartGroup* Group, double Gap,
                                                                        TDimension KnapPackDim,
                                                                        std::int32_t NumPiling) {
  // The default constructor is private, which rules out std::make_unique here. This path also
  // bypasses the check on the translation, as the step is built along the dimension.
  std::unique_ptr<TLadNestGroupKSSItem> item(new TLadNestGroupKSSItem());
  item->FKSSDim = KnapPackDim;
  item->FNumPiling = NumPiling;
  item->FTotalPartAmount = NumPiling * Group->ExpandedPartCount();
  item->FGroup = Group;
  item->FGap = Gap;
  item->FTrans = AlongVector(ExtentAlong(Group->BoundBox(), KnapPackDim) + Gap, KnapPackDim);
  return item;
}

TLadNestGroupKSSItem::~TLadNestGroupKSSItem() {
  if (FOwnGroup) delete FGroup;
}

double TLadNestGroupKSSItem::GetCost() { return FTrans.Length(); }

double TLadNestGroupKSSItem::GetSetupCost() {
  // The first repetition needs the whole box, later ones only the step. With extent 100, gap 5 and
  // step 80 the set-up is 25, so n uses take 25 + 80n, equal to 100 + 80(n - 1) + 5.
  const double s = ExtentAlong(FGroup->BoundBox(), FKSSDim) + FGap - GetCost();
  return s < 0.0 || std::fabs(s) <= 1e-5 ? 0.0 : s;
}

double TLadNestGroupKSSItem::GetValue() { return FTotalPartAmount; }

bool TLadNestGroupKSSItem::AddToNestedParts(const TPoint2D& Position, std::int32_t Num, TNestedParts& Nested,
                                            TPoint2D& NextPosition) {
  const TRect2D b = FGroup->BoundBox();
  // Cancels the group's own box corner, so that Position becomes the lower-left corner of the
  // first copy wherever the group's members lie.
  const TPoint2D base(-b.xmin, -b.ymin);
  const TPoint2D pile =
      FKSSDim == TDimension::dimX ? TPoint2D(0.0, b.Height() + FGap) : TPoint2D(b.Width() + FGap, 0.0);
  for (std::int32_t i = 0; i < Num; ++i)
    for (std::int32_t j = 0; j < FNumPiling; ++j)
      FGroup->GenerateNestedParts(nullptr, Position + base + FTrans * i + pile * j, 0.0, Nested);
  // Measured over all of Nested, including parts laid by earlier items, so the next run clears
  // whatever reaches furthest.
  NextPosition = Nested.Empty() ? Position : NextAfter(Nested.BoundBox(), FGap, FKSSDim);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Half item

TLadNestHalfGroupKSSItem::TLadNestHalfGroupKSSItem(const TLadNestGroupKSSItem& FullGroup)
    : FFullGroup(std::make_unique<TLadNestGroupKSSItem>(FullGroup.Group(), FullGroup.Gap(), FullGroup.KSSDim(),
                                                        FullGroup.NumPiling(), FullGroup.Trans())) {
  FValid = true;
  if (FullGroup.TotalPartAmount() % 2 != 0) FValid = false;
  else FHalfPartAmount = FullGroup.TotalPartAmount() / 2;
  TNestPartGroup* group = FullGroup.Group();
  const std::int32_t n = group->PartCount();
  // Half the members in every pile must add up to half the repetition. A group of 2 plain parts
  // piled 3 times passes: 6 parts per repetition, 3 in the half.
  if (n % 2 != 0 || n != group->ExpandedPartCount() || FHalfPartAmount != (n / 2) * FullGroup.NumPiling())
    FValid = false;
  if (!FValid) return;
  const TDimension d = FullGroup.KSSDim();
  SortByMaxAlong(group->NestedParts(), d);
  const double d1 = MaxAlong(group->BoundBox(), d);
  // After the sort, index n / 2 - 1 is the furthest reaching member of the lower half, so d1 - d2
  // is the length saved by leaving out the upper half.
  const double d2 = MaxAlong(group->NestedParts()[n / 2 - 1]->BoundBox(), d);
  // Length of one use: two repetitions less the upper half's reach. With set-up 25, step 80 and d1
  // - d2 = 30 this is 25 + 160 - 30 = 155.
  FHalfGroupBound = FFullGroup->GetSetupCost() + 2.0 * FFullGroup->GetCost() - (d1 - d2);
  if (std::fabs(d1 - d2) <= 1e-6) FValid = false;
}

double TLadNestHalfGroupKSSItem::GetCost() { return FFullGroup->GetCost(); }
// The solver adds the cost once per use, so one cost is taken off here; in the example 155 - 80 =
// 75, and a second use adds another 80.
double TLadNestHalfGroupKSSItem::GetSetupCost() { return FHalfGroupBound - GetCost(); }
double TLadNestHalfGroupKSSItem::GetValue() { return FFullGroup->GetValue(); }
double TLadNestHalfGroupKSSItem::GetSetupValue() { return FHalfPartAmount; }

bool TLadNestHalfGroupKSSItem::AddToNestedParts(const TPoint2D& Position, std::int32_t Num, TNestedParts& Nested,
                                                TPoint2D& NextPosition) {
  // A separate owning list keeps the sort and the deletion away from parts that earlier items put
  // into Nested.
  TNestedParts laid(true);
  const bool r = FFullGroup->AddToNestedParts(Position, Num + 1, laid, NextPosition);
  SortByMaxAlong(laid, FFullGroup->KSSDim());
  const std::int32_t drop = std::min(FHalfPartAmount, laid.Count());
  // With 6 parts per repetition and Num = 1, 12 parts are laid and the last 3 in the order go,
  // leaving 9: the value 6 plus the set-up value 3.
  laid.DeleteRange(laid.Count() - drop, drop);
  // The position reported by the full item still counts the deleted parts, so it is measured again
  // on what remains.
  if (!laid.Empty()) NextPosition = NextAfter(laid.BoundBox(), FFullGroup->Gap(), FFullGroup->KSSDim());
  if (!Nested.OwnsObjects()) laid.SetOwnsObjects(false);  // the caller owns them as its other items
  Nested.AddRange(laid);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Item list

void TKSSItemList::AddItem(std::unique_ptr<TLadNestGroupKSSItemBase> AItem, bool TryAddHalfGroup) {
  // The raw pointer is taken before the move and stays valid after it, since the vector then owns
  // the same object.
  auto* full = TryAddHalfGroup ? dynamic_cast<TLadNestGroupKSSItem*>(AItem.get()) : nullptr;
  Items.push_back(std::move(AItem));
  if (full == nullptr) return;
  auto half = std::make_unique<TLadNestHalfGroupKSSItem>(*full);
  if (half->Valid()) Items.push_back(std::move(half));
}

void TKSSItemList::AddPartGroupList(const TNestPartGroupList& APartGroupList, double Gap, TDimension KnapPackDim,
                                    const std::vector<std::int32_t>& ANumPilingList) {
  QV_ASSERT(static_cast<std::size_t>(APartGroupList.Count()) == ANumPilingList.size(), "Assertion failure");
  for (std::int32_t i = 0; i < APartGroupList.Count(); ++i) {
    TNestPartGroup* group = APartGroupList[i];
    const TPoint2D t = group->CalcArrayTrans(0.0, KnapPackDim == TDimension::dimX ? 1 : 2, Gap > 1e-6);
    const std::int32_t piling = ANumPilingList[static_cast<std::size_t>(i)];
    AddItem(std::make_unique<TLadNestGroupKSSItem>(group, Gap, KnapPackDim, piling, t), true);
  }
}

void TKSSItemList::AddPartGroupListWithConsecutiveNumPiling(const TNestPartGroupList& APartGroupList, double Gap,
                                                            TDimension KnapPackDim, std::int32_t MinNumPiling) {
  std::vector<std::int32_t> piling;
  // Counts follow the list position: MinNumPiling 3 with three groups gives 3, 4, 5. This holds
  // only for a list in which no size was skipped; otherwise pass the counts to AddPartGroupList.
  for (std::int32_t i = 0; i < APartGroupList.Count(); ++i) piling.push_back(MinNumPiling + i);
  AddPartGroupList(APartGroupList, Gap, KnapPackDim, piling);
}

void TKSSItemList::AddToNestedBlock(const std::vector<std::int32_t>& Usage, TNestPartBlock& Block) {
  // Usage is matched to Items by index, so the list must not be sorted or filtered between solving
  // and laying.
  QV_ASSERT(Usage.size() == Items.size(), "Assertion failure");
  TNestedParts laid(true);
  TPoint2D p(0.0, 0.0);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (Usage[i] <= 0) continue;
    TPoint2D next;
    Items[i]->AddToNestedParts(p, Usage[i], laid, next);
    p = next;
  }
  Block.NestedParts().AddRange(laid);
  QV_ASSERT(!Block.CheckCollision(0.03), "Assertion failure");
}

}  // namespace quorvan
