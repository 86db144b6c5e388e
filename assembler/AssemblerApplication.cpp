/*
 * Runs the assembler from the command line. ScanOptions, from the base class, passes each option
 * to the Handle*Option hooks, which set the output path, the verbosity and an early-exit flag. Run
 * then checks that inputs remain and assembles each one in turn. Assembling a file opens it, hands
 * it to an AssemblerParser for Parse, FinalResolution and Write, and turns each failure into a
 * printed error. Diagnostics from the parser come back through ReportDiagnostic as one formatted
 * line on the error stream.
 */
#include "assembler/AssemblerApplication.h"

#include <cstdio>
#include <cstring>

#include "assembler/AssemblerParser.h"
#include "framework/File.h"
#include "framework/Hash.h"

namespace assembler {

namespace {

const char usage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -I               Display system indentification information\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n";

}  // namespace

// firstInput starts at argc, so no input is seen until Run stores the index that ScanOptions
// returns.
AssemblerApplication::AssemblerApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), firstInput(argc) {}

int32_t AssemblerApplication::LongOptionTakesArgument(const char*) { return 0; }

// Only these four letters take the next argument as their value; every other letter, v included,
// takes none.
int32_t AssemblerApplication::ShortOptionTakesArgument(unsigned char letter) {
  return letter == 'W' || letter == 'X' || letter == 'o' || letter == 'w';
}

// Acts on o and v only and accepts every letter by returning 1. Each v raises the verbosity by
// one, so -v -v gives 2.
int32_t AssemblerApplication::HandleShortOption(char letter, const char* value) {
  if (letter == 'o' && value) outputName = value;
  if (letter == 'v') ++verbose;
  return 1;
}

// Both help and version set exitRequested, which makes Run return 0 before any file is read; only
// help prints the usage text.
int32_t AssemblerApplication::HandleLongOption(const char* name, const char*) {
  if (equals_nocase(name, "help")) {
    std::printf(usage, GetProgramName());
    std::fflush(stdout);
    exitRequested = 1;
  } else if (equals_nocase(name, "version")) {
    exitRequested = 1;
  }
  return 1;
}

int32_t AssemblerApplication::PrintError(const String& message) { return WriteMessage(message); }

int32_t AssemblerApplication::ReportDiagnostic(int32_t code, const char* fileName, int32_t line,
                                               const String& message) {
  String text(fileName);
  text += ":";
  text += line;
  text += ": AE_";
  text += code;
  text += ": ";
  text += message;
  text += "\n";
  WriteErrorString(text);
  return 0;
}

int32_t AssemblerApplication::CheckInputs() {
  if (firstInput >= argc) return PrintError(String("No input file specified"));
  return 1;
}

int32_t AssemblerApplication::Assemble(const char* path) {
  // A file that cannot be opened fails at once, and no parser is made for it.
  File* input = GetFileManager()->Open(path, FileRead);
  if (!input) return PrintError("Unable to open '" + String(path) + "': " + GetFileManager()->Error());
  auto* parser = new AssemblerParser(this, input, path, verbose);
  int32_t ok = 0;
  if (!parser->Mapped())
    PrintError("Unable to read '" + String(path) + "': " + input->Error());
  else if (parser->Parse() == 0 && parser->FinalResolution() == 0) {
    // Write gets the output path with its length and the signature; a result of 0 from Write
    // becomes ok = 1.
    ok = parser->Write(outputName, int32_t(std::strlen(outputName)), signature) == 0;
    if (!ok) PrintError("Unable to write '" + String(outputName) + "': " + parser->WriteError());
  }
  // The parser goes first because its destructor releases the mapped text through input, so input
  // must still exist then.
  delete parser;
  delete input;
  return ok;
}

int32_t AssemblerApplication::Run() {
  // A negative result from ScanOptions ends the run with 1; any other result is the index of the
  // first input argument.
  int32_t first = ScanOptions();
  if (first < 0) return 1;
  firstInput = first;
  if (exitRequested) return 0;
  if (!CheckInputs()) return 1;
  // Inputs are assembled in argument order, each written to outputName, and the first failure
  // stops the run with 1.
  for (int32_t i = firstInput; i < argc; ++i)
    if (!Assemble(argv[i])) return 1;
  return 0;
}

}  // namespace assembler
