// The fragment program of a template: one record per construct in source
// order, linked to the blocks they open and close.
#pragma once

#include <cstdint>

#include "framework/List.h"
#include "framework/String.h"

namespace tmpl {

enum class FragKind : int32_t {
  HTML, ItemStart, ItemEnd, GlobalEntity, Entity, ForeachStart, ForeachContinue, ForeachStop, ForeachEnd,
  IfStart, Elseif, Else, IfEnd, Exit, Assign, WhileStart, WhileContinue, WhileStop, WhileEnd, SetOutputFlags, Eval,
};

// An entity or array path, split at ':' into its parts.
struct TemplateEntityPath {
  const char* text;
  int32_t length;
  int32_t global;
  int32_t partCount = 0;
  List<String> parts{true};

  TemplateEntityPath(const char* text, int32_t length, int32_t global);
};

struct tcFrag {
  FragKind kind;
  int32_t line;
  tcFrag(FragKind kind, int32_t line) : kind(kind), line(line) {}
  tcFrag(const tcFrag&) = delete;
  tcFrag& operator=(const tcFrag&) = delete;
  virtual ~tcFrag() = default;
};

struct tcFrag_HTML : tcFrag {
  const char* text;
  int32_t length;
  tcFrag_HTML(const char* text, int32_t length, int32_t line) : tcFrag(FragKind::HTML, line), text(text), length(length) {}
};

// Start or end of an item; the texts are escaped for the call text.
struct tcFrag_Item : tcFrag {
  String name;
  String param;
  tcFrag_Item(FragKind kind, String name, String param, int32_t line)
      : tcFrag(kind, line), name(std::move(name)), param(std::move(param)) {}
};

struct tcFrag_Entity : tcFrag {
  TemplateEntityPath path;
  int32_t encoding;
  tcFrag_Entity(FragKind kind, const char* text, int32_t length, int32_t encoding, int32_t line)
      : tcFrag(kind, line), path(text, length, kind == FragKind::GlobalEntity), encoding(encoding) {}
};

// A continue or stop: the operand position of its jump.
struct tcFrag_Jump : tcFrag {
  int32_t jump = 0;
  using tcFrag::tcFrag;
};
using tcFrag_Foreach_Continue = tcFrag_Jump;
using tcFrag_Foreach_Stop = tcFrag_Jump;
using tcFrag_While_Continue = tcFrag_Jump;
using tcFrag_While_Stop = tcFrag_Jump;

// A loop's continue and stop jumps, patched when the loop ends.
struct tcFrag_Loop {
  int32_t loopStart = -1;
  tcFrag* end = nullptr;
  List<tcFrag_Jump> continues{false};
  List<tcFrag_Jump> stops{false};
};

struct tcFrag_Foreach_Start : tcFrag, tcFrag_Loop {
  const char* iterator;
  int32_t iteratorLength;
  TemplateEntityPath array;
  int32_t exitJump = 0;
  tcFrag_Foreach_Start(const char* iterator, int32_t iteratorLength, const char* array, int32_t arrayLength,
                       int32_t global, int32_t line)
      : tcFrag(FragKind::ForeachStart, line), iterator(iterator), iteratorLength(iteratorLength),
        array(array, arrayLength, global) {}
};

// Foreach end, else, if end, while end: the fragment that opened the block.
struct tcFrag_End : tcFrag {
  tcFrag* start;
  tcFrag_End(FragKind kind, tcFrag* start, int32_t line) : tcFrag(kind, line), start(start) {}
};

// If, elseif and while: a condition and the jump taken when it is false.
struct tcFrag_Conditional : tcFrag {
  const char* expression;
  int32_t length;
  int32_t pending = 0;
  tcFrag_Conditional(FragKind kind, const char* expression, int32_t length, int32_t line)
      : tcFrag(kind, line), expression(expression), length(length) {}
};

struct tcFrag_Elseif;

struct tcFrag_If_Start : tcFrag_Conditional {
  List<tcFrag_Elseif> elseifs{false};
  tcFrag* elseFragment = nullptr;
  tcFrag* end = nullptr;
  using tcFrag_Conditional::tcFrag_Conditional;
  // The condition whose false jump leads to the next branch.
  tcFrag_Conditional* LastCondition();
};

struct tcFrag_Elseif : tcFrag_Conditional {
  tcFrag_If_Start* start;
  tcFrag_Conditional* previous;
  tcFrag_Elseif(const char* expression, int32_t length, tcFrag_If_Start* start, int32_t line)
      : tcFrag_Conditional(FragKind::Elseif, expression, length, line), start(start), previous(start->LastCondition()) {}
};

inline tcFrag_Conditional* tcFrag_If_Start::LastCondition() {
  tcFrag_Elseif* last = elseifs.Last();
  return last ? static_cast<tcFrag_Conditional*>(last) : this;
}

struct tcFrag_While_Start : tcFrag_Conditional, tcFrag_Loop {
  tcFrag_While_Start(const char* expression, int32_t length, int32_t line)
      : tcFrag_Conditional(FragKind::WhileStart, expression, length, line) {}
};

struct tcFrag_Assign : tcFrag {
  const char* name;
  int32_t nameLength;
  const char* value;
  int32_t valueLength;
  tcFrag_Assign(const char* name, int32_t nameLength, const char* value, int32_t valueLength, int32_t line)
      : tcFrag(FragKind::Assign, line), name(name), nameLength(nameLength), value(value), valueLength(valueLength) {}
};

struct tcFrag_SetOutputFlags : tcFrag {
  int32_t flags;
  int32_t mask;
  tcFrag_SetOutputFlags(int32_t flags, int32_t mask, int32_t line)
      : tcFrag(FragKind::SetOutputFlags, line), flags(flags), mask(mask) {}
};

struct tcFrag_Eval : tcFrag {
  const char* expression;
  int32_t length;
  tcFrag_Eval(const char* expression, int32_t length, int32_t line)
      : tcFrag(FragKind::Eval, line), expression(expression), length(length) {}
};

}  // namespace tmpl
