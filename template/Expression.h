// Expressions of template tags compiled straight into bytecode, and the lookup
// of the functions they may call.
#pragma once

#include <cstdint>

#include "framework/BuiltinInterface.h"
#include "framework/String.h"
#include "program/Function.h"

class Dictionary;
class Segment;
class SegmentManager;

namespace tmpl {

// The functions an expression may call beyond the program's own: those the
// engine knows, fetched once each and kept here.
class ExternalFunctionLookup : public program::FunctionManager {
public:
  // How the engine is asked for a function by name; null when it knows none.
  using Fetch = const BuiltinFunction* (*)(TnProgram* program, const char* name, int32_t length);

  ExternalFunctionLookup(TnProgram* program, Fetch fetch, Dictionary* names);
  program::Function* Find(const char* name, int32_t length) override;

private:
  TnProgram* program;
  Fetch fetch;
};

// An operator of template expressions.
struct TemplateOperator {
  const char* name;
  int32_t level;    // precedence: higher binds tighter
  int32_t id;
  bool binary;      // false: one operand, after it
  uint16_t opcode;  // 0: none (a group, or refused)
};

class ExpressionCompiler {
public:
  ExpressionCompiler(SegmentManager* segments, Dictionary* names, program::FunctionManager* functions,
                     ExternalFunctionLookup* lookup, const char* text, int32_t length, Segment* segment,
                     int32_t position, int32_t version);
  ExpressionCompiler(const ExpressionCompiler&) = delete;
  ExpressionCompiler& operator=(const ExpressionCompiler&) = delete;
  virtual ~ExpressionCompiler() = default;

  // Compiles the whole text at the position; false with Error() set.
  bool Compile();
  String Error() const { return error; }
  int32_t Position() const { return position; }

private:
  const TemplateOperator* PeekOperator(const char* at, const char* end, int32_t* length) const;
  bool Range(const char* begin, const char* end);
  bool Sequence(const char*& at, const char* end, int32_t floor);
  bool Unary(const char*& at, const char* end);
  bool Operand(const char*& at, const char* end);
  bool Group(const char*& at, const char* end);
  bool Number(const char*& at, const char* end);
  bool Quoted(const char*& at, const char* end);
  bool Reference(const char*& at, const char* end);
  bool Call(const char*& at, const char* end);
  bool Constant(const char* text, int32_t length);
  void Emit(uint16_t opcode);
  void Emit(uint16_t opcode, int32_t operand);
  bool Fail(const String& text);

  SegmentManager* segments;
  Dictionary* names;
  program::FunctionManager* functions;
  ExternalFunctionLookup* lookup;
  Segment* segment;
  int32_t position;
  const char* text;
  int32_t length;
  int32_t defaultAliasId;
  int32_t version;
  String error;
};

}  // namespace tmpl
