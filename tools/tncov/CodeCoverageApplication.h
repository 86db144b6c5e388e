// tncov: reads one runtime log and writes, for every source file that its
// trace records name, the file's text with the number of times each line ran.
// Lines that hold code but never ran come from the compiler's line list.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/Application.h"
#include "framework/LogFile.h"
#include "framework/RBTree.h"
#include "framework/String.h"

class File;

namespace tncov {

struct CodeCoverageLine {
  int32_t line;
  int32_t hits;
};

}  // namespace tncov

template <>
struct RBTreeKey<tncov::CodeCoverageLine, int> {
  static int Of(const tncov::CodeCoverageLine* item) { return item->line; }
  static int Compare(int key, const tncov::CodeCoverageLine* item) { return (key > item->line) - (key < item->line); }
};

namespace tncov {

// A traced source file: its hits per line and its text, opened when first seen.
class CodeCoverageFile {
public:
  CodeCoverageFile(TarnApplication* application, const String& name, TextFile* source);
  CodeCoverageFile(const CodeCoverageFile&) = delete;
  CodeCoverageFile& operator=(const CodeCoverageFile&) = delete;
  virtual ~CodeCoverageFile();
  void AddHit(int32_t line);

  TarnApplication* application;  // not owned
  String name;                   // as the log writes it
  RBTree<CodeCoverageLine, int> hits{true};
  TextFile* source;  // owned
};

}  // namespace tncov

template <>
struct RBTreeKey<tncov::CodeCoverageFile, const char*> {
  static const char* Of(const tncov::CodeCoverageFile* item) { return item->name.CStr(); }
  static int Compare(const char* key, const tncov::CodeCoverageFile* item) { return strcmp(key, item->name.CStr()); }
};

namespace tncov {

class CodeCoverageApplication : public ConsoleApplication {
public:
  CodeCoverageApplication(int argument_count, char** arguments);
  ~CodeCoverageApplication() override;

  int32_t LongOptionTakesArgument(const char* name) override;
  int32_t ShortOptionTakesArgument(unsigned char letter) override;
  int32_t HandleShortOption(char letter, const char* value) override;
  int32_t HandleLongOption(const char* name, const char* value) override;

  virtual int32_t Run();
  // False stops the run.
  virtual bool AddTrace(const LogRecord& record);
  // The code lines of the source, from the compiler; false when not known.
  virtual bool FindCodeLines(const char* name, RBTree<int, int>* lines);
  // Ends with a separator.
  virtual const char* TemporaryDirectory() = 0;
  // True when the compiler ran and succeeded.
  virtual bool RunCompiler(const char* source, const char* list) = 0;
  virtual void WriteLine(const String& text);
  virtual int32_t PrintError(const String& message);
  virtual int32_t FindCompilerDirectory() = 0;
  virtual int32_t ProbeCompilerDirectory(const char* directory, int32_t length) = 0;

protected:
  // The name as written in the log, below the source root when one is set.
  String SourcePath(const char* name);
  // False, with the message printed, when a source line was too long.
  bool WriteAnnotatedSource(CodeCoverageFile* file);

  bool exitRequested = false;
  double processFilter = 0;  // 0: every process
  String sourceRoot;         // empty: none
  const char* outputPath = nullptr;
  File* output = nullptr;
  RBTree<String, const char*> sourceFilter{true};
  RBTree<CodeCoverageFile, const char*> files{true};  // in byte order of their names
};

}  // namespace tncov
