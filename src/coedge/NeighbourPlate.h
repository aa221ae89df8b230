// The neighbour plate of the common-edge routines: placed parts put in the engine on a plate of
// their own for the choices of a common-edge chooser, and taken off again whatever happens.
//
// Contract of the unit:
// - Put places a part on the plate (a group part as its members, made here and owned here) and
//   records the plate link the part had; OwnerOf answers the part a placed part stands for.
// - The destructor takes every part off the engine again (the plate's list is detached when the
//   engine refuses) and gives each part the plate link it had before; the members go with it.
//   So no placement and no link to the plate outlives the object, on any path.
// - One thread at a time; no locks of its own.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

// The neighbours of a moving part or unit, placed in the engine on a plate of their own for one
// choice. Group parts are put there as their members. Whatever happens, the destructor takes
// every part off the engine again and gives each part the plate link it had before; the members
// made here go with it.
class TNeighbourPlate {
 public:
  TNeighbourPlate(TNestDocument* Doc, const TRect2D& Area) : FPlate(Doc, Area, 0.0, false, 0.0, nullptr) {}
  ~TNeighbourPlate() {
    try {
      FPlate.RemoveAll(false, false);
    } catch (...) {
      // The plate's destructor clears what the engine still holds; the parts leave its list here
      // so that it does not touch their links.
      FPlate.DetachNestedParts();
    }
    for (auto it = FLinks.rbegin(); it != FLinks.rend(); ++it) it->first->SetPlate(it->second);
  }
  TNeighbourPlate(const TNeighbourPlate&) = delete;
  TNeighbourPlate& operator=(const TNeighbourPlate&) = delete;

  void Put(TNestedPart* P) {
    FLinks.emplace_back(P, P->Plate());
    if (dynamic_cast<TNestPartGroup*>(P->Part()) != nullptr) {
      const std::int32_t from = FMembers.Count();
      try {
        FPlate.AddNestedPart(P, FMembers, false);
      } catch (...) {
        RecordMembers(from, P);
        throw;
      }
      RecordMembers(from, P);
    } else {
      FPlate.AddNestedPart(P, false);
      FOwner.emplace(P, P);
    }
  }
  // The part a placed part on this plate stands for (a group part for its members); null when it
  // is not on the plate.
  TNestedPart* OwnerOf(const TNestedPart* P) const {
    auto it = FOwner.find(P);
    return it == FOwner.end() ? nullptr : it->second;
  }
  TNestPlate& Plate() { return FPlate; }

 private:
  void RecordMembers(std::int32_t From, TNestedPart* Owner) {
    for (std::int32_t i = From; i < FMembers.Count(); ++i) {
      FLinks.emplace_back(FMembers[i], nullptr);
      FOwner.emplace(FMembers[i], Owner);
    }
  }

  TNestPlate FPlate;
  TNestedParts FMembers{true};  // freed before the plate
  std::vector<std::pair<TNestedPart*, TNestPlate*>> FLinks;
  std::unordered_map<const TNestedPart*, TNestedPart*> FOwner;
};

}  // namespace quorvan
