// tnprof: reads one runtime log and reports, per process, the time spent in
// each script and builtin function: a flat profile and a call graph.
#pragma once

#include <cstdint>

#include "framework/Application.h"
#include "framework/List.h"
#include "framework/LogFile.h"
#include "framework/RBTree.h"
#include "framework/SplayTree.h"
#include "framework/String.h"
#include "tools/tnprof/ProcessProfile.h"

class File;

template <>
struct SplayTreeKey<tnprof::ProcessProfile, double> {
  static double Of(tnprof::ProcessProfile* item) { return item->id; }
  static int Compare(double key, tnprof::ProcessProfile* item) { return (key > item->id) - (key < item->id); }
};

namespace tnprof {

class ProfileApplication : public ConsoleApplication {
public:
  ProfileApplication(int argument_count, char** arguments);
  ~ProfileApplication() override;

  int32_t LongOptionTakesArgument(const char* name) override;
  int32_t ShortOptionTakesArgument(unsigned char letter) override;
  int32_t HandleShortOption(char letter, const char* value) override;
  int32_t HandleLongOption(const char* name, const char* value) override;

  virtual int32_t Run();
  // False stops the run.
  virtual bool FilterRecord(const LogRecord& record);
  virtual void WriteLine(const String& text);
  // False (after its message) when two options exclude each other.
  virtual bool CheckOptions();
  virtual int32_t PrintError(const String& message);

protected:
  bool exitRequested = false;
  bool skipScriptFunctions = false;   // -B
  bool skipBuiltinFunctions = false;  // -M
  bool noCallGraph = false;           // -F
  bool noFlatProfile = false;         // -G
  double processFilter = 0;           // 0: every process
  const char* outputPath = nullptr;
  File* output = nullptr;
  RBTree<String, const char*> compiledFiles{true};
  List<ProcessProfile> processes{true};              // in order of first appearance
  SplayTree<ProcessProfile, double> processIds{false};
};

}  // namespace tnprof
