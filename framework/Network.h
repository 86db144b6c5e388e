// The network client: a manager that resolves, connects, upgrades to TLS and
// checks the server's identity, and connections that read, read lines and
// write with time-outs. TLS runs through the application's SSL routine table.
#pragma once

#include <cstdint>

#include "framework/String.h"

class TarnApplication;
class NetworkConnection;

// The virtual operations keep this order: hosts of the framework call them by position.
class NetworkManager {
public:
  explicit NetworkManager(TarnApplication* application);
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;
  virtual ~NetworkManager();

  // Only digits and dots.
  virtual bool Is_IP_Address(const char* host);
  virtual bool IsIPv4Address(const char* host) = 0;
  virtual bool IsIPv6Address(const char* host) = 0;
  // 1 with the first resolved address as numeric text, or -1.
  virtual int32_t Get_Host_Address(const char* host, String* address) = 0;
  // A connection to the first address of host that accepts, or null.
  virtual NetworkConnection* Connect(const char* host, int32_t port, int32_t timeout) = 0;
  // TLS on the connection with the server's identity checked against host.
  virtual bool SecureConnection(NetworkConnection* connection, const char* host, const char* certificate_path,
                                const char* certificate_type, const char* password, int32_t timeout);
  // A connection with the request sent, or null; the caller reads the response and deletes it.
  virtual NetworkConnection* HTTP_Request(const char* method, const char* url, const char* body,
                                          const char* content_type, int32_t body_length,
                                          const char* certificate_path, const char* certificate_type,
                                          const char* password, const char* extra_headers, int32_t extra_length,
                                          double version, int32_t timeout);
  // A plain ("http") or TLS ("https") connection for the URL's parts; the port used comes back in *port.
  virtual NetworkConnection* OpenURLConnection(const char* scheme, int32_t scheme_length, const char* host,
                                               int32_t host_length, const char* port_text, int32_t port_length,
                                               int32_t* port, const char* certificate_path,
                                               const char* certificate_type, const char* password,
                                               int32_t timeout);
  // Writes the request line, headers and body; false after a short write.
  virtual bool SendRequest(NetworkConnection* connection, const char* method, const char* path, int32_t path_length,
                           const char* host, int32_t host_length, bool explicit_port, int32_t port,
                           const char* body, const char* content_type, int32_t body_length,
                           const char* extra_headers, int32_t extra_length, double version, int32_t timeout);
  // A client certificate and key from a PEM or DER file of the data location; the caller owns both.
  virtual bool LoadClientCertificate(const char* path, const char* type, const char* password, void** certificate,
                                     void** key);
  virtual bool VerifyHostName(void* certificate, const char* host);
  virtual bool VerifyIPAddress(void* certificate, const char* host);
  // Exact match or one leading wildcard label, ignoring ASCII case.
  virtual bool MatchHostName(const char* host, const char* pattern, int32_t pattern_length);
  virtual bool SameIPv6Address(const char* a, const char* b) = 0;
  virtual bool IPv4ToText(const unsigned char* address, char* buffer, int32_t size) = 0;
  virtual bool IPv6ToText(const unsigned char* address, char* buffer, int32_t size) = 0;
  // Pointers into url (length -1: up to the NUL); false for a malformed URL.
  virtual bool SplitURL(const char* url, int32_t length, const char** scheme, int32_t* scheme_length,
                        const char** host, int32_t* host_length, const char** port, int32_t* port_length,
                        const char** path, int32_t* path_length);
  virtual const String& Error();
  virtual void SetError(const String& text);

protected:
  String error;
  TarnApplication* application;  // not owned

private:
  const char* ServerName(const char* host);
  bool EnsureSSL();
};

// One connection. Time-outs are seconds; 0 takes the configuration's global
// time-out, and without one the wait has no limit.
class NetworkConnection {
public:
  explicit NetworkConnection(TarnApplication* application);
  NetworkConnection(const NetworkConnection&) = delete;
  NetworkConnection& operator=(const NetworkConnection&) = delete;
  virtual ~NetworkConnection();

  // Takes over the client certificate and key (either may be null).
  virtual bool StartSSL(const char* server_name, void* certificate, void* key, int32_t timeout) = 0;
  // The TLS peer's certificate, kept by the connection; null without TLS.
  virtual void* PeerCertificate() = 0;
  // 1..size bytes, 0 when the peer closed, -1 on failure.
  virtual int32_t Read(char* buffer, int32_t size, int32_t timeout) = 0;
  // A line through its line feed; its length, or -1 with the line emptied.
  virtual int32_t Read_Line(String* line, int32_t timeout, int32_t chunk_size) = 0;
  // Every byte or -1; a length of 0 returns 0 at once.
  virtual int32_t Write(const char* buffer, int32_t length, int32_t timeout) = 0;
  virtual const String& Error();
  virtual void SetError(const String& text);

  int32_t WriteString(const String& text, int32_t timeout) { return Write(text.data, text.length, timeout); }

protected:
  // The wait limit of a time-out in milliseconds; -1 for none.
  int64_t TimeoutMilliseconds(int32_t timeout);

  TarnApplication* application;  // not owned
  String error;
};

// Wraps a connection and reports its traffic to hooks that a subclass directs.
class LoggingNetworkConnection : public NetworkConnection {
public:
  LoggingNetworkConnection(TarnApplication* application, const char* label, int32_t label_length, int32_t value,
                           NetworkConnection* inner);
  ~LoggingNetworkConnection() override;

  bool StartSSL(const char* server_name, void* certificate, void* key, int32_t timeout) override;
  void* PeerCertificate() override;
  int32_t Read(char* buffer, int32_t size, int32_t timeout) override;
  int32_t Read_Line(String* line, int32_t timeout, int32_t chunk_size) override;
  int32_t Write(const char* buffer, int32_t length, int32_t timeout) override;
  const String& Error() override;
  void SetError(const String& text) override;
  virtual void LogReceived(const char* data, int32_t length) = 0;
  virtual void LogReceiveError() = 0;
  virtual void LogSent(const char* data, int32_t length) = 0;
  virtual void LogSendError() = 0;

protected:
  String label;
  int32_t value;
  NetworkConnection* inner;  // owned
};

// The text of a socket error: a Windows Sockets number from the fixed table,
// any other number as a system error, 0 the error of the last failed call.
void winsock_error_text(String* out, int32_t code);

// Formats into an 8192-byte buffer and writes the result; true when every byte went out.
bool network_printf(NetworkConnection* connection, int32_t timeout, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Hands the password to the PEM reader: min(size, its length) bytes, 0 without one.
int pem_password_callback(char* buffer, int size, int flag, void* password);
