// tcParser: one page template, its tokens, and the parse tree its grammar builds.
#pragma once

#include <cstdint>

#include "framework/String.h"
#include "template/ParseTree.h"
#include "template/Tokens.h"

class Output;

namespace tmpl {

class tcCompiler;

struct TemplateLocation {
  int32_t firstLine;
  int32_t firstColumn;
  int32_t lastLine;
  int32_t lastColumn;
};

class tcParser {
public:
  tcParser() = default;
  tcParser(const tcParser&) = delete;
  tcParser& operator=(const tcParser&) = delete;
  virtual ~tcParser();

  // Keeps a copy of the template; always true.
  bool SetSource(const char* text, int32_t length);
  // Parses the whole source from its start; true when it was accepted.
  bool Parse();
  // Hands the tree to the compiler; false with the compiler's text as the error.
  bool Compile(tcCompiler* compiler);
  // The dump of the tree, when there is one.
  void Dump(Output* output);
  const String& Error() const { return error; }
  tcParseTree* Root() const { return root; }

  // The grammar's side of the lexer.
  int32_t Lex();
  int32_t NextToken(tcParseTree** value, TemplateLocation* location);
  void PushBack(tcParseTree* value);
  // The lexer reads the token it read last once more.
  void Rewind();
  void SetRoot(tcParseTree* node);
  void ReportError(const TemplateLocation& location, const char* text);

private:
  void Advance();
  int32_t WordToken() const;

  tcParseTree* root = nullptr;
  char* source = nullptr;
  int32_t size = 0;
  int32_t position = 0;
  int32_t mark = 0;
  int32_t tokenLine = 1, tokenColumn = 1;
  int32_t line = 1, column = 1;
  int32_t previousLine = 1, previousColumn = 1;
  String error;
  tcKeywordLookup keywords;
};

}  // namespace tmpl
