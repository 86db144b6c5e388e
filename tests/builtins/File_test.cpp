// TNBFile through the test host, against temporary data and script roots:
// its table, the f- and s-builtins and their roots, the mode texts, reads,
// exclusive creation, appends, listings, lock files, and refusals of paths
// that leave their root, symbolic links included.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"
#include "tests/support/BuiltinPage.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;

namespace {

using testhost::Arguments;

// Path of the library under test; the host loads and dlopen both use it.
const std::string kLibrary = TARN_LIB_DIR "/TNBFile.so";

// Copies the value using its stored length, not up to the first NUL, so binary reads (byte 3 of
// the read test is zero) come back whole.
std::string text(Variable* v) { return std::string(v->Value().CStr(), size_t(v->Value().length)); }

uint32_t mode_of(const fs::path& path) {
  struct stat status{};
  // Keeps the permission and special bits (st_mode & 07777), so a set-uid file gives 04755. A
  // failed stat gives 0xFFFFFFFF, which no mode can equal, so a missing file never matches an
  // expected mode. stat follows links, so a link reports its target's mode.
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFFFFFF;
}

// Each test gets a fresh program with TNBFile loaded and its data and script roots. Teardown
// compares the host's outstanding block count with the one taken at set-up, so any Variable left
// unreleased fails the test.
class File : public ::testing::Test {
protected:
  void SetUp() override {
    // The count is taken before Load, so allocations made by loading and by the program are
    // included in the balance checked after End.
    blocks = testhost::outstanding_blocks();
    ASSERT_EQ(program.Load(kLibrary), 1) << program.Error();
    data = program.DataRoot();
    script = program.ScriptRoot();
  }
  void TearDown() override {
    // End runs before the count is compared, so whatever the program still holds has been given
    // back by then.
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks(), blocks);
  }

  // The check names the builtin, so a failed call is reported by its name among many cases.
  Variable* Call(const char* name, Arguments& arguments) {
    Variable* result = program.Call(name, arguments);
    EXPECT_NE(result, nullptr) << name;
    return result;
  }
  // A builtin of one path, or of two texts (two paths, or a path and a mode).
  int32_t Paths(const char* name, const std::string& first) {
    Arguments args;
    args.Text(first);
    return Call(name, args)->Value_Integer();
  }
  int32_t Paths(const char* name, const std::string& first, const std::string& second) {
    Arguments args;
    args.Text(first).Text(second);
    return Call(name, args)->Value_Integer();
  }
  // A file_ builtin with (path, location, ..., &data); data's text comes back in *out.
  int32_t Contents(const char* name, const std::string& path, const std::string& where, std::vector<int32_t> numbers,
                   std::string* data) {
    // The caller's text goes in as a new Variable, added last as the by-reference argument.
    // Example: file_read of a 25-byte file turns "" into those 25 bytes and answers 25.
    auto* variable = new Variable("", 0, data->data(), int32_t(data->size()));
    Arguments args;
    args.Text(path).Text(where);
    // For file_read_bytes these are the offset and length; the other file_ builtins take none.
    for (int32_t n : numbers) args.Integer(n);
    args.Add(variable);
    int32_t answer = Call(name, args)->Value_Integer();
    *data = text(variable);
    // The text is copied out before Release, because the variable is no longer used after it;
    // releasing here keeps the fixture's block count balanced.
    variable->Release();
    return answer;
  }

  testhost::Program program;
  fs::path data, script;
  int64_t blocks = 0;
};

// Opens the library directly, without the host. It checks that the exported table lists these 32
// builtins in exactly this order, with each parameter's name, length and by-reference flag. It
// also checks that each entry points at the matching bi_ symbol.
TEST(FileTable, FunctionsInOrder) {
  const char* names[] = {"fexists", "fmkdir",  "fdelete", "fcopy",    "frename",  "fchmod",    "fsize",
                         "fmode",   "fsymlink", "ftime",  "fisdir",   "sexists",  "smkdir",    "sdelete",
                         "scopy",   "srename", "schmod",  "ssize",    "smode",    "ssymlink",  "stime",
                         "sisdir",  "sfcopy",  "fscopy",  "sfrename", "fsrename", "dir",       "file_read",
                         "file_read_bytes", "file_create", "file_append", "tarn_lockfile"};
  // RTLD_LOCAL keeps the library's symbols out of the global namespace, so dlsym below searches
  // only this library.
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The table comes from calling the exported tarn_function_table; it carries a version and a
  // function array.
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(library, "tarn_function_table"))();
  EXPECT_EQ(table->version, 1);
  const BuiltinFunction* f = table->functions;
  for (const char* name : names) {
    ASSERT_STREQ(f->name, name);
    std::string n = name;
    std::vector<std::string> expected;
    // The order of tests matters: "file_read_bytes" must be caught before the "file_" prefix rule,
    // and "dir" before the rest. Names such as "sfcopy" or "fsrename" fall to the copy/rename
    // rule; anything unmatched, such as "fexists", takes one path. A leading '&' marks a
    // by-reference parameter.
    if (n == "dir") expected = {"path", "location", "&entries"};
    else if (n == "file_read_bytes") expected = {"path", "location", "offset", "length", "&data"};
    else if (n.rfind("file_", 0) == 0) expected = {"path", "location", "&data"};
    else if (n == "tarn_lockfile") expected = {"path", "location"};
    else if (n.find("chmod") != std::string::npos) expected = {"path", "mode"};
    else if (n.find("copy") != std::string::npos || n.find("rename") != std::string::npos ||
             n.find("symlink") != std::string::npos)
      expected = {"source", "destination"};
    else expected = {"path"};
    ASSERT_EQ(f->parameterCount, int32_t(expected.size())) << name;
    for (size_t i = 0; i < expected.size(); i++) {
      // The flag doubles as 0 or 1 for substr and the length. Example: "&data" gives the name
      // "data", length 4, byReference 1.
      bool byReference = expected[i][0] == '&';
      EXPECT_EQ(f->parameters[i].name, expected[i].substr(byReference)) << name;
      EXPECT_EQ(f->parameters[i].nameLength, int32_t(expected[i].size() - byReference));
      EXPECT_EQ(f->parameters[i].byReference, byReference ? 1 : 0);
    }
    // Each entry's function must be the library's own bi_<name> symbol, for example bi_fcopy for
    // fcopy.
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(library, ("bi_" + n).c_str())) << name;
    ++f;
  }
  // One more entry with a null name ends the table.
  EXPECT_EQ(f->name, nullptr);
  dlclose(library);
}

// The cases run in order, and later ones depend on earlier ones. fmkdir "d" succeeds, then fails
// because d exists. frename into d/b.txt needs the b.txt made by fcopy. fdelete "d" works only
// once d/b.txt is gone, then fails. The first letter of sfrename or fscopy names the source root
// and the second the destination root, as the checks after the loop show.
TEST_F(File, PathBuiltinsWorkUnderTheirRoots) {
  test::write_file(data / "a.txt", "hello");
  test::write_file(script / "s.txt", "script!");
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    int32_t expected;
  } cases[] = {
      {"fexists", "a.txt", nullptr, 1},      {"fexists", "s.txt", nullptr, 0},     {"sexists", "s.txt", nullptr, 1},
      {"fsize", "a.txt", nullptr, 5},        {"ssize", "s.txt", nullptr, 7},       {"fsize", "none", nullptr, 0},
      {"fisdir", ".", nullptr, 1},           {"fisdir", "a.txt", nullptr, 0},      {"fmkdir", "d", nullptr, 1},
      {"fmkdir", "d", nullptr, 0},           {"smkdir", "sd", nullptr, 1},         {"fcopy", "a.txt", "b.txt", 1},
      {"fcopy", "none", "c.txt", 0},    {"fcopy", "a.txt", "a.txt", 0},  {"fscopy", "a.txt", "from_data.txt", 1},
      {"sfrename", "s.txt", "moved.txt", 1}, {"frename", "b.txt", "", 0}, {"frename", "", "b.txt", 0},
      {"frename", "b.txt", "d/b.txt", 1}, {"fdelete", "d/b.txt", nullptr, 1}, {"fdelete", "d", nullptr, 1},
      {"fdelete", "d", nullptr, 0},          {"sdelete", "sd", nullptr, 1},        {"fsymlink", "a.txt", "link.txt", 1},
      {"fsymlink", "a.txt", "link.txt", 0},
  };
  for (const Case& c : cases) {
    // A null second text selects the one-argument call.
    int32_t answer = c.second ? Paths(c.name, c.first, c.second) : Paths(c.name, c.first);
    EXPECT_EQ(answer, c.expected) << c.name << " " << c.first;
  }
  // fscopy copied data's a.txt into the script root, and sfrename moved script's s.txt into the
  // data root.
  EXPECT_EQ(test::read_file(script / "from_data.txt"), "hello");
  EXPECT_EQ(test::read_file(data / "moved.txt"), "script!");
  EXPECT_FALSE(fs::exists(script / "s.txt"));
  EXPECT_FALSE(fs::exists(data / "d"));
  EXPECT_TRUE(fs::is_symlink(data / "link.txt"));
  EXPECT_EQ(test::read_file(data / "link.txt"), "hello");

  struct stat status{};
  ASSERT_EQ(stat((data / "a.txt").c_str(), &status), 0);
  // ftime answers the modification time in seconds as a 32-bit integer; a missing file answers 0.
  EXPECT_EQ(Paths("ftime", "a.txt"), int32_t(status.st_mtime));
  EXPECT_EQ(Paths("ftime", "none"), 0);
}

// The file starts at 0600, and "after" is the mode expected once each case has run. A refused case
// leaves the mode from the case before. Texts read as C-style numbers: "493" is decimal 0755,
// "0x1a4" is hex 420 = 0644, and "04755" is octal with set-uid. Refused are "4755" (decimal, above
// 07777 = 4095), "010000", "-1", "0755x" and the ten-character "0123456789". " 0640", with a
// leading space, is accepted.
TEST_F(File, ModesAreTextsOfAtMostNineCharactersUpTo07777) {
  test::write_file(data / "m", "x");
  ASSERT_EQ(chmod((data / "m").c_str(), 0600), 0);
  struct Case {
    const char* mode;
    int32_t expected;
    uint32_t after;
  } cases[] = {
      {"0644", 1, 0644},  {"493", 1, 0755},     {"0x1a4", 1, 0644},   {"0123456789", 0, 0644}, {"", 0, 0644},
      {"abc", 0, 0644},   {"0755x", 0, 0644},   {"010000", 0, 0644}, {"-1", 0, 0644},         {"4755", 0, 0644}, {"04755", 1, 04755},
      {"0", 1, 0},        {" 0640", 1, 0640},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Paths("fchmod", "m", c.mode), c.expected) << c.mode;
    EXPECT_EQ(mode_of(data / "m"), c.after) << c.mode;
  }
  test::write_file(script / "m", "x");
  // The s-form changes the file in the script root; a text that is not a number ("zero") is
  // refused and leaves 0711.
  EXPECT_EQ(Paths("schmod", "m", "0711"), 1);
  EXPECT_EQ(mode_of(script / "m"), 0711u);
  EXPECT_EQ(Paths("schmod", "m", "zero"), 0);
  EXPECT_EQ(mode_of(script / "m"), 0711u);

  // Set directly so fmode meets a set-uid file: it answers "0755", four octal digits of the
  // permission bits only.
  ASSERT_EQ(chmod((data / "m").c_str(), 04755), 0);
  Arguments mode;
  mode.Text("m");
  EXPECT_EQ(text(Call("fmode", mode)), "0755");
  Arguments smode;
  smode.Text("m");
  EXPECT_EQ(text(Call("smode", smode)), "0711");
  Arguments missing;
  missing.Text("none");
  Variable* none = Call("fmode", missing);
  // A missing file gives the integer 0 rather than a mode text.
  EXPECT_EQ(none->ValueType(), ValueType::Integer);
  EXPECT_EQ(none->Value_Integer(), 0);
}

TEST_F(File, ReadsAreBoundedByTheFile) {
  // A NUL at index 3 makes the file binary, so any read that stops at NUL would fail the length
  // checks.
  std::string bytes = "0123456789abcdefghijklmno";  // 25 bytes
  bytes[3] = '\0';
  test::write_file(data / "f", bytes);
  struct Case {
    int32_t offset, length, expected;
    std::string data;
  } cases[] = {
      {10, -1, 15, bytes.substr(10)}, {30, -1, 0, ""},   {-1, 5, -1, "kept"},      {0, 4, 4, bytes.substr(0, 4)},
      {10, 1000, 15, bytes.substr(10)}, {24, 2147483647, 1, "o"}, {0, 0, 0, ""}, {25, 5, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out = "kept";
    EXPECT_EQ(Contents("file_read_bytes", "f", "data", {c.offset, c.length}, &out), c.expected)
        << c.offset << " " << c.length;
    EXPECT_EQ(out, c.data) << c.offset << " " << c.length;
  }
  std::string whole;
  // An empty location reads the data root, where f lives.
  EXPECT_EQ(Contents("file_read", "f", "", {}, &whole), 25);
  EXPECT_EQ(whole, bytes);
  std::string missing = "kept";
  EXPECT_EQ(Contents("file_read", "none", "data", {}, &missing), -1);
  EXPECT_EQ(Contents("file_read_bytes", "none", "data", {0, 1}, &missing), -1);
  // Both failed reads left the caller's text unchanged.
  EXPECT_EQ(missing, "kept");
}

// file_create answers the bytes written and refuses a name that already exists, leaving its
// content. file_append extends only an existing file and never makes one. "Script" in mixed case
// selects the script root.
TEST_F(File, CreateMakesOnlyNewFilesAndAppendOnlyExtends) {
  std::string five = "12345";
  EXPECT_EQ(Contents("file_create", "new.txt", "data", {}, &five), 5);
  EXPECT_EQ(test::read_file(data / "new.txt"), "12345");
  std::string other = "other";
  EXPECT_EQ(Contents("file_create", "new.txt", "data", {}, &other), -1);
  EXPECT_EQ(test::read_file(data / "new.txt"), "12345");
  std::string more = "678";
  EXPECT_EQ(Contents("file_append", "new.txt", "data", {}, &more), 3);
  EXPECT_EQ(test::read_file(data / "new.txt"), "12345678");
  EXPECT_EQ(Contents("file_append", "missing.txt", "data", {}, &more), -1);
  EXPECT_FALSE(fs::exists(data / "missing.txt"));
  EXPECT_EQ(Contents("file_create", "s.txt", "Script", {}, &five), 5);
  EXPECT_EQ(test::read_file(script / "s.txt"), "12345");

  // A dangling link looks absent to the existence check; creating only a new
  // file refuses it instead of writing through it to its target.
  fs::create_symlink(data / "target.txt", data / "dangling");
  EXPECT_EQ(Contents("file_create", "dangling", "data", {}, &five), -1);
  EXPECT_FALSE(fs::exists(data / "target.txt"));
}

TEST_F(File, ListingsAndLockFiles) {
  test::write_file(data / "b", "");
  test::write_file(data / "a", "");
  test::write_file(script / "only_script", "");
  Variable* entries = new Variable("", 0);
  // Slot 9 is filled before any listing, to show that dir touches only slots 1 to count.
  entries->Element(AggregateIndex(9), 1)->SetValue("stays", 5);
  // One variable serves all three listings. The script root gives 3 names and the data root 4,
  // sorted (a before b, though b was written first). An unknown location "x" lists the data root.
  for (auto [where, expected] : {std::pair{"SCRIPT", ". .. only_script"}, {"data", ". .. a b"}, {"x", ". .. a b"}}) {
    Arguments args;
    args.Text("").Text(where).Add(entries);
    int32_t count = Call("dir", args)->Value_Integer();
    std::string names;
    for (int32_t i = 1; i <= count; i++) names += (i > 1 ? " " : "") + text(entries->Element(AggregateIndex(i), 0));
    EXPECT_EQ(names, expected) << where;
  }
  // The 4-entry data listing left slot 9 as it was.
  EXPECT_EQ(text(entries->Element(AggregateIndex(9), 0)), "stays");
  Arguments missing;
  missing.Text("none").Text("data").Add(entries);
  // Listing a missing directory answers -1.
  EXPECT_EQ(Call("dir", missing)->Value_Integer(), -1);
  entries->Release();

  // The first call makes job.lock and answers 0; the second finds it there and answers 1.
  for (int32_t expected : {0, 1}) {
    Arguments lock;
    lock.Text("job.lock").Text("data");
    EXPECT_EQ(Call("tarn_lockfile", lock)->Value_Integer(), expected);
  }
  EXPECT_TRUE(fs::exists(data / "job.lock"));
}

// Paths that climb out with "..", or through a link that leads out of the
// root, are refused; links that stay inside work.
TEST_F(File, PathsNeverLeaveTheirRoot) {
  // outside is a sibling of the data root. out and secret_link lead into it; in_link points to a
  // directory inside the root.
  fs::path outside = data.parent_path() / "outside";
  fs::create_directory(outside);
  test::write_file(outside / "secret", "secret");
  fs::create_symlink(outside, data / "out");
  fs::create_symlink(outside / "secret", data / "secret_link");
  fs::create_directory(data / "in");
  test::write_file(data / "in" / "ok", "ok");
  fs::create_symlink(data / "in", data / "in_link");

  // The five forms: a plain "..", a link to an outside directory, a link to an outside file, ".."
  // after stepping down into in, and the same climb written with backslashes. Every builtin must
  // refuse each one, in either argument position for fcopy.
  for (const char* path : {"../outside/secret", "out/secret", "secret_link", "in/../../outside/secret",
                           "..\\outside\\secret"}) {
    SCOPED_TRACE(path);
    std::string out = "kept";
    EXPECT_EQ(Contents("file_read", path, "data", {}, &out), -1);
    EXPECT_EQ(Contents("file_read_bytes", path, "data", {0, -1}, &out), -1);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(Paths("fexists", path), 0);
    EXPECT_EQ(Paths("fsize", path), 0);
    EXPECT_EQ(Paths("fchmod", path, "0777"), 0);
    EXPECT_EQ(Paths("fcopy", path, "copied"), 0);
    EXPECT_EQ(Paths("fcopy", "in/ok", path), 0);
    EXPECT_EQ(Paths("fdelete", path), 0);
    std::string written = "x";
    EXPECT_EQ(Contents("file_append", path, "data", {}, &written), -1);
  }
  // Making a link whose target lies outside, or moving a file out with fsrename, is refused as
  // well.
  EXPECT_EQ(Paths("fsymlink", "../outside/secret", "made_link"), 0);
  EXPECT_EQ(Paths("fsrename", "in/ok", "../escaped"), 0);
  std::string escaped = "x";
  EXPECT_EQ(Contents("file_create", "../outside/new", "data", {}, &escaped), -1);
  EXPECT_EQ(Contents("file_create", "out/new", "data", {}, &escaped), -1);
  EXPECT_EQ(test::read_file(outside / "secret"), "secret");
  // Both files were made by write_file, so equal modes show the 0777 change never reached secret.
  EXPECT_EQ(mode_of(outside / "secret"), mode_of(data / "in" / "ok"));
  EXPECT_FALSE(fs::exists(outside / "new"));
  EXPECT_FALSE(fs::exists(data / "copied"));
  EXPECT_FALSE(fs::exists(data / "made_link"));

  std::string inside;
  // A link that stays inside the root is followed: in_link/ok reads its 2 bytes.
  EXPECT_EQ(Contents("file_read", "in_link/ok", "data", {}, &inside), 2);
  EXPECT_EQ(inside, "ok");
  // outside lies beside the data root rather than in it, so the test deletes it itself.
  fs::remove_all(outside);
}

}  // namespace

namespace {

TEST(FilePage, Tnc1CompilesCallsOfEveryFunction) {
  test::expect_every_function_compiles(kLibrary);
}

}  // namespace
