// The template compiler's fragment phase: one record per construct, block tags
// matched on a stack, item names checked and recorded.
#include "template/Compiler.h"

#include "framework/Dictionary.h"
#include "framework/Hash.h"
#include "framework/Segment.h"
#include "framework/VariableHash.h"
#include "program/Function.h"

namespace tmpl {

namespace {

// The texts go between single quotes in a call text that the engine runs, so
// backslashes and quotes are escaped.
String escaped(const char* text, int32_t length) {
  // Example: the text a'b becomes a\'b, and a single backslash becomes two backslashes.
  String out;
  for (int32_t i = 0; i < length; i++) {
    if (text[i] == '\\' || text[i] == '\'') out.AppendChar('\\');
    out.AppendChar(text[i]);
  }
  return out;
}

}  // namespace

TemplateEntityPath::TemplateEntityPath(const char* text, int32_t length, int32_t global)
    : text(text), length(length), global(global) {
  // Splits the path at each ':'. Trace for "a::b": i=1 adds "a", i=2 adds "", and i=4 (the end)
  // adds "b". An empty piece between colons is kept, but a trailing empty piece after a final ':'
  // is dropped, and an empty text gives no parts.
  int32_t start = 0;
  // The loop runs to i == length so that the last piece, which has no ':' after it, is still
  // added.
  for (int32_t i = 0; i <= length; i++) {
    if (i < length && text[i] != ':') continue;
    if (i < length || i > start) {
      parts.Insert(new String(text + start, i - start), ListPosition::Back);
      partCount++;
    }
    start = i + 1;
  }
}

// Creates the segment manager, both variable hashes and the function manager, which the destructor
// deletes. files, names and lookup are only stored.
tcCompiler::tcCompiler(FileManager* files, Dictionary* names, ExternalFunctionLookup* lookup, int32_t validateItems)
    : files(files),
      segments(new SegmentManager()),
      names(names),
      globals(new VariableHash(names, 12, 512)),
      system(new VariableHash(names, 12, 512)),
      functions(new program::FunctionManager(names, 8)),
      lookup(lookup),
      validateItems(validateItems) {}

// Deletes only the four objects the constructor created; the stored files, names and lookup are
// left alone.
tcCompiler::~tcCompiler() {
  delete functions;
  delete system;
  delete globals;
  delete segments;
}

// Returns false so that a failing step can write return SetError(...) and report failure in one
// line.
bool tcCompiler::SetError(int32_t line, const String& text) {
  errorLine = line;
  error = text;
  return false;
}

// With prefix set, the stored text itself is rewritten as "Line N: text" and errorLine is cleared.
// A later call therefore returns the same text without adding a second prefix.
const String& tcCompiler::ErrorText(int32_t* length, bool prefix) {
  if (length) *length = error.length;
  if (prefix && errorLine != 0) {
    String lined = "Line ";
    lined += int(errorLine);
    lined += ": ";
    lined += error;
    error = lined;
    errorLine = 0;
  }
  return error;
}

tcFrag* tcCompiler::Append(tcFrag* fragment) {
  fragments.Insert(fragment, ListPosition::Back);
  return fragment;
}

// openBlocks keeps every open block. openForeach and openWhile keep only loops, so continue and
// stop still find their loop when an if or item is open inside it. openIterators counts names, so
// two nested loops with the same iterator name count 2, and closing the inner one keeps the name
// marked as open.
void tcCompiler::PushOpen(tcFrag* block) {
  openBlocks.Push(block);
  if (block->kind == FragKind::ForeachStart) {
    auto* loop = static_cast<tcFrag_Foreach_Start*>(block);
    openForeach.push_back(loop);
    openIterators[std::string_view(loop->iterator, size_t(loop->iteratorLength))]++;
  } else if (block->kind == FragKind::WhileStart) {
    openWhile.push_back(static_cast<tcFrag_While_Start*>(block));
  }
}

// Undoes exactly what PushOpen did for the block on top. The foreach on top of openBlocks is the
// last one pushed, so openForeach.back() is that same loop. An empty stack gives null.
tcFrag* tcCompiler::PopOpen() {
  tcFrag* open = openBlocks.Pop();
  if (open && open->kind == FragKind::ForeachStart) {
    auto* loop = openForeach.back();
    openForeach.pop_back();
    auto uses = openIterators.find(std::string_view(loop->iterator, size_t(loop->iteratorLength)));
    if (--uses->second == 0) openIterators.erase(uses);
  } else if (open && open->kind == FragKind::WhileStart) {
    openWhile.pop_back();
  }
  return open;
}

// Each name is recorded once; later uses of the same name are ignored.
void tcCompiler::UseItem(const char* name, int32_t length) {
  if (!usedItems.Find(name, length)) usedItems.Insert(new String(name, length));
}

void tcCompiler::AddValidItem(const char* name, int32_t length) {
  if (!validItems.Find(name, length)) validItems.Insert(new String(name, length));
}

bool tcCompiler::AddHTML(const char* text, int32_t length, int32_t line) {
  Append(new tcFrag_HTML(text, length, line));
  return true;
}

// An entity named after the iterator of an enclosing foreach is that loop's
// element, not an item.
bool tcCompiler::AddEntity(const char* text, int32_t totalLength, int32_t nameLength, int32_t encoding, int32_t line) {
  // Only the first nameLength characters are compared with the open iterators, while the whole
  // totalLength text goes into the fragment.
  if (!openIterators.count(std::string_view(text, size_t(nameLength)))) UseItem(text, nameLength);
  Append(new tcFrag_Entity(FragKind::Entity, text, totalLength, encoding, line));
  return true;
}

bool tcCompiler::AddGlobalEntity(const char* text, int32_t length, int32_t encoding, int32_t line) {
  Append(new tcFrag_Entity(FragKind::GlobalEntity, text, length, encoding, line));
  return true;
}

// Checking happens only when validateItems is nonzero. An unknown name fails before anything is
// appended or pushed. Name and param are escaped because they go into quoted call text.
bool tcCompiler::ItemStart(const char* name, int32_t length, const char* param, int32_t paramLength, int32_t line) {
  if (validateItems && !validItems.Find(name, length))
    return SetError(line, String(name, length) + " is not in the list of valid items");
  UseItem(name, length);
  PushOpen(Append(new tcFrag_Item(FragKind::ItemStart, escaped(name, length), escaped(param, paramLength), line)));
  return true;
}

bool tcCompiler::ItemEnd(int32_t line) {
  tcFrag* open = PopOpen();
  // The block on top is popped before its kind is checked, so a mismatched end still removes that
  // block from the stack.
  if (!open || open->kind != FragKind::ItemStart) return SetError(line, "Found end TNT:ITEM without start TNT:ITEM");
  auto* start = static_cast<tcFrag_Item*>(open);
  // The end reuses the start's name and param, which are already escaped.
  Append(new tcFrag_Item(FragKind::ItemEnd, start->name, start->param, line));
  return true;
}

bool tcCompiler::IfStart(const char* expression, int32_t length, int32_t line) {
  PushOpen(Append(new tcFrag_If_Start(FragKind::IfStart, expression, length, line)));
  return true;
}

bool tcCompiler::ElseIf(const char* expression, int32_t length, int32_t line) {
  // Top, not pop: the if stays open so that later elseif, else and end tags still match it.
  // Elseifs are kept on the if in source order.
  tcFrag* open = openBlocks.Top();
  if (!open || open->kind != FragKind::IfStart) return SetError(line, "elseif found without matching start if tag");
  auto* start = static_cast<tcFrag_If_Start*>(open);
  auto* elseif = new tcFrag_Elseif(expression, length, start, line);
  start->elseifs.Insert(elseif, ListPosition::Back);
  Append(elseif);
  return true;
}

bool tcCompiler::Else(int32_t line) {
  tcFrag* open = openBlocks.Top();
  if (!open || open->kind != FragKind::IfStart) return SetError(line, "else found without matching if");
  auto* start = static_cast<tcFrag_If_Start*>(open);
  // An if takes at most one else.
  if (start->elseFragment) return SetError(line, "Found too many else tags");
  start->elseFragment = Append(new tcFrag_End(FragKind::Else, start, line));
  return true;
}

bool tcCompiler::IfEnd(int32_t line) {
  tcFrag* open = PopOpen();
  if (!open || open->kind != FragKind::IfStart) return SetError(line, "end if found without matching start if tag");
  auto* start = static_cast<tcFrag_If_Start*>(open);
  if (start->end) return SetError(line, "Found too many end if tags");
  start->end = Append(new tcFrag_End(FragKind::IfEnd, start, line));
  return true;
}

bool tcCompiler::ForeachStart(const char* iterator, int32_t length, const char* array, int32_t arrayLength,
                              int32_t global, int32_t line) {
  PushOpen(Append(new tcFrag_Foreach_Start(iterator, length, array, arrayLength, global, line)));
  return true;
}

bool tcCompiler::ForeachContinue(int32_t line) {
  // Takes the innermost open foreach, ignoring any if, item or while opened inside it.
  tcFrag_Foreach_Start* start = openForeach.empty() ? nullptr : openForeach.back();
  if (!start) return SetError(line, "foreachcontinue found without matching start foreach tag");
  start->continues.Insert(static_cast<tcFrag_Jump*>(Append(new tcFrag_Jump(FragKind::ForeachContinue, line))),
                          ListPosition::Back);
  return true;
}

bool tcCompiler::ForeachStop(int32_t line) {
  tcFrag_Foreach_Start* start = openForeach.empty() ? nullptr : openForeach.back();
  if (!start) return SetError(line, "foreachstop found without matching start foreach tag");
  start->stops.Insert(static_cast<tcFrag_Jump*>(Append(new tcFrag_Jump(FragKind::ForeachStop, line))),
                      ListPosition::Back);
  return true;
}

bool tcCompiler::ForeachEnd(int32_t line) {
  tcFrag* open = PopOpen();
  if (!open || open->kind != FragKind::ForeachStart)
    return SetError(line, "end foreach found without matching start foreach tag");
  auto* start = static_cast<tcFrag_Foreach_Start*>(open);
  start->end = Append(new tcFrag_End(FragKind::ForeachEnd, start, line));
  return true;
}

bool tcCompiler::WhileStart(const char* expression, int32_t length, int32_t line) {
  PushOpen(Append(new tcFrag_While_Start(expression, length, line)));
  return true;
}

bool tcCompiler::WhileContinue(int32_t line) {
  // Same rule as foreach: the innermost open while, regardless of other blocks nested inside it.
  tcFrag_While_Start* start = openWhile.empty() ? nullptr : openWhile.back();
  if (!start) return SetError(line, "whilecontinue found without matching start while tag");
  start->continues.Insert(static_cast<tcFrag_Jump*>(Append(new tcFrag_Jump(FragKind::WhileContinue, line))),
                          ListPosition::Back);
  return true;
}

bool tcCompiler::WhileStop(int32_t line) {
  tcFrag_While_Start* start = openWhile.empty() ? nullptr : openWhile.back();
  if (!start) return SetError(line, "whilestop found without matching start while tag");
  start->stops.Insert(static_cast<tcFrag_Jump*>(Append(new tcFrag_Jump(FragKind::WhileStop, line))),
                      ListPosition::Back);
  return true;
}

bool tcCompiler::WhileEnd(int32_t line) {
  tcFrag* open = PopOpen();
  if (!open || open->kind != FragKind::WhileStart)
    return SetError(line, "end while found without matching start while tag");
  auto* start = static_cast<tcFrag_While_Start*>(open);
  if (start->end) return SetError(line, "Found too many end while tags");
  start->end = Append(new tcFrag_End(FragKind::WhileEnd, static_cast<tcFrag_Conditional*>(start), line));
  return true;
}

bool tcCompiler::AddAssign(const char* name, int32_t nameLength, const char* value, int32_t valueLength, int32_t line) {
  Append(new tcFrag_Assign(name, nameLength, value, valueLength, line));
  return true;
}

bool tcCompiler::AddEval(const char* expression, int32_t length, int32_t line) {
  Append(new tcFrag_Eval(expression, length, line));
  return true;
}

bool tcCompiler::AddExit(int32_t line) {
  Append(new tcFrag(FragKind::Exit, line));
  return true;
}

bool tcCompiler::SetOutputFlags(int32_t flags, int32_t mask, int32_t line) {
  Append(new tcFrag_SetOutputFlags(flags, mask, line));
  return true;
}

bool tcCompiler::CheckClosed() {
  if (!openBlocks.Count()) return true;
  while (tcFrag* open = PopOpen()) {
    static const char* const messages[] = {"tnt:item named has no close tnt:item",
                                           "tnt:foreach iterator has no close tnt:foreach",
                                           "tnt:if has no close tnt:if", "tnt:while has no close tnt:while"};
    // Maps the start kind to its message, or -1 for any other kind.
    int32_t which = open->kind == FragKind::ItemStart      ? 0
                    : open->kind == FragKind::ForeachStart ? 1
                    : open->kind == FragKind::IfStart      ? 2
                    : open->kind == FragKind::WhileStart   ? 3
                                                           : -1;
    SetError(open->line, which < 0 ? "Internal error: unknown start fragment used without close" : messages[which]);
  }
  return false;
}

}  // namespace tmpl
