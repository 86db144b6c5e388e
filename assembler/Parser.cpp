/*
 * Reads the mapped assembly text and drives the semantic hooks. NextToken cuts the text into
 * words, labels, numbers, quoted strings, commas, line ends and directives, and Parse runs a state
 * machine over those tokens, calling the virtual On* methods a subclass implements. An instruction
 * is an opcode word followed by its operands, separated by commas. A directive begins with '.' and
 * takes an identifier, quoted strings, qualifiers or a version, depending on which directive it
 * is. Parse stops at the first nonzero result from a hook or an error report, while read text may
 * be given back at line ends and ReleaseText drops the mapping once the caller is done.
 */
#include "assembler/Parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/File.h"
#include "framework/platform/Win32FileManager.h"

namespace assembler {

namespace {

// Byte classes, one load per byte read.
enum : uint8_t { Space = 1, WordStart = 2, Digit = 4, Blank = 8, Dot = 16, InString = 32 };
// Built at compile time. Blank is Space without '\n', and InString is every byte except the quote,
// the backslash and '\n', so a string scan stops at those three.
constexpr auto byte_classes = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    // White space as the C locale's isspace sees it.
    if (c == ' ' || (c >= '\t' && c <= '\r')) classes[c] |= Space;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') classes[c] |= WordStart;
    if (c >= '0' && c <= '9') classes[c] |= Digit;
    if ((classes[c] & Space) && c != '\n') classes[c] |= Blank;
    if (c == '.') classes[c] |= Dot;
    if (c != '"' && c != '\\' && c != '\n') classes[c] |= InString;
  }
  return classes;
}();
bool is_class(unsigned char c, uint8_t mask) { return byte_classes[c] & mask; }
bool is_digit(unsigned char c) { return is_class(c, Digit); }
bool starts_word(unsigned char c) { return is_class(c, WordStart); }
bool in_word(unsigned char c) { return is_class(c, WordStart | Digit); }
bool is_space(unsigned char c) { return is_class(c, Space); }
// p moved past the bytes of the class mask, never past end. No class holds
// '\n', so when the text ends in one the scan needs no bound check.
inline const char* skip(const char* p, const char* end, bool endsInLine, uint8_t mask) {
  // The unbounded loop holds only for masks without '\n' (Blank, WordStart, Digit, Dot, InString),
  // so Space must never be passed here.
  if (endsInLine && p < end) {
    while (is_class(*p, mask)) ++p;
    return p;
  }
  while (p < end && is_class(*p, mask)) ++p;
  return p;
}
// Only lowercase hex letters count: an escape with 4a gives 0x4a, while one with 4A is invalid.
int hex_digit(unsigned char c) { return is_digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

struct Word {
  const char* text;
  int32_t value;
};

// An exact, case-sensitive match of the whole token.
bool word_is(const char* token, int32_t length, const char* word) {
  return int32_t(std::strlen(word)) == length && std::memcmp(token, word, size_t(length)) == 0;
}

template <size_t N>
const Word* find_word(const Word (&table)[N], const char* token, int32_t length) {
  // A linear search, first match wins.
  for (const Word& w : table)
    if (word_is(token, length, w.text)) return &w;
  return nullptr;
}

// Directive words, matched case-sensitively after the dot.
const Word directives[] = {
    {"local", Token_Local},         {"ident", Token_Ident},
    {"global", Token_Global},       {"string", Token_StringDirective},
    {"system", Token_System},       {"version", Token_Version},
    {"function", Token_Function},   {"parameter", Token_Parameter},
    {"localized", Token_Localized}, {"endfunction", Token_EndFunction},
    {"disable_logging", Token_DisableLogging},
};

// Positive values set flag bits, negative values clear them.
const Word qualifiers[] = {
    {"external", 0x01},           {"internal", -0x01},           {"compresswhitespace", 0x02},
    {"erroroutputlevelon", 0x04}, {"erroroutputleveloff", 0x08}, {"stdoutinherit", 0x10},
};

// Pages of read text go back in steps of this many bytes: few calls, and the
// input never stays resident beside the program built from it.
constexpr int32_t release_step = 2 << 20;

// The Parse states, each naming what the next token must be.
enum State {
  Statement,
  Operand,
  Comma,
  DirectiveIdentifier,
  DirectiveString,
  CallType,
  Qualifiers,
  LocalizedName,
  LocalizedText,
  VersionNumber,
};

}  // namespace

Parser::Parser(File* input) : input(input) {
  // A length that cannot be told leaves the text unmapped: a failure, not
  // an empty program.
  int32_t length = input->Length();
  // For length > 0 the file is mapped; a failed Map leaves text null and size 0, so Parse returns
  // 1 at once.
  if (length > 0) {
    text = input->Map(0, -1);
    size = text ? length : 0;
    // Only a view of the file itself may give its pages back.
    viewed = dynamic_cast<Win32File*>(input);
    // When the text ends in '\n', skip may scan without bound checks.
    endsInLine = size && text[size - 1] == '\n';
  } else if (length == 0) {
    // An empty file gets a non-null empty text, so Parse runs and meets Token_End at once.
    text = "";  // nothing to map
  }
}

Parser::~Parser() { ReleaseText(); }

void Parser::ReleaseText() {
  // Only a real mapping is unmapped. Resetting every field makes a second call, such as
  // FinalResolution followed by the destructor, do nothing.
  if (size) input->Unmap();
  text = nullptr;
  size = position = released = 0;
  endsInLine = false;
}

void Parser::GiveBackRead() {
  // Names and texts the actions keep are copies, so between statements
  // nothing points behind the read position.
  if (!viewed || position - released < release_step) return;
  // released becomes the offset of the pointer that ReleaseViewed returns.
  released = int32_t(viewed->ReleaseViewed(text + released, text + position) - text);
}

int32_t Parser::NextToken(const char** token, int32_t* length, String* out) {
  // Scans run on locals: the out parameters could alias the members.
  const char* const end = text + size;
  // The loop repeats only after a comment; every other path returns a token.
  for (;;) {
    *length = 0;  // a comment's length must not pass to the token after it, maybe the end
    const char* p = *token = text + position;
    p = skip(p, end, endsInLine, Blank);
    // A line end is a token of its own, and position moves past the '\n'.
    if (p < end && *p == '\n') return position = int32_t(p + 1 - text), Token_LineEnd;
    position = int32_t(p - text);
    if (p >= end) return Token_End;
    const char* start = *token = p;
    unsigned char c = *p;
    if (starts_word(c)) {
      p = skip(p + 1, end, endsInLine, WordStart | Digit);
      *length = int32_t(p - start);
      // A ':' directly after the word makes a label and is consumed; with a blank in between, the
      // word is an identifier.
      if (p < end && *p == ':') return position = int32_t(p + 1 - text), Token_Label;
      position = int32_t(p - text);
      return Token_Identifier;
    }
    // A '-' counts only directly before a digit. Digits and dots run together, so 12 and 1.5 are
    // numbers while 1.2.3 is invalid.
    if (is_digit(c) || (c == '-' && p + 1 < end && is_digit(p[1]))) {
      p = skip(p + 1, end, endsInLine, Digit | Dot);
      auto dots = std::count(start, p, '.');
      *length = int32_t(p - start);
      position = int32_t(p - text);
      return dots > 1 ? Token_Invalid : Token_Number;
    }
    ++position;
    *length = 1;
    switch (c) {
      case 0:
        // Everything after the NUL is ignored.
        position = size;  // a NUL ends the input for good
        *length = 0;
        return Token_End;
      case '"':
        *length = 0;
        return QuotedString(token, length, out);
      case ',':
        *length = 0;
        return Token_Comma;
      case '.':
        return Directive(token, length);
      // The comment runs up to a '\n' or a NUL, which is left for the next pass of the loop to
      // return.
      case ';':
        while (position < size && text[position] != '\n' && text[position] != 0) ++position;
        continue;
      default:
        return Token_Invalid;  // the one byte, a lone '-' included
    }
  }
}

int32_t Parser::QuotedString(const char** token, int32_t* length, String* out) {
  // The decoded text goes into out, and each raw run is appended in one piece.
  out->Assign("", 0);
  const char* const end = text + size;
  const char* p = text + position;
  const char* run = p;
  for (;;) {
    p = skip(p, end, endsInLine, InString);
    if (p >= end) break;
    // A raw newline stays in the string, since it is appended with the next run, and it counts a
    // line.
    if (*p == '\n') {
      ++line;
      ++p;
      continue;
    }
    out->Append(run, int32_t(p - run));
    position = int32_t(p - text);
    if (*p == '"') {
      ++position;
      return Token_String;
    }
    // A backslash must be followed by two hex digits, and the pair becomes one byte, so a
    // backslash followed by 41 adds 0x41.
    int high = position + 1 < size ? hex_digit(text[position + 1]) : -1;
    int low = position + 2 < size ? hex_digit(text[position + 2]) : -1;
    // On a bad escape the token is the backslash and up to two bytes after it, and scanning
    // resumes past them.
    if (high < 0 || low < 0) {
      *token = p;
      *length = size - position < 3 ? size - position : 3;
      position += *length;
      return Token_Invalid;
    }
    out->AppendChar(char(high << 4 | low));
    run = p += 3;
  }
  // An unclosed string runs to the end of the text and ends the input.
  position = size;
  return Token_End;
}

int32_t Parser::Directive(const char** token, int32_t* length) {
  // The word may follow after blanks, but not on another line.
  while (position < size && text[position] != '\n' && is_space(text[position])) ++position;
  if (position >= size || !starts_word(text[position])) return Token_Invalid;  // the '.' alone
  const char* start = *token = text + position;
  while (++position < size && in_word(text[position])) {
  }
  *length = int32_t(text + position - start);
  // A directive word followed by ':' is rejected, and the ':' is consumed.
  if (position < size && text[position] == ':') return ++position, Token_Invalid;
  const Word* word = find_word(directives, start, *length);
  return word ? word->value : Token_Invalid;
}

int32_t Parser::ReportWithText(int32_t code, const char* message, const char* token, int32_t length) {
  String line_text(message);
  line_text.Append(token, length);
  return ReportError(code, line_text);
}

int32_t Parser::ParameterCallType(int32_t* byReference, const char* word, int32_t length) {
  // Both words return 0 after setting byReference.
  if (word_is(word, length, "value")) return *byReference = 0;
  if (word_is(word, length, "reference")) return *byReference = 1, 0;
  return ReportWithText(327, "Unknown parameter call type: ", word, length);
}

int32_t Parser::FunctionQualifier(uint32_t* flags, const char* word, int32_t length) {
  // Tokens without length, such as a comma or a quoted string, are ignored.
  if (length == 0) return 0;
  const Word* qualifier = find_word(qualifiers, word, length);
  if (!qualifier) {
    String message("Unrecognized function qualifier \"");
    message.Append(word, length);
    message += "\"";
    return ReportError(328, message);
  }
  // For example, external then internal sets bit 0x01 and clears it again, leaving 0, while
  // external compresswhitespace gives 0x03.
  if (qualifier->value > 0)
    *flags |= uint32_t(qualifier->value);
  else
    *flags &= ~uint32_t(-qualifier->value);
  return 0;
}

int32_t Parser::Parse() {
  // Without mapped text Parse fails with 1.
  if (!text) return 1;
  State state = Statement;
  int32_t result = 0, directive = 0, remaining = 0, operand = 0;
  const OpcodeEntry* row = nullptr;
  uint32_t flags = 0;
  while (result == 0) {
    const char* token;
    int32_t length;
    // buffer receives the decoded text of a quoted string, and the next token overwrites it.
    int32_t kind = NextToken(&token, &length, &buffer);
    switch (state) {
      case Statement:
        switch (kind) {
          case Token_Identifier:
            row = OpcodeLookup::Find(token, length);
            if (!row) {
              result = ReportWithText(315, "unrecognized operation code: ", token, length);
              break;
            }
            // remaining counts the operands still expected, and an opcode without operands stays
            // in Statement.
            result = OnInstruction(uint16_t(row->opcode), int32_t(row->operandCount));
            remaining = int32_t(row->operandCount);
            operand = 0;
            if (remaining) state = Operand;
            break;
          case Token_Number:
            result = ReportWithText(319, "Expected label, directive, or operator, found a number: ", token, length);
            break;
          case Token_String:
            result = ReportError(320, String("Expected label, directive, or operator, found a quoted string"));
            break;
          case Token_LineEnd:
            ++line;
            // Text is given back only here, between complete statements, when no identifier
            // pointer into the text is held.
            GiveBackRead();
            break;
          case Token_Label:
            if (OnLabel(token, length)) result = ReportWithText(316, "Duplicate label: ", token, length);
            break;
          case Token_Global:
          case Token_System:
          case Token_StringDirective:
          case Token_Local:
          case Token_Parameter:
          case Token_Function:
            directive = kind;
            state = DirectiveIdentifier;
            break;
          case Token_Localized:
          case Token_Ident:
            directive = kind;
            state = DirectiveString;
            break;
          case Token_EndFunction: result = OnEndFunction(); break;
          case Token_Version: state = VersionNumber; break;
          case Token_DisableLogging: result = OnDisableLogging(); break;
          case Token_Invalid:
            result = ReportWithText(314, "Unrecognized directive or punctuation mark: ", token, length);
            break;
          case Token_Comma: result = ReportError(318, String("Unexpected comma")); break;
          // The loop runs only while result is 0, so the end of text here returns 0.
          case Token_End: return result;
        }
        break;
      case Operand:
        // A line end is reported here too: all of an instruction's operands must be on its line.
        if (kind != Token_Identifier && kind != Token_Number) {
          result = ReportError(321, String("Expected an immediate value (symbol or number)"));
          break;
        }
        // The opcode row gives kind1 for the first operand and kind2 for every later one, and
        // remaining - 1 is how many operands follow.
        result = OnOperand(token, length, remaining - 1, operand == 0 ? row->kind1 : row->kind2);
        ++operand;
        state = --remaining ? Comma : Statement;
        break;
      case Comma:
        if (kind == Token_Comma)
          state = Operand;
        else
          result = ReportWithText(326, "Expected comma, found ", token, length);
        break;
      case DirectiveIdentifier:
        if (kind != Token_Identifier) {
          result = ReportError(321, String("Expected directive identifier"));
          break;
        }
        // identifier points into the mapped text and stays valid, since nothing is released until
        // the statement is complete.
        identifier = token;
        identifierLength = length;
        flags = 0;
        // A .function takes qualifiers next; every other identifier directive takes a quoted
        // string.
        state = directive == Token_Function ? Qualifiers : DirectiveString;
        break;
      case DirectiveString:
        if (kind != Token_String) {
          result = ReportWithText(322, "Expected quoted string, got ", token, length);
          break;
        }
        state = Statement;
        switch (directive) {
          case Token_Global: result = OnGlobal(identifier, identifierLength, buffer.CStr(), buffer.length); break;
          case Token_System: result = OnSystem(identifier, identifierLength, buffer.CStr(), buffer.length); break;
          case Token_StringDirective:
            result = OnString(identifier, identifierLength, buffer.CStr(), buffer.length);
            break;
          case Token_Local: result = OnLocal(identifier, identifierLength, buffer.CStr(), buffer.length); break;
          case Token_Ident: result = OnIdent(buffer.CStr(), buffer.length); break;
          case Token_Parameter:
            // The next token overwrites buffer, so the text is copied to kept first.
            kept.Assign(buffer);
            state = CallType;
            break;
          case Token_Localized:
            kept.Assign(buffer);
            state = LocalizedName;
            break;
        }
        break;
      case CallType: {
        int32_t byReference = 0;
        // A line end right after the text declares a by-value parameter, and the line is counted
        // here because Statement will not see that token.
        if (kind == Token_LineEnd) {
          ++line;
        } else if (kind != Token_Identifier) {
          result = ReportError(323, String("Expected symbol 'value' or 'reference' (without quotes) for parameter type"));
          break;
        } else if ((result = ParameterCallType(&byReference, token, length))) {
          break;
        }
        result = OnParameter(identifier, identifierLength, kept.CStr(), kept.length, byReference);
        state = Statement;
        break;
      }
      case Qualifiers:
        // The qualifier list ends at a line end or the end of text, and only then is the function
        // declared, with all its flags gathered.
        if (kind == Token_LineEnd || kind == Token_End) {
          result = OnFunction(identifier, identifierLength, flags);
          if (kind == Token_LineEnd) ++line;
          state = Statement;
        } else {
          result = FunctionQualifier(&flags, token, length);
        }
        break;
      case LocalizedName:
        if (kind != Token_String) {
          result = ReportWithText(322, "Expected quoted string, got ", token, length);
          break;
        }
        // name keeps the localized name while kept still holds the language.
        name.Assign(buffer);
        state = LocalizedText;
        break;
      case LocalizedText: {
        if (kind != Token_String) {
          result = ReportWithText(322, "Expected quoted string, got ", token, length);
          break;
        }
        int32_t first = -1;
        // SplitLocalizedText gives the index of the text's first record.
        if (SplitLocalizedText(buffer.CStr(), buffer.length, &first)) {
          result = ReportError(324, String("Error in localization string"));
          break;
        }
        if (OnLocalized(kept.CStr(), kept.length, name.CStr(), name.length, first) == -1)
          result = ReportError(325, String("Error in Localized Languages"));
        state = Statement;
        break;
      }
      case VersionNumber:
        // Any token is taken as the version; a line end gives an empty one and is counted as a
        // line.
        result = OnVersion(token, length);
        if (kind == Token_LineEnd) ++line;
        state = Statement;
        break;
    }
  }
  return result;
}

}  // namespace assembler
