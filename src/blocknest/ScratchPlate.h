// The scratch plate of the regular nesters: a temporary rectangle plate (gap 0, not mirrored, not
// turned, no host space) on which copies are put so that the next feasible region sees them.
//
// Contract of the unit:
// - The guard owns the plate. Parts are put on it through Place and Add only (never with update
//   of amounts); the guard remembers the plate link each part had before. When the guard goes (on
//   every path, exceptions included) it takes every part off (RemoveAll(false, false)), gives each
//   part its former plate link back and frees the plate, so no part points at a freed plate. The
//   parts themselves stay their owners' and must outlive the guard, unless taken off by Remove.
// - Errors while taking parts off in the destructor are written to the error log (TCerr), never raised.
// - One thread uses a guard; the engine serves many scratch plates on many threads.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestDocument;
class TNestPlate;
class TNestedPart;
class TNestedParts;

class TScratchPlate {
 public:
  TScratchPlate(TNestDocument* NestDocument, const TRect2D& Rect);
  ~TScratchPlate();
  TScratchPlate(const TScratchPlate&) = delete;
  TScratchPlate& operator=(const TScratchPlate&) = delete;

  TNestPlate& Plate() const { return *FPlate; }
  // Puts every part of the list on the plate, in order.
  void Place(const TNestedParts& Parts);
  void Add(TNestedPart* Part);
  // Takes the part off the plate and gives it its former plate link back, so that it may be
  // freed while the guard lives.
  void Remove(TNestedPart* Part);
  // The number of parts on the plate.
  std::int32_t Count() const;

 private:
  std::unique_ptr<TNestPlate> FPlate;
  std::vector<std::pair<TNestedPart*, TNestPlate*>> FLinks;  // part, its former plate
};

}  // namespace quorvan
