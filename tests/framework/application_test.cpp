/*
 * Tests the option scanner, the program-name lookup and the engine-level services of the
 * application classes. ScanApplication records each option the scan hands to its handlers as text
 * and refuses the ones it is told to. CommandLine owns the argument strings that the argv pointers
 * point into. App combines the two so every test gets an application built over a one-word command
 * line. Each test then drives one service through a table of inputs or a fixed call sequence and
 * checks the results.
 */
#include "framework/Application.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "framework/Output.h"

namespace {

// Records every option the scan hands over.
class ScanApplication : public ConsoleApplication {
public:
  // value_letters lists the short options that take a value, value_names the long names that do,
  // and refused is searched by Record to decide which handled options fail.
  ScanApplication(std::vector<char*>& arguments, std::string value_letters, std::set<std::string> value_names,
                  std::string refused)
      : ConsoleApplication(static_cast<int>(arguments.size()), arguments.data()),
        value_letters(std::move(value_letters)),
        value_names(std::move(value_names)),
        refused(std::move(refused)) {}

  NetworkManager* GetNetworkManager() override { return nullptr; }
  FileManager* GetFileManager() override { return nullptr; }
  ExternalLibraryManager* GetExternalLibraryManager() override { return nullptr; }
  int32_t Auxiliary10(int32_t) override { return 0; }
  const char* LastErrorText() override { return ""; }

  // std::set::count yields only 0 or 1, so this is already the yes/no answer the scanner expects.
  int32_t LongOptionTakesArgument(const char* name) override { return value_names.count(name); }
  int32_t ShortOptionTakesArgument(unsigned char letter) override {
    return value_letters.find(static_cast<char>(letter)) != std::string::npos;
  }
  int32_t HandleShortOption(char letter, const char* value) override {
    return Record(std::string(1, letter), value);
  }
  int32_t HandleLongOption(const char* name, const char* value) override {
    return Record(std::string("--") + name, value);
  }

  std::vector<std::string> calls;

  // Access to the state that only the engine's subclass reads.
  List<LogFilterEntry>& Include() { return include_filter; }
  List<LogFilterEntry>& Exclude() { return exclude_filter; }
  int32_t Checks() const { return check_count; }
  void SetSSLContext(void* context) { ssl_routines[0] = context; }

private:
  std::string value_letters;
  std::set<std::string> value_names;
  std::string refused;

  // Stores "option=value" when a value was passed and the bare option otherwise. It returns 0 when
  // the option text occurs anywhere in refused, because the match is a substring search.
  int32_t Record(const std::string& option, const char* value) {
    calls.push_back(value ? option + "=" + value : option);
    return refused.find(option) == std::string::npos;
  }
};

// Each pointer comes from data() of a string in texts, so texts must not be resized or reassigned
// afterwards or the pointers dangle.
struct CommandLine {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  explicit CommandLine(std::vector<std::string> arguments) : texts(std::move(arguments)) {
    for (auto& t : texts) pointers.push_back(t.data());
  }
};

TEST(ConsoleApplication, ScansOptionsFromCommandLines) {
  struct Case {
    std::vector<std::string> arguments;  // after the program name
    const char* value_letters;
    std::set<std::string> value_names;
    const char* refused;
    std::vector<std::string> calls;
    int32_t result;
  };
  // result is the argv index of the first argument the scan left unconsumed, or -1 as soon as a
  // handler returns 0. For example, "-o out a.src" consumes indexes 1 and 2 and answers 3. "x -o
  // y" stops at the non-option "x" and answers 1. A value letter ends its cluster and takes the
  // next argument even if it starts with a dash, so "-ovq val" reports only o=val. A lone "-" is
  // skipped with no call, an empty argument stops the scan, and "--" is handed over as a long
  // option with an empty name.
  const Case cases[] = {
      {{"-o", "out", "a.src"}, "o", {}, "", {"o=out"}, 3},
      {{"-vo", "out", "x"}, "o", {}, "", {"v", "o=out"}, 3},
      {{"-o"}, "o", {}, "", {"o"}, 2},
      {{"-", "x"}, "", {}, "", {}, 2},
      {{"--help", "x"}, "", {}, "", {"--help"}, 2},
      {{"x", "-o", "y"}, "o", {}, "", {}, 1},
      {{}, "", {}, "", {}, 1},
      {{"-ovq", "val", "x"}, "o", {}, "", {"o=val"}, 3},
      {{"-o", "-v", "x"}, "o", {}, "", {"o=-v"}, 3},
      {{"-o", "", "x"}, "o", {}, "", {"o="}, 3},
      {{"-v", "", "-w"}, "", {}, "", {"v"}, 2},
      {{"-ab", "-c"}, "", {}, "", {"a", "b", "c"}, 3},
      {{"--", "-v", "x"}, "", {}, "", {"--", "v"}, 3},
      {{"--name", "value", "x"}, "", {"name"}, "", {"--name=value"}, 3},
      {{"--name", "-v"}, "", {"name"}, "", {"--name=-v"}, 3},
      {{"--name"}, "", {"name"}, "", {"--name"}, 2},
      {{"--", "x"}, "", {""}, "", {"--=x"}, 3},
      {{"-ab", "x"}, "", {}, "a", {"a"}, -1},
      {{"-o", "out", "-v"}, "o", {}, "o", {"o=out"}, -1},
      {{"-v", "--bad", "x"}, "", {}, "--bad", {"v", "--bad"}, -1},
  };
  for (const auto& c : cases) {
    // argv[0] is the program name, so the scan starts at index 1 and the expected indexes count
    // "prog".
    std::vector<std::string> arguments{"prog"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandLine line(arguments);
    SCOPED_TRACE(testing::PrintToString(arguments));
    ScanApplication app(line.pointers, c.value_letters, c.value_names, c.refused);
    EXPECT_EQ(app.ScanOptions(), c.result);
    EXPECT_EQ(app.calls, c.calls);
  }
}

// The name is whatever follows the last '/' or '\\', whichever comes later. That is why "a\\b/c.d"
// gives "c.d" and "dir/" gives an empty name.
TEST(ConsoleApplication, ProgramNameFollowsTheLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\dir\\tnc1.exe", "tnc1.exe"}, {"tnc1", "tnc1"},  {"/usr/bin/tnc1", "tnc1"},
      {"dir/", ""},                      {"a\\b/c.d", "c.d"}, {"./x.y.z", "x.y.z"},
  };
  for (const auto& [argv0, name] : cases) {
    CommandLine line({argv0});
    ScanApplication app(line.pointers, "", {}, "");
    EXPECT_STREQ(app.GetProgramName(), name) << argv0;
  }
}

// Bases are built in declaration order, so CommandLine fills pointers before ScanApplication reads
// their count and data.
struct App : CommandLine, ScanApplication {
  App() : CommandLine({"prog"}), ScanApplication(pointers, "", {}, "") {}
};

// Renders each entry as "[name from to]" so a whole filter list compares as one string.
std::string entries(List<LogFilterEntry>& list) {
  std::string text;
  for (LogFilterEntry* e = list.First(); e; e = list.Next())
    text += "[" + std::string(e->name, static_cast<size_t>(e->name_length)) + " " + std::to_string(e->from) + " " +
            std::to_string(e->to) + "]";
  return text;
}

TEST(TarnApplication, ParsesLogFilters) {
  struct Case {
    const char* text;
    const char* include;
    const char* exclude;
  };
  // Filters are loaded over "old,!older" first, and the expected lists hold none of those names,
  // so each call replaces the previous entries. Commas separate entries and a leading '!' sends
  // one to the exclude list. ":n" sets both bounds to n, ":a-b" sets a range, and a missing bound
  // reads as 0. Whitespace around the parts is skipped. Only the first word of a name counts, so
  // "a b:3" becomes [a 0 0]. A colon followed by nothing drops the entry.
  const Case cases[] = {
      {"a,!b:5, c : 1 - 3 ,d:-4,:7", "[a 0 0][c 1 3][d 0 4][ 7 7]", "[b 5 5]"},
      {"name:", "", ""},
      {"name:  ", "", ""},
      {"a, !b:2, c:", "[a 0 0]", "[b 2 2]"},
      {"", "", ""},
      {",,,", "", ""},
      {" , ! , ", "", ""},
      {"!", "", ""},
      {"! x", "", "[x 0 0]"},
      {"a:12x,b", "[a 12 12][b 0 0]", ""},
      {"a b:3, c", "[a 0 0][c 0 0]", ""},
      {"\ta\n:\v3\f-\r4", "[a 3 4]", ""},
      {"a:-", "[a 0 0]", ""},
      {"a:5-", "[a 5 0]", ""},
      {"a:x-2", "[a 0 0]", ""},
      {"Function Call", "[Function 0 0]", ""},
      {"!a:1-2,!b,c", "[c 0 0]", "[a 1 2][b 0 0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    App app;
    app.SetLogFilter("old,!older");
    app.SetLogFilter(c.text);
    EXPECT_EQ(entries(app.Include()), c.include);
    EXPECT_EQ(entries(app.Exclude()), c.exclude);
  }
}

TEST(TarnApplication, NamesLogEvents) {
  // Only the listed single values have names; combined bits such as 0x30, zero, unlisted bits and
  // -1 all map to "Unknown".
  const std::pair<int32_t, const char*> cases[] = {
      {0x10, "Function Call"},
      {0x20, "Function Parameter"},
      {0x40, "Function Return Value"},
      {0x80, "Function Return"},
      {0x100, "External Function Call"},
      {0x200, "External Function Parameter"},
      {0x400, "External Function Return Value"},
      {0x800, "External Function Return"},
      {0x1000, "TnDO Enter"},
      {0x2000, "TnDO Exit"},
      {0x100000, "TnCALL"},
      {0x200000, "TnSMTP"},
      {0x8000000, "Application Timed Out"},
      {0x10000000, "Runtime Error"},
      {0x20000000, "Fatal Error"},
      {0x40000000, "Trace"},
      {0x30, "Unknown"},
      {0, "Unknown"},
      {0x4000, "Unknown"},
      {-1, "Unknown"},
  };
  App app;
  for (const auto& [kind, name] : cases) EXPECT_STREQ(app.LogEventName(static_cast<LogEventKind>(kind)), name);
}

// A host configuration that answers fixed time-outs.
class FixedConfiguration : public Configuration {
public:
  int32_t global = 0, secondary = 0;
  // Answers the two time-out settings and 0 for every other id.
  int32_t GetInteger(int32_t id) override {
    return id == GlobalTimeoutSeconds ? global : id == SecondaryTimeoutSeconds ? secondary : 0;
  }
};

struct ConfiguredApp : App {
  FixedConfiguration configuration;
  Configuration* GetConfiguration() override { return &configuration; }
};

// Without a configuration the resets set no deadline: remaining reads -1 and nothing expires, yet
// the check is still counted.
TEST(TarnApplication, ConsoleProgramsHaveNoTimeOuts) {
  App app;
  EXPECT_EQ(app.GetConfiguration(), nullptr);
  app.ResetGlobalTimeout();
  app.ResetSecondaryTimeout();
  app.CheckTimeouts();
  EXPECT_EQ(app.GlobalTimeoutRemaining(), -1);
  EXPECT_EQ(app.GlobalTimeoutExpired(), 0);
  EXPECT_EQ(app.Checks(), 1);
}

TEST(TarnApplication, DeadlinesExpireOnlyWhenChecked) {
  ConfiguredApp app;
  // A negative number of seconds puts the deadline in the past, which lets the test observe expiry
  // without waiting.
  app.configuration.global = -5;
  app.configuration.secondary = -5;
  app.ResetGlobalTimeout();
  app.ResetSecondaryTimeout();
  EXPECT_LT(app.GlobalTimeoutRemaining(), 0);
  EXPECT_EQ(app.GlobalTimeoutExpired(), 0);  // the flag never reads the clock
  app.CheckTimeouts();
  EXPECT_EQ(app.GlobalTimeoutExpired(), 1);
  EXPECT_EQ(app.Checks(), 1);

  app.configuration.global = 100;
  app.ResetGlobalTimeout();
  EXPECT_EQ(app.GlobalTimeoutExpired(), 0);
  int32_t remaining = app.GlobalTimeoutRemaining();
  // The range allows one clock second to pass between the reset and the reading.
  EXPECT_GE(remaining, 99);
  EXPECT_LE(remaining, 100);
  app.CheckTimeouts();
  EXPECT_EQ(app.GlobalTimeoutExpired(), 0);

  app.configuration.global = 0;
  app.ResetGlobalTimeout();
  // A zero setting means no deadline, reported as -1 like the unconfigured case.
  EXPECT_EQ(app.GlobalTimeoutRemaining(), -1);
  app.ClearSecondaryTimeout();
  app.CheckTimeouts();
  EXPECT_EQ(app.GlobalTimeoutExpired(), 0);
  // Every CheckTimeouts call is counted, whatever it found.
  EXPECT_EQ(app.Checks(), 3);
}

TEST(TarnApplication, LanguagesAndDatabaseCountTheirChanges) {
  App app;
  EXPECT_EQ(app.GetLanguage(), "en-US");
  EXPECT_EQ(app.GetDefaultLanguage(), "en-US");
  EXPECT_EQ(app.GetDefaultDatabase(), "xbase3");
  // Each of the three values starts with a serial of 1.
  EXPECT_EQ(app.LanguageSerial() + app.DefaultLanguageSerial() + app.DefaultDatabaseSerial(), 3);

  EXPECT_STREQ(app.SetLanguage("de-DE", -1), "de-DE");
  // The length limits how much of the text is kept (-1 keeps it all), and every set, whether it
  // sets the same value or not, adds one to its serial.
  EXPECT_STREQ(app.SetLanguage("fr-FR", 2), "fr");
  EXPECT_EQ(app.LanguageSerial(), 3);
  EXPECT_STREQ(app.SetDefaultLanguage("it-IT", -1), "it-IT");
  EXPECT_EQ(app.DefaultLanguageSerial(), 2);
  EXPECT_STREQ(app.SetDefaultDatabase("odbc", -1), "odbc");
  EXPECT_EQ(app.DefaultDatabaseSerial(), 2);
  EXPECT_EQ(app.GetLanguage(), "fr");
}

struct Recorder : BufferedOutput {
  std::string written;
  Recorder() : BufferedOutput(64) {}
  // Reports every byte as written, so all buffered text lands in written.
  int32_t RawWrite(const char* text, int32_t length) override {
    written.append(text, static_cast<size_t>(length));
    return length;
  }
};

TEST(TarnApplication, MessagesReachTheCurrentOutputAtOnce) {
  App app;
  auto* recorder = new Recorder;
  Output* console = app.SetOutput(recorder);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->OutputKind(), 0);
  // SetOutput hands back the output it replaced, and this test deletes it.
  delete console;  // the caller owns the output it replaced
  EXPECT_EQ(app.GetOutput(), recorder);

  EXPECT_EQ(app.WriteErrorText("prog: one\n"), 0);
  EXPECT_EQ(recorder->written, "prog: one\n");
  // The length 9 carries the embedded NUL through to the output, which the 23-byte comparison
  // checks.
  EXPECT_EQ(app.WriteErrorString(String("two\0three", 9)), 0);
  EXPECT_EQ(app.WriteError("four", 4), 0);
  EXPECT_EQ(recorder->written, std::string("prog: one\ntwo\0threefour", 23));
  EXPECT_EQ(app.WriteErrorString(String()), 0);
}

TEST(ConsoleApplication, FixedAnswers) {
  App app;
  char host[256] = {};
  // The zeroed buffer and the size minus one keep the name terminated even if gethostname
  // truncates it.
  gethostname(host, sizeof host - 1);
  EXPECT_STREQ(app.GetHostName(), host);
  EXPECT_EQ(app.GetLockHostName(), app.GetHostName());
  EXPECT_EQ(app.StaleLockSeconds(), 60);
  EXPECT_EQ(app.GetAuxiliary4(), nullptr);
  EXPECT_EQ(app.GetAuxiliary5(), nullptr);
  EXPECT_EQ(app.GetAuxiliary6(), nullptr);
  EXPECT_EQ(app.Auxiliary14(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(app.Auxiliary15(1), 0);
  EXPECT_EQ(app.Auxiliary39(1), 0);

  String copy("old");
  EXPECT_EQ(app.CopyText("new", &copy, 1, 2), 1);
  EXPECT_EQ(copy, "new");
  // A null source still leaves the target with a non-null, empty buffer.
  EXPECT_EQ(app.CopyText(nullptr, &copy, 0, 0), 1);
  ASSERT_NE(copy.data, nullptr);
  EXPECT_EQ(copy.length, 0);
}

TEST(TarnApplication, SSLIsReadyOnlyWithAContext) {
  App app;
  String error("untouched");
  EXPECT_EQ(app.EnsureSSL(&error), 0);
  EXPECT_EQ(error, "untouched");
  int context = 0;
  // Any non-null pointer in the first SSL slot makes EnsureSSL report ready. Without one it
  // returns 0 and leaves the error text as it was.
  app.SetSSLContext(&context);
  EXPECT_EQ(app.EnsureSSL(&error), 1);
}

}  // namespace
