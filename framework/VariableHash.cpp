/*
 * Maps variable names to Variables through a chained hash whose buckets and links are int indexes
 * into one flat entries array; names are dictionary ids, so the table holds no text of its own.
 * Each chain is sorted by name length and then case-insensitive order, which lets a lookup stop
 * early. Variables are created lazily by Index, and a table's names and chains (not its variables)
 * can be written to and read back from a TaggedFile image. Subclasses either own their dictionary,
 * save replaced entries per scope and restore them on PopScope, or forward their names to a target
 * table and cache the target's index in each entry's aux.
 */
#include "framework/VariableHash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/Aggregate.h"
#include "framework/Dictionary.h"
#include "framework/Growth.h"
#include "framework/Hash.h"
#include "framework/TaggedFile.h"
#include "framework/Variable.h"

namespace {

// Step handed to grown_capacity each time the entry arrays are full.
constexpr int32_t entry_step = 512;
// Image sizes in bytes: the header is a 16-bit used-bucket count, an 8-bit bits value and a 32-bit
// entry count (2+1+4); a bucket record is a 16-bit bucket number and a 32-bit first entry; an
// entry record is a 32-bit name id and a 32-bit next link.
constexpr int32_t image_header = 7;
constexpr int32_t image_bucket = 6;
constexpr int32_t image_entry = 8;
constexpr int32_t image_bits_max = 16;  // bucket numbers are 16-bit

const char bad_index[] = "Array index must be positive integer";
const char corrupt_image[] = "File is either corrupt or not a valid compiled Tarn Script file";

// Allocates one slot more than size but fills only the first size slots; the block is released
// with free.
int32_t* filled_array(int32_t size, int32_t value) {
  auto* array = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (size_t(size) + 1)));
  std::fill(array, array + size, value);
  return array;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The index text as a decimal number: leading white space, then digits;
// values past the 32-bit range stay at its top.
int32_t index_value(const char* text, int32_t length) {
  // Stops at the first character that is neither leading white space nor a digit, e.g. "1 2" gives
  // 1 and " 7" gives 7; the running value is held in 64 bits so the clamp applies before any
  // overflow.
  int32_t i = 0;
  while (i < length && is_space(text[i])) ++i;
  int64_t value = 0;
  for (; i < length && is_digit(text[i]); ++i) value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  return int32_t(value);
}

}  // namespace

// The buckets wait for the first name: many tables (a function's locals)
// never get one.
VariableHash::VariableHash(Dictionary* dictionary, int32_t bits, int32_t capacity)
    : buckets(nullptr),
      bits(bits),
      bucketCount(int32_t(1) << bits),
      next(filled_array(capacity, -1)),
      capacity(capacity),
      entries(static_cast<VariableHashEntry*>(std::calloc(size_t(capacity) + 1, sizeof(VariableHashEntry)))),
      dictionary(dictionary) {}

// Copies names, chains and aux but no variables: every copied entry starts with a null variable,
// so Index with create makes a fresh one. Only the first count links are copied; the rest stay -1.
VariableHash::VariableHash(const VariableHash& other)
    : buckets(other.buckets ? filled_array(other.bucketCount, -1) : nullptr),
      bits(other.bits),
      bucketCount(other.bucketCount),
      usedBuckets(other.usedBuckets),
      next(filled_array(other.capacity, -1)),
      capacity(other.capacity),
      entries(static_cast<VariableHashEntry*>(std::calloc(size_t(other.capacity) + 1, sizeof(VariableHashEntry)))),
      count(other.count),
      dictionary(other.dictionary) {
  if (buckets) std::memcpy(buckets, other.buckets, sizeof(int32_t) * size_t(bucketCount));
  std::memcpy(next, other.next, sizeof(int32_t) * size_t(count));
  for (int32_t i = 0; i < count; ++i) entries[i] = {other.entries[i].nameId, other.entries[i].aux, nullptr};
}

VariableHash::~VariableHash() { Discard(); }

// Releases the variables before freeing the arrays, and leaves a table with no capacity and no
// buckets; Read rebuilds one from this state.
void VariableHash::Discard() {
  ReleaseVariables();
  std::free(buckets);
  std::free(next);
  std::free(entries);
  buckets = next = nullptr;
  entries = nullptr;
  count = capacity = usedBuckets = bits = bucketCount = 0;
}

// Each slot is cleared before its release, so no entry keeps pointing at a released variable;
// names and chains stay.
void VariableHash::ReleaseVariables() {
  for (int32_t i = 0; i < count; ++i)
    if (Variable* variable = std::exchange(entries[i].variable, nullptr)) variable->Release();
}

// bucketCount is 1 << bits, so the mask keeps the low bits: bits 12 gives 4096 buckets and mask
// 0xFFF. The hash ignores case like compare_nocase, so names that differ only in case share a
// chain.
uint32_t VariableHash::BucketOf(const char* name, int32_t length) const {
  return lookup2_hash_nocase(name, uint32_t(length), 0) & uint32_t(bucketCount - 1);
}

// An unknown id, or no dictionary, gives an empty name of length 0.
const char* VariableHash::NameOf(int32_t index, int32_t* length) const {
  const char* text = dictionary ? dictionary->Get(entries[index].nameId, length) : nullptr;
  if (!text) *length = 0;
  return text ? text : "";
}

// length is in and out: given text wins, with a negative length meaning measure it up to its NUL;
// otherwise the name comes from the dictionary by id.
const char* VariableHash::NameText(int32_t nameId, const char* name, int32_t* length) const {
  if (name) {
    if (*length < 0) *length = int32_t(std::strlen(name));
    return name;
  }
  const char* text = dictionary ? dictionary->Get(nameId, length) : nullptr;
  if (!text) *length = 0;
  return text ? text : "";
}

// Returns false so a caller can end with return Fail(...).
bool VariableHash::Fail(const char* text) {
  error.Assign(text);
  return false;
}

// Chains run by name length, then compare_nocase; equal names in insertion order.
int32_t VariableHash::FindOwn(const char* name, int32_t length) const {
  // No bucket array means nothing was ever inserted. The walk stops at the first name that sorts
  // after the one sought: seeking "ab" in a chain of lengths 1, 2, 2, 3 stops at length 3.
  if (!buckets) return -1;
  for (int32_t at = buckets[BucketOf(name, length)]; at != -1; at = next[at]) {
    int32_t atLength;
    const char* atName = NameOf(at, &atLength);
    if (atLength > length) break;
    if (atLength == length) {
      int order = compare_nocase(atName, name, uint32_t(length));
      if (order > 0) break;
      if (order == 0) return at;
    }
  }
  return -1;
}

// Strict: an equal name does not sort after, so a new duplicate is linked behind the existing ones
// and FindOwn keeps finding the oldest.
bool VariableHash::SortsAfter(int32_t at, const char* name, int32_t length) const {
  int32_t atLength;
  const char* atName = NameOf(at, &atLength);
  return atLength > length || (atLength == length && compare_nocase(atName, name, uint32_t(length)) > 0);
}

// Walking a pointer to the link lets the head and a middle position be handled by the same code; a
// bucket counts as used when its head was empty.
void VariableHash::Link(int32_t index, const char* name, int32_t length) {
  if (!buckets) buckets = filled_array(bucketCount, -1);
  int32_t& head = buckets[BucketOf(name, length)];
  if (head == -1) ++usedBuckets;
  int32_t* link = &head;
  for (; *link != -1; link = &next[*link])
    if (SortsAfter(*link, name, length)) break;
  next[index] = *link;
  *link = index;
}

// Reallocation moves both arrays, so an entry pointer returned earlier by FindIndex must not be
// used after an insert.
void VariableHash::Grow() {
  int32_t grown = grown_capacity(capacity, entry_step);
  next = static_cast<int32_t*>(std::realloc(next, sizeof(int32_t) * (size_t(grown) + 1)));
  std::fill(next + capacity, next + grown, -1);
  entries = static_cast<VariableHashEntry*>(std::realloc(entries, sizeof(VariableHashEntry) * (size_t(grown) + 1)));
  std::fill(entries + capacity, entries + grown, VariableHashEntry{0, 0, nullptr});
  capacity = grown;
}

// Duplicates are not checked. A name given as text with id -1 is added to the dictionary and its
// new id is stored.
int32_t VariableHash::Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) {
  if (count == capacity) Grow();
  const char* text = NameText(nameId, name, &length);
  if (name && nameId == -1) nameId = dictionary->Add(text, length);
  int32_t index = count;
  entries[index] = {nameId, ScopeLevel(), variable};
  Link(index, text, length);
  ++count;
  return index;
}

int32_t VariableHash::InsertId(int32_t nameId) { return Insert(nameId, nullptr, -1, nullptr); }

// The chains come out as linking the names one by one would make them: each
// new name after the names of its chain that do not sort after it.
void VariableHash::InsertIds(const std::vector<int32_t>& nameIds) {
  struct Added {
    uint32_t bucket;
    int32_t index;
    const char* name;
    int32_t length;
  };
  // Entries are appended in the given order first; only the links are built in sorted order.
  std::vector<Added> added;
  added.reserve(nameIds.size());
  for (int32_t nameId : nameIds) {
    if (count == capacity) Grow();
    int32_t length = -1;
    const char* text = NameText(nameId, nullptr, &length);
    entries[count] = {nameId, ScopeLevel(), nullptr};
    added.push_back({BucketOf(text, length), count++, text, length});
  }
  // Stable sort keeps equal names in their input order, which is the order separate inserts would
  // give.
  std::stable_sort(added.begin(), added.end(), [](const Added& a, const Added& b) {
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    if (a.length != b.length) return a.length < b.length;
    return compare_nocase(a.name, b.name, uint32_t(a.length)) < 0;
  });
  if (!buckets) buckets = filled_array(bucketCount, -1);
  // Within one bucket the walk resumes just after the last name placed: sorted order means the
  // next name can only go after it, so each chain is walked once for the whole batch.
  int32_t* link = nullptr;
  for (size_t i = 0; i < added.size(); ++i) {
    const Added& entry = added[i];
    if (i == 0 || entry.bucket != added[i - 1].bucket) {
      link = &buckets[entry.bucket];
      if (*link == -1) ++usedBuckets;
    }
    for (; *link != -1; link = &next[*link])
      if (SortsAfter(*link, entry.name, entry.length)) break;
    next[entry.index] = *link;
    *link = entry.index;
    link = &next[entry.index];
  }
}

int32_t VariableHash::InsertName(const char* name, int32_t length) { return Insert(-1, name, length, nullptr); }

// Nothing is retained: the table takes over the caller's reference, which ReleaseVariables later
// releases.
int32_t VariableHash::InsertVariable(Variable* variable) {
  const String& name = variable->Name();
  return Insert(-1, name.CStr(), name.length, variable);
}

// A name already present gets the new variable and the old one is released; the new one is not
// retained here either.
void VariableHash::SetVariable(Variable* variable) {
  VariableHashEntry* entry;
  const String& name = variable->Name();
  if (FindIndex(-1, name.CStr(), name.length, &entry) < 0) {
    InsertVariable(variable);
    return;
  }
  Variable* old = std::exchange(entry->variable, variable);
  if (old) old->Release();
}

// Find with create makes a variable for a known name that has none; an unknown name gets a new
// variable inserted under it.
int VariableHash::SetValue(const char* name, int32_t length, const char* text, int32_t textLength) {
  Variable* variable = nullptr;
  if (!Find(&variable, name, length, 1)) {
    variable = new Variable(name, length < 0 ? int32_t(std::strlen(name)) : length);
    InsertVariable(variable);
  }
  return variable->SetValue(text, textLength);
}

// Does nothing for an index out of range or when the entry already holds target; otherwise the
// entry's variable becomes a new ReferenceVariable under the entry's own name.
void VariableHash::SetReference(int32_t index, Variable* target) {
  if (index < 0 || index >= count || entries[index].variable == target) return;
  int32_t length;
  const char* name = NameOf(index, &length);
  Variable* old = std::exchange(entries[index].variable, new ReferenceVariable(name, length, target));
  if (old) old->Release();
}

// Always returns 0, also when the path is malformed or names nothing.
int VariableHash::SetPathValue(const char* path, int32_t length, const char* text, int32_t textLength, int append) {
  Variable* variable = nullptr;
  if (!Lookup(&variable, path, length, 1) || !variable) return 0;
  // An aggregate with indexes 1 and 5 holds 2 elements, so the appended text goes to element 3.
  if (append && variable->Shape() != VariableShape::Scalar) {
    // The element count plus one, whatever the highest index is.
    variable->Element(AggregateIndex(variable->ElementsUsed() + 1), 1)->SetValue(text, textLength);
  } else if (append && !variable->IsEmpty()) {
    // A non-empty scalar becomes an array: its old value is copied first because reshaping drops
    // it, then kept as element 1 with the new text as element 2.
    auto* old = new Variable();
    old->SetValue_Variable(variable);
    variable->SetElement(AggregateIndex(1), old);
    old->Release();
    variable->Element(AggregateIndex(2), 1)->SetValue(text, textLength);
  } else {
    variable->SetValue(text, textLength);
  }
  return 0;
}

// out points into this table's entries and is null when the name is absent.
int32_t VariableHash::FindIndex(int32_t nameId, const char* name, int32_t length, VariableHashEntry** out) {
  const char* text = NameText(nameId, name, &length);
  int32_t index = FindOwn(text, length);
  if (out) *out = index >= 0 ? &entries[index] : nullptr;
  return index;
}

// The base table has no scopes; this value is stored in aux on insert and on lazy creation.
int32_t VariableHash::ScopeLevel() { return 0; }

// False when the name is absent or has no variable yet.
bool VariableHash::ClearVariable(const char* name, int32_t length) {
  VariableHashEntry* entry;
  if (FindIndex(-1, name, length, &entry) < 0 || !entry->variable) return false;
  entry->variable->Clear();
  return true;
}

// True whenever the name is present, even if *out comes back null because create is 0 and no
// variable exists yet; *out is untouched when absent.
bool VariableHash::Find(Variable** out, const char* name, int32_t length, int create) {
  int32_t index = FindIndex(-1, name, length, nullptr);
  if (index < 0) return false;
  *out = VariableHash::Index(index, create);
  return true;
}

// A path is a name followed by ":key" or "[digits]" steps, e.g. "a:b[2]" is element 2 of element
// "b" of variable "a". A missing step with create 0 gives true and a null result.
bool VariableHash::Lookup(Variable** out, const char* path, int32_t length, int create) {
  if (length < 0) length = int32_t(std::strlen(path));
  auto name_end = [&](int32_t from) {
    while (from < length && path[from] != ':' && path[from] != '[') ++from;
    return from;
  };
  int32_t at = name_end(0);
  Variable* variable = nullptr;
  if (!Find(&variable, path, at, create)) {
    *out = nullptr;
    // *out was already set to null above.
    if (!create) return true;
    variable = new Variable(path, at);
    InsertVariable(variable);
  }
  while (variable && at < length) {
    if (path[at] == ':') {
      int32_t end = name_end(at + 1);
      variable = variable->Element(AggregateIndex(path + at + 1, end - at - 1), create);
      at = end;
      continue;
    }
    // path[at] is '[': digits and white space up to ']', then ':', '[' or the end.
    int32_t end = at + 1;
    while (end < length && (is_digit(path[end]) || is_space(path[end]))) ++end;
    // "a[x]" and "a[2]b" both fail here: the bracket holds only digits and white space, and after
    // ']' only ':', '[' or the end may follow.
    if (end == length || path[end] != ']' || (end + 1 < length && path[end + 1] != ':' && path[end + 1] != '[')) {
      *out = nullptr;
      return Fail(bad_index);
    }
    variable = variable->Element(AggregateIndex(index_value(path + at + 1, end - at - 1)), create);
    at = end + 1;
  }
  *out = variable;
  return true;
}

// The entry's variable is made on first use from the dictionary name, and aux is reset to the
// current scope level.
Variable* VariableHash::Index(int32_t position, int create) {
  if (position < 0 || position >= count) return nullptr;
  VariableHashEntry& entry = entries[position];
  if (!entry.variable && create) {
    int32_t length;
    const char* name = NameOf(position, &length);
    entry.variable = new Variable(name, length);
    entry.aux = ScopeLevel();
  }
  return entry.variable;
}

int32_t VariableHash::Count() { return count; }

void VariableHash::CollectVariables(List<Variable>* out) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].variable) out->Insert(entries[i].variable, ListPosition::Back);
}

// Only names and chain links are written, never variables or aux; a -1 link is written as
// 0xFFFFFFFF. With 3 used buckets and 10 entries the image is 7 + 18 + 80 = 105 bytes, and buckets
// are written in ascending number.
bool VariableHash::Write(TaggedFile& file) {
  size_t size = image_header + size_t(usedBuckets) * image_bucket + size_t(count) * image_entry;
  auto image = std::make_unique<uint8_t[]>(size);
  uint8_t* p = image.get();
  put_le16(p, uint32_t(usedBuckets));
  p[2] = uint8_t(bits);
  put_le32(p + 3, uint32_t(count));
  p += image_header;
  for (int32_t b = 0; buckets && b < bucketCount; ++b)
    if (buckets[b] != -1) {
      put_le16(p, uint32_t(b));
      put_le32(p + 2, uint32_t(buckets[b]));
      p += image_bucket;
    }
  for (int32_t i = 0; i < count; ++i, p += image_entry) {
    put_le32(p, uint32_t(entries[i].nameId));
    put_le32(p + 4, uint32_t(next[i]));
  }
  if (file.WriteAll(image.get(), int32_t(size))) return true;
  SetError(file.Error());
  return false;
}

// A failed write returns without ending the section.
bool VariableHash::WriteSection(TaggedFile& file, uint32_t tag) {
  file.BeginSection(tag);
  if (!Write(file)) return false;
  file.EndSection();
  return true;
}

// Nothing in an image is trusted: bucket numbers, first entries and next
// links must lie inside the table and every chain must end. A table that
// fails to read is left empty.
bool VariableHash::Read(TaggedFile& file) {
  // A single empty bucket gives BucketOf a mask of 0 and FindOwn an array to read, so the table is
  // usable while reading fails.
  Discard();
  bucketCount = 1;
  buckets = filled_array(1, -1);
  uint8_t header[image_header];
  if (!file.ReadAll(header, image_header)) {
    SetError(file.Error());
    return false;
  }
  uint32_t used = get_le16(header), imageBits = header[2], total = get_le32(header + 3);
  uint64_t rest = uint64_t(used) * image_bucket + uint64_t(total) * image_entry;
  // bits 4 allows at most 16 used buckets; the bucket field is 16 bits wide, so more than 16 bits
  // cannot be addressed.
  if (imageBits > image_bits_max || used > (1u << imageBits)) return Fail(corrupt_image);
  // The file is asked whether it holds the declared size before anything that size is allocated.
  if (!file.Holds(image_header + rest)) {
    SetError(file.Error());
    return false;
  }
  // One spare byte, so an image with no buckets and no entries still gets an array.
  auto image = std::make_unique<uint8_t[]>(rest + 1);
  if (!file.ReadAll(image.get(), int32_t(rest))) {
    SetError(file.Error());
    return false;
  }
  bits = int32_t(imageBits);
  bucketCount = int32_t(1) << bits;
  std::free(buckets);
  buckets = filled_array(bucketCount, -1);
  next = filled_array(int32_t(total), -1);
  entries = static_cast<VariableHashEntry*>(std::calloc(size_t(total) + 1, sizeof(VariableHashEntry)));
  capacity = int32_t(total);
  if (!Fill(image.get(), used, total)) {
    std::fill(buckets, buckets + bucketCount, -1);
    return Fail(corrupt_image);
  }
  usedBuckets = int32_t(used);
  count = int32_t(total);
  return true;
}

// Bucket numbers, first entries and links are range-checked and no bucket may be named twice; then
// every entry may be reached at most once over all chains, which also rules out a cycle. Entries
// that no chain reaches are accepted.
bool VariableHash::Fill(const uint8_t* image, uint32_t used, uint32_t total) {
  for (uint32_t i = 0; i < used; ++i, image += image_bucket) {
    uint32_t bucket = get_le16(image), first = get_le32(image + 2);
    if (bucket >= uint32_t(bucketCount) || first >= total || buckets[bucket] != -1) return false;
    buckets[bucket] = int32_t(first);
  }
  for (uint32_t i = 0; i < total; ++i, image += image_entry) {
    int32_t link = int32_t(get_le32(image + 4));
    if (link < -1 || link >= int32_t(total)) return false;
    entries[i] = {int32_t(get_le32(image)), 0, nullptr};
    next[i] = link;
  }
  std::vector<bool> seen(total);
  for (int32_t b = 0; b < bucketCount; ++b)
    for (int32_t at = buckets[b]; at != -1; at = next[at]) {
      if (seen[size_t(at)]) return false;
      seen[size_t(at)] = true;
    }
  return true;
}

// The section is closed whether or not the read succeeded.
bool VariableHash::ReadSection(TaggedFile& file, uint32_t tag) {
  if (!file.OpenSection(tag, nullptr)) {
    SetError(file.Error());
    return false;
  }
  bool read = Read(file);
  file.CloseSection();
  return read;
}

const String& VariableHash::Error() { return error; }

// A text with no data keeps the earlier message.
void VariableHash::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

// The base table has no scopes: pushing does nothing and popping reports 0.
void VariableHash::PushScope() {}

int VariableHash::PopScope() { return 0; }

// ReferenceVariableHash's constructor stores what its target returns here.
VariableHash* VariableHash::Target() { return this; }

// parse_scope

namespace {

// Compares exactly length characters, ignoring case; callers ensure the text has that many.
bool word_is(const char* text, const char* word, int32_t length) {
  return compare_nocase(text, word, uint32_t(length)) == 0;
}

}  // namespace

// Splits a scope prefix from a name. A name with no recognised prefix gives None, the whole text
// as name and an alias of length 0.
VariableScope parse_scope(const char* text, int32_t length, const char** name, int32_t* nameLength,
                          const char** alias, int32_t* aliasLength) {
  if (!text) text = "", length = 0;
  if (length < 0) length = int32_t(std::strlen(text));
  VariableScope scope = VariableScope::None;
  int32_t prefix = 0, aliasSize = 0;
  // One letter and a dot: "l.x", "g.x", "s.x" and "d.x" give Local, Global, System and Database
  // with name "x".
  if (length > 1 && text[1] == '.') {
    switch (ascii_lower(text[0])) {
      case 'l': scope = VariableScope::Local, prefix = 2; break;
      case 'g': scope = VariableScope::Global, prefix = 2; break;
      case 's': scope = VariableScope::System, prefix = 2; break;
      case 'd': scope = VariableScope::Database, prefix = 2; break;
      default: break;
    }
    // Overrides the one-letter case: "x.d.y" and even "l.d.y" give Database with the one-letter
    // alias and name "y"; "a.database.y" gives alias "a" with prefix 11.
    if (length > 4 && text[3] == '.' && ascii_lower(text[2]) == 'd')
      scope = VariableScope::Database, aliasSize = 1, prefix = 4;
    if (length > 11 && text[10] == '.' && word_is(text + 2, "database", 8))
      scope = VariableScope::Database, aliasSize = 1, prefix = 11;
  } else if (const void* dot = std::memchr(text, '.', size_t(length))) {
    int32_t i = int32_t(static_cast<const char*>(dot) - text);
    if (i == 5 && word_is(text, "local", 5)) {
      scope = VariableScope::Local, prefix = 6;
    } else if (i == 6 && word_is(text, "global", 6)) {
      scope = VariableScope::Global, prefix = 7;
    } else if (i == 6 && word_is(text, "system", 6)) {
      scope = VariableScope::System, prefix = 7;
    } else if (length - i > 2) {
      if (word_is(text + i, ".d.", 3))
        scope = VariableScope::Database, aliasSize = i, prefix = i + 3;
      else if (length - i >= 10 && word_is(text + i, ".database.", 10))
        scope = VariableScope::Database, aliasSize = i, prefix = i + 10;
      else if (i == 8 && word_is(text, "database", 8))
        scope = VariableScope::Database, prefix = 9;
    }
  }
  *name = text + prefix;
  *nameLength = length - prefix;
  *alias = text;
  *aliasLength = aliasSize;
  return scope;
}

// UserVariableHash

UserVariableHash::UserVariableHash() : VariableHash(new Dictionary, 12, 512) {}

// Deletes the dictionary its constructor made; the base destructor then releases the variables,
// which needs no dictionary.
UserVariableHash::~UserVariableHash() { delete dictionary; }

// SystemVariableHash

SystemVariableHash::SystemVariableHash(Dictionary* dictionary, int32_t bits, int32_t capacity)
    : VariableHash(dictionary, bits, capacity) {}

// Releases the variables saved by every scope still open; the variables now in the entries are
// released by the base destructor.
SystemVariableHash::~SystemVariableHash() {
  for (List<_SVH_Entry>* scope = scopes.Top(); scope; scope = scopes.Next())
    for (_SVH_Entry* record = scope->Last(); record; record = scope->Previous())
      if (record->variable) record->variable->Release();
}

// Saves an entry's former aux and variable in the innermost scope so PopScope can put them back.
void SystemVariableHash::Record(int32_t index, int32_t aux, Variable* variable) {
  currentScope->Insert(new _SVH_Entry{index, aux, variable}, ListPosition::Back);
}

// Outside a scope this is a plain insert. Inside one an existing name is shadowed: its old state
// is saved and the new variable is marked with the depth. A new name is recorded as empty, so
// popping clears it again while the name stays.
int32_t SystemVariableHash::Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) {
  int32_t index = depth ? FindIndex(nameId, name, length, nullptr) : -1;
  if (index < 0) {
    index = VariableHash::Insert(nameId, name, length, variable);
    if (depth) Record(index, 0, nullptr);
    return index;
  }
  VariableHashEntry& entry = entries[index];
  Record(index, entry.aux, entry.variable);
  entry.variable = variable;
  entry.aux = depth;
  return index;
}

// Inside a scope the old variable is saved rather than released.
void SystemVariableHash::SetVariable(Variable* variable) {
  VariableHashEntry* entry;
  const String& name = variable->Name();
  if (!depth || FindIndex(-1, name.CStr(), name.length, &entry) < 0) {
    VariableHash::SetVariable(variable);
    return;
  }
  Record(int32_t(entry - entries), entry->aux, entry->variable);
  entry->variable = variable;
}

// Inside a scope the old variable is saved, not released, and no check skips a reference already
// in place.
void SystemVariableHash::SetReference(int32_t index, Variable* target) {
  if (!depth || index < 0 || index >= count) {
    VariableHash::SetReference(index, target);
    return;
  }
  int32_t length;
  const char* name = NameOf(index, &length);
  Record(index, entries[index].aux, entries[index].variable);
  entries[index].variable = new ReferenceVariable(name, length, target);
}

// The append flag is ignored: the value is always set plainly.
int SystemVariableHash::SetPathValue(const char* path, int32_t length, const char* text, int32_t textLength, int) {
  return VariableHash::SetPathValue(path, length, text, textLength, 0);
}

// A variable about to be created for an empty entry is recorded as empty, so PopScope drops it
// again.
bool SystemVariableHash::Find(Variable** out, const char* name, int32_t length, int create) {
  if (depth && create) {
    int32_t index = FindIndex(-1, name, length, nullptr);
    if (index >= 0 && !entries[index].variable) Record(index, 0, nullptr);
  }
  return VariableHash::Find(out, name, length, create);
}

void SystemVariableHash::PushScope() {
  ++depth;
  currentScope = new List<_SVH_Entry>(true);
  scopes.Push(currentScope);
}

// Records are undone last first, so an entry saved twice in one scope ends with its earliest
// state. Example: x holds A at depth 1 and B is inserted; popping releases B and restores A with
// aux 0. Returns 0 when no scope is open.
int SystemVariableHash::PopScope() {
  if (!depth) return 0;
  for (_SVH_Entry* record = currentScope->Last(); record; record = currentScope->Previous()) {
    VariableHashEntry& entry = entries[record->index];
    if (entry.variable) entry.variable->Release();
    entry.aux = record->aux;
    entry.variable = record->variable;
  }
  delete scopes.Pop();
  --depth;
  currentScope = scopes.Top();
  return 1;
}

// ReferenceVariableHash

ReferenceVariableHash::ReferenceVariableHash(Dictionary* dictionary, VariableHash* target, int32_t bits,
                                             int32_t capacity)
    : VariableHash(dictionary, bits, capacity), target(target->Target()) {}

// Ids belong to this table's own pool: the target gets names as text.
int32_t ReferenceVariableHash::Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) {
  // Returns the target's index, not an index in this table.
  const char* text = NameText(nameId, name, &length);
  return target->Insert(-1, text, length, variable);
}

int ReferenceVariableHash::SetValue(const char* name, int32_t length, const char* text, int32_t textLength) {
  return target->SetValue(name, length, text, textLength);
}

int ReferenceVariableHash::SetPathValue(const char* path, int32_t length, const char* text, int32_t textLength,
                                        int append) {
  return target->SetPathValue(path, length, text, textLength, append);
}

// out points into the target's entries.
int32_t ReferenceVariableHash::FindIndex(int32_t nameId, const char* name, int32_t length, VariableHashEntry** out) {
  const char* text = NameText(nameId, name, &length);
  return target->FindIndex(-1, text, length, out);
}

// The target's error is copied so it can be read from this table.
bool ReferenceVariableHash::Lookup(Variable** out, const char* path, int32_t length, int create) {
  if (target->Lookup(out, path, length, create)) return true;
  SetError(target->Error());
  return false;
}

// The target entry for this name is created or replaced with a reference, and its target index is
// cached in aux.
void ReferenceVariableHash::SetReference(int32_t index, Variable* referenced) {
  if (index < 0 || index >= count) return;
  int32_t length;
  const char* name = NameOf(index, &length);
  int32_t at = target->FindIndex(-1, name, length, nullptr);
  if (at < 0)
    at = target->Insert(-1, name, length, new ReferenceVariable(name, length, referenced));
  else
    target->SetReference(at, referenced);
  entries[index].aux = at;
}

// aux holds the target index, with -1 meaning not yet looked up; a name absent from the target is
// inserted there when create is set.
Variable* ReferenceVariableHash::Resolve(int32_t index, int create) {
  VariableHashEntry& entry = entries[index];
  int32_t length;
  const char* name = NameOf(index, &length);
  if (entry.aux == -1) entry.aux = target->FindIndex(-1, name, length, nullptr);
  if (entry.aux >= 0) return target->Index(entry.aux, create);
  if (!create) return nullptr;
  auto* variable = new Variable(name, length);
  entry.aux = target->Insert(-1, name, length, variable);
  return variable;
}

// Names known to this table are resolved through its cache; any other name goes straight to the
// target.
bool ReferenceVariableHash::Find(Variable** out, const char* name, int32_t length, int create) {
  if (length < 0) length = int32_t(std::strlen(name));
  int32_t index = FindOwn(name, length);
  if (index < 0) return target->Find(out, name, length, create);
  *out = Resolve(index, create);
  return true;
}

Variable* ReferenceVariableHash::Index(int32_t position, int create) {
  return position < 0 || position >= count ? nullptr : Resolve(position, create);
}

// Fill leaves aux at 0, which would point at the target's first entry; -1 forces every name to be
// looked up again.
bool ReferenceVariableHash::Read(TaggedFile& file) {
  if (!VariableHash::Read(file)) return false;
  for (int32_t i = 0; i < count; ++i) entries[i].aux = -1;
  return true;
}
