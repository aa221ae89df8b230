// The nesting document of one job: the context every shape, plate and placed part of the job
// points to. Through it the nesters reach the placement engine, the job parameters, the host's
// progress callback, the job's elapsed time, the registry of placed parts by id, the number of
// copies used per plate and the group ids handed out to user-defined groups. It also carries the
// processor and memory figures of the machine and the two area totals of the task information.
//
// Contract of the unit:
// - The document borrows its engine (never freed); the engine must outlive the document and
//   everything that points to the document. Shapes and plates must not outlive their document
//   (a plate drops its copy count there when it is freed); placed parts may (see below). The parameters are a copy, read without a lock: they
//   are set before the document is shared and never change afterwards. FPartsCount, FUdfNested and
//   the two area totals are written while the job is set up and only read afterwards, except
//   that user-defined groups append their group ids to FUdfNested while they are placed, each
//   append under TNestedPart::CurrGroupIdLock().
// - The registry maps a placed part's 64-bit id to the placed part; it does not own the parts.
//   A placed part registers itself when it is created and takes its entry out again when it is
//   destroyed; ClearAll and the destructor clear the document link of every part they drop, so
//   GetNestedPart never hands out a freed part and no part reaches a freed document.
//   The registry holds what is live and no more: a hash map without holes, whose index table is
//   shrunk when it passes eight slots per live entry (placed parts come and go by the million
//   in a long run; the registry keeps the size of what lives, not of what once did).
// - Locks: one re-entrant leaf lock (nothing else is taken while it is held) guards the registry
//   and the plate copy counts; every operation on them takes it, the reads too. The error line
//   of GetNestedPart is written after it is left.
// - AddNestedPart of an id that is already registered raises ENestError "Duplicates not allowed"
//   and leaves the registry as it was.
// - Time: the stopwatch runs on the replaceable clock from construction. FInitialSeconds is an
//   atomic, so NestSeconds may be read while FinishRecommend runs.
// - Memory figures: total physical memory in units of 1,048,576,000 bytes (integer division),
//   available memory in units of 1,073,741,824 bytes; both 0 when the system cannot tell.
//   FCPUCores is at least 1.
// - SetProgress calls the callback on the caller's thread, when one is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/Dictionary.h"
#include "jobmodel/NestIntf.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestEngine;
class TNestedPart;
class TNestingTaskInfo;
class TNestPlate;

// The host's progress callback: text, maximum, position.
using TAnProgressEvent = std::function<void(const std::string& Text, std::int32_t Max, std::int32_t Pos)>;

class TNestDocument {
 public:
  // Keeps the engine and the callback (which may be empty), copies the parameters, reads the
  // machine figures and starts the stopwatch. A null engine raises ENestError.
  TNestDocument(TNestEngine* NestEngine, TAnProgressEvent OnProgress, const TNsParam& NestParam);
  ~TNestDocument();
  TNestDocument(const TNestDocument&) = delete;
  TNestDocument& operator=(const TNestDocument&) = delete;

  // --- Progress and time ---
  void SetProgress(const std::string& Text, std::int32_t Max, std::int32_t Pos);
  // Elapsed whole seconds (milliseconds div 1000) and milliseconds since construction.
  std::int64_t Seconds() const;
  std::int64_t MilliSeconds() const;
  // FInitialSeconds := Seconds (the end of the plate recommendation).
  void FinishRecommend();
  // Seconds − FInitialSeconds; all of Seconds while FInitialSeconds < 1.
  std::int64_t NestSeconds() const;
  std::int64_t InitialSeconds() const { return FInitialSeconds.load(); }

  // --- Placed-part registry ---
  // Registers a placed part under its id (under the lock).
  void AddNestedPart(std::int64_t Id, TNestedPart* Part);
  // Takes the entry of the id out when it is Part (under the lock); answers whether it did.
  bool RemoveNestedPart(std::int64_t Id, const TNestedPart* Part);
  // The placed part of the id (under the lock); when none is registered, the error log receives
  // "Cannot find Part By Id: <id>" (the whole 64-bit id) and the answer is null.
  TNestedPart* GetNestedPart(std::int64_t Id);
  // Number of registered placed parts (under the lock).
  std::int32_t NestedPartCount();
  // Slots of the registry's index table (under the lock): at most eight times the live entries,
  // or eight times MinRegisterBuckets when fewer live.
  std::size_t NestedPartSlots();
  static constexpr std::size_t MinRegisterBuckets = 1024;
  // The number of placed parts the engine finds on the plate whose boxes meet Rect.
  std::int32_t GetSurroundingCount(TNestPlate& Plate, const TRect2D& Rect);

  // --- Plate copy counts (all under the lock) ---
  // Adds n to the plate's count, creating the entry at n.
  void AddPlateCount(const TNestPlate* Plate, std::int32_t n);
  // The count, 0 when absent.
  std::int32_t GetPlateCount(const TNestPlate* Plate);
  void RemovePlateCount(const TNestPlate* Plate);
  void ClearPlateCount();
  // Empties the copy counts and the registry (the parts dropped lose their document link).
  void ClearAll();

  // --- Task figures ---
  // Copies FNestingPartTotalArea and FNestingPartTotalHullArea from the task information.
  void SetNestingInfo(const TNestingTaskInfo& Info);

  // --- User-defined groups ---
  // FUdfNested becomes n empty lists.
  void InitializeUdfNested(std::int32_t n);

  TNestEngine* const FNestEngine;  // borrowed
  const TAnProgressEvent FOnProgress;
  const TNsParam FNestParam;
  std::int32_t FPartsCount = 1;
  // Per user-defined nested group (by index): the group ids handed out to its placements.
  std::vector<std::vector<std::int32_t>> FUdfNested;
  // Totals of the input parts' net and hull areas; 1e20 until SetNestingInfo.
  double FNestingPartTotalArea = 1e20;
  double FNestingPartTotalHullArea = 1e20;
  const std::int32_t FCPUCores;
  const std::int32_t FTotalPhys;
  const double FAvailPhys;

 private:
  // Drops every registry entry and clears the document link of the parts (lock held).
  void DetachAll();

  std::unordered_map<std::int64_t, TNestedPart*> FIDNestedPartDict;  // guarded by FCriticalSection
  TDictionary<const TNestPlate*, std::int32_t> FPlateCountDict;    // guarded by FCriticalSection
  TCriticalSection FCriticalSection;
  TStopwatch FTimer;
  std::atomic<std::int64_t> FInitialSeconds{0};
};

}  // namespace quorvan
