// Code of the HTTP request tag and the commerce tag: each opens a loop
// block over the responses, with the engine's string stack pushed around it.
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

enum { CallSlots = 10 };

}  // namespace

int32_t CompilerParser::CompileCall() {
  if (!Given(0) || !Given(1))
    return Report<Diag::CallNeedsActionMethod>();
  int32_t used = 0;
  for (int32_t i = 0; i < CallSlots; i++)
    if (Given(i)) used = i + 1;
  int32_t label = NewLabel();
  blocks[Block_Call].Push(new Resolution_Info(label, CurrentLine(), FileName()));
  int32_t result = EmitOpcode(Op_spush);
  // Below 5 only the first eight slots have an instruction of their own;
  // a request that uses more takes the form of 5 and later.
  int32_t pushed, opcode, minor;
  if (TargetVersion() >= 5.0 || used > 8) {
    pushed = used <= 5 ? 5 : used <= 8 ? 8 : used;
    opcode = Op_httpn;
    minor = 7;
  } else if (used <= 5) {
    pushed = 5;
    opcode = Op_http;
    minor = 0;
  } else {
    pushed = 8;
    opcode = Op_http_cf;
    minor = 4;
  }
  if (minor) {
    if (int32_t failed = EmitVersion(1, minor)) return failed;
  }
  result = Worse(result, PushSlots(0, pushed));
  result = Worse(result, opcode == Op_httpn ? EmitJumpCount(opcode, Label_End, label, pushed)
                                            : EmitJump(opcode, Label_End, label));
  return Worse(result, EmitLabel(Label_Start, label));
}

int32_t CompilerParser::CompileCommerce() {
  if (!Given(0)) return Report<Diag::CommerceNeedsMethod>();
  int32_t result = PushSlots(0, 3);
  int32_t label = NewLabel();
  blocks[Block_Commerce].Push(new Resolution_Info(label, CurrentLine(), FileName()));
  result = Worse(result, EmitOpcode(Op_spush));
  result = Worse(result, EmitJump(Op_commerce, Label_End, label));
  return Worse(result, EmitLabel(Label_Start, label));
}

}  // namespace compiler
