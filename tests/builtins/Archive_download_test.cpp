// wget and wdownload through the test host against a loopback HTTP server of
// the test's own: status codes, bodies, progress calls, failures.
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>

#include "tests/builtins/Archive_support.h"
#include "tests/support/LoopbackServer.h"

namespace {

using namespace archive_test;

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = char('a' + (i * 7) % 26);
  return bytes;
}

// A loopback server answering each of its connections with one response:
// status line, Content-Length as given, then body (which may be shorter).
std::unique_ptr<test::LoopbackServer> serve(const std::string& status, const std::string& body, size_t length,
                                            int connections = 1) {
  return std::make_unique<test::LoopbackServer>(
      std::vector<test::ServerStep>{{"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) +
                                     "\r\nConnection: close\r\n\r\n" + body}},
      true, connections);
}

std::string url_of(const test::LoopbackServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + "/file";
}

class DownloadTest : public ArchiveTest {
protected:
  int32_t Wget(const std::string& url, const std::string& file) {
    Arguments arguments;
    arguments.Text(url).Text(file).Text("data");
    return CallInteger("wget", arguments);
  }
  int32_t Wdownload(const std::string& url, const std::string& file, const std::string& callback, Variable* data) {
    Arguments arguments;
    arguments.Text(url).Text(file).Text("data").Text(callback).Add(data);
    return CallInteger("wdownload", arguments);
  }
};

TEST_F(DownloadTest, BodiesAndStatusCodes) {
  struct Case {
    const char* status;
    std::string body;
  } cases[] = {
      {"200 OK", pattern(20000)},
      {"404 Not Found", "not here"},
      {"200 OK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto server = serve(c.status, c.body, c.body.size(), 2);
    int32_t status = std::atoi(c.status);
    EXPECT_EQ(Wget(url_of(*server), "got"), status);
    EXPECT_EQ(test::read_file(Data("got")), c.body);
    EXPECT_EQ(Wdownload(url_of(*server), "got2", "", Fresh()), status);
    EXPECT_EQ(test::read_file(Data("got2")), c.body);
  }
}

TEST_F(DownloadTest, FailuresGiveMinusOne) {
  // A body cut short.
  auto short_body = serve("200 OK", pattern(10000), 20000, 2);
  EXPECT_EQ(Wget(url_of(*short_body), "short"), -1);
  EXPECT_EQ(Wdownload(url_of(*short_body), "short2", "", Fresh()), -1);
  // A request that fails creates no file.
  EXPECT_EQ(Wget("http://127.0.0.1:" + std::to_string(test::LoopbackServer::ClosedPort()) + "/file", "never"), -1);
  EXPECT_FALSE(fs::exists(Data("never")));
  // A file that cannot be opened.
  auto ok = serve("200 OK", pattern(20000), 20000, 2);
  EXPECT_EQ(Wget(url_of(*ok), "no/such/dir/file"), -1);
  // A write that fails: the file may not grow past 1000 bytes.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  int32_t status = Wget(url_of(*ok), "full");
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(status, -1);
}

TEST_F(DownloadTest, ProgressCalls) {
  auto server = serve("200 OK", pattern(20000), 20000, 3);
  std::vector<std::pair<int32_t, int32_t>> calls;
  program->Define("progress", [&](const std::vector<Variable*>& arguments, Variable* result) {
    EXPECT_EQ(arguments.size(), 3u);
    calls.emplace_back(arguments[0]->Value_Integer(), arguments[1]->Value_Integer());
    arguments[2]->SetValue_Integer(arguments[2]->Value_Integer() + 1);
    result->SetValue_Integer(1);
    return 1;
  });
  Variable* data = Fresh();
  data->SetValue_Integer(0);
  EXPECT_EQ(Wdownload(url_of(*server), "all", "progress", data), 200);
  EXPECT_EQ(test::read_file(Data("all")), pattern(20000));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(20000, 20000));
  for (size_t i = 1; i < calls.size(); i++) EXPECT_GT(calls[i].first, calls[i - 1].first);
  EXPECT_EQ(data->Value_Integer(), int32_t(calls.size()));  // the caller's own variable

  // A callback that answers 0 at once leaves only the first block.
  program->Define("stop", [&](const std::vector<Variable*>& arguments, Variable* result) {
    calls.emplace_back(arguments[0]->Value_Integer(), arguments[1]->Value_Integer());
    result->SetValue_Integer(0);
    return 1;
  });
  calls.clear();
  EXPECT_EQ(Wdownload(url_of(*server), "first", "stop", Fresh()), 200);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_LE(calls[0].first, 8192);
  EXPECT_EQ(test::read_file(Data("first")), pattern(20000).substr(0, size_t(calls[0].first)));

  // A callback that is not defined stops the transfer after the first block too.
  EXPECT_EQ(Wdownload(url_of(*server), "undefined", "nowhere", Fresh()), 200);
  EXPECT_LE(fs::file_size(Data("undefined")), 8192u);
}

}  // namespace
