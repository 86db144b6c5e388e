/*
 * Collects the source lines that get code: each Op_lineno passed to EmitOpcode adds its line to a
 * splay tree once, while other emitted instructions only call EmitLineNumber and write nothing.
 * Declarations from sub-parsers go to a null output, and included files are skipped. The
 * destructor writes the collected lines, one per row, then flushes, so the list appears only when
 * the parser is destroyed.
 */
#include "compiler/CoverageCompilerParser.h"

#include "compiler/CompilerOutput.h"
#include "framework/List.h"
#include "framework/Opcodes.h"

namespace compiler {

CoverageCompilerParser::CoverageCompilerParser(CompilerOutput* output,
                                               const CompileSettings& settings,
                                               CompilerApplication* application)
    : SilentEmit<FileCompilerParser>(nullptr, settings, application, 0, output) {}

CoverageCompilerParser::~CoverageCompilerParser() {
  List<int> ascending(false);
  // The tree is copied into a list so the numbers are written in the list's order.
  lines.CopyToList(&ascending);
  for (int* line = ascending.First(); line; line = ascending.Next()) {
    WriteNumber(*line);
    Write("\n");
  }
  output->Flush();
}

// Included files are not read: their lines are not this file's.
int32_t CoverageCompilerParser::CompileTag(int32_t flag) {
  if (currentTag == Tag_Include) {
    currentTag = -1;
    currentTagName = nullptr;
    currentAttributeCode = 0;
    return 0;
  }
  return FileCompilerParser::CompileTag(flag);
}

// Code inside a false TnIFDEF block is never generated: its lines are not
// code lines.
int32_t CoverageCompilerParser::EmitOpcode(int32_t opcode, int32_t operand1, int32_t) {
  if (Suspended()) return 0;
  if (opcode == Op_lineno) {
    // Find comes first so a line shared by several instructions is kept once.
    if (!lines.Find(operand1)) lines.Insert(new int(operand1));
  } else if (opcode != Op_sourcefile) {
    EmitLineNumber();
  }
  return 0;
}

int32_t CoverageCompilerParser::EmitJump(int32_t, int32_t, int32_t) {
  EmitLineNumber();
  return 0;
}

int32_t CoverageCompilerParser::EmitJumpCount(int32_t, int32_t, int32_t, int32_t) {
  EmitLineNumber();
  return 0;
}

int32_t CoverageCompilerParser::EmitOperandText(int32_t, const char*, int32_t, int32_t) {
  EmitLineNumber();
  return 0;
}

int32_t CoverageCompilerParser::EmitOpcodeDouble(int32_t, double) {
  EmitLineNumber();
  return 0;
}

int32_t CoverageCompilerParser::EmitEndOfFile() {
  EmitLineNumber();
  return 0;
}

}  // namespace compiler
