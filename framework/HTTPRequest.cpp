// The request side of the HTTP client: URLs split in place, a plain or TLS
// connection for them, and the request written in one header block.
#include <cstdio>
#include <cstring>

#include "framework/Hash.h"
#include "framework/Network.h"
#include "framework/Number.h"

namespace {

// A whole-word match that ignores letter case: "HTTPS" matches "https", while "http" does not
// match "https".
bool is_word(const char* text, int32_t length, const char* word) {
  return int32_t(strlen(word)) == length && compare_nocase(text, word, uint32_t(length)) == 0;
}

// Control characters, blanks and DEL would end or split a header line.
bool is_clean(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// The decimal port of the URL, or 0 (a failing connection) when it is not one.
int32_t port_number(const char* text, int32_t length) {
  int error = 0;
  int32_t port = parse_int(text, length, &error);
  return error || port < 1 || port > 65535 ? 0 : port;
}

}  // namespace

// scheme "://" host [":" port] ["/" path | "?" query]; a bracketed host keeps
// its brackets. A host or path holding control bytes or blanks is refused,
// so that no header can be smuggled into the request.
bool NetworkManager::SplitURL(const char* url, int32_t length, const char** scheme, int32_t* scheme_length,
                              const char** host, int32_t* host_length, const char** port, int32_t* port_length,
                              const char** path, int32_t* path_length) {
  *scheme = *host = *port = *path = nullptr;
  *scheme_length = *host_length = *port_length = *path_length = 0;
  // A negative length means the URL is NUL-terminated.
  if (length < 0) length = int32_t(strlen(url));
  const char* end = url + length;
  const char* colon = static_cast<const char*>(memchr(url, ':', size_t(length)));
  // The first ':' must be followed by "//", so a URL without a scheme, or one like "mailto:x", is
  // refused.
  if (!colon || end - colon < 3 || colon[1] != '/' || colon[2] != '/') return false;
  *scheme = url;
  *scheme_length = int32_t(colon - url);
  const char* p = colon + 3;
  *host = p;
  // A bracketed host such as "[::1]" runs through its ']', so its colons are not taken for a port;
  // without a ']' the rest of the URL becomes the host.
  if (p < end && *p == '[') {
    const char* close = static_cast<const char*>(memchr(p, ']', size_t(end - p)));
    p = close ? close + 1 : end;
  } else {
    while (p < end && *p != '/' && *p != ':' && *p != '?') ++p;
  }
  *host_length = int32_t(p - *host);
  if (p < end && *p == ':') {
    *port = ++p;
    while (p < end && *p != '/' && *p != '?') ++p;
    *port_length = int32_t(p - *port);
  }
  if (p < end && *p == '/') ++p;
  else if (p < end && *p != '?') return false;
  *path = p;
  *path_length = int32_t(end - p);
  return is_clean(*host, *host_length) && is_clean(*path, *path_length);
}

NetworkConnection* NetworkManager::OpenURLConnection(const char* scheme, int32_t scheme_length, const char* host,
                                                     int32_t host_length, const char* port_text, int32_t port_length,
                                                     int32_t* port, const char* certificate_path,
                                                     const char* certificate_type, const char* password,
                                                     int32_t timeout) {
  // The scheme decides whether TLS is used; letter case is ignored.
  bool secure = is_word(scheme, scheme_length, "https");
  if (!secure && !is_word(scheme, scheme_length, "http")) {
    error = String("Unsupported protocol '") + String(scheme, scheme_length) + "'";
    return nullptr;
  }
  // The brackets are removed both for connecting and for the TLS name.
  if (host_length >= 2 && host[0] == '[' && host[host_length - 1] == ']') {
    ++host;
    host_length -= 2;
  }
  // Copied so that a NUL-terminated name can be passed on.
  String name(host, host_length);
  *port = port_length > 0 ? port_number(port_text, port_length) : secure ? 443 : 80;
  NetworkConnection* connection = Connect(name.CStr(), *port, timeout);
  // When TLS setup fails the plain connection is deleted, so the caller only ever receives a
  // secured https connection.
  if (connection && secure &&
      !SecureConnection(connection, name.CStr(), certificate_path, certificate_type, password, timeout)) {
    delete connection;
    return nullptr;
  }
  return connection;
}

bool NetworkManager::SendRequest(NetworkConnection* connection, const char* method, const char* path,
                                 int32_t path_length, const char* host, int32_t host_length, bool explicit_port,
                                 int32_t port, const char* body, const char* content_type, int32_t body_length,
                                 const char* extra_headers, int32_t extra_length, double version, int32_t timeout) {
  // Versions above 9 become 1.1; negative or NaN versions fail the >= 0 test and become 1.0.
  if (version > 9) version = 1.1;
  if (!(version >= 0)) version = 1.0;
  char number[32];
  // One decimal place: 1.1 prints as "1.1" and 2 as "2.0".
  snprintf(number, sizeof number, "%.1f", version);
  String request(method);
  // The leading '/' that SplitURL dropped is put back here.
  request.Append(" /", 2);
  request.Append(path, path_length);
  request += " HTTP/";
  request += number;
  request += "\r\n";
  // Host is sent only from HTTP/1.0 up, and carries the port only when the URL named one.
  if (version >= 1.0) {
    request += "Host: ";
    request.Append(host, host_length);
    if (explicit_port) {
      request += ":";
      request += int(port);
    }
    request += "\r\n";
  }
  // A negative length means the body is NUL-terminated; a null body means length 0.
  if (body && body_length < 0) body_length = int32_t(strlen(body));
  if (!body) body_length = 0;
  if (body_length > 0) {
    request += "Content-Type: ";
    request += content_type ? content_type : "";
    request += "\r\nContent-Length: ";
    request += int(body_length);
    request += "\r\n";
  }
  if (extra_headers && extra_length < 0) extra_length = int32_t(strlen(extra_headers));
  // Extra headers are added verbatim, so each of their lines must already end with CRLF.
  if (extra_headers && extra_length > 0) request.Append(extra_headers, extra_length);
  // From 1.1 on, the server is asked to close after the response; the blank line ends the header
  // block.
  request += version >= 1.1 ? "Connection: close\r\n\r\n" : "\r\n";
  // A short write of either the headers or the body counts as failure, and the connection's error
  // is copied.
  if (connection->WriteString(request, timeout) != request.length ||
      (body_length > 0 && connection->Write(body, body_length, timeout) != body_length)) {
    error = connection->Error();
    return false;
  }
  return true;
}

NetworkConnection* NetworkManager::HTTP_Request(const char* method, const char* url, const char* body,
                                                const char* content_type, int32_t body_length,
                                                const char* certificate_path, const char* certificate_type,
                                                const char* password, const char* extra_headers,
                                                int32_t extra_length, double version, int32_t timeout) {
  const char *scheme, *host, *port_text, *path;
  int32_t scheme_length, host_length, port_length, path_length;
  if (!SplitURL(url, -1, &scheme, &scheme_length, &host, &host_length, &port_text, &port_length, &path,
                &path_length)) {
    error = "Malformed URL";
    return nullptr;
  }
  int32_t port = 0;
  NetworkConnection* connection =
      OpenURLConnection(scheme, scheme_length, host, host_length, port_text, port_length, &port, certificate_path,
                        certificate_type, password, timeout);
  if (!connection) return nullptr;
  // The Host header carries a port only when the URL gave port text.
  if (!SendRequest(connection, method, path, path_length, host, host_length, port_length > 0, port, body,
                   content_type, body_length, extra_headers, extra_length, version, timeout)) {
    delete connection;
    return nullptr;
  }
  // The caller owns the returned connection, which is now ready for the response to be read.
  return connection;
}
