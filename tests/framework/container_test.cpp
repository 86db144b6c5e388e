/*
 * Tests the framework's hash table, list, stack and splay tree. Most tests either run thousands of
 * random operations against a standard-library model or count live objects to catch leaks and
 * double frees. Counted keeps that count. Item picks a hash key order through its HashTableKey
 * specialization, and Weighted gives the splay tree integer keys that may repeat. ProbedTable and
 * ShapedTree subclass the containers to reach their protected state: ProbedTable checks the chain
 * invariants, and ShapedTree builds exact tree shapes. Counted::live is one static shared by every
 * test, so tests that check it set it to zero first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/Hash.h"
#include "framework/HashTable.h"
#include "framework/List.h"
#include "framework/SplayTree.h"
#include "framework/Stack.h"
#include "framework/String.h"

namespace {

// Counts live instances, so that tests see every free (and a double free).
struct Counted {
  // A single counter shared by all Counted objects, including Item and Weighted ones, whichever
  // container or test created them.
  static inline int live = 0;
  std::string key;
  int id;
  Counted(std::string key, int id) : key(std::move(key)), id(id) { ++live; }
  // Virtual, so that deleting an Item or Weighted through a Counted pointer still runs the derived
  // destructor and decrements live once.
  virtual ~Counted() { --live; }
};

// O only chooses the key order that the HashTableKey specialization below reports for this type.
// The struct adds no members of its own.
template <HashKeyOrder O>
struct Item : Counted {
  using Counted::Counted;
};

// The string key is left empty. Only weight acts as the splay-tree key, so several Weighted
// objects may share one key.
struct Weighted : Counted {
  int weight;
  Weighted(int weight, int id) : Counted("", id), weight(weight) {}
};

}  // namespace

// Hands the table the key as a pointer and a length taken from the std::string, so keys such as
// "\xE9" pass through byte for byte. The order is fixed at compile time for each Item type.
template <HashKeyOrder O>
struct HashTableKey<Item<O>> {
  static const char* Text(Item<O>* item) { return item->key.data(); }
  static int32_t Length(Item<O>* item) { return int32_t(item->key.size()); }
  static constexpr HashKeyOrder order = O;
};

// Compare gives -1, 0 or 1 as the difference of two bools. For example, key 7 against weight 5
// gives 1 - 0 = 1, and key 5 against weight 5 gives 0.
template <>
struct SplayTreeKey<Weighted, int> {
  static int Of(Weighted* item) { return item->weight; }
  static int Compare(int key, Weighted* item) { return (key > item->weight) - (key < item->weight); }
};

namespace {

// Exposes the chains so that tests can check their order.
template <typename T>
struct ProbedTable : HashTable<T> {
  using HashTable<T>::HashTable;
  using HashTable<T>::heads;
  using HashTable<T>::next;
  using HashTable<T>::items;
  using HashTable<T>::count;
  using HashTable<T>::bucketCount;
  using HashTable<T>::capacity;

  // Every live slot sits in exactly one chain, in its own bucket, and each
  // chain ascends, equal keys in slot order.
  void ExpectChainsOrdered() {
    // seen[s] counts how many chain walks reached slot s. The final loop requires 1 for every
    // occupied slot and 0 for every removed (null) slot.
    std::vector<int> seen(count, 0);
    for (int32_t b = 0; b < bucketCount; ++b) {
      // A chain starts at heads[b] and follows next[] until -1. prev trails one step behind so
      // that neighbouring slots can be compared.
      for (int32_t s = heads[b], prev = -1; s != -1; prev = s, s = next[s]) {
        // ASSERT rather than EXPECT: a slot out of range would index seen and items out of bounds,
        // so the check stops here.
        ASSERT_LT(s, count);
        ASSERT_NE(items[s], nullptr);
        ++seen[s];
        // Each item must sit in the chain of the bucket that its own hash selects.
        EXPECT_EQ(this->HashOf(items[s]), b);
        if (prev == -1) continue;
        // The chains must ascend under the table's own Compare. Ties must keep ascending slot
        // numbers, which is insertion order, so the first-inserted of several equal keys comes
        // first.
        int c = this->Compare(items[prev], items[s]);
        EXPECT_LE(c, 0);
        if (c == 0) {
          EXPECT_LT(prev, s);
        }
      }
    }
    for (int32_t s = 0; s < count; ++s) EXPECT_EQ(seen[s], items[s] ? 1 : 0) << "slot " << s;
  }
};

// The cast to unsigned char matters: passing a negative char such as '\xE9' straight to
// std::tolower is undefined behaviour.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct CompareCase {
  HashKeyOrder order;
  bool case_insensitive;
  std::string a, b;
  int expected;
};

// Builds a throwaway table with the given case flag and checks that comparing an item against raw
// text agrees with comparing two items. Lookups and chain order therefore follow one ordering.
template <HashKeyOrder O>
int CompareIn(bool case_insensitive, const std::string& a, const std::string& b) {
  HashTable<Item<O>> table(true, case_insensitive);
  Item<O> x(a, 0), y(b, 1);
  EXPECT_EQ(table.CompareKey(&x, b.data(), int32_t(b.size())), table.Compare(&x, &y));
  return table.Compare(&x, &y);
}

TEST(HashTable, OrdersKeysByLengthThenByTheInstanceComparison) {
  // Shorter keys sort first whatever their bytes, so "zz" < "aaa". NoCase folds case even when the
  // table flag is false, and Bytes never folds even when it is true. Table folds only with the
  // flag set. The sign of 0xE9 against 'a' shows which comparisons use signed chars and which use
  // unsigned ones.
  const CompareCase cases[] = {
      {HashKeyOrder::NoCase, true, "zz", "aaa", -1},
      {HashKeyOrder::Bytes, false, "aaa", "zz", 1},
      {HashKeyOrder::NoCase, true, "ABC", "abc", 0},
      {HashKeyOrder::NoCase, false, "ABC", "abc", 0},
      {HashKeyOrder::NoCase, true, "abc", "ABD", -1},
      {HashKeyOrder::NoCase, true, "\xE9", "a", -1},  // signed: 0xE9 is negative
      {HashKeyOrder::Table, true, "\xE9", "a", -1},
      {HashKeyOrder::Table, false, "\xE9", "a", 1},  // unsigned
      {HashKeyOrder::Table, false, "ABC", "abc", -1},
      {HashKeyOrder::Table, true, "ABC", "abc", 0},
      {HashKeyOrder::Bytes, true, "ABC", "abc", -1},
      {HashKeyOrder::Bytes, true, "\xE9", "a", 1},
      {HashKeyOrder::Bytes, true, "", "", 0},
  };
  for (const auto& c : cases) {
    // Maps the runtime order onto the matching template instantiation, since the order belongs to
    // the Item type.
    int got = c.order == HashKeyOrder::NoCase  ? CompareIn<HashKeyOrder::NoCase>(c.case_insensitive, c.a, c.b)
              : c.order == HashKeyOrder::Table ? CompareIn<HashKeyOrder::Table>(c.case_insensitive, c.a, c.b)
                                               : CompareIn<HashKeyOrder::Bytes>(c.case_insensitive, c.a, c.b);
    EXPECT_EQ(got, c.expected) << int(c.order) << " " << c.case_insensitive << " " << c.a << " / " << c.b;
  }
}

TEST(HashTable, HashKeyIsSeedZeroLookup2MaskedToTheBucketBits) {
  HashTable<String> nocase(true, true), exact(true, false, 4);
  // In a case-insensitive table the key is lowercased before hashing. A table built without a bit
  // count keeps 12 bits, which is mask 4095.
  EXPECT_EQ(nocase.HashKey("Hello World"), int32_t(lookup2_hash("hello world", 11, 0) & 4095));
  // The length argument limits the hashed bytes: "HELLO" with length 3 hashes like "hel" once
  // folded.
  EXPECT_EQ(nocase.HashKey("HELLO", 3), nocase.HashKey("hel"));
  // A table built with 4 bits masks with 15.
  EXPECT_EQ(exact.HashKey("Hello"), int32_t(lookup2_hash("Hello", 5, 0) & 15));
}

TEST(HashTable, KeysDifferingInCaseStayApartAndTheFirstInsertedIsFoundAndRemoved) {
  HashTable<String> table(true, true);
  auto* lower = new String("name");
  auto* upper = new String("NAME");
  // Equal keys under folding do not replace each other: each insert takes the next slot.
  EXPECT_EQ(table.Insert(lower), 0);
  EXPECT_EQ(table.Insert(upper), 1);
  // Find returns the first-inserted of the equal keys, and Remove takes that same one, leaving
  // "NAME" to be found.
  EXPECT_EQ(table.Find("Name"), lower);
  EXPECT_EQ(table.Remove("nAME"), lower);
  EXPECT_EQ(table.Find("name"), upper);
  // A removed item is the caller's to delete. upper stays in the owning table, which frees it.
  delete lower;
}

TEST(HashTable, BytesOrderTellsCaseApartInACaseInsensitiveTable) {
  using Keyword = Item<HashKeyOrder::Bytes>;
  ProbedTable<Keyword> table(true, true);
  auto* word = new Keyword("Word", 0);
  auto* lower = new Keyword("word", 1);
  table.Insert(word);
  table.Insert(lower);
  // The case-insensitive table hashes "Word" and "word" into one bucket, but the Bytes order still
  // tells them apart. So "WORD" misses even though its hash matches.
  EXPECT_EQ(table.HashOf(word), table.HashOf(lower));
  EXPECT_EQ(table.Find("word"), lower);
  EXPECT_EQ(table.Find("Word"), word);
  EXPECT_EQ(table.Find("WORD"), nullptr);
  table.ExpectChainsOrdered();
}

TEST(HashTable, GrowsPastItsCapacityKeepingEveryItemInInsertionOrder) {
  Counted::live = 0;
  {
    // With 12 bits and room for 512 slots, the 1500 inserts force the slot arrays to grow at least
    // once.
    ProbedTable<Item<HashKeyOrder::Table>> table(true, false, 12, 512);
    // Insert returns the slot index, which here equals i: slots are handed out consecutively.
    for (int i = 0; i < 1500; ++i) EXPECT_EQ(table.Insert(new Item<HashKeyOrder::Table>("k" + std::to_string(i), i)), i);
    for (int i = 0; i < 1500; ++i) ASSERT_NE(table.Find(("k" + std::to_string(i)).c_str()), nullptr) << i;
    int expected = 0;
    // First/Next walk the slots in order, so the ids come back 0 to 1499.
    for (auto* item = table.First(); item; item = table.Next()) EXPECT_EQ(item->id, expected++);
    EXPECT_EQ(expected, 1500);
    table.ExpectChainsOrdered();
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(HashTable, OwningTablesFreeWhatTheyHoldButNeverWhatWasRemoved) {
  using T = Item<HashKeyOrder::Table>;
  Counted::live = 0;
  T* removed;
  {
    HashTable<T> table(true, false);
    for (int i = 0; i < 4; ++i) table.Insert(new T(std::string(1, char('a' + i)), i));
    removed = table.Remove("b");
    table.Clear();
    // Clear freed the three items still held, and only the removed "b" remains alive.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_EQ(table.Find("a"), nullptr);
    // After Clear the slots count again from 0.
    EXPECT_EQ(table.Insert(new T("a", 9)), 0);  // count starts over
    EXPECT_EQ(table.Find("a")->id, 9);
  }
  // The destructor freed the re-inserted "a" but not the removed item.
  EXPECT_EQ(Counted::live, 1);
  delete removed;
  {
    // A table built with false holds a stack object here, so its destructor must not delete it. A
    // delete would be a double free caught by the live count or the sanitizers.
    HashTable<T> borrowing(false, false);
    T item("x", 0);
    borrowing.Insert(&item);
  }
  EXPECT_EQ(Counted::live, 0);
}

// Random inserts, removals, lookups and walks against a model in which an
// equal key means equal length and equal bytes after the table's folding.
template <HashKeyOrder O>
void RunHashTableModel(bool case_insensitive, int bits, int capacity, unsigned seed, bool growing = false) {
  using T = Item<O>;
  // The model's idea of key equality: case folds for NoCase, and for Table only when the table
  // flag is set. Bytes never folds, as in the comparison cases above.
  const bool fold = O == HashKeyOrder::NoCase || (O == HashKeyOrder::Table && case_insensitive);
  // A small pool with case variants, the empty key and high bytes, so that most keys recur many
  // times.
  const std::vector<std::string> pool = {"", "a", "A", "b", "ab", "aB", "Ab", "ba", "abc", "ABC", "abd",
                                         "\xE9", "\xC9", "a\xE9", "\x7F", "zz", "ZZ", "name", "Name", "NAME"};
  std::mt19937 rng(seed);
  Counted::live = 0;
  {
    ProbedTable<T> table(true, case_insensitive, bits, capacity, growing);
    struct Slot { std::string key; T* item; };
    // The model index equals the slot index, because Insert must return model.size(). Slots are
    // never reused after a removal.
    std::vector<Slot> model;  // slot index -> key and item (null once removed)
    auto same = [&](const std::string& a, const std::string& b) { return fold ? Lower(a) == Lower(b) : a == b; };
    // The earliest-inserted live item with an equal key, which is what both Find and Remove must
    // return.
    auto first_equal = [&](const std::string& key) -> T* {
      for (auto& s : model)
        if (s.item && same(s.key, key)) return s.item;
      return nullptr;
    };
    for (int step = 0; step < 3000; ++step) {
      const std::string& key = pool[rng() % pool.size()];
      // Steps insert with chance 2/5 and remove, find or walk with 1/5 each.
      switch (rng() % 5) {
        case 0:
        case 1: {
          auto* item = new T(key, step);
          ASSERT_EQ(table.Insert(item), int32_t(model.size()));
          model.push_back({key, item});
          break;
        }
        case 2: {
          T* expected = first_equal(key);
          ASSERT_EQ(table.Remove(key.data(), int32_t(key.size())), expected) << key;
          // Marks the removed item's slot dead. When nothing matched, expected is null, nothing
          // changes, and deleting null does nothing.
          for (auto& s : model)
            if (s.item == expected && expected) s.item = nullptr;
          delete expected;
          break;
        }
        case 3:
          ASSERT_EQ(table.Find(key.data(), int32_t(key.size())), first_equal(key)) << key;
          break;
        default: {
          // The walk must yield exactly the live items in slot order. s skips dead model entries
          // so that both sides stay aligned.
          auto s = model.begin();
          for (T* item = table.First(); item; item = table.Next(), ++s) {
            while (s != model.end() && !s->item) ++s;
            ASSERT_NE(s, model.end());
            ASSERT_EQ(item, s->item);
          }
          while (s != model.end() && !s->item) ++s;
          ASSERT_EQ(s, model.end());
        }
      }
      // The full chain check is costly, so it runs every 250 steps and once at the end.
      if (step % 250 == 0) table.ExpectChainsOrdered();
    }
    table.ExpectChainsOrdered();
  }
  EXPECT_EQ(Counted::live, 0);
}

// The arguments are case flag, bucket bits, slot capacity, seed and, last, whether buckets grow.
// Zero bits means a single bucket.
TEST(HashTable, BehavesLikeAModelOfSlotsAndEqualKeys) {
  // Few buckets and slots force long chains and many growths.
  RunHashTableModel<HashKeyOrder::NoCase>(true, 2, 1, 1);
  RunHashTableModel<HashKeyOrder::Table>(true, 3, 4, 2);
  RunHashTableModel<HashKeyOrder::Table>(false, 2, 2, 3);
  RunHashTableModel<HashKeyOrder::Bytes>(true, 1, 8, 4);
  RunHashTableModel<HashKeyOrder::Bytes>(false, 12, 512, 5);
  // Buckets that double as the table fills.
  RunHashTableModel<HashKeyOrder::Table>(true, 1, 2, 6, true);
  RunHashTableModel<HashKeyOrder::Bytes>(false, 2, 4, 7, true);
  RunHashTableModel<HashKeyOrder::Bytes>(true, 0, 1, 8, true);
}

TEST(HashTable, GrowingBucketsKeepOneItemPerBucketAtMost) {
  using T = Item<HashKeyOrder::Table>;
  // Both tables start with 4 bits and 16 slots. Only the second one may add buckets.
  ProbedTable<T> fixed(true, false, 4, 16), growing(true, false, 4, 16, true);
  for (int i = 0; i < 3000; ++i) {
    fixed.Insert(new T("k" + std::to_string(i), i));
    growing.Insert(new T("k" + std::to_string(i), i));
  }
  EXPECT_EQ(fixed.bucketCount, 16);
  // 4096 is the smallest power of two at least 3000, so the growing table ends with no more
  // buckets than one per item allows.
  EXPECT_EQ(growing.bucketCount, 4096);
  // After growth, HashKey masks with the new bucket count: same seed-zero hash, 12 bits.
  EXPECT_EQ(growing.HashKey("k7"), int32_t(lookup2_hash("k7", 2, 0) & 4095));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(growing.Find(("k" + std::to_string(i)).c_str())->id, i);
  growing.ExpectChainsOrdered();
}

// A growing table may start with one bucket and one slot: its memory stays
// proportional to what it holds.
TEST(HashTable, GrowingTableFromOneSlotDoublesItsSlots) {
  using T = Item<HashKeyOrder::Bytes>;
  ProbedTable<T> table(true, true, 0, 1, true);
  for (int i = 0; i < 1000; ++i) {
    table.Insert(new T(std::to_string(i), i));
    // Checked after every insert: memory grows by doubling, never far past what is held. With 3
    // items, for example, capacity may be 4 but not 8.
    ASSERT_LE(table.capacity, 2 * table.count);
    ASSERT_LE(table.bucketCount, 2 * table.count);
  }
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.Find(std::to_string(i).c_str())->id, i);
  table.ExpectChainsOrdered();
}

TEST(HashTable, GrowingBucketsSurviveClearAndRefill) {
  using T = Item<HashKeyOrder::Table>;
  ProbedTable<T> table(true, true, 1, 4, true);
  for (int round = 0; round < 2; ++round) {
    // Even i gives "k" + i/2 and odd i gives "K" + i/2. In this case-insensitive table each pair
    // has equal keys, and the even one goes in first.
    for (int i = 0; i < 300; ++i) table.Insert(new T((i % 2 ? "K" : "k") + std::to_string(i / 2), i));
    table.ExpectChainsOrdered();
    // Equal keys (case folded) are found first-inserted first.
    for (int i = 0; i < 150; ++i) ASSERT_EQ(table.Find(("K" + std::to_string(i)).c_str())->id, 2 * i);
    // The second round refills the buckets grown in the first, checking that Clear leaves them
    // usable.
    table.Clear();
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_EQ(table.Find("k0"), nullptr);
  }
  EXPECT_EQ(Counted::live, 0);
}

// ---- List ----

TEST(List, BehavesLikeAModelOfASequenceWithACursor) {
  // A non-owning list of pointers into values. model mirrors the sequence and cursor mirrors the
  // list's current item.
  std::mt19937 rng(7);
  std::vector<int> values(64);
  for (int i = 0; i < 64; ++i) values[i] = i;
  List<int> list(false);
  std::vector<int*> model;
  int cursor = -1;  // index into model, -1 = none
  auto at = [&](int i) { return i >= 0 && i < int(model.size()) ? model[i] : nullptr; };
  for (int step = 0; step < 5000; ++step) {
    int* value = &values[rng() % values.size()];
    // Picks one of the three positions at random for insert or remove.
    auto position = ListPosition(rng() % 3);
    switch (rng() % 10) {
      case 0:
      case 1:
        if (position == ListPosition::Current && cursor < 0 && !model.empty()) break;  // never requested
        list.Insert(value, position);
        // Each insert makes the new item current. Front or an empty list puts it at 0 and Back at
        // the end. Current puts it before the current item, whose index the new item takes.
        // Example: [A,B,C] with cursor on B, inserting X at Current gives [A,X,B,C] with the
        // cursor on X.
        if (model.empty() || position == ListPosition::Front) cursor = 0;
        else if (position == ListPosition::Back) cursor = int(model.size());
        model.insert(model.begin() + cursor, value);
        break;
      case 2: {
        if (position == ListPosition::Current && cursor < 0) break;  // never requested
        // p is the index that Remove takes out, or -1 on an empty list, where Remove must return
        // null.
        int p = model.empty() ? -1
                : position == ListPosition::Front ? 0
                : position == ListPosition::Current ? cursor : int(model.size()) - 1;
        ASSERT_EQ(list.Remove(position), at(p));
        if (p < 0) break;
        model.erase(model.begin() + p);
        // Items after p shift down by one. Removing the current item at Back moves the cursor to
        // the new last item. At Front or Current the cursor stays at index p, now on the following
        // item, or on none if p was last. Example: [A,B,C] with the cursor on C, Remove(Current)
        // gives [A,B] and no current item.
        if (cursor > p) --cursor;
        else if (cursor == p && position == ListPosition::Back) cursor = p - 1;
        if (cursor >= int(model.size())) cursor = -1;
        break;
      }
      // First and Last also move the cursor.
      case 3: ASSERT_EQ(list.First(), at(cursor = model.empty() ? -1 : 0)); break;
      case 4: ASSERT_EQ(list.Last(), at(cursor = int(model.size()) - 1)); break;
      case 5:
        // Next from the last item leaves no current item, and with no current item it stays that
        // way.
        if (cursor >= 0 && ++cursor == int(model.size())) cursor = -1;
        ASSERT_EQ(list.Next(), at(cursor));
        break;
      case 6:
        // Previous from the first item also leaves no current item.
        if (cursor >= 0) --cursor;
        ASSERT_EQ(list.Previous(), at(cursor));
        break;
      case 7: {
        auto hit = std::find(model.begin(), model.end(), value);
        // Find moves the cursor to the first match, or clears it on a miss.
        cursor = hit == model.end() ? -1 : int(hit - model.begin());
        ASSERT_EQ(list.Find(value), at(cursor));
        break;
      }
      case 8:
        // Clear is rare (1 in 20 of these steps) so that the list grows long.
        if (rng() % 20 == 0) {
          list.Clear();
          model.clear();
          cursor = -1;
        }
        break;
      default: break;
    }
    // Current and Count are checked after every step, not just after cursor moves.
    ASSERT_EQ(list.Current(), at(cursor)) << "step " << step;
    ASSERT_EQ(list.Count(), int32_t(model.size()));
  }
  // A whole walk each way matches the model.
  std::vector<int*> forward, backward;
  for (int* v = list.First(); v; v = list.Next()) forward.push_back(v);
  for (int* v = list.Last(); v; v = list.Previous()) backward.push_back(v);
  EXPECT_EQ(forward, model);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, model);
}

TEST(List, RemovingFromAnEmptyListGivesNullAndKeepsTheCountAtZero) {
  // An owning list that stays empty: all three removals must still return null.
  List<int> list(true);
  for (auto position : {ListPosition::Front, ListPosition::Current, ListPosition::Back})
    EXPECT_EQ(list.Remove(position), nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(List, OwningListsFreeOnClearAndDestructionButRemoveAllFreesNothing) {
  Counted::live = 0;
  // kept lives on the stack, so live stays at 1 for it throughout the test.
  Counted kept("kept", 0);
  {
    List<Counted> list(true);
    list.Insert(new Counted("a", 1), ListPosition::Back);
    list.Insert(new Counted("b", 2), ListPosition::Back);
    // Clear on an owning list frees a and b.
    list.Clear();
    EXPECT_EQ(Counted::live, 1);
    list.Insert(&kept, ListPosition::Back);
    // RemoveAll must drop kept without deleting it, or the stack object would be freed twice.
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    list.Insert(new Counted("c", 3), ListPosition::Front);
    // Remove hands the item back to the caller, who deletes it.
    delete list.Remove(ListPosition::Front);
    list.Insert(new Counted("d", 4), ListPosition::Front);
  }
  // The list's destructor freed d, leaving only kept.
  EXPECT_EQ(Counted::live, 1);
}

// FreeItem is the per-type slot that Clear goes through.
struct ReleasingList : List<Counted> {
  // Ids in the order that FreeItem received them.
  std::vector<int> released;
  ReleasingList() : List<Counted>(true) {}
  // Calls Clear here because, once the base destructor runs, a virtual call no longer reaches this
  // FreeItem override.
  ~ReleasingList() override { Clear(); }
  // Records the id instead of deleting, so the stack objects a and b are never freed.
  void FreeItem(Counted* item) override { released.push_back(item->id); }
};

TEST(List, ClearPassesEveryItemToTheFreeItemSlotInOrder) {
  Counted a("a", 1), b("b", 2);
  ReleasingList list;
  list.Insert(&a, ListPosition::Back);
  list.Insert(&b, ListPosition::Back);
  list.Clear();
  EXPECT_EQ(list.released, (std::vector<int>{1, 2}));
}

// ---- Stack ----

TEST(Stack, PopsFromTheCursorFreeingWhatLiesAboveIt) {
  Counted::live = 0;
  {
    // Top moves the cursor to the top item and Next moves it one step down. Pop returns the item
    // at the cursor and, being owning, frees everything above it.
    Stack<Counted> stack(true);
    for (int i = 0; i < 5; ++i) stack.Push(new Counted("", i));
    EXPECT_EQ(stack.Top()->id, 4);
    EXPECT_EQ(stack.Next()->id, 3);
    EXPECT_EQ(stack.Next()->id, 2);
    Counted* popped = stack.Pop();
    EXPECT_EQ(popped->id, 2);
    // Only 0 and 1 remain below the popped item.
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(Counted::live, 3);  // 4 and 3 freed, 2 handed back
    delete popped;
    EXPECT_EQ(stack.Next()->id, 0);  // the cursor sits on the new top
    EXPECT_EQ(stack.Next(), nullptr);
    EXPECT_EQ(stack.Next(), nullptr);
    EXPECT_EQ(stack.Top()->id, 1);
    delete stack.Pop();
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(new Counted("", 7));
  }
  EXPECT_EQ(Counted::live, 0);
}

// Push makes the new top current. Pop returns the cursor item and drops it together with
// everything above it. Example: [A,B,C,D] with the cursor on B pops B and leaves [A] with the
// cursor on A.
TEST(Stack, BehavesLikeAModelOfAVectorWithACursor) {
  std::mt19937 rng(11);
  std::vector<int> values(32);
  Stack<int> stack(false);
  std::vector<int*> model;  // back is the top
  int cursor = -1;
  // Only negative values need guarding, because the cursor never passes the top.
  auto at = [&](int i) { return i >= 0 ? model[i] : nullptr; };
  for (int step = 0; step < 4000; ++step) {
    switch (rng() % 6) {
      case 0:
      case 1:
        model.push_back(&values[rng() % values.size()]);
        stack.Push(model.back());
        cursor = int(model.size()) - 1;
        break;
      case 2:
        if (cursor < 0 && !model.empty()) break;  // never requested
        ASSERT_EQ(stack.Pop(), at(cursor));
        if (cursor >= 0) model.resize(cursor);
        cursor = int(model.size()) - 1;
        break;
      case 3: ASSERT_EQ(stack.Top(), at(cursor = int(model.size()) - 1)); break;
      case 4:
        // Next below the bottom item leaves no current item, which Pop then treats as null.
        if (cursor >= 0) --cursor;
        ASSERT_EQ(stack.Next(), at(cursor));
        break;
      default:
        if (rng() % 30 == 0) {
          stack.Clear();
          model.clear();
          cursor = -1;
        }
    }
    ASSERT_EQ(stack.Count(), int32_t(model.size()));
  }
}

// ---- SplayTree ----

// The in-order sequence of a tree, through CopyToList.
template <typename T, typename K>
std::vector<T*> InOrder(SplayTree<T, K>& tree) {
  // Non-owning, so destroying the list never frees the tree's items.
  List<T> list(false);
  tree.CopyToList(&list);
  std::vector<T*> out;
  for (T* item = list.First(); item; item = list.Next()) out.push_back(item);
  return out;
}

TEST(SplayTree, EqualKeysFollowTheInsertionRuleNotInsertionOrder) {
  // All three have weight 5, so only the tree's structure decides their in-order position.
  Weighted a(5, 1), b(5, 2), c(5, 3);
  SplayTree<Weighted, int> tree(false);
  tree.Insert(&a);
  tree.Insert(&b);
  EXPECT_EQ(tree.Find(4), nullptr);  // splays a to the root, b to its right
  tree.Insert(&c);                    // goes after the root a, before b
  std::vector<int> ids;
  for (Weighted* w : InOrder(tree)) ids.push_back(w->id);
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 2}));
}

TEST(SplayTree, FindNextAndFindPreviousStepPastEqualKeys) {
  std::vector<int> keys = {10, 20, 30};
  SplayTree<int, int> tree(false);
  for (int& k : keys) tree.Insert(&k);
  // FindNext and FindPrevious are strict: FindNext(20) skips 20 and gives 30. Keys outside the
  // range give the nearest item, or null.
  EXPECT_EQ(tree.FindNext(40), nullptr);
  EXPECT_EQ(*tree.FindNext(20), 30);
  EXPECT_EQ(*tree.FindNext(5), 10);
  EXPECT_EQ(tree.FindPrevious(10), nullptr);
  EXPECT_EQ(*tree.FindPrevious(20), 10);
  EXPECT_EQ(*tree.FindPrevious(99), 30);
  EXPECT_EQ(*tree.First(), 10);
  EXPECT_EQ(*tree.Last(), 30);
}

TEST(SplayTree, EmptyTreeFindsNothing) {
  // An owning tree. The single item is removed and deleted by the test, so nothing is left to
  // free.
  SplayTree<int, int> tree(true);
  int key = 1;
  EXPECT_EQ(tree.Find(1), nullptr);
  EXPECT_EQ(tree.FindNext(1), nullptr);
  EXPECT_EQ(tree.FindPrevious(1), nullptr);
  EXPECT_EQ(tree.Remove(1), nullptr);
  EXPECT_EQ(tree.First(), nullptr);
  EXPECT_EQ(tree.Last(), nullptr);
  EXPECT_TRUE(InOrder(tree).empty());
  tree.Insert(new int(key));
  delete tree.Remove(1);
  EXPECT_EQ(tree.First(), nullptr);
}

// Random operations against a multiset; with distinct keys FindNext and
// FindPrevious are the model's neighbours.
void RunSplayModel(int key_range, bool distinct, unsigned seed) {
  std::mt19937 rng(seed);
  // Sized for the 4000 steps and never resized, so pointers held by the tree stay valid.
  std::vector<int> storage(4000);
  size_t used = 0;
  SplayTree<int, int> tree(false);
  std::multiset<int> model;
  for (int step = 0; step < 4000; ++step) {
    int key = int(rng() % key_range);
    switch (rng() % 7) {
      case 0:
      case 1:
      case 2:
        // Distinct mode skips duplicate keys so that FindNext and FindPrevious have one right
        // answer.
        if (distinct && model.count(key)) break;
        storage[used] = key;
        tree.Insert(&storage[used++]);
        model.insert(key);
        break;
      case 3: {
        int* got = tree.Remove(key);
        auto hit = model.find(key);
        // With equal keys, Remove may take any one of them, so only presence and the key value are
        // checked.
        ASSERT_EQ(got != nullptr, hit != model.end()) << key;
        if (got) {
          ASSERT_EQ(*got, key);
          model.erase(hit);
        }
        break;
      }
      case 4: {
        int* got = tree.Find(key);
        ASSERT_EQ(got != nullptr, model.count(key) > 0);
        if (got) {
          ASSERT_EQ(*got, key);
        }
        break;
      }
      case 5: {
        if (!distinct) break;
        // upper_bound is the first key above and prev(lower_bound) the last key below, matching
        // the strict lookups. For {10,20,30} and key 20 they give 30 and 10.
        auto above = model.upper_bound(key);
        int* next = tree.FindNext(key);
        // -1 stands for null, since every stored key is at least 0.
        ASSERT_EQ(next ? *next : -1, above == model.end() ? -1 : *above) << key;
        auto below = model.lower_bound(key);
        int* previous = tree.FindPrevious(key);
        ASSERT_EQ(previous ? *previous : -1, below == model.begin() ? -1 : *std::prev(below)) << key;
        break;
      }
      default: {
        std::vector<int> keys;
        for (int* k : InOrder(tree)) keys.push_back(*k);
        ASSERT_EQ(keys, std::vector<int>(model.begin(), model.end())) << "step " << step;
        if (!model.empty()) {
          ASSERT_EQ(*tree.First(), *model.begin());
          ASSERT_EQ(*tree.Last(), *model.rbegin());
        }
      }
    }
  }
}

TEST(SplayTree, BehavesLikeAModelOfAnOrderedMultiset) {
  RunSplayModel(20000, true, 21);  // grows past 100 items: iterative walks
  RunSplayModel(150, true, 22);
  RunSplayModel(40, false, 23);    // many equal keys
}

// Builds trees node by node and prints their shape, "(left)key(right)".
struct ShapedTree : SplayTree<int, int> {
  using Node = SplayTreeNode<int>;
  // A fixed buffer of item storage. Each node points into it, so it must never be resized; the
  // trees below use at most 8 nodes.
  std::vector<int> keys = std::vector<int>(16);
  ShapedTree() : SplayTree<int, int>(false) {}
  ~ShapedTree() override { Clear(); }
  // Builds bottom-up: child nodes are made first and passed in. Raising count keeps Remove and
  // Clear consistent with the nodes built.
  Node* N(int key, Node* left = nullptr, Node* right = nullptr) {
    keys[count] = key;
    ++count;
    return new Node{left, right, &keys[count - 1]};
  }
  // Installs the root directly, bypassing Insert, so no splaying alters the shape.
  void Set(Node* top) { root = top; }
  // An in-order print that wraps only non-empty subtrees in parentheses: 40 with a left child 30
  // prints "(30)40".
  static std::string Shape(Node* n) {
    if (!n) return "";
    std::string l = Shape(n->left), r = Shape(n->right);
    return (l.empty() ? "" : "(" + l + ")") + std::to_string(*n->item) + (r.empty() ? "" : "(" + r + ")");
  }
  std::string Shape() { return Shape(root); }
};

TEST(SplayTree, RemovalTakesTheSuccessorAsGiven) {
  {  // no left child: the right child becomes the root
    ShapedTree t;
    t.Set(t.N(50, nullptr, t.N(70, t.N(60))));
    EXPECT_EQ(*t.Remove(50), 50);
    EXPECT_EQ(t.Shape(), "(60)70");
  }
  {  // no right child: the left child becomes the root
    ShapedTree t;
    t.Set(t.N(50, t.N(40, t.N(30))));
    EXPECT_EQ(*t.Remove(50), 50);
    EXPECT_EQ(t.Shape(), "(30)40");
  }
  {  // the right child has no left child: its item moves up
    ShapedTree t;
    t.Set(t.N(50, t.N(40), t.N(70, nullptr, t.N(80))));
    EXPECT_EQ(*t.Remove(50), 50);
    EXPECT_EQ(t.Shape(), "(40)70(80)");
  }
  {  // the right child has only a left child: that one is the new root
    ShapedTree t;
    t.Set(t.N(50, t.N(40), t.N(70, t.N(60))));
    EXPECT_EQ(*t.Remove(50), 50);
    EXPECT_EQ(t.Shape(), "(40)60(70)");
  }
  {  // a deeper successor leaves its right subtree to its parent
    ShapedTree t;
    t.Set(t.N(50, t.N(40), t.N(80, t.N(70, t.N(60, nullptr, t.N(65))), t.N(90))));
    EXPECT_EQ(*t.Remove(50), 50);
    // The successor 60, the leftmost node on the right, takes the root. Its right child 65 becomes
    // 70's left child.
    EXPECT_EQ(t.Shape(), "(40)60(((65)70)80(90))");
    // A key that is absent gives null.
    EXPECT_EQ(t.Remove(55), nullptr);
  }
}

TEST(SplayTree, SplayingRotatesZigZigAndLinksTheRest) {
  ShapedTree t;
  // A left path 50-40-30-20-10: splaying 10 rotates pairs on the way down
  // and links 40, then 20, into the right-hand tree.
  t.Set(t.N(50, t.N(40, t.N(30, t.N(20, t.N(10))))));
  t.Splay(10);
  EXPECT_EQ(t.Shape(), "10((20(30))40(50))");
  t.Splay(35);  // absent: a zig-zig to the left ends on 30
  EXPECT_EQ(t.Shape(), "(10(20))30(40(50))");
  t.Splay(40);  // one zig
  EXPECT_EQ(t.Shape(), "((10(20))30)40(50)");
}

TEST(SplayTree, OwningTreesFreeEveryItemExactlyOnceAtBothSizes) {
  // Sizes on both sides of 100 and one well past it. Since 7919 shares no factor with any of these
  // sizes, (i*7919) % n visits every key from 0 to n-1 once, in scattered order.
  for (int n : {99, 100, 101, 2000}) {
    Counted::live = 0;
    {
      SplayTree<Weighted, int> tree(true);
      for (int i = 0; i < n; ++i) tree.Insert(new Weighted(int((i * 7919) % n), i));
      EXPECT_EQ(Counted::live, n);
    }
    EXPECT_EQ(Counted::live, 0) << n;
    SplayTree<Weighted, int> tree(true);
    // Keys i % 10 make many equal keys. Clear must free each of them exactly once.
    for (int i = 0; i < n; ++i) tree.Insert(new Weighted(i % 10, i));
    tree.Clear();
    EXPECT_EQ(Counted::live, 0) << n;
    EXPECT_EQ(tree.First(), nullptr);
  }
}

TEST(SplayTree, LongPathsAreWalkedAndFreedWithoutRecursion) {
  // Ascending inserts chain every node down the left: a path far deeper than
  // the call stack could follow.
  const int n = 1000000;
  SplayTree<int, int> tree(true);
  // Owning, so the tree's destructor also frees the million ints once the test ends.
  for (int i = 0; i < n; ++i) tree.Insert(new int(i));
  List<int> list(false);
  // CopyToList fills a non-owning list with every item in order, from 0 to n-1.
  tree.CopyToList(&list);
  EXPECT_EQ(list.Count(), n);
  EXPECT_EQ(*list.First(), 0);
  EXPECT_EQ(*list.Last(), n - 1);
}

}  // namespace
