// TNBTemplate through the test host: templates compiled into program files,
// read back through the framework's readers, their code against listings.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/MD5.h"
#include "framework/Variable.h"
#include "framework/platform/Win32FileManager.h"
#include "tests/host/TestHost.h"
#include "tests/program/ProgramReader.h"
#include "tests/support/Files.h"

namespace {

using testhost::Arguments;
using testhost::Program;

const std::string library = std::string(TARN_LIB_DIR) + "/TNBTemplate.so";

// The compile builtin's integer result and the text left in its errors argument, which stays empty
// on success in every case these tests check.
struct Outcome {
  int32_t result;
  std::string errors;
};

struct TemplateTest : testing::Test {
  // Declared before program so the count is taken before the program allocates anything; TearDown
  // compares it after program.End(), so any block a builtin leaves behind fails the test.
  int64_t blocks = testhost::outstanding_blocks();
  Program program;
  void SetUp() override { ASSERT_EQ(program.Load(library), 1) << program.Error(); }
  void TearDown() override {
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks(), blocks);
  }

  // Calls a compile builtin with arguments in this order: signature text, source, the valid-items
  // array, target and errors. When itemsOut is given, the items variable is handed back retained
  // and the caller must Release it.
  Outcome Compile(const std::string& source, const std::vector<std::string>& items = {},
                  const std::string& function = "tarn_template_compile", const std::string& target = "page.tnc",
                  Variable** itemsOut = nullptr) {
    auto* text = new Variable("source", 6, source.data(), int32_t(source.size()));
    auto* valid = new Variable("items", 5);
    // Valid names go in at indices from 1, so {"menu", "title"} fills elements 1 and 2.
    for (size_t i = 0; i < items.size(); i++)
      valid->Element(AggregateIndex(int32_t(i + 1)), 1)->SetValue(items[i].data(), int32_t(items[i].size()));
    auto* errors = new Variable("errors", 6);
    Arguments arguments;
    arguments.Text("signature text").Add(text).Add(valid).Text(target).Add(errors);
    Variable* result = program.Call(function, arguments);
    // Errors are read here, before the loop below releases the variables.
    Outcome outcome{result->Value_Integer(), errors->Value().CStr()};
    if (itemsOut) {
      *itemsOut = valid;
      // Retained before the Release in the loop below, so the variable survives for the caller.
      valid->Retain();
    }
    for (Variable* v : {text, valid, errors}) v->Release();
    return outcome;
  }

  // Targets and temporary files are named relative to the program's script root.
  std::string Path(const std::string& name) { return program.ScriptRoot() + "/" + name; }
};

// The segment's listing as the framework's dump writes it, with the texts of
// string operands after them.
std::string listing(const test::Program& read, int32_t segment, const std::string& scratch) {
  // The dump goes to a scratch file, which is read back and then removed.
  std::string path = scratch + "/listing.txt";
  read.segments.segments[segment]->Dump(path.c_str(), "", 0);
  std::istringstream lines(test::read_file(path));
  std::remove(path.c_str());
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    // Blank lines and "Expression:" header lines carry no instruction and are dropped.
    if (line.empty() || line.rfind("Expression:", 0) == 0) continue;
    // Everything before the first tab is dropped. When a line has no tab, npos + 1 wraps to 0 and
    // the whole line is kept.
    size_t tab = line.find('\t');
    std::string code = line.substr(tab + 1);
    // The operand of these three is an index into the program's strings, replaced by the quoted
    // text. For example, "pushc\tdword:3" becomes "pushc\t'Hi '" when string 3 is "Hi ".
    for (const char* op : {"pushc\t", "pushnc\t", "popnc\t"}) {
      if (code.rfind(op, 0) == 0) code = op + std::string("'") + read.Text(std::stoi(code.substr(code.find(':') + 1))) + "'";
    }
    // pushdc has two string operands. The second index follows the "dword:" after the comma, and
    // both texts are quoted in order.
    if (code.rfind("pushdc\t", 0) == 0) {
      size_t second = code.find("dword:", code.find(',')) + 6;
      code = "pushdc\t'" + read.Text(std::stoi(code.substr(code.find(':') + 1))) + "' '" +
             read.Text(std::stoi(code.substr(second))) + "'";
    }
    out += code + "\n";
  }
  return out;
}

// Returns false without touching signature when the file cannot be opened. Otherwise the 16
// signature bytes are copied even when Read fails.
bool read_program(const std::string& path, test::Program* read, std::string* signature) {
  Win32FileManager files(nullptr);
  TaggedFile file(&files);
  if (!file.Open(path.c_str(), FileRead)) return false;
  bool ok = read->Read(file, false);
  if (signature) *signature = std::string(reinterpret_cast<const char*>(file.Signature()), 16);
  return ok;
}

// The render function's listing after compiling source, or the errors.
struct Listed {
  // Listing of segment 1, or "<failed>" / "<unreadable>" when there is none to list.
  std::string items;
  // Listing of segment 2, or the compile errors or the reader's failure, so a failed case prints
  // its reason in the EXPECT message.
  std::string render;
};

struct ListingTest : TemplateTest {
  // By default menu, title and products are valid items, which covers the names the EveryConstruct
  // cases use as items.
  Listed List(const std::string& source, const std::vector<std::string>& items = {"menu", "title", "products"}) {
    Outcome outcome = Compile(source, items);
    if (outcome.result != 1) return {"<failed>", outcome.errors};
    test::Program read;
    if (!read_program(Path("page.tnc"), &read, nullptr)) return {"<unreadable>", read.failed};
    // Segment 1 is read as the items code and segment 2 as the render code; segment 0 is empty, as
    // the program-file test checks.
    return {listing(read, 1, program.ScriptRoot()), listing(read, 2, program.ScriptRoot())};
  }
};

// Jump distances count bytes from the end of the jump: 2 per opcode plus 4 per operand. In the if
// case, jmp_eq 26 skips lineno (6), pushc (6), out_comp (2), lineno (6) and jmp (6) to land on
// pushnc 'b'.
TEST_F(ListingTest, EveryConstruct) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "retn\t\n"},
      {"Hi  \n there", "lineno\tdword:2\npushc\t'Hi there'\nout_comp\t\nretn\t\n"},
      {"Hi <tnt:if expr=\"a eq 1\">one<tnt:elseif expr='b'>two<tnt:else>three</tnt:if>",
       "lineno\tdword:1\npushc\t'Hi '\nout_comp\t\n"
       "lineno\tdword:1\npushnc\t'a'\npushc\t'1'\neq\t\npushi\tdword:0\nne\t\njmp_eq\tdword:26\n"
       "lineno\tdword:1\npushc\t'one'\nout_comp\t\n"
       "lineno\tdword:1\njmp\tdword:66\npushnc\t'b'\npushi\tdword:0\nne\t\njmp_eq\tdword:26\n"
       "lineno\tdword:1\npushc\t'two'\nout_comp\t\n"
       "lineno\tdword:1\njmp\tdword:20\n"
       "lineno\tdword:1\npushc\t'three'\nout_comp\t\n"
       "lineno\tdword:1\nretn\t\n"},
      {"<tnt:if expr=''>x</tnt:if>",
       "lineno\tdword:0\npushi\tdword:0\njmp_eq\tdword:20\nlineno\tdword:1\npushc\t'x'\nout_comp\t\n"
       "lineno\tdword:1\nretn\t\n"},
      {"<tnt:foreach iterator='p' array='products'>&tnt:p:name; <tnt:foreachcontinue/></tnt:foreach>",
       "lineno\tdword:1\npushi\tdword:0\npopl\tdword:2\npushl\tdword:1\npushc\t'products'\nmemb\t\n"
       "call\tdword:3\npopl\tdword:3\npushl\tdword:2\npushl\tdword:3\nlt\t\njmp_eq\tdword:112\n"
       "pushl\tdword:2\npushi\tdword:1\nadd\t\npopl\tdword:2\npushc\t'l.settings:products['\npushl\tdword:2\n"
       "cat\t\npushc\t']'\ncat\t\npushn\t\npushl\tdword:1\npushc\t'p'\nmemb\t\nrefer\t\n"
       "lineno\tdword:1\npushnc\t'l.settings:p:name'\nout\t\nlineno\tdword:1\npushc\t' '\nout_comp\t\n"
       "lineno\tdword:1\njmp\tdword:-120\nlineno\tdword:1\njmp\tdword:-132\nretn\t\n"},
      {"<tnt:foreach iterator='i' array='global:list:all'></tnt:foreach>",
       "lineno\tdword:1\npushi\tdword:0\npopl\tdword:2\npushg\tdword:0\npushc\t'all'\nmemb\t\n"
       "call\tdword:3\npopl\tdword:3\npushl\tdword:2\npushl\tdword:3\nlt\t\njmp_eq\tdword:72\n"
       "pushl\tdword:2\npushi\tdword:1\nadd\t\npopl\tdword:2\npushc\t'g.list:all['\npushl\tdword:2\n"
       "cat\t\npushc\t']'\ncat\t\npushn\t\npushl\tdword:1\npushc\t'i'\nmemb\t\nrefer\t\n"
       "lineno\tdword:1\njmp\tdword:-92\nretn\t\n"},
      {"<tnt:item name=\"menu\" param=\"x\"/>&tnta:title;&tnte:global:g1;",
       "lineno\tdword:1\npushg\tdword:0\n"
       "pushc\t'TemplateManager_Component_Render_Start(l.settings,'menu','x')'\ndo_function\t\nout\t\n"
       "lineno\tdword:1\npushg\tdword:0\n"
       "pushc\t'TemplateManager_Component_Render_End(l.settings,'menu','x')'\ndo_function\t\nout\t\n"
       "lineno\tdword:1\npushnc\t'l.settings:title'\ncall\tdword:1\nout\t\n"
       "lineno\tdword:1\npushnc\t'g.g1'\ncall\tdword:2\nout\t\nretn\t\n"},
      {"<tnt:assign name='l.x' value='1 + 2 * 3'/><tnt:eval expr='(1 + 2) * 3'/>",
       "lineno\tdword:1\npushc\t'1'\npushc\t'2'\npushc\t'3'\nmul\t\nadd\t\npopnc\t'l.x'\n"
       "lineno\tdword:1\npushc\t'1'\npushc\t'2'\nadd\t\npushc\t'3'\nmul\t\nout\t\nretn\t\n"},
      {"<tnt:while expr='n lt 3'>x<tnt:whilestop/></tnt:while><tnt:tarn output='off'/>gone<tnt:exit/>",
       "lineno\tdword:1\npushnc\t'n'\npushc\t'3'\nlt\t\njmp_eq\tdword:38\n"
       "lineno\tdword:1\npushc\t'x'\nout_comp\t\nlineno\tdword:1\njmp\tdword:12\n"
       "lineno\tdword:1\njmp\tdword:-58\nlineno\tdword:1\nlineno\tdword:1\nlineno\tdword:1\nretn\t\nretn\t\n"},
      {"<tnt:tarn compresswhitespace='off'/>a  b<tnt:tarn compresswhitespace=\"on\"/>",
       "lineno\tdword:1\nstdoutput\tdword:0\nlineno\tdword:1\npushc\t'a  b'\nout_comp\t\n"
       "lineno\tdword:1\nstdoutput\tdword:1\nretn\t\n"},
      {"<tnt:eval expr='x:y[i + 1]:z $ d.name $ db.database.f'/>",
       "lineno\tdword:1\npushnc\t'x'\npushc\t'y'\nmemb\t\npushnc\t'i'\npushc\t'1'\nadd\t\nelem\t\n"
       "pushc\t'z'\nmemb\t\npushdc\t'' 'name'\ncat\t\npushdc\t'db' 'f'\ncat\t\nout\t\nretn\t\n"},
      {"<tnt:eval expr=\"NOT a EQ b AND NOT c OR 'it\\'s'\"/>",
       "lineno\tdword:1\npushnc\t'a'\nnot\t\npushnc\t'b'\neq\t\npushnc\t'c'\nnot\t\nand\t\n"
       "pushc\t'it's'\nor\t\nout\t\nretn\t\n"},
  };
  // Only the render listing is compared; the source is printed when a case differs.
  for (const auto& [source, render] : cases) EXPECT_EQ(List(source).render, render) << source;
}

// The later 'menu' adds no entry after 'Menu', so names match regardless of case. Each name is
// stored into local 0 at the next index from 1, and the function returns the count, here 2.
TEST_F(ListingTest, ItemsListedOnceInFirstUseOrder) {
  Listed listed = List("<tnt:item name='Menu'/>&tnt:title;<tnt:item name='menu'/>", {"menu", "title"});
  EXPECT_EQ(listed.items,
            "pushc\t'Menu'\npushl\tdword:0\npushi\tdword:1\nelem\t\nstore\t\n"
            "pushc\t'title'\npushl\tdword:0\npushi\tdword:2\nelem\t\nstore\t\npushi\tdword:2\nret\t\n");
  // With no items the function only returns 0.
  EXPECT_EQ(List("no items").items, "pushi\tdword:0\nret\t\n");
}

// Quotes and backslashes in item texts are escaped, so no name can end the call text early.
TEST_F(ListingTest, ItemCallTextsEscapeQuotesAndBackslashes) {
  // In the template: name it's, param a\\ (a backslash keeps the next byte from ending the value).
  Listed listed = List("<tnt:item name=\"it's\" param=\"a\\\\\"/>", {"it's"});
  // In C++ escapes this is it\'s and a followed by four backslashes: each quote and backslash of
  // the item texts gains a backslash in front.
  std::string call = "TemplateManager_Component_Render_Start(l.settings,'it\\'s','a\\\\\\\\')";
  // The call text is itself a string operand, so it is searched for with the listing's surrounding
  // quotes.
  EXPECT_NE(listed.render.find("'" + call + "'"), std::string::npos) << listed.render;
}

// The compiled file holds an MD5 signature of the signature text, five functions in a fixed order,
// one global and three segments, the first of them empty.
TEST_F(TemplateTest, ProgramFileSectionsFunctionsAndSignature) {
  ASSERT_EQ(Compile("<tnt:item name='menu'/>x", {"menu"}).result, 1);
  test::Program read;
  std::string signature;
  ASSERT_TRUE(read_program(Path("page.tnc"), &read, &signature));
  unsigned char digest[16];
  // 14 is the length of "signature text", the text Compile passes as the first argument.
  MD5().Digest("signature text", 14, digest);
  EXPECT_EQ(signature, std::string(reinterpret_cast<const char*>(digest), 16));
  const char* names[] = {"template_items", "encodeattribute", "encodeentities", "tarn_array_max", "template_render"};
  ASSERT_EQ(read.functions.Count(), 5);
  for (int32_t i = 0; i < 5; i++) EXPECT_EQ(std::string(read.functions.At(i)->name.CStr()), names[i]);
  EXPECT_EQ(read.functions.At(4)->flags, 2u);
  EXPECT_EQ(read.functions.At(1)->flags, 0x11u);
  EXPECT_EQ(read.globals->Count(), 1);
  EXPECT_EQ(read.segments.count, 3);
  EXPECT_EQ(read.segments.segments[0]->length, 0);

  // The sections in the writer's order, with no "idnt".
  std::string bytes = test::read_file(Path("page.tnc"));
  // Each tag is searched from where the previous one was found, so the sections must appear in
  // this order.
  size_t at = 0;
  for (const char* tag : {"dict", "glbl", "syst", "func", "segs", "locl", "locd"}) {
    size_t found = bytes.find(tag, at);
    ASSERT_NE(found, std::string::npos) << tag;
    at = found;
  }
  EXPECT_EQ(bytes.find("idnt"), std::string::npos);
  // A successful compile leaves no temporary file of this name beside the target.
  EXPECT_FALSE(std::filesystem::exists(Path("page.tnc.tmp")));
}

// Each source must fail with result 0 and exactly this error text, which includes the line for
// expression errors and the span for an unclosed tag.
TEST_F(TemplateTest, ErrorsOfTheCompileBuiltin) {
  const std::pair<std::string, std::string> cases[] = {
      {"<tnt:if expr='a'>x", "At 1:1-1:8 - TNT:IF with no matching end"},
      {"<tnt:item name='other'/>", "other is not in the list of valid items"},
      {"<tnt:foreachcontinue/>", "foreachcontinue found without matching start foreach tag"},
      {"<tnt:whilestop/>", "whilestop found without matching start while tag"},
      {"a\n<tnt:eval expr='1 +'/>", "Line 2: Expression compilation failed: Argument expected in Expression"},
      {"<tnt:eval expr='f(,x)'/>", "Line 1: Expression compilation failed: Unable to find function 'f'"},
      {"<tnt:eval expr='len(,\"x\")'/>", "Line 1: Expression compilation failed: Argument expected in Expression"},
      {"<tnt:eval expr='len(\"a\",,\"b\")'/>", "Line 1: Expression compilation failed: Argument expected in Expression"},
      {"<tnt:eval expr='len(\"a\", \"b\")'/>",
       "Line 1: Expression compilation failed: Function 'len' is defined with 1 parameters and was called with 2"},
      {"<tnt:eval expr='1 + ()'/>", "Line 1: Expression compilation failed: Argument expected in Expression"},
      {"<tnt:eval expr='NOT ()'/>", "Line 1: Expression compilation failed: Argument expected in Expression"},
      {"<tnt:eval expr='a ++'/>", "Line 1: Expression compilation failed: Invalid operator found in expression"},
      {"<tnt:eval expr='1 ^ 2'/>",
       "Line 1: Expression compilation failed: Found additional argument '^' while looking for operator"},
      {"<tnt:eval expr='a+b'/>", "Line 1: Expression compilation failed: Invalid Argument '+' in Expression"},
      {"<tnt:eval expr='\"abc'/>", "Line 1: Expression compilation failed: Mismatched Quotes found in Expression"},
      {"<tnt:eval expr='(1 + 2'/>", "Line 1: Expression compilation failed: Mismatched Parenetheses in Expression"},
      {"<tnt:eval expr='#'/>", "Line 1: Expression compilation failed: Invalid Argument '#' Found in expression"},
      {"<tnt:eval expr='nosuch(1)'/>", "Line 1: Expression compilation failed: Unable to find function 'nosuch'"},
  };
  // TNBString is loaded so that len is a known function; this makes the parameter-count error
  // reachable while f and nosuch stay unknown.
  ASSERT_EQ(program.Load(std::string(TARN_LIB_DIR) + "/TNBString.so"), 1);
  for (const auto& [source, error] : cases) {
    Outcome outcome = Compile(source);
    EXPECT_EQ(outcome.result, 0) << source;
    EXPECT_EQ(outcome.errors, error) << source;
  }
}

// Both calls to len use the same call operand, 5, so one import serves every use of the function.
TEST_F(ListingTest, FunctionsTheEngineKnowsAreImported) {
  ASSERT_EQ(program.Load(std::string(TARN_LIB_DIR) + "/TNBString.so"), 1);
  EXPECT_EQ(List("<tnt:eval expr='len(\"abc\") + len(l.x)'/>").render,
            "lineno\tdword:1\npushc\t'abc'\ncall\tdword:5\npushnc\t'l.x'\ncall\tdword:5\nadd\t\nout\t\nretn\t\n");
}

// A compile that fails leaves the program that stood at the target untouched.
TEST_F(TemplateTest, FailedCompileKeepsThePreviousProgram) {
  // A successful first compile stores a program whose bytes the failed compiles must leave
  // unchanged.
  ASSERT_EQ(Compile("first").result, 1);
  std::string before = test::read_file(Path("page.tnc"));
  EXPECT_EQ(Compile("<tnt:eval expr='(1'/>").result, 0);
  EXPECT_EQ(test::read_file(Path("page.tnc")), before);
  // A target in a directory that does not exist fails, with an error that starts with the target
  // name as given.
  Outcome outcome = Compile("x", {}, "tarn_template_compile", "missing/dir/page.tnc");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.errors.rfind("Cannot create file missing/dir/page.tnc: ", 0), 0u) << outcome.errors;
}

// The names in the script directory, sorted.
std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  // Only file names are kept, sorted so the comparison does not depend on the directory's order.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The file may grow to each early byte count and no further: the compile
// fails naming the reason, leaves the previous program, and leaves no other file.
TEST_F(TemplateTest, AFailedWriteRemovesItsFileAndNamesTheReason) {
  // "first" is compiled to save its bytes, "second" to learn its file size, then "first" again, so
  // each limited compile of "second" must leave the bytes of "first".
  ASSERT_EQ(Compile("first").result, 1);
  std::string before = test::read_file(Path("page.tnc"));
  ASSERT_EQ(Compile("second").result, 1);
  size_t size = test::read_file(Path("page.tnc")).size();
  ASSERT_EQ(Compile("first").result, 1);
  // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
  // process.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Limits step by 1 byte below 48 and by 16 after, e.g. 0 to 47 and then 48, 64 and so on, while
  // staying below the full size of "second".
  for (size_t limit = 0; limit < size; limit += limit < 48 ? 1 : 16) {
    rlimit limited = saved;
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    Outcome outcome = Compile("second");
    // The limit is lifted at once, so reading files and later compiles in the check below are not
    // limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(outcome.result, 0) << limit;
    std::string reason = std::strerror(EFBIG);
    // Below 32 bytes the reason comes after "Cannot create file page.tnc: "; from 32 bytes on it
    // stands alone.
    EXPECT_EQ(outcome.errors, limit < 32 ? "Cannot create file page.tnc: " + reason : reason) << limit;
    // The directory still holds only the target, so the partly written file was removed.
    EXPECT_EQ(entries(program.ScriptRoot()), std::vector<std::string>{"page.tnc"}) << limit;
    EXPECT_EQ(test::read_file(Path("page.tnc")), before) << limit;
  }
  // The handler in force before the test is restored.
  sigaction(SIGXFSZ, &previous, nullptr);
}

// The program is written into a new file beside the target: a file of the
// name another compile would use first is left alone.
TEST_F(TemplateTest, TheProgramIsWrittenIntoANewFileBesideTheTarget) {
  std::filesystem::create_directories(Path("sub"));
  // A file with the name page.tnc.tmp.0 already stands in the target's directory before the
  // compile.
  test::write_file(Path("sub/page.tnc.tmp.0"), "another compile's");
  ASSERT_EQ(Compile("x", {}, "tarn_template_compile", "sub/page.tnc").result, 1);
  EXPECT_EQ(test::read_file(Path("sub/page.tnc.tmp.0")), "another compile's");
  // After the compile the directory holds the new target and the untouched file, and nothing else.
  EXPECT_EQ(entries(Path("sub")), (std::vector<std::string>{"page.tnc", "page.tnc.tmp.0"}));
  test::Program read;
  EXPECT_TRUE(read_program(Path("sub/page.tnc"), &read, nullptr));
}

// The list holds each item once, in first-use order. &tnt:B; adds nothing after &tnt:b;, the
// foreach on a adds nothing after the item a, and the iterator e is not an item.
TEST_F(TemplateTest, ItemListBuiltinNamesTheItemsUsed) {
  Variable* items = nullptr;
  Outcome outcome = Compile("&tnt:b;<tnt:item name='a'/>&tnt:B;<tnt:foreach iterator='e' array='a'>&tnt:e;</tnt:foreach>",
                            {}, "tarn_template_compile_itemlist", "page.tnc", &items);
  EXPECT_EQ(outcome.result, 1) << outcome.errors;
  // Two names, at indices 1 and 2.
  EXPECT_EQ(items->Array_Max(), 2);
  EXPECT_STREQ(items->Element(AggregateIndex(1), 0)->Value().CStr(), "b");
  EXPECT_STREQ(items->Element(AggregateIndex(2), 0)->Value().CStr(), "a");
  items->Release();

  // The result of this compile is not checked; only the returned list is.
  Compile("plain text", {}, "tarn_template_compile_itemlist", "page.tnc", &items);
  EXPECT_EQ(items->Array_Max(), 0);
  // An empty list has no elements, and its value reads as "0".
  EXPECT_STREQ(items->Value().CStr(), "0");
  items->Release();
}

TEST_F(TemplateTest, DumpBuiltinWritesTheTreeIntoThePage) {
  // 12 is the length of "x<tnt:exit/>".
  auto* source = new Variable("s", 1, "x<tnt:exit/>", 12);
  auto* errors = new Variable("e", 1);
  Arguments arguments;
  arguments.Add(source).Add(errors);
  EXPECT_EQ(program.Call("tarn_template_compile_dump", arguments)->Value_Integer(), 1);
  // The dump writes a start and an end line for each node, with the line number, and the literal
  // text between them.
  EXPECT_EQ(program.Output(),
            "--- Starting literal ------    1 -------\nx\n--- Ending literal --------    1 -------\n"
            "--- Starting exit ---------    1 -------\n--- Ending exit -----------    1 -------\n");
  // 17 is the length of "<tnt:if expr='a'>", a tag left open.
  source->SetValue("<tnt:if expr='a'>", 17);
  Arguments broken;
  broken.Add(source).Add(errors);
  // The output is cleared so that Output shows only what the failing call wrote, which must be
  // nothing.
  program.output.clear();
  EXPECT_EQ(program.Call("tarn_template_compile_dump", broken)->Value_Integer(), 0);
  EXPECT_EQ(program.Output(), "");
  EXPECT_STREQ(errors->Value().CStr(), "At 1:1-1:8 - TNT:IF with no matching end");
  source->Release();
  errors->Release();
}

}  // namespace

namespace {

// A template mixing every kind of tag and entity; its dump is compared with a stored expected
// file.
const char* const realistic =
    "<tnt:comment>Product list: the shop's main page.</tnt:comment>\n"
    "<tnt:tarn compresswhitespace=\"on\" output=\"on\"/>\n"
    "<html><head><title>&tnte:shop:title;</title></head>\n"
    "<body>\n"
    "<tnt:item name=\"header\" param=\"compact\"/>\n"
    "<tnt:if expr=\"l.count gt 0\">\n"
    "  <ul>\n"
    "  <tnt:foreach iterator=\"p\" array=\"products\">\n"
    "    <li><a href=\"&tnta:p:url;\">&tnte:p:name;</a> &tnt:currency;&tnt:p:price;</li>\n"
    "    <tnt:if expr=\"p:stock eq 0\"><tnt:foreachcontinue/></tnt:if>\n"
    "  </tnt:foreach>\n"
    "  </ul>\n"
    "<tnt:else>\n"
    "  <p>No products.</p>\n"
    "</tnt:if>\n"
    "<tnt:item name=\"footer\"/>\n"
    "</body></html>\n";

// Compiles with the itemlist builtin, then dumps the same source, so one template covers both
// builtins.
TEST_F(TemplateTest, RealisticTemplateItemsAndDump) {
  Variable* items = nullptr;
  Outcome outcome = Compile(realistic, {}, "tarn_template_compile_itemlist", "shop.tnc", &items);
  ASSERT_EQ(outcome.result, 1) << outcome.errors;
  std::vector<std::string> names;
  // Elements are numbered from 1 up to Array_Max.
  for (int32_t i = 1; i <= items->Array_Max(); i++) names.push_back(items->Element(AggregateIndex(i), 0)->Value().CStr());
  items->Release();
  // Only shop, header, currency and footer are listed. Names reached through the iterator p, the
  // foreach array products and l.count are not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"shop", "header", "currency", "footer"}));

  auto* source = new Variable("s", 1, realistic, int32_t(std::strlen(realistic)));
  auto* errors = new Variable("e", 1);
  Arguments arguments;
  arguments.Add(source).Add(errors);
  EXPECT_EQ(program.Call("tarn_template_compile_dump", arguments)->Value_Integer(), 1);
  // The expected dump is read from the source tree, so changing the dump format means updating
  // that file.
  EXPECT_EQ(program.Output(), test::read_file(std::string(TARN_SOURCE_DIR) + "/tests/builtins/expected/template_shop_dump.txt"));
  source->Release();
  errors->Release();
}

}  // namespace

namespace {

// Nested loops take the next pos and count locals; a later loop at depth 1 reuses the first pair.
TEST_F(ListingTest, NestedLoopsAndTheirJumps) {
  // The first foreach takes locals 2 and 3 and the nested one 4 and 5; the later top-level foreach
  // takes 2 and 3 again. The while loops store no locals.
  Listed listed = List(
      "<tnt:foreach iterator='a' array='x'><tnt:foreach iterator='b' array='a:y'>"
      "<tnt:if expr='b'><tnt:foreachcontinue/></tnt:if></tnt:foreach></tnt:foreach>"
      "<tnt:foreach iterator='c' array='z'></tnt:foreach>"
      "<tnt:while expr='1'><tnt:while expr='2'><tnt:whilestop/></tnt:while></tnt:while>");
  // Each foreach stores its position, then its count, then the position again when it steps
  // forward, giving three popl per loop.
  std::vector<std::string> pops;
  std::istringstream lines(listed.render);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("popl", 0) == 0) pops.push_back(line.substr(5));
  EXPECT_EQ(pops, (std::vector<std::string>{"dword:2", "dword:3", "dword:2", "dword:4", "dword:5", "dword:4", "dword:2",
                                            "dword:3", "dword:2"}));
  test::Program read;
  ASSERT_TRUE(read_program(Path("page.tnc"), &read, nullptr));
  // Six locals in all: the two pairs of loop locals plus the two that come before them.
  EXPECT_EQ(read.functions.At(4)->locals.Count(), 6);  // page, settings, pos1, count1, pos2, count2

  // Each jump lands on an instruction of the listing.
  std::vector<int32_t> starts;
  std::vector<std::pair<int32_t, int32_t>> jumps;  // end of the jump, distance
  // Byte offset of the current instruction, rebuilt from the listing.
  int32_t at = 0;
  std::istringstream again(listed.render);
  for (std::string line; std::getline(again, line);) {
    starts.push_back(at);
    std::string op = line.substr(0, line.find('\t'));
    // After listing() replaced them, string operands carry no "dword:", so they are counted by
    // name. pushdc has two operands; any other instruction has one exactly when its line contains
    // "dword:". The bool converts to 0 or 1.
    int32_t operands = op == "pushdc" ? 2 : (op == "pushc" || op == "pushnc" || op == "popnc" ||
                                              line.find("dword:") != std::string::npos);
    // Each instruction takes 2 bytes for its opcode and 4 for each operand.
    at += 2 + 4 * operands;
    // The distance is measured from the end of the jump, which is the offset just computed.
    if (line.rfind("jmp", 0) == 0) jumps.push_back({at, std::stoi(line.substr(line.find(':') + 1))});
  }
  // The offset just past the last instruction also counts as a landing place.
  starts.push_back(at);
  for (auto [end, distance] : jumps)
    EXPECT_NE(std::find(starts.begin(), starts.end(), end + distance), starts.end()) << end << " " << distance;
}

}  // namespace
