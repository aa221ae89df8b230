/*
 * Answers array questions for packs by looking in a cache first, then running the pack's NFP
 * around itself through the array maths and storing the result. MakeKey decides whether a pack can
 * be cached at all; Look, Store and the renewal watch all follow that decision. The group calls
 * check the pack list, cut it into contiguous shares and send every pack through the same
 * single-pack methods, on worker threads and on the calling thread. Workers and caller therefore
 * share both caches, while each share writes to a result list of its own. Errors are held per
 * share until every worker has ended.
 */
#include "engine/ArrayInfoManager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/nfp/ArrayInfoAlgo.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

namespace {

// In radians, applied to the plain difference of the two part radians. That difference is not
// wrapped, so parts 3π apart do not count as a half turn and their pack stays without a key.
constexpr double HalfTurnEps = 1e-6;

using TPackList = std::vector<TNestGeometricPack*>;

// How a pack's answers are kept.
enum TKeyKind { kkNone, kkSingle, kkPair };

// A key left at kkNone makes Look miss and Store do nothing, so callers need no separate branch
// for packs that cannot be cached. TransVec carries meaning just for kkPair.
struct TPackKey {
  TKeyKind Kind = kkNone;
  std::int64_t PartId = 0;
  TIntPoint TransVec;
  std::int32_t Angle = 0;
  bool IsZeroGap = false;
};

// Builds the key from the part count, the host ids and the relative placement. For a pair it can
// raise ENestError, because Calc2ndTransInGroup rejects translations it cannot turn into integers.
TPackKey MakeKey(const TNestGeometricPack& Pack, double Radian, std::int32_t Offset) {
  TPackKey key;
  const std::int32_t count = Pack.Count();
  if (count == 1) {
    key.Kind = kkSingle;
  } else if (count == 2 && Pack.GetNestPart(0)->GetID() == Pack.GetNestPart(1)->GetID() &&
             std::fabs(std::fabs(Pack.GetRadian(1) - Pack.GetRadian(0)) - std::numbers::pi) <= HalfTurnEps) {
    key.Kind = kkPair;
    key.TransVec = TArrayInfoManager::Calc2ndTransInGroup(Pack);
  } else {
    return key;
  }
  key.PartId = Pack.GetNestPart(0)->GetID();
  // Adding part 0's radian makes the key follow the part's final direction: a pack radian of 0
  // with the part at π/2 meets the same entry as a pack radian of π/2 with the part at 0. The wrap
  // lets sums a full turn apart share an entry too.
  key.Angle = static_cast<std::int32_t>(
      TMathUtils::CycInc(static_cast<std::int64_t>(RadianStdToLocal(Radian + Pack.GetRadian(0))), 0, LocalFullTurn));
  key.IsZeroGap = Offset == 0;
  return key;
}

// Picks the cache overload by key kind: the pair form passes the extra translation vector.
// Selector is the array type for translations and the direction kind for lattices.
template <class TCache, class TValue>
bool Look(const TCache& Cache, const TPackKey& Key, std::int32_t Selector, TValue& Value) {
  if (Key.Kind == kkSingle) return Cache.TryGetValue(Key.PartId, Key.Angle, Key.IsZeroGap, Selector, Value);
  if (Key.Kind == kkPair) return Cache.TryGetValue(Key.PartId, Key.TransVec, Key.Angle, Key.IsZeroGap, Selector, Value);
  return false;
}

// Must mirror Look argument for argument; a value stored under a different order or selector would
// not be found again.
template <class TCache, class TValue>
void Store(TCache& Cache, const TPackKey& Key, std::int32_t Selector, const TValue& Value) {
  if (Key.Kind == kkSingle)
    Cache.AddOrRenew(Key.PartId, Key.Angle, Key.IsZeroGap, Selector, Value);
  else if (Key.Kind == kkPair)
    Cache.AddOrRenew(Key.PartId, Key.TransVec, Key.Angle, Key.IsZeroGap, Selector, Value);
}

// A list that holds nothing but empty paths counts as having no paths, which a plain empty() test
// on the list would miss.
bool HasPaths(const TPaths& Paths) {
  return std::any_of(Paths.begin(), Paths.end(), [](const TPath& p) { return !p.empty(); });
}

// Watches the model of a keyed pack's part while its answer is computed: a renewal meanwhile
// moves the model's shape id.
class TRenewalWatch {
 public:
  // Build it before the NFP is computed, since the shape id read here is the reference for
  // Renewed. Looking at part 0 is enough: a keyed pack has either one part or two parts of the
  // same id. The pack must not be empty.
  TRenewalWatch(TNFPManager* NFPManager, const TNestGeometricPack& Pack) {
    TNestEngine* engine = NFPManager != nullptr ? NFPManager->NestEngine() : nullptr;
    if (engine == nullptr) throw ENestError("[Error] TArrayInfoManager: pack NFPs need the NFP manager's engine");
    FModel = engine->GetBasePart(*Pack.GetNestPart(0));
    FShapeId = FModel->GetShapeId();
  }
  bool Renewed() const { return FModel->GetShapeId() != FShapeId; }

 private:
  TBasePartPtr FModel;
  std::int64_t FShapeId = 0;
};

// Stores a computed answer; drops the part's entries again when the part was renewed while the
// answer was computed (a renewal clears the part's entries after it moves the shape id, so one of
// the two removals comes after the store).
template <class TCache, class TValue>
void StoreWatched(TCache& Cache, const TPackKey& Key, std::int32_t Selector, const TValue& Value,
                  const TRenewalWatch& Watch) {
  // The store has to come before the check. With the check first, a renewal could clear the
  // entries between the two steps and the outdated answer would then be stored after the clearing.
  Store(Cache, Key, Selector, Value);
  if (Watch.Renewed()) Cache.Remove(Key.PartId);
}

// Both ends are inclusive, so an empty share has EIdx one below SIdx.
struct TShare {
  std::int32_t SIdx;
  std::int32_t EIdx;
};

// Workers' shares first, the caller's (with the remainder) last.
std::vector<TShare> GroupShares(std::int32_t Count, std::int32_t PacksPerThread) {
  // With 350 packs at 100 per thread, t is 3 and s is 116: the shares are 0 to 115, 116 to 231 and
  // 232 to 349, the last taking the 2 left over. With no packs, t is raised to 1 and the single
  // share is 0 to -1, which computes nothing.
  const std::int32_t t = std::max(std::min(Count / PacksPerThread, TArrayInfoManager::MaxGroupThreads), 1);
  const std::int32_t s = Count / t;
  std::vector<TShare> shares;
  for (std::int32_t k = 1; k < t; ++k) shares.push_back({s * (k - 1), s * k - 1});
  shares.push_back({s * (t - 1), Count - 1});
  return shares;
}

// Runs before any share is cut, because shares index with 32-bit integers and RunShare
// dereferences the pack pointers without testing them.
std::int32_t CheckedCount(const TPackList& Packs, const char* Method) {
  if (Packs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw ENestError(std::string("[Error] TArrayInfoManager.") + Method + ": too many packs");
  for (const TNestGeometricPack* pack : Packs)
    if (pack == nullptr) throw ENestError(std::string("[Error] TArrayInfoManager.") + Method + ": pack is null");
  return static_cast<std::int32_t>(Packs.size());
}

// One share of a group call: its results, or the error of the pack that ended it.
template <class TResult, class TCalc>
void RunShare(const TPackList& Packs, std::int32_t SIdx, std::int32_t EIdx, std::vector<TResult>& Results,
              std::exception_ptr& Error, const TThread* Thread, const TCalc& Calc) {
  // Nothing thrown by a calculation may leave this function: on a worker it would escape from
  // Execute, and on the caller it would skip the wait for the workers. The partial list left by a
  // failure is dropped when RunGroup rethrows.
  try {
    Results.clear();
    Results.reserve(static_cast<std::size_t>(std::max(EIdx - SIdx + 1, 0)));
    for (std::int32_t i = SIdx; i <= EIdx; ++i) {
      // The calling thread passes null and so runs its share to the end or to an error. A
      // terminated worker returns a short list without an error; this stop is checked between
      // packs, not inside a calculation.
      if (Thread != nullptr && Thread->Terminated()) return;
      Results.push_back(Calc(*Packs[static_cast<std::size_t>(i)]));
    }
  } catch (...) {
    Error = std::current_exception();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Group threads

class TArrayInfoManager::TGroupArrayTransThread final : public TThread {
 public:
  // Keeps plain pointers to the manager, the pack list and the result list, so all three must
  // outlive the thread. RunGroup ensures this for the result list by declaring it outside the
  // block that owns the workers.
  TGroupArrayTransThread(TArrayInfoManager* ArrayInfoManager, const TPackList* PartPacks, std::int32_t SIdx,
                         std::int32_t EIdx, double Radian, std::int32_t Type_, bool IsSeperate, std::int32_t Offset,
                         TNFPType NFPType, TVPoint2DList* ResultArrayTrans)
      : FArrayInfoManager(ArrayInfoManager),
        FPartPacks(PartPacks),
        FSIdx(SIdx),
        FEIdx(EIdx),
        FRadian(Radian),
        FType(Type_),
        FIsSeperate(IsSeperate),
        FOffset(Offset),
        FNFPType(NFPType),
        FResultArrayTrans(ResultArrayTrans) {
    SetName("TGroupArrayTransThread");
  }
  // The wait belongs in this destructor rather than in the base: Execute uses this class's
  // members, which are already gone when the base destructor runs.
  ~TGroupArrayTransThread() override {
    Terminate();
    WaitFor();
  }
  // Read after WaitFor.
  std::exception_ptr Error() const { return FError; }

 protected:
  // Goes through the manager's cached method, so a pack that repeats in another share can be
  // answered from an entry stored by another thread.
  void Execute() override {
    RunShare(*FPartPacks, FSIdx, FEIdx, *FResultArrayTrans, FError, this, [this](const TNestGeometricPack& pack) {
      return FArrayInfoManager->CalcArrayTrans(pack, FRadian, FType, FIsSeperate, FOffset, FNFPType);
    });
  }

 private:
  TArrayInfoManager* FArrayInfoManager;
  const TPackList* FPartPacks;
  std::int32_t FSIdx;
  std::int32_t FEIdx;
  double FRadian;
  std::int32_t FType;
  bool FIsSeperate;
  std::int32_t FOffset;
  TNFPType FNFPType;
  TVPoint2DList* FResultArrayTrans;
  std::exception_ptr FError;
};

// Lattice counterpart of the translation worker, with the same borrowing and shutdown rules; it
// carries the two direction flags and the tolerance instead of a type.
class TArrayInfoManager::TGroupArrayInfoThread final : public TThread {
 public:
  TGroupArrayInfoThread(TArrayInfoManager* ArrayInfoManager, const TPackList* PartPacks, std::int32_t SIdx,
                        std::int32_t EIdx, double Radian, bool XDir, bool YDir, bool IsSeperate, std::int32_t Offset,
                        TNFPType NFPType, double Tol, std::vector<TArrayInfo>* ResultArrayInfos)
      : FArrayInfoManager(ArrayInfoManager),
        FPartPacks(PartPacks),
        FSIdx(SIdx),
        FEIdx(EIdx),
        FRadian(Radian),
        FXDir(XDir),
        FYDir(YDir),
        FIsSeperate(IsSeperate),
        FOffset(Offset),
        FNFPType(NFPType),
        FTol(Tol),
        FResultArrayInfos(ResultArrayInfos) {
    SetName("TGroupArrayInfoThread");
  }
  // Stops and joins while the members used by Execute still exist.
  ~TGroupArrayInfoThread() override {
    Terminate();
    WaitFor();
  }
  // Execute writes the error without a lock, so read it after WaitFor.
  std::exception_ptr Error() const { return FError; }

 protected:
  // The empty TPaths makes CalcArrayInfo compute the NFP of each pack itself, as one NFP from a
  // caller could not fit a whole list of packs.
  void Execute() override {
    RunShare(*FPartPacks, FSIdx, FEIdx, *FResultArrayInfos, FError, this, [this](const TNestGeometricPack& pack) {
      return FArrayInfoManager->CalcArrayInfo(pack, FRadian, FXDir, FYDir, FIsSeperate, FOffset, FNFPType, TPaths(),
                                              FTol);
    });
  }

 private:
  TArrayInfoManager* FArrayInfoManager;
  const TPackList* FPartPacks;
  std::int32_t FSIdx;
  std::int32_t FEIdx;
  double FRadian;
  bool FXDir;
  bool FYDir;
  bool FIsSeperate;
  std::int32_t FOffset;
  TNFPType FNFPType;
  double FTol;
  std::vector<TArrayInfo>* FResultArrayInfos;
  std::exception_ptr FError;
};

namespace {

// Starts the workers on every share but the last, computes the last on the calling thread, waits
// for every worker, then raises the error of the earliest failed share or joins the results.
template <class TWorker, class TResult, class TMakeWorker, class TCalc>
std::vector<TResult> RunGroup(const TPackList& Packs, std::int32_t Count, std::int32_t PacksPerThread,
                              const TMakeWorker& MakeWorker, const TCalc& Calc) {
  const std::vector<TShare> shares = GroupShares(Count, PacksPerThread);
  // Sized in full before any worker starts, because workers hold pointers to the elements and
  // growing the vector would move them.
  std::vector<std::vector<TResult>> lists(shares.size());
  std::vector<std::exception_ptr> errors(shares.size());
  {
    std::vector<std::unique_ptr<TWorker>> workers;  // their destructors wait, also when a start fails
    for (std::size_t k = 0; k + 1 < shares.size(); ++k) {
      workers.push_back(MakeWorker(shares[k], &lists[k]));
      workers.back()->Start();
    }
    const TShare& own = shares.back();
    // Errors of the caller's own share go into the last slot instead of being thrown, so the loop
    // below still joins every worker.
    RunShare(Packs, own.SIdx, own.EIdx, lists.back(), errors.back(), nullptr, Calc);
    for (std::size_t k = 0; k < workers.size(); ++k) {
      workers[k]->WaitFor();
      errors[k] = workers[k]->Error();
    }
  }
  // Shares are in pack order and each stops at its first failure, so the first error found here
  // belongs to the earliest failing pack.
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  std::vector<TResult> result;
  result.reserve(static_cast<std::size_t>(Count));
  // Appending share by share restores the pack order, whichever thread finished first.
  for (std::vector<TResult>& list : lists) result.insert(result.end(), list.begin(), list.end());
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Manager

TArrayInfoManager::TArrayInfoManager(TNFPManager* NFPManager) : FNFPManager(NFPManager) {}

TArrayInfoManager::~TArrayInfoManager() = default;

TNFP TArrayInfoManager::CalcSelfNFP(const TNestGeometricPack& PartPack, double Radian, std::int32_t Offset,
                                    TNFPType NFPType, bool AnglePartWithCache) const {
  if (FNFPManager == nullptr) throw ENestError("[Error] TArrayInfoManager: no NFP manager");
  return FNFPManager->CalcPartPacksNFP(PartPack, PartPack, Radian, Radian, Offset, NFPType, false, AnglePartWithCache);
}

// Looks up the key, and on a miss computes and stores. A type of 3, for example, turns the key
// into kkNone, which skips the lookup, the watch and the store together.
TPoint2D TArrayInfoManager::CalcArrayTrans(const TNestGeometricPack& PartPack, double Radian, std::int32_t Type_,
                                           bool IsSeperate, std::int32_t Offset, TNFPType NFPType) {
  if (PartPack.Count() == 0) return TPoint2D();
  TPackKey key = MakeKey(PartPack, Radian, Offset);
  // The translation cache keeps every type but 1 and 2 in the slot of type 0.
  if (Type_ < 0 || Type_ > 2) key.Kind = kkNone;
  TPoint2D result;
  if (Look(FArrayTransCache, key, Type_, result)) return result;
  std::unique_ptr<TRenewalWatch> watch;
  // Created ahead of CalcSelfNFP so that a renewal during that long step is noticed. Packs without
  // a key are not stored and need no watch.
  if (key.Kind != kkNone) watch = std::make_unique<TRenewalWatch>(FNFPManager, PartPack);
  const TNFP nfp = CalcSelfNFP(PartPack, Radian, Offset, NFPType, true);
  if (!HasPaths(nfp.Paths)) throw ENestError("[Error] TArrayInfoManager.CalcArrayTrans: NFP为空");
  result = TArrayInfoAlgo::CalcArrayTrans(nfp.Paths, Type_, IsSeperate);
  if (watch) StoreWatched(FArrayTransCache, key, Type_, result, *watch);
  return result;
}

TArrayInfo TArrayInfoManager::CalcArrayInfo(const TNestGeometricPack& PartPack, double Radian, bool XDir, bool YDir,
                                            bool IsSeperate, std::int32_t Offset, TNFPType NFPType, const TPaths& NFP,
                                            double Tol) {
  // Comes before the empty-pack answer and the cache lookup, so a NaN or infinite tolerance raises
  // an error even when nothing would have to be computed.
  if (!std::isfinite(Tol)) throw ENestError("[Error] TArrayInfoManager.CalcArrayInfo: tolerance is not finite");
  if (PartPack.Count() == 0) return TArrayInfo();
  const TPackKey key = MakeKey(PartPack, Radian, Offset);
  // Both directions give 0, X alone 1, Y alone 2 and neither 3.
  const std::int32_t kind = 3 - (2 * (XDir ? 1 : 0) + (YDir ? 1 : 0));
  TArrayInfo result;
  if (Look(FArrayInfoCache, key, kind, result)) return result;
  std::unique_ptr<TRenewalWatch> watch;
  if (key.Kind != kkNone) watch = std::make_unique<TRenewalWatch>(FNFPManager, PartPack);
  TArrayTransPair pair;
  // An empty list means the caller has no NFP. Unlike CalcArrayTrans, a result without paths
  // raises no error here and goes on to the array maths.
  if (NFP.empty()) {
    const TNFP nfp = CalcSelfNFP(PartPack, Radian, Offset, NFPType, false);
    pair = TArrayInfoAlgo::CalcArrayInfo(nfp.Paths, XDir, YDir, IsSeperate, Tol);
  } else {
    pair = TArrayInfoAlgo::CalcArrayInfo(NFP, XDir, YDir, IsSeperate, Tol);
  }
  result = TArrayInfo::Create(pair.First, pair.Second);
  if (watch) StoreWatched(FArrayInfoCache, key, kind, result, *watch);
  return result;
}

TVPoint2DList TArrayInfoManager::CalcGroupArrayTrans(const std::vector<TNestGeometricPack*>& PartPacks, double Radian,
                                                     std::int32_t Type_, bool IsSeperate, std::int32_t Offset,
                                                     TNFPType NFPType) {
  const std::int32_t n = CheckedCount(PartPacks, "CalcGroupArrayTrans");
  return RunGroup<TGroupArrayTransThread, TPoint2D>(
      PartPacks, n, GroupArrayTransPacksPerThread,
      [&](const TShare& share, TVPoint2DList* list) {
        return std::make_unique<TGroupArrayTransThread>(this, &PartPacks, share.SIdx, share.EIdx, Radian, Type_,
                                                        IsSeperate, Offset, NFPType, list);
      },
      [&](const TNestGeometricPack& pack) { return CalcArrayTrans(pack, Radian, Type_, IsSeperate, Offset, NFPType); });
}

// With 250 packs at 50 per thread, 5 threads are capped to 4 and s is 62: three workers take 62
// packs each and the caller takes 186 to 249, which is 64.
std::vector<TArrayInfo> TArrayInfoManager::CalcGroupArrayInfos(const std::vector<TNestGeometricPack*>& PartPacks,
                                                               double Radian, bool XDir, bool YDir, bool IsSeperate,
                                                               std::int32_t Offset, TNFPType NFPType, double Tol) {
  const std::int32_t n = CheckedCount(PartPacks, "CalcGroupArrayInfos");
  return RunGroup<TGroupArrayInfoThread, TArrayInfo>(
      PartPacks, n, GroupArrayInfoPacksPerThread,
      [&](const TShare& share, std::vector<TArrayInfo>* list) {
        return std::make_unique<TGroupArrayInfoThread>(this, &PartPacks, share.SIdx, share.EIdx, Radian, XDir, YDir,
                                                       IsSeperate, Offset, NFPType, Tol, list);
      },
      [&](const TNestGeometricPack& pack) {
        // Must pass the same arguments as the worker's Execute, otherwise a pack's answer would
        // depend on the share it falls into.
        return CalcArrayInfo(pack, Radian, XDir, YDir, IsSeperate, Offset, NFPType, TPaths(), Tol);
      });
}

// Turning both translations back by part 0's radian removes the rotation of the pack as a whole
// from the vector. Two pairs that are rotated copies of each other then get the same vector up to
// truncation, and the angle in the key tells them apart.
TIntPoint TArrayInfoManager::Calc2ndTransInGroup(const TNestGeometricPack& Pack) {
  if (Pack.Count() < 2)
    throw ENestError("[Error] TArrayInfoManager.Calc2ndTransInGroup: the pack holds fewer than two parts");
  const double back = -Pack.GetRadian(0);
  const TPoint2D d = Pack.GetTrans(1).Rotated(back) - Pack.GetTrans(0).Rotated(back);
  // Truncated toward zero, not rounded.
  const auto toKey = [](double v) {
    // At a scale of 100000, 1.234567 becomes 123456 and -1.234567 becomes -123456. The range test
    // has to precede the cast, since converting a NaN or an oversized double to an integer is
    // undefined in C++.
    const double t = std::trunc(v * IntScale);
    // 2^63: the first value beyond the 64-bit range.
    if (!std::isfinite(t) || std::fabs(t) >= 9223372036854775808.0)
      throw ENestError("[Error] TArrayInfoManager.Calc2ndTransInGroup: translation is not finite or out of range");
    return static_cast<std::int64_t>(t);
  };
  return TIntPoint(toKey(d.x), toKey(d.y));
}

void TArrayInfoManager::ClearCache() {
  FArrayTransCache.Clear(false);
  FArrayInfoCache.Clear(false);
}

// One id also reaches the entries of pairs, because both parts of a keyed pair carry that id.
void TArrayInfoManager::ClearCacheByPartId(std::int64_t PartId) {
  FArrayTransCache.Remove(PartId);
  FArrayInfoCache.Remove(PartId);
}

}  // namespace quorvan
