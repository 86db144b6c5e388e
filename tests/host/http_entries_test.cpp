// The test host's HTTP entries, called as a library calls them, against a
// scripted loopback server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/BuiltinInterface.h"
#include "tests/host/HttpHost.h"
#include "tests/host/TestHost.h"
#include "tests/support/LoopbackServer.h"

namespace {

using test::LoopbackServer;

std::string url_of(const LoopbackServer& server, const char* path) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// Members initialize in declaration order, so `blocks` records the host's outstanding block count
// before `program` exists, and later checks measure only what the test itself opened.
struct HttpEntriesTest : testing::Test {
  int64_t blocks = testhost::outstanding_blocks();
  testhost::Program program;
};

TEST_F(HttpEntriesTest, GetReadsStatusLengthAndBody) {
  // The body arrives in two scripted steps, the second being the zero-size closing chunk; with
  // chunked encoding there is no declared length, so the length check below expects -1.
  LoopbackServer server({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n"}, {"0\r\n\r\n"}});
  TnHTTPResponse* response =
      tnNetwork_HTTP_Request(program.Handle(), "GET", url_of(server, "/file.txt").c_str(), 1.1, nullptr, nullptr, 0);
  ASSERT_NE(response, nullptr) << testhost::http_request_error();
  // An open response holds exactly one host block, which `tnHTTPResponse_Close` must give back.
  EXPECT_EQ(testhost::outstanding_blocks() - blocks, 1);  // until the library closes it
  EXPECT_EQ(tnHTTPResponse_Status_Code(response), 200);
  EXPECT_EQ(tnHTTPResponse_Content_Length(response), -1);
  char buffer[64];
  std::string body;
  // Reading stops at the first count of 0 or less; the cap of 100 reads keeps a read that never
  // ends the body from looping forever.
  for (int32_t count, reads = 0; reads < 100 && (count = tnHTTPResponse_Read(response, buffer, sizeof buffer)) > 0;
       ++reads)
    body.append(buffer, size_t(count));
  EXPECT_EQ(body, "body");
  tnHTTPResponse_Close(response);
  EXPECT_EQ(testhost::outstanding_blocks(), blocks);
  // Only the request line is compared: "GET /file.txt HTTP/1.1\r\n" is 4 + 9 + 9 + 2 = 24
  // characters, and the headers after it are not checked here.
  EXPECT_EQ(server.Request().substr(0, 24), "GET /file.txt HTTP/1.1\r\n");
}

TEST_F(HttpEntriesTest, PostSendsHeadersAndBody) {
  // An HTTP/1.0 reply with Content-Length 4, so the length is known up front and the body ends
  // after four bytes.
  LoopbackServer server({{"HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}});
  TnHTTPResponse* response = tnNetwork_HTTP_Request(program.Handle(), "POST", url_of(server, "/f").c_str(), 1.0,
                                                    "X-Test: 1\r\n", "a=b", -1);
  ASSERT_NE(response, nullptr) << testhost::http_request_error();
  EXPECT_EQ(tnHTTPResponse_Status_Code(response), 404);
  EXPECT_EQ(tnHTTPResponse_Content_Length(response), 4);
  char buffer[16];
  EXPECT_EQ(tnHTTPResponse_Read(response, buffer, sizeof buffer), 4);
  // A read after the whole declared body returns 0, marking the end of the body rather than an
  // error.
  EXPECT_EQ(tnHTTPResponse_Read(response, buffer, sizeof buffer), 0);
  tnHTTPResponse_Close(response);
  std::string host = "127.0.0.1:" + std::to_string(server.Port());
  // The expected text fixes the header order the entry produces: Host, an empty Content-Type,
  // Content-Length, the caller's extra header text verbatim, a blank line, then the body.
  EXPECT_EQ(server.Request(), "POST /f HTTP/1.0\r\nHost: " + host +
                                  "\r\nContent-Type: \r\nContent-Length: 3\r\nX-Test: 1\r\n\r\na=b");
}

// Three kinds of failure each give a null response: a malformed URL, a refused connect and a
// server that never answers.
TEST_F(HttpEntriesTest, FailuresGiveNoResponse) {
  EXPECT_EQ(tnNetwork_HTTP_Request(program.Handle(), "GET", "not a url", 1.1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(testhost::http_request_error(), "Malformed URL");
  std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/";
  EXPECT_EQ(tnNetwork_HTTP_Request(program.Handle(), "GET", refused.c_str(), 1.1, nullptr, nullptr, 0), nullptr);
  // With false this server sends nothing, so the request can only end by its time-out.
  LoopbackServer silent({}, false);
  // The time-out is cut to one second so the test ends quickly, then set back to 10 for later
  // tests; the error is checked after the reset, so the reset must leave the last error text in
  // place.
  testhost::set_http_timeout(1);
  EXPECT_EQ(tnNetwork_HTTP_Request(program.Handle(), "GET", url_of(silent, "/").c_str(), 1.1, nullptr, nullptr, 0),
            nullptr);
  testhost::set_http_timeout(10);
  EXPECT_EQ(testhost::http_request_error(), "Read Timeout");
  // None of the three failures leaves a host block behind.
  EXPECT_EQ(testhost::outstanding_blocks(), blocks);
}

TEST_F(HttpEntriesTest, CutBodyReportsItsError) {
  // Content-Length promises 100 bytes, but only "part" is sent before the server closes.
  LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"}});
  TnHTTPResponse* response =
      tnNetwork_HTTP_Request(program.Handle(), "GET", url_of(server, "/").c_str(), 1.1, nullptr, nullptr, 0);
  ASSERT_NE(response, nullptr);
  char buffer[200];
  EXPECT_EQ(tnHTTPResponse_Read(response, buffer, sizeof buffer), 4);
  // The short body makes the next read fail with -1 rather than return 0, since 0 would mean a
  // complete body.
  EXPECT_EQ(tnHTTPResponse_Read(response, buffer, sizeof buffer), -1);
  int32_t length = 0;
  EXPECT_STREQ(tnHTTPResponse_Error(response, &length), "Read Error: Connection closed by remote host");
  // `length` receives the text's length without the NUL: "Read Error: " (12) plus "Connection
  // closed by remote host" (32) is 44.
  EXPECT_EQ(length, 44);
  tnHTTPResponse_Close(response);
}

// An HTTPS request the server refuses (it speaks plain HTTP), then the
// program's normal end: the exit status is 0 only if the host's application,
// a static ended after OpenSSL's own clean-up at exit, no longer frees its
// TLS context then.
[[noreturn]] void refused_https_request_then_exit() {
  // Set inside the inner scope so the server and program are destroyed before `std::exit` runs the
  // static clean-up this test is about.
  bool refused;
  {
    LoopbackServer plain({{"HTTP/1.0 400 Bad Request\r\n\r\n"}}, true, 1, false);
    testhost::Program program;
    std::string url = "https://127.0.0.1:" + std::to_string(plain.Port()) + "/";
    // `rfind` from position 0 tests for a prefix: it returns 0 only when the error text starts
    // with "Error establishing SSL connection: ".
    refused = !tnNetwork_HTTP_Request(program.Handle(), "GET", url.c_str(), 1.1, nullptr, nullptr, 0) &&
              testhost::http_request_error().rfind("Error establishing SSL connection: ", 0) == 0;
  }
  // Code 2 separates a request that was not refused as expected from a failure during the clean-up
  // that `std::exit` runs.
  std::exit(refused ? 0 : 2);
}

TEST(HttpsEntries, AProgramThatMadeAnHttpsRequestEndsNormally) {
  // A fresh process, so that OpenSSL starts after the host's application as
  // in a program whose first request is this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any stderr output; only exit code 0 counts.
  EXPECT_EXIT(refused_https_request_then_exit(), testing::ExitedWithCode(0), "");
}

}  // namespace
