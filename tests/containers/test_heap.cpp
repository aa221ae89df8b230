/*
 * Exercises a min-heap in its two modes, ordered either by a numeric key passed to Add or by a
 * comparer passed to the constructor. Heaps are filled and then emptied through Drain or repeated
 * Pop, so the order of removal is compared with a hand-written list or a std::sort result. Error
 * cases go through ExpectText, which pins the exact message, and are followed by checks that the
 * count has not moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "containers/MinHeap.h"

using namespace quorvan;

namespace {

// Takes the heap by reference and leaves it at Count 0, so the caller can fill the same heap
// again.
template <class T>
std::vector<T> Drain(TMinHeap<T>& heap) {
  std::vector<T> r;
  while (heap.Count() > 0) r.push_back(heap.Pop());
  return r;
}

void ExpectText(const std::function<void()>& f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

}  // namespace

TEST(MinHeap, KeysPopSmallestFirst) {
  TMinHeap<char> heap;
  heap.Add('c', 3);
  heap.Add('a', 1);
  heap.Add('b', 2);
  EXPECT_EQ(heap.Top(), 'a');
  EXPECT_EQ(heap.TopKey(), 1.0);
  EXPECT_EQ(heap.TopNode().Data, 'a');
  EXPECT_EQ(heap.Count(), 3);
  EXPECT_EQ(Drain(heap), (std::vector<char>{'a', 'b', 'c'}));

  // Many random keys come out sorted.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> key(-100, 100);
  std::vector<double> keys;
  for (int i = 0; i < 500; ++i) {
    keys.push_back(key(rng));
    heap.Add('x', keys.back());
  }
  std::sort(keys.begin(), keys.end());
  for (double k : keys) {
    // Keys come back as they were stored, without arithmetic, so exact equality of doubles holds.
    EXPECT_EQ(heap.TopKey(), k);
    heap.Pop();
  }
}

TEST(MinHeap, EqualKeysFollowTheSiftRules) {
  // No swap on equality when sifting up; the left child wins a tie when sifting down: after 'a'
  // leaves, 'c' moves to the top and stays above its equal child 'b'.
  TMinHeap<char> heap;
  for (char c : {'a', 'b', 'c'}) heap.Add(c, 1.0);
  EXPECT_EQ(Drain(heap), (std::vector<char>{'a', 'c', 'b'}));
}

TEST(MinHeap, EmptyHeapAndKeyHeapAddRangeRaiseAndChangeNothing) {
  TMinHeap<int> heap;
  heap.Add(7, 0.5);
  EXPECT_EQ(heap.Pop(), 7);
  ExpectText([&] { heap.Top(); }, "[Error] TMinHeap.Top: 堆中没有元素");
  ExpectText([&] { heap.TopKey(); }, "[Error] TMinHeap.Top: 堆中没有元素");
  ExpectText([&] { heap.Pop(); }, "[Error] TMinHeap.Pop: 堆中没有元素");
  ExpectText([&] { heap.TopNode(); }, "[Error] TMinHeap.TopNode: 堆中没有元素");
  EXPECT_EQ(heap.Count(), 0);
  heap.Add(1, 1.0);
  ExpectText([&] { heap.AddRange({5, 6}); }, "[Error] TMinHeap.AddRange: 只有通过函数比较才可调用本方法");
  EXPECT_EQ(heap.Count(), 1);
  EXPECT_EQ(heap.Top(), 1);
  heap.Clear();
  EXPECT_EQ(heap.Count(), 0);
}

TEST(MinHeap, ComparerHeapsIgnoreKeys) {
  auto byLength = [](const std::string& a, const std::string& b) {
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
  };
  TMinHeap<std::string> heap(byLength);
  heap.Add("long", 1);
  heap.Add("s", 5);
  // The lengths are 4, 1, 3 and 2. Had the keys 1 and 5 counted, "long" would leave before "s".
  heap.AddRange({"mid", "xx"});
  EXPECT_EQ(Drain(heap), (std::vector<std::string>{"s", "xx", "mid", "long"}));

  // Built from a list at once.
  std::mt19937 rng(11);
  std::vector<int> datas(300);
  for (int& d : datas) d = static_cast<int>(rng() % 1000);
  // Values lie in 0..999, so the difference cannot overflow.
  TMinHeap<int> built(datas, [](int a, int b) { return a - b; });
  std::vector<int> sorted = datas;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Drain(built), sorted);
  // An empty comparer is refused at construction, before an element could be compared.
  EXPECT_THROW(TMinHeap<int>(datas, TComparer<int>()), ENestError);
}
