/*
 * Function objects record a function's pooled name id, flags, code segment and offset, parameters
 * in declaration order, and a table of locals. FunctionManager owns them in an array and numbers
 * them in insertion order. Find goes through an in-memory open-addressing index keyed by a
 * case-insensitive hash of the name. The HashChains are only what the "func" section stores: Write
 * links them all at once if needed, and Read takes them from the file. After that, Insert links
 * each new function at once. Read validates the section before it builds the functions and
 * rebuilds the index from them.
 */
#include "program/Function.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/Dictionary.h"
#include "framework/Growth.h"
#include "framework/Hash.h"
#include "framework/TaggedFile.h"

namespace program {

namespace {

constexpr uint32_t func_tag = section_tag("func");
// Starting size of both the function array and the chains; Insert grows both together, so
// functions always has room for chains.capacity entries.
constexpr int32_t growth = 64;
// Five little-endian u32 per function: name id, parameter count, flags, segment, code offset.
constexpr int32_t record_size = 20;
// Three u32 per parameter: name id, by-reference flag, local index.
constexpr int32_t parameter_size = 12;
// Index size on the first Index call; later sizes double, so every size is a power of two and
// Place and Probe can mask instead of taking a remainder.
constexpr size_t first_slots = 16;
constexpr int32_t local_bits = 8;
// Room for the usual few locals; the table grows past them.
constexpr int32_t local_capacity = 16;

// A negative length means the text ends at its NUL.
int32_t text_length(const char* text, int32_t length) {
  return length < 0 ? int32_t(std::strlen(text)) : length;
}

}  // namespace

Function::Function(Dictionary* names, int32_t index, uint32_t flags, uint32_t nameId, const char* name,
                   int32_t length, int32_t segment, int32_t codeOffset)
    : index(index), flags(flags), nameId(nameId), name(name, length), segment(segment), codeOffset(codeOffset),
      names(names), locals(names, local_bits, local_capacity) {}

// Parameters are appended at the back, so the list keeps declaration order, and each takes the
// next local of the function's table.
int32_t Function::AddParameter(int32_t byReference, const char* text, int32_t length) {
  length = text_length(text, length);
  int32_t id = names->Add(text, length);
  int32_t local = locals.InsertId(id);
  parameters.Insert(new FunctionParameter(uint32_t(id), text, length, byReference, local), ListPosition::Back);
  return local;
}

// The array starts as 64 null pointers matching the chains' starting capacity.
FunctionManager::FunctionManager(Dictionary* names, int32_t bits)
    : chains(bits, growth), functions(new Function*[growth]()), names(names) {}

FunctionManager::~FunctionManager() { Discard(); }

// The chains are left as they are; ClearIndex resets linked, so the next Write relinks everything.
void FunctionManager::Discard() {
  for (int32_t i = 0; i < count; ++i) delete functions[i];
  delete[] functions;
  functions = nullptr;
  count = 0;
  ClearIndex();
}

void FunctionManager::ClearIndex() {
  index.clear();
  indexed = 0;
  linked = 0;
}

// Linear probing from the hash's home slot. It ends because Index grows the table before it is
// half full, so a free slot always exists.
void FunctionManager::Place(NameSlot slot) {
  size_t mask = index.size() - 1;
  size_t at = slot.hash & mask;
  while (index[at].function != -1) at = (at + 1) & mask;
  index[at] = slot;
}

void FunctionManager::Index(int32_t i) {
  // Growth check, e.g. with 16 slots and 8 names, (8+1)*2 = 18 > 16 doubles to 32. The first call
  // has 0 slots and gets first_slots. Old slots are re-placed because their home slot depends on
  // the new mask.
  if (size_t(indexed + 1) * 2 > index.size()) {
    std::vector<NameSlot> old(std::max<size_t>(index.size() * 2, first_slots), NameSlot{0, -1});
    old.swap(index);
    for (const NameSlot& slot : old)
      if (slot.function != -1) Place(slot);
  }
  const String& name = functions[i]->name;
  uint32_t hash = lookup2_hash_nocase(name.CStr(), uint32_t(name.length), 0);
  // A case-insensitive duplicate is not indexed, so Find keeps returning the function inserted
  // first.
  if (Probe(name.CStr(), name.length, hash) != -1) return;
  Place(NameSlot{hash, i});
  ++indexed;
}

void FunctionManager::SetError(const String& text) {
  // A string with no data leaves the previous error in place.
  if (text.data) error.Assign(text);
}

bool FunctionManager::Fail(const String& text) {
  SetError(text);
  return false;
}

bool FunctionManager::FailRead(const String& text) {
  String reason(text);  // the text may belong to a function deleted here
  // Only the functions are deleted, not the array, so its size still matches chains.capacity for a
  // later Insert.
  for (int32_t i = 0; i < count; ++i) delete functions[i];
  count = 0;
  chains.Clear();
  ClearIndex();
  return Fail(reason);
}

Function* FunctionManager::Insert(Function* function) {
  // Full when count reaches the chains' capacity; the pointer array and the chains' links grow to
  // the same new capacity.
  if (count == chains.capacity) {
    // Doubling: a program of many small functions must not copy the table
    // once per 64 of them.
    int32_t capacity = grown_capacity(count, growth);
    auto** grown = new Function*[size_t(capacity)]();
    std::memcpy(grown, functions, sizeof(Function*) * size_t(count));
    delete[] functions;
    functions = grown;
    chains.Reserve(capacity);
  }
  functions[count] = function;
  // Linked chains, from a Read or a Write, are kept current one function at a time. Before the
  // first of those, Write builds them all with LinkAll.
  if (linked > 0) {
    chains.Link(count, function->name.CStr(), function->name.length,
                [this](int32_t i) { return ChainName{functions[i]->name.CStr(), functions[i]->name.length}; });
    linked = count + 1;
  }
  // functions[count] is already set because Index reads the name from it.
  Index(count);
  ++count;
  return function;
}

Function* FunctionManager::Define(int32_t segment, int32_t offset, const char* name, int32_t length,
                                  uint32_t flags) {
  length = text_length(name, length);
  int32_t id = names->Add(name, length);
  // count is passed as the function's index because Insert stores it at that position.
  return Insert(new Function(names, count, flags, uint32_t(id), name, length, segment, offset));
}

Function* FunctionManager::Declare(const char* name, int32_t length, uint32_t flags) {
  length = text_length(name, length);
  int32_t id = names->Add(name, length);
  // External functions always carry Function_External and have no code, so segment and offset are
  // -1.
  return Insert(new Function(names, count, flags | Function_External, uint32_t(id), name, length, -1, -1));
}

Function* FunctionManager::Import(Function* source) {
  // The name is pooled here while the copy keeps the source's nameId. Each parameter goes through
  // AddParameter, so it is pooled too and gets a local in the copy's own table.
  names->Add(source->name.CStr(), source->name.length);
  auto* copy = new Function(names, count, source->flags, source->nameId, source->name.CStr(), source->name.length,
                            -1, -1);
  for (FunctionParameter* p = source->parameters.First(); p; p = source->parameters.Next())
    copy->AddParameter(p->byReference, p->name.CStr(), p->name.length);
  return Insert(copy);
}

int32_t FunctionManager::Probe(const char* name, int32_t length, uint32_t hash) const {
  // An index that was never built finds nothing.
  if (index.empty()) return -1;
  size_t mask = index.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const NameSlot& slot = index[at];
    // A free slot ends the probe run, so no later slot can hold the name.
    if (slot.function == -1) return -1;
    const String& entry = functions[slot.function]->name;
    // The full hash is compared first as a cheap filter; a zero length matches without a text
    // comparison.
    if (slot.hash == hash && entry.length == length &&
        (length == 0 || compare_nocase(entry.CStr(), name, uint32_t(length)) == 0))
      return slot.function;
  }
}

Function* FunctionManager::Find(const char* name, int32_t length) {
  length = text_length(name, length);
  int32_t i = Probe(name, length, lookup2_hash_nocase(name, uint32_t(length), 0));
  return i == -1 ? nullptr : functions[i];
}

bool FunctionManager::Write(TaggedFile& file) {
  // The section stays open: the next BeginSection ends it.
  file.BeginSection(func_tag);
  // Unlinked functions exist only before the first Write or Read, or after a failed Read, so all
  // chains are rebuilt at once by sorting rather than by walking them per function.
  if (linked < count) {
    chains.LinkAll(count, [this](int32_t i) { return ChainName{functions[i]->name.CStr(), functions[i]->name.length}; });
    linked = count;
  }
  if (!chains.WriteHead(file, count, 0)) return Fail(file.Error());
  // The extra byte keeps the allocation non-empty when count is 0.
  auto links = std::make_unique<uint8_t[]>(size_t(count) * 4 + 1);
  // Each function's chain link is written as 4 bytes, with -1 stored as 0xFFFFFFFF.
  for (int32_t i = 0; i < count; ++i) put_le32(&links[size_t(i) * 4], uint32_t(chains.next[i]));
  if (!file.WriteAll(links.get(), count * 4)) return Fail(file.Error());
  for (int32_t i = 0; i < count; ++i) {
    Function* f = functions[i];
    uint8_t record[record_size];
    put_le32(record, f->nameId);
    put_le32(record + 4, uint32_t(f->parameters.Count()));
    put_le32(record + 8, f->flags);
    put_le32(record + 12, uint32_t(f->segment));
    put_le32(record + 16, uint32_t(f->codeOffset));
    if (!file.WriteAll(record, record_size)) return Fail(file.Error());
    // Parameter rows come right after their function's record, then its locals table, in the same
    // order Read consumes them.
    for (FunctionParameter* p = f->parameters.First(); p; p = f->parameters.Next()) {
      uint8_t row[parameter_size];
      put_le32(row, p->nameId);
      put_le32(row + 4, uint32_t(p->byReference));
      put_le32(row + 8, uint32_t(p->localIndex));
      if (!file.WriteAll(row, parameter_size)) return Fail(file.Error());
    }
    if (!f->locals.Write(file)) return Fail(f->locals.Error());
  }
  return true;
}

bool FunctionManager::Read(TaggedFile& file) {
  Discard();
  // The array always covers the chains' capacity, so Insert works after a failed read.
  functions = new Function*[size_t(chains.capacity) + 1]();
  int32_t length = 0;
  if (!file.OpenSection(func_tag, &length)) return FailRead(file.Error());
  String problem;
  int32_t stored = 0;
  // Each function takes at least its chain link and its record.
  if (!chains.ReadHead(file, length, 0, 4 + record_size, &stored, &problem)) return FailRead(problem);
  auto links = std::make_unique<uint8_t[]>(size_t(stored) * 4 + 1);
  if (!file.ReadAll(links.get(), stored * 4)) return FailRead(file.Error());
  for (int32_t i = 0; i < stored; ++i) {
    chains.next[i] = int32_t(get_le32(&links[size_t(i) * 4]));
    // Every link must be -1 or below stored before ChainsEnd walks the chains by them.
    if (!HashChains::ValidLink(chains.next[i], stored)) return FailRead(String("Function chain out of range"));
  }
  if (!chains.ChainsEnd(stored)) return FailRead(String("Function chain does not end"));
  delete[] functions;
  // Sized to the stored count that ReadHead just set as the chains' capacity, so Insert's full
  // check still matches the array.
  functions = new Function*[size_t(stored) + 1]();
  for (int32_t i = 0; i < stored; ++i) {
    uint8_t record[record_size];
    if (!file.ReadAll(record, record_size)) return FailRead(file.Error());
    int32_t nameLength = 0;
    const char* name = names->Get(int32_t(get_le32(record)), &nameLength);
    uint32_t parameterCount = get_le32(record + 4);
    if (!name) return FailRead(String("Function name not in the string pool"));
    // Bounds the parameter loop by the section length in 64 bits, e.g. a count of 0x40000000 needs
    // over 12 GB and fails here.
    if (uint64_t(parameterCount) * parameter_size > uint64_t(length))
      return FailRead(String("Function parameters do not fit their section"));
    // Names may move when the pool grows: keep the function's own copy.
    auto* f = new Function(names, i, get_le32(record + 8), get_le32(record), name, nameLength,
                           int32_t(get_le32(record + 12)), int32_t(get_le32(record + 16)));
    // Stored before its parameters are read so that FailRead also deletes it.
    functions[count++] = f;
    for (uint32_t p = 0; p < parameterCount; ++p) {
      uint8_t row[parameter_size];
      if (!file.ReadAll(row, parameter_size)) return FailRead(file.Error());
      int32_t pLength = 0;
      const char* pName = names->Get(int32_t(get_le32(row)), &pLength);
      if (!pName) return FailRead(String("Parameter name not in the string pool"));
      f->parameters.Insert(new FunctionParameter(get_le32(row), pName, pLength, int32_t(get_le32(row + 4)),
                                                 int32_t(get_le32(row + 8))),
                           ListPosition::Back);
    }
    if (!f->locals.Read(file)) return FailRead(f->locals.Error());
  }
  file.CloseSection();
  // The index is rebuilt from the names, since it is not stored in the file.
  for (int32_t i = 0; i < count; ++i) Index(i);
  // The chains came from the file, so every function counts as linked and Insert links new ones
  // directly.
  linked = count;
  return true;
}

}  // namespace program
