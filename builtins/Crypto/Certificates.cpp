// X.509 certificates on handles: chain verification against trusted PEM
// certificates, the RSA public key of a certificate, and freeing a handle.
#include "builtins/Crypto/CryptoBuiltins.h"
#include "builtins/Crypto/Handles.h"

using namespace crypto;

namespace {

constexpr int32_t kLoaded = 1;

// The certificate of handle parameter 0, or null when it holds none.
X509* certificate_of(TnProgram* program, TnVariableHash* parameters, CryptoState* state) {
  int32_t number = integer_argument(parameters, 0);
  X509HandleEntry* entry = handle_get(program, state->x509, number, state->X509_new);
  return entry && entry->kind == kLoaded ? entry->object : nullptr;
}

// A store of every certificate in the PEM text; false when one cannot be added.
bool add_trusted(CryptoState* state, X509_STORE* store, Text trusted) {
  BIO* bio = state->BIO_new_mem_buf(trusted.data, trusted.length);
  if (!bio) return false;
  bool added = true;
  for (X509* certificate; added && (certificate = state->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));) {
    added = state->X509_STORE_add_cert(store, certificate) == 1;
    state->X509_free(certificate);  // the store keeps its own reference
  }
  state->BIO_free(bio);
  return added;
}

// A verification store and context, freed with the scope.
class Verification {
public:
  explicit Verification(CryptoState* state)
      : state(state), store(state->X509_STORE_new()), context(state->X509_STORE_CTX_new()) {}
  Verification(const Verification&) = delete;
  Verification& operator=(const Verification&) = delete;
  ~Verification() {
    if (context) state->X509_STORE_CTX_free(context);
    if (store) state->X509_STORE_free(store);
  }

  bool Verify(X509* certificate, Text trusted) {
    return store && context && add_trusted(state, store, trusted) &&
           state->X509_STORE_CTX_init(context, store, certificate, nullptr) == 1 &&
           state->X509_verify_cert(context) == 1;
  }

  CryptoState* state;
  X509_STORE* store;
  X509_STORE_CTX* context;
};

}  // namespace

// x509_verify (&x509, trusted_certs): 1 when the certificate chains to a trusted one.
TARN_EXPORT int bi_x509_verify(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  X509* certificate = state ? certificate_of(program, parameters, state) : nullptr;
  if (certificate && Verification(state).Verify(certificate, text_argument(parameters, 1)))
    tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// x509_rsa_publickey (&x509, &rsa): the certificate's RSA key into the RSA
// handle (0 issues one) as a public key.
TARN_EXPORT int bi_x509_rsa_publickey(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  X509* certificate = certificate_of(program, parameters, state);
  TnVariable* handle = argument(parameters, 1);
  int32_t number = tnVariable_Value_Integer(handle);
  RsaHandleEntry* entry = handle_get(program, state->rsa, number, state->RSA_new);
  if (!certificate || !entry) return 0;
  if (entry->object) state->RSA_free(entry->object);
  entry->object = nullptr;
  entry->kind = 0;
  EVP_PKEY* pkey = state->X509_get_pubkey(certificate);
  if (!pkey) return 0;
  entry->object = state->EVP_PKEY_get1_RSA(pkey);
  state->EVP_PKEY_free(pkey);
  if (!entry->object) return 0;
  entry->kind = 1;
  tnVariable_SetValue_Integer(handle, number);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// x509_free (&rsa): frees the certificate and its handle, and zeroes the variable.
TARN_EXPORT int bi_x509_free(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (state && release_entry(program, state->x509, integer_argument(parameters, 0), state->X509_free)) {
    tnVariable_SetValue_Integer(argument(parameters, 0), 0);
    tnVariable_SetValue_Integer(result, 1);
  }
  return 0;
}
