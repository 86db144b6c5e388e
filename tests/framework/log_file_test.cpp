// The runtime log reader: lines read in blocks, and log lines parsed into
// records, malformed ones included.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "framework/LogFile.h"
#include "framework/Number.h"
#include "framework/platform/Win32FileManager.h"
#include "tests/framework/file_application.h"
#include "tests/framework/file_fixture.h"

namespace {

// Gives the readers a file manager of its own, built on this application, so that TextFile and
// LogFile open their files through it.
class ReaderApplication : public FileTestApplication {
public:
  FileManager* GetFileManager() override { return &files; }
  Win32FileManager files{this};
};

// The LogRecord fields that are checked. seconds is seconds since the epoch in UTC, as utc
// computes it.
struct Expected {
  int32_t seconds;
  int32_t microseconds;
  double process;
  const char* processText;
  int32_t kind;
  const char* compiledFile;
  const char* sourceFile;
  int32_t sourceLine;
  const char* function;
};

// Narrows make_time_utc's result to int32_t, the type of LogRecord::seconds that it is compared
// with.
int32_t utc(int year, int month, int day, int hour, int minute, int second) {
  return int32_t(make_time_utc(year, month, day, hour, minute, second));
}

TEST(LogLine, ParsesFieldsOfWellFormedAndMalformedLines) {
  const int32_t march5 = utc(2014, 3, 5, 10, 0, 1);
  // Also the expected time for an unknown or lower-case month name, which the cases show falling
  // back to January with the rest of the stamp still read.
  const int32_t january5 = utc(2014, 1, 5, 10, 0, 1);
  struct Case {
    const char* line;
    Expected expected;
  } cases[] = {
      {"Mar 5 2014 10:00:01.250000\t1234\tFunction Call\tapp.tnc\tapp.tn\t17\tmain",
       {march5, 250000, 1234, "1234", LogFunctionCall, "app.tnc", "app.tn", 17, "main"}},
      // Five parts: the third is not used.
      {"Mar 5 Wed 2014 10:00:01.000007\t1\tTrace\tc\ts\t2\tf", {march5, 7, 1, "1", LogTrace, "c", "s", 2, "f"}},
      {"Jan 5 2014 10:00:01.0\t1\tTrace\tc\ts\t2\t", {january5, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Mrz 5 2014 10:00:01.0\t1\tTrace\tc\ts\t2", {january5, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"mar 5 2014 10:00:01.0\t1\tTrace\tc\ts\t2", {january5, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Dec 31 2014 23:59:59.999999\t1\tTrace\tc\ts\t2",
       {utc(2014, 12, 31, 23, 59, 59), 999999, 1, "1", LogTrace, "c", "s", 2, ""}},
      // Stamps of the wrong shape leave the time 0 and the rest intact.
      {"Mar 5 10:00:01.0\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Mar 5 x y 2014 10:00:01.0\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Mar 5 2014 10:00.5\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Mar 5 2014 10:00:01:02.5\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Mar 5 2014 10:00:01\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"Mar 5 2014 10:00:01.2.3\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      {"\t1\tTrace\tc\ts\t2", {0, 0, 1, "1", LogTrace, "c", "s", 2, ""}},
      // Process and line as strtod and atoi read them.
      {"x\t42.0\tTrace\tc\ts\t17junk", {0, 0, 42, "42.0", LogTrace, "c", "s", 17, ""}},
      {"x\tpid\tTrace\tc\ts\t-3", {0, 0, 0, "pid", LogTrace, "c", "s", -3, ""}},
      // Kinds are exact names; TnSMTP is named but never read.
      {"x\t1\ttrace\tc\ts\t2", {0, 0, 1, "1", 0, "c", "s", 2, ""}},
      {"x\t1\tTnSMTP\tc\ts\t2", {0, 0, 1, "1", 0, "c", "s", 2, ""}},
      {"x\t1\tFunction Call \tc\ts\t2", {0, 0, 1, "1", 0, "c", "s", 2, ""}},
      // Fields after the seventh are dropped.
      {"x\t1\tTnCALL\tc\ts\t2\tf\textra\tmore", {0, 0, 1, "1", LogTnCALL, "c", "s", 2, "f"}},
      // Fewer than six fields: an empty record.
      {"Mar 5 2014 10:00:01.25\t1\tTrace\tc\ts", {0, 0, 0, "", 0, "", "", 0, ""}},
      {"", {0, 0, 0, "", 0, "", "", 0, ""}},
      {"garbage without tabs", {0, 0, 0, "", 0, "", "", 0, ""}},
  };
  // SCOPED_TRACE names the line in every failed expectation, so each field can be checked on its
  // own without stopping at the first mismatch.
  for (const Case& c : cases) {
    LogRecord record;
    parse_log_line(String(c.line), &record);
    const Expected& e = c.expected;
    SCOPED_TRACE(c.line);
    EXPECT_EQ(record.seconds, e.seconds);
    EXPECT_EQ(record.microseconds, e.microseconds);
    EXPECT_EQ(record.process, e.process);
    EXPECT_STREQ(record.processText.CStr(), e.processText);
    EXPECT_EQ(record.kind, e.kind);
    EXPECT_STREQ(record.compiledFile.CStr(), e.compiledFile);
    EXPECT_STREQ(record.sourceFile.CStr(), e.sourceFile);
    EXPECT_EQ(record.sourceLine, e.sourceLine);
    EXPECT_STREQ(record.function.CStr(), e.function);
  }
}

// Every name the application lists must read back as its kind, except LogTnSMTP, which reads as 0.
// Passing 4 for "Trace" shows that the lookup goes by the given length, not by the terminating
// NUL.
TEST(LogLine, ReadsEveryKindThatTheApplicationNames) {
  for (const LogEventNameEntry& entry : log_event_names) {
    LogEventKind read = log_event_kind(entry.name, int32_t(strlen(entry.name)));
    EXPECT_EQ(read, entry.kind == LogTnSMTP ? LogEventKind(0) : entry.kind) << entry.name;
  }
  EXPECT_EQ(log_event_kind("Trace", 4), LogEventKind(0));  // a prefix is not the name
}

class TextFileTest : public TempDirTest {
protected:
  // Every line that a text file with the given block size reads.
  std::vector<std::string> Lines(const std::string& content, int32_t block_size) {
    Put("text", content);
    TextFile text(&application, block_size);
    EXPECT_TRUE(text.Open(Path("text").c_str()));
    std::vector<std::string> lines;
    String line;
    while (text.ReadLine(&line)) lines.emplace_back(line.CStr(), size_t(line.length));
    EXPECT_FALSE(text.ReadLine(&line));  // the end stays the end
    EXPECT_EQ(line.length, 0);
    return lines;
  }

  ReaderApplication application;
};

// The cases show CR is dropped wherever it stands rather than ending a line: "b\rc" reads as "bc",
// and a lone CR after the last LF makes no line. A last line without LF is still returned, and a
// NUL byte is kept. Block sizes 1 to 3 split line ends and CRLF pairs across reads.
TEST_F(TextFileTest, SplitsLinesWhateverTheBlockSize) {
  using LineList = std::vector<std::string>;
  struct Case {
    std::string content;
    LineList lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\n\nthree", {"one", "", "three"}},
      {"last without end", {"last without end"}},
      {"a\r\r\nb\rc\n", {"a", "bc"}},
      {"x\n\r", {"x"}},
      {"x\n\r\n", {"x", ""}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
  };
  for (int32_t block_size : {1, 2, 3, 7, 8192}) {
    for (const Case& c : cases) {
      EXPECT_EQ(Lines(c.content, block_size), c.lines) << block_size << " [" << c.content << "]";
    }
  }
}

// 8191 bytes plus LF fill one 8192-byte block exactly. In the second file, the two 4096-byte lines
// fill the block and "c" starts the next one.
TEST_F(TextFileTest, ReadsAFileOfExactlyOneBlock) {
  std::string line(8191, 'x');
  EXPECT_EQ(Lines(line + "\n", 8192), std::vector<std::string>{line});
  std::string two = std::string(4095, 'a') + "\n" + std::string(4095, 'b') + "\n";
  EXPECT_EQ(Lines(two + "c", 8192), (std::vector<std::string>{std::string(4095, 'a'), std::string(4095, 'b'), "c"}));
}

// ReadLine fails before any Open. A failed Open sets a non-empty error and leaves ReadLine failing
// too.
TEST_F(TextFileTest, ReportsWhyAFileDoesNotOpen) {
  TextFile text(&application, 16);
  String line;
  EXPECT_FALSE(text.ReadLine(&line));  // nothing open
  EXPECT_FALSE(text.Open(Path("missing").c_str()));
  EXPECT_GT(text.Error().length, 0);
  EXPECT_FALSE(text.ReadLine(&line));
}

// The first five bytes ("skip\n") are consumed before Attach, so reading starts at "keep". Block
// size 4 also splits that line across two reads.
TEST_F(TextFileTest, ReadsAnAttachedFileFromWhereItStands) {
  Put("text", "skip\nkeep\n");
  File* file = application.files.Open(Path("text").c_str(), FileRead);
  ASSERT_NE(file, nullptr);
  char skipped[5];
  ASSERT_EQ(file->Read(skipped, 5), 5);
  TextFile text(&application, 4);
  text.Attach(file);
  String line;
  ASSERT_TRUE(text.ReadLine(&line));
  EXPECT_STREQ(line.CStr(), "keep");
  EXPECT_FALSE(text.ReadLine(&line));
}

// Lines are numbered from 1, and the empty line still yields a record, with kind 0. After the last
// line, Next keeps returning nullptr.
TEST_F(TextFileTest, LogFileNumbersEveryLineAndStopsAtTheEnd) {
  Put("log",
      "Mar 5 2014 10:00:01.5\t7\tFunction Call\tc\ts\t3\tmain\n"
      "\n"
      "Mar 5 2014 10:00:02.5\t7\tFunction Return\tc\ts\t4\tmain");
  LogFile log(&application, 8192);
  ASSERT_TRUE(log.Open(Path("log").c_str()));
  LogRecord* record = log.Next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->line, 1);
  EXPECT_EQ(record->kind, LogFunctionCall);
  record = log.Next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->line, 2);
  EXPECT_EQ(record->kind, LogEventKind(0));
  record = log.Next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->line, 3);
  EXPECT_EQ(record->kind, LogFunctionReturn);
  EXPECT_EQ(record->seconds, utc(2014, 3, 5, 10, 0, 2));
  EXPECT_EQ(log.Next(), nullptr);
  EXPECT_EQ(log.Next(), nullptr);
}

// An endless line (a device, or a huge file without a line end) ends the
// reading at the bound, naming the line; the lines before it are read.
TEST_F(TextFileTest, ALineLongerThanTheBoundEndsTheReading) {
  const int32_t bound = TextFile::max_line_length;
  struct Case {
    std::string content;
    std::vector<std::string> lines;  // read before the reading ends
    const char* error;               // "" when every line was read
  } cases[] = {
      {std::string(size_t(bound), 'x') + "\n", {std::string(size_t(bound), 'x')}, ""},
      {std::string(size_t(bound), 'x') + "\r\n", {std::string(size_t(bound), 'x')}, ""},
      {std::string(size_t(bound) + 1, 'x'), {}, "line 1 is longer than 1048576 bytes"},
      {"one\ntwo\n" + std::string(size_t(bound) + 1, '\0') + "\nfour\n", {"one", "two"},
       "line 3 is longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    Put("text", c.content);
    TextFile text(&application, 8192);
    ASSERT_TRUE(text.Open(Path("text").c_str()));
    std::vector<std::string> lines;
    String line;
    while (text.ReadLine(&line)) lines.emplace_back(line.CStr(), size_t(line.length));
    EXPECT_EQ(lines, c.lines);
    // TooLong must be set exactly when an error text is expected, and the text itself is checked
    // only then.
    EXPECT_EQ(text.TooLong(), *c.error != 0);
    if (*c.error) {
      EXPECT_STREQ(text.Error().CStr(), c.error);
    }
    EXPECT_FALSE(text.ReadLine(&line));  // it stays ended
  }
}

// /dev/zero never gives a line end, so the first line runs to the bound. The same TextFile is then
// opened again several times, so Open must clear the earlier TooLong state.
TEST_F(TextFileTest, ADeviceIsReadToTheBoundOrToItsLength) {
  TextFile text(&application, 8192);
  ASSERT_TRUE(text.Open("/dev/zero"));
  String line;
  EXPECT_FALSE(text.ReadLine(&line));
  EXPECT_TRUE(text.TooLong());
  EXPECT_STREQ(text.Error().CStr(), "line 1 is longer than 1048576 bytes");
  // Bounded by its length when opened, a device without end reads as empty.
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    ASSERT_TRUE(text.Open(device));
    text.StopAtCurrentLength();
    EXPECT_FALSE(text.ReadLine(&line)) << device;
    EXPECT_FALSE(text.TooLong()) << device;
  }
  // A file is read as far as it was long when that was asked.
  Put("text", "one\ntwo\n");
  ASSERT_TRUE(text.Open(Path("text").c_str()));
  // The length is taken here. The third line, written afterwards, lies past it and is not read.
  text.StopAtCurrentLength();
  Put("text", "one\ntwo\nthree\n");
  std::vector<std::string> lines;
  while (text.ReadLine(&line)) lines.emplace_back(line.CStr(), size_t(line.length));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
