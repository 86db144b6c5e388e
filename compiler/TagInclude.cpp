// Inclusion of another source file at the place of the tag.
#include <cstring>

#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"

namespace compiler {

int32_t CompilerParser::CompileInclude() {
  const String* name = attributes.Slot(0)->text;
  if (!name || !application) return 0;
  // The current file is not on the include stack, so a file including
  // itself is caught one level down.
  for (Tokenizer* waiting = includes.Top(); waiting; waiting = includes.Next()) {
    const String& open = waiting->Name();
    if (open.length == name->length && name->length > 0 &&
        std::memcmp(open.data, name->data, size_t(name->length)) == 0) {
      Report<Diag::IncludeRecursive>();
      return 2;
    }
  }
  auto* included = new Tokenizer(application->GetFileManager());
  if (!included->Open(name->CStr())) {
    int32_t result = Report<Diag::IncludeNotOpened>(*name, included->Error());
    delete included;
    return result;
  }
  pendingInclude.reset(included);
  return 0;
}

int32_t CompilerParser::TagEnd(const TagEntry* entry, const char* text, int32_t length) {
  int32_t result = Parser::TagEnd(entry, text, length);
  if (pendingInclude) BeginInclude(pendingInclude.release());
  return result;
}

}  // namespace compiler
