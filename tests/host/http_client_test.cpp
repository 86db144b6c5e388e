// The HTTP client against a scripted loopback server: URL splitting, the
// request bytes, and responses with sized, chunked and close-delimited
// bodies, split at awkward places or cut short.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/HTTP.h"
#include "framework/Network.h"
#include "tests/host/HostApplication.h"
#include "tests/support/LoopbackServer.h"

namespace {

using test::LoopbackServer;
using test::ServerStep;

constexpr int32_t timeout = 5;

// A null pointer shows as "(null)" rather than reaching the std::string constructor, so a missing
// part fails its comparison readably instead of crashing the test.
std::string text(const char* data, int32_t length) { return data ? std::string(data, size_t(length)) : "(null)"; }

// The cases show what SplitURL yields: the path loses its leading slash, a query right after the
// host lands in the path, an absent port is empty, scheme and host keep their case, and an
// unclosed bracket is accepted as the host.
TEST(SplitURL, Table) {
  struct Case {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
  } cases[] = {
      {"http://h/a/b", true, "http", "h", "", "a/b"},
      {"https://[::1]:8443/x", true, "https", "[::1]", "8443", "x"},
      {"http://h?q=1", true, "http", "h", "", "?q=1"},
      {"http://h", true, "http", "h", "", ""},
      {"http://h:81", true, "http", "h", "81", ""},
      {"http://h:81?x", true, "http", "h", "81", "?x"},
      {"http://h/", true, "http", "h", "", ""},
      {"HTTP://Host.Example:1/p?q#f", true, "HTTP", "Host.Example", "1", "p?q#f"},
      {"http://[::1", true, "http", "[::1", "", ""},
      {"http://[::1]x/", false, "", "", "", ""},
      {"h/a/b", false, "", "", "", ""},
      {"http:/h/a", false, "", "", "", ""},
      {"http:", false, "", "", "", ""},
      // No header can be smuggled in through the host or the path.
      {"http://h/a\r\nX-Evil: 1", false, "", "", "", ""},
      {"http://h/a b", false, "", "", "", ""},
      {"http://h\n/a", false, "", "", "", ""},
      {"http://h/a\tb", false, "", "", "", ""},
      {"http://h/\x7f", false, "", "", "", ""},
  };
  NetworkHostApplication application(nullptr);
  NetworkManager* manager = application.GetNetworkManager();
  for (const Case& c : cases) {
    const char *scheme, *host, *port, *path;
    int32_t scheme_length, host_length, port_length, path_length;
    bool ok = manager->SplitURL(c.url, -1, &scheme, &scheme_length, &host, &host_length, &port, &port_length, &path,
                                &path_length);
    EXPECT_EQ(ok, c.ok) << c.url;
    // A mismatch in ok is already reported above; the parts are compared only when both sides
    // expect success.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(text(scheme, scheme_length), c.scheme) << c.url;
    EXPECT_EQ(text(host, host_length), c.host) << c.url;
    // With a zero port length the port pointer is not read, so a case without a port compares as
    // empty text.
    EXPECT_EQ(port_length ? text(port, port_length) : "", c.port) << c.url;
    EXPECT_EQ(text(path, path_length), c.path) << c.url;
  }
  const char *scheme, *host, *port, *path;
  int32_t scheme_length, host_length, port_length, path_length;
  ASSERT_TRUE(manager->SplitURL("http://h/abc-tail", 12, &scheme, &scheme_length, &host, &host_length, &port,
                                &port_length, &path, &path_length));
  EXPECT_EQ(text(path, path_length), "abc");
}

class HttpClientTest : public ::testing::Test {
protected:
  std::string Url(const LoopbackServer& server, const std::string& path = "/") {
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
  }

  // The request's bytes as the server saw them.
  std::string Sent(const LoopbackServer& server, const char* method, const std::string& path, const char* body,
                   const char* content_type, const char* extra, double version) {
    // A body or extra headers are passed with length -1, and absent ones with 0. The return value
    // is whatever the connection read back until close, which is the server's scripted reply; the
    // request bytes themselves come from server.Request().
    std::unique_ptr<NetworkConnection> connection(manager->HTTP_Request(
        method, Url(server, path).c_str(), body, content_type, body ? -1 : 0, nullptr, nullptr, nullptr, extra,
        extra ? -1 : 0, version, timeout));
    EXPECT_TRUE(connection) << manager->Error().CStr();
    return connection ? ReadUntilClose(connection.get()) : std::string();
  }

  std::string ReadUntilClose(NetworkConnection* connection) {
    char buffer[256];
    std::string got;
    // The read cap stops a peer that never closes from looping forever, allowing at most 1000 ×
    // 256 bytes. A zero or negative count ends the loop, whether it means end of stream or an
    // error.
    for (int reads = 0; reads < 1000; ++reads) {
      int32_t count = connection->Read(buffer, sizeof buffer, timeout);
      if (count <= 0) break;
      got.append(buffer, size_t(count));
    }
    return got;
  }

  // Declared before manager, so application is built first and manager can be taken from it during
  // member initialization; swapping the two would read an unbuilt object.
  NetworkHostApplication application{nullptr};
  NetworkManager* manager = application.GetNetworkManager();
};

// The versions show the rules: 1.1 adds "Connection: close", 1.0 omits it, 0.9 sends only the
// request line, 12 is sent as 1.1 and -2 as 1.0. An empty path becomes "/", a null content type
// with a body gives an empty header, and "a=1&b=2" gives Content-Length 7.
TEST_F(HttpClientTest, RequestBytes) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    const char* content_type;
    const char* extra;
    double version;
    const char* expected;  // %H stands for the Host value
  } cases[] = {
      {"GET", "/a/b?c=1", nullptr, nullptr, nullptr, 1.1,
       "GET /a/b?c=1 HTTP/1.1\r\nHost: %H\r\nConnection: close\r\n\r\n"},
      {"GET", "", nullptr, nullptr, nullptr, 1.1, "GET / HTTP/1.1\r\nHost: %H\r\nConnection: close\r\n\r\n"},
      {"GET", "?q", nullptr, nullptr, nullptr, 1.0, "GET /?q HTTP/1.0\r\nHost: %H\r\n\r\n"},
      {"POST", "/form", "a=1&b=2", "application/x-www-form-urlencoded", "X-One: 1\r\nX-Two: 2\r\n", 1.1,
       "POST /form HTTP/1.1\r\nHost: %H\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 7\r\nX-One: 1\r\nX-Two: 2\r\nConnection: close\r\n\r\na=1&b=2"},
      {"PUT", "/x", "z", nullptr, nullptr, 1.0,
       "PUT /x HTTP/1.0\r\nHost: %H\r\nContent-Type: \r\nContent-Length: 1\r\n\r\nz"},
      {"GET", "/old", nullptr, nullptr, nullptr, 0.9, "GET /old HTTP/0.9\r\n\r\n"},
      {"GET", "/big", nullptr, nullptr, nullptr, 12, "GET /big HTTP/1.1\r\nHost: %H\r\nConnection: close\r\n\r\n"},
      {"GET", "/neg", nullptr, nullptr, nullptr, -2, "GET /neg HTTP/1.0\r\nHost: %H\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh server with a single 204 reply, so the port in the Host value differs
    // per case and is substituted below.
    LoopbackServer server({{"HTTP/1.0 204 No Content\r\n\r\n"}});
    EXPECT_EQ(Sent(server, c.method, c.path, c.body, c.content_type, c.extra, c.version),
              "HTTP/1.0 204 No Content\r\n\r\n");
    std::string expected = c.expected;
    size_t mark = expected.find("%H");
    // Only the first %H is replaced; it stands for host and port together, as the client writes
    // them.
    if (mark != std::string::npos) expected.replace(mark, 2, "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(server.Request(), expected) << c.path;
  }
}

// The connect completes against the listener's backlog, so the request is
// written before the test accepts and reads it.
TEST_F(HttpClientTest, BracketedIPv6HostConnectsAndKeepsItsBrackets) {
  // The zeroed address asks for port 0, so the kernel picks a free port, which getsockname reads
  // back. Without an IPv6 socket or loopback the test is skipped rather than failed.
  int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0)
    GTEST_SKIP() << "no IPv6 loopback";
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string port = std::to_string(ntohs(address.sin6_port));
  std::unique_ptr<NetworkConnection> connection(
      manager->HTTP_Request("GET", ("http://[::1]:" + port + "/v6").c_str(), nullptr, nullptr, 0, nullptr, nullptr,
                            nullptr, nullptr, 0, 1.1, timeout));
  ASSERT_TRUE(connection) << manager->Error().CStr();
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::string expected = "GET /v6 HTTP/1.1\r\nHost: [::1]:" + port + "\r\nConnection: close\r\n\r\n";
  // The buffer is sized to the expected request. At most that many bytes are read, over at most
  // 100 recv calls, so a short read leaves NULs and the comparison fails.
  std::string got(expected.size(), '\0');
  size_t have = 0;
  for (int reads = 0; reads < 100 && have < got.size(); ++reads) {
    ssize_t count = recv(peer, got.data() + have, got.size() - have, 0);
    if (count <= 0) break;
    have += size_t(count);
  }
  EXPECT_EQ(got, expected);
  close(peer);
  close(listener);
}

// Each failure returns null and leaves its reason in Error(): a bad URL, an unsupported scheme, an
// empty host failing the lookup, and a port nothing accepts on.
TEST_F(HttpClientTest, RequestFailures) {
  struct Case {
    const char* url;
    const char* error;
  } cases[] = {
      {"no-scheme/x", "Malformed URL"},
      {"http://127.0.0.1/a\r\nHost: other", "Malformed URL"},
      {"ftp://127.0.0.1/x", "Unsupported protocol 'ftp'"},
      {"http://:80/x", "Error looking up ''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(manager->HTTP_Request("GET", c.url, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 1.1,
                                    timeout),
              nullptr);
    EXPECT_STREQ(manager->Error().CStr(), c.error) << c.url;
  }
  int port = LoopbackServer::ClosedPort();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(manager->HTTP_Request("GET", url.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 1.1,
                                  timeout),
            nullptr);
  EXPECT_EQ(std::string(manager->Error().CStr()),
            "Error connecting to 127.0.0.1 on port " + std::to_string(port) + ": Connection failed");
}

// Status and content length start at -1, so a Fetch that returns early because the connection
// failed is told apart from a parsed response.
struct Response {
  bool headers_ok = false;
  int32_t status = -1;
  int32_t content_length = -1;
  std::string body;
  int32_t last = 0;  // the result that ended the body: 0 or -1
  std::string error;
  std::vector<std::pair<std::string, std::string>> headers;
};

class HttpResponseTest : public HttpClientTest {
protected:
  // Sends a GET and reads the response in pieces of three bytes.
  Response Fetch(std::vector<ServerStep> script, bool answer = true, int32_t seconds = timeout) {
    // Passing answer as false is used below, with an empty script, to get a server that never
    // replies.
    LoopbackServer server(std::move(script), answer);
    Response response;
    std::unique_ptr<NetworkConnection> connection(manager->HTTP_Request(
        "GET", Url(server).c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 1.1, seconds));
    if (!connection) return response;
    // Status, ContentLength and the header list are taken only after ReadHeaders, which reads the
    // status line and headers from the connection.
    HTTPResponseStream stream(connection.get(), seconds);
    response.headers_ok = stream.ReadHeaders();
    response.status = stream.Status();
    response.content_length = stream.ContentLength();
    for (auto* header = stream.Headers().First(); header; header = stream.Headers().Next())
      response.headers.emplace_back(header->name.CStr(), header->value.CStr());
    // A three-byte buffer forces many small reads, so chunk sizes, data and the CRLF after each
    // chunk straddle read boundaries; the 10000-read cap bounds a runaway stream.
    char buffer[3];
    for (int reads = 0; response.headers_ok && reads < 10000; ++reads) {
      // The final 0 or -1 is kept as last. When the headers fail the loop never runs and last
      // stays 0.
      response.last = stream.Read(buffer, sizeof buffer);
      if (response.last <= 0) break;
      response.body.append(buffer, size_t(response.last));
    }
    response.error = stream.Error().CStr();
    return response;
  }
};

// Content-Length 5 stops the body at "hello" despite the extra bytes. Chunked coding wins over
// Content-Length in either order, reporting -1. The hex size 0x0a gives 10 bytes and ";name=v" is
// ignored, while 80000000 is 2^31 and out of int32 range. Where a chunk's CRLF is cut short or
// wrong the expected body is empty, so chunk data is held back until its terminator checks.
TEST_F(HttpResponseTest, BodyKinds) {
  struct Case {
    const char* name;
    std::vector<ServerStep> script;
    int32_t status;
    int32_t content_length;
    const char* body;
    int32_t last;
    const char* error;
  } cases[] = {
      {"sized", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more"}}, 200, 5, "hello", 0, ""},
      {"sized in pieces", {{"HTTP/1.1 201 Created\r\nContent-"}, {"Length: 4\r"}, {"\n\r\nab"}, {"cd"}},
       201, 4, "abcd", 0, ""},
      {"until close", {{"HTTP/1.0 200 OK\r\n\r\nall of "}, {"this"}}, 200, -1, "all of this", 0, ""},
      {"chunked", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n"}},
       200, -1, "helloabc", 0, ""},
      // Chunk ends, size lines and data split across reads, a CR apart from its LF.
      {"chunked split",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r"},
        {"\nhel"},
        {"lo\r"},
        {"\n"},
        {"3"},
        {"\r\nab"},
        {"c"},
        {"\r"},
        {"\n0\r\n"},
        {"\r"},
        {"\n"}},
       200, -1, "helloabc", 0, ""},
      {"chunk extension and hex",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n0x0a;name=v\r\n0123456789\r\n0\r\n\r\n"}},
       200, -1, "0123456789", 0, ""},
      {"chunked before length",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n2\r\nok\r\n0\r\n\r\n"}},
       200, -1, "ok", 0, ""},
      {"length before chunked",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"}},
       200, -1, "ok", 0, ""},
      {"close inside the length", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"}}, 200, 10, "short", -1,
       "Read Error: Connection closed by remote host"},
      {"close inside a chunk", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabcd"}}, 200, -1, "abcd",
       -1, "Read Error: Connection closed by remote host"},
      {"close inside a chunk end", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r"}}, 200, -1,
       "", -1, "Read Error: Connection closed by remote host"},
      {"bad chunk end", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY3\r\n"}}, 200, -1, "",
       -1, "Invalid chunk terminator"},
      {"chunk size beyond 31 bits", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n80000000\r\n"}},
       200, -1, "", -1, "Invalid chunk size"},
      {"negative chunk size", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\n"}}, 200, -1, "", -1,
       "Invalid chunk size"},
  };
  for (Case& c : cases) {
    Response response = Fetch(c.script);
    // A negative first chunk size already fails inside ReadHeaders, so headers_ok is false, no
    // body is read, and the case's last of -1 is not compared.
    bool first_size_fails = std::string(c.name).find("negative") != std::string::npos;
    EXPECT_EQ(response.headers_ok, !first_size_fails) << c.name;
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.content_length, c.content_length) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
    if (!first_size_fails) {
      EXPECT_EQ(response.last, c.last) << c.name;
    }
    EXPECT_EQ(response.error, c.error) << c.name;
  }
}

// The expected list shows the parsing rules: the status line itself is stored as a name with an
// empty value. Names and values lose surrounding spaces and tabs, and a line without a colon keeps
// an empty value. A bare LF ends a line, and the empty line after "A: b" becomes an empty entry
// rather than ending the headers. Only the first colon splits a line.
TEST_F(HttpResponseTest, HeaderLines) {
  Response response = Fetch({{"HTTP/1.1 404 Not Found \r\n  Server :  tarn test \t\r\nNoColon\r\nX-Empty:\r\n"
                              "A: b\n\nValue: has: colons\r\n\r\n"}});
  ASSERT_TRUE(response.headers_ok);
  EXPECT_EQ(response.status, 404);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"HTTP/1.1 404 Not Found", ""}, {"Server", "tarn test"}, {"NoColon", ""},      {"X-Empty", ""},
      {"A", "b"},                     {"", ""},                {"Value", "has: colons"}};
  EXPECT_EQ(response.headers, expected);
}

// "HTTP/1.1" with no space and status code after it still parses, giving status 0.
TEST_F(HttpResponseTest, StatusLineWithoutBlankGivesZero) {
  Response response = Fetch({{"HTTP/1.1\r\n\r\n"}});
  ASSERT_TRUE(response.headers_ok);
  EXPECT_EQ(response.status, 0);
}

// The server sends nothing, so with a one-second limit ReadHeaders reports a timeout rather than a
// close.
TEST_F(HttpResponseTest, SilentServerTimesOut) {
  Response response = Fetch({}, false, 1);
  EXPECT_FALSE(response.headers_ok);
  EXPECT_EQ(response.error, "Read Timeout");
}

// An empty script with the default answer makes the server close without sending, which
// ReadHeaders reports as a remote close.
TEST_F(HttpResponseTest, CloseBeforeTheStatusLine) {
  Response response = Fetch({});
  EXPECT_FALSE(response.headers_ok);
  EXPECT_EQ(response.error, "Read Error: Connection closed by remote host");
}

}  // namespace
