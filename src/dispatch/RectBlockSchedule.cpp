/*
 * Maps each rectangle worker label to the strategy's thread field, wait routine or block store, so
 * that a nester job can query, collect and start workers without touching those members itself.
 * The lookups are parallel switches over TRectWorker, and a new worker needs a case in each of
 * them. The strategy pointer is borrowed and may be null; queries then answer false, zero or null,
 * and the start calls do nothing. Apart from that, Delay shifts the collection cycles of one
 * schedule record.
 */
#include "dispatch/RectBlockSchedule.h"

#include "jobmodel/blocks/PartBlockList.h"
#include "multiplate/MultiRectNestThread.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// The loop runs over the addresses of the fields, so the additions land in the record itself. All
// fields move by the same n, which keeps the order and the gaps between workers: Delay(5) on a new
// record turns ThreadA 10 into 15 and ThreadQ 35 into 40. Repeated calls add up. A field added to
// the struct must also be added to this list, or it would stay at its old cycle.
void TRectThreadSchedule::Delay(std::int32_t n) {
  for (std::int32_t* v : {&ThreadA, &ThreadB, &ThreadD, &ThreadX, &ThreadC, &ThreadY, &ThreadYS, &ThreadYR, &ThreadYSAdd,
                          &ThreadE, &ThreadG, &ThreadYT, &ThreadYTAdd, &ThreadFR, &ThreadZ, &ThreadF, &ThreadP,
                          &ThreadJoker, &ThreadQ})
    *v += n;
}

// Existence is read from the strategy's thread pointer at the time of the call, so the answer can
// change once the strategy creates or drops a thread.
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
    // False here says nothing about the add-on's blocks: Store and Collect both have a case for
    // the add-on workers.
    case TRectWorker::YSAdd:
    case TRectWorker::YTAdd: return false;  // the add-on workers come with the worker threads
  }
  return false;
}

namespace {

// The strategy's thread of a worker; null for the add-on workers, which the strategy reaches
// through their main thread.
TMultiRectNestThread* ThreadOf(const TUtilStrategy& S, TRectWorker W) {
  // These cases must name the same fields as Exists, or a worker could be reported finished while
  // it is reported absent.
  switch (W) {
    case TRectWorker::A: return S.FRectNestThreadA;
    case TRectWorker::B: return S.FRectNestThreadB;
    case TRectWorker::C: return S.FRectNestThreadC;
    case TRectWorker::D: return S.FRectNestThreadD;
    case TRectWorker::E: return S.FRectNestThreadE;
    case TRectWorker::F: return S.FRectNestThreadF;
    case TRectWorker::FR: return S.FRectNestThreadFR;
    case TRectWorker::G: return S.FRectNestThreadG;
    case TRectWorker::P: return S.FRectNestThreadP;
    case TRectWorker::Q: return S.FRectNestThreadQ;
    case TRectWorker::X: return S.FRectNestThreadX;
    case TRectWorker::Y: return S.FRectNestThreadY;
    case TRectWorker::YR: return S.FRectNestThreadYR;
    case TRectWorker::YS: return S.FRectNestThreadYS;
    case TRectWorker::YT: return S.FRectNestThreadYT;
    case TRectWorker::Z: return S.FRectNestThreadZ;
    case TRectWorker::YSAdd:
    case TRectWorker::YTAdd: return nullptr;
  }
  return nullptr;
}

}  // namespace

// False covers three cases: no strategy, no thread, and a thread still running. A caller that must
// tell them apart asks Exists as well.
bool TRectWorkerAccess::Finished(TRectWorker W) const {
  if (FStrategy == nullptr) return false;
  const TMultiRectNestThread* t = ThreadOf(*FStrategy, W);
  return t != nullptr && t->Finished();
}

// Goes straight to the wait routine without asking Exists or Finished first, so the handling of an
// absent or still running worker is left to that routine. Stop is passed on unchanged.
std::int32_t TRectWorkerAccess::Collect(TRectWorker W, bool Stop) {
  if (FStrategy == nullptr) return 0;
  TUtilStrategy& S = *FStrategy;
  switch (W) {
    case TRectWorker::A: return S.WaitForRectNestA(Stop);
    case TRectWorker::B: return S.WaitForRectNestB(Stop);
    case TRectWorker::C: return S.WaitForRectNestC(Stop);
    case TRectWorker::D: return S.WaitForRectNestD(Stop);
    case TRectWorker::E: return S.WaitForRectNestE(Stop);
    // F and FR share one wait routine, and the second argument picks between them: false for F,
    // true for FR. YS with YT and YSAdd with YTAdd are paired in the same way below.
    case TRectWorker::F: return S.WaitForRectNestF(Stop, false);
    case TRectWorker::FR: return S.WaitForRectNestF(Stop, true);
    case TRectWorker::G: return S.WaitForRectNestG(Stop);
    // P and Q use the general wait routine, which tells them apart only by the number passed.
    case TRectWorker::P: return S.WaitForRectNest(Stop, 34);
    case TRectWorker::Q: return S.WaitForRectNest(Stop, 35);
    case TRectWorker::X: return S.WaitForRectNestX(Stop);
    case TRectWorker::Y: return S.WaitForRectNestY(Stop);
    case TRectWorker::YR: return S.WaitForRectNestYR(Stop);
    case TRectWorker::YS: return S.WaitForRectNestYS(Stop, false);
    case TRectWorker::YT: return S.WaitForRectNestYS(Stop, true);
    case TRectWorker::YSAdd: return S.WaitForRectNestYSAddOn(Stop, false);
    case TRectWorker::YTAdd: return S.WaitForRectNestYSAddOn(Stop, true);
    case TRectWorker::Z: return S.WaitForRectNestZ(Stop);
  }
  return 0;
}

void TRectWorkerAccess::StartD() {
  if (FStrategy != nullptr) FStrategy->StartRectNestThreadD();
}

// C and G have a single joint start; this class offers no way to start one without the other.
void TRectWorkerAccess::StartCG() {
  if (FStrategy != nullptr) FStrategy->StartRectNestThreadCG();
}

// Unlike Exists, this lookup covers the add-on workers too, since their blocks lie in stores of
// their own. The pointer still belongs to the strategy and must not be deleted by the caller. The
// method is not virtual, so a replacement class overrides StoreSizeCodes and StoreBlocks instead.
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
  // A code may be listed while its list is missing or empty, so each list is checked before it
  // counts. Codes holding 4, 0 and 2 blocks give 2, not 3.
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

// An index outside 0 to 2 falls through to nullptr and so answers false.
bool TRectWorkerAccess::CircleExists(std::int32_t I) const {
  if (FStrategy == nullptr) return false;
  const TUtilStrategy& S = *FStrategy;
  return (I == 0 ? S.FMultiCircleNester0 : I == 1 ? S.FMultiCircleNester1 : I == 2 ? S.FMultiCircleNester2 : nullptr) !=
         nullptr;
}

}  // namespace quorvan
