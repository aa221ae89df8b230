// The min-heap of the search memory: entries (TTarjanNode) with a double key and a data pointer,
// handed out as stable handles, so that a given entry can be deleted or its key lowered while it
// is inside the heap.
//
// Contract of the layer:
// - An indexed binary heap. Each entry knows its heap and its slot, so DeleteEntry and DecreaseKey
//   are O(log n) and an entry handle stays valid until the entry leaves the heap.
// - Order: the smallest key first; equal keys come out in the order in which the entries were
//   inserted (each insertion draws a sequence number; a lowered key keeps its entry's number).
// - Ownership: Insert takes the entry over; ExtractMin hands the extracted entry back to the
//   caller (null for an empty heap); DeleteEntry frees the entry; the destructor frees every entry
//   still inside. The data pointer is borrowed and never freed.
// - An entry that is not inside this heap (null, another heap's, already extracted) raises
//   ENestError in DeleteEntry and DecreaseKey; a key above the entry's key raises in DecreaseKey;
//   an entry already inside a heap raises in Insert. Nothing changes in those cases.
// - Not synchronised: one thread uses a heap at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvan {

class TFHeap;

class TTarjanNode {
 public:
  TTarjanNode(double AKey, void* AData) : FKey(AKey), FData(AData) {}
  TTarjanNode(const TTarjanNode&) = delete;
  TTarjanNode& operator=(const TTarjanNode&) = delete;

  double Key() const { return FKey; }
  void* Data() const { return FData; }
  // The heap that holds the entry; null outside every heap.
  const TFHeap* Heap() const { return FHeap; }

 private:
  friend class TFHeap;

  double FKey;
  void* FData;  // borrowed
  TFHeap* FHeap = nullptr;
  std::size_t FSlot = 0;
  std::uint64_t FSeq = 0;
};

class TFHeap {
 public:
  TFHeap() = default;
  virtual ~TFHeap();
  TFHeap(const TFHeap&) = delete;
  TFHeap& operator=(const TFHeap&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }

  // Takes the entry over and answers its handle.
  TTarjanNode* Insert(std::unique_ptr<TTarjanNode> Entry);
  // A new entry of the key and data, inserted.
  TTarjanNode* Insert(double Key, void* Data) { return Insert(std::make_unique<TTarjanNode>(Key, Data)); }
  // The entry of the smallest key, without taking it out; null for an empty heap.
  TTarjanNode* Min() const { return FItems.empty() ? nullptr : FItems.front(); }
  // Takes the entry of the smallest key out and hands it over; null for an empty heap.
  virtual std::unique_ptr<TTarjanNode> ExtractMin();
  // Takes the entry out and frees it.
  virtual void DeleteEntry(TTarjanNode* Entry);
  // Lowers the entry's key (a key equal to the current one changes nothing).
  void DecreaseKey(TTarjanNode* Entry, double Key);
  // Whether the entry is inside this heap.
  bool Contains(const TTarjanNode* Entry) const { return Entry != nullptr && Entry->FHeap == this; }

 protected:
  // Takes the entry out of the heap and hands it over (the entry must be inside).
  std::unique_ptr<TTarjanNode> Unlink(TTarjanNode* Entry);

 private:
  static bool Less(const TTarjanNode* A, const TTarjanNode* B) {
    return A->FKey < B->FKey || (A->FKey == B->FKey && A->FSeq < B->FSeq);
  }
  void Place(TTarjanNode* Entry, std::size_t Slot) {
    FItems[Slot] = Entry;
    Entry->FSlot = Slot;
  }
  void SiftUp(std::size_t Slot);
  void SiftDown(std::size_t Slot);
  void CheckInside(const TTarjanNode* Entry, const char* Operation) const;

  std::vector<TTarjanNode*> FItems;  // owned
  std::uint64_t FNextSeq = 0;
};

}  // namespace quorvan
