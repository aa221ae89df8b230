/*
 * Keeps entries in an array-backed binary heap, where the children of slot i are 2i + 1 and 2i +
 * 2. Every move goes through Place, which updates the array and the entry's own slot together;
 * that is how an entry is found without a search. Both ways of removal end in Unlink.
 */
#include "platform/rtl/FHeap.h"

#include <string>

#include "platform/rtl/NestError.h"

namespace quorvan {

TFHeap::~TFHeap() {
  for (TTarjanNode* e : FItems) delete e;
}

void TFHeap::CheckInside(const TTarjanNode* Entry, const char* Operation) const {
  if (!Contains(Entry)) throw ENestError(std::string("[Error] TFHeap.") + Operation + ": entry not in this heap");
}

TTarjanNode* TFHeap::Insert(std::unique_ptr<TTarjanNode> Entry) {
  if (!Entry) throw ENestError("[Error] TFHeap.Insert: no entry");
  if (Entry->FHeap != nullptr) throw ENestError("[Error] TFHeap.Insert: entry already in a heap");
  TTarjanNode* e = Entry.release();
  e->FHeap = this;
  e->FSeq = FNextSeq++;
  // Opens an empty last slot for Place to fill; SiftUp then carries the entry to its position.
  FItems.push_back(nullptr);
  Place(e, FItems.size() - 1);
  SiftUp(e->FSlot);
  return e;
}

std::unique_ptr<TTarjanNode> TFHeap::ExtractMin() {
  if (FItems.empty()) return nullptr;
  return Unlink(FItems.front());
}

void TFHeap::DeleteEntry(TTarjanNode* Entry) {
  CheckInside(Entry, "DeleteEntry");
  Unlink(Entry);  // freed here
}

void TFHeap::DecreaseKey(TTarjanNode* Entry, double Key) {
  CheckInside(Entry, "DecreaseKey");
  if (Key > Entry->FKey) throw ENestError("[Error] TFHeap.DecreaseKey: new key is larger");
  Entry->FKey = Key;
  SiftUp(Entry->FSlot);
}

std::unique_ptr<TTarjanNode> TFHeap::Unlink(TTarjanNode* Entry) {
  const std::size_t slot = Entry->FSlot;
  TTarjanNode* last = FItems.back();
  FItems.pop_back();
  // The last entry fills the gap, unless it is the one leaving and its slot is already gone.
  if (last != Entry) {
    Place(last, slot);
    SiftDown(slot);
    // The moved entry may come from another branch and be smaller than its new parent. With keys
    // 1, 10, 2, 11, 12, 3, removing 11 puts 3 below 10, so it must rise.
    SiftUp(last->FSlot);
  }
  Entry->FHeap = nullptr;
  Entry->FSlot = 0;
  return std::unique_ptr<TTarjanNode>(Entry);
}

void TFHeap::SiftUp(std::size_t Slot) {
  TTarjanNode* e = FItems[Slot];
  while (Slot > 0) {
    const std::size_t parent = (Slot - 1) / 2;
    if (!Less(e, FItems[parent])) break;
    Place(FItems[parent], Slot);
    Slot = parent;
  }
  Place(e, Slot);
}

void TFHeap::SiftDown(std::size_t Slot) {
  TTarjanNode* e = FItems[Slot];
  const std::size_t n = FItems.size();
  for (;;) {
    std::size_t child = 2 * Slot + 1;
    if (child >= n) break;
    // The smaller child has to move up, or it would end below its larger sibling.
    if (child + 1 < n && Less(FItems[child + 1], FItems[child])) ++child;
    if (!Less(FItems[child], e)) break;
    Place(FItems[child], Slot);
    Slot = child;
  }
  Place(e, Slot);
}

}  // namespace quorvan
