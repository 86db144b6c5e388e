// The system's OpenSSL 3 as the engine hands it to its libraries and its
// network client: routines found by the names the libraries were written
// against, with today's equivalent where OpenSSL 3 renamed or dropped one.
#pragma once

#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace testhost {

// The routine that answers to name, or null when OpenSSL lacks it or a test hid it.
void* ssl_routine(const char* name);

// Tests hide a routine to drive a library's "missing routine" path; "" shows all again.
void hide_ssl_routine(const std::string& name);
// Hides several routines at once, in place of those hidden before.
void hide_ssl_routines(const std::vector<std::string>& names);

// An SSL_CTX that an application holds, freed by release_ssl_context or, when
// its holder ends after OpenSSL (a static, at exit), as OpenSSL's own
// clean-up begins.
void hold_ssl_context(void* context);
void release_ssl_context(void* context);

}  // namespace testhost
#pragma GCC visibility pop
