// The scratch plate guard (see ScratchPlate.h).
#include "blocknest/ScratchPlate.h"

#include <algorithm>
#include <exception>
#include <string>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/log/ErrorLog.h"

namespace quorvan {

TScratchPlate::TScratchPlate(TNestDocument* NestDocument, const TRect2D& Rect)
    : FPlate(std::make_unique<TNestPlate>(NestDocument, Rect, 0.0, false, 0.0, nullptr)) {}

TScratchPlate::~TScratchPlate() {
  try {
    FPlate->RemoveAll(false, false);
  } catch (const std::exception& e) {
    TCerr::W(std::string("TScratchPlate: ") + e.what());
  }
  // Walked newest first because a part added twice has two records, the later one naming this
  // scratch plate. With records (p, A) and (p, scratch), p is set to scratch and then to A. The
  // loop stands after the catch, so links are restored even when RemoveAll throws.
  for (auto it = FLinks.rbegin(); it != FLinks.rend(); ++it) it->first->SetPlate(it->second);
}

void TScratchPlate::Place(const TNestedParts& Parts) {
  for (TNestedPart* part : Parts) Add(part);
}

void TScratchPlate::Add(TNestedPart* Part) {
  // Read before the part is added, while it still names the plate it came from.
  TNestPlate* former = Part->Plate();
  FPlate->AddNestedPart(Part, false);
  FLinks.emplace_back(Part, former);
}

void TScratchPlate::Remove(TNestedPart* Part) {
  FPlate->RemoveNestedPart(Part, false);
  // The earliest record holds the link the part had before this plate.
  auto first = std::find_if(FLinks.begin(), FLinks.end(), [Part](const auto& link) { return link.first == Part; });
  if (first == FLinks.end()) return;
  Part->SetPlate(first->second);
  // Drops every record of the part, duplicates included, so the destructor never touches a part
  // freed after this call.
  std::erase_if(FLinks, [Part](const auto& link) { return link.first == Part; });
}

std::int32_t TScratchPlate::Count() const { return FPlate->NestedParts().Count(); }

}  // namespace quorvan
