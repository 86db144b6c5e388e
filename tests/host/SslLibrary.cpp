// libssl.so.3 and libcrypto.so.3 opened once, with the "legacy" provider beside
// the "default" one so that old ciphers such as Blowfish still work.
#include "tests/host/SslLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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
    {"SSLeay_version", "OpenSSL_version"},
    {"EVP_PKEY_size", "EVP_PKEY_get_size"},
    {"EVP_CIPHER_CTX_init", "EVP_CIPHER_CTX_reset"},
    {"EVP_CIPHER_CTX_cleanup", "EVP_CIPHER_CTX_reset"},
};

struct Libraries {
  void* ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_GLOBAL);
  void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
  std::vector<std::string> hidden;

  void* providers[2] = {};

  Libraries() {
    using Load = void* (*)(void*, const char*);
    if (auto load = reinterpret_cast<Load>(crypto ? dlsym(crypto, "OSSL_PROVIDER_load") : nullptr)) {
      providers[0] = load(nullptr, "legacy");
      providers[1] = load(nullptr, "default");
    }
  }

  // Unloaded before OpenSSL's own clean-up at exit, which would leave them behind.
  ~Libraries() {
    using Unload = int (*)(void*);
    auto unload = reinterpret_cast<Unload>(crypto ? dlsym(crypto, "OSSL_PROVIDER_unload") : nullptr);
    for (void* provider : providers)
      if (unload && provider) unload(provider);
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

template <typename Function>
Function* current(const char* name) {
  return reinterpret_cast<Function*>(libraries().Find(name));
}

// The old HMAC API, whose HMAC_CTX the caller allocates: OpenSSL 3's context is
// opaque, so the caller's block holds a pointer to one that HMAC_CTX_new made.
void*& hmac_context(void* block) { return *static_cast<void**>(block); }

// Libraries call these, as they call OpenSSL's routines, through pointer types of
// their own; clang's function-type check would take that for a wrong call.
#if defined(__clang__)
#define TARN_OPENSSL_SHIM __attribute__((no_sanitize("function")))
#else
#define TARN_OPENSSL_SHIM
#endif

TARN_OPENSSL_SHIM void hmac_ctx_init(void* block) {
  static auto make = current<void*()>("HMAC_CTX_new");
  hmac_context(block) = make();
}

TARN_OPENSSL_SHIM void hmac_ctx_cleanup(void* block) {
  static auto release = current<void(void*)>("HMAC_CTX_free");
  release(hmac_context(block));
  hmac_context(block) = nullptr;
}

TARN_OPENSSL_SHIM int hmac_init(void* block, const void* key, int length, const void* md) {
  static auto init = current<int(void*, const void*, int, const void*, void*)>("HMAC_Init_ex");
  return init(hmac_context(block), key, length, md, nullptr);
}

TARN_OPENSSL_SHIM int hmac_update(void* block, const unsigned char* data, size_t length) {
  static auto update = current<int(void*, const unsigned char*, size_t)>("HMAC_Update");
  return update(hmac_context(block), data, length);
}

TARN_OPENSSL_SHIM int hmac_final(void* block, unsigned char* digest, unsigned int* length) {
  static auto final = current<int(void*, unsigned char*, unsigned int*)>("HMAC_Final");
  return final(hmac_context(block), digest, length);
}

// Historical name -> a routine of ours with the old semantics.
struct Shim {
  std::string_view old_name;
  void* address;
};

const Shim shims[] = {
    {"HMAC_CTX_init", reinterpret_cast<void*>(&hmac_ctx_init)},
    {"HMAC_CTX_cleanup", reinterpret_cast<void*>(&hmac_ctx_cleanup)},
    {"HMAC_cleanup", reinterpret_cast<void*>(&hmac_ctx_cleanup)},
    {"HMAC_Init", reinterpret_cast<void*>(&hmac_init)},
    {"HMAC_Update", reinterpret_cast<void*>(&hmac_update)},
    {"HMAC_Final", reinterpret_cast<void*>(&hmac_final)},
};

// The contexts held; made when the library loads, so it ends after every holder.
std::vector<void*> held_contexts;
void (*free_context)(void*) = nullptr;

// OpenSSL's exit hook, run before its clean-up frees what a context uses.
void free_held_contexts() {
  for (void* context : held_contexts) free_context(context);
  held_contexts.clear();
}

}  // namespace

void* ssl_routine(const char* name) {
  Libraries& openssl = libraries();
  if (!name || std::find(openssl.hidden.begin(), openssl.hidden.end(), name) != openssl.hidden.end()) return nullptr;
  for (const Shim& shim : shims) {
    if (shim.old_name == name) return openssl.crypto ? shim.address : nullptr;
  }
  for (const Rename& rename : renames) {
    if (rename.old_name == name) return openssl.Find(rename.current);
  }
  return openssl.Find(name);
}

void hide_ssl_routine(const std::string& name) {
  libraries().hidden.clear();
  if (!name.empty()) libraries().hidden.push_back(name);
}

void hide_ssl_routines(const std::vector<std::string>& names) { libraries().hidden = names; }

void hold_ssl_context(void* context) {
  if (!free_context) {
    free_context = reinterpret_cast<void (*)(void*)>(libraries().Find("SSL_CTX_free"));
    reinterpret_cast<int (*)(void (*)())>(libraries().Find("OPENSSL_atexit"))(free_held_contexts);
  }
  held_contexts.push_back(context);
}

void release_ssl_context(void* context) {
  // Gone from the list when OpenSSL's exit hook has freed it already.
  auto held = std::find(held_contexts.begin(), held_contexts.end(), context);
  if (held == held_contexts.end()) return;
  held_contexts.erase(held);
  free_context(context);
}

}  // namespace testhost
