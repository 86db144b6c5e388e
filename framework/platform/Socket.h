// The BSD socket calls under the WinSock-named network classes. Each function
// returns its failure with errno set at the failing call, so that the caller
// can take the error at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// One resolved address: the family and the socket address bytes.
struct SocketAddress {
  int32_t family = 0;
  uint32_t length = 0;
  alignas(8) unsigned char bytes[128] = {};
};

// The families the connection code knows by number.
int32_t ipv4_family();
int32_t ipv6_family();

// The TCP stream addresses of host, in the resolver's order; false when the
// lookup fails (errno is not meaningful then).
bool resolve_host(const char* host, std::vector<SocketAddress>* addresses);
// The text is a numeric address of some family; no name is looked up.
bool is_numeric_host(const char* host);
// Numeric IPv4 or IPv6 text to its 4 or 16 address bytes.
bool parse_ipv4(const char* text, unsigned char bytes[4]);
bool parse_ipv6(const char* text, unsigned char bytes[16]);
// Address bytes to numeric text in buffer; false when it does not fit.
bool ipv4_text(const unsigned char bytes[4], char* buffer, size_t size);
bool ipv6_text(const unsigned char bytes[16], char* buffer, size_t size);
// The numeric text of a resolved address; false for an unknown family.
bool address_text(const SocketAddress& address, std::string* text);
// Sets the port of an IPv4 or IPv6 address; false for any other family.
bool set_port(SocketAddress* address, uint16_t port);

// A non-blocking, close-on-exec TCP stream socket of the family, or -1.
int open_stream_socket(int32_t family);
bool set_non_blocking(int socket);
// 1 connected, 0 in progress (wait writable, then read pending_error), -1 failed.
int connect_socket(int socket, const SocketAddress& address);
// The error a non-blocking connect ended with (0: none), or -1 when it cannot be read.
int pending_error(int socket);
void close_socket(int socket);

enum class Ready { Yes, TimedOut, Failed, No };
// Waits until the socket is readable (or writable), or reports an error or a
// hang-up, for at most timeout_ms (-1: no limit). Any descriptor number works.
Ready wait_socket(int socket, bool for_write, int64_t timeout_ms);

// Bytes received (0 at the peer's orderly close) or -1; peek leaves them queued.
int64_t receive(int socket, void* buffer, size_t length, bool peek);
// Bytes sent or -1; a closed peer raises no SIGPIPE.
int64_t send_bytes(int socket, const void* buffer, size_t length);
// The error means "try again when the socket is ready".
bool would_block(int error);

// The error of the last failed call, and the system's text of an error.
int last_error();
std::string error_text(int error);
// The Windows Sockets number of a system error, or the error itself when it has none.
int32_t winsock_code(int error);

// Milliseconds of a clock that never steps back.
int64_t monotonic_ms();

// Blocks SIGPIPE in this thread while it lives and drops one raised meanwhile:
// for writes made by a library that does not pass MSG_NOSIGNAL itself.
class BrokenPipeGuard {
public:
  BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;
  ~BrokenPipeGuard();

private:
  bool was_pending;
  bool was_blocked;
};

}  // namespace sys
