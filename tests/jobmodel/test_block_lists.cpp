// Block lists and size-code dictionaries: ownership, kind queries, sorts, plate counts, filing
// by size code and the weighted average usage.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// The whole text must match. An exception of another type is not caught here and fails the test by
// itself.
void ExpectError(const std::function<void()>& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// A block that counts its destructions.
class TCountedBlock : public TNestPartBlock {
 public:
  TCountedBlock(TNestDocument* doc, double x, double y, std::atomic<int>* freed)
      : TNestPartBlock(doc, 0.0, x, y), FFreed(freed) {}
  ~TCountedBlock() override {
    if (FFreed != nullptr) ++*FFreed;
  }

 private:
  std::atomic<int>* FFreed;
};

// Shapes for blocks with chosen figures: on a gap-free block a member of fill ratio 1 counts its
// box for the usage and its net area for the waste.
struct TBlockMaker {
  explicit TBlockMaker(TNestDocument& doc) : Doc(doc) {}

  // One member: a w × h rectangle with a hole of the given area (0: none).
  std::unique_ptr<TCountedBlock> Make(double plateX, double plateY, double w, double h, double hole = 0.0,
                                      std::atomic<int>* freed = nullptr) {
    std::vector<TVPolyline2D> rings{RectRing(0, 0, w, h)};
    // The hole is h - 0.2 high and hole / (h - 0.2) wide, which gives exactly the area asked for:
    // area 10 at h = 8 is 7.8 high and about 1.282 wide. It needs h above 0.2 and a width that
    // stays inside w.
    if (hole > 0.0) rings.push_back(RectRing(0.1, 0.1, 0.1 + hole / (h - 0.2), h - 0.1));
    TVHPolygonList polygons;
    polygons.Add(TVHPolygon(std::move(rings)));
    auto shape = std::make_unique<TTestShape>(&Doc, std::move(polygons));
    shape->SetFill(1.0);
    auto block = std::make_unique<TCountedBlock>(&Doc, plateX, plateY, freed);
    block->AddMember(shape.get(), TPoint2D(), 0.0);
    // The block got a plain pointer to the shape, so the maker keeps the shape alive and must
    // outlive its blocks. Moving the unique_ptr does not move the shape itself.
    Shapes.push_back(std::move(shape));
    return block;
  }

  TNestDocument& Doc;
  std::vector<std::unique_ptr<TTestShape>> Shapes;
};

}  // namespace

TEST(BlockList, CompareByWaste) {
  TJobFixture f;
  TBlockMaker maker(f.Doc);
  struct TRow {
    const char* name;
    double boxA, holeA, boxB, holeB;  // on 10 × 10 plates: usage box / 100, waste hole-adjusted
    int expected;
  };
  const TRow rows[] = {
      // wastes 0.3000 / 0.3005 (0.0005 apart): higher usage (B, 0.9) first
      {"wastes 0.0005 apart: by usage", 80, 10, 90, 20.05, 1},
      // wastes 0.300 / 0.302: lower waste (A) first although B uses more
      {"wastes 0.002 apart: by waste", 80, 10, 90, 20.2, -1},
      {"same figures", 80, 10, 80, 10, 0},
  };
  for (const TRow& row : rows) {
    // Width 10 and height box / 10 give the wanted box area. For A, 10 × 8 on a plate of 100 is a
    // usage of 0.8; less the hole of 10, a net area of 70 leaves a waste of 0.3.
    auto a = maker.Make(10, 10, 10, row.boxA / 10, row.holeA);
    auto b = maker.Make(10, 10, 10, row.boxB / 10, row.holeB);
    EXPECT_EQ(TNestPartBlockList::CompareByWaste(a.get(), b.get()), row.expected) << row.name;
    // Swapping the arguments must flip the sign, or the sort would have no consistent order.
    EXPECT_EQ(TNestPartBlockList::CompareByWaste(b.get(), a.get()), -row.expected) << row.name;

    // A list that only refers to the blocks: a and b stay with their unique_ptrs and are freed
    // once.
    TNestPartBlockList list(false);
    list.AddBlock(a.get());
    list.AddBlock(b.get());
    list.SortByWaste();
    // Blocks that compare equal may end up in either order, so only the decided rows are checked.
    if (row.expected != 0) {
      EXPECT_EQ(list.Block(0), row.expected < 0 ? a.get() : b.get()) << row.name;
    }
  }
}

TEST(BlockList, PlateCountsAndAverages) {
  TJobFixture f;
  TBlockMaker maker(f.Doc);
  TNestPartBlockList list;
  EXPECT_EQ(list.TotalPlateUsed(), 0.0);
  // An empty list gives 0 and not a division by zero.
  EXPECT_EQ(list.AvgUsageRate(), 0.0);
  auto first = maker.Make(10, 10, 10, 5);
  first->SetCutRatio(2);
  list.AddBlock(std::move(first));
  EXPECT_NEAR(list.AvgUsageRate(), 0.5, 1e-12);  // one block: its rate
  auto second = maker.Make(10, 10, 10, 4);
  second->SetCutRatio(3);
  list.AddBlock(std::move(second));
  EXPECT_NEAR(list.TotalPlateUsed(), 4.4, 1e-12);  // 2 + (3 − 1 + 0.4)
  // The plain mean of 0.5 and 0.4. Weighted by the cut ratios 2 and 3 it would be 0.44.
  EXPECT_NEAR(list.AvgUsageRate(), 0.45, 1e-12);
}

TEST(BlockList, KindsSizesAndCounts) {
  TJobFixture f;
  TBlockMaker maker(f.Doc);
  TNestPartBlockList list;
  EXPECT_TRUE(list.IsSameSize());
  auto big = maker.Make(10, 10, 2, 2);
  // Three more copies at x = 2, 4 and 6 bring this block to four members, against two in the
  // other.
  for (int i = 1; i < 4; ++i) big->AddMember(big->NestedParts()[0]->Part(), TPoint2D(2 * i, 0), 0.0);
  big->FIsFull = false;  // the most parts, but not full
  big->FBlockType = 13;
  // Taken before the block moves into the list. The pointer stays valid because the list owns the
  // same object.
  TNestPartBlock* bigRef = big.get();
  auto full = maker.Make(10, 10, 2, 2);
  full->AddMember(full->NestedParts()[0]->Part(), TPoint2D(2, 0), 0.0);
  full->FBlockType = 15;
  TNestPartBlock* fullRef = full.get();
  list.AddBlock(std::move(big));
  EXPECT_TRUE(list.IsSameSize());  // one block
  list.AddBlock(std::move(full));
  const std::int64_t code = fullRef->GetSizeCode();
  EXPECT_TRUE(list.IsSameSize());
  // The block with four members has the same size code but is not full, so the full one with two
  // decides.
  EXPECT_EQ(list.MaxNestAmount(code), 2);
  EXPECT_EQ(list.MaxNestAmount(code + 1), 0);
  EXPECT_TRUE(list.ContainsRectBlock());
  EXPECT_TRUE(list.ContainsCircleBlock());
  EXPECT_TRUE(list.ContainsBlock(15));
  EXPECT_FALSE(list.ContainsBlock(0));
  EXPECT_EQ(list.TryGetBlock(13), bigRef);
  EXPECT_EQ(list.TryGetBlock(7), nullptr);
  list.SortByCount();
  EXPECT_EQ(list.Block(0), bigRef);
  // The block with fewer members goes behind. Unlike MaxNestAmount, this order does not ask
  // whether a block is full.
  EXPECT_EQ(TNestPartBlockList::CompareByCount(fullRef, bigRef), 1);
  list.AddBlock(maker.Make(10, 20, 2, 2));
  EXPECT_FALSE(list.IsSameSize());
  // The list holds three blocks, so 3 is the first index past the end.
  ExpectError([&] { list.Block(3); }, "Index out of range.");
}

TEST(BlockList, Ownership) {
  TJobFixture f;
  TBlockMaker maker(f.Doc);
  std::atomic<int> freed{0};
  auto outside = maker.Make(10, 10, 2, 2, 0.0, &freed);
  {
    TNestPartBlockList list;
    list.AddBlock(maker.Make(10, 10, 2, 2, 0.0, &freed));
    // Null is ignored in both overloads; the typed null pointers pick which overload is called.
    list.AddBlock(std::unique_ptr<TNestPartBlock>());  // ignored
    list.AddBlock(static_cast<TNestPartBlock*>(nullptr));
    EXPECT_EQ(list.BlockCount(), 1);
    // This block already has an owner. Taken in by plain pointer, it would be freed twice.
    ExpectError([&] { list.AddBlock(outside.get()); },
                "[Error] TNestPartBlockList.AddBlock: an owning list takes owned blocks only");
    // A block that is not in the list gives -1 and is left alone.
    EXPECT_EQ(list.DeleteBlock(outside.get()), -1);
    EXPECT_EQ(freed.load(), 0);
    // In an owning list DeleteBlock returns the index the block had and also frees it.
    EXPECT_EQ(list.DeleteBlock(list.Block(0)), 0);
    EXPECT_EQ(freed.load(), 1);
    list.AddBlock(maker.Make(10, 10, 2, 2, 0.0, &freed));
  }
  // One block was freed by DeleteBlock and one with the list; outside is still alive.
  EXPECT_EQ(freed.load(), 2);  // freed with the list
  {
    TNestPartBlockList refs(false);
    // The opposite case: a list of references would have nobody to free a block handed over to it.
    ExpectError([&] { refs.AddBlock(maker.Make(10, 10, 2, 2)); },
                "[Error] TNestPartBlockList.AddBlock: the list does not own its blocks");
    refs.AddBlock(outside.get());
    EXPECT_EQ(refs.DeleteBlock(outside.get()), 0);
  }
  EXPECT_EQ(freed.load(), 2);  // the references freed nothing
}

TEST(SizeKeyBlockDict, FilingAndAverage) {
  TJobFixture f;
  TBlockMaker maker(f.Doc);
  std::atomic<int> freed{0};
  {
    TSizeKeyBlockDict dict;
    TNestPartBlockList list;
    // Code A: two blocks on 10 × 1 plates with usages 0.7 and 0.9; code B: one on 30 × 1 with 0.5.
    list.AddBlock(maker.Make(10, 1, 7, 1, 0.0, &freed));
    list.AddBlock(maker.Make(10, 1, 9, 1, 0.0, &freed));
    list.AddBlock(maker.Make(30, 1, 15, 1, 0.0, &freed));
    EXPECT_EQ(dict.AddBlocks(list), 3);
    // Filing moves the ownership to the dictionary. The list keeps its pointers, which is why
    // list.Block(0) can still be read below.
    EXPECT_FALSE(list.OwnsObjects());
    // The list no longer owns its blocks, yet this is no error, unlike the foreign list below:
    // these blocks are already filed here.
    EXPECT_EQ(dict.AddBlocks(list), 0);  // the second time adds nothing
    EXPECT_EQ(dict.TotalCount(), 3);
    ASSERT_EQ(dict.SizeCodes().size(), 2u);
    const std::int64_t codeA = list.Block(0)->GetSizeCode();
    ASSERT_NE(dict.GetList(codeA), nullptr);
    EXPECT_EQ(dict.GetList(codeA)->BlockCount(), 2);
    EXPECT_EQ(dict.GetList(codeA + 1), nullptr);
    // The average is weighted by plate area: (16 + 15) / 50 = 0.62. A plain mean of the three
    // usages would be 0.7.
    EXPECT_NEAR(dict.AvgUsageRate(), 0.62, 1e-12);  // (2 × 10 × 0.8 + 30 × 0.5) / (20 + 30)

    TNestPartBlockList foreign(false);
    auto loose = maker.Make(10, 1, 2, 1);
    foreign.AddBlock(loose.get());
    ExpectError([&] { dict.AddBlocks(foreign); },
                "[Error] TSizeKeyBlockDict.AddBlocks: the list does not own its blocks");
    // The dictionary's own list is refused as a source, so it is not changed while it is being
    // read.
    ExpectError([&] { dict.AddBlocks(*dict.GetList(codeA)); },
                "[Error] TSizeKeyBlockDict.AddBlocks: the list is filed here");
    EXPECT_EQ(dict.TotalCount(), 3);
  }
  // The list goes first, being declared after the dictionary, and frees nothing. The dictionary
  // then frees the three blocks.
  EXPECT_EQ(freed.load(), 3);  // freed once, with the dictionary
  TSizeKeyBlockDict empty;
  EXPECT_EQ(empty.AvgUsageRate(), 0.0);
}

TEST(SizeKeyBlockDict, FilingFromSeveralThreads) {
  TJobFixture f;
  TBlockMaker maker(f.Doc);
  TSizeKeyBlockDict dict;
  std::vector<std::unique_ptr<TNestPartBlockList>> lists;
  for (int t = 0; t < 4; ++t) {
    lists.push_back(std::make_unique<TNestPartBlockList>());
    // The blocks are made before the threads start, because the maker's list of shapes has no
    // lock. Each list has plate widths 10 to 14, so all the threads file under the same five size
    // codes.
    for (int i = 0; i < 5; ++i) lists.back()->AddBlock(maker.Make(10 + i, 10, 2, 2));
  }
  std::vector<std::thread> threads;
  std::atomic<int> added{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      added += dict.AddBlocks(*lists[static_cast<std::size_t>(t)]);
      (void)dict.AvgUsageRate();
      // The sort changes only this thread's list, but it compares blocks that the dictionary now
      // owns and other threads may be averaging at the same moment.
      lists[static_cast<std::size_t>(t)]->SortByWaste();
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(added.load(), 20);
  EXPECT_EQ(dict.TotalCount(), 20);
  // Each code collected four blocks, one from each thread. A race in creating a code's list could
  // show up here or in the total.
  EXPECT_EQ(dict.SizeCodes().size(), 5u);
}
