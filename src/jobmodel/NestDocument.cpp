/*
 * Holds the state that the threads of one job share. Construction checks the engine, records the
 * machine figures and starts the clock; placed parts then enter and leave the registry while
 * plates keep their copy counts. Registry and counts share one lock, and the start of the nesting
 * phase is an atomic second count. Teardown cuts the link from each registered part back to the
 * document before the entries go.
 */
#include "jobmodel/NestDocument.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

namespace quorvan {

namespace {

constexpr std::uint64_t TotalPhysUnit = 1048576000ULL;
constexpr double AvailPhysUnit = 1073741824.0;

// Runs inside the initializer list, and FNestEngine is the first member declared, so a null engine
// throws before any other member is built.
TNestEngine* CheckedEngine(TNestEngine* NestEngine) {
  if (NestEngine == nullptr) throw ENestError("[Error] TNestDocument.Create: no nesting engine");
  return NestEngine;
}

std::int32_t TotalPhysUnits() {
  const std::optional<TMemoryStatus> status = MemoryStatus();
  // The division drops the remainder: 17,179,869,184 bytes (16 GiB) give 16.38 and so 16.
  return status ? static_cast<std::int32_t>(status->TotalPhys / TotalPhysUnit) : 0;
}

double AvailPhysUnits() {
  const std::optional<TMemoryStatus> status = MemoryStatus();
  return status ? static_cast<double>(status->AvailPhys) / AvailPhysUnit : 0.0;
}

}  // namespace

TNestDocument::TNestDocument(TNestEngine* NestEngine, TAnProgressEvent OnProgress, const TNsParam& NestParam)
    : FNestEngine(CheckedEngine(NestEngine)),
      FOnProgress(std::move(OnProgress)),
      FNestParam(NestParam),
      FCPUCores(std::max(1, ProcessorCount())),
      FTotalPhys(TotalPhysUnits()),
      FAvailPhys(AvailPhysUnits()) {
  FTimer.Start();
}

TNestDocument::~TNestDocument() {
  TCSGuard guard(FCriticalSection);
  DetachAll();
}

void TNestDocument::SetProgress(const std::string& Text, std::int32_t Max, std::int32_t Pos) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (FOnProgress) FOnProgress(Text, Max, Pos);
}

std::int64_t TNestDocument::Seconds() const { return FTimer.ElapsedMilliseconds() / 1000; }

std::int64_t TNestDocument::MilliSeconds() const { return FTimer.ElapsedMilliseconds(); }

void TNestDocument::FinishRecommend() { FInitialSeconds.store(Seconds()); }

std::int64_t TNestDocument::NestSeconds() const {
  const std::int64_t initial = FInitialSeconds.load();
  const std::int64_t seconds = Seconds();
  // With 12 stored and 40 seconds elapsed the answer is 28. A recommendation that ends within the
  // first second stores 0 and so counts as none.
  return initial < 1 ? seconds : seconds - initial;
}

void TNestDocument::AddNestedPart(std::int64_t Id, TNestedPart* Part) {
  TCSGuard guard(FCriticalSection);
  // try_emplace leaves an existing entry untouched, and the guard releases the lock as the
  // exception leaves.
  if (!FIDNestedPartDict.try_emplace(Id, Part).second) throw ENestError("Duplicates not allowed");
}

bool TNestDocument::RemoveNestedPart(std::int64_t Id, const TNestedPart* Part) {
  TCSGuard guard(FCriticalSection);
  const auto found = FIDNestedPartDict.find(Id);
  // The pointer is compared as well as the id, so a part whose id is held by another part cannot
  // take out that part's entry.
  if (found == FIDNestedPartDict.end() || found->second != Part) return false;
  FIDNestedPartDict.erase(found);
  // The index table never shrinks by itself: past eight slots per live entry it is rebuilt at
  // the live size (a cost of the live entries, once per sevenfold fall).
  const std::size_t live = std::max(FIDNestedPartDict.size(), MinRegisterBuckets);
  // With 3000 live entries the rebuild waits until the table passes 24,000 slots; with 1024 or
  // fewer, until it passes 8192.
  if (FIDNestedPartDict.bucket_count() > 8 * live) FIDNestedPartDict.rehash(live);
  return true;
}

TNestedPart* TNestDocument::GetNestedPart(std::int64_t Id) {
  {
    TCSGuard guard(FCriticalSection);
    // The lock covers the lookup only. The caller must know by other means that the part stays
    // alive while it uses the pointer.
    if (const auto found = FIDNestedPartDict.find(Id); found != FIDNestedPartDict.end()) return found->second;
  }
  TCerr::W(Format("Cannot find Part By Id: %lld", static_cast<long long>(Id)));
  return nullptr;
}

std::int32_t TNestDocument::NestedPartCount() {
  TCSGuard guard(FCriticalSection);
  return static_cast<std::int32_t>(FIDNestedPartDict.size());
}

std::size_t TNestDocument::NestedPartSlots() {
  TCSGuard guard(FCriticalSection);
  return FIDNestedPartDict.bucket_count();
}

std::int32_t TNestDocument::GetSurroundingCount(TNestPlate& Plate, const TRect2D& Rect) {
  return static_cast<std::int32_t>(FNestEngine->GetNestedPartByBoundbox(Plate, Rect).size());
}

void TNestDocument::AddPlateCount(const TNestPlate* Plate, std::int32_t n) {
  TCSGuard guard(FCriticalSection);
  // A negative n lowers the count, and an entry that reaches 0 stays until it is removed or
  // cleared.
  if (std::int32_t* count = FPlateCountDict.Find(Plate)) *count += n;
  else FPlateCountDict.Add(Plate, n);
}

std::int32_t TNestDocument::GetPlateCount(const TNestPlate* Plate) {
  TCSGuard guard(FCriticalSection);
  const std::int32_t* count = FPlateCountDict.Find(Plate);
  return count == nullptr ? 0 : *count;
}

void TNestDocument::RemovePlateCount(const TNestPlate* Plate) {
  TCSGuard guard(FCriticalSection);
  FPlateCountDict.Remove(Plate);
}

void TNestDocument::ClearPlateCount() {
  TCSGuard guard(FCriticalSection);
  FPlateCountDict.Clear();
}

void TNestDocument::ClearAll() {
  // One hold of the lock spans both steps, so no other thread finds the counts emptied and the
  // registry still full.
  TCSGuard guard(FCriticalSection);
  FPlateCountDict.Clear();
  DetachAll();
}

void TNestDocument::SetNestingInfo(const TNestingTaskInfo& Info) {
  FNestingPartTotalArea = Info.FNestingPartTotalArea;
  FNestingPartTotalHullArea = Info.FNestingPartTotalHullArea;
}

void TNestDocument::InitializeUdfNested(std::int32_t n) {
  // resize alone would keep the lists already there, with their old group ids. A negative n gives
  // no lists.
  FUdfNested.clear();
  FUdfNested.resize(static_cast<std::size_t>(std::max(n, 0)));
}

void TNestDocument::DetachAll() {
  // The links must be cleared while the entries still lead to the parts. The swap then hands the
  // grown table to a temporary that frees it, where clear() may keep the buckets.
  for (auto& entry : FIDNestedPartDict) entry.second->FNestDocument = nullptr;
  std::unordered_map<std::int64_t, TNestedPart*>().swap(FIDNestedPartDict);  // the index table too
}

}  // namespace quorvan
