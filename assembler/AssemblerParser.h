// The assembler's semantic actions: builds the program in memory from the
// statements the reader hands on, resolves labels and calls, and writes the
// compiled program file.
#pragma once

#include <cstdint>
#include <vector>

#include "assembler/FunctionContext.h"
#include "assembler/Parser.h"
#include "framework/Arena.h"
#include "framework/Dictionary.h"
#include "framework/List.h"
#include "framework/Stack.h"
#include "framework/String.h"
#include "program/Function.h"
#include "program/IdentList.h"
#include "program/Localized.h"

class SegmentManager;
class VariableHash;

namespace assembler {

class AssemblerApplication;

// The file version before any .version directive.
constexpr int32_t assembler_base_version = 0x10001;

class AssemblerParser : public Parser {
public:
  AssemblerParser(AssemblerApplication* application, File* input, const char* fileName, int32_t verbose);
  ~AssemblerParser() override;

  int32_t ReportError(int32_t code, const String& message) override;
  int32_t OnGlobal(const char* identifier, int32_t identifierLength, const char* text, int32_t length) override;
  int32_t OnSystem(const char* identifier, int32_t identifierLength, const char* text, int32_t length) override;
  int32_t OnLocal(const char* identifier, int32_t identifierLength, const char* text, int32_t length) override;
  int32_t OnInstruction(uint16_t opcode, int32_t operandCount) override;
  int32_t OnOperand(const char* text, int32_t length, int32_t remaining, int32_t kind) override;
  int32_t OnFunction(const char* name, int32_t length, uint32_t flags) override;
  int32_t OnEndFunction() override;
  int32_t OnParameter(const char* identifier, int32_t identifierLength, const char* text, int32_t length,
                      int32_t byReference) override;
  int32_t OnString(const char* identifier, int32_t identifierLength, const char* text, int32_t length) override;
  int32_t OnLabel(const char* name, int32_t length) override;
  int32_t SplitLocalizedText(const char* text, int32_t length, int32_t* firstRecord) override;
  int32_t OnVersion(const char* text, int32_t length) override;
  int32_t OnIdent(const char* text, int32_t length) override;
  int32_t OnDisableLogging() override;
  int32_t OnLocalized(const char* language, int32_t languageLength, const char* name, int32_t nameLength,
                      int32_t firstRecord) override;
  virtual int32_t FinalResolution();

  // 0 for success; 1 with the reason in WriteError, the partial output removed.
  int32_t Write(const char* path, int32_t pathLength, const uint8_t* signature);
  const String& WriteError() const { return writeError; }
  int32_t Version() const { return version; }

private:
  // After the final resolution: frees the names, labels and calls.
  void ReleaseNames();
  int32_t Lookup(const PlaceHolderTable& table, const char* text, int32_t length, int32_t code, const char* what);

  AssemblerApplication* application;  // not owned
  // Records that live until the parser ends, and those of the internal
  // function being read, given back in one step at its .endfunction.
  Arena arena;
  Arena functionArena;
  SegmentManager* segments;
  PlaceHolderTable globalIdentifiers{&arena};
  PlaceHolderTable systemIdentifiers{&arena};
  PlaceHolderTable functionNames{&arena};
  PlaceHolderTable stringIdentifiers{&arena};
  std::vector<int32_t> numberedStrings;  // pool ids of the names s_n by n; -1: none
  std::vector<ResolvablePlaceHolder*> calls;  // in call order
  program::FunctionManager* functions;
  program::Function* currentFunction = nullptr;
  FunctionContext* currentContext;
  FunctionContext* savedContext = nullptr;
  int32_t inExternalDeclaration = 0;
  Stack<program::Function> openFunctions{false};
  Dictionary names;
  program::LocalizedDictionary localizedTexts;
  program::LocalizedLanguages languages;
  program::IdentList identifiers;
  VariableHash* globals;
  VariableHash* system;
  uint16_t currentOpcode = 0;
  int32_t operandNumber = 0;
  String fileName;
  int32_t verbose;
  int32_t version = assembler_base_version;
  // Contexts live until the parser ends; nothing reads them after resolution.
  List<FunctionContext> contexts{true};
  String writeError;
};

}  // namespace assembler
