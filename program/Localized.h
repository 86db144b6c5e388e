// Texts in several languages: the pieces of every text as linked records
// ("locd"), one index per language from a name to its first record, and the
// languages themselves ("locl").
#pragma once

#include <cstdint>

#include "framework/String.h"
#include "program/HashChains.h"

class Dictionary;
class TaggedFile;
class TarnApplication;

namespace program {

enum LocalizedKind : uint32_t { Localized_Variable = 0, Localized_Literal = 1 };

struct LocalizedTextRecord {
  uint32_t kind;  // LocalizedKind
  uint32_t id;    // string pool id of the piece
  int32_t next;   // next record of the text, -1 at its end
};

class LocalizedDictionary {
public:
  LocalizedDictionary();
  LocalizedDictionary(const LocalizedDictionary&) = delete;
  LocalizedDictionary& operator=(const LocalizedDictionary&) = delete;
  virtual ~LocalizedDictionary();
  virtual const String& Error() { return error; }
  virtual void SetError(const String& text);

  int32_t Add(uint32_t kind, uint32_t id, int32_t next);
  const LocalizedTextRecord* At(int32_t index) const;
  int32_t Count() const { return count; }
  // Splits TEXT into pieces at its '%' pairs; the first record, or -1 for
  // an empty text.
  int32_t Split(Dictionary* names, const char* text, int32_t length);
  bool Write(TaggedFile& file);
  bool Read(TaggedFile& file);

private:
  bool Fail(const String& text);

  String error;
  LocalizedTextRecord* records;
  int32_t capacity;
  int32_t count = 0;
};

struct LocalizedIndexEntry {
  uint32_t nameId;
  int32_t firstRecord;
};

class LocalizedIndex {
public:
  LocalizedIndex(Dictionary* names, int32_t languageNumber, int32_t bits, int32_t capacity);
  LocalizedIndex(const LocalizedIndex&) = delete;
  LocalizedIndex& operator=(const LocalizedIndex&) = delete;
  virtual ~LocalizedIndex();
  virtual int32_t Count() { return count; }
  virtual const String& Error() { return error; }
  virtual void SetError(const String& text);

  // -1 when the name id has no text; a name already present stays first.
  int32_t Add(uint32_t nameId, int32_t firstRecord);
  const LocalizedIndexEntry* Find(uint32_t nameId) const;
  bool Write(TaggedFile& file, uint32_t tag);
  bool Read(TaggedFile& file, uint32_t tag);

  int32_t languageNumber;

private:
  ChainName NameOf(int32_t entry) const;
  bool Fail(const String& text);

  HashChains chains;
  LocalizedIndexEntry* entries;
  int32_t count = 0;
  Dictionary* names;  // not owned
  String error;
};

struct LanguageEntry {
  uint32_t nameId;
  LocalizedIndex* index;  // owned; null until created or loaded
};

// Tag of a language's index section: "LX" and the language number.
constexpr uint32_t language_index_tag(int32_t number) { return (uint32_t(number) << 16) + 0x584C; }

class LocalizedLanguages {
public:
  // The languages' indexes use bits too; file (may be null) loads them on first use.
  LocalizedLanguages(Dictionary* names, TarnApplication* languageSource, int32_t bits, int32_t capacity,
                     TaggedFile* file);
  LocalizedLanguages(const LocalizedLanguages&) = delete;
  LocalizedLanguages& operator=(const LocalizedLanguages&) = delete;
  virtual ~LocalizedLanguages();
  virtual int32_t Count() { return count; }
  virtual const String& Error() { return error; }
  virtual void SetError(const String& text);

  LanguageEntry* AddLanguage(uint32_t languageId);
  int32_t Add(uint32_t languageId, uint32_t nameId, int32_t firstRecord);
  int32_t Add(const char* language, int32_t languageLength, const char* name, int32_t nameLength,
              int32_t firstRecord);
  LanguageEntry* FindLanguage(uint32_t languageId);
  LanguageEntry* FindLanguage(const char* language, int32_t length);
  const LocalizedIndexEntry* Lookup(uint32_t languageId, uint32_t nameId);
  // Run time: the current language, else the default language.
  const LocalizedIndexEntry* Lookup(uint32_t nameId);
  LanguageEntry* At(int32_t index) { return index >= 0 && index < count ? &entries[index] : nullptr; }

  bool Write(TaggedFile& file);
  bool Read(TaggedFile& file);

private:
  ChainName NameOf(int32_t entry) const;
  void DropIndexes();
  bool Fail(const String& text);

  HashChains chains;
  LanguageEntry* entries;
  int32_t count = 0;
  int32_t indexBits;
  TarnApplication* languageSource;  // not owned
  Dictionary* names;                // not owned
  TaggedFile* file;                 // not owned
  LanguageEntry* currentEntry = nullptr;
  int32_t currentSerial = 0;
  LanguageEntry* defaultEntry = nullptr;
  int32_t defaultSerial = 0;
  String error;
};

}  // namespace program
