// The template lexer: keywords, words, numbers, white space, runs of other
// text and the few characters of template syntax, each with its location.
#include <cstdio>
#include <cstring>

#include "template/Parser.h"

namespace tmpl {

namespace {

// White space is the space and the bytes 9 to 13, tab through carriage return.
bool is_white(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_word(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Bytes that are tokens of their own.
bool is_single(unsigned char c) { return std::strchr("\"&':;=>", c) != nullptr && c != 0; }

// Bytes that end a run of text.
bool ends_text(unsigned char c) {
  // A Text run stops before white space, word bytes, a backslash, a NUL, and each byte that is its
  // own token or opens the Less or Slash state, so the next Lex call starts there.
  return is_white(c) || is_word(c) || c == '\\' || c == 0 || std::strchr("\"&'/:;<=>", c) != nullptr;
}

enum class State { Whitespace, Word, Number, Fraction, Less, Slash, Text };

}  // namespace

tcParser::~tcParser() {
  dispose(root);
  delete[] source;
}

bool tcParser::SetSource(const char* text, int32_t length) {
  delete[] source;
  source = new char[size_t(length) + 1];
  if (length) std::memcpy(source, text, size_t(length));
  source[length] = '\0';
  size = length;
  return true;
}

// At the end of input nothing moves. The location of the byte being consumed is saved first, so
// after a token it gives that token's last byte to NextToken.
void tcParser::Advance() {
  if (position >= size) return;
  previousLine = line;
  previousColumn = column;
  if (source[position++] == '\n') {
    line++;
    column = 1;
  } else {
    column++;
  }
}

// The text looked up runs from mark to position, so a word that began with a backslash is looked
// up with the backslash in front.
int32_t tcParser::WordToken() const {
  const TemplateKeyword* keyword = keywords.Lookup(source + mark, position - mark);
  return keyword ? keyword->token : IDENTIFIER;
}

// Single bytes come back with their own byte value as the token number. Less and Slash look at one
// more byte only: "<t" gives LT over "<" alone, "</" gives END_OPEN, "/>" gives EMPTY_END, and
// "/x" gives a one-byte TEXT.
int32_t tcParser::Lex() {
  mark = position;
  tokenLine = line;
  tokenColumn = column;
  if (position >= size) return END;

  State state;
  auto c = static_cast<unsigned char>(source[position]);
  if (is_white(c)) {
    state = State::Whitespace;
  } else if (is_letter(c) || c == '_') {
    state = State::Word;
  } else if (is_digit(c)) {
    state = State::Number;
  } else if (c == '<') {
    state = State::Less;
  } else if (c == '/') {
    state = State::Slash;
  } else if (c == '\\') {
    Advance();  // the byte after the backslash belongs to the word, whatever it is
    state = State::Word;
  } else if (c == 0 || is_single(c)) {
    Advance();
    return c;
  } else {
    state = State::Text;
  }
  // Consumes the first byte, or after a backslash the byte it escapes; a backslash as the very
  // last byte stays a Word on its own.
  Advance();

  while (position < size) {
    c = static_cast<unsigned char>(source[position]);
    switch (state) {
      case State::Whitespace:
        if (!is_white(c)) return WHITESPACE;
        break;
      case State::Word:
        if (!is_word(c)) return WordToken();
        break;
      case State::Number:
        // A number takes one '.': "1.2.3" lexes as NUMBER "1.2" and the second '.' starts the next
        // token, while "12." keeps its dot.
        if (c == '.') state = State::Fraction;
        else if (!is_digit(c)) return NUMBER;
        break;
      case State::Fraction:
        if (!is_digit(c)) return NUMBER;
        break;
      case State::Less:
        if (c != '/') return LT;
        Advance();
        return END_OPEN;
      case State::Slash:
        if (c != '>') return TEXT;
        Advance();
        return EMPTY_END;
      case State::Text:
        if (ends_text(c)) return TEXT;
        break;
    }
    Advance();
  }
  switch (state) {
    case State::Whitespace: return END;  // trailing white space goes with the end of input
    case State::Word: return WordToken();
    case State::Number:
    case State::Fraction: return NUMBER;
    default: return TEXT;
  }
}

// Every token, END included, gets a new Literal over its source bytes. An END with no bytes keeps,
// as its last location, the last byte of the token before it.
int32_t tcParser::NextToken(tcParseTree** value, TemplateLocation* location) {
  int32_t token = Lex();
  *location = {tokenLine, tokenColumn, previousLine, previousColumn};
  *value = new tcParseTree_Literal(source + mark, position - mark, location->firstLine, location->lastLine);
  return token;
}

void tcParser::Rewind() {
  position = mark;
  line = tokenLine;
  column = tokenColumn;
}

// Only the latest token can be given back, since Rewind returns to the single saved mark.
void tcParser::PushBack(tcParseTree* value) {
  Rewind();
  delete value;
}

// Later calls are ignored, so the first root set stays.
void tcParser::SetRoot(tcParseTree* node) {
  if (!root) root = node;
}

void tcParser::ReportError(const TemplateLocation& location, const char* text) {
  char message[512];
  std::snprintf(message, sizeof message, "At %d:%d-%d:%d - %s", location.firstLine, location.firstColumn,
                location.lastLine, location.lastColumn, text);
  error = message;
}

void tcParser::Dump(Output* output) {
  if (root) walk(root, [output](tcParseTree* node, int32_t step, tcParseTree** child) { return node->Dump(output, step, child); });
}

}  // namespace tmpl
