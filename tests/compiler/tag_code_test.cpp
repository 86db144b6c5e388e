// The code of every tag family, read back as the assembler would see it:
// one table of sources and the instructions they compile to per family.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/compiler/AssemblyListing.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

using namespace compiler;

namespace {

// One compile case: a page source and the listing it must give after code_of's clean-up.
struct Case {
  const char* source;
  const char* code;  // instructions and kept directives, "; " between them
};

// The file identifier of a text without a name ends every scratch name.
std::string code_of(const std::string& source, const std::vector<std::string>& options = {}) {
  // compile runs the compiler on the source with the given options; only its text is used here.
  test::Compiled compiled = test::compile(source, options);
  std::string code = test::joined(test::listing(compiled.text));
  const std::string noName = ":d41d8cd98f00b204e9800998ecf8427e";
  // Each occurrence is removed, searching from the start again after every erase, so expected
  // listings can spell scratch names such as __scratch:for_index_1 with no suffix.
  for (size_t at; (at = code.find(noName)) != std::string::npos;) code.erase(at, noName.size());
  const std::string end = "; ; end of compiled file";
  // The size test comes first because compare with a start past the end would throw; the trailer
  // is dropped only when the code ends with it, and a listing without it is returned whole.
  if (code.size() >= end.size() && code.compare(code.size() - end.size(), end.size(), end) == 0)
    code.erase(code.size() - end.size());
  return code;
}

// The assembler takes what the compiler wrote.
void expect_assembles(const std::string& text, const std::string& source) {
  test::ScratchDir dir("tag_code");
  std::ofstream(dir / "case.tna", std::ios::binary) << text;
  // TARN_BIN_DIR is joined to the literal by string-literal concatenation, so the build has to
  // define it as a string literal; the list's first entry is the program's own name. A nonzero
  // status prints the source, the assembler's output and the whole compiled text.
  test::Outcome assembled = test::run_program(
      TARN_BIN_DIR "/tnasm", {"tnasm", "-o", (dir / "case.tnc").string(), (dir / "case.tna").string()});
  EXPECT_EQ(assembled.status, 0) << source << "\n" << assembled.output << text;
}

void expect_cases(const std::vector<Case>& cases, const std::vector<std::string>& options = {}) {
  // Each case is checked three ways: it compiles with no error, its cleaned listing equals the
  // expected one, and its raw text assembles. The source is compiled twice, here and inside
  // code_of, with the same options.
  for (const Case& c : cases) {
    test::Compiled compiled = test::compile(c.source, options);
    EXPECT_EQ(compiled.failed, 0) << c.source << "\n" << compiled.printed;
    EXPECT_EQ(code_of(c.source, options), c.code) << c.source;
    expect_assembles(compiled.text, c.source);
  }
}

struct Failure {
  const char* source;
  const char* printed;  // the diagnostic lines
};

// A failure must set failed to 1 and print exactly the expected lines, which start with ':' and
// the line number, with no file name before them; the code is not checked.
void expect_failures(const std::vector<Failure>& cases, const std::vector<std::string>& options = {}) {
  for (const Failure& c : cases) {
    test::Compiled compiled = test::compile(c.source, options);
    EXPECT_EQ(compiled.failed, 1) << c.source;
    EXPECT_EQ(compiled.printed, c.printed) << c.source;
  }
}

// Each block gets a numbered label pair, L_start_n and L_end_n. An IF computes its condition, and
// jmp_eq L_start_1 leads past its branch; the ELSEIF opens a second pair inside the first, so both
// end labels close together at </TnIF>. A self-closed TnIF still opens a block that </TnIF> ends.
// TnFUNCTIONRETURN with a value gives ret, without one retn, and TnDO's VALUE reaches do_function
// as text with its braces and outer spaces removed.
TEST(TagCode, ControlFlow) {
  // The loops share one shape: set up, jump to the test at L_start, step at L_loop, test and leave
  // by jmp_eq L_end. INDEX binds the scratch index to l.i with poprl, the form TnREFERENCE uses
  // without COPY; COUNT is stored and the index starts at 1; EXPR is tested directly and NEXT's
  // code replaces the +1 step. FOREACH also tests before the first pass and binds each element to
  // l.v with elem and refer. STOP tags give jmp L_end, CONTINUE tags jmp L_loop or L_start, and
  // each close adds one more such jump.
  expect_cases({
    {R"(<TnIF EXPR="{l.a}">A<TnELSEIF EXPR="{l.b}">B<TnELSE>C</TnIF>)",
     R"(pushl a; pushi 0; ne; jmp_eq L_start_1; pushc "A"; out_comp; jmp L_end_1; L_start_1:; )"
     R"(pushl b; pushi 0; ne; jmp_eq L_start_2; pushc "B"; out_comp; jmp L_end_2; L_start_2:; )"
     R"(pushc "C"; out_comp; L_end_2:; L_end_1:)"},
    // A comparison is already a truth value; a literal is compared with zero.
    {R"(<TnIF EXPR="{l.a eq 1}">x</TnIF>)",
     R"(pushl a; pushi 1; eq; jmp_eq L_start_1; pushc "x"; out_comp; L_start_1:; L_end_1:)"},
    {R"(<TnIF EXPR="1"/>x</TnIF>)",
     R"(pushc "1"; pushi 0; ne; jmp_eq L_start_1; pushc "x"; out_comp; L_start_1:; L_end_1:)"},
    {R"(<TnIF EXPR="{(l.a eq 1)}"></TnIF>)",
     R"(pushl a; pushi 1; eq; pushi 0; ne; jmp_eq L_start_1; L_start_1:; L_end_1:)"},
    {R"(<TnWHILE EXPR="{l.i lt 3}">x<TnWHILECONTINUE></TnWHILE>)",
     R"(L_start_1:; pushl i; pushi 3; lt; jmp_eq L_end_1; pushc "x"; out_comp; jmp L_start_1; )"
     R"(jmp L_start_1; L_end_1:)"},
    {R"(<TnWHILE><TnWHILESTOP/></TnWHILE>)", R"(L_start_1:; jmp L_end_1; jmp L_start_1; L_end_1:)"},
    {R"(<TnFOR INDEX="l.i" FIRST="2" LAST="5"></TnFOR>)",
     R"(pushl i; poprl __scratch:for_index_1; pushc "2"; popl __scratch:for_index_1; )"
     R"(jmp L_start_1; L_loop_1:; pushl __scratch:for_index_1; pushi 1; add; )"
     R"(popl __scratch:for_index_1; L_start_1:; pushl __scratch:for_index_1; pushc "5"; le; )"
     R"(jmp_eq L_end_1; jmp L_loop_1; L_end_1:)"},
    {R"(<TnFOR COUNT="3"></TnFOR>)",
     R"(pushc "3"; popl __scratch:for_count_1; pushi 1; popl __scratch:for_index_1; )"
     R"(jmp L_start_1; L_loop_1:; pushl __scratch:for_index_1; pushi 1; add; )"
     R"(popl __scratch:for_index_1; L_start_1:; pushl __scratch:for_index_1; )"
     R"(pushl __scratch:for_count_1; le; jmp_eq L_end_1; jmp L_loop_1; L_end_1:)"},
    {R"(<TnFOR EXPR="{l.go}" NEXT="{l.i + 2}"><TnFORSTOP><TnFORCONTINUE></TnFOR>)",
     R"(pushi 1; popl __scratch:for_index_1; jmp L_start_1; L_loop_1:; pushl i; pushi 2; add; )"
     R"(popl __scratch:for_index_1; L_start_1:; pushl go; jmp_eq L_end_1; jmp L_end_1; )"
     R"(jmp L_loop_1; jmp L_loop_1; L_end_1:)"},
    {R"(<TnFOREACH ITERATOR="l.v" ARRAY="l.a" COUNT="2"><TnFOREACHSTOP></TnFOREACH>)",
     R"(pushl a; poprl __scratch:foreach_array_1; pushc "2"; popl __scratch:foreach_last_1; )"
     R"(pushi 1; popl __scratch:foreach_index_1; pushl __scratch:foreach_index_1; )"
     R"(pushl __scratch:foreach_last_1; le; jmp_eq L_end_1; jmp L_start_1; L_loop_1:; )"
     R"(pushl __scratch:foreach_index_1; pushi 1; add; popl __scratch:foreach_index_1; )"
     R"(pushl __scratch:foreach_index_1; pushl __scratch:foreach_last_1; le; jmp_eq L_end_1; )"
     R"(L_start_1:; pushl __scratch:foreach_array_1; pushl __scratch:foreach_index_1; elem; )"
     R"(pushl v; refer; jmp L_end_1; jmp L_loop_1; L_end_1:)"},
    {R"(<TnEXIT>)", "exit"},
    {R"(<TnFUNCTION NAME="f"><TnFUNCTIONRETURN VALUE="{1}"><TnFUNCTIONRETURN/></TnFUNCTION>)",
     R"(.function f stdoutinherit; pushi 1; ret; retn; .endfunction)"},
    {R"(<TnDO FILE="a.tn">)", R"(pushc "a.tn"; do_file)"},
    // The call text goes to the engine; the name receives the result.
    {R"(<TnDO FILE="a.tn" NAME="l.r" VALUE="{ f(1, 'x') }">)",
     R"~(pushc "a.tn"; pushc "f(1, 'x')"; do_function; popl r)~"},
  });
}

// Every report is printed in the order the checks run. A self-closed TnIF still needs </TnIF>. A
// TnFOREACH with FIRST="0" gets the index error before the attribute conflict, so both lines
// appear.
TEST(TagCode, ControlFlowDiagnostics) {
  expect_failures({
    {R"(<TnIF>)", ":1: CE_155: TnIF requires an EXPRESSION attribute\n"},
    {R"(<TnIF EXPR="1">a<TnELSE>b<TnELSE>c</TnIF>)",
     ":1: CE_123: Too many TnELSE clauses\n"},
    {R"(<TnELSE>)", ":1: CE_122: TnELSE without TnIF\n"},
    {R"(</TnIF>)", ":1: CE_126: </TnIF> found without matching TnIF\n"},
    {"<TnIF EXPR=\"{1}\"/>\n",
     ":1: CE_165: Found <TnIF> without matching </TnIF>\n"},
    {R"(<TnFOR COUNT="3" FIRST="1"></TnFOR>)",
     ":1: CE_208: When the COUNT attribute is specified, FIRST and NEXT may not be "
     "specified\n"},
    {R"(<TnFOR></TnFOR>)", ":1: CE_207: TnFOR requires the COUNT, LAST, or EXPR attribute\n"},
    {R"(<TnFOR EXPR="1" COUNT="2"></TnFOR>)",
     ":1: CE_208: When the EXPR attribute is specified, LAST and COUNT may not be "
     "specified\n"},
    {R"(<TnFOR LAST="1" EXPR="2"></TnFOR>)",
     ":1: CE_208: When the LAST attribute is specified, EXPR and COUNT may not be "
     "specified\n"},
    {R"(<TnFOREACH ARRAY="l.a"></TnFOREACH>)",
     ":1: CE_203: TnFOREACH requires the ITERATOR attribute\n"},
    {R"(<TnFOREACH ITERATOR="l.a"></TnFOREACH>)",
     ":1: CE_204: TnFOREACH requires the ARRAY attribute\n"},
    {R"(<TnFOREACH ITERATOR="l.v" ARRAY="l.a" COUNT="2" LAST="3"></TnFOREACH>)",
     ":1: CE_208: When the COUNT attribute is specified, FIRST, NEXT, and LAST may not "
     "be specified\n"},
    {R"(<TnFOREACH ITERATOR="l.v" ARRAY="l.a" FIRST="0" COUNT="2"></TnFOREACH>)",
     ":1: CE_118: Literal array index is not a positive integer\n"
     ":1: CE_208: When the COUNT attribute is specified, FIRST, NEXT, and LAST may not "
     "be specified\n"},
    {R"(<TnFUNCTIONRETURN VALUE="{1}">)",
     ":1: CE_153: TnFUNCTIONRETURN outside of a TnFUNCTION block\n"},
    {R"(<TnDO>)", ":1: CE_133: TnDO requires FILE attribute\n"},
    {R"~(<TnDO FILE="a.tn" NAME="l.x" VALUE="f(1)">)~",
     ":1: CE_145: Non-variable filter statements require \"{}\"\n"},
    {R"(<TnDO FILE="a.tn" NAME="l.x" VALUE="{f(}">)",
     ":1: CE_145: Error in TnDO value expression: Too many open parentheses\n"},
  });
  // The return inside a lock block is checked before its code.
  test::Compiled locked = test::compile(
      R"(<TnFUNCTION NAME="f"><TnLOCKFILE FILE="x"><TnFUNCTIONRETURN VALUE="{1}"></TnLOCKFILE></TnFUNCTION>)",
      {"-P", "lock"});
  EXPECT_EQ(locked.printed, ":1: CE_190: TnFUNCTIONRETURN found within a TnLOCKFILE block\n");
  // In these runs "-P lock" goes with an error (CE_190) and "-p capture" with a warning (CW_12,
  // failed stays 0), the same split -P and -p give for scope in the other tests.
  test::Compiled captured = test::compile(
      R"(<TnFUNCTION NAME="f"><TnCAPTURE VARIABLE="l.c"><TnFUNCTIONRETURN/></TnCAPTURE></TnFUNCTION>)",
      {"-p", "capture"});
  EXPECT_EQ(captured.failed, 0);
  EXPECT_EQ(captured.printed, ":1: CW_12: TnFUNCTIONRETURN found within a TnCAPTURE block\n");
  // A result nobody receives is dropped, with a warning.
  test::Compiled dropped = test::compile(R"(<TnDO FILE="a.tn" VALUE="{f(1)}">)");
  EXPECT_EQ(dropped.printed, ":1: CW_2: TnDO has a VALUE attribute with no NAME attribute; "
                             "discarding result\n");
  // With no NAME the result of do_function is removed by a plain pop where NAME would give popl.
  EXPECT_EQ(code_of(R"(<TnDO FILE="a.tn" VALUE="{f(1)}">)"),
            R"~(pushc "a.tn"; pushc "f(1)"; do_function; pop)~");
}

// TnREFERENCE without COPY pops with poprl and adds .version 1.5; with COPY it gives popl and no
// version line. MEMBER makes the target a path ending in memb, bound with refer. TnCAPTURE and
// TnLOCKFILE put the body between an opening instruction and its _end.
TEST(TagCode, Variables) {
  // A store builds the value first, then the target path: the root (pushg for g., pushl for l.),
  // then elem for each index and memb for each member, and store last; a plain name is stored with
  // popl alone. A literal index in the path is pushed with pushi, an INDEX attribute with pushc.
  // Inside TnASSIGNARRAY, DIMENSION and MEMBER add steps in order. X is not defined in these runs,
  // so TnIFNDEF's DIMENSION is used and TnIFDEF's is skipped.
  expect_cases({
    {R"(<TnEVAL EXPR="{l.a}">)", "pushl a; out"},
    {R"(<TnHIDE FIELDS="a,b">)", R"(pushc "a,b"; hide)"},
    {R"(<TnASSIGN NAME="l.x" VALUE="1">)", R"(pushc "1"; popl x)"},
    {R"(<TnASSIGN NAME="g.x" INDEX="2" VALUE="{l.y}">)", R"(pushl y; pushg x; pushc "2"; elem; store)"},
    {R"(<TnASSIGN NAME="g.x" TO="m" VALUE="1">)", R"(pushc "1"; pushg x; pushc "m"; memb; store)"},
    {R"(<TnASSIGN NAME="g.x:a[3]" VALUE="1">)",
     R"(pushc "1"; pushg x; pushc "a"; memb; pushi 3; elem; store)"},
    {R"(<TnASSIGNARRAY NAME="g.t" VALUE="v"><TnDIMENSION INDEX="1"><TnMEMBER NAME="k"></TnASSIGNARRAY>)",
     R"(pushc "v"; pushg t; pushc "1"; elem; pushc "k"; memb; store)"},
    {R"(<TnASSIGNARRAY NAME="g.t" VALUE="v"><TnDIMENSION INDEX="{l.i}"></TnASSIGNARRAY>)",
     R"(pushc "v"; pushg t; pushl i; elem; store)"},
    // A conditional inside the block leaves the block's own values alone.
    {R"(<TnASSIGNARRAY NAME="g.t" VALUE="v"><TnIFNDEF NAME="X"><TnDIMENSION INDEX="2"></TnIFNDEF></TnASSIGNARRAY>)",
     R"(pushc "v"; pushg t; pushc "2"; elem; store)"},
    {R"(<TnASSIGNARRAY NAME="g.t" VALUE="v"><TnIFDEF NAME="X"><TnDIMENSION INDEX="2"></TnIFDEF>)"
     R"(<TnMEMBER NAME="m"></TnASSIGNARRAY>)",
     R"(pushc "v"; pushg t; pushc "m"; memb; store)"},
    {R"(<TnREFERENCE VARIABLE="g.a" NAME="l.r">)", "pushg a; poprl r; .version 1.5"},
    {R"(<TnREFERENCE VARIABLE="g.a" NAME="l.r" COPY>)", "pushg a; popl r"},
    {R"(<TnREFERENCE VARIABLE="g.a[2]" NAME="l.r" MEMBER="m">)",
     R"(pushg a; pushi 2; elem; pushl r; pushc "m"; memb; refer; .version 1.5)"},
    {R"(<TnREFERENCEARRAY VARIABLE="g.a" NAME="g.t"><TnDIMENSION INDEX="2"></TnREFERENCEARRAY>)",
     R"(pushg a; pushc "2"; elem; pushg t; refer; .version 1.5)"},
    {R"(<TnCAPTURE VARIABLE="l.c">x</TnCAPTURE>)",
     R"(pushl c; capture; .version 1.6; pushc "x"; out_comp; capture_end)"},
    {R"(<TnLOCKFILE FILE="f">x</TnLOCKFILE>)", R"(pushc "f"; lockfile; pushc "x"; out_comp; lockfile_end)"},
  });
}

TEST(TagCode, VariableDiagnostics) {
  // When several attributes are missing, each gets its own line: TnASSIGN reports VALUE before
  // NAME.
  expect_failures({
    {R"(<TnEVAL>)", ":1: CE_151: TnEVALUATE requires the EXPRESSION attribute\n"},
    {R"(<TnHIDE>)", ":1: CE_154: TnHIDE requires the FIELDS attribute\n"},
    {R"(<TnASSIGN>)", ":1: CE_187: TnASSIGN requires the VALUE attribute\n"
                      ":1: CE_187: TnASSIGN requires the NAME attribute\n"},
    {R"(<TnREFERENCE NAME="l.x">)", ":1: CE_187: TnREFERENCE requires the VARIABLE attribute\n"},
    {R"(<TnREFERENCE VARIABLE="l.x" NAME="s.y">)",
     ":1: CE_192: System and database variables cannot be made into references\n"},
    {R"(<TnREFERENCEARRAY></TnREFERENCEARRAY>)",
     ":1: CE_209: TnREFERENCEARRAY requires the VARIABLE attribute\n"
     ":1: CE_210: TnREFERENCEARRAY requires the NAME attribute\n"},
    {R"(<TnASSIGNARRAY NAME="l.a" VALUE="1"><TnASSIGNARRAY></TnASSIGNARRAY>)",
     ":1: CE_120: Nested TnASSIGNARRAY blocks are not allowed\n"},
    {R"(</TnASSIGNARRAY>)", ":1: CE_119: Found </TnASSIGNARRAY> without matching <TnASSIGNARRAY>\n"},
    {R"(<TnASSIGNARRAY NAME="l.a" VALUE="1"><TnEVAL EXPR="1"></TnASSIGNARRAY>)",
     ":1: CE_211: This tag is not allowed in TnASSIGNARRAY and TnREFERENCEARRAY blocks\n"},
    {R"(<TnDIMENSION INDEX="1">)",
     ":1: CE_146: TnDIMENSION found outside of <TnASSIGNARRAY> or <TnREFERENCEARRAY> block\n"},
    {R"(<TnMEMBER NAME="{l.m}">)",
     ":1: CE_146: TnMEMBER found outside of <TnASSIGNARRAY> or <TnREFERENCEARRAY> block\n"},
    {R"(<TnCAPTURE>)", ":1: CE_193: TnCAPTURE requires the VARIABLE attribute\n"},
    {R"(<TnLOCKFILE>)", ":1: CE_156: TnLOCKFILE requires the FILE attribute\n"},
  });
  // Under -P scope the unscoped name is an error, so the opening tag fails and its end tag is then
  // reported as having no start.
  expect_failures({{R"(<TnCAPTURE VARIABLE="c">x</TnCAPTURE>)",
                    ":1: CE_189: Unscoped variable \"c\"\n"
                    ":1: CE_195: Found end TnCAPTURE without matching start TnCAPTURE\n"}},
                  {"-P", "scope"});
}

TEST(TagCode, Directives) {
  // ERRORMESSAGE_PREFIX shares ERRORMESSAGE's id (31 in tables_test.cpp), so either fills one
  // slot, and the SUFFIX value does not show up in the code. The _ERROR forms give tagerror with
  // the tag's id (5 for tnassign, 6 for tneval) and a number for the listed words:
  // nonfatal,nodisplay gives 0, fatal display 3, with comma or space between words and the
  // attribute name in any case. With STANDARDOUTPUTLEVEL="html", the text "a" produces no code.
  expect_cases({
    {R"(<TARN ERRORMESSAGE="oops" ERRORMESSAGE_SUFFIX="ignored" DISABLE-LOGGING>)",
     R"(pushc "oops"; errmsg; .disable_logging)"},
    {R"(<TARN DISABLE-LOGGING ERRORMESSAGE_PREFIX="{l.m}">)", "pushl m; errmsg; .disable_logging"},
    {R"(<TARN STANDARDOUTPUTLEVEL="text, compresswhitespace">a  b)", R"(stdoutput 1; pushc "a b"; out_comp)"},
    {R"(<TARN STANDARDOUTPUTLEVEL="html">a)", "stdoutput 0"},
    {R"(<TARN ERROROUTPUTLEVEL="runtime syntax">)", "erroutput 1"},
    {R"(<TARN TNASSIGN_ERROR="nonfatal,nodisplay" tneval_Error="fatal display">)",
     "tagerror 5, 0; tagerror 6, 3"},
    {R"(<TARN IDENT="v1 'x'">)", R"(.ident "v1 'x'")"},
  });
  // These TARN attributes take no braced value; each one reports CE_117.
  expect_failures({
    {R"(<TARN STANDARDOUTPUTLEVEL="{l.x}">)",
     ":1: CE_117: Expression not valid for that TARN attribute\n"},
    {R"(<TARN INTERPRET="{l.x}">)", ":1: CE_117: Expression not valid for that TARN attribute\n"},
    {R"(<TARN TNIF_ERROR="{l.x}">)", ":1: CE_117: Expression not valid for that TARN attribute\n"},
  });
  // An _ERROR attribute for an unknown tag is only a warning, and compilation still succeeds.
  test::Compiled unknown = test::compile(R"(<TARN NOTATAG_ERROR="fatal">)");
  EXPECT_EQ(unknown.failed, 0);
  EXPECT_EQ(unknown.printed, ":1: CW_1: Unknown attribute name NOTATAG_ERROR\n");
}

TEST(TagCode, Database) {
  // Every slot an instruction takes is pushed, with "" for those not given, so operand order is
  // fixed. FLAGS on TnOPEN switches to dbopenf, with one more slot and a .version 1.2 line.
  // Defaults seen here: TnSKIP rows "1" and TnGO row "1", with ROW bottom "-2" and Top "-1" in any
  // case; TnFIND's EXACT gives "1" wherever it stands, else "". TnREVEALSTRUCTURE with DATABASE
  // emits dbrevealdb before dbrevealagg.
  expect_cases({
    {R"(<TnOPEN NAME="d" DATABASE="db">)",
     R"(pushc "d"; pushc "db"; pushc ""; pushc ""; pushc ""; pushc ""; dbopen)"},
    {R"(<TnOPEN NAME="d" DATABASE="db" INDEXES="i" TYPE="t" USER="u" PASSWORD="p" FLAGS="f">)",
     R"(pushc "d"; pushc "db"; pushc "i"; pushc "t"; pushc "u"; pushc "p"; pushc "f"; dbopenf; )"
     R"(.version 1.2)"},
    {R"(<TnCLOSE NAME="d">)", R"(pushc "d"; dbclose)"},
    {R"(<TnSKIP NAME="d">)", R"(pushc "d"; pushc ""; pushc "1"; dbskip)"},
    {R"(<TnSKIP NAME="d" VIEW="v" ROWS="{l.n}">)", R"(pushc "d"; pushc "v"; pushl n; dbskip)"},
    {R"(<TnGO NAME="d" ROW="bottom">)", R"(pushc "d"; pushc ""; pushc "-2"; dbgo)"},
    {R"(<TnGO NAME="d" ROW="Top">)", R"(pushc "d"; pushc ""; pushc "-1"; dbgo)"},
    {R"(<TnGO NAME="d">)", R"(pushc "d"; pushc ""; pushc "1"; dbgo)"},
    {R"(<TnPRIMARY INDEX="i">)", R"(pushc ""; pushc ""; pushc "i"; dbprimary)"},
    {R"(<TnFIND NAME="d" VALUE="x" EXACT>)", R"(pushc "d"; pushc ""; pushc "x"; pushc "1"; dbfind)"},
    {R"(<TnFIND NAME="d" EXACT VALUE="x">)", R"(pushc "d"; pushc ""; pushc "x"; pushc "1"; dbfind)"},
    {R"(<TnFIND NAME="d" VALUE="x">)", R"(pushc "d"; pushc ""; pushc "x"; pushc ""; dbfind)"},
    {R"(<TnSETINDEX NAME="d" INDEXES="a">)", R"(pushc "d"; pushc ""; pushc "a"; dbsetindex)"},
    {R"(<TnUPDATE NAME="d" VIEW="v">)", R"(pushc "d"; pushc "v"; dbupdate)"},
    {R"(<TnDELETE NAME="d">)", R"(pushc "d"; pushc ""; dbdelete)"},
    {R"(<TnUNDELETE NAME="d">)", R"(pushc "d"; pushc ""; dbundelete)"},
    {R"(<TnADD NAME="d">)", R"(pushc "d"; pushc ""; dbadd)"},
    {R"(<TnMAKEINDEX NAME="d" INDEXFILE="i" EXPRESSION="{upper(name)}" FLAGS="u">)",
     R"~(pushc "d"; pushc "i"; pushc "upper(name)"; pushc "u"; dbmakeindex)~"},
    {R"(<TnPACK NAME="d">)", R"(pushc "d"; dbpack)"},
    {R"(<TnREINDEX NAME="d">)", R"(pushc "d"; dbreindex)"},
    {R"(<TnCREATE NAME="d" DATABASE="db" FIELDS="a,b">)",
     R"(pushc "d"; pushc "db"; pushc ""; pushc "a,b"; dbcreate)"},
    {R"(<TnREVEALSTRUCTURE NAME="d" VARIABLE="l.s" DATABASE="db">)",
     R"(pushc "d"; pushc ""; pushc "db"; dbrevealdb; pushc "d"; pushc ""; pushl s; dbrevealagg)"},
    {R"(<TnREVEALSTRUCTURE VARIABLE="l.s">)", R"(pushc ""; pushc ""; pushl s; dbrevealagg)"},
    {R"(<TnOPENVIEW NAME="d" VIEW="v" QUERY="q">)", R"(pushc "d"; pushc "v"; pushc "q"; pushc ""; dbopenview)"},
    {R"(<TnCLOSEVIEW VIEW="v">)", R"(pushc ""; pushc "v"; dbcloseview)"},
    {R"(<TnQUERY NAME="d" QUERY="q">)", R"(pushc "d"; pushc "q"; pushc ""; dbquery)"},
    {R"(<TnCOMMIT NAME="d">)", R"(pushc "d"; dbcommit; .version 1.2)"},
    {R"(<TnROLLBACK NAME="d">)", R"(pushc "d"; dbrollback; .version 1.2)"},
    {R"(<TnTRANSACT NAME="d">)", R"(pushc "d"; dbtransact; .version 1.5)"},
    {R"(<TnDBCOMMAND NAME="d" COMMAND="c" PARAMETER="p">)",
     R"(pushc "d"; pushc "c"; pushc "p"; dbcommand; .version 1.5)"},
  });
  // A TnMAKEINDEX missing both INDEXFILE and EXPRESSION reports each; an EXPRESSION_TYPE outside
  // the known words gives CE_134.
  expect_failures({
    {R"(<TnOPEN NAME="d">)", ":1: CE_157: TnOPEN requires NAME and DATABASE attributes\n"},
    {R"(<TnPRIMARY>)", ":1: CE_169: TnPRIMARY needs the NAME, VIEW, or INDEX attribute\n"},
    {R"(<TnCREATE NAME="d">)", ":1: CE_149: TnCREATE requires the NAME and DATABASE attributes\n"},
    {R"(<TnCREATE NAME="d" DATABASE="db">)", ":1: CE_148: TnCREATE requires the FIELDS attribute\n"},
    {R"(<TnREVEALSTRUCTURE NAME="d">)",
     ":1: CE_142: TnREVEALSTRUCTURE requires the DATABASE or the VARIABLE attribute\n"},
    {R"(<TnOPENVIEW NAME="d">)", ":1: CE_158: TnOPENVIEW requires the VIEW attribute\n"},
    {R"(<TnQUERY NAME="d">)", ":1: CE_161: TnQUERY requires the QUERY attribute\n"},
    {R"(<TnMAKEINDEX NAME="d">)", ":1: CE_138: TnMAKEINDEX requires the INDEXFILE attribute\n"
                                  ":1: CE_139: TnMAKEINDEX requires the EXPRESSION attribute\n"},
    // An empty filter already fails its check when it is read.
    {R"(<TnMAKEINDEX NAME="d" INDEXFILE="i" EXPRESSION="{ }">)",
     ":1: CE_145: Error in filter expression: Expression has too many operators\n"
     ":1: CE_139: TnMAKEINDEX requires the EXPRESSION attribute\n"},
    {R"(<TnMAKEINDEX NAME="d" INDEXFILE="i" EXPRESSION="{a}" EXPRESSION_TYPE="other">)",
     ":1: CE_134: Unknown filter type \"other\"\n"},
  });
  // An older engine target is warned about, and the directive is still written.
  test::Compiled old = test::compile(R"(<TnOPEN NAME="d" DATABASE="db" FLAGS="f">)", {"-C", "4.00"});
  EXPECT_EQ(old.failed, 0);
  EXPECT_EQ(old.printed, ":1: CW_13: Tag implements features that are not supported by Tarn Harbor "
                         "version v4.00\n");
  // The raw text is searched, not the listing, so the directive and its operand are separated by a
  // tab.
  EXPECT_NE(old.text.find("\n.version\t1.2"), std::string::npos);
}

// Filters reach the engine as their source text (type expression) or as
// code that yields the value (type variable).
TEST(TagCode, Filters) {
  // An expression filter is passed as its text, with the braces and the spaces beside them
  // removed, and FILTER_TYPE is read in any case. A variable filter is compiled: a braced one is
  // followed by pushn, an unbraced one is not. A missing FILTER pushes "". TnIMPORT with a FILTER
  // uses importf, and without one import.
  expect_cases({
    {R"(<TnFILTER NAME="d" FILTER="{ a eq 'x' }">)", R"~(pushc "d"; pushc ""; pushc "a eq 'x'"; dbfilter)~"},
    {R"(<TnFILTER NAME="d" FILTER="{a eq 1}" FILTER_TYPE="Expression">)",
     R"(pushc "d"; pushc ""; pushc "a eq 1"; dbfilter)"},
    {R"(<TnFILTER NAME="d" FILTER="{l.name}" FILTER_TYPE="variable">)",
     R"(pushc "d"; pushc ""; pushl name; pushn; dbfilter)"},
    {R"(<TnFILTER NAME="d" FILTER="l.f $ 'x'" FILTER_TYPE="variable">)",
     R"~(pushc "d"; pushc ""; pushl f; pushc "x"; cat; dbfilter)~"},
    {R"(<TnFILTER NAME="d">)", R"(pushc "d"; pushc ""; pushc ""; dbfilter)"},
    {R"(<TnIMPORT FILE="f" DELIMITER="," FIELDS="a,b" FILTER="{a gt 1}">x</TnIMPORT>)",
     R"(pushc "f"; pushc ","; pushc "a,b"; pushc "a gt 1"; importf L_end_1; L_start_1:; )"
     R"(pushc "x"; out_comp; import_loop L_start_1; L_end_1:)"},
    // Increments in a filter need a newer engine in the page's program.
    {R"(<TnFILTER NAME="d" FILTER="{l.i++ gt 1}">)",
     R"(.version 1.9; pushc "d"; pushc ""; pushc "l.i++ gt 1"; dbfilter)"},
    // A call in a filter is not one of the page's calls: its count of
    // arguments is not held against them.
    {R"(<TnFUNCTION NAME="f" PARAMETERS="a"></TnFUNCTION><TnFILTER NAME="d" FILTER="{f(1, 2)}"><TnEVAL EXPR="{f(3)}">)",
     R"~(.function f stdoutinherit; .parameter l_0 "a"; .endfunction; pushc "d"; pushc ""; pushc "f(1, 2)"; dbfilter; )~"
     R"(pushi 3; call f; out)"},
    {R"(<TnIMPORT FILE="f" DELIMITER="," FIELDS="a" FILTER="{l.v}" FILTER_TYPE="variable"></TnIMPORT>)",
     R"(pushc "f"; pushc ","; pushc "a"; pushl v; pushn; importf L_end_1; L_start_1:; )"
     R"(import_loop L_start_1; L_end_1:)"},
  });
  expect_failures({
    {R"(<TnFILTER NAME="d" FILTER="  ">)",
     ":1: CE_145: Error in filter expression: Expression has too many operators\n"},
    {R"(<TnFILTER NAME="d" FILTER="a eq 1">)",
     ":1: CE_145: Non-variable filter statements require \"{}\"\n"},
    {R"(<TnFILTER NAME="d" FILTER="{a eq}">)",
     ":1: CE_145: Error in filter expression: Expression has too many operators\n"},
    {"<TnIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"a\" FILTER=\"{a eq 1 \n and (b}\"></TnIMPORT>",
     ":2: CE_145: Error in TnIMPORT filter expression at line 2: Too many open parentheses\n"},
    {R"(<TnFILTER NAME="d" FILTER="{a}" FILTER_TYPE="word">)", ":1: CE_134: Unknown filter type \"word\"\n"},
    {R"(<TnFILTER NAME="d" FILTER="{a}" FILTER_TYPE="{l.t}">)",
     ":1: CE_115: FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions\n"},
  });
}

// The run's options reach the parsers that compile pieces of a tag: a filter
// of type variable splits its constants like the page, and the sub-parser
// that checks a filter's text reports nothing of its own.
TEST(TagCode, OptionsReachTheSubParsers) {
  // With -O 1, 'xy' becomes pushc "x"; pushc "y"; cat, and a second cat joins it to l.f.
  expect_cases({
    {R"(<TnFILTER NAME="d" FILTER="l.f $ 'xy'" FILTER_TYPE="variable">)",
     R"~(pushc "d"; pushc ""; pushl f; pushc "x"; pushc "y"; cat; cat; dbfilter)~"},
  }, {"-O", "1"});
  struct Quiet {
    std::vector<std::string> options;
    const char* source;
    const char* printed;
  };
  const Quiet cases[] = {
      {{"-p", "scope"}, R"(<TnFILTER NAME="d" FILTER="{ a eq 'x' }">)", ""},
      {{"-P", "scope"}, R"(<TnFILTER NAME="d" FILTER="{ a eq 'x' }">)", ""},
      {{"-p", "scope"}, R"(<TnEVAL EXPR="{a}">)", ":1: CW_10: Unscoped variable \"a\"\n"},
  };
  // The filter's unscoped a prints nothing under either -p or -P scope, while the same name in
  // TnEVAL prints CW_10 under -p; failed is 0 every time.
  for (const Quiet& c : cases) {
    test::Compiled compiled = test::compile(c.source, c.options);
    EXPECT_EQ(compiled.failed, 0) << c.source;
    EXPECT_EQ(compiled.printed, c.printed) << c.source;
  }
}

TEST(TagCode, Services) {
  // Comparing TnPOP with TnIMPORT and TnCALL shows one pattern: the opening instruction takes
  // L_end_1, STOP gives X_stop L_end_1, the close gives X_loop L_start_1, and CONTINUE gives
  // X_loop L_start_1 then jmp L_end_1. The n forms carry the count of values pushed: 7 for TnSMTP
  // with FLAGS, since PORT defaults to "25", and 5, 8 or 9 for TnCALL as later slots are given.
  // TnCALL and TnCOMMERCE are bracketed by spush and spop.
  expect_cases({
    {R"(<TnIMPORT FILE="f" DELIMITER="," FIELDS="a,b">x<TnIMPORTSTOP><TnIMPORTCONTINUE></TnIMPORT>)",
     R"(pushc "f"; pushc ","; pushc "a,b"; import L_end_1; L_start_1:; pushc "x"; out_comp; )"
     R"(import_stop L_end_1; import_loop L_start_1; jmp L_end_1; import_loop L_start_1; L_end_1:)"},
    {R"(<TnEXPORT FILE="f" DELIMITER="," FIELDS="a">)", R"(pushc "f"; pushc ","; pushc "a"; export)"},
    {R"(<TnPOP MAILHOST="h" LOGIN="u" PASSWORD="p" DIRECTORY="d"><TnPOPDELETE><TnPOPSTOP></TnPOP>)",
     R"(pushc "h"; pushc "u"; pushc "p"; pushc "d"; pop3 L_end_1; L_start_1:; pop3_delete; )"
     R"(pop3_stop L_end_1; pop3_loop L_start_1; L_end_1:)"},
    {R"(<TnSMTP TO="a" FROM="b" MAILHOST="c" SUBJECT="s">body</TnSMTP>)",
     R"(pushc "a"; pushc "b"; pushc "c"; pushc ""; pushc "s"; smtp L_end_1; pushc "body"; )"
     R"(out_comp; smtp_end; L_end_1:)"},
    {R"(<TnSMTP TO="a" FROM="b" MAILHOST="c" FLAGS="x"></TnSMTP>)",
     R"(.version 1.10; pushc "a"; pushc "b"; pushc "c"; pushc ""; pushc ""; pushc "25"; )"
     R"(pushc "x"; smtpn L_end_1, 7; smtp_end; L_end_1:)"},
    {R"(<TnCALL ACTION="u" METHOD="GET"><TnCALLSTOP><TnCALLCONTINUE></TnCALL>)",
     R"(spush; .version 1.7; pushc "u"; pushc "GET"; pushc ""; pushc ""; pushc ""; )"
     R"(httpn L_end_1, 5; L_start_1:; http_stop L_end_1; http_loop L_start_1; jmp L_end_1; )"
     R"(http_loop L_start_1; L_end_1:; spop)"},
    {R"(<TnCALL ACTION="u" METHOD="GET" CERTFILE="c"></TnCALL>)",
     R"(spush; .version 1.7; pushc "u"; pushc "GET"; pushc ""; pushc ""; pushc ""; pushc "c"; )"
     R"(pushc ""; pushc ""; httpn L_end_1, 8; L_start_1:; http_loop L_start_1; L_end_1:; spop)"},
    {R"(<TnCALL ACTION="u" METHOD="GET" TIMEOUT="9" CERTTYPE="PEM"></TnCALL>)",
     R"(spush; .version 1.7; pushc "u"; pushc "GET"; pushc ""; pushc ""; pushc ""; pushc ""; )"
     R"(pushc "PEM"; pushc ""; pushc "9"; httpn L_end_1, 9; L_start_1:; http_loop L_start_1; )"
     R"(L_end_1:; spop)"},
    {R"(<TnCOMMERCE METHOD="m">x<TnCOMMERCESTOP><TnCOMMERCECONTINUE></TnCOMMERCE>)",
     R"(pushc "m"; pushc ""; pushc ""; spush; commerce L_end_1; L_start_1:; pushc "x"; out_comp; )"
     R"(commerce_stop L_end_1; commerce_loop L_start_1; jmp L_end_1; commerce_loop L_start_1; )"
     R"(L_end_1:; spop)"},
  });
  // Tags that belong inside a block report when used alone; CERTTYPE accepts only pem or asn1.
  expect_failures({
    {R"(<TnIMPORT FILE="f">)", ":1: CE_137: TnIMPORT requires FILE, FIELDS, and DELIMITER attributes\n"},
    {R"(<TnIMPORTSTOP>)", ":1: CE_155: TnIMPORTSTOP not in TnIMPORT block\n"},
    {R"(<TnEXPORT FILE="f" FIELDS="a">)",
     ":1: CE_152: TnEXPORT requires the FILE, FIELDS, and DELIMITER attributes\n"},
    {R"(<TnPOP MAILHOST="h">)",
     ":1: CE_141: TnPOP requires the MAILHOST, LOGIN, PASSWORD, and DIRECTORY attributes\n"},
    {R"(<TnPOPSTOP>)", ":1: CE_160: TnPOPSTOP not in TnPOP block\n"},
    {R"(<TnPOPDELETE>)", ":1: CE_159: TnPOPDELETE not in TnPOP block\n"},
    {R"(<TnSMTP TO="a" FROM="b">)", ":1: CE_163: TnSMTP tag missing FROM, TO, or MAILHOST attribute\n"},
    {R"(<TnSMTP TO="a" FROM="b" MAILHOST="c"><TnSMTP TO="a" FROM="b" MAILHOST="c"></TnSMTP>)",
     ":1: CE_162: TnSMTP blocks can not be nested\n"},
    {R"(<TnCALL ACTION="u">)", ":1: CE_131: TnCALL tag requires ACTION and METHOD attributes\n"},
    {R"(<TnCALL ACTION="u" METHOD="GET" CERTTYPE="der"></TnCALL>)",
     ":1: CE_184: CERTTYPE must be \"pem\" or \"asn1\", not \"der\".\n"},
    {R"(<TnCALLSTOP>)", ":1: CE_147: TnCALLSTOP not in TnCALL block\n"},
    {R"(<TnCOMMERCE ACTION="a">)", ":1: CE_132: TnCOMMERCE tag requires METHOD attribute\n"},
    {R"(<TnCOMMERCESTOP>)", ":1: CE_150: TnCOMMERCESTOP not in TnCOMMERCE block\n"},
  });
}

// Targets below an engine version get the older instruction, or a test of
// the engine's version at run time.
TEST(TagCode, EngineVersionForms) {
  const char* smtp = R"(<TnSMTP TO="a" FROM="b" MAILHOST="c" PORT="26"></TnSMTP>)";
  // For a 5.00 target both forms are written and chosen at run time: the engine's version is
  // compared with 5.18, and the older smtp runs when it is lower. At 5.20 only the smtpn form
  // remains, behind .version 1.10.
  EXPECT_EQ(code_of(smtp, {"-C", "5.00"}),
            R"(pushc "a"; pushc "b"; pushc "c"; pushc ""; pushc ""; pushs tarnversion; pushf 5.18; )"
            R"(lt; jmp_eq L_versiontest_a_new_1; smtp L_end_1; jmp L_start_1; )"
            R"(L_versiontest_a_new_1:; pushc "26"; smtpn L_end_1, 6; L_start_1:; smtp_end; L_end_1:)");
  EXPECT_EQ(code_of(smtp, {"-C", "5.20"}),
            R"(.version 1.10; pushc "a"; pushc "b"; pushc "c"; pushc ""; pushc ""; pushc "26"; )"
            R"(smtpn L_end_1, 6; smtp_end; L_end_1:)");

  const char* call = R"(<TnCALL ACTION="u" METHOD="GET"></TnCALL>)";
  // At 4.50 a plain TnCALL uses http with five slots and no version line; HEADERS needs http_cf,
  // eight slots and .version 1.4.
  EXPECT_EQ(code_of(call, {"-C", "4.50"}),
            R"(spush; pushc "u"; pushc "GET"; pushc ""; pushc ""; pushc ""; http L_end_1; )"
            R"(L_start_1:; http_loop L_start_1; L_end_1:; spop)");
  EXPECT_EQ(code_of(R"(<TnCALL ACTION="u" METHOD="GET" HEADERS="h"></TnCALL>)", {"-C", "4.50"}),
            R"(spush; .version 1.4; pushc "u"; pushc "GET"; pushc ""; pushc ""; pushc ""; pushc ""; )"
            R"(pushc ""; pushc "h"; http_cf L_end_1; L_start_1:; http_loop L_start_1; L_end_1:; spop)");
  // Nine or ten slots have no instruction before 5: the later form is used.
  EXPECT_EQ(code_of(R"(<TnCALL ACTION="u" METHOD="GET" CERTPASS="p"></TnCALL>)", {"-C", "4.50"}),
            R"(spush; .version 1.7; pushc "u"; pushc "GET"; pushc ""; pushc ""; pushc ""; pushc ""; )"
            R"(pushc ""; pushc ""; pushc ""; pushc "p"; httpn L_end_1, 10; L_start_1:; )"
            R"(http_loop L_start_1; L_end_1:; spop)");
  // The version forms chosen for 4.50 also have to pass the assembler.
  for (const char* source : {smtp, R"(<TnCALL ACTION="u" METHOD="GET" CERTPASS="p"></TnCALL>)"})
    expect_assembles(test::compile(source, {"-C", "4.50"}).text, source);
  // When the version warning counts as an error, the instruction is not written.
  test::Compiled refused =
      test::compile(R"(<TnCALL ACTION="u" METHOD="GET" HEADERS="h"></TnCALL>)", {"-C", "4.00", "-X", "13"});
  // The source is the one that gave http_cf at 4.50; at 4.00 it raises CW_13, the number -X names,
  // and the compile fails.
  EXPECT_EQ(refused.failed, 1);

  // The array walk asks the engine for its version below 5.07.
  const char* walk = R"(<TnFOREACH ITERATOR="l.v" ARRAY="l.a"></TnFOREACH>)";
  std::string older = code_of(walk, {"-C", "5.00"});
  // Below 5.07 the listing holds two version tests, labelled a and b, with helper calls for the
  // older engine; each part is searched for on its own.
  for (const char* part : {"pushs tarnversion; pushf 5.07; ge; jmp_ne L_versiontest_a_new_1",
                           "L_versiontest_a_loop_1:", "call tarn_element_exists",
                           "jmp_ne L_versiontest_b_new_1", "L_versiontest_b_loop_1:",
                           "call tarn_array_min", "call tarn_array_next"})
    EXPECT_NE(older.find(part), std::string::npos) << part;
  // At 5.07 no version test is left and the walk keeps only the tarn_array_next call.
  std::string newer = code_of(walk, {"-C", "5.07"});
  EXPECT_EQ(newer.find("versiontest"), std::string::npos);
  EXPECT_EQ(newer.find("tarnversion"), std::string::npos);
  EXPECT_NE(newer.find("call tarn_array_next"), std::string::npos);
}

TEST(TagCode, LocalizedTexts) {
  // Each LOCALIZED-TEXT becomes a .localized directive with language, id and text, and text inside
  // the block but outside any LOCALIZED-TEXT is not emitted. With NAME the block ends in localizev
  // and popl into the name, without it in localize. A TOKEN's value is computed and kept with
  // poplvnc under its name. Only the two-language case carries .version 1.8. Tags inside a text
  // compile in place, before its directive.
  expect_cases({
    {R"(<TnLOCALIZED ID="greet" NAME="l.t">dropped<TnLOCALIZED-TEXT LANGUAGE="en">Hi </TnLOCALIZED-TEXT>)"
     R"(<TnLOCALIZED-TEXT LANGUAGE="de">Hallo</TnLOCALIZED-TEXT></TnLOCALIZED>after)",
     R"(.localized "en" "greet" "Hi "; .version 1.8; .localized "de" "greet" "Hallo"; )"
     R"(localizev "greet"; popl t; pushc "after"; out_comp)"},
    {R"(<TnLOCALIZED ID="x"><TnLOCALIZED-TOKEN NAME="who" VALUE="{l.n}">)"
     R"(<TnLOCALIZED-TEXT LANGUAGE="en">Hi</TnLOCALIZED-TEXT></TnLOCALIZED>)",
     R"(pushl n; poplvnc "who"; .localized "en" "x" "Hi"; localize "x")"},
    // Repeated and missing ids are made unique; the file name stands in.
    {R"(<TnLOCALIZED ID="a"></TnLOCALIZED><TnLOCALIZED ID="a"></TnLOCALIZED><TnLOCALIZED></TnLOCALIZED>)",
     R"(localize "a"; localize "a-0"; localize "-1")"},
    // Tags inside the block keep its id and name.
    {R"(<TnLOCALIZED ID="x" NAME="l.t"><TnOPEN NAME="d" DATABASE="db">)"
     R"(<TnLOCALIZED-TEXT LANGUAGE="en"><TnCALL ACTION="a" METHOD="m"></TnCALL>Hi</TnLOCALIZED-TEXT></TnLOCALIZED>)",
     R"(pushc "d"; pushc "db"; pushc ""; pushc ""; pushc ""; pushc ""; dbopen; spush; .version 1.7; )"
     R"(pushc "a"; pushc "m"; pushc ""; pushc ""; pushc ""; httpn L_end_1, 5; L_start_1:; )"
     R"(http_loop L_start_1; L_end_1:; spop; .localized "en" "x" "Hi"; localizev "x"; popl t)"},
    {R"(<TnLOCALIZED ID="x" STANDARDOUTPUTLEVEL="text,compresswhitespace">)"
     R"(<TnLOCALIZED-TEXT LANGUAGE="en">a   b</TnLOCALIZED-TEXT></TnLOCALIZED>)",
     R"(stdoutput 1; .localized "en" "x" "a b"; localize "x")"},
  });
  // A LOCALIZED-TEXT inside another, or a TOKEN inside a text, reports CE_127. A braced LANGUAGE
  // is refused and then counts as missing, which adds CE_140.
  expect_failures({
    {R"(<TnLOCALIZED ID="x"><TnLOCALIZED-TEXT>a</TnLOCALIZED-TEXT></TnLOCALIZED>)",
     ":1: CE_140: TnLOCALIZED-TEXT requires the LANGUAGE attribute\n"},
    {R"(<TnLOCALIZED ID="x"><TnLOCALIZED-TEXT LANGUAGE="en"><TnLOCALIZED-TEXT LANGUAGE="de">)"
     R"(</TnLOCALIZED-TEXT></TnLOCALIZED>)",
     ":1: CE_127: Found TnLOCALIZED-TEXT inside a TnLOCALIZED-TEXT block\n"},
    {R"(<TnLOCALIZED ID="x"><TnLOCALIZED-TEXT LANGUAGE="en"><TnLOCALIZED-TOKEN NAME="a" VALUE="1">)"
     R"(</TnLOCALIZED-TEXT></TnLOCALIZED>)",
     ":1: CE_127: Found TnLOCALIZED-TOKEN inside a TnLOCALIZED-TEXT block\n"},
    {R"(<TnLOCALIZED ID="{l.x}"></TnLOCALIZED>)",
     ":1: CE_114: Expression not valid for TnLOCALIZED ID attribute\n"},
    {R"(<TnLOCALIZED ID="x"><TnLOCALIZED-TEXT LANGUAGE="{l.x}"></TnLOCALIZED-TEXT></TnLOCALIZED>)",
     ":1: CE_114: Expression not valid for TnLOCALIZED-TEXT LANGUAGE attribute\n"
     ":1: CE_140: TnLOCALIZED-TEXT requires the LANGUAGE attribute\n"},
  });
}

// Attribute names and values on their way into the slots.
TEST(TagCode, Attributes) {
  // Synonyms count as one attribute, so EXPR with EXPRESSION is a repeat (CE_171), while two NAMEs
  // get a message of their own. A refused value counts as missing, so the braced function NAME
  // also gives CE_135. NAME on TnELSE, which has no such slot, is reported as an internal error
  // naming tag id 1, and the tag's own check still runs after it.
  expect_failures({
    {R"(<TnEVAL EXPR="1" EXPRESSION="2">)", ":1: CE_171: Attribute is used more than once\n"},
    {R"(<TnASSIGN NAME="l.a" NAME="l.b" VALUE="1">)", ":1: CE_170: Too many NAME attributes\n"},
    {R"(<TnFUNCTION NAME="{f}"></TnFUNCTION>)",
     ":1: CE_116: Function name can not be an expression\n"
     ":1: CE_135: TnFUNCTION requires the NAME attribute\n"},
    {R"(<TnFUNCTION NAME="f" PARAMETERS="{l.x}"></TnFUNCTION>)",
     ":1: CE_114: Expression not valid for TnFUNCTION PARAMETERS attribute\n"},
    {R"(<TnINCLUDE FILE="{l.f}">)", ":1: CE_114: Expression not valid for TnINCLUDE FILE attribute\n"},
    {R"(<TnIFDEF NAME="{l.f}"></TnIFDEF>)",
     ":1: CE_114: Expression not valid for TnIFDEF or TnIFNDEF NAME attribute\n"},
    {R"(<TnREFERENCE VARIABLE="g.a" NAME="l.r" COPY="{1}">)",
     ":1: CE_115: Expression not valid for COPY in TnREFERENCE or TnREFERENCEARRAY\n"},
    {R"(<TnELSE NAME="1">)", ":1: CE_113: Internal error: Tag id 1 (attribute name = NAME) not recognized\n"
                            ":1: CE_122: TnELSE without TnIF\n"},
    {R"(<TnASSIGN NAME="l.a" INDEX="0" VALUE="1">)",
     ":1: CE_118: Literal array index is not a positive integer\n"},
  });
  // Unknown and unused attributes are warnings; the value is dropped.
  test::Compiled unused = test::compile(R"(<TnEVAL EXPR="{l.a}" File="x" BOGUS="{l.b}">)");
  EXPECT_EQ(unused.failed, 0);
  // File is a known attribute TnEVAL does not use (CW_6, with the tag name in upper case and the
  // attribute as written); BOGUS is not known at all (CW_1). Neither adds code.
  EXPECT_EQ(unused.printed, ":1: CW_6: Tag TNEVAL does not use attribute File\n"
                            ":1: CW_1: Unknown attribute name BOGUS\n");
  EXPECT_EQ(code_of(R"(<TnEVAL EXPR="{l.a}" File="x" BOGUS="{l.b}">)"), "pushl a; out");
}

}  // namespace
