// tcCompiler: a parsed template's fragment program, then the compiled program
// file with its two functions, template_items and template_render.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/Hash.h"
#include "framework/HashTable.h"
#include "framework/List.h"
#include "framework/Stack.h"
#include "framework/String.h"
#include "template/Fragments.h"

class Dictionary;
class FileManager;
class Segment;
class SegmentManager;
class VariableHash;

namespace program {
class Function;
class FunctionManager;
}  // namespace program

namespace tmpl {

class ExternalFunctionLookup;

// Texts compared as the template compares names: ASCII letters without case.
struct NoCaseHash {
  size_t operator()(std::string_view text) const { return lookup2_hash_nocase(text.data(), uint32_t(text.size()), 0); }
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && compare_nocase(a.data(), b.data(), uint32_t(a.size())) == 0;
  }
};

class tcCompiler {
public:
  tcCompiler(FileManager* files, Dictionary* names, ExternalFunctionLookup* lookup, int32_t validateItems);
  tcCompiler(const tcCompiler&) = delete;
  tcCompiler& operator=(const tcCompiler&) = delete;
  ~tcCompiler();

  // The fragment phase, one call per construct in source order; false after SetError.
  bool AddHTML(const char* text, int32_t length, int32_t line);
  bool AddEntity(const char* text, int32_t totalLength, int32_t nameLength, int32_t encoding, int32_t line);
  bool AddGlobalEntity(const char* text, int32_t length, int32_t encoding, int32_t line);
  bool ItemStart(const char* name, int32_t length, const char* param, int32_t paramLength, int32_t line);
  bool ItemEnd(int32_t line);
  bool IfStart(const char* expression, int32_t length, int32_t line);
  bool ElseIf(const char* expression, int32_t length, int32_t line);
  bool Else(int32_t line);
  bool IfEnd(int32_t line);
  bool ForeachStart(const char* iterator, int32_t length, const char* array, int32_t arrayLength, int32_t global,
                    int32_t line);
  bool ForeachContinue(int32_t line);
  bool ForeachStop(int32_t line);
  bool ForeachEnd(int32_t line);
  bool WhileStart(const char* expression, int32_t length, int32_t line);
  bool WhileContinue(int32_t line);
  bool WhileStop(int32_t line);
  bool WhileEnd(int32_t line);
  bool AddAssign(const char* name, int32_t nameLength, const char* value, int32_t valueLength, int32_t line);
  bool AddEval(const char* expression, int32_t length, int32_t line);
  bool AddExit(int32_t line);
  bool SetOutputFlags(int32_t flags, int32_t mask, int32_t line);
  void UseItem(const char* name, int32_t length);
  void AddValidItem(const char* name, int32_t length);

  // True when every block is closed; else the error of the outermost open one.
  bool CheckClosed();
  // Generates the code and writes the program file at path; false with the error set.
  bool Write(const char* path, const uint8_t* signature);
  // The error text, "Line N: " before it when prefix is asked and it has a line.
  const String& ErrorText(int32_t* length, bool prefix);
  bool SetError(int32_t line, const String& text);

  // The items used, in first-use order.
  HashTable<String>& UsedItems() { return usedItems; }

private:
  tcFrag* Append(tcFrag* fragment);
  void PushOpen(tcFrag* block);
  // The innermost open block leaves, and a loop leaves its kind's stack too.
  tcFrag* PopOpen();
  bool GenerateItemList();
  bool GenerateRender();
  bool GenerateFragment(tcFrag* fragment);
  bool GenerateCondition(tcFrag_Conditional* condition);
  bool GenerateExpression(const char* text, int32_t length, int32_t line, bool* produced);
  bool ForeachBegin(tcFrag_Foreach_Start* start);
  void LoopEnd(tcFrag_Loop* loop, int32_t exitJump);
  void Emit(uint16_t opcode);
  void Emit(uint16_t opcode, int32_t operand);
  // A forward jump: its operand position, patched later.
  int32_t EmitJump(uint16_t opcode);
  void Patch(int32_t operand, int32_t target);
  void EmitJumpTo(int32_t target);
  int32_t Text(const char* text, int32_t length = -1);
  int32_t Global(const char* name);
  bool WriteFile(const char* path, const uint8_t* signature);

  FileManager* files;
  String error;
  int32_t errorLine = 0;
  List<tcFrag> fragments{true};
  HashTable<String> validItems{true, true, 12, 512};
  HashTable<String> usedItems{true, true, 12, 512};
  Stack<tcFrag> openBlocks{false};
  // The open loops of each kind, innermost last, and how many open foreach
  // loops use each iterator name: an entity looks these up at any depth.
  std::vector<tcFrag_Foreach_Start*> openForeach;
  std::vector<tcFrag_While_Start*> openWhile;
  std::unordered_map<std::string_view, int32_t, NoCaseHash, NoCaseEqual> openIterators;
  SegmentManager* segments;
  Dictionary* names;
  VariableHash* globals;
  VariableHash* system;
  program::FunctionManager* functions;
  ExternalFunctionLookup* lookup;
  program::Function* currentFunction = nullptr;
  Segment* segment = nullptr;
  int32_t position = 0;
  int32_t validateItems;
  int32_t outputFlags = 3;
  int32_t depth = 0;          // foreach nesting while generating
  int32_t declaredDepth = 0;  // depth up to which pos and count locals exist
  std::vector<int32_t> loopLocals;  // their names, pos1 count1 pos2 ..., declared at the end at once
};

}  // namespace tmpl
