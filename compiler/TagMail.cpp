// Code of the mail tags: a loop over the messages of a POP3 mailbox, and a
// message sent by SMTP whose body is the output up to the end tag.
#include <cstring>

#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

enum SmtpSlot { To, From, Mailhost, Cc, Subject, Port, Flags, User, Password, SmtpSlots };

}  // namespace

int32_t CompilerParser::CompilePop() {
  if (!Given(0) || !Given(1) || !Given(2) || !Given(3))
    return Report<Diag::PopNeedsMailbox>();
  int32_t result = PushSlots(0, 4);
  int32_t label = NewLabel();
  blocks[Block_Pop].Push(new Resolution_Info(label, CurrentLine(), FileName()));
  result = Worse(result, EmitJump(Op_pop3, Label_End, label));
  return Worse(result, EmitLabel(Label_Start, label));
}

int32_t CompilerParser::CompilePopDelete() {
  if (!blocks[Block_Pop].Top()) return Report<Diag::PopDeleteOutside>();
  return EmitOpcode(Op_pop3_delete);
}

int32_t CompilerParser::CompileSmtp() {
  if (smtpBlock) return Report<Diag::SmtpNested>();
  if (!Given(To) || !Given(From) || !Given(Mailhost))
    return Report<Diag::SmtpNeedsAddresses>();
  int32_t label = NewLabel();
  int32_t result = EmitSmtp(label);
  smtpBlock = new Resolution_Info(label, CurrentLine(), FileName());
  return result;
}

// The operands and the send instruction; the longer form needs 5.18, so an
// older target decides between the forms at run time.
int32_t CompilerParser::EmitSmtp(int32_t label) {
  int32_t used = 0;
  for (int32_t i = 0; i < SmtpSlots; i++)
    if (Given(i)) used = i + 1;
  if (used <= Port) {
    int32_t result = PushSlots(0, Port);
    return Worse(result, EmitJump(Op_smtp, Label_End, label));
  }
  if (!Given(Port))
    attributes.Slot(Port)->SetConstant(ConstantId("25", 2, Escape_Backslash), Value_String);
  if (TargetVersion() >= 5.18) {
    int32_t result = EmitVersion(1, 10);
    result = Worse(result, PushSlots(0, used));
    return Worse(result, EmitJumpCount(Op_smtpn, Label_End, label, used));
  }
  int32_t version = VariableIndex("tarnversion", 11, Scope_System);
  int32_t result = PushSlots(0, Port);
  result = Worse(result, EmitOpcode(Op_pushs, version));
  result = Worse(result, EmitOperandText(Op_pushf, "5.18", 4, 0));
  result = Worse(result, EmitOpcode(Op_lt));
  result = Worse(result, EmitJump(Op_jmp_eq, Label_VersionTestANew, label));
  result = Worse(result, EmitJump(Op_smtp, Label_End, label));
  result = Worse(result, EmitJump(Op_jmp, Label_Start, label));
  result = Worse(result, EmitLabel(Label_VersionTestANew, label));
  result = Worse(result, PushSlots(Port, used));
  result = Worse(result, EmitJumpCount(Op_smtpn, Label_End, label, used));
  return Worse(result, EmitLabel(Label_Start, label));
}

}  // namespace compiler
