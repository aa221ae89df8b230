/*
 * Picks which stock sheet sizes, and how many of each, a job of mainly rectangular parts should
 * use. The constructors reduce parts to boxes and plates to a list of sizes with counts;
 * AutoChoose then packs trial sheets, repeats the best packing and books its parts until none
 * remain, with two shortcuts that pack nothing. FPartFlag gates the choice: below 1 the answer is
 * an empty list, meaning no recommendation. Packed rectangles refer to parts by position in
 * FPartsNum, so a packing is tied to that list as it stood when it was made. The class-level
 * operations chain choosers per priority class and carry the answer back to the plates.
 */
#include "multiplate/PlatesChooser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "jobmodel/plates/PlateSizeCompare.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "platform/solver/KnapsackSolver.h"

namespace quorvan {

namespace {

// Start value of the minimum searches; negated, it starts the maximum search in
// RecomputePlateAreas.
constexpr double kMaxSingle = 3.4028234663852886e38;
// Checked once before each round of AutoChoose, so a round that has begun may run past it. The
// rounds already chosen are kept.
constexpr std::int64_t kChooseBudgetMs = 20000;

bool ContainsCode(const std::vector<std::int64_t>& codes, std::int64_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Long side over short side, so the orientation does not matter: 3000 x 1500 and 1500 x 3000 both
// give 2. A box without width or height gives 0.
double RectRatio(const TRect2D& r) {
  const double a = std::fabs(r.Width());
  const double b = std::fabs(r.Height());
  const double lo = std::min(a, b);
  return lo > 0.0 ? std::max(a, b) / lo : 0.0;
}

}  // namespace

void TNestPlatesChooser::Init(const TNsParam& Param) {
  FPartFlag = 0;
  FNestParam = Param;
  // A gap of 0 also makes GenerateChoosedBlock mark its blocks as commoned.
  FNestGap = GetCoedgeType(Param) == 2 ? 0.0 : Param.PartGapDist;
  FMaxPlateArea = 0.0;
  FTotalSpaceArea = 0.0;
  FPlates.Clear();
}

// Plates that already carry a continued nest are not offered as sizes; their free area is summed
// for the test further down. Non-rectangular plates are skipped.
TNestPlatesChooser::TNestPlatesChooser(const TNestPartShapes& Parts, TNestPlates& Plates, const TNsParam& Param,
                                       TGroupClusterDict* Clusters) {
  Init(Param);
  double continuedFree = 0.0;
  for (TNestPlate* plate : Plates) {
    if (plate->ContinueNested() >= 1) {
      continuedFree += plate->AvailArea() - plate->NestedArea();
      continue;
    }
    if (!plate->IsRect()) continue;
    if (plate->Ratio() > 1 && plate->ContinueNested() == 0) {
      FPartFlag = -5;
      break;
    }
    const TRect2D box = plate->BoundBox();
    // The box is compared with the last entry alone, so equal sizes merge when they are
    // neighbours: A, A, B, A gives the three entries A, B, A.
    if (!FPlates.Empty() && Rect2DSizeEquals(FPlates[FPlates.Count() - 1].Rect, box, 1e-9)) {
      FPlates[FPlates.Count() - 1].Ratio += plate->Ratio();
    } else {
      FPlates.Add(TNestSpace(box, FNestParam.AlterableSize < 0 ? plate->Ratio() : plate->Amount(), false));
    }
  }
  for (const TNestSpace& s : FPlates) FMaxPlateArea = std::max(FMaxPlateArea, s.Area());
  FTotalHullArea = Parts.TotalHullArea();
  // Leaving here keeps FPartFlag at 0 or -5, so nothing is recommended while the continued plates
  // still offer much room. With a hull area of 10 and 2 free, the share is 0.2 and the constructor
  // stops; with 1 free it goes on.
  if (FTotalHullArea > 0.0 && continuedFree / FTotalHullArea > 0.15) return;
  // A plate list cut short by a multi-ratio continued plate is never recommended from.
  if (FPartFlag == -5) return;
  BuildParts(Parts, Clusters, false);
}

// Takes sizes that an earlier chooser has already merged and trimmed, as AutoRecommend does for
// the second and later priority classes. There are no continued plates to weigh here.
TNestPlatesChooser::TNestPlatesChooser(const TNestPartShapes& Parts, const TNestSpaceList& Spaces,
                                       const TNsParam& Param, TGroupClusterDict* Clusters) {
  Init(Param);
  FPlates = Spaces;
  for (const TNestSpace& s : FPlates) FMaxPlateArea = std::max(FMaxPlateArea, s.Area());
  FTotalHullArea = Parts.TotalHullArea();
  BuildParts(Parts, Clusters, true);
}

// Turns each shape into one or two rectangles, decides from hull-area shares whether the job is
// rectangular enough, moves the boxes to the origin and finally trims the size list. When the
// shares fail it returns early, with the boxes unmoved and the sizes untrimmed.
void TNestPlatesChooser::BuildParts(const TNestPartShapes& Parts, TGroupClusterDict* Clusters, bool FromSpaces) {
  FMinRectArea = kMaxSingle;
  double rectLike = 0.0;
  double notRect = 0.0;
  // FPartsNum and FOriShapes must grow together, because the loop that moves the boxes pairs them
  // by index.
  auto addRect = [this](TNestPartShape* shape, const TRect2D& rect, std::int32_t amount) {
    FPartsNum.emplace_back(amount, 0, rect);
    FOriShapes.push_back(shape);
  };
  for (TNestPartShape* shape : Parts) {
    const double fill = shape->GetFillRatio();
    const std::uint8_t feature = shape->GetShapeFeature();
    const std::int32_t total = shape->GetTotal();
    const double hull = total * shape->GetHullArea();
    // Such a shape is packed by its own box. One that gets here by feature with a fill of 0.8 or
    // less adds to neither share: it does not count as rectangular, nor does it count against the
    // job.
    if (fill > 0.88 || feature == 2 || feature == 3) {
      const TRect2D box = shape->BoundBox();
      addRect(shape, box, total);
      if (fill > 0.8) rectLike += hull;
      if (FromSpaces) FMinRectArea = std::min(FMinRectArea, box.AreaAbs());
      continue;
    }
    TNestPartGroup* group = nullptr;
    if (TGroupCluster* cluster = Clusters != nullptr ? Clusters->FindCluster(shape) : nullptr) {
      // The first regular group is taken if its score is above 55 or its fill above 0.91;
      // otherwise the cluster's MinMabbGroup replaces it. If that is null too, the shape is
      // handled singly below.
      group = cluster->FirstRegularGroup();
      if (group == nullptr || (group->GetScore() <= 55.0 && group->GetFillRatio() <= 0.91))
        group = cluster->MinMabbGroup();
    }
    if (group != nullptr) {
      const TRect2D box = group->BoundBox();
      // A group box stands for two copies, and an odd copy gets its own box below: 7 copies become
      // 3 pairs and 1 single. A single copy leaves a pair entry with amount 0, which DeductPartNum
      // drops at its next compaction.
      addRect(group, box, total / 2);
      if (group->GetFillRatio() > 0.88) rectLike += hull;
      if (FromSpaces) FMinRectArea = std::min(FMinRectArea, box.AreaAbs());
      if (total % 2 != 0) addRect(shape, shape->BoundBox(), 1);
      continue;
    }
    notRect += hull;
    if (FNestParam.AngleStep < 90) {
      // The box may belong to a turned shape. The angle is remembered so that GenerateChoosedBlock
      // can turn the real part the same way; no entry means no turn.
      double rot = 0.0;
      const TRect2D box = shape->MabbBnd(rot);
      if (rot != 0.0) FShapeRotDict[shape] = rot;
      addRect(shape, box, total);
    } else {
      addRect(shape, shape->BoundBox(), total);
    }
  }
  // A RecommendLevel other than 0 waives both share tests. Otherwise, of a hull area of 100, at
  // most 15 may be irregular and at least 85 must be rectangular. A total of 0 fails both, which
  // also avoids the division.
  const bool levelOn = FNestParam.RecommendLevel != 0;
  const bool notRectOk = levelOn || (FTotalHullArea > 0.0 && notRect / FTotalHullArea <= 0.15);
  const bool rectOk = levelOn || (FTotalHullArea > 0.0 && rectLike / FTotalHullArea >= 0.85);
  // Choosers built from a size list with NestPriority of 0 or more pass whatever their shares, so
  // a later priority class is not refused for its shape mix.
  if ((notRectOk && rectOk) || (FromSpaces && FNestParam.NestPriority >= 0)) {
    FPartFlag = 1;
  } else {
    // With 10 of 100 irregular but just 80 rectangular the flag is -2; with 20 irregular it is -1.
    // Both make AutoChoose answer an empty list.
    FPartFlag = notRectOk ? -2 : -1;
    return;
  }
  for (std::size_t i = 0; i < FPartsNum.size(); ++i) {
    TNestRect& r = FPartsNum[i];
    // A box with its lower corner at (120, 40) is shifted by (-120, -40). The shift is kept per
    // shape because the real part needs the same move when a packing is turned back into parts.
    const TPoint2D corner(r.Rect.xmin, r.Rect.ymin);
    r.Rect = r.Rect.Offset(TPoint2D(-corner.x, -corner.y));
    TNestPartShape* shape = FOriShapes[i];
    // FCurrShapes starts as a copy of FOriShapes but shrinks along with FPartsNum; FOriShapes
    // stays whole, so ProcessResult can still count the priorities of the job.
    FCurrShapes.push_back(shape);
    FShapeTransDict[shape] = TPoint2D(-corner.x, -corner.y);
    const double a = r.Area();
    FMaxRectArea = std::max(FMaxRectArea, a);
    if (!FromSpaces) FMinRectArea = std::min(FMinRectArea, a);
    FLeastPartArea += a * r.Amount;
    FLeastPartAmount += r.Amount;
  }
  // Small plates.
  if (FLeastPartAmount * FMinRectArea < FMaxPlateArea && FPlates.Count() > 5) {
    // A sheet with less area than the smallest box cannot hold any of them. For a chooser built
    // from spaces the bar is twice that area.
    const double lowest = FromSpaces ? 2.0 * FMinRectArea : FMinRectArea;
    auto& items = FPlates.Items();
    items.erase(std::remove_if(items.begin(), items.end(), [lowest](const TNestSpace& s) { return s.Area() < lowest; }),
                items.end());
  }
  // Big plates.
  FTotalSpaceArea = FPlates.TotalArea();
  // Drops a size whose single sheet far exceeds the whole job while the other sizes still cover
  // it. With parts of 10, a sheet of 13 goes if the others offer 20, since 13 > 12 and 20 > 13.5.
  // Walking backwards keeps the indexes valid after Delete, and the last remaining size stays.
  for (std::int32_t i = FPlates.Count() - 1; i >= 0 && FPlates.Count() > 1; --i) {
    const double total = FPlates[i].TotalArea();
    if (FPlates[i].Area() > 1.2 * FLeastPartArea && FTotalSpaceArea - total > 1.35 * FLeastPartArea) {
      FPlates.Delete(i);
      FTotalSpaceArea -= total;
    }
  }
  // Many kinds.
  if (FTotalSpaceArea > 1.1 * FLeastPartArea && FPlates.Count() > 20 && (FromSpaces || FNestParam.AlterableSize < 0)) {
    FPlates.SortByTotalArea();
    double sum = 0.0;
    for (std::int32_t i = 0; i < FPlates.Count(); ++i) {
      sum += FPlates[i].TotalArea();
      // At least nine sizes are kept, and enough area to leave a choice: for parts of 100 and a
      // current sheet of 5, the kept sizes must sum to more than 150, as 100 + 10 * 5 exceeds 120.
      if (i > 7 && sum > 1.2 * FLeastPartArea && sum > FLeastPartArea + 10.0 * FPlates[i].Area()) {
        while (FPlates.Count() > i + 1) FPlates.Delete(FPlates.Count() - 1);
        break;
      }
    }
  }
  // The starting area is kept because FLeastPartArea shrinks with each booked round, and
  // AutoChoose compares against both.
  FInitPartArea = FLeastPartArea;
  RecomputePlateAreas(std::vector<bool>(static_cast<std::size_t>(FPlates.Count()), false));
}

// Skip is indexed by position in FPlates and must be at least as long. An empty list gives zeros
// instead of the search start values.
void TNestPlatesChooser::RecomputePlateAreas(const std::vector<bool>& Skip) {
  FMinPlateArea = kMaxSingle;
  FMaxPlateArea = -kMaxSingle;
  FTotalPlateArea = 0.0;
  for (std::int32_t i = 0; i < FPlates.Count(); ++i) {
    if (Skip[static_cast<std::size_t>(i)]) continue;
    FMinPlateArea = std::min(FMinPlateArea, FPlates[i].Area());
    FMaxPlateArea = std::max(FMaxPlateArea, FPlates[i].Area());
    FTotalPlateArea += FPlates[i].TotalArea();
  }
  if (FPlates.Empty()) FMinPlateArea = FMaxPlateArea = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Class-level operations

std::unique_ptr<TNestSpaceList> TNestPlatesChooser::AutoRecommend(const TNestPartShapes& Parts, TNestPlates& Plates,
                                                                  const TNsParam& Param, TGroupClusterDict* Clusters) {
  // With a priority other than 0 one chooser handles the parts together. With 0 the classes are
  // served in turn, each from the sheets that the classes before it left over.
  if (Param.NestPriority != 0) {
    TNestPlatesChooser chooser(Parts, Plates, Param, Clusters);
    return chooser.AutoChoose();
  }
  auto result = std::make_unique<TNestSpaceList>();
  // This looks at the whole job first, so the classes are not started when the job as a whole does
  // not qualify.
  if (!CanbeRecommended(Parts, Plates, Param, Clusters)) return result;
  const TNestPartShapesList classes = Parts.ClassifyByPriority(false);
  TNestSpaceList running;
  std::unique_ptr<TNestSpaceList> previous;
  bool first = true;
  for (const std::unique_ptr<TNestPartShapes>& cls : classes) {
    if (!cls || cls->Empty()) continue;
    std::unique_ptr<TNestSpaceList> answer;
    if (first) {
      TNestPlatesChooser chooser(*cls, Plates, Param, Clusters);
      // The copy must be taken before AutoChoose, which reorders the chooser's sizes and uses up
      // their counts. DeductSpaceList then takes off just what was really chosen.
      running = chooser.FPlates;
      answer = chooser.AutoChoose();
      first = false;
    } else {
      if (previous) DeductSpaceList(running, *previous);
      TNestPlatesChooser chooser(*cls, running, Param, Clusters);
      answer = chooser.AutoChoose();
    }
    // A class without an answer ends the chain. What earlier classes chose stays in the result, so
    // the same size may appear there once per class.
    if (!answer || answer->Empty()) break;
    for (const TNestSpace& s : *answer) result->Add(s);
    previous = std::move(answer);
  }
  return result;
}

// Runs the constructor's preparation without packing anything. Fewer than two sizes leave nothing
// to choose between.
bool TNestPlatesChooser::CanbeRecommended(const TNestPartShapes& Parts, TNestPlates& Plates, const TNsParam& Param,
                                          TGroupClusterDict* Clusters) {
  TNestPlatesChooser chooser(Parts, Plates, Param, Clusters);
  return chooser.FPartFlag >= 1 && chooser.FPlates.Count() >= 2;
}

std::unique_ptr<TNestSpaceList> TNestPlatesChooser::CreateResultSpaces(const TNestSpaceList& Recommended,
                                                                       TNestPlates& Plates) {
  // Maps each size code to the original box of the first plate with that code, since emplace keeps
  // an existing entry. Recommended sizes without such a plate are left out of the answer.
  std::map<std::int64_t, TRect2D> boxes;
  for (TNestPlate* plate : Plates) {
    if (!plate->IsRect() || plate->ContinueNested() >= 1) continue;
    boxes.emplace(plate->SizeCode(), plate->OriginalBoundBox());
  }
  auto result = std::make_unique<TNestSpaceList>();
  for (const TNestSpace& s : Recommended) {
    const auto it = boxes.find(RectangleSizeCode(s.Rect));
    if (it == boxes.end()) continue;
    result->Add(TNestSpace(it->second, s.Ratio, s.IsUdf));
  }
  return result;
}

bool TNestPlatesChooser::RestoreRecommendOrder(const TNestSpaceList& Recommended, TNestPlates& Plates) {
  if (Recommended.Empty()) return false;
  std::map<std::int64_t, std::vector<TNestPlate*>> queues;
  for (TNestPlate* plate : Plates)
    if (plate->IsRect() && plate->ContinueNested() < 1) queues[plate->SizeCode()].push_back(plate);
  // Every sheet must find its plate before any plate is numbered. A plate that stands for
  // several identical sheets (its ratio) takes that many sheets and the order of its first one.
  std::map<std::int64_t, std::int64_t> wanted;
  for (const TNestSpace& s : Recommended) wanted[RectangleSizeCode(s.Rect)] += std::max(0, s.Ratio);
  for (const auto& [code, n] : wanted) {
    std::int64_t have = 0;
    const auto it = queues.find(code);
    if (it != queues.end())
      for (TNestPlate* plate : it->second) have += std::max(1, plate->Ratio());
    if (n > have) throw ENestError("Error Message");
  }
  // Example: A has plates for 3 and 1 sheets, and the answer is A x 2, B x 1, A x 2. The first A
  // plate gets order 0, B gets 2, the third A sheet still comes from the first plate, and the
  // second A plate gets 4.
  struct TCursor {
    std::size_t Plate = 0;
    std::int32_t Used = 0;  // sheets taken from the current plate
  };
  std::map<std::int64_t, TCursor> next;
  std::int32_t order = 0;
  for (const TNestSpace& s : Recommended) {
    const std::int64_t code = RectangleSizeCode(s.Rect);
    // A size without plates gets an empty queue here. It is not read, because the check above has
    // thrown for such a size unless its count is 0 or less.
    std::vector<TNestPlate*>& queue = queues[code];
    TCursor& at = next[code];
    for (std::int32_t k = 0; k < s.Ratio; ++k) {
      TNestPlate* plate = queue[at.Plate];
      if (at.Used == 0) plate->SetRecommendOrder(order);
      ++order;
      if (++at.Used >= std::max(1, plate->Ratio())) {
        ++at.Plate;
        at.Used = 0;
      }
    }
  }
  Plates.SortByRecommendOrder();
  return true;
}

// Lowers counts by size code. Used-up sizes stay in the list with a count of 0, and the trial loop
// passes over them.
void TNestPlatesChooser::DeductSpaceList(TNestSpaceList& Spaces, const TNestSpaceList& Chosen) {
  std::map<std::int64_t, std::int32_t> index;
  for (std::int32_t i = 0; i < Spaces.Count(); ++i) index[RectangleSizeCode(Spaces[i].Rect)] = i;
  for (const TNestSpace& s : Chosen) {
    const auto it = index.find(RectangleSizeCode(s.Rect));
    if (it != index.end()) Spaces[it->second].Ratio -= s.Ratio;
  }
}

// ---------------------------------------------------------------------------------------------
// Result shaping

void TNestPlatesChooser::ProcessResult(TNestSpaceList& Result) {
  // Priority 1 gets spare sheets, between 1 and 20, taken one by one from the smallest size still
  // in stock. With 60 sheets and 3 priorities, 60 / 15 * sqrt(3 / 1.2) is about 6.3, so 6 are
  // added, or fewer if the stock runs out.
  if (FNestParam.NestPriority == 1) {
    std::set<std::int32_t> kinds;
    for (TNestPartShape* s : FOriShapes) kinds.insert(s->GetNestPriority());
    const double raw = Result.TotalRatio() / 15.0 * std::sqrt(static_cast<double>(kinds.size()) / 1.2);
    const std::int32_t extra = std::min(20, std::max(1, static_cast<std::int32_t>(std::nearbyint(raw))));
    for (std::int32_t k = 0; k < extra; ++k) {
      std::int32_t pick = -1;
      for (std::int32_t i = 0; i < FPlates.Count(); ++i)
        if (FPlates[i].Ratio > 0 && (pick < 0 || FPlates[i].Area() < FPlates[pick].Area())) pick = i;
      if (pick < 0) break;
      Result.Add(TNestSpace(FPlates[pick].Rect, 1, false));
      --FPlates[pick].Ratio;
    }
  }
  // Rounds that picked the same size become one entry. The sort then replaces the order in which
  // the sizes were chosen.
  TNestSpaceList merged;
  for (const TNestSpace& s : Result) {
    bool joined = false;
    for (TNestSpace& m : merged)
      if (Rect2DSizeEquals(m.Rect, s.Rect, 1e-6)) {
        m.Ratio += s.Ratio;
        joined = true;
        break;
      }
    if (!joined) merged.Add(s);
  }
  merged.SortByTotalArea();
  Result = merged;
}

// ---------------------------------------------------------------------------------------------
// Trial packing, repeat count and deduction

TNestedRects TNestPlatesChooser::SingleKindNest(const TRect2D& Plate, std::int32_t J) const {
  // The Id is the position in FPartsNum, which lets CalcCutRatio and DeductPartNum find the stock
  // again. Copies beyond the stock are cut from the end of the packing before it is returned.
  TNestRect rect = FPartsNum[static_cast<std::size_t>(J)];
  rect.Id = J;
  TNestedRects packing;
  const std::int32_t ub = TRecursiveFiveblockNest::BarnesUpbound(Plate.Width(), Plate.Height(),
                                                                 rect.Width() + FNestGap, rect.Height() + FNestGap);
  // The five-block search is kept for bounds of 1 to 80 with stock for at least 80 percent of the
  // bound. With a bound of 40, 36 copies use it, while 30 copies (0.75) take the plain nest.
  if (ub > 80 || ub == 0 || static_cast<double>(rect.Amount) / ub < 0.8) {
    bool full = false;
    TRectangleNest(Plate, rect, FNestGap).SingleNest(packing, full);
  } else {
    TRecursiveFiveblockNest(Plate, rect, FNestGap, 2).SingleNest(packing, -1, 0);
  }
  while (packing.Count() > std::max(0, rect.Amount)) packing.Delete(packing.Count() - 1);
  return packing;
}

TNestedRects TNestPlatesChooser::RunDfsNest(const TRect2D& Plate) const {
  if (FPartsNum.size() == 1) return SingleKindNest(Plate, 0);
  TRectPacking packer(Plate, FPartsNum, FNestGap, false);
  TNestedRectsDFSList strips;
  const double usage = packer.Packing(strips);
  TNestedRects answer;
  for (const TNestedRectsDFS& strip : strips) answer.AddRange(strip);
  const double plateArea = Plate.AreaAbs();
  // A second try when few kinds fill the sheet badly near the end of the job: the box kind picked
  // by FindRectAreaMax is packed alone. On a plate of 10 at usage 0.7, a box of 1 with 9 copies
  // qualifies (9 > 8), and 8 placed copies win because 0.8 > 0.705.
  if (FPartsNum.size() < 12 && usage < 0.75 && plateArea > 0.0 && FLeastPartArea / plateArea > 1.35 &&
      FLeastPartArea / plateArea < 3.5) {
    const std::int32_t j = FindRectAreaMax(FPartsNum);
    if (j >= 0) {
      const TNestRect& r = FPartsNum[static_cast<std::size_t>(j)];
      const double a = r.Area();
      if (a > plateArea / 20.0 && a * r.Amount > (usage + 0.1) * plateArea) {
        TNestedRects single = SingleKindNest(Plate, j);
        if (single.Count() * a / plateArea > usage + 0.005) answer = std::move(single);
      }
    }
  }
  return answer;
}

double TNestPlatesChooser::GetTotalArea(const TNestedRects& Rects) const {
  double sum = 0.0;
  for (const TNestedRect& r : Rects) sum += r.NestRect.Area();
  return sum;
}

// Finds how often one packing can be repeated: the smallest stock divided by copies used, capped
// by the sheets at hand. For 10 sheets, stocks of 17 and 9 and a packing that uses 4 and 3, this
// is min(10, 4, 3) = 3. An answer of 0 makes AutoChoose stop.
std::int32_t TNestPlatesChooser::CalcCutRatio(const TNestedRects& Rects, std::int32_t Amount) const {
  if (Amount == 1) return 1;
  std::map<std::int32_t, std::int32_t> counts;
  for (const TNestedRect& r : Rects) ++counts[r.NestRect.Id];
  std::int32_t answer = Amount;
  for (const auto& [index, c] : counts) {
    if (index < 0 || index >= static_cast<std::int32_t>(FPartsNum.size())) continue;
    answer = std::min(answer, FPartsNum[static_cast<std::size_t>(index)].Amount / c);
    if (answer == 0) TCerr::W("Wrong Amount!");
  }
  return answer;
}

// Books N repeats of a packing, then removes used-up kinds. False means that no parts remain or
// that a count went negative; in the latter case the lists are left uncompacted.
bool TNestPlatesChooser::DeductPartNum(const TNestedRects& Rects, std::int32_t N) {
  for (const TNestedRect& r : Rects) {
    const std::int32_t id = r.NestRect.Id;
    if (id >= 0 && id < static_cast<std::int32_t>(FPartsNum.size())) FPartsNum[static_cast<std::size_t>(id)].Amount -= N;
  }
  for (const TNestRect& r : FPartsNum)
    if (r.Amount < 0) {
      TCerr::W("Somethine Wrong in [TNestPlatesChooser]");
      return false;
    }
  // FPartsNum and FCurrShapes are compacted together so that a position still names the same part
  // in both. Packings made before this point carry old positions and must not be looked up
  // afterwards.
  TNestRectList kept;
  std::vector<TNestPartShape*> shapes;
  for (std::size_t i = 0; i < FPartsNum.size(); ++i) {
    if (FPartsNum[i].Amount == 0) continue;
    kept.push_back(FPartsNum[i]);
    if (i < FCurrShapes.size()) shapes.push_back(FCurrShapes[i]);
  }
  FPartsNum = std::move(kept);
  FCurrShapes = std::move(shapes);
  return !FPartsNum.empty();
}

// Turns a packing back into real parts and stores them as one block. The ids are looked up in
// FCurrShapes, so the packing must not be older than the last DeductPartNum.
void TNestPlatesChooser::GenerateChoosedBlock(const TNestSpace& Space, const TNestedRects& Rects) {
  TNestedParts gathered(true);
  for (const TNestedRect& r : Rects) {
    const std::int32_t id = r.NestRect.Id;
    if (id < 0 || id >= static_cast<std::int32_t>(FCurrShapes.size())) continue;
    TNestPartShape* shape = FCurrShapes[static_cast<std::size_t>(id)];
    if (shape == nullptr) continue;
    const auto rot = FShapeRotDict.find(shape);
    const auto trans = FShapeTransDict.find(shape);
    // Applies the same corner shift and angle that BuildParts used when it made the box; a missing
    // entry stands for no shift or no turn.
    std::unique_ptr<TNestedParts> parts = TBlockNester::GenerateNestedParts(
        shape, r, trans == FShapeTransDict.end() ? TPoint2D() : trans->second,
        rot == FShapeRotDict.end() ? 0.0 : rot->second, false);
    while (parts && parts->Count() > 0) gathered.Add(parts->Extract(0));
  }
  if (gathered.Count() == 0) return;
  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(gathered, nullptr, true);
  if (!block) return;
  block->SetCutRatio(Space.Ratio);
  block->SetPlate(Space.Width(), Space.Height());
  if (FNestGap < 1e-6) block->SetIsCommoned(true);
  FResultBlocks.AddBlock(std::move(block));
}

// ---------------------------------------------------------------------------------------------
// The trial loop

std::unique_ptr<TNestSpaceList> TNestPlatesChooser::AutoChoose() {
  // Each round packs the candidate sizes, keeps the best packing, repeats it as often as stock
  // allows and books the parts. It ends when the parts are used up, nothing can be packed, the
  // time budget is spent or a stop is requested.
  auto result = std::make_unique<TNestSpaceList>();
  if (FPartFlag <= 0 || FPlates.Count() < 2) return result;
  const std::int64_t start = Clock().NowMs();
  const std::int32_t special = IsSpecialType();
  // Both shortcuts return directly, so their lists are neither merged nor given the spare sheets
  // of ProcessResult.
  if (special == 1) {
    BigFirstOrder(*result);
    return result;
  }
  if (special == 2) {
    GlobalChoose(*result);
    return result;
  }
  // Filled in the first round by position in FPlates. IsSpecialType may have sorted the sizes, so
  // this comes after it, and SetForbidPlates must read it before the winner is swapped to the
  // front.
  std::vector<double> firstUsage(static_cast<std::size_t>(FPlates.Count()), 0.0);
  // These hold size codes rather than positions, since positions change with each swap. A loser is
  // filed as larger when its sheet exceeds the winner's; otherwise it is filed as clear if it lost
  // to the size chosen last or by a plain usage margin.
  std::vector<std::int64_t> chosen, largerLosers, clearLosers;
  bool moreSteps = true;
  while (moreSteps && !RectNestStopped()) {
    TNestedRects best;
    std::int32_t bestIdx = -1;
    double bestUsage = 0.0;
    double bestArea = 0.0;
    std::int32_t accepted = 0;
    std::int32_t trials = 0;
    // Counts result entries, not sheets: 4 up to 49 entries, 5 from 50, and 6 from 60 on.
    const std::int32_t k = std::min(6, std::max(4, result->Count() / 10));
    if (Clock().NowMs() - start > kChooseBudgetMs) break;
    for (std::int32_t i = 0; i < FPlates.Count(); ++i) {
      if (RectNestStopped()) break;
      if (FPlates[i].Ratio < 1) continue;
      const TRect2D rect = FPlates[i].Rect;
      const std::int64_t code = RectangleSizeCode(rect);
      const double area = rect.AreaAbs();
      // Sizes are skipped only after the first round and once this round has a good packing. The
      // first round therefore tries each size in stock, which gives SetForbidPlates a full set of
      // usages.
      if (bestIdx >= 0 && !result->Empty() && bestUsage > 0.82) {
        bool decided = false;
        bool tryIt = true;
        if (ContainsCode(largerLosers, code)) {
          const double bestSpaceArea = FPlates[bestIdx].Area();
          const double firstArea = FPlates[0].Area();
          if ((FMaxPlateArea > 3.0 * area && FLeastPartArea / FMaxPlateArea > 0.99) ||
              (FMaxPlateArea > 1.2 * area && FLeastPartArea / bestSpaceArea > 1.9) ||
              (bestIdx == 0 && bestUsage > 0.94 && firstArea / area > 0.91 &&
               FLeastPartArea / firstArea > std::max(7.0, FInitPartArea / firstArea / 3.0))) {
            tryIt = false;
            decided = true;
          }
        }
        // A clear loser may be skipped only while the remaining parts exceed k of its sheets. With
        // k = 4 and a sheet of 2, parts of 10 allow the skip, while parts of 7 force a trial,
        // since a different size may suit the remainder.
        if (!decided && !(FLeastPartArea <= k * area || !ContainsCode(clearLosers, code))) {
          if (trials > 2 || bestUsage > 0.945 || (trials > 1 && bestUsage > 0.91) ||
              (trials > 1 && bestUsage > 0.89 && FLeastPartArea > 2.0 * k * area) ||
              (bestUsage > 0.92 && !ContainsCode(chosen, code)))
            tryIt = false;
        }
        if (!tryIt) continue;
      }
      TNestedRects trial = RunDfsNest(rect);
      ++trials;
      const double packed = GetTotalArea(trial);
      const double u = area > 0.0 ? packed / area : 0.0;
      if (result->Empty()) firstUsage[static_cast<std::size_t>(i)] = u;
      if (trial.Empty()) continue;
      bool isBest = false;
      // A packing that holds all the remaining parts at over 0.9 usage wins without
      // ComparePlateResult if it places more parts than the best so far.
      if (bestIdx < 0 || (trial.Count() == FLeastPartAmount && best.Count() < trial.Count() && u > 0.9)) {
        isBest = true;
      } else {
        const double bestSpaceArea = FPlates[bestIdx].Area();
        isBest = ComparePlateResult(area, bestSpaceArea, u, bestUsage, trial.Count(), best.Count(), *result,
                                    FLeastPartArea);
        const TRect2D& winRect = isBest ? rect : FPlates[bestIdx].Rect;
        const TRect2D& loseRect = isBest ? FPlates[bestIdx].Rect : rect;
        const double winUsage = isBest ? u : bestUsage;
        const double loseUsage = isBest ? bestUsage : u;
        const std::int64_t loseCode = RectangleSizeCode(loseRect);
        if (loseRect.AreaAbs() > winRect.AreaAbs()) {
          largerLosers.push_back(loseCode);
        } else if (!result->Empty() && Rect2DSizeEquals(winRect, (*result)[result->Count() - 1].Rect, 0.001)) {
          clearLosers.push_back(loseCode);
        } else if (winUsage - loseUsage > 0.02 || (winUsage > 0.99 && winUsage - loseUsage > 0.01)) {
          clearLosers.push_back(loseCode);
        }
      }
      if (!isBest) continue;
      ++accepted;
      // The first packing found at a later position means that the sizes before it, including the
      // previous winner at the front, had no sheets or packed nothing. Losses recorded against
      // that winner no longer apply.
      if (!result->Empty() && accepted == 1 && i > 0) {
        largerLosers.clear();
        clearLosers.clear();
      }
      best = std::move(trial);
      bestIdx = i;
      bestUsage = u;
      bestArea = packed;
      // Ends the round early on a nearly full sheet: above 0.99 with parts for more than 15 such
      // sheets, or above 0.985 with fewer than 100 parts on the size chosen last.
      if (!result->Empty() &&
          ((u > 0.99 && FLeastPartArea / area > 15.0) ||
           (u > 0.985 && best.Count() < 100 && Rect2DSizeEquals(rect, (*result)[result->Count() - 1].Rect, 0.001))))
        break;
    }
    if (bestIdx < 0) {
      // Nothing fits any more. If the rest exceeds the smallest sheet and fewer than three sheets
      // were chosen, the answer is withdrawn, provided NestDemand is 0; otherwise the sheets
      // chosen so far stand.
      if (FLeastPartArea > FMinPlateArea && result->TotalRatio() < 3 && FNestParam.NestDemand == 0) result->Clear();
      break;
    }
    if (result->Empty() && FPlates.Count() > 2) SetForbidPlates(firstUsage, Clock().NowMs() - start);
    const std::int32_t n = CalcCutRatio(best, FPlates[bestIdx].Ratio);
    // A packing that cannot be repeated even once (more copies placed than remain) ends the
    // choice with what was chosen so far.
    if (n < 1) break;
    const bool partsRemain = DeductPartNum(best, n);
    TNestSpace& b = FPlates[bestIdx];
    result->Add(TNestSpace(b.Rect, n, false));
    const std::int64_t bCode = RectangleSizeCode(b.Rect);
    // From the second round on, the front position holds the previous winner, whose code is
    // already listed.
    if (!(bestIdx == 0 && !chosen.empty()) && !ContainsCode(chosen, bCode)) chosen.push_back(bCode);
    b.Ratio -= n;
    FLeastPartArea -= n * bestArea;
    FLeastPartAmount -= n * best.Count();
    // Puts the winner first and the former front second, so the next round tries them first. With
    // A B C D and winner D, the two swaps give D B C A and then D A C B.
    if (partsRemain && bestIdx != 0) {
      std::swap(FPlates[bestIdx], FPlates[0]);
      if (FPlates.Count() > 1 && bestIdx > 1) std::swap(FPlates[bestIdx], FPlates[1]);
    }
    // Once the winner's sheets are used up, sizes that lost against it are open to trial again.
    if (partsRemain && FPlates[0].Ratio == 0) {
      largerLosers.clear();
      clearLosers.clear();
    }
    moreSteps = partsRemain;
  }
  // A stop discards the rounds already chosen, so a half-finished choice is not passed on.
  if (RectNestStopped()) result->Clear();
  ProcessResult(*result);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

std::int32_t TNestPlatesChooser::IsSpecialType() {
  // Answers 1 when the parts need nearly all the sheets, 2 when the parts are so small that area
  // alone can decide, and 0 for the trial loop. The sorting and capping below stay in effect even
  // when the answer is 0.
  if (FLeastPartArea > 0.98 * FTotalPlateArea) return 1;
  if (FMaxRectArea <= 0.0 || FMinPlateArea / FMaxRectArea <= 200.0 || FPlates.Count() >= 32) return 0;
  FPlates.SortByArea();
  std::int32_t score = 0;
  for (std::int32_t i = 0; i < FPlates.Count(); ++i) {
    const double area = FPlates[i].Area();
    if (i > 0) {
      const double r = FPlates[i - 1].Area() / area;
      // Neighbouring sizes must differ clearly in area. Sheets of 6.0 and 5.6 give 1.07 and are
      // refused; 6.0 and 5.5 give 1.09 and pass if the smaller one is at least 250 times the
      // largest box.
      if (r < 1.099 && (r < 1.08 || area / FMaxRectArea < 250.0)) {
        TCerr::W(Format("Plate sizes too close: area ratio %.4f, plate over part %.1f", r, area / FMaxRectArea));
        return 0;
      }
    }
    // No more sheets are counted than this size would need to take the whole job at 99 percent:
    // parts of 100 on sheets of 6 give floor(16.8) + 1 = 17.
    const double cap = std::floor(FLeastPartArea / 0.99 / area) + 1.0;
    if (FPlates[i].Ratio > cap) FPlates[i].Ratio = static_cast<std::int32_t>(cap);
    const std::int32_t c = FPlates[i].Ratio;
    // Larger counts score more points, and the total limits how big a search GlobalChoose is
    // handed. Sizes with 50, 12 and 3 sheets score 8 + 6 + 2 = 16, below the limit of 31.
    std::int32_t points = 0;
    if (c >= 10001) points = 16;
    else if (c >= 3001) points = 14;
    else if (c >= 1001) points = 12;
    else if (c >= 301) points = 10;
    else if (c >= 101) points = 8;
    else if (c >= 31) points = 7;
    else if (c >= 11) points = 5;
    else if (c >= 4) points = 3;
    else if (c >= 2) points = 1;
    score += points + 1;
  }
  return score < 31 ? 2 : 0;
}

void TNestPlatesChooser::BigFirstOrder(TNestSpaceList& Result) {
  for (const TNestSpace& s : FPlates) Result.Add(s);
  Result.SortByArea();
}

void TNestPlatesChooser::GlobalChoose(TNestSpaceList& Result) {
  // The usage assumed for each sheet instead of a packing. It grows as the parts get smaller
  // against the smallest sheet: a ratio of 300 gives 0.979, and 0.99 is the ceiling.
  const double eff = std::min(0.99, (FMinPlateArea / FMaxRectArea - 200.0) / 50.0 * 0.002 + 0.975);
  std::vector<double> weights, values;
  std::vector<std::int32_t> bounds;
  for (const TNestSpace& s : FPlates) {
    // Negated areas turn the knapsack round: staying under a negative capacity means reaching at
    // least that much sheet area, and the highest value is the smallest total area.
    weights.push_back(-s.Area());
    values.push_back(-s.Area());
    bounds.push_back(s.Ratio);
  }
  double bestScore = std::numeric_limits<double>::max();
  std::vector<std::int32_t> bestCounts;
  for (std::int32_t k = 1; k <= 9; ++k) {
    const double f = k * 0.1;
    // Lets parts worth a fraction f of the smallest sheet go uncovered. With parts of 100, a
    // smallest sheet of 2, f = 0.5 and eff = 0.98, the sheets must total at least 99 / 0.98, about
    // 101.
    const double capacity = (f * FMinPlateArea - FLeastPartArea) / eff;
    std::vector<std::int32_t> counts;
    const double v = TKnapsackSolver().SolveMultiKnapsackExhaustive(weights, values, bounds, capacity, counts);
    // The value is minus the chosen area, so the score is the expected waste: 102 of sheet at 0.98
    // wastes 2.04. The comparison is strict, so on a tie the smaller f stays.
    const double score = (eff - 1.0) * v;
    if (score < bestScore) {
      bestScore = score;
      bestCounts = counts;
    }
  }
  std::int32_t smallest = 0;
  for (std::size_t i = 0; i < bestCounts.size(); ++i) {
    const std::int32_t c = bestCounts[i];
    if (c <= 0) continue;
    const TNestSpace& s = FPlates[static_cast<std::int32_t>(i)];
    if (c > s.Ratio) throw ENestError("Error");
    Result.Add(TNestSpace(s.Rect, c, false));
    if (std::fabs(s.Area() - FMinPlateArea) <= 0.01) smallest = c;
  }
  // A longer list gets one extra sheet of the last size in area order, if stock is left. Sorting
  // here is harmless to the counts above, as their positions have already been read.
  if (Result.TotalRatio() > 6) {
    FPlates.SortByArea();
    const TNestSpace& last = FPlates[FPlates.Count() - 1];
    if (smallest < last.Ratio) Result.Add(TNestSpace(last.Rect, 1, false));
  }
}

// ---------------------------------------------------------------------------------------------
// Forbidden plates

void TNestPlatesChooser::SetForbidPlates(const std::vector<double>& Usage, std::int64_t Elapsed) {
  const std::int32_t n = FPlates.Count();
  // Usage is read by position, so it must cover the whole list; a shorter one leaves the sizes as
  // they are.
  if (n == 0 || static_cast<std::int32_t>(Usage.size()) < n) return;
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  // Weakest usage first, with ties in list order, so the walk below gives up the worst sizes
  // before the good ones.
  std::stable_sort(order.begin(), order.end(), [&Usage](std::int32_t a, std::int32_t b) {
    return Usage[static_cast<std::size_t>(a)] < Usage[static_cast<std::size_t>(b)];
  });
  auto area = [this](std::int32_t i) { return FPlates[i].Area(); };
  auto count = [this](std::int32_t i) { return FPlates[i].Ratio; };
  auto ratio = [this](std::int32_t i) { return RectRatio(FPlates[i].Rect); };
  auto total = [this](std::int32_t i) { return FPlates[i].TotalArea(); };
  auto usage = [&Usage](std::int32_t i) { return Usage[static_cast<std::size_t>(i)]; };
  const std::size_t last = static_cast<std::size_t>(n - 1);
  const std::int32_t top = order[last];
  double remaining = FTotalPlateArea;
  const double least = FLeastPartArea;
  const double limit = std::min(1.6 * least, 1.05 * least + 12.0 * FMinPlateArea + FMaxPlateArea);
  // Sheets of the best size needed at 98 percent: parts of 100 on a sheet of 6 give 17 + 1 = 18.
  const std::int64_t need = static_cast<std::int64_t>(std::floor(least / (area(top) * 0.98))) + 1;
  // Short jobs with few sizes are left alone, since the clauses must all hold. With 18 sheets
  // needed, 8 sizes give 144 and fall short of 150, while 9 give 162 and pass; from 90 sheets on
  // the number of sizes no longer matters.
  if (!((need >= 5 || n >= 15) && (need >= 10 || n * need >= 100) && (need >= 20 || n * need >= 150) &&
        (need >= 40 || n * need >= 140) && (need >= 65 || n * need >= 135) && (need >= 90 || n * need >= 130)))
    return;
  if (n >= 3) {
    const std::int32_t second = order[last - 1];
    const std::int32_t third = order[last - 2];
    // The third-best size moves ahead of the second if it packs about as well and its side ratio
    // is much closer to that of the best. Being later in the order, it is then less likely to be
    // forbidden.
    if (usage(third) > 0.956 && usage(third) > usage(second) - 0.015 && count(top) > 2 &&
        count(top) > need / 3 + 1 && std::fabs(ratio(third) - ratio(top)) < 0.5 * std::fabs(ratio(second) - ratio(top)) &&
        total(top) + total(third) > 1.05 * least)
      std::swap(order[last - 1], order[last - 2]);
  }
  const double twoBest = total(top) + (n > 1 ? total(order[last - 1]) : 0.0);
  std::int32_t sizes = n;
  std::vector<bool> forbidden(static_cast<std::size_t>(n), false);
  bool any = false;
  for (std::int32_t c : order) {
    if (sizes <= 1) continue;
    const double newRemaining = remaining - area(c) * count(c);
    const double d = usage(top) - usage(c);
    // A size may go only if the sheets left over still cover the parts with a margin. The margin
    // asked shrinks as more sizes remain or as the size's usage falls further behind the best. For
    // parts of 100 and a limit of 135, one of six sizes goes if more than 135 remains.
    const bool forbid =
        (sizes >= 6 && newRemaining > limit) || (sizes >= 4 && newRemaining > 2.0 * limit) ||
        (sizes >= 4 && newRemaining > 1.2 * limit && d > 0.065) ||
        (sizes >= 3 && newRemaining > 1.25 * least && d > 0.2) ||
        (sizes >= 3 && need >= 6 && newRemaining > 1.8 * least && d > 0.009 && ratio(c) > 1.6 * ratio(top)) ||
        (need >= 51 && sizes >= 3 && (newRemaining > 1.35 * least || (newRemaining > 1.15 * least && d > 0.08)));
    if (!forbid) continue;
    remaining = newRemaining;
    --sizes;
    forbidden[static_cast<std::size_t>(c)] = true;
    any = true;
    // When the two best sizes cover the job amply and the dropped one was much more elongated than
    // the best, the walk goes on without the stop test below.
    if (sizes >= 3 && need >= 9 && twoBest > 1.2 * least && ratio(top) < 2.6 && ratio(c) > 1.6 * ratio(top)) continue;
    if ((need > 100 && sizes <= 2) || (need > 75 && sizes <= 3) || (need > 50 && sizes <= 4) ||
        (need > 30 && sizes <= 5) || (need > 25 && sizes <= 6) || (need > 20 && sizes <= 7) ||
        (Elapsed < 150 && sizes <= 4) || (Elapsed < 100 && sizes <= 5))
      break;
  }
  if (!any) return;
  // Forbidden sizes get a count of 0 instead of being deleted, because the caller still holds a
  // position in FPlates. Trials and spare sheets pass over counts below 1, and the area figures
  // are redone without them.
  for (std::int32_t i = 0; i < n; ++i)
    if (forbidden[static_cast<std::size_t>(i)]) FPlates[i].Ratio = 0;
  RecomputePlateAreas(forbidden);
}

}  // namespace quorvan
