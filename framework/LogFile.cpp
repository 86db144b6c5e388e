/*
 * Reads a text file block by block into lines and parses each line of the runtime log into a
 * LogRecord. TextFile keeps one buffer with a read position and a fill count; ReadLine takes bytes
 * from it and calls ReadBlock when it is spent, so a line can span blocks. LogFile::Next reads one
 * line and hands it to parse_log_line, which splits it at tabs and the time stamp at spaces,
 * colons and a dot, using pieces that point into the line without copying.
 */
#include "framework/LogFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/File.h"
#include "framework/Number.h"

namespace {

// A piece of a line: not NUL-terminated.
struct Piece {
  const char* text;
  int32_t length;
};

// Splits at every separator into at most max pieces; the last piece ends at
// the next separator, anything after it is dropped. Returns the count.
int32_t split_pieces(const char* text, int32_t length, char separator, Piece* pieces, int32_t max) {
  int32_t count = 0;
  const char* end = text + length;
  // With max 2, "a\tb\tc" gives "a" and "b"; an empty text still yields one empty piece, because
  // memchr over zero bytes finds nothing.
  for (const char* start = text; count < max;) {
    const char* stop = static_cast<const char*>(memchr(start, separator, size_t(end - start)));
    pieces[count++] = {start, int32_t((stop ? stop : end) - start)};
    if (!stop) break;
    start = stop + 1;
  }
  return count;
}

// atoi over a piece: leading blanks, a sign, digits; wraps modulo 2^32.
int32_t piece_int(Piece piece) {
  const char* p = piece.text;
  const char* end = p + piece.length;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + uint32_t(*p - '0');
  // Accumulating unsigned keeps overflow defined: "4294967297" gives 1, and "-12" gives 0u - 12,
  // read back as -12.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool piece_is(Piece piece, const char* word) {
  return size_t(piece.length) == strlen(word) && memcmp(piece.text, word, size_t(piece.length)) == 0;
}

// Any other text is January.
int32_t month_number(Piece piece) {
  // The names start at Feb, so index i is month i + 2.
  static const char* const names[] = {"Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                      "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int32_t i = 0; i < 11; ++i)
    if (piece_is(piece, names[i])) return i + 2;
  return 1;
}

// "Mon day year h:m:s.fraction", or with an unused part before the year.
// Anything else leaves the time 0.
void parse_time_stamp(Piece stamp, LogRecord* record) {
  Piece parts[6], clock[4], second[3];
  int32_t count = split_pieces(stamp.text, stamp.length, ' ', parts, 6);
  // With five parts the third is skipped, and the year is always the part just before the clock.
  if (count != 4 && count != 5) return;
  if (split_pieces(parts[count - 1].text, parts[count - 1].length, ':', clock, 4) != 3) return;
  if (split_pieces(clock[2].text, clock[2].length, '.', second, 3) != 2) return;
  int64_t seconds = make_time_utc(piece_int(parts[count - 2]), month_number(parts[0]), piece_int(parts[1]),
                                  piece_int(clock[0]), piece_int(clock[1]), piece_int(second[0]));
  record->seconds = static_cast<int32_t>(static_cast<uint32_t>(seconds));
  record->microseconds = piece_int(second[1]);
}

}  // namespace

LogEventKind log_event_kind(const char* name, int32_t length) {
  for (const LogEventNameEntry& entry : log_event_names)
    if (entry.kind != LogTnSMTP && piece_is({name, length}, entry.name)) return entry.kind;
  return LogEventKind(0);
}

void parse_log_line(const String& text, LogRecord* record) {
  Piece fields[7];
  int32_t count = split_pieces(text.CStr(), text.length, '\t', fields, 7);
  if (count < 6) return;
  parse_time_stamp(fields[0], record);
  record->processText.Assign(fields[1].text, fields[1].length);
  // The field is copied first because strtod needs a NUL-terminated text, and pieces have none.
  record->process = strtod(record->processText.CStr(), nullptr);
  record->kind = log_event_kind(fields[2].text, fields[2].length);
  record->compiledFile.Assign(fields[3].text, fields[3].length);
  record->sourceFile.Assign(fields[4].text, fields[4].length);
  record->sourceLine = piece_int(fields[5]);
  // A seventh field is optional; anything after a seventh tab is dropped by split_pieces.
  if (count == 7) record->function.Assign(fields[6].text, fields[6].length);
}

TextFile::TextFile(TarnApplication* application, int32_t block_size)
    : application(application), buffer(new char[size_t(block_size)]), blockSize(block_size) {}

TextFile::~TextFile() {
  TextFile::Close();
  delete[] buffer;
}

bool TextFile::Open(const char* path) {
  // Closing first frees any earlier file and resets the read state, including a past TooLong.
  Close();
  file = application->GetFileManager()->Open(path, FileRead);
  return file != nullptr;
}

void TextFile::Attach(File* attached) {
  Close();
  file = attached;
}

void TextFile::Close() {
  delete file;
  file = nullptr;
  Reset();
}

void TextFile::Reset() {
  position = filled = 0;
  endOfFile = false;
  linesRead = 0;
  tooLong = false;
  remaining = -1;
}

void TextFile::StopAtCurrentLength() {
  if (!file) return;
  int32_t length = file->Length();
  // This is counted from the file's read position, so bytes already buffered are not counted
  // again; a position past the length gives 0.
  remaining = std::max<int64_t>(int64_t(length) - file->Tell(), 0);
}

const String& TextFile::Error() {
  if (tooLong) return lineError;
  return file ? file->Error() : application->GetFileManager()->Error();
}

// Fills the block; one that comes back short is the last. A read error ends
// the file where it happened.
bool TextFile::ReadBlock() {
  position = filled = 0;
  int32_t wanted = remaining < 0 ? blockSize : int32_t(std::min<int64_t>(blockSize, remaining));
  // Read may return fewer bytes than asked, so the loop keeps reading until the block is full or a
  // read returns 0 or less.
  while (filled < wanted) {
    int32_t got = file->Read(buffer + filled, wanted - filled);
    if (got <= 0) break;
    filled += got;
  }
  if (remaining >= 0) remaining -= filled;
  // With blockSize 4096 and remaining 100, one block of 100 bytes is read, remaining drops to 0,
  // and the file ends there.
  endOfFile = filled < blockSize || remaining == 0;
  return filled > 0;
}

bool TextFile::ReadLine(String* line) {
  line->Truncate(0);
  // The line is emptied before any return, so a false result always leaves it empty.
  if (line->data) line->data[0] = 0;
  if (!file || tooLong) return false;
  for (;;) {
    if (position == filled && (endOfFile || !ReadBlock())) {
      // A file ending in a newline therefore yields no extra empty line.
      if (line->length == 0) return false;
      ++linesRead;  // the last line, without an end
      return true;
    }
    const char* start = buffer + position;
    const char* end = buffer + filled;
    const char* newline = static_cast<const char*>(memchr(start, '\n', size_t(end - start)));
    const char* stop = newline ? newline : end;
    // Copy the run up to the line end, leaving out every '\r'.
    for (const char* p = start; p < stop;) {
      const char* cr = static_cast<const char*>(memchr(p, '\r', size_t(stop - p)));
      const char* run_end = cr ? cr : stop;
      if (run_end > p) line->Append(p, int32_t(run_end - p));
      p = cr ? cr + 1 : stop;
    }
    position = int32_t(stop - buffer);
    // The check runs after each block's run, so a line can exceed the limit by up to one block
    // before it is caught.
    if (line->length > max_line_length) {
      tooLong = true;
      // linesRead + 1 is used because the current line is not counted yet.
      lineError = String("line ") + (linesRead + 1) + " is longer than " + max_line_length + " bytes";
      line->Truncate(0);
      return false;
    }
    if (newline) {
      ++position;
      ++linesRead;
      return true;
    }
  }
}

LogFile::LogFile(TarnApplication* application, int32_t block_size) : TextFile(application, block_size) {}

LogFile::~LogFile() { delete record; }

LogRecord* LogFile::Next() {
  // The previous record is freed here, which is why a returned record lasts only until the next
  // call.
  delete record;
  record = nullptr;
  if (!ReadLine(&text)) return nullptr;
  record = new LogRecord;
  // linesRead already counts this line, so the first line is 1.
  record->line = linesRead;
  parse_log_line(text, record);
  return record;
}
