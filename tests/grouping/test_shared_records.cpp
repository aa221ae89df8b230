// The small shared records: running mean, width-sorted list, buckled-array cache.
#include <gtest/gtest.h>

#include <limits>

#include "grouping/SharedRecords.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

TEST(SharedRecords, MovingMeanTracksMeanAndExtremes) {
  TMovingMean m = TMovingMean::Create();
  EXPECT_EQ(m.N, 0);
  EXPECT_EQ(m.Max, std::numeric_limits<double>::lowest());
  EXPECT_EQ(m.Min, std::numeric_limits<double>::max());
  EXPECT_DOUBLE_EQ(m.Move(5.0), 5.0);
  EXPECT_DOUBLE_EQ(m.Min, 5.0);
  EXPECT_DOUBLE_EQ(m.Max, 5.0);
  EXPECT_DOUBLE_EQ(m.Move(3.0), 4.0);
  EXPECT_DOUBLE_EQ(m.Min, 3.0);
  EXPECT_DOUBLE_EQ(m.Max, 5.0);
  EXPECT_EQ(m.N, 2);
}

TEST(SharedRecords, WidthListWidestFirst) {
  TWdSortedList list;
  list.Add(std::make_unique<TId2Width>(0, 3.0));
  list.Add(std::make_unique<TId2Width>(1, 9.0));
  list.Add(std::make_unique<TId2Width>(2, 3.0));
  list.Add(std::make_unique<TId2Width>(3, 5.0));
  list.SortbyWidth();
  EXPECT_EQ(list[0]->Id, 1);
  EXPECT_EQ(list[1]->Id, 3);
  EXPECT_DOUBLE_EQ(list[2]->Width, 3.0);
  EXPECT_DOUBLE_EQ(list[3]->Width, 3.0);
  EXPECT_THROW(list[4], ENestError);
  EXPECT_EQ(TWdSortedList::CompareByWidth(*list[0], *list[1]), -1);
}

TEST(SharedRecords, BuckleArrayInfoClearAndXDifference) {
  TBuckleArrayInfo info;
  info.TransList1 = {TPoint2D(2, 0), TPoint2D(9, 9)};
  EXPECT_EQ(info.TransXDiff(), 0.0);  // second list empty
  EXPECT_FALSE(info.SameAmount());
  info.TransList2 = {TPoint2D(-3, 4)};
  EXPECT_DOUBLE_EQ(info.TransXDiff(), 5.0);
  info.Angle1 = 90;
  info.IsCoedged = true;
  info.MinAmount = 7;
  info.ArrayDis = TPoint2D(3, 3);
  info.Clear();
  EXPECT_TRUE(info.TransList1.empty());
  EXPECT_TRUE(info.TransList2.empty());
  EXPECT_EQ(info.Angle1, -1.0);
  EXPECT_EQ(info.Angle2, -1.0);
  EXPECT_EQ(info.ArrayDis.x, -1.0);
  EXPECT_EQ(info.ArrayDis.y, 0.0);
  EXPECT_FALSE(info.IsCoedged);
  EXPECT_EQ(info.MinAmount, 2);
}

}  // namespace
}  // namespace quorvan
