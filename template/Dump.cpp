// The readable dump of a template's parse tree: whole lines into an output.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "framework/Output.h"
#include "template/ParseTree.h"

namespace tmpl {

namespace {

// One formatted line, written whole however long the texts in it are.
__attribute__((format(printf, 2, 3))) void line(Output* output, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int size = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(size_t(size > 0 ? size : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  output->Write(text.c_str(), -1);
}

void named(Output* output, const char* label, const tcParseTree* node) {
  line(output, "\t%s is %.*s\n", label, node->length, node->text ? node->text : "");
}

void dump_body(Output* output, tcParseTree* body) {
  if (body) body->Dump(output);
}

}  // namespace

void tcParseTree_Literal::Dump(Output* output) {
  line(output, "--- Starting literal ------ %4d -------\n", firstLine);
  if (length) output->Write(text, length);
  output->Write("\n", -1);
  line(output, "--- Ending literal -------- %4d -------\n", lastLine);
}

void tcParseTree_Template::Dump(Output* output) {
  for (tcParseTree* child = children.First(); child; child = children.Next()) child->Dump(output);
}

void tcParseTree_Entity::Dump(Output* output) {
  static const char* const encodings[] = {"none", "attribute", "entity"};
  line(output, "--- Starting entity ------- %4d -------\n", firstLine);
  if (global) line(output, "\tIt's global\n");
  line(output, "\tencoding is '%s'\n", encodings[encoding == 'a' ? 1 : encoding == 'e' ? 2 : 0]);
  named(output, "item", name);
  line(output, "\tname is %.*s\n", TotalLength(), name->text ? name->text : "");
  line(output, "--- Ending entity --------- %4d -------\n", lastLine);
}

void tcParseTree_Item::Dump(Output* output) {
  line(output, "--- Starting item --------- %4d -------\n", firstLine);
  named(output, "name", name);
  if (param) named(output, "param", param);
  dump_body(output, body);
  line(output, "--- Ending item ----------- %4d -------\n", lastLine);
}

void tcParseTree_If::Dump(Output* output) {
  line(output, "--- Starting if ----------- %4d -------\n", firstLine);
  bool first = true;
  for (tcParseTree_IfCond* condition = conditions.First(); condition; condition = conditions.Next()) {
    if (first) {
      named(output, "expr", condition->expression);
    } else if (condition->expression) {
      line(output, "--- Starting elseif ------- %4d -------\n", condition->expression->lastLine);
      named(output, "expr", condition->expression);
    } else {
      line(output, "--- Starting else --------- %4d -------\n", condition->lastLine);
    }
    first = false;
    dump_body(output, condition->body);
  }
  line(output, "--- Ending if ------------- %4d -------\n", lastLine);
}

void tcParseTree_Foreach::Dump(Output* output) {
  line(output, "--- Starting foreach ------ %4d -------\n", firstLine);
  if (global) line(output, "\tIt's global\n");
  named(output, "iterator", iterator);
  named(output, "array", array);
  dump_body(output, body);
  line(output, "--- Ending foreach -------- %4d -------\n", lastLine);
}

void tcParseTree_While::Dump(Output* output) {
  line(output, "--- Starting while -------- %4d -------\n", firstLine);
  named(output, "expr", expression);
  dump_body(output, body);
  line(output, "--- Ending while ---------- %4d -------\n", lastLine);
}

void tcParseTree_Comment::Dump(Output* output) {
  line(output, "--- Starting comment ------ %4d -------\n", firstLine);
  dump_body(output, body);
  line(output, "--- Ending comment -------- %4d -------\n", lastLine);
}

template <>
void tcParseTree_Exit::Dump(Output* output) {
  line(output, "--- Starting exit --------- %4d -------\n", firstLine);
  line(output, "--- Ending exit ----------- %4d -------\n", lastLine);
}

template <>
void tcParseTree_Foreachcontinue::Dump(Output* output) {
  line(output, "--- foreachcontinue ------- %4d -------\n", firstLine);
}

template <>
void tcParseTree_Foreachstop::Dump(Output* output) {
  line(output, "--- foreachstop ----------- %4d -------\n", firstLine);
}

template <>
void tcParseTree_Whilecontinue::Dump(Output* output) {
  line(output, "--- whilecontinue --------- %4d -------\n", firstLine);
}

template <>
void tcParseTree_Whilestop::Dump(Output* output) {
  line(output, "--- whilestop ------------- %4d -------\n", firstLine);
}

void tcParseTree_Tarn::Dump(Output* out) {
  if (whitespace)
    out->Write(whitespace->value ? "--- Whitespace compression enabled -----\n"
                                 : "--- Whitespace compression disabled ----\n", -1);
  if (output)
    out->Write(output->value ? "--- Output enabled ---------------------\n"
                             : "--- Output disabled --------------------\n", -1);
}

}  // namespace tmpl
