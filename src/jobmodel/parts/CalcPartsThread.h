// Building the input parts of a job from its host parts, in parallel over contiguous ranges of the
// host-part list: one TCalcPartsThread per range, the caller's thread building the last range.
//
// Contract of the unit:
// - CalcParts builds the parts of one range [Start, End) in list order into Output (appended; the
//   output owns them). Before each host part it ends when the rectangle packers' terminate flag
//   (RectNestTerminated) is set. A host part of Priority −1 is skipped; a built part whose hull
//   area is below 1e-12 or whose amount is not above 0 is freed again. A part that stays gets the
//   rotation count MaxRot (SetRotCount) and the rotation limit of the job's AngleStep
//   (SetRotLimit); with mirroring allowed by the job and the part, a mirror part of the host
//   part's twin is linked to it (the part owns it) when the part's fill ratio is below 0.9, its
//   rotation count above 2 and it is not circle-like; with AngleStep below 90 and OptimizeCount
//   above 3 an unlocked part with a total and a rotation count has its regular angle computed.
//   The first three parts of a range and parts of more than 200 copies simplify their holes.
// - A range outside the list (Start < 0, End > count, Start > End), a null document or a nil host
//   part raises ENestError before or instead of building that part; parts already built stay in
//   Output, which owns them.
// - TCalcPartsThread builds one range into its own output. Execute raises its priority to above
//   normal (best effort), builds the range, then warms the x centroid at angle 0 and the MABB of
//   every part it built. It also ends early when the thread is asked to terminate. The thread
//   keeps an exception of its body (FatalException); the destructor terminates and joins the
//   thread and frees the parts nobody took.
// - CalcPartsInRanges runs one thread per range but the last, builds the last range on the
//   calling thread, joins every thread, then rethrows the first exception in range order (the
//   caller's range counts as the last one) or answers all built parts in range order. Ranges must
//   lie in the list and be disjoint (ENestError otherwise, before any thread starts); they may be
//   empty. No exception leaves a thread body, and no part is leaked on any path.
// - Shared state: the host-part list and the host parts are read from several threads at once
//   (INestPart answers concurrently); the document is read, and the parts touch it only through
//   its locked operations. The parameters are a copy per thread. Each thread writes only its own
//   output. The terminate flags are atomics.
#pragma once

#include <cstdint>
#include <vector>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestDocument;

// A range [Start, End) of the host-part list.
struct TPartRange {
  std::int32_t Start = 0;
  std::int32_t End = 0;
};

class TCalcPartsThread : public TThread {
 public:
  // A suspended thread for the range; Parts and NestDoc are borrowed and must outlive the thread,
  // NestParam is copied.
  TCalcPartsThread(const TINestPartList& Parts, TNestDocument* NestDoc, const TNsParam& NestParam,
                   std::int32_t StartIdx, std::int32_t EndIdx, double AddRadian, bool AddMirror, std::int32_t MaxRot);
  ~TCalcPartsThread() override;

  // The parts built; read after WaitFor. TakeParts hands them over and leaves the output empty.
  const TOwnedNestParts& NestingParts() const { return FNestingParts; }
  TOwnedNestParts TakeParts();

  static void CalcParts(const TINestPartList& Parts, TNestDocument* NestDoc, const TNsParam& NestParam,
                        std::int32_t StartIdx, std::int32_t EndIdx, double AddRadian, bool AddMirror,
                        std::int32_t MaxRot, TOwnedNestParts& Output);

  static TOwnedNestParts CalcPartsInRanges(const TINestPartList& Parts, TNestDocument* NestDoc,
                                           const TNsParam& NestParam, const std::vector<TPartRange>& Ranges,
                                           double AddRadian, bool AddMirror, std::int32_t MaxRot);

 protected:
  void Execute() override;

 private:
  // CalcParts that also ends when Self is asked to terminate (Self may be null).
  static void CalcRange(const TINestPartList& Parts, TNestDocument* NestDoc, const TNsParam& NestParam,
                        std::int32_t StartIdx, std::int32_t EndIdx, double AddRadian, bool AddMirror,
                        std::int32_t MaxRot, TOwnedNestParts& Output, const TThread* Self);

  const TINestPartList& FParts;  // borrowed
  const std::int32_t FStartIdx;
  const std::int32_t FEndIdx;
  const double FAddRadian;
  const bool FAddMirror;
  const std::int32_t FMaxRot;
  const TNsParam FNestParam;
  TNestDocument* const FNestDoc;  // borrowed
  TOwnedNestParts FNestingParts;  // written by the thread body only
};

}  // namespace quorvan
