// What happens when a tag starts or ends: blocks are opened and closed, loop
// jumps written, and a complete start tag goes to the compiler of its tag.
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

struct CompilerParser::TagCode {
  TagCompiler compile;
  TagAction start, end;
  int32_t block;
  bool inArray;
};

const CompilerParser::TagCode CompilerParser::tagCode[] = {
#define TARN_TAG(tag, id, name, first, second, block, array, compile, start, end) \
  {&CompilerParser::compile, &CompilerParser::start, &CompilerParser::end, Block_##block, array != 0},
#include "compiler/Tags.def"
#undef TARN_TAG
};

namespace {

inline int32_t worse(int32_t a, int32_t b) { return a > b ? a : b; }

// How each kind of block loops, by BlockKind: the instruction back to its
// head and the label it goes to, whether the string stack pushed at its start
// is popped after it, the instruction that leaves it, and the one that ends a
// block that is not a loop.
struct BlockCode {
  int32_t loop;
  int32_t back;
  bool popStrings;
  int32_t stop;
  int32_t end;
};

constexpr BlockCode blockCode[] = {
  {Op_jmp, Label_Start, false, 0, 0},                            // while
  {}, {},                                                        // if, ifdef
  {Op_import_loop, Label_Start, false, Op_import_stop, 0},       // import
  {Op_commerce_loop, Label_Start, true, Op_commerce_stop, 0},    // commerce
  {Op_pop3_loop, Label_Start, false, Op_pop3_stop, 0},           // pop
  {0, 0, false, 0, Op_lockfile_end},                             // lockfile
  {Op_http_loop, Label_Start, true, Op_http_stop, 0},            // call
  {0, 0, false, 0, Op_capture_end},                              // capture
  {Op_jmp, Label_Loop, false, 0, 0},                             // foreach
  {Op_jmp, Label_Loop, false, 0, 0},                             // for
};
static_assert(sizeof(blockCode) / sizeof(blockCode[0]) == Block_Kinds);

// What a tag reports where the block it needs is not open.
struct Unmatched {
  int32_t tag;
  int32_t error;
  const char* text;
};

const Unmatched unmatched[] = {
  {Tag_ImportStop, 155, "TnIMPORTSTOP not in TnIMPORT block"},
  {Tag_PopStop, 160, "TnPOPSTOP not in TnPOP block"},
  {Tag_CallStop, 147, "TnCALLSTOP not in TnCALL block"},
  {Tag_CommerceStop, 150, "TnCOMMERCESTOP not in TnCOMMERCE block"},
  {Tag_LockFile, 128, "Found end TnLOCKFILE without matching start TnLOCKFILE"},
  {Tag_Capture, 195, "Found end TnCAPTURE without matching start TnCAPTURE"},
  {Tag_WhileStop, 130, "Found <TnWHILESTOP> outside of a <TnWHILE> block"},
  {Tag_ImportContinue, 196, "Found <TnIMPORTCONTINUE> outside of a <TnIMPORT> block"},
  {Tag_PopContinue, 197, "Found <TnPOPCONTINUE> outside of a <TnPOP> block"},
  {Tag_WhileContinue, 198, "Found <TnWHILECONTINUE> outside of a <TnWHILE> block"},
  {Tag_CallContinue, 199, "Found <TnCALLCONTINUE> outside of a <TnCALL> block"},
  {Tag_CommerceContinue, 200, "Found <TnCOMMERCECONTINUE> outside of a <TnCOMMERCE> block"},
  {Tag_ForeachStop, 201, "Found <TnFOREACHSTOP> outside of a <TnFOREACH> block"},
  {Tag_ForeachContinue, 202, "Found <TnFOREACHCONTINUE> outside of a <TnFOREACH> block"},
  {Tag_ForStop, 205, "Found <TnFORSTOP> outside of a <TnFOR> block"},
  {Tag_ForContinue, 206, "Found <TnFORCONTINUE> outside of a <TnFOR> block"},
};

const Unmatched& unmatched_of(int32_t tag) {
  const Unmatched* row = unmatched;
  while (row->tag != tag) row++;
  return *row;
}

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
    result = Report(211, String("This tag is not allowed in TnASSIGNARRAY and TnREFERENCEARRAY blocks"));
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
  if (!block) {
    const char* name = tag_name(id);
    String message("Found closing ");
    message += name;
    message += " tag without matching start ";
    message += name;
    return Report(143, message);
  }
  const BlockCode& code = blockCode[kind];
  int32_t result = EmitJump(code.loop, code.back, block->label);
  result = worse(result, EmitLabel(Label_End, block->label));
  if (code.popStrings) result = worse(result, EmitOpcode(Op_spop));
  delete block;
  return result;
}

int32_t CompilerParser::StopLoop(int32_t id) {
  Resolution_Info* block = blocks[tagCode[id].block].Top();
  if (!block) {
    const Unmatched& row = unmatched_of(id);
    return Report(row.error, String(row.text));
  }
  return EmitJump(Op_jmp, Label_End, block->label);
}

// A loop whose head is an instruction runs it and leaves through the end;
// the others jump back to their head.
int32_t CompilerParser::ContinueLoop(int32_t id) {
  int32_t kind = tagCode[id].block;
  Resolution_Info* block = blocks[kind].Top();
  if (!block) {
    const Unmatched& row = unmatched_of(id);
    return Report(row.error, String(row.text));
  }
  const BlockCode& code = blockCode[kind];
  if (code.loop == Op_jmp) return EmitJump(Op_jmp, code.back, block->label);
  int32_t result = EmitJump(code.loop, code.back, block->label);
  return worse(result, EmitJump(Op_jmp, Label_End, block->label));
}

int32_t CompilerParser::CompileStop() {
  int32_t kind = tagCode[currentTag].block;
  Resolution_Info* block = blocks[kind].Top();
  if (!block) {
    const Unmatched& row = unmatched_of(currentTag);
    return Report(row.error, String(row.text));
  }
  return EmitJump(blockCode[kind].stop, Label_End, block->label);
}

int32_t CompilerParser::CloseBlock(int32_t id) {
  int32_t kind = tagCode[id].block;
  if (Resolution_Info* block = blocks[kind].Pop()) {
    delete block;
    return EmitOpcode(blockCode[kind].end);
  }
  const Unmatched& row = unmatched_of(id);
  return Report(row.error, String(row.text));
}

int32_t CompilerParser::CloseSmtp(int32_t) {
  if (!smtpBlock) return Report(129, String("Found </TnSMTP> without <TnSMTP> tag"));
  int32_t result = EmitOpcode(Op_smtp_end);
  result = worse(result, EmitLabel(Label_End, smtpBlock->label));
  delete smtpBlock;
  smtpBlock = nullptr;
  return result;
}

int32_t CompilerParser::RefuseElseEnd(int32_t) {
  return Report(176, String("</TnELSE> is not supported; use <TnELSE> or <TnELSE/>"));
}

int32_t CompilerParser::RefuseReturnEnd(int32_t id) {
  CheckFunctionReturn(id);
  return Report(176, String("</TnFUNCTIONRETURN> is not supported; use <TnFUNCTIONRETURN> or "
                            "<TnFUNCTIONRETURN/>"));
}

int32_t CompilerParser::RefuseCommentEnd(int32_t) {
  return Report(121, String("</TnCOMMENT> found without matching <TnCOMMENT>"));
}

int32_t CompilerParser::CompileTag(int32_t) {
  if (currentTag == -1) return 0;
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
  bool defined = application && name && application->IsDefined(name->CStr(), name->length);
  auto* inner = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Top());
  bool insideFalse = inner && !inner->active;
  int32_t active = !insideFalse && (kind == 0 ? defined : !defined);
  blocks[Block_Ifdef].Push(new Ifdef_Resolution_Info(CurrentLine(), FileName(), active, kind));
  if (active || insideFalse) return 0;
  suspendedOutput = SwapOutput(new NullCompilerOutput);
  return DebugNote("Code generation suspending (entering false TnIFDEF block)");
}

int32_t CompilerParser::HandleIfdefEnd(int32_t id) {
  int32_t kind = id == Tag_Ifndef ? 1 : 0;
  auto* block = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Pop());
  if (!block) {
    Report(113, String(kind == 0 ? "</TnIFDEF> found with no matching </TnIFDEF>"
                                 : "</TnIFNDEF> found with no matching <TnIFNDEF>"));
    return 1;
  }
  // The block ends here even when the end tag is of the other kind: the
  // suspension it began ends with it.
  auto* outer = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Top());
  int32_t result = 0;
  if (!block->active && (!outer || outer->active) && suspendedOutput) {
    result = DebugNote("Code generation restarting");
    delete SwapOutput(suspendedOutput);
    suspendedOutput = nullptr;
  }
  if (block->kind != kind) {
    Report(113, String(kind == 0 ? "</TnIFDEF> found when expecting </TnIFNDEF>"
                                 : "</TnIFNDEF> found when expecting </TnIFDEF>"));
    result = 1;
  }
  delete block;
  return result;
}

int32_t CompilerParser::DebugNote(const String& text) {
  const char debug[] = "DEBUG_TARN_COMPILER";
  if (!application || !application->IsDefined(debug, int32_t(sizeof debug - 1))) return 0;
  return Report(14, text);
}

}  // namespace compiler
