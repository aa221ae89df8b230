#include "engine/GroupNFPManager.h"

namespace quorvan {

TGroupNFPManager::TGroupNFPManager() = default;

TGroupNFPManager::~TGroupNFPManager() { MoveThreadInfoToTerminatingList(); }

void TGroupNFPManager::MoveThreadInfoToTerminatingList() {
  // No calculation is running: nothing to retire.
}

void TGroupNFPManager::StopCalc() {
  FCalcId.store(-1);
  MoveThreadInfoToTerminatingList();
  FCompleteCount.store(0);
}

}  // namespace quorvan
