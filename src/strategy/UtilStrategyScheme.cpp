// Nest schemes, common-edge tries and the holes filled into a scheme.
//
// A decided placement (a shape, an angle and one translation per copy) becomes its scheme: the
// placed parts of every copy, with the common-edge groups they bring. The scheme is then shifted
// onto a common cut line with the parts on the plate where that works, extended by the further
// translation lists of the same decision, and parts of hole-filled blocks are put into the holes
// of its parts.
//
// Checks of this unit (every one at the engine's fit gap, so parts that only touch pass):
// - Every copy of a scheme is tested against the plate's edge and its placed parts (the pack test,
//   no spacing, no margins, polygon outlines), parts touching the plate's box included, and the
//   copies against each other (the whole-set test at tolerance 0.003). A failure empties the
//   scheme and marks the shape illegal. A failure of the whole-set test marks the shape of the
//   scheme's first part.
// - A common-edge move is kept only when the moved parts pass the pack test; otherwise the try
//   counts as failed. Every shared-edge id is looked up before any group is recorded.
// - A further translation list whose parts overlap the scheme's is dropped whole (its groups
//   too).
// - Filled parts are tested against the plate and against the scheme and the fills before them;
//   a colliding fill is skipped for that host, with the block's used count unchanged.
// - An exception frees the parts made by the failing call and passes on; the groups it added to
//   the caller's list are taken out again.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "coedge/CoedgeChooser.h"
#include "containers/RTree.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double WholeSetTol = 0.003;

// Frees the items of the list from index From on (whether or not the list owns them).
void FreeFrom(TNestedParts& List, std::int32_t From) {
  const bool owns = List.OwnsObjects();
  for (std::int32_t i = List.Count() - 1; i >= From; --i) {
    TNestedPart* p = List[i];
    List.Delete(i);
    if (!owns) delete p;
  }
}

void FreeAll(TNestedParts& List) { FreeFrom(List, 0); }

// Moves the items of an owning list to the end of To, in order.
void MoveParts(TNestedParts& From, TNestedParts& To) {
  std::vector<std::unique_ptr<TNestedPart>> items;
  items.reserve(static_cast<std::size_t>(From.Count()));
  while (!From.Empty()) items.push_back(From.Extract(From.Count() - 1));
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (To.OwnsObjects())
      To.Add(std::move(*it));
    else
      To.Add(it->release());
  }
}

// The placed part at its place moved by Move meets the plate's edge or a placed part.
bool PartCollides(TNestEngine& Engine, TNestPlate& Plate, const TNestedPart& Part, const TPoint2D& Move) {
  TNestGeometricPack* pack = Part.Part()->GetGeometricInfo();
  if (pack == nullptr || pack->Count() == 0) return true;
  return Engine.DetectCollisionWithNestedPartsPlate(*pack, Part.Radian(), Part.Trans() + Move, Plate, false, false,
                                                    false, false);
}

// The parts overlap one another (or leave the plate).
bool PartsOverlap(TNestEngine& Engine, TNestPlate& Plate, const std::vector<TNestedPart*>& Parts) {
  if (Parts.size() < 2) return false;
  std::vector<std::shared_ptr<IENestedPart>> list;
  list.reserve(Parts.size());
  for (TNestedPart* p : Parts) list.push_back(NoRefShared<IENestedPart>(p));
  return Engine.DetectCollisionWithPartsPlate(list, Plate, false, false, WholeSetTol);
}

std::int32_t CopySizeOf(TNestPartShape* Shape) {
  TNestPartGroup* group = AsGroup(Shape);
  return group != nullptr ? std::max(1, GroupMemberCount(group)) : 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Seams

bool TUtilStrategy::IsUdfGroup(TNestPartShape* Shape) { return dynamic_cast<TUdfGroup*>(Shape) != nullptr; }
std::int32_t TUtilStrategy::CalcCoedgeLines(TNestGeometricPack& Pack, const TRect2D& SearchBox,
                                            std::unique_ptr<TAutoCoedgeInfoPack>& Lines) {
  std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
      *FNestDoc->FNestEngine, Pack, FCurrPlate, 0.0, FNestParam.CoedgeMinLength, FNestParam.CoedgeType == 1);
  calc->SetBoundBox(SearchBox);
  Lines = calc->GetResult();
  const std::int32_t legal = Lines ? Lines->Count() : 0;
  if (std::unique_ptr<TAutoCoedgeInfoPack> illegal = calc->GetIllegal(); illegal && illegal->Count() > 0) {
    if (!Lines) Lines = std::make_unique<TAutoCoedgeInfoPack>();
    Lines->AddInfos(*illegal);
  }
  return legal;
}
bool TUtilStrategy::HoleFillingThreadExists() { return THoleFillingThread::GetInstance() != nullptr; }
std::vector<TNestPartGroup*> TUtilStrategy::GetHoleFilledGroups(TNestPartShape* Shape) {
  TGroupClusterDict* dict = GroupDict();
  TGroupCluster* cluster = dict != nullptr && Shape != nullptr ? dict->FindCluster(Shape) : nullptr;
  if (cluster == nullptr) return {};
  const THoleFilledGroupsView view = cluster->GetHoleFilledGroups();
  return {view.begin(), view.end()};
}
bool TUtilStrategy::IsHoleFilledBlock(TNestPartGroup* Group) { return dynamic_cast<THoleFilledBlock*>(Group) != nullptr; }
std::int32_t TUtilStrategy::CalcAmountByFilledParts(TNestPartGroup* Block, const TShapeCountDict& Amounts) {
  auto* block = dynamic_cast<THoleFilledBlock*>(Block);
  return block != nullptr ? block->CalcAmountByFilledParts(Amounts) : 0;
}
void TUtilStrategy::GenerateFilledParts(TNestPartGroup* Block, const TPoint2D& Trans, double Radian,
                                        TNestedParts& Parts, TCoedgeGroupList& Groups) {
  if (auto* block = dynamic_cast<THoleFilledBlock*>(Block))
    block->GenerateFilledParts(FCurrPlate, Trans, Radian, Parts, &Groups);
}

// ---------------------------------------------------------------------------------------------
// GenerateNestScheme

std::int32_t TUtilStrategy::GenerateNestScheme(TNestPartShape* Shape, double Angle, TNestedParts& Parts,
                                               TCoedgeGroupList* Groups) {
  if (Shape == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[GenerateNestScheme]");
  const double radian = Angle * DegToRad;
  TBlockFacts block;
  const bool isBlock = GetBlockFacts(Shape, block);
  // 2. The block shortcut.
  if (isBlock && Groups != nullptr && FTranses->size() == 1 && block.HasCoedgeGroups && !FNestParam.CoedgeAll) {
    const std::int32_t from = Parts.Count();
    const std::size_t groupsFrom = Groups->size();
    // The block makes its parts into a list of its own, which hands them to the caller's list
    // (owning or not); the groups keep naming the same parts.
    TNestedParts made(true);
    try {
      GenerateBlockWithCoedge(Shape, FCurrPlate, (*FTranses)[0], radian, made, *Groups);
      MoveParts(made, Parts);
    } catch (...) {
      Groups->resize(groupsFrom);
      FreeAll(made);
      FreeFrom(Parts, from);
      throw;
    }
    // The block's parts are checked as every scheme's are: a collision empties the scheme.
    TNestEngine& engine = *FNestDoc->FNestEngine;
    for (std::int32_t i = from; i < Parts.Count(); ++i) {
      if (PartCollides(engine, *FCurrPlate, *Parts[i], TPoint2D())) {
        FIllegalList->TryAdd(Parts[i]->Part(), 1);
        Groups->resize(groupsFrom);
        FreeFrom(Parts, from);
        break;
      }
    }
    return 0;
  }

  TNestEngine& engine = *FNestDoc->FNestEngine;
  TNestPartGroup* group = AsGroup(Shape);
  const bool isStrip = IsStripGroup(Shape);
  const std::int32_t copies = static_cast<std::int32_t>(FTranses->size());
  const std::size_t groupsFrom = Groups != nullptr ? Groups->size() : 0;
  const std::int32_t from = Parts.Count();
  auto pending = std::make_unique<TGroup<TNestedPart*>>();
  TNestedParts copy(true);
  bool collided = false;
  TNestPartShape* illegal = nullptr;
  try {
    for (std::int32_t i = 0; i < copies; ++i) {
      // 3.1
      Shape->GenerateNestedParts(FCurrPlate, (*FTranses)[static_cast<std::size_t>(i)], radian, copy);
      // 3.2
      if (Groups != nullptr) {
        if (FSchemeCoedgeStatus == 0 || copies < 2) {
          const bool blockWhole =
              isBlock && (block.Commoned || (block.HasCoedgeGroups &&
                                             static_cast<std::int64_t>(FMaxCoedgeAmount) >= 2LL * copy.Count()));
          if (blockWhole || (!isBlock && group != nullptr && group->IsCommoned())) {
            Groups->push_back(std::make_unique<TGroup<TNestedPart*>>(copy.ToCoedgeGroup()));
          } else if (isStrip && group != nullptr) {
            const TCoedgeGroupList* own = StripCoedgeGroups(Shape);
            if (own != nullptr && !own->empty()) {
              std::unique_ptr<TCoedgeGroupList> mapped = group->CopyCoedgeRelationToGenerated(copy, *own);
              for (auto& g : *mapped) Groups->push_back(std::move(g));
            }
          }
        } else {
          for (TNestedPart* p : copy) pending->push_back(p);
          if (static_cast<std::int64_t>(pending->size()) >= FMaxCoedgeAmount) {
            Groups->push_back(std::move(pending));
            pending = std::make_unique<TGroup<TNestedPart*>>();
          }
        }
      }
      // 3.3 Every part of every copy against the plate and its parts.
      for (TNestedPart* p : copy) {
        if (PartCollides(engine, *FCurrPlate, *p, TPoint2D())) {
          collided = true;
          illegal = p->Part();
          break;
        }
      }
      // 3.4
      MoveParts(copy, Parts);
      if (collided) break;
    }
    // The copies against each other.
    if (!collided && Parts.Count() - from > 1) {
      std::vector<TNestedPart*> made(Parts.Items().begin() + from, Parts.Items().end());
      if (PartsOverlap(engine, *FCurrPlate, made)) {
        collided = true;
        illegal = Parts[from]->Part();
      }
    }
  } catch (...) {
    FreeAll(copy);
    if (Groups != nullptr) Groups->resize(groupsFrom);
    FreeFrom(Parts, from);
    throw;
  }
  if (collided) {
    if (IsUdfGroup(Shape))
      FIllegalList->AddOrSetValue(Shape, 1);
    else if (illegal != nullptr)
      FIllegalList->TryAdd(illegal, 1);
    pending->clear();
    if (Groups != nullptr) Groups->resize(groupsFrom);
    FreeAll(Parts);
  }
  // 4.
  if (group != nullptr && FMaxCoedgeAmount < 3) FSchemeNeedCoedge = false;
  if (Groups != nullptr && !pending->empty()) Groups->push_back(std::move(pending));
  if (FMaxCoedgeAmount == 0 ||
      (Groups != nullptr && !Groups->empty() && static_cast<std::int64_t>(Groups->back()->size()) >= FMaxCoedgeAmount))
    FSchemeNeedCoedge = false;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TryCoedgeNest

bool TUtilStrategy::TryCoedgeNest(TNestPartShape* Shape, double Angle, TNestedParts& Parts) {
  if (Parts.Empty() || !FNestParam.CanCoedge) return false;
  if (FCurrPlate->IsEmpty() || FTranses->empty()) FSchemeNeedCoedge = false;
  TAddStrategy* add = FAddStrategy.load();
  TPlateCoedgeInfo* plateGroups = add->CurrCoedgeInfo(FAutoNestCount, FPlateIdx);
  TCoedgeShareMap map;
  std::int32_t groupAmount = -1;
  const std::int32_t cs = CopySizeOf(Shape);
  TNestPartGroup* group = AsGroup(Shape);
  TBlockFacts block;
  const bool isBlock = GetBlockFacts(Shape, block);
  const bool isStrip = IsStripGroup(Shape);
  const bool commonedGroup = group != nullptr && !isBlock && group->IsCommoned();
  static const TCoedgeGroupList NoGroups;
  const TCoedgeGroupList& groups = FCoedgedGroups ? *FCoedgedGroups : NoGroups;
  const std::int64_t maxAmount = FMaxCoedgeAmount;
  auto size = [](const std::unique_ptr<TGroup<TNestedPart*>>& g) { return static_cast<std::int64_t>(g->size()); };

  // 4.
  if (FSchemeNeedCoedge) {
    if (!groups.empty()) {
      groupAmount = static_cast<std::int32_t>(groups.back()->size()) / cs;
      if (commonedGroup && FSchemeCoedgeStatus == 0) groupAmount = -1;
      if (groups.size() > 1 && !FNestParam.CoedgeAll &&
          (size(groups.front()) >= maxAmount || size(groups.back()) >= maxAmount))
        FSchemeNeedCoedge = false;
    }
    if (isStrip) {
      if (groups.empty() || size(groups.back()) < maxAmount)
        groupAmount = 1;
      else
        FSchemeNeedCoedge = false;
    }
    if ((isBlock || isStrip) && !(groups.size() == 1 && size(groups.front()) >= Parts.Count()))
      FSchemeNeedCoedge = false;
  }

  // 5.
  bool success = false;
  TPoint2D move;
  if (FSchemeNeedCoedge) {
    const std::int32_t limit = groupAmount >= 0 ? groupAmount * cs : 0;
    const TRect2D shapeBox = Shape->BoundBoxOfAngle(static_cast<std::int32_t>(std::nearbyint(Angle)));
    TNestGeometricPack* own = Shape->GetGeometricInfo();
    if (own != nullptr) {
      std::unique_ptr<TNestGeometricPack> pack = own->Clone();
      pack->Rotate(Angle * DegToRad);
      TRect2D search = TRect2D::Invalid();
      for (const TPoint2D& t : *FTranses) search.Extend(shapeBox.Offset(t));
      search = search.InflatedRect(FCoedgeDist);
      std::unique_ptr<TAutoCoedgeInfoPack> lines;
      const std::int32_t legal = CalcCoedgeLines(*pack, search, lines);
      if (legal > 0 && lines) {
        FCoedgeChooser->ChooseCoedgeLocation(plateGroups, lines.get(), legal - 1, *FTranses, shapeBox, pack.get(),
                                             FCurrPlate, 0, limit, map, nullptr);
        move = FCoedgeChooser->FCoedgeTrans;
        success = FCoedgeChooser->CheckCoedgeAmount(plateGroups, map, groupAmount,
                                                    static_cast<std::int32_t>(FTranses->size()), cs);
      }
    }
  }
  // The moved parts must fit where they go.
  if (success) {
    TNestEngine& engine = *FNestDoc->FNestEngine;
    for (TNestedPart* p : Parts) {
      if (PartCollides(engine, *FCurrPlate, *p, move)) {
        success = false;
        break;
      }
    }
  }
  // Every shared-edge id resolved before anything is recorded.
  std::vector<std::pair<TNestedPart*, const std::vector<std::int32_t>*>> shared;
  if (success) {
    for (const auto& entry : map) {
      TNestedPart* placed = FNestDoc->GetNestedPart(entry.first);
      QV_ASSERT(placed != nullptr, "Nil Nested!!!");
      shared.emplace_back(placed, &entry.second);
    }
  }

  // 6.
  if (!success) {
    for (const auto& g : groups)
      if (g->size() > 1) plateGroups->AddNewGroup(*g);
  } else if (FSchemeCoedgeStatus == 0 || groups.empty()) {
    std::vector<bool> marked(static_cast<std::size_t>(std::max<std::int64_t>(0, FTranses->size())), false);
    for (const auto& [placed, copyIdx] : shared) {
      std::vector<TNestedPart*> g{placed};
      for (const std::int32_t k : *copyIdx) {
        const std::int64_t at = static_cast<std::int64_t>(k) * cs;
        if (k < 0 || at >= Parts.Count()) continue;
        g.push_back(Parts[static_cast<std::int32_t>(at)]);
        if (group != nullptr && at + 1 < Parts.Count()) g.push_back(Parts[static_cast<std::int32_t>(at + 1)]);
        if (static_cast<std::size_t>(k) < marked.size()) marked[static_cast<std::size_t>(k)] = true;
      }
      plateGroups->AddGroup(g);
    }
    if (commonedGroup) {
      for (std::size_t k = 0; k < groups.size(); ++k)
        if ((k >= marked.size() || !marked[k]) && !groups[k]->empty()) plateGroups->AddNewGroup(*groups[k]);
    }
  } else {
    TGroup<TNestedPart*>& lastGroup = *FCoedgedGroups->back();
    for (const auto& sharedPart : shared)
      if (std::find(lastGroup.begin(), lastGroup.end(), sharedPart.first) == lastGroup.end())
        lastGroup.push_back(sharedPart.first);
    for (const auto& g : groups)
      if (g->size() > 1) plateGroups->AddGroup(*g);
  }

  // 7.
  if (success) {
    FTryCoedgeTrans = move;
    if (FStartSelection3 && FSelection3Cache) FSelection3Cache->IsCoedged = true;
    for (TNestedPart* p : Parts) p->SetTrans(p->Trans() + move);
  }
  return success;
}

// ---------------------------------------------------------------------------------------------
// DealWithOtherTranses

std::int32_t TUtilStrategy::DealWithOtherTranses(TNestPartShape* Shape, double Angle, TNestedParts& Parts) {
  if (FOtherTranses->empty()) return 0;
  const auto lists = static_cast<std::int32_t>(FOtherTranses->size());
  TVPoint2DList saved = *FTranses;
  FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
  struct TRestore {
    TUtilStrategy& S;
    TVPoint2DList& Saved;
    ~TRestore() {
      *S.FTranses = std::move(Saved);
      S.FCoedgedGroups.reset();
    }
  } restore{*this, saved};

  TNestEngine& engine = *FNestDoc->FNestEngine;
  TAddStrategy* add = FAddStrategy.load();
  for (const TVPoint2DList& other : *FOtherTranses) {
    if (other.empty()) continue;
    FCoedgedGroups->clear();
    *FTranses = other;
    TNestedParts fresh(true);
    try {
      GenerateNestScheme(Shape, Angle, fresh, FCoedgedGroups.get());
      if (fresh.Empty()) continue;
      // The plate's common-edge record as it was, for a list that is dropped.
      TPlateCoedgeInfo* plateGroups = add->CurrCoedgeInfo(FAutoNestCount, FPlateIdx);
      std::unique_ptr<TPlateCoedgeInfo> before = plateGroups->Clone();
      TryCoedgeNest(Shape, Angle, fresh);
      std::vector<TNestedPart*> all(Parts.Items());
      all.insert(all.end(), fresh.Items().begin(), fresh.Items().end());
      if (!Parts.Empty() && PartsOverlap(engine, *FCurrPlate, all)) {
        plateGroups->CopyFrom(*before, true);
        FreeAll(fresh);
        continue;
      }
      MoveParts(fresh, Parts);
      saved.insert(saved.end(), other.begin(), other.end());
    } catch (...) {
      FreeAll(fresh);
      throw;
    }
  }
  return lists;
}

// ---------------------------------------------------------------------------------------------
// Holes

std::int32_t TUtilStrategy::TryFillCurrHoles(TNestPartShape* Shape, double, TNestedParts& Parts) {
  if (FSchemeNfpStatus != 0 || dynamic_cast<TNestPart*>(Shape) == nullptr) return -1;
  return TryFillNestedParts(Parts);
}

std::int32_t TUtilStrategy::TryFillNestedParts(TNestedParts& Parts) {
  std::int32_t result = -1;
  if (!HoleFillingThreadExists() || FCurrPlate == nullptr) return result;
  constexpr double Tol = 1e-6;
  TAddStrategy* add = FAddStrategy.load();
  TNestEngine& engine = *FNestDoc->FNestEngine;
  const std::int32_t ratio = std::max(1, FCurrPlate->Ratio());
  TNestedParts filled(true);
  TShapeCountDict amounts;
  TRTree<std::int32_t> tree(8);
  TRTree<std::int32_t> filledTree(8);
  const std::int32_t n = Parts.Count();
  std::vector<TRect2D> boxes(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    boxes[static_cast<std::size_t>(i)] = Parts[i]->BoundBox();
    tree.Insert(i, boxes[static_cast<std::size_t>(i)]);
  }
  // The boxes of the plate's holes.
  std::vector<TRect2D> plateHoles;
  if (const TVHPolygon* outline = FCurrPlate->GetShape()) {
    for (std::size_t r = 1; r < outline->Count(); ++r) plateHoles.push_back((*outline)[r].BoundBox());
  }

  // What a failing call gives back: the plate's common-edge record, the blocks' used counts and
  // the fill counter.
  TPlateCoedgeInfo* plateGroups = nullptr;
  std::unique_ptr<TPlateCoedgeInfo> before;
  std::vector<std::pair<TNestPartGroup*, std::int32_t>> usedBefore;
  const std::int32_t filledBefore = FHoleFilledBlockUsed;
  try {
    for (std::int32_t i = 0; i < n; ++i) {
      TNestedPart* host = Parts[i];
      const TRect2D& box = boxes[static_cast<std::size_t>(i)];
      // 3.1
      if (dynamic_cast<TNestPart*>(host->Part()) == nullptr) continue;
      const std::vector<TNestPartGroup*> blocks = GetHoleFilledGroups(host->Part());
      if (blocks.empty()) continue;
      // 3.2
      if (std::any_of(plateHoles.begin(), plateHoles.end(), [&](const TRect2D& h) { return box.Holds(h, Tol); }))
        continue;
      // 3.3
      const TVPolyline2D outline = host->Outline();
      bool occupied = false;
      for (const std::int32_t j : tree.Search(box, Tol)) {
        if (j == i || Parts[j]->Part() == host->Part()) continue;
        const TVPolyline2D other = Parts[j]->Outline();
        if (!other.Empty() && outline.PointRelation(other.First(), Tol) == prInside) {
          occupied = true;
          break;
        }
      }
      if (occupied) continue;
      // 4.1
      if (amounts.IsEmpty()) {
        FParts->AmountDict(amounts, true);
        Parts.DeductAmount(amounts, ratio);
      }
      // 4.2
      TNestPartGroup* candidate = nullptr;
      for (TNestPartGroup* b : blocks) {
        if (!IsHoleFilledBlock(b)) continue;
        if (CalcAmountByFilledParts(b, amounts) / ratio > 0) {
          candidate = b;
          if (b->ProgNum() == TNestPartGroup::MaxInt ||
              static_cast<std::int64_t>(b->UsedNum()) + ratio <= b->ProgNum())
            break;
        }
      }
      if (candidate == nullptr) continue;
      // 4.3
      TNestedParts fresh(true);
      TCoedgeGroupList groups;
      try {
        GenerateFilledParts(candidate, host->Trans(), host->Radian(), fresh, groups);
        if (fresh.Empty()) continue;
        // The fills against the plate, then against the scheme and the fills near them.
        bool collides = false;
        TRect2D freshBox = fresh.BoundBox();
        for (TNestedPart* p : fresh)
          if (PartCollides(engine, *FCurrPlate, *p, TPoint2D())) {
            collides = true;
            break;
          }
        if (!collides) {
          std::vector<TNestedPart*> near(fresh.Items());
          for (const std::int32_t j : tree.Search(freshBox, Tol)) near.push_back(Parts[j]);
          for (const std::int32_t j : filledTree.Search(freshBox, Tol)) near.push_back(filled[j]);
          collides = PartsOverlap(engine, *FCurrPlate, near);
        }
        if (collides) {
          FreeAll(fresh);
          continue;
        }
      } catch (...) {
        FreeAll(fresh);
        throw;
      }
      ++FHoleFilledBlockUsed;
      if (FCoedgeType == 2 && !groups.empty()) groups.front()->push_back(host);
      fresh.DeductAmount(amounts, ratio);
      for (std::int32_t q = 0; q < fresh.Count(); ++q) filledTree.Insert(filled.Count() + q, fresh[q]->BoundBox());
      MoveParts(fresh, filled);
      usedBefore.emplace_back(candidate, candidate->UsedNum());
      candidate->SetUsedNum(candidate->UsedNum() + ratio);
      ++result;
      if (plateGroups == nullptr) {
        plateGroups = add->CurrCoedgeInfo(FAutoNestCount, FPlateIdx);
        before = plateGroups->Clone();
      }
      for (const auto& g : groups)
        if (!g->empty()) plateGroups->AddGroup(*g);
    }
  } catch (...) {
    if (plateGroups != nullptr && before) plateGroups->CopyFrom(*before, true);
    for (auto it = usedBefore.rbegin(); it != usedBefore.rend(); ++it) it->first->SetUsedNum(it->second);
    FHoleFilledBlockUsed = filledBefore;
    FreeAll(filled);
    throw;
  }
  // 5.
  if (!filled.Empty()) {
    MoveParts(filled, Parts);
    FBranchIdx = -1;
  }
  return result;
}

}  // namespace quorvan
