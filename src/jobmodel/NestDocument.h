// The nesting document of one job: the context every shape, plate and placed part of the job
// points to. Through it the nesters reach the placement engine, the job parameters, the number of
// part kinds and the registry of placed parts by id.
//
// Contract of the unit:
// - The document borrows its engine (never freed); the engine must outlive the document and
//   everything that points to the document. The parameters are a copy, read without a lock: they
//   are set before the document is shared and never change afterwards. FPartsCount is written
//   while the job is set up and only read afterwards.
// - The registry maps a placed part's 64-bit id to the placed part; it does not own the parts.
//   A placed part registers itself when it is created and takes its entry out again when it is
//   destroyed, so GetNestedPart never hands out a freed part. AddNestedPart, RemoveNestedPart and
//   GetNestedPart run under the document's lock (re-entrant, a leaf lock: nothing else is taken
//   while it is held, and the error line of GetNestedPart is written after it is left).
// - AddNestedPart of an id that is already registered raises ENestError "Duplicates not allowed"
//   and leaves the registry as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "containers/Dictionary.h"
#include "jobmodel/NestIntf.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestEngine;
class TNestedPart;

// The host's progress callback: text, maximum, position.
using TAnProgressEvent = std::function<void(const std::string& Text, std::int32_t Max, std::int32_t Pos)>;

class TNestDocument {
 public:
  // Keeps the engine and the callback (which may be empty) and copies the parameters;
  // FPartsCount starts at 1. A null engine raises ENestError.
  TNestDocument(TNestEngine* NestEngine, TAnProgressEvent OnProgress, const TNsParam& NestParam);
  ~TNestDocument();
  TNestDocument(const TNestDocument&) = delete;
  TNestDocument& operator=(const TNestDocument&) = delete;

  // Registers a placed part under its id (under the lock).
  void AddNestedPart(std::int64_t Id, TNestedPart* Part);
  // Takes the entry of the id out when it is Part (under the lock); answers whether it did.
  bool RemoveNestedPart(std::int64_t Id, const TNestedPart* Part);
  // The placed part of the id (under the lock); when none is registered, the error log receives
  // "Cannot find Part By Id: <id>" (the whole 64-bit id) and the answer is null.
  TNestedPart* GetNestedPart(std::int64_t Id);

  TNestEngine* const FNestEngine;  // borrowed
  const TAnProgressEvent FOnProgress;
  const TNsParam FNestParam;
  std::int32_t FPartsCount = 1;

 private:
  TDictionary<std::int64_t, TNestedPart*> FIDNestedPartDict;  // guarded by FCriticalSection
  TCriticalSection FCriticalSection;
};

}  // namespace quorvan
