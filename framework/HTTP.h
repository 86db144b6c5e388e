// The response side of the HTTP client: the status line and headers, then
// the body, plain, sized by Content-Length or chunked.
#pragma once

#include <cstdint>

#include "framework/List.h"
#include "framework/String.h"

class NetworkConnection;

// One received header line, trimmed, split at its first ':'.
class HTTPResponseStream_Header {
public:
  HTTPResponseStream_Header(const char* text, int32_t length);
  HTTPResponseStream_Header(const HTTPResponseStream_Header&) = delete;
  HTTPResponseStream_Header& operator=(const HTTPResponseStream_Header&) = delete;
  virtual ~HTTPResponseStream_Header();

  String line;   // the whole line
  String name;   // before the first ':', or the whole line
  String value;  // after the first ':', or empty
};

// Reads one response from a connection that it does not own.
class HTTPResponseStream {
public:
  HTTPResponseStream(NetworkConnection* connection, int32_t timeout);
  HTTPResponseStream(const HTTPResponseStream&) = delete;
  HTTPResponseStream& operator=(const HTTPResponseStream&) = delete;
  virtual ~HTTPResponseStream();

  // The status line (the first header) and the headers; false with the error set.
  bool ReadHeaders();
  // Body bytes (0 at the end of the body), or -1 with the error set.
  int32_t Read(char* buffer, int32_t size);
  void SetError(const String& text);

  const String& Error() const { return error; }
  int32_t Status() const { return status; }
  int32_t ContentLength() const { return content_length; }
  List<HTTPResponseStream_Header>& Headers() { return headers; }

private:
  bool ReadChunkSize();
  bool ReadChunkEnd();
  bool ReadExactly(char* buffer, int32_t size);
  bool Fail(const char* text);  // sets the error; false

  List<HTTPResponseStream_Header> headers{true};
  int32_t status = -1;
  int32_t content_length = -1;  // -1: none
  NetworkConnection* connection;
  int32_t timeout;
  bool chunked = false;
  int32_t chunk_size = 0;
  int32_t chunk_read = 0;
  int64_t total = 0;
  String error;
};
