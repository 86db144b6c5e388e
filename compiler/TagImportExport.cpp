// Code of the tags that read records from a delimited file, one loop pass
// per record, and write records to one.
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

int32_t CompilerParser::CompileImport() {
  enum { File, Delimiter, Fields, Filter, Type };
  if (!Given(File) || !Given(Fields) || !Given(Delimiter))
    return Report<Diag::ImportNeedsFileFieldsDelimiter>();
  const char* text;
  int32_t length, braced;
  bool filtered = Given(Filter) && attributes.Slot(Filter)->FilterText(&text, &length, &braced) &&
                  length > 0;
  if (filtered) {
    if (int32_t result = CompileFilterSlot(Filter, Type)) return result;
  }
  int32_t result = PushSlots(0, filtered ? 4 : 3);
  int32_t label = NewLabel();
  blocks[Block_Import].Push(new Resolution_Info(label, CurrentLine(), FileName()));
  result = Worse(result, EmitJump(filtered ? Op_importf : Op_import, Label_End, label));
  return Worse(result, EmitLabel(Label_Start, label));
}

int32_t CompilerParser::CompileExport() {
  if (!Given(0) || !Given(1) || !Given(2))
    return Report<Diag::ExportNeedsFileFieldsDelimiter>();
  return EmitSlotsAnd(3, Op_export);
}

}  // namespace compiler
