#include "compiler/DoxygenCompilerParser.h"

#include <cstring>

#include "compiler/CompilerOutput.h"

namespace compiler {

DoxygenCompilerParser::DoxygenCompilerParser(CompilerOutput* output, const CompileSettings& settings,
                                             CompilerApplication* application)
    : SilentEmit<FileCompilerParser>(nullptr, settings, application, 0, output) {}

DoxygenCompilerParser::~DoxygenCompilerParser() { output->Flush(); }

// Only the comments of the top level document the file. A "*/" inside
// would end the comment early, so it is broken up.
int32_t DoxygenCompilerParser::CommentText(const char* text, int32_t length) {
  if (state->InFunction()) return 0;
  Write("/*");
  const char* end = text + length;
  while (text < end) {
    const char* close = static_cast<const char*>(std::memchr(text, '*', size_t(end - text)));
    if (!close || close + 1 == end) {
      output->Write(text, int32_t(end - text));
      break;
    }
    output->Write(text, int32_t(close + 1 - text));
    if (close[1] == '/') Write(" ");
    text = close + 1;
  }
  Write("*/\n");
  return 0;
}

int32_t DoxygenCompilerParser::EmitFunction(const char* name, int32_t length, int32_t qualifiers,
                                            int32_t, int32_t) {
  if (qualifiers & Function_External) return 0;
  Write("value ");
  output->Write(name, length);
  Write("( ");
  return 0;
}

int32_t DoxygenCompilerParser::EmitEndFunction() {
  Write(" );\n");
  return 0;
}

// A parameter without a name would not read as a declaration: it is named
// after its position.
int32_t DoxygenCompilerParser::EmitParameter(const char* name, int32_t length, int32_t index,
                                             int32_t byValue) {
  if (index != 0) Write(", ");
  Write(byValue ? "value " : "variable ");
  if (length > 0) {
    output->Write(name, length);
  } else {
    String stand("param");
    stand += index + 1;
    output->Write(stand.data, stand.length);
  }
  return 0;
}

}  // namespace compiler
