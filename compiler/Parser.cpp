/*
 * Parses page text with embedded tags as a state machine. Parse resets its fields and then feeds
 * each token to Step, which dispatches on state. Each handler picks the next state and returns
 * Step_Ok, Step_Error or Step_Stop. Text waits as a pointer and length in pendingText until
 * FlushText hands it to EmitText or EmitTextCompressed. Tags found in tagLookup go to HandleTag,
 * HandleAttributeName, HandleAttributeValue and CompileTag, while other tags are copied through as
 * markup. Included files are a stack of tokenizers, and Report prints that chain ahead of each
 * enabled diagnostic.
 */
#include "compiler/Parser.h"

#include "compiler/CompilerApplication.h"
#include "compiler/ExpressionParser.h"
#include "framework/Number.h"

namespace compiler {

namespace {

// Filter mode starts in State_AfterQuote, so a filter's text is read as if it were inside a quoted
// attribute value.
enum State : int32_t {
  State_PageText = 0,
  State_Done = 1,
  State_AfterLess = 2,
  State_Declaration = 3,
  State_InsideTag = 4,
  State_AfterName = 5,
  State_AfterEquals = 6,
  State_AfterQuote = 7,
  State_AfterExpression = 8,
  State_InExpression = 9,
  State_AfterEndSlash = 10,
  State_BeforeClose = 11,
  State_UnquotedValue = 12,
};

// Step_Error makes Parse end the open attribute expression and go on; Step_Stop ends the loop.
enum StepResult : int32_t { Step_Ok = 0, Step_Error = 1, Step_Stop = 2 };

inline bool is_char(const char* text, int32_t length, char c) { return length == 1 && text[0] == c; }

// Returns the larger status, so Step_Stop (2) outranks Step_Error (1), which outranks Step_Ok (0).
inline int32_t worse(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

// The ExpressionParser is created here and deleted in the destructor.
Parser::Parser(Tokenizer* tokenizer, CompilerApplication* application,
               const CompileSettings& settings, int32_t filterMode)
    : expressionParser(new ExpressionParser(this)), tokenizer(tokenizer), filterMode(filterMode),
      application(application), settings(settings) {}

Parser::~Parser() { delete expressionParser; }

// Returns the previous tokenizer so the caller can put it back; CompileFilter sets a local one and
// then clears it to null.
Tokenizer* Parser::SetTokenizer(Tokenizer* next) {
  Tokenizer* previous = tokenizer;
  tokenizer = next;
  return previous;
}

int32_t* Parser::ValueModeFlag() { return tokenizer->ValueMode(); }
// The tokenizer counts lines from 0, so 1 is added to give a line number that starts at 1.
int32_t Parser::CurrentLine() { return tokenizer->Line() + 1; }
const String& Parser::ErrorText() { return lastMessage; }
CompilerApplication* Parser::Application() { return application; }
void Parser::SetOutputLevel(int32_t level) { outputLevel = level; }
void Parser::SetRawValue(int32_t raw) { rawValue = raw; }
int32_t Parser::CommentText(const char*, int32_t) { return 0; }

// Scans to the next newline with '\\' as the escape byte.
int32_t Parser::SkipLine() {
  const char* text;
  int32_t length;
  return tokenizer->ScanUntilChar(&text, &length, '\n', '\\');
}

// A message is kept for ErrorText only when it is not empty, so an empty one leaves the last
// message in place.
int32_t Parser::Report(int32_t id, const String& message, int32_t line, const String* file) {
  if (message.length) lastMessage.Assign(message);
  // Without an application, as in the filter parser, nothing is printed and every report counts as
  // an error.
  if (!application) {
    errorCount++;
    return 1;
  }
  // The include chain is printed only for diagnostics the settings enable.
  if (settings.WarningEnabled(id)) {
    // Innermost includer first, the input file last.
    for (Tokenizer* includer = includes.Top(); includer; includer = includes.Next()) {
      String chain("In file included from ");
      chain += includer->Name();
      chain += " at line ";
      chain += includer->Line() + 1;
      chain += "\n";
      application->WriteErrorString(chain);
    }
    includes.Top();
  }
  if (line == -1) line = CurrentLine();
  if (!file) file = &tokenizer->Name();
  // A 0 from ReportDiagnostic counts as an error. Any other value leaves errorCount alone and
  // makes Report return 0.
  if (application->ReportDiagnostic(id, file->CStr(), line, message, nullptr) == 0) {
    errorCount++;
    return 1;
  }
  return 0;
}


// The current tokenizer is suspended and pushed; EndOfText pops it and resumes it when the
// included file ends.
void Parser::BeginInclude(Tokenizer* included) {
  tokenizer->Suspend();
  includes.Push(tokenizer);
  tokenizer = included;
  BeginFile();
}

// Returns 1 when any error was counted in this run, because errorCount is reset at the start of
// each Parse.
int32_t Parser::Parse() {
  state = filterMode ? State_AfterQuote : State_PageText;
  pendingText = nullptr;
  pendingLength = 0;
  pendingValue = nullptr;
  pendingValueLength = 0;
  tagId = -1;
  tagEntry = nullptr;
  errorCount = 0;
  BeginFile();
  int32_t result = Step_Ok;
  while (state != State_Done && result != Step_Stop) {
    const char* text;
    int32_t length;
    int32_t kind = tokenizer->NextToken(&text, &length);
    result = Step(kind, text, length);
    // After an error, any attribute expression still open is ended so that the next token starts
    // clean.
    if (result == Step_Error) EndAttributeExpression();
  }
  // A file stopped inside an included file: the includers end with it.
  while (includes.Count()) {
    // Deletes the included tokenizer that is current and pops its includer; the outermost
    // tokenizer is never deleted here.
    delete tokenizer;
    tokenizer = includes.Pop();
  }
  return errorCount ? 1 : 0;
}

int32_t Parser::Step(int32_t kind, const char* text, int32_t length) {
  switch (state) {
    case State_PageText: return PageText(kind, text, length);
    case State_AfterLess: return AfterLess(kind, text, length);
    case State_Declaration: return Declaration(kind, text, length);
    case State_InsideTag: return InsideTag(kind, text, length);
    case State_AfterName: return AfterName(kind, text, length);
    case State_AfterEquals: return AfterEquals(kind, text, length);
    case State_AfterQuote: return AfterQuote(kind, text, length);
    case State_AfterExpression: return AfterExpression(kind, text, length);
    case State_InExpression: return InExpression(kind, text, length);
    case State_AfterEndSlash: return AfterEndSlash(kind, text, length);
    case State_BeforeClose: return BeforeClose(kind, text, length);
    case State_UnquotedValue: return UnquotedValue(kind, text, length);
    default:
      state = State_Done;
      return Step_Stop;
  }
}

// On '<', the text so far is flushed and a new pending text starts at the '<', so that the '<'
// stays page text if no tag follows.
int32_t Parser::PageText(int32_t kind, const char* text, int32_t length) {
  if (kind == Token_Less) {
    // The flush happens before StartPending, so pending holds only the '<' when AfterLess runs.
    int32_t result = FlushText(0);
    StartPending(text, length);
    tagLine = CurrentLine();
    state = State_AfterLess;
    return result;
  }
  if (kind == Token_End) return EndOfText();
  // The tokens up to the next '<' would only lengthen the text.
  AddOrStartPending(text, length + tokenizer->SkipPageText());
  return Step_Ok;
}

// Ends the current file through EndOfFile. If an includer is waiting and resumes, parsing
// continues in it. An includer that cannot resume is reported and ended too, with status 1, and
// the loop moves on to the next includer.
int32_t Parser::EndOfText() {
  int32_t status = FlushText(0);
  if (errorCount) status = 1;
  int32_t result = EndOfFile(status);
  while (includes.Count()) {
    delete tokenizer;
    tokenizer = includes.Pop();
    // Returns at the first includer that resumes; the rest stay on the stack.
    if (tokenizer->Resume()) {
      BeginFile();
      return result;
    }
    Report<Diag::IncluderNotReopened>(tokenizer->Name(), tokenizer->Error());
    // The includer's text is gone: it ends here as well.
    result = EndOfFile(1);
  }
  state = State_Done;
  return result;
}

// Pending text is just the '<' here, so FlushText(1) drops it and a known tag is not written as
// text.
int32_t Parser::AfterLess(int32_t kind, const char* text, int32_t length) {
  switch (kind) {
    case Token_Bang:
      state = State_Declaration;
      return Step_Ok;
    case Token_Identifier: {
      const TagEntry* entry = tagLookup.Find(text, length);
      if (entry && entry->id == Tag_Comment) {
        // The comment and assembly bodies are taken raw up to their end tag, bypassing the state
        // machine.
        FlushText(1);
        markup = 0;
        return RawBlock("</TnCOMMENT>", 12, false);
      }
      if (entry && entry->id == Tag_Assembly) {
        FlushText(1);
        markup = 0;
        return RawBlock("</TnASSEMBLY>", 13, true);
      }
      if (entry) {
        int32_t result = FlushText(1);
        tagId = int32_t(entry->id);
        tagEntry = entry;
        result = worse(result, HandleTag(tagId, 0, entry->firstCount, entry->secondCount, entry->name));
        markup = 0;
        state = State_InsideTag;
        return result;
      }
      // A tag outside the table stays in pendingText with markup = 1, so it is copied out as
      // markup and not compiled.
      AddPending(length);
      tagId = -1;
      tagEntry = nullptr;
      markup = 1;
      state = State_InsideTag;
      // ORing with 0x20 folds ASCII case, so "TnFOO" counts as prefixed. An unknown tag with that
      // prefix is reported unless its third and fourth bytes are 't' and ':'.
      bool prefixed = length >= 2 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'n';
      bool templated = length >= 4 && text[2] == 't' && text[3] == ':';
      if (prefixed && !templated)
        return ReportToken<Diag::MisspelledTag>(text, length);
      return Step_Ok;
    }
    case Token_Operator:
      if (is_char(text, length, '/')) {
        AddPending(length);
        state = State_AfterEndSlash;
        return Step_Ok;
      }
      break;
    // Handled like a '<' in PageText: the earlier '<' is flushed as text, and pending restarts
    // here.
    case Token_Less: {
      // The first '<' was page text; this one may still open a tag.
      int32_t result = FlushText(0);
      StartPending(text, length);
      tagLine = CurrentLine();
      return result;
    }
    default:
      break;
  }
  // Any other token after '<' is ordinary text, so "< 3" stays page text.
  AddPending(length);
  state = State_PageText;
  return Step_Ok;
}

// Handles "<!". A token that is an operator, has one byte, or starts with '-' opens a comment,
// which ends at "-->"; anything else ends at ">". The whole declaration is flushed as markup.
int32_t Parser::Declaration(int32_t kind, const char* text, int32_t length) {
  markup = 1;
  int32_t line = CurrentLine();
  // length > 0 is checked before text[0] is read.
  bool comment = kind == Token_Operator || length == 1 || (length > 0 && text[0] == '-');
  const char* stop = comment ? "-->" : ">";
  // Pending starts at '<'; this adds the '!' and the token, so "<!--" is flushed whole.
  AddPending(1 + length);  // the '!' and this token
  FlushText(0);
  const char* span;
  int32_t spanLength;
  int32_t found = tokenizer->ScanUntilText(&span, &spanLength, stop, comment ? 3 : 1);
  StartPending(span, spanLength);
  // At end of input the scanned text is dropped, and the report names the line where the
  // declaration began.
  if (found == Token_End) {
    pendingText = nullptr;
    ReportAt<Diag::TagNotClosed>(line, nullptr, stop);
    markup = 0;
    return Step_Stop;
  }
  int32_t result = FlushText(0);
  markup = 0;
  state = State_PageText;
  return result;
}

// Drops the pending text and reports at tagLine, the line of the tag's '<'.
int32_t Parser::UnclosedTag() {
  pendingText = nullptr;
  markup = 0;
  ReportAt<Diag::TagNotClosed>(tagLine, nullptr, ">");
  return Step_Stop;
}

// While inside a tag, pendingText is set only for a tag outside the table, because the known-tag
// path in AfterLess flushed and cleared it. That decides between copying an attribute as text and
// calling HandleAttributeName.
int32_t Parser::InsideTag(int32_t kind, const char* text, int32_t length) {
  switch (kind) {
    case Token_Greater:
      state = State_PageText;
      return TagEnd(tagEntry, text, length);
    case Token_Identifier: {
      int32_t result = Step_Ok;
      if (pendingText) AddPending(length);
      else if (tagId != -1) result = HandleAttributeName(text, length);
      state = State_AfterName;
      return result;
    }
    case Token_Whitespace:
      AddPending(length);
      return Step_Ok;
    case Token_End:
      return UnclosedTag();
    case Token_Operator:
      // '/' compiles the tag as self-closing straight away; BeforeClose then needs the '>'.
      if (is_char(text, length, '/')) {
        AddPending(length);
        state = State_BeforeClose;
        return CompileTag(1);
      }
      break;
    default:
      break;
  }
  state = State_PageText;
  return ReportToken<Diag::ExpectedAttributeName>(text, length);
}

// A second identifier is the next attribute, which has no value.
int32_t Parser::AfterName(int32_t kind, const char* text, int32_t length) {
  switch (kind) {
    case Token_Greater:
      state = State_PageText;
      return TagEnd(tagEntry, text, length);
    // For a tag outside the table, the name is copied into pending markup.
    case Token_Identifier:
      AddPending(length);
      return tagId != -1 ? HandleAttributeName(text, length) : Step_Ok;
    case Token_Equals:
      AddPending(length);
      state = State_AfterEquals;
      return Step_Ok;
    case Token_Whitespace:
      AddPending(length);
      return Step_Ok;
    case Token_End:
      return UnclosedTag();
    default:
      if (pendingText) {
        AddPending(length);
        return Step_Ok;
      }
      state = State_PageText;
      return ReportToken<Diag::ExpectedEqualSign>(text, length);
  }
}

// Every token is added to pending first, so a copied tag keeps its exact text.
int32_t Parser::AfterEquals(int32_t kind, const char* text, int32_t length) {
  AddPending(length);
  switch (kind) {
    case Token_DoubleQuote:
      state = State_AfterQuote;
      return Step_Ok;
    case Token_SingleQuote:
      // The single-quoted value is scanned from just past the quote, with length 0.
      return QuotedValue('\'', text + length, 0);
    // A number, a '.' or a '-' begins an unquoted value, which UnquotedValue checks as a number.
    case Token_Number:
    case Token_Dot:
      pendingValue = text;
      pendingValueLength = length;
      state = State_UnquotedValue;
      return Step_Ok;
    case Token_Whitespace:
      return Step_Ok;
    case Token_End:
      return UnclosedTag();
    case Token_Operator:
      if (is_char(text, length, '-')) {
        pendingValue = text;
        pendingValueLength = length;
        state = State_UnquotedValue;
        return Step_Ok;
      }
      return ReportToken<Diag::ExpectedAttributeValue>(text, length);
    // Other bare values are accepted only in tags outside the table, where they are just copied.
    default:
      if (pendingText) {
        pendingValue = text;
        pendingValueLength = length;
        state = State_UnquotedValue;
        return Step_Ok;
      }
      return ReportToken<Diag::ExpectedValue>(text, length);
  }
}

// Inside a double-quoted value. An immediate closing quote gives a known tag an empty value.
int32_t Parser::AfterQuote(int32_t kind, const char* text, int32_t length) {
  if (kind == Token_DoubleQuote) {
    state = State_InsideTag;
    // For a tag outside the table, the quote becomes markup text.
    if (tagId == -1) {
      AddOrStartPending(text, length);
      return Step_Ok;
    }
    return HandleAttributeValue(text, 0);
  }
  // A '{' starts an attribute expression unless SetRawValue asked for the next brace to be read as
  // text. That request is cleared after one use.
  if (kind == Token_OpenBrace) {
    int32_t result = FlushText(0);
    if (result == 0) {
      expressionParser->Reset();
      result = BeginAttributeExpression();
      // Value mode is switched on in the tokenizer for the expression's tokens; InExpression or
      // AfterExpression switches it off.
      if (!rawValue) {
        *ValueModeFlag() = 1;
        state = State_InExpression;
        return result;
      }
      rawValue = 0;
    }
    return worse(result, QuotedValue('"', text, length));
  }
  if (kind == Token_Backslash) {
    // Let the scan see the escape pair whole.
    tokenizer->Unread(length);
    return QuotedValue('"', text, 0);
  }
  return QuotedValue('"', text, length);
}

// Scans to the stop byte with '\\' as the escape. At end of input it reports at the line where the
// value began and stops.
int32_t Parser::QuotedValue(char stop, const char* text, int32_t length) {
  const char* start = text;
  // A quoted value of a tag outside the table is markup, even when the
  // text before it was already emitted ahead of a brace value.
  if (markup) AddOrStartPending(text, length);
  else AddPending(length);
  int32_t line = CurrentLine();
  const char* span;
  int32_t spanLength;
  int32_t found = tokenizer->ScanUntilChar(&span, &spanLength, stop, '\\');
  state = State_InsideTag;
  if (found == Token_End) {
    ReportAt<Diag::ValueNotClosed>(line, nullptr);
    return Step_Stop;
  }
  // For a tag outside the table, the scanned value is only copied.
  if (pendingText) {
    AddPending(spanLength);
    return Step_Ok;
  }
  // The last scanned byte is left out of the value. For example, with length 0 and a 4-byte span,
  // the value is the 3 bytes from start; a negative result becomes 0.
  int32_t valueLength = length + spanLength - 1;
  return HandleAttributeValue(start, valueLength > 0 ? valueLength : 0);
}

// Tokens go to the expression parser until '}'. Outside filter mode the brace waits for the
// closing quote. In filter mode it ends the whole parse.
int32_t Parser::InExpression(int32_t kind, const char* text, int32_t length) {
  if (kind == Token_CloseBrace) {
    if (!filterMode) {
      state = State_AfterExpression;
      return Step_Ok;
    }
    // The expression is closed with a zero-length Token_Unterminated, and EndExpression runs only
    // if that succeeded.
    int32_t result = expressionParser->Token(Token_Unterminated, text, 0, tokenizer, &state);
    if (result == 0) result = EndExpression();
    *ValueModeFlag() = 0;
    state = State_Done;
    return result;
  }
  if (kind == Token_End) {
    if (filterMode) {
      state = State_Done;
      return ResetExpression();
    }
    Report<Diag::ExpressionNotClosed>();
    return Step_Stop;
  }
  return expressionParser->Token(kind, text, length, tokenizer, &state);
}

// After '}' only the closing quote may follow. It closes the expression and returns to the tag's
// attributes.
int32_t Parser::AfterExpression(int32_t kind, const char* text, int32_t length) {
  if (kind == Token_DoubleQuote) {
    state = State_InsideTag;
    *ValueModeFlag() = 0;
    if (pendingText) {
      AddPending(length);
      return Step_Ok;
    }
    // Closed the same way as in filter mode, with a zero-length Token_Unterminated and then
    // EndExpression.
    int32_t result = expressionParser->Token(Token_Unterminated, text, 0, tokenizer, &state);
    if (result == 0) result = EndExpression();
    // For a tag outside the table, pending restarts at the quote so that the rest of the tag is
    // copied as markup.
    if (tagId == -1) StartPending(text, length);
    return result;
  }
  if (kind == Token_End) {
    if (filterMode) {
      state = State_Done;
      return Step_Ok;
    }
    Report<Diag::ExpressionValueNotClosed>();
    return Step_Stop;
  }
  if (pendingText) {
    AddPending(length);
    return Step_Ok;
  }
  *ValueModeFlag() = 0;
  state = State_PageText;
  return ReportToken<Diag::ExpectedQuoteAfterExpression>(text, length);
}

// Collects the value until whitespace or '>'. For a known tag the whole text must parse as a
// number: "-1.5" passes, while any value that parse_double flags is reported.
int32_t Parser::UnquotedValue(int32_t kind, const char*, int32_t length) {
  if (kind == Token_End) return UnclosedTag();
  if (kind != Token_Greater && kind != Token_Whitespace) {
    if (pendingText) AddPending(length);
    else pendingValueLength += length;
    return Step_Ok;
  }
  int32_t result = Step_Ok;
  if (pendingText) {
    AddPending(length);
  } else {
    int32_t error = 0;
    // The value's full length is given as the limit; only the error flag is used, and the parsed
    // number is discarded.
    parse_double(pendingValue, pendingValueLength, pendingValueLength, &error);
    if (error) {
      result = Report<Diag::UnquotedNotNumber>(text_piece(pendingValue, pendingValueLength));
    } else {
      result = HandleAttributeValue(pendingValue, pendingValueLength);
    }
  }
  if (kind == Token_Whitespace) {
    state = State_InsideTag;
    return result;
  }
  state = State_PageText;
  // '>' ends the tag: a known tag is compiled, while a copied one is flushed as markup.
  if (!pendingText) return worse(result, CompileTag(0));
  result = worse(result, FlushText(0));
  markup = 0;
  return result;
}

// After "</", a name found in tagLookup is an end tag for HandleTag; any other name is copied as
// markup.
int32_t Parser::AfterEndSlash(int32_t kind, const char* text, int32_t length) {
  if (kind == Token_End) return UnclosedTag();
  if (kind != Token_Identifier) {
    state = State_PageText;
    return ReportToken<Diag::ExpectedCloseTagName>(text, length);
  }
  state = State_BeforeClose;
  if (const TagEntry* entry = tagLookup.Find(text, length)) {
    // Drops the "</" held pending, so a known end tag writes no text.
    int32_t result = FlushText(2);
    if (result != 0) return result;
    tagId = int32_t(entry->id);
    tagEntry = entry;
    return HandleTag(tagId, 1, entry->firstCount, entry->secondCount, nullptr);
  }
  tagId = -1;
  tagEntry = nullptr;
  markup = 1;
  AddOrStartPending(text, length);
  return Step_Ok;
}

int32_t Parser::BeforeClose(int32_t kind, const char* text, int32_t length) {
  if (kind == Token_End) return UnclosedTag();
  state = State_PageText;
  if (kind == Token_Greater) return TagEnd(tagEntry, text, length);
  return ReportToken<Diag::ExpectedCloseTagEnd>(text, length);
}

// A known tag is compiled first. For copied markup, the '>' is added and the whole tag flushed.
int32_t Parser::TagEnd(const TagEntry* entry, const char* text, int32_t length) {
  int32_t result = Step_Ok;
  if (entry) result = CompileTag(0);
  if (markup) {
    AddOrStartPending(text, length);
    result = worse(result, FlushText(0));
    markup = 0;
  }
  return result;
}

// keptBack trims that many trailing bytes, for example the '<' or "</" before a known tag.
int32_t Parser::FlushText(int32_t keptBack) {
  if (!pendingText) return 0;
  const char* text = pendingText;
  // Pending is cleared before anything is emitted, so text is never written twice.
  int32_t length = pendingLength - keptBack;
  pendingText = nullptr;
  pendingLength = 0;
  if (length < 1) return 0;
  if (markup) return (outputLevel & Output_Markup) ? EmitText(text, length) : 0;
  if (!(outputLevel & Output_Text)) return 0;
  // Without the compress bit, the text is passed unchanged.
  if (!(outputLevel & Output_Compress)) return EmitTextCompressed(text, length);
  collapsed.Assign(text, length);
  collapsed.CollapseWhitespace();
  // Text that collapses to nothing is still written as a single space.
  if (collapsed.length == 0) return EmitTextCompressed(" ", 1);
  return EmitTextCompressed(collapsed.data, collapsed.length);
}

// Emits or discards the body of a raw block. A missing end tag stops the parse.
int32_t Parser::RawBlock(const char* stop, int32_t stopLength, bool assembly) {
  const char* span;
  int32_t spanLength;
  int32_t found = tokenizer->ScanUntilText(&span, &spanLength, stop, stopLength);
  state = State_PageText;
  if (found != Token_Other) {
    Report<Diag::RawBlockNotClosed>(stop);
    return Step_Stop;
  }
  // The body follows the '>' of the start tag; a start tag that runs
  // straight into the end tag has none.
  int32_t bodyLength = spanLength - stopLength;
  // For example, a span ">x</TnCOMMENT>" of 14 bytes with a 12-byte stop gives a body of 2.
  // Skipping the '>' leaves "x", length 1.
  if (bodyLength > 0) {
    span++;
    bodyLength--;
  }
  return assembly ? EmitAssembly(span, bodyLength) : CommentText(span, bodyLength);
}

}  // namespace compiler
