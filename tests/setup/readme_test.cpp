// The README shows what is true: every ```tarn block compiles, by the real
// tnc1 from a directory of its own, with no message (a block written
// ```tarn <path> is also put at that path first, so that the pages can
// include it), and every command of a ```console block prints what it shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

// A ```console block: "$ " lines are commands, run from the top directory
// with the build's programs; the lines after one are what it prints, in
// order, where "..." stands for lines left out.
struct Session {
  int line;  // of the command in README.md
  std::vector<std::string> command, shown;
};

std::vector<Session> readme_sessions() {
  std::vector<Session> sessions;
  std::istringstream lines(test::read_file(fs::path(TARN_SOURCE_DIR) / "README.md"));
  bool open = false;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (!open) {
      open = line == "```console";
    } else if (line == "```") {
      open = false;
    } else if (line.rfind("$ ", 0) == 0) {
      Session session{number, {}, {}};
      std::istringstream words(line.substr(2));
      for (std::string word; words >> word;) session.command.push_back(word);
      sessions.push_back(session);
    } else if (!sessions.empty()) {
      sessions.back().shown.push_back(line);
    }
  }
  return sessions;
}

TEST(Readme, EverySessionPrintsWhatItShows) {
  std::vector<Session> sessions = readme_sessions();
  ASSERT_FALSE(sessions.empty());
  ASSERT_EQ(chdir(TARN_SOURCE_DIR), 0);
  for (const Session& s : sessions) {
    ASSERT_FALSE(s.command.empty());
    std::string program = std::string(TARN_BIN_DIR) + "/" + fs::path(s.command[0]).filename().string();
    const char* tmp = std::getenv("TMPDIR");
    test::Outcome run = test::run_program(program, s.command,
                                          {"PATH=" TARN_BIN_DIR ":/usr/bin:/bin", "TMPDIR=" + std::string(tmp ? tmp : "")});
    EXPECT_EQ(run.status, 0) << "README.md:" << s.line << "\n" << run.output;
    std::istringstream printed(run.output);
    std::string got;
    for (const std::string& want : s.shown) {
      if (want == "...") continue;
      bool found = false;
      while (!found && std::getline(printed, got)) found = got == want;
      EXPECT_TRUE(found) << "README.md:" << s.line << " shows a line it does not print:\n" << want << "\n"
                         << run.output;
      if (!found) break;
    }
  }
}

}  // namespace
