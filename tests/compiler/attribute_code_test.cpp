// The code that attribute slots write, as assembly text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/AttributeValue.h"
#include "compiler/CompilerOutput.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/Win32CompilerApplication.h"
#include "framework/Output.h"

using namespace compiler;

namespace {

// Builds an application from the options, scans them, then a FileCompilerParser writing into a
// StringOutput, so tests can call the attribute emitters directly and read back the assembly text.
struct Fixture {
  explicit Fixture(std::vector<std::string> options = {}) : args(std::move(options)) {
    args.insert(args.begin(), "tnc1");
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    application = new Win32CompilerApplication(int(args.size()), argv.data());
    delete application->SetOutput(new Capture(&printed));
    application->ScanOptions();
    // tokenizer and output are members already built before the constructor body runs, so their
    // addresses are valid here.
    parser = new FileCompilerParser(&tokenizer, application->Settings(), application, 0, &output);
  }
  ~Fixture() {
    // The parser goes first because it was built with a pointer to the application.
    delete parser;
    delete application;
  }
  // The text written so far, instructions only (no declarations).
  std::string Code() {
    // Flushed first, so buffered text reaches Text before it is read.
    output.Flush();
    std::string text = output.Text().CStr();
    std::string code;
    size_t at = 0;
    while (at < text.size()) {
      // The search starts at at+1 so the newline at at stays with its own line. For
      // "\n.string\ts_0\t\"v\"\n\tpushc\ts_0" this gives "\n.string\ts_0\t\"v\"" and
      // "\n\tpushc\ts_0".
      size_t end = text.find('\n', at + 1);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end;
      // Lines starting "\n." (declarations) or "\n\tlineno", and empty lines, are dropped; labels
      // such as "\nL_loop_2:" are kept.
      if (line.rfind("\n.", 0) == 0 || line.rfind("\n\tlineno", 0) == 0 || line == "\n") continue;
      code += line;
    }
    return code;
  }
  AttributeValue* Slot(int32_t i, const char* text, int32_t kind = Value_String) {
    AttributeValue* slot = parser->Attributes().Slot(i);
    // Variable slots are parsed through the parser; other kinds keep the text as given.
    if (kind == Value_Variable) slot->SetVariable(parser, text, int32_t(std::string(text).size()), kind);
    else slot->SetText(text, int32_t(std::string(text).size()), kind);
    return slot;
  }

  struct Capture : BufferedOutput {
    explicit Capture(std::string* sink) : BufferedOutput(64), sink(sink) {}
    int32_t RawWrite(const char* text, int32_t length) override {
      sink->append(text, size_t(length));
      return length;
    }
    std::string* sink;
  };

  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string printed;
  Win32CompilerApplication* application;
  // An empty source; these tests call the emitters and never parse.
  Tokenizer tokenizer{"", 0, 0};
  StringOutput output;
  FileCompilerParser* parser;
};

TEST(AttributeCode, VariableWithPath) {
  Fixture f;
  AttributeValue* slot = f.Slot(0, "g.x:name[3]");
  EXPECT_EQ(slot->EmitVariable(f.parser), 0);
  // Base g.x pushed with pushg, the member name as constant s_0 with memb, then the literal index
  // 3 with pushi and elem.
  EXPECT_EQ(f.Code(), "\n\tpushg\tl_0\n\tpushc\ts_0\n\tmemb\n\tpushi\t3\n\telem");
}

TEST(AttributeCode, LiteralIndexSteps) {
  struct Case {
    const char* variable;
    int32_t result;
    const char* code;
  } cases[] = {
      {"l.a[3a]", 0, "\n\tpushl\tl_0\n\tpushi\t3\n\telem"},
      {"l.a[b]", 1, "\n\tpushl\tl_0"},
      {"l.a[0]:m", 1, "\n\tpushl\tl_0\n\tpushc\ts_0\n\tmemb"},
  };
  for (const auto& c : cases) {
    Fixture f;
    AttributeValue* slot = f.Slot(0, c.variable);
    // [3a] emits pushi 3 and succeeds; [b] stops after the base push and fails; [0] fails, while
    // the expected text still carries the :m step.
    EXPECT_EQ(slot->EmitVariable(f.parser), c.result) << c.variable;
    EXPECT_EQ(f.Code(), c.code) << c.variable;
    EXPECT_EQ(slot->diagnostic, c.result ? 118 : 0);
  }
}

TEST(AttributeCode, Assignments) {
  {
    Fixture f;
    f.Slot(0, "l.x", Value_Variable);
    f.Slot(1, "v");
    f.parser->Attributes().Slot(1)->SetConstant(f.parser->ConstantId("v", 1, 0), Value_String);
    // With slot 2 empty the value is pushed and popped straight into l_0; the next block shows a
    // Value_Index slot 2 turning this into push, target, index, elem and store.
    EXPECT_EQ(f.parser->Attributes().EmitAssignment(1, 0, 2, 3, nullptr, 0), 0);
    EXPECT_EQ(f.Code(), "\n\tpushc\ts_0\n\tpopl\tl_0");
  }
  {
    Fixture f;
    f.Slot(0, "l.x", Value_Variable);
    f.parser->Attributes().Slot(1)->SetConstant(f.parser->ConstantId("v", 1, 0), Value_String);
    f.parser->Attributes().Slot(2)->SetConstant(f.parser->ConstantId("k", 1, 0), Value_Index);
    EXPECT_EQ(f.parser->Attributes().EmitAssignment(1, 0, 2, 3, nullptr, 0), 0);
    EXPECT_EQ(f.Code(), "\n\tpushc\ts_0\n\tpushl\tl_0\n\tpushc\ts_1\n\telem\n\tstore");
  }
  {
    // A bad literal index in the target's path is reported and fails.
    Fixture f;
    f.Slot(0, "l.x[z]", Value_Variable);
    f.parser->Attributes().Slot(1)->SetConstant(f.parser->ConstantId("v", 1, 0), Value_String);
    EXPECT_EQ(f.parser->Attributes().EmitAssignment(1, 0, 2, 3, nullptr, 0), 1);
    // The failure goes to the captured output as an error line, not to the assembly text.
    EXPECT_NE(f.printed.find("CE_118: Array index is not a positive integer"), std::string::npos) << f.printed;
  }
}

TEST(AttributeCode, ForeachVersionTest) {
  for (const char* version : {"5.00", "5.07"}) {
    Fixture f({"-C", version});
    f.Slot(0, "l.item");
    f.Slot(1, "l.list");
    // At 5.00 the head tests tarnversion against 5.07 at run time and emits both the a and b
    // paths; at 5.07 those pieces are absent. The labels end in 4, the value passed here.
    EXPECT_EQ(f.parser->Attributes().EmitForeachHead(1, 4, 0, 1, -1, -1, -1, -1, -1), 0);
    f.output.Flush();
    std::string text = f.output.Text().CStr();
    bool old = std::string(version) == "5.00";
    for (const char* piece : {"\"tarnversion\"", "pushf\t5.07", "L_versiontest_a_new_4:", "L_versiontest_a_loop_4:",
                              "L_versiontest_b_new_4:", "L_versiontest_b_loop_4:"})
      EXPECT_EQ(text.find(piece) != std::string::npos, old) << version << " " << piece;
    for (const char* piece : {"tarn_array_min", "tarn_array_next", "tarn_array_max", "L_start_4:", "refer"})
      EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
}

TEST(AttributeCode, ForHeadWithCount) {
  Fixture f;
  f.parser->Attributes().Slot(4)->SetConstant(f.parser->ConstantId("3", 1, 0), Value_String);
  // The count in slot 4 becomes s_0 and is stored in l_1; counter l_0 starts at 1 and grows by 1
  // per loop, and the loop leaves through jmp_eq to L_end_2 once le is false; labels end in 2.
  EXPECT_EQ(f.parser->Attributes().EmitForHead(1, 2, 0, 1, 2, 3, 4, 5), 0);
  EXPECT_EQ(f.Code(),
            "\n\tpushc\ts_0\n\tpopl\tl_1\n\tpushi\t1\n\tpopl\tl_0\n\tjmp\tL_start_2\nL_loop_2:"
            "\n\tpushl\tl_0\n\tpushi\t1\n\tadd\n\tpopl\tl_0\nL_start_2:\n\tpushl\tl_0\n\tpushl\tl_1"
            "\n\tle\n\tjmp_eq\tL_end_2");
}

TEST(AttributeCode, SmtpOperands) {
  struct Case {
    const char* version;
    bool port;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"5.00", true, {"\tsmtp\tL_end_3", "\tsmtpn\tL_end_3, 6", "\"tarnversion\"", "pushf\t5.18",
                      "L_versiontest_a_new_3:", "L_start_3:"}, {".version\t1.10"}},
      {"5.20", true, {".version\t1.10", "\tsmtpn\tL_end_3, 6"}, {"\tsmtp\t", "tarnversion"}},
      {"5.20", false, {"\tsmtp\tL_end_3"}, {"smtpn", "\"25\""}},
  };
  for (const auto& c : cases) {
    Fixture f({"-C", c.version});
    // Slots 0 to 2 get constant ids 0, 1 and 2 directly, without ConstantId.
    for (int32_t i = 0; i < 3; i++) f.parser->Attributes().Slot(i)->SetConstant(i, Value_String);
    if (c.port) f.parser->Attributes().Slot(5)->SetConstant(f.parser->ConstantId("26", 2, 0), Value_String);
    // At 5.00 both smtp and smtpn are emitted behind a run-time test against 5.18; at 5.20,
    // .version 1.10 is declared and smtpn is used only when a port is given.
    EXPECT_EQ(f.parser->Attributes().EmitSmtp(3), 0);
    f.output.Flush();
    std::string text = f.output.Text().CStr();
    for (const char* piece : c.present) EXPECT_NE(text.find(piece), std::string::npos) << c.version << piece << text;
    for (const char* piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << c.version << piece;
  }
  // An empty PORT becomes 25 once more than five operands go to the engine.
  Fixture f({"-C", "5.20"});
  // Filling slot 6 sends more than five operands, so the empty PORT in slot 5 becomes "25".
  f.parser->Attributes().Slot(6)->SetConstant(f.parser->ConstantId("x", 1, 0), Value_String);
  f.parser->Attributes().EmitSmtp(1);
  f.output.Flush();
  EXPECT_NE(std::string(f.output.Text().CStr()).find("\"25\""), std::string::npos);
}

TEST(AttributeCode, FilterConstants) {
  Fixture f;
  AttributeValue* braced = f.Slot(0, "{ l.a eq 1 }");
  // Braced text is accepted as a filter and stored as a string constant; the plain variable below
  // returns 1 and reports CE_145.
  EXPECT_EQ(braced->SetFilterConstant(f.parser), 0);
  EXPECT_EQ(braced->valueKind, Value_String);
  EXPECT_NE(braced->constant, -1);
  AttributeValue* plain = f.Slot(1, "l.a");
  EXPECT_EQ(plain->SetFilterConstant(f.parser), 1);
  EXPECT_NE(f.printed.find("CE_145: Non-variable filter statements require \"{}\""), std::string::npos);
}

}  // namespace
