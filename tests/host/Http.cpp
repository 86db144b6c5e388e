// The HTTP entries of the test host, on the framework's network client: a
// request is sent and its status line and headers read before the response
// handle goes to the library.
#include "framework/HTTP.h"
#include "framework/Network.h"
#include "tests/host/HostApplication.h"
#include "tests/host/HostBlocks.h"
#include "tests/host/HttpHost.h"
#include "tests/host/TestHost.h"

namespace {

int32_t http_timeout = 10;
std::string request_error;

// A response owns its connection; the library holds it until it closes it.
struct HostResponse {
  HostResponse(NetworkConnection* source, int32_t timeout) : connection(source), stream(source, timeout) {}
  ~HostResponse() { delete connection; }

  NetworkConnection* connection;
  HTTPResponseStream stream;
};

HostResponse* R(TnHTTPResponse* handle) { return reinterpret_cast<HostResponse*>(handle); }

}  // namespace

namespace testhost {

void set_http_timeout(int32_t seconds) { http_timeout = seconds; }

std::string http_request_error() { return request_error; }

}  // namespace testhost

#pragma GCC visibility push(default)
extern "C" {

// headers: complete lines ending in CR LF, or null; a body without a length runs to its NUL.
TnHTTPResponse* tnNetwork_HTTP_Request(TnProgram*, const char* method, const char* url, double version,
                                       const char* headers, const char* body, int32_t bodyLength) {
  NetworkManager* manager = testhost::application().GetNetworkManager();
  NetworkConnection* connection =
      manager->HTTP_Request(method, url, body, nullptr, body ? bodyLength : 0, nullptr, nullptr, nullptr, headers,
                            headers ? -1 : 0, version, http_timeout);
  if (!connection) {
    request_error = manager->Error().CStr();
    return nullptr;
  }
  auto* response = new HostResponse(connection, http_timeout);
  if (!response->stream.ReadHeaders()) {
    request_error = response->stream.Error().CStr();
    delete response;
    return nullptr;
  }
  request_error.clear();
  testhost::track_block();  // outstanding until the library closes it
  return reinterpret_cast<TnHTTPResponse*>(response);
}

int32_t tnHTTPResponse_Status_Code(TnHTTPResponse* response) { return R(response)->stream.Status(); }

int32_t tnHTTPResponse_Content_Length(TnHTTPResponse* response) { return R(response)->stream.ContentLength(); }

int32_t tnHTTPResponse_Read(TnHTTPResponse* response, char* buffer, int32_t count) {
  return R(response)->stream.Read(buffer, count);
}

void tnHTTPResponse_Close(TnHTTPResponse* response) {
  if (!response) return;
  delete R(response);
  testhost::forget_block();
}

const char* tnHTTPResponse_Error(TnHTTPResponse* response, int32_t* length) {
  const String& error = R(response)->stream.Error();
  if (length) *length = error.length;
  return error.CStr();
}

}  // extern "C"
#pragma GCC visibility pop
