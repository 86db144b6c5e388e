// What happens when a tag starts or ends: blocks are opened and closed, loop
// jumps written, and a complete start tag goes to the compiler of its tag.
#include "compiler/CompilerOutput.h"
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

inline int32_t worse(int32_t a, int32_t b) { return a > b ? a : b; }

// Tags that only jump out of or back into their innermost block.
struct BlockJump {
  int32_t tag;
  int32_t block;
  int32_t firstOpcode;  // with a label of firstKind, or 0
  int32_t firstKind;
  int32_t jumpKind;     // kind of the label that `jmp` goes to
  int32_t error;
  const char* text;
};

const BlockJump blockJumps[] = {
  {Tag_WhileStop, Block_While, 0, 0, Label_End, 130,
   "Found <TnWHILESTOP> outside of a <TnWHILE> block"},
  {Tag_ImportContinue, Block_Import, Op_import_loop, Label_Start, Label_End, 196,
   "Found <TnIMPORTCONTINUE> outside of a <TnIMPORT> block"},
  {Tag_PopContinue, Block_Pop, Op_pop3_loop, Label_Start, Label_End, 197,
   "Found <TnPOPCONTINUE> outside of a <TnPOP> block"},
  {Tag_WhileContinue, Block_While, 0, 0, Label_Start, 198,
   "Found <TnWHILECONTINUE> outside of a <TnWHILE> block"},
  {Tag_CallContinue, Block_Call, Op_http_loop, Label_Start, Label_End, 199,
   "Found <TnCALLCONTINUE> outside of a <TnCALL> block"},
  {Tag_CommerceContinue, Block_Commerce, Op_commerce_loop, Label_Start, Label_End, 200,
   "Found <TnCOMMERCECONTINUE> outside of a <TnCOMMERCE> block"},
  {Tag_ForeachStop, Block_Foreach, 0, 0, Label_End, 201,
   "Found <TnFOREACHSTOP> outside of a <TnFOREACH> block"},
  {Tag_ForeachContinue, Block_Foreach, 0, 0, Label_Loop, 202,
   "Found <TnFOREACHCONTINUE> outside of a <TnFOREACH> block"},
  {Tag_ForStop, Block_For, 0, 0, Label_End, 205, "Found <TnFORSTOP> outside of a <TnFOR> block"},
  {Tag_ForContinue, Block_For, 0, 0, Label_Loop, 206,
   "Found <TnFORCONTINUE> outside of a <TnFOR> block"},
};

const BlockJump* find_jump(int32_t tag) {
  for (const BlockJump& jump : blockJumps)
    if (jump.tag == tag) return &jump;
  return nullptr;
}

// Start tags allowed inside TnASSIGNARRAY and TnREFERENCEARRAY blocks.
bool allowed_in_array(int32_t id) {
  switch (id) {
    case Tag_Comment: case Tag_AssignArray: case Tag_Dimension: case Tag_Member:
    case Tag_ReferenceArray: case Tag_Ifdef: case Tag_Ifndef: case Tag_Assembly:
      return true;
    default:
      return false;
  }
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
  int32_t result = 0;
  if (arrayList && !end && !allowed_in_array(id))
    result = Report(211, String("This tag is not allowed in TnASSIGNARRAY and TnREFERENCEARRAY blocks"));
  if (const BlockJump* jump = find_jump(id)) return worse(result, JumpInBlock(jump - blockJumps));
  switch (id) {
    case Tag_Else:
      if (end) result = Report(176, String("</TnELSE> is not supported; use <TnELSE> or <TnELSE/>"));
      return result;
    case Tag_Import: return end ? CloseLoop(Block_Import, Op_import_loop, "TnIMPORT", 0) : result;
    case Tag_Pop: return end ? CloseLoop(Block_Pop, Op_pop3_loop, "TnPOP", 0) : result;
    case Tag_Call: return end ? CloseLoop(Block_Call, Op_http_loop, "TnCALL", 1) : result;
    case Tag_Commerce: return end ? CloseLoop(Block_Commerce, Op_commerce_loop, "TnCOMMERCE", 1) : result;
    case Tag_While:
      if (end) return CloseLoop(Block_While, Op_jmp, "TnWHILE", 0);
      PushBlock(Block_While);
      return worse(result, EmitLabel(Label_Start, blocks[Block_While].Top()->label));
    case Tag_Smtp:
      if (!end) return result;
      if (!smtpBlock) return Report(129, String("Found </TnSMTP> without <TnSMTP> tag"));
      result = EmitOpcode(Op_smtp_end);
      result = worse(result, EmitLabel(Label_End, smtpBlock->label));
      delete smtpBlock;
      smtpBlock = nullptr;
      return result;
    case Tag_Function: return worse(result, end ? EndFunction() : StartFunction());
    case Tag_FunctionReturn:
      result = worse(result, HandleBlockTag(id, end));
      if (!end) return result;
      return Report(176, String("</TnFUNCTIONRETURN> is not supported; use <TnFUNCTIONRETURN> or "
                                "<TnFUNCTIONRETURN/>"));
    case Tag_Comment:
      if (end) result = Report(121, String("</TnCOMMENT> found without matching <TnCOMMENT>"));
      return result;
    case Tag_LockFile:
      if (!end) return result;
      if (Resolution_Info* block = blocks[Block_LockFile].Pop()) {
        delete block;
        return EmitOpcode(Op_lockfile_end);
      }
      return Report(128, String("Found end TnLOCKFILE without matching start TnLOCKFILE"));
    case Tag_Capture:
      if (!end) return result;
      if (Resolution_Info* block = blocks[Block_Capture].Pop()) {
        delete block;
        return EmitOpcode(Op_capture_end);
      }
      return Report(195, String("Found end TnCAPTURE without matching start TnCAPTURE"));
    case Tag_Ifdef:
    case Tag_Ifndef:
      return end ? HandleIfdefEnd(id - Tag_Ifdef) : result;
    case Tag_Foreach:
    case Tag_For: {
      int32_t kind = id == Tag_For ? Block_For : Block_Foreach;
      if (!end) return worse(result, PushBlock(kind));
      Resolution_Info* block = blocks[kind].Pop();
      if (!block)
        return Report(143, String(id == Tag_For ? "Found closing TnFOR tag without matching start TnFOR"
                                                : "Found closing TnFOREACH tag without matching start TnFOREACH"));
      result = EmitJump(Op_jmp, Label_Loop, block->label);
      result = worse(result, EmitLabel(Label_End, block->label));
      delete block;
      return result;
    }
    case Tag_If:
    case Tag_Localized:
    case Tag_LocalizedToken:
    case Tag_LocalizedText:
    case Tag_AssignArray:
    case Tag_ReferenceArray:
      return worse(result, HandleBlockTag(id, end));
    default:
      if (id == Tag_Expression || id > Tag_ForContinue) return worse(result, Unimplemented(id));
      return result;
  }
}

int32_t CompilerParser::CloseLoop(int32_t kind, int32_t opcode, const char* name, int32_t popAfter) {
  Resolution_Info* block = blocks[kind].Pop();
  if (!block) {
    String message("Found closing ");
    message += name;
    message += " tag without matching start ";
    message += name;
    return Report(143, message);
  }
  int32_t result = EmitJump(opcode, Label_Start, block->label);
  result = worse(result, EmitLabel(Label_End, block->label));
  if (popAfter) result = worse(result, EmitOpcode(Op_spop));
  delete block;
  return result;
}

int32_t CompilerParser::JumpInBlock(int32_t row) {
  const BlockJump& jump = blockJumps[row];
  Resolution_Info* block = blocks[jump.block].Top();
  if (!block) return Report(jump.error, String(jump.text));
  int32_t result = 0;
  if (jump.firstOpcode) result = EmitJump(jump.firstOpcode, jump.firstKind, block->label);
  return worse(result, EmitJump(Op_jmp, jump.jumpKind, block->label));
}

int32_t CompilerParser::CompileTag(int32_t) {
  if (currentTag == -1) return 0;
  int32_t id = currentTag;
  TagCompiler compile = TagCompilerOf(id);
  int32_t result = compile ? (this->*compile)() : Unimplemented(id);
  currentTag = -1;
  currentTagName = nullptr;
  currentAttributeCode = 0;
  return result;
}

int32_t CompilerParser::NoCode() { return 0; }

int32_t CompilerParser::HandleIfdefStart() {
  int32_t kind = currentTag == Tag_Ifndef ? 1 : 0;
  const String* name = attributes.Slot(0)->text;
  bool defined = application && name && settings.IsDefined(name->CStr(), name->length);
  auto* inner = static_cast<Ifdef_Resolution_Info*>(blocks[Block_Ifdef].Top());
  bool insideFalse = inner && !inner->active;
  int32_t active = !insideFalse && (kind == 0 ? defined : !defined);
  blocks[Block_Ifdef].Push(new Ifdef_Resolution_Info(CurrentLine(), FileName(), active, kind));
  if (active || insideFalse) return 0;
  suspendedOutput = SwapOutput(new NullCompilerOutput);
  return DebugNote("Code generation suspending (entering false TnIFDEF block)");
}

int32_t CompilerParser::HandleIfdefEnd(int32_t kind) {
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
  if (!application || !settings.IsDefined(debug, int32_t(sizeof debug - 1))) return 0;
  return Report(14, text);
}

}  // namespace compiler
