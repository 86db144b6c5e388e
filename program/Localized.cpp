/*
 * Localized texts live in three tables. LocalizedDictionary stores each text as a chain of literal
 * and variable pieces linked by next. A LocalizedIndex maps a name, through its HashChains, to the
 * first piece record of that name's text for one language. LocalizedLanguages maps a language name
 * to its entry and index. After a Read, each index stays in the file until FindLanguage first
 * needs it. Lookup tries the application's current language, then its default, and re-resolves
 * each only when the application's serial for it changes.
 */
#include "program/Localized.h"

#include <cstring>
#include <memory>

#include "framework/Application.h"
#include "framework/Dictionary.h"
#include "framework/TaggedFile.h"

namespace program {

namespace {

constexpr uint32_t locd_tag = section_tag("locd");
constexpr uint32_t locl_tag = section_tag("locl");
// Records grow in steps of 128, not by doubling.
constexpr int32_t record_step = 128;
constexpr int32_t index_step = 128;
constexpr int32_t language_step = 8;
// Three u32 per record: kind, id, next.
constexpr int32_t record_size = 12;
// Three u32 per index entry: name id, chain link, first record.
constexpr int32_t index_entry_size = 12;
// Zero bytes between an index's chain head and its rows.
constexpr int32_t index_reserved = 4;
constexpr int32_t language_entry_size = 8;
// From this version on every language keeps its own tagged index section.
constexpr uint32_t tagged_indexes_version = 0x10008;

// Returns a zeroed array of capacity elements holding the first used ones of array and deletes
// array; capacity must be at least used.
template <typename T>
T* grown(T* array, int32_t used, int32_t capacity) {
  T* bigger = new T[size_t(capacity)]();
  if (used) std::memcpy(bigger, array, sizeof(T) * size_t(used));
  delete[] array;
  return bigger;
}

ChainName pooled(const Dictionary* names, uint32_t id) {
  int32_t length = 0;
  const char* text = names->Get(int32_t(id), &length);
  // An unknown id gives length -1, which every caller takes as not found.
  return text ? ChainName{text, length} : ChainName{"", -1};
}

}  // namespace

// LocalizedDictionary

LocalizedDictionary::LocalizedDictionary()
    : records(new LocalizedTextRecord[record_step]()), capacity(record_step) {}

LocalizedDictionary::~LocalizedDictionary() { delete[] records; }

void LocalizedDictionary::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

bool LocalizedDictionary::Fail(const String& text) {
  SetError(text);
  return false;
}

int32_t LocalizedDictionary::Add(uint32_t kind, uint32_t id, int32_t next) {
  // capacity grows before grown copies the records.
  if (count == capacity) records = grown(records, count, capacity += record_step);
  records[count] = {kind, id, next};
  return count++;
}

const LocalizedTextRecord* LocalizedDictionary::At(int32_t index) const {
  return index >= 0 && index < count ? &records[index] : nullptr;
}

int32_t LocalizedDictionary::Split(Dictionary* names, const char* text, int32_t length) {
  // Pieces are made from the end, so each record's next is the piece after it.
  int32_t first = -1, end = length;
  bool inVariable = false;
  auto piece = [&](uint32_t kind, int32_t from) {
    first = Add(kind, uint32_t(names->Add(text + from, end - from)), first);
  };
  int32_t i = length - 1;
  for (; i >= 0 && text[i] != 0; --i) {
    if (text[i] != '%') continue;
    if (!inVariable) {
      // A closing '%' first saves any literal text after it.
      if (end > i + 1) piece(Localized_Literal, i + 1);
      end = i;
      inVariable = true;
    } else if (end > i + 1) {
      // Between a pair of '%' signs: the variable's name.
      piece(Localized_Variable, i + 1);
      end = i;
      inVariable = false;
    } else {
      // "%%" is one literal '%' of the piece before it.
      end = i + 1;
      inVariable = false;
    }
  }
  // Text before the leftmost unpaired '%' is dropped; a NUL ends the search
  // and what precedes the piece end is the first literal.
  if (!inVariable && end > 0) piece(Localized_Literal, 0);
  // Empty text makes no records and returns -1.
  return first;
}

bool LocalizedDictionary::Write(TaggedFile& file) {
  file.BeginSection(locd_tag);
  // A 4-byte record count, then the records.
  auto bytes = std::make_unique<uint8_t[]>(4 + size_t(count) * record_size);
  put_le32(&bytes[0], uint32_t(count));
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* row = &bytes[4 + size_t(i) * record_size];
    put_le32(row, records[i].kind);
    put_le32(row + 4, records[i].id);
    put_le32(row + 8, uint32_t(records[i].next));
  }
  if (!file.WriteAll(bytes.get(), 4 + count * record_size)) return Fail(file.Error());
  file.EndSection();
  return true;
}

bool LocalizedDictionary::Read(TaggedFile& file) {
  int32_t length = 0;
  uint8_t head[4];
  if (!file.OpenSection(locd_tag, &length) || !file.ReadAll(head, 4)) return Fail(file.Error());
  uint32_t stored = get_le32(head);
  // Checked in 64 bits before the allocation that depends on the count.
  if (uint64_t(stored) * record_size > uint64_t(length)) return Fail(String("Localized records do not fit"));
  auto bytes = std::make_unique<uint8_t[]>(size_t(stored) * record_size + 1);
  if (!file.ReadAll(bytes.get(), int32_t(stored * record_size))) return Fail(file.Error());
  auto* fresh = new LocalizedTextRecord[size_t(stored) + 1]();
  for (uint32_t i = 0; i < stored; ++i) {
    const uint8_t* row = &bytes[size_t(i) * record_size];
    fresh[i] = {get_le32(row), get_le32(row + 4), int32_t(get_le32(row + 8))};
    // Each next must be -1 or a stored record.
    if (!HashChains::ValidLink(fresh[i].next, int32_t(stored))) {
      delete[] fresh;
      return Fail(String("Localized record link out of range"));
    }
  }
  // The stored records replace the old ones only after every link passed.
  delete[] records;
  records = fresh;
  count = int32_t(stored);
  capacity = count + 1;
  file.CloseSection();
  return true;
}

// LocalizedIndex

LocalizedIndex::LocalizedIndex(Dictionary* names, int32_t languageNumber, int32_t bits, int32_t capacity)
    : languageNumber(languageNumber), chains(bits, capacity),
      entries(new LocalizedIndexEntry[size_t(capacity)]()), names(names) {}

LocalizedIndex::~LocalizedIndex() { delete[] entries; }

void LocalizedIndex::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

bool LocalizedIndex::Fail(const String& text) {
  SetError(text);
  return false;
}

ChainName LocalizedIndex::NameOf(int32_t entry) const { return pooled(names, entries[entry].nameId); }

int32_t LocalizedIndex::Add(uint32_t nameId, int32_t firstRecord) {
  ChainName name = pooled(names, nameId);
  // A name id the pool does not know is refused.
  if (name.length < 0) return -1;
  if (count == chains.capacity) {
    // Entries and chain links grow together, so the capacity check on chains also covers entries.
    entries = grown(entries, count, count + index_step);
    chains.Reserve(count + index_step);
  }
  entries[count] = {nameId, firstRecord};
  // Link places an equal name after those already chained, so Find returns the earliest entry
  // added.
  chains.Link(count, name.text, name.length, [this](int32_t i) { return NameOf(i); });
  return count++;
}

const LocalizedIndexEntry* LocalizedIndex::Find(uint32_t nameId) const {
  ChainName name = pooled(names, nameId);
  if (name.length < 0) return nullptr;
  // Matches by pooled text without regard to ASCII case, so a different id with the same text
  // finds the entry.
  int32_t i = chains.Find(name.text, name.length, [this](int32_t k) { return NameOf(k); });
  return i == -1 ? nullptr : &entries[i];
}

bool LocalizedIndex::Write(TaggedFile& file, uint32_t tag) {
  file.BeginSection(tag);
  // The chains are kept current by Add and Read, so they are written without relinking.
  if (!chains.WriteHead(file, count, index_reserved)) return Fail(file.Error());
  auto bytes = std::make_unique<uint8_t[]>(size_t(count) * index_entry_size + 1);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* row = &bytes[size_t(i) * index_entry_size];
    put_le32(row, entries[i].nameId);
    put_le32(row + 4, uint32_t(chains.next[i]));
    put_le32(row + 8, uint32_t(entries[i].firstRecord));
  }
  if (!file.WriteAll(bytes.get(), count * index_entry_size)) return Fail(file.Error());
  file.EndSection();
  return true;
}

bool LocalizedIndex::Read(TaggedFile& file, uint32_t tag) {
  int32_t length = 0;
  // Files older than tagged_indexes_version keep one untagged index, so the tag-0 section is tried
  // for them only.
  if (!file.OpenSection(tag, &length) &&
      (file.Version() >= tagged_indexes_version || !file.OpenSection(0, &length)))
    return Fail(file.Error());
  String problem;
  int32_t stored = 0;
  if (!chains.ReadHead(file, length, index_reserved, index_entry_size, &stored, &problem)) return Fail(problem);
  delete[] entries;
  entries = new LocalizedIndexEntry[size_t(stored) + 1]();
  count = 0;
  auto bytes = std::make_unique<uint8_t[]>(size_t(stored) * index_entry_size + 1);
  // On any failure after ReadHead, the index is left empty but usable: chains cleared, count 0.
  if (!file.ReadAll(bytes.get(), stored * index_entry_size)) {
    chains.Clear();
    return Fail(file.Error());
  }
  for (int32_t i = 0; i < stored; ++i) {
    const uint8_t* row = &bytes[size_t(i) * index_entry_size];
    entries[i] = {get_le32(row), int32_t(get_le32(row + 8))};
    chains.next[i] = int32_t(get_le32(row + 4));
    if (!HashChains::ValidLink(chains.next[i], stored)) {
      chains.Clear();
      return Fail(String("Localized index link out of range"));
    }
  }
  if (!chains.ChainsEnd(stored)) {
    chains.Clear();
    return Fail(String("Localized index chain does not end"));
  }
  count = stored;
  file.CloseSection();
  return true;
}

// LocalizedLanguages

LocalizedLanguages::LocalizedLanguages(Dictionary* names, TarnApplication* languageSource, int32_t bits,
                                       int32_t capacity, TaggedFile* file)
    : chains(bits, capacity), entries(new LanguageEntry[size_t(capacity)]()), indexBits(bits),
      languageSource(languageSource), names(names), file(file) {}

LocalizedLanguages::~LocalizedLanguages() {
  DropIndexes();
  delete[] entries;
}

void LocalizedLanguages::SetError(const String& text) {
  if (text.data) error.Assign(text);
}

bool LocalizedLanguages::Fail(const String& text) {
  SetError(text);
  return false;
}

void LocalizedLanguages::DropIndexes() {
  for (int32_t i = 0; i < count; ++i) {
    delete entries[i].index;
    entries[i].index = nullptr;
  }
  // These pointed into the entries; the cleared serials make Lookup resolve them again.
  currentEntry = defaultEntry = nullptr;
  currentSerial = defaultSerial = 0;
}

ChainName LocalizedLanguages::NameOf(int32_t entry) const { return pooled(names, entries[entry].nameId); }

LanguageEntry* LocalizedLanguages::AddLanguage(uint32_t languageId) {
  ChainName name = pooled(names, languageId);
  if (name.length < 0) return nullptr;
  if (count == chains.capacity) {
    entries = grown(entries, count, count + language_step);
    chains.Reserve(count + language_step);
    // The entries may have moved, so the cached current and default entries are dropped and
    // re-resolved later.
    currentEntry = defaultEntry = nullptr;  // the entries moved
    currentSerial = defaultSerial = 0;
  }
  // A new language starts with an empty index of its own.
  entries[count] = {languageId, new LocalizedIndex(names, count, indexBits, index_step)};
  chains.Link(count, name.text, name.length, [this](int32_t i) { return NameOf(i); });
  return &entries[count++];
}

LanguageEntry* LocalizedLanguages::FindLanguage(uint32_t languageId) {
  ChainName name = pooled(names, languageId);
  return name.length < 0 ? nullptr : FindLanguage(name.text, name.length);
}

LanguageEntry* LocalizedLanguages::FindLanguage(const char* language, int32_t length) {
  int32_t i = chains.Find(language, length, [this](int32_t k) { return NameOf(k); });
  if (i == -1) return nullptr;
  LanguageEntry* entry = &entries[i];
  // After a Read, a language's index is loaded from its tagged section the first time the language
  // is found.
  if (!entry->index && file) {
    entry->index = new LocalizedIndex(names, i, indexBits, index_step);
    bool loaded = entry->index->Read(*file, language_index_tag(i));
    file->Deactivate();
    // A failed load leaves no index, so the next FindLanguage tries to load it again.
    if (!loaded) {
      SetError(entry->index->Error());
      delete entry->index;
      entry->index = nullptr;
      return nullptr;
    }
  }
  return entry;
}

int32_t LocalizedLanguages::Add(uint32_t languageId, uint32_t nameId, int32_t firstRecord) {
  LanguageEntry* entry = FindLanguage(languageId);
  // An unknown language is added.
  if (!entry) entry = AddLanguage(languageId);
  if (!entry) return -1;
  // A found language without an index and without a file gets an empty one.
  if (!entry->index) entry->index = new LocalizedIndex(names, int32_t(entry - entries), indexBits, index_step);
  return entry->index->Add(nameId, firstRecord);
}

int32_t LocalizedLanguages::Add(const char* language, int32_t languageLength, const char* name,
                                int32_t nameLength, int32_t firstRecord) {
  int32_t languageId = names->Add(language, languageLength);
  int32_t nameId = names->Add(name, nameLength);
  return Add(uint32_t(languageId), uint32_t(nameId), firstRecord);
}

const LocalizedIndexEntry* LocalizedLanguages::Lookup(uint32_t languageId, uint32_t nameId) {
  LanguageEntry* entry = FindLanguage(languageId);
  // An unknown language is added even though only a lookup is made.
  if (!entry) entry = AddLanguage(languageId);
  return entry && entry->index ? entry->index->Find(nameId) : nullptr;
}

const LocalizedIndexEntry* LocalizedLanguages::Lookup(uint32_t nameId) {
  if (!languageSource) return nullptr;
  // The current language is looked up again only when the application's serial for it changes.
  if (languageSource->LanguageSerial() != currentSerial) {
    const String& language = languageSource->GetLanguage();
    currentEntry = FindLanguage(language.CStr(), language.length);
    currentSerial = languageSource->LanguageSerial();
  }
  // A name missing in the current language falls back to the default language.
  if (currentEntry && currentEntry->index)
    if (const LocalizedIndexEntry* found = currentEntry->index->Find(nameId)) return found;
  if (languageSource->DefaultLanguageSerial() != defaultSerial) {
    const String& language = languageSource->GetDefaultLanguage();
    defaultEntry = FindLanguage(language.CStr(), language.length);
    defaultSerial = languageSource->DefaultLanguageSerial();
  }
  return defaultEntry && defaultEntry->index ? defaultEntry->index->Find(nameId) : nullptr;
}

bool LocalizedLanguages::Write(TaggedFile& output) {
  output.BeginSection(locl_tag);
  if (!chains.WriteHead(output, count, 0)) return Fail(output.Error());
  auto bytes = std::make_unique<uint8_t[]>(size_t(count) * language_entry_size + 1);
  for (int32_t i = 0; i < count; ++i) {
    put_le32(&bytes[size_t(i) * language_entry_size], entries[i].nameId);
    put_le32(&bytes[size_t(i) * language_entry_size + 4], uint32_t(chains.next[i]));
  }
  if (!output.WriteAll(bytes.get(), count * language_entry_size)) return Fail(output.Error());
  output.EndSection();
  // Older layouts keep only the first language's index, untagged.
  bool tagged = output.Version() >= tagged_indexes_version;
  int32_t written = tagged ? count : (count > 0);
  for (int32_t i = 0; i < written; ++i) {
    // A language without an index in memory writes an empty one.
    if (!entries[i].index) entries[i].index = new LocalizedIndex(names, i, indexBits, index_step);
    if (!entries[i].index->Write(output, tagged ? language_index_tag(i) : 0))
      return Fail(entries[i].index->Error());
  }
  return true;
}

bool LocalizedLanguages::Read(TaggedFile& input) {
  DropIndexes();
  count = 0;
  // The file is kept so that FindLanguage can load each language's index later.
  file = &input;
  int32_t length = 0;
  if (!input.OpenSection(locl_tag, &length)) return Fail(input.Error());
  String problem;
  int32_t stored = 0;
  if (!chains.ReadHead(input, length, 0, language_entry_size, &stored, &problem)) return Fail(problem);
  delete[] entries;
  entries = new LanguageEntry[size_t(stored) + 1]();
  auto bytes = std::make_unique<uint8_t[]>(size_t(stored) * language_entry_size + 1);
  if (!input.ReadAll(bytes.get(), stored * language_entry_size)) {
    chains.Clear();
    return Fail(input.Error());
  }
  for (int32_t i = 0; i < stored; ++i) {
    // Indexes start null; none are read here.
    entries[i] = {get_le32(&bytes[size_t(i) * language_entry_size]), nullptr};
    chains.next[i] = int32_t(get_le32(&bytes[size_t(i) * language_entry_size + 4]));
    if (!HashChains::ValidLink(chains.next[i], stored)) {
      chains.Clear();
      return Fail(String("Language link out of range"));
    }
  }
  // As with the other tables, links are bounded first, then checked for chains that do not end or
  // are shared.
  if (!chains.ChainsEnd(stored)) {
    chains.Clear();
    return Fail(String("Language chain does not end"));
  }
  count = stored;
  input.CloseSection();
  return true;
}

}  // namespace program
