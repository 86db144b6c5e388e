// The one rule of tnc1 and tnasm for removing an output that failed
// half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/platform/FileSystem.h"
#include "tests/support/Files.h"

namespace {

// Only a regular file, named directly or through a symbolic link, may be removed. Links to a
// device, dangling links, a descriptor name leading to a pipe, a FIFO, a directory and a missing
// path are all refused.
TEST(RemovableOutput, OnlyWhatLeadsToAPlainFile) {
  std::string directory = test::temporary_directory("removable");
  ASSERT_FALSE(directory.empty());
  std::string file = directory + "/out.tnc", to_file = directory + "/to_file",
              to_device = directory + "/to_null",
              dangling = directory + "/dangling", fifo = directory + "/fifo";
  test::write_file(file, "x");
  ASSERT_EQ(symlink(file.c_str(), to_file.c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", to_device.c_str()), 0);
  ASSERT_EQ(symlink((directory + "/missing").c_str(), dangling.c_str()), 0);
  // mkfifo makes a named pipe that exists but is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A descriptor's name leads to a pipe, whatever this test's own output is.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string to_pipe = "/dev/fd/" + std::to_string(ends[1]);
  const struct {
    std::string path;
    bool removable;
  } cases[] = {
      {file, true},      {to_file, true},      {to_device, false},
      {dangling, false}, {"/dev/null", false}, {to_pipe, false},
      {fifo, false},     {directory, false},   {directory + "/missing", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sys::output_may_be_removed(c.path.c_str()), c.removable)
        << c.path;
  // The pipe ends stay open until every case has run, since the /dev/fd name leads to the pipe
  // only while the descriptor is open.
  close(ends[0]);
  close(ends[1]);
  std::filesystem::remove_all(directory);
}

} // namespace
