// TLS through the application's routine table against `openssl s_server` on
// the loopback address, with certificates made here by the `openssl`
// command: the chain is verified before names, wildcard and common-name
// matching, addresses in the alternative names, client certificates.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/HTTP.h"
#include "framework/Network.h"
#include "framework/platform/Win32FileManager.h"
#include "tests/host/HostApplication.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunProgram.h"

// posix_spawn takes the environment explicitly, and passing this process's own environment lets
// s_server inherit it unchanged.
extern char** environ;

namespace {

// This value is passed as the timeout to every connect, handshake, request and read below.
// HandshakeFailures passes 1 instead so that a silent peer gives up quickly.
constexpr int32_t timeout = 5;
// posix_spawn does not search PATH, so the program is named by absolute path. Each argument vector
// still starts with "openssl" as its argv[0].
const std::string openssl = "/usr/bin/openssl";

// Set once by SetUpTestSuite and removed by TearDownTestSuite. Every certificate path and each
// TlsApplication's data root resolve against it, so it must be set before any fixture is built.
std::filesystem::path directory;

// Appending an empty name gives the directory with a trailing separator, so file("") + name +
// ".pem" builds paths for names chosen at run time.
std::string file(const char* name) { return (directory / name).string(); }

// A failed step is recorded as a non-fatal expectation that carries openssl's output. Callers
// ignore the returned value, so the later steps still run and fail in turn.
bool make(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"openssl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  test::Outcome outcome = test::run_program(openssl, command);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  return outcome.status == 0;
}

// These options ask req for a new P-256 key, written without a passphrase (-nodes). They are
// spliced in right after the subcommand and its first option.
const std::vector<std::string> ec_key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// A leaf signed by the test root, its alternative names given as an extension line.
void make_leaf(const std::string& name, const std::string& subject, const std::string& names) {
  // With -x509 and -CA, req issues the leaf under root.pem and root.key instead of self-signing
  // it. The root must therefore exist first, which ServerCertificates ensures by making it first.
  std::vector<std::string> request{"req", "-x509", "-keyout", file("") + name + ".key", "-out",
                                   file("") + name + ".pem", "-subj", subject, "-addext", names,
                                   "-CA", file("root.pem"), "-CAkey", file("root.key"), "-days", "2"};
  // The key options go at index 2, after "req -x509", so the subcommand stays the first argument.
  request.insert(request.begin() + 2, ec_key.begin(), ec_key.end());
  make(request);
}

// Signed by the root with an end before its start: expired from the outset.
void make_expired(const std::string& name) {
  // Two steps: req -new writes a key and a request (.csr) beside the certificate. Then x509 -req
  // issues it from the root with "-days -1". The .csr stays in the directory until teardown.
  std::vector<std::string> request{"req", "-new", "-keyout", file("") + name + ".key", "-out",
                                   file("") + name + ".csr", "-subj", "/CN=localhost"};
  request.insert(request.begin() + 2, ec_key.begin(), ec_key.end());
  make(request);
  make({"x509", "-req", "-in", file("") + name + ".csr", "-CA", file("root.pem"), "-CAkey", file("root.key"),
        "-set_serial", "7", "-days", "-1", "-out", file("") + name + ".pem"});
}

void make_self_signed(const std::string& name, const std::string& subject, const std::string& extension) {
  std::vector<std::string> request{"req", "-x509", "-keyout", file("") + name + ".key", "-out",
                                   file("") + name + ".pem", "-subj", subject, "-days", "2"};
  request.insert(request.begin() + 2, ec_key.begin(), ec_key.end());
  // An empty extension adds no -addext pair. The root and the client certificate are made this
  // way, with no alternative names.
  if (!extension.empty()) request.insert(request.end(), {"-addext", extension});
  make(request);
}

// The file is read in binary mode so DER bytes pass through unchanged. A missing file gives an
// empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One s_server on 127.0.0.1 with an ephemeral port, serving one connection.
class TlsServer {
public:
  explicit TlsServer(const std::string& leaf, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-www",
                                       "-cert", file("") + leaf + ".pem", "-key", file("") + leaf + ".key"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv points into the strings of arguments, which stay alive until posix_spawn has returned.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int fds[2];
    // If the pipe cannot be made, the server is left with port 0 and pid -1. Tests check the port,
    // and the destructor then does nothing.
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end and the read end is closed. stderr goes to
    // /dev/null, so handshake errors do not clutter the test's output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // On a failed spawn, pid is set to -1 so the destructor sends no signal.
    if (posix_spawn(&pid, openssl.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent closes its copy of the write end, read returns 0 when the child exits. The
    // loop below then stops at once instead of waiting out its time.
    close(fds[1]);
    output = fds[0];
    // Its port, from the "ACCEPT 127.0.0.1:<port>" line, within five seconds.
    std::string text;
    // Up to 100 polls of 50 ms bound the wait. The loop stops early once a port is parsed, or on
    // end of file or a read error; in those cases the port stays 0.
    for (int waits = 0; waits < 100 && port == 0; ++waits) {
      pollfd entry{output, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      char chunk[256];
      ssize_t count = read(output, chunk, sizeof chunk);
      if (count <= 0) break;
      text.append(chunk, size_t(count));
      size_t at = text.find("ACCEPT 127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) port = std::atoi(text.c_str() + at + 17);
    }
  }

  // The child is not reaped until waitpid, so its pid still names it even if it has already exited
  // after its one connection. The SIGKILL cannot reach another process.
  ~TlsServer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
  }

  // This stays 0 until the ACCEPT line has been read; every test asserts or relies on it being
  // non-zero.
  int port = 0;

private:
  pid_t pid = -1;
  int output = -1;
};

class Settings : public Configuration {
public:
  // Only the NetworkFlags setting is answered, from flags; every other id reads 0. Tests change
  // flags to alter the network manager's checks.
  int32_t GetInteger(int32_t id) override { return id == NetworkFlags ? flags : 0; }
  int32_t flags = 0;
};

// The client's application: its own TLS context (made when first needed),
// settings, and a file manager whose data root holds the certificates.
class TlsApplication : public NetworkHostApplication {
public:
  // The file manager's data root is the certificate directory, so relative client certificate
  // paths such as "client-both.pem" are found there.
  TlsApplication() : NetworkHostApplication(nullptr), files(this) { files.SetDataDirectory(directory.c_str()); }
  Configuration* GetConfiguration() override { return &settings; }
  FileManager* GetFileManager() override { return &files; }

  Settings settings;
  Win32FileManager files;
};

class TlsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's own
    // buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-tls-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    // Setting this makes the test root the default trust store, so leaves issued by it verify,
    // while "self" and the client certificate do not.
    setenv("SSL_CERT_FILE", file("root.pem").c_str(), 1);  // read when each context is made
  }

  // The root and the servers' certificates, made once per process when first needed.
  static void ServerCertificates() {
    // std::exchange returns the old value and sets the flag to true, so only the first call in the
    // process runs the commands. Later tests reuse the files.
    static bool made = false;
    if (std::exchange(made, true)) return;
    // The root is made first because every make_leaf and make_expired signs with root.pem and
    // root.key.
    make_self_signed("root", "/CN=Tarn Test Root", "");
    make_leaf("good", "/CN=localhost", "subjectAltName=DNS:localhost");
    make_leaf("wrong", "/CN=wrong.test", "subjectAltName=DNS:wrong.test");
    make_leaf("wildcard", "/CN=wildcard", "subjectAltName=DNS:*.tarn.test");
    // This leaf's alternative name differs from localhost while its common name is localhost.
    // ServerIdentity expects "localhost" to be accepted for it.
    make_leaf("common", "/CN=localhost", "subjectAltName=DNS:other.test");
    make_leaf("address", "/CN=address", "subjectAltName=IP:127.0.0.1,IP:::1");
    make_expired("expired");
    // This certificate has the same names as "good" but is not issued by the root, so only the
    // chain check can reject it.
    make_self_signed("self", "/CN=localhost", "subjectAltName=DNS:localhost");
  }

  // A client certificate as PEM with an encrypted key in one file, and as
  // DER certificate and key one after the other.
  static void ClientCertificates() {
    static bool made = false;
    if (std::exchange(made, true)) return;
    make_self_signed("client", "/CN=Tarn Client", "");
    // The key is re-encrypted with the password "secret", which the PEM cases of
    // ClientCertificates supply.
    make({"pkey", "-in", file("client.key"), "-aes128", "-passout", "pass:secret", "-out", file("client-enc.key")});
    // The certificate and the encrypted key are joined in one PEM file, certificate first.
    std::ofstream(file("client-both.pem")) << read_file(file("client.pem")) << read_file(file("client-enc.key"));
    make({"x509", "-in", file("client.pem"), "-outform", "DER", "-out", file("client.crt.der")});
    make({"pkey", "-in", file("client.key"), "-outform", "DER", "-out", file("client.key.der")});
    // The DER certificate and DER key are concatenated with no separator; the "ASN1" case loads
    // this file without a password.
    std::ofstream(file("client.der")) << read_file(file("client.crt.der")) << read_file(file("client.key.der"));
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(directory, ignored);
  }

  // Connects to the server by address and secures the connection for host.
  bool Secure(const TlsServer& server, const char* host, std::string* error) {
    std::unique_ptr<NetworkConnection> connection(manager->Connect("127.0.0.1", server.port, timeout));
    if (!connection) {
      *error = manager->Error().CStr();
      return false;
    }
    bool secured = manager->SecureConnection(connection.get(), host, nullptr, nullptr, nullptr, timeout);
    *error = secured ? "" : manager->Error().CStr();
    return secured;
  }

  // The page s_server returns for a GET, read through the response stream.
  std::string Page(const std::string& url, const char* certificate = nullptr, const char* type = nullptr,
                   const char* password = nullptr) {
    std::unique_ptr<NetworkConnection> connection(manager->HTTP_Request(
        "GET", url.c_str(), nullptr, nullptr, 0, certificate, type, password, nullptr, 0, 1.1, timeout));
    // A failed connect or handshake comes back as "failed: " plus the manager's error. The
    // callers' checks on "200 " or the subject then fail and show the reason.
    if (!connection) return "failed: " + std::string(manager->Error().CStr());
    HTTPResponseStream stream(connection.get(), timeout);
    if (!stream.ReadHeaders()) return "failed: " + std::string(stream.Error().CStr());
    std::string body;
    char buffer[512];
    int32_t count = 0;
    // The loop stops when Read returns 0 at the end of the body, or a negative value on error. The
    // 1000-read cap (about 500 KB in 512-byte reads) keeps a peer that never stops from hanging
    // the test.
    for (int reads = 0; reads < 1000 && (count = stream.Read(buffer, sizeof buffer)) > 0; ++reads)
      body.append(buffer, size_t(count));
    EXPECT_EQ(count, 0) << stream.Error().CStr();  // the server's close_notify ends the body
    // The result has the form "<status> <body>", for example "200 <HTML>…".
    return std::to_string(stream.Status()) + " " + body;
  }

  TlsApplication application;
  // Members are built in declaration order, so application exists before its network manager is
  // fetched here.
  NetworkManager* manager = application.GetNetworkManager();
};

TEST_F(TlsTest, ValidChainServesThePage) {
  ServerCertificates();
  TlsServer server("good");
  ASSERT_NE(server.port, 0);
  // The URL names localhost, so both the connection and the identity check use that name. The
  // server listens only on 127.0.0.1.
  std::string page = Page("https://localhost:" + std::to_string(server.port) + "/");
  EXPECT_EQ(page.substr(0, 4), "200 ") << page;
  // Finding the page's closing tag shows that the whole body was read through the stream, not just
  // the headers.
  EXPECT_NE(page.find("</HTML>"), std::string::npos) << page;
}

// SSL_write goes through the library's own socket calls: a peer that has
// gone makes the write fail, and no SIGPIPE ends the process.
TEST_F(TlsTest, WriteToVanishedServerFailsWithoutSignal) {
  ServerCertificates();
  // The server is held by pointer so it can be killed in the middle of the test.
  auto server = std::make_unique<TlsServer>("good");
  std::unique_ptr<NetworkConnection> connection(manager->Connect("127.0.0.1", server->port, timeout));
  ASSERT_TRUE(connection);
  ASSERT_TRUE(manager->SecureConnection(connection.get(), "localhost", nullptr, nullptr, nullptr, timeout))
      << manager->Error().CStr();
  // Resetting runs the destructor, which kills and reaps the server.
  server.reset();  // killed
  std::string block(16384, 'w');
  int32_t result = 0;
  // The first writes may land in socket buffers and succeed. The loop writes 16 KiB blocks with 10
  // ms pauses, up to 200 times, until one returns a negative result. A SIGPIPE would end the
  // process before the expectations run.
  for (int writes = 0; writes < 200 && result >= 0; ++writes) {
    result = connection->Write(block.data(), int32_t(block.size()), timeout);
    if (result >= 0) usleep(10000);
  }
  EXPECT_EQ(result, -1);
  // rfind(prefix, 0) == 0 tests that the error starts with "Write Error: ".
  EXPECT_EQ(std::string(connection->Error().CStr()).rfind("Write Error: ", 0), 0u) << connection->Error().CStr();
}

TEST_F(TlsTest, ServerIdentity) {
  struct Case {
    const char* leaf;
    const char* host;
    const char* error;  // "" for success; a prefix otherwise
  } cases[] = {
      {"good", "localhost", ""},
      {"good", "LOCALHOST", ""},
      {"wrong", "localhost", "Unable to verify server identity"},
      {"wildcard", "www.tarn.test", ""},
      {"wildcard", "tarn.test", "Unable to verify server identity"},
      {"wildcard", "a.www.tarn.test", "Unable to verify server identity"},
      {"common", "localhost", ""},
      {"address", "127.0.0.1", ""},
      {"address", "::1", ""},
      {"address", "127.0.0.2", "Unable to verify server identity"},
      {"good", "127.0.0.1", "Unable to verify server identity"},
      {"expired", "localhost", "Error establishing SSL connection: "},
      {"self", "localhost", "Error establishing SSL connection: "},
  };
  ServerCertificates();
  for (const Case& c : cases) {
    // A new server is started for each case because each one accepts a single connection.
    TlsServer server(c.leaf);
    ASSERT_NE(server.port, 0) << c.leaf;
    std::string error;
    bool secured = Secure(server, c.host, &error);
    // An empty expected error means success, so !*c.error is true exactly for the success cases.
    EXPECT_EQ(secured, !*c.error) << c.leaf << " as " << c.host << ": " << error;
    EXPECT_EQ(error.substr(0, strlen(c.error)), c.error) << c.leaf << " as " << c.host;
  }
}

TEST_F(TlsTest, FlagSkipsTheNameCheckButNotTheChain) {
  ServerCertificates();
  // With this NetworkFlags value, a leaf with the wrong name is accepted, yet the self-signed
  // chain is still refused.
  application.settings.flags = 0x2000;
  std::string error;
  TlsServer wrong("wrong");
  EXPECT_TRUE(Secure(wrong, "localhost", &error)) << error;
  TlsServer self("self");
  EXPECT_FALSE(Secure(self, "localhost", &error));
}

TEST_F(TlsTest, ClientCertificates) {
  struct Case {
    const char* path;
    const char* type;
    const char* password;
  } cases[] = {
      {"client-both.pem", "PEM", "secret"}, {"client-both.pem", "", "secret"}, {"client.der", "ASN1", nullptr}};
  ServerCertificates();
  ClientCertificates();
  for (const Case& c : cases) {
    // "-verify 1" makes s_server ask the client for a certificate. The page it returns is expected
    // to show the client's subject.
    TlsServer server("good", {"-verify", "1"});
    // The cases show that an empty type is read as PEM and that "ASN1" reads the concatenated DER
    // file without a password.
    std::string page = Page("https://localhost:" + std::to_string(server.port) + "/", c.path, c.type, c.password);
    EXPECT_NE(page.find("Subject: CN=Tarn Client"), std::string::npos) << c.path << " " << page;
  }
}

TEST_F(TlsTest, ClientCertificateFailures) {
  struct Case {
    const char* path;
    const char* type;
    const char* password;
    const char* error;  // a prefix
  } cases[] = {
      {"missing.pem", "PEM", nullptr, "Unable to load client certificate: "},
      {"client-both.pem", "x509", nullptr, "Unsupported certificate type 'x509'"},
      {"client-both.pem", "PEM", "wrong", "Error reading client key: "},
      {"client-enc.key", "PEM", "secret", "Error reading client certificate: "},
  };
  // No server is needed here, since LoadClientCertificate only reads the files and reports through
  // the manager's error.
  ClientCertificates();
  for (const Case& c : cases) {
    void *certificate = nullptr, *key = nullptr;
    // The cases fail in four ways: a missing file, an unknown type name, a wrong password for the
    // encrypted key, and a file that holds only the key.
    EXPECT_FALSE(manager->LoadClientCertificate(c.path, c.type, c.password, &certificate, &key));
    std::string error = manager->Error().CStr();
    EXPECT_EQ(error.substr(0, strlen(c.error)), c.error) << c.path << ": " << error;
  }
}

TEST_F(TlsTest, HandshakeFailures) {
  // This peer accepts the TCP connection but never answers the handshake. With a timeout of 1, the
  // error must name the timeout exactly.
  test::LoopbackServer silent({}, false);
  std::unique_ptr<NetworkConnection> connection(manager->Connect("127.0.0.1", silent.Port(), timeout));
  ASSERT_TRUE(connection);
  EXPECT_FALSE(manager->SecureConnection(connection.get(), "localhost", nullptr, nullptr, nullptr, 1));
  EXPECT_STREQ(manager->Error().CStr(), "Error establishing SSL connection: Connection timed out");

  // This peer sends a plain HTTP reply instead of a TLS handshake, so only the error's prefix is
  // fixed.
  test::LoopbackServer plain({{"HTTP/1.0 400 Bad Request\r\n\r\n"}}, true, 1, false);
  connection.reset(manager->Connect("127.0.0.1", plain.Port(), timeout));
  ASSERT_TRUE(connection);
  EXPECT_FALSE(manager->SecureConnection(connection.get(), "localhost", nullptr, nullptr, nullptr, timeout));
  EXPECT_EQ(std::string(manager->Error().CStr()).rfind("Error establishing SSL connection: ", 0), 0u);

  // This connection was never connected, so StartSSL refuses before doing any TLS work.
  WinSockNetworkConnection unconnected(&application);
  EXPECT_FALSE(unconnected.StartSSL(nullptr, nullptr, nullptr, timeout));
  EXPECT_STREQ(unconnected.Error().CStr(), "TCP connection not established");
}

TEST_F(TlsTest, MissingRoutineMakesTLSUnavailable) {
  // Hiding SSL_new before the application is built means the application's context, made when
  // first needed, finds the routine table incomplete.
  testhost::hide_ssl_routine("SSL_new");
  TlsApplication lacking;
  test::LoopbackServer server({});
  std::unique_ptr<NetworkConnection> connection(
      lacking.GetNetworkManager()->Connect("127.0.0.1", server.Port(), timeout));
  ASSERT_TRUE(connection);
  EXPECT_FALSE(lacking.GetNetworkManager()->SecureConnection(connection.get(), "localhost", nullptr, nullptr, nullptr,
                                                             timeout));
  // An empty name restores the full table for later tests. The error was already stored and is
  // read afterwards.
  testhost::hide_ssl_routine("");
  EXPECT_STREQ(lacking.GetNetworkManager()->Error().CStr(), "OpenSSL lacks SSL_new");
}

}  // namespace
