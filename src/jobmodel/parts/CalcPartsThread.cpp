/*
 * Turns host parts into TNestPart objects, drops those that cannot be nested and links mirror
 * parts, on one thread or several. CalcRange does the building for both entry points: CalcParts
 * calls it on the current thread, Execute inside a TCalcPartsThread. CalcPartsInRanges checks the
 * ranges, starts the threads, builds the last range itself and joins before it looks at errors or
 * collects parts. Each range fills its own output, so merging needs no lock.
 */
#include "jobmodel/parts/CalcPartsThread.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "jobmodel/NestDocument.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

void CheckRange(const TINestPartList& Parts, std::int32_t StartIdx, std::int32_t EndIdx) {
  const auto n = static_cast<std::int64_t>(Parts.size());
  // The 64-bit signed count keeps the comparison with EndIdx signed. Equal bounds pass, so 5..5 in
  // a list of 5 parts is a valid empty range.
  if (StartIdx < 0 || EndIdx > n || StartIdx > EndIdx)
    throw ENestError("TCalcPartsThread.CalcParts: range " + std::to_string(StartIdx) + ".." + std::to_string(EndIdx) +
                     " outside 0.." + std::to_string(n));
}

}  // namespace

TCalcPartsThread::TCalcPartsThread(const TINestPartList& Parts, TNestDocument* NestDoc, const TNsParam& NestParam,
                                   std::int32_t StartIdx, std::int32_t EndIdx, double AddRadian, bool AddMirror,
                                   std::int32_t MaxRot)
    : FParts(Parts),
      FStartIdx(StartIdx),
      FEndIdx(EndIdx),
      FAddRadian(AddRadian),
      FAddMirror(AddMirror),
      FMaxRot(MaxRot),
      FNestParam(NestParam),
      FNestDoc(NestDoc) {
  SetName("CalcParts");
}

TCalcPartsThread::~TCalcPartsThread() {
  // The body uses the members: stop and join before they go.
  Terminate();
  // Whatever WaitFor throws is dropped, because an exception that leaves a destructor ends the
  // program.
  try {
    WaitFor();
  } catch (...) {
  }
}

TOwnedNestParts TCalcPartsThread::TakeParts() { return std::exchange(FNestingParts, TOwnedNestParts()); }

void TCalcPartsThread::Execute() {
  SetPriority(tpAboveNormal);
  CalcRange(FParts, FNestDoc, FNestParam, FStartIdx, FEndIdx, FAddRadian, FAddMirror, FMaxRot, FNestingParts, this);
  for (const auto& part : FNestingParts) {
    if (Terminated()) break;
    part->XGravity(0);
    part->GetMabb();
  }
}

void TCalcPartsThread::CalcParts(const TINestPartList& Parts, TNestDocument* NestDoc, const TNsParam& NestParam,
                                 std::int32_t StartIdx, std::int32_t EndIdx, double AddRadian, bool AddMirror,
                                 std::int32_t MaxRot, TOwnedNestParts& Output) {
  CalcRange(Parts, NestDoc, NestParam, StartIdx, EndIdx, AddRadian, AddMirror, MaxRot, Output, nullptr);
}

void TCalcPartsThread::CalcRange(const TINestPartList& Parts, TNestDocument* NestDoc, const TNsParam& NestParam,
                                 std::int32_t StartIdx, std::int32_t EndIdx, double AddRadian, bool AddMirror,
                                 std::int32_t MaxRot, TOwnedNestParts& Output, const TThread* Self) {
  CheckRange(Parts, StartIdx, EndIdx);
  if (NestDoc == nullptr) throw ENestError("TCalcPartsThread.CalcParts: no document");
  for (std::int32_t i = StartIdx; i < EndIdx; ++i) {
    if (RectNestStopped() || (Self != nullptr && Self->Terminated())) break;
    const std::shared_ptr<INestPart>& host = Parts[static_cast<std::size_t>(i)];
    if (!host) throw ENestError("TCalcPartsThread.CalcParts: host part " + std::to_string(i) + " is nil");
    const TNsPartParam partParam = host->GetPartParam();
    if (partParam.Priority == -1) continue;

    // The flag is only a permission: without ContinueNested the TNestPart constructor simplifies
    // holes above 100 copies only. In a range starting at 10, a part of 150 copies gets it at
    // index 12 but not at 13, and one of 201 copies gets it anywhere.
    const bool simplify = i <= StartIdx + 2 || host->GetAmount() > 200;
    auto part = std::make_unique<TNestPart>(NestDoc, host, AddMirror, AddRadian, simplify, false);
    // The negated comparison also rejects a hull area that is not a number, which a plain "less
    // than" would let through.
    if (!(part->GetHullArea() >= 1e-12) || part->GetAmount() <= 0) continue;  // freed here

    part->SetRotCount(MaxRot);
    part->SetRotLimit(NestParam.AngleStep);

    if (NestParam.MirrorNest && partParam.MirrorNest) {
      std::shared_ptr<INestPart> twin = host->GetMirrorPart();
      // The twin's own amount is not tested, since a linked TNestMirrorPart answers with the
      // amount of its source part.
      if (twin && part->GetFillRatio() < 0.9 && part->RotCount() > 2 && !part->SimilarToCircle(true))
        part->SetMirror(std::make_unique<TNestMirrorPart>(NestDoc, twin, AddMirror, AddRadian, false, false));
    }

    // The raw pointer stays valid after the move, which changes the owner and not the address.
    // Output owns the part before the angle is computed, so an exception there does not lose it.
    TNestPart* built = part.get();
    Output.push_back(std::move(part));

    if (NestParam.AngleStep < 90 && NestParam.OptimizeCount > 3 && built->GetTotal() != 0 && !built->IsLock() &&
        built->RotCount() > 0)
      built->CalcRegularAngle();
  }
}

TOwnedNestParts TCalcPartsThread::CalcPartsInRanges(const TINestPartList& Parts, TNestDocument* NestDoc,
                                                    const TNsParam& NestParam, const std::vector<TPartRange>& Ranges,
                                                    double AddRadian, bool AddMirror, std::int32_t MaxRot) {
  if (Ranges.empty()) return {};
  if (NestDoc == nullptr) throw ENestError("TCalcPartsThread.CalcParts: no document");
  for (const TPartRange& r : Ranges) CheckRange(Parts, r.Start, r.End);
  // Only the copy is sorted: the order of Ranges decides the order of the result and which range
  // the caller builds.
  std::vector<TPartRange> sorted(Ranges);
  std::sort(sorted.begin(), sorted.end(), [](const TPartRange& a, const TPartRange& b) { return a.Start < b.Start; });
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].Start < sorted[i - 1].End)
      throw ENestError("TCalcPartsThread.CalcPartsInRanges: ranges overlap");

  // One thread per range but the last; a failed start unwinds by joining what runs.
  std::vector<std::unique_ptr<TCalcPartsThread>> threads;
  threads.reserve(Ranges.size() - 1);
  for (std::size_t i = 0; i + 1 < Ranges.size(); ++i) {
    threads.push_back(std::make_unique<TCalcPartsThread>(Parts, NestDoc, NestParam, Ranges[i].Start, Ranges[i].End,
                                                         AddRadian, AddMirror, MaxRot));
    threads.back()->Start();
  }

  TOwnedNestParts own;
  std::exception_ptr ownError;
  try {
    CalcParts(Parts, NestDoc, NestParam, Ranges.back().Start, Ranges.back().End, AddRadian, AddMirror, MaxRot, own);
  } catch (...) {
    ownError = std::current_exception();
  }
  // The threads borrow Parts and NestDoc, so all of them must have ended before this method
  // returns or throws. That is why an error of the caller's own range is held in ownError until
  // here.
  for (auto& t : threads) t->WaitFor();

  for (auto& t : threads)
    if (std::exception_ptr e = t->FatalException()) std::rethrow_exception(e);
  if (ownError) std::rethrow_exception(ownError);

  TOwnedNestParts all;
  for (auto& t : threads) {
    TOwnedNestParts parts = t->TakeParts();
    for (auto& p : parts) all.push_back(std::move(p));
  }
  for (auto& p : own) all.push_back(std::move(p));
  return all;
}

}  // namespace quorvan
