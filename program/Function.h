// The functions of a compiled program: internal ones with their code
// segment, external ones that the engine supplies, each with its parameters
// and local table; the "func" section.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/List.h"
#include "framework/String.h"
#include "framework/VariableHash.h"
#include "program/HashChains.h"

class Dictionary;
class TaggedFile;

namespace program {

enum FunctionFlag : uint32_t {
  Function_External = 0x01,
  Function_CompressWhitespace = 0x02,
  Function_ErrorOutputOn = 0x04,
  Function_ErrorOutputOff = 0x08,
  Function_StdoutInherit = 0x10,
};

class FunctionParameter {
public:
  FunctionParameter(uint32_t nameId, const char* name, int32_t length, int32_t byReference, int32_t localIndex)
      : nameId(nameId), name(name, length), byReference(byReference), localIndex(localIndex) {}
  virtual ~FunctionParameter() = default;

  uint32_t nameId;
  String name;
  int32_t byReference;  // 1 = by reference
  int32_t localIndex;   // entry index in the function's local table
};

class Function {
public:
  Function(Dictionary* names, int32_t index, uint32_t flags, uint32_t nameId, const char* name, int32_t length,
           int32_t segment, int32_t codeOffset);
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;
  virtual ~Function() = default;

  // Pools the name, declares it as the next local; returns the local index.
  int32_t AddParameter(int32_t byReference, const char* name, int32_t length);

  int32_t index;
  uint32_t flags;
  uint32_t nameId;
  String name;
  List<FunctionParameter> parameters{true};
  int32_t segment;     // -1 for an external function
  int32_t codeOffset;  // -1 for an external function
  Dictionary* names;   // not owned
  VariableHash locals;
};

class FunctionManager {
public:
  FunctionManager(Dictionary* names, int32_t bits);
  FunctionManager(const FunctionManager&) = delete;
  FunctionManager& operator=(const FunctionManager&) = delete;
  virtual ~FunctionManager();
  // length -1: up to the NUL. Ignores ASCII case.
  virtual Function* Find(const char* name, int32_t length);
  virtual const String& Error() { return error; }
  virtual void SetError(const String& text);

  Function* Define(int32_t segment, int32_t offset, const char* name, int32_t length, uint32_t flags);
  Function* Declare(const char* name, int32_t length, uint32_t flags);
  Function* Import(Function* source);
  uint32_t Hash(const char* name, int32_t length) const { return chains.BucketOf(name, length); }
  int32_t Count() const { return count; }
  Function* At(int32_t index) const { return index >= 0 && index < count ? functions[index] : nullptr; }

  bool Write(TaggedFile& file);
  bool Read(TaggedFile& file);

private:
  // A slot of the in-memory name index: the full lookup2_hash_nocase of
  // the name and the function index, -1 for a free slot.
  struct NameSlot {
    uint32_t hash;
    int32_t function;
  };

  Function* Insert(Function* function);
  // Enters functions[i] into the index unless an equal name is there.
  void Index(int32_t i);
  // The first function indexed under the name, or -1.
  int32_t Probe(const char* name, int32_t length, uint32_t hash) const;
  void Place(NameSlot slot);
  void ClearIndex();
  void Discard();
  bool Fail(const String& text);
  // A read that fails leaves an empty, usable table.
  bool FailRead(const String& text);

  String error;
  HashChains chains;
  Function** functions;
  int32_t count = 0;
  Dictionary* names;  // not owned
  // Find goes through the index, whose slots double before they are half
  // full, instead of the stored chains, which hold many names per bucket in
  // a large program. The chains are built when written; a table read from
  // a file keeps its chains and links each new function at once.
  std::vector<NameSlot> index;
  int32_t indexed = 0;  // names in the index
  int32_t linked = 0;   // functions linked into the chains
};

}  // namespace program
