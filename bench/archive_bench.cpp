// TNBArchive through the test host against the standard tools: tar_create
// with bzip2 on a generated tree against `tar -cf - | bzip2 -2`, and XML
// parsing against Python's expat-based ElementTree. ARCHIVE_BENCH_MB (100)
// and XML_BENCH_MB (50) set the input sizes. Each run's time is the processor
// time it took (user and system, of this process or of the tools it ran), so
// that a loaded machine weighs on both sides alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

// The process environment, handed to every program that posix_spawn starts.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The variable gives mebibytes and the shift by 20 turns them into bytes. For example "8" gives
// 8388608. An unset or empty variable uses fallback.
int64_t megabytes(const char* variable, int64_t fallback) {
  const char* text = std::getenv(variable);
  return (text && *text ? std::atoll(text) : fallback) << 20;
}

// Text-like bytes: words from a small vocabulary with numbers, as logs and sources are.
std::string text_like(size_t size, uint32_t seed) {
  static const char* words[] = {"archive", "entry", "header", "block", "stream", "value", "name", "size",
                                "mode",    "time",  "record", "field", "index",  "page",  "tag",  "element"};
  // Room for the last word, separator and number, which may overshoot size before the resize trims
  // the text to exactly size.
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) {
    // A linear congruential step. The word, the separator and the optional number each come from
    // different bits of the same state.
    seed = seed * 1103515245u + 12345u;
    out += words[(seed >> 16) % 16];
    out += (seed >> 8) % 7 == 0 ? '\n' : ' ';
    if ((seed >> 4) % 5 == 0) out += std::to_string(seed % 100000);
  }
  out.resize(size);
  return out;
}

// A tree of about total bytes: 20 directories of 50 files each, sizes varying.
void make_tree(const fs::path& root, int64_t total) {
  // 20 directories times 50 files makes 1000 files. Each size lies between per_file / 2 and 3 *
  // per_file / 2, so the tree averages about total. With 100 MiB, per_file is 104857.
  int64_t per_file = total / 1000;
  uint32_t seed = 1;
  for (int d = 0; d < 20; d++) {
    fs::path dir = root / ("dir" + std::to_string(d)) / "nested";
    fs::create_directories(dir);
    for (int f = 0; f < 50; f++) {
      // The updated seed also seeds text_like, so each file gets different content.
      size_t size = size_t(per_file / 2 + (seed = seed * 69069u + 1) % uint32_t(per_file));
      std::ofstream(dir / ("file" + std::to_string(f) + ".txt"), std::ios::binary) << text_like(size, seed);
    }
  }
}

std::string make_xml(int64_t total) {
  std::string xml = "<?xml version=\"1.0\"?>\n<records>\n";
  uint32_t seed = 7;
  // Records are added until the text reaches total, so the file ends slightly larger than total.
  for (int64_t n = 0; int64_t(xml.size()) < total; n++) {
    seed = seed * 1103515245u + 12345u;
    xml += "  <record id=\"" + std::to_string(n) + "\" kind=\"k" + std::to_string(seed % 9) + "\">\n    <name>" +
           text_like(12 + seed % 20, seed) + "</name>\n    <value>" + std::to_string(seed % 100000) +
           "</value>\n    <note>" + text_like(40 + seed % 80, seed + 1) + "</note>\n  </record>\n";
  }
  return xml + "</records>\n";
}

// Runs the programs as a pipeline, the last one's output into out_path; true when all succeeded.
bool pipeline(const std::vector<std::vector<std::string>>& commands, const std::string& out_path) {
  // The read end of the previous pipe, which becomes the next command's standard input; -1 for the
  // first command.
  int input = -1;
  std::vector<pid_t> children;
  for (size_t i = 0; i < commands.size(); i++) {
    int fds[2] = {-1, -1};
    bool last = i + 1 == commands.size();
    // Close-on-exec keeps stray pipe ends out of later children. The dup2 in the file actions
    // gives each child its own standard input and output without that flag.
    int output =
        last ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : (pipe2(fds, O_CLOEXEC), fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // A copy, because argv needs non-const char pointers.
    std::vector<std::string> texts = commands[i];
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so commands name full paths. A failed start leaves no pid,
    // and the size check at the end then reports failure.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) children.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copies so that only the children hold the pipe ends. Otherwise a
    // reader would never see end of file.
    close(output);
    if (input >= 0) close(input);
    input = fds[0];
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    // ok comes last in the expression, so every child is still waited for after a failure. The
    // children's times only count in RUSAGE_CHILDREN once they have been waited for.
    ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok && children.size() == commands.size();
}

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  // Converts a timeval to seconds, so that user and system time can be added.
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs body and reports the processor time of who (RUSAGE_SELF or RUSAGE_CHILDREN).
template <typename Body>
void timed(benchmark::State& state, int who, Body body) {
  double before = cpu_seconds(who);
  body();
  // With UseManualTime this difference becomes the reported time, in place of wall-clock time.
  state.SetIterationTime(cpu_seconds(who) - before);
}

struct Fixture {
  testhost::Program program;
  fs::path data;
  int64_t tree_bytes = megabytes("ARCHIVE_BENCH_MB", 100);
  int64_t xml_bytes = megabytes("XML_BENCH_MB", 50);

  // A program that fails to load aborts the whole run, since no benchmark could call it.
  Fixture() : data(program.DataRoot()) {
    if (!program.Load(std::string(TARN_LIB_DIR) + "/TNBArchive.so")) std::abort();
    make_tree(data / "tree", tree_bytes);
    std::ofstream(data / "big.xml", std::ios::binary) << make_xml(xml_bytes);
  }
};

Fixture& fixture() {
  // Built on first use, so the tree and the XML are generated once and shared by every benchmark.
  static Fixture instance;
  return instance;
}

void BM_TarCreateBzip2(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    testhost::Arguments arguments;
    arguments.Text("lib.tar.bz2").Text("data").Text("tree").Text("data").Text("compress");
    timed(state, RUSAGE_SELF, [&] {
      // tar_create counts as failed unless it returns 1.
      if (f.program.Call("tar_create", arguments)->Value_Integer() != 1) state.SkipWithError("tar_create failed");
    });
  }
  // Counts the requested tree size, not the exact bytes written.
  state.SetBytesProcessed(state.iterations() * f.tree_bytes);
}

void BM_TarPipeBzip2Command(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    timed(state, RUSAGE_CHILDREN, [&] {
      // The same tree, taken relative to the data directory, goes through tar and then bzip2 at
      // level 2 into cmd.tar.bz2.
      if (!pipeline({{"/usr/bin/tar", "-cf", "-", "-C", f.data.string(), "tree"}, {"/usr/bin/bzip2", "-2"}},
                    (f.data / "cmd.tar.bz2").string()))
        state.SkipWithError("tar | bzip2 failed");
    });
  }
  state.SetBytesProcessed(state.iterations() * f.tree_bytes);
}

void BM_XmlParse(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Created before the timer starts, so its allocation is not counted in the parse time.
    auto* output = new Variable("", 0);
    testhost::Arguments arguments;
    arguments.Text("big.xml").Text("data").Add(output);
    timed(state, RUSAGE_SELF, [&] {
      if (f.program.Call("xml_parse", arguments)->Value_Integer() != 1) state.SkipWithError("xml_parse failed");
    });
    output->Release();  // the host frees the tree, outside the parse
  }
  // Uses the real file size, because make_xml overshoots xml_bytes.
  state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(f.data / "big.xml")));
}

void BM_PythonElementTreeParse(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    timed(state, RUSAGE_CHILDREN, [&] {
      // Only the parse is timed; Python's startup is counted too, since the child's whole
      // processor time is taken.
      if (!pipeline({{"/usr/bin/python3", "-c", "import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])",
                      (f.data / "big.xml").string()}},
                    "/dev/null"))
        state.SkipWithError("python failed");
    });
  }
  state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(f.data / "big.xml")));
}

// One pass per run, repeated three times, with the time each run reports through timed.
BENCHMARK(BM_TarCreateBzip2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TarPipeBzip2Command)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PythonElementTreeParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace
