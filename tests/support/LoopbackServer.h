// A scripted TCP server on 127.0.0.1 (port 0) for tests of network clients.
//
// Usage:
//   test::LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"}, {"ok"}});
//   std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x";
//   ... run the client ...
//   server.Request()  // the request head and body the server received
//
// Each accepted connection (at most `connections`, default 1) is served in a
// background thread: the server reads the request head up to its empty line
// (and a body of its Content-Length), then sends each step's bytes in its own
// TCP segment and pauses after it, then closes. A server made with
// `answer = false` reads the request and then stays silent until it is
// destroyed; one made with `read_request = false` answers at once, for
// clients that do not speak HTTP. Every wait is bounded (5 s), and the
// destructor stops the thread.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct ServerStep {
  std::string bytes;
  int pause_ms = 20;  // lets the client see the step as a read of its own
};

class LoopbackServer {
public:
  explicit LoopbackServer(std::vector<ServerStep> script, bool answer = true, int connections = 1,
                          bool read_request = true)
      : steps(std::move(script)), answers(answer), reads(read_request), remaining(connections) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port = ntohs(address.sin_port);
    worker = std::thread([this] { Serve(); });
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  ~LoopbackServer() {
    stopping = true;
    worker.join();
    close(listener);
  }

  int Port() const { return port; }

  // Everything received on the connections so far.
  std::string Request() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }

  // A loopback port with nothing listening on it (bound, then closed).
  static int ClosedPort() {
    LoopbackServer probe({}, true, 0);
    return probe.Port();
  }

private:
  static constexpr int limit_ms = 5000;

  // Waits for the descriptor in steps, so that a stop is seen within 50 ms.
  bool WaitReadable(int descriptor, int total_ms) {
    for (int waited = 0; waited < total_ms && !stopping; waited += 50) {
      pollfd entry{descriptor, POLLIN, 0};
      if (poll(&entry, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    for (; remaining > 0 && !stopping; --remaining) {
      if (!WaitReadable(listener, limit_ms)) return;
      int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      int on = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (reads) ReadRequest(client);
      if (answers) {
        for (const ServerStep& step : steps) {
          if (stopping) break;
          if (!step.bytes.empty()) send(client, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
          std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
        }
      } else {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      close(client);
    }
  }

  // The head up to its empty line, then as many body bytes as it announces.
  void ReadRequest(int client) {
    std::string request;
    size_t wanted = std::string::npos;
    for (int reads = 0; reads < 10000 && request.size() < wanted; ++reads) {
      if (!WaitReadable(client, limit_ms)) break;
      char chunk[4096];
      ssize_t count = recv(client, chunk, sizeof chunk, 0);
      if (count <= 0) break;
      request.append(chunk, size_t(count));
      size_t head_end = request.find("\r\n\r\n");
      if (wanted == std::string::npos && head_end != std::string::npos) {
        size_t field = request.find("Content-Length: ");
        size_t body = field < head_end ? std::strtoul(request.c_str() + field + 16, nullptr, 10) : 0;
        wanted = head_end + 4 + body;
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    received += request;
  }

  std::vector<ServerStep> steps;
  bool answers;
  bool reads;
  int remaining;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::string received;
  std::thread worker;
};

}  // namespace test
