#include "dispatch/RectBlockSchedule.h"

#include "jobmodel/PartBlockList.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

void TRectThreadSchedule::Delay(std::int32_t n) {
  for (std::int32_t* v : {&ThreadA, &ThreadB, &ThreadD, &ThreadX, &ThreadC, &ThreadY, &ThreadYS, &ThreadYR, &ThreadYSAdd,
                          &ThreadE, &ThreadG, &ThreadYT, &ThreadYTAdd, &ThreadFR, &ThreadZ, &ThreadF, &ThreadP,
                          &ThreadJoker, &ThreadQ})
    *v += n;
}

bool TRectWorkerAccess::Exists(TRectWorker W) const {
  if (FStrategy == nullptr) return false;
  const TUtilStrategy& S = *FStrategy;
  switch (W) {
    case TRectWorker::A: return S.FRectNestThreadA != nullptr;
    case TRectWorker::B: return S.FRectNestThreadB != nullptr;
    case TRectWorker::C: return S.FRectNestThreadC != nullptr;
    case TRectWorker::D: return S.FRectNestThreadD != nullptr;
    case TRectWorker::E: return S.FRectNestThreadE != nullptr;
    case TRectWorker::F: return S.FRectNestThreadF != nullptr;
    case TRectWorker::FR: return S.FRectNestThreadFR != nullptr;
    case TRectWorker::G: return S.FRectNestThreadG != nullptr;
    case TRectWorker::P: return S.FRectNestThreadP != nullptr;
    case TRectWorker::Q: return S.FRectNestThreadQ != nullptr;
    case TRectWorker::X: return S.FRectNestThreadX != nullptr;
    case TRectWorker::Y: return S.FRectNestThreadY != nullptr;
    case TRectWorker::YR: return S.FRectNestThreadYR != nullptr;
    case TRectWorker::YS: return S.FRectNestThreadYS != nullptr;
    case TRectWorker::YT: return S.FRectNestThreadYT != nullptr;
    case TRectWorker::Z: return S.FRectNestThreadZ != nullptr;
    case TRectWorker::YSAdd:
    case TRectWorker::YTAdd: return false;  // the add-on workers come with the worker threads
  }
  return false;
}

bool TRectWorkerAccess::Finished(TRectWorker /*W*/) const { return false; }

std::int32_t TRectWorkerAccess::Collect(TRectWorker /*W*/, bool /*Stop*/) { return 0; }

const TSizeKeyBlockDict* TRectWorkerAccess::Store(TRectWorker W) const {
  if (FStrategy == nullptr) return nullptr;
  const TUtilStrategy& S = *FStrategy;
  switch (W) {
    case TRectWorker::A: return S.FNestBlocksA;
    case TRectWorker::B: return S.FNestBlocksB;
    case TRectWorker::C: return S.FNestBlocksC;
    case TRectWorker::D: return S.FNestBlocksD;
    case TRectWorker::E: return S.FNestBlocksE;
    case TRectWorker::F: return S.FNestBlocksF;
    case TRectWorker::FR: return S.FNestBlocksFR;
    case TRectWorker::G: return S.FNestBlocksG;
    case TRectWorker::P: return S.FNestBlocksP;
    case TRectWorker::Q: return S.FNestBlocksQ;
    case TRectWorker::X: return S.FNestBlocksX;
    case TRectWorker::Y: return S.FNestBlocksY;
    case TRectWorker::YR: return S.FNestBlocksYR;
    case TRectWorker::YS: return S.FNestBlocksYS;
    case TRectWorker::YSAdd: return S.FNestBlocksYSAddOn;
    case TRectWorker::YT: return S.FNestBlocksYT;
    case TRectWorker::YTAdd: return S.FNestBlocksYTAddOn;
    case TRectWorker::Z: return S.FNestBlocksZ;
  }
  return nullptr;
}

std::int32_t TRectWorkerAccess::StoreSizeCodes(TRectWorker W) const {
  const TSizeKeyBlockDict* d = Store(W);
  if (d == nullptr) return 0;
  std::int32_t n = 0;
  for (std::int64_t code : d->SizeCodes()) {
    const TNestPartBlockList* list = d->GetList(code);
    if (list != nullptr && list->BlockCount() > 0) ++n;
  }
  return n;
}

std::int32_t TRectWorkerAccess::StoreBlocks(TRectWorker W) const {
  const TSizeKeyBlockDict* d = Store(W);
  return d != nullptr ? d->TotalCount() : 0;
}

bool TRectWorkerAccess::CircleExists(std::int32_t I) const {
  if (FStrategy == nullptr) return false;
  const TUtilStrategy& S = *FStrategy;
  return (I == 0 ? S.FMultiCircleNester0 : I == 1 ? S.FMultiCircleNester1 : I == 2 ? S.FMultiCircleNester2 : nullptr) !=
         nullptr;
}

}  // namespace quorvan
