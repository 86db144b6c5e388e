// What the TNBArchive tests share: a program with the library loaded whose
// host blocks must all be returned at its end, and the oracle commands.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/Aggregate.h"
#include "framework/Variable.h"
#include "tests/host/TestHost.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace archive_test {

namespace fs = std::filesystem;
using testhost::Arguments;

inline const std::string library = TARN_LIB_DIR "/TNBArchive.so";
inline const std::string python = "/usr/bin/python3";

// Runs a command by its full path; its output, or a failure with what it printed.
inline std::string run(const std::vector<std::string>& argv) {
  test::Outcome outcome = test::run_program(argv[0], argv);
  EXPECT_EQ(outcome.status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << outcome.output;
  return outcome.output;
}

// Runs a Python script from Debian's interpreter with the given arguments.
inline std::string run_python(const std::string& script, std::vector<std::string> arguments = {}) {
  std::vector<std::string> argv = {python, "-c", script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv);
}

inline int open_descriptors() {
  int count = 0;
  if (DIR* directory = opendir("/proc/self/fd")) {
    while (readdir(directory)) count++;
    closedir(directory);
  }
  return count;
}

// A member or element of an aggregate variable, or null.
inline Variable* member(Variable* aggregate, const std::string& name) {
  return aggregate ? aggregate->Element(AggregateIndex(name.data(), int32_t(name.size())), 0) : nullptr;
}
inline Variable* element(Variable* aggregate, int32_t index) {
  return aggregate ? aggregate->Element(AggregateIndex(index), 0) : nullptr;
}
inline std::string text(Variable* variable) {
  return variable ? std::string(variable->Value().CStr(), size_t(variable->Value().length)) : "<none>";
}
inline int32_t integer(Variable* variable) { return variable ? variable->Value_Integer() : -999; }

// A running program with TNBArchive loaded; every host block the library took
// must be back once the program has ended.
class ArchiveTest : public testing::Test {
protected:
  void SetUp() override {
    start = testhost::outstanding_blocks();
    program = std::make_unique<testhost::Program>();
    ASSERT_EQ(program->Load(library), 1) << program->Error();
  }
  void TearDown() override {
    for (Variable* v : kept) v->Release();
    program->End();
    EXPECT_EQ(testhost::outstanding_blocks() - start, 0) << "host blocks left behind";
    program.reset();
  }

  // A fresh variable for a by-reference argument, released at the end.
  Variable* Fresh() {
    kept.push_back(new Variable("", 0));
    return kept.back();
  }
  Variable* Call(const std::string& name, Arguments& arguments) {
    Variable* result = program->Call(name, arguments);
    EXPECT_NE(result, nullptr) << name;
    return result;
  }
  int32_t CallInteger(const std::string& name, Arguments& arguments) { return integer(Call(name, arguments)); }
  fs::path Data(const std::string& relative = "") const { return fs::path(program->DataRoot()) / relative; }
  fs::path Script(const std::string& relative = "") const { return fs::path(program->ScriptRoot()) / relative; }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories(Data(relative).parent_path());
    test::write_file(Data(relative), bytes);
  }

  int64_t start = 0;
  std::unique_ptr<testhost::Program> program;
  std::vector<Variable*> kept;
};

}  // namespace archive_test
