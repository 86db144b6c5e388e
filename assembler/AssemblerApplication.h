// The assembler program: options, the run over the input files and the
// AE_ error lines.
#pragma once

#include <cstdint>

#include "framework/Application.h"
#include "framework/String.h"

namespace assembler {

class AssemblerApplication : public ConsoleApplication {
public:
  AssemblerApplication(int argc, char** argv);

  int32_t LongOptionTakesArgument(const char* name) override;
  int32_t ShortOptionTakesArgument(unsigned char letter) override;
  int32_t HandleShortOption(char letter, const char* value) override;
  int32_t HandleLongOption(const char* name, const char* value) override;
  virtual int32_t Run();
  virtual int32_t CheckInputs();
  virtual int32_t PrintError(const String& message);
  virtual int32_t ReportDiagnostic(int32_t code, const char* fileName, int32_t line, const String& message);

protected:
  // Set by -o; Write receives this path for every input.
  const char* outputName = "output.tnc";
  int32_t verbose = 0;
  // Index into argv of the first input file once the options are scanned.
  int32_t firstInput;
  // Nonzero after --help or --version; Run then returns 0 without assembling.
  int32_t exitRequested = 0;
  // Passed as it is to AssemblerParser::Write.
  uint8_t signature[16] = {};

private:
  int32_t Assemble(const char* path);
};

}  // namespace assembler
