/*
 * Checks TGroupSet, which keeps disjoint groups of elements under consecutive indices, through
 * adding, merging, replacing and copying. Nearly every step is compared as a whole by Groups,
 * which also verifies the reverse lookup from element to index, so a stale index fails even where
 * the lists look right. ExpectText covers the raising calls, and the content is then compared
 * again to show that a refused call changed nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "containers/GroupSet.h"

using namespace quorvan;

namespace {

using TSet = TGroupSet<char>;
using TCharGroup = std::vector<char>;

// All groups in index order; also checks that every element's index names its group.
std::vector<TCharGroup> Groups(const TSet& set) {
  // The sum of the group sizes must match ElementCount, which catches lookup entries left behind
  // for elements no longer in any group.
  std::vector<TCharGroup> r;
  int elements = 0;
  for (int i = 0; i < set.GroupCount(); ++i) {
    const auto& g = set.GetGroup(i);
    r.emplace_back(g.begin(), g.end());
    for (char e : g) EXPECT_EQ(set.QueryGroup(e), i) << e;
    elements += static_cast<int>(g.size());
  }
  EXPECT_EQ(elements, set.ElementCount());
  return r;
}

// Compares the full message, not just the type. Exceptions other than ENestError are not caught
// here and fail the test by themselves.
void ExpectText(const std::function<void()>& f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

}  // namespace

TEST(GroupSet, AddGroupMergesEverySharingGroupAtTheSmallestIndex) {
  TSet set;
  EXPECT_EQ(set.AddNewGroup({'a', 'b'}), 0);
  EXPECT_EQ(set.AddNewGroup({'c', 'd'}), 1);
  // b hits group 0 and c hits group 1, so both fuse at index 0. The new e is placed before the
  // members of group 1, giving a b e c d.
  set.AddGroup({'b', 'c', 'e'});
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'a', 'b', 'e', 'c', 'd'}}));

  TSet three;
  three.AddNewGroup({'a'});
  three.AddNewGroup({'b'});
  three.AddNewGroup({'c'});
  // The smallest index wins whatever the order of the elements: c leaves index 2 for 0, and b
  // keeps index 1.
  three.AddGroup({'c', 'a'});
  EXPECT_EQ(Groups(three), (std::vector<TCharGroup>{{'a', 'c'}, {'b'}}));
  EXPECT_EQ(three.QueryGroup('c'), 0);
  three.AddGroup({'x', 'y'});  // nothing known: a new last group
  three.AddGroup({});          // empty: nothing
  EXPECT_EQ(Groups(three), (std::vector<TCharGroup>{{'a', 'c'}, {'b'}, {'x', 'y'}}));
  EXPECT_EQ(three.QueryGroup('z'), -1);
}

TEST(GroupSet, MergeTwoGroupRenumbersLaterGroups) {
  TSet set;
  set.AddNewGroup({'a'});
  set.AddNewGroup({'b'});
  set.AddNewGroup({'c'});
  // The second group is appended to the first and then erased, so c, a moves down from index 2 to
  // 1.
  set.MergeTwoGroup(2, 0);
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'b'}, {'c', 'a'}}));
  set.MergeTwoGroup(1, 1);  // equal indices: nothing
  set.MergeTwoGroup(0, 5);  // bad second index: nothing
  EXPECT_EQ(set.GroupCount(), 2);
  // Only a bad first index raises; a bad second one was ignored above.
  ExpectText([&] { set.MergeTwoGroup(7, 0); }, "Index out of range.");
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'b'}, {'c', 'a'}}));
}

TEST(GroupSet, AddElementAndReplace) {
  TSet set;
  set.AddNewGroup({'a', 'b'});
  set.AddNewGroup({'c'});
  // Index 2 is one past the last group: refused, and no group is created.
  EXPECT_FALSE(set.AddElement('x', 2));
  EXPECT_TRUE(set.AddElement('x', 1));
  // Repeating an element in its own group succeeds without storing it twice.
  EXPECT_TRUE(set.AddElement('x', 1));
  EXPECT_FALSE(set.AddElement('a', 1));
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'a', 'b'}, {'c', 'x'}}));

  EXPECT_FALSE(set.Replace('q', 'r'));
  // z takes over the position of a, not the end of the group.
  EXPECT_TRUE(set.Replace('a', 'z'));
  EXPECT_TRUE(set.Replace('z', 'z'));
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'z', 'b'}, {'c', 'x'}}));
  ExpectText([&] { set.Replace('z', 'c'); }, "[Error] TGroupSet<V>.Replace: 元素已在其他组中");
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'z', 'b'}, {'c', 'x'}}));
  ExpectText([&] { set.GetGroup(2); }, "Index out of range.");
  ExpectText([&] { set.GetGroup(-1); }, "Index out of range.");
}

TEST(GroupSet, DuplicateElementsRaiseBeforeAnyChange) {
  TSet set;
  set.AddNewGroup({'a', 'b'});
  EXPECT_EQ(set.AddNewGroup({}), -1);
  // c comes before the clashing b, so inserting while checking would leave c behind; the lookup of
  // c below rules that out.
  ExpectText([&] { set.AddNewGroup({'c', 'b'}); }, "[Error] TGroupSet<V>.AddNewGroup: 元素已在其他组中");
  ExpectText([&] { set.AddNewGroup({'d', 'd'}); }, "[Error] TGroupSet<V>.AddNewGroup: 元素已在其他组中");
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'a', 'b'}}));
  EXPECT_EQ(set.QueryGroup('c'), -1);
  TSet other;
  other.AddNewGroup({'e'});
  other.AddNewGroup({'a'});
  // The group with e alone would fit, but a clashes later, so all source groups must be checked
  // before the first is added.
  ExpectText([&] { set.CopyFrom(other, false); }, "[Error] TGroupSet<V>.CopyFrom: 元素已在其他组中");
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'a', 'b'}}));
}

TEST(GroupSet, CopyFromAndClone) {
  TSet source;
  source.AddNewGroup({'x', 'y'});
  source.AddNewGroup({'z'});
  TSet set;
  set.AddNewGroup({'a'});
  // With false the source groups are appended, their indices shifted from 0, 1 to 1, 2.
  set.CopyFrom(source, false);
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'a'}, {'x', 'y'}, {'z'}}));
  set.CopyFrom(source, true);
  EXPECT_EQ(Groups(set), (std::vector<TCharGroup>{{'x', 'y'}, {'z'}}));
  auto clone = set.Clone();
  // Clearing the original must leave the clone intact, lookup included.
  set.Clear();
  EXPECT_EQ(set.GroupCount(), 0);
  EXPECT_EQ(set.ElementCount(), 0);
  EXPECT_EQ(Groups(*clone), (std::vector<TCharGroup>{{'x', 'y'}, {'z'}}));
  TGroup<std::string> g{"p", "q"};
  auto gc = g.Clone();
  EXPECT_EQ(*gc, g);
  EXPECT_NE(gc.get(), &g);
}
