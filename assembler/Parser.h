// The assembly-text reader: a tokenizer over the mapped input and the
// statement state machine that hands directives, labels, instructions and
// operands to the semantic actions of a subclass.
#pragma once

#include <cstdint>

#include "framework/Opcodes.h"
#include "framework/String.h"

class File;
class Win32File;

namespace assembler {

enum AssemblyToken : int32_t {
  Token_Identifier = 0,
  Token_Number = 1,
  Token_String = 3,
  Token_LineEnd = 5,
  Token_Label = 6,
  Token_Global = 7,
  Token_System = 8,
  Token_StringDirective = 9,
  Token_Function = 10,
  Token_Localized = 11,
  Token_EndFunction = 12,
  Token_Parameter = 13,
  Token_Local = 14,
  Token_Version = 15,
  Token_Invalid = 16,
  Token_Comma = 17,
  Token_End = 18,
  Token_Ident = 19,
  Token_DisableLogging = 20,
};

class Parser {
public:
  // Maps the whole input; an empty file needs no mapping.
  explicit Parser(File* input);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  virtual ~Parser();
  virtual int32_t ReportError(int32_t code, const String& message) = 0;
  virtual int32_t OnGlobal(const char* identifier, int32_t identifierLength, const char* text, int32_t length) = 0;
  virtual int32_t OnSystem(const char* identifier, int32_t identifierLength, const char* text, int32_t length) = 0;
  virtual int32_t OnLocal(const char* identifier, int32_t identifierLength, const char* text, int32_t length) = 0;
  virtual int32_t OnInstruction(uint16_t opcode, int32_t operandCount) = 0;
  virtual int32_t OnOperand(const char* text, int32_t length, int32_t remaining, int32_t kind) = 0;
  virtual int32_t OnFunction(const char* name, int32_t length, uint32_t flags) = 0;
  virtual int32_t OnEndFunction() = 0;
  virtual int32_t OnParameter(const char* identifier, int32_t identifierLength, const char* text, int32_t length,
                              int32_t byReference) = 0;
  virtual int32_t OnString(const char* identifier, int32_t identifierLength, const char* text, int32_t length) = 0;
  virtual int32_t OnLabel(const char* name, int32_t length) = 0;
  virtual int32_t SplitLocalizedText(const char* text, int32_t length, int32_t* firstRecord) = 0;
  virtual int32_t OnVersion(const char* text, int32_t length) = 0;
  virtual int32_t OnIdent(const char* text, int32_t length) = 0;
  virtual int32_t OnDisableLogging() = 0;
  virtual int32_t ParameterCallType(int32_t* byReference, const char* word, int32_t length);
  virtual int32_t FunctionQualifier(uint32_t* flags, const char* word, int32_t length);
  virtual int32_t OnLocalized(const char* language, int32_t languageLength, const char* name, int32_t nameLength,
                              int32_t firstRecord) = 0;

  // 0, or the nonzero result of the first failing action.
  int32_t Parse();
  int32_t NextToken(const char** text, int32_t* length, String* buffer);
  // False when a non-empty input could not be mapped.
  bool Mapped() const { return text != nullptr; }
  // Gives the mapping of the input back once it has been read; Parse does
  // not run again after this.
  void ReleaseText();
  int32_t Line() const { return line; }

protected:
  File* input;  // not owned
  const char* text = nullptr;
  int32_t size = 0;
  int32_t position = 0;
  int32_t released = 0;  // the text's pages before this offset went back
  Win32File* viewed = nullptr;  // the input when its view is a file mapping
  bool endsInLine = false;  // a final '\n' stops every scan before the end
  int32_t line = 1;
  String buffer;  // decoded bytes of the last quoted string
  String kept;    // first quoted string of .parameter and .localized
  String name;    // second quoted string of .localized
  const char* identifier = nullptr;
  int32_t identifierLength = 0;
  OpcodeLookup opcodes;

private:
  int32_t QuotedString(const char** token, int32_t* length, String* out);
  int32_t Directive(const char** token, int32_t* length);
  int32_t ReportWithText(int32_t code, const char* message, const char* token, int32_t length);
  // Between statements: gives back the pages already read, in steps.
  void GiveBackRead();
};

}  // namespace assembler
