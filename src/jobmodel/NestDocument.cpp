#include "jobmodel/NestDocument.h"

#include <utility>

#include "platform/log/ErrorLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

TNestEngine* CheckedEngine(TNestEngine* NestEngine) {
  if (NestEngine == nullptr) throw ENestError("[Error] TNestDocument.Create: no nesting engine");
  return NestEngine;
}

}  // namespace

TNestDocument::TNestDocument(TNestEngine* NestEngine, TAnProgressEvent OnProgress, const TNsParam& NestParam)
    : FNestEngine(CheckedEngine(NestEngine)), FOnProgress(std::move(OnProgress)), FNestParam(NestParam) {}

TNestDocument::~TNestDocument() = default;

void TNestDocument::AddNestedPart(std::int64_t Id, TNestedPart* Part) {
  TCSGuard guard(FCriticalSection);
  FIDNestedPartDict.Add(Id, Part);
}

bool TNestDocument::RemoveNestedPart(std::int64_t Id, const TNestedPart* Part) {
  TCSGuard guard(FCriticalSection);
  TNestedPart* const* found = FIDNestedPartDict.Find(Id);
  if (found == nullptr || *found != Part) return false;
  FIDNestedPartDict.Remove(Id);
  return true;
}

TNestedPart* TNestDocument::GetNestedPart(std::int64_t Id) {
  {
    TCSGuard guard(FCriticalSection);
    if (TNestedPart* const* found = FIDNestedPartDict.Find(Id)) return *found;
  }
  TCerr::W(Format("Cannot find Part By Id: %lld", static_cast<long long>(Id)));
  return nullptr;
}

}  // namespace quorvan
