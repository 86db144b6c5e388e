// Pages that call builtin functions, compiled by tnc1 with -b and a library,
// for the tests of the libraries.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/BuiltinInterface.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace test {

struct PageCompile {
  int status = -1;
  std::string messages;  // what tnc1 printed
  std::string assembly;  // the assembly text it wrote
};

// A page that calls every function of the library's table once, with the
// variable l.v for every argument.
inline std::string page_calling_every_function(const std::string& library) {
  std::string page;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return page;
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(handle, "tarn_function_table"));
  for (const BuiltinFunction* f = table ? table()->functions : nullptr; f && f->name; ++f) {
    std::string arguments;
    for (int32_t i = 0; i < f->parameterCount; i++) arguments += i ? ", l.v" : "l.v";
    page += "<TnASSIGN NAME=\"l.r\" VALUE=\"{" + std::string(f->name) + "(" + arguments + ")}\">\n";
  }
  dlclose(handle);
  return page;
}

// tnc1 -b library on the page, in a directory of its own.
inline PageCompile compile_with_library(const std::string& library, const std::string& page) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarn-page-XXXXXX";
  PageCompile result;
  if (!mkdtemp(pattern.data())) return result;
  std::filesystem::path dir = pattern;
  write_file(dir / "page.tn", page);
  Outcome run = run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-b", library, "-o", (dir / "page.tna").string(),
                                                   (dir / "page.tn").string()});
  result.status = run.status;
  result.messages = run.output;
  result.assembly = read_file(dir / "page.tna");
  std::filesystem::remove_all(dir);
  return result;
}

// tnc1 with -b checks a page that calls every function of the library's
// table, and declares each one as external.
inline void expect_every_function_compiles(const std::string& library) {
  std::string page = page_calling_every_function(library);
  ASSERT_FALSE(page.empty());
  PageCompile compiled = compile_with_library(library, page);
  EXPECT_EQ(compiled.status, 0) << compiled.messages;
  size_t declared = 0;
  for (size_t at = 0; (at = compiled.assembly.find("\texternal\t", at)) != std::string::npos; ++at) ++declared;
  EXPECT_EQ(declared, size_t(std::count(page.begin(), page.end(), '\n')));
}

}  // namespace test
