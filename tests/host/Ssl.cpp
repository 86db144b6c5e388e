// The engine's OpenSSL routines for its libraries, by the names they were
// written against (tnProgram_SSL_Function).
#include "framework/BuiltinInterface.h"
#include "tests/host/SslLibrary.h"

#pragma GCC visibility push(default)
extern "C" {

void* tnProgram_SSL_Function(TnProgram*, const char* name) { return testhost::ssl_routine(name); }

}  // extern "C"
#pragma GCC visibility pop
