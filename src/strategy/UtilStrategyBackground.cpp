// The background single-shape searches of the strategy: the sub-optimal pair groups, the small
// plate best blocks, and one nest frame that runs the special-shape search and the four regular
// searches, each with its own rules (candidates, plate and candidate stops, budgets, branch
// tests, block kinds, log texts).
//
// Contract of the unit:
// - Threads. Every search runs on its worker's thread beside the iterations. It walks the given
//   copy of the part order or FSortedParts, reads the stop flags and FIteratedCount atomically,
//   writes only its own status integer and the clusters (through their locked AddBlock).
// - Blocks. A search's work list owns the blocks it keeps until they are handed over at the end,
//   each to the special blocks of the cluster of its first placed part's shape (the mirror search:
//   of that part's origin shape).
// - Errors. No exception leaves a search. An exception of a full-plate nest ends that candidate's
//   plates; any other ends the search. Both write the search's warning to the error log and, with
//   IsAutoTest, its error line to the test log; the blocks kept so far are still handed over and
//   the status becomes their count.
// - Nesters come from FSingleNesterClasses, so a test can put fakes in their place.
#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <vector>

#include "blocknest/BlockNester.h"
#include "coedge/AutoCoedge.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Random.h"
#include "strategy/results/AddStrategy.h"
#include "regular/RegularArbitrary.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// The values are matched to the members by position: regular before special, and in each pair the
// 90-degree class before the free-angle one.
TSingleNesterClasses DefaultSingleNesterClasses() {
  return TSingleNesterClasses{TRegular90::Class(), TRegularArbitrary::Class(), TSpecial90::Class(),
                              TSpecialArbitrary::Class()};
}

namespace {

// The order matters: Report uses the value as an index into its two text tables, so a new kind
// needs its texts at the same place.
enum class TSearchKind { Special, Regular0, Regular1, Regular2, Mirror };

// Either the strategy's own break flag or the block nester's termination counts as a stop. Both
// are read afresh at each call.
bool Stopped() { return TUtilStrategy::FGoBreak.load() || TBlockNester::IsTerminated(); }

// Reads Dict without a null test; Run leaves before any walk when there is no dictionary.
bool InUdfGroup(TGroupClusterDict* Dict, TNestPartShape* Shape) {
  TUdfGroupList& Udf = Dict->UdfGroups();
  return Udf.Count() > 0 && Udf.FInGroupParts.ContainsKey(Shape);
}

// Parts on one plate. To get the copies used up, multiply by the plate's ratio, as NestCandidate
// does.
std::int32_t PartCount(TNestPartBlock* Block) { return Block->NestedParts().Count(); }

// One run of the single-shape nest frame for one search.
class TSingleNestFrame {
 public:
  // Keeps references into the strategy and a pointer to one of its atomics, so a frame must not
  // outlive the strategy. The wrappers at the end of the unit use it as a temporary for one Run.
  TSingleNestFrame(TUtilStrategy& S, TGroupClusterDict* Dict, TSearchKind Kind)
      : S(S), P(S.FNestParam), Dict(Dict), Kind(Kind), Status(StatusOf(S, Kind)) {}

  void Run();

 private:
  static std::atomic<std::int32_t>* StatusOf(TUtilStrategy& S, TSearchKind Kind) {
    switch (Kind) {
      case TSearchKind::Special: return &S.FSpecialNestFlag;
      case TSearchKind::Regular0: return &S.FSingleRegularNestFlag0;
      case TSearchKind::Regular1: return &S.FSingleRegularNestFlag1;
      case TSearchKind::Regular2: return &S.FSingleRegularNestFlag2;
      case TSearchKind::Mirror: return &S.FMirrorNestFlag;
    }
    return nullptr;
  }
  bool EntryTest() const;
  // False when the walk ends the whole search.
  bool Walk();
  bool WalkEnds() const;
  void NestCandidate(TNestPartShape* Shape, std::int32_t k);
  bool PlateLoopStop(std::int32_t j) const;
  bool CandidateStop() const;
  // The caller owns the returned block; null means that the nest gave nothing.
  std::unique_ptr<TNestPartBlock> FullNest(TNestPlate* Plate, TNestPartShape* Shape, TGroupCluster* Cluster);
  void CutDown(TNestPlate* Plate, TNestPartShape* Shape, double Rem, double n);
  void PostPass();
  void Report() const;
  void HandOver();
  void Add(TNestPartShape* Shape) { Candidates.push_back(Shape); }
  bool IsLastCandidate(TNestPartShape* Shape) const { return !Candidates.empty() && Candidates.back() == Shape; }
  // The first question about a shape starts its count at the total. Full nests then lower it and a
  // kept cut-down block sets it to 0, so later plates see only what is left.
  std::int32_t Remaining(TNestPartShape* Shape) {
    auto It = Rem.find(Shape);
    if (It == Rem.end()) It = Rem.emplace(Shape, Shape->GetTotal()).first;
    return It->second;
  }
  std::int32_t Level() const { return P.StrategyLevel; }
  bool Special() const { return Kind == TSearchKind::Special; }

  TUtilStrategy& S;
  const TNsParam& P;
  TGroupClusterDict* Dict;
  TSearchKind Kind;
  // Goes to -1 when there is work to do, is raised by one at certain steps on the way, and ends as
  // the number of blocks handed over. A value in between is therefore progress, not a count of
  // blocks.
  std::atomic<std::int32_t>* Status;
  // Stays 0 in common-edge mode 2; otherwise Run sets the part gap.
  double Gap = 0.0;
  TNestPlates Plates;
  // Borrowed pointers in the order of FSortedParts; the frame does not own the shapes.
  std::vector<TNestPartShape*> Candidates;
  // Filled only by Regular0 and used by PostPass.
  std::vector<TNestPartShape*> RectLike;
  std::vector<std::unique_ptr<TNestPartBlock>> Kept;
  std::unordered_map<TNestPartShape*, std::int32_t> Rem;
  // Full nests started, over all candidates. A nest that returns nothing or throws is counted as
  // well.
  std::int32_t Made = 0;
  // Cut-down attempts over all candidates. The number limits further attempts and also lowers the
  // size factor of the next one.
  std::int32_t Tries = 0;
};

// A step of exactly 90 still admits Special, Regular0 and Regular1, which have nesters for it,
// while Regular2 and Mirror need a finer one. At strategy level 0, Regular1 starts only before the
// first iteration is counted.
bool TSingleNestFrame::EntryTest() const {
  switch (Kind) {
    case TSearchKind::Special:
    case TSearchKind::Regular0: return P.AngleStep <= 90;
    case TSearchKind::Regular1:
      return P.AngleStep <= 90 && (TUtilStrategy::FIteratedCount.load() <= 0 || P.StrategyLevel != 0);
    case TSearchKind::Regular2: return P.AngleStep < 90;
    case TSearchKind::Mirror: return P.AngleStep < 90 && P.MirrorNest && !TUtilStrategy::FGoBreak.load();
  }
  return false;
}

// Limits the product of candidates and plate sizes, so Plates must be filled before the walk. With
// three plate sizes Special goes on at 8 candidates (24) and ends at 9 (27). At level 0 a few
// candidates end it whatever the plates.
bool TSingleNestFrame::WalkEnds() const {
  const std::int32_t c = static_cast<std::int32_t>(Candidates.size());
  const std::int32_t pc = Plates.Count();
  switch (Kind) {
    case TSearchKind::Special:
    case TSearchKind::Mirror: return (c >= 18 && pc == 1) || c * pc > 24 || (Level() == 0 && c > 1);
    case TSearchKind::Regular0: return (c >= 16 && pc == 1) || c * pc > 24 || (Level() == 0 && c > 3);
    case TSearchKind::Regular1: return (c >= 16 && pc == 1) || c * pc > 24 || (Level() == 0 && c > 2);
    case TSearchKind::Regular2: return (c >= 12 && pc == 1) || c * pc > 18 || (Level() == 0 && c == 1);
  }
  return true;
}

// True also covers a walk cut short by WalkEnds: the candidates found so far are then nested.
// False makes Run return before the status is touched.
bool TSingleNestFrame::Walk() {
  TNestPartShapes& Sorted = *S.FSortedParts;
  const std::int32_t Count = Sorted.Count();
  for (std::int32_t i = 0; i < Count; ++i) {
    TNestPartShape* Shape = Sorted[i];
    const double T = Shape->GetTotal();
    const bool Lock = Shape->IsLock();
    const double FR = Shape->GetFillRatio();
    const std::int32_t Feature = Shape->GetShapeFeature();
    // Estimated number of copies on the biggest plate, so T / n tells how many such plates the
    // shape could fill.
    const double n = Shape->NestedEvaluate(S.FBigestPlateArea, true);
    // Lets the last test of the Special case see whether this shape was just added, so that it is
    // not listed twice.
    const std::size_t Before = Candidates.size();
    switch (Kind) {
      case TSearchKind::Special: {
        // The quantity asked for drops slightly for poorly filled shapes. At a fill ratio of 0.55
        // the factor is 0.75 - 0.2 × 0.15 = 0.72, so T must exceed 0.72 × n.
        if (T >= 4 && !Lock && FR < 0.83 && T > (0.75 - std::max(0.0, (0.75 - FR) * 0.15)) * n) {
          if (TUtilStrategy::FGoBreak.load() || Dict == nullptr) return false;
          if (InUdfGroup(Dict, Shape)) continue;
          if (Feature != 2 && Feature != 3) Add(Shape);
          if (WalkEnds()) return true;
        } else if (Level() > 0 && T > 36 && !Lock && (FR < 0.8 || (FR < 0.83 && Shape->RotCount() == 3))) {
          // Takes shapes too few for a full plate, which NestCandidate may later nest on a
          // cut-down plate. T = 60 with n = 200 gives 3600 / 200 = 18 and passes; T = 40 with n =
          // 120 gives 13.3 and does not. This branch has its own cap of 12 and does not call
          // WalkEnds.
          if (Candidates.size() < 12 && Feature != 2 && Feature != 3 && T / n > 0.12 && T * T / n > 16) Add(Shape);
        }
        if (Candidates.size() == Before && n >= 24 && !Lock && T > 0.9 * n && FR < 0.95) Add(Shape);
        break;
      }
      case TSearchKind::Regular0: {
        const bool First = T >= 4 && !Lock && FR < 0.95 && T > 0.65 * n;
        if (First) {
          if (TUtilStrategy::FGoBreak.load()) return false;
          // The continue also skips the late test below, so a shape in a user group cannot come in
          // that way either.
          if (InUdfGroup(Dict, Shape)) continue;
          if (Dict->HasOneGroup(Shape) && Feature != 3 && !(Feature == 2 && !Dict->HasGroup(Shape))) {
            Add(Shape);
          } else if (Shape->MabbRatio() < 0.75) {
            Add(Shape);
          } else if (Count > 1 && static_cast<std::int32_t>(RectLike.size()) * 2 <= Count && FR > 0.85 &&
                     Feature == 2 && T >= 6 && T > 0.85 * n) {
            // Near-rectangles are set aside for PostPass rather than nested as candidates. The
            // size is tested before adding, so with 10 sorted shapes up to 6 can be listed.
            RectLike.push_back(Shape);
          }
        } else if (InUdfGroup(Dict, Shape)) {
          continue;
        }
        // A shape just added above is the last candidate, so this test prevents a second entry.
        if (!IsLastCandidate(Shape) && n >= 24 && !Lock && T > 0.9 * n && FR < 0.95) Add(Shape);
        if (First && WalkEnds()) return true;
        break;
      }
      case TSearchKind::Regular1: {
        // The break leaves only the switch; the loop goes on with the next shape. The return on
        // the stop flag, by contrast, ends the whole search.
        if (!(T >= 4 && !Lock && FR < 0.95 && Feature != 3)) break;
        if (TUtilStrategy::FGoBreak.load()) return false;
        if (InUdfGroup(Dict, Shape)) continue;
        const double Mabb = Shape->MabbRatio();
        const bool Rect = Feature == 2 && !Dict->HasGroup(Shape);
        bool Suitable = !Rect && (Dict->HasOneGroup(Shape) || (FR < 0.85 && Mabb < 0.89) ||
                                  (Mabb < 0.93 && Shape->RotCount() == 3));
        // With free angles allowed, a lower box ratio alone is enough, even for a shape with
        // feature 2 and no group.
        if (!Suitable && P.AngleStep < 90 && Mabb < 0.925) Suitable = true;
        // Either the shape fills three quarters of a plate, or it is slim and numerous enough for
        // a cut-down plate: 80 copies with n = 300 give 6400 / 300 = 21.3, over 16.
        if (Suitable && (T / n > 0.75 || (T > 30 && Mabb < 0.89 && T / n > 0.125 && T * T / n > 16))) Add(Shape);
        if (!IsLastCandidate(Shape) && n >= 24 && T > 0.9 * n && FR < 0.95) Add(Shape);
        if (WalkEnds()) return true;
        break;
      }
      case TSearchKind::Regular2: {
        // Asks for a higher quantity than the other kinds, 0.85 of a plate, but accepts fill
        // ratios up to 0.98.
        if (!(T >= 6 && !Lock && FR < 0.98 && Feature != 3 && T > 0.85 * n)) break;
        if (TUtilStrategy::FGoBreak.load()) return false;
        if (InUdfGroup(Dict, Shape)) continue;
        Add(Shape);
        if (WalkEnds()) return true;
        break;
      }
      case TSearchKind::Mirror: {
        // Needs a mirror shape to exist, and for a master shape also mirrors of all its slaves.
        // The quantity rule is the same as for Special.
        if (!(T >= 4 && !Lock && Shape->GetMirrorNest() && Shape->Mirror() != nullptr && FR < 0.72 &&
              Shape->RotCount() > 1 && T > (0.75 - std::max(0.0, (0.75 - FR) * 0.15)) * n && Feature != 2 &&
              Feature != 3 && !(Shape->IsMaster() && !Sorted.AllSlaveHasMirror(Shape))))
          break;
        if (TUtilStrategy::FGoBreak.load()) return false;
        if (InUdfGroup(Dict, Shape)) continue;
        Add(Shape);
        if (WalkEnds()) return true;
        break;
      }
    }
  }
  return true;
}

// At level 0 only the first plate size is used. Special and Mirror do not look at the stop flags
// here, so a stop reaches them only after the current candidate, in CandidateStop.
bool TSingleNestFrame::PlateLoopStop(std::int32_t j) const {
  const bool Level0 = Level() == 0 && j == 1;
  switch (Kind) {
    case TSearchKind::Special:
    case TSearchKind::Mirror: return Level0;
    case TSearchKind::Regular0:
    case TSearchKind::Regular1: return Stopped() || j > 6 || Level0;
    case TSearchKind::Regular2: return Stopped() || j > 5 || Level0;
  }
  return true;
}

// Asked after a candidate has been handled, so the first one gets its turn whatever the counters
// say. With NestTime 4 most kinds end above 12 nests and Regular2 above 8; from NestTime 6 on the
// fixed cap of 16, or 12 for Regular2, is the tighter one.
bool TSingleNestFrame::CandidateStop() const {
  const std::int32_t Time = P.NestTime;
  switch (Kind) {
    case TSearchKind::Special:
    case TSearchKind::Regular0:
    case TSearchKind::Mirror:
      return Stopped() || Made > 16 || (Time <= 2 && Made > 8) || (Time > 2 && Made > 3 * Time);
    case TSearchKind::Regular1:
      // Once an iteration has been counted, Regular1 ends at its second full nest.
      return Stopped() || Made > 16 || (Time <= 2 && Made > 9) || (Time > 2 && Made > 3 * Time) ||
             (TUtilStrategy::FIteratedCount.load() > 0 && Made > 1);
    case TSearchKind::Regular2:
      return Stopped() || Made > 12 || (Level() == 0 && Made > 1) || (Time <= 2 && Made > 4) ||
             (Time > 2 && Made > 2 * Time);
  }
  return true;
}

// A new nester is made for each call, so no state passes from one plate to the next. The angle
// step picks between the 90-degree and the free-angle class.
std::unique_ptr<TNestPartBlock> TSingleNestFrame::FullNest(TNestPlate* Plate, TNestPartShape* Shape,
                                                           TGroupCluster* Cluster) {
  const TSingleNesterClasses& C = S.FSingleNesterClasses;
  switch (Kind) {
    case TSearchKind::Special: {
      auto Nester = (P.AngleStep < 90 ? C.SpecialArbitrary : C.Special90).Create(P);
      return Nester->NestSpec(Plate, Shape, Gap, Cluster);
    }
    case TSearchKind::Regular0:
    case TSearchKind::Regular1: {
      auto Nester = (P.AngleStep < 90 ? C.RegularArbitrary : C.Regular90).Create(P);
      return Kind == TSearchKind::Regular0 ? Nester->RegularNest0(Plate, Shape, Gap, Cluster)
                                           : Nester->RegularNest1(Plate, Shape, Gap, Cluster);
    }
    // The qualified name fixes the call to TUtilStrategy's own version, even if a derived class
    // overrides it.
    case TSearchKind::Regular2: return S.TUtilStrategy::SlowRegularNest(Plate, Shape, Gap, Cluster);
    case TSearchKind::Mirror: {
      auto Nester = C.RegularArbitrary.Create(P);
      // NestMirror exists only on TRegularArbitrary. A class put in its place that does not derive
      // from it yields null, which counts as a nest without result.
      auto* Arbitrary = dynamic_cast<TRegularArbitrary*>(Nester.get());
      return Arbitrary == nullptr ? nullptr : Arbitrary->NestMirror(Plate, Shape, Gap, Cluster);
    }
  }
  return nullptr;
}

// For a shape with too few copies for the plate: makes a smaller plate in proportion to the share
// R / n, nests there and keeps the result with the reduced size. Callers must ensure an angle step
// under 90, because only the free-angle nesters are used.
void TSingleNestFrame::CutDown(TNestPlate* Plate, TNestPartShape* Shape, double R, double n) {
  double Factor = 1.13;
  if (Kind == TSearchKind::Regular1) {
    // After the first counted iteration only nearly square plates are cut down, with sides less
    // than 1.2 to 1 apart.
    if (TUtilStrategy::FIteratedCount.load() != 0) {
      const TRect2D Box = Plate->BoundBox();
      const double Lo = std::min(Box.Width(), Box.Height()), Hi = std::max(Box.Width(), Box.Height());
      if (Lo <= 0.0 || Hi / Lo >= 1.2) return;
    }
    Factor = Tries > 0 ? 1.09 : 1.12;
    TNestPartGroup* Best = Dict->Groups(Shape)->HighestScoreGroup();
    if (Best != nullptr) {
      const double s = Best->GetScore();
      if (s > 58) {
        Factor = 1.06;
        if (Tries > 0 && s > 60) {
          // A high score of the best group means tighter nesting, so a smaller plate is tried. At
          // 64 the factor is sqrt(60 / 69) × 0.925 = 0.863; at 62 it is 1.04 - 2 × 0.016 = 1.008.
          Factor = s > 62.5 ? std::max(0.9, std::sqrt(60.0 / (s + 5))) * 0.925 : 1.04 - std::min(s - 60, 10.0) * 0.016;
        } else {
          // First attempt, or a score of at most 60: at 59 the factor is 1.06 × sqrt(60 / 64) =
          // 1.026.
          Factor = 1.06 * std::max(0.9, std::sqrt(60.0 / (s + 5)));
        }
      }
    }
  }
  // Counted before the plate is made, so an attempt without a plate also uses up a try.
  Tries += 1;
  // With R = 50, n = 200 and factor 1.13 the plate gets 0.2825 of the original. The cap of 0.95
  // keeps it smaller than the full plate.
  std::unique_ptr<TNestPlate> Small = CreatePlateForRatio(*Plate, std::min(0.95, Factor * R / n));
  Status->fetch_add(1, std::memory_order_relaxed);
  if (Small == nullptr) return;
  std::unique_ptr<TNestPartBlock> Block;
  if (Special()) {
    auto Nester = S.FSingleNesterClasses.SpecialArbitrary.Create(P);
    Block = Nester->NestSpec(Small.get(), Shape, Gap, Dict->Groups(Shape));
  } else {
    auto Nester = S.FSingleNesterClasses.RegularArbitrary.Create(P);
    Block = Nester->RegularNest1(Small.get(), Shape, Gap, Dict->Groups(Shape));
  }
  // Blocks of ten parts or fewer are dropped and leave the remaining count as it was, so the next
  // plate may try again.
  if (Block != nullptr && PartCount(Block.get()) > 10) {
    const TRect2D Box = Small->BoundBox();
    Block->FIsFull = false;
    // The cut size is written into the block because Small is destroyed when this method returns.
    Block->SetPlate(Box.Width(), Box.Height());
    Kept.push_back(std::move(Block));
    // Zero ends the work on this shape: later plates see R = 0, which fails both the full nest and
    // the cut-down tests.
    Rem[Shape] = 0;
  }
}

// Called from inside catch handlers. The test log is optional and checked for null.
void TSingleNestFrame::Report() const {
  static const char* const ErrorTexts[] = {"Error In TrySpecialSingleNest!!!!!", "Error In TryRegularSingleNest0!!!!!",
                                           "Error In TryRegularSingleNest1!!!!!", "Error In TryRegularSingleNest2!!!!!",
                                           "Error In TryResularMirrorNest!!!!!"};
  static const char* const TestTexts[] = {"Error in TrySpecialSingleNest", "Error in TryRegularSingleNest0",
                                          "Error in TryRegularSingleNest1", "Error in TryRegularSingleNest2",
                                          "Error in TryResularMirrorNest"};
  const auto i = static_cast<std::size_t>(Kind);
  TCerr::W(ErrorTexts[i]);
  if (P.IsAutoTest && P.TestLog != nullptr) P.TestLog->SendError(TestTexts[i]);
}

// Goes through the plate sizes for one shape and chooses for each between a full nest, a cut-down
// nest and nothing. k is the shape's place in the candidate list, counted from 1.
void TSingleNestFrame::NestCandidate(TNestPartShape* Shape, std::int32_t k) {
  const std::int32_t c = static_cast<std::int32_t>(Candidates.size());
  const double FR = Shape->GetFillRatio();
  const bool Reg2 = Kind == TSearchKind::Regular2;
  // Share of a plate the remaining copies must reach for a full nest. At a fill ratio of 0.55 it
  // is 0.8 - 0.2 × 0.18 = 0.764.
  const double Fill = Reg2 ? 0.81 - std::max(0.0, (0.67 - FR) * 0.13) : 0.8 - std::max(0.0, (0.75 - FR) * 0.18);
  // Budget is counted per candidate, whereas Made runs over the whole search; the stop rule below
  // combines the two.
  std::int32_t Budget = (Kind == TSearchKind::Regular0 || Kind == TSearchKind::Regular1) ? 2 : 1;
  for (std::int32_t j = 0; j < Plates.Count(); ++j) {
    if (PlateLoopStop(j)) break;
    TNestPlate* Plate = Plates[j];
    if (Plate->ContinueNested() > 0) continue;
    // Read again for each plate, because the nest on the previous one may have used copies up.
    const double R = Remaining(Shape);
    const bool Margin = Special() ? Gap > 0.001 : (Kind == TSearchKind::Regular1 ? Gap > 1e-6 : true);
    const double n = Shape->NestedEvaluate(Plate->AvailArea(), Margin);
    if (Level() == 0 && n > 599 && (Special() || Kind == TSearchKind::Regular0)) break;
    const double Lo = Kind == TSearchKind::Mirror ? 6 : 3;
    const double Hi = Special() ? 6999 : Reg2 ? 1999 : Kind == TSearchKind::Mirror ? 5999 : 4999;
    // The lower bound also keeps the divisions by n below away from zero.
    if (n < Lo || n > Hi) continue;
    if (R / n >= Fill) {
      // Once several nests have been made, only the last candidates and shapes with a low fill
      // ratio still get a full nest.
      bool Choice = false;
      switch (Kind) {
        case TSearchKind::Special:
        case TSearchKind::Mirror: Choice = k >= c - 2 || Made < 3 || FR <= 0.7; break;
        case TSearchKind::Regular0: Choice = k >= c - 1 || Made < 6 || FR <= 0.85; break;
        case TSearchKind::Regular1: Choice = k >= c - 1 || Made < 5 || FR <= 0.85; break;
        case TSearchKind::Regular2: Choice = k >= c - 1 || Made <= 2 || FR <= 0.75; break;
      }
      if (!Choice) continue;
      try {
        Made += 1;
        std::unique_ptr<TNestPartBlock> Block = FullNest(Plate, Shape, Dict->Groups(Shape));
        if (Special()) Status->fetch_add(1, std::memory_order_relaxed);
        const bool Accept =
            Block != nullptr && PartCount(Block.get()) > 0 && (Kind != TSearchKind::Mirror || Level() >= 1);
        if (Accept) {
          // Each part in the block stands for as many copies as the plate's ratio: 500 left, 120
          // parts and ratio 2 leave 260.
          Rem[Shape] = static_cast<std::int32_t>(R) - PartCount(Block.get()) * Plate->Ratio();
          Kept.push_back(std::move(Block));
          if (Kind == TSearchKind::Regular1) Status->fetch_add(1, std::memory_order_relaxed);
        }
      } catch (...) {
        Report();
        break;
      }
      Budget -= 1;
      const bool One = c == 1;
      // Example for Regular0 with several candidates that nest each time: the first stops after
      // two nests (budget 0, Made 2), the second after two more, the third after its first, since
      // Made is then 5. A single candidate may go on to six nests, because the budget equals 0
      // only once.
      const bool BudgetStop =
          Reg2 ? (One ? (Budget == 0 && Made > 2) || Made > 3 : (Budget == 0 && Made > 0) || Made > 2)
               : (One ? (Budget == 0 && Made > 3) || Made > 5 : (Budget == 0 && Made > 1) || Made > 3);
      if (BudgetStop) break;
      if (Kind == TSearchKind::Regular1 && TUtilStrategy::FIteratedCount.load() > 0) break;
    } else if (Special() || Kind == TSearchKind::Regular1) {
      const bool Sp = Special();
      // The first few tries are free; later ones are allowed only while tries and full nests
      // together stay under a limit. For Special, try 6 needs fewer than 10 in all.
      const bool TriesOk = Sp ? (Tries < 4 || (Tries < 7 && Tries + Made < 10))
                              : (Tries < 3 || (Tries < 8 && Tries + Made < 12));
      // Very small quantities are left out: R = 40 with n = 120 gives 1600 / 120 = 13.3, too
      // little for either kind.
      if (TriesOk && P.AngleStep < 90 && R > (Sp ? 36 : 30) && R / n > (Sp ? 0.11 : 0.12) &&
          R * R / n > (Sp ? 15.9 : 16))
        CutDown(Plate, Shape, R, n);
    }
  }
}

void TSingleNestFrame::PostPass() {
  const std::int32_t Count = S.FSortedParts->Count();
  const auto Listed = static_cast<std::int32_t>(RectLike.size());
  // The rectangle pass is dropped when near-rectangles are all, or in a long list more than 80 %,
  // of the sorted shapes.
  if (Listed == Count || Candidates.empty() || (Count > 20 && Listed > 0.8 * Count)) RectLike.clear();
  std::int32_t Done = 0;
  for (TNestPartShape* Shape : RectLike) {
    for (std::int32_t j = 0; j < std::min(2, Plates.Count()); ++j) {
      // Counts nests, with or without a result. The limit is tested after a shape's plates, so
      // with two plate sizes the sixth shape is the last, at 12.
      Done += 1;
      auto Block = TBlockNester::SingleRectNest(Shape, *Plates[j], Gap, true, P, 2, false);
      // Three parts or fewer are not worth a block here. The pass changes neither the remaining
      // counts nor Made.
      if (Block != nullptr && PartCount(Block.get()) > 3) {
        Block->FBlockType = 7;
        Kept.push_back(std::move(Block));
      }
    }
    if (Done > 10) break;
  }
}

void TSingleNestFrame::HandOver() {
  // Taken before the blocks are moved out.
  const auto Count = static_cast<std::int32_t>(Kept.size());
  for (auto& Block : Kept) {
    if (Kind == TSearchKind::Regular2) Block->FBlockType = 10;
    if (Kind == TSearchKind::Mirror) Block->FBlockType = 16;
    // Index 0 is valid because a block enters Kept only after a test that it has parts. The owner
    // must be found before the move, which leaves Block null.
    TNestedPart* First = Block->NestedParts()[0];
    TNestPartShape* Owner = Kind == TSearchKind::Mirror ? First->GetOriginPart() : First->Part();
    Dict->Groups(Owner)->SpecialBlocks().AddBlock(std::move(Block));
  }
  Kept.clear();
  // Written after the blocks have been handed over. The relaxed order publishes only the number;
  // access to the blocks rests on the cluster's own lock.
  Status->store(Count, std::memory_order_relaxed);
}

// The order is fixed: gap and plate sizes first, as the walk and the nests read them, then the
// candidates, the nests and the hand-over. A search that stops before its first nest leaves the
// status as it was.
void TSingleNestFrame::Run() {
  if (Dict == nullptr || !EntryTest()) return;
  const std::int32_t Mode = GetCoedgeType(P);
  if (Mode == 3 || (Mode == 0 && !SafeGapOpt.load())) return;
  Gap = Mode == 2 ? 0.0 : P.PartGapDist;
  // Separates a failure while collecting, after which there is nothing to hand over, from one
  // during nesting, after which the blocks already kept must still be delivered.
  bool Started = false;
  try {
    Plates = S.FPlates->SizeUniquePlates(true);
    if (!Walk() || Plates.Empty() || Candidates.empty()) return;
    Status->store(-1, std::memory_order_relaxed);
    Started = true;
    std::int32_t k = 0;
    for (TNestPartShape* Shape : Candidates) {
      // Raised before use, so the last candidate has k equal to the list's size, as the choice
      // rules in NestCandidate expect.
      k += 1;
      if (Special() && TUtilStrategy::FGoBreak.load()) break;
      NestCandidate(Shape, k);
      if (CandidateStop()) break;
    }
    if (Kind == TSearchKind::Regular0) PostPass();
  } catch (...) {
    Report();
  }
  if (!Started) return;
  try {
    HandOver();
  } catch (...) {
    Report();
  }
}

}  // namespace

// Collects the clusters first and computes afterwards, so the stop test stands between two whole
// clusters.
void TUtilStrategy::TryCalcOtherGroup(TGroupClusterDict* Dict, const TNestPartShapes& Parts) {
  if (Dict == nullptr || FNestParam.AngleStep > 89) return;
  try {
    std::vector<TGroupCluster*> Clusters;
    for (std::int32_t i = 0; i < Parts.Count(); ++i) {
      TNestPartShape* Shape = Parts[i];
      TGroupCluster* Cluster = Dict->FindCluster(Shape);
      const bool Candidate = Cluster != nullptr && Cluster->BestArrayGroup() != nullptr && Shape->GetTotal() >= 4 &&
                             !Shape->IsLock() && Shape->GetFillRatio() < 0.81 && Shape->GetShapeFeature() != 3;
      if (Candidate) {
        Clusters.push_back(Cluster);
      } else if (i >= 3) {
        // The first three shapes may fail without ending the walk; from the fourth on the first
        // failure ends it. With only shapes 1 and 3 suitable, counted from 0, the walk ends at 4
        // with two clusters.
        break;
      }
    }
    for (TGroupCluster* Cluster : Clusters) {
      if (Stopped()) break;
      Cluster->CalcSubOptGroup();
    }
  } catch (...) {
    TCerr::W("Error In TryCalcOtherGroup!!!!!");
    if (FNestParam.IsAutoTest && FNestParam.TestLog != nullptr) FNestParam.TestLog->SendError("Error in TryCalcOtherGroup");
  }
}

// Takes the first suitable shape of the order only and tries it on at most two plate sizes. If
// none fits, Shape stays null and the loop does not run.
void TUtilStrategy::TryCalcSpecialBlocks(TGroupClusterDict* Dict, const TNestPartShapes& Parts) {
  if (Dict == nullptr || FNestParam.AngleStep > 89) return;
  const std::int32_t Mode = GetCoedgeType(FNestParam);
  if (Mode == 3 || (Mode == 0 && !SafeGapOpt.load())) return;
  const double Gap = Mode == 2 ? 0.0 : FNestParam.PartGapDist;
  std::vector<std::unique_ptr<TNestPartBlock>> Kept;
  try {
    const TNestPlates Plates = FPlates->SizeUniquePlates(true);
    TNestPartShape* Shape = nullptr;
    for (TNestPartShape* Each : Parts) {
      if (Each->GetTotal() >= 4 && !Each->IsLock() && Each->GetFillRatio() < 0.81 && Each->GetShapeFeature() != 3 &&
          Dict->HasOneGroup(Each)) {
        Shape = Each;
        break;
      }
    }
    for (std::int32_t j = 0; Shape != nullptr && j < std::min(2, Plates.Count()); ++j) {
      if (Stopped()) break;
      auto Block = Dict->Groups(Shape)->CalcSmallPlateBestBlock(*Plates[j], Gap);
      if (Block == nullptr || PartCount(Block.get()) == 0) continue;
      // In modes 0 and 1 the finished block is adjusted to common edges; in mode 2 it was already
      // nested with gap 0.
      if (Mode == 0 || Mode == 1) AdjustToCommon(Block.get(), FNestParam);
      Kept.push_back(std::move(Block));
    }
  } catch (...) {
    TCerr::W("Error In TryCalcSpecialBlocks!!!!!");
    if (FNestParam.IsAutoTest && FNestParam.TestLog != nullptr) FNestParam.TestLog->SendError("Error in TryCalcSpecialBlocks");
  }
  // A separate try, so blocks kept before an exception in the search above still reach their
  // cluster.
  try {
    for (auto& Block : Kept) {
      // Tested again because the adjustment ran in between, and the next line needs a first part.
      if (PartCount(Block.get()) == 0) continue;
      Dict->Groups(Block->NestedParts()[0]->Part())->SpecialBlocks().AddBlock(std::move(Block));
    }
  } catch (...) {
    TCerr::W("Error In TryCalcSpecialBlocks!!!!!");
  }
}

// The part list is unnamed because the frame walks FSortedParts; what the caller passes has no
// effect. The same holds for the four wrappers below.
void TUtilStrategy::TrySpecialSingleNest(TGroupClusterDict* Dict, const TNestPartShapes&) {
  TSingleNestFrame(*this, Dict, TSearchKind::Special).Run();
}
void TUtilStrategy::TryRegularSingleNest0(TGroupClusterDict* Dict, const TNestPartShapes&) {
  TSingleNestFrame(*this, Dict, TSearchKind::Regular0).Run();
}
void TUtilStrategy::TryRegularSingleNest1(TGroupClusterDict* Dict, const TNestPartShapes&) {
  TSingleNestFrame(*this, Dict, TSearchKind::Regular1).Run();
}
void TUtilStrategy::TryRegularSingleNest2(TGroupClusterDict* Dict, const TNestPartShapes&) {
  TSingleNestFrame(*this, Dict, TSearchKind::Regular2).Run();
}
void TUtilStrategy::TryResularMirrorNest(TGroupClusterDict* Dict, const TNestPartShapes&) {
  TSingleNestFrame(*this, Dict, TSearchKind::Mirror).Run();
}

// Lets the Regular2 search reach the free function with the strategy's own settings.
std::unique_ptr<TNestPartBlock> TUtilStrategy::SlowRegularNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                               TGroupCluster* Cluster) {
  return SlowMethodRegularNest(FNestParam, Plate, Shape, Gap, Cluster);
}

// Nests each shape on 61 random plates and writes out the geometry when a nest throws or its parts
// collide. It uses the member FPartIdx as loop counter, so it must not run beside code that relies
// on that index.
void TUtilStrategy::AutoTestSingleBlockAlgo() {
  TAddStrategy* Add = FAddStrategy.load();
  TGroupClusterDict* Dict = Add != nullptr ? Add->FPartGroupDict : nullptr;
  const TSingleNesterClasses& C = FSingleNesterClasses;
  for (FPartIdx = 0; FPartIdx < FParts->Count();) {
    TNestPartShape* Shape = (*FParts)[FPartIdx];
    try {
      TGroupCluster* Cluster = Dict != nullptr ? Dict->Groups(Shape) : nullptr;
      for (std::int32_t Round = 0; Round < 61; ++Round) {
        auto Nester = (FNestParam.AngleStep < 90 ? C.RegularArbitrary : C.Regular90).Create(FNestParam);
        const std::int32_t w = Random(2000) + 300;
        const std::int32_t h = Random(10000) + 600;
        // Declared before the blocks, so they are destroyed before the plate they were nested on.
        TNestPlate Plate(FNestDoc, TRect2D(0.0, 0.0, w, h), 0.0, false, 0.0, nullptr);
        std::unique_ptr<TNestPartBlock> Block0, Block1;
        try {
          Block0 = Nester->RegularNest0(&Plate, Shape, Shape->GetGapDist(), Cluster);
          Block1 = Nester->RegularNest1(&Plate, Shape, Shape->GetGapDist(), Cluster);
        } catch (...) {
          // If only the second nest throws, Block0 is already set and still goes through the
          // collision check below.
          TCerr::W(Format("PartIdx: %d, Plate: %d * %d", FPartIdx, w, h));
          Shape->OutputGeometry(Format("errplate_%d_%d", w, h), 0.0);
        }
        if (Block0 != nullptr && Block0->CheckCollision(0.03))
          Shape->OutputGeometry(Format("RegularNest0_%d_%d", w, h), 0.0);
        if (Block1 != nullptr && Block1->CheckCollision(0.03))
          Shape->OutputGeometry(Format("RegularNest1_%d_%d", w, h), 0.0);
      }
    } catch (...) {
      // Moves the index past the failing part before the exception goes on to the caller.
      FPartIdx += 1;
      throw;
    }
    FPartIdx += 1;
  }
}
std::int32_t TUtilStrategy::TestSingleBlockNest(TNestPartShape*) { return -1; }

}  // namespace quorvan
