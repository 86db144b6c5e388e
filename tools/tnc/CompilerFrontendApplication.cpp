/*
 * Turns the tnc command line into settings and then builds each input file in turn. The option
 * hooks fill the fields, and Run then checks the inputs, finds the builtin libraries and loops
 * over the inputs. With -c or -d, RunCompiler writes the target directly. Otherwise it writes to a
 * temporary assembly file, and RunAssembler turns that file into the target. A subclass supplies
 * the temporary directory, the builtin lookup and both steps. --help and --version set
 * exitRequested, so Run returns 0 without looking at any input.
 */
#include "tools/tnc/CompilerFrontendApplication.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/File.h"
#include "framework/Hash.h"

namespace tnc {

namespace {

// The text printed by --version, and the source of the default engine version 5.2.
constexpr const char* default_engine_version = "5.20";

// A printf format whose only conversion is the %s for the program name.
constexpr const char* usage_text =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -B <directory>   Location of builtin shared images\n"
    "                   (overrides TNC_LIB environment variable)\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <filename>    Place the output of compilation in <filename>\n"
    "  -c               Compile only\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "                   (implies -c)\n"
    "  -D <token>       Define a symbol to be detected by TnIFDEF and TnIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "\n"
    "<level> may be one or a comma separated list of the following:\n"
    "    scope     Warn or error on unscoped variables.\n"
    "    lock      Warn or error on TnFUNCTIONRETURN inside TnLOCKFILE.\n"
    "    capture   Warn or error on TnFUNCTIONRETURN inside TnCAPTURE.\n"
    "  or\n"
    "    all     All of the above options.\n"
    "\n";

}  // namespace

// The version starts as atof("5.20") = 5.2, so the default matches what --version prints.
CompilerFrontendApplication::CompilerFrontendApplication(int argument_count, char** arguments)
    : ConsoleApplication(argument_count, arguments), engineVersion(atof(default_engine_version)) {}

CompilerFrontendApplication::~CompilerFrontendApplication() = default;

// No long option takes a value.
int32_t CompilerFrontendApplication::LongOptionTakesArgument(const char*) { return 0; }

int32_t CompilerFrontendApplication::ShortOptionTakesArgument(unsigned char letter) {
  // The letter != 0 test is needed because strchr also finds the terminating NUL, so letter 0
  // would otherwise count as taking a value.
  return strchr("BCDOPWXopw", letter) != nullptr && letter != 0;
}

int32_t CompilerFrontendApplication::HandleShortOption(char letter, const char* value) {
  switch (letter) {
    case 'B': builtinDirectory = value; break;
    case 'c': compileOnly = true; break;
    case 'C':
      // A missing or non-numeric value gives atof 0.0, which is below 4 and is reported. The range
      // is 4 to 10 inclusive, and the value is kept either way.
      engineVersion = atof(value ? value : "");
      if (engineVersion < 4 || engineVersion > 10)
        PrintError(String("Invalid engine version number ") + (value ? value : ""));
      break;
    // -d also sets compileOnly, so OutputPath picks ".h" and Run takes the path with no assembler.
    case 'd': doxygen = compileOnly = true; break;
    // Each -D appends a new String, in the order given, and a missing value becomes an empty
    // string.
    case 'D': defines.Insert(new String(value ? value : ""), ListPosition::Back); break;
    case 'f': compressWhitespace = true; break;
    case 'F': noTextOutput = true; break;
    case 'o': output = value; break;
    // atoi turns a missing or non-numeric value into 0.
    case 'O': constantSplitBytes = atoi(value ? value : ""); break;
    case 'p': pedanticWarnings = value; break;
    case 'P': pedanticErrors = value; break;
    case 'w': suppressList = value; break;
    case 'W': enableList = value; break;
    case 'X': abortList = value; break;
    default: break;  // -v and unknown letters change nothing
  }
  // Every letter is accepted, unknown ones included.
  return 1;
}

int32_t CompilerFrontendApplication::HandleLongOption(const char* name, const char*) {
  // "help" and "version" are matched without regard to case, and every other name is ignored. Both
  // set exitRequested, so Run stops before CheckInputs.
  if (equals_nocase(name, "help")) {
    printf(usage_text, GetProgramName());
    exitRequested = true;
  } else if (equals_nocase(name, "version")) {
    fputs(default_engine_version, stdout);
    exitRequested = true;
  }
  return 1;
}

int32_t CompilerFrontendApplication::CheckInputs() {
  // At least one argument must follow the options.
  if (firstInput < argc) return 1;
  return PrintError(String("No input file specified"));
}

int32_t CompilerFrontendApplication::PrintError(const String& message) { return WriteMessage(message); }

String CompilerFrontendApplication::OutputPath(const char* input) const {
  // A single -o names the target of every input.
  if (output) return String(output);
  // Only a '.' in the file name itself starts an extension.
  const char* dot = nullptr;
  // A '/' or '\\' forgets any earlier dot. "dir.v2/page" keeps its whole name and becomes
  // "dir.v2/page.tnc", while "a/b.x.tn" cuts at the last dot and becomes "a/b.x.tnc".
  for (const char* p = input; *p; ++p) {
    if (*p == '.') dot = p;
    else if (*p == '/' || *p == '\\') dot = nullptr;
  }
  int32_t stem = static_cast<int32_t>(dot ? dot - input : strlen(input));
  String path(input, stem);
  path += doxygen ? ".h" : compileOnly ? ".tna" : ".tnc";
  return path;
}

String CompilerFrontendApplication::EngineVersionText() const {
  char text[64];
  // 5.2 prints as "5.200000", which becomes "5.2". 10.0 prints as "10.000000", becomes "10." and
  // then "10". The point stops the zero loop, so zeros before it stay.
  snprintf(text, sizeof text, "%f", engineVersion);
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == '0') --length;
  if (length > 0 && text[length - 1] == '.') --length;
  return String(text, static_cast<int32_t>(length));
}

int32_t CompilerFrontendApplication::Run() {
  // ScanOptions returns the index of the first input, or a negative value after an option error.
  firstInput = ScanOptions();
  if (firstInput < 0) return 1;
  // --help and --version end the run with status 0, even when there are no inputs.
  if (exitRequested) return 0;
  if (!CheckInputs()) return 1;
  // The builtin libraries are found once, before any input is compiled.
  if (!FindBuiltinLibraries()) return 1;
  FileManager* files = GetFileManager();
  // The loop stops at the first input that fails, and targets built before it are kept.
  for (int i = firstInput; i < argc; ++i) {
    String target = OutputPath(argv[i]);
    if (compileOnly) {
      if (!RunCompiler(argv[i], target.data)) return 1;
      continue;
    }
    char* assembly = nullptr;
    // The name is joined without a separator, so TemporaryDirectory() must end in one for the file
    // to land inside that directory.
    String prefix = String(TemporaryDirectory()) + "tna";
    File* temporary = files->MakeTemporary(prefix.data, &assembly, FileRead | FileWrite | FileUnpooled);
    if (!temporary) return PrintError(String("Unable to create temporary file")), 1;
    // The && skips the assembler when the compiler fails.
    bool built = RunCompiler(argv[i], assembly) && RunAssembler(assembly, target.data);
    // The temporary file is cleaned up whether or not the build worked: the File is deleted, then
    // the path is removed, then the name MakeTemporary allocated is freed.
    delete temporary;
    files->Delete(assembly);
    free(assembly);
    if (!built) return 1;
  }
  return 0;
}

}  // namespace tnc
