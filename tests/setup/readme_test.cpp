// The Tarn Script the README shows compiles as shown: every ```tarn block,
// compiled by the real tnc1 from a directory of its own, with no message.
// A block written ```tarn <path> is also put at that path first, so that
// the pages can include it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

struct Snippet {
  int line;          // of the opening fence in README.md
  std::string path;  // where the block is put; empty for a page of its own
  std::string text;
};

std::vector<Snippet> readme_snippets() {
  std::vector<Snippet> snippets;
  std::istringstream lines(test::read_file(fs::path(TARN_SOURCE_DIR) / "README.md"));
  Snippet* open = nullptr;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (open) {
      if (line == "```")
        open = nullptr;
      else
        open->text += line + "\n";
    } else if (line == "```tarn" || line.rfind("```tarn ", 0) == 0) {
      snippets.push_back({number, line.size() > 8 ? line.substr(8) : "", ""});
      open = &snippets.back();
    }
  }
  return snippets;
}

TEST(Readme, EverySnippetCompilesWithoutAMessage) {
  std::vector<Snippet> snippets = readme_snippets();
  ASSERT_FALSE(snippets.empty());
  test::ScratchDir scratch("readme");
  ASSERT_FALSE(scratch.path().empty());
  for (const Snippet& s : snippets) {
    if (s.path.empty()) continue;
    fs::create_directories((scratch / s.path).parent_path());
    test::write_file(scratch / s.path, s.text);
  }
  // Included files are found from the working directory.
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  for (const Snippet& s : snippets) {
    std::string page = s.path.empty() ? "snippet" + std::to_string(s.line) + ".tn" : s.path;
    if (s.path.empty()) test::write_file(scratch / page, s.text);
    test::Outcome run = test::run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-o", "out.tna", page});
    EXPECT_EQ(run.status, 0) << "README.md:" << s.line << "\n" << run.output;
    EXPECT_EQ(run.output, "") << "README.md:" << s.line;
  }
}

}  // namespace
