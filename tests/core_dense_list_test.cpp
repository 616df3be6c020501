// The particles' list: objects held by value, walked in order, removed
// during a walk without disturbing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DenseList.h"

namespace {

struct Item {
  int id = 0;
};

// append hands back a reference to the new item, so the ids run from 0 in insertion order and an
// id is also the item's index in a fresh snapshot.
DenseList<Item> listOf(int count) {
  DenseList<Item> list;
  for (int i = 0; i < count; ++i) list.append().id = i;
  return list;
}

std::vector<int> ids(DenseList<Item>& list) {
  std::vector<int> out;
  for (Item* item : list.snapshot()) out.push_back(item->id);
  return out;
}

// What a walk over items 0..4 does when the visit of `when` removes
// `which` (an earlier, the same, or a later item).
struct RemovalCase {
  std::string name;
  // Both are ids and also indices into the five-item snapshot.
  int when, which;
  std::vector<int> visited, left;
};

class DenseListRemoval : public testing::TestWithParam<RemovalCase> {};

TEST_P(DenseListRemoval, WalkGoesOnAndTheOrderStays) {
  const RemovalCase& c = GetParam();
  DenseList<Item> list = listOf(5);
  // Taken before the walk, so that the visit can name an item by its address, even one not reached
  // yet.
  std::vector<Item*> items = list.snapshot();
  std::vector<int> visited;
  list.walk([&](Item& item) {
    visited.push_back(item.id);
    // With when 1 and which 3, the walk reads 0, 1, 2, 4: a later item removed is no longer
    // visited. With when 3 and which 0, all five are visited, since item 0 had its turn already.
    if (item.id == c.when) list.remove(items[c.which]);
  });
  EXPECT_EQ(visited, c.visited);
  EXPECT_EQ(ids(list), c.left);
  EXPECT_EQ(list.size(), c.left.size());
  // The compacted list walks as it reads.
  visited.clear();
  list.walk([&](Item& item) { visited.push_back(item.id); });
  EXPECT_EQ(visited, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DenseListRemoval,
    testing::Values(
        RemovalCase{"itself", 2, 2, {0, 1, 2, 3, 4}, {0, 1, 3, 4}},
        RemovalCase{"first_itself", 0, 0, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        RemovalCase{"last_itself", 4, 4, {0, 1, 2, 3, 4}, {0, 1, 2, 3}},
        RemovalCase{"a_later_one", 1, 3, {0, 1, 2, 4}, {0, 1, 2, 4}},
        RemovalCase{"an_earlier_one", 3, 0, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        RemovalCase{"twice", 2, 2, {0, 1, 2, 3, 4}, {0, 1, 3, 4}}),
    [](const auto& info) { return info.param.name; });

TEST(DenseList, EveryObjectRemovingItselfEmptiesTheList) {
  DenseList<Item> list = listOf(1000);
  int visits = 0;
  list.walk([&](Item& item) {
    ++visits;
    // Removing the visited item must not make the walk skip its neighbour. If the rest moved up at
    // once under an advancing index, only 500 of the 1000 would be visited.
    list.remove(&item);
  });
  EXPECT_EQ(visits, 1000);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.snapshot().empty());
  // An emptied list must still take new items.
  list.append().id = 7;
  EXPECT_EQ(ids(list), std::vector<int>{7});
}

TEST(DenseList, ClearDuringAWalkEndsTheVisitsOfTheRest) {
  DenseList<Item> list = listOf(5);
  std::vector<int> visited;
  list.walk([&](Item& item) {
    visited.push_back(item.id);
    // Items 2 to 4 are still waiting when the list is cleared; none may be visited afterwards.
    if (item.id == 1) list.clear();
  });
  EXPECT_EQ(visited, (std::vector<int>{0, 1}));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.snapshot().empty());
}

TEST(DenseList, RemovingWhatIsNotInTheListChangesNothing) {
  DenseList<Item> list = listOf(3);
  Item stranger;
  list.remove(&stranger);
  list.remove(nullptr);
  Item* first = list.snapshot()[0];
  list.remove(first);
  // The second call must not take out id 1, which now heads the list.
  list.remove(first);  // already gone
  EXPECT_EQ(ids(list), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
