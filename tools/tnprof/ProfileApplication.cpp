/*
 * Drives the profiler: it turns options into flags and filters, reads every record of one log,
 * passes the function call and return records that survive those filters to a profile for each
 * process, then writes each profile's flat profile and call graph. Run sets the order: options are
 * scanned and checked, the log is read to its end, the output file is opened, and profiles are
 * written in the order their processes first appeared.
 */
#include "tools/tnprof/ProfileApplication.h"

#include <cstdlib>
#include <cstring>

#include "framework/File.h"
#include "framework/ReportTool.h"

namespace tnprof {

namespace {

constexpr int32_t log_block_size = 8192;

constexpr const char* usage_text =
    "Usage: %s [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -f <filename>    Generate profile output only for compiled file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write output to <output>\n"
    "  -M               Profile TarnScript functions only\n"
    "  -B               Profile builtin functions only\n"
    "  -F               Output flat profile only (suppress call graph)\n"
    "  -G               Output call graph only (suppress flat profile)\n"
    "\n";

}  // namespace

ProfileApplication::ProfileApplication(int argument_count, char** arguments)
    : ConsoleApplication(argument_count, arguments) {}

// This covers returns from Run that happen after output was opened; on success Run nulls the
// pointer, so this delete then does nothing.
ProfileApplication::~ProfileApplication() { delete output; }

int32_t ProfileApplication::LongOptionTakesArgument(const char*) { return 0; }

int32_t ProfileApplication::ShortOptionTakesArgument(unsigned char letter) {
  // Only -f, -o and -p take the following word as their value.
  return letter == 'f' || letter == 'o' || letter == 'p';
}

// A value missing at the end of the command line counts as empty.
int32_t ProfileApplication::HandleShortOption(char letter, const char* value) {
  switch (letter) {
    case 'B': skipScriptFunctions = true; break;
    case 'M': skipBuiltinFunctions = true; break;
    case 'F': noCallGraph = true; break;
    case 'G': noFlatProfile = true; break;
    case 'f':
      // A repeated -f with the same name is stored once, because the set is searched before
      // inserting.
      if (value && !compiledFiles.Find(value)) compiledFiles.Insert(new String(value));
      break;
    case 'o': outputPath = value; break;
    // A missing or non-numeric value parses to 0, which FilterRecord treats as no filter; for
    // example, -p 42 keeps only records from process 42.
    case 'p': processFilter = strtod(value ? value : "", nullptr); break;
    default: break;  // other letters change nothing
  }
  return 1;
}

int32_t ProfileApplication::HandleLongOption(const char* name, const char*) {
  if (report_long_option(name, usage_text, GetProgramName())) exitRequested = true;
  return 1;
}

int32_t ProfileApplication::Run() {
  int32_t first = ScanOptions();
  if (first < 0) return 1;
  if (exitRequested) return 0;
  if (!CheckOptions()) return 1;
  // For example, 'tnprof -F a.log' leaves exactly one word after the options and goes on; no file
  // or two files fail here.
  if (argc - first != 1) return PrintError(String("Exactly one input logfile must be specified"));
  const char* path = argv[first];
  LogFile log(this, log_block_size);
  if (!log.Open(path)) return PrintError(String("Unable to open '") + path + "': " + log.Error());
  while (LogRecord* record = log.Next())
    if (!FilterRecord(*record)) return 1;
  // The loop stops when Next yields null; a true TooLong afterwards turns that stop into a read
  // error.
  if (log.TooLong()) return PrintError(String("Unable to read '") + path + "': " + log.Error());
  if (outputPath) {
    output = GetFileManager()->Open(outputPath, FileWrite | FileCreate | FileTruncate);
    if (!output) return PrintError(String("Unable to open '") + outputPath + "': " + GetFileManager()->Error());
  }
  if (!processes.Count()) return PrintError(String("Nothing to output"));
  for (ProcessProfile* process = processes.First(); process; process = processes.Next()) {
    process->WarnUnfinished();
    if (!noFlatProfile) process->WriteFlatProfile();
    if (!noCallGraph) process->WriteCallGraph();
  }
  log.Close();
  delete output;
  // It is nulled so the destructor does not delete the same file again.
  output = nullptr;
  return 0;
}

bool ProfileApplication::FilterRecord(const LogRecord& record) {
  // Returning true skips the record but lets the run go on; only a false from AddRecord stops it.
  if (processFilter != 0 && record.process != processFilter) return true;
  switch (record.kind) {
    case LogFunctionCall:
    case LogFunctionReturn:
      if (skipScriptFunctions) return true;
      break;
    case LogExternalFunctionCall:
    case LogExternalFunctionReturn:
      if (skipBuiltinFunctions) return true;
      break;
    default: return true;
  }
  // With no -f given the set is empty, so every compiled file passes.
  if (compiledFiles.Count() && !compiledFiles.Find(record.compiledFile.CStr())) return true;
  ProcessProfile* process = processIds.Find(record.process);
  if (!process) {
    process = new ProcessProfile(this, record);
    // Appending to the back keeps the output in the order of each process's first record; the tree
    // indexes the same object by id for later lookups.
    processes.Insert(process, ListPosition::Back);
    processIds.Insert(process);
  }
  return process->AddRecord(record);
}

void ProfileApplication::WriteLine(const String& text) { write_report_line(output, text); }

bool ProfileApplication::CheckOptions() {
  if (skipScriptFunctions && skipBuiltinFunctions)
    return PrintError(String("Only one of -M or -B may be specified")), false;
  if (noCallGraph && noFlatProfile) return PrintError(String("Only one of -F or -G may be specified")), false;
  return true;
}

int32_t ProfileApplication::PrintError(const String& message) { return report_error(this, message); }

}  // namespace tnprof
