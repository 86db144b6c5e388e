// The compiler program: its options, the compile of every input into one
// output, and the numbered diagnostics.
#pragma once

#include <cstdint>

#include "compiler/CompileSettings.h"
#include "framework/Application.h"
#include "framework/String.h"

class File;

namespace compiler {

class CompilerOutput;
class CompilerParser;
class FileOutput;

class CompilerApplication : public ConsoleApplication {
public:
  CompilerApplication(int argc, char** argv);
  ~CompilerApplication() override;

  int32_t LongOptionTakesArgument(const char* name) override;
  int32_t ShortOptionTakesArgument(unsigned char letter) override;
  int32_t HandleShortOption(char letter, const char* value) override;
  int32_t HandleLongOption(const char* name, const char* value) override;

  virtual int32_t Run();
  virtual int32_t CheckInputs();
  virtual int32_t CreateOutput();
  virtual int32_t IsDefined(const char* text, int32_t length);
  virtual int32_t PrintError(const String& message);
  // Prints one diagnostic line; 0 when it counts as an error.
  virtual int32_t ReportDiagnostic(int32_t id, const char* file, int32_t line,
                                   const String& message, int32_t* reported);
  virtual int32_t WarningEnabled(int32_t id);
  virtual int32_t SetWarnings(const char* list, int32_t bits, int32_t set);
  virtual int32_t SetPedantic(const char* list, int32_t error);
  virtual int32_t Define(const char* token);
  virtual int32_t PedanticWarnings();
  virtual int32_t PedanticErrors();
  // Whether a failed run may delete the output: never a device or the like.
  virtual int32_t OutputIsPlainFile();

  // What the options set; every parser of the run reads this one value.
  const CompileSettings& Settings() const { return settings; }

protected:
  const char* outputName = "output.tna";
  File* outputFile = nullptr;
  FileOutput* compilerOutput = nullptr;
  int32_t firstInput;
  int32_t stop = 0;
  CompileSettings settings;  // the defines, libraries, target, flags, masks and warnings
  uint8_t doxygen = 0;
  uint8_t lineList = 0;

private:
  CompilerParser* CreateParser();
  int32_t Fail(CompilerParser* parser);
  int32_t OutputFailed();
};

}  // namespace compiler
