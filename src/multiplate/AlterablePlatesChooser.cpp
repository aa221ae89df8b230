/*
 * Recommends which rectangular plates to use, and how many of each, by trial packing. Each round
 * packs the remaining parts on the plates still in play, spread over several threads, takes the
 * best packing, repeats it as often as parts and plates allow, and deducts what it used. Plates
 * that did poorly are then blocked, for good or for one round, so that later rounds cost less. The
 * rounds share the packing and usage lists, indexed by plate, and the blocking steps depend on the
 * usage ranking left by the choice before them. RestoreRecommendOrder stands apart and turns a
 * finished recommendation into an ordered plate list.
 */
#include "multiplate/AlterablePlatesChooser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateSizeCompare.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

TAlterablePlatesChooser::TAlterablePlatesChooser(const TNestPartShapes& Parts, TNestPlates& Plates,
                                                 const TNsParam& Param, TGroupClusterDict* Clusters)
    : TNestPlatesChooser(Parts, Plates, Param, Clusters) {
  FNestDoc = Parts.Empty() ? nullptr : Parts[0]->NestDocument();
  if (FNestDoc != nullptr) FCores = std::max(1, FNestDoc->FCPUCores);
  const std::int32_t n = FPlates.Count();
  std::unordered_map<long long, std::int32_t> kindOfHeight;
  FIndex2Kind.assign(static_cast<std::size_t>(n), 0);
  FIsMaxSize.assign(static_cast<std::size_t>(n), false);
  for (std::int32_t i = 0; i < n; ++i) {
    // Plates whose heights round to the same whole number form one kind, so 1499.8 and 1500.2 fall
    // together. Kinds are numbered in the order in which their first plate appears.
    const long long h = static_cast<long long>(std::nearbyint(FPlates[i].Height()));
    auto it = kindOfHeight.find(h);
    if (it == kindOfHeight.end()) {
      it = kindOfHeight.emplace(h, static_cast<std::int32_t>(FKindPlates.size())).first;
      FKindPlates.emplace_back();
      FKindMaxIndex.push_back(-1);
    }
    const std::int32_t k = it->second;
    FIndex2Kind[static_cast<std::size_t>(i)] = k;
    FKindPlates[static_cast<std::size_t>(k)].push_back(i);
    std::int32_t& widest = FKindMaxIndex[static_cast<std::size_t>(k)];
    // The strict comparison keeps the first of several equally wide plates, so one plate per kind
    // is marked as its widest.
    if (widest < 0 || FPlates[i].Width() > FPlates[widest].Width()) widest = i;
  }
  for (std::int32_t w : FKindMaxIndex) FIsMaxSize[static_cast<std::size_t>(w)] = true;
  const std::int32_t kinds = KindCount();
  // The bench is the number of plates each kind may keep after the first round. It shrinks as
  // kinds grow: 16 kinds give 8 - 2 = 6, and from 22 kinds on it stays at 4.
  FFirstKindBench = 8;
  if (kinds > 10)
    FFirstKindBench -= std::min(4, static_cast<std::int32_t>(std::nearbyint((kinds - 10) / 3.0)));
  FNestedRectsList.assign(static_cast<std::size_t>(n), TNestedRects());
  FCurrUsageList.assign(static_cast<std::size_t>(n), 0.0);
  FBlocked.assign(static_cast<std::size_t>(n), false);
  FNextBlocked.assign(static_cast<std::size_t>(n), false);
  FFirstCalc = true;
  FTotalPlateChoosed = 0;
}

std::unique_ptr<TNestSpaceList> TAlterablePlatesChooser::AutoRecommend(const TNestPartShapes& Parts,
                                                                       TNestPlates& Plates, const TNsParam& Param,
                                                                       TGroupClusterDict* Clusters) {
  TAlterablePlatesChooser chooser(Parts, Plates, Param, Clusters);
  return chooser.AutoChoose();
}

std::unique_ptr<TNestSpaceList> TAlterablePlatesChooser::AutoChoose() {
  auto result = std::make_unique<TNestSpaceList>();
  if (FNestDoc == nullptr || KindCount() == 0 || FPartFlag < 1) return result;
  std::fill(FNextBlocked.begin(), FNextBlocked.end(), false);
  bool partsRemain = !FPartsNum.empty();
  // The order inside a round matters. The usage figures must be recorded and the blocking done
  // before the usage list is zeroed at the end, and the average chosen area reads the entry just
  // added to the result. The packing reference stays valid throughout, because the packings are
  // cleared only when the next round starts.
  while (partsRemain && !RectNestStopped()) {
    RunPlatesNotBlocked();
    const std::int32_t j = ChooseOneResult(*result);
    if (j < 0) break;
    UpdateUsageData();
    const TNestedRects& packing = FNestedRectsList[static_cast<std::size_t>(j)];
    const std::int32_t n = CalcCutRatio(packing, FPlates[j].Ratio);
    // A packing that cannot be repeated once ends the choice with what was chosen so far.
    if (n < 1) break;
    result->Add(TNestSpace(FPlates[j].Rect, n, false));
    partsRemain = DeductPartNum(packing, n);
    UpdateAvgChoosed(*result);
    FPlates[j].Ratio -= n;
    if (FPlates[j].Ratio <= 0) BlockOnePlate(j);
    FLeastPartArea -= n * GetTotalArea(packing);
    FLeastPartAmount -= n * packing.Count();
    if (FFirstCalc)
      BlockForever();
    else
      BlockNext();
    FFirstCalc = false;
    std::fill(FCurrUsageList.begin(), FCurrUsageList.end(), 0.0);
  }
  // A stopped run gives an empty recommendation, not the part chosen so far.
  if (RectNestStopped()) result->Clear();
  ProcessResult(*result);
  return result;
}

void TAlterablePlatesChooser::ProcessResult(TNestSpaceList& Result) {
  TNestPlatesChooser::ProcessResult(Result);
  // One extra copy goes to the first entry when more than two entries exist and at least one
  // repeats: ratios 4, 2, 1 become 5, 2, 1, while 1, 1, 1 stay as they are. The base step runs
  // first, so its changes count in this test.
  if (Result.Count() > 2 && Result.TotalRatio() > Result.Count() && FNestParam.NestDemand != 1) ++Result[0].Ratio;
}

// Runs on a worker thread and writes only the slots of its own plate indices; the groups share no
// index, so these writes need no lock. After a stop, the plates not reached keep usage 0 and
// cannot be chosen.
void TAlterablePlatesChooser::RunGroup(const std::vector<std::int32_t>& Indices) {
  for (std::int32_t i : Indices) {
    if (RectNestStopped()) return;
    const TRect2D& rect = FPlates[i].Rect;
    TNestedRects packing = RunDfsNest(rect);
    const double area = rect.AreaAbs();
    const double usage = area > 0.0 ? GetTotalArea(packing) / area : 0.0;
    FNestedRectsList[static_cast<std::size_t>(i)] = std::move(packing);
    FCurrUsageList[static_cast<std::size_t>(i)] = usage;
  }
}

std::int32_t TAlterablePlatesChooser::RunPlatesNotBlocked() {
  // Old packings are dropped so that a plate blocked in this round does not keep a result made for
  // parts already used up.
  if (!FFirstCalc)
    for (TNestedRects& r : FNestedRectsList) r.Clear();
  std::vector<std::int32_t> free;
  for (std::int32_t i = 0; i < FPlates.Count(); ++i)
    if (FFirstCalc || !IsBlocked(i)) free.push_back(i);
  if (free.empty()) {
    TCerr::W("All Plate is blocked!");
    return 0;
  }
  const std::int32_t threads = std::min(static_cast<std::int32_t>(free.size()), FCores);
  double sum = 0.0;
  for (std::int32_t i : free) sum += FPlates[i].Area();
  const double target = sum / threads + 0.1;
  std::vector<std::vector<std::int32_t>> groups;
  std::vector<double> loads;
  for (std::int32_t i : free) {
    const double a = FPlates[i].Area();
    if (static_cast<std::int32_t>(groups.size()) < threads) {
      groups.push_back({i});
      loads.push_back(a);
      continue;
    }
    std::size_t g = 0;
    while (g + 1 < groups.size() && loads[g] >= target) ++g;
    groups[g].push_back(i);
    loads[g] += a;
  }
  std::vector<std::unique_ptr<TDummyThread>> workers;
  workers.reserve(groups.size());
  // Each worker refers to its group inside the vector, so the groups must not change or go away
  // until the workers have finished.
  for (const std::vector<std::int32_t>& g : groups)
    workers.push_back(std::make_unique<TDummyThread>([this, &g] { RunGroup(g); }));
  for (std::size_t w = 0; w < workers.size(); ++w) {
    workers[w]->WaitFor();
    // An exception in a worker costs the whole group its results, including plates already packed,
    // but does not end the round: usage 0 merely keeps these plates out of the choice.
    if (workers[w]->FatalException() != nullptr)
      for (std::int32_t i : groups[w]) {
        FNestedRectsList[static_cast<std::size_t>(i)].Clear();
        FCurrUsageList[static_cast<std::size_t>(i)] = 0.0;
      }
  }
  workers.clear();
  return static_cast<std::int32_t>(groups.size());
}

std::int32_t TAlterablePlatesChooser::ChooseOneResult(const TNestSpaceList& Result) {
  FNotBlockedIds.clear();
  for (std::int32_t i = 0; i < FPlates.Count(); ++i)
    if (!IsBlocked(i) && FCurrUsageList[static_cast<std::size_t>(i)] > 1e-10) FNotBlockedIds.push_back(i);
  // Ranks by falling usage, with equal usage in index order. BlockNext later reads this list from
  // its tail to find the weakest plates, so it must stay sorted.
  std::stable_sort(FNotBlockedIds.begin(), FNotBlockedIds.end(), [this](std::int32_t a, std::int32_t b) {
    return FCurrUsageList[static_cast<std::size_t>(a)] > FCurrUsageList[static_cast<std::size_t>(b)];
  });
  std::int32_t best = -1;
  const std::int32_t candidates = static_cast<std::int32_t>(FNotBlockedIds.size());
  for (std::int32_t p = 0; p < candidates; ++p) {
    const std::int32_t c = FNotBlockedIds[static_cast<std::size_t>(p)];
    if (best < 0) {
      best = c;
    } else {
      const TNestedRects& pc = FNestedRectsList[static_cast<std::size_t>(c)];
      const TNestedRects& pb = FNestedRectsList[static_cast<std::size_t>(best)];
      const double uc = FCurrUsageList[static_cast<std::size_t>(c)];
      const double ub = FCurrUsageList[static_cast<std::size_t>(best)];
      // A packing that takes all the remaining parts at more than 90% usage beats one that leaves
      // parts over, whatever the general comparison would say.
      if ((pc.Count() == FLeastPartAmount && pb.Count() < FLeastPartAmount && uc > 0.9) ||
          ComparePlateResult(FPlates[c].Area(), FPlates[best].Area(), uc, ub, pc.Count(), pb.Count(), Result,
                             FLeastPartArea))
        best = c;
    }
    // The weaker half is mostly skipped. With 4 kinds and 20 candidates the loop ends after p =
    // 11, so 12 are looked at.
    if (p > KindCount() && p > candidates / 2) break;
  }
  return best;
}

void TAlterablePlatesChooser::UpdateUsageData() {
  for (const std::vector<std::int32_t>& plates : FKindPlates) {
    double best = 0.0;
    double sum = 0.0;
    std::int32_t n = 0;
    for (std::int32_t i : plates) {
      const double u = FCurrUsageList[static_cast<std::size_t>(i)];
      // Plates without a usable packing are left out of the mean, so blocked sizes do not pull
      // their kind down.
      if (u <= 1e-10) continue;
      best = std::max(best, u);
      sum += u;
      ++n;
    }
    FMaxUsage.push_back(best);
    FAvgUsage.push_back(n > 0 ? sum / n : 0.0);
  }
}

void TAlterablePlatesChooser::UpdateAvgChoosed(const TNestSpaceList& Result) {
  if (Result.Empty()) return;
  const TNestSpace& last = Result[Result.Count() - 1];
  if (Result.Count() == 1) {
    FTotalPlateChoosed = last.Ratio;
    FAvgChoosedPlateArea = last.Area();
    return;
  }
  const std::int32_t total = FTotalPlateChoosed + last.Ratio;
  // The mean is weighted by copies: two plates of area 3 followed by one of area 6 give (3 * 2 + 6
  // * 1) / 3 = 4.
  if (total > 0) FAvgChoosedPlateArea = (FAvgChoosedPlateArea * FTotalPlateChoosed + last.Area() * last.Ratio) / total;
  FTotalPlateChoosed = total;
}

double TAlterablePlatesChooser::WeightedUsage(std::int32_t Kind) const {
  const std::size_t k = static_cast<std::size_t>(Kind);
  if (k >= FAvgUsage.size() || k >= FMaxUsage.size()) return 0.0;
  return 0.65 * FAvgUsage[k] + 0.35 * FMaxUsage[k];
}

void TAlterablePlatesChooser::SortByUsageIndex(std::int32_t Kind) {
  std::vector<std::int32_t>& plates = FKindPlates[static_cast<std::size_t>(Kind)];
  // The square root of the area favours larger plates: usage 0.80 on area 4 scores 1.6 and ranks
  // before 0.90 on area 1. Reordering is harmless to the other tables, which hold plate indices
  // and not positions in this list.
  std::stable_sort(plates.begin(), plates.end(), [this](std::int32_t a, std::int32_t b) {
    return FCurrUsageList[static_cast<std::size_t>(a)] * std::sqrt(FPlates[a].Area()) >
           FCurrUsageList[static_cast<std::size_t>(b)] * std::sqrt(FPlates[b].Area());
  });
}

void TAlterablePlatesChooser::BlockOnePlate(std::int32_t Index) {
  // A second call for the same plate changes nothing, so callers need not ask first.
  if (FBlocked[static_cast<std::size_t>(Index)]) return;
  FBlocked[static_cast<std::size_t>(Index)] = true;
  ++FForeverBlocked;
}

bool TAlterablePlatesChooser::IsBlocked(std::int32_t Index) const {
  return FBlocked[static_cast<std::size_t>(Index)] || FNextBlocked[static_cast<std::size_t>(Index)];
}

void TAlterablePlatesChooser::BlockForever() {
  FForeverBlocked = 0;
  const std::int32_t bench =
      std::min(FFirstKindBench, FKindPlates.empty() ? 0 : static_cast<std::int32_t>(FKindPlates[0].size()));
  for (std::int32_t k = 0; k < KindCount(); ++k) {
    SortByUsageIndex(k);
    const std::vector<std::int32_t>& plates = FKindPlates[static_cast<std::size_t>(k)];
    // Each kind keeps its best-ranked plates up to the bench, and its widest plate whatever its
    // rank.
    for (std::size_t p = static_cast<std::size_t>(std::max(0, bench)); p < plates.size(); ++p)
      if (!FIsMaxSize[static_cast<std::size_t>(plates[p])]) BlockOnePlate(plates[p]);
  }
  // A plate on which nothing could be packed is blocked even when it is the widest of its kind.
  for (std::int32_t i = 0; i < FPlates.Count(); ++i)
    if (FNestedRectsList[static_cast<std::size_t>(i)].Empty()) BlockOnePlate(i);
}

void TAlterablePlatesChooser::BlockNext() {
  // Temporary blocks last one round; with few plates left, the early return below leaves them all
  // lifted.
  std::fill(FNextBlocked.begin(), FNextBlocked.end(), false);
  std::int32_t free = FPlates.Count() - FForeverBlocked;
  if (free <= 8) return;
  const std::int32_t cores = FCores;
  // Estimates how many more plates of the average chosen area the remaining parts need at 90%
  // usage. More plates to come mean more rounds, and so more gain from blocking.
  const double s = FAvgChoosedPlateArea > 0.0 ? FLeastPartArea / (FAvgChoosedPlateArea * 0.9) : 0.0;
  const std::int32_t candidates = static_cast<std::int32_t>(FNotBlockedIds.size());
  std::int32_t dropped = 0;
  if (s > 8.0 && free > cores) {
    // With s = 13, 40 free plates and 8 cores this gives 5 + 2 = 7 plates to drop for good, capped
    // at half the candidates. A widest plate met on the way is spared but still uses up one of
    // these places.
    const std::int32_t m =
        static_cast<std::int32_t>(std::floor(std::min(10.0, static_cast<double>(free) / cores) + (s - 8.0) / 2.5));
    dropped = std::min(candidates / 2, m);
    for (std::int32_t p = candidates - 1; p >= candidates - dropped && p >= 0; --p) {
      const std::int32_t c = FNotBlockedIds[static_cast<std::size_t>(p)];
      if (FIsMaxSize[static_cast<std::size_t>(c)]) continue;
      BlockOnePlate(c);
      if (--free <= cores) break;
    }
  }
  const std::int32_t rest = free - dropped;
  if (!(s > 1.0 && rest * s >= 5.0 * cores) && rest <= 8 * cores) return;
  // With 40 plates left, 4 cores and s = 6 the limit is min(32, 6) = 6 plates to rest for one
  // round. The loop works upwards from the weakest remaining candidate and leaves the first eight
  // ranks alone.
  const std::int32_t limit = std::min(rest - 2 * cores, static_cast<std::int32_t>(std::floor(rest * s / cores / 9.0)));
  std::int32_t blocked = 0;
  for (std::int32_t p = candidates - dropped - 1; p >= 8; --p) {
    const std::int32_t c = FNotBlockedIds[static_cast<std::size_t>(p)];
    if (FIsMaxSize[static_cast<std::size_t>(c)]) continue;
    FNextBlocked[static_cast<std::size_t>(c)] = true;
    if (++blocked >= limit) break;
  }
}

bool TAlterablePlatesChooser::RestoreRecommendOrder(const TNestSpaceList& Recommended, TNestPlates& Plates,
                                                    std::vector<std::unique_ptr<TNestPlate>>& Store) {
  if (Recommended.Empty()) return false;
  std::map<std::int64_t, std::vector<TNestPlate*>> queues;
  std::vector<TNestPlate*> kept;
  for (TNestPlate* plate : Plates) {
    if (plate->IsRect() && !plate->GetIsContinue())
      queues[plate->SizeCode()].push_back(plate);
    else
      kept.push_back(plate);
  }
  std::map<std::int64_t, std::size_t> next;
  std::vector<std::unique_ptr<TNestPlate>> copies;
  std::int32_t order = 0;
  for (const TNestSpace& s : Recommended) {
    const std::int64_t code = RectangleSizeCode(s.Rect);
    const auto it = queues.find(code);
    // Each recommended entry uses up one source plate of its size, so a repeated size moves on to
    // the next plate in the queue. Entries without a plate left are skipped.
    if (it == queues.end() || next[code] >= it->second.size()) continue;
    TNestPlate* source = it->second[next[code]++];
    for (std::int32_t k = 0; k < s.Ratio; ++k) {
      // Order numbers run on across entries: ratios 2 and 3 give 0, 1 and then 2, 3, 4.
      copies.push_back(source->Clone());
      copies.back()->SetRecommendOrder(order++);
    }
  }
  // Nothing matched, so the plate list stays as it was.
  if (copies.empty()) return true;
  Plates.Clear();
  for (TNestPlate* plate : kept) Plates.Add(plate);
  // Store takes ownership of the copies while the plate list gets raw pointers to them, so Store
  // must outlive the list's use of them. Rectangular plates that were not recommended drop out
  // here.
  for (std::unique_ptr<TNestPlate>& c : copies) {
    Plates.Add(c.get());
    Store.push_back(std::move(c));
  }
  Plates.SortByRecommendOrder();
  return true;
}

}  // namespace quorvan
