// The compiler parser that writes assembly text into a compiler output.
#pragma once

#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"

namespace compiler {

// Overrides CompilerParser's emit hooks so that the compiled program comes out as assembly text in
// a CompilerOutput, instead of being discarded or collected elsewhere.
class FileCompilerParser : public CompilerParser {
public:
  // parent defaults to null, so a parser for a top-level file is built without one.
  FileCompilerParser(Tokenizer* tokenizer, const CompileSettings& settings,
                     CompilerApplication* application, int32_t parserMode, CompilerOutput* output,
                     CompilerParser* parent = nullptr);
  ~FileCompilerParser() override;

  // The base EndOfFile in Functions.cpp calls EmitEndOfFile only when the result it ends with is
  // 0, so a failed compile never reaches that override.
  int32_t EndOfFile(int32_t status) override;
  int32_t EmitVariableAccess(int32_t pop, int32_t index, int32_t scope, int32_t alias,
                             int32_t reference) override;
  int32_t EmitAssembly(const char* text, int32_t length) override;
  int32_t WriteLabelName(int32_t kind, int32_t number) override;
  // Takes an explicit target, unlike EmitAssembly, so a string can be written to an Output other
  // than the held output.
  int32_t EmitString(Output* target, const char* text, int32_t length, int32_t id,
                     int32_t mode) override;
  int32_t EmitVariable(Output* target, const char* name, int32_t length, int32_t index,
                       int32_t scope) override;
  int32_t EmitLabel(int32_t kind, int32_t number) override;
  int32_t EmitJump(int32_t opcode, int32_t kind, int32_t number) override;
  int32_t EmitJumpCount(int32_t opcode, int32_t kind, int32_t number, int32_t count) override;
  int32_t EmitOperandText(int32_t opcode, const char* text, int32_t length,
                          int32_t lowercase) override;
  int32_t EmitOpcode(int32_t opcode, int32_t operand1 = 0, int32_t operand2 = 0) override;
  int32_t EmitOpcodeDouble(int32_t opcode, double value) override;
  int32_t EmitVersion(int32_t major, int32_t minor) override;
  int32_t EmitLocalized(const char* language, int32_t languageLength, const char* name,
                        int32_t nameLength, const char* text, int32_t textLength) override;
  int32_t EmitFunction(const char* name, int32_t length, int32_t qualifiers,
                       int32_t standardLevel, int32_t errorLevel) override;
  int32_t EmitEndFunction() override;
  int32_t EmitParameter(const char* name, int32_t length, int32_t index, int32_t byValue) override;
  int32_t EmitIdent(Output* target, const char* text, int32_t length) override;
  int32_t EmitDisableLogging() override;
  int32_t EmitEndOfFile() override;
  // Returns a CompilerOutput* for the caller to keep; CurrentOutput reads the output field
  // directly, so it reports whatever output is held after the swap.
  CompilerOutput* SwapOutput(CompilerOutput* next) override;
  int32_t EmitCollected(StringOutput* code) override;
  int32_t WriteQuoted(const char* text, int32_t length, int32_t mode) override;
  void SetLastFile() override;
  CompilerOutput* CurrentOutput() override { return output; }

protected:
  // Passes length -1 with a bare C string, leaving the length to CompilerOutput::Write; callers
  // must hand in a null-terminated text.
  void Write(const char* text) { output->Write(text, -1); }
  void WriteNumber(Output* target, int32_t number);
  // Upcasts output to Output* so that both overloads share one writing path.
  void WriteNumber(int32_t number) { WriteNumber(static_cast<Output*>(output), number); }
  void WriteMnemonic(int32_t opcode);
  // A jump to a label, with its count when there is one.
  int32_t WriteJump(int32_t opcode, int32_t kind, int32_t number, const int32_t* count);
  // Error 113 for an operation this writer does not write.
  int32_t UnknownOperation();

  // Every write helper here dereferences it, so it must be set before any Emit or Write call.
  CompilerOutput* output;
  // Starts at 0 for every parser; SetLastFile is the override that works with it.
  int32_t lastFile = 0;
};

// A tab and the text between double quotes, as the assembler reads it.
void write_quoted(Output* target, const char* text, int32_t length, int32_t mode);

}  // namespace compiler
