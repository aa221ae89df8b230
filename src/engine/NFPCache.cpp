/*
 * Stores computed NFPs and runs the threads that compute them. A job goes from TNFPQueue to a
 * TCalcNFPThread, which asks the cache, computes on a miss and stores the result; TryGetData later
 * turns and offsets the stored data for each request. Entries live in nested dictionaries (sub
 * shape, obj shape, angle distance) and also in a ring that eviction walks from FHand. Whoever
 * adds or removes entries must hold the write lock on FRWS and keep store, ring, FSaveCount and
 * FBytes in step. The queue has a lock of its own and owns each job until CalculateFinish.
 */
#include "engine/NFPCache.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/EngineUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

namespace quorvan {
namespace {

constexpr int RotateJoinType = 3;
constexpr double RotateLimitAngle = 1.5707973267948965;
// Angles are whole numbers with 3600000 to the full turn, so this is 90 degrees.
constexpr std::int32_t QuarterTurn = 900000;
constexpr std::int32_t HalfTurn = LocalFullTurn / 2;  // RadianStdToLocal(pi)
constexpr std::int64_t IdleStepMs = 10;
// The passes of the eviction hand an entry read often outlives: its uses count up to this.
constexpr std::uint8_t SparedPasses = 3;

// a wrapped into [0, 3600000).
std::int32_t WrapAngle(std::int64_t a) {
  // The remainder takes the sign of the dividend: -900000 stays -900000 and needs one full turn
  // added to become 2700000.
  std::int64_t r = a % LocalFullTurn;
  if (r < 0) r += LocalFullTurn;
  return static_cast<std::int32_t>(r);
}

// The local angle as int32 when it fits (unwrapped), else wrapped: the same orientation.
std::int32_t FitAngle(std::int64_t a) {
  if (a >= INT32_MIN && a <= INT32_MAX) return static_cast<std::int32_t>(a);
  return WrapAngle(a);
}

// Heap blocks carry the allocator's own header.
constexpr std::int64_t AllocOverhead = 16;

// Counts the angle entries, not the dictionaries that hold them. The caller holds the lock.
std::int64_t CountEntries(const TOwnValueDic<std::int64_t, TOwnValueDic<std::int32_t, TBaseNFPCache>>& objDic) {
  std::int64_t n = 0;
  for (const auto& obj : objDic) n += static_cast<std::int64_t>(obj.second->Count());
  return n;
}

// The corners (0,0) and (4,3) give (0,0), (4,0), (4,3), (0,3); the first point is not repeated at
// the end.
TPath RectPath(TCInt x1, TCInt y1, TCInt x2, TCInt y2) {
  return TPath{TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBaseNFPCache

TNFP TBaseNFPCache::GetData(std::int32_t BaseAngle, std::int32_t Offset) const {
  // The stored data stays as it was computed, so one entry serves every base angle and offset; the
  // turning and offsetting is done anew for each request.
  return TNFPCalculator::RotateAndOffsetNFP(FOriData, RadianLocalToStd(BaseAngle), Offset, RotateJoinType,
                                            RotateLimitAngle);
}

// Uses capacity, not size, because that is the memory really held. A path array with two paths,
// one of them without storage, adds up to three blocks: the entry, the array and one point block,
// so 48 bytes of overhead.
std::int64_t TBaseNFPCache::BytesOf(const TNFP& NFP) {
  std::int64_t n = static_cast<std::int64_t>(sizeof(TBaseNFPCache)) + AllocOverhead;
  if (NFP.Paths.capacity() > 0)
    n += static_cast<std::int64_t>(NFP.Paths.capacity() * sizeof(TPath)) + AllocOverhead;
  for (const TPath& p : NFP.Paths)
    if (p.capacity() > 0) n += static_cast<std::int64_t>(p.capacity() * sizeof(TIntPoint)) + AllocOverhead;
  return n;
}

// ---------------------------------------------------------------------------------------------
// TNFPCache

TNFPCache::TNFPCache(bool CanFindInverse) : FCanFindInverse(CanFindInverse) {}

TNFPCache::~TNFPCache() { Clear(); }

// The caller must hold FRWS, and may use the returned pointer only while it does, since a writer
// can free the entry.
const TBaseNFPCache* TNFPCache::Find(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist) const {
  const TObjDic* objs = FDataDic.GetValue(SubShapeId);
  if (!objs) return nullptr;
  const TAngleDic* angles = objs->GetValue(ObjShapeId);
  if (!angles) return nullptr;
  return angles->GetValue(AngleDist);
}

bool TNFPCache::SetOriginData(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist,
                              const TNFP& Data) {
  // One orientation must have one key: 3600000 is refused because it is the same as 0. The inverse
  // lookup also relies on this, as it searches with a wrapped angle.
  if (AngleDist < 0 || AngleDist >= LocalFullTurn)
    throw ENestError("[Error] TNFPCache.SetOriginData: angle distance out of [0, 3600000)");
  // Must come before the guard, because Clear takes the write lock itself.
  ClearIfFull();
  TWriteGuard<TRWLock> guard(FRWS);
  TObjDic* objs = FDataDic.GetValue(SubShapeId);
  if (!objs) {
    FDataDic.Add(SubShapeId, std::make_unique<TObjDic>());
    objs = FDataDic.GetValue(SubShapeId);
    // Each dictionary is charged together with the slot that holds it; the removing functions
    // subtract the same sum.
    FBytes.fetch_add(DictionaryBytes + SlotBytes, std::memory_order_relaxed);
  }
  TAngleDic* angles = objs->GetValue(ObjShapeId);
  if (!angles) {
    objs->Add(ObjShapeId, std::make_unique<TAngleDic>());
    angles = objs->GetValue(ObjShapeId);
    FBytes.fetch_add(DictionaryBytes + SlotBytes, std::memory_order_relaxed);
  }
  TBaseNFPCache* entry = angles->GetValue(AngleDist);
  if (entry) {
    // Replacing keeps the entry's keys and its place in the ring, so only the difference in size
    // is booked and FSaveCount stays.
    const std::int64_t before = entry->Bytes();
    entry->SetOriData(Data);
    entry->Touch();
    FBytes.fetch_add(entry->Bytes() - before, std::memory_order_relaxed);
  } else {
    angles->Add(AngleDist, std::make_unique<TBaseNFPCache>(Data));
    entry = angles->GetValue(AngleDist);
    // Eviction reaches an entry through the ring, not through the dictionaries, and needs these
    // keys to find its way back to them.
    entry->FSub = SubShapeId;
    entry->FObj = ObjShapeId;
    entry->FAngle = AngleDist;
    Link(*entry);
    ++FSaveCount;
    FBytes.fetch_add(entry->Bytes() + SlotBytes, std::memory_order_relaxed);
  }
  const std::int64_t limit = ByteLimit();
  // Goes an eighth below the limit so that the next store does not evict again at once: a limit of
  // 800 evicts down to 700. The entry just stored is passed as Keep and survives even when it
  // alone exceeds the target. A limit of 0 or less turns eviction off.
  if (limit > 0 && Bytes() > limit) EvictLeastRecent(limit - limit / 8, entry);
  return true;
}

// Covers everything freed with one sub shape, its own dictionary and slot included. One obj shape
// with two entries gives two dictionaries, four slots and the bytes of both entries.
std::int64_t TNFPCache::ObjDicBytes(const TObjDic& Objs) {
  std::int64_t n = DictionaryBytes + SlotBytes;
  for (const auto& obj : Objs) {
    n += DictionaryBytes + SlotBytes;
    for (const auto& angle : *obj.second) n += angle.second->Bytes() + SlotBytes;
  }
  return n;
}

// Inserts just before the hand, the place the hand reaches last. With the hand on A in the ring A,
// B, a new C goes between B and A.
void TNFPCache::Link(TBaseNFPCache& Entry) {
  if (FHand == nullptr) {
    Entry.FPrev = Entry.FNext = &Entry;
    FHand = &Entry;
    return;
  }
  Entry.FNext = FHand;
  Entry.FPrev = FHand->FPrev;
  FHand->FPrev->FNext = &Entry;
  FHand->FPrev = &Entry;
}

void TNFPCache::Unlink(TBaseNFPCache& Entry) {
  // A null FNext marks an entry outside the ring, so unlinking twice does no harm.
  if (Entry.FNext == nullptr) return;
  if (Entry.FNext == &Entry) {
    FHand = nullptr;
  } else {
    // The hand must move on first, or it would keep pointing at an entry about to be freed.
    if (FHand == &Entry) FHand = Entry.FNext;
    Entry.FPrev->FNext = Entry.FNext;
    Entry.FNext->FPrev = Entry.FPrev;
  }
  Entry.FPrev = Entry.FNext = nullptr;
}

// Has to run before the dictionary is removed, since that frees the entries whose links are
// changed here.
void TNFPCache::UnlinkAll(TAngleDic& Angles) {
  for (auto& angle : Angles) Unlink(*angle.second);
}

void TNFPCache::UnlinkAll(TObjDic& Objs) {
  for (auto& obj : Objs) UnlinkAll(*obj.second);
}

// Walks the ring until the size is down to Target, taking unused entries and giving used ones
// another round. The caller holds the write lock, so neither the store nor the use counts change
// meanwhile through a lookup.
void TNFPCache::EvictLeastRecent(std::int64_t Target, const TBaseNFPCache* Keep) {
  std::int64_t bytes = Bytes();
  std::int64_t evicted = 0;
  // Every pass of the hand takes a use from each entry it spares, so after SparedPasses + 1
  // passes nothing but Keep is spared; the bound on the steps only guards that.
  std::int64_t steps = (static_cast<std::int64_t>(SparedPasses) + 2) * (FSaveCount + 1);
  while (bytes > Target && FHand != nullptr && steps-- > 0) {
    TBaseNFPCache* e = FHand;
    if (e == Keep && e->FNext == e) break;  // only Keep is left
    // Moving the hand before any decision lets both continue statements below go on with the next
    // entry.
    FHand = e->FNext;
    if (e == Keep) continue;
    // Uses above SparedPasses count as 3. An entry with 200 uses is stored back as 2, then 1, then
    // 0, and is evicted when the hand meets it the fourth time.
    if (const std::uint8_t u = std::min(e->Uses(), SparedPasses); u > 0) {
      e->FUses.store(static_cast<std::uint8_t>(u - 1), std::memory_order_relaxed);
      continue;
    }
    TObjDic* objs = FDataDic.GetValue(e->FSub);
    TAngleDic* angles = objs != nullptr ? objs->GetValue(e->FObj) : nullptr;
    QV_ASSERT(angles != nullptr && angles->GetValue(e->FAngle) == e, "TNFPCache: ring entry not in the store");
    // Copied because e is freed below while its keys are still needed to remove emptied
    // dictionaries.
    const std::int64_t sub = e->FSub, obj = e->FObj;
    const std::int32_t angle = e->FAngle;
    // The size must be read while the entry still exists.
    bytes -= e->Bytes() + SlotBytes;
    Unlink(*e);
    angles->Remove(angle);  // frees e
    --FSaveCount;
    ++evicted;
    // Dictionaries are dropped from the inside out once empty, each with the sum SetOriginData
    // charged for it.
    if (angles->IsEmpty()) {
      objs->Remove(obj);
      bytes -= DictionaryBytes + SlotBytes;
      if (objs->IsEmpty()) {
        FDataDic.Remove(sub);
        bytes -= DictionaryBytes + SlotBytes;
      }
    }
  }
  // The local sum can simply replace the counter, because FBytes is changed only under the write
  // lock held here.
  FBytes.store(bytes, std::memory_order_relaxed);
  FEvicted.fetch_add(evicted, std::memory_order_relaxed);
}

bool TNFPCache::TryGetData(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist,
                           std::int32_t BaseAngle, std::int32_t Offset, TNFP& ResultNFP) {
  // Cleared first, so a miss leaves no paths from an earlier request in the result.
  ResultNFP.Paths.clear();
  TReadGuard<TRWLock> guard(FRWS);
  if (const TBaseNFPCache* entry = Find(SubShapeId, ObjShapeId, AngleDist)) {
    entry->Touch();
    ResultNFP = entry->GetData(BaseAngle, Offset);
    return true;
  }
  if (!FCanFindInverse) return false;
  // The same pair seen from the other shape has the opposite angle distance: 900000 is looked up
  // as 2700000, while 0 stays 0.
  const TBaseNFPCache* entry = Find(ObjShapeId, SubShapeId, WrapAngle(-static_cast<std::int64_t>(AngleDist)));
  if (!entry) return false;
  entry->Touch();
  // Swapping the two shapes mirrors the NFP through the origin, which is a half turn. Base angle
  // 100000 and distance 900000 give 100000 + 900000 + 1800000 = 2800000. The sum is made in 64
  // bits because it may not fit into 32.
  ResultNFP = entry->GetData(FitAngle(static_cast<std::int64_t>(BaseAngle) + AngleDist + HalfTurn), Offset);
  return true;
}

// Looks only at the exact key, never at the inverse, and does not count as a use. On a miss
// NFPType is left unchanged.
bool TNFPCache::ContainsType(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist,
                             TNFPType& NFPType) {
  TReadGuard<TRWLock> guard(FRWS);
  const TBaseNFPCache* entry = Find(SubShapeId, ObjShapeId, AngleDist);
  if (!entry) return false;
  NFPType = entry->OriData().NFPType;
  return true;
}

void TNFPCache::Clear() {
  TSubDic old;
  {
    TWriteGuard<TRWLock> guard(FRWS);
    // Only the move happens under the lock; old is declared outside the block, so its entries are
    // freed after other threads can go on.
    old = std::move(FDataDic);
    FDataDic = TSubDic();
    FHand = nullptr;  // the ring goes with the entries
    FSaveCount = 0;
    FBytes.store(0, std::memory_order_relaxed);
  }
  // The entries are freed outside the lock.
}

// Works in two stages: first every entry that is not at a multiple of a quarter turn goes, then
// whole sub shapes while the process still uses too much memory.
void TNFPCache::ClearLeastCommon() {
  TWriteGuard<TRWLock> guard(FRWS);
  std::vector<std::int32_t> drop;
  for (auto& sub : FDataDic) {
    for (auto& obj : *sub.second) {
      // The keys are collected before anything is removed, so the dictionary is not changed while
      // it is walked. 450000 goes; 0, 900000, 1800000 and 2700000 stay.
      drop.clear();
      for (const auto& angle : *obj.second)
        if (angle.first % QuarterTurn != 0) drop.push_back(angle.first);
      for (std::int32_t a : drop) {
        if (TBaseNFPCache* e = obj.second->GetValue(a)) {
          FBytes.fetch_sub(e->Bytes() + SlotBytes, std::memory_order_relaxed);
          // The entry must leave the ring before Remove frees it.
          Unlink(*e);
        }
        obj.second->Remove(a);
      }
      FSaveCount -= static_cast<std::int64_t>(drop.size());
    }
  }
  if (!DoesMemoryOveruse(MemoryLimit)) return;
  for (std::int64_t key : FDataDic.Keys()) {
    if (TObjDic* objs = FDataDic.GetValue(key)) {
      FSaveCount -= CountEntries(*objs);
      FBytes.fetch_sub(ObjDicBytes(*objs), std::memory_order_relaxed);
      UnlinkAll(*objs);
    }
    FDataDic.Remove(key);
    // Memory is measured again after each sub shape, so no more are dropped than needed.
    if (!DoesMemoryOveruse(MemoryLimit)) break;
  }
}

// A shape can be the sub or the obj side of a pair, so both levels are searched; entries left
// behind would answer for a shape that is gone.
void TNFPCache::Remove(std::int64_t ShapeId) {
  TWriteGuard<TRWLock> guard(FRWS);
  if (TObjDic* objs = FDataDic.GetValue(ShapeId)) {
    FSaveCount -= CountEntries(*objs);
    FBytes.fetch_sub(ObjDicBytes(*objs), std::memory_order_relaxed);
    UnlinkAll(*objs);
    FDataDic.Remove(ShapeId);
  }
  for (auto& sub : FDataDic) {
    if (TAngleDic* angles = sub.second->GetValue(ShapeId)) {
      FSaveCount -= static_cast<std::int64_t>(angles->Count());
      // Only the inner dictionary and its slot go here; the sub shape's own dictionary stays, even
      // when it becomes empty, and so stays counted.
      std::int64_t b = DictionaryBytes + SlotBytes;
      for (const auto& angle : *angles) b += angle.second->Bytes() + SlotBytes;
      FBytes.fetch_sub(b, std::memory_order_relaxed);
      UnlinkAll(*angles);
      sub.second->Remove(ShapeId);
    }
  }
}

// Drops the whole cache rather than part of it, and only when automatic clearing is on.
void TNFPCache::ClearIfFull() {
  if (!FAutoClear.load()) return;
  if (!DoesMemoryOveruse(MemoryLimit)) return;
  CmdLogln("0 1 TNFPCache.ClearIfFull:ClearCache");
  Clear();
}

bool TNFPCache::DoesMemoryOveruse(std::int64_t Limit) {
  // When the size cannot be read, the answer is false and nothing is dropped.
  const std::optional<std::uint64_t> workingSet = ProcessWorkingSetSize();
  if (!workingSet) return false;
  // Tested before the cast, which would turn -1 into a huge limit that is never reached.
  if (Limit < 0) return true;
  return *workingSet >= static_cast<std::uint64_t>(Limit);
}

std::int64_t TNFPCache::SaveCount() {
  TReadGuard<TRWLock> guard(FRWS);
  return FSaveCount;
}

// ---------------------------------------------------------------------------------------------
// TPlateNFPCache

bool TPlateNFPCache::TryGetData(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist,
                                std::int32_t BaseAngle, std::int32_t LOff, std::int32_t ROff, std::int32_t BOff,
                                std::int32_t TOff, TNFP& ResultNFP) {
  // The lookup offsets all sides by TOff; the other three sides are then corrected to their own
  // offsets below.
  if (!TNFPCache::TryGetData(SubShapeId, ObjShapeId, AngleDist, BaseAngle, TOff, ResultNFP)) return false;
  // An empty result is still a hit, so it is passed on with true.
  if (ResultNFP.Paths.empty() || ResultNFP.Paths.front().empty()) return true;
  const TIntRect box = TPathUtils::IntBoundbox(ResultNFP.Paths);
  // left/top/right/bottom of the integer box are min X, min Y, max X, max Y.
  const TCInt x1 = box.left - LOff + TOff;
  // For a box from (0,0) to (100,50) with LOff 5, ROff 7, BOff 3 and TOff 2, the result runs from
  // (-3,-1) to (105,50). The bottom value needs no change as it already carries TOff.
  const TCInt y1 = box.top - BOff + TOff;
  const TCInt x2 = box.right + ROff - TOff;
  const TCInt y2 = box.bottom;
  ResultNFP.Paths.clear();
  // Offsets that turn the box inside out leave the result empty but still a hit; a box of zero
  // width or height is kept.
  if (x2 >= x1 && y2 >= y1) ResultNFP.Paths.push_back(RectPath(x1, y1, x2, y2));
  return true;
}

// ---------------------------------------------------------------------------------------------
// TNFPQueue

TNFPQueue::~TNFPQueue() {
  TCSGuard guard(FCS);
  // Jobs being calculated are owned by this dictionary, waiting ones by plain pointers in the list
  // nodes, so the two groups are freed in different ways.
  FCalculatingNodes.Clear();
  for (TNode* node = Head(); node; node = node->Next()) {
    delete node->FData;
    node->FData = nullptr;
  }
  TBase::Clear();
}

// The queue owns the item once the call returns; if it throws, the item still belongs to the
// caller.
TNFPQueue::TNode* TNFPQueue::AddToHead(TNFPQueueItem* const& QueueItem) {
  if (!QueueItem) throw ENestError("[Error] TNFPQueue.AddToHead: no item");
  TCSGuard guard(FCS);
  return TBase::AddToHead(QueueItem);
}

TNFPQueue::TNode* TNFPQueue::AddToTail(TNFPQueueItem* const& QueueItem) {
  if (!QueueItem) throw ENestError("[Error] TNFPQueue.AddToTail: no item");
  TCSGuard guard(FCS);
  return TBase::AddToTail(QueueItem);
}

TNFPQueue::TNode* TNFPQueue::InsertAfter(TNode* Node, TNFPQueueItem* const& QueueItem) {
  if (!QueueItem) throw ENestError("[Error] TNFPQueue.InsertAfter: no item");
  TCSGuard guard(FCS);
  return TBase::InsertAfter(Node, QueueItem);
}

TNFPQueue::TNode* TNFPQueue::AddToHead(std::unique_ptr<TNFPQueueItem> QueueItem) {
  // Released only after the node exists: when the insertion throws, QueueItem still owns the job
  // and frees it.
  TNode* node = AddToHead(QueueItem.get());
  (void)QueueItem.release();
  return node;
}

TNFPQueue::TNode* TNFPQueue::AddToTail(std::unique_ptr<TNFPQueueItem> QueueItem) {
  TNode* node = AddToTail(QueueItem.get());
  (void)QueueItem.release();
  return node;
}

// Returns null at once when nothing waits. The move from the list to the calculating jobs happens
// under one lock, so neither count can see it half done.
TNFPQueueItem* TNFPQueue::Dequeue() {
  TCSGuard guard(FCS);
  if (Empty()) return nullptr;
  std::unique_ptr<TNFPQueueItem> item(RemoveHead(true));
  // The plain pointer is taken before the move, as it serves both as the key and as the result.
  TNFPQueueItem* job = item.get();
  FCalculatingNodes.Add(job, std::move(item));
  return job;
}

void TNFPQueue::CalculateFinish(TNFPQueueItem*& QueueItem) {
  if (!QueueItem) return;
  {
    TCSGuard guard(FCS);
    // The record gives up ownership here, so the delete below is the only one.
    if (std::optional<std::unique_ptr<TNFPQueueItem>> owned = FCalculatingNodes.Extract(QueueItem)) {
      (void)owned->release();  // freed below, outside the lock, like an unrecorded item
    }
  }
  delete QueueItem;
  QueueItem = nullptr;
}

std::int32_t TNFPQueue::QueuedCount() {
  TCSGuard guard(FCS);
  return Count();
}

std::int32_t TNFPQueue::CalculatingCount() {
  TCSGuard guard(FCS);
  return static_cast<std::int32_t>(FCalculatingNodes.Count());
}

// ---------------------------------------------------------------------------------------------
// TCalcNFPThread

std::atomic<std::int64_t> TCalcNFPThread::NFPHitCacheCount{0};
std::atomic<std::int64_t> TCalcNFPThread::NFPMissCacheCount{0};

// The cache and the queue are used but not owned; both must outlive the thread.
TCalcNFPThread::TCalcNFPThread(bool DoesSuspendFirst, TNFPCache* NFPCache, TNFPQueue* NFPQueue, TCalcProc CalcProc)
    : FNFPCache(NFPCache), FNFPQueue(NFPQueue), FCalcProc(std::move(CalcProc)) {
  QV_ASSERT(FNFPCache != nullptr && FNFPQueue != nullptr, "TCalcNFPThread needs a cache and a queue");
  if (!FCalcProc) FCalcProc = &TNFPCalculator::CalcNFP;
  SetName(ThreadName);
  // Starting comes last because the new thread may read the members immediately.
  if (!DoesSuspendFirst) Start();
}

// Waits for a job in progress to end; jobs still waiting remain in the queue.
TCalcNFPThread::~TCalcNFPThread() {
  Terminate();
  WaitFor();
}

void TCalcNFPThread::NameThreadForDebugging(const std::string& AName) { AppSys().NameThread(AName); }

void TCalcNFPThread::Execute() {
  NameThreadForDebugging(ThreadName);
  Run();
}

void TCalcNFPThread::RunJob(const TNFPQueueItem& Job) {
  TNFPType stored = ntNone;
  // An entry of an unsuitable type counts as a miss and is overwritten by the new result. No lock
  // spans this check and the store, so two threads may compute the same pair; the later result
  // then replaces the earlier.
  if (FNFPCache->ContainsType(Job.SubId, Job.ObjId, Job.AngleDist, stored) &&
      TNFPCalculator::DoesNFPTypeSatisfied(Job.NFPType, stored)) {
    NFPHitCacheCount.fetch_add(1);
    return;
  }
  // If this throws, nothing is stored and no miss is counted.
  const TNFP nfp = FCalcProc(Job.SubHPolygons, Job.ObjHPolygons, false, Job.NFPType, std::string(), std::string());
  FNFPCache->SetOriginData(Job.SubId, Job.ObjId, Job.AngleDist, nfp);
  NFPMissCacheCount.fetch_add(1);
}

void TCalcNFPThread::Run() {
  while (!Terminated()) {
    TNFPQueueItem* job = nullptr;
    try {
      job = FNFPQueue->Dequeue();
    } catch (...) {
      job = nullptr;  // out of memory while recording the job: it is gone; look again later
    }
    if (!job) {
      // The wait is cut into short steps so that a request to terminate is noticed after about one
      // step, not after the whole pause.
      for (std::int64_t slept = 0; slept < IdlePollMs && !Terminated(); slept += IdleStepMs)
        Clock().SleepMs(IdleStepMs);
      continue;
    }
    std::string failure;
    // The stop mark is taken before the job starts, so that one left over from earlier cannot hide
    // a failure of this job.
    bool failed = false;
    (void)TakeNfpStopMark();
    try {
      RunJob(*job);
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    } catch (...) {
      failed = true;
      failure = "unknown exception";
    }
    // Reached after success and failure alike, so no job stays among the calculating ones. It
    // frees the job, and failure therefore holds its own copy of the message.
    FNFPQueue->CalculateFinish(job);
    // A job the stop ended did not fail: it is dropped without a line.
    if (TakeNfpStopMark()) failed = false;
    if (failed) {
      // An exception from the logging itself is swallowed, otherwise it would end the thread's
      // loop.
      try {
        CmdLogln("0 2 TCalcNFPThread.Run:" + failure);
      } catch (...) {
      }
    }
  }
}

}  // namespace quorvan
