// Loading RSA keys and X.509 certificates from PEM files of the data
// directory or from texts into handles: one pattern, six builtins.
#include "builtins/Crypto/CryptoBuiltins.h"
#include "builtins/Crypto/Handles.h"

using namespace crypto;

namespace {

constexpr int32_t kDataDirectory = 2;
constexpr int32_t kRead = 1;

// The bytes to load: a data-directory file read whole, or the lent text itself.
class Source {
public:
  Source(TnProgram* program, TnVariable* variable, bool file) : program(program) {
    if (!file) {
      text = tnVariable_Value(variable, &length);
      return;
    }
    int32_t pathLength = 0;
    char* path = tnVariable_Value_NS(variable, &pathLength);
    TnFile* handle = tnFile_Open(program, kDataDirectory, path, pathLength, kRead);
    tnProgram_Free(program, path);
    if (!handle) return;
    int32_t size = tnFile_Length(handle);
    if (size > 0) {
      buffer = static_cast<char*>(tnProgram_Allocate(program, size));
      if (tnFile_Read(handle, buffer, size) == size) {
        text = buffer;
        length = size;
      }
    }
    tnFile_Close(handle);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    if (buffer) tnProgram_Free(program, buffer);
  }

  TnProgram* program;
  char* buffer = nullptr;
  const char* text = nullptr;  // null when the file could not be read whole
  int32_t length = 0;
};

// Where one kind of object lives in the state, and how it is made and freed.
template <typename Object>
struct Kind {
  HandleTable<Object> CryptoState::*table;
  Object* (*CryptoState::*create)();
  void (*CryptoState::*release)(Object*);
  int32_t loaded;  // the kind an entry gets when the load succeeds
};

constexpr Kind<RSA> kPublicKey{&CryptoState::rsa, &CryptoState::RSA_new, &CryptoState::RSA_free, 1};
constexpr Kind<RSA> kPrivateKey{&CryptoState::rsa, &CryptoState::RSA_new, &CryptoState::RSA_free, 2};
constexpr Kind<X509> kCertificate{&CryptoState::x509, &CryptoState::X509_new, &CryptoState::X509_free, 1};

// (source, &handle, ...): reads a new object into the handle (0 issues one).
// A failure after the source was read leaves the entry empty with kind 0.
template <typename Object, typename Reader>
int load(TnProgram* program, TnVariableHash* parameters, TnVariable* result, bool file, const Kind<Object>& kind,
         Reader read) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  TnVariable* handle = argument(parameters, 1);
  int32_t number = tnVariable_Value_Integer(handle);
  HandleEntry<Object>* entry = handle_get(program, state->*kind.table, number, state->*kind.create);
  if (!entry) return 0;
  Source source(program, argument(parameters, 0), file);
  if (!source.text) return 0;
  BIO* bio = state->BIO_new_mem_buf(source.text, source.length);
  if (!bio) return 0;
  if (entry->object) (state->*kind.release)(entry->object);
  entry->object = read(state, bio);
  state->BIO_free(bio);
  entry->kind = entry->object ? kind.loaded : 0;
  if (!entry->object) return 0;
  tnVariable_SetValue_Integer(handle, number);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

RSA* read_public_key(CryptoState* state, BIO* bio) {
  return state->PEM_read_bio_RSAPublicKey(bio, nullptr, nullptr, nullptr);
}

X509* read_certificate(CryptoState* state, BIO* bio) { return state->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr); }

// (privkey, &rsa, passphrase): the pass phrase only reaches OpenSSL's callback.
int load_private(TnProgram* program, TnVariableHash* parameters, TnVariable* result, bool file) {
  TnVariable* passphrase = program ? argument(parameters, 2) : nullptr;
  return load(program, parameters, result, file, kPrivateKey, [passphrase](CryptoState* state, BIO* bio) {
    return state->PEM_read_bio_RSAPrivateKey(bio, nullptr, crypto_passphrase_callback, passphrase);
  });
}

}  // namespace

TARN_EXPORT int bi_rsa_load_publickey(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return load(program, parameters, result, true, kPublicKey, read_public_key);
}

TARN_EXPORT int bi_rsa_load_publickey_mem(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                          void**) {
  return load(program, parameters, result, false, kPublicKey, read_public_key);
}

TARN_EXPORT int bi_rsa_load_privatekey(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return load_private(program, parameters, result, true);
}

TARN_EXPORT int bi_rsa_load_privatekey_mem(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                           void**) {
  return load_private(program, parameters, result, false);
}

TARN_EXPORT int bi_x509_load(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return load(program, parameters, result, true, kCertificate, read_certificate);
}

TARN_EXPORT int bi_x509_create(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return load(program, parameters, result, false, kCertificate, read_certificate);
}
