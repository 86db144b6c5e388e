// libssl.so.3 and libcrypto.so.3 opened once, with the "legacy" provider beside
// the "default" one so that old ciphers such as Blowfish still work.
#include "tests/host/SslLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <string_view>

namespace testhost {

namespace {

// Historical name -> the routine OpenSSL 3 exports for it.
struct Rename {
  std::string_view old_name;
  const char* current;
};

constexpr Rename renames[] = {
    {"SSLeay", "OpenSSL_version_num"},
    {"EVP_MD_CTX_create", "EVP_MD_CTX_new"},
    {"EVP_MD_CTX_destroy", "EVP_MD_CTX_free"},
    {"EVP_CIPHER_block_size", "EVP_CIPHER_get_block_size"},
    {"EVP_CIPHER_key_length", "EVP_CIPHER_get_key_length"},
    {"EVP_CIPHER_iv_length", "EVP_CIPHER_get_iv_length"},
    {"EVP_CIPHER_flags", "EVP_CIPHER_get_flags"},
    {"EVP_CIPHER_nid", "EVP_CIPHER_get_nid"},
    {"EVP_MD_size", "EVP_MD_get_size"},
    {"EVP_MD_block_size", "EVP_MD_get_block_size"},
    {"SSL_get_peer_certificate", "SSL_get1_peer_certificate"},
    {"sk_num", "OPENSSL_sk_num"},
    {"sk_value", "OPENSSL_sk_value"},
    {"sk_pop_free", "OPENSSL_sk_pop_free"},
    {"ASN1_STRING_data", "ASN1_STRING_get0_data"},
};

struct Libraries {
  void* ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_GLOBAL);
  void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
  std::string hidden;

  Libraries() {
    using Load = void* (*)(void*, const char*);
    if (auto load = reinterpret_cast<Load>(crypto ? dlsym(crypto, "OSSL_PROVIDER_load") : nullptr)) {
      load(nullptr, "legacy");
      load(nullptr, "default");
    }
  }

  void* Find(const char* name) const {
    void* address = ssl ? dlsym(ssl, name) : nullptr;
    if (!address && crypto) address = dlsym(crypto, name);
    return address;
  }
};

Libraries& libraries() {
  static Libraries instance;
  return instance;
}

}  // namespace

void* ssl_routine(const char* name) {
  Libraries& openssl = libraries();
  if (!name || openssl.hidden == name) return nullptr;
  for (const Rename& rename : renames) {
    if (rename.old_name == name) return openssl.Find(rename.current);
  }
  return openssl.Find(name);
}

void hide_ssl_routine(const std::string& name) { libraries().hidden = name; }

}  // namespace testhost
