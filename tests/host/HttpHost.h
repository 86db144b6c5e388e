// Test control of the host's HTTP entries.
#pragma once

#include <cstdint>
#include <string>

#pragma GCC visibility push(default)
namespace testhost {

// The time-out in seconds of every HTTP request and response read (10 at start).
void set_http_timeout(int32_t seconds);

// Why the last tnNetwork_HTTP_Request gave no response ("" after a success).
std::string http_request_error();

}  // namespace testhost
#pragma GCC visibility pop
