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
  // The text is measured first and then written into a string of exactly that size, so no fixed
  // buffer can clip a long node text.
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The measuring pass consumes the arguments, so the writing pass needs its own copy, taken
  // before that pass.
  va_copy(again, arguments);
  // With a null buffer and size zero, vsnprintf writes nothing and returns the length the text
  // needs, or a negative value on a format error.
  int size = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  // A negative result leaves the text empty; converting it to size_t directly would ask for an
  // enormous string.
  std::string text(size_t(size > 0 ? size : 0), '\0');
  // The extra byte is the terminator slot std::string keeps past its last character, so vsnprintf
  // can write all size characters plus its null.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  output->Write(text.c_str(), -1);
}

void named(Output* output, const char* label, const tcParseTree* node) {
  // Node texts are not read as null-terminated: %.*s prints exactly length bytes, and a null text
  // prints as nothing. The node itself must be non-null; only its text may be null.
  line(output, "\t%s is %.*s\n", label, node->length, node->text ? node->text : "");
}

// A node with one body: its opening lines, the body, then its closing line.
Step around_body(tcParseTree* body, int32_t step, tcParseTree** child) {
  // Step 0 hands back the body to be dumped, and any later step, which follows the body, ends the
  // node. The callers print their opening lines at step 0 and their closing line at later steps
  // before calling this.
  if (step > 0) return Step::Done;
  *child = body;
  return Step::Child;
}

}  // namespace

Step tcParseTree_Literal::Dump(Output* output, int32_t, tcParseTree**) {
  line(output, "--- Starting literal ------ %4d -------\n", firstLine);
  // The literal's bytes go out as they are, followed by a newline so the closing marker starts its
  // own line even when the literal does not end with one.
  if (length) output->Write(text, length);
  output->Write("\n", -1);
  line(output, "--- Ending literal -------- %4d -------\n", lastLine);
  return Step::Done;
}

Step tcParseTree_Template::Dump(Output*, int32_t step, tcParseTree** child) {
  *child = step == 0 ? children.First() : children.Next();
  return *child ? Step::Child : Step::Done;
}

Step tcParseTree_Entity::Dump(Output* output, int32_t, tcParseTree**) {
  // Only 'a' and 'e' select a named encoding; any other value, zero included, prints as none.
  static const char* const encodings[] = {"none", "attribute", "entity"};
  line(output, "--- Starting entity ------- %4d -------\n", firstLine);
  if (global) line(output, "\tIt's global\n");
  line(output, "\tencoding is '%s'\n", encodings[encoding == 'a' ? 1 : encoding == 'e' ? 2 : 0]);
  named(output, "item", name);
  // Prints TotalLength() bytes from the item name's text, so this line can run past the name shown
  // on the item line above it.
  line(output, "\tname is %.*s\n", TotalLength(), name->text ? name->text : "");
  line(output, "--- Ending entity --------- %4d -------\n", lastLine);
  return Step::Done;
}

Step tcParseTree_Item::Dump(Output* output, int32_t step, tcParseTree** child) {
  if (step == 0) {
    line(output, "--- Starting item --------- %4d -------\n", firstLine);
    named(output, "name", name);
    if (param) named(output, "param", param);
  } else {
    line(output, "--- Ending item ----------- %4d -------\n", lastLine);
  }
  return around_body(body, step, child);
}

// Each condition's lines, then its body; the closing line after the last.
Step tcParseTree_If::Dump(Output* output, int32_t step, tcParseTree** child) {
  // One condition per step: with if, elseif and else, steps 0 to 2 open them in turn and step 3,
  // finding no condition left, prints the closing line.
  tcParseTree_IfCond* condition = step == 0 ? conditions.First() : conditions.Next();
  if (!condition) {
    line(output, "--- Ending if ------------- %4d -------\n", lastLine);
    return Step::Done;
  }
  if (step == 0) {
    line(output, "--- Starting if ----------- %4d -------\n", firstLine);
    named(output, "expr", condition->expression);
  } else if (condition->expression) {
    line(output, "--- Starting elseif ------- %4d -------\n", condition->expression->lastLine);
    named(output, "expr", condition->expression);
  } else {
    line(output, "--- Starting else --------- %4d -------\n", condition->lastLine);
  }
  *child = condition->body;
  return Step::Child;
}

Step tcParseTree_Foreach::Dump(Output* output, int32_t step, tcParseTree** child) {
  if (step == 0) {
    line(output, "--- Starting foreach ------ %4d -------\n", firstLine);
    if (global) line(output, "\tIt's global\n");
    named(output, "iterator", iterator);
    named(output, "array", array);
  } else {
    line(output, "--- Ending foreach -------- %4d -------\n", lastLine);
  }
  return around_body(body, step, child);
}

Step tcParseTree_While::Dump(Output* output, int32_t step, tcParseTree** child) {
  if (step == 0) {
    line(output, "--- Starting while -------- %4d -------\n", firstLine);
    named(output, "expr", expression);
  } else {
    line(output, "--- Ending while ---------- %4d -------\n", lastLine);
  }
  return around_body(body, step, child);
}

Step tcParseTree_Comment::Dump(Output* output, int32_t step, tcParseTree** child) {
  if (step == 0) line(output, "--- Starting comment ------ %4d -------\n", firstLine);
  else line(output, "--- Ending comment -------- %4d -------\n", lastLine);
  return around_body(body, step, child);
}

// Nodes without a body print their lines and finish at once, never asking for a child.
template <>
Step tcParseTree_Exit::Dump(Output* output, int32_t, tcParseTree**) {
  line(output, "--- Starting exit --------- %4d -------\n", firstLine);
  line(output, "--- Ending exit ----------- %4d -------\n", lastLine);
  return Step::Done;
}

template <>
Step tcParseTree_Foreachcontinue::Dump(Output* output, int32_t, tcParseTree**) {
  line(output, "--- foreachcontinue ------- %4d -------\n", firstLine);
  return Step::Done;
}

template <>
Step tcParseTree_Foreachstop::Dump(Output* output, int32_t, tcParseTree**) {
  line(output, "--- foreachstop ----------- %4d -------\n", firstLine);
  return Step::Done;
}

template <>
Step tcParseTree_Whilecontinue::Dump(Output* output, int32_t, tcParseTree**) {
  line(output, "--- whilecontinue --------- %4d -------\n", firstLine);
  return Step::Done;
}

template <>
Step tcParseTree_Whilestop::Dump(Output* output, int32_t, tcParseTree**) {
  line(output, "--- whilestop ------------- %4d -------\n", firstLine);
  return Step::Done;
}

Step tcParseTree_Tarn::Dump(Output* out, int32_t, tcParseTree**) {
  // Each setting is optional and printed only when present; these lines carry no line number and
  // are written whole, not through line().
  if (whitespace)
    out->Write(whitespace->value ? "--- Whitespace compression enabled -----\n"
                                 : "--- Whitespace compression disabled ----\n", -1);
  if (output)
    out->Write(output->value ? "--- Output enabled ---------------------\n"
                             : "--- Output disabled --------------------\n", -1);
  return Step::Done;
}

}  // namespace tmpl
