// The NFP caches and the background pre-calculation workers of the NFP manager.
//
// A stored NFP is the raw NFP of the subject shape turned by the relative angle around the object
// shape at angle 0, computed without part spacing, keyed (subject shape id, object shape id,
// relative local angle in [0, 3600000)). A read turns it to the object's real angle (BaseAngle)
// and grows it by the requested offset in one RotateAndOffsetNFP call (join 3, limit
// 1.5707973267948965), so one computation serves every absolute angle and spacing.
//
// TNFPCache:
// - TryGetData: direct key; else, with inverse look-up on, the swapped pair at the negated angle
//   wrapped into [0, 3600000), read at BaseAngle + AngleDist + 1800000 (half a turn; the sum is
//   not wrapped). A miss answers false with empty paths; no read raises.
// - SetOriginData: ClearIfFull first, then the store (a second store under the same key replaces
//   the NFP; the entry count rises once). An angle outside [0, 3600000) raises ENestError.
// - ClearIfFull: with auto-clear on and a process working set of at least 3221225472 bytes it
//   sends "0 1 TNFPCache.ClearIfFull:ClearCache" to "CmdLogln" and clears; an unknown working set
//   is no overuse. DoesMemoryOveruse: unknown → false, a negative limit → true, else working set
//   >= limit.
// - ClearLeastCommon keeps the angles that are multiples of 900000 (emptied dictionaries stay),
//   then, while the memory is still overused, drops whole subjects one by one.
// - Remove(ShapeId) drops every entry naming the shape as subject or object.
// - SaveCount is the number of stored entries; every removal (Remove, ClearLeastCommon, Clear)
//   keeps it exact.
// - One multi-reader lock per cache: reads share it, stores and removals take it alone; the
//   memory test of ClearIfFull runs without it.
// - Bytes. Besides the working-set rule the cache is bounded by what it holds: Bytes() is the
//   estimated heap size of the stored NFPs (their points) and of the dictionaries that key them
//   (EntryBytes per entry, the per-pair and per-subject dictionaries at their own rate). A store
//   that lifts Bytes() above ByteLimit() evicts entries until Bytes() is at most seven eighths of
//   the limit; the entry just stored stays. Which entries go is a clock sweep (second chance,
//   counted): the entries form a ring in store order and a hand walks it; an entry read since the
//   hand last passed (TryGetData of its key or of the swapped pair) is spared and one of its uses
//   taken, one that was not read goes. A new entry has no use yet (it goes in just behind the
//   hand, so a whole turn passes before the hand reaches it); each read or replacing store adds
//   one, and the sweep counts up to three, so an entry read often outlives several passes and
//   one never read goes when the hand first reaches it. The sweep costs the entries it passes,
//   not the size of the cache, and a reader only sets its entry's use count. Automatic nesting
//   switches the working-set rule off, not this one. An evicted entry is computed again by the
//   next read that misses it: the NFP calculation is deterministic, so the answer is the same. A
//   limit of 0 or less means no byte bound.
//
// TPlateNFPCache (no inverse look-up) adds the read with four per-side offsets: the inherited
// read grown by TOff, then, on a hit with a non-empty first path, the box (X1, Y1, X2, Y2) of the
// result becomes the rectangle (X1 − LOff + TOff, Y1 − BOff + TOff, X2 + ROff − TOff, Y2): each
// side of the raw box moved outward by its own offset. A rectangle that is not valid gives empty
// paths; the answer is true either way.
//
// TNFPQueue: a first-in first-out list of owned jobs under its own critical section. AddToHead
// puts a job in front of all waiting ones. Dequeue hands the head job to a worker and records it
// as in progress (the queue still owns it); CalculateFinish frees it (also one never recorded)
// and sets the pointer to nullptr. Destroying the queue frees the jobs in progress and then the
// queued ones, so the workers must be stopped first. Only the operations declared here are
// synchronised; the inherited list operations other than InsertAfter are not to be used on a
// shared queue.
//
// TCalcNFPThread: a background worker. Until asked to terminate it takes the next job; without
// one it looks again after 100 ms (the replaceable clock, in 10 ms steps so that a termination
// is seen at once). A job is a hit when the cache holds the direct key with a type satisfying the
// job's (NFPHitCacheCount + 1); else the NFP is computed, stored and NFPMissCacheCount + 1. A job
// that raises is finished all the same, the line "0 2 TCalcNFPThread.Run:" + message goes to
// "CmdLogln", and the worker goes on with the next job. A job that the NFP stop ended
// (NfpCheckStop raised in it, platform/nfp/NFPCalculator.h) is finished without a line: a
// requested stop is no failure. The worker never holds the queue lock and
// the cache lock at once. The calculation is TNFPCalculator::CalcNFP unless another procedure is
// given (tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "containers/Dictionary.h"
#include "containers/LinkedList.h"
#include "containers/OwnValueDic.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Locks.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

// One stored NFP.
class TBaseNFPCache {
 public:
  explicit TBaseNFPCache(const TNFP& NFP) : FOriData(NFP), FBytes(BytesOf(FOriData)) {}

  const TNFP& OriData() const { return FOriData; }
  // A fresh copy: the stored paths take no more room than the new NFP needs.
  void SetOriData(const TNFP& Value) {
    FOriData = TNFP(Value.Paths, Value.NFPType);
    FBytes = BytesOf(FOriData);
  }
  // The stored NFP turned by the radian of the local angle BaseAngle and grown by Offset; a new
  // NFP, the stored one unchanged.
  TNFP GetData(std::int32_t BaseAngle, std::int32_t Offset) const;

  // Estimated heap bytes of this entry: the object and its paths (each allocation with the
  // allocator's own overhead).
  std::int64_t Bytes() const { return FBytes; }
  static std::int64_t BytesOf(const TNFP& NFP);
  // The uses the cache's eviction sweep counts (see the header comment): each read adds one (up
  // to 255). Written under the cache's shared lock too (a lost increment only spares less).
  std::uint8_t Uses() const { return FUses.load(std::memory_order_relaxed); }
  void Touch() const {
    const std::uint8_t u = FUses.load(std::memory_order_relaxed);
    if (u != UINT8_MAX) FUses.store(static_cast<std::uint8_t>(u + 1), std::memory_order_relaxed);
  }

 private:
  friend class TNFPCache;

  TNFP FOriData;
  std::int64_t FBytes;
  // The cache's ring of entries and the key this entry is stored under (the cache's write lock).
  TBaseNFPCache* FPrev = nullptr;
  TBaseNFPCache* FNext = nullptr;
  std::int64_t FSub = 0;
  std::int64_t FObj = 0;
  std::int32_t FAngle = 0;
  mutable std::atomic<std::uint8_t> FUses{0};
};

class TNFPCache {
 public:
  static constexpr std::int64_t MemoryLimit = 3221225472LL;  // 3 GiB
  // Estimated bytes of one slot of a keyed dictionary (its slot, its index node) and of one
  // dictionary itself (object, index table), on top of what the entries hold.
  static constexpr std::int64_t SlotBytes = 96;
  static constexpr std::int64_t DictionaryBytes = 160;
  // The default byte bound of one cache.
  static constexpr std::int64_t DefaultByteLimit = 160LL << 20;

  explicit TNFPCache(bool CanFindInverse);
  virtual ~TNFPCache();
  TNFPCache(const TNFPCache&) = delete;
  TNFPCache& operator=(const TNFPCache&) = delete;

  bool SetOriginData(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist, const TNFP& Data);
  bool TryGetData(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist, std::int32_t BaseAngle,
                  std::int32_t Offset, TNFP& ResultNFP);
  // Direct key only; the stored NFP's type.
  bool ContainsType(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist, TNFPType& NFPType);

  void Clear();
  void ClearLeastCommon();
  void Remove(std::int64_t ShapeId);
  void ClearIfFull();
  static bool DoesMemoryOveruse(std::int64_t Limit);

  bool AutoClear() const { return FAutoClear.load(); }
  void SetAutoClear(bool Value) { FAutoClear.store(Value); }
  bool CanFindInverse() const { return FCanFindInverse; }
  std::int64_t SaveCount();
  // Estimated heap bytes held (see the header comment).
  std::int64_t Bytes() const { return FBytes.load(std::memory_order_relaxed); }
  std::int64_t ByteLimit() const { return FByteLimit.load(std::memory_order_relaxed); }
  // Sets the bound; a cache already above it evicts on its next store.
  void SetByteLimit(std::int64_t Limit) { FByteLimit.store(Limit, std::memory_order_relaxed); }
  // Entries evicted by the byte bound since construction.
  std::int64_t EvictedCount() const { return FEvicted.load(std::memory_order_relaxed); }

 protected:
  using TAngleDic = TOwnValueDic<std::int32_t, TBaseNFPCache>;
  using TObjDic = TOwnValueDic<std::int64_t, TAngleDic>;
  using TSubDic = TOwnValueDic<std::int64_t, TObjDic>;

  // The entry under the key, nullptr when absent; the caller holds the lock.
  const TBaseNFPCache* Find(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist) const;
  // Bytes of what the object level holds (its dictionaries and entries); the caller holds the lock.
  static std::int64_t ObjDicBytes(const TObjDic& Objs);
  // Drops entries by the clock sweep (never Keep) until Bytes() is at most Target or only Keep is
  // left; the caller holds the write lock.
  void EvictLeastRecent(std::int64_t Target, const TBaseNFPCache* Keep);
  // The ring: a new entry goes in just behind the hand (the last the sweep reaches); an entry
  // leaves it before it is freed. The caller holds the write lock.
  void Link(TBaseNFPCache& Entry);
  void Unlink(TBaseNFPCache& Entry);
  // Unlinks every entry the angle or object level holds (before the level is removed).
  void UnlinkAll(TAngleDic& Angles);
  void UnlinkAll(TObjDic& Objs);

  TSubDic FDataDic;
  const bool FCanFindInverse;
  std::atomic<bool> FAutoClear{true};
  std::int64_t FSaveCount = 0;
  std::atomic<std::int64_t> FBytes{0};
  std::atomic<std::int64_t> FByteLimit{DefaultByteLimit};
  std::atomic<std::int64_t> FEvicted{0};
  TBaseNFPCache* FHand = nullptr;  // the sweep's next entry; null when the ring is empty
  TRWLock FRWS;
};

class TPlateNFPCache : public TNFPCache {
 public:
  TPlateNFPCache() : TNFPCache(false) {}

  using TNFPCache::TryGetData;
  bool TryGetData(std::int64_t SubShapeId, std::int64_t ObjShapeId, std::int32_t AngleDist, std::int32_t BaseAngle,
                  std::int32_t LOff, std::int32_t ROff, std::int32_t BOff, std::int32_t TOff, TNFP& ResultNFP);
};

// One pending background job; it owns both outlines.
class TNFPQueueItem {
 public:
  TNFPQueueItem(std::int64_t SubId_, std::int64_t ObjId_, std::int32_t AngleDist_, TVHPolygonList SubHPolygons_,
                TVHPolygonList ObjHPolygons_, TNFPType NFPType_)
      : SubId(SubId_),
        ObjId(ObjId_),
        AngleDist(AngleDist_),
        SubHPolygons(std::move(SubHPolygons_)),
        ObjHPolygons(std::move(ObjHPolygons_)),
        NFPType(NFPType_) {}

  std::int64_t SubId;             // subject shape id
  std::int64_t ObjId;             // object shape id
  std::int32_t AngleDist;         // relative local angle in [0, 3600000)
  TVHPolygonList SubHPolygons;    // the subject at the relative angle
  TVHPolygonList ObjHPolygons;    // the object at angle 0
  TNFPType NFPType;               // the type asked for
};

class TNFPQueue : public TLinkedList<TNFPQueueItem*> {
  using TBase = TLinkedList<TNFPQueueItem*>;

 public:
  TNFPQueue() = default;
  ~TNFPQueue() override;

  // The queue takes the item over; when the call raises nothing was added and the item stays the
  // caller's.
  TNode* AddToHead(TNFPQueueItem* const& QueueItem) override;
  TNode* AddToTail(TNFPQueueItem* const& QueueItem) override;
  TNode* InsertAfter(TNode* Node, TNFPQueueItem* const& QueueItem) override;
  // The same for an item held by unique_ptr (freed when the call raises).
  TNode* AddToHead(std::unique_ptr<TNFPQueueItem> QueueItem);
  TNode* AddToTail(std::unique_ptr<TNFPQueueItem> QueueItem);

  // The head job, now in progress (still owned by the queue until CalculateFinish); nullptr
  // when the queue is empty.
  TNFPQueueItem* Dequeue();
  // Frees the item (recorded as in progress or not) and sets it to nullptr.
  void CalculateFinish(TNFPQueueItem*& QueueItem);

  std::int32_t QueuedCount();
  std::int32_t CalculatingCount();

 private:
  TCriticalSection FCS;
  TOwnValueDic<TNFPQueueItem*, TNFPQueueItem> FCalculatingNodes;
};

class TCalcNFPThread final : public TThread {
 public:
  // The calculation of a job: (subject, object, inner, type, subject text, object text) → NFP.
  using TCalcProc = std::function<TNFP(const TVHPolygonList&, const TVHPolygonList&, bool, TNFPType,
                                       const std::string&, const std::string&)>;

  static constexpr const char* ThreadName = "TCalcNFPThread";
  static constexpr std::int64_t IdlePollMs = 100;

  // Cache and queue are borrowed and must outlive the thread. Starts at once unless
  // DoesSuspendFirst (then Start). An empty CalcProc means TNFPCalculator::CalcNFP.
  TCalcNFPThread(bool DoesSuspendFirst, TNFPCache* NFPCache, TNFPQueue* NFPQueue, TCalcProc CalcProc = {});
  // Asks the thread to terminate and waits for it.
  ~TCalcNFPThread() override;

  // Jobs that found a satisfying NFP stored, jobs that computed one (process-wide).
  static std::atomic<std::int64_t> NFPHitCacheCount;
  static std::atomic<std::int64_t> NFPMissCacheCount;

  // Names the calling thread through the host application system.
  static void NameThreadForDebugging(const std::string& AName);

 protected:
  void Execute() override;

 private:
  void Run();
  void RunJob(const TNFPQueueItem& Job);

  TNFPCache* FNFPCache;
  TNFPQueue* FNFPQueue;
  TCalcProc FCalcProc;
};

}  // namespace quorvan
