// Assembly text: one statement per line, each line written with the newline
// before it, so the text starts with a newline and ends with the newline of
// its closing comment.
#include "compiler/FileCompilerParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "compiler/CompilerOutput.h"
#include "framework/Number.h"
#include "framework/Opcodes.h"

namespace compiler {

namespace {

// Indexed by label kind; add_label clamps any kind outside Label_End to Label_VersionTestBLoop to
// Label_End.
const char* const labelPrefixes[] = {
  "L_end_", "L_start_", "L_loop_", "L_versiontest_a_new_", "L_versiontest_a_loop_",
  "L_versiontest_b_new_", "L_versiontest_b_loop_",
};

// Engine versions by the minor number of a `.version` directive.
const double engineVersions[] = {
  0, 4.00, 4.03, 4.07, 4.11, 4.15, 4.1506, 4.1509, 5.07, 5.17, 5.18, 0,
};
// Derived from the table, so EmitVersion accepts exactly the minors 0 to 11.
constexpr int32_t engineVersionCount = int32_t(sizeof engineVersions / sizeof engineVersions[0]);

// Instructions with operands, by value: what stands before operand 1 and,
// when there is one, before operand 2.
struct OperandLayout {
  uint16_t opcode;
  // Written between the mnemonic and operand 1, and built into LineStart once.
  std::string_view first;
  // Empty for one-operand instructions, in which case EmitOpcode writes no operand 2.
  std::string_view second;
};

// Must stay sorted by opcode, as the static_assert below checks, because layout_of searches it
// with lower_bound.
constexpr OperandLayout operandLayouts[] = {
  {Op_pushc, "\ts_", {}},      {Op_pushi, "\t", {}},         {Op_pushs, "\tsys_", {}},
  {Op_pushg, "\tl_", {}},      {Op_pushl, "\tl_", {}},       {Op_pushnc, "\ts_", {}},
  {Op_popl, "\tl_", {}},       {Op_lineno, "\t", {}},        {Op_sourcefile, "\ts_", {}},
  {Op_erroutput, "\t", {}},    {Op_localize, "\ts_", {}},    {Op_localizev, "\ts_", {}},
  {Op_stdoutput, "\t", {}},    {Op_poprl, "\tl_", {}},       {Op_pushdc, "\ts_", ", s_"},
  {Op_tagerror, "\t", ", "},   {Op_swapn, "\t", ", "},
};
// Serves both lower_bound, comparing an entry with an opcode, and the static_assert, comparing two
// entries.
constexpr bool before(const OperandLayout& layout, int32_t opcode) {
  return layout.opcode < opcode;
}
static_assert(std::is_sorted(std::begin(operandLayouts), std::end(operandLayouts),
                             [](const auto& a, const auto& b) { return before(a, b.opcode); }));

const OperandLayout* layout_of(int32_t opcode) {
  auto it = std::lower_bound(std::begin(operandLayouts), std::end(operandLayouts), opcode, before);
  // lower_bound gives the first entry not below opcode; unless that entry is the opcode itself,
  // the opcode has no layout and null comes back.
  return it != std::end(operandLayouts) && it->opcode == opcode ? it : nullptr;
}

// The start of every line an operation writes: the newline, the tab and the
// mnemonic, then what stands before operand 1; by row of the opcode table,
// built once so that a line takes one copy.
struct LineStart {
  char text[48];
  // The bytes used when only the line break, tab and mnemonic are wanted, as by Line's OpcodeEntry
  // operator.
  uint8_t mnemonicLength;  // "\n\t" and the mnemonic
  // The bytes EmitOpcode writes before operand 1.
  uint8_t length;          // and the text before operand 1
  // Null for opcodes absent from operandLayouts.
  const OperandLayout* layout;
};

std::array<LineStart, opcode_count> build_line_starts() {
  std::array<LineStart, opcode_count> built{};
  // E.g. a five-byte mnemonic with first prefix "\ts_" gives mnemonicLength 7 and length 10; an
  // opcode without a layout gets an empty prefix, so both lengths match.
  for (int32_t row = 0; row < opcode_count; row++) {
    const OpcodeEntry& op = opcode_table[row];
    LineStart& start = built[size_t(row)];
    std::string_view name(op.name, op.nameLength);
    start.layout = layout_of(int32_t(op.opcode));
    std::string_view first = start.layout ? start.layout->first : std::string_view();
    std::memcpy(start.text, "\n\t", 2);
    name.copy(start.text + 2, name.size());
    first.copy(start.text + 2 + name.size(), first.size());
    start.mnemonicLength = uint8_t(2 + name.size());
    start.length = uint8_t(start.mnemonicLength + first.size());
  }
  return built;
}

// The opcode table is a constant, so this may be built at start-up.
const std::array<LineStart, opcode_count> lineStarts = build_line_starts();

// The row comes from the entry's offset, so entry must point into opcode_table itself.
const LineStart& line_start(const OpcodeEntry* entry) { return lineStarts[size_t(entry - opcode_table)]; }

// Operations without operands that this writer leaves out.
bool writable_without_operands(const OpcodeEntry* entry) {
  // Opcodes with operands are written from their layouts in EmitOpcode and never reach this check.
  if (entry->operandCount != 0) return false;
  switch (entry->opcode) {
    // EmitOpcode reports UnknownOperation for these opcodes.
    case Op_noop: case Op_pushd: case Op_popd: case Op_roundf: case Op_dbreveal: return false;
    default: return true;
  }
}

// Suffix and operand prefixes of a variable access by scope.
struct AccessLayout {
  // Follows "push", "pop" or "popr" and ends with the prefix of the index.
  const char* suffix;
  // Non-null only where the alias is written first; the index then follows this prefix.
  const char* operand;
};

// Indexed by scope, which EmitVariableAccess clamps; e.g. a push in the fourth row with alias 2
// and index 5 writes "\n\tpushdc\ts_2, s_5".
const AccessLayout accessLayouts[] = {
  {"l\tl_", nullptr}, {"g\tl_", nullptr}, {"s\tsys_", nullptr},
  {"dc\ts_", ", s_"}, {"lvnc\ts_", nullptr}, {"nc\ts_", nullptr},
};

// One line of assembly text gathered on the stack, so that the output gets
// it in one write instead of one per piece.
class Line {
public:
  explicit Line(Output* target) : target(target) {}
  Line& operator<<(std::string_view piece) {
    if (piece.empty()) return *this;
    // A piece that does not fit flushes the buffer first, and one longer than the whole 240-byte
    // buffer then goes straight to the target, so byte order is kept.
    if (piece.size() > sizeof text - size_t(used)) {
      Flush();
      if (piece.size() > sizeof text) {
        target->Write(piece.data(), int32_t(piece.size()));
        return *this;
      }
    }
    std::memcpy(text + used, piece.data(), piece.size());
    used += int32_t(piece.size());
    return *this;
  }
  Line& operator<<(int32_t number) {
    // 11 bytes is the longest int32 text, so to_chars always fits after this check.
    if (sizeof text - size_t(used) < 11) Flush();  // "-2147483648"
    // used is recomputed from the end pointer that to_chars returns.
    used = int32_t(std::to_chars(text + used, text + sizeof text, number).ptr - text);
    return *this;
  }
  Line& operator<<(const OpcodeEntry* entry) {
    // Writes only the line break, tab and mnemonic, without the operand prefix.
    return *this << std::string_view(line_start(entry).text, line_start(entry).mnemonicLength);
  }
  // Line has no destructor, so text still in the buffer when it goes out of scope is lost; each
  // writer here ends with Flush.
  void Flush() {
    if (used > 0) target->Write(text, used);
    used = 0;
  }

private:
  Output* target;
  int32_t used = 0;
  char text[240];
};

void add_label(Line& line, int32_t kind, int32_t number) {
  // E.g. kind -1 with number 4 writes "L_end_4".
  if (kind < Label_End || kind > Label_VersionTestBLoop) kind = Label_End;
  line << labelPrefixes[kind] << number;
}

// The first c in [from, end), or end; an empty text may have no address.
const char* find_byte(const char* from, const char* end, char c) {
  if (from == end) return end;
  auto* found = static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
  return found ? found : end;
}

// A tab and the text between double quotes, after what the line holds.
// Page texts run long and seldom hold a quote or a backslash, so the plain
// runs between them are found with memchr.
void add_quoted(Line& line, const char* text, int32_t length, int32_t mode) {
  line << "\t\"";
  const char* end = text + length;
  const char* run = text;  // start of the plain bytes not yet written
  const char* quote = find_byte(text, end, '"');
  const char* backslash = find_byte(text, end, '\\');
  while (quote != end || backslash != end) {
    // The earlier of the two special bytes is handled next; a missing one stands at end, past the
    // other.
    const char* at = std::min(quote, backslash);
    line << std::string_view(run, size_t(at - run));
    run = at + 1;
    if (at == quote) {
      // A quote always becomes \22.
      line << "\\22";
      quote = find_byte(run, end, '"');
      continue;
    }
    // Outside Escape_Backslash every backslash becomes \5c; in that mode a pair of backslashes
    // becomes one \5c and a single one is dropped, so x, backslash, quote, y gives "x\22y" instead
    // of "x\5c\22y".
    if (mode != Escape_Backslash) {
      line << "\\5c";
    } else if (run < end && *run == '\\') {
      line << "\\5c";
      run++;
    }
    // Otherwise the escaping backslash goes and the byte after it is read
    // as usual.
    backslash = find_byte(run, end, '\\');
  }
  line << std::string_view(run, size_t(end - run)) << "\"";
}

}  // namespace

// Builds and flushes its own Line, so it can write to any Output.
void write_quoted(Output* target, const char* text, int32_t length, int32_t mode) {
  Line line(target);
  add_quoted(line, text, length, mode);
  line.Flush();
}

FileCompilerParser::FileCompilerParser(Tokenizer* tokenizer, const CompileSettings& settings,
                                       CompilerApplication* application, int32_t parserMode,
                                       CompilerOutput* output, CompilerParser* parent)
    : CompilerParser(tokenizer, settings, application, parserMode, parent), output(output) {}

FileCompilerParser::~FileCompilerParser() {
  // An unfinished expression or false TnIFDEF block hands the output back.
  EndAttributeExpression();
  // The diverted output is swapped out and deleted before the final flush, so that flush reaches
  // the restored output.
  if (suspendedOutput) delete SwapOutput(suspendedOutput);
  suspendedOutput = nullptr;
  output->Flush();
}

void FileCompilerParser::WriteNumber(Output* target, int32_t number) {
  char digits[16];
  // 16 bytes hold any int32 text.
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  target->Write(digits, int32_t(end - digits));
}

void FileCompilerParser::WriteMnemonic(int32_t opcode) {
  Line line(output);
  // Writes only the line break, tab and mnemonic, with no operands.
  line << opcode_entry(uint32_t(opcode));
  line.Flush();
}

int32_t FileCompilerParser::UnknownOperation() {
  return Report<Diag::OpcodeWithoutIntegerForm>();
}

int32_t FileCompilerParser::EndOfFile(int32_t status) {
  // Only the parser marked by SetLastFile runs the base end-of-file work; the others pass status
  // back unchanged.
  return lastFile ? CompilerParser::EndOfFile(status) : status;
}

int32_t FileCompilerParser::EmitVariableAccess(int32_t pop, int32_t index, int32_t scope,
                                               int32_t alias, int32_t reference) {
  // An out-of-range scope falls back to the Scope_None row.
  if (scope < 0 || scope > Scope_None) scope = Scope_None;
  const AccessLayout& layout = accessLayouts[scope];
  Line line(output);
  // A pop of 0 writes push, a pop with reference writes popr; e.g. pop 1, scope 1, index 7 gives
  // "\n\tpopg\tl_7".
  line << (!pop ? "\n\tpush" : reference ? "\n\tpopr" : "\n\tpop") << layout.suffix;
  if (layout.operand) line << alias << layout.operand;
  line << index;
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitAssembly(const char* text, int32_t length) {
  // The raw text is wrapped in newlines after the pending line number; forgetting the number
  // afterwards makes the next instruction write it again.
  EmitLineNumber();
  Write("\n");
  output->Write(text, length);
  Write("\n");
  ForgetLineNumber();
  // The raw block may have named another source file.
  const String& name = FileName();
  return EmitOpcode(Op_sourcefile, ConstantId(name.CStr(), name.length, Escape_Keep));
}

int32_t FileCompilerParser::WriteLabelName(int32_t kind, int32_t number) {
  // No newline or colon is written, so the label continues a line already begun.
  Line line(output);
  add_label(line, kind, number);
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitString(Output* target, const char* text, int32_t length,
                                       int32_t id, int32_t mode) {
  // A null target means the parser's current output; e.g. id 4 and text hi write "\n.string\ts_4"
  // then a tab and "hi" in quotes.
  Line line(target ? target : output);
  line << "\n.string\ts_" << id;
  add_quoted(line, text, length, mode);
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitVariable(Output* target, const char* name, int32_t length,
                                         int32_t index, int32_t scope) {
  static const char* const directives[] = {"\n.local\tl_", "\n.global\tl_", "\n.system\tsys_"};
  // Scopes outside local to system write nothing and still return 0.
  if (scope < Scope_Local || scope > Scope_System) return 0;
  Line line(target ? target : output);
  line << directives[scope] << index;
  // Variable names are always written in Escape_Backslash mode.
  add_quoted(line, name, length, Escape_Backslash);
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitLabel(int32_t kind, int32_t number) {
  Line line(output);
  // E.g. kind loop, number 3 writes "\nL_loop_3:".
  line << "\n";
  add_label(line, kind, number);
  line << ":";
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitJump(int32_t opcode, int32_t kind, int32_t number) {
  return WriteJump(opcode, kind, number, nullptr);
}

int32_t FileCompilerParser::EmitJumpCount(int32_t opcode, int32_t kind, int32_t number,
                                          int32_t count) {
  return WriteJump(opcode, kind, number, &count);
}

int32_t FileCompilerParser::WriteJump(int32_t opcode, int32_t kind, int32_t number,
                                      const int32_t* count) {
  EmitLineNumber();
  const OpcodeEntry* entry = opcode_entry(uint32_t(opcode));
  if (!entry) return UnknownOperation();
  Line line(output);
  line << entry << "\t";
  add_label(line, kind, number);
  // With a count the jump carries a second operand, e.g. "\tL_end_2, 1" after the mnemonic.
  if (count) line << ", " << *count;
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitOperandText(int32_t opcode, const char* text, int32_t length,
                                            int32_t lowercase) {
  EmitLineNumber();
  const OpcodeEntry* entry = opcode_entry(uint32_t(opcode));
  if (!entry) return UnknownOperation();
  Line line(output);
  line << entry << "\t";
  // Flushed before the operand because WriteLowercase writes straight to output; this keeps the
  // mnemonic first.
  line.Flush();
  if (lowercase) output->WriteLowercase(text, length);
  else output->Write(text, length);
  return 0;
}

int32_t FileCompilerParser::EmitOpcode(int32_t opcode, int32_t operand1, int32_t operand2) {
  // lineno and sourcefile are themselves line bookkeeping, so they write no line number first.
  if (opcode != Op_lineno && opcode != Op_sourcefile) EmitLineNumber();
  const OpcodeEntry* entry = opcode_entry(uint32_t(opcode));
  if (!entry) return UnknownOperation();
  if (entry->operandCount != 0) {
    const LineStart& start = line_start(entry);
    const OperandLayout* layout = start.layout;
    if (!layout) return UnknownOperation();
    Line line(output);
    // E.g. an entry with layout "\ts_" and ", s_" and operands 3 and 9 ends its line with "s_3,
    // s_9".
    line << std::string_view(start.text, start.length) << operand1;
    if (!layout->second.empty()) line << layout->second << operand2;
    line.Flush();
    return 0;
  }
  if (opcode == Op_elem_ro || opcode == Op_memb_ro) {
    // Engines up to 4.06 know only the writable forms.
    if (TargetVersion() > 4.06) {
      // Newer targets keep the read-only form, and a version 1.3 directive goes out with it.
      WriteMnemonic(opcode);
      return EmitVersion(1, 3);
    }
    WriteMnemonic(opcode == Op_elem_ro ? Op_elem : Op_memb);
    return 0;
  }
  // Any other operand-free opcode is written only if writable_without_operands allows it.
  if (!writable_without_operands(entry)) return UnknownOperation();
  Line line(output);
  line << entry;
  line.Flush();
  return 0;
}

int32_t FileCompilerParser::EmitOpcodeDouble(int32_t opcode, double value) {
  EmitLineNumber();
  // Only pushf has a double form here.
  if (opcode != Op_pushf)
    return Report<Diag::OpcodeWithoutDoubleForm>();
  int32_t length;
  // The buffer from format_double is freed after the write.
  char* text = format_double(value, &length, nullptr, -1);
  Line line(output);
  line << "\n\tpushf\t" << std::string_view(text, size_t(length));
  line.Flush();
  std::free(text);
  return 0;
}

int32_t FileCompilerParser::EmitVersion(int32_t major, int32_t minor) {
  // Minors outside the table are reported, and nothing is written.
  if (minor < 0 || minor >= engineVersionCount) return Report<Diag::EngineVersionUnknown>(minor);
  int32_t result = 0;
  // A version newer than the target is reported, yet the directive is still written and the
  // report's result returned.
  if (engineVersions[minor] > TargetVersion()) {
    int32_t length;
    char* target = format_double(TargetVersion(), &length, nullptr, 2);
    result = Report<Diag::NewerEngineVersion>(text_piece(target, length));
    std::free(target);
  }
  Write("\n.version\t");
  WriteNumber(major);
  Write(".");
  WriteNumber(minor);
  return result;
}

int32_t FileCompilerParser::EmitLocalized(const char* language, int32_t languageLength,
                                          const char* name, int32_t nameLength, const char* text,
                                          int32_t textLength) {
  Write("\n.localized");
  // The language and name use Escape_Backslash, the text Escape_Keep.
  write_quoted(output, language, languageLength, Escape_Backslash);
  write_quoted(output, name, nameLength, Escape_Backslash);
  write_quoted(output, text, textLength, Escape_Keep);
  return 0;
}

int32_t FileCompilerParser::EmitFunction(const char* name, int32_t length, int32_t qualifiers,
                                         int32_t standardLevel, int32_t errorLevel) {
  // Each function starts after a blank line, with its name lowercased.
  Write("\n\n.function ");
  output->WriteLowercase(name, length);
  if (qualifiers & Function_External) Write("\texternal");
  if (qualifiers & Function_Unresolved) Write("\tunresolved");
  // An errorLevel of -1 writes no directive; otherwise bit 0 picks on or off.
  if (errorLevel != -1) Write(errorLevel & 1 ? "\terroroutputlevelon" : "\terroroutputleveloff");
  // A standardLevel of -1 inherits; otherwise only the Output_Compress bit writes anything.
  if (standardLevel == -1) Write("\tstdoutinherit");
  else if (standardLevel & Output_Compress) Write("\tcompresswhitespace");
  return 0;
}

int32_t FileCompilerParser::EmitEndFunction() {
  Write("\n.endfunction");
  return 0;
}

int32_t FileCompilerParser::EmitParameter(const char* name, int32_t length, int32_t index,
                                          int32_t byValue) {
  Write("\n.parameter\tl_");
  WriteNumber(index);
  write_quoted(output, name, length, Escape_Keep);
  // A parameter not passed by value is marked as a reference.
  if (!byValue) Write("\treference");
  return 0;
}

int32_t FileCompilerParser::EmitIdent(Output* target, const char* text, int32_t length) {
  // A null target means the parser's current output.
  if (!target) target = output;
  target->Write("\n.ident", -1);
  write_quoted(target, text, length, Escape_Keep);
  return 0;
}

int32_t FileCompilerParser::EmitDisableLogging() {
  Write("\n.disable_logging");
  return 0;
}

int32_t FileCompilerParser::EmitEndOfFile() {
  EmitLineNumber();
  // With entries in includes the comment names the included file; either way the text ends with a
  // newline.
  if (includes.Count()) {
    Write("\n; end of included file ");
    const String& name = FileName();
    output->Write(name.CStr(), name.length);
    Write("\n");
  } else {
    Write("\n; end of compiled file\n");
  }
  return 0;
}

CompilerOutput* FileCompilerParser::SwapOutput(CompilerOutput* next) {
  // The previous output is returned so the caller can put it back, as the destructor does with
  // suspendedOutput.
  CompilerOutput* previous = output;
  output = next;
  return previous;
}

int32_t FileCompilerParser::EmitCollected(StringOutput* code) { return code->CopyTo(output); }

int32_t FileCompilerParser::WriteQuoted(const char* text, int32_t length, int32_t mode) {
  write_quoted(output, text, length, mode);
  return 0;
}

// Only a parser marked here passes EndOfFile on to the base class.
void FileCompilerParser::SetLastFile() { lastFile = 1; }

}  // namespace compiler
