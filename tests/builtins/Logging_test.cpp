// TNBLogging through the test host, writing to the real system log: syslog(3)
// always sends to /dev/log, so the tests give the process a private mount
// namespace in which /dev is a fresh temporary directory whose "log" is a
// datagram socket the tests read. No daemon runs, nothing outside the process
// sees the change, and the library is the one the engine loads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"
#include "tests/support/BuiltinPage.h"
#include "tests/support/Files.h"

namespace {

using testhost::Arguments;

// Built by joining the TARN_LIB_DIR string literal at compile time, so every test here, the table
// check included, opens the same file the engine loads.
const std::string kLibrary = TARN_LIB_DIR "/TNBLogging.so";

// One syslog record: "<priority>timestamp identity: text".
struct Record {
  // Stays -1 when no record was parsed: Only returns a default Record when nothing arrived, and -1
  // then differs from every LOG_ facility and severity sum it is compared with.
  int priority = -1;
  std::string identity, text;
};

// Opens an existing file without creating it and succeeds only when a single write call takes the
// whole text; the /proc map files used below must get each mapping in one write.
bool write_text(const std::string& path, const std::string& text) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool written = write(descriptor, text.data(), text.size()) == ssize_t(text.size());
  close(descriptor);
  return written;
}

// A private mount namespace, as root or else as a user namespace's root.
bool private_mounts() {
  // A plain mount namespace needs the mount privilege; without it, a new user namespace is made
  // together with the mount namespace so that the process holds that privilege inside it.
  if (unshare(CLONE_NEWNS) == 0) return true;
  // The ids are read before unsharing, because once in a new user namespace getuid and getgid
  // report the overflow id until the maps are written.
  uid_t uid = getuid();
  gid_t gid = getgid();
  // setgroups must read "deny" before an unprivileged process may write gid_map. Each map gives
  // one id: with uid 1000 the text is "0 1000 1", which makes the process root inside the
  // namespace while it stays uid 1000 outside.
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && write_text("/proc/self/setgroups", "deny") &&
         write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

class Logging : public ::testing::Test {
protected:
  // Runs once for the suite. A failure is kept in problem rather than asserted, so each test is
  // skipped with the reason. The order matters: directory, namespace, private propagation, bind
  // over /dev, and only then the socket, whose path /dev/log now lands in the temporary directory.
  static void SetUpTestSuite() {
    directory = test::temporary_directory("tarn_logging");
    if (directory.empty()) {
      problem = "no temporary directory: " + std::string(std::strerror(errno));
      return;
    }
    if (!private_mounts()) {
      problem = "no private mount namespace: " + std::string(std::strerror(errno));
      return;
    }
    // Marking every mount private first keeps the bind over /dev from propagating back to the
    // parent namespace where / is a shared mount.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(directory.c_str(), "/dev", nullptr, MS_BIND, nullptr) != 0) {
      problem = "no mount over /dev: " + std::string(std::strerror(errno));
      return;
    }
    // Set before the socket is made, so TearDownTestSuite unmounts /dev even when binding the
    // socket fails.
    mounted = true;
    // syslog(3) sends each message as one datagram to /dev/log, so every recv below yields exactly
    // one record.
    receiver = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    // If socket failed, receiver is -1 and bind fails too, so both failures end up in the same
    // problem text.
    if (bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) problem = "no socket /dev/log";
  }
  // closelog drops the process's syslog connection before the mount goes. MNT_DETACH unmounts even
  // while /dev is still in use, and the temporary directory is removed last.
  static void TearDownTestSuite() {
    if (receiver >= 0) close(receiver);
    closelog();
    if (mounted) umount2("/dev", MNT_DETACH);
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }

  // Each test first drains any records left on the socket, then notes the host's outstanding
  // blocks so that TearDown can require the test's calls to free all of them.
  void SetUp() override {
    if (!problem.empty()) GTEST_SKIP() << problem;
    Records();  // nothing left over
    blocks = testhost::outstanding_blocks();
    ASSERT_EQ(program.Load(kLibrary), 1) << program.Error();
    // Set before any openlog because the tests expect the record's syslog identity to be this
    // name, taken when the log is opened.
    ServerSoftware("Tarn Harbor/5.20");
  }
  void TearDown() override {
    program.End();
    EXPECT_EQ(testhost::outstanding_blocks(), blocks);
  }

  void ServerSoftware(const std::string& name) {
    // The final argument 1 creates the element when it is missing, as in tokens_of; 15 is the
    // length of "server_software".
    program.Scope('s')->Element(AggregateIndex("server_software", 15), 1)->SetValue(name.data(), int32_t(name.size()));
  }
  // Each string goes in as a text argument. A null result fails the test and gives -99, which no
  // expected return value here (0 or 1) matches.
  int32_t Call(const char* name, std::vector<std::string> texts) {
    Arguments args;
    for (const std::string& t : texts) args.Text(t);
    Variable* result = program.Call(name, args);
    EXPECT_NE(result, nullptr) << name;
    return result ? result->Value_Integer() : -99;
  }
  // Every record waiting on the socket.
  static std::vector<Record> Records() {
    std::vector<Record> records;
    char buffer[2048];
    for (int i = 0; i < 100; i++) {
      ssize_t n = recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      std::string line(buffer, size_t(n));
      Record record;
      size_t close = line.find('>');
      if (line[0] != '<' || close == std::string::npos) continue;
      record.priority = std::stoi(line.substr(1, close - 1));
      std::string rest = line.substr(close + 1 + 16);  // "Mmm dd hh:mm:ss "
      size_t colon = rest.find(": ");
      record.identity = rest.substr(0, colon);
      record.text = colon == std::string::npos ? "" : rest.substr(colon + 2);
      records.push_back(record);
    }
    return records;
  }
  // The one record a write made.
  Record Only() {
    // Exactly one record must arrive; when none does, the default Record with priority -1 is
    // returned so the later checks fail instead of indexing an empty vector.
    std::vector<Record> records = Records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? Record{} : records[0];
  }

  // Static because the suite's static setup creates the namespace, the mount and the socket once
  // and every test shares them; inline lets them be defined in the class.
  static inline std::string directory, problem;
  static inline bool mounted = false;
  static inline int receiver = -1;
  testhost::Program program;
  int64_t blocks = 0;
};

// Opens the library directly and walks its exported table in order. Each row's name and parameter
// count must match; each parameter's name and stored nameLength must equal the listed pair; and
// each function pointer must be the library's own bi_ symbol.
TEST(LoggingTable, FunctionsWithStoredLengths) {
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto table = reinterpret_cast<FunctionTableExport>(dlsym(library, "tarn_function_table"))();
  EXPECT_EQ(table->version, 1);
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> parameters;
  } rows[] = {{"tarn_openlog", {{"ident", 5}, {"logopt", 6}, {"facility", 8}}},
              {"tarn_closelog", {}},
              {"tarn_setlogmask", {{"maskpri", 5}}},
              {"tarn_writelog", {{"priority", 5}, {"message", 6}}}};
  const BuiltinFunction* f = table->functions;
  for (const Row& row : rows) {
    ASSERT_STREQ(f->name, row.name);
    ASSERT_EQ(f->parameterCount, int32_t(row.parameters.size()));
    for (size_t i = 0; i < row.parameters.size(); i++) {
      EXPECT_STREQ(f->parameters[i].name, row.parameters[i].first);
      EXPECT_EQ(f->parameters[i].nameLength, row.parameters[i].second);
    }
    // For example, the row "tarn_openlog" must point at the symbol "bi_tarn_openlog".
    EXPECT_EQ(reinterpret_cast<void*>(f->function), dlsym(library, (std::string("bi_") + row.name).c_str()));
    ++f;
  }
  // The table ends with a row whose name is null, right after the last listed function.
  EXPECT_EQ(f->name, nullptr);
  dlclose(library);
}

TEST_F(Logging, WritesReachTheSystemLogWithFacilityAndSeverity) {
  // LOCAL3 is the default facility. The cases show that words split on spaces or commas and ignore
  // case, that a facility word overrides the default and later words win, and that emerg, alert
  // and crit arrive with err severity while debug arrives with info.
  EXPECT_EQ(Call("tarn_openlog", {"shop", "pid, cons", "LOCAL3"}), 1);
  struct Case {
    const char* priority;
    int expected;  // syslog facility | severity
  } cases[] = {
      {"local0 err", LOG_LOCAL0 | LOG_ERR},   {"crit,user", LOG_USER | LOG_ERR},
      {"Warning", LOG_LOCAL3 | LOG_WARNING},  {"emerg", LOG_LOCAL3 | LOG_ERR},
      {"alert local7", LOG_LOCAL7 | LOG_ERR}, {"NOTICE", LOG_LOCAL3 | LOG_NOTICE},
      {"info", LOG_LOCAL3 | LOG_INFO},        {"debug, local1", LOG_LOCAL1 | LOG_INFO},
      {"err local2 warning", LOG_LOCAL2 | LOG_WARNING},  // later words win
      {"local4 local5 err", LOG_LOCAL5 | LOG_ERR},       {"local6 err", LOG_LOCAL6 | LOG_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    // Appending the priority text makes each message distinct, and Only requires exactly one
    // record per write.
    EXPECT_EQ(Call("tarn_writelog", {c.priority, std::string("message ") + c.priority}), 1);
    Record record = Only();
    EXPECT_EQ(record.priority, c.expected);
    EXPECT_EQ(record.identity, "Tarn Harbor/5.20");
    // The openlog identity travels as a "shop: " prefix of the text, while syslog's own identity
    // is the server software name.
    EXPECT_EQ(record.text, std::string("shop: message ") + c.priority);
  }
}

TEST_F(Logging, MasksAndPrioritiesWithoutNames) {
  // With an empty facility and no facility word in the priority, records go to LOG_USER.
  EXPECT_EQ(Call("tarn_openlog", {"app", "", ""}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"err", "plain"}), 1);
  EXPECT_EQ(Only().priority, LOG_USER | LOG_ERR);  // no facility anywhere: user

  // A mask lets through only the severities it names: "err" drops a warning write, yet the write
  // still returns 1.
  EXPECT_EQ(Call("tarn_setlogmask", {"err"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"warning", "masked"}), 1);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(Call("tarn_writelog", {"err", "kept"}), 1);
  EXPECT_EQ(Only().text, "app: kept");

  // The mask holds crit and warning, so an err write is dropped.
  EXPECT_EQ(Call("tarn_setlogmask", {"crit, Warning"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"err", "masked"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"warning", "w"}), 1);
  EXPECT_EQ(Only().text, "app: w");

  // An unknown word builds the mask, and the emerg write that follows, which arrives as err per
  // the previous test, must leave no record.
  EXPECT_EQ(Call("tarn_setlogmask", {"nothing"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"emerg", "masked"}), 1);
  EXPECT_EQ(Call("tarn_setlogmask", {"emerg alert crit err warning notice info debug"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"bogus", "m"}), 1);  // priority 0 is never in the mask
  EXPECT_EQ(Call("tarn_writelog", {"", "m"}), 1);
  EXPECT_TRUE(Records().empty());
}

// Before openlog and after closelog, writelog, setlogmask and closelog return 0. A second closelog
// returns 0 because only the first one closes an open log.
TEST_F(Logging, ClosedOrNeverOpenedLogsWriteNothing) {
  EXPECT_EQ(Call("tarn_writelog", {"err", "before"}), 0);
  EXPECT_EQ(Call("tarn_setlogmask", {"err"}), 0);
  EXPECT_EQ(Call("tarn_closelog", {}), 0);
  EXPECT_EQ(Call("tarn_openlog", {"a", "", "user"}), 1);
  EXPECT_EQ(Call("tarn_closelog", {}), 1);
  EXPECT_EQ(Call("tarn_closelog", {}), 0);
  EXPECT_EQ(Call("tarn_writelog", {"err", "after"}), 0);
  EXPECT_EQ(Call("tarn_setlogmask", {"err"}), 0);
  EXPECT_TRUE(Records().empty());
}

// A second openlog closes the first source and opens one under the current
// name, with the new identity, options and facility.
TEST_F(Logging, ReopeningReplacesTheSource) {
  EXPECT_EQ(Call("tarn_openlog", {"first", "ndelay", "local1"}), 1);
  // Changing the name between the two opens shows the identity is read when openlog runs, not when
  // writelog runs.
  ServerSoftware("Other Server");
  EXPECT_EQ(Call("tarn_openlog", {"second", "nowait,perror odelay", "local2"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"err", "x"}), 1);
  Record record = Only();
  EXPECT_EQ(record.identity, "Other Server");
  EXPECT_EQ(record.text, "second: x");
  EXPECT_EQ(record.priority, LOG_LOCAL2 | LOG_ERR);

  // Without the system variable the source has the empty name.
  program.Scope('s')->DeleteElement(AggregateIndex("server_software", 15), 0);
  // An unknown facility word falls back to LOG_USER, as the priority check below shows.
  EXPECT_EQ(Call("tarn_openlog", {"third", "", "bogus"}), 1);
  EXPECT_EQ(Call("tarn_writelog", {"notice", "y"}), 1);
  record = Only();
  EXPECT_EQ(record.identity, "");
  EXPECT_EQ(record.text, "third: y");
  EXPECT_EQ(record.priority, LOG_USER | LOG_NOTICE);
}

}  // namespace

namespace {

TEST(LoggingPage, Tnc1CompilesCallsOfEveryFunction) {
  // Passes the same library path the other tests load.
  test::expect_every_function_compiles(kLibrary);
}

}  // namespace
