/*
 * Sets up and tears down the state that a nesting pass shares between iterations, and files
 * finished layouts with the result manager. The constructor seeds the first common-edge record
 * from the continued groups, and the destructor releases everything in a fixed order.
 */
#include "strategy/results/AddStrategy.h"

#include "jobmodel/NestDocument.h"
#include "jobmodel/results/OneResult.h"
#include "strategy/results/ResultTree.h"

namespace quorvan {

namespace {

std::int32_t ManagerBudget(const TNsParam& Param) {
  if (!Param.UseOptimizer && Param.OptimizeCount < 3) return 0;
  return Param.OptimizeCount;
}

}  // namespace

TAddStrategy::TAddStrategy(TNestDocument* NestDocument, const TNsParam& Param,
                           std::unique_ptr<TPlateCoedgeInfoDict> ContinueCoedge, TGroupClusterDict* Groups)
    : FNestDocument(NestDocument),
      FAreaEnlighten(std::make_unique<TAreaEnlighten>(false)),
      FPartGroupDict(Groups),
      FCanCoedge(Param.CanCoedge),
      _selfGroup(Groups == nullptr) {
  if (_selfGroup) {
    FOwnGroups = std::make_unique<TGroupClusterDict>();
    FPartGroupDict = FOwnGroups.get();
  }
  FResultManager = std::make_unique<TResultManager>(ManagerBudget(Param));
  FResultManager->FNodeHeaps.clear();
  FCoedgeIterInfo.push_back(std::make_unique<TPlateCoedgeInfoDict>());
  FContinueCoedge = std::move(ContinueCoedge);
  if (FContinueCoedge) {
    TPlateCoedgeInfoDict& first = *FCoedgeIterInfo.front();
    // Only entries with groups are cloned, so the first record can change without touching the
    // originals kept in FContinueCoedge.
    for (const auto& entry : *FContinueCoedge) {
      if (entry.second && entry.second->GroupCount() > 0) first.Add(entry.first, entry.second->Clone());
    }
  }
}

// The explicit order matters: implicit destruction runs against declaration order and would free
// FOwnGroups and FKeptGroups before the result manager whose tree may still refer to them.
TAddStrategy::~TAddStrategy() {
  FAreaEnlighten.reset();
  FNodeCopyInfo.Clear();
  FResultManager.reset();
  FKeptGroups.clear();
  FOwnGroups.reset();
  FPartGroupDict = nullptr;
  FCoedgeIterInfo.clear();
  FContinueCoedge.reset();
}

void TAddStrategy::RegisterOneResult(bool Completed, TResultTree* Head, std::int32_t MainHeuristics) {
  TResultTree* curr = FResultManager->FCurrNode;
  if (curr == nullptr || curr->IsRoot()) return;
  std::unique_ptr<TOneResult> r = curr->CalcResultInfo(Completed);
  // All fields are filled in before the move below, after which r is empty.
  r->Source = curr;
  r->Head = Head;
  r->MainHeauristics = MainHeuristics;
  if (FNestDocument != nullptr && FNestDocument->FNestParam.MinimizeSuite) r->NestMode = 1;
  FResultManager->AddOneResult(std::move(r));
}

}  // namespace quorvan
