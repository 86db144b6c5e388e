// Each program's application object, as the engine keeps one at the start of
// its program record: its output is the program's page. Also the lookup of
// builtin functions by name that the template compiler asks the engine for.
#include <string>

#include "framework/ExternalCall.h"
#include "framework/Output.h"
#include "tests/host/HostApplication.h"
#include "tests/host/TestHost.h"

namespace testhost {

namespace {

class PageOutput : public Output {
public:
  explicit PageOutput(std::string* page) : page(page) {}
  int32_t Write(const char* text, int32_t length) override {
    std::string_view bytes = length < 0 ? std::string_view(text) : std::string_view(text, size_t(length));
    page->append(bytes);
    return int32_t(bytes.size());
  }
  int32_t Flush() override { return 1; }
  int32_t OutputKind() override { return 0; }

private:
  std::string* page;
};

class PageApplication : public HostApplication {
public:
  explicit PageApplication(std::string* page) : HostApplication(nullptr), output(page) {}
  Output* GetOutput() override { return &output; }

private:
  PageOutput output;
};

}  // namespace

TarnApplication* attach_page_application(Program* program) {
  program->applicationObject = new PageApplication(&program->output);
  return program->applicationObject;
}

}  // namespace testhost

#pragma GCC visibility push(default)
extern "C" {

// The table row of a function that a loaded library offers, or null.
const BuiltinFunction* tnProgram_Lookup_ExternalFunction(TnProgram* program, const char* name, int32_t length) {
  ExternalCallManager* calls = testhost::Program::From(program)->calls;
  if (length < 0) length = int32_t(std::char_traits<char>::length(name));
  ExternalCall* call = calls ? calls->FindFunction(name, length) : nullptr;
  return call ? call->Entry() : nullptr;
}

}  // extern "C"
#pragma GCC visibility pop
