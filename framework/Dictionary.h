// The string pool of a compiled program: every text by a 32-bit id, stored
// in a few large blocks that share identical byte runs; the "dict" section.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/List.h"
#include "framework/String.h"

class TaggedFile;

constexpr int32_t dictionary_block = 8192;

// Answers the searches of DictionaryDataBlock::Add without scanning the
// block each time, with exactly the answers of the byte search. A found
// first occurrence never moves when the block grows, so answers are also
// remembered by their bytes and repeats cost one probe.
class SubstringIndex {
public:
  virtual ~SubstringIndex() = default;
  // For a block of ordinary size: filters of the byte runs it holds reject
  // most absent texts at once, a scan confirms the rest.
  static std::unique_ptr<SubstringIndex> ForBlock();

  // Starts over for a new, empty block.
  virtual void Reset() = 0;
  // Takes in the bytes appended since the last call.
  virtual void Update(const char* content, int32_t used) = 0;
  // Start of the first occurrence in the used bytes, or -1.
  int32_t Find(const char* content, int32_t used, const char* text, int32_t length);

protected:
  virtual int32_t Search(const char* content, int32_t used, const char* text, int32_t length) = 0;
  void Forget();

private:
  struct Answer {
    uint32_t hash;
    int32_t offset;  // -1: free slot
    int32_t length;
  };
  void Remember(uint32_t hash, int32_t offset, int32_t length);

  std::vector<Answer> answers = std::vector<Answer>(64, Answer{0, -1, 0});
  size_t answered = 0;
};

class DictionaryDataBlock {
public:
  explicit DictionaryDataBlock(int32_t capacity);
  DictionaryDataBlock(const DictionaryDataBlock&) = delete;
  DictionaryDataBlock& operator=(const DictionaryDataBlock&) = delete;
  virtual ~DictionaryDataBlock();

  // Offset of the first occurrence of the text in the used bytes, else of
  // the text appended there; -1 when it must be appended and does not fit.
  // An index of the used bytes, when given, answers instead of a byte search.
  int32_t Add(const char* text, int32_t length, SubstringIndex* index = nullptr);
  // Copies the text to the end; its offset, or -1 when it does not fit.
  int32_t Append(const char* text, int32_t length);
  void Grow(int32_t size);

  char* data;
  int32_t capacity;
  int32_t used;
  int32_t base;  // position in the written text area
};

struct DictionaryEntry {
  DictionaryDataBlock* block;
  int32_t offset;
  int32_t length;
};

class Dictionary {
public:
  Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  virtual ~Dictionary();
  virtual const String& Error() const { return error; }
  virtual void SetError(const String& text);

  // length -1: up to the NUL. Always a new id.
  int32_t Add(const char* text, int32_t length = -1);
  // The text of an id (not NUL-terminated), or null for an unknown id.
  const char* Get(int32_t id, int32_t* length) const;
  int32_t Count() const { return count; }
  // Repacks every text into one block: in id order, each at the first
  // place it occurs in the block so far, else appended.
  void Compact();
  bool Write(TaggedFile& file);
  bool Read(TaggedFile& file);

  String error;
  DictionaryEntry* entries = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  List<DictionaryDataBlock> blocks{true};
  DictionaryDataBlock* current = nullptr;
  uint32_t flags = 0;

private:
  void Discard();
  void MakeCurrent(DictionaryDataBlock* block);

  // Answers the searches of the current block without scanning it.
  std::unique_ptr<SubstringIndex> index;
};
