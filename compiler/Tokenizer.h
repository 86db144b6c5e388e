// Splits one source text (a mapped file or a caller's text) into tokens.
#pragma once

#include <cstdint>

#include "framework/String.h"

class File;
class FileManager;

namespace compiler {

enum TokenKind : int32_t {
  Token_Greater = 0,
  Token_Less = 1,
  Token_Bang = 2,
  Token_Identifier = 3,
  Token_Equals = 4,
  Token_DoubleQuote = 5,
  Token_SingleQuote = 6,
  Token_Operator = 7,
  Token_Number = 8,
  Token_OpenBrace = 10,
  Token_CloseBrace = 11,
  Token_OpenParen = 12,
  Token_CloseParen = 13,
  Token_Dot = 14,
  Token_Whitespace = 15,
  Token_Unterminated = 16,  // a scan ahead reached the end without its stop
  Token_End = 17,
  Token_Backslash = 18,
  Token_Other = 19,         // also: a scan ahead found its stop
};

class Tokenizer {
public:
  explicit Tokenizer(FileManager* fileManager);
  Tokenizer(const char* text, int32_t length, int32_t braceMode);
  virtual ~Tokenizer();

  bool Open(const char* path);
  void Suspend();
  bool Resume();

  int32_t NextToken(const char** text, int32_t* length);
  int32_t PeekToken(const char** text, int32_t* length);
  int32_t ScanUntilChar(const char** text, int32_t* length, char stop, char escape);
  int32_t ScanUntilText(const char** text, int32_t* length, const char* stop, int32_t stopLength);
  // Steps back over bytes just delivered that hold no newline.
  void Unread(int32_t count);
  // Steps over the bytes before the next '<', NUL byte or end, which as
  // tokens would all be page text; the number of bytes. Steps over none
  // while a token is pushed back or names take escape pairs.
  int32_t SkipPageText();

  void SetError(const String& text) { error.Assign(text); }
  const String& Error() const { return error; }
  const String& Name() const { return name; }
  int32_t Line() const { return line; }
  int32_t* ValueMode() { return &valueMode; }

private:
  int32_t AtEnd();
  bool MapText();
  // Gives back the memory of the mapped text read long ago: a large
  // source need not stay resident beside everything compiled from it.
  void ReleaseRead();
  void CountLines(const char* from, int32_t length);

  FileManager* fileManager;
  const char* text;
  int32_t size = 0;
  int32_t position = 0;
  int32_t braceMode = 0;
  int32_t openBracePending = 1;
  int32_t closeBraceGiven = 0;
  File* file = nullptr;
  String name;
  int32_t valueMode = 0;
  String error;
  int32_t line = 0;
  const char* pushedText = nullptr;
  int32_t pushedLength = 0;
  int32_t pushedKind = 0;
  int32_t released = 0;               // the mapped text before it is given back
  int32_t releaseAt = INT32_MAX;      // the position at which ReleaseRead runs next
};

}  // namespace compiler
