// Strip generation of the strategy driver: when rows of near-rectangular parts are worth making,
// for which plate rectangle and score level, how they are turned and flagged, and where they are
// filed (job-wide strips, extra strips after finished plates, pair strips beside the key part or a
// placement option), plus the strip queries the schemes read.
//
// Contract of the unit:
// - Generators run on the driver's thread. Every strip made is a TNestStripGroup of the strip
//   generator; a generator plate is (size along X, size along Y); when the real plate lies the
//   other way round, the strips are turned by a quarter turn.
// - Ownership. FNestStrips owns the job-wide strips, FExtraStrips the extra strips, the lists of
//   FBestFitStrips their pair strips; FPartStripMap and FYAlignStrips only refer to them. A
//   second CalcNestStrips moves the former job-wide strips to FRetiredStrips (freed with the
//   strategy, since tree decisions may name them) and rebuilds both views.
// - With the strips switch off (SetStripsEnabled(false)) every generator makes nothing.
// - Engine and geometry errors of the generator pass on.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

#include "grouping/StripGen.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

std::atomic<bool> GStripsEnabled{true};
std::atomic<bool> GFreeAngleFillEnabled{true};

bool PairMode(std::int32_t Mode) { return Mode == -1 || Mode == 1 || Mode == 2; }

void TurnAll(TNestPartGroupList& List) {
  for (TNestPartGroup* g : List) g->Rotate(std::numbers::pi / 2.0);
}

void MarkCommoned(TNestPartGroupList& List, double Gap) {
  if (Gap >= 1e-6) return;
  for (TNestPartGroup* g : List) g->SetIsCommoned(true);
}

void SetAlignX(TNestPartGroupList& List, bool AlignX) {
  for (TNestPartGroup* g : List)
    if (auto* s = dynamic_cast<TNestStripGroup*>(g)) s->FAlignX = AlignX;
}

TNestPartShape* FirstShapeOf(TNestPartGroup* Group) {
  return Group->NestedParts().Empty() ? nullptr : Group->NestedParts()[0]->Part();
}

double SideRatio(const TRect2D& R) {
  const double a = std::min(R.Width(), R.Height());
  const double b = std::max(R.Width(), R.Height());
  return a > 0.0 ? b / a : std::numeric_limits<double>::max();
}

}  // namespace

void TUtilStrategy::SetStripsEnabled(bool Enabled) { GStripsEnabled.store(Enabled); }
bool TUtilStrategy::StripsEnabled() { return GStripsEnabled.load(); }
void TUtilStrategy::SetFreeAngleFillEnabled(bool Enabled) { GFreeAngleFillEnabled.store(Enabled); }
bool TUtilStrategy::FreeAngleFillEnabled() { return GFreeAngleFillEnabled.load(); }

std::int32_t TUtilStrategy::StripCoedgeMode() const {
  if (FNestParam.CoedgeAll) return FNestParam.CheckSafeGap ? 0 : 2;
  if (FNestParam.CanCoedge) return FNestParam.MaxCommonCount == 2 ? 1 : 3;
  return -1;
}

double TUtilStrategy::StripGap() const { return StripCoedgeMode() == 2 ? 0.0 : FNestParam.PartGapDist; }

// --- Strip queries ---

void TUtilStrategy::MarkStripsNotNested() {
  for (TNestPartGroup* g : *FNestStrips)
    if (auto* s = dynamic_cast<TNestStripGroup*>(g)) s->FIsNested = false;
}

bool TUtilStrategy::IsStripGroup(TNestPartShape* Shape) { return dynamic_cast<TNestStripGroup*>(Shape) != nullptr; }

bool TUtilStrategy::StripAlignX(TNestPartShape* Shape) {
  auto* s = dynamic_cast<TNestStripGroup*>(Shape);
  return s != nullptr && s->FAlignX;
}

const TCoedgeGroupList* TUtilStrategy::StripCoedgeGroups(TNestPartShape* Shape) {
  auto* s = dynamic_cast<TNestStripGroup*>(Shape);
  return s != nullptr ? &s->CoedgedGroups() : nullptr;
}

// --- Job-wide strips ---

std::int32_t TUtilStrategy::CalcNestStrips() {
  // 1.
  if (!StripsEnabled() || RotStep() > 91 || FRectRatio >= 2) return 0;
  const std::int32_t mode = StripCoedgeMode();
  if (mode == 3 || (!SafeGapOpt.load() && mode == 0)) return 0;
  if (FPlates->Count() == 0 || FAvgPartArea <= 0.0 || FAMountCount <= 0) return 0;
  // A replaced set stays owned: the tree may still name its strips.
  while (FNestStrips->Count() > 0) FRetiredStrips->Add(FNestStrips->Extract(0));
  // 2. The leading run of identical rectangular plates.
  TNestPlate* first = (*FPlates)[0];
  double A = 0.0;
  if (first->IsRect()) {
    A = first->AvailArea() * first->Ratio();
    for (std::int32_t i = 1; i < FPlates->Count(); ++i) {
      TNestPlate* p = (*FPlates)[i];
      if (!p->IsRect() || std::fabs(p->AvailArea() - first->AvailArea()) >= 1e-6) break;
      A += p->AvailArea() * p->Ratio();
    }
  }
  // 3.
  const double gap = StripGap();
  if (A / FAvgPartArea >= 20.0 && first->AvailArea() / FAvgPartArea <= 15.0) {
    double sum = 0.0;
    for (TNestPartShape* s : *FParts) sum += s->GetTotal() * s->GetWidth();
    const double w = sum / FAMountCount;
    const double L = first->GetLength(), W = first->GetWidth();
    if (w > 0.0 && (w / W <= 0.25 || w / L <= 0.33) && (FAvgPartArea / w) / L <= 0.48) {
      const double rho = w / W;
      const double genX = rho <= 0.33 ? W : L, genY = rho <= 0.33 ? L : W;
      const bool turned = std::fabs(first->BoundBox().Width() - genX) >= 1e-6;
      auto finish = [&](TNestPartGroupList& List, bool Turn, bool AlignX) {
        if (Turn) TurnAll(List);
        SetAlignX(List, AlignX);
        if (gap >= 1e-6 && (mode == 0 || mode == 1)) {
          for (TNestPartGroup* g : List)
            if (auto* s = dynamic_cast<TNestStripGroup*>(g)) TStripGen::AdjustToCommon(*s, FNestParam);
        }
        MarkCommoned(List, gap);
        while (List.Count() > 0) FNestStrips->Add(List.Extract(0));
      };
      {
        TStripGen gen(genX, genY, gap);
        std::unique_ptr<TNestPartGroupList> made = gen.StripAll(*FParts, LeastWidth(), 92.0);
        finish(*made, turned, !turned);
      }
      const std::int32_t n = FNestStrips->Count();
      const bool fewStrips = (n == 0 && FParts->Count() > 5) || FParts->Count() > 5 * n;
      if (rho > 0.33 && rho < 0.68 && fewStrips && LeastWidth() < 0.333 * W) {
        TStripGen gen(genY, genX, gap);
        std::unique_ptr<TNestPartGroupList> made = gen.StripAll(*FParts, LeastWidth(), 90.0);
        finish(*made, !turned, turned);
      }
      FNestStrips->SortByScore();
    }
  }
  // 4. The views.
  FPartStripMap->Clear();
  FYAlignStrips->Clear();
  if (FExtraStrips != nullptr)
    for (TNestPartGroup* g : *FExtraStrips)
      if (TNestPartShape* s = FirstShapeOf(g)) FPartStripMap->GetOrSet(s)->Add(g);
  const std::int32_t result = FNestStrips->Count();
  if (result > 0) {
    for (TNestPartGroup* g : *FNestStrips)
      if (TNestPartShape* s = FirstShapeOf(g)) FPartStripMap->GetOrSet(s)->Add(g);
    FNestStrips->SortByPart();
    for (TNestPartGroup* g : *FNestStrips)
      if (!StripAlignX(g)) FYAlignStrips->Add(g);
    FYAlignStrips->SortByWidth();
  }
  return result;
}

// --- Extra strips after a finished plate ---

std::int32_t TUtilStrategy::CalcExtraStrip(TNestPartShape* Part, TNestPlate* Plate) {
  // 1.
  if (!StripsEnabled() || Part == nullptr || Plate == nullptr) return 0;
  if (RotStep() > 91 || FNestParam.NestPriority >= 0 || !PairMode(StripCoedgeMode())) return 0;
  // 2.
  if (TNestPartGroups* filed = FPartStripMap->GetValue(Part); filed != nullptr && filed->Count() > 0) return 0;
  const double L = Plate->GetLength(), W = Plate->GetWidth();
  const double len = Part->Length();
  if (!(len > 0.75 * W && len < W)) return 0;
  // 3.
  const double R = Plate->Rate();
  const double a = std::max((85.0 - R) / 10.0 + 1.7, 1.0);
  const double b = std::max(R + a, 82.0);
  const double fill = Part->GetFillRatio();
  const double level = fill > 0.0 ? std::min(b / fill, b + 0.75) : b + 0.75;
  // 4.
  const double gap = StripGap();
  TStripGen gen(L, W, gap);
  std::unique_ptr<TNestPartGroupList> made = gen.StripFull(Part, *FParts, level);
  // 5.
  const std::int32_t n = made->Count();
  if (n == 0) return 0;
  const bool turned = std::fabs(Plate->BoundBox().Width() - gen.GetPlateWidth()) >= 1e-6;
  if (turned) TurnAll(*made);
  SetAlignX(*made, !turned);
  MarkCommoned(*made, gap);
  if (FExtraStrips == nullptr) FExtraStrips = std::make_unique<TNestPartGroupList>(true);
  TNestPartGroups* filed = FPartStripMap->GetOrSet(Part);
  while (made->Count() > 0) filed->Add(FExtraStrips->Add(made->Extract(0)));
  return n;
}

// --- Pair strips beside the key part ---

std::int32_t TUtilStrategy::CalcKeyPartStrips(TNestPlate* Plate) {
  // 1.
  if (!StripsEnabled() || Plate == nullptr || FKeyPart == nullptr) return 0;
  if (RotStep() > 91 || FNestParam.NestPriority >= 0) return 0;
  TNestPlate* curr = FCurrPlate != nullptr ? FCurrPlate : Plate;
  const double L = Plate->GetLength(), W = Plate->GetWidth();
  const double keyLen = FKeyPart->Length();
  if (L < 1.35 * W || FKeyUsageMean.Mean > 86.5 || keyLen < 0.71 * curr->GetWidth() || !curr->IsRect() ||
      !PairMode(StripCoedgeMode()) || keyLen <= 0.0)
    return 0;
  // 2.
  const double f = std::max(FKeyPart->GetFillRatio(), 0.9);
  const double level = std::max(FKeyUsageMean.Mean / f + 1.5 * curr->GetWidth() / keyLen, 85.0);
  // 3.
  TStripGen gen(L - FKeyPart->GetWidth() - FKeyPart->GetGapDist(), W, StripGap());
  std::unique_ptr<TNestPartGroupList> made = gen.PairGroups(*FParts, level);
  // 4.
  if (made->Count() == 0) return 0;
  if (std::fabs(W - Plate->BoundBox().Height()) >= 0.001) TurnAll(*made);
  TNestPartGroupList* into = FBestFitStrips->GetOrSet(FKeyPart);
  while (made->Count() > 0) into->Add(made->Extract(0));
  into->SortByScore();
  return into->Count();
}

// --- Pair strips beside a placement option ---

std::unique_ptr<TNestPartGroupList> TUtilStrategy::CalcOptionFitStrips(TNestedOption* Option) {
  // 1.
  if (!StripsEnabled() || Option == nullptr || Option->FShape == nullptr || Option->FPlate == nullptr ||
      Option->FTranses.empty())
    return nullptr;
  if (RotStep() > 91 || FNestParam.NestPriority >= 0 || !PairMode(StripCoedgeMode())) return nullptr;
  // 2.
  TNestPartShape* shape = Option->FShape;
  const TRect2D box = shape->BoundBoxOfAngle(Option->FAngle);
  TRect2D U = box.Offset(Option->FTranses[0]);
  for (const TPoint2D& t : Option->FTranses) U = U.ExtendedRect(box.Offset(t));
  const TRect2D P = Option->FPlate->BoundBox();
  const double g = shape->GetGapDist();
  TRect2D R1 = P, R2 = P;
  R1.ymax = U.ymin - g;
  R2.xmin = U.xmax + g;
  // 3.
  bool right;
  if (SideRatio(R1) > 10.0)
    right = true;
  else if (SideRatio(R2) > 10.0)
    right = false;
  else if (R2.AreaAbs() > 2.35 * R1.AreaAbs())
    right = true;
  else
    return nullptr;
  const TRect2D& region = right ? R2 : R1;
  if (region.Width() <= 0.0 || region.Height() <= 0.0) return nullptr;
  // 4.
  if (FBestFitStrips->GetValue(shape) != nullptr) return nullptr;
  // 5, 6.
  double r = right ? 100.0 * box.Height() / P.Height() : 100.0 * box.Width() / P.Width();
  if (Option->FPlateRate > 0.0) r = 0.2 * r + 0.8 * Option->FPlateRate;
  const double bonus = r < 75.0 ? 1.5 : r <= 90.0 ? 1.5 - 0.07 * (r - 75.0) : 0.45;
  const double level = std::max(r / std::max(0.9, shape->GetFillRatio()) + bonus, 76.0);
  // 7.
  const double longer = std::max(region.Width(), region.Height());
  const double shorter = std::min(region.Width(), region.Height());
  const double gap = StripGap();
  TStripGen gen(longer, shorter, gap);
  std::unique_ptr<TNestPartGroupList> made = gen.PairGroups(*FParts, level);
  MarkCommoned(*made, gap);
  if (std::fabs(shorter - P.Height()) >= 1e-6) TurnAll(*made);
  made->SortByScore();
  return made;
}

}  // namespace quorvan
