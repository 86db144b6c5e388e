/*
 * Wraps POSIX calls for TCP client sockets: name resolution into fixed-size SocketAddress records,
 * address text, non-blocking connect and transfer, a deadline-bounded poll, translation of errno
 * into the table's codes, and a guard that keeps SIGPIPE from ending the process. A caller opens a
 * non-blocking socket, starts connect_socket, waits for writability with wait_socket, then reads
 * pending_error for the outcome. receive and send_bytes never block and leave errno for
 * would_block and winsock_code to classify.
 */
#include "framework/platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace sys {

int32_t ipv4_family() { return AF_INET; }
int32_t ipv6_family() { return AF_INET6; }

bool resolve_host(const char* host, std::vector<SocketAddress>* addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  // getaddrinfo reports its own code, not errno; on failure addresses is untouched, and on success
  // new entries are appended after any already there.
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return false;
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    SocketAddress address;
    // An entry too large for the fixed buffer is skipped, not cut, so the call can succeed while
    // adding nothing.
    if (entry->ai_addrlen > sizeof address.bytes) continue;
    address.family = entry->ai_family;
    address.length = entry->ai_addrlen;
    memcpy(address.bytes, entry->ai_addr, entry->ai_addrlen);
    addresses->push_back(address);
  }
  freeaddrinfo(list);
  return true;
}

// AI_NUMERICHOST forbids any lookup, so only a literal IPv4 or IPv6 address passes and a host name
// fails without network traffic.
bool is_numeric_host(const char* host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return false;
  freeaddrinfo(list);
  return true;
}

bool parse_ipv4(const char* text, unsigned char bytes[4]) { return inet_pton(AF_INET, text, bytes) == 1; }
bool parse_ipv6(const char* text, unsigned char bytes[16]) { return inet_pton(AF_INET6, text, bytes) == 1; }

bool ipv4_text(const unsigned char bytes[4], char* buffer, size_t size) {
  // inet_ntop takes a socklen_t, so the size is clamped to INT_MAX rather than letting a huge
  // size_t wrap.
  return inet_ntop(AF_INET, bytes, buffer, socklen_t(size > INT_MAX ? INT_MAX : size)) != nullptr;
}

bool ipv6_text(const unsigned char bytes[16], char* buffer, size_t size) {
  return inet_ntop(AF_INET6, bytes, buffer, socklen_t(size > INT_MAX ? INT_MAX : size)) != nullptr;
}

bool address_text(const SocketAddress& address, std::string* text) {
  char buffer[NI_MAXHOST];
  // NI_NUMERICHOST gives the numeric form without a reverse lookup; the port is not asked for.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes), address.length, buffer, sizeof buffer, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return false;
  *text = buffer;
  return true;
}

bool set_port(SocketAddress* address, uint16_t port) {
  if (address->family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(address->bytes)->sin_port = htons(port);
    return true;
  }
  if (address->family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(address->bytes)->sin6_port = htons(port);
    return true;
  }
  // Any other family leaves the address unchanged.
  return false;
}

int open_stream_socket(int32_t family) {
  // Non-blocking, so connect returns at once, and close-on-exec, so a child started after exec
  // does not inherit it.
  return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool set_non_blocking(int socket) {
  int flags = fcntl(socket, F_GETFL);
  return flags != -1 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int connect_socket(int socket, const SocketAddress& address) {
  if (connect(socket, reinterpret_cast<const sockaddr*>(address.bytes), address.length) == 0) return 1;
  // 0 means the connection goes on in the background (EINTR included): wait for write, then read
  // pending_error; -1 is a failure with errno set.
  return errno == EINPROGRESS || errno == EINTR ? 0 : -1;
}

int pending_error(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR is cleared by reading it; 0 means the connect succeeded, -1 that getsockopt itself
  // failed.
  return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : -1;
}

void close_socket(int socket) {
  int saved = errno;  // closing never hides the error being reported
  close(socket);
  errno = saved;
}

int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic time, so deadlines do not move when the wall clock is changed.
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// An interrupted wait goes on for the time that is left.
Ready wait_socket(int socket, bool for_write, int64_t timeout_ms) {
  // A negative timeout waits without end; otherwise end is absolute, e.g. 3000 ms asked at 10000
  // gives end 13000.
  int64_t end = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  for (;;) {
    pollfd entry{socket, short(for_write ? POLLOUT : POLLIN), 0};
    int64_t left = end < 0 ? -1 : end - monotonic_ms();
    // Past the deadline one zero-timeout poll still runs, so a socket already ready reports Yes.
    if (end >= 0 && left < 0) left = 0;
    // Timeouts beyond INT_MAX ms are waited in slices; the check on a zero result resumes them.
    int result = poll(&entry, 1, left > INT_MAX ? INT_MAX : int(left));
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) return Ready::Failed;
    if (result == 0) {
      if (end < 0 || monotonic_ms() < end) continue;  // a clamped wait that has time left
      return Ready::TimedOut;
    }
    // Error and hangup count as ready so the next receive or send reports them; any other event
    // gives No.
    return entry.revents & (POLLIN | POLLOUT | POLLERR | POLLHUP) ? Ready::Yes : Ready::No;
  }
}

int64_t receive(int socket, void* buffer, size_t length, bool peek) {
  for (;;) {
    // MSG_DONTWAIT keeps the call from blocking whatever the socket's flags; 0 bytes from a stream
    // means the peer closed.
    ssize_t count = recv(socket, buffer, length, MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    if (count < 0 && errno == EINTR) continue;
    return count;
  }
}

int64_t send_bytes(int socket, const void* buffer, size_t length) {
  for (;;) {
    // MSG_NOSIGNAL turns writing to a closed peer into EPIPE instead of SIGPIPE; a partial count
    // may come back.
    ssize_t count = send(socket, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    return count;
  }
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int last_error() { return errno; }

std::string error_text(int error) { return strerror(error); }

namespace {

struct WinSockCode {
  int error;
  int32_t code;
};

constexpr WinSockCode winsock_codes[] = {
    {EINTR, 10004},          {EACCES, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},         {EWOULDBLOCK, 10035},   {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},       {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},   {EAFNOSUPPORT, 10047},  {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},       {ENETUNREACH, 10051},   {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},     {ENOBUFS, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},      {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

}  // namespace

int32_t winsock_code(int error) {
  for (const WinSockCode& entry : winsock_codes)
    if (entry.error == error) return entry.code;
  // An errno without an entry passes through unchanged.
  return error;
}

BrokenPipeGuard::BrokenPipeGuard() {
  sigset_t pipe_only, pending, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  // The state before the guard is kept so the destructor removes only a SIGPIPE raised meanwhile
  // and unblocks only what it blocked.
  was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  was_blocked = sigismember(&old, SIGPIPE) == 1;
}

BrokenPipeGuard::~BrokenPipeGuard() {
  int saved = errno;
  sigset_t pipe_only, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  if (!was_pending && sigismember(&pending, SIGPIPE) == 1) {
    timespec none{0, 0};
    // The new SIGPIPE is consumed with a zero timeout before unblocking, so it is never delivered;
    // EINTR retries.
    while (sigtimedwait(&pipe_only, nullptr, &none) == -1 && errno == EINTR) {
    }
  }
  if (!was_blocked) pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
  errno = saved;
}

}  // namespace sys
