// Path arithmetic, roots, and the paths a root refuses.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/platform/Win32FileManager.h"
#include "tests/framework/file_fixture.h"

namespace {

// NormalizedText hands back a buffer the caller frees with free, plus two counts: length excludes
// the terminator and size includes it. For "a/c" that is length 3 and size 4, which the two checks
// confirm on every case.
std::string normalized(const char* text) {
  Win32FilePath path(text);
  int32_t length, size;
  char* out = path.NormalizedText(&length, &size);
  std::string result(out);
  EXPECT_EQ(length, static_cast<int32_t>(result.size()));
  EXPECT_EQ(size, length + 1);
  free(out);
  return result;
}

// The cases fix the rules: either slash is a separator and comes out as '/', repeated and trailing
// separators collapse, "." is dropped, and ".." cancels the component before it. Only a relative
// path keeps a leading "..", since nothing precedes it to cancel. A path that normalizes to
// nothing becomes ".".
TEST(FilePath, Normalizes) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a/./b\\..\\c", "a/c"},
      {"/data/a/./b\\..\\c", "/data/a/c"},
      {"/a/../../x", "/x"},  // climbing above the root stays at the root
      {"\\a\\b", "/a/b"},
      {"//a///b//", "/a/b"},
      {"/", "/"},
      {"/..", "/"},
      {"", "."},
      {".", "."},
      {"./.", "."},
      {"a/..", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"a/../..", ".."},
      {"../a/../b", "../b"},
      {"C:\\data", "C:/data"},  // no drives here: a relative path
  };
  // Streaming c.text after the check names the input of any failing case.
  for (const Case& c : cases) EXPECT_EQ(normalized(c.text), c.expected) << c.text;
}

// For an absolute path the root "/" is component 0, so "/usr\\lib//x.so/" has components 0 to 3.
// Indexes 4 and -1 are out of range and give a null data pointer rather than failing. Join takes
// an inclusive range and does not double the separator after the root: Join(0, 2) is "/usr/lib".
TEST(FilePath, ComponentsAndBasename) {
  Win32FilePath path("/usr\\lib//x.so/");
  EXPECT_STREQ(path.Component(0).CStr(), "/");
  EXPECT_STREQ(path.Component(1).CStr(), "usr");
  EXPECT_STREQ(path.Component(3).CStr(), "x.so");
  EXPECT_EQ(path.Component(4).data, nullptr);
  EXPECT_EQ(path.Component(-1).data, nullptr);
  EXPECT_STREQ(path.Join(0, 2).CStr(), "/usr/lib");
  EXPECT_STREQ(path.Join(1, 3).CStr(), "usr/lib/x.so");
  EXPECT_STREQ(path.Basename().CStr(), "x.so");

  // Basename works on the normalized form. "/", "", "a/.." and ".." all give ".", so ".." is never
  // returned as a name. "a/b/../c" gives "c".
  struct Case {
    const char* text;
    const char* basename;
  } cases[] = {{"/", "."}, {"", "."}, {"a/..", "."}, {"..", "."}, {"a/b/../c", "c"}};
  for (const Case& c : cases) {
    Win32FilePath p(c.text);
    EXPECT_STREQ(p.Basename().CStr(), c.basename) << c.text;
  }
}

// The comparison is per component and byte for byte after normalization. "\\data\\.\\y" matches
// "/data", but "/Data/x" does not, and "/datax" fails because "datax" is a different component.
// "/data/../x" normalizes to "/x" first. An equal path counts as a prefix, and a relative path
// never matches an absolute root.
TEST(FilePath, PrefixComparesBytes) {
  struct Case {
    const char* root;
    const char* other;
    bool prefix;
  } cases[] = {
      {"/data", "/data/x", true},
      {"/data", "/data", true},
      {"/data", "\\data\\.\\y", true},
      {"/data", "/Data/x", false},  // a sibling that differs only in case
      {"/data", "/datax", false},
      {"/data", "/data/../x", false},
      {"/data/a", "/data", false},
      {"/data", "data/x", false},  // relative against absolute
  };
  for (const Case& c : cases) {
    Win32FilePath root(c.root), other(c.other);
    EXPECT_EQ(root.IsPrefixOf(other), c.prefix) << c.root << " " << c.other;
  }
}

// Rewrite replaces the held text with its normalized form, and the components then index the new
// text: "/a/./b/../c" becomes "/a/c", where component 2 is "c". The two-string constructor joins a
// root and a relative path with a single '/'.
TEST(FilePath, RewriteReplacesText) {
  Win32FilePath path(duplicate_text("/a/./b/../c"), false);
  path.Rewrite();
  EXPECT_STREQ(path.Text(), "/a/c");
  EXPECT_STREQ(path.Component(2).CStr(), "c");
  Win32FilePath joined("/root", "x/y");
  EXPECT_STREQ(joined.Text(), "/root/x/y");
}

// Only the part before the first dot is compared, and case is ignored, so "prn.x.y", "nul." and
// "Com1.txt" are refused. The numbered forms accept only the digits shown, so "COM0", "COM10" and
// "LPT0.txt" pass. Prefixes, suffixes and "CLOCK$" are also allowed.
TEST(FileManagerNames, ReservedDeviceNames) {
  Win32FileManager files(nullptr);
  const char* reserved[] = {"con", "CON", "Con.txt", "aux", "nul.", "prn.x.y", "Com1.txt", "lpt9",
                            "COM5", "lpt1.log"};
  const char* allowed[] = {"COM0", "COM10", "CONX", "CLOCK$", "co", "", "lpt", "xcon", "nul1",
                           "com1x", "LPT0.txt"};
  for (const char* name : reserved) EXPECT_TRUE(files.IsReservedDeviceName(name)) << name;
  for (const char* name : allowed) EXPECT_FALSE(files.IsReservedDeviceName(name)) << name;
}

// The manager's NormalizePath also strips leading separators of either kind, so an
// absolute-looking input comes back relative ("a/c"). It returns the same length and size pair as
// NormalizedText.
TEST(FileManagerNames, NormalizePathDropsLeadingSeparators) {
  Win32FileManager files(nullptr);
  int32_t length, size;
  char* text = files.NormalizePath("//\\a/./b/../c", &length, &size);
  EXPECT_STREQ(text, "a/c");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(size, 4);
  free(text);
  EXPECT_EQ(files.Path_Separator(), '/');
}

class FileRoots : public TempDirTest {
protected:
  // "Data" differs from "data" only in case, so the resolution cases can show that a case-changed
  // sibling is outside the root.
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directories(Path("data/a"));
    std::filesystem::create_directories(Path("Data"));
    std::filesystem::create_directories(Path("scripts"));
    std::filesystem::create_directories(Path("tmp"));
  }

  // The resolved text, or "!" and the error.
  std::string Resolve(Win32FileManager& files, FileLocation location, const char* path) {
    Win32FilePath* out = nullptr;
    if (!files.Resolve(location, path, &out)) return std::string("!") + files.Error().CStr();
    std::string text = out->Text();
    delete out;
    return text;
  }

  Win32FileManager files{nullptr};
};

// A relative or empty path fails with the drive-letter message. "nul" does not exist yet reports
// the reserved-name message, so the name check runs before the existence check. A regular file
// fails as not a directory.
TEST_F(FileRoots, ConfiguringRefusesWithMessages) {
  struct Case {
    bool (Win32FileManager::*set)(const char*);
    std::string path;
    const char* message;
  } cases[] = {
      {&Win32FileManager::SetDataDirectory, "data",
       "The configured data directory is not a fully qualified path including a drive letter"},
      {&Win32FileManager::SetDataDirectory, Path("nonexistent"),
       "The configured data directory does not exist, or is not a directory"},
      {&Win32FileManager::SetDataDirectory, Path("nul"),
       "The configured data directory references a reserved Windows device name"},
      {&Win32FileManager::SetScriptDirectory, "x/y",
       "The configured script directory is not a fully qualified path including a drive letter"},
      {&Win32FileManager::SetScriptDirectory, Path("Com3.d"),
       "The configured script directory references a reserved Windows device name"},
      {&Win32FileManager::SetTemporaryDirectory, Path("missing"),
       "The configured temporary directory does not exist, or is not a directory"},
      {&Win32FileManager::SetTemporaryDirectory, "",
       "The configured temporary directory is not a fully qualified path including a drive letter"},
  };
  Put("plain", "x");
  EXPECT_FALSE(files.SetDataDirectory(Path("plain").c_str()));
  EXPECT_STREQ(files.Error().CStr(),
               "The configured data directory does not exist, or is not a directory");
  for (const Case& c : cases) {
    EXPECT_FALSE((files.*c.set)(c.path.c_str())) << c.path;
    EXPECT_STREQ(files.Error().CStr(), c.message) << c.path;
  }
}

// A failed setter does not keep the previous root: the data root that worked before is gone
// afterwards.
TEST_F(FileRoots, FailedConfigurationLeavesNoRoot) {
  ASSERT_TRUE(files.SetDataDirectory(Path("data").c_str()));
  EXPECT_EQ(Resolve(files, FileLocationData, "x"), Path("data/x"));
  EXPECT_FALSE(files.SetDataDirectory(Path("missing").c_str()));
  EXPECT_EQ(Resolve(files, FileLocationData, "x"), "!There is no configured data directory");
}

// The root is normalized when it is set, so "data/./a/.." behaves as "data". Paths are taken
// relative to the root, with leading separators dropped. An empty path resolves to the root
// itself. Any path whose normalized form leaves the root is refused, even one that lands in
// "Data". A path that climbs out and back in, such as "../data/x", is accepted. Any colon is
// treated as a stream reference, and a reserved name is refused in any component, while "com10" is
// allowed.
TEST_F(FileRoots, ResolvesBelowRoots) {
  ASSERT_TRUE(files.SetDataDirectory((Path("data") + "/./a/..").c_str()));
  ASSERT_TRUE(files.SetScriptDirectory(Path("scripts").c_str()));
  struct Case {
    FileLocation location;
    const char* path;
    std::string expected;
  } cases[] = {
      {FileLocationData, "a/./b\\..\\c", Path("data/a/c")},
      {FileLocationData, "/leading/slash", Path("data/leading/slash")},
      {FileLocationData, "\\\\x", Path("data/x")},
      {FileLocationData, "", Path("data")},
      {FileLocationData, "a/../..", "!The specified path references a path outside the configured data directory"},
      {FileLocationData, "/a/../../x", "!The specified path references a path outside the configured data directory"},
      {FileLocationData, "../Data/x", "!The specified path references a path outside the configured data directory"},
      {FileLocationData, "../data/x", Path("data/x")},
      {FileLocationData, "x:stream", "!The specified path references an NTFS alternate data stream"},
      {FileLocationData, "a/file.txt:$DATA", "!The specified path references an NTFS alternate data stream"},
      {FileLocationData, "a\\con.txt", "!The specified path references a Windows reserved device name"},
      {FileLocationData, "LPT1", "!The specified path references a Windows reserved device name"},
      {FileLocationData, "a/com10", Path("data/a/com10")},
      {FileLocationScript, "s.tn", Path("scripts/s.tn")},
      {FileLocationScript, "../data", "!The specified path references a path outside the configured script directory"},
      // Without a temporary root, the data root and its messages.
      {FileLocationTemporary, "t", Path("data/t")},
      {FileLocationTemporary, "../t", "!The specified path references a path outside the configured data directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(files, c.location, c.path), c.expected) << c.path;

  // Once a temporary root is set, temporary paths resolve under it and report its own message.
  ASSERT_TRUE(files.SetTemporaryDirectory(Path("tmp").c_str()));
  EXPECT_EQ(Resolve(files, FileLocationTemporary, "t"), Path("tmp/t"));
  EXPECT_EQ(Resolve(files, FileLocationTemporary, "../t"),
            "!The specified path references a path outside the configured temporary directory");
}

TEST_F(FileRoots, MissingRootsAreNamed) {
  EXPECT_EQ(Resolve(files, FileLocationData, "x"), "!There is no configured data directory");
  // With no temporary root, the temporary location falls back to the data root, so the
  // missing-root message names the data directory.
  EXPECT_EQ(Resolve(files, FileLocationTemporary, "x"), "!There is no configured data directory");
  EXPECT_EQ(Resolve(files, FileLocationScript, "x"), "!There is no configured script directory");
}

// Every location-taking operation resolves its paths before touching the disk. A resolution
// failure leaves nothing behind: no "escape" or "x" file is created, and the listing output stays
// empty.
TEST_F(FileRoots, LocationFormsFailWhenResolutionFails) {
  ASSERT_TRUE(files.SetDataDirectory(Path("data").c_str()));
  bool flag = true;
  int32_t number = 0;
  int64_t time = 0;
  char* name = nullptr;
  List<String> names(true);
  EXPECT_EQ(files.Open(FileLocationData, "../escape", FileWrite | FileCreate), nullptr);
  EXPECT_STREQ(files.Error().CStr(),
               "The specified path references a path outside the configured data directory");
  EXPECT_FALSE(Has("escape"));
  // Lock reports a resolution failure as the integer 2 rather than false.
  EXPECT_EQ(files.Lock(FileLocationData, "con"), 2);
  EXPECT_STREQ(files.Error().CStr(), "The specified path references a Windows reserved device name");
  EXPECT_FALSE(files.Exists(FileLocationScript, "x", &flag));
  EXPECT_STREQ(files.Error().CStr(), "There is no configured script directory");
  // A copy or rename fails when either of its two paths fails to resolve.
  EXPECT_FALSE(files.Copy(FileLocationData, "a", FileLocationData, "../b"));
  EXPECT_FALSE(files.Rename(FileLocationData, "../a", FileLocationData, "b"));
  EXPECT_FALSE(files.Delete(FileLocationData, "../x"));
  EXPECT_FALSE(files.TouchFile(FileLocationData, "../x"));
  EXPECT_FALSE(files.Size(FileLocationData, "../x", &number));
  EXPECT_FALSE(files.Time(FileLocationData, "../x", &time));
  EXPECT_FALSE(files.IsDirectory(FileLocationData, "../x", &flag));
  EXPECT_FALSE(files.MakeDirectory(FileLocationData, "../x"));
  EXPECT_FALSE(files.RemoveDirectory(FileLocationData, "../data"));
  EXPECT_FALSE(files.Mode(FileLocationData, "../x", &number));
  EXPECT_FALSE(files.Change_Mode(FileLocationData, "../x", 0644));
  EXPECT_EQ(files.MakeTemporary(FileLocationData, "../tna", &name, FileWrite), nullptr);
  EXPECT_FALSE(files.Directory_Listing(FileLocationData, "..", &names));
  EXPECT_STREQ(files.Error().CStr(),
               "The specified path references a path outside the configured data directory");
  EXPECT_EQ(names.Count(), 0);
  EXPECT_FALSE(Has("x"));
}

}  // namespace
