// Expressions of template tags compiled straight into bytecode, and the lookup
// of the functions they may call.
#pragma once

#include <cstdint>
#include <vector>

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
  // The grammar runs on stacks of its own, so that no nesting of groups,
  // operators, calls or elements deepens the machine's stack. A frame is an
  // operand sequence, a one-operand operator, a call's arguments or a
  // reference's elements, waiting for what it began.
  enum class Frame : uint8_t { Sequence, Unary, Call, Reference };
  // What comes next: a range or an operand begins, or the innermost frame goes on.
  enum class Next : uint8_t { Range, Unary, Resume };
  struct SequenceFrame {
    const char* end;
    const TemplateOperator* pending;  // emitted when its right operand is done
    int32_t floor;
    bool group;  // a group's range: the position goes past its ')' at the end
  };
  struct UnaryFrame {
    const char* end;
    const TemplateOperator* op;
    const TemplateOperator* following;  // emitted when its right operand is done
    bool first;
  };
  struct CallFrame {
    const char* name;
    const char* nameEnd;
    const char* close;
    const char* piece;  // the argument being read
    const char* p;      // where the scan stands
    program::Function* function;
    int32_t count;
    bool reading;  // an argument's range is being compiled
  };
  struct ReferenceFrame {
    const char* stop;
    const char* p;      // the '[' whose element is being compiled
    const char* close;
  };

  const TemplateOperator* PeekOperator(const char* at, const char* end, int32_t* length) const;
  bool Run();
  bool BeginRange(const char* begin, const char* end, bool group, Next* next);
  bool BeginUnary(Next* next);
  bool ResumeSequence(Next* next);
  bool ResumeUnary(Next* next);
  bool Arguments(Next* next);
  bool Elements(Next* next);
  void Pop();
  bool Operand(Next* next);
  bool Number();
  bool Quoted();
  bool Reference(Next* next);
  bool Call(Next* next);
  bool Constant(const char* text, int32_t length);
  void Emit(uint16_t opcode);
  void Emit(uint16_t opcode, int32_t operand);
  bool Fail(const String& text);
  // The bracket that closes the group opening at `at` before end, or null.
  const char* ClosingBracket(const char* at, const char* end);
  // The first '.' in [from, end), or null.
  const char* FirstDot(const char* from, const char* end);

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
  const char* at = nullptr;     // where the grammar reads
  const char* limit = nullptr;  // the end of the operand about to begin
  std::vector<Frame> frames;
  std::vector<SequenceFrame> sequences;
  std::vector<UnaryFrame> unaries;
  std::vector<CallFrame> calls;
  std::vector<ReferenceFrame> references;
  // Brackets matched by the scans so far, by offset in the text: each is
  // scanned once however many groups enclose it.
  std::vector<int32_t> closers;
  std::vector<int32_t> dots;  // by offset: the offset of the next '.', or the length
};

}  // namespace tmpl
