// The compiler's and the assembler's archives link whole into one program;
// their classes of the same name are told apart by their namespaces.
#include <gtest/gtest.h>

#include <typeinfo>

#include "assembler/Parser.h"
#include "assembler/Win32AssemblerApplication.h"
#include "compiler/Parser.h"
#include "compiler/Win32CompilerApplication.h"

namespace {

TEST(Archives, BothParsersLiveInOneProgram) {
  EXPECT_NE(typeid(compiler::Parser), typeid(assembler::Parser));
  EXPECT_STREQ(typeid(compiler::Parser).name(), "N8compiler6ParserE");
  EXPECT_STREQ(typeid(assembler::Parser).name(), "N9assembler6ParserE");
}

TEST(Archives, BothApplicationsStartSideBySide) {
  char name[] = "archives";
  char* argv[] = {name, nullptr};
  compiler::Win32CompilerApplication compiler(1, argv);
  assembler::Win32AssemblerApplication assembler(1, argv);
  EXPECT_NE(compiler.GetFileManager(), nullptr);
  EXPECT_NE(assembler.GetFileManager(), nullptr);
}

}  // namespace
