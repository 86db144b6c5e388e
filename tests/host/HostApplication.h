// The application object of a program that loads builtin libraries: its
// library manager and, in the test host, the network client with the SSL
// routine table taken from the system's OpenSSL 3. A null host module
// registers libraries the way the compiler does, with the program's own module.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/Application.h"
#include "framework/platform/Win32ExternalLibrary.h"
#include "framework/platform/WinSockNetwork.h"
#include "tests/host/SslLibrary.h"

class HostApplication : public ConsoleApplication {
public:
  explicit HostApplication(void* host_module)
      : ConsoleApplication(1, const_cast<char**>(program_arguments)), libraries(this, host_module) {}

  NetworkManager* GetNetworkManager() override { return nullptr; }
  FileManager* GetFileManager() override { return nullptr; }
  ExternalLibraryManager* GetExternalLibraryManager() override { return &libraries; }
  int32_t Auxiliary10(int32_t) override { return 0; }
  const char* LastErrorText() override { return std::strerror(errno); }
  int32_t LongOptionTakesArgument(const char*) override { return 0; }
  int32_t ShortOptionTakesArgument(unsigned char) override { return 0; }
  int32_t HandleShortOption(char, const char*) override { return 0; }
  int32_t HandleLongOption(const char*, const char*) override { return 0; }

private:
  static constexpr const char* program_arguments[] = {"testhost", nullptr};
  Win32ExternalLibraryManager libraries;
};

// The host with the network client, whose TLS routines come from the
// system's OpenSSL 3 (the test host's library exports them).
class NetworkHostApplication : public HostApplication {
public:
  explicit NetworkHostApplication(void* host_module) : HostApplication(host_module), network(this) {}
  ~NetworkHostApplication() override { testhost::release_ssl_context(ssl_routines[0]); }

  NetworkManager* GetNetworkManager() override { return &network; }

  // Every routine the network client calls, then a client context that
  // verifies the server's chain against the system's default trust store
  // (SSL_CERT_FILE and SSL_CERT_DIR name others, read when the context is made).
  int32_t LoadSSL(String* error) override {
    for (const SslRow& row : ssl_rows) {
      ssl_routines[row.position] = testhost::ssl_routine(row.name);
      if (!ssl_routines[row.position]) {
        error->Assign((std::string("OpenSSL lacks ") + row.name).c_str());
        return 0;
      }
    }
    auto method = reinterpret_cast<const void* (*)()>(testhost::ssl_routine("TLS_client_method"));
    auto make = reinterpret_cast<void* (*)(const void*)>(testhost::ssl_routine("SSL_CTX_new"));
    auto trust = reinterpret_cast<int (*)(void*)>(testhost::ssl_routine("SSL_CTX_set_default_verify_paths"));
    auto verify = reinterpret_cast<void (*)(void*, int, void*)>(testhost::ssl_routine("SSL_CTX_set_verify"));
    void* context = method && make && trust && verify ? make(method()) : nullptr;
    if (!context || !trust(context)) {
      error->Assign("Unable to create the SSL context");
      if (context) reinterpret_cast<void (*)(void*)>(testhost::ssl_routine("SSL_CTX_free"))(context);
      return 0;
    }
    verify(context, 1 /* SSL_VERIFY_PEER */, nullptr);
    testhost::hold_ssl_context(context);
    ssl_routines[0] = context;
    return 1;
  }

private:
  struct SslRow {
    int32_t position;
    const char* name;
  };
  // The table's positions and the routines the client was written against.
  static constexpr SslRow ssl_rows[] = {
      {1, "SSLeay"},
      {9, "SSL_new"},
      {10, "SSL_set_fd"},
      {11, "SSL_connect"},
      {12, "SSL_read"},
      {13, "SSL_write"},
      {14, "SSL_get_error"},
      {15, "SSL_get_peer_certificate"},
      {16, "SSL_ctrl"},
      {17, "SSL_free"},
      {21, "ERR_get_error"},
      {22, "ERR_error_string"},
      {26, "BIO_new_mem_buf"},
      {27, "BIO_ctrl"},
      {28, "PEM_read_bio_X509"},
      {29, "PEM_read_bio_PrivateKey"},
      {30, "d2i_X509_bio"},
      {31, "d2i_PrivateKey_bio"},
      {32, "BIO_free"},
      {33, "X509_get_ext_d2i"},
      {34, "sk_num"},
      {35, "sk_value"},
      {36, "GENERAL_NAME_free"},
      {37, "sk_pop_free"},
      {38, "ASN1_STRING_data"},
      {39, "ASN1_STRING_length"},
      {40, "X509_get_subject_name"},
      {41, "X509_NAME_get_index_by_NID"},
      {42, "X509_NAME_get_entry"},
      {43, "X509_free"},
      {44, "EVP_PKEY_free"},
      {45, "SSL_use_certificate"},
      {46, "SSL_use_PrivateKey"},
  };

  WinSockNetworkManager network;
};

namespace testhost {
// The one application object of the test host.
HostApplication& application();
}  // namespace testhost
