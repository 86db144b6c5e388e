// tnc: runs tnc1 and then tnasm for every source file, passing the user's
// options on. It reads no source and loads no library itself.
#pragma once

#include <cstdint>

#include "framework/Application.h"
#include "framework/List.h"
#include "framework/String.h"

namespace tnc {

class CompilerFrontendApplication : public ConsoleApplication {
public:
  CompilerFrontendApplication(int argument_count, char** arguments);
  ~CompilerFrontendApplication() override;

  int32_t LongOptionTakesArgument(const char* name) override;
  int32_t ShortOptionTakesArgument(unsigned char letter) override;
  int32_t HandleShortOption(char letter, const char* value) override;
  int32_t HandleLongOption(const char* name, const char* value) override;

  virtual int32_t Run();
  virtual int32_t CheckInputs();
  virtual int32_t PrintError(const String& message);
  virtual const char* TemporaryDirectory() = 0;
  virtual int32_t FindBuiltinLibraries() = 0;
  virtual int32_t RunCompiler(const char* input, const char* output) = 0;
  virtual int32_t RunAssembler(const char* assembly, const char* output) = 0;

protected:
  // Where the output of input goes: -o, else the input with its extension
  // replaced by ".h" (-d), ".tna" (-c) or ".tnc".
  String OutputPath(const char* input) const;
  // -C as the child gets it: "%f" without trailing zeros and point.
  String EngineVersionText() const;

  bool compileOnly = false;
  int32_t firstInput = 0;
  bool exitRequested = false;
  const char* output = nullptr;
  const char* suppressList = nullptr;
  const char* enableList = nullptr;
  const char* abortList = nullptr;
  const char* builtinDirectory = nullptr;
  const char* pedanticWarnings = nullptr;
  const char* pedanticErrors = nullptr;
  double engineVersion;
  int32_t constantSplitBytes = 0;
  bool doxygen = false;
  bool compressWhitespace = false;
  bool noTextOutput = false;
  List<String> defines{true};
};

}  // namespace tnc
