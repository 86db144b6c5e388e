/*
 * Builds a line coverage listing from one runtime log. Run scans the options and passes each trace
 * record to AddTrace. AddTrace opens the named source file the first time it appears, rooted by
 * -b, limited by -f and to one process by -p, and counts hits per line in a CodeCoverageFile.
 * Afterwards WriteAnnotatedSource writes each file in name order. It asks the compiler, through a
 * temporary list file, which lines hold code, so that code lines which never ran are marked apart
 * from lines with no code.
 */
#include "tools/tncov/CodeCoverageApplication.h"

#include <cstdio>
#include <cstdlib>

#include "framework/File.h"
#include "framework/ReportTool.h"

namespace tncov {

namespace {

constexpr int32_t block_size = 8192;

constexpr const char* usage_text =
    "Usage: %s [options] logfile\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -p <pid>         Include only log lines from the specified process_id\n"
    "  -b <directory>   Search for source files relative to <directory>\n"
    "  -f <filename>    Generate coverage output only for source file <filename>\n"
    "                   (may repeat)\n"
    "  -o <output>      Write coverage to <output>\n"
    "\n";

// True when the text ends in a slash or backslash; an empty text gives false.
bool ends_in_separator(const char* text) {
  size_t length = strlen(text);
  return length && (text[length - 1] == '/' || text[length - 1] == '\\');
}

}  // namespace

CodeCoverageFile::CodeCoverageFile(TarnApplication* application, const String& name, TextFile* source)
    : application(application), name(name), source(source) {}

CodeCoverageFile::~CodeCoverageFile() { delete source; }

void CodeCoverageFile::AddHit(int32_t line) {
  CodeCoverageLine* hit = hits.Find(line);
  if (!hit) hits.Insert(hit = new CodeCoverageLine{line, 0});
  ++hit->hits;
}

CodeCoverageApplication::CodeCoverageApplication(int argument_count, char** arguments)
    : ConsoleApplication(argument_count, arguments) {}

CodeCoverageApplication::~CodeCoverageApplication() { delete output; }

int32_t CodeCoverageApplication::LongOptionTakesArgument(const char*) { return 0; }

// Only -b, -f, -o and -p take a value; no long option does.
int32_t CodeCoverageApplication::ShortOptionTakesArgument(unsigned char letter) {
  return letter == 'b' || letter == 'f' || letter == 'o' || letter == 'p';
}

// A value missing at the end of the command line counts as empty.
int32_t CodeCoverageApplication::HandleShortOption(char letter, const char* value) {
  switch (letter) {
    case 'b': sourceRoot.Assign(value ? value : ""); break;
    case 'f':
      // Repeated -f names are stored once, and a missing value adds nothing.
      if (value && !sourceFilter.Find(value)) sourceFilter.Insert(new String(value));
      break;
    case 'o': outputPath = value; break;
    // A value that is not a number gives 0, which keeps every process; -p 1234 keeps only records
    // from process 1234.
    case 'p': processFilter = strtod(value ? value : "", nullptr); break;
    default: break;  // other letters change nothing
  }
  return 1;
}

int32_t CodeCoverageApplication::HandleLongOption(const char* name, const char*) {
  // A true result from report_long_option makes Run return 0 right after the options are scanned.
  if (report_long_option(name, usage_text, GetProgramName())) exitRequested = true;
  return 1;
}

int32_t CodeCoverageApplication::Run() {
  int32_t first = ScanOptions();
  if (first < 0) return 1;
  if (exitRequested) return 0;
  if (argc - first != 1) return PrintError(String("Exactly one input logfile must be specified"));
  const char* path = argv[first];
  LogFile log(this, block_size);
  if (!log.Open(path)) return PrintError(String("Unable to open '") + path + "': " + log.Error());
  // Only trace records count. When AddTrace returns false, it has already printed its message.
  while (LogRecord* record = log.Next())
    if (record->kind == LogTrace && !AddTrace(*record)) return 1;
  // The read loop also ends on an over-long line, which TooLong then reports as a read error.
  if (log.TooLong()) return PrintError(String("Unable to read '") + path + "': " + log.Error());
  // No files means that every trace was filtered out or that the log held none.
  if (!files.Count()) return PrintError(String("Nothing to output"));
  if (outputPath) {
    output = GetFileManager()->Open(outputPath, FileWrite | FileCreate | FileTruncate);
    if (!output) return PrintError(String("Unable to open '") + outputPath + "': " + GetFileManager()->Error());
  }
  // A non-owning copy yields the files in byte order of their names, while the tree keeps
  // ownership of them.
  List<CodeCoverageFile> ordered(false);
  files.CopyTo(&ordered);
  for (CodeCoverageFile* file = ordered.First(); file; file = ordered.Next())
    if (!WriteAnnotatedSource(file)) return 1;
  log.Close();
  files.Clear();
  // output is reset so that the destructor does not delete it a second time.
  delete output;
  output = nullptr;
  return 0;
}

// A root of 'src' and the name 'a.tn' give 'src', then the separator, then 'a.tn'. With no root,
// the name is returned unchanged.
String CodeCoverageApplication::SourcePath(const char* name) {
  if (!sourceRoot.length) return String(name);
  String path(sourceRoot);
  path += GetFileManager()->Path_Separator();
  path += name;
  return path;
}

bool CodeCoverageApplication::AddTrace(const LogRecord& record) {
  if (processFilter != 0 && record.process != processFilter) return true;
  const char* name = record.sourceFile.CStr();
  CodeCoverageFile* file = files.Find(name);
  if (!file) {
    // The -f filter is checked only when a name is first met. Once a file is kept, all of its
    // later traces count.
    if (sourceFilter.Count() && !sourceFilter.Find(name)) return true;
    String path = SourcePath(name);
    auto* source = new TextFile(this, block_size);
    if (!source->Open(path.CStr())) {
      PrintError(String("Unable to open '") + path + "': " + source->Error());
      delete source;
      return false;
    }
    // A listing ends where the file ended when it was opened: a device never does.
    source->StopAtCurrentLength();
    files.Insert(file = new CodeCoverageFile(this, record.sourceFile, source));
  }
  file->AddHit(record.sourceLine);
  return true;
}

bool CodeCoverageApplication::FindCodeLines(const char* name, RBTree<int, int>* lines) {
  FileManager* manager = GetFileManager();
  String prefix(TemporaryDirectory());
  if (!ends_in_separator(prefix.CStr())) prefix += manager->Path_Separator();
  prefix += "cov";
  char* list_name = nullptr;
  // The temporary name is allocated for this code and released with free on both paths below.
  File* list = manager->MakeTemporary(prefix.CStr(), &list_name, FileRead | FileWrite | FileUnpooled);
  if (!list) return false;
  String source = SourcePath(name);
  if (!RunCompiler(source.CStr(), list_name)) {
    delete list;
    manager->Delete(list_name);
    free(list_name);
    return false;
  }
  TextFile reader(this, block_size);
  reader.Attach(list);
  // Each line's leading number is read with atoi and stored only once, so duplicate numbers
  // collapse into one entry.
  for (String line; reader.ReadLine(&line);) {
    int32_t number = atoi(line.CStr());
    if (!lines->Find(number)) lines->Insert(new int(number));
  }
  reader.Close();
  manager->Delete(list_name);
  free(list_name);
  return true;
}

bool CodeCoverageApplication::WriteAnnotatedSource(CodeCoverageFile* file) {
  WriteLine(String("      -:      0:Source:") + file->name);
  RBTree<int, int> code_lines(true);
  bool known = FindCodeLines(file->name.CStr(), &code_lines);
  if (!known) WriteLine(String("      -:      0:Warning: Unable to determine code lines through compilation"));
  String text;
  // Source lines are numbered from 1 to match the line numbers in the trace records.
  for (int32_t number = 1; file->source->ReadLine(&text); ++number) {
    char prefix[48];
    CodeCoverageLine* hit = file->hits.Find(number);
    // A line that ran shows its count, as in '      3:     12:'. A line that never ran shows
    // '#######' when it holds code or when the code lines are unknown; any other line shows '-'.
    if (hit)
      snprintf(prefix, sizeof prefix, "%7d: %6d:", hit->hits, number);
    else if (!known || code_lines.Find(number))
      snprintf(prefix, sizeof prefix, "#######: %6d:", number);
    else
      snprintf(prefix, sizeof prefix, "      -: %6d:", number);
    WriteLine(String(prefix) + text);
  }
  // Reading stops at the end of the file or at a line too long for the reader, and only the latter
  // is an error.
  if (!file->source->TooLong()) return true;
  PrintError(String("Unable to read '") + SourcePath(file->name.CStr()) + "': " + file->source->Error());
  return false;
}

void CodeCoverageApplication::WriteLine(const String& text) { write_report_line(output, text); }

int32_t CodeCoverageApplication::PrintError(const String& message) { return report_error(this, message); }

}  // namespace tncov
