// The runtime log as the report tools read it: lines of a text file read in
// blocks, and each line parsed into a record of tab-separated fields.
#pragma once

#include <cstdint>

#include "framework/Application.h"
#include "framework/String.h"

class File;

// Reads lines from a file, one block at a time. "\r\n" and "\n" both end a
// line; a '\r' anywhere is dropped. A line longer than max_line_length
// bytes ends the reading (TooLong), so that an endless line never grows
// without bound.
class TextFile {
public:
  TextFile(TarnApplication* application, int32_t block_size);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  virtual ~TextFile();
  // Opens the full path read-only; false when it fails (see Error).
  virtual bool Open(const char* path);
  // Reads from file from now on; the text file owns it.
  virtual void Attach(File* file);
  virtual void Close();

  static constexpr int32_t max_line_length = 1 << 20;

  // The next line without its end; false at the end, with nothing open, or
  // once a read failed (a read error ends the file where it happened) or a
  // line was too long.
  bool ReadLine(String* line);
  // Reads no more than the file holds now: a device without end ends here.
  void StopAtCurrentLength();
  // The reading ended at a line longer than max_line_length.
  bool TooLong() const { return tooLong; }
  // The text of what ended the reading: the line that was too long, the open
  // file's error, else the file manager's.
  const String& Error();

protected:
  TarnApplication* application;  // not owned
  File* file = nullptr;          // owned
  char* buffer;
  int32_t position = 0;  // next byte to take from buffer
  int32_t filled = 0;    // bytes in buffer
  int32_t blockSize;
  bool endOfFile = false;
  int32_t linesRead = 0;  // whole lines handed out
  bool tooLong = false;
  int64_t remaining = -1;  // bytes left to read, -1 without a bound
  String lineError;

private:
  void Reset();
  bool ReadBlock();
};

// One log line: time stamp, process, event kind, compiled file, source file,
// source line and function, in that order, separated by tabs.
struct LogRecord {
  int32_t line = 0;          // number of the log line, from 1
  int32_t seconds = 0;       // time stamp, UTC
  int32_t microseconds = 0;  // fraction of the time stamp
  double process = 0;
  String processText;
  LogEventKind kind = LogEventKind(0);
  String compiledFile;
  String sourceFile;
  int32_t sourceLine = 0;
  String function;
};

// The kind a log names, compared exactly; 0 for a name the reader does not know.
LogEventKind log_event_kind(const char* name, int32_t length);

// Parses one line into record; a line of fewer than six fields leaves every
// field but the line number empty.
void parse_log_line(const String& text, LogRecord* record);

class LogFile : public TextFile {
public:
  LogFile(TarnApplication* application, int32_t block_size);
  ~LogFile() override;
  // The record of the next line, valid until the next call; null at the end.
  LogRecord* Next();

private:
  LogRecord* record = nullptr;  // owned
  String text;                  // the line being parsed, reused
};
