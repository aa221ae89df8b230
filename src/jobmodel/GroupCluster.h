// The group-cluster dictionary of one nesting pass, as far as the part shapes ask it: the
// process-wide dictionary of the running pass and whether a shape has a bounding-box group.
//
// Contract of the unit (the clusters themselves come with the grouping):
// - GlobalDict is process-wide and null at start. The automatic nesting driver sets it to the
//   pass's dictionary and clears it before that dictionary is freed, so a reader never sees a freed
//   dictionary; it is an atomic, so readers on worker threads never race with the driver.
// - HasBoundBoxGroup answers false for a null dictionary and for a shape without a cluster; it
//   runs under the dictionary's lock. This dictionary holds no clusters yet, so a set dictionary
//   answers false for every shape, HasGroup false and EqtAngle −1.
#pragma once

#include <atomic>

#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestPartShape;

class TGroupClusterDict {
 public:
  TGroupClusterDict() = default;
  TGroupClusterDict(const TGroupClusterDict&) = delete;
  TGroupClusterDict& operator=(const TGroupClusterDict&) = delete;

  // The dictionary of the running pass (borrowed), null when none.
  static std::atomic<TGroupClusterDict*> GlobalDict;

  // True when Dict is given and the shape's cluster holds a minimum-MABB group or a regular group.
  static bool HasBoundBoxGroup(TGroupClusterDict* Dict, TNestPartShape* AShape);
  // The shape's cluster holds both a regular group and a best-array group (under the lock).
  bool HasGroup(TNestPartShape* AShape);
  // The rotation in degrees of the first member of the shape's two-member equivalent group; −1
  // when there is none (under the lock).
  double EqtAngle(TNestPartShape* AShape);

 private:
  TCriticalSection FCriticalSection;
};

}  // namespace quorvan
