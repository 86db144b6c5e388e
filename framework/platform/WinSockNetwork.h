// The network manager and connection on BSD sockets: names resolved with
// the system's resolver, non-blocking sockets, every wait a poll limited by
// the operation's time-out.
#pragma once

#include "framework/Network.h"
#include "framework/platform/Socket.h"

class WinSockNetworkManager : public NetworkManager {
public:
  explicit WinSockNetworkManager(TarnApplication* application);

  // Any numeric address, without a name lookup.
  bool Is_IP_Address(const char* host) override;
  bool IsIPv4Address(const char* host) override;
  bool IsIPv6Address(const char* host) override;
  int32_t Get_Host_Address(const char* host, String* address) override;
  NetworkConnection* Connect(const char* host, int32_t port, int32_t timeout) override;
  bool SameIPv6Address(const char* a, const char* b) override;
  bool IPv4ToText(const unsigned char* address, char* buffer, int32_t size) override;
  bool IPv6ToText(const unsigned char* address, char* buffer, int32_t size) override;
};

class WinSockNetworkConnection : public NetworkConnection {
public:
  explicit WinSockNetworkConnection(TarnApplication* application);
  // Frees the TLS objects through the routine table and closes the socket.
  ~WinSockNetworkConnection() override;

  bool StartSSL(const char* server_name, void* certificate, void* key, int32_t timeout) override;
  void* PeerCertificate() override;
  int32_t Read(char* buffer, int32_t size, int32_t timeout) override;
  int32_t Read_Line(String* line, int32_t timeout, int32_t chunk_size) override;
  int32_t Write(const char* buffer, int32_t length, int32_t timeout) override;
  // Closes any previous socket and connects to the address at port.
  virtual bool Connect(const sys::SocketAddress& address, int32_t port, int32_t timeout);
  virtual int32_t SSLRead(char* buffer, int32_t size, int32_t timeout);
  virtual int32_t SSLRead_Line(String* line, int32_t timeout, int32_t chunk_size);
  virtual int32_t SSLWrite(const char* buffer, int32_t length, int32_t timeout);

  // The texts a failed wait reports: the prefix of a failure (followed by the
  // socket's text), the time-out text and the text of a wake-up without the socket ready.
  struct WaitTexts {
    const char* prefix;
    const char* timed_out;
    const char* not_ready;
  };

private:
  // One wait within the operation's end (-1: no limit); false with the error set.
  bool Wait(bool for_write, int64_t end, const WaitTexts& texts);
  int64_t EndOf(int32_t timeout);
  // A TLS call that asks to wait: waits and says to retry, or sets the error.
  bool WaitForSSL(int32_t kind, int64_t end, const WaitTexts& texts);
  int32_t ReadThroughSSL(char* buffer, int32_t size, int64_t end);
  void FreeSSL();
  void Fail(const char* prefix, const String& detail);

  int socket = -1;
  void* ssl = nullptr;
  void* peer_certificate = nullptr;
  void* client_certificate = nullptr;
  void* client_key = nullptr;
};
