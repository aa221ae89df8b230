// Which groups one shape's cluster receives (CalcGroups, TryCalcMabb; see GroupsCalcThread.h).
#include "grouping/GroupsCalcThread.h"
#include "grouping/GroupSelection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "containers/RTree.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/Point2D.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Chooses which part groups go into one shape's cluster. CalcGroups gathers pair candidates, may
// ask for an array-best group, mixes in common-edge candidates, and turns at most two candidates
// into regular groups. TryCalcMabb then works on the same cluster and may drop the regular groups
// again, so it has to run after them; free-type pairs with partner shapes come last. The searches
// go through a replaceable finder table, and counters shared by all calls limit how often the
// array-best, MABB and special-group-3 searches run.
constexpr double DegToRad = std::numbers::pi / 180.0;

TGroupFinders& FinderTable() {
  static TGroupFinders table = TGroupsCalcThread::DefaultFinders();
  return table;
}

// The no-recommendation flag: shapes whose pairs with a half-turned copy are not worth looking for.
bool NoRecommendation(TNestPartShape& s, const TNsParam& P) {
  // This answer switches off the plain pair search and the common-edge candidates in CalcGroups,
  // but not the array-best or MABB searches.
  const double fill = s.GetFillRatio();
  bool n = P.AngleStep <= 90 && fill < 0.38 && s.MabbRatio() < 0.42 && s.GetIsArc();
  if (!n && s.ArcType() == 2)
    n = P.OptimizeCount < 4 || (P.AngleStep <= 90 && MinAngleBetweenAxis(s.GetRegularAngle()) > 10.0);
  return n;
}

// The conditions of an array-best group, tested in their order (the budget test reads the
// counter once; the caller raises it).
bool ArrayBestWanted(TNestPartShape& s, const TNsParam& P, TNestPlates& Plates, const TGroupCandidates& C) {
  const double fill = s.GetFillRatio();
  const std::int32_t total = s.GetTotal();
  if (!(P.OptimizeCount >= 8 && P.AngleStep < 90 && !s.IsLock() && !s.GetIsArc() && total >= 2)) return false;
  const std::int32_t calced = TGroupsCalcThread::BestArrayCalced.load();
  const std::int32_t budget = TGroupsCalcThread::MaxBestArrayCt.load();
  // Large series get some room beyond the budget: with budget 10 and 15 already calculated, a
  // shape with 40 parts still passes, one with 30 does not.
  if (!(calced < budget || (budget >= 10 && calced < 20 && total >= 31))) return false;
  if (s.OutlinePoints() >= 650 && fill >= 0.9) return false;
  TNestPlate& plate0 = *Plates[0];
  const double avail = plate0.AvailArea();
  const double occupied = s.OccupiedArea(true);
  if (!(Plates.FirstCanNestIsRect(&s) || avail / s.GetHullArea() > 500.0 ||
        (calced < 3 && total * occupied > Plates.RemnantPlatesArea())))
    return false;
  // A single plate must be less than a quarter filled.
  if (Plates.Count() == 1 && !(plate0.NestedArea() / avail < 0.25)) return false;
  const std::int32_t rot = s.RotCount();
  if (!(rot > 1 || (rot == 1 && fill < 0.81) || (rot == 0 && fill < 0.68))) return false;
  // Reads the first candidate as the best one, at a time when the list holds just the plain pairs.
  if (C.Count() > 0 && C[0]->VeryGood()) return false;
  // From the fourth calculation on, the series must matter to the plate. Total 50, occupied area
  // 50 and available area 10000 miss the first test (2500 against 3500) but pass the second with
  // 12.5. The cast keeps the squared count out of integer overflow.
  if (calced >= 3 && !(total * occupied > 0.35 * avail ||
                       (total > 35 && static_cast<double>(total) * total * occupied / avail > 12.0)))
    return false;
  // A count is not compared with an area here: only the column count of plate 0's width.
  return total > s.YColCountMax(plate0.GetWidth());
}

// The skip rule of a plain candidate right after a common-edge one of the same width that is
// taller, or of the same height that is wider.
bool ShadowedByCommon(const TGroupCandidate& c, const TGroupCandidate& prev) {
  // Only the direct predecessor is compared. At equal width the taller pair has the larger area,
  // so the area order puts the common-edge pair in front of it.
  if (!prev.FIsCommon || c.FIsCommon) return false;
  // The tolerance grows with the size up to a cap: width 500 allows 0.005, width 20000 would give
  // 0.2 and is held to 0.1.
  if (TMathUtils::SameValue(c.FWidth, prev.FWidth, std::min(0.1, c.FWidth / 100000.0)) && c.FHeight > prev.FHeight)
    return true;
  return TMathUtils::SameValue(c.FHeight, prev.FHeight, std::min(0.1, c.FHeight / 100000.0)) && c.FWidth > prev.FWidth;
}

// Free-type pairs of the shape with its partner shapes, within 2,500 ms on the process clock, the
// first 31 partners and 9 groups made.
void AddFreeTypeGroups(TNestPartShape& s, TNestPartShapes& others, TNestDocument* NestDoc, const TNsParam& P,
                       const TGroupFinders& finders, TGroupCluster& cluster) {
  const TStopwatch watch = TStopwatch::StartNew();
  std::int32_t made = 0;
  TNestDocument* doc = NestDoc != nullptr ? NestDoc : s.NestDocument();
  const double totalHull = doc != nullptr ? doc->FNestingPartTotalHullArea : 0.0;
  // A partner is skipped when both series together stay under 1.5 % of the total hull area. With a
  // total of 100000 and 1000 taken by this shape, r is 500 and a partner series of 400 is passed
  // over. Without a document r is not positive and nobody is skipped.
  const double r = 0.015 * totalHull - s.GetTotal() * s.GetHullArea();
  auto regularRadian = [](TNestPartShape& shape) {
    const double a = shape.GetRegularAngle();
    return a > 0.0 && a < 360.0 ? a * DegToRad : 0.0;
  };
  const double a1 = regularRadian(s);
  const double fill = s.GetFillRatio();
  // This reorders the caller's list, not a copy.
  if (others.Count() > 5) others.SortByArea(false);
  const TRect2D noLimit = TRect2D::Invalid();
  for (std::int32_t i = 0; i < others.Count(); ++i) {
    TNestPartShape& o = *others[i];
    if (o.GetNestPriority() != s.GetNestPriority()) continue;
    // The time is checked only between partners, so a search that has begun runs to its end. The
    // index also counts partners that were passed over.
    if (watch.ElapsedMilliseconds() > 2500 || i > 30 || made > 8) break;
    if (o.GetTotal() * o.GetHullArea() < r) continue;
    const double oFill = o.GetFillRatio();
    bool aabb = true;
    double a2 = 0.0;
    if (P.AngleStep < 90) {
      a2 = regularRadian(o);
      // For fine angle steps the axis-parallel search needs two shapes without a regular angle or
      // two dense ones. Fill ratios 0.9 and 0.85 pass the second test; 0.98 and 0.74 fail it,
      // since the smaller must exceed 0.75.
      aabb = (a1 == 0.0 && a2 == 0.0 && fill + oFill > 1.1) || (fill + oFill > 1.7 && std::min(fill, oFill) > 0.75);
    }
    auto find = [&](TNestPartShape* first) {
      return aabb ? finders.TryCalcBestAABBGroup(first, &o, noLimit)
                  : finders.TryCalcBestMabbGroup(first, &o, a1, a2, noLimit);
    };
    std::unique_ptr<TFreeTypeGroup> g = find(&s);
    // The second attempt mirrors this shape alone; the partner goes in unmirrored, and its mirror
    // is merely required to exist. Hull areas 100 and 40 are close enough (60 < 68), 100 and 30
    // are not.
    if (g == nullptr && s.Mirror() != nullptr && o.Mirror() != nullptr && fill < 0.81 && oFill < 0.81 &&
        s.MabbRatio() + o.MabbRatio() < 1.6 &&
        std::fabs(s.GetHullArea() - o.GetHullArea()) < 0.68 * std::max(s.GetHullArea(), o.GetHullArea()))
      g = find(s.Mirror());
    if (g != nullptr) {
      g->FGroupType = 3;
      cluster.FreeTypeGroups().AddGroup(std::move(g));
      ++made;
    }
  }
}

}  // namespace

// Turns away shapes for which pairing promises little: two hulls above half the biggest plate
// already exceed its area, and a shape filling over 96.5 % leaves hardly any room to interlock.
bool PassesShapeFilters(TNestPartShape& Shape, const TNsParam& P, double BiggestPlateArea) {
  const double fill = Shape.GetFillRatio();
  if ((P.AngleStep == 90 || P.AngleStep == 180) && Shape.RotLimit() == 0) return false;
  if (Shape.GetHullArea() > 0.5 * BiggestPlateArea) return false;
  if (fill > 0.965) return false;
  return !((Shape.OutlinePoints() > 5000 || P.OptimizeCount < 2) && fill > 0.9);
}

void AddRegularGroups(const TNsParam& P, TNestDocument* NestDoc, const TGroupCandidates& C, TGroupCluster& Cluster,
                      const TCandidateSkip& Skip) {
  // Holds a box around the second part's position for each accepted candidate, so near-duplicates
  // are dropped. With a gap of 5, positions (100, 40) and (108, 46) give overlapping boxes, and
  // the later candidate is skipped.
  TRTree<std::int32_t> seconds(8);
  for (std::int32_t i = 0; i < C.Count() && Cluster.RegularGroups().Count() < 2; ++i) {
    const TGroupCandidate& c = *C[i];
    // The second position is read just below, so a shorter list must stop here.
    if (c.FTranses.size() < 2) throw ENestError("TGroupsCalcThread.CalcGroups: candidate without a second part");
    const TRect2D box = TRect2D(c.FTranses[1], c.FTranses[1]).InflatedRect(P.PartGapDist);
    if (seconds.MayIntersect(box)) continue;
    // The predecessor in the list counts even if it was itself skipped.
    if (i > 0 && ShadowedByCommon(c, *C[i - 1])) continue;
    if (Skip && Skip(c)) continue;
    // Only an accepted candidate enters the tree; a rejected one must not block its neighbours.
    Cluster.RegularGroups().Add(TPartGrouper::GeneratePartGroup(NestDoc, P.PartGapDist, c));
    seconds.Insert(i, box);
  }
}

std::int32_t AddCoedgeCandidates(TNestPartShape& Shape, const TNsParam& P, TGroupCandidates& C) {
  TGroupCandidates common;
  FinderTable().RecommendCoedgePartGroup(&Shape, 2, P.CoedgeMinLength, P.CoedgeType == 1, common);
  // The count is taken before the loop empties the list by moving its entries over to C.
  const std::int32_t count = common.Count();
  while (common.Count() > 0) C.Add(common.Extract(0));
  // The new entries went to the end, so the area order that AddRegularGroups and ShadowedByCommon
  // build on has to be restored.
  if (count > 0) C.SortByArea();
  return count;
}

void FinishPairGroups(const TNsParam& P, TNestDocument* NestDoc, const TGroupCandidates& C, std::int32_t CommonCount,
                      TGroupCluster& Cluster) {
  // The twin is used only when the list holds one plain candidate and no common-edge ones.
  if (CommonCount == 0 && C.Count() == 1 && C[0]->FTwinGroup != nullptr)
    Cluster.SetTwinGroup(TPartGrouper::GeneratePartGroup(NestDoc, P.PartGapDist, *C[0]->FTwinGroup));
  // The answer can be ignored, because a refused try leaves the group unchanged.
  if (P.CanCoedge && Cluster.BestArrayGroup() != nullptr)
    TPartGrouper::TryCoedgeGroupInPlace(Cluster.BestArrayGroup(), P);
  TNestPartGroupList& regular = Cluster.RegularGroups();
  // The second group survives only if the first is not better than it.
  if (regular.Count() == 2 && regular[0]->BetterThan(*regular[1])) regular.Delete(1);
}

bool TGroupsCalcThread::PassesGroupFilters(TNestPartShape* Shape, const TNsParam& P, double BiggestPlateArea) {
  if (Shape == nullptr) throw ENestError("TGroupsCalcThread.PassesGroupFilters: no shape");
  TNestPartShape& s = *Shape;
  if (s.Priority() == -2 || !PassesShapeFilters(s, P, BiggestPlateArea)) return false;
  return !(s.RotCount() == 0 && s.SimilarToCircle(false));
}

TGroupFinders TGroupsCalcThread::DefaultFinders() {
  TGroupFinders f;
  f.RecommendPartGroup = &TPartGrouper::RecommendPartGroup;
  f.RecommendCoedgePartGroup = &TPartGrouper::RecommendCoedgePartGroup;
  f.CalcArrayBestGroup = &TPartGrouper::CalcArrayBestGroup;
  f.TryCalcMinMabbGroup = &TPartGrouper::TryCalcMinMabbGroup;
  f.TryCalcSpecialGroup3 = &TPartGrouper::TryCalcSpecialGroup3;
  f.TryCalcBestAABBGroup = &TPartGrouper::TryCalcBestAABBGroup;
  f.TryCalcBestMabbGroup = &TPartGrouper::TryCalcBestMabbGroup;
  return f;
}

const TGroupFinders& TGroupsCalcThread::Finders() { return FinderTable(); }

// CalcGroups holds a reference to the table while it runs and this assignment takes no lock, so
// replace the finders before calculations start. Entries are called without a check, so a new
// table must fill every one.
void TGroupsCalcThread::SetFinders(TGroupFinders Finders) { FinderTable() = std::move(Finders); }

std::unique_ptr<TGroupCluster> TGroupsCalcThread::CalcGroups(TNestPartShape* Shape, TNestPartShapes* OtherParts,
                                                             const TNsParam& Param, TNestPlates* Plates,
                                                             double BiggestPlateArea, TNestDocument* NestDoc,
                                                             bool Qualify, TGroupsCalcThread* Thread) {
  if (Plates == nullptr || Plates->Empty()) throw ENestError("TGroupsCalcThread.CalcGroups: no plates");
  // The cast also yields null for a null Shape, so this check must stay ahead of the dereference
  // below.
  if (dynamic_cast<TNestPart*>(Shape) == nullptr) throw ENestError("TGroupsCalcThread.CalcGroups: not a part");
  const TGroupFinders& finders = Finders();
  const TNsParam& P = Param;
  TNestPartShape& s = *Shape;
  auto cluster = std::make_unique<TGroupCluster>();
  // A shape that fails the filters gets an empty cluster, not null.
  if (Qualify && !PassesGroupFilters(Shape, P, BiggestPlateArea)) return cluster;

  const double fill = s.GetFillRatio();
  const std::int32_t total = s.GetTotal();
  const bool noRecommend = NoRecommendation(s, P);

  TGroupCandidates C;
  if (total > 1 && !noRecommend) finders.RecommendPartGroup(Shape, 2, C, true, true);
  // Without a candidate the limit is two bounding boxes side by side: a 30 by 20 part gives 1200.
  const double areaLimit = C.Count() > 0 ? C[0]->FArea : 2.0 * s.BoundBox().AreaAbs();

  // Must come before the common-edge candidates join C, since both the limit and the test look at
  // the best plain pair.
  if (ArrayBestWanted(s, P, *Plates, C)) {
    // Counted before the search, so a search that yields no group uses up budget too.
    BestArrayCalced.fetch_add(1);
    finders.CalcArrayBestGroup(Shape, *cluster, areaLimit, BiggestPlateArea);
  }

  const std::int32_t commonCount = P.CanCoedge && !noRecommend && total > 1 ? AddCoedgeCandidates(s, P, C) : 0;

  const bool slender = P.AngleStep < 90 && fill < 0.42 && s.MabbRatio() < 0.4;
  const bool arc = s.GetIsArc();
  AddRegularGroups(P, NestDoc, C, *cluster, [&](const TGroupCandidate& c) {
    // An arc candidate with score 55 and fill ratio 0.65 is skipped here, while the same values on
    // a slender shape pass both rules. The array score below is worked out only once the fill
    // ratio is under 0.6.
    if (arc && c.FScore < 60.0 && c.FillRatio() < 0.67) return true;
    return (slender || arc) && c.FillRatio() < 0.6 && s.CalcArrayMinScore() < 0.66;
  });

  FinishPairGroups(P, NestDoc, C, commonCount, *cluster);
  TNestPartGroupList& regular = cluster->RegularGroups();

  if (MabbGroupCalced.load() < MaxMabbGroupCt.load() && total > 1 && !s.IsLock() && s.RotCount() > 0 && fill < 0.86)
    TryCalcMabb(Shape, P, Plates, *cluster, Thread);

  // Asked again from the cluster, because TryCalcMabb may have freed the group as a duplicate.
  if (TFreeRotGroup* mabb = cluster->MinMabbGroup(); mabb != nullptr && s.ArcType() >= 1) {
    const double mabbArea = mabb->BoundBox().AreaAbs();
    // Runs backwards so that a deletion does not shift entries still to be visited.
    for (std::int32_t i = regular.Count() - 1; i >= 0; --i) {
      TNestPartGroup& g = *regular[i];
      // A regular group goes when the MABB group is clearly smaller and not much longer: areas 800
      // against 1000 (0.8) and lengths 130 against 100 (1.3) delete it.
      if (mabbArea / g.BoundBox().AreaAbs() < 0.86 && mabb->Length() / g.Length() < 1.35) regular.Delete(i);
    }
  }

  if (P.StrategyLevel >= 1 && P.AngleStep <= 90 && OtherParts != nullptr && !OtherParts->Empty() && !s.IsLock())
    AddFreeTypeGroups(s, *OtherParts, NestDoc, P, finders, *cluster);
  return cluster;
}

// Tries to add a MABB group and weighs it against the regular groups. True means that the finder
// made a group; the cluster may no longer hold it on return.
bool TGroupsCalcThread::TryCalcMabb(TNestPartShape* Shape, const TNsParam& Param, TNestPlates* Plates,
                                    TGroupCluster& Cluster, TGroupsCalcThread* Thread) {
  if (Plates == nullptr || Plates->Empty()) throw ENestError("TGroupsCalcThread.TryCalcMabb: no plates");
  const TNsParam& P = Param;
  TNestPartShape& s = *Shape;
  const double fill = s.GetFillRatio();
  const std::int32_t total = s.GetTotal();
  if (P.AngleStep >= 89) return false;
  if (s.RotCount() == 1 && fill > 0.8) return false;
  const std::int32_t calced = MabbGroupCalced.load();
  if (calced > 2 && total < 4) return false;
  // After the first success, short series are refused: plate width 1500 and part length 100 give
  // 30, so 20 parts are too few.
  if (calced > 0 && 2.0 * (*Plates)[0]->GetWidth() / s.Length() > total) return false;

  const std::int32_t k = Plates->FirstCanHold(Shape);
  if (k < 0) return false;
  TNestPlate& plate = *(*Plates)[k];
  // Roughly how many parts the plate takes by area; high values make the search less worthwhile.
  const double q = plate.AvailArea() / s.OccupiedArea(true);
  if (q > 1000.0 && fill > 0.5) return false;
  if (q > 350.0 && Cluster.BestArrayGroup() != nullptr) return false;

  const TGroupFinders& finders = Finders();
  const bool made = finders.TryCalcMinMabbGroup(Shape, Cluster);

  if (TFreeRotGroup* mabb = Cluster.MinMabbGroup(); mabb != nullptr) {
    // Has to precede the size comparison, because a common edge moves the second part and changes
    // the box.
    TPartGrouper::TryCoedgeGroupInPlace(mabb, P);
    TNestPartGroupList& regular = Cluster.RegularGroups();
    if (!regular.Empty()) {
      const TRect2D mabbBox = mabb->BoundBox();
      const TRect2D firstBox = regular[0]->BoundBox();
      // Equal boxes mean that the turned group gains nothing over the first regular one. The local
      // pointer is dead after the release and must not be used below.
      if (Rect2DSizeEquals(mabbBox, firstBox, 0.001))
        Cluster.FreeMinMabbGroup();
      else if (fill < 0.75 && s.GetRegularRatio() > 1.25 * fill && mabbBox.AreaAbs() < firstBox.AreaAbs() / 1.2)
        regular.Clear();
    }
  }

  // Special group 3 is tried without a thread object, or by one with a low number that has
  // finished nothing yet. It does not depend on whether a MABB group was made.
  const bool kind3Thread = Thread == nullptr || (Thread->FCalcedCount.load() == 0 && Thread->FCurrId < 2);
  if (kind3Thread && SpecGroup3Calced.load() < MaxSpecGroup3Ct.load() && P.StrategyLevel != 0) {
    SpecGroup3Calced.fetch_add(1);
    finders.TryCalcSpecialGroup3(Shape, plate.BoundBox(), Cluster, P);
  }

  // Unlike the other two counters, this one rises only on success, even when the group was dropped
  // as a duplicate.
  if (made) MabbGroupCalced.fetch_add(1);
  return made;
}

}  // namespace quorvan
