// The single-rectangle block thread: for every part shape (or its rectangle group) that nests as
// a rectangle, single-kind blocks, plates filled with copies of that one rectangle, on up to four
// plate sizes through the block nester's single-block generator.
//
// Contract of the unit:
// - The constructor runs on the caller's thread and builds the thread's own rectangles and spaces
//   from the shapes, clusters and plates (all borrowed, only read); it never touches the block
//   nester's shared rectangle form. FParts and FPlates stay null. Gap rules: the part gap, a
//   minimum common-edge length of 10.0 (CoedgeMinLength with a gap below 1e-6 or CoedgeAll; −1.0
//   and gap 0 with CoedgeAll but no safe-gap check). No rectangle and no space at common-edge mode
//   3, or at mode 0 with SafeGapOpt off.
// - Spaces: one per plate size (SizeUniquePlates with rectangular plates only), rectangular and
//   without fixed parts, count Max(1, ratio), the plate's user-defined flag. Rectangles: at most
//   30, none when AngleStep > 90, locked shapes skipped, a candidate needs more than 7 copies; the
//   rectangle's Id is the shape's index in the part list.
// - Run replaces the base class's: at most four spaces per rectangle, at most 20 blocks, the
//   recursive five-block packer only within the first 6000 ms and while fewer than 6 blocks exist,
//   a rectangle's space loop ends once 10000 ms have passed (all on the replaceable clock). A lone
//   block of the plain packer is not kept. The thread counts in nothing, publishes nothing and
//   starts no SVC thread; Execute, GetAmount, WaitForAll and TakeBlocks are the base class's.
#pragma once

#include "multiplate/MultiRectNestThread.h"

namespace quorvan {

class TGroupClusterDict;

class TRectNestThread : public TMultiRectNestThread {
 public:
  TRectNestThread(TNestPartShapes* Parts, TGroupClusterDict* Clusters, TNestPlates* Plates, const TNsParam& Param,
                  bool UseTotal);
  ~TRectNestThread() override;

 protected:
  void Run() override;
  // Never counted in the enter and leave counters.
  bool WillCount() const override { return false; }
};

}  // namespace quorvan
