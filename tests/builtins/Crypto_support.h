// What the TNBCrypto tests share: a program of the test host with the library
// loaded, calls by name with text, integer and by-reference arguments, and
// the openssl command and Debian's Python as oracles, run on files of the
// test's own temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/SslLibrary.h"
#include "tests/host/TestHost.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace cryptotest {

inline const std::string kLibrary = std::string(TARN_LIB_DIR) + "/TNBCrypto.so";

inline std::string text_of(Variable* variable) {
  const String& text = variable->Value();
  return std::string(text.CStr(), size_t(text.length));
}

inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) out += {digits[byte >> 4], digits[byte & 15]};
  return out;
}

inline std::string unhex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

// A variable the test owns and passes by reference.
class Ref {
public:
  Ref() : variable(new Variable("", 0)) {}
  explicit Ref(std::string_view text) : variable(new Variable("", 0, text.data(), int32_t(text.size()))) {}
  explicit Ref(int value) : variable(new Variable("", 0, value)) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { variable->Release(); }

  std::string Text() const { return text_of(variable); }
  int32_t Integer() const { return variable->Value_Integer(); }

  Variable* variable;
};

inline void add(testhost::Arguments& arguments, std::string_view text) { arguments.Text(text); }
inline void add(testhost::Arguments& arguments, const char* text) { arguments.Text(text); }
inline void add(testhost::Arguments& arguments, const std::string& text) { arguments.Text(text); }
inline void add(testhost::Arguments& arguments, int value) { arguments.Integer(value); }
inline void add(testhost::Arguments& arguments, Ref& reference) { arguments.Add(reference.variable); }

// A unique temporary directory, removed with its files at the end.
class TempDirectory {
public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crypto-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }

  std::string Path(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const { test::write_file(Path(name), bytes); }
  std::string Read(const std::string& name) const { return test::read_file(Path(name)); }

  std::string path;  // empty when it could not be made
};

// The openssl command with its arguments: its status, and what it printed.
inline test::Outcome openssl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test::run_program("/usr/bin/openssl", argv);
}

// Each test runs its own program (ended before the leak check) in its own directory.
class CryptoTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(program->Load(kLibrary), 1) << program->Error();
    ASSERT_FALSE(scratch.path.empty());
  }

  void TearDown() override {
    program.reset();
    testhost::hide_ssl_routine("");
    EXPECT_EQ(testhost::outstanding_blocks(), blocks) << "host blocks left behind";
  }

  // The result variable of the builtin name called with the arguments.
  template <typename... Values>
  Variable* Call(std::string_view name, Values&&... values) {
    testhost::Arguments arguments;
    (add(arguments, values), ...);
    Variable* result = program->Call(name, arguments);
    EXPECT_NE(result, nullptr) << name;
    return result;
  }

  template <typename... Values>
  int32_t CallInteger(std::string_view name, Values&&... values) {
    return Call(name, values...)->Value_Integer();
  }

  template <typename... Values>
  std::string CallText(std::string_view name, Values&&... values) {
    return text_of(Call(name, values...));
  }

  // Ends the running program and starts the next one.
  void NextProgram() {
    program = std::make_unique<testhost::Program>();
    ASSERT_EQ(program->Load(kLibrary), 1) << program->Error();
  }

  std::string Path(const std::string& name) const { return scratch.Path(name); }
  void Write(const std::string& name, const std::string& bytes) const { scratch.Write(name, bytes); }
  std::string Read(const std::string& name) const { return scratch.Read(name); }
  test::Outcome OpenSsl(const std::vector<std::string>& arguments) const { return openssl(arguments); }

  // Runs openssl, expecting success, and gives the bytes it wrote to the file
  // out (named right after the subcommand, before any file operand).
  std::string OpenSslOut(std::vector<std::string> arguments, const std::string& out = "out.bin") const {
    arguments.insert(arguments.begin() + 1, {"-out", Path(out)});
    test::Outcome outcome = OpenSsl(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    return Read(out);
  }

  int64_t blocks = testhost::outstanding_blocks();
  TempDirectory scratch;
  std::unique_ptr<testhost::Program> program = std::make_unique<testhost::Program>();
};

}  // namespace cryptotest
