// The compiler program: its options, the compile of every input into one
// output, and the numbered diagnostics.
#pragma once

#include <cstdint>

#include "framework/Application.h"
#include "framework/HashTable.h"
#include "framework/String.h"

class ExternalCallManager;
class File;

namespace compiler {

class CompilerOutput;
class CompilerParser;
class FileOutput;

// Bits of the pedantic masks.
enum PedanticBit : int32_t { Pedantic_Scope = 1, Pedantic_Lock = 2, Pedantic_Capture = 4 };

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

  double TargetVersion() const { return targetVersion; }
  int32_t ConstantSplitSize() const { return constantSplitSize; }
  int32_t DefaultFunctionFlags() const { return defaultFunctionFlags; }
  ExternalCallManager* Builtins() const { return externalCalls; }

protected:
  const char* outputName = "output.tna";
  File* outputFile = nullptr;
  FileOutput* compilerOutput = nullptr;
  int32_t firstInput;
  int32_t stop = 0;
  HashTable<String> defines{true, true};
  ExternalCallManager* externalCalls;
  double targetVersion;
  int32_t constantSplitSize = 0;
  uint8_t doxygen = 0;
  uint8_t lineList = 0;
  int32_t defaultFunctionFlags = -1;
  int32_t pedanticWarnings = 0;
  int32_t pedanticErrors = 0;
  uint8_t warningFlags[100];

private:
  CompilerParser* CreateParser();
  int32_t Fail(CompilerParser* parser);
  int32_t OutputFailed();
};

}  // namespace compiler
