// TNBArchive's function table as loaders see it, and tnc1 checking a page's
// calls against it.
#include <dlfcn.h>

#include <cstring>
#include <fstream>

#include "tests/builtins/Archive_support.h"

namespace {

using namespace archive_test;

// One expected table row: the function name and, per parameter, its text, stored length and
// by-reference flag.
struct Row {
  const char* name;
  std::vector<std::tuple<std::string, int32_t, int32_t>> parameters;  // name, stored length, by reference
};

// The library's table is compared against this list by index, so the order here must match the
// library's order.
const Row expected_rows[] = {
    {"tar_create", {{"file", 4, 0}, {"file_loc", 8, 0}, {"dir", 3, 0}, {"dir_loc", 7, 0}, {"flags", 5, 0}}},
    {"tar_directory", {{"file", 4, 0}, {"location", 8, 0}, {"desc", 4, 1}}},
    {"tar_extract", {{"file", 4, 0}, {"file_loc", 8, 0}, {"dir", 3, 0}, {"dir_loc", 7, 0}}},
    {"wget", {{"url", 3, 0}, {"filepath", 8, 0}, {"location", 8, 0}}},
    {"wdownload", {{"url", 3, 0}, {"filepath", 8, 0}, {"location", 8, 0}, {"callback", 8, 0}, {"data", 4, 1}}},
    {"xml_parse", {{"filepath", 8, 0}, {"location", 8, 0}, {"output", 6, 1}}},
    {"xml_parse_var", {{"var", 3, 1}, {"output", 6, 1}}},
    {"xml_parse_section_init", {{"filepath", 8, 0}, {"location", 8, 0}, {"level", 5, 0}}},
    {"xml_parse_section", {{"output", 6, 1}, {"eof", 3, 1}}},
    {"xml_parse_section_getstate", {{"target", 6, 1}}},
    {"xml_parse_section_setstate", {{"source", 6, 1}}},
    {"xml_parse_error", {{"lineno", 6, 1}, {"error", 5, 1}}},
    {"xml_parse_set_colon_replacement", {{"colon", 4, 0}}},
};

TEST(ArchiveTable, RowsAsTheLibraryGivesThem) {
  // The library is opened directly, bypassing the manager, so no registration call runs before the
  // table is read.
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto table_of = reinterpret_cast<FunctionTableExport>(dlsym(module, "tarn_function_table"));
  ASSERT_NE(table_of, nullptr);
  const BuiltinFunctionTable* table = table_of();  // before any registration
  EXPECT_EQ(table->version, 1);
  size_t count = 0;
  // The walk stops at the first row with a null name. The ASSERT_LT ends the test before indexing
  // past expected_rows if the library has more rows.
  for (const BuiltinFunction* f = table->functions; f->name; f++, count++) {
    ASSERT_LT(count, std::size(expected_rows));
    const Row& row = expected_rows[count];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(f->name, row.name);
    // The stored name length must equal the full text length, so no row answers to a shortened
    // name.
    EXPECT_EQ(f->nameLength, int32_t(std::strlen(row.name)));
    ASSERT_EQ(f->parameterCount, int32_t(row.parameters.size()));
    for (size_t i = 0; i < row.parameters.size(); i++) {
      const auto& [name, stored, by_reference] = row.parameters[i];
      // Comparing the stored const char* with a std::string compares the text, not the pointer.
      EXPECT_EQ(f->parameters[i].name, name);
      EXPECT_EQ(f->parameters[i].nameLength, stored) << name;
      EXPECT_EQ(f->parameters[i].byReference, by_reference) << name;
    }
    std::string export_name = std::string("bi_") + row.name;
    // Each row's function pointer must be the address of the library's exported "bi_" plus the row
    // name, e.g. "bi_wget".
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(module, export_name.c_str()));
  }
  EXPECT_EQ(count, std::size(expected_rows));
  // The row after the last function terminates the table: every field is zero or null.
  const BuiltinFunction& end = table->functions[count];
  EXPECT_TRUE(end.nameLength == 0 && end.parameterCount == 0 && !end.parameters && !end.function);
  dlclose(module);
}

// tnc1 -b TNBArchive.so: calls with the right counts compile to external
// calls, a wrong count is refused.
TEST(ArchiveTable, Tnc1CompilesAPageCallingTheBuiltins) {
  // Uses TMPDIR, or /tmp when it is unset or empty. mkdtemp rewrites the XXXXXX in place, so it
  // needs the string's writable buffer.
  const char* base = std::getenv("TMPDIR");
  std::string dir_pattern = std::string(base && *base ? base : "/tmp") + "/archive-page-XXXXXX";
  ASSERT_NE(mkdtemp(dir_pattern.data()), nullptr);
  fs::path dir = dir_pattern;
  // Each compile writes the source and removes any earlier page.tna, so a stale output from a
  // previous call cannot satisfy the checks. It then runs tnc1 with -b naming the library.
  auto compile = [&](const std::string& source) {
    test::write_file(dir / "page.tn", source);
    fs::remove(dir / "page.tna");
    return test::run_program(TARN_BIN_DIR "/tnc1",
                             {"tnc1", "-b", library, "-o", (dir / "page.tna").string(), (dir / "page.tn").string()});
  };
  // Every builtin is called once with its declared parameter count. By-reference parameters get
  // local variables such as l.desc. The mixed-case XML_Parse_Set_Colon_Replacement checks that
  // tnc1 also matches names regardless of letter case.
  test::Outcome good = compile(
      "<i a=\"{tar_create('a.tar', 'data', 'tree', 'data', 'compress')}\">\n"
      "<i a=\"{tar_directory('a.tar', 'data', l.desc) + tar_extract('a.tar', 'data', 'out', 'data')}\">\n"
      "<i a=\"{wget('http://127.0.0.1/', 'f', 'data') + wdownload('http://127.0.0.1/', 'f', 'data', 'step', l.d)}\">\n"
      "<i a=\"{xml_parse('a.xml', 'data', l.x) + xml_parse_var(l.t, l.x)}\">\n"
      "<i a=\"{xml_parse_section_init('a.xml', 'data', 1) + xml_parse_section(l.x, l.eof)}\">\n"
      "<i a=\"{xml_parse_section_getstate(l.s) + xml_parse_section_setstate(l.s)}\">\n"
      "<i a=\"{xml_parse_error(l.line, l.error) $ XML_Parse_Set_Colon_Replacement('_')}\">\n");
  EXPECT_EQ(good.status, 0) << good.output;
  std::string assembly = test::read_file(dir / "page.tna");
  // Each builtin must appear in the assembly as a function line marked external.
  for (const Row& row : expected_rows)
    EXPECT_NE(assembly.find(std::string("\n.function ") + row.name + "\texternal"), std::string::npos) << row.name;

  // One argument more than the row declares must fail with status 1 and a CE_180 message giving
  // both counts.
  test::Outcome bad = compile("<i a=\"{xml_parse_set_colon_replacement('_', 1)}\">\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("CE_180: Function \"xml_parse_set_colon_replacement\" takes 1 parameters, called with 2 "
                            "parameters"),
            std::string::npos)
      << bad.output;
  fs::remove_all(dir);
}

}  // namespace
