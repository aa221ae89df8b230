// R-tree figures: building, window queries (as in collision tests) and remove/re-insert moves.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "containers/RTree.h"

using namespace quorvan;

namespace {

// Lower corners fall in [0, 3000) on both axes and sides in [5, 60). The field keeps its size
// whatever n is, so a larger n means denser overlap. The same n and seed repeat the same boxes
// within a build.
std::vector<TRect2D> Boxes(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(0, 3000), size(5, 60);
  std::vector<TRect2D> r;
  r.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double x = pos(rng), y = pos(rng);
    r.push_back({x, y, x + size(rng), y + size(rng)});
  }
  return r;
}

// Building the tree and destroying it are both timed; the boxes are made beforehand.
void BM_Insert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto boxes = Boxes(n, 1);
  for (auto _ : state) {
    TRTree<int> tree(8);
    for (int i = 0; i < n; ++i) tree.Insert(i, boxes[static_cast<std::size_t>(i)]);
    benchmark::DoNotOptimize(tree.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Search(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto boxes = Boxes(n, 2);
  TRTree<int> tree(8);
  for (int i = 0; i < n; ++i) tree.Insert(i, boxes[static_cast<std::size_t>(i)]);
  auto queries = Boxes(1024, 3);
  std::vector<int> found;
  // q runs on without a reset; the mask wraps it, so query 1024 reuses box 0. This works only
  // while the query count is a power of two.
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    // clear() keeps the capacity, so later queries rarely pay for growing the vector.
    found.clear();
    tree.Search(queries[q++ & 1023], found, 1e-6);
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  // Expect roughly 9 hits per query at n = 20000 and about 1 at 2000, so timings across sizes also
  // reflect longer answers.
  state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// Holds the same boxes as BM_Search at equal n, but is queried with another seed.
void BM_MayIntersect(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto boxes = Boxes(n, 2);
  TRTree<int> tree(8);
  for (int i = 0; i < n; ++i) tree.Insert(i, boxes[static_cast<std::size_t>(i)]);
  auto queries = Boxes(1024, 4);
  std::size_t q = 0;
  for (auto _ : state) benchmark::DoNotOptimize(tree.MayIntersect(queries[q++ & 1023]));
}

void BM_Move(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto boxes = Boxes(n, 5);
  auto moved = Boxes(n, 6);
  TRTree<int> tree(8);
  for (int i = 0; i < n; ++i) tree.Insert(i, boxes[static_cast<std::size_t>(i)]);
  std::size_t k = 0;
  for (auto _ : state) {
    int id = static_cast<int>(k % static_cast<std::size_t>(n));
    tree.Remove(id);
    // The parity of the pass picks the target, so each move really changes the box. With n = 2000,
    // k = 0 takes id 0 to moved[0] and k = 2000 brings it back to boxes[0].
    tree.Insert(id, (k / static_cast<std::size_t>(n)) % 2 ? boxes[static_cast<std::size_t>(id)] : moved[static_cast<std::size_t>(id)]);
    ++k;
  }
}

}  // namespace

BENCHMARK(BM_Insert)->Arg(100)->Arg(2000)->Arg(20000);
BENCHMARK(BM_Search)->Arg(100)->Arg(2000)->Arg(20000);
BENCHMARK(BM_MayIntersect)->Arg(2000);
BENCHMARK(BM_Move)->Arg(2000);
BENCHMARK_MAIN();
