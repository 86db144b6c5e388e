// What the TNBGD tests share: a program with the library loaded, builtins
// called by name with plain C++ arguments, the system's libgd as an oracle,
// and Python's standard library reading the images back.
#pragma once

#include <dlfcn.h>
#include <gd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/Aggregate.h"
#include "framework/Variable.h"
#include "tests/host/SystemLibraries.h"
#include "tests/host/TestHost.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace gdtest {

inline const std::string library_path = TARN_LIB_DIR "/TNBGD.so";

inline void* libgd_symbol(const char* name) {
  static void* module = dlopen("libgd.so.3", RTLD_NOW | RTLD_LOCAL);
  return module ? dlsym(module, name) : nullptr;
}

// A routine of the system's libgd, typed as libgd declares it.
#define GD_ORACLE(name) reinterpret_cast<decltype(&::name)>(gdtest::libgd_symbol(#name))

inline void add(testhost::Arguments& arguments, int value) { arguments.Integer(value); }
inline void add(testhost::Arguments& arguments, double value) { arguments.Double(value); }
inline void add(testhost::Arguments& arguments, const char* text) { arguments.Text(text); }
inline void add(testhost::Arguments& arguments, const std::string& text) { arguments.Text(text); }
inline void add(testhost::Arguments& arguments, Variable* variable) { arguments.Add(variable); }

inline std::string bytes_of(Variable* variable) {
  const String& text = variable->Value();
  return std::string(text.CStr(), size_t(text.length));
}

// A script variable owned by the test.
struct Script {
  Variable* variable = new Variable("", 0);
  Script() = default;
  Script(const Script&) = delete;
  ~Script() { variable->Release(); }
  Variable* Element(int32_t index) { return variable->Element(AggregateIndex(index), 1); }
  operator Variable*() const { return variable; }
};

// Builds an array of points with members "x" and "y", elements 1..n.
inline void set_points(Script& array, std::initializer_list<std::pair<int, int>> points) {
  int32_t index = 1;
  for (auto [x, y] : points) {
    Variable* point = array.Element(index++);
    point->Element(AggregateIndex("x", 1), 1)->SetValue_Integer(x);
    point->Element(AggregateIndex("y", 1), 1)->SetValue_Integer(y);
  }
}

// What Python's reader makes of an image file ("PNG 8 6 255,0,0,255 ...").
inline std::string probe(const std::filesystem::path& file, std::initializer_list<std::string> points = {}) {
  // -I -S: no user site and no site module, which halves the start-up time.
  std::vector<std::string> arguments{"python3", "-I", "-S", TARN_SOURCE_DIR "/tests/builtins/gd_probe.py",
                                     file.string()};
  arguments.insert(arguments.end(), points.begin(), points.end());
  test::Outcome run = test::run_program("/usr/bin/python3", arguments);
  EXPECT_EQ(run.status, 0) << run.output;
  while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run.output;
}

class GdTest : public testing::Test {
protected:
  int64_t startBlocks = testhost::outstanding_blocks();
  testhost::Program program;

  void SetUp() override { ASSERT_EQ(program.Load(library_path), 1) << program.Error(); }

  // Ends the program (its state releases every image) and checks that no host
  // memory stayed behind.
  void TearDown() override {
    testhost::hide_system_routine("");
    testhost::hide_system_library("");
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks() - startBlocks, 0);
  }

  template <typename... Args>
  Variable* Call(std::string_view name, Args... args) {
    testhost::Arguments arguments;
    (add(arguments, args), ...);
    Variable* result = program.Call(name, arguments);
    EXPECT_NE(result, nullptr) << name;
    return result;
  }
  template <typename... Args>
  int32_t Int(std::string_view name, Args... args) {
    return Call(name, args...)->Value_Integer();
  }
  template <typename... Args>
  std::string Text(std::string_view name, Args... args) {
    return bytes_of(Call(name, args...));
  }

  std::string LastError() { return Text("gdLastError"); }

  int32_t NewImage(int sx, int sy, bool trueColour = false) {
    return Int(trueColour ? "gdImageCreateTrueColor" : "gdImageCreate", sx, sy);
  }

  std::filesystem::path DataFile(const std::string& name) { return std::filesystem::path(program.DataRoot()) / name; }
};

}  // namespace gdtest

// fontconfig, which libgd uses for font names, keeps a little memory of its
// configuration for the life of the process; that is fontconfig's own, not a
// leak of the library under test. (One test file per program includes this.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
