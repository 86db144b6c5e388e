/*
 * Splits one source text into tokens, using a 256-entry table that gives each byte its token kind.
 * The text is either a file mapped through the FileManager or a caller's buffer. NextToken is the
 * main path, and PeekToken parks one token in the pushed fields so that the next NextToken returns
 * it first. SkipPageText, ScanUntilChar and ScanUntilText step over whole runs at a time. All of
 * these share position and line. In brace mode the text is framed by one made-up open brace at the
 * start and one close brace at the end. Suspend unmaps the file and Resume maps it again, and
 * ReleaseRead hands back pages that were read long ago.
 */
#include "compiler/Tokenizer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "framework/File.h"
#include "framework/platform/Win32FileManager.h"

namespace compiler {

namespace {

// The text of a null or empty source, so that text is never null for a caller's buffer and a read
// at text sees a NUL.
const char emptyText[1] = "";

// Mapped text is given back in steps of 4 MiB, keeping the last 1 MiB read:
// the parser may still look back at a tag or text it has not finished.
constexpr int32_t kReleaseStep = 4 << 20;
// Example: at position 4 MiB the release reaches 3 MiB, and the next check comes at 8 MiB.
constexpr int32_t kKeptBehind = 1 << 20;

// Token kind of every byte that stands for itself.
struct ByteKinds {
  // Built entirely at compile time; every byte not set below stays Token_Other.
  uint8_t kind[256];
  constexpr void Set(char c, TokenKind k) { kind[uint8_t(c)] = uint8_t(k); }
  constexpr ByteKinds() : kind() {
    for (int c = 0; c < 256; c++) kind[c] = Token_Other;
    for (int c = '0'; c <= '9'; c++) kind[c] = Token_Number;
    // Each lower-case letter also sets its upper-case partner (c - 32), so 'A'..'Z' are
    // identifiers too.
    for (int c = 'a'; c <= 'z'; c++) kind[c] = kind[c - 32] = Token_Identifier;
    Set('_', Token_Identifier);
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) Set(c, Token_Whitespace);
    for (char c : {'+', '-', '$', '*', ',', '/', ':', '[', ']'}) Set(c, Token_Operator);
    Set('>', Token_Greater);
    Set('<', Token_Less);
    Set('!', Token_Bang);
    Set('=', Token_Equals);
    Set('"', Token_DoubleQuote);
    Set('\'', Token_SingleQuote);
    Set('{', Token_OpenBrace);
    Set('}', Token_CloseBrace);
    Set('(', Token_OpenParen);
    Set(')', Token_CloseParen);
    Set('.', Token_Dot);
    Set('\\', Token_Backslash);
    // A NUL byte inside the text ends scanning just as the end of the text does.
    Set(0, Token_End);
  }
};
constexpr ByteKinds byteKinds;

inline int32_t kind_of(char c) { return byteKinds.kind[uint8_t(c)]; }

// Bytes that may continue a name, so "a1" reads as one identifier.
inline bool is_word_byte(char c) {
  int32_t k = kind_of(c);
  return k == Token_Identifier || k == Token_Number;
}

}  // namespace

// Holds no text until Open maps a file.
Tokenizer::Tokenizer(FileManager* fileManager) : fileManager(fileManager), text(nullptr) {}

// Keeps the caller's pointer rather than a copy, so the buffer must outlive the tokenizer; a null
// source reads as empty text.
Tokenizer::Tokenizer(const char* source, int32_t length, int32_t braceMode)
    : fileManager(nullptr), text(source ? source : emptyText), size(source ? length : 0),
      braceMode(braceMode) {}

Tokenizer::~Tokenizer() { delete file; }

// The new file replaces the old one only once it has opened, so a failed Open keeps the previous
// file. Position resets to 0, but line does not.
bool Tokenizer::Open(const char* path) {
  bool directory = false;
  if (!fileManager->IsDirectory(path, &directory)) {
    SetError(fileManager->Error());
    return false;
  }
  if (directory) {
    error = "Is a directory";
    return false;
  }
  File* opened = fileManager->Open(path, 1);
  if (!opened) {
    SetError(fileManager->Error());
    return false;
  }
  delete file;
  file = opened;
  name = path;
  position = 0;
  return MapText();
}

// A length of 0 maps nothing and uses emptyText. A negative length yields null text and the file's
// error. Release stays off (INT32_MAX) unless a non-empty view was mapped.
bool Tokenizer::MapText() {
  int32_t length = file->Length();
  size = length > 0 ? length : 0;
  text = length == 0 ? emptyText : length > 0 ? file->Map(0, size) : nullptr;
  if (!text) SetError(file->Error());
  // A new view holds nothing resident yet.
  released = 0;
  releaseAt = length > 0 && text ? kReleaseStep : INT32_MAX;
  return text != nullptr;
}

void Tokenizer::ReleaseRead() {
  // May be negative near the start, and then nothing is released.
  int32_t end = position - kKeptBehind;
  // Only a view of a real file may drop its pages: other files' text is memory.
  auto* viewed = dynamic_cast<Win32File*>(file);
  if (viewed && end > released) released = int32_t(viewed->ReleaseViewed(text + released, text + end) - text);
  // Worked out in 64 bits so that a position close to INT32_MAX clamps rather than wraps.
  releaseAt = int32_t(std::min<int64_t>(int64_t(position) + kReleaseStep, INT32_MAX));
}

void Tokenizer::Suspend() {
  if (!file) return;
  // Position is kept, so Resume continues where reading stopped; no token call may run in between,
  // since text is null.
  file->Unmap();
  text = nullptr;
  fileManager->Deactivate(file);  // through the pool, which keeps its lists right
}

bool Tokenizer::Resume() {
  // A tokenizer over a caller's text has no file and nothing to remap.
  if (!file) return true;
  if (!fileManager->Activate(file)) {
    SetError(fileManager->Error());
    return false;
  }
  if (!MapText()) return false;
  // Returns 0 while text remains. Empty text ends at once, with no close brace even in brace mode;
  // otherwise brace mode gives a single CloseBrace before Token_End.
  if (position > size) position = size;  // the file shrank meanwhile
  return true;
}

int32_t Tokenizer::AtEnd() {
  if (size == 0) return Token_End;
  if (position < size) return 0;
  if (braceMode && !closeBraceGiven) {
    closeBraceGiven = 1;
    return Token_CloseBrace;
  }
  return Token_End;
}

void Tokenizer::CountLines(const char* from, int32_t length) {
  for (int32_t i = 0; i < length; i++)
    if (from[i] == '\n') line++;
}

// Example: outside value mode "a-b:c" is one identifier, "++" and "--" are one operator each, "+-"
// is two, and each whitespace run adds its newlines to line.
int32_t Tokenizer::NextToken(const char** out, int32_t* length) {
  if (pushedText) {
    *out = pushedText;
    *length = pushedLength;
    pushedText = nullptr;
    return pushedKind;
  }
  *length = 0;
  *out = text;
  // In brace mode the very first token is an open brace, before any byte.
  if (braceMode && openBracePending) {
    openBracePending = 0;
    return Token_OpenBrace;
  }
  if (position >= size) return AtEnd();

  // Scans run on locals, so that every byte read does not reload members.
  const char* const start = text + position;
  const char* const end = text + size;
  const char* p = start + 1;
  *out = start;
  char c = *start;
  int32_t kind = kind_of(c);
  switch (kind) {
    case Token_Number:
      while (p < end && kind_of(*p) == Token_Number) p++;
      break;
    case Token_Whitespace: {
      int32_t lines = c == '\n';
      for (; p < end && kind_of(*p) == Token_Whitespace; p++) lines += *p == '\n';
      line += lines;
      break;
    }
    case Token_Identifier: {
      const bool escapes = valueMode;
      while (p < end) {
        char next = *p;
        if (is_word_byte(next)) {
          p++;
        } else if (escapes) {
          if (next != '\\') break;
          // A backslash that is the last byte is taken alone.
          p += p + 1 < end ? 2 : 1;  // an escape pair joins the name
          // p[-1] is the escaped byte, so an escaped newline still counts as a line.
          if (p[-1] == '\n') line++;
        } else if (next == '-' || next == ':' || next == '\\') {
          p++;
        } else {
          break;
        }
      }
      break;
    }
    case Token_Operator:
      if ((c == '+' || c == '-') && p < end && *p == c) p++;
      break;
    // Consumes the NUL but delivers a length of 0, with out pointing at it.
    case Token_End:  // a NUL byte
      position++;
      return Token_End;
    // Every other kind is a single byte.
    default:
      break;
  }
  position = int32_t(p - text);
  *length = int32_t(p - start);
  return kind;
}

// Reads ahead once and parks the token. A null out is stored as emptyText, because a null
// pushedText means that nothing is parked.
int32_t Tokenizer::PeekToken(const char** out, int32_t* length) {
  if (pushedText) {
    *out = pushedText;
    *length = pushedLength;
    return pushedKind;
  }
  int32_t kind = NextToken(out, length);
  pushedText = *out ? *out : emptyText;
  pushedLength = *length;
  pushedKind = kind;
  return kind;
}

void Tokenizer::Unread(int32_t count) {
  // Counts beyond the position are ignored, and line is not adjusted.
  if (count > 0 && count <= position) position -= count;
}

// Example: "ab\ncd<x" returns 5, adds one to line and stops at '<'.
int32_t Tokenizer::SkipPageText() {
  // Page text is where most of a large source is read: the place to check.
  if (position >= releaseAt) ReleaseRead();
  // A pending open brace must be delivered before any page text.
  if (pushedText || valueMode || (braceMode && openBracePending) || position >= size) return 0;
  const char* from = text + position;
  size_t rest = size_t(size - position);
  auto* less = static_cast<const char*>(std::memchr(from, '<', rest));
  if (less) rest = size_t(less - from);
  if (auto* nul = static_cast<const char*>(std::memchr(from, 0, rest))) rest = size_t(nul - from);
  // Lines are long next to memchr's stride.
  const char* end = from + rest;
  for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); p++) line++;
  position += int32_t(rest);
  return int32_t(rest);
}

// The stop byte is included in the length, and an escape pair is skipped as two bytes. Example
// with stop '"' and escape '\\': a\"b"c gives length 5, ending after the second quote. With no
// stop, everything up to the end is taken and Token_Unterminated is returned.
int32_t Tokenizer::ScanUntilChar(const char** out, int32_t* length, char stop, char escape) {
  *length = 0;
  *out = text;
  // At the end AtEnd supplies the kind, which in brace mode is the pending close brace.
  if (int32_t end = AtEnd()) return end;
  int32_t start = position;
  *out = text + start;
  bool found = false;
  while (position < size) {
    while (position + 1 < size && text[position] == escape) position += 2;
    if (position >= size) break;  // the text ended right after an escape pair
    if (text[position++] == stop) {
      found = true;
      break;
    }
  }
  *length = position - start;
  CountLines(*out, *length);
  return found ? Token_Other : Token_Unterminated;
}

// The match ignores letter case; the naive search is used for at most 300 remaining bytes and
// Boyer-Moore for more. On a match the length runs through the end of stop.
int32_t Tokenizer::ScanUntilText(const char** out, int32_t* length, const char* stop, int32_t stopLength) {
  *length = 0;
  *out = text;
  if (int32_t end = AtEnd()) return end;
  const char* rest = text + position;
  int32_t remaining = size - position;
  *out = rest;
  int32_t at = remaining <= 300 ? search_naive_nocase(stop, stopLength, rest, remaining)
                                : search_boyer_moore_nocase(stop, stopLength, rest, remaining);
  int32_t kind;
  if (at >= 0) {
    *length = at + stopLength;
    kind = Token_Other;
  } else if (braceMode) {
    braceMode = 0;
    return Token_CloseBrace;
  } else {
    *length = remaining;
    kind = Token_Unterminated;
  }
  position += *length;
  CountLines(rest, *length);
  return kind;
}

}  // namespace compiler
