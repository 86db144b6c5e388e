// What happens when a tag starts or ends: blocks are opened and closed, loop
// jumps written, and a complete start tag goes to the compiler of its tag.
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

struct CompilerParser::TagCode {
  TagCompiler compile;
  TagAction start, end;
  int32_t block;
  bool inArray;
  PlainDiag unmatched;
};

const CompilerParser::TagCode CompilerParser::tagCode[] = {
#define TARN_TAG(tag, id, name, first, second, block, array, compile, start, end, unmatched) \
  {&CompilerParser::compile, &CompilerParser::start, &CompilerParser::end, Block_##block, array != 0, Diag::unmatched},
#include "compiler/Tags.def"
#undef TARN_TAG
};

namespace {

inline int32_t worse(int32_t a, int32_t b) { return a > b ? a : b; }

// How each kind of block loops, one row per BlockKind in its order: the
// instruction back to its head and the label it goes to, whether the string
// stack pushed at its start is popped after it, the instruction that leaves
// it, and the one that ends a block that is not a loop.
struct BlockCode {
  int32_t kind;
  int32_t loop;
  int32_t back;
  bool popStrings;
  int32_t stop;
  int32_t end;
};

constexpr BlockCode blockCode[] = {
  {Block_While,    Op_jmp,           Label_Start, false, 0,                0},
  {Block_If,       0,                0,           false, 0,                0},
  {Block_Ifdef,    0,                0,           false, 0,                0},
  {Block_Import,   Op_import_loop,   Label_Start, false, Op_import_stop,   0},
  {Block_Commerce, Op_commerce_loop, Label_Start, true,  Op_commerce_stop, 0},
  {Block_Pop,      Op_pop3_loop,     Label_Start, false, Op_pop3_stop,     0},
  {Block_LockFile, 0,                0,           false, 0,                Op_lockfile_end},
  {Block_Call,     Op_http_loop,     Label_Start, true,  Op_http_stop,     0},
  {Block_Capture,  0,                0,           false, 0,                Op_capture_end},
  {Block_Foreach,  Op_jmp,           Label_Loop,  false, 0,                0},
  {Block_For,      Op_jmp,           Label_Loop,  false, 0,                0},
};

constexpr bool rows_by_kind() {
  int32_t kind = 0;
  for (const BlockCode& row : blockCode)
    if (row.kind != kind++) return false;
  return kind == Block_Kinds;
}
static_assert(rows_by_kind());

// Rows of Tags.def: the actions that work on a block name one, and those
// that may find it missing name their diagnostic; no other row has one.
constexpr std::string_view blockActions[] = {"OpenBlock", "OpenLoop",    "CloseLoop",  "StopLoop",
                                             "ContinueLoop", "CompileStop", "CloseBlock"};
constexpr std::string_view checkedActions[] = {"StopLoop", "ContinueLoop", "CompileStop", "CloseBlock"};

template <size_t N>
constexpr bool any_of(std::initializer_list<std::string_view> actions, const std::string_view (&names)[N]) {
  for (std::string_view action : actions)
    for (std::string_view name : names)
      if (action == name) return true;
  return false;
}

constexpr bool rows_consistent() {
#define TARN_TAG(tag, id, name, first, second, block, array, compile, start, end, unmatched)        \
  if (any_of({#compile, #start, #end}, blockActions) && Block_##block == Block_None) return false; \
  if (any_of({#compile, #start, #end}, checkedActions) != (Diag::unmatched != Diag::None)) return false;
#include "compiler/Tags.def"
#undef TARN_TAG
  return true;
}
static_assert(rows_consistent());

}  // namespace

int32_t CompilerParser::HandleTag(int32_t id, int32_t end, int32_t firstCount, int32_t secondCount,
                                  const char* name) {
  currentTag = end ? -1 : id;
  currentTagName = end ? nullptr : name;
  currentAttributeCode = 0;
  // An expression left open by an error writes into a slot that Prepare empties:
  // the output goes back first.
  EndAttributeExpression();
  if (!end && firstCount != -1) attributes.Prepare(firstCount + secondCount);
  const TagCode* tag = id >= 0 && id < tag_count ? &tagCode[id] : nullptr;
  int32_t result = 0;
  if (arrayList && !end && !(tag && tag->inArray))
    result = Report<Diag::TagInArray>();
  if (!tag) return worse(result, Unimplemented(id));
  return worse(result, (this->*(end ? tag->end : tag->start))(id));
}

int32_t CompilerParser::NoAction(int32_t) { return 0; }

const char* CompilerParser::BlockName(int32_t kind) {
  int32_t id = 0;
  while (id < tag_count && tagCode[id].block != kind) id++;
  return tag_name(id);
}

int32_t CompilerParser::OpenBlock(int32_t id) { return PushBlock(tagCode[id].block); }

int32_t CompilerParser::OpenLoop(int32_t id) {
  int32_t kind = tagCode[id].block;
  PushBlock(kind);
  return EmitLabel(Label_Start, blocks[kind].Top()->label);
}

int32_t CompilerParser::CloseLoop(int32_t id) {
  int32_t kind = tagCode[id].block;
  Resolution_Info* block = blocks[kind].Pop();
  if (!block) return Report<Diag::LoopEndUnmatched>(tag_name(id), tag_name(id));
  const BlockCode& code = blockCode[kind];
  int32_t result = EmitJump(code.loop, code.back, block->label);
  result = worse(result, EmitLabel(Label_End, block->label));
  if (code.popStrings) result = worse(result, EmitOpcode(Op_spop));
  delete block;
  return result;
}

int32_t CompilerParser::StopLoop(int32_t id) {
  Resolution_Info* block = blocks[tagCode[id].block].Top();
  if (!block) return Report(tagCode[id].unmatched);
  return EmitJump(Op_jmp, Label_End, block->label);
}

// A loop whose head is an instruction runs it and leaves through the end;
// the others jump back to their head.
int32_t CompilerParser::ContinueLoop(int32_t id) {
  int32_t kind = tagCode[id].block;
  Resolution_Info* block = blocks[kind].Top();
  if (!block) return Report(tagCode[id].unmatched);
  const BlockCode& code = blockCode[kind];
  if (code.loop == Op_jmp) return EmitJump(Op_jmp, code.back, block->label);
  int32_t result = EmitJump(code.loop, code.back, block->label);
  return worse(result, EmitJump(Op_jmp, Label_End, block->label));
}

int32_t CompilerParser::CompileStop() {
  int32_t kind = tagCode[currentTag].block;
  Resolution_Info* block = blocks[kind].Top();
  if (!block) return Report(tagCode[currentTag].unmatched);
  return EmitJump(blockCode[kind].stop, Label_End, block->label);
}

int32_t CompilerParser::CloseBlock(int32_t id) {
  int32_t kind = tagCode[id].block;
  if (Resolution_Info* block = blocks[kind].Pop()) {
    delete block;
    return EmitOpcode(blockCode[kind].end);
  }
  return Report(tagCode[id].unmatched);
}

int32_t CompilerParser::CloseSmtp(int32_t) {
  if (!smtpBlock) return Report<Diag::SmtpEndUnmatched>();
  int32_t result = EmitOpcode(Op_smtp_end);
  result = worse(result, EmitLabel(Label_End, smtpBlock->label));
  delete smtpBlock;
  smtpBlock = nullptr;
  return result;
}

int32_t CompilerParser::RefuseElseEnd(int32_t) {
  return Report<Diag::ElseEndTag>();
}

int32_t CompilerParser::RefuseReturnEnd(int32_t id) {
  CheckFunctionReturn(id);
  return Report<Diag::ReturnEndTag>();
}

int32_t CompilerParser::RefuseCommentEnd(int32_t) {
  return Report<Diag::CommentEndUnmatched>();
}

int32_t CompilerParser::CompileTag(int32_t) {
  if (currentTag == -1) return 0;
  // A value's expression left open by an error must give the output back
  // before the tag writes code or suspends the output.
  EndAttributeExpression();
  int32_t id = currentTag;
  TagCompiler compile = id < tag_count ? tagCode[id].compile : &CompilerParser::CompileUnimplemented;
  int32_t result = (this->*compile)();
  currentTag = -1;
  currentTagName = nullptr;
  currentAttributeCode = 0;
  return result;
}

int32_t CompilerParser::NoCode() { return 0; }

int32_t CompilerParser::CompileUnimplemented() { return Unimplemented(currentTag); }

int32_t CompilerParser::HandleIfdefStart() {
  int32_t kind = currentTag == Tag_Ifndef ? 1 : 0;
  const String* name = attributes.Slot(0)->text;
  bool defined = application && name && settings.IsDefined(name->CStr(), name->length);
  auto* inner = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Top());
  bool insideFalse = inner && !inner->active;
  int32_t active = !insideFalse && (kind == 0 ? defined : !defined);
  blocks[Block_Ifdef].Push(new Ifdef_Resolution_Info(CurrentLine(), FileName(), active, kind));
  // A parser that writes nothing (a filter's) has no output to suspend.
  if (active || insideFalse || !CurrentOutput()) return 0;
  suspendedOutput = SwapOutput(new NullCompilerOutput);
  return DebugNote<Diag::GenerationSuspending>();
}

int32_t CompilerParser::HandleIfdefEnd(int32_t id) {
  int32_t kind = id == Tag_Ifndef ? 1 : 0;
  auto* block = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Pop());
  if (!block) {
    kind == 0 ? Report<Diag::IfdefEndUnmatched>() : Report<Diag::IfndefEndUnmatched>();
    return 1;
  }
  // The block ends here even when the end tag is of the other kind: the
  // suspension it began ends with it.
  auto* outer = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Top());
  int32_t result = 0;
  if (!block->active && (!outer || outer->active) && suspendedOutput) {
    result = DebugNote<Diag::GenerationRestarting>();
    delete SwapOutput(suspendedOutput);
    suspendedOutput = nullptr;
  }
  if (block->kind != kind) {
    kind == 0 ? Report<Diag::IfdefEndForIfndef>() : Report<Diag::IfndefEndForIfdef>();
    result = 1;
  }
  delete block;
  return result;
}

bool CompilerParser::Debugging() {
  const char debug[] = "DEBUG_TARN_COMPILER";
  return application && settings.IsDefined(debug, int32_t(sizeof debug - 1));
}

}  // namespace compiler
