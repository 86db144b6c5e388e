#include "framework/Dictionary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/TaggedFile.h"
#include "framework/TextMatcher.h"
#include "framework/WindowIndex.h"
#include "framework/platform/Memory.h"

namespace {

constexpr uint32_t dict_tag = section_tag("dict");
constexpr int32_t dict_header = 12;
constexpr int32_t dict_row = 8;
constexpr int32_t entry_step = 128;

// A block for a text: whole 8192-byte units, at least one more than the text needs.
int32_t block_size_for(int32_t length) {
  int64_t size = (int64_t(length) / dictionary_block + 1) * dictionary_block;
  return int32_t(std::min<int64_t>(size, INT32_MAX));
}

// SubstringIndex

uint32_t hash_bytes(const char* text, int32_t length) {
  constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ull;
  uint64_t h = uint64_t(length) * multiplier;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    h = (h ^ word) * multiplier;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, text + i, size_t(length - i));
  h = (h ^ tail) * multiplier;
  return uint32_t(h >> 32);
}

// The size bytes at p as a little-endian number.
template <int size>
uint64_t run_at(const char* p) {
  uint64_t run = 0;
  std::memcpy(&run, p, size);
  return run;
}

uint32_t pair_at(const char* p) { return uint32_t(run_at<2>(p)); }

// The first position of every byte pair, and bit filters of hashed runs of
// 4 and 8 bytes; a scan from the first position of the text's first pair
// confirms what the filters let through. One object serves block after block.
class BlockIndex : public SubstringIndex {
public:
  void Reset() override {
    for (uint32_t pair : touched) rows[pair & 255][pair >> 8] = 0;
    touched.clear();
    for (auto* bits : {quads, octets}) std::fill(bits, bits + bit_words, 0);
    indexed = 0;
    Forget();
  }

  void Update(const char* content, int32_t used) override {
    for (; indexed < used && indexed < 7; ++indexed) {
      if (indexed >= 1) Pair(pair_at(content + indexed - 1), indexed - 1);
      if (indexed >= 3) Set(quads, Bit<4>(run_at<4>(content + indexed - 3)));
    }
    // Past the first bytes every run ending at a byte lies in the 8 bytes
    // ending there: one load for all four.
    for (; indexed < used; ++indexed) {
      uint64_t run = run_at<8>(content + indexed - 7);
      Pair(uint32_t(run >> 48), indexed - 1);
      Set(quads, Bit<4>(run >> 32));
      Set(octets, Bit<8>(run));
    }
  }

protected:
  int32_t Search(const char* content, int32_t used, const char* text, int32_t length) override {
    if (length == 1) {
      const void* hit = std::memchr(content, text[0], size_t(used));
      return hit ? int32_t(static_cast<const char*>(hit) - content) : -1;
    }
    uint32_t pair = pair_at(text);
    const int32_t* row = rows[pair & 255].get();
    int32_t first = row ? row[pair >> 8] - 1 : -1;
    if (first < 0 || length == 2) return first;
    if (!All<4>(quads, text, length) || !All<8>(octets, text, length)) return -1;
    const void* hit = memmem(content + first, size_t(used - first), text, size_t(length));
    return hit ? int32_t(static_cast<const char*>(hit) - content) : -1;
  }

private:
  static constexpr size_t bit_words = 1024;  // 65536 bits each

  template <int size>
  static uint32_t Bit(uint64_t run) {
    return uint32_t(((run + size) * 0x9E3779B97F4A7C15ull) >> 48);
  }
  void Pair(uint32_t pair, int32_t at) {
    std::unique_ptr<int32_t[]>& row = rows[pair & 255];
    if (!row) row.reset(new int32_t[256]());
    int32_t& first = row[pair >> 8];
    if (first) return;
    first = at + 1;
    touched.push_back(pair);
  }
  // Whether every run of the size in the text may occur.
  template <int size>
  static bool All(const uint64_t* bits, const char* text, int32_t length) {
    for (int32_t i = 0; i + size <= length; ++i)
      if (!Has(bits, Bit<size>(run_at<size>(text + i)))) return false;
    return true;
  }
  static void Set(uint64_t* bits, uint32_t n) { bits[n >> 6] |= uint64_t(1) << (n & 63); }
  static bool Has(const uint64_t* bits, uint32_t n) { return bits[n >> 6] >> (n & 63) & 1; }

  // Each pair's first position plus one (0: absent), in rows by its first
  // byte made on first use, so that the index of a small pool stays small.
  std::unique_ptr<int32_t[]> rows[256];
  std::vector<uint32_t> touched;
  uint64_t quads[bit_words] = {};
  uint64_t octets[bit_words] = {};
  int32_t indexed = 0;
};

}  // namespace

std::unique_ptr<SubstringIndex> SubstringIndex::ForBlock() { return std::make_unique<BlockIndex>(); }

void SubstringIndex::Forget() {
  answers.assign(64, Answer{0, -1, 0});
  answered = 0;
}

void SubstringIndex::Remember(uint32_t hash, int32_t offset, int32_t length) {
  if (2 * (answered + 1) > answers.size()) {
    std::vector<Answer> old(answers.size() * 2, Answer{0, -1, 0});
    old.swap(answers);
    answered = 0;
    for (const Answer& a : old)
      if (a.offset >= 0) Remember(a.hash, a.offset, a.length);
  }
  size_t mask = answers.size() - 1, slot = hash & mask;
  while (answers[slot].offset >= 0) slot = (slot + 1) & mask;
  answers[slot] = {hash, offset, length};
  ++answered;
}

int32_t SubstringIndex::Find(const char* content, int32_t used, const char* text, int32_t length) {
  uint32_t hash = hash_bytes(text, length);
  size_t mask = answers.size() - 1;
  for (size_t slot = hash & mask; answers[slot].offset >= 0; slot = (slot + 1) & mask) {
    const Answer& a = answers[slot];
    if (a.hash == hash && a.length == length && std::memcmp(content + a.offset, text, size_t(length)) == 0)
      return a.offset;
  }
  int32_t offset = Search(content, used, text, length);
  if (offset >= 0) Remember(hash, offset, length);
  return offset;
}

// DictionaryDataBlock

DictionaryDataBlock::DictionaryDataBlock(int32_t capacity)
    : data(static_cast<char*>(std::malloc(size_t(capacity) + 1))), capacity(capacity), used(0), base(0) {}

DictionaryDataBlock::~DictionaryDataBlock() { std::free(data); }

void DictionaryDataBlock::Grow(int32_t size) {
  if (size <= capacity) return;
  data = static_cast<char*>(std::realloc(data, size_t(size) + 1));
  capacity = size;
}

int32_t DictionaryDataBlock::Add(const char* text, int32_t length, SubstringIndex* index) {
  if (used >= length) {
    if (length == 0) return 0;
    int32_t found = index ? index->Find(data, used, text, length) : search_boyer_moore(text, length, data, used);
    if (found >= 0) return found;
  }
  int32_t offset = Append(text, length);
  if (index && offset >= 0) index->Update(data, used);
  return offset;
}

int32_t DictionaryDataBlock::Append(const char* text, int32_t length) {
  if (capacity - used < length) return -1;
  std::memcpy(data + used, text, size_t(length));
  used += length;
  return used - length;
}

// Dictionary

Dictionary::Dictionary() = default;

Dictionary::~Dictionary() { std::free(entries); }

void Dictionary::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

void Dictionary::Discard() {
  std::free(entries);
  entries = nullptr;
  count = capacity = 0;
  blocks.Clear();
  current = nullptr;
  index.reset();
}

void Dictionary::MakeCurrent(DictionaryDataBlock* block) {
  current = block;
  if (index)
    index->Reset();
  else
    index = SubstringIndex::ForBlock();
  index->Update(block->data, block->used);
}

int32_t Dictionary::Add(const char* text, int32_t length) {
  if (!text) text = "";
  if (length < 0) length = int32_t(std::strlen(text));
  if (count == capacity) {
    // Geometric: a pool of a million texts must not copy its entries a million times over.
    capacity = capacity < INT32_MAX / 2 ? std::max(capacity * 2, entry_step) : INT32_MAX;
    entries = static_cast<DictionaryEntry*>(std::realloc(entries, sizeof *entries * size_t(capacity)));
  }
  int32_t id = count++;
  int32_t offset = current ? current->Add(text, length, index.get()) : -1;
  if (offset < 0) {
    auto* block = new DictionaryDataBlock(block_size_for(length));
    MakeCurrent(block);
    offset = block->Add(text, length, index.get());
    blocks.Insert(block, ListPosition::Back);
  }
  entries[id] = {current, offset, length};
  return id;
}

const char* Dictionary::Get(int32_t id, int32_t* length) const {
  if (id < 0 || id >= count) return nullptr;
  if (length) *length = entries[id].length;
  return entries[id].block->data + entries[id].offset;
}

void Dictionary::Compact() {
  // What the caller freed before packing (an assembler's names) goes back
  // once, before the packed block and the indexes take fresh pages.
  sys::return_free_memory();
  int64_t total = 0;
  for (DictionaryDataBlock* block = blocks.First(); block; block = blocks.Next()) total += block->used;
  auto* packed = new DictionaryDataBlock(int32_t(std::min<int64_t>(total, INT32_MAX)));
  // Long texts are looked up by their windows, which rejects the many that
  // occur nowhere at a few probes each; the matcher scans for the others.
  auto windows = std::make_unique<WindowIndex>(packed->capacity);
  std::unique_ptr<TextMatcher> matcher;
  std::vector<int32_t> keys(static_cast<size_t>(count));
  // Every text of the ids from on shorter than the limit, matched at once
  // against the block as it grows. Past 2^31 bytes of texts the matcher's
  // nodes would not count: the byte search serves instead.
  auto match = [&](int32_t from, int64_t limit) {
    int64_t searched = 0;
    for (int32_t id = from; id < count; ++id)
      if (entries[id].length < limit) searched += entries[id].length;
    matcher.reset();
    if (searched >= INT32_MAX) return;
    // Repeats share their nodes: about the pool's own size is the usual need.
    matcher = std::make_unique<TextMatcher>(int32_t(std::min(searched, total + total / 8)));
    for (int32_t id = from; id < count; ++id) {
      const DictionaryEntry& entry = entries[id];
      if (entry.length && entry.length < limit)
        keys[size_t(id)] = matcher->Add(entry.block->data + entry.offset, entry.length);
    }
    matcher->Finish();
    matcher->Scan(packed->data, packed->used);
  };
  match(0, WindowIndex::shortest);
  // Runs shared across old block boundaries may not recur here: room for
  // the text, never a lost offset.
  auto append = [packed](const char* text, int32_t length) {
    if (packed->capacity - packed->used < length)
      packed->Grow(int32_t(std::min<int64_t>(
          std::max<int64_t>(int64_t(packed->capacity) * 2, int64_t(packed->used) + length), INT32_MAX)));
    return packed->Append(text, length);
  };
  // Blocks are small pieces of the heap. When they are a large part of it,
  // their pages go back in a few steps, else the packed block only adds to
  // them; when they are a small part, the pages faulted in again afterwards
  // cost more than they save.
  int64_t freed = 0, giveBack = total * 4 >= int64_t(sys::heap_in_use()) ? total / 8 : INT64_MAX;
  for (int32_t id = 0; id < count; ++id) {
    DictionaryEntry& entry = entries[id];
    DictionaryDataBlock* block = entry.block;
    const char* text = block->data + entry.offset;
    int32_t length = entry.length, offset = -1;
    if (windows && windows->Spent()) {
      // Candidates keep failing late: the matcher takes every text from here on.
      windows.reset();
      match(id, INT64_MAX);
    }
    if (!length) {
      offset = 0;
    } else if (windows && length >= WindowIndex::shortest) {
      offset = windows->Find(packed->data, packed->used, text, length);
    } else if (matcher) {
      int32_t end = matcher->FirstEnd(keys[size_t(id)]);
      offset = end >= 0 ? end - length : -1;
    } else if (packed->used >= length) {
      offset = search_boyer_moore(text, length, packed->data, packed->used);
    }
    if (offset < 0) {
      offset = append(text, length);
      if (matcher) matcher->Scan(text, length);
      if (windows) windows->Update(packed->data, packed->used);
    }
    entry.block = packed;
    entry.offset = offset;
    // Texts come block after block in id order: a block whose last text is
    // placed goes back at once, so the old blocks and the packed one never
    // both hold the whole pool.
    if ((id + 1 == count || entries[id + 1].block != block) && blocks.First() == block) {
      freed += block->capacity;
      delete blocks.Remove(ListPosition::Front);
      if (freed >= giveBack) sys::return_free_memory(), freed = 0;
    }
  }
  blocks.Clear();
  blocks.Insert(packed, ListPosition::Back);
  current = packed;
  // Later additions to the packed block fall back on the byte search.
  index.reset();
}

bool Dictionary::Write(TaggedFile& file) {
  file.BeginSection(dict_tag);
  uint32_t textSize = 0;
  for (DictionaryDataBlock* block = blocks.First(); block; block = blocks.Next()) {
    block->base = int32_t(textSize);
    textSize += uint32_t(block->used);
  }
  size_t tableSize = dict_header + size_t(count) * dict_row;
  auto table = std::make_unique<uint8_t[]>(tableSize);
  put_le32(&table[0], uint32_t(count));
  put_le32(&table[4], textSize);
  put_le32(&table[8], flags);
  for (int32_t id = 0; id < count; ++id) {
    uint8_t* row = &table[dict_header + size_t(id) * dict_row];
    put_le32(row, uint32_t(entries[id].block->base) + uint32_t(entries[id].offset));
    put_le32(row + 4, uint32_t(entries[id].length));
  }
  bool written = file.WriteAll(table.get(), int32_t(tableSize));
  for (DictionaryDataBlock* block = blocks.First(); written && block; block = blocks.Next())
    written = file.WriteAll(block->data, block->used);
  if (!written) {
    SetError(file.Error());
    return false;
  }
  file.EndSection();
  return true;
}

bool Dictionary::Read(TaggedFile& file) {
  Discard();
  uint8_t header[dict_header];
  if (!file.OpenSection(dict_tag, nullptr) || !file.ReadAll(header, dict_header)) {
    SetError(file.Error());
    return false;
  }
  uint32_t total = get_le32(header), textSize = get_le32(header + 4);
  uint64_t tableSize = uint64_t(total) * dict_row;
  // Nothing is sized by the header's numbers before the section is known to hold them.
  std::unique_ptr<uint8_t[]> table;
  std::unique_ptr<DictionaryDataBlock> block;
  if (file.Holds(dict_header + tableSize + textSize)) {
    table = std::make_unique<uint8_t[]>(tableSize + 1);
    block = std::make_unique<DictionaryDataBlock>(block_size_for(int32_t(textSize)));
  }
  if (!block || !file.ReadAll(table.get(), int32_t(tableSize)) || !file.ReadAll(block->data, int32_t(textSize))) {
    SetError(file.Error());
    return false;
  }
  block->used = int32_t(textSize);
  entries = static_cast<DictionaryEntry*>(std::malloc(sizeof *entries * (size_t(total) + 1)));
  for (uint32_t id = 0; id < total; ++id) {
    uint32_t offset = get_le32(&table[id * dict_row]), length = get_le32(&table[id * dict_row + 4]);
    offset = textSize ? std::min(offset, textSize - 1) : 0;
    length = std::min(length, textSize - offset);
    entries[id] = {block.get(), int32_t(offset), int32_t(length)};
  }
  count = capacity = int32_t(total);
  flags = get_le32(header + 8);
  blocks.Insert(block.release(), ListPosition::Back);
  // Later additions start a block of their own.
  return true;
}
