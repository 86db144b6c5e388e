// Localized texts: a TnLOCALIZED block holds one text per language, which
// the assembler stores under the block's id; the program looks the text up
// at run time, with TnLOCALIZED-TOKEN values filled in.
#include "compiler/CompilerParser.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

// Slots of the localized tags; the block keeps its ID, NAME and the current
// LANGUAGE apart from the attribute list, which the tags inside reuse.
enum LocalizedSlot { Language = 2, Id = 3, Name = 5 };

}  // namespace

int32_t CompilerParser::StartLocalized(int32_t) {
  savedLocalizedLevel = currentOutputLevel;
  SetOutputLevel(0);
  localizedTextLevel = 7;
  localizedTextCount = 0;
  for (int32_t i = 0; i <= Name; i++) localizedSlots.Slot(i)->Empty();
  if (!localizedOpen) openLocalized.Push(new Resolution_Info(0, CurrentLine(), FileName()));
  localizedOpen = 1;
  return 0;
}

// Every block gets an id of its own: a repeated or missing one (the file
// name stands in) is made unique with a counter.
int32_t CompilerParser::CompileLocalized() {
  AttributeValue* id = attributes.Slot(Id);
  if (!id->text || localizedIds.Find(id->text->data, id->text->length)) {
    String unique(id->text ? *id->text : FileName());
    unique += "-";
    unique += localizedIdCounter++;
    id->Empty();
    id->SetText(unique.data, unique.length, Value_String);
  }
  localizedIds.Insert(new String(*id->text));
  MoveValue(localizedSlots.Slot(Id), id);
  MoveValue(localizedSlots.Slot(Name), attributes.Slot(Name));
  return 0;
}

int32_t CompilerParser::StartLocalizedText(int32_t) {
  if (localizedCollector)
    return Report<Diag::LocalizedTextNested>();
  localizedCollector = new String();
  SetOutputLevel(localizedTextLevel);
  attributes.Slot(Language)->Empty();
  localizedSlots.Slot(Language)->Empty();
  if (++localizedTextCount > 1) return EmitVersion(1, 8);
  return 0;
}

int32_t CompilerParser::CompileLocalizedText() {
  MoveValue(localizedSlots.Slot(Language), attributes.Slot(Language));
  return 0;
}

int32_t CompilerParser::EndLocalizedText(int32_t) {
  if (!localizedCollector) return 0;
  int32_t result = 0;
  const String* language = localizedSlots.Slot(Language)->text;
  const String* id = localizedSlots.Slot(Id)->text;
  if (!language) {
    result = Report<Diag::LocalizedTextNeedsLanguage>();
  } else {
    const String& name = id ? *id : FileName();
    result = EmitLocalized(language->data, language->length, name.data, name.length,
                           localizedCollector->data, localizedCollector->length);
    localizedSlots.Slot(Language)->Empty();
  }
  delete localizedCollector;
  localizedCollector = nullptr;
  SetOutputLevel(0);
  return result;
}

int32_t CompilerParser::CompileLocalizedToken() {
  if (localizedCollector)
    return Report<Diag::LocalizedTokenInText>();
  return CompileAssign();
}

int32_t CompilerParser::EndLocalized(int32_t) {
  if (!localizedOpen) return 0;
  localizedOpen = 0;
  delete openLocalized.Pop();
  int32_t result = 0;
  if (const String* id = localizedSlots.Slot(Id)->text) {
    int32_t constant = ConstantId(id->data, id->length, Escape_Backslash);
    if (localizedSlots.Given(Name)) {
      result = EmitOpcode(Op_localizev, constant);
      result = Worse(result, localizedSlots.EmitAssignment(-1, Name, -1, -1, nullptr, 0));
    } else {
      result = EmitOpcode(Op_localize, constant);
    }
  }
  SetOutputLevel(savedLocalizedLevel);
  return result;
}

}  // namespace compiler
