// A parser that writes every event it receives as one line of text, so that
// tests can compare what the parser core and the expression parser did.
#pragma once

#include <string>

#include "compiler/Parser.h"

using namespace compiler;

// Every override appends one line to events through Log. Report, EndOfFile, VariableIndex and
// SetRawValue also pass a value or call on; CompileTag can return Report's result; the rest return
// 0, so parsing continues.
class RecordingParser : public Parser {
public:
  // Without an application the settings come from no_options, a function-local static that
  // outlives every parser, so the reference held by Parser stays valid.
  explicit RecordingParser(CompilerApplication* application = nullptr, int32_t filterMode = 0)
      : Parser(nullptr, application, application ? application->Settings() : no_options(), filterMode) {}

  // The settings of a run without options, for a parser without an application.
  static const CompileSettings& no_options() {
    static const CompileSettings settings;
    return settings;
  }

  // The accumulated log, one event per line, each ending in a newline.
  std::string events;
  // Tags whose start tag includes the file named by its last attribute value.
  std::string lastValue;
  // When set, CompileTag opens the file named by lastValue for Tag_Include; while null, include
  // tags are only logged.
  FileManager* includeManager = nullptr;
  // Brace values are read as text, as for an attribute whose braces are not
  // compiled.
  int32_t rawBraces = 0;

  int32_t Report(int32_t id, const String& message, int32_t line = -1,
                 const String* file = nullptr) override {
    Log("report " + std::to_string(id) + " " + message.CStr());
    // Logged first, then left to the base class, whose result is returned.
    return Parser::Report(id, message, line, file);
  }
  int32_t ResetExpression() override { return Log("reset"); }
  int32_t BeginAttributeExpression() override {
    Log("begin-expr");
    // With rawBraces set, the log shows "raw 1" right after "begin-expr", through the SetRawValue
    // override.
    if (rawBraces) SetRawValue(1);
    return 0;
  }
  int32_t EndExpression() override { return Log("end-expr"); }
  // keep is false, so end-attr-expr never appears in events.
  int32_t EndAttributeExpression() override { return Log("end-attr-expr", false); }
  int32_t HandleTag(int32_t id, int32_t end, int32_t first, int32_t second, const char* name) override {
    // A start tag remembers its id for CompileTag; an end tag clears it to -1.
    currentTag = end ? -1 : id;
    return Log("tag " + std::to_string(id) + (end ? " end" : "") + " " + std::to_string(first) + "," +
               std::to_string(second) + (name ? std::string(" ") + name : ""));
  }
  int32_t HandleAttributeName(const char* text, int32_t length) override {
    return Log("attr " + std::string(text, size_t(length)));
  }
  int32_t HandleAttributeValue(const char* text, int32_t length) override {
    lastValue.assign(text, size_t(length));
    return Log("value [" + lastValue + "]");
  }
  int32_t CompileTag(int32_t flag) override {
    // Only the first CompileTag after a start tag acts; it resets currentTag, so a second call
    // returns 0 and logs nothing.
    if (currentTag == -1) return 0;
    int32_t tag = currentTag;
    currentTag = -1;
    Log("compile " + std::to_string(tag) + " " + std::to_string(flag));
    if (tag == Tag_Include && includeManager) {
      auto* included = new Tokenizer(includeManager);
      // If Open fails, the tokenizer is deleted here, never reaches BeginInclude, and error 186 is
      // reported.
      if (!included->Open(lastValue.c_str())) {
        delete included;
        return Report(186, String("TnINCLUDE cannot open file"));
      }
      BeginInclude(included);
    }
    return 0;
  }
  // Plain and compressed text are logged under different words, markup and text, so tests can tell
  // them apart.
  int32_t EmitText(const char* text, int32_t length) override { return Log("markup [" + Text(text, length) + "]"); }
  int32_t EmitTextCompressed(const char* text, int32_t length) override {
    return Log("text [" + Text(text, length) + "]");
  }
  int32_t VariableOperand(const char* name, int32_t nameLength, int32_t scope, const char* alias,
                          int32_t aliasLength, const char* text, int32_t length) override {
    return Log("var " + std::string(name, size_t(nameLength)) + " scope " + std::to_string(scope) +
               (aliasLength ? " alias " + std::string(alias, size_t(aliasLength)) : "") + " [" +
               std::string(text, size_t(length)) + "]");
  }
  int32_t HandleOperator(int32_t id, int32_t precedence, int32_t arity, int32_t operatorClass,
                         int32_t flags) override {
    return Log("op " + std::to_string(id) + " p" + std::to_string(precedence) + " a" +
               std::to_string(arity) + " c" + std::to_string(operatorClass) + " f" + std::to_string(flags));
  }
  int32_t OpenParenthesis() override { return Log("("); }
  int32_t BeginCall(const char* text, int32_t length, int32_t inlineCall) override {
    return Log((inlineCall ? "inline-call [" : "call [") + std::string(text, size_t(length)) + "]");
  }
  int32_t CloseParenthesis() override { return Log(")"); }
  int32_t StringOperand(const char* text, int32_t length) override {
    return Log("string [" + std::string(text, size_t(length)) + "]");
  }
  int32_t IntegerOperand(const char* text, int32_t length) override {
    return Log("int " + std::string(text, size_t(length)));
  }
  int32_t FloatOperand(const char* text, int32_t length) override {
    return Log("float " + std::string(text, size_t(length)));
  }
  int32_t ConstantOperand(const char* text, int32_t length) override {
    return Log("const " + std::string(text, size_t(length)));
  }
  int32_t BeginFile() override { return Log("begin-file " + std::string(tokenizer->Name().CStr())); }
  int32_t EndOfFile(int32_t status) override {
    Log("end-file " + std::to_string(status));
    return status;
  }
  int32_t VariableIndex(const char* name, int32_t length, int32_t scope) override {
    Log("index " + std::string(name, size_t(length)) + " scope " + std::to_string(scope));
    // Every variable gets the fixed index 7, so any later event that carries the index is
    // predictable.
    return 7;
  }
  int32_t EmitVariableAccess(int32_t pop, int32_t index, int32_t scope, int32_t, int32_t) override {
    return Log("access pop" + std::to_string(pop) + " " + std::to_string(index) + " scope " +
               std::to_string(scope));
  }
  int32_t DropOperand() override { return Log("drop"); }
  int32_t CommentText(const char* text, int32_t length) override {
    return Log("comment [" + Text(text, length) + "]");
  }
  int32_t EmitAssembly(const char* text, int32_t length) override {
    return Log("assembly [" + Text(text, length) + "]");
  }
  void SetRawValue(int32_t raw) override {
    Log("raw " + std::to_string(raw));
    Parser::SetRawValue(raw);
  }

  // When false, Log records nothing but still returns 0, so the parse runs the same without
  // building the log.
  bool logEnabled = true;

private:
  static std::string Text(const char* text, int32_t length) {
    // A zero or negative length gives an empty string, instead of converting a negative length to
    // a huge size_t.
    return length > 0 ? std::string(text, size_t(length)) : std::string();
  }
  // Always returns 0, so overrides can return its result directly.
  int32_t Log(const std::string& line, bool keep = true) {
    if (keep && logEnabled) events += line + "\n";
    return 0;
  }
  // -1 means no start tag is waiting to be compiled.
  int32_t currentTag = -1;
};
