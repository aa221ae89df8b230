/*
 * Shifts nested parts so that they share edges with their neighbours, and records which parts were
 * joined. A walk spreads from one start item over a queue, finds neighbours in an R-tree, lets the
 * chooser pick a shift and commits it only after the amount checks pass. A block without groups
 * first gets this walk over single parts, then repeated rounds over units, a unit being a whole
 * group or an ungrouped part; a block that already has groups goes straight to one round over
 * units. Positions change in place on the caller's parts, and the groups refer to those same parts
 * by pointer.
 */
#include "coedge/AutoCoedge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "coedge/BlockDivide.h"
#include "coedge/CoedgeChooser.h"
#include "coedge/NeighbourPlate.h"
#include "containers/Fifo.h"
#include "containers/RTree.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/ShapeListRoutines.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/CoedgeInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using TPartGroup = TGroup<TNestedPart*>;

constexpr std::int32_t TreeCapacity = 8;
constexpr double AreaMargin = 0.0005;
constexpr double SearchTol = 1e-6;
// Both shares are factors of the search tolerance and cap how far the chooser may shift: with a
// tolerance of 12 the normal cap is 11.76, the wide one 35.28.
constexpr double MoveShare = 0.98;
constexpr double WideMoveShare = 2.94;
constexpr std::int32_t BlockPartLimit = 2400;
constexpr std::int32_t UnitPartLimit = 800;
constexpr std::int64_t IterationTimeCap = 10000;
constexpr double GoodRestShare = 0.11;
constexpr std::int32_t PieceIterations = 4;
const char* const NoOriginal = "Can not find original part!!!";

bool IsGroupPart(const TNestedPart* P) { return dynamic_cast<TNestPartGroup*>(P->Part()) != nullptr; }

// The floor holds for small gaps: a gap of 2 gives 8.1 and so 12, a gap of 4 gives 16.2. The piece
// tolerance below is larger at each gap, 15 and 20.2 for the same two.
double WalkTolerance(const TNsParam& Param) { return std::max(12.0, 4.05 * Param.PartGapDist); }
double PieceTolerance(const TNsParam& Param) { return std::max(15.0, 5.05 * Param.PartGapDist); }

std::unique_ptr<TCoedgeChooser> NewChooser(TNestDocument* Doc, const TNsParam& Param, double Tol) {
  return std::make_unique<TCoedgeChooser>(Doc, Param.PartGapDist, Param.CoedgeMinLength, Param.MaxCommonCount,
                                          static_cast<std::uint8_t>(Param.CoedgeType), true, MoveShare * Tol);
}

// The lines of a moving pack against the neighbour plate: the legal ones first, then the rejected
// ones; the number of legal lines in Legal. None when there is no legal line.
std::unique_ptr<TAutoCoedgeInfoPack> CoedgeLines(TNestEngine& Engine, const TNestGeometricPack& Pack,
                                                 TNestPlate& Plate, double Radian, const TNsParam& Param,
                                                 std::int32_t& Legal) {
  std::unique_ptr<TAutoCoedgeNFPCalculator> calc =
      TAutoCoedgeNFPCalculator::Create(Engine, Pack, &Plate, Radian, Param.CoedgeMinLength, Param.CoedgeType == 1);
  std::unique_ptr<TAutoCoedgeInfoPack> lines = calc->GetResult();
  // Counted before the rejected lines are added, because the callers pass Legal - 1 to the chooser
  // to mark where the legal lines end.
  Legal = lines ? lines->Count() : 0;
  if (Legal < 1) return nullptr;
  if (auto illegal = calc->GetIllegal()) lines->AddInfos(*illegal);
  return lines;
}

// The owners on the neighbour plate of the parts named by the shared-edge map, in its order. An id
// without owner raises with Strict and is skipped without.
std::vector<TNestedPart*> OwnersOf(const TCoedgeShareMap& Shared, TNestDocument* Doc, const TNeighbourPlate& Plate,
                                   bool Strict) {
  // Both walks call this leniently for the trial check and strictly for the commit. Without a
  // document no entry has an owner, so a strict call raises on the first one.
  std::vector<TNestedPart*> owners;
  for (const auto& entry : Shared) {
    TNestedPart* placed = Doc != nullptr ? Doc->GetNestedPart(entry.first) : nullptr;
    TNestedPart* owner = placed != nullptr ? Plate.OwnerOf(placed) : nullptr;
    if (owner != nullptr)
      owners.push_back(owner);
    else if (Strict)
      throw ENestError(NoOriginal);
  }
  return owners;
}

// Whether adding the groups to a copy of the set keeps every group within MaxCommonCount, members
// of group parts counted; always with MaxCommonCount below 3 or with CoedgeAll.
bool MergedWithinLimit(const TPlateCoedgeInfo& Set, const std::vector<TPartGroup>& Groups, const TNsParam& Param) {
  if (Param.MaxCommonCount < 3 || Param.CoedgeAll) return true;
  // The trial runs on a clone so that a refusal leaves the real set untouched. All groups of the
  // trial are counted, not just the ones handed in.
  std::unique_ptr<TPlateCoedgeInfo> trial = Set.Clone();
  for (const TPartGroup& g : Groups) trial->AddGroup(g);
  for (std::int32_t g = 0; g < trial->GroupCount(); ++g)
    if (GetCoedgePartAmount(trial->GetGroup(g)) > Param.MaxCommonCount) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The walk over single parts
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TPlateCoedgeInfo> GroupPartsToCommon(const TNestedParts& Parts, const TNsParam& Param, double Tol) {
  // Parts must not be empty, since its first member supplies the document and the engine and
  // starts the walk. A part that no chain of neighbours links to that first one is never visited.
  const bool anyGroup = std::any_of(Parts.begin(), Parts.end(), IsGroupPart);
  TNestPartShape* firstShape = Parts.First()->Part();
  TNestDocument* doc = firstShape->NestDocument();
  TNestEngine& engine = firstShape->GetNestEngine();
  const TRect2D area = Parts.BoundBox().InflatedRect(AreaMargin);

  TRTree<TNestedPart*> tree(TreeCapacity);
  TFifo<TNestedPart*> queue;
  std::unordered_set<const TNestedPart*> processed;
  std::unordered_set<const TNestedPart*> queued;
  queue.Push(Parts.First());
  // Boxes are stored widened by the tolerance and searched with the bare box, so the tolerance
  // counts once between two parts. Each later insertion has to widen the same way.
  for (TNestedPart* p : Parts) tree.Insert(p, p->BoundBox().InflatedRect(Tol));

  auto groups = std::make_unique<TPlateCoedgeInfo>();
  std::unique_ptr<TCoedgeChooser> chooser = NewChooser(doc, Param, Tol);
  const bool pairsOnly = Param.MaxCommonCount == 2;

  TNestedPart* cur = nullptr;
  while (queue.Pop(cur)) {
    // Neighbours are queued before the processed test below, so a part already fixed as an owner
    // still carries the walk on to the parts around it.
    std::vector<TNestedPart*> neighbours = tree.Search(cur->BoundBox(), SearchTol);
    for (TNestedPart* n : neighbours)
      if (n != cur && processed.count(n) == 0 && queued.count(n) == 0) {
        queue.Push(n);
        queued.insert(n);
      }
    if (processed.count(cur) != 0) continue;
    processed.insert(cur);
    // With a limit of two, a group part can take no partner. The rule has to be kept here and at
    // the owners below, because MergedWithinLimit accepts everything when the limit is under 3.
    if (pairsOnly && IsGroupPart(cur)) continue;
    TNestGeometricPack* ownPack = cur->Part()->GetGeometricInfo();
    if (ownPack == nullptr) continue;

    // The plate is built anew for each part and holds just its neighbours, leaving out the part
    // itself, which would otherwise be matched against its own place.
    TNeighbourPlate plate(doc, area);
    for (TNestedPart* n : neighbours)
      if (n != cur) plate.Put(n);

    // Cloned because the pack is turned below, while the shape's own pack must stay unturned for
    // other placements of the same shape.
    std::unique_ptr<TNestGeometricPack> pack = ownPack->Clone();
    std::int32_t legal = 0;
    std::unique_ptr<TAutoCoedgeInfoPack> lines = CoedgeLines(engine, *pack, plate.Plate(), cur->Radian(), Param, legal);
    if (!lines) continue;
    // Turned only now: CoedgeLines takes the unturned pack with the angle beside it, whereas the
    // chooser gets no angle and needs the pack as it lies.
    pack->Rotate(cur->Radian());
    TCoedgeShareMap shared;
    chooser->ChooseCoedgeLocation(groups.get(), lines.get(), legal - 1, TVPoint2DList{cur->Trans()},
                                  cur->Part()->BoundBoxOfAngle(cur->GetAngle()), pack.get(), &plate.Plate(), 0, 1,
                                  shared, nullptr);

    if (anyGroup) {
      const std::vector<TNestedPart*> owners = OwnersOf(shared, doc, plate, true);
      if (pairsOnly && std::any_of(owners.begin(), owners.end(), IsGroupPart)) continue;
    }
    if (!chooser->CheckCoedgeAmount(groups.get(), shared, -1, 1, 1)) continue;
    std::vector<TPartGroup> pairs;
    // The lenient pass only collects pairs for the limit check. The strict pass below repeats it
    // and raises on an unknown id before the group set or the part's position has changed.
    for (TNestedPart* owner : OwnersOf(shared, doc, plate, false)) pairs.push_back(TPartGroup{owner, cur});
    if (!MergedWithinLimit(*groups, pairs, Param)) continue;
    pairs.clear();
    for (TNestedPart* owner : OwnersOf(shared, doc, plate, true)) {
      pairs.push_back(TPartGroup{owner, cur});
      // An owner counts as processed from here on, so its own turn will not shift it away from the
      // edge it now shares.
      processed.insert(owner);
    }
    for (const TPartGroup& pair : pairs) groups->AddGroup(pair);
    cur->SetTrans(cur->Trans() + chooser->FCoedgeTrans);
    // The tree entry must follow the move, or later searches would still meet the part at its old
    // place.
    tree.Remove(cur);
    tree.Insert(cur, cur->BoundBox().InflatedRect(Tol));
  }
  return groups;
}

// ---------------------------------------------------------------------------------------------
// The walk over units
// ---------------------------------------------------------------------------------------------

using TUnits = std::vector<std::unique_ptr<TNestedParts>>;

// Turns each non-empty group into one unit and each ungrouped part into a unit of its own: five
// parts with one group of two give four units. The units only borrow the parts, so they can be
// dropped and rebuilt between rounds.
TUnits MakeCommonUnits(const TNestedParts& Parts, const TNestedPartGroupList& Groups) {
  TUnits units;
  std::unordered_set<const TNestedPart*> grouped;
  for (const auto& g : Groups) {
    if (g->empty()) continue;
    auto unit = std::make_unique<TNestedParts>(false);
    for (TNestedPart* p : *g) {
      unit->Add(p);
      grouped.insert(p);
    }
    units.push_back(std::move(unit));
  }
  for (TNestedPart* p : Parts)
    if (grouped.count(p) == 0) {
      units.push_back(std::make_unique<TNestedParts>(false));
      units.back()->Add(p);
    }
  return units;
}

// Takes all members of both units, not just the two parts that touch, so the recorded group covers
// everything that now hangs together.
TPartGroup JoinUnits(const TNestedParts& Owner, const TNestedParts& Moving) {
  TPartGroup g;
  g.reserve(static_cast<std::size_t>(Owner.Count() + Moving.Count()));
  for (TNestedPart* p : Owner) g.push_back(p);
  for (TNestedPart* p : Moving) g.push_back(p);
  return g;
}

// The walk of GroupPartsToCommon with whole units as the moving items. It starts at the smallest
// unit, the first one on a tie. Units must not be empty, nor its first unit, which supplies the
// document and the engine.
std::unique_ptr<TPlateCoedgeInfo> GroupUnitsToCommon(const std::vector<TNestedParts*>& Units, const TNsParam& Param,
                                                     const TRect2D& Area, double Tol, bool MarkProcessed) {
  TNestPartShape* firstShape = Units.front()->First()->Part();
  TNestDocument* doc = firstShape->NestDocument();
  TNestEngine& engine = firstShape->GetNestEngine();

  // Two trees are kept in step: the unit tree decides where the walk goes next, the part tree
  // which single parts stand on the neighbour plate. A move has to renew both.
  TRTree<TNestedParts*> unitTree(TreeCapacity);
  TRTree<TNestedPart*> partTree(TreeCapacity);
  std::unordered_map<const TNestedPart*, TNestedParts*> unitOf;
  std::unordered_set<const TNestedParts*> processed;
  std::unordered_set<const TNestedParts*> queued;
  std::int32_t processedCount = 0;
  TNestedParts* start = Units.front();
  for (TNestedParts* u : Units) {
    if (u->Count() < start->Count()) start = u;
    unitTree.Insert(u, u->BoundBox().InflatedRect(Tol));
    for (TNestedPart* p : *u) {
      partTree.Insert(p, p->BoundBox().InflatedRect(Tol));
      unitOf.emplace(p, u);
    }
  }
  TFifo<TNestedParts*> queue;
  queue.Push(start);

  auto groups = std::make_unique<TPlateCoedgeInfo>();
  std::unique_ptr<TCoedgeChooser> chooser = NewChooser(doc, Param, Tol);

  TNestedParts* cur = nullptr;
  while (queue.Pop(cur)) {
    // A unit of more than 800 parts is dropped before its neighbours are queued, so the walk does
    // not spread through it. Its parts stay in the part tree and can still serve as owners for
    // other units.
    if (cur->Count() > UnitPartLimit) continue;
    const TRect2D box = cur->BoundBox();
    bool widened = false;
    // A search that meets nothing but the unit itself is repeated over twice the tolerance, with
    // the move limit raised for this unit's turn.
    auto search = [&](auto& Tree) {
      auto found = Tree.Search(box, SearchTol);
      // The unit's own entry is among the hits, so one hit means no neighbour.
      if (found.size() < 2) {
        found = Tree.Search(box.InflatedRect(2.0 * Tol), SearchTol);
        if (Tol > 0.0 && !widened) {
          // Stored boxes already carry one tolerance, so widening the search box by two more
          // reaches three. The raised limit is 0.98 of that reach: 35.28 for a reach of 36 at
          // tolerance 12.
          chooser->SetMaxMove(WideMoveShare * Tol);
          widened = true;
        }
      }
      return found;
    };
    for (TNestedParts* n : search(unitTree))
      if (n != cur && processed.count(n) == 0 && queued.count(n) == 0) {
        queue.Push(n);
        queued.insert(n);
      }
    if (processed.count(cur) == 0) {
      processed.insert(cur);
      ++processedCount;
      // Run as a lambda called on the spot so that each return gives up this unit's turn only, and
      // the move limit is still reset after it.
      [&] {
        TNeighbourPlate plate(doc, Area);
        for (TNestedPart* p : search(partTree))
          if (unitOf.at(p) != cur) plate.Put(p);

        // Unlike a single part, the unit goes in with angle 0 and a default translation, so the
        // chosen shift applies alike to each of its members.
        std::unique_ptr<TNestGeometricPack> pack = cur->GetGeoInfo();
        std::int32_t legal = 0;
        std::unique_ptr<TAutoCoedgeInfoPack> lines = CoedgeLines(engine, *pack, plate.Plate(), 0.0, Param, legal);
        if (!lines) return;
        std::unique_ptr<TDictionary<std::int64_t, bool>> exclude;
        // The map is rebuilt on each turn because the processed set keeps growing. It lists the
        // parts of all units, with true for those in processed units, the current one included.
        if (MarkProcessed && processedCount >= 2) {
          exclude = std::make_unique<TDictionary<std::int64_t, bool>>();
          for (TNestedParts* u : Units)
            for (const TNestedPart* p : *u) exclude->AddOrSetValue(p->GetID(), processed.count(u) != 0);
        }
        TCoedgeShareMap shared;
        chooser->ChooseCoedgeLocation(groups.get(), lines.get(), legal - 1, TVPoint2DList{TPoint2D()}, box,
                                      pack.get(), &plate.Plate(), 0, 1, shared, exclude.get());
        if (!chooser->CheckCoedgeAmount(groups.get(), shared, -1, 1, 1)) return;
        std::vector<TPartGroup> joined;
        for (TNestedPart* owner : OwnersOf(shared, doc, plate, false))
          joined.push_back(JoinUnits(*unitOf.at(owner), *cur));
        if (!MergedWithinLimit(*groups, joined, Param)) return;
        joined.clear();
        for (TNestedPart* owner : OwnersOf(shared, doc, plate, true)) {
          TNestedParts* ownerUnit = unitOf.at(owner);
          joined.push_back(JoinUnits(*ownerUnit, *cur));
          // The owner's whole unit is fixed, since moving any of its members later would break the
          // edge just shared.
          processed.insert(ownerUnit);
        }
        for (const TPartGroup& g : joined) groups->AddGroup(g);
        const TPoint2D move = chooser->FCoedgeTrans;
        unitTree.Remove(cur);
        // All members get the same shift, which keeps the edges they already share inside the unit
        // intact.
        for (TNestedPart* p : *cur) {
          p->SetTrans(p->Trans() + move);
          partTree.Remove(p);
          partTree.Insert(p, p->BoundBox().InflatedRect(Tol));
        }
        unitTree.Insert(cur, cur->BoundBox().InflatedRect(Tol));
      }();
    }
    // The chooser serves the whole walk, so a raised limit left in place would let the next unit
    // move too far.
    if (widened) chooser->SetMaxMove(MoveShare * Tol);
  }
  return groups;
}

// Replaces Groups by the old groups combined with those found in this walk. The old ones are put
// into the set first, so groups the walk never touched survive. Groups is cleared only after the
// walk, so an exception there leaves the list as it was. A negative Tol selects the walk
// tolerance; with fewer than two units nothing changes.
void AdjustUnitsToCommon(const std::vector<TNestedParts*>& Units, const TRect2D& Area, const TNsParam& Param,
                         TNestedPartGroupList& Groups, double Tol, bool MarkProcessed) {
  if (Units.size() < 2) return;
  TPlateCoedgeInfo set;
  for (const auto& g : Groups) set.AddGroup(*g);
  if (Tol < 0.0) Tol = WalkTolerance(Param);
  std::unique_ptr<TPlateCoedgeInfo> found = GroupUnitsToCommon(Units, Param, Area, Tol, MarkProcessed);
  Groups.clear();
  for (std::int32_t g = 0; g < found->GroupCount(); ++g) set.AddGroup(found->GetGroup(g));
  for (std::int32_t g = 0; g < set.GroupCount(); ++g) Groups.push_back(set.GetGroup(g).Clone());
}

// The pointers stay valid only as long as the unit list they were taken from.
std::vector<TNestedParts*> Borrow(const TUnits& Units) {
  std::vector<TNestedParts*> out;
  out.reserve(Units.size());
  for (const auto& u : Units) out.push_back(u.get());
  return out;
}

// An empty list gives back the invalid rectangle.
TRect2D UnionBox(const std::vector<TNestedParts*>& Sets) {
  TRect2D box = TRect2D::Invalid();
  for (const TNestedParts* s : Sets) box.Extend(s->BoundBox());
  return box;
}

// The block's parts have moved, so the stored polygons no longer fit. The second call is made for
// its effect alone; its result is not used.
void RenewOutline(TNestPartBlock& Block) {
  Block.GetPolygons()->Clear();
  Block.GetPolygons();
}

// Counts groups plus ungrouped parts without building units: ten parts with groups of three and
// two give 2 + 10 - 5 = 7. This holds as long as no part is in two groups.
std::int32_t CountBlockUnits(TNestPartBlock& Block) {
  std::int32_t inGroups = 0;
  for (const auto& g : Block.CoedgedGroups()) inGroups += static_cast<std::int32_t>(g->size());
  return static_cast<std::int32_t>(Block.CoedgedGroups().size()) + Block.NestedParts().Count() - inGroups;
}

// ---------------------------------------------------------------------------------------------
// Grouping through block division
// ---------------------------------------------------------------------------------------------

void MoveGroups(TNestedPartGroupList& From, TNestedPartGroupList& To) {
  for (auto& g : From) To.push_back(std::move(g));
  From.clear();
}

// Groups each piece by itself, first part by part, then in up to four rounds over units. With
// MergeAcross, further rounds run over the parts of all pieces together, which also brings in the
// single-part pieces skipped before.
TNestedPartGroupList AdjustPiecesToCommon(const TPartPieces& Pieces, bool MergeAcross, const TNsParam& Param) {
  const double t = PieceTolerance(Param);
  TNestedPartGroupList result;
  for (const auto& piece : Pieces) {
    if (piece->Count() <= 1) continue;
    TNestedPartGroupList pg;
    AdjustToCommon(*piece, Param, pg, t);
    for (std::int32_t i = 0; i < PieceIterations; ++i) {
      TUnits units = MakeCommonUnits(*piece, pg);
      const std::size_t before = pg.size();
      AdjustUnitsToCommon(Borrow(units), piece->BoundBox().InflatedRect(AreaMargin), Param, pg, t, false);
      // Another round is worth its time only if the last one merged groups: 5 to 3 goes on, 3 to 3
      // ends it, and so does a single remaining group.
      if (pg.size() >= before || pg.size() <= 1) break;
    }
    for (const auto& g : pg) result.push_back(g->Clone());
  }
  if (MergeAcross) {
    TNestedParts all(false);
    for (const auto& piece : Pieces)
      for (TNestedPart* p : *piece) all.Add(p);
    if (all.Empty()) return result;
    for (std::int32_t i = 0; i < PieceIterations; ++i) {
      TUnits units = MakeCommonUnits(all, result);
      const std::size_t before = result.size();
      AdjustUnitsToCommon(Borrow(units), all.BoundBox().InflatedRect(AreaMargin), Param, result, t, false);
      if (result.size() >= before) break;
    }
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------------------------

void AddCommonedGroupParts(const TNestedParts& Parts, TNestedPartGroupList& Groups) {
  // Gives each commoned group part that is in no group yet a group of its own. Parts already
  // listed are skipped, so a repeated call adds nothing; the block entry relies on this, as the
  // part walk may have made the call before.
  std::unordered_set<const TNestedPart*> grouped;
  for (const auto& g : Groups)
    for (const TNestedPart* p : *g) grouped.insert(p);
  for (TNestedPart* p : Parts) {
    auto* group = dynamic_cast<TNestPartGroup*>(p->Part());
    if (group == nullptr || !group->IsCommoned() || grouped.count(p) != 0) continue;
    Groups.push_back(std::make_unique<TPartGroup>(TPartGroup{p}));
    grouped.insert(p);
  }
}

// Appends to Groups and keeps what is there. The found groups are cloned because their set ends
// with this call. With coedging off or fewer than two parts it returns before the commoned group
// parts are added.
void AdjustToCommon(TNestedParts& Parts, const TNsParam& Param, TNestedPartGroupList& Groups, double Tol) {
  if (!Param.CanCoedge || Parts.Count() < 2) return;
  if (Tol < 0.0) Tol = WalkTolerance(Param);
  std::unique_ptr<TPlateCoedgeInfo> found = GroupPartsToCommon(Parts, Param, Tol);
  for (std::int32_t g = 0; g < found->GroupCount(); ++g) Groups.push_back(found->GetGroup(g).Clone());
  AddCommonedGroupParts(Parts, Groups);
}

// Runs one round over the units of a block that has groups. With a limit of two and no CoedgeAll
// it does nothing, since no group could grow. The unit list must live to the end, because the
// divided pieces point into it.
void AdjustBlockToCommon(TNestPartBlock& Block, const TNsParam& Param, bool Divide) {
  TNestedPartGroupList& groups = Block.CoedgedGroups();
  if (groups.empty() || !(Param.MaxCommonCount > 2 || Param.CoedgeAll)) return;
  TUnits units = MakeCommonUnits(Block.NestedParts(), groups);
  std::vector<TNestedParts*> all = Borrow(units);
  if (Divide) {
    bool succ = false;
    TPartSetPieces pieces = TBlockDivide::DividePartsByAxis(all, succ);
    if (succ) {
      // Each piece is walked alone, yet the full group list is passed along, so the groups of the
      // other pieces are kept. Joins across pieces are left to a later undivided round.
      for (const auto& piece : pieces)
        AdjustUnitsToCommon(piece, UnionBox(piece).InflatedRect(AreaMargin), Param, groups, -1.0, false);
      RenewOutline(Block);
      return;
    }
  }
  AdjustUnitsToCommon(all, Block.NestedParts().BoundBox().InflatedRect(AreaMargin), Param, groups, -1.0, true);
  RenewOutline(Block);
}

// Gives the number of unit rounds for a block: -1 means leave it alone, 0 the part walk only. By
// integer division 600 members give 3, 1000 give 1, 1500 give 0 and 2401 give -1. Without
// CoedgeAll the common limit caps it too: a limit of 5 allows 5 / 3 = 1 round.
std::int32_t BlockCommonIterations(std::int32_t Members, const TNsParam& Param) {
  if (Members <= 0) return -1;
  std::int32_t iterations = std::min(3, BlockPartLimit / Members - 1);
  if (iterations < 0) return iterations;
  if (!(Param.MaxCommonCount > 2 || Param.CoedgeAll)) return 0;
  if (!Param.CoedgeAll) iterations = std::min(Param.MaxCommonCount / 3, iterations);
  return iterations;
}

namespace {

void AdjustFreshBlock(TNestPartBlock& Block, const TNsParam& Param) {
  TNestedParts& members = Block.NestedParts();
  const std::int32_t n = members.Count();
  if (n == 0) return;
  const std::int32_t iterations = BlockCommonIterations(n, Param);
  if (iterations < 0) return;
  // In a block of one repeated shape, parts can only share edges with copies of themselves. If the
  // shape yields no lines against itself, the whole walk is spared.
  if (Block.IsSamePart()) {
    TNestPartShape* shape = members.First()->Part();
    TNestGeometricPack* pack = shape->GetGeometricInfo();
    if (pack == nullptr) return;
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
        shape->GetNestEngine(), *pack, nullptr, 0.0, Param.CoedgeMinLength, Param.CoedgeType == 1);
    std::unique_ptr<TAutoCoedgeInfoPack> self = calc->GetGroupResult();
    if (!self || self->Empty()) return;
  }
  if (Param.CoedgeAll && Block.FBlockType < 5 && !Block.IsPartBoundBoxOverlap(1e-6))
    AdjustToCommonNew(members, Param, Block.CoedgedGroups());
  else
    AdjustToCommon(members, Param, Block.CoedgedGroups(), -1.0);
  RenewOutline(Block);
  if (iterations == 0) return;

  std::int32_t c = CountBlockUnits(Block);
  if (c <= 1) return;
  std::int32_t made = 0;
  for (;;) {
    TStopwatch watch = TStopwatch::StartNew();
    const std::int32_t c0 = c;
    // Only the first round may divide the block, and only with more than three units. Later rounds
    // see it whole and can join across the former pieces.
    AdjustBlockToCommon(Block, Param, made == 0 && c > 3);
    c = CountBlockUnits(Block);
    ++made;
    watch.Stop();
    // The time is checked after a round, so a long round is finished rather than cut off. A round
    // that did not lower the unit count ends the loop as well.
    if (watch.ElapsedMilliseconds() > IterationTimeCap || made >= iterations || c <= 1 || c >= c0) break;
  }
}

}  // namespace

void AdjustToCommon(TNestPartBlock* Block, const TNsParam& Param) {
  if (Block == nullptr) return;
  try {
    if (!Block->CoedgedGroups().empty())
      AdjustBlockToCommon(*Block, Param, false);
    else
      AdjustFreshBlock(*Block, Param);
  } catch (...) {
    // Commoned group parts get their groups even when the adjustment failed, so the block keeps
    // them along with whatever was joined before the error.
    try {
      AddCommonedGroupParts(Block->NestedParts(), Block->CoedgedGroups());
    } catch (...) {
      // The first error is the one that passes on.
    }
    throw;
  }
  AddCommonedGroupParts(Block->NestedParts(), Block->CoedgedGroups());
}

void AdjustToCommonNew(TNestedParts& Parts, const TNsParam& Param, TNestedPartGroupList& Groups) {
  if (!Param.CanCoedge || Parts.Count() < 2) return;
  TNestedParts work(false);
  for (TNestedPart* p : Parts) work.Add(p);
  TNestedParts rest(false);
  TPieceRows blocks = TBlockDivide::DivideBlock(work, PieceTolerance(Param), rest);
  // The division counts as good when fewer than 11 percent of the parts are left over: of 50
  // parts, 5 may remain but not 6. With CoedgeType 1 any division is taken. Left-over parts are
  // not walked on this path and keep their place.
  const bool good = GoodRestShare * Parts.Count() > rest.Count() || Param.CoedgeType == 1;
  if (good) {
    for (const TPartPieces& block : blocks) {
      TNestedPartGroupList g = AdjustPiecesToCommon(block, true, Param);
      MoveGroups(g, Groups);
    }
    return;
  }
  bool succ = false;
  TPartPieces pieces = TBlockDivide::DividePartByAxis(work, succ);
  if (!succ) {
    AdjustToCommon(Parts, Param, Groups, -1.0);
    return;
  }
  // Runs backwards because handled pieces are erased on the way, which leaves the lower indexes
  // valid. A piece that divides again is grouped across its sub-pieces; those that do not are
  // grouped together below, each by itself.
  for (std::size_t i = pieces.size(); i-- > 0;) {
    bool subSucc = false;
    TPartPieces sub = TBlockDivide::DividePartByAxis(*pieces[i], subSucc);
    if (!subSucc) continue;
    TNestedPartGroupList g = AdjustPiecesToCommon(sub, true, Param);
    MoveGroups(g, Groups);
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
  }
  TNestedPartGroupList g = AdjustPiecesToCommon(pieces, false, Param);
  MoveGroups(g, Groups);
}

void OutputCoedgeInfo(const TAutoCoedgeInfoPack& Pack) {
  // Leaves before any polyline is built, so the call costs next to nothing while the log is off.
  if (!TGeometryLog::Enabled()) return;
  std::vector<TVPolyline2D> lines;
  lines.reserve(Pack.Items().size());
  for (const TAutoCoedgeInfo& info : Pack) lines.push_back(TPathUtils::CreatePolyline(info.NFPPath()));
  TGeometryLog::OutputDebugGeometry(lines, "lines");
}

}  // namespace quorvan
