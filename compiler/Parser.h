// The parser core: reads a source text token by token and separates page
// text, markup, Tarn Script tags with their attributes, quoted and unquoted
// values and brace expressions, handing each piece to the compiler parser.
#pragma once

#include <cstdint>

#include "compiler/CompileSettings.h"
#include "compiler/Diagnostics.h"
#include "compiler/TagLookup.h"
#include "compiler/Tokenizer.h"
#include "framework/Stack.h"
#include "framework/String.h"

namespace compiler {

class CompilerApplication;
class ExpressionParser;

// Output levels of page text.
enum OutputLevel : int32_t { Output_Markup = 1, Output_Text = 2, Output_Compress = 4 };

class Parser {
public:
  // settings: the run's, shared with every other parser of it; it outlives them.
  Parser(Tokenizer* tokenizer, CompilerApplication* application, const CompileSettings& settings,
         int32_t filterMode);

  // The virtual operations keep the order of the compiler's class chain.
  virtual Tokenizer* SetTokenizer(Tokenizer* next);
  virtual int32_t* ValueModeFlag();
  virtual ~Parser();
  virtual int32_t CurrentLine();
  virtual const String& ErrorText();
  virtual CompilerApplication* Application();
  // 1 when the diagnostic counts as an error, else 0. Line -1 and a null
  // file stand for the current position.
  virtual int32_t Report(int32_t id, const String& message, int32_t line = -1,
                         const String* file = nullptr);

  virtual int32_t ResetExpression() = 0;
  virtual int32_t BeginAttributeExpression() = 0;
  virtual int32_t EndExpression() = 0;
  virtual int32_t EndAttributeExpression() = 0;
  virtual int32_t HandleTag(int32_t id, int32_t end, int32_t firstCount, int32_t secondCount,
                            const char* name) = 0;
  virtual int32_t HandleAttributeName(const char* text, int32_t length) = 0;
  virtual int32_t HandleAttributeValue(const char* text, int32_t length) = 0;
  virtual int32_t CompileTag(int32_t flag) = 0;
  virtual int32_t EmitText(const char* text, int32_t length) = 0;
  virtual int32_t EmitTextCompressed(const char* text, int32_t length) = 0;
  virtual int32_t VariableOperand(const char* name, int32_t nameLength, int32_t scope,
                                  const char* alias, int32_t aliasLength, const char* text,
                                  int32_t length) = 0;
  virtual int32_t HandleOperator(int32_t id, int32_t precedence, int32_t arity,
                                 int32_t operatorClass, int32_t flags) = 0;
  virtual int32_t OpenParenthesis() = 0;
  virtual int32_t BeginCall(const char* text, int32_t length, int32_t inlineCall) = 0;
  virtual int32_t CloseParenthesis() = 0;
  virtual int32_t StringOperand(const char* text, int32_t length) = 0;
  virtual int32_t IntegerOperand(const char* text, int32_t length) = 0;
  virtual int32_t FloatOperand(const char* text, int32_t length) = 0;
  virtual int32_t ConstantOperand(const char* text, int32_t length) = 0;
  virtual int32_t SkipLine();
  virtual int32_t BeginFile() = 0;
  virtual int32_t EndOfFile(int32_t status) = 0;
  virtual int32_t TagEnd(const TagEntry* entry, const char* text, int32_t length);
  virtual void SetOutputLevel(int32_t level);
  virtual void SetRawValue(int32_t raw);
  virtual int32_t VariableIndex(const char* name, int32_t length, int32_t scope) = 0;
  virtual int32_t EmitVariableAccess(int32_t pop, int32_t index, int32_t scope, int32_t alias,
                                     int32_t reference) = 0;
  virtual int32_t DropOperand() = 0;
  virtual int32_t CommentText(const char* text, int32_t length);
  virtual int32_t EmitAssembly(const char* text, int32_t length) = 0;

  // Reports a diagnostic of the list at the current position, its holes
  // filled with the pieces; 1 when it counts as an error, else 0.
  template <Diag Id, class... Pieces>
  int32_t Report(const Pieces&... pieces) {
    return Report(diagnostic_number(Id), diagnostic_message<Id>(pieces...));
  }
  // The same at a line and file of the caller's (-1 and null: the current ones).
  template <Diag Id, class... Pieces>
  int32_t ReportAt(int32_t line, const String* file, const Pieces&... pieces) {
    return Report(diagnostic_number(Id), diagnostic_message<Id>(pieces...), line, file);
  }
  // A diagnostic that a table row names.
  int32_t Report(PlainDiag id) {
    const DiagnosticRow& row = diagnostic_row(id.id);
    return Report(row.number, String(row.text.data(), int32_t(row.text.size())));
  }

  // Runs the main loop over the current tokenizer; 1 when the text
  // produced at least one error, else 0.
  int32_t Parse();

  // Enters an included file: the current tokenizer is suspended on the
  // include stack and the opened one takes its place.
  void BeginInclude(Tokenizer* included);

  Tokenizer* CurrentTokenizer() { return tokenizer; }
  const CompileSettings& Settings() const { return settings; }
  // The pedantic masks. A parser without an application (the filter
  // sub-parser) checks nothing pedantic: its diagnostics only count.
  int32_t PedanticWarnings() const { return application ? settings.pedanticWarnings : 0; }
  int32_t PedanticErrors() const { return application ? settings.pedanticErrors : 0; }

protected:
  ExpressionParser* expressionParser;
  Tokenizer* tokenizer;
  TagLookup tagLookup;
  int32_t filterMode;
  CompilerApplication* application;
  const CompileSettings& settings;
  int32_t errorCount = 0;
  int32_t state = 0;
  String lastMessage;
  int32_t rawValue = 0;
  const char* pendingText = nullptr;
  int32_t pendingLength = 0;
  int32_t markup = 0;
  int32_t outputLevel = Output_Markup | Output_Text;
  const char* pendingValue = nullptr;
  int32_t pendingValueLength = 0;
  Stack<Tokenizer> includes{true};

private:
  int32_t Step(int32_t kind, const char* text, int32_t length);
  int32_t PageText(int32_t kind, const char* text, int32_t length);
  int32_t AfterLess(int32_t kind, const char* text, int32_t length);
  int32_t Declaration(int32_t kind, const char* text, int32_t length);
  int32_t InsideTag(int32_t kind, const char* text, int32_t length);
  int32_t AfterName(int32_t kind, const char* text, int32_t length);
  int32_t AfterEquals(int32_t kind, const char* text, int32_t length);
  int32_t AfterQuote(int32_t kind, const char* text, int32_t length);
  int32_t AfterExpression(int32_t kind, const char* text, int32_t length);
  int32_t InExpression(int32_t kind, const char* text, int32_t length);
  int32_t UnquotedValue(int32_t kind, const char* text, int32_t length);
  int32_t AfterEndSlash(int32_t kind, const char* text, int32_t length);
  int32_t BeforeClose(int32_t kind, const char* text, int32_t length);

  int32_t EndOfText();
  int32_t UnclosedTag();
  int32_t RawBlock(const char* stop, int32_t stopLength, bool assembly);
  int32_t QuotedValue(char stop, const char* text, int32_t length);
  int32_t FlushText(int32_t keptBack);
  void AddPending(int32_t length) {
    if (pendingText) pendingLength += length;
  }
  void AddOrStartPending(const char* text, int32_t length) {
    if (pendingText) pendingLength += length;
    else StartPending(text, length);
  }
  void StartPending(const char* text, int32_t length) {
    pendingText = text;
    pendingLength = length;
  }
  // A diagnostic whose one hole is the token.
  template <Diag Id>
  int32_t ReportToken(const char* text, int32_t length) {
    return Report<Id>(text_piece(text, length));
  }

  int32_t tagId = -1;
  const TagEntry* tagEntry = nullptr;
  int32_t tagLine = 0;
  String collapsed;
};

}  // namespace compiler
