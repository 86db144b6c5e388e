// RSA key pairs: generated, and private keys saved, as PEM files of the data
// directory or as texts. Public keys are PKCS #1 RSAPublicKey PEM, private
// keys encrypted PKCS #8 PEM.
#include "builtins/Crypto/CryptoBuiltins.h"
#include "builtins/Crypto/Handles.h"

using namespace crypto;

namespace {

constexpr int32_t kDataDirectory = 2;
constexpr int32_t kWriteTruncate = 14;  // write, create, truncate: no tail of an older file survives

// A PEM text being written into a memory BIO, freed with the scope.
class MemoryPem {
public:
  explicit MemoryPem(CryptoState* state) : state(state), bio(state->BIO_new(state->BIO_s_mem())) {}
  MemoryPem(const MemoryPem&) = delete;
  MemoryPem& operator=(const MemoryPem&) = delete;
  ~MemoryPem() {
    if (bio) state->BIO_free(bio);
  }

  // The bytes written so far, or null when they cannot be had as one 32-bit length.
  const BufferMemory* Written() const {
    BufferMemory* memory = nullptr;
    if (!bio || state->BIO_ctrl(bio, kBioGetBufferMemory, 0, &memory) <= 0 || !memory) return nullptr;
    return memory->length <= size_t(INT32_MAX) ? memory : nullptr;
  }

  // Never without a cipher: that would write the key in the clear.
  bool WritePrivate(EVP_PKEY* pkey, const EVP_CIPHER* cipher, Text passphrase) {
    return bio && cipher && state->PEM_write_bio_PKCS8PrivateKey(bio, pkey, cipher, passphrase.data, passphrase.length,
                                                       nullptr, nullptr) == 1;
  }

  CryptoState* state;
  BIO* bio;
};

// A new key pair: the public key and the encrypted private key as PEM texts.
class KeyPair {
public:
  explicit KeyPair(CryptoState* state) : state(state), publicPem(state), privatePem(state) {}
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;
  ~KeyPair() {
    if (pkey)
      state->EVP_PKEY_free(pkey);  // frees the key with it
    else if (key)
      state->RSA_free(key);
  }

  bool Generate(int32_t bits, int32_t exponent, const EVP_CIPHER* cipher, Text passphrase) {
    key = state->RSA_generate_key(bits, (unsigned long)(uint32_t(exponent)), nullptr, nullptr);
    if (!key) return false;
    pkey = state->EVP_PKEY_new();
    if (!pkey) return false;
    if (state->EVP_PKEY_assign(pkey, kEvpPkeyRsa, key) != 1) {
      state->EVP_PKEY_free(pkey);
      pkey = nullptr;
      return false;
    }
    return publicPem.bio && state->PEM_write_bio_RSAPublicKey(publicPem.bio, key) == 1 &&
           privatePem.WritePrivate(pkey, cipher, passphrase);
  }

  CryptoState* state;
  MemoryPem publicPem, privatePem;
  RSA* key = nullptr;
  EVP_PKEY* pkey = nullptr;
};

// Writes a PEM text whole to the data-directory file named by path.
bool write_key_file(TnProgram* program, TnVariable* path, const BufferMemory* text) {
  if (!text) return false;
  int32_t length = 0;
  char* name = tnVariable_Value_NS(path, &length);
  TnFile* file = tnFile_Open(program, kDataDirectory, name, length, kWriteTruncate);
  tnProgram_Free(program, name);
  if (!file) return false;
  bool whole = tnFile_Write(file, text->data, int32_t(text->length)) == int32_t(text->length);
  tnFile_Close(file);
  return whole;
}

// rsa_generate_keypair_mem and _cipher: both texts into the variables, or neither.
int generate_into_variables(TnVariableHash* parameters, TnVariable* result, CryptoState* state,
                            const EVP_CIPHER* cipher) {
  KeyPair pair(state);
  if (!pair.Generate(integer_argument(parameters, 2), integer_argument(parameters, 3), cipher,
                     text_argument(parameters, 4)))
    return 0;
  const BufferMemory* publicText = pair.publicPem.Written();
  const BufferMemory* privateText = pair.privatePem.Written();
  if (!publicText || !privateText) return 0;
  tnVariable_SetValue(argument(parameters, 0), publicText->data, int32_t(publicText->length));
  tnVariable_SetValue(argument(parameters, 1), privateText->data, int32_t(privateText->length));
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// The private key of the handle in parameter 1 as encrypted PKCS #8 PEM, with
// the pass phrase of parameter 2; false when the handle holds no private key.
bool save_private(TnProgram* program, TnVariableHash* parameters, CryptoState* state, const EVP_CIPHER* cipher,
                  MemoryPem& pem) {
  int32_t number = integer_argument(parameters, 1);
  RsaHandleEntry* entry = handle_get(program, state->rsa, number, state->RSA_new);
  if (!entry || !(entry->kind & 2)) return false;
  EVP_PKEY* pkey = shared_pkey(state, entry->object);
  if (!pkey) return false;
  bool written = pem.WritePrivate(pkey, cipher, text_argument(parameters, 2));
  state->EVP_PKEY_free(pkey);
  return written;
}

// rsa_save_privatekey_mem and _cipher: the PEM text into parameter 0.
int save_into_variable(TnProgram* program, TnVariableHash* parameters, TnVariable* result, CryptoState* state,
                       const EVP_CIPHER* cipher) {
  MemoryPem pem(state);
  const BufferMemory* text = save_private(program, parameters, state, cipher, pem) ? pem.Written() : nullptr;
  if (!text) return 0;
  tnVariable_SetValue(argument(parameters, 0), text->data, int32_t(text->length));
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

}  // namespace

// rsa_generate_keypair (pubkey_file, privkey_file, bits, e, passphrase).
TARN_EXPORT int bi_rsa_generate_keypair(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  KeyPair pair(state);
  if (pair.Generate(integer_argument(parameters, 2), integer_argument(parameters, 3), state->EVP_des_ede3_cbc(),
                    text_argument(parameters, 4)) &&
      write_key_file(program, argument(parameters, 0), pair.publicPem.Written()) &&
      write_key_file(program, argument(parameters, 1), pair.privatePem.Written()))
    tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// rsa_generate_keypair_mem (&pubkey, &privkey, bits, e, passphrase).
TARN_EXPORT int bi_rsa_generate_keypair_mem(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                            void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  return state ? generate_into_variables(parameters, result, state, state->EVP_des_ede3_cbc()) : 0;
}

// rsa_generate_keypair_mem_cipher (&pubkey, &privkey, bits, e, passphrase, ciphername).
TARN_EXPORT int bi_rsa_generate_keypair_mem_cipher(TnProgram* program, TnVariableHash* parameters,
                                                   TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  const EVP_CIPHER* cipher = state ? named_cipher(program, state, argument(parameters, 5)) : nullptr;
  return cipher ? generate_into_variables(parameters, result, state, cipher) : 0;
}

// rsa_save_privatekey (privkey_file, &rsa, passphrase).
TARN_EXPORT int bi_rsa_save_privatekey(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  MemoryPem pem(state);
  if (save_private(program, parameters, state, state->EVP_des_ede3_cbc(), pem) &&
      write_key_file(program, argument(parameters, 0), pem.Written()))
    tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// rsa_save_privatekey_mem (&privkey, &rsa, passphrase).
TARN_EXPORT int bi_rsa_save_privatekey_mem(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                           void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  return state ? save_into_variable(program, parameters, result, state, state->EVP_des_ede3_cbc()) : 0;
}

// rsa_save_privatekey_mem_cipher (&privkey, &rsa, passphrase, ciphername).
TARN_EXPORT int bi_rsa_save_privatekey_mem_cipher(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                                  void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  const EVP_CIPHER* cipher = state ? named_cipher(program, state, argument(parameters, 3)) : nullptr;
  return cipher ? save_into_variable(program, parameters, result, state, cipher) : 0;
}
