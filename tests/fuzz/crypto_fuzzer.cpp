// Fuzz target: TNBCrypto's builtins through the test host with texts, handles
// and sizes from the input: keys, certificates and ciphertexts that OpenSSL
// must refuse, and the sizes the library computes from them.
//
// Input: one byte choosing a builtin, one byte for its small numbers, then
// its text arguments separated by '|'. Each input runs in a program of its
// own, so the state's release runs every time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Variable.h"
#include "tests/host/TestHost.h"

namespace {

// A builtin and its arguments: 't' the next text, 'n' the small number,
// 'h' a by-reference handle holding the small number, 'r' a by-reference output.
struct Operation {
  const char* name;
  const char* arguments;
};

constexpr Operation operations[] = {
    {"crypto_base64_decode", "t"},          {"crypto_base64_encode", "t"},
    {"crypto_xor", "rr"},                   {"crypto_evp_encrypt", "ttttr"},
    {"crypto_evp_decrypt", "ttttr"},        {"bf_decrypt", "ttr"},
    {"crypto_evp_digest", "ttr"},           {"crypto_evp_hmac", "tttr"},
    {"crypto_pbkdf1", "tttnnr"},            {"crypto_pbkdf2", "tttnnr"},
    {"crypto_cipher_mode", "t"},            {"crypto_digest_size", "t"},
    {"crypto_sha1", "ttr"},                 {"crypto_hmac_md5", "tttr"},
    {"rsa_load_publickey_mem", "th"},       {"rsa_load_privatekey_mem", "tht"},
    {"x509_create", "th"},                  {"x509_verify", "ht"},
    {"rsa_public_encrypt", "ntr"},          {"rsa_private_decrypt", "ntr"},
    {"rsa_public_decrypt", "ntr"},          {"rsa_verify", "ntt"},
    {"x509_rsa_publickey", "hh"},           {"rsa_free", "h"},
    {"x509_free", "h"},                     {"crypto_last_error", ""},
};

std::vector<std::string_view> texts_of(std::string_view rest) {
  std::vector<std::string_view> texts;
  for (size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
    texts.push_back(rest.substr(0, bar));
  texts.push_back(rest);
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Operation& operation = operations[data[0] % std::size(operations)];
  int32_t number = data[1] % 8;
  std::vector<std::string_view> texts = texts_of(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

  testhost::Program program;
  if (!program.Load(std::string(TARN_LIB_DIR) + "/TNBCrypto.so")) return 0;
  // A key and a certificate in handles 1, from the last text, for the operations on handles.
  for (const char* loader : {"rsa_load_publickey_mem", "x509_create"}) {
    testhost::Arguments load;
    auto* handle = new Variable("", 0, 0);
    load.Text(texts.back()).Add(handle);
    program.Call(loader, load);
    handle->Release();
  }
  testhost::Arguments arguments;
  size_t next = 0;
  for (const char* kind = operation.arguments; *kind; kind++) {
    std::string_view text = next < texts.size() ? texts[next] : std::string_view();
    Variable* variable = nullptr;
    switch (*kind) {
      case 't': arguments.Text(text), next++; break;
      case 'n': arguments.Integer(number); break;
      case 'h': variable = new Variable("", 0, int(number)); break;
      default: variable = new Variable("", 0, text.data(), int32_t(text.size())), next++; break;
    }
    if (variable) {
      arguments.Add(variable);
      variable->Release();
    }
  }
  program.Call(operation.name, arguments);
  return 0;
}
