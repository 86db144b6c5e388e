// tar_create, tar_directory and tar_extract through the test host, checked
// against GNU tar, Python's tarfile and the bzip2 command.
#include <signal.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "tests/builtins/Archive_support.h"

namespace {

using namespace archive_test;

// GNU tar and bzip2 act as independent readers and writers of the archives. The paths are fixed,
// so the tests expect both tools installed at exactly these places.
const std::string gnu_tar = "/usr/bin/tar";
const std::string bzip2 = "/usr/bin/bzip2";

// Files of a tree, path to bytes, dot files and directories left out.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // A dot-named directory is skipped along with everything under it: recursion into it is
    // disabled before moving on. A dot-named file is simply passed over.
    if (it->path().filename().string()[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so the is_symlink test is what keeps links to files out. Keys
    // are paths relative to root, such as sub/b.bin, so two trees compare equal wherever they sit.
    if (it->is_regular_file() && !it->is_symlink())
      files[fs::relative(it->path(), root).string()] = test::read_file(it->path());
  }
  return files;
}

int mode_of(const fs::path& path) {
  struct stat status {};
  // lstat describes a link itself rather than its target. The 07777 mask keeps the permission bits
  // together with setuid, setgid and sticky. -1 means the path could not be examined.
  return lstat(path.c_str(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

std::string pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  // Byte i is (i*131 + seed*7) mod 256. For seed 1 the bytes start 7, 138, 13, so contents are
  // repeatable and differ between seeds.
  for (size_t i = 0; i < size; i++) bytes[i] = char((i * 131 + size_t(seed) * 7) & 0xff);
  return bytes;
}

// A header block of our own making for damaged archives: fields as given,
// checksum as GNU tar writes it.
std::string header_block(const std::string& name, const std::string& size, const std::string& mtime) {
  std::string block(512, '\0');
  block.replace(0, name.size(), name);
  // Offsets follow the tar header layout: mode at 100, uid at 108, gid at 116, size at 124, mtime
  // at 136, checksum at 148, typeflag at 156, magic at 257.
  block.replace(100, 8, std::string("0000644") + '\0');
  block.replace(108, 8, std::string("0000000") + '\0');
  block.replace(116, 8, std::string("0000000") + '\0');
  // Size and mtime are copied byte for byte without checks, so callers can plant out-of-range or
  // malformed numbers. The callers here pass exactly 12 bytes each: 11 characters and a NUL.
  block.replace(124, size.size(), size);
  block.replace(136, mtime.size(), mtime);
  block[156] = '0';
  // This 8-byte "ustar  " plus NUL is the GNU form of magic and version together.
  block.replace(257, 8, std::string("ustar  ") + '\0');
  // The checksum is defined over the block with its own field read as eight spaces, so the field
  // is blanked before summing.
  block.replace(148, 8, std::string(8, ' '));
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // Six octal digits and a NUL replace only seven bytes, so the eighth stays a space. For example,
  // a sum of 5000 is stored as "011610", then NUL, then a space.
  block.replace(148, 7, std::string(checksum, 6) + '\0');
  return block;
}

class TarTest : public ArchiveTest {
protected:
  // The usual tree: nested files, an empty file, a long name (unless short
  // names only), dot files at two depths.
  std::map<std::string, std::string> MakeTree(const std::string& dir, bool long_name = true) {
    std::map<std::string, std::string> expected = {
        {"a.txt", "alpha\n"},
        {"mode.sh", "#!/bin/sh\n"},
        {"sub/b.bin", pattern(1500, 1)},
        {"sub/deeper/empty", ""},
    };
    if (long_name) expected[std::string(99, 'n')] = "long";
    for (const auto& [name, bytes] : expected)
      Write(dir + "/" + (name[0] == 'n' ? std::string(120, 'n') : name), bytes);
    // These dot files at two depths exist only to prove that tar_create leaves them out. None of
    // them is in the returned map.
    Write(dir + "/.hidden", "no");
    Write(dir + "/sub/.hdir/x", "no");
    // 0750 differs from the 0644 the other files get, so a kept mode can be seen in each reader.
    fs::permissions(Data(dir + "/mode.sh"), fs::perms(0750));
    return expected;
  }

  int32_t Create(const std::string& file, const std::string& dir, const std::string& flags,
                 const std::string& location = "data") {
    Arguments arguments;
    // Argument order is archive, its location, source directory, its location, flags. Both paths
    // share one location, so "SCRIPT" places the archive and the source under the script root.
    arguments.Text(file).Text(location).Text(dir).Text(location).Text(flags);
    return CallInteger("tar_create", arguments);
  }
  int32_t Extract(const std::string& file, const std::string& dir) {
    Arguments arguments;
    arguments.Text(file).Text("data").Text(dir).Text("data");
    return CallInteger("tar_extract", arguments);
  }
  int32_t List(const std::string& file, Variable* desc) {
    Arguments arguments;
    // desc receives one element per entry. The return value is the entry count.
    arguments.Text(file).Text("data").Add(desc);
    return CallInteger("tar_directory", arguments);
  }
  // An archive written by Python's tarfile from (name, mode, bytes) entries; a
  // name ending in '/' is a directory.
  void PythonArchive(const std::string& file, const std::vector<std::tuple<std::string, int, std::string>>& entries) {
    // The script reads the archive path, then triples of name, octal mode and contents.
    // Directories get DIRTYPE and keep size 0, so their contents argument is ignored.
    std::string script =
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "  for i in range(2, len(sys.argv), 3):\n"
        "    info = tarfile.TarInfo(sys.argv[i]); info.mode = int(sys.argv[i + 1], 8); data = sys.argv[i + "
        "2].encode()\n"
        "    if info.name.endswith('/'): info.type = tarfile.DIRTYPE\n"
        "    else: info.size = len(data)\n"
        "    t.addfile(info, io.BytesIO(data))\n";
    std::vector<std::string> arguments = {Data(file).string()};
    for (const auto& [name, mode, bytes] : entries) {
      char octal[16];
      // The mode is passed as octal text because the script parses it with base 8. For example,
      // 01777 becomes "1777".
      std::snprintf(octal, sizeof octal, "%o", mode);
      arguments.insert(arguments.end(), {name, octal, bytes});
    }
    run_python(script, arguments);
  }
};

TEST_F(TarTest, CreatedArchiveReadsBackWithGnuTarAndPython) {
  auto expected = MakeTree("tree");
  ASSERT_EQ(Create("plain.tar", "tree", ""), 1);

  // Only the five files appear: no directory entries and no dot files, in this order.
  EXPECT_EQ(run({gnu_tar, "-tf", Data("plain.tar").string()}),
            "a.txt\nmode.sh\n" + std::string(99, 'n') + "\nsub/b.bin\nsub/deeper/empty\n");
  fs::create_directories(Data("gnu"));
  run({gnu_tar, "-xf", Data("plain.tar").string(), "-C", Data("gnu").string()});
  EXPECT_EQ(files_below(Data("gnu")), expected);
  EXPECT_EQ(mode_of(Data("gnu/mode.sh")), 0750);

  run_python("import sys, tarfile\nwith tarfile.open(sys.argv[1]) as t:\n  t.extractall(sys.argv[2])\n",
             {Data("plain.tar").string(), Data("python").string()});
  EXPECT_EQ(files_below(Data("python")), expected);
  // tarfile prints the type as b'\x00', so the typeflag byte is NUL rather than '0'. uid and gid
  // are 0, and every mode but mode.sh's is 0644.
  EXPECT_EQ(
      run_python("import sys, tarfile\n"
                 "for m in tarfile.open(sys.argv[1]): print(m.name[:3], m.size, m.uid, m.gid, oct(m.mode), m.type)\n",
                 {Data("plain.tar").string()}),
      "a.t 6 0 0 0o644 b'\\x00'\nmod 10 0 0 0o750 b'\\x00'\nnnn 4 0 0 0o644 b'\\x00'\n"
      "sub 1500 0 0 0o644 b'\\x00'\nsub 0 0 0 0o644 b'\\x00'\n");

  // Listed by the library itself: one element per file, owners zero and empty, type 0.
  Variable* desc = Fresh();
  ASSERT_EQ(List("plain.tar", desc), 5);
  const char* names[] = {"a.txt", "mode.sh", nullptr, "sub/b.bin", "sub/deeper/empty"};
  for (int32_t i = 1; i <= 5; i++) {
    Variable* entry = element(desc, i);
    // nullptr marks the long entry, whose 99-character name is built here rather than written out.
    std::string name = names[i - 1] ? names[i - 1] : std::string(99, 'n');
    EXPECT_EQ(text(member(entry, "name")), name);
    EXPECT_EQ(integer(member(entry, "size")), int32_t(expected[name].size()));
    EXPECT_EQ(integer(member(entry, "mode")), name == "mode.sh" ? 0750 : 0644);
    for (const char* zero : {"uid", "gid", "type", "majordev", "minordev"}) EXPECT_EQ(integer(member(entry, zero)), 0);
    for (const char* empty : {"link", "user", "group"}) EXPECT_EQ(text(member(entry, empty)), "");
  }
  struct stat status {};
  ASSERT_EQ(stat(Data("tree/a.txt").c_str(), &status), 0);
  // The timestamp is the source file's mtime, compared against stat of the original file in the
  // tree.
  EXPECT_EQ(integer(member(element(desc, 1), "timestamp")), int32_t(status.st_mtime));
}

TEST_F(TarTest, CompressedArchiveIsBzip2OfThePlainOne) {
  MakeTree("tree");
  ASSERT_EQ(Create("plain.tar", "tree", ""), 1);
  struct Case {
    const char* flags;
    bool compressed;
  } cases[] = {{"compress", true},   {"COMPRESS", true}, {"CoMpReSs", true},
               {"compressx", false}, {"", false},        {"bzip2", false}};
  std::string plain = test::read_file(Data("plain.tar"));
  // The compressed archive must be byte-identical to bzip2 -2 of the plain archive. This pins both
  // the block size and a deterministic output.
  std::string reference = run({bzip2, "-2", "-c", Data("plain.tar").string()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(Create("made", "tree", c.flags), 1);
    EXPECT_EQ(test::read_file(Data("made")), c.compressed ? reference : plain);
  }
  ASSERT_EQ(Create("made.tbz", "tree", "compress"), 1);
  // GNU tar with -j must list the same names as the plain archive, so the stream is ordinary
  // bzip2.
  EXPECT_EQ(run({gnu_tar, "-tjf", Data("made.tbz").string()}), run({gnu_tar, "-tf", Data("plain.tar").string()}));
  EXPECT_EQ(run_python("import sys, tarfile\nprint(len(tarfile.open(sys.argv[1], 'r:bz2').getnames()))\n",
                       {Data("made.tbz").string()}),
            "5\n");
}

TEST_F(TarTest, EmptyDirectoryGivesEmptyArchive) {
  // The directory holds only a dot directory, so nothing is archived.
  fs::create_directories(Data("empty/.only_hidden"));
  for (const char* flags : {"", "compress"}) {
    ASSERT_EQ(Create("empty.tar", "empty", flags), 1) << flags;
    // Even with compression the result is zero bytes, with no bzip2 stream around an empty
    // archive.
    EXPECT_EQ(fs::file_size(Data("empty.tar")), 0u) << flags;
  }
  Variable* desc = Fresh();
  EXPECT_EQ(List("empty.tar", desc), 0);
  // Listing an empty archive gives 0 entries, but extracting it still succeeds.
  EXPECT_EQ(Extract("empty.tar", "out"), 1);
}

TEST_F(TarTest, ScriptLocationAndArchiveOfTheScriptDirectory) {
  fs::create_directories(Script("pages"));
  test::write_file(Script("pages/p.tn"), "page");
  ASSERT_EQ(Create("pages.tar", "pages", "", "SCRIPT"), 1);
  EXPECT_TRUE(fs::exists(Script("pages.tar")));
  // Both paths resolve under the script root. Nothing is written under the data root.
  EXPECT_FALSE(fs::exists(Data("pages.tar")));
  EXPECT_EQ(run({gnu_tar, "-tf", Script("pages.tar").string()}), "p.tn\n");
}

TEST_F(TarTest, GnuTarArchivesExtract) {
  auto expected = MakeTree("src", false);
  fs::permissions(Data("src/sub/deeper"), fs::perms(0700));
  fs::permissions(Data("src/a.txt"), fs::perms(0604));
  // "." makes GNU tar store names starting with "./" and include directory entries and dot files.
  // Extraction must accept all of these.
  run({gnu_tar, "-cf", Data("g.tar").string(), "-C", Data("src").string(), "."});
  // g.dat is bzip2-compressed despite its neutral name, so tar_extract must tell compression from
  // the contents, not the extension.
  run({gnu_tar, "-cjf", Data("g.dat").string(), "-C", Data("src").string(), "."});
  for (const char* archive : {"g.tar", "g.dat"}) {
    SCOPED_TRACE(archive);
    std::string out = std::string("out_") + archive;
    ASSERT_EQ(Extract(archive, out), 1);
    auto extracted = files_below(Data(out));
    for (const auto& [name, bytes] : expected) EXPECT_EQ(extracted[name], bytes) << name;
    // Unlike tar_create, extraction keeps dot files that are present in the archive.
    EXPECT_EQ(test::read_file(Data(out + "/.hidden")), "no");
    EXPECT_EQ(mode_of(Data(out + "/a.txt")), 0604);
    EXPECT_EQ(mode_of(Data(out + "/mode.sh")), 0750);
    // A directory's mode from its entry is applied too: 0700 here.
    EXPECT_EQ(mode_of(Data(out + "/sub/deeper")), 0700);
  }
}

TEST_F(TarTest, GnuTarEntryTypesAreListed) {
  Write("src/dir/file", "data");
  fs::create_symlink("file", Data("src/dir/soft"));
  fs::create_hard_link(Data("src/dir/file"), Data("src/dir/hard"));
  // --no-recursion limits the archive to exactly these four entries, in this order.
  run({gnu_tar, "-cf", Data("types.tar").string(), "-C", Data("src").string(), "--no-recursion", "dir/", "dir/file",
       "dir/soft", "dir/hard"});
  Variable* desc = Fresh();
  ASSERT_EQ(List("types.tar", desc), 4);
  std::vector<std::pair<std::string, int32_t>> listed;
  for (int32_t i = 1; i <= 4; i++)
    listed.emplace_back(text(member(element(desc, i), "name")), integer(member(element(desc, i), "type")));
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, int32_t>>{
                        {"dir/", 3}, {"dir/file", 0}, {"dir/soft", 2}, {"dir/hard", 1}}));
  EXPECT_EQ(text(member(element(desc, 3), "link")), "file");
  // A symbolic link's link field holds its stored target as written, "file". A hard link's holds
  // the archive path of its target, "dir/file".
  EXPECT_EQ(text(member(element(desc, 4), "link")), "dir/file");
  EXPECT_EQ(text(member(element(desc, 2), "user")), "root");
  // Links are passed over when extracting.
  ASSERT_EQ(Extract("types.tar", "out"), 1);
  EXPECT_EQ(test::read_file(Data("out/dir/file")), "data");
  // symlink_status is used so that even a dangling link created at extraction would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Data("out/dir/soft"))));
  EXPECT_FALSE(fs::exists(Data("out/dir/hard")));
}

TEST_F(TarTest, ExtractionMakesParentsAndAppliesPermissionBitsOnly) {
  PythonArchive("modes.tar", {{"a/b/c.txt", 0600, "c"}, {"d/", 01777, ""}, {"d/s", 04755, "s"}, {"g", 02640, "g"}});
  ASSERT_EQ(Extract("modes.tar", "x"), 1);
  // Parents the archive never lists are created with 0755.
  EXPECT_EQ(mode_of(Data("x/a")), 0755);
  EXPECT_EQ(mode_of(Data("x/a/b")), 0755);
  EXPECT_EQ(mode_of(Data("x/a/b/c.txt")), 0600);
  EXPECT_EQ(test::read_file(Data("x/a/b/c.txt")), "c");
  // Only the 0777 bits are applied: sticky (01777 becomes 0777), setuid (04755 becomes 0755) and
  // setgid (02640 becomes 0640) are all dropped.
  EXPECT_EQ(mode_of(Data("x/d")), 0777);
  EXPECT_EQ(mode_of(Data("x/d/s")), 0755);
  EXPECT_EQ(mode_of(Data("x/g")), 0640);
}

TEST_F(TarTest, NamesLeavingTheTargetAreRefused) {
  PythonArchive("escape.tar", {{"../up.txt", 0644, "1"},
                               {"/abs.txt", 0644, "2"},
                               {"a/../../up2.txt", 0644, "3"},
                               {"..\\up3.txt", 0644, "4"},
                               {"\\abs2.txt", 0644, "5"},
                               {"a\\..\\..\\up4.txt", 0644, "6"},
                               {"ok/fine.txt", 0644, "7"}});
  fs::create_directories(Data("deep/target"));
  // Refused entries are skipped rather than failing the run, so extraction still returns 1.
  ASSERT_EQ(Extract("escape.tar", "deep/target"), 1);
  std::vector<std::string> everything;
  for (const auto& entry : fs::recursive_directory_iterator(Data()))
    everything.push_back(fs::relative(entry.path(), Data()).string());
  std::sort(everything.begin(), everything.end());
  // Nothing appears outside deep/target. No "a" directory is left from a/../../up2.txt, and
  // backslash forms count as separators too.
  EXPECT_EQ(everything, (std::vector<std::string>{"deep", "deep/target", "deep/target/ok", "deep/target/ok/fine.txt",
                                                  "escape.tar"}));
}

TEST_F(TarTest, SymbolicLinksOutOfTheTargetAreNotFollowed) {
  fs::create_directories(Data("outside"));
  fs::create_directories(Data("target/real"));
  // away and file.txt lead out of the target. inside is a link that stays within it.
  fs::create_directory_symlink("../outside", Data("target/away"));
  fs::create_symlink("../outside/file.txt", Data("target/file.txt"));
  fs::create_directory_symlink("real", Data("target/inside"));
  PythonArchive("links.tar", {{"away/evil.txt", 0644, "e"},
                              {"away/new/evil.txt", 0644, "e"},
                              {"file.txt", 0644, "f"},
                              {"inside/ok.txt", 0644, "ok"}});
  ASSERT_EQ(Extract("links.tar", "target"), 1);
  // Neither away/... nor file.txt writes anything into outside.
  EXPECT_TRUE(fs::is_empty(Data("outside")));
  // A link that stays inside the target is followed, so inside/ok.txt lands in real/.
  EXPECT_EQ(test::read_file(Data("target/real/ok.txt")), "ok");
}

TEST_F(TarTest, DamagedArchivesFailAndCloseTheirFiles) {
  Write("two/a.bin", pattern(1500, 2));
  Write("two/b.bin", pattern(700, 3));
  ASSERT_EQ(Create("two.tar", "two", ""), 1);
  ASSERT_EQ(Create("two.tbz", "two", "compress"), 1);
  std::string plain = test::read_file(Data("two.tar"));
  std::string packed = test::read_file(Data("two.tbz"));
  // Each entry is a 512-byte header plus data rounded up to whole blocks: 1500 bytes take 1536 and
  // 700 take 1024. Nothing follows the last entry, so the second header starts at offset 2048.
  ASSERT_EQ(plain.size(), 512u + 1536 + 512 + 1024);
  std::string flipped = packed;
  // One byte in the middle of the bzip2 stream is altered.
  flipped[packed.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
  } cases[] = {
      {"whole", plain, 1},
      {"whole compressed", packed, 1},
      {"cut in the data", plain.substr(0, 2048 + 512 + 300), 0},
      {"cut after a header", plain.substr(0, 2048 + 512), 0},
      {"cut in a header", plain.substr(0, 2048 + 100), 0},
      {"compressed cut short", packed.substr(0, packed.size() / 2), 0},
      {"compressed with a bad byte", flipped, 0},
      {"wrong checksum", plain.substr(0, 2048) + std::string(1, char(plain[2048] ^ 1)) + plain.substr(2049), 0},
  };
  // Failing extractions must close every file they opened, so the descriptor count must match
  // after each case.
  int descriptors = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(Data("damaged"), c.bytes);
    // Output from the previous case is removed so each result stands alone.
    fs::remove_all(Data("out"));
    EXPECT_EQ(Extract("damaged", "out"), c.result);
    EXPECT_EQ(open_descriptors(), descriptors);
  }
  // A checksum mismatch ends the listing there.
  Write("three/c.txt", "c");
  Write("three/d.txt", "d");
  Write("three/e.txt", "e");
  ASSERT_EQ(Create("three.tar", "three", ""), 1);
  std::string three = test::read_file(Data("three.tar"));
  // Each one-byte file takes a header and one data block, 1024 bytes in all, so offset 2048 is the
  // third header. Its first byte is altered, breaking its checksum.
  three[2048] ^= 1;
  test::write_file(Data("three.tar"), three);
  EXPECT_EQ(List("three.tar", Fresh()), 2);
}

TEST_F(TarTest, NumbersBeyondThirtyOneBitsAreRefused) {
  // A valid first entry, ok.txt holding "hi", precedes each bad header. This shows what happens to
  // entries read before the refusal.
  std::string first = header_block("ok.txt", std::string("00000000002") + '\0', std::string("00000000000") + '\0') +
                      std::string("hi") + std::string(510, '\0');
  struct Case {
    const char* name;
    std::string size, mtime;
  } cases[] = {
      {"size of 2^31", std::string("20000000000") + '\0', std::string("00000000000") + '\0'},
      {"size of 8^11 - 1", std::string("77777777777") + '\0', std::string("00000000000") + '\0'},
      {"time of 2^32", std::string("00000000001") + '\0', std::string("40000000000") + '\0'},
      {"negative size", std::string("-0000000001") + '\0', std::string("00000000000") + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1024 zero bytes follow the bad header so the archive ends with whole blocks.
    test::write_file(Data("big.tar"), first + header_block("big", c.size, c.mtime) + std::string(1024, '\0'));
    Variable* desc = Fresh();
    // Listing stops at the bad header and counts only ok.txt.
    EXPECT_EQ(List("big.tar", desc), 1);
    fs::remove_all(Data("out"));
    EXPECT_EQ(Extract("big.tar", "out"), 0);
    // Extraction fails, but ok.txt, written before the bad header was reached, stays on disk.
    EXPECT_EQ(test::read_file(Data("out/ok.txt")), "hi");
  }
}

TEST_F(TarTest, TheArchiveIsNeverArchivedItself) {
  MakeTree("tree");
  for (const char* flags : {"", "compress"}) {
    SCOPED_TRACE(flags);
    // The archive is created inside the tree it archives. Both passes must leave it out, even the
    // second, when self.tar already exists from the first.
    ASSERT_EQ(Create("tree/self.tar", "tree", flags), 1);
    EXPECT_EQ(run_python("import sys, tarfile\nprint(' '.join(tarfile.open(sys.argv[1]).getnames()))\n",
                         {Data("tree/self.tar").string()}),
              "a.txt mode.sh " + std::string(99, 'n') + " sub/b.bin sub/deeper/empty\n");
  }
}

// A source that yields more than the size its header gives (a pipe whose
// size reads 0) is cut to that size: the entries after it stay in place.
TEST_F(TarTest, DataFollowsTheSizeInTheHeader) {
  Write("grow/a.txt", "first");
  Write("grow/c.txt", "last");
  // stat of a FIFO reports size 0, so its header must say 0 however many bytes the pipe delivers.
  ASSERT_EQ(mkfifo(Data("grow/b.pipe").c_str(), 0644), 0);
  // The archiver may close the pipe before the writer is done with it.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // With SIGPIPE ignored, a write after the archiver has closed the pipe fails with EPIPE instead
  // of ending the test process.
  sigaction(SIGPIPE, &ignore, &previous);
  std::thread writer([path = Data("grow/b.pipe").string()] {
    int fd = -1;
    // A non-blocking open for writing fails while no reader has the FIFO open. It is retried every
    // 10 ms for up to 500 attempts, until the archiver opens it.
    for (int attempt = 0; attempt < 500 && fd < 0; attempt++) {
      fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) usleep(10000);
    }
    // If the archiver never opens the pipe, the writer gives up without writing.
    if (fd < 0) return;
    std::string bytes(5000, 'p');
    if (write(fd, bytes.data(), bytes.size()) < 0) {
      // The only failure allowed is EPIPE, caused by the reader having closed.
      EXPECT_EQ(errno, EPIPE);
    }
    close(fd);
  });
  EXPECT_EQ(Create("grow.tar", "grow", ""), 1);
  writer.join();
  // The previous SIGPIPE disposition is restored only after the writer thread has joined.
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(run({gnu_tar, "-tf", Data("grow.tar").string()}), "a.txt\nb.pipe\nc.txt\n");
  EXPECT_EQ(run_python("import sys, tarfile\nprint([(m.name, m.size) for m in tarfile.open(sys.argv[1])])\n",
                       {Data("grow.tar").string()}),
            "[('a.txt', 5), ('b.pipe', 0), ('c.txt', 4)]\n");
}

TEST_F(TarTest, CreateDeletesOnlyAnArchiveItOpened) {
  // A failed walk removes the archive it truncated.
  Write("keep.tar", "old");
  // The source directory is missing, so the walk fails. keep.tar, already opened and truncated, is
  // removed.
  EXPECT_EQ(Create("keep.tar", "missing", ""), 0);
  EXPECT_FALSE(fs::exists(Data("keep.tar")));

  // An existing file that cannot be opened for writing (a socket) stays.
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Bound from inside the data root: a socket's path has room for 107 bytes
  // only, and the test's scratch directory may be deeper than that.
  const std::string name = "sock.tar";
  std::copy(name.begin(), name.end(), address.sun_path);
  fs::path previous = fs::current_path();
  // Binding uses a relative name, so the process's working directory is changed just around bind
  // and restored at once.
  fs::current_path(Data("."));
  int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  fs::current_path(previous);
  ASSERT_EQ(bound, 0) << std::strerror(errno);
  MakeTree("tree");
  EXPECT_EQ(Create("sock.tar", "tree", ""), 0);
  // Opening a socket for writing fails, so Create returns 0 and leaves the socket file in place.
  EXPECT_TRUE(fs::is_socket(Data("sock.tar")));
  close(listener);
}

}  // namespace
