// Fuzz target: an HTTP response as a server might send it, through the
// response stream (status line, headers, sized, chunked or close-delimited
// body), delivered in pieces so that lines, chunk sizes and chunk ends
// straddle reads; the same bytes also go through URL splitting and
// host-name matching.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/HTTP.h"
#include "framework/Network.h"
#include "framework/platform/WinSockNetwork.h"

namespace {

// A connection that hands out its bytes at most `piece` at a time, as a
// socket does, with the line and end-of-stream rules of the real one.
class MemoryConnection : public NetworkConnection {
public:
  MemoryConnection(const uint8_t* data, size_t size, int32_t piece)
      : NetworkConnection(nullptr), data(data), size(size), piece(piece) {}

  bool StartSSL(const char*, void*, void*, int32_t) override { return false; }
  void* PeerCertificate() override { return nullptr; }

  int32_t Read(char* buffer, int32_t count, int32_t) override {
    int32_t take = int32_t(std::min<size_t>({size_t(std::max(count, 0)), size_t(piece), size - at}));
    memcpy(buffer, data + at, size_t(take));
    at += size_t(take);
    return take;
  }

  int32_t Read_Line(String* line, int32_t, int32_t) override {
    line->Assign("", 0);
    const void* feed = memchr(data + at, '\n', size - at);
    if (!feed) {
      at = size;
      error = "Read Error: Connection closed by remote host";
      return -1;
    }
    size_t end = size_t(static_cast<const uint8_t*>(feed) - data) + 1;
    line->Append(reinterpret_cast<const char*>(data + at), int32_t(end - at));
    at = end;
    return line->length;
  }

  int32_t Write(const char*, int32_t length, int32_t) override { return length; }

private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  int32_t piece;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the piece size of the reads, the rest is the response.
  int32_t piece = size ? 1 + data[0] % 32 : 8;
  const uint8_t* response = size ? data + 1 : data;
  size_t length = size ? size - 1 : 0;

  MemoryConnection connection(response, length, piece);
  HTTPResponseStream stream(&connection, 1);
  uint64_t sum = 0;
  if (stream.ReadHeaders()) {
    char buffer[64];
    for (size_t reads = 0; reads <= length; ++reads) {
      int32_t count = stream.Read(buffer, sizeof buffer);
      if (count <= 0) break;
      sum += uint64_t(count);
    }
  }
  sum += uint64_t(stream.Status()) + uint64_t(stream.Headers().Count()) + uint64_t(stream.Error().length);

  WinSockNetworkManager manager(nullptr);
  const char* text = reinterpret_cast<const char*>(response);
  int32_t text_length = int32_t(std::min<size_t>(length, 4096));
  const char *scheme, *host, *port, *path;
  int32_t scheme_length, host_length, port_length, path_length;
  if (manager.SplitURL(text, text_length, &scheme, &scheme_length, &host, &host_length, &port, &port_length, &path,
                       &path_length))
    sum += uint64_t(scheme_length + host_length + port_length + path_length);
  // A host name (up to the first NUL) against the whole text as a pattern.
  std::string name(text, strnlen(text, size_t(text_length)));
  sum += manager.MatchHostName(name.c_str(), text, text_length);
  return sum == UINT64_MAX;
}
