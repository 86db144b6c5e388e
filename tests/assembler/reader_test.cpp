// The reader and the semantic actions: every AE_ line, operand encodings,
// tokens, directives and final resolution.
#include <gtest/gtest.h>

#include "tests/assembler/AssemblerHarness.h"
#include "tests/program/ProgramReader.h"

using namespace program;

namespace {

// Pairs an input with the exact full text of the messages it must produce.
struct Malformed {
  const char* input;
  const char* lines;
};

// Each input fails with exactly these lines.
const Malformed malformed[] = {
    {"\n\tfoo", "in.tna:2: AE_315: unrecognized operation code: foo\n"},
    {"\tPUSHI\t1", "in.tna:1: AE_315: unrecognized operation code: PUSHI\n"},
    {"\tpush\t1", "in.tna:1: AE_315: unrecognized operation code: push\n"},
    {"\tpushii\t1", "in.tna:1: AE_315: unrecognized operation code: pushii\n"},
    {"5", "in.tna:1: AE_319: Expected label, directive, or operator, found a number: 5\n"},
    {"\"x\"", "in.tna:1: AE_320: Expected label, directive, or operator, found a quoted string\n"},
    {"a:\n\tout\na:", "in.tna:3: AE_316: Duplicate label: a\n"},
    {".Global\tl_0\t\"x\"", "in.tna:1: AE_314: Unrecognized directive or punctuation mark: Global\n"},
    {".globals\tl_0\t\"x\"", "in.tna:1: AE_314: Unrecognized directive or punctuation mark: globals\n"},
    {"$", "in.tna:1: AE_314: Unrecognized directive or punctuation mark: $\n"},
    {"1.2.3", "in.tna:1: AE_314: Unrecognized directive or punctuation mark: 1.2.3\n"},
    {"-x", "in.tna:1: AE_314: Unrecognized directive or punctuation mark: -\n"},
    {".\n", "in.tna:1: AE_314: Unrecognized directive or punctuation mark: .\n"},
    {"\tpushi\t1.2.3", "in.tna:1: AE_321: Expected an immediate value (symbol or number)\n"},
    {"\tpushi\n5", "in.tna:1: AE_321: Expected an immediate value (symbol or number)\n"},
    {"\tpushi\t\"5\"", "in.tna:1: AE_321: Expected an immediate value (symbol or number)\n"},
    {",", "in.tna:1: AE_318: Unexpected comma\n"},
    {"\ttagerror\t1 2", "in.tna:1: AE_326: Expected comma, found 2\n"},
    {"\ttagerror\t1\n", "in.tna:1: AE_326: Expected comma, found \n"},
    {".global\t5\t\"x\"", "in.tna:1: AE_321: Expected directive identifier\n"},
    {".function\n", "in.tna:1: AE_321: Expected directive identifier\n"},
    {".global\tl_0\tx", "in.tna:1: AE_322: Expected quoted string, got x\n"},
    {".ident\t5", "in.tna:1: AE_322: Expected quoted string, got 5\n"},
    {".string\ts_0\t\"a\\5Cb\"", "in.tna:1: AE_322: Expected quoted string, got \\5C\n"},
    {".string\ts_0\t\"open", "in.tna:1: AE_322: Expected quoted string, got \n"},
    {".localized\t\"en\"\tx", "in.tna:1: AE_322: Expected quoted string, got x\n"},
    {".localized\t\"en\"\t\"n\"\tx", "in.tna:1: AE_322: Expected quoted string, got x\n"},
    {".function f\n.parameter\tl_0\t\"x\"\t\"y\"",
     "in.tna:2: AE_323: Expected symbol 'value' or 'reference' (without quotes) for parameter type\n"},
    {".function f\n.parameter\tl_0\t\"x\"\tref\n", "in.tna:2: AE_327: Unknown parameter call type: ref\n"},
    {".function f\tinline\n", "in.tna:1: AE_328: Unrecognized function qualifier \"inline\"\n"},
    {".function f\tExternal\n", "in.tna:1: AE_328: Unrecognized function qualifier \"External\"\n"},
    {".function f\texternal\n\tpushi\t1\n",
     "in.tna:2: AE_301: Only parameter directives are valid inside an external function declaration\n"},
    {".string\ts_0\t\"a\"\n\tpushc\ts_1", "in.tna:2: AE_302: String constant identifier s_1 not found\n"},
    {"\tpushs\tsys_0", "in.tna:1: AE_303: System variable identifier sys_0 not found\n"},
    {"\tpushg\tl_0", "in.tna:1: AE_304: Global variable identifier l_0 not found\n"},
    {".function f\texternal\n.function g\n",
     "in.tna:2: AE_306: Only parameter directives are valid inside an external function declaration\n"},
    {".function f\n.function g\n", "in.tna:2: AE_307: Nested internal function declarations are not allowed\n"},
    {".function f\n.function g\texternal\n.function h\n",
     "in.tna:3: AE_306: Only parameter directives are valid inside an external function declaration\n"
     "in.tna:3: AE_307: Nested internal function declarations are not allowed\n"},
    {".function f\n.endfunction\n.function F\texternal\n", "in.tna:3: AE_308: Duplicate function: F\n"},
    {".endfunction", "in.tna:1: AE_309: Found .endfunction without matching .function\n"},
    {".function f\n.endfunction\n.endfunction\n", "in.tna:3: AE_309: Found .endfunction without matching .function\n"},
    {".parameter\tl_0\t\"x\"\n",
     "in.tna:2: AE_310: Parameter directive must be between .function and .endfunction directives\n"},
    {".string\ts_0\t\"a\"\n.string\ts_0\t\"a\"", "in.tna:2: AE_311: Duplicate string identifier \"s_0\"\n"},
    {".function f\n\tpushi\t1\n", "in.tna:3: AE_313: Found end of file inside a .function declaration\n"},
    {".function f\tinternal", "in.tna:1: AE_313: Found end of file inside a .function declaration\n"},
    {"\tcall\tf\n.function F\n.endfunction\n", "in.tna:4: AE_313: Unable to resolve function \"f\"\n"},
    {".function f\n.parameter\tl_0\t\"x\"\n.parameter\tl_0\t\"y\"\n",
     "in.tna:4: AE_329: Duplicate parameter identifier: l_0\n"},
    {".global\tl_0\t\"X\"\n.global\tl_1\t\"x\"", "in.tna:2: AE_330: Duplicate variable x\n"},
    {".global\tl_0\t\"a\"\n.local\tl_1\t\"A\"", "in.tna:2: AE_330: Duplicate variable A\n"},
    {".system\tsys_0\t\"a\"\n.system\tsys_0\t\"b\"", "in.tna:2: AE_331: Duplicate variable identifier sys_0\n"},
    {".function f\n.parameter\tl_0\t\"p\"\n.local\tl_0\t\"q\"", "in.tna:3: AE_331: Duplicate variable identifier l_0\n"},
    {".function f\n\tpushl\tl_9\n", "in.tna:2: AE_332: Reference to local l_9 not resolvable\n"},
    {"\tjmp\tL_1\n", "in.tna:2: AE_333: Label L_1 not defined\n"},
    {"\tjmp\tl_1\nL_1:\n", "in.tna:3: AE_333: Label l_1 not defined\n"},
    {"L_a:\n.function f\n\tjmp\tL_a\n.endfunction\n", "in.tna:4: AE_333: Label L_a not defined\n"},
    {".function f\nL_b:\n.endfunction\n\tjmp\tL_b\n", "in.tna:5: AE_333: Label L_b not defined\n"},
    {".string\ts_0\t\"a\nb\"\n\tfoo", "in.tna:3: AE_315: unrecognized operation code: foo\n"},
    {"; pushi\n\tfoo ; x", "in.tna:2: AE_315: unrecognized operation code: foo\n"},
    // A comment where a token is expected ends in nothing, at the end of the text too.
    {".ident;", "in.tna:1: AE_322: Expected quoted string, got \n"},
    {".ident ; x\n", "in.tna:1: AE_322: Expected quoted string, got \n"},
    {".localized\t\"en\"\t\"n\";", "in.tna:1: AE_322: Expected quoted string, got \n"},
    {"\ttagerror\t1 ;", "in.tna:1: AE_326: Expected comma, found \n"},
    {"\ttagerror\t1 ; x\n", "in.tna:1: AE_326: Expected comma, found \n"},
    // Names compare byte for byte, and a function's names end with it.
    {".string\ts_a\t\"x\"\n\tpushc\tS_a", "in.tna:2: AE_302: String constant identifier S_a not found\n"},
    {".string\ts_1\t\"x\"\n\tpushc\ts_10", "in.tna:2: AE_302: String constant identifier s_10 not found\n"},
    // Numbered string names: a leading zero makes another name, and so does
    // nothing at a number past the ones in use or too large to number.
    {".string\ts_01\t\"x\"\n\tpushc\ts_1", "in.tna:2: AE_302: String constant identifier s_1 not found\n"},
    {".string\ts_1\t\"x\"\n\tpushc\ts_01", "in.tna:2: AE_302: String constant identifier s_01 not found\n"},
    {".string\ts_3\t\"x\"\n\tpushc\ts_2", "in.tna:2: AE_302: String constant identifier s_2 not found\n"},
    {".string\ts_7\t\"x\"\n.string\ts_7\t\"y\"", "in.tna:2: AE_311: Duplicate string identifier \"s_7\"\n"},
    {".string\ts_1048576\t\"x\"\n.string\ts_1048576\t\"y\"",
     "in.tna:2: AE_311: Duplicate string identifier \"s_1048576\"\n"},
    {".function f\n.local\tl_0\t\"a\"\n.endfunction\n.function g\n\tpushl\tl_0\n",
     "in.tna:5: AE_332: Reference to local l_0 not resolvable\n"},
    {".function f\nL_x:\n.endfunction\n.function g\n\tjmp\tL_x\n.endfunction\n",
     "in.tna:6: AE_333: Label L_x not defined\n"},
};

// One harness serves every case. The messages must match completely, so an extra or missing line
// fails the case as surely as a wrong one.
TEST(AssemblerReader, MalformedInputsGiveTheirErrorLines) {
  test::Harness harness;
  for (const Malformed& m : malformed) {
    test::Assembled assembled = harness.Assemble(m.input);
    EXPECT_NE(assembled.result, 0) << m.input;
    EXPECT_EQ(assembled.messages, m.lines) << m.input;
  }
}

// The code of segment 0 (or another) after assembling text successfully.
std::string code_of(test::Harness& harness, const std::string& text, int32_t segment = 0) {
  // A failed assembly is reported but not fatal, so the caller's own comparison still shows what
  // code came back.
  test::Assembled assembled = harness.Assemble(text);
  EXPECT_EQ(assembled.result, 0) << text << assembled.messages;
  // Writes the bytes to read.tnc, opens the file as a tagged file and reads every section back. It
  // then returns the bytes of the chosen code segment.
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  test::Program program;
  EXPECT_TRUE(compiled.opened);
  EXPECT_TRUE(program.Read(compiled.tagged)) << program.failed;
  return program.Code(segment);
}

struct Encoding {
  const char* input;
  const char* code;  // hex of segment 0
};

// Operands are 32-bit little-endian. For example, -7 gives f9 ff ff ff, and 2147483648 wraps to 00
// 00 00 80. A symbol where a number belongs gives zero. pushf stores a 64-bit double, so 2.5 ends
// in 04 40. Jump displacements count from the end of the instruction: with L_1 at 0, a 6-byte jmp
// gives -6 (fa), and a 10-byte httpn gives -10 (f6). Local indexes follow declaration order, not
// the digits in a name: l_4 gets 0 and l_3 gets 1. Functions are numbered by declaration, so g
// gets 0.
const Encoding encodings[] = {
    {"\tpushi\t-7", "02 40 f9 ff ff ff"},
    {"\tpushi\tabc", "02 40 00 00 00 00"},
    {"\tpushi\t2147483648", "02 40 00 00 00 80"},
    {"\tpushf\t2.5", "03 80 00 00 00 00 00 00 04 40"},
    {"\tpushf\t-0.5", "03 80 00 00 00 00 00 00 e0 bf"},
    {"\tpushf\tx", "03 80 00 00 00 00 00 00 00 00"},
    {"\tpushi\t1\tpushi\t2", "02 40 01 00 00 00 02 40 02 00 00 00"},
    {"\tjmp\tL_1\nL_1:", "25 40 00 00 00 00"},
    {"L_1:\tjmp\tL_1", "25 40 fa ff ff ff"},
    {"\tout\nL_1:\tout\n\tjmp_ne\tL_1", "15 00 15 00 2b 40 f8 ff ff ff"},
    {"\thttpn\tL_e, 3\nL_e:", "13 51 00 00 00 00 03 00 00 00"},
    {"L_s:\thttpn\tL_s, 3", "13 51 f6 ff ff ff 03 00 00 00"},
    {"\ttagerror\t-1, 7", "4b 50 ff ff ff ff 07 00 00 00"},
    {".global\tl_0\t\"a\"\n.global\tl_1\t\"b\"\n\tcmpgi\tl_1, 9\n\tmodgg\tl_0, l_1",
     "02 53 01 00 00 00 09 00 00 00 04 53 00 00 00 00 01 00 00 00"},
    {".system\tsys_0\t\"a\"\n\tpushs\tsys_0", "04 40 00 00 00 00"},
    {".local\tl_4\t\"a\"\n.local\tl_3\t\"b\"\n\tpushg\tl_3\n\tpushl\tl_4",
     "05 40 01 00 00 00 06 40 00 00 00 00"},
    {"\tcall\tf\n.function f\n.endfunction\n\tcall\tf", "3d 40 00 00 00 00 3d 40 00 00 00 00"},
    {".function g\texternal\n.endfunction\n.function f\n.endfunction\n\tcall\tf\n\tcall\tg",
     "3d 40 01 00 00 00 3d 40 00 00 00 00"},
    {"\tnoop\n\tretn", "00 00 3c 00"},
    {"; only a comment", ""},
    {"\tout\r\n\tpop", "15 00 0b 00"},
};

// Compares hex renderings so a mismatch prints readable bytes.
TEST(AssemblerReader, OperandsEncodeLittleEndian) {
  test::Harness harness;
  for (const Encoding& e : encodings) {
    EXPECT_EQ(test::to_hex(code_of(harness, e.input)), test::to_hex(test::from_hex(e.code))) << e.input;
  }
}

TEST(AssemblerReader, AFinalLineEndChangesNoEncoding) {
  // A text that ends in a line end is scanned without bound checks; one
  // that ends anywhere else is scanned with them. Both read alike.
  test::Harness harness;
  // The tails are a bare line end, a space before a line end, and two line ends.
  for (const Encoding& e : encodings) {
    for (const char* tail : {"\n", " \n", "\n\n"}) {
      const std::string input = e.input + std::string(tail);
      EXPECT_EQ(test::to_hex(code_of(harness, input)), test::to_hex(test::from_hex(e.code))) << input;
    }
  }
}

// The bytes after the NUL include an unknown operation. Only out is encoded, so those bytes are
// never read. to_hex ends its text with a line end.
TEST(AssemblerReader, NulByteEndsTheInput) {
  test::Harness harness;
  std::string input("\tout\n", 5);
  input += '\0';
  input += "\tfoo";
  EXPECT_EQ(test::to_hex(code_of(harness, input)), "15 00\n");
}

TEST(AssemblerReader, EveryOpcodeEncodesWithItsOperands) {
  // One instruction of each row with operands of its kinds; a reader that
  // steps by the layout bits must land on every instruction.
  std::string text = ".string\ts\t\"t\"\n.system\ty\t\"s\"\n.global\tg\t\"g\"\n.function fn\n.endfunction\nL:\n";
  // Records each row's full opcode word, in the order the instructions are written.
  std::vector<uint32_t> order;
  for (const OpcodeEntry& row : opcode_table) {
    text += "\t" + std::string(row.name);
    for (uint32_t k = 0; k < row.operandCount; ++k) {
      // Each operand kind indexes a text that the header lines declare: s the string, y the system
      // variable, g the global, L the label, fn the function. Kind 6 gets empty text.
      static const char* operand_for_kind[] = {"12", "1.5", "s", "y", "g", "g", "", "L", "fn"};
      // The first operand follows a tab and each later one follows ", ".
      text += (k ? ", " : "\t") + std::string(operand_for_kind[k ? row.kind2 : row.kind1]);
    }
    text += "\n";
    order.push_back(row.opcode);
  }
  test::Harness harness;
  std::string code = code_of(harness, text);
  size_t at = 0;
  for (uint32_t opcode : order) {
    ASSERT_LT(at + 1, code.size());
    // The first two bytes of each instruction, read little-endian, must equal the table's opcode
    // value.
    EXPECT_EQ(uint8_t(code[at]) | uint8_t(code[at + 1]) << 8, opcode);
    // Each wrong length shifts every later instruction out of line, and this check or the final
    // size check then fails.
    at += size_t(opcode_instruction_length(opcode));
  }
  EXPECT_EQ(at, code.size());
}

// Segment 1 holds the first function. Parameters l_0 and l_1 take locals 0 and 1 and the local l_2
// takes 2, so pushl encodes 02 and poprl encodes 00. .endfunction adds the final 3c 00.
TEST(AssemblerReader, LocalOperandsNameTheFunctionsLocals) {
  test::Harness harness;
  std::string code = code_of(harness,
                             ".function f\n.parameter\tl_0\t\"a\"\treference\n.parameter\tl_1\t\"b\"\n"
                             ".local\tl_2\t\"c\"\n\tpushl\tl_2\n\tpoprl\tl_0\n.endfunction\n",
                             1);
  EXPECT_EQ(test::to_hex(code), test::to_hex(test::from_hex("06 40 02 00 00 00 54 40 00 00 00 00 3c 00")));
}

TEST(AssemblerReader, FunctionsKeepTheirOwnLabelsAndLocals) {
  // Both functions use the names l_0 and L_1; the global and the string
  // declared inside f serve the code after it.
  const std::string text =
      ".function f\n.local\tl_0\t\"a\"\n.global\tl_9\t\"g\"\n.string\ts_0\t\"t\"\nL_1:\tjmp\tL_1\n.endfunction\n"
      ".function g\n.local\tl_5\t\"z\"\n.local\tl_0\t\"b\"\n\tpushl\tl_0\n\tjmp\tL_1\n\tout\nL_1:\n.endfunction\n"
      "\tpushg\tl_9\n\tpushc\ts_0\n";
  test::Harness harness;
  // f's L_1 is at offset 0, so its jmp gives -6.
  EXPECT_EQ(test::to_hex(code_of(harness, text, 1)), test::to_hex(test::from_hex("25 40 fa ff ff ff 3c 00")));
  // In g, l_5 is declared first and gets 0, so l_0 encodes as 1. The jmp ends at 12 and L_1
  // follows out at 14, so the displacement is +2.
  EXPECT_EQ(test::to_hex(code_of(harness, text, 2)),
            test::to_hex(test::from_hex("06 40 01 00 00 00 25 40 02 00 00 00 15 00 3c 00")));
  // The global l_9, declared inside f, is index 0 for pushg. pushg and pushc take 6 bytes each, 12
  // in all.
  std::string top = code_of(harness, text, 0);
  ASSERT_EQ(top.size(), 12u);
  EXPECT_EQ(test::to_hex(top.substr(0, 6)), test::to_hex(test::from_hex("05 40 00 00 00 00")));
}

TEST(AssemblerReader, ManyLabelsResolveInEveryContext) {
  // Jumps to labels defined later, in reverse order: each displacement
  // depends on both positions. Run at top level, in a function and in a
  // function read after another one ended.
  constexpr int32_t count = 3000;
  std::string body;
  // Jumps run from L_2999 down to L_0, 6 bytes each. Label i then sits at 18000 + 2·i, since each
  // out takes 2 bytes.
  for (int32_t i = count - 1; i >= 0; --i) body += "\tjmp\tL_" + std::to_string(i) + "\n";
  for (int32_t i = 0; i < count; ++i) body += "L_" + std::to_string(i) + ":\tout\n";
  // Segments 0, 1 and 2 are the top level, f and g, and each reuses the same label names.
  const std::string text = body + ".function f\n" + body + ".endfunction\n.function g\n" + body + ".endfunction\n";
  test::Harness harness;
  for (int32_t segment = 0; segment < 3; ++segment) {
    std::string code = code_of(harness, text, segment);
    // 3000 jumps of 6 bytes plus 3000 outs of 2 bytes make at least 24000 bytes.
    ASSERT_GE(code.size(), size_t(count) * 8) << segment;
    for (int32_t k = 0; k < count; ++k) {
      int32_t label = count - 1 - k;
      auto at = reinterpret_cast<const uint8_t*>(code.data()) + k * 6 + 2;
      // For k = 0 the target is L_2999 at 18000 + 5998 = 23998. The instruction ends at 6, so the
      // displacement is 23992.
      int32_t expected = count * 6 + label * 2 - (k * 6 + 6);
      ASSERT_EQ(int32_t(get_le32(at)), expected) << segment << " " << k;
    }
  }
}

TEST(AssemblerReader, ACommentEndingAPageSizedFileEndsTheText) {
  // The mapped file ends on a page boundary: a byte read past it would
  // leave the mapping, and would show in the message.
  std::string text = ".ident;";
  // Pads with 'x' to exactly 4096 bytes and no line end, so the comment runs to the last byte.
  text.resize(4096, 'x');
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(text);
  EXPECT_NE(assembled.result, 0);
  EXPECT_EQ(assembled.messages, "in.tna:1: AE_322: Expected quoted string, got \n");
}

TEST(AssemblerReader, LongInputsReadAlikeAfterTheirPagesGoBack) {
  // Past a few MiB the pages already read go back to the system; names
  // declared before them still resolve, and an error after them still
  // names its token and line.
  std::string filler;
  constexpr int32_t lines = 60000;
  for (int32_t i = 0; i < lines; ++i) filler += "; a comment line that only fills the input, line " + std::to_string(i) + "\n";
  // The filler must exceed 3 MiB.
  ASSERT_GT(filler.size(), size_t(3) << 20);
  const std::string head = ".string\ts_0\t\"first\"\nL_0:\tout\n" + filler + "\tpushc\ts_0\n\tjmp\tL_0\n";
  test::Harness harness;
  EXPECT_EQ(test::to_hex(code_of(harness, head)),
            test::to_hex(test::from_hex("15 00 01 40 00 00 00 00 25 40 f2 ff ff ff")));
  test::Assembled failed = harness.Assemble(head + "\tpushc\ts_1\n");
  EXPECT_EQ(failed.messages,
            "in.tna:" + std::to_string(lines + 5) + ": AE_302: String constant identifier s_1 not found\n");
  failed = harness.Assemble(head + "\tfoo\n");
  EXPECT_EQ(failed.messages, "in.tna:" + std::to_string(lines + 5) + ": AE_315: unrecognized operation code: foo\n");
}

TEST(AssemblerReader, QuotedStringsDecodeTheirEscapes) {
  test::Harness harness;
  // A backslash and two hex digits give one byte. The lowercase \5c decodes here, while the
  // malformed table shows \5C rejected.
  test::Assembled assembled = harness.Assemble(".string\ts\t\"a\\22b\\5c\\0a\"\n\tpushc\ts\n");
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  test::Program program;
  ASSERT_TRUE(program.Read(compiled.tagged)) << program.failed;
  // Text(0) is the first string constant.
  EXPECT_EQ(program.Text(0), "a\"b\\\n");
}

TEST(AssemblerReader, FunctionQualifiersApplyLeftToRight) {
  struct Case {
    const char* qualifiers;
    uint32_t flags;
  } cases[] = {
      {"\texternal\tstdoutinherit", 0x11},
      {"\tinternal\texternal", 0x01},
      {"\texternal\tinternal", 0x00},
      {"\tcompresswhitespace\terroroutputlevelon", 0x06},
      {"\terroroutputleveloff\t\"\"\t,", 0x08},
  };
  test::Harness harness;
  for (const Case& c : cases) {
    std::string text = ".function f" + std::string(c.qualifiers) + "\n.endfunction\n";
    test::Assembled assembled = harness.Assemble(text);
    ASSERT_EQ(assembled.result, 0) << text << assembled.messages;
    test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
    test::Program program;
    ASSERT_TRUE(program.Read(compiled.tagged)) << program.failed;
    ASSERT_EQ(program.functions.Count(), 1);
    EXPECT_EQ(program.functions.At(0)->flags, c.flags) << c.qualifiers;
  }
}

TEST(AssemblerReader, VersionKeepsTheLargestValue) {
  struct Case {
    const char* input;
    uint32_t version;
  } cases[] = {
      {"", 0x10001},
      {".version\t4.11\n.version\t5.7\n", 0x50007},
      {".version\t5.7\n.version\t4.11\n", 0x50007},
      {".version\t4.0\n", 0x40000},
      {".version\t0.5\n", 0x10001},
      {".version\t1.3\n", 0x10003},
      {".version\t2\n", 0x20000},
  };
  test::Harness harness;
  for (const auto& c : cases) {
    test::Assembled assembled = harness.Assemble(c.input);
    ASSERT_EQ(assembled.result, 0) << c.input << assembled.messages;
    ASSERT_GE(assembled.bytes.size(), 8u);
    EXPECT_EQ(get_le32(reinterpret_cast<const uint8_t*>(assembled.bytes.data()) + 4), c.version) << c.input;
  }
}

// Parameters and locals share one index sequence in declaration order: a is 0, the local b is 1
// and c is 2. The three count as locals.
TEST(AssemblerReader, ParametersTakeLocalIndexesBeforeLocals) {
  test::Harness harness;
  test::Assembled assembled = harness.Assemble(
      ".function f\n.parameter\tl_0\t\"a\"\n.local\tl_1\t\"b\"\n.parameter\tl_2\t\"c\"\treference\n.endfunction\n");
  ASSERT_EQ(assembled.result, 0) << assembled.messages;
  test::CompiledFile compiled(harness.Files(), harness.Path("read.tnc"), assembled.bytes);
  test::Program program;
  ASSERT_TRUE(program.Read(compiled.tagged)) << program.failed;
  Function* f = program.functions.At(0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->parameters.Count(), 2);
  FunctionParameter* a = f->parameters.First();
  FunctionParameter* c = f->parameters.Next();
  EXPECT_EQ(std::string(a->name.CStr()), "a");
  EXPECT_EQ(a->localIndex, 0);
  EXPECT_EQ(a->byReference, 0);
  EXPECT_EQ(std::string(c->name.CStr()), "c");
  EXPECT_EQ(c->localIndex, 2);
  EXPECT_EQ(c->byReference, 1);
  EXPECT_EQ(f->locals.Count(), 3);
  EXPECT_EQ(f->segment, 1);
  EXPECT_EQ(f->codeOffset, 0);
}

TEST(AssemblerReader, VerboseTracesEveryCallPatch) {
  test::Harness harness;
  testing::internal::CaptureStdout();
  // With the second argument set to 1 the trace prints. call b sits at 0 with its operand at 2,
  // and b is function 1. call a's operand is at 8, and a is function 0.
  test::Assembled assembled = harness.Assemble("\tcall\tb\n\tcall\ta\n.function a\n.endfunction\n.function b\n.endfunction\n", 1);
  std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_EQ(assembled.result, 0) << assembled.messages;
  EXPECT_EQ(trace,
            "Starting final resolution.\n"
            "Patching location 2 to be value 1\n"
            "Patching location 8 to be value 0\n"
            "Finished final resolution.\n");
}

TEST(AssemblerReader, VerboseTraceFramesAnError) {
  test::Harness harness;
  testing::internal::CaptureStdout();
  // An input that fails still prints both lines of the trace.
  test::Assembled assembled = harness.Assemble(".function a\n", 2);
  std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(assembled.result, 0);
  EXPECT_EQ(trace, "Starting final resolution.\nFinished final resolution.\n");
}

}  // namespace
