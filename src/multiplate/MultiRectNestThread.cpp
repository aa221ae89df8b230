/*
 * Builds the rectangles and spaces of a job, runs one block-nesting method on them in a worker
 * thread and hands the results to a shared block set. The constructors settle the gap and fill the
 * lists, Start counts the thread in, and Execute calls Run, which picks the method by code,
 * adjusts the new blocks and publishes clones. Threads of a job share the block nester's rectangle
 * form, two atomic counters and a single SVC thread guarded by NestShapeRwLock. Amounts and
 * parameters have to be changed before Start, and blocks taken only after the thread has finished.
 */
#include "multiplate/MultiRectNestThread.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "coedge/AutoCoedge.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "multiplate/HoleFillingThread.h"
#include "multiplate/RectExtraction.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::atomic<std::int32_t> TMultiRectNestThread::FEnterCounter{0};
std::atomic<std::int32_t> TMultiRectNestThread::FLeaveCounter{0};
std::unique_ptr<TMultiRectNestThread> TMultiRectNestThread::FSVCNestThread;

namespace {

// The table is built on first use, so it does not depend on the initialization order of statics in
// other units.
TMultiRectMethods& MethodSlot() {
  static TMultiRectMethods methods = TMultiRectNestThread::DefaultMethods();
  return methods;
}

// The largest shorter side over the spaces.
double LargestShortSide(const TNestSpaceList& Spaces) {
  // Spaces of 3000 x 1500 and 2000 x 1000 give 1500; an empty list gives 0.
  double s = 0.0;
  for (const TNestSpace& space : Spaces) s = std::max(s, std::min(space.Height(), space.Width()));
  return s;
}

// Source and Target must be different dictionaries, because Target is cleared before Source is
// read.
template <class TDict>
void CopyDict(const TDict& Source, TDict& Target) {
  Target.Clear();
  for (const auto& [key, value] : Source) Target.Add(key, value);
}

bool UdfGroupsExist() {
  TGroupClusterDict* dict = TGroupClusterDict::GlobalDict.load();
  return dict != nullptr && !dict->UdfGroups().Empty();
}

// Counts one leave of the rectangle threads when it goes out of scope (every way out of Run).
class TLeaveGuard {
 public:
  TLeaveGuard(std::atomic<std::int32_t>& Counter, bool Armed) : FCounter(Counter), FArmed(Armed) {}
  ~TLeaveGuard() {
    if (FArmed) FCounter.fetch_add(1);
  }
  // A copy would count the same leave a second time.
  TLeaveGuard(const TLeaveGuard&) = delete;
  TLeaveGuard& operator=(const TLeaveGuard&) = delete;

 private:
  std::atomic<std::int32_t>& FCounter;
  bool FArmed;
};

}  // namespace

// --- Construction ---

void TMultiRectNestThread::ApplyGapRules() {
  // With CoedgeAll off, a zero gap keeps CoedgeMinLength, while a gap of 5 leaves the length at
  // -1. With CoedgeAll on, the length is -1 and the gap becomes 0, unless CheckSafeGap keeps it at
  // PartGapDist.
  const TNsParam& p = FNestParam;
  FGap = p.PartGapDist;
  FMinCoedgeLength = -1.0;
  if (FGap < 1e-6 || p.CoedgeAll) FMinCoedgeLength = p.CoedgeMinLength;
  if (p.CoedgeAll) {
    FMinCoedgeLength = -1.0;
    if (!p.CheckSafeGap) FGap = 0.0;
  }
}

TMultiRectNestThread::TMultiRectNestThread(TNestPartShapes* Parts, TNestPlates* Plates, const TNsParam& Param,
                                           bool UseTotal, std::int32_t Code)
    : FParts(Parts), FPlates(Plates), FUseTotal(UseTotal), FFirstTry(Code), FNestParam(Param),
      FNestBlocks(std::make_unique<TNestPartBlockList>(true)) {
  // Has to run first: BuildFromParts reads FGap and FMinCoedgeLength and may replace the gap.
  ApplyGapRules();
  BuildFromParts();
}

void TMultiRectNestThread::BuildFromParts() {
  // 1. The job's shared form, once it holds rectangles.
  if (TBlockNester::NestingRectCount() > 0) {
    // FGap takes the shared value only when the copy succeeds; otherwise the lists are built from
    // the parts below.
    double gap = FGap;
    if (TBlockNester::CopyNestingForm(FPartRects, FRectSpaces, FRectMap, FAttachTranses, gap)) {
      FGap = gap;
      return;
    }
  }
  if (FParts == nullptr || FPlates == nullptr) return;
  const TNsParam& p = FNestParam;
  // 2. The spaces.
  std::int32_t maxAmount = 0;
  for (TNestPartShape* shape : *FParts) maxAmount = std::max(maxAmount, GetAmount(shape));
  FRectSpaces = TBlockNester::GetNestSpaces(*FPlates, maxAmount);
  // 3. The long-side limit.
  double longSide = -1.0;
  // The Empty test also protects the access to plate 0. If all shapes are long, the gap drops to
  // 0, but the limit is set only for wide gaps: with s = 1500, a PartGapDist of 12 gives longSide
  // 1500 and one of 8 leaves it at -1.
  if (p.CoedgeAll && p.CheckSafeGap && !FPlates->Empty()) {
    const double s = LargestShortSide(FRectSpaces);
    if (TBlockNester::IsAllLongShapes(FParts->Items(), s, (*FPlates)[0]->GetLength())) {
      FGap = 0.0;
      if (p.PartGapDist > 10.001) longSide = s;
    }
  }
  // 4. The smallest space.
  double minArea = 3.4028234663852886e38;
  // The area gets a small tolerance, at most 10: 500 x 400 = 200000 becomes 200002, and 3000 x
  // 1500 = 4500000 becomes 4500010.
  for (const TNestSpace& space : FRectSpaces) minArea = std::min(minArea, space.Width() * space.Height());
  minArea += std::min(10.0, minArea / 100000.0);
  // 5. The rectangles, once the hole-filling thread has filled the holes of the rectangle parts.
  TGroupClusterDict* dict = TGroupClusterDict::GlobalDict.load();
  if (!FRectSpaces.Empty()) {
    // Once a form is published there is no wait. The shared pointer keeps the hole filler alive
    // during it, and the result is dropped, so the build goes on however the wait ends.
    if (std::shared_ptr<THoleFillingThread> holeFiller = THoleFillingThread::GetInstance();
        holeFiller && TBlockNester::NestingRectCount() <= 0)
      (void)THoleFillingThread::WaitForRectsFilled(holeFiller.get(), p.ScrapFirst ? 7 : 3);
    FPartRects = optimizer6::GetRectParts(*FParts, FUseTotal, FAttachTranses, FRectMap, FMinCoedgeLength, longSide,
                                          minArea, dict);
  }
  // 6. Whether the user-defined groups can all be nested.
  if (dict != nullptr && !dict->UdfGroups().Empty() && !dict->UdfGroups().FCanNestedOver)
    dict->UdfGroups().FCanNestedOver =
        TBlockNester::EvaluatePlateCount(FPartRects, FRectSpaces, false) < FRectSpaces.Count();
  // 7. Safe-gap common edges switched off: nothing to nest.
  if (p.CoedgeAll && p.CheckSafeGap && !SafeGapOpt.load() && FGap > 1e-6) FPartRects.clear();
  // 8. The first thread with rectangles publishes the job's form.
  TBlockNester::SetNestingGap(FGap);
  // Publishing comes after the gap and the list are final, since later threads copy them as they
  // are. The answer is ignored because this thread goes on with its own lists either way.
  if (!FPartRects.empty())
    (void)TBlockNester::PublishNestingForm(FPartRects, FRectSpaces, FRectMap, FAttachTranses, FGap);
}

TMultiRectNestThread::TMultiRectNestThread(const TNestRectList& Rects, const TNestSpaceList& Spaces,
                                           const TNestingRectMap& RectMap, const TNestingAttachTranses& AttachTranses,
                                           const TNsParam& Param, std::int32_t Code)
    : FUseTotal(true), FFirstTry(Code), FNestParam(Param), FNestBlocks(std::make_unique<TNestPartBlockList>(true)) {
  ApplyGapRules();
  // The lists stay empty, so CanStart answers false and Run returns at once.
  if (Spaces.Empty() || Rects.empty()) return;
  FPartRects = Rects;
  FRectSpaces = Spaces;
  CopyDict(RectMap, FRectMap);
  CopyDict(AttachTranses, FAttachTranses);
  const TNsParam& p = FNestParam;
  if (p.CoedgeAll && p.CheckSafeGap) {
    const double s = LargestShortSide(FRectSpaces);
    // There is no plate to ask for a length here, so the longer side of the first space stands in:
    // 3000 for a space of 3000 x 1500.
    const TNestSpace& first = FRectSpaces[0];
    if (TBlockNester::IsAllLongRects(FPartRects, s, std::max(first.Width(), first.Height()))) FGap = 0.0;
    if (!SafeGapOpt.load() && FGap > 1e-6) FPartRects.clear();
  }
}

TMultiRectNestThread::~TMultiRectNestThread() {
  // The worker uses the members, so it has to end before the add-on thread and the blocks are
  // freed.
  Terminate();
  try {
    WaitFor();
  } catch (...) {
    // freed from its own body: the base lets the thread run out
  }
  FAddOnThread.reset();
  FNestBlocks.reset();  // owning: the blocks still listed go with it
}

// --- Starting and counting ---

bool TMultiRectNestThread::ReturnsAtOnce() const {
  // This counts list entries, not copies: a single rectangle with Amount 50 still returns at once.
  if (FPartRects.size() <= 1 || FRectSpaces.Empty()) return true;
  if (FFirstTry == 21 && UdfGroupsExist()) return true;
  return (FFirstTry == 2 || FFirstTry == 16) && FNestParam.NestPriority >= 0;
}

bool TMultiRectNestThread::WillCount() const {
  return !ReturnsAtOnce() && FFirstTry != 22 && FNestParam.NestPriority < 0;
}

void TMultiRectNestThread::Start() {
  if (!Suspended()) {
    TThread::Start();  // raises: started already
    return;
  }
  // The answer is taken once and reused in the handler below, so what is undone matches what was
  // done even if the global groups change in between.
  const bool counts = WillCount();
  if (counts) {
    // Counting after the start would let a quick body leave before it had entered. FCountedIn is
    // set before the start too, because Run reads it to avoid counting twice.
    FEnterCounter.fetch_add(1);
    FCountedIn.store(true);
  }
  try {
    TThread::Start();
  } catch (...) {
    // A thread that never ran will never leave; without this step the enter counter would stay one
    // ahead and CanStartILP would keep answering false.
    if (counts) {
      FCountedIn.store(false);
      FEnterCounter.fetch_sub(1);
    }
    throw;
  }
}

// Weaker than the test in Run: one rectangle and one space can start, yet Run then returns without
// nesting.
bool TMultiRectNestThread::CanStart() const { return !FPartRects.empty() && !FRectSpaces.Empty(); }

// --- The body ---

void TMultiRectNestThread::Execute() {
  SetPriority(FFirstTry == 0 ? tpHighest : tpAboveNormal);
  try {
    Run();
  } catch (...) {
    // With 5 blocks listed, blocks 0 to 3 stay. Without IsAutoTest the exception ends here and the
    // thread finishes normally.
    const std::int32_t n = FNestBlocks->BlockCount();
    if (n > 0) (void)FNestBlocks->DeleteBlock(FNestBlocks->Block(n - 1));
    if (FNestParam.IsAutoTest) throw ENestError(Format("Error IN MultiRectNestThread[%d]", FFirstTry));
  }
}

void TMultiRectNestThread::Run() {
  // Blocks listed before this run lie below this index, and RunMethod leaves them unadjusted.
  FInitAmount = FNestBlocks->BlockCount();
  const bool counted = FCountedIn.load();
  if (ReturnsAtOnce()) {
    // Start and Run test separately, and the user-defined groups can appear between the two, so a
    // counted thread may still end here.
    if (counted) FLeaveCounter.fetch_add(1);  // counted in at Start: it leaves as well
    return;
  }
  if (!counted && WillCount()) {  // started without Start of this class
    FEnterCounter.fetch_add(1);
    FCountedIn.store(true);
  }
  const bool leaves = FFirstTry != 22;
  // The guard fires after everything below, including the start of the SVC thread. When that
  // thread counts itself in, enter rises before this leave: from enter 3, leave 2 to enter 4,
  // leave 3, so CanStartILP does not see a false match.
  TLeaveGuard leave(FLeaveCounter, leaves);
  if (FFirstTry == 22 && GetCoedgeType(FNestParam) == 3) return;
  try {
    RunMethod();
  } catch (...) {
    const std::string text = Format("Error in FUNC[TBlockNester.MultiRectMultiNest, method: %d]", FFirstTry);
    TCerr::W(text);
    // Without a test logger the failure ends here: nothing is published, and the blocks made so
    // far stay in FNestBlocks. With one, the exception goes on to Execute, which drops the last
    // block.
    if (FNestParam.TestLog != nullptr) {
      FNestParam.TestLog->SendError(text);
      throw ENestError(text);
    }
    return;
  }
  if (leaves) PublishBlocks();
  // The pointer test merely saves work; SetAndRunSVCNest decides again under the write lock.
  if (FNestParam.NestPriority < 0 && FNestBlocks->BlockCount() > 2 && SVCNestThread() == nullptr)
    SetAndRunSVCNest();
}

void TMultiRectNestThread::RunMethod() {
  const TMultiRectMethods& m = Methods();
  TNestPartBlockList& blocks = *FNestBlocks;
  // Codes 2 and 16 do not get here with such a priority, because ReturnsAtOnce has already ended
  // Run.
  if (FNestParam.NestPriority >= 0) {
    PriorityRectNest();
  } else {
    switch (FFirstTry) {
      case 2:
        m.MultiRectStripNest(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam.AutoRecommendation,
                             blocks);
        break;
      case 4:
      case 8:
      case 9:
        (void)m.MultiRectMultiPlateDFS(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, blocks,
                                       FFirstTry == 4 ? 0 : FFirstTry == 8 ? 1 : 2);
        break;
      case 13:
      case 15:
        (void)m.MultiRectMultiPlateRSKF(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, blocks,
                                        FFirstTry == 13 ? 0 : 1);
        break;
      case 16:
        m.MultiPlateFourDivBlock(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, blocks, 0);
        break;
      case 18:
        (void)m.MultiPlateSVCNest(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, blocks);
        break;
      case 20:
        EvenSuiteNest(0, blocks);
        break;
      case 21:
        (void)m.MultiPlateTreeSearch(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, blocks);
        break;
      case 22:
        (void)m.MultiPlateColumnGeneration(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam,
                                           blocks);
        break;
      default:
        // Code 12 runs the suite nest with sub code 2, while code 7 is itself the mode of
        // MultiRectMultiNest.
        if (FFirstTry >= 10)
          (void)MinimumSuiteNest(FFirstTry - 10, blocks);
        else
          (void)m.MultiRectMultiNest(FFirstTry, FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, blocks);
        break;
    }
  }
  // New blocks share edges as the job asks.
  const std::int32_t count = blocks.BlockCount();
  // With FInitAmount 2 and a count of 5, blocks 2, 3 and 4 are adjusted.
  if (count <= FInitAmount) return;
  // The gap comparison tells whether the constructor kept the job's gap. If long shapes reduced a
  // PartGapDist of 12 to 0, CoedgeAll alone no longer triggers the adjustment.
  const std::int32_t mode = GetCoedgeType(FNestParam);
  if (mode == 1 || mode == 3 || (FNestParam.CoedgeAll && std::fabs(FGap - FNestParam.PartGapDist) <= 1e-4))
    for (std::int32_t i = FInitAmount; i < count; ++i) m.AdjustToCommon(blocks.Block(i), FNestParam);
}

void TMultiRectNestThread::PublishBlocks() {
  TLockedBlockSet* set = TBlockNester::RectNestBlockSet();
  if (set == nullptr) return;
  const std::int32_t count = FNestBlocks->BlockCount();
  // Four blocks give clones of 0, 1 and 2; a list with one block or none publishes nothing.
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    std::unique_ptr<TNestPartBlock> clone = FNestBlocks->Block(i)->Clone();
    // A clone the set refuses is still held by the unique pointer and is freed at the end of the
    // pass.
    if (set->Add(clone.get())) (void)clone.release();  // the set owns it now
  }
}

// --- Amounts and blocks ---

void TMultiRectNestThread::DeductAmount(const TShapeCountDict& Used) {
  // Inverts the map to find a rectangle by its shape. A shape that stands at several indices keeps
  // the first one met, and its whole count is charged there.
  TDictionary<TNestPartShape*, std::int32_t> index;
  for (const auto& [i, shape] : FRectMap)
    if (i >= 0 && i < static_cast<std::int32_t>(FPartRects.size())) (void)index.TryAdd(shape, i);
  // Every count is checked before anything changes.
  std::vector<std::int32_t> amounts;
  amounts.reserve(FPartRects.size());
  for (const TNestRect& rect : FPartRects) amounts.push_back(rect.Amount);
  // Works on the copied amounts: 10 with 4 used leaves 6, while 12 used would give -2 and raises
  // before the members are touched.
  for (const auto& [shape, count] : Used) {
    const std::int32_t* i = index.Find(shape);
    if (i == nullptr) continue;
    std::int32_t& amount = amounts[static_cast<std::size_t>(*i)];
    if (amount - count < 0) {
      TCerr::W(Format("Index[%d], Amount: %d, Used: %d", *i, amount, count));
      throw ENestError("Amount Error in DeductAmount");
    }
    amount -= count;
  }
  // Map keys have to follow the new positions. Amounts 5, 0 and 3 keep old rectangles 0 and 2 as 0
  // and 1, so the shape under key 2 moves to key 1.
  TNestRectList rects;
  TNestingRectMap map;
  for (std::size_t i = 0; i < FPartRects.size(); ++i) {
    if (amounts[i] <= 0) continue;
    TNestRect rect = FPartRects[i];
    rect.Amount = amounts[i];
    const std::int32_t at = static_cast<std::int32_t>(rects.size());
    rect.Id = at;
    rects.push_back(rect);
    if (TNestPartShape* const* shape = FRectMap.Find(static_cast<std::int32_t>(i))) map.Add(at, *shape);
  }
  // The members are replaced only after both new containers are complete, so an exception while
  // building them changes nothing.
  FPartRects = std::move(rects);
  FRectMap = std::move(map);
}

void TMultiRectNestThread::WaitForAll() {
  // The add-on thread waits for its own add-on first, so a whole chain is covered.
  if (FAddOnThread) FAddOnThread->WaitForAll();
  WaitFor();
}

std::int32_t TMultiRectNestThread::GetAmount(TNestPartShape* Shape) const {
  return FUseTotal ? Shape->GetTotal() : Shape->GetAmount();
}

// Only the parameters change. The gap, the common-edge length and the rectangle list keep what the
// constructor derived from the earlier ones.
void TMultiRectNestThread::SetParam(const TNsParam& Param) { FNestParam = Param; }

std::unique_ptr<TNestPartBlockList> TMultiRectNestThread::TakeBlocks() {
  auto taken = std::make_unique<TNestPartBlockList>(true);
  // The pointers are copied before the list is cleared, and ownership is off during Clear so that
  // the blocks survive it. It is switched on again for blocks added later.
  std::vector<TNestPartBlock*> blocks = FNestBlocks->Blocks();
  FNestBlocks->SetOwnsObjects(false);
  FNestBlocks->Clear();
  FNestBlocks->SetOwnsObjects(true);
  for (TNestPartBlock* block : blocks) taken->AddBlock(std::unique_ptr<TNestPartBlock>(block));
  return taken;
}

// --- Class state ---

bool TMultiRectNestThread::CanStartILP() {
  // If enter were read first as 2 with one thread still running, a third could enter and leave
  // before leave was read, giving 2 and 2. Reading leave first means equal values prove that all
  // counted threads had left at that moment.
  const std::int32_t leave = FLeaveCounter.load();
  const std::int32_t enter = FEnterCounter.load();
  return enter == leave && enter > 1;
}

TMultiRectNestThread* TMultiRectNestThread::SVCNestThread() {
  QV_ASSERT(NestShapeRwLock != nullptr, "NestShapeRwLock missing");
  // The lock covers only the reading of the pointer; the object behind it lives until Finalize
  // moves it out and frees it.
  TReadGuard<TMultiReadExclusiveWriteSynchronizer> guard(*NestShapeRwLock);
  return FSVCNestThread.get();
}

void TMultiRectNestThread::SetAndRunSVCNest() {
  if (SVCNestThread() != nullptr) return;
  const TNestRectList& rects = TBlockNester::NestingRects();
  const TNestSpaceList& spaces = TBlockNester::NestingSpaces();
  if (rects.size() < 3 || spaces.Count() < 3) return;
  const TNestingRectMap& map = TBlockNester::NestingRectMap();
  // The shape of rectangle 0 leads to the document whose parameters the new thread uses, so
  // without it no SVC thread starts.
  TNestPartShape* const* first = map.Find(0);
  if (first == nullptr || *first == nullptr || (*first)->NestDocument() == nullptr) return;
  // Built before the write lock is taken, so copying the lists does not hold up readers.
  auto thread = std::make_unique<TMultiRectNestThread>(rects, spaces, map, TBlockNester::NestingAttachTranses(),
                                                       (*first)->NestDocument()->FNestParam, 18);
  {
    TWriteGuard<TMultiReadExclusiveWriteSynchronizer> guard(*NestShapeRwLock);
    if (FSVCNestThread) return;  // another thread was first: ours is freed unstarted
    FSVCNestThread = std::move(thread);
    // Started while the lock is held, so readers of the singleton do not meet it unstarted and
    // Finalize cannot take it away in between.
    FSVCNestThread->Start();
  }
}

double TMultiRectNestThread::TotalRectArea(bool WithGap) {
  const TNestRectList& rects = TBlockNester::NestingRects();
  if (rects.empty()) return 0.0;
  return TBlockNester::GetTotalGapArea(rects, WithGap ? TBlockNester::NestingGap() : 0.0);
}

void TMultiRectNestThread::Initialize() {
  // Comes before the reset, because an SVC thread still running would add its leave to the zeroed
  // counter.
  Finalize();
  FEnterCounter.store(0);
  FLeaveCounter.store(0);
}

void TMultiRectNestThread::Finalize() {
  std::unique_ptr<TMultiRectNestThread> thread;
  if (NestShapeRwLock != nullptr) {
    TWriteGuard<TMultiReadExclusiveWriteSynchronizer> guard(*NestShapeRwLock);
    // The thread is moved out under the lock but waited for after its release. Its Run may call
    // SVCNestThread, which needs the read lock, so waiting with the write lock held could block
    // both for good.
    thread = std::move(FSVCNestThread);
  } else {
    thread = std::move(FSVCNestThread);
  }
  if (thread) thread->WaitFor();
  thread.reset();  // with its blocks
}

// --- The method table ---

const TMultiRectMethods& TMultiRectNestThread::Methods() { return MethodSlot(); }

// RunMethod works on a reference to this table, so a change during a run would reach the running
// thread. The new table needs all entries set, since calling an empty std::function throws.
void TMultiRectNestThread::SetMethods(const TMultiRectMethods& Methods) { MethodSlot() = Methods; }

void TMultiRectNestThread::ResetMethods() { MethodSlot() = DefaultMethods(); }

TMultiRectMethods TMultiRectNestThread::DefaultMethods() {
  TMultiRectMethods m;
  m.MultiRectMultiNest = &TBlockNester::MultiRectMultiNest;
  m.MultiRectStripNest = &TBlockNester::MultiRectStripNest;
  m.MultiRectMultiPlateDFS = &TBlockNester::MultiRectMultiPlateDFS;
  m.MultiRectMultiPlateRSKF = &TBlockNester::MultiRectMultiPlateRSKF;
  m.MultiPlateFourDivBlock = &TBlockNester::MultiPlateFourDivBlock;
  m.MultiPlateSVCNest = &TBlockNester::MultiPlateSVCNest;
  m.MultiPlateTreeSearch = &TBlockNester::MultiPlateTreeSearch;
  m.MultiPlateColumnGeneration = &TBlockNester::MultiPlateColumnGeneration;
  m.AdjustToCommon = [](TNestPartBlock* Block, const TNsParam& Param) { AdjustToCommon(Block, Param); };
  return m;
}

}  // namespace quorvan
