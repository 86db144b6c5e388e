// RSA with PKCS #1 v1.5 padding on key handles: encryption and decryption
// with either key, SHA-1 signatures, and freeing a handle.
#include "builtins/Crypto/CryptoBuiltins.h"
#include "builtins/Crypto/Handles.h"

using namespace crypto;

namespace {

constexpr int32_t kPublic = 1;
constexpr int32_t kPrivate = 2;

using RsaRoutine = int (*CryptoState::*)(int, const unsigned char*, unsigned char*, RSA*, int);

// The key of handle parameter 0 when its kind has the bit; null otherwise.
RSA* key_of(TnProgram* program, TnVariableHash* parameters, CryptoState* state, int32_t kind) {
  int32_t number = integer_argument(parameters, 0);
  RsaHandleEntry* entry = handle_get(program, state->rsa, number, state->RSA_new);
  return entry && (entry->kind & kind) ? entry->object : nullptr;
}

// (rsa, input, &output) through one of the four RSA routines.
int rsa_operation(TnProgram* program, TnVariableHash* parameters, TnVariable* result, RsaRoutine routine,
                  int32_t kind) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  RSA* key = state ? key_of(program, parameters, state, kind) : nullptr;
  if (!key) return 0;
  Text input = text_argument(parameters, 1);
  int64_t capacity = int64_t(state->RSA_size(key)) + 1;
  unsigned char* out = allocate_bytes(program, capacity);
  if (!out) return 0;
  int length = (state->*routine)(input.length, input.bytes(), out, key, kRsaPkcs1Padding);
  if (length < 0) {
    tnProgram_Free(program, out);
    return 0;
  }
  hand_over(argument(parameters, 2), out, length, capacity);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// The SHA-1 signature steps shared by signing and verifying: the key of the
// handle wrapped in an EVP_PKEY, and the buffer digested so far.
class Signature {
public:
  Signature(TnProgram* program, TnVariableHash* parameters, CryptoState* state, int32_t kind)
      : state(state), digest(state) {
    RSA* key = digest.context ? key_of(program, parameters, state, kind) : nullptr;
    pkey = key ? shared_pkey(state, key) : nullptr;
    Text buffer = text_argument(parameters, 1);
    ready = pkey && digest.Start(state->EVP_sha1(), buffer.data, size_t(buffer.length));
  }
  Signature(const Signature&) = delete;
  Signature& operator=(const Signature&) = delete;
  ~Signature() {
    if (pkey) state->EVP_PKEY_free(pkey);
  }

  CryptoState* state;
  DigestContext digest;
  EVP_PKEY* pkey = nullptr;
  bool ready = false;
};

}  // namespace

TARN_EXPORT int bi_rsa_public_encrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return rsa_operation(program, parameters, result, &CryptoState::RSA_public_encrypt, kPublic);
}

TARN_EXPORT int bi_rsa_public_decrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return rsa_operation(program, parameters, result, &CryptoState::RSA_public_decrypt, kPublic);
}

TARN_EXPORT int bi_rsa_private_encrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return rsa_operation(program, parameters, result, &CryptoState::RSA_private_encrypt, kPrivate);
}

TARN_EXPORT int bi_rsa_private_decrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return rsa_operation(program, parameters, result, &CryptoState::RSA_private_decrypt, kPrivate);
}

// rsa_sign (rsa, buffer, &signature): SHA-1 with RSA, PKCS #1 v1.5.
TARN_EXPORT int bi_rsa_sign(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  Signature signature(program, parameters, state, kPrivate);
  if (!signature.ready) return 0;
  int64_t capacity = int64_t(state->EVP_PKEY_size(signature.pkey)) + 1;
  unsigned char* out = allocate_bytes(program, capacity);
  if (!out) return 0;
  unsigned int length = 0;
  if (state->EVP_SignFinal(signature.digest.context, out, &length, signature.pkey) != 1) {
    tnProgram_Free(program, out);
    return 0;
  }
  hand_over(argument(parameters, 2), out, int32_t(length), capacity);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// rsa_verify (rsa, buffer, signature): 1 only for a good signature.
TARN_EXPORT int bi_rsa_verify(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  Signature signature(program, parameters, state, kPublic);
  Text expected = text_argument(parameters, 2);
  if (signature.ready && state->EVP_VerifyFinal(signature.digest.context, expected.bytes(),
                                                unsigned(expected.length), signature.pkey) == 1)
    tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// rsa_free (&rsa): frees the key and its handle, and zeroes the variable.
TARN_EXPORT int bi_rsa_free(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (state && release_entry(program, state->rsa, integer_argument(parameters, 0), state->RSA_free)) {
    tnVariable_SetValue_Integer(argument(parameters, 0), 0);
    tnVariable_SetValue_Integer(result, 1);
  }
  return 0;
}
