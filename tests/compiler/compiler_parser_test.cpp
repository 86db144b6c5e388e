/*
 * Tests FileCompilerParser through the text assembly it writes. Whole sources are compiled with
 * test::compile and compared either verbatim or, through listing and joined, as a '; '-separated
 * run of instructions. In that run constant names are replaced by their text, and declarations and
 * line markers are left out. The Writer fixture drives a parser over an empty tokenizer and calls
 * its emit operations directly. It reads the StringOutput after Flush and reads the application's
 * printed diagnostics. A child parser built with a parent continues the parent's numbering of
 * constants, labels and scratch variables, and sends its declarations to the parent's output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "framework/Opcodes.h"
#include "tests/compiler/AssemblyListing.h"

using namespace compiler;

namespace {

using test::compile;
using test::joined;
using test::listing;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The listing opens with the empty source-file string s_0. Markup goes out with 'out' and page
// text with 'out_comp', and each string is declared just before its first push. The line number
// comes once, at the end.
TEST(CompilerParser, PageTextAndMarkup) {
  test::Compiled compiled = compile("<b>Hi</b>");
  EXPECT_EQ(compiled.failed, 0);
  EXPECT_EQ(compiled.text,
            "\n.string\ts_0\t\"\"\n\tsourcefile\ts_0"
            "\n.string\ts_1\t\"<b>\"\n\tpushc\ts_1\n\tout"
            "\n.string\ts_2\t\"Hi\"\n\tpushc\ts_2\n\tout_comp"
            "\n.string\ts_3\t\"</b>\"\n\tpushc\ts_3\n\tout"
            "\n\tlineno\t1\n; end of compiled file\n");
}

// With -O 5 the page text is cut into five-byte pieces, each pushed and written on its own:
// 'Hello', ', wor' and then 'ld'.
TEST(CompilerParser, SplitPageText) {
  EXPECT_EQ(joined(listing(compile("Hello, world", {"-O", "5"}).text)),
            "pushc \"Hello\"; out_comp; pushc \", wor\"; out_comp; pushc \"ld\"; out_comp; ; end of compiled file");
}

// Without interpretation a brace value of an HTML tag is markup like any
// other value: every byte of the tag reaches the page, in both quote forms
// and unquoted; with it, the braces become code between the two quotes.
TEST(CompilerParser, BraceValuesOfHtmlTagsFollowTheInterpretMode) {
  const std::string head = "\n.string\ts_0\t\"\"\n\tsourcefile\ts_0";
  // A double quote inside a quoted string constant is written as \22.
  const std::string open = "\n.string\ts_1\t\"<a href=\\22\"\n\tpushc\ts_1\n\tout";
  const std::string tail = "\n\tlineno\t1\n; end of compiled file\n";
  // In 'tags' mode the tag is cut right after the opening double quote of a brace value, but the
  // braces stay text. In 'html_expressions' mode the braces inside double quotes become code: a
  // local is pushed and written with out. Single-quoted and unquoted brace values stay markup in
  // both modes. In the switching case the piece s_1 is pushed again without a second declaration.
  struct Case {
    const char* source;
    std::string text;
  } cases[] = {
      {R"(<TARN INTERPRET="tags"><a href="{l.x}">)",
       head + open + "\n.string\ts_2\t\"{l.x}\\22>\"\n\tpushc\ts_2\n\tout" + tail},
      {R"(<TARN INTERPRET="tags"><a href="{l.x}" b='{l.y}' c={l.z} d="{}"/>)",
       head + open + "\n.string\ts_2\t\"{l.x}\\22 b='{l.y}' c={l.z} d=\\22\"\n\tpushc\ts_2\n\tout"
           "\n.string\ts_3\t\"{}\\22/>\"\n\tpushc\ts_3\n\tout" + tail},
      {R"(<TARN INTERPRET="tags"><a href="{\"}">x</a>)",
       head + open + "\n.string\ts_2\t\"{\\5c\\22}\\22>\"\n\tpushc\ts_2\n\tout"
           "\n.string\ts_3\t\"x\"\n\tpushc\ts_3\n\tout_comp"
           "\n.string\ts_4\t\"</a>\"\n\tpushc\ts_4\n\tout" + tail},
      {R"(<TARN INTERPRET="tags"><a href='{l.x}' c={l.z}>)",
       head + "\n.string\ts_1\t\"<a href='{l.x}' c={l.z}>\"\n\tpushc\ts_1\n\tout" + tail},
      {R"(<TARN INTERPRET="html_expressions"><a href="{l.x}">)",
       head + open + "\n.local\tl_0\t\"x\"\n\tpushl\tl_0\n\tlineno\t1\n\tout"
           "\n.string\ts_2\t\"\\22>\"\n\tpushc\ts_2\n\tout\n; end of compiled file\n"},
      {R"(<TARN INTERPRET="html_expressions"><a href='{l.x}' c={l.z}>)",
       head + "\n.string\ts_1\t\"<a href='{l.x}' c={l.z}>\"\n\tpushc\ts_1\n\tout" + tail},
      // The mode holds from the directive on, and can be switched back.
      {R"(<TARN INTERPRET="tags"><a href="{l.x}"><TARN INTERPRET="html_expressions"><a href="{l.x}">)",
       head + open + "\n.string\ts_2\t\"{l.x}\\22>\"\n\tpushc\ts_2\n\tout"
           "\n\tpushc\ts_1\n\tout\n.local\tl_0\t\"x\"\n\tpushl\tl_0\n\tlineno\t1\n\tout"
           "\n.string\ts_3\t\"\\22>\"\n\tpushc\ts_3\n\tout\n; end of compiled file\n"},
      // The value is markup: it goes where the rest of the tag goes.
      {R"(<TARN STANDARDOUTPUTLEVEL="text" INTERPRET="tags"><a href="{l.x}">x)",
       head + "\n\tlineno\t1\n\tstdoutput\t0\n.string\ts_1\t\"x\"\n\tpushc\ts_1\n\tout_comp\n; end of compiled file\n"},
  };
  for (const Case& c : cases) {
    test::Compiled compiled = compile(c.source);
    EXPECT_EQ(compiled.failed, 0) << c.source << "\n" << compiled.printed;
    EXPECT_EQ(compiled.text, c.text) << c.source;
  }
}

// The end of the text inside such a value stops the file as it does in any
// other quoted value.
TEST(CompilerParser, BraceValuesOfHtmlTagsCutOffByTheEnd) {
  // How far the value got and which mode is active decide the error. An unclosed quote gives 106,
  // a missing '>' gives 111, and an unfinished expression in 'html_expressions' mode gives 107.
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {R"(<TARN INTERPRET="tags"><a href="{)", ":1: CE_106: Found end of file when looking for close quote\n"},
      {R"(<TARN INTERPRET="tags"><a href="{l.x)", ":1: CE_111: Found end of file while looking for >\n"},
      {R"(<TARN INTERPRET="tags"><a href="{l.x}")", ":1: CE_111: Found end of file while looking for >\n"},
      {R"(<TARN INTERPRET="html_expressions"><a href="{l.x)",
       ":1: CE_107: Found end of file when looking for end of expression\n"},
      {R"(<TARN INTERPRET="html_expressions"><a href="{l.x})",
       ":1: CE_106: Found end of file while looking for close quote\n"},
  };
  for (const Case& c : cases) {
    test::Compiled compiled = compile(c.source);
    EXPECT_EQ(compiled.failed, 1) << c.source;
    EXPECT_EQ(compiled.printed, c.printed) << c.source;
  }
}

TEST(CompilerParser, ConstantsAreTheBytesTheyHold) {
  // Page text keeps its backslash; a quoted literal reads it as an escape.
  std::vector<std::string> lines = listing(compile("C:\\x<i a=\"{'C:\\x'}\" b=\"{'C:\\\\x'}\">").text);
  // Page text keeps its backslash, written as \5c. The literal 'C:\x' drops a lone backslash and
  // becomes C:x.
  EXPECT_EQ(joined(lines, 0, 6),
            "pushc \"C:\\5cx\"; out_comp; pushc \"<i a=\\22\"; out; pushc \"C:x\"; out");
  // The literal with a doubled backslash holds the same bytes as the page text, C:\x.
  EXPECT_EQ(lines[8], "pushc \"C:\\5cx\"");
  std::string text = compile("C:\\x<i a=\"{'C:\\x'}\" b=\"{'C:\\\\x'}\">").text;
  size_t constants = 0;
  // Counts the '.string' declarations. The third text repeats the first, so six are declared
  // rather than seven.
  for (size_t at = 0; (at = text.find("\n.string\t", at)) != std::string::npos; at++) constants++;
  // The file name, the two texts and three pieces of markup.
  EXPECT_EQ(constants, 6u) << text;
}

// g.a used twice is declared once, as l_0, and l.b follows as l_1. g.B adds no l_2 entry. System
// variables take their own sys_ numbering.
TEST(CompilerParser, VariablesAreNumberedPerTable) {
  std::string text = compile("<i a=\"{g.a $ l.b $ g.a $ s.c $ g.B}\">").text;
  // At the top level locals and globals share one table.
  EXPECT_TRUE(contains(text, "\n.global\tl_0\t\"a\"\n\tpushg\tl_0")) << text;
  EXPECT_TRUE(contains(text, "\n.local\tl_1\t\"b\"\n\tpushl\tl_1")) << text;
  EXPECT_TRUE(contains(text, "\n.system\tsys_0\t\"c\"\n\tpushs\tsys_0")) << text;
  EXPECT_EQ(text.find(".global\tl_2"), std::string::npos) << text;  // names ignore case
}

// The name 'Show' is written lowercased. Each parameter is trimmed, and 'var' in any case makes it
// a reference. ERROROUTPUTLEVEL="runtime" becomes the erroroutputlevelon qualifier. Inside the
// function, l.item resolves to parameter l_0, and the new local x takes l_3.
TEST(CompilerParser, FunctionDefinitions) {
  test::Compiled compiled =
      compile("<TnFUNCTION NAME=\"Show\" PARAMETERS=\" item , list var,count  VAR \" ERROROUTPUTLEVEL=\"runtime\">"
              "<i a=\"{l.item $ l.x}\">x</TnFUNCTION><i b=\"{l.x}\">");
  EXPECT_EQ(compiled.failed, 0) << compiled.printed;
  EXPECT_TRUE(contains(compiled.text,
                       "\n\n.function show\terroroutputlevelon\tstdoutinherit\n\tsourcefile\ts_0"
                       "\n.parameter\tl_0\t\"item\"\n.parameter\tl_1\t\"list\"\treference"
                       "\n.parameter\tl_2\t\"count\"\treference"))
      << compiled.text;
  // Function locals follow the parameters; the top level numbers its own.
  EXPECT_TRUE(contains(compiled.text, "\n.local\tl_3\t\"x\"")) << compiled.text;
  EXPECT_TRUE(contains(compiled.text, "\n.endfunction")) << compiled.text;
  EXPECT_TRUE(contains(compiled.text, "\n.local\tl_0\t\"x\"")) << compiled.text;
}

// By default a function inherits the standard output level and writes its text. -f gives
// compresswhitespace, while -F gives no qualifier and drops the text. STANDARDOUTPUTLEVEL="html"
// also drops it, and "text, compresswhitespace" keeps it with that qualifier.
// ERROROUTPUTLEVEL="syntax" adds erroroutputleveloff.
TEST(CompilerParser, FunctionOutputLevels) {
  struct Case {
    std::vector<std::string> options;
    const char* attributes;
    const char* qualifiers;
    bool text;  // the page text inside is written
  } cases[] = {
      {{}, "", "\tstdoutinherit", true},
      {{"-f"}, "", "\tcompresswhitespace", true},
      {{"-F"}, "", "", false},
      {{}, " STANDARDOUTPUTLEVEL=\"html\"", "", false},
      {{}, " STANDARDOUTPUTLEVEL=\"text, compresswhitespace\"", "\tcompresswhitespace", true},
      {{}, " ERROROUTPUTLEVEL=\"syntax\"", "\terroroutputleveloff\tstdoutinherit", true},
  };
  for (const Case& c : cases) {
    std::string source = std::string("<TnFUNCTION NAME=\"f\"") + c.attributes + ">inside</TnFUNCTION>outside";
    test::Compiled compiled = compile(source, c.options);
    EXPECT_TRUE(contains(compiled.text, std::string("\n\n.function f") + c.qualifiers + "\n\tsourcefile"))
        << source << compiled.text;
    EXPECT_EQ(contains(compiled.text, "\"inside\""), c.text) << source;
    // The top level keeps its own level.
    EXPECT_TRUE(contains(compiled.text, "\"outside\"")) << source;
  }
}

// A name must be non-empty, must not start with a digit and may hold only letters, digits and
// underscores. Duplicate function names and parameter names are matched without regard to case. An
// unclosed function is reported at the line where the file ends. An unused attribute only warns. A
// brace name gives two errors, 116 and then 135, because the name then counts as missing.
TEST(CompilerParser, FunctionDiagnostics) {
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {"<TnFUNCTION NAME=\"a b\"></TnFUNCTION>",
       ":1: CE_181: Function name \"a b\" must contain only letters, numbers, or underscores\n"},
      {"<TnFUNCTION NAME=\"\"></TnFUNCTION>",
       ":1: CE_181: Function name \"\" must contain only letters, numbers, or underscores\n"},
      {"<TnFUNCTION NAME=\"2go\"></TnFUNCTION>",
       ":1: CE_181: Function name \"2go\" must contain only letters, numbers, or underscores\n"},
      {"<TnFUNCTION></TnFUNCTION>", ":1: CE_135: TnFUNCTION requires the NAME attribute\n"},
      {"<TnFUNCTION NAME=\"f\"></TnFUNCTION>\n<TnFUNCTION NAME=\"F\"></TnFUNCTION>",
       ":2: CE_136: Function \"F\" already defined\n"},
      {"<TnFUNCTION NAME=\"f\" PARAMETERS=\"a, A var\"></TnFUNCTION>",
       ":1: CE_144: A is already used as parameter name\n"},
      {"<TnFUNCTION NAME=\"f\">\n<TnFUNCTION NAME=\"g\"></TnFUNCTION>",
       ":2: CE_125: Nested TnFUNCTION declarations not supported\n"},
      {"</TnFUNCTION>", ":1: CE_124: </TnFUNCTION> found without matching <TnFUNCTION>\n"},
      {"<TnFUNCTION NAME=\"f\">\n", ":2: CE_166: Reached end of file without finding </TnFUNCTION>\n"},
      {"<TnFUNCTION NAME=\"f\" VALUE=\"1\"></TnFUNCTION>",
       ":1: CW_6: Tag TNFUNCTION does not use attribute VALUE\n"},
      {"<TnFUNCTION NAME=\"{f}\"></TnFUNCTION>",
       ":1: CE_116: Function name can not be an expression\n:1: CE_135: TnFUNCTION requires the NAME attribute\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.source).printed, c.printed) << c.source;
}

// An unresolved call still gets a stub function whose parameters are named param1 and param2 and
// numbered from l_1. The end-of-file marker is left out of a failed compile.
TEST(CompilerParser, UnresolvedStubsOnlyInFailedOutput) {
  test::Compiled compiled = compile("<i a=\"{nowhere(1, 2)}\">");
  EXPECT_EQ(compiled.failed, 1);
  EXPECT_TRUE(contains(compiled.text,
                       "\n\n.function nowhere\tunresolved\tstdoutinherit\n.parameter\tl_1\t\"param1\""
                       "\n.parameter\tl_2\t\"param2\"\n.endfunction"))
      << compiled.text;
  EXPECT_FALSE(contains(compiled.text, "; end of compiled file"));
}

TEST(CompilerParser, IfdefSuspendsCodeGeneration) {
  const char* source =
      "<TnIFDEF NAME=\"ON\">on <i a=\"{g.on}\"></TnIFDEF>"
      "<TnIFNDEF NAME=\"ON\">off <i a=\"{g.off}\">"
      "<TnIFDEF NAME=\"ON\">nested</TnIFDEF><TnIFNDEF NAME=\"ON\">inner</TnIFNDEF> still"
      "</TnIFNDEF>.";
  // With -D ON only the first block compiles. The nested TnIFDEF and TnIFNDEF inside the false
  // TnIFNDEF produce nothing.
  std::string on = joined(listing(compile(source, {"-D", "ON"}).text));
  EXPECT_EQ(on, "pushc \"on \"; out_comp; pushc \"<i a=\\22\"; out; pushg on; out; pushc \"\\22>\"; out; "
                "pushc \".\"; out_comp; ; end of compiled file");
  // Without ON the TnIFNDEF block compiles. Inside it, the nested TnIFDEF is false and the nested
  // TnIFNDEF writes 'inner'.
  std::string off = joined(listing(compile(source).text));
  EXPECT_EQ(off, "pushc \"off \"; out_comp; pushc \"<i a=\\22\"; out; pushg off; out; pushc \"\\22>\"; out; "
                 "pushc \"inner\"; out_comp; pushc \" still\"; out_comp; pushc \".\"; out_comp; "
                 "; end of compiled file");
  // Nothing of the suspended code is declared.
  EXPECT_FALSE(contains(compile(source, {"-D", "ON"}).text, "off"));
}

// A function defined inside a false block is never declared, so a later call to it fails like a
// call to an unknown name.
TEST(CompilerParser, FunctionsInFalseBlocksAreDropped) {
  test::Compiled compiled = compile("<TnIFDEF NAME=\"X\"><TnFUNCTION NAME=\"f\"></TnFUNCTION></TnIFDEF>"
                                    "<i a=\"{f()}\">");
  EXPECT_EQ(compiled.printed, ":1: CE_167: Function name 'f' not defined nor recognized as an external function.\n");
}

// An unclosed TnIFDEF is reported at the line of its opening tag, while an unclosed TnFUNCTION is
// reported where the file ends. With DEBUG_TARN_COMPILER defined, suspending, discarding a
// function and restarting each print a CW_14 line.
TEST(CompilerParser, IfdefDiagnostics) {
  struct Case {
    std::vector<std::string> options;
    const char* source;
    const char* printed;
  } cases[] = {
      {{}, "</TnIFDEF>", ":1: CE_113: </TnIFDEF> found with no matching </TnIFDEF>\n"},
      {{}, "</TnIFNDEF>", ":1: CE_113: </TnIFNDEF> found with no matching <TnIFNDEF>\n"},
      {{}, "<TnIFNDEF NAME=\"a\"></TnIFDEF>", ":1: CE_113: </TnIFDEF> found when expecting </TnIFNDEF>\n"},
      {{}, "<TnIFDEF NAME=\"a\">\n</TnIFNDEF>", ":2: CE_113: </TnIFNDEF> found when expecting </TnIFDEF>\n"},
      {{}, "<TnIFDEF NAME=\"a\">\n", ":1: CE_165: Found <TnIFDEF> without matching </TnIFDEF>\n"},
      {{}, "<TnIFDEF NAME=\"{a}\"></TnIFDEF>", ":1: CE_114: Expression not valid for TnIFDEF or TnIFNDEF NAME attribute\n"},
      {{"-D", "DEBUG_TARN_COMPILER"}, "<TnIFDEF NAME=\"a\">\n<TnFUNCTION NAME=\"f\"></TnFUNCTION></TnIFDEF>",
       ":1: CW_14: Code generation suspending (entering false TnIFDEF block)\n"
       ":2: CW_14: Discarding function definition f\n"
       ":2: CW_14: Code generation restarting\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.source, c.options).printed, c.printed) << c.source;
}

// Each loop takes a number from the label counter. A while loop places L_start_n at its head and
// L_end_n after its close, where the close first jumps back to L_start_n. STOP jumps to L_end_n
// and CONTINUE jumps to L_start_n. TnFOREACH uses L_loop_n as its continue target and for the jump
// at its close. The tags work in open and self-closing forms alike.
TEST(CompilerParser, LoopBlocksAndTheirJumps) {
  // The loop heads themselves compile with the tag code; here only the
  // block bookkeeping is looked at.
  test::Compiled compiled = compile("<TnWHILE><TnWHILE><TnWHILESTOP/></TnWHILE><TnWHILECONTINUE></TnWHILE>"
                                    "<TnFOREACH><TnFOREACHCONTINUE/><TnFOREACHSTOP></TnFOREACH>");
  std::string lines = joined(listing(compiled.text));
  EXPECT_EQ(lines,
            "L_start_1:; L_start_2:; jmp L_end_2; jmp L_start_2; L_end_2:; jmp L_start_1; jmp L_start_1; L_end_1:; "
            "jmp L_loop_3; jmp L_end_3; jmp L_loop_3; L_end_3:");
}

// Each stop or continue tag outside its loop, and each closing tag without an opener, reports its
// own code. The closing form of a continue tag is reported under the tag's own name. <EXPRESSION>
// prints the internal unimplemented-tag error twice.
TEST(CompilerParser, BlockDiagnostics) {
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {"<TnWHILESTOP>", ":1: CE_130: Found <TnWHILESTOP> outside of a <TnWHILE> block\n"},
      {"</TnWHILECONTINUE>", ":1: CE_198: Found <TnWHILECONTINUE> outside of a <TnWHILE> block\n"},
      {"<TnFORSTOP/>", ":1: CE_205: Found <TnFORSTOP> outside of a <TnFOR> block\n"},
      {"</TnWHILE>", ":1: CE_143: Found closing TnWHILE tag without matching start TnWHILE\n"},
      {"</TnFOREACH>", ":1: CE_143: Found closing TnFOREACH tag without matching start TnFOREACH\n"},
      {"</TnELSE>", ":1: CE_176: </TnELSE> is not supported; use <TnELSE> or <TnELSE/>\n"},
      {"</TnCOMMENT>", ":1: CE_121: </TnCOMMENT> found without matching <TnCOMMENT>\n"},
      {"</TnSMTP>", ":1: CE_129: Found </TnSMTP> without <TnSMTP> tag\n"},
      {"</TnCAPTURE>", ":1: CE_195: Found end TnCAPTURE without matching start TnCAPTURE\n"},
      {"</TnLOCKFILE>", ":1: CE_128: Found end TnLOCKFILE without matching start TnLOCKFILE\n"},
      {"<EXPRESSION>",
       ":1: CE_113: Internal error: Unimplemented tag number 62\n:1: CE_113: Internal error: Unimplemented tag number 62\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.source).printed, c.printed) << c.source;
}

TEST(CompilerParser, UnclosedBlocksAtTheEnd) {
  test::Compiled compiled = compile("<TnWHILE>\n<TnFOR>\n<TnWHILE>");
  // The expected order is the line-3 TnWHILE, then the line-1 TnWHILE, then the line-2 TnFOR.
  EXPECT_TRUE(contains(compiled.printed, ":3: CE_165: Found <TnWHILE> without matching </TnWHILE>\n"
                                         ":1: CE_165: Found <TnWHILE> without matching </TnWHILE>\n"
                                         ":2: CE_165: Found <TnFOR> without matching </TnFOR>\n"))
      << compiled.printed;
}

// A parser over an empty text whose emit operations are called directly.
class Writer : public ::testing::Test {
protected:
  // The options go to test::Application, as OldTarget does with -C.
  explicit Writer(std::vector<std::string> options = {}) : application(std::move(options)) {}
  // Flushes before reading so that everything the parser wrote is in the StringOutput.
  std::string Text() {
    parser.CurrentOutput()->Flush();
    return output.Text().CStr();
  }
  std::string Printed() {
    application->GetOutput()->Flush();
    return application.printed;
  }

  test::Application application;
  StringOutput output;
  // The empty tokenizer means no source is parsed, so only the direct emit calls produce text.
  Tokenizer tokenizer{"", 0, 0};
  FileCompilerParser parser{&tokenizer, application->Settings(), application.get(), 0, &output};
};

// Modes 0 and 2 escape the double quote and the backslash as \22 and \5c. Mode 1 reads a backslash
// as an escape: a doubled one gives \5c, and an escaped quote gives \22. A backslash before b
// keeps just b, and a trailing lone backslash is dropped. Tabs, newlines and high bytes pass
// through unchanged, and the result starts with a tab.
TEST_F(Writer, QuotedText) {
  struct Case {
    const char* text;
    int32_t mode;
    const char* quoted;
  } cases[] = {
      {"a\"b\\c", 0, "\t\"a\\22b\\5cc\""},
      {"a\"b\\c", 2, "\t\"a\\22b\\5cc\""},
      {"a\\\\b", 1, "\t\"a\\5cb\""},
      {"a\\b\\\"", 1, "\t\"ab\\22\""},
      {"end\\", 1, "\t\"end\""},
      {"", 0, "\t\"\""},
      {"tab\t\nnew\xe9", 0, "\t\"tab\t\nnew\xe9\""},
  };
  for (const Case& c : cases) {
    StringOutput fresh;
    write_quoted(&fresh, c.text, int32_t(std::strlen(c.text)), c.mode);
    fresh.Flush();
    EXPECT_EQ(std::string(fresh.Text().CStr()), c.quoted) << c.text << " mode " << c.mode;
  }
}

TEST_F(Writer, NamesAreQuotedLikeEveryText) {
  // Scope 1 declares a .global. The parameter that follows takes l_1, so variables and parameters
  // share one numbering.
  parser.VariableIndex("a\"b", 3, 1);
  parser.EmitParameter("p\\q", 3, 1, 0);
  EXPECT_EQ(Text(), "\n.global\tl_0\t\"a\\22b\"\n.parameter\tl_1\t\"p\\5cq\"\treference");
}

// A minor version of 11 is written as '.version 1.11'. A minor of 12 returns 1, prints an internal
// error and writes nothing.
TEST_F(Writer, VersionRequests) {
  EXPECT_EQ(parser.EmitVersion(1, 11), 0);
  EXPECT_EQ(parser.EmitVersion(1, 12), 1);
  EXPECT_EQ(Text(), "\n.version\t1.11");
  EXPECT_EQ(Printed(), ":1: CE_113: Internal error: Minor file version 12 exceeds engine version array size\n");
}

class OldTarget : public Writer {
protected:
  OldTarget() : Writer({"-C", "5.00"}) {}
};

// Against -C 5.00 both version requests succeed and are written, while exactly one CW_13 line is
// printed for the two of them.
TEST_F(OldTarget, NewerFeaturesWarnButAreWritten) {
  EXPECT_EQ(parser.EmitVersion(1, 9), 0);
  EXPECT_EQ(parser.EmitVersion(1, 2), 0);
  EXPECT_EQ(Text(), "\n.version\t1.9\n.version\t1.2");
  EXPECT_EQ(Printed(), ":1: CW_13: Tag implements features that are not supported by Tarn Harbor version v5.00\n");
}

// The file writer rejects each of these calls with an internal error and returns 1. The double
// form's message names a different signature. A single lineno line is the only text written.
TEST_F(Writer, UnwritableOperations) {
  EXPECT_EQ(parser.EmitOpcode(Op_noop), 1);
  EXPECT_EQ(parser.EmitOpcode(Op_popg, 1), 1);
  EXPECT_EQ(parser.EmitOpcodeDouble(Op_pushi, 1.0), 1);
  EXPECT_EQ(parser.EmitJump(0x3FFF, Label_End, 1), 1);
  EXPECT_EQ(Printed(),
            ":1: CE_113: Internal error: Opcode not implemented in File output(int,int,int)\n"
            ":1: CE_113: Internal error: Opcode not implemented in File output(int,int,int)\n"
            ":1: CE_113: Internal error: Opcode not implemented in File output( int, double )\n"
            ":1: CE_113: Internal error: Opcode not implemented in File output(int,int,int)\n");
  // Nothing of them reaches the text but line numbers.
  EXPECT_EQ(Text(), "\n\tlineno\t1");
}

// The child parser is given the parent as its last argument. A scratch variable of the same name
// gets the same index, labels continue from 1 to 2 to 3, and the parent's constant 'x' is reused
// as s_0.
TEST_F(Writer, SubParsersShareConstantsLabelsAndScratchNames) {
  parser.ConstantId("x", 1, 0);
  int32_t scratch = parser.ScratchVariable("for_index", 1);
  EXPECT_EQ(parser.NewLabel(), 1);
  StringOutput collected;
  {
    const char filter[] = "'x' $ 'y' $ l.z";
    Tokenizer text(filter, int32_t(sizeof filter - 1), 1);
    FileCompilerParser child(&text, parser.Settings(), nullptr, 1, &collected, &parser);
    EXPECT_EQ(child.Parse(), 0);
    EXPECT_EQ(child.ScratchVariable("for_index", 1), scratch);
    EXPECT_EQ(child.NewLabel(), 2);
  }
  collected.Flush();
  // The collected code only uses; every declaration went to the real output.
  EXPECT_EQ(std::string(collected.Text().CStr()), "\n\tlineno\t1\n\tpushc\ts_0\n\tpushc\ts_1\n\tcat\n\tpushl\tl_1\n\tcat");
  std::string text = Text();
  EXPECT_TRUE(contains(text, "\n.string\ts_1\t\"y\"")) << text;
  EXPECT_TRUE(contains(text, "\n.local\tl_1\t\"z\"")) << text;
  EXPECT_EQ(parser.NewLabel(), 3);
}

// CopyTo leaves the collected text in place, so 1500 bytes written in two chunks are copied whole
// to two outputs. CopyTo returns the byte count. NullCompilerOutput reports the full length of a
// write as written.
TEST(CompilerOutputs, CollectedCodeCanBeWrittenTwice) {
  StringOutput code;
  std::string expected;
  for (int i = 0; i < 1500; i++) expected += char('a' + i % 26);
  code.Write(expected.data(), 1000);
  code.Write(expected.data() + 1000, 500);
  StringOutput first, second;
  code.CopyTo(&first);
  code.CopyTo(&second);
  first.Flush();
  second.Flush();
  EXPECT_EQ(std::string(first.Text().CStr()), expected);
  EXPECT_EQ(std::string(second.Text().CStr()), expected);

  NullCompilerOutput null;
  EXPECT_EQ(null.Write("abc", 3), 3);
  EXPECT_EQ(code.CopyTo(&null), 1500);
}

}  // namespace
