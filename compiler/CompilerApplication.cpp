/*
 * Runs the compiler from the command line. Options are scanned first and fill the shared settings,
 * the warning and pedantic masks and the output name. Every remaining argument is then compiled in
 * order by one parser into one buffered output file, and the kind of parser is picked once from -d
 * or -L. Diagnostics come back through ReportDiagnostic, which decides whether a warning stops the
 * compile. On any failure the parser, the output and the file are torn down in a fixed order, and
 * the partly written output file is deleted.
 */
#include "compiler/CompilerApplication.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/CompilerOutput.h"
#include "compiler/CoverageCompilerParser.h"
#include "compiler/DoxygenCompilerParser.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/Tokenizer.h"
#include "framework/ExternalCall.h"
#include "framework/File.h"
#include "framework/Hash.h"
#include "framework/Number.h"

namespace compiler {

namespace {

// Printed by --help, with the program name in place of %s.
const char usage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -b <file>        Search .DLL/.so <file> for unresolved function calls\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -P <value>       Error on various pedantic settings\n"
    "  -p <value>       Warn on various pedantic settings\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "  -L               Generate a list of line numbers containing code\n"
    "  -D <token>       Define a value for use in TnIFDEF and TnIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "<value> for -p and -P is bitmask, with\n"
    "  1                Notice unscoped variables\n";

// Bits of settings.defaultFunctionFlags; the -f and -F cases treat the value -1 as not yet set.
enum FunctionFlags : int32_t { Function_Html = 1, Function_Text = 2, Function_Compress = 4 };

constexpr int32_t openForOutput = 2 | 4 | 8;  // write, create, truncate

// The lengths must agree before any compare, so a prefix such as "he" never matches "help" and no
// bytes past length are compared.
bool equals_nocase(const char* text, int32_t length, const char* word) {
  return int32_t(std::strlen(word)) == length && compare_nocase(text, word, uint32_t(length)) == 0;
}

// Calls each(piece, length) for the comma-separated pieces of list (the
// last piece too, even when empty); stops at the first that fails.
template <class Each>
bool for_each_piece(const char* list, Each each) {
  for (const char* start = list;;) {
    const char* comma = std::strchr(start, ',');
    // A piece with no comma after it runs to the terminator: "3,,7" gives "3", an empty piece and
    // "7", and "1," ends with an empty piece.
    int32_t length = comma ? int32_t(comma - start) : int32_t(std::strlen(start));
    if (!each(start, length)) return false;
    if (!comma) return true;
    start = comma + 1;
  }
}

}  // namespace

// firstInput starts at argc, so no argument counts as an input until Run stores where the options
// ended.
CompilerApplication::CompilerApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), firstInput(argc) {
  // The settings hold the builtin manager, which the destructor frees; each -b registers a library
  // with it.
  settings.builtins = new ExternalCallManager(this);
}

// The output holds a pointer to outputFile, so it is deleted before the file.
CompilerApplication::~CompilerApplication() {
  delete compilerOutput;
  delete outputFile;
  delete settings.builtins;
}

// No long option takes a value, so --help and --version stand alone.
int32_t CompilerApplication::LongOptionTakesArgument(const char*) { return 0; }

int32_t CompilerApplication::ShortOptionTakesArgument(unsigned char letter) {
  // strchr also finds the terminator when letter is 0, so that case has to be ruled out
  // separately.
  return std::strchr("CDOPWXbopw", letter) != nullptr && letter != 0;
}

// Unknown long options are accepted and ignored, since this always returns 1. --help prints the
// usage, and --version only sets stop, so Run ends with 0 before compiling anything.
int32_t CompilerApplication::HandleLongOption(const char* name, const char*) {
  int32_t length = int32_t(std::strlen(name));
  if (equals_nocase(name, length, "help")) {
    std::printf(usage, GetProgramName());
    std::fflush(stdout);
    stop = 1;
  } else if (equals_nocase(name, length, "version")) {
    stop = 1;
  }
  return 1;
}

int32_t CompilerApplication::HandleShortOption(char letter, const char* value) {
  // A value-taking letter at the very end of the command line gets no
  // value; it changes nothing then, and the run ends without inputs.
  if (!value && ShortOptionTakesArgument((unsigned char)letter)) return 1;
  // Letters with no case here, unknown ones included, change nothing and are accepted.
  switch (letter) {
    case 'b':
      if (!settings.builtins->RegisterLibrary(value)) {
        String message("Unable to register .DLL/.so '");
        message += value;
        message += "': ";
        message += settings.builtins->Error();
        return PrintError(message);
      }
      return 1;
    case 'o': outputName = value; return 1;
    // atof yields 0.0 for text that is not a number.
    case 'C': settings.targetVersion = std::atof(value); return 1;
    case 'D': return Define(value);
    case 'w': return SetWarnings(value, Warning_Suppressed, 1);
    case 'W': return SetWarnings(value, Warning_Suppressed, 0);
    case 'X': return SetWarnings(value, Warning_IsError, 1);
    case 'p': return SetPedantic(value, 0);
    case 'P': return SetPedantic(value, 1);
    case 'd': doxygen = 1; return 1;
    case 'L': lineList = 1; return 1;
    case 'O': {
      int32_t bytes = std::atoi(value);
      settings.constantSplitSize = bytes > 0 ? bytes : 0;  // 0 or less: no splitting
      return 1;
    }
    case 'f': {
      int32_t& flags = settings.defaultFunctionFlags;
      // From the unset state, -f turns on all three bits (7); otherwise it only adds compression.
      // So -f then -F gives 7 then 4, and -F then -f gives 0 then 4.
      flags = flags == -1 ? 7 : (flags | Function_Compress);
      return 1;
    }
    case 'F': {
      int32_t& flags = settings.defaultFunctionFlags;
      // From the unset state, -F leaves no bits set; otherwise it clears html and text and keeps
      // compression.
      flags = flags == -1 ? 0 : (flags & ~(Function_Html | Function_Text));
      return 1;
    }
    default:
      return 1;
  }
}

int32_t CompilerApplication::PrintError(const String& message) { return WriteMessage(message); }

int32_t CompilerApplication::CheckInputs() {
  // Run has already stored the index that follows the options, so a value equal to argc means only
  // options were given.
  if (firstInput >= argc) return PrintError(String("No input file specified"));
  if (doxygen && lineList) return PrintError(String("Only one of -d or -L may be specified"));
  return 1;
}

// Anything left from an earlier call is dropped first. If the open fails, outputFile is null, so
// Fail deletes no file.
int32_t CompilerApplication::CreateOutput() {
  delete compilerOutput;
  compilerOutput = nullptr;
  delete outputFile;
  outputFile = GetFileManager()->Open(outputName, openForOutput);
  if (!outputFile) {
    String message("Unable to create '");
    message += outputName;
    message += "': ";
    message += GetFileManager()->Error();
    return PrintError(message);
  }
  // The output buffers up to 65536 bytes before writing to the file. A write failure is recorded
  // in the output, not returned here.
  compilerOutput = new FileOutput(outputFile, 65536);
  return 1;
}

int32_t CompilerApplication::IsDefined(const char* text, int32_t length) {
  return settings.IsDefined(text, length);
}

int32_t CompilerApplication::Define(const char* token) {
  settings.defines.Insert(new String(token));
  return 1;
}

int32_t CompilerApplication::WarningEnabled(int32_t id) {
  return settings.WarningEnabled(id);
}

int32_t CompilerApplication::ReportDiagnostic(int32_t id, const char* file, int32_t line,
                                              const String& message, int32_t* reported) {
  if (reported) *reported = 0;
  bool error = id >= warning_count;
  if (!error && !WarningEnabled(id)) return 1;
  String text(file);
  text += ":";
  text += line;
  text += error ? ": CE_" : ": CW_";
  text += id;
  text += ": ";
  text += message;
  text += "\n";
  WriteErrorString(text);
  if (reported) *reported = 1;
  if (error) return 0;
  // A printed warning fails the compile only if -X marked it as an error.
  return settings.WarningIsError(id) ? 0 : 1;
}

// bits is the flag to set or clear in each chosen warning's entry: -w sets suppression, -W clears
// it and -X sets the error flag.
int32_t CompilerApplication::SetWarnings(const char* list, int32_t bits, int32_t set) {
  auto apply = [&](int32_t id) {
    uint8_t& flags = settings.warningFlags[id];
    flags = set ? uint8_t(flags | bits) : uint8_t(flags & ~bits);
  };
  if (equals_nocase(list, int32_t(std::strlen(list)), "all")) {
    // "all" covers the ids from 0 up to warning_count - 1.
    for (int32_t id = 0; id < warning_count; id++) apply(id);
    return 1;
  }
  bool valid = for_each_piece(list, [&](const char* piece, int32_t length) {
    int32_t error = 0;
    // An empty piece becomes id 0 and is rejected, so "1,,2" and "3," are invalid. Pieces before a
    // bad one have already been applied.
    int32_t id = length ? parse_int(piece, length, &error) : 0;
    if (error || id < 1 || id > warning_count) return false;
    // warning_count itself passes the range check but is not applied.
    if (id < warning_count) apply(id);
    return true;
  });
  if (valid) return 1;
  String message("Invalid list of warning numbers '");
  message += list;
  message += "'.  Must be 'all' or comma separated list of values between 1 and ";
  message += warning_count;
  return PrintError(message);
}

int32_t CompilerApplication::SetPedantic(const char* list, int32_t error) {
  // The reference picks the mask that the whole list adds to: -P adds to the errors, -p to the
  // warnings. Bits are only ever added, never cleared.
  int32_t& mask = error ? settings.pedanticErrors : settings.pedanticWarnings;
  if (equals_nocase(list, int32_t(std::strlen(list)), "all")) {
    // -1 sets every bit, including any that no name below covers.
    mask = -1;
    return 1;
  }
  static const struct {
    const char* name;
    int32_t bit;
  } names[] = {{"scope", Pedantic_Scope}, {"lock", Pedantic_Lock}, {"capture", Pedantic_Capture}};
  String bad;
  bool valid = for_each_piece(list, [&](const char* piece, int32_t length) {
    for (const auto& entry : names) {
      if (equals_nocase(piece, length, entry.name)) {
        mask |= entry.bit;
        return true;
      }
    }
    // The failing piece is copied for the message; the pieces before it have already set their
    // bits.
    bad.Assign(piece, length);
    return false;
  });
  if (valid) return 1;
  String message("Invalid pedantic option '");
  message += bad;
  message += "'.  Must be 'all' or type 'tnc --help' for list of valid options.";
  return PrintError(message);
}

int32_t CompilerApplication::PedanticWarnings() { return settings.pedanticWarnings; }
int32_t CompilerApplication::PedanticErrors() { return settings.pedanticErrors; }
int32_t CompilerApplication::OutputIsPlainFile() { return 1; }

// doxygen is tested first, although CheckInputs already refuses -d and -L together. The file
// parser gets no tokenizer here; Run attaches one for each input.
CompilerParser* CompilerApplication::CreateParser() {
  if (doxygen) return new DoxygenCompilerParser(compilerOutput, settings, this);
  if (lineList) return new CoverageCompilerParser(compilerOutput, settings, this);
  return new FileCompilerParser(nullptr, settings, this, 0, compilerOutput);
}

int32_t CompilerApplication::Run() {
  // A negative result means the option scan failed, and the run exits with 1. Otherwise the result
  // is the index of the first input.
  int32_t scanned = ScanOptions();
  if (scanned < 0) return 1;
  firstInput = scanned;
  // After --help or --version, nothing is compiled and no file is created.
  if (stop) return 0;
  if (!CheckInputs() || !CreateOutput()) return Fail(nullptr);
  CompilerParser* parser = CreateParser();
  for (int32_t i = firstInput; i < argc; i++) {
    // Each input gets its own tokenizer. It is attached only while that file parses and is
    // detached before it is deleted, so the parser keeps no pointer to a freed tokenizer.
    Tokenizer* tokenizer = new Tokenizer(GetFileManager());
    if (!tokenizer->Open(argv[i])) {
      String message("Unable to open '");
      message += argv[i];
      message += "': ";
      message += tokenizer->Error();
      PrintError(message);
      delete tokenizer;
      return Fail(parser);
    }
    parser->SetTokenizer(tokenizer);
    // Set before the last Parse, so the end-of-compile work runs once, at the end of that file.
    if (i == argc - 1) parser->SetLastFile();
    int32_t failed = parser->Parse();
    parser->SetTokenizer(nullptr);
    delete tokenizer;
    // A failed parse or a failed write stops the run before the next input.
    if (failed || compilerOutput->Failed()) return Fail(parser);
  }
  delete parser;  // flushes the output
  // The final flush can fail as well, so the output is checked again once the parser is gone. Null
  // is passed because the parser is already deleted.
  if (compilerOutput->Failed()) return Fail(nullptr);
  delete compilerOutput;
  compilerOutput = nullptr;
  delete outputFile;
  outputFile = nullptr;
  return 0;
}

// Reports a recorded write failure, naming the output file, and returns 1 when there was one.
int32_t CompilerApplication::OutputFailed() {
  if (!compilerOutput->Failed()) return 0;
  String message("Unable to write '");
  message += outputName;
  message += "': ";
  message += compilerOutput->Error();
  PrintError(message);
  return 1;
}

// The parser is deleted before the output it flushes into, and the output before its file. Only
// then is the file deleted by name, and only when it is a plain file. Always returns 1, the run's
// exit status.
int32_t CompilerApplication::Fail(CompilerParser* parser) {
  if (compilerOutput) OutputFailed();
  delete parser;  // its last flush lands in a file that goes away
  delete compilerOutput;
  compilerOutput = nullptr;
  if (outputFile) {
    delete outputFile;
    outputFile = nullptr;
    if (OutputIsPlainFile()) GetFileManager()->Delete(outputName);
  }
  return 1;
}

}  // namespace compiler
