// One TCP connection, plain or TLS. Every blocking step runs on a
// non-blocking socket; each operation has one end time, computed from its
// time-out, that bounds all the waits it makes.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/Application.h"
#include "framework/SslRoutines.h"
#include "framework/platform/WinSockNetwork.h"

namespace {

using WaitTexts = WinSockNetworkConnection::WaitTexts;

// TLS writes use the plain write texts, and SSLRead_Line reports through the SSL read texts.
constexpr WaitTexts read_texts{"Read Error: ", "Read Timeout", "Read Error"};
constexpr WaitTexts write_texts{"Write Error: ", "Write Timeout", "Write Error"};
constexpr WaitTexts ssl_read_texts{"SSL Read Error: ", "SSL Read Timeout", "SSL Read Error"};
constexpr WaitTexts handshake_texts{"Error establishing SSL connection: ",
                                    "Error establishing SSL connection: Connection timed out",
                                    "Error establishing SSL connection"};
constexpr const char* peer_closed = "The remote server closed the connection";

// Called directly after the failing call, before another call can replace the socket layer's last
// error.
String socket_error() {
  String text;
  winsock_error_text(&text, 0);
  return text;
}

}  // namespace

WinSockNetworkConnection::WinSockNetworkConnection(TarnApplication* owner) : NetworkConnection(owner) {}

WinSockNetworkConnection::~WinSockNetworkConnection() {
  FreeSSL();
  if (socket >= 0) sys::close_socket(socket);
}

// Frees each TLS object that is set and nulls all four, so a later call from Connect, StartSSL or
// the destructor frees nothing twice.
void WinSockNetworkConnection::FreeSSL() {
  SslRoutines routines(application);
  if (peer_certificate) routines.FreeCertificateObject(peer_certificate);
  if (ssl) routines.Free(ssl);
  if (client_certificate) routines.FreeCertificateObject(client_certificate);
  if (client_key) routines.FreeKeyObject(client_key);
  peer_certificate = ssl = client_certificate = client_key = nullptr;
}

void WinSockNetworkConnection::Fail(const char* prefix, const String& detail) { error = String(prefix) + detail; }

// A negative limit means no limit and gives -1; otherwise the end is an absolute monotonic time: a
// limit of 5000 at 100000 ms gives an end of 105000.
int64_t WinSockNetworkConnection::EndOf(int32_t timeout) {
  int64_t limit = TimeoutMilliseconds(timeout);
  return limit < 0 ? -1 : sys::monotonic_ms() + limit;
}

// An operation whose end has passed waits no more, even while bytes trickle in.
bool WinSockNetworkConnection::Wait(bool for_write, int64_t end, const WaitTexts& texts) {
  // Without an end the poll is unlimited (-1); an end already passed fails at once with the
  // time-out text instead of polling with zero.
  int64_t left = end < 0 ? -1 : end - sys::monotonic_ms();
  if (end >= 0 && left <= 0) {
    error = texts.timed_out;
    return false;
  }
  switch (sys::wait_socket(socket, for_write, left)) {
    case sys::Ready::Yes:
      return true;
    case sys::Ready::TimedOut:
      error = texts.timed_out;
      return false;
    case sys::Ready::Failed:
      Fail(texts.prefix, socket_error());
      return false;
    // Woken without the socket ready: reported with the not-ready text below.
    case sys::Ready::No:
      break;
  }
  error = texts.not_ready;
  return false;
}

bool WinSockNetworkConnection::WaitForSSL(int32_t kind, int64_t end, const WaitTexts& texts) {
  return Wait(kind == SslRoutines::KindWantWrite, end, texts);
}

bool WinSockNetworkConnection::Connect(const sys::SocketAddress& address, int32_t port, int32_t timeout) {
  // TLS state and the old socket are dropped first, so a TLS handle is never left paired with a
  // new socket.
  FreeSSL();
  if (socket >= 0) sys::close_socket(socket);
  socket = sys::open_stream_socket(address.family);
  if (socket < 0) {
    error = socket_error();
    return false;
  }
  sys::SocketAddress target = address;
  // On this failure the new socket stays open until the next Connect or the destructor closes it.
  if (!sys::set_port(&target, uint16_t(port))) {
    error = String("Unsupported address family ") + int(address.family);
    return false;
  }
  // Zero means the connect is in progress; negative is a failure with the socket's text, positive
  // a connection already made.
  int started = sys::connect_socket(socket, target);
  if (started != 0) {
    if (started < 0) error = socket_error();
    return started > 0;
  }
  // Unlike the other operations, the connect polls once with the whole limit rather than against
  // an end time.
  int64_t limit = TimeoutMilliseconds(timeout);
  switch (sys::wait_socket(socket, true, limit)) {
    case sys::Ready::Failed:
      error = socket_error();
      return false;
    case sys::Ready::TimedOut:
      error = "Connection timed out";
      return false;
    case sys::Ready::Yes:
      // A refused connect also wakes the wait; only the socket's error tells.
      if (sys::pending_error(socket) == 0) return true;
      error = "Connection failed";
      return false;
    case sys::Ready::No:
      break;
  }
  error = "Unknown error";
  return false;
}

bool WinSockNetworkConnection::StartSSL(const char* server_name, void* certificate, void* key, int32_t timeout) {
  FreeSSL();
  // Taken before any check, so FreeSSL frees them even when this call returns false early.
  client_certificate = certificate;  // owned from here on, also when the upgrade fails
  client_key = key;
  if (socket < 0) {
    error = "TCP connection not established";
    return false;
  }
  SslRoutines routines(application);
  ssl = routines.New();
  if (!ssl) {
    Fail("Error allocating SSL handle: ", routines.ErrorText());
    return false;
  }
  if (server_name) routines.Control(ssl, SslRoutines::set_server_name, 0, const_cast<char*>(server_name));
  // A certificate or key given alone is not assigned, but is still owned and freed.
  if (certificate && key) {
    if (!routines.UseClientCertificate(ssl, certificate)) {
      Fail("Error assigning client certificate: ", routines.ErrorText());
      return false;
    }
    if (!routines.UseClientKey(ssl, key)) {
      Fail("Error assigning client key: ", routines.ErrorText());
      return false;
    }
  }
  // The handshake and every later TLS call run non-blocking; want-read and want-write results are
  // waited for against the one end time.
  if (!sys::set_non_blocking(socket)) {
    Fail(handshake_texts.prefix, socket_error());
    return false;
  }
  if (!routines.Attach(ssl, socket)) {
    Fail(handshake_texts.prefix, routines.ErrorText());
    return false;
  }
  int64_t end = EndOf(timeout);
  for (;;) {
    // Cleared before each call so that the error text read after a failure belongs to this call.
    routines.ClearErrors();
    int32_t result;
    {
      // The handshake writes to the socket, so it runs under the broken-pipe guard, as every TLS
      // read and write does.
      sys::BrokenPipeGuard guard;
      result = routines.Connect(ssl);
    }
    if (result == 1) return true;
    int32_t kind = routines.Kind(ssl, result);
    switch (kind) {
      case SslRoutines::KindLibrary:
      case SslRoutines::KindSystem:
        Fail(handshake_texts.prefix, routines.ErrorText());
        return false;
      case SslRoutines::KindWantRead:
      case SslRoutines::KindWantWrite:
        // The wait direction follows what the library asked for; after the wait, Connect is called
        // again.
        if (!WaitForSSL(kind, end, handshake_texts)) return false;
        continue;
      case SslRoutines::KindClosed:
        Fail(handshake_texts.prefix, peer_closed);
        return false;
      default:
        Fail(handshake_texts.prefix, "Unknown error");
        return false;
    }
  }
}

void* WinSockNetworkConnection::PeerCertificate() {
  // Asked for once and cached until FreeSSL frees it; without a TLS handle the answer is null.
  if (ssl && !peer_certificate) peer_certificate = SslRoutines(application).Peer(ssl);
  return ssl ? peer_certificate : nullptr;
}

int32_t WinSockNetworkConnection::Read(char* buffer, int32_t size, int32_t timeout) {
  if (ssl) return SSLRead(buffer, size, timeout);
  if (size <= 0) return 0;
  int64_t end = EndOf(timeout);
  for (;;) {
    // A result of 0 (the peer closed) is returned as 0; only a would-block result leads to a wait
    // for readability.
    int64_t count = sys::receive(socket, buffer, size_t(size), false);
    if (count >= 0) return int32_t(count);
    if (!sys::would_block(sys::last_error())) {
      Fail(read_texts.prefix, socket_error());
      return -1;
    }
    if (!Wait(false, end, read_texts)) return -1;
  }
}

// Peeks at what is waiting and takes it off the socket up to a line feed.
int32_t WinSockNetworkConnection::Read_Line(String* line, int32_t timeout, int32_t chunk_size) {
  line->Assign("", 0);
  if (ssl) return SSLRead_Line(line, timeout, chunk_size);
  // At least one byte, so a chunk_size of 0 or less still lets the peek make progress.
  std::string chunk(size_t(std::max(chunk_size, 1)), '\0');
  int64_t end = EndOf(timeout);
  for (;;) {
    int64_t count = sys::receive(socket, chunk.data(), chunk.size(), true);
    if (count < 0 && sys::would_block(sys::last_error())) {
      if (!Wait(false, end, read_texts)) break;
      continue;
    }
    if (count < 0) {
      Fail(read_texts.prefix, application->LastErrorText());
      break;
    }
    if (count == 0) {
      error = "Read Error: Connection closed by remote host";
      break;
    }
    const char* feed = static_cast<const char*>(memchr(chunk.data(), '\n', size_t(count)));
    // Takes up to and including the line feed, or the whole peeked chunk: a chunk "ab\ncd" (count
    // 5) gives take 3 and leaves "cd" on the socket for the next read.
    int64_t take = feed ? feed - chunk.data() + 1 : count;
    int64_t taken = sys::receive(socket, chunk.data(), size_t(take), false);
    if (taken <= 0) {
      Fail(read_texts.prefix, application->LastErrorText());
      break;
    }
    line->Append(chunk.data(), int32_t(taken));
    // Done only when the feed itself was taken; a shorter take loops to wait and peek again.
    if (feed && taken == take) return line->length;
    if (!Wait(false, end, read_texts)) break;
  }
  // Every failure discards the partial line, so the caller gets an empty line with -1.
  line->Assign("", 0);
  return -1;
}

int32_t WinSockNetworkConnection::Write(const char* buffer, int32_t length, int32_t timeout) {
  if (ssl) return SSLWrite(buffer, length, timeout);
  if (length <= 0) return 0;
  int64_t end = EndOf(timeout);
  // A send of 0 bytes is treated like would-block: the loop waits for writability and sends the
  // rest again.
  for (int32_t sent = 0; sent < length;) {
    int64_t count = sys::send_bytes(socket, buffer + sent, size_t(length - sent));
    if (count > 0) {
      sent += int32_t(count);
      continue;
    }
    if (count < 0 && !sys::would_block(sys::last_error())) {
      Fail(write_texts.prefix, socket_error());
      return -1;
    }
    if (!Wait(true, end, write_texts)) return -1;
  }
  // Only the full length is returned; a partial write ends as -1 with the error set.
  return length;
}

int32_t WinSockNetworkConnection::SSLRead(char* buffer, int32_t size, int32_t timeout) {
  return ReadThroughSSL(buffer, size, EndOf(timeout));
}

// One read through the TLS handle: bytes, 0 after the peer's close_notify, or -1.
int32_t WinSockNetworkConnection::ReadThroughSSL(char* buffer, int32_t size, int64_t end) {
  // A size of 0 or less returns 0 without calling the library, the same value as after the peer's
  // close.
  if (size <= 0) return 0;
  SslRoutines routines(application);
  for (;;) {
    routines.ClearErrors();
    int32_t count;
    {
      sys::BrokenPipeGuard guard;  // a read may write (alerts, key updates)
      count = routines.Read(ssl, buffer, size);
    }
    if (count > 0) return count;
    int32_t kind = routines.Kind(ssl, count);
    switch (kind) {
      case SslRoutines::KindLibrary:
      case SslRoutines::KindSystem:
        Fail(ssl_read_texts.prefix, routines.ErrorText());
        return -1;
      case SslRoutines::KindWantRead:
      case SslRoutines::KindWantWrite:
        if (!WaitForSSL(kind, end, ssl_read_texts)) return -1;
        continue;
      case SslRoutines::KindClosed:
        Fail(ssl_read_texts.prefix, peer_closed);
        // Unlike writes, a close during a read returns 0, though the error text is still set.
        return 0;
      default:
        Fail(ssl_read_texts.prefix, "Unknown error");
        return -1;
    }
  }
}

// One byte at a time, so that nothing after the line feed is consumed; the
// whole line shares one end time.
int32_t WinSockNetworkConnection::SSLRead_Line(String* line, int32_t timeout, int32_t) {
  line->Assign("", 0);
  int64_t end = EndOf(timeout);
  // byte starts at 0 so the loop runs until a line feed has been appended.
  for (char byte = 0; byte != '\n';) {
    // ReadThroughSSL checks the end only when it has to wait, so this check is what stops a long
    // line whose bytes keep arriving in time.
    if (end >= 0 && sys::monotonic_ms() >= end) {
      error = ssl_read_texts.timed_out;
      line->Assign("", 0);
      return -1;
    }
    // Both a close (0) and a failure (-1) end the line with -1 and an empty line; chunk_size is
    // not used here.
    if (ReadThroughSSL(&byte, 1, end) <= 0) {
      line->Assign("", 0);
      return -1;
    }
    line->AppendChar(byte);
  }
  return line->length;
}

int32_t WinSockNetworkConnection::SSLWrite(const char* buffer, int32_t length, int32_t timeout) {
  if (length <= 0) return 0;
  SslRoutines routines(application);
  int64_t end = EndOf(timeout);
  // Each call writes from where the last one stopped; after a want-read or want-write wait, the
  // same remaining range is passed again.
  for (int32_t sent = 0; sent < length;) {
    routines.ClearErrors();
    int32_t count;
    {
      sys::BrokenPipeGuard guard;
      count = routines.Write(ssl, buffer + sent, length - sent);
    }
    if (count > 0) {
      sent += count;
      continue;
    }
    int32_t kind = routines.Kind(ssl, count);
    switch (kind) {
      case SslRoutines::KindLibrary:
      case SslRoutines::KindSystem:
        Fail(write_texts.prefix, routines.ErrorText());
        return -1;
      case SslRoutines::KindWantRead:
      case SslRoutines::KindWantWrite:
        if (!WaitForSSL(kind, end, write_texts)) return -1;
        continue;
      // A close during a write is a failure (-1), not 0 as in reads.
      case SslRoutines::KindClosed:
        Fail(write_texts.prefix, peer_closed);
        return -1;
      default:
        Fail(write_texts.prefix, "Unknown error");
        return -1;
    }
  }
  return length;
}
