// Name tables of a program scope: names pooled in a Dictionary, kept in
// declaration order and chained by hash; stored as hash images in the
// compiled program file ("glbl", "syst", function locals).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/List.h"
#include "framework/Stack.h"
#include "framework/String.h"

class Dictionary;
class TaggedFile;
class Variable;

struct VariableHashEntry {
  int32_t nameId;      // Dictionary id of the name
  int32_t aux;         // scope level, target index, or 0 by table kind
  Variable* variable;  // one reference held by the table, or null
};

// The scope prefix of a variable name.
enum class VariableScope : int32_t { Local = 0, Global = 1, System = 2, Database = 3, Localized = 4, None = 5 };

// Splits the scope prefix (l. local. g. global. s. system. d. database.,
// the last also after an alias) off a name.
VariableScope parse_scope(const char* text, int32_t length, const char** name, int32_t* nameLength,
                          const char** alias, int32_t* aliasLength);

class VariableHash {
public:
  VariableHash(Dictionary* dictionary, int32_t bits, int32_t capacity);
  // Same dictionary, names, chains and aux values; no variables.
  VariableHash(const VariableHash& other);
  VariableHash& operator=(const VariableHash&) = delete;

  // Names are text and length (-1: up to the NUL); an id of -1 means none.
  virtual ~VariableHash();
  virtual int32_t Insert(int32_t nameId, const char* name, int32_t length, Variable* variable);
  virtual int32_t InsertId(int32_t nameId);
  // InsertId for each name in order, linking each chain once: many names cost
  // no walk of a long chain per name.
  void InsertIds(const std::vector<int32_t>& nameIds);
  virtual int32_t InsertName(const char* name, int32_t length);
  virtual int32_t InsertVariable(Variable* variable);
  virtual void SetVariable(Variable* variable);
  virtual int SetValue(const char* name, int32_t length, const char* text, int32_t textLength);
  virtual void SetReference(int32_t index, Variable* target);
  virtual int SetPathValue(const char* path, int32_t length, const char* text, int32_t textLength, int append);
  virtual int32_t FindIndex(int32_t nameId, const char* name, int32_t length, VariableHashEntry** out);
  virtual int32_t ScopeLevel();
  virtual bool ClearVariable(const char* name, int32_t length);
  virtual bool Find(Variable** out, const char* name, int32_t length, int create);
  virtual bool Lookup(Variable** out, const char* path, int32_t length, int create);
  virtual Variable* Index(int32_t position, int create);
  virtual int32_t Count();
  virtual void CollectVariables(List<Variable>* out);
  virtual bool Read(TaggedFile& file);
  virtual bool ReadSection(TaggedFile& file, uint32_t tag);
  virtual bool Write(TaggedFile& file);
  virtual bool WriteSection(TaggedFile& file, uint32_t tag);
  virtual const String& Error();
  virtual void SetError(const String& text);
  virtual void PushScope();
  virtual int PopScope();
  virtual VariableHash* Target();

  uint32_t BucketOf(const char* name, int32_t length) const;
  void ReleaseVariables();
  Dictionary* GetDictionary() const { return dictionary; }
  const VariableHashEntry* Entry(int32_t index) const { return index >= 0 && index < count ? &entries[index] : nullptr; }

protected:
  // Pooled text of an entry's name; empty for an id the pool does not know.
  const char* NameOf(int32_t index, int32_t* length) const;
  // The chain search over this table's own entries.
  int32_t FindOwn(const char* name, int32_t length) const;
  // Text of a name given by id, text or both.
  const char* NameText(int32_t nameId, const char* name, int32_t* length) const;
  bool Fail(const char* text);
  void Discard();

  int32_t* buckets;
  int32_t bits;
  int32_t bucketCount;
  int32_t usedBuckets = 0;
  int32_t* next;
  int32_t capacity;
  VariableHashEntry* entries;
  int32_t count = 0;
  Dictionary* dictionary;  // not owned, except by UserVariableHash
  String error;

private:
  void Grow();
  // Entry at goes after the name in a chain: a longer name, or as long and later by compare_nocase.
  bool SortsAfter(int32_t at, const char* name, int32_t length) const;
  void Link(int32_t index, const char* name, int32_t length);
  // Installs the bucket and entry rows of an image; false for a bad one.
  bool Fill(const uint8_t* image, uint32_t used, uint32_t total);
};

// A table with a string pool of its own.
class UserVariableHash : public VariableHash {
public:
  UserVariableHash();
  ~UserVariableHash() override;
};

// One change made while a save scope was open, undone when it closes.
struct _SVH_Entry {
  int32_t index;
  int32_t aux;
  Variable* variable;  // what the entry held, or null
};

// A table with nested save scopes: closing a scope restores the entries
// as they were when it was opened.
class SystemVariableHash : public VariableHash {
public:
  SystemVariableHash(Dictionary* dictionary, int32_t bits, int32_t capacity);
  ~SystemVariableHash() override;
  int32_t Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) override;
  void SetVariable(Variable* variable) override;
  void SetReference(int32_t index, Variable* target) override;
  int SetPathValue(const char* path, int32_t length, const char* text, int32_t textLength, int append) override;
  int32_t ScopeLevel() override { return depth; }
  bool Find(Variable** out, const char* name, int32_t length, int create) override;
  void PushScope() override;
  int PopScope() override;

private:
  void Record(int32_t index, int32_t aux, Variable* variable);

  int32_t depth = 0;
  Stack<List<_SVH_Entry>> scopes{true};
  List<_SVH_Entry>* currentScope = nullptr;
};

// A table of names only: each resolves lazily to the same name in the
// target table, where the variables live.
class ReferenceVariableHash : public VariableHash {
public:
  ReferenceVariableHash(Dictionary* dictionary, VariableHash* target, int32_t bits, int32_t capacity);
  int32_t Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) override;
  void SetVariable(Variable* variable) override { target->SetVariable(variable); }
  int SetValue(const char* name, int32_t length, const char* text, int32_t textLength) override;
  void SetReference(int32_t index, Variable* referenced) override;
  int SetPathValue(const char* path, int32_t length, const char* text, int32_t textLength, int append) override;
  int32_t FindIndex(int32_t nameId, const char* name, int32_t length, VariableHashEntry** out) override;
  int32_t ScopeLevel() override { return target->ScopeLevel(); }
  bool ClearVariable(const char* name, int32_t length) override { return target->ClearVariable(name, length); }
  bool Find(Variable** out, const char* name, int32_t length, int create) override;
  bool Lookup(Variable** out, const char* path, int32_t length, int create) override;
  Variable* Index(int32_t position, int create) override;
  int32_t Count() override { return target->Count(); }
  void CollectVariables(List<Variable>* out) override { target->CollectVariables(out); }
  bool Read(TaggedFile& file) override;
  void PushScope() override { target->PushScope(); }
  int PopScope() override { return target->PopScope(); }
  VariableHash* Target() override { return target->Target(); }

private:
  // The variable of own entry index in the target, created there with create.
  Variable* Resolve(int32_t index, int create);

  VariableHash* target;
};
