// TNBMath through the test host: its table, the floating-point functions
// against Python's math module, int with its named infinities, rnd against
// Python's "%.*f" with its bounded precision, and the generator's range.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"
#include "tests/support/BuiltinPage.h"
#include "tests/support/RunProgram.h"

namespace {

using testhost::Arguments;

// The library file the engine loads, shared by the table, function and page tests.
const std::string kLibrary = TARN_LIB_DIR "/TNBMath.so";

// Lines that Python prints for the script.
std::vector<std::string> python(const std::string& script) {
  // Each print in the script becomes one output line, so line i answers case i. A nonzero exit
  // fails the test and shows Python's output.
  auto outcome = test::run_program("/usr/bin/python3", {"python3", "-c", script});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  std::vector<std::string> lines;
  std::istringstream in(outcome.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Math : public ::testing::Test {
protected:
  // The block count is noted before loading, so TearDown catches host memory left behind by Load
  // or by any call.
  void SetUp() override {
    blocks = testhost::outstanding_blocks();
    ASSERT_EQ(program.Load(kLibrary), 1) << program.Error();
  }
  void TearDown() override {
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks(), blocks);
  }
  Variable* Call(const std::string& name, Arguments& arguments) {
    Variable* result = program.Call(name, arguments);
    EXPECT_NE(result, nullptr) << name;
    return result;
  }
  // Copies the result by its stored length, so the bytes are compared exactly.
  std::string Text(const std::string& name, Arguments& arguments) {
    Variable* v = Call(name, arguments);
    return std::string(v->Value().CStr(), size_t(v->Value().length));
  }

  testhost::Program program;
  int64_t blocks = 0;
};

// Rows follow table order. Names and parameter names are compared together with their stored
// lengths, no parameter is by reference, and each entry must point at the library's bi_ symbol.
TEST(MathTable, FunctionsInOrder) {
  const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
      {"abs", {"number"}},  {"acos", {"number"}}, {"asin", {"number"}},  {"atan", {"number"}},
      {"atan2", {"x", "y"}}, {"ceil", {"number"}}, {"cos", {"number"}},  {"cosh", {"number"}},
      {"exp", {"number"}},  {"floor", {"number"}}, {"fmod", {"x", "y"}}, {"int", {"number"}},
      {"log", {"number"}},  {"log10", {"number"}}, {"power", {"number", "matissa"}},
      {"rnd", {"value", "precision"}}, {"random", {"max"}}, {"srandom", {"seed"}}, {"sin", {"number"}},
      {"sinh", {"number"}}, {"sqrt", {"number"}}, {"tan", {"number"}},  {"tanh", {"number"}},
  };
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(library, "tarn_function_table"))();
  EXPECT_EQ(table->version, 1);
  const BuiltinFunction* f = table->functions;
  for (auto& [name, parameters] : rows) {
    ASSERT_STREQ(f->name, name);
    EXPECT_EQ(f->nameLength, int32_t(std::strlen(name)));
    ASSERT_EQ(f->parameterCount, int32_t(parameters.size()));
    for (size_t i = 0; i < parameters.size(); i++) {
      EXPECT_STREQ(f->parameters[i].name, parameters[i]);
      EXPECT_EQ(f->parameters[i].nameLength, int32_t(std::strlen(parameters[i])));
      EXPECT_EQ(f->parameters[i].byReference, 0);
    }
    // For example, the row "atan2" must point at the symbol "bi_atan2".
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(library, (std::string("bi_") + name).c_str())) << name;
    ++f;
  }
  // The table ends with a row whose name is null, right after "tanh".
  EXPECT_EQ(f->name, nullptr);
  dlclose(library);
}

// One Python script covers all cases. Each case sets x and y with %.17g, which is enough digits to
// rebuild the exact double, and prints repr, the shortest text that reads back as the same double.
// ceil and floor are wrapped in float because Python's versions return integers.
TEST_F(Math, FunctionsAgreeWithPythonMath) {
  struct Case {
    const char* name;
    const char* python;  // the expression of x (and y)
    std::vector<double> arguments;
  };
  const std::vector<Case> cases = {
      {"abs", "math.fabs(x)", {-2.5}},        {"acos", "math.acos(x)", {0.25}},
      {"asin", "math.asin(x)", {-0.75}},      {"atan", "math.atan(x)", {3.0}},
      {"atan2", "math.atan2(x, y)", {1, 0}},  {"atan2", "math.atan2(x, y)", {-1, -2}},
      {"ceil", "float(math.ceil(x))", {-2.5}}, {"cos", "math.cos(x)", {1.25}},
      {"cosh", "math.cosh(x)", {2.0}},        {"exp", "math.exp(x)", {1.5}},
      {"floor", "float(math.floor(x))", {-2.5}}, {"fmod", "math.fmod(x, y)", {7, -3}},
      {"fmod", "math.fmod(x, y)", {-7.5, 2}}, {"log", "math.log(x)", {10}},
      {"log10", "math.log10(x)", {12345}},    {"power", "math.pow(x, y)", {2, 0.5}},
      {"power", "math.pow(x, y)", {-8, 3}},   {"sin", "math.sin(x)", {0.5}},
      {"sinh", "math.sinh(x)", {-1.5}},       {"sqrt", "math.sqrt(x)", {2}},
      {"tan", "math.tan(x)", {0.75}},         {"tanh", "math.tanh(x)", {0.3}},
  };
  std::string script = "import math\n";
  for (const Case& c : cases) {
    // One-argument cases still set y to 0 so that every script line has the same form; their
    // expressions never use y.
    double x = c.arguments[0], y = c.arguments.size() > 1 ? c.arguments[1] : 0;
    char line[200];
    std::snprintf(line, sizeof line, "x, y = %.17g, %.17g\nprint(repr(%s))\n", x, y, c.python);
    script += line;
  }
  std::vector<std::string> expected = python(script);
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    Arguments args;
    for (double a : cases[i].arguments) args.Double(a);
    // EXPECT_DOUBLE_EQ allows four units in the last place, which absorbs differences between C
    // library versions of the transcendental functions.
    EXPECT_DOUBLE_EQ(Call(cases[i].name, args)->Value_Double(), std::stod(expected[i]));
  }

  // Domain errors give the C library's NaN and infinity.
  Arguments negative;
  negative.Double(-1);
  EXPECT_TRUE(std::isnan(Call("sqrt", negative)->Value_Double()));
  Arguments zero;
  zero.Double(0);
  // log(0) is a pole error, which gives negative infinity rather than NaN.
  EXPECT_EQ(Call("log", zero)->Value_Double(), -HUGE_VAL);
}

// The cases fix how text becomes an integer. Infinity in any spelling or case clamps to INT32_MAX,
// while negative infinity and NaN of either sign give INT32_MIN. Fractions truncate toward zero
// (3.99 gives 3, -3.99 gives -3), out-of-range values clamp, and leading spaces are skipped. A
// readable prefix counts ("INFX", "  42xyz"), and text with none gives 0.
TEST_F(Math, IntReadsNamedInfinitiesAndClamps) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"inf", 2147483647},   {"INF", 2147483647},        {"Infinity", 2147483647}, {"-Infinity", INT32_MIN},
      {"nan", INT32_MIN},    {"-NaN", INT32_MIN},        {"-inf", INT32_MIN},      {"3.99", 3},
      {"-3.99", -3},         {"1e10", 2147483647},       {"-1e10", INT32_MIN},     {"abc", 0},
      {"INFX", 2147483647},  {"  42xyz", 42},            {"", 0},                  {"2147483647.9", 2147483647},
  };
  for (const Case& c : cases) {
    Arguments args;
    args.Text(c.text);
    EXPECT_EQ(Call("int", args)->Value_Integer(), c.expected) << c.text;
  }
}

TEST_F(Math, RndFormatsLikeTheCFormat) {
  struct Case {
    const char* value;
    int32_t precision;
  } cases[] = {{"3.14159", 2}, {"1e20", 2}, {"1.5", 0}, {"2.675", 2}, {"-0.0005", 3}, {"1e300", 2}, {"0.1", 30}};
  std::string script;
  // Python's '%' formatting with "%.*f" follows C's printf, so each line is what the C format
  // gives. For example, 2.675 prints "2.67" because the nearest double lies just below 2.675.
  for (const Case& c : cases) script += "print('%.*f' % (" + std::to_string(c.precision) + ", float('" + c.value + "')))\n";
  std::vector<std::string> expected = python(script);
  ASSERT_EQ(expected.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    Arguments args;
    args.Text(cases[i].value).Integer(cases[i].precision);
    EXPECT_EQ(Text("rnd", args), expected[i]) << cases[i].value;
  }
  Arguments pi;
  pi.Double(3.14159).Integer(2);
  EXPECT_EQ(Text("rnd", pi), "3.14");
  Arguments defaultPrecision;
  // A precision of -1 falls back to six decimals: 1.5 becomes "1.500000".
  defaultPrecision.Double(1.5).Integer(-1);
  EXPECT_EQ(Text("rnd", defaultPrecision), "1.500000");
  Arguments big;
  big.Text("1e300").Integer(2);
  // 1e300 prints as 301 integer digits, then the point and two decimals: 304 characters.
  EXPECT_EQ(Text("rnd", big).size(), 301u + 3u);

  // The precision stops where no double has more decimals: the smallest one
  // is exact with 1074, and a larger precision adds nothing.
  Arguments absurd;
  // The smallest subnormal double is 2^-1074, whose decimal expansion has exactly 1074 digits
  // after the point and ends in 5. A precision of INT32_MAX therefore has to be capped to give
  // "0." plus 1074 digits with a nonzero last digit.
  absurd.Text("5e-324").Integer(2147483647);
  std::string smallest = Text("rnd", absurd);
  EXPECT_EQ(smallest.size(), 2u + 1074u);
  EXPECT_EQ(smallest.substr(0, 2), "0.");
  EXPECT_NE(smallest.back(), '0');
}

TEST_F(Math, RandomStaysInItsRange) {
  Arguments seed;
  seed.Integer(7);
  EXPECT_EQ(Call("srandom", seed)->ValueType(), ValueType::None);
  // Each pair is (max, highest allowed result): zero and negative max give only 0, max 6 reaches 6
  // inclusive, and a larger max is capped at 32767. Fifty draws per pair check that bound.
  for (auto [max, highest] : {std::pair{0, 0}, {-5, 0}, {6, 6}, {100000, 32767}, {2147483647, 32767}}) {
    for (int i = 0; i < 50; i++) {
      Arguments args;
      args.Integer(max);
      int32_t value = Call("random", args)->Value_Integer();
      EXPECT_GE(value, 0);
      EXPECT_LE(value, highest) << max;
    }
  }
  // The same seed repeats the sequence.
  std::vector<int32_t> runs[2];
  // Reseeding with 7 before each run of five draws must give the same sequence.
  for (auto& run : runs) {
    Call("srandom", seed);
    for (int i = 0; i < 5; i++) {
      Arguments args;
      args.Integer(1000);
      run.push_back(Call("random", args)->Value_Integer());
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace

namespace {

TEST(MathPage, Tnc1CompilesCallsOfEveryFunction) {
  // Passes the same library path the other tests load.
  test::expect_every_function_compiles(kLibrary);
}

}  // namespace
