// The code of every tag family, read back as the assembler would see it:
// one table of sources and the instructions they compile to per family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/AssemblyListing.h"

namespace {

struct Case {
  const char* source;
  const char* code;  // instructions and kept directives, "; " between them
};

// The file identifier of a text without a name ends every scratch name.
std::string code_of(const std::string& source, const std::vector<std::string>& options = {}) {
  test::Compiled compiled = test::compile(source, options);
  std::string code = test::joined(test::listing(compiled.text));
  const std::string noName = ":d41d8cd98f00b204e9800998ecf8427e";
  for (size_t at; (at = code.find(noName)) != std::string::npos;) code.erase(at, noName.size());
  const std::string end = "; ; end of compiled file";
  if (code.size() >= end.size() && code.compare(code.size() - end.size(), end.size(), end) == 0)
    code.erase(code.size() - end.size());
  return code;
}

void expect_cases(const std::vector<Case>& cases, const std::vector<std::string>& options = {}) {
  for (const Case& c : cases) {
    test::Compiled compiled = test::compile(c.source, options);
    EXPECT_EQ(compiled.failed, 0) << c.source << "\n" << compiled.printed;
    EXPECT_EQ(code_of(c.source, options), c.code) << c.source;
  }
}

struct Failure {
  const char* source;
  const char* printed;  // the diagnostic lines
};

void expect_failures(const std::vector<Failure>& cases, const std::vector<std::string>& options = {}) {
  for (const Failure& c : cases) {
    test::Compiled compiled = test::compile(c.source, options);
    EXPECT_EQ(compiled.failed, 1) << c.source;
    EXPECT_EQ(compiled.printed, c.printed) << c.source;
  }
}

TEST(TagCode, ControlFlow) {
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
  test::Compiled captured = test::compile(
      R"(<TnFUNCTION NAME="f"><TnCAPTURE VARIABLE="l.c"><TnFUNCTIONRETURN/></TnCAPTURE></TnFUNCTION>)",
      {"-p", "capture"});
  EXPECT_EQ(captured.failed, 0);
  EXPECT_EQ(captured.printed, ":1: CW_12: TnFUNCTIONRETURN found within a TnCAPTURE block\n");
  // A result nobody receives is dropped, with a warning.
  test::Compiled dropped = test::compile(R"(<TnDO FILE="a.tn" VALUE="{f(1)}">)");
  EXPECT_EQ(dropped.printed, ":1: CW_2: TnDO has a VALUE attribute with no NAME attribute; "
                             "discarding result\n");
  EXPECT_EQ(code_of(R"(<TnDO FILE="a.tn" VALUE="{f(1)}">)"),
            R"~(pushc "a.tn"; pushc "f(1)"; do_function; pop)~");
}

TEST(TagCode, Variables) {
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
  expect_failures({{R"(<TnCAPTURE VARIABLE="c">x</TnCAPTURE>)",
                    ":1: CE_189: Unscoped variable \"c\"\n"
                    ":1: CE_195: Found end TnCAPTURE without matching start TnCAPTURE\n"}},
                  {"-P", "scope"});
}

TEST(TagCode, Directives) {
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
  expect_failures({
    {R"(<TARN STANDARDOUTPUTLEVEL="{l.x}">)",
     ":1: CE_117: Expression not valid for that TARN attribute\n"},
    {R"(<TARN INTERPRET="{l.x}">)", ":1: CE_117: Expression not valid for that TARN attribute\n"},
    {R"(<TARN TNIF_ERROR="{l.x}">)", ":1: CE_117: Expression not valid for that TARN attribute\n"},
  });
  test::Compiled unknown = test::compile(R"(<TARN NOTATAG_ERROR="fatal">)");
  EXPECT_EQ(unknown.failed, 0);
  EXPECT_EQ(unknown.printed, ":1: CW_1: Unknown attribute name NOTATAG_ERROR\n");
}

}  // namespace
