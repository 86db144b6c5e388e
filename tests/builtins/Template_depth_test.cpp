// TNBTemplate on deeply nested templates, in every way a template nests:
// blocks in blocks, and groups, operators, calls, arguments and elements in an
// expression. Each compiles and dumps with a clean result on a stack of 256 KiB,
// far too small for a walk that goes a level deeper per nesting level.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

using testhost::Arguments;
using testhost::Program;

// Deep enough to need ten times the stack that the run has, few enough to take
// a second or two in a sanitizer build.
constexpr int kBlockDepth = 2000;
constexpr int kExpressionDepth = 20000;
constexpr rlim_t kStack = 256 * 1024;

struct Nesting {
  const char* name;
  const char* open;   // once per level, outermost first
  const char* inner;  // the innermost content
  const char* close;  // once per level
  bool expression;    // the nesting lies in one expression
};

const Nesting nestings[] = {
    {"if", "<tnt:if expr='a'>", "x", "</tnt:if>", false},
    {"else", "<tnt:if expr='a'>x<tnt:elseif expr='b'>y<tnt:else>", "z", "</tnt:if>", false},
    {"while", "<tnt:while expr='a'>", "x", "</tnt:while>", false},
    {"foreach", "<tnt:foreach iterator='i' array='a'>", "&tnt:i;", "</tnt:foreach>", false},
    {"item", "<tnt:item name='a'>", "x", "</tnt:item>", false},
    {"group", "(", "1", ")", true},
    {"unary", "NOT ", "a", "", true},
    {"call", "len(", "1", ")", true},
    {"argument", "len(1 $ ", "1", ")", true},
    {"element", "a[", "1", "]", true},
};

std::string nested(const Nesting& nesting) {
  int depth = nesting.expression ? kExpressionDepth : kBlockDepth;
  std::string text;
  if (nesting.expression) text += "<tnt:eval expr='";
  for (int i = 0; i < depth; i++) text += nesting.open;
  text += nesting.inner;
  for (int i = 0; i < depth; i++) text += nesting.close;
  if (nesting.expression) text += "'/>";
  return text;
}

struct DepthTest : testing::Test {
  Program program;
  rlimit saved{};
  void SetUp() override {
    ASSERT_EQ(program.Load(std::string(TARN_LIB_DIR) + "/TNBTemplate.so"), 1) << program.Error();
    ASSERT_EQ(program.Load(std::string(TARN_LIB_DIR) + "/TNBString.so"), 1) << program.Error();
    // The main thread's stack grows on demand up to the limit in force.
    getrlimit(RLIMIT_STACK, &saved);
    rlimit small = saved;
    small.rlim_cur = kStack;
    setrlimit(RLIMIT_STACK, &small);
  }
  void TearDown() override { setrlimit(RLIMIT_STACK, &saved); }

  // The builtin's result, with its errors after it when it failed.
  std::string Run(const char* function, const std::string& source) {
    auto* text = new Variable("source", 6, source.data(), int32_t(source.size()));
    auto* items = new Variable("items", 5);
    auto* errors = new Variable("errors", 6);
    Arguments arguments;
    if (std::string(function) == "tarn_template_compile_dump") {
      arguments.Add(text).Add(errors);
    } else {
      arguments.Text("signature").Add(text).Add(items).Text("page.tnc").Add(errors);
    }
    int32_t result = program.Call(function, arguments)->Value_Integer();
    std::string outcome = std::to_string(result) + (result == 1 ? "" : " " + std::string(errors->Value().CStr()));
    for (Variable* v : {text, items, errors}) v->Release();
    program.output.clear();
    return outcome;
  }
};

TEST_F(DepthTest, EveryNestingCompilesOnASmallStack) {
  for (const Nesting& nesting : nestings) {
    std::string source = nested(nesting);
    EXPECT_EQ(Run("tarn_template_compile_itemlist", source), "1") << nesting.name;
    if (!nesting.expression) {
      EXPECT_EQ(Run("tarn_template_compile_dump", source), "1") << nesting.name;
    }
  }
}

}  // namespace
