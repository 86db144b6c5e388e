// The network client's connections against a scripted loopback server:
// lines, reads, writes, time-outs, refused connects, error texts, the
// numeric-address helpers and host-name matching.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "framework/Network.h"
#include "framework/NetworkOutput.h"
#include "tests/host/HostApplication.h"
#include "tests/support/LoopbackServer.h"

namespace {

using test::LoopbackServer;

// The seconds given to every connect, read and write here; it is long enough that only the tests
// meant to time out ever do.
constexpr int32_t timeout = 5;

// A head that the scripted server reads before it answers.
const char head[] = "HEAD\r\n\r\n";

// A configuration whose only non-zero integer is the global time-out; every other id reads as 0.
class GlobalTimeout : public Configuration {
public:
  explicit GlobalTimeout(int32_t seconds) : seconds(seconds) {}
  int32_t GetInteger(int32_t id) override { return id == GlobalTimeoutSeconds ? seconds : 0; }
  int32_t seconds;
};

// Hands the application a configuration, so a time-out of 0 can be resolved from it; the fixture's
// own application is built with nullptr instead.
class ConfiguredApplication : public NetworkHostApplication {
public:
  explicit ConfiguredApplication(Configuration* settings) : NetworkHostApplication(nullptr), settings(settings) {}
  Configuration* GetConfiguration() override { return settings; }
  Configuration* settings;
};

class NetworkTest : public ::testing::Test {
protected:
  // Connects and then writes the head, since the scripted server waits for a head before
  // answering; a failed connect is reported with the manager's error text and gives an empty
  // pointer.
  std::unique_ptr<NetworkConnection> Open(const LoopbackServer& server) {
    std::unique_ptr<NetworkConnection> connection(manager->Connect("127.0.0.1", server.Port(), timeout));
    EXPECT_TRUE(connection) << manager->Error().CStr();
    if (connection) {
      // The length leaves out the array's NUL: `sizeof head` is 9 for the eight characters
      // "HEAD\r\n\r\n".
      EXPECT_EQ(connection->Write(head, int32_t(sizeof head - 1), timeout), int32_t(sizeof head - 1));
    }
    return connection;
  }

  // `manager` comes from `application` and members initialize in declaration order, so these two
  // must stay in this order.
  NetworkHostApplication application{nullptr};
  NetworkManager* manager = application.GetNetworkManager();
};

TEST_F(NetworkTest, LongLineArrivesWholeThroughSmallPeeks) {
  std::string line(1499, 'a');
  LoopbackServer server({{line + "\nrest\n"}});
  auto connection = Open(server);
  String got;
  // The line's 1499 characters plus its line feed make 1500, nearly three times the 512 passed
  // last, so that argument does not cap the line; all 1500 bytes come back.
  ASSERT_EQ(connection->Read_Line(&got, timeout, 512), 1500) << connection->Error().CStr();
  EXPECT_EQ(std::string(got.data, size_t(got.length)), line + "\n");
  // "rest\n" is still waiting after the first line and comes back as 5 bytes.
  ASSERT_EQ(connection->Read_Line(&got, timeout, 512), 5);
  EXPECT_STREQ(got.CStr(), "rest\n");
}

TEST_F(NetworkTest, LineSplitAcrossSegmentsIsJoined) {
  // Three separate writes split the line, with the CR and LF in different segments; the read joins
  // "ab", "c\r" and "\n" into "abc\r\n" and leaves "next" unread.
  LoopbackServer server({{"ab"}, {"c\r"}, {"\nnext"}});
  auto connection = Open(server);
  String got;
  ASSERT_EQ(connection->Read_Line(&got, timeout, 512), 5);
  EXPECT_STREQ(got.CStr(), "abc\r\n");
}

TEST_F(NetworkTest, CloseInTheMiddleOfALineFails) {
  LoopbackServer server({{"partial line"}});
  auto connection = Open(server);
  // Starts non-empty so the test can see that a failed line read clears the string to length 0.
  String got("stale");
  // The bytes before the close have no line feed, so the read fails with -1 instead of returning
  // the partial line.
  EXPECT_EQ(connection->Read_Line(&got, timeout, 512), -1);
  EXPECT_EQ(got.length, 0);
  EXPECT_STREQ(connection->Error().CStr(), "Read Error: Connection closed by remote host");
}

TEST_F(NetworkTest, ReadAfterOrderlyCloseGivesZero) {
  LoopbackServer server({{"xyz"}});
  auto connection = Open(server);
  char buffer[16];
  std::string got;
  int32_t count = 0;
  // Reading stops at the first result of 0 or less; a 0 after all three bytes marks an orderly
  // close, unlike the -1 of an error, and the cap of 10 reads bounds the loop.
  for (int reads = 0; reads < 10 && (count = connection->Read(buffer, sizeof buffer, timeout)) > 0; ++reads)
    got.append(buffer, size_t(count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(got, "xyz");
}

TEST_F(NetworkTest, WritingNothingReturnsAtOnce) {
  LoopbackServer server({});
  auto connection = Open(server);
  // A zero-length write returns 0 without waiting on the socket.
  EXPECT_EQ(connection->Write("", 0, timeout), 0);
}

TEST_F(NetworkTest, SilentServerTimesOut) {
  // With false the server sends nothing, so the one-second line read must end at its time-out.
  LoopbackServer server({}, false);
  auto connection = Open(server);
  String line("stale");
  EXPECT_EQ(connection->Read_Line(&line, 1, 512), -1);
  EXPECT_EQ(line.length, 0);
  EXPECT_STREQ(connection->Error().CStr(), "Read Timeout");
}

// A trickle of bytes without a line feed does not keep a line read alive past its time-out.
TEST_F(NetworkTest, TrickleEndsAtTheTimeOut) {
  // Forty steps, each sending a single "x" with no line feed; bytes keep arriving, yet the
  // one-second limit of the line read must still end it.
  std::vector<test::ServerStep> trickle(40, test::ServerStep{"x", 100});
  LoopbackServer server(trickle);
  auto connection = Open(server);
  String line;
  EXPECT_EQ(connection->Read_Line(&line, 1, 512), -1);
  EXPECT_STREQ(connection->Error().CStr(), "Read Timeout");
}

TEST_F(NetworkTest, TimeOutZeroTakesTheGlobalSetting) {
  GlobalTimeout settings(1);
  ConfiguredApplication configured(&settings);
  LoopbackServer server({}, false);
  std::unique_ptr<NetworkConnection> connection(
      configured.GetNetworkManager()->Connect("127.0.0.1", server.Port(), 0));
  ASSERT_TRUE(connection);
  char buffer[4];
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 0), -1);
  EXPECT_STREQ(connection->Error().CStr(), "Read Timeout");
}

TEST_F(NetworkTest, RefusedConnectIsDetected) {
  int port = LoopbackServer::ClosedPort();
  EXPECT_EQ(manager->Connect("127.0.0.1", port, timeout), nullptr);
  EXPECT_EQ(std::string(manager->Error().CStr()),
            "Error connecting to 127.0.0.1 on port " + std::to_string(port) + ": Connection failed");
}

TEST_F(NetworkTest, UnknownHostFailsTheLookup) {
  // An empty host name fails at the look-up, before any connect, and the text quotes the name in
  // single quotes.
  EXPECT_EQ(manager->Connect("", 80, timeout), nullptr);
  EXPECT_STREQ(manager->Error().CStr(), "Error looking up ''");
  String address;
  // `Get_Host_Address` returns -1 on failure and 1 on success, writing the address back as text.
  EXPECT_EQ(manager->Get_Host_Address("", &address), -1);
  EXPECT_STREQ(manager->Error().CStr(), "Error looking up ''");
  ASSERT_EQ(manager->Get_Host_Address("127.0.0.1", &address), 1);
  EXPECT_STREQ(address.CStr(), "127.0.0.1");
}

// Writing to a peer that has gone raises no SIGPIPE: the write fails instead.
TEST_F(NetworkTest, WriteToClosedPeerFailsWithoutSignal) {
  LoopbackServer server({});
  auto connection = Open(server);
  std::string block(65536, 'w');
  int32_t result = 0;
  // Writes 64 KiB blocks until one fails, pausing 10 ms so the peer's close can take effect; 200
  // tries bound the loop, and reaching the checks at all shows no signal ended the process.
  for (int writes = 0; writes < 200 && result >= 0; ++writes) {
    result = connection->Write(block.data(), int32_t(block.size()), timeout);
    if (result >= 0) usleep(10000);
  }
  EXPECT_EQ(result, -1);
  // `rfind` from position 0 checks that the text starts with "Write Error: ", whatever system text
  // follows.
  EXPECT_EQ(std::string(connection->Error().CStr()).rfind("Write Error: ", 0), 0u);
}

// poll has no descriptor limit: a socket numbered above 1023 still waits and reads.
TEST_F(NetworkTest, DescriptorsAbove1023Work) {
  rlimit limits{};
  getrlimit(RLIMIT_NOFILE, &limits);
  // Raises the soft limit to 1200 where the hard limit allows; if it is still lower, the test is
  // skipped.
  if (limits.rlim_cur < 1200) {
    limits.rlim_cur = std::min<rlim_t>(limits.rlim_max, 1200);
    setrlimit(RLIMIT_NOFILE, &limits);
  }
  if (limits.rlim_cur < 1200) GTEST_SKIP() << "too few descriptors allowed";
  std::vector<int> fillers;
  // 1100 open descriptors push the next socket's number above 1023; they are closed at the end.
  for (int i = 0; i < 1100; ++i) fillers.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  LoopbackServer server({{"late\n", 200}});
  auto connection = Open(server);
  String line;
  EXPECT_EQ(connection->Read_Line(&line, timeout, 512), 5) << connection->Error().CStr();
  for (int descriptor : fillers) close(descriptor);
}

// Keeps the headers a network output hands on.
class HeaderSink : public NullOutput {
public:
  HeaderSink() : NullOutput(nullptr) {}
  // A length below 0 means the name or value ends at its NUL and is measured with `strlen`; each
  // header is kept as "name: value\n".
  int32_t WriteHeader(const char* name, int32_t name_length, int32_t, const char* value, int32_t value_length,
                      int32_t) override {
    headers += std::string(name, name_length < 0 ? strlen(name) : size_t(name_length)) + ": " +
               std::string(value, value_length < 0 ? strlen(value) : size_t(value_length)) + "\n";
    return 1;
  }
  std::string headers;
};

TEST_F(NetworkTest, PrintfAndOutputReachThePeer) {
  LoopbackServer server({});
  std::unique_ptr<NetworkConnection> connection(manager->Connect("127.0.0.1", server.Port(), timeout));
  ASSERT_TRUE(connection);
  // The announced length makes the server wait for all twelve bytes.
  const std::string sized_head = "POST\r\nContent-Length: 12\r\n\r\n";
  EXPECT_EQ(connection->WriteString(String(sized_head.c_str()), timeout), int32_t(sized_head.size()));
  // The format turns "n" and 42 into "n=42;", which is sent on the connection.
  EXPECT_TRUE(network_printf(connection.get(), timeout, "%s=%d;", "n", 42));
  {
    HeaderSink sink;
    // The header goes to the sink and not to the peer, as the final request text shows; the seven
    // body bytes do reach the peer.
    NetworkOutput output(&sink, connection.get(), 4, timeout);
    output.Write("abcdef", 6);
    output.Write("g", 1);
    output.WriteHeaderText("Content-Type", "text/plain");
    EXPECT_EQ(sink.headers, "Content-Type: text/plain\n");
    EXPECT_EQ(output.ConnectionError().length, 0);
  }
  // Closing the connection before waiting lets the server finish reading.
  connection.reset();
  // Polls up to 100 times at 20 ms, about two seconds, for the last bytes to be recorded.
  for (int waits = 0; waits < 100 && server.Request().find("abcdefg") == std::string::npos; ++waits) usleep(20000);
  // The peer gets the head, the formatted text and the seven output bytes in that order, and no
  // header text.
  EXPECT_EQ(server.Request(), sized_head + "n=42;abcdefg");
}

// Records each callback with a direction mark: ">" for data sent, "<" for data received, and "!"
// after the mark for an error.
class RecordingConnection : public LoggingNetworkConnection {
public:
  using LoggingNetworkConnection::LoggingNetworkConnection;
  void LogReceived(const char* data, int32_t length) override { log += "<" + std::string(data, size_t(length)); }
  void LogReceiveError() override { log += "<!"; }
  void LogSent(const char* data, int32_t length) override { log += ">" + std::string(data, size_t(length)); }
  void LogSendError() override { log += ">!"; }
  std::string log;
};

TEST_F(NetworkTest, LoggingConnectionReportsTraffic) {
  LoopbackServer server({{"one\ntwo"}});
  RecordingConnection logged(&application, "label", 5, 7, manager->Connect("127.0.0.1", server.Port(), timeout));
  EXPECT_EQ(logged.Write(head, int32_t(sizeof head - 1), timeout), int32_t(sizeof head - 1));
  String line;
  char buffer[8];
  EXPECT_EQ(logged.Read_Line(&line, timeout, 512), 4);
  EXPECT_EQ(logged.Read(buffer, sizeof buffer, timeout), 3);
  EXPECT_EQ(logged.Read(buffer, sizeof buffer, timeout), 0);
  EXPECT_EQ(logged.Read_Line(&line, timeout, 512), -1);
  // The line "one\n" and the raw read "two" log as separate receive entries, the read that returns
  // 0 logs nothing, and the line read after the close logs only "<!".
  EXPECT_EQ(logged.log, std::string(">") + head + "<one\n<two<!");
  // A plain connection has no peer certificate.
  EXPECT_EQ(logged.PeerCertificate(), nullptr);
}

// Each listed code maps to a fixed text; with code 0 the text follows `errno`, here ECONNREFUSED
// giving "Connection refused", and an unlisted code still yields some non-empty text.
TEST(SocketErrorText, FixedTextsAndSystemErrors) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {{10004, "Interrupted function call"}, {10035, "Resource temporarily unavailable"},
               {10054, "Connection reset by peer"},  {10060, "Connection timed out"},
               {10061, "Connection refused"},        {10067, "Too many processes"}};
  String text;
  for (const Case& c : cases) {
    winsock_error_text(&text, c.code);
    EXPECT_STREQ(text.CStr(), c.text) << c.code;
  }
  errno = ECONNREFUSED;
  winsock_error_text(&text, 0);
  EXPECT_STREQ(text.CStr(), "Connection refused");
  winsock_error_text(&text, 12345);
  EXPECT_GT(text.length, 0);
}

TEST_F(NetworkTest, NumericAddresses) {
  EXPECT_TRUE(manager->Is_IP_Address("127.0.0.1"));
  EXPECT_TRUE(manager->Is_IP_Address("::1"));
  EXPECT_FALSE(manager->Is_IP_Address("localhost"));
  EXPECT_TRUE(manager->IsIPv4Address("10.1.2.3"));
  EXPECT_FALSE(manager->IsIPv4Address("::1"));
  EXPECT_TRUE(manager->IsIPv6Address("fe80::1"));
  EXPECT_FALSE(manager->IsIPv6Address("1.2.3.4"));
  // Compares addresses, not text: "::1" equals its eight-group form.
  EXPECT_TRUE(manager->SameIPv6Address("::1", "0:0:0:0:0:0:0:1"));
  EXPECT_FALSE(manager->SameIPv6Address("::1", "::2"));
  const unsigned char v4[4] = {192, 168, 0, 1};
  char text[128];
  ASSERT_TRUE(manager->IPv4ToText(v4, text, sizeof text));
  EXPECT_STREQ(text, "192.168.0.1");
  EXPECT_FALSE(manager->IPv4ToText(v4, text, 4));
  EXPECT_STREQ(manager->Error().CStr(), "Invalid IP address");
  const unsigned char v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_TRUE(manager->IPv6ToText(v6, text, sizeof text));
  // The run of zero groups is written as "::".
  EXPECT_STREQ(text, "2001:db8::1");
  // The qualified call reaches the base version, which accepts the dotted form but rejects "::1",
  // while the manager's own version accepts both.
  NetworkManager& base = *manager;
  EXPECT_TRUE(base.NetworkManager::Is_IP_Address("1.2.3.4"));
  EXPECT_FALSE(base.NetworkManager::Is_IP_Address("::1"));
}

TEST_F(NetworkTest, HostNameMatching) {
  // A "*" stands for exactly one whole left-most label, and "*.c" matches neither "a.c" nor "c"; a
  // prefix like "www*" or "xn*" needs a label starting with that prefix, the bare prefix included,
  // but "xn*" refuses an "xn--" label that "*" accepts; case is ignored.
  struct Case {
    const char* host;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.b.c", "*.b.c", true},        {"b.c", "*.b.c", false},         {"x.a.b.c", "*.b.c", false},
      {"a.c", "*.c", false},           {"c", "*.c", false},             {"xnq.b.c", "xn*.b.c", true},
      {"xn.b.c", "xn*.b.c", true},     {"xn--q.b.c", "xn*.b.c", false}, {"a.x.b.c", "a.*.b.c", false},
      {"A.B.C", "*.b.c", true},        {"WWW.Example.COM", "www.example.com", true},
      {"www.example.com", "www.example.org", false},                   {"x.b.c", "**.b.c", false},
      {"w.b.c", "www*.b.c", false},    {"wwwx.b.c", "www*.b.c", true},  {"xn--q.b.c", "*.b.c", true},
      {"a.b.c", "*b.c", false},        {"abc", "*.b.c", false},         {"a.b.c", "a.b.c*", false},
  };
  // The pattern's length is passed explicitly, here measured with `strlen`.
  for (const Case& c : cases)
    EXPECT_EQ(manager->MatchHostName(c.host, c.pattern, int32_t(strlen(c.pattern))), c.match)
        << c.host << " against " << c.pattern;
  // The pattern's length decides: a NUL inside a certificate name is no end.
  EXPECT_FALSE(manager->MatchHostName("a.b.c", "a.b.c\0.evil", 11));
}

}  // namespace
