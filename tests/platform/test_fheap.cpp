// The min-heap with stable entries: order (ties in insertion order), deletion and key lowering of
// given entries against a reference model, refusals, and freeing of what is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/rtl/FHeap.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

void* Tag(std::intptr_t i) { return reinterpret_cast<void*>(i); }
std::intptr_t TagOf(const TTarjanNode& e) { return reinterpret_cast<std::intptr_t>(e.Data()); }

}  // namespace

TEST(FHeap, EqualKeysComeOutInInsertionOrderAndEmptyGivesNull) {
  TFHeap heap;
  EXPECT_EQ(heap.ExtractMin(), nullptr);
  heap.Insert(2.0, Tag(1));
  heap.Insert(1.0, Tag(2));
  heap.Insert(2.0, Tag(3));
  TTarjanNode* lowered = heap.Insert(3.0, Tag(4));
  heap.Insert(1.0, Tag(5));
  heap.DecreaseKey(lowered, 2.0);  // keeps its place among the 2.0 entries: after 1 and 3
  std::vector<std::intptr_t> order;
  while (auto e = heap.ExtractMin()) {
    EXPECT_EQ(e->Heap(), nullptr);
    order.push_back(TagOf(*e));
  }
  EXPECT_EQ(order, (std::vector<std::intptr_t>{2, 5, 1, 3, 4}));
  EXPECT_EQ(heap.Count(), 0);
}

// Random inserts, deletions of given entries, key lowerings and extractions agree with an ordered
// reference map keyed by (key, insertion number).
TEST(FHeap, AgreesWithReferenceUnderRandomOperations) {
  std::mt19937 rng(12345);
  TFHeap heap;
  std::map<std::pair<double, std::int64_t>, TTarjanNode*> model;
  std::map<TTarjanNode*, std::pair<double, std::int64_t>> keyOf;
  std::int64_t seq = 0;
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 4 || model.empty()) {
      const double key = static_cast<double>(rng() % 50);
      TTarjanNode* e = heap.Insert(key, Tag(seq));
      model[{key, seq}] = e;
      keyOf[e] = {key, seq};
      ++seq;
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      TTarjanNode* e = it->second;
      if (op < 6) {
        model.erase(it);
        keyOf.erase(e);
        heap.DeleteEntry(e);
      } else if (op < 8) {
        auto k = keyOf[e];
        const double lower = k.first - static_cast<double>(rng() % 5);
        model.erase(it);
        model[{lower, k.second}] = e;
        keyOf[e] = {lower, k.second};
        heap.DecreaseKey(e, lower);
      } else {
        std::unique_ptr<TTarjanNode> got = heap.ExtractMin();
        ASSERT_TRUE(got);
        ASSERT_EQ(got.get(), model.begin()->second);
        keyOf.erase(got.get());
        model.erase(model.begin());
      }
    }
    ASSERT_EQ(heap.Count(), static_cast<std::int32_t>(model.size()));
    ASSERT_EQ(heap.Min(), model.empty() ? nullptr : model.begin()->second);
  }
  // What is left is freed by the heap (checked by the leak sanitizer).
}

TEST(FHeap, RefusesForeignEntriesAndLargerKeysWithoutChange) {
  TFHeap a, b;
  TTarjanNode* e = a.Insert(5.0, Tag(1));
  EXPECT_THROW(b.DeleteEntry(e), ENestError);
  EXPECT_THROW(b.DecreaseKey(e, 1.0), ENestError);
  EXPECT_THROW(a.DecreaseKey(e, 6.0), ENestError);
  EXPECT_THROW(a.DeleteEntry(nullptr), ENestError);
  EXPECT_EQ(e->Key(), 5.0);
  std::unique_ptr<TTarjanNode> out = a.ExtractMin();
  EXPECT_THROW(a.DeleteEntry(out.get()), ENestError);
  TTarjanNode* back = b.Insert(std::move(out));  // an extracted entry may go into another heap
  EXPECT_TRUE(b.Contains(back));
  auto inside = std::make_unique<TTarjanNode>(1.0, nullptr);
  TTarjanNode* raw = a.Insert(std::move(inside));
  EXPECT_TRUE(a.Contains(raw));
  EXPECT_FALSE(b.Contains(raw));
}
