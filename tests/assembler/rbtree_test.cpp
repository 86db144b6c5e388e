// The red-black tree against a model: membership, order, count, balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "framework/RBTree.h"

namespace {

using IntTree = RBTree<int, int>;

// Black height of the subtree, or -1 when a red-black rule is broken.
int black_height(const RBTreeNode<int>* node, const int* low, const int* high) {
  // A null child counts as one black level, so a childless black node reports 2.
  if (!node) return 1;
  const int key = *node->item;
  // The bounds are exclusive, which checks the search order and rejects equal keys.
  if ((low && key <= *low) || (high && key >= *high)) return -1;
  // These checks treat colour 1 as black and 0 as red, so a red node with a red child breaks the
  // rule.
  if (node->colour == 0)
    for (auto* child : node->link)
      if (child && child->colour == 0) return -1;
  // The left subtree's keys must stay below this key and the right subtree's keys above it.
  int left = black_height(node->link[0], low, &key), right = black_height(node->link[1], &key, high);
  if (left < 0 || right < 0 || left != right) return -1;
  // Both sides must have equal black height. Only black nodes add a level.
  return left + node->colour;
}

// Counts nodes on the longest path, so an empty tree is 0 and a single node is 1.
int height(const RBTreeNode<int>* node) {
  return node ? 1 + std::max(height(node->link[0]), height(node->link[1])) : 0;
}

// Collects the keys in the order CopyTo lists them, so that the tests can compare that order with
// a sorted model.
std::vector<int> in_order(IntTree& tree) {
  List<int> items(false);
  tree.CopyTo(&items);
  std::vector<int> keys;
  for (int* k = items.First(); k; k = items.Next()) keys.push_back(*k);
  return keys;
}

void expect_valid(IntTree& tree) {
  // The root must be black unless the tree is empty.
  ASSERT_TRUE(!tree.Root() || tree.Root()->colour == 1);
  ASSERT_GT(black_height(tree.Root(), nullptr, nullptr), 0);
  // A red-black tree of n nodes is at most 2·log2(n+1) high. For 1000 nodes that is about 19.9, so
  // 19 at most. The small epsilon absorbs floating-point rounding.
  EXPECT_LE(height(tree.Root()), 2 * std::log2(tree.Count() + 1) + 1e-9);
}

TEST(RBTree, AscendingInsertStaysBalancedAndOrdered) {
  // Ascending keys would leave an unbalanced tree 1000 levels high, so this order tests the
  // rebalancing.
  IntTree tree(true);
  std::vector<int> expected;
  for (int i = 1; i <= 1000; ++i) {
    tree.Insert(new int(i));
    expected.push_back(i);
  }
  expect_valid(tree);
  EXPECT_EQ(tree.Count(), 1000);
  EXPECT_EQ(in_order(tree), expected);
}

TEST(RBTree, RandomInsertsAndRemovesFollowAModel) {
  // The fixed seed makes the run repeatable. Keys fall in 0..499, so duplicates and hits on
  // removal are frequent. About two steps in three insert.
  std::mt19937 random(7);
  IntTree tree(true);
  std::set<int> model;
  for (int step = 0; step < 20000; ++step) {
    int key = int(random() % 500);
    if (random() % 3) {
      int* item = new int(key);
      tree.Insert(item);
      if (!model.insert(key).second) delete item;  // not added: the caller keeps it
    } else {
      int* removed = tree.Remove(key);
      // Remove returns an item exactly when the model held the key.
      EXPECT_EQ(removed != nullptr, model.erase(key) == 1) << key;
      if (removed) {
        EXPECT_EQ(*removed, key);
      }
      // The removed item comes back to the caller, who deletes it. Deleting null does nothing.
      delete removed;
    }
    ASSERT_EQ(tree.Count(), int32_t(model.size()));
    // The full structure and order check runs at steps 0, 997, 1994 and so on, which keeps the run
    // short.
    if (step % 997 == 0) {
      expect_valid(tree);
      EXPECT_EQ(in_order(tree), std::vector<int>(model.begin(), model.end()));
    }
  }
  expect_valid(tree);
}

TEST(RBTree, RemovingEveryKeyReturnsEachItemOnce) {
  std::vector<int> keys(300);
  for (int i = 0; i < 300; ++i) keys[i] = i * 3;
  // This tree does not own its items, so the vector keeps them and frees them at the end.
  IntTree tree(false);
  std::vector<int*> items;
  for (int k : keys) {
    items.push_back(new int(k));
    tree.Insert(items.back());
  }
  std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
  std::set<int*> returned;
  for (int k : keys) {
    int* item = tree.Remove(k);
    ASSERT_NE(item, nullptr);
    // Each key must hand back a different item.
    EXPECT_TRUE(returned.insert(item).second);
    expect_valid(tree);
  }
  EXPECT_EQ(tree.Count(), 0);
  EXPECT_EQ(tree.Root(), nullptr);
  for (int* item : items) delete item;
}

TEST(RBTree, DuplicateKeyKeepsTheFirstItem) {
  IntTree tree(true);
  int* first = new int(5);
  int second = 5;
  tree.Insert(first);
  // The duplicate is a stack object, so it must not be stored. The owning tree would otherwise
  // delete it.
  tree.Insert(&second);
  EXPECT_EQ(tree.Count(), 1);
  EXPECT_EQ(tree.Find(5), first);
  // Removing a key that is absent returns null and leaves the count as it was.
  EXPECT_EQ(tree.Remove(6), nullptr);
  EXPECT_EQ(tree.Count(), 1);
}

// alive counts live instances, so the tests can see which items a tree deleted.
struct Counted {
  static inline int alive = 0;
  explicit Counted(const char* text) : text(text) { ++alive; }
  virtual ~Counted() { --alive; }
  String text;
};

}  // namespace

// Keys Counted items by their text, comparing with strcmp.
template <>
struct RBTreeKey<Counted, const char*> {
  static const char* Of(const Counted* item) { return item->text.CStr(); }
  static int Compare(const char* key, const Counted* item) { return std::strcmp(key, item->text.CStr()); }
};

namespace {

TEST(RBTree, ClearDeletesOnlyOwnedItems) {
  {
    RBTree<Counted, const char*> owning(true);
    for (const char* t : {"a", "b", "c"}) owning.Insert(new Counted(t));
    owning.Clear();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(owning.Count(), 0);
  }
  Counted kept[] = {Counted("x"), Counted("y")};
  {
    RBTree<Counted, const char*> borrowing(false);
    for (Counted& c : kept) borrowing.Insert(&c);
  }
  // Destroying the non-owning tree left both borrowed items alive.
  EXPECT_EQ(Counted::alive, 2);
}

// strcmp compares bytes as unsigned. "B" therefore comes before "a", and a text that starts with a
// byte above 0x7F sorts after the ASCII ones.
TEST(RBTree, TextKeysOrderByUnsignedBytes) {
  RBTree<String, const char*> tree(true);
  for (const char* t : {"a", "B", "\xE9t\xE9", "ab", ""}) tree.Insert(new String(t));
  List<String> items(false);
  tree.CopyTo(&items);
  std::vector<std::string> order;
  for (String* s = items.First(); s; s = items.Next()) order.push_back(s->CStr());
  EXPECT_EQ(order, (std::vector<std::string>{"", "B", "a", "ab", "\xE9t\xE9"}));
  EXPECT_NE(tree.Find("ab"), nullptr);
  // Find is case-sensitive.
  EXPECT_EQ(tree.Find("AB"), nullptr);
}

}  // namespace
