// TNBCrypto's core: the OpenSSL routines that the engine hands over by name,
// the per-program state record that holds them with the key and certificate
// handle tables, the error record, and the argument and result helpers that
// every builtin of the library shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/binding/BuiltinLibrary.h"

namespace crypto {

// OpenSSL's objects stay opaque: the library is written against routine
// names, never against OpenSSL's headers.
struct RSA;
struct EVP_PKEY;
struct EVP_CIPHER;
struct EVP_CIPHER_CTX;
struct EVP_MD;
struct EVP_MD_CTX;
struct BIO;
struct BIO_METHOD;
struct X509;
struct X509_STORE;
struct X509_STORE_CTX;
struct X509_CHAIN;
struct HMAC_CTX;

using PasswordCallback = int (*)(char* buffer, int size, int writing, void* user);
using KeyProgress = void (*)(int, int, void*);

// The buffer behind a memory BIO, as BIO_ctrl (BIO_C_GET_BUF_MEM_PTR) gives it.
struct BufferMemory {
  size_t length;
  char* data;
  size_t max;
  unsigned long flags;
};

constexpr int kEvpPkeyRsa = 6;               // EVP_PKEY_RSA
constexpr int kBioGetBufferMemory = 115;     // BIO_C_GET_BUF_MEM_PTR
constexpr int kRsaPkcs1Padding = 1;          // RSA_PKCS1_PADDING
constexpr int kMaxDigestSize = 64;           // EVP_MAX_MD_SIZE
constexpr int32_t kHmacContextSize = 528;    // room for the engine's HMAC_CTX

// Every routine in lookup order: X(name, result, parameters, optional, alternative).
// An optional routine may stay null; an alternative name is tried when the
// routine itself is missing. RSA_up_ref is looked up last.
#define CRYPTO_ROUTINES(X)                                                                                    \
  X(SSLeay, unsigned long, (), false, nullptr)                                                                \
  X(SSLeay_version, const char*, (int), false, nullptr)                                                       \
  X(RSA_new, RSA*, (), false, nullptr)                                                                        \
  X(RSA_free, void, (RSA*), false, nullptr)                                                                   \
  X(RSA_generate_key, RSA*, (int, unsigned long, KeyProgress, void*), false, nullptr)                         \
  X(RSA_size, int, (const RSA*), false, nullptr)                                                              \
  X(RSA_public_encrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int), false, nullptr)          \
  X(RSA_public_decrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int), false, nullptr)          \
  X(RSA_private_encrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int), false, nullptr)         \
  X(RSA_private_decrypt, int, (int, const unsigned char*, unsigned char*, RSA*, int), false, nullptr)         \
  X(PEM_read_bio_RSAPrivateKey, RSA*, (BIO*, RSA**, PasswordCallback, void*), false, nullptr)                 \
  X(PEM_write_bio_PKCS8PrivateKey, int,                                                                       \
    (BIO*, EVP_PKEY*, const EVP_CIPHER*, const char*, int, PasswordCallback, void*), false, nullptr)          \
  X(PEM_read_bio_RSAPublicKey, RSA*, (BIO*, RSA**, PasswordCallback, void*), false, nullptr)                  \
  X(PEM_write_bio_RSAPublicKey, int, (BIO*, const RSA*), false, nullptr)                                      \
  X(X509_new, X509*, (), false, nullptr)                                                                      \
  X(X509_free, void, (X509*), false, nullptr)                                                                 \
  X(X509_get_pubkey, EVP_PKEY*, (X509*), false, nullptr)                                                      \
  X(PEM_read_bio_X509, X509*, (BIO*, X509**, PasswordCallback, void*), false, nullptr)                        \
  X(X509_STORE_new, X509_STORE*, (), false, nullptr)                                                          \
  X(X509_STORE_add_cert, int, (X509_STORE*, X509*), false, nullptr)                                           \
  X(X509_STORE_free, void, (X509_STORE*), false, nullptr)                                                     \
  X(X509_STORE_CTX_new, X509_STORE_CTX*, (), false, nullptr)                                                  \
  X(X509_STORE_CTX_init, int, (X509_STORE_CTX*, X509_STORE*, X509*, X509_CHAIN*), false, nullptr)             \
  X(X509_STORE_CTX_free, void, (X509_STORE_CTX*), false, nullptr)                                             \
  X(X509_verify_cert, int, (X509_STORE_CTX*), false, nullptr)                                                 \
  X(EVP_PKEY_new, EVP_PKEY*, (), false, nullptr)                                                              \
  X(EVP_PKEY_free, void, (EVP_PKEY*), false, nullptr)                                                         \
  X(EVP_PKEY_assign, int, (EVP_PKEY*, int, void*), false, nullptr)                                            \
  X(EVP_PKEY_size, int, (const EVP_PKEY*), false, nullptr)                                                    \
  X(EVP_PKEY_get1_RSA, RSA*, (EVP_PKEY*), false, nullptr)                                                     \
  X(PKCS5_PBE_add, void, (), false, nullptr)                                                                  \
  X(PKCS12_PBE_add, void, (), false, nullptr)                                                                 \
  X(EVP_des_ede3_cbc, const EVP_CIPHER*, (), false, nullptr)                                                  \
  X(BIO_new, BIO*, (const BIO_METHOD*), false, nullptr)                                                       \
  X(BIO_new_file, BIO*, (const char*, const char*), false, nullptr)                                           \
  X(BIO_new_mem_buf, BIO*, (const void*, int), false, nullptr)                                                \
  X(BIO_free, int, (BIO*), false, nullptr)                                                                    \
  X(BIO_s_mem, const BIO_METHOD*, (), false, nullptr)                                                         \
  X(BIO_ctrl, long, (BIO*, int, long, void*), false, nullptr)                                                 \
  X(RAND_bytes, int, (unsigned char*, int), false, nullptr)                                                   \
  X(EVP_EncryptInit, int, (EVP_CIPHER_CTX*, const EVP_CIPHER*, const unsigned char*, const unsigned char*),  \
    false, nullptr)                                                                                           \
  X(EVP_EncryptUpdate, int, (EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int), false,       \
    nullptr)                                                                                                  \
  X(EVP_EncryptFinal, int, (EVP_CIPHER_CTX*, unsigned char*, int*), false, nullptr)                          \
  X(EVP_DecryptInit, int, (EVP_CIPHER_CTX*, const EVP_CIPHER*, const unsigned char*, const unsigned char*),  \
    false, nullptr)                                                                                           \
  X(EVP_DecryptUpdate, int, (EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int), false,       \
    nullptr)                                                                                                  \
  X(EVP_DecryptFinal, int, (EVP_CIPHER_CTX*, unsigned char*, int*), false, nullptr)                          \
  X(EVP_DigestInit, int, (EVP_MD_CTX*, const EVP_MD*), false, nullptr)                                        \
  X(EVP_DigestUpdate, int, (EVP_MD_CTX*, const void*, size_t), false, nullptr)                                \
  X(EVP_DigestFinal, int, (EVP_MD_CTX*, unsigned char*, unsigned int*), false, nullptr)                       \
  X(EVP_SignFinal, int, (EVP_MD_CTX*, unsigned char*, unsigned int*, EVP_PKEY*), false, nullptr)              \
  X(EVP_VerifyFinal, int, (EVP_MD_CTX*, const unsigned char*, unsigned int, EVP_PKEY*), false, nullptr)       \
  X(EVP_MD_CTX_create, EVP_MD_CTX*, (), false, nullptr)                                                       \
  X(EVP_MD_CTX_destroy, void, (EVP_MD_CTX*), false, nullptr)                                                  \
  X(EVP_CIPHER_CTX_new, EVP_CIPHER_CTX*, (), false, nullptr)                                                  \
  X(EVP_CIPHER_CTX_free, void, (EVP_CIPHER_CTX*), false, nullptr)                                             \
  X(EVP_CIPHER_CTX_init, void, (EVP_CIPHER_CTX*), false, nullptr)                                             \
  X(EVP_CIPHER_CTX_cleanup, int, (EVP_CIPHER_CTX*), false, nullptr)                                           \
  X(EVP_bf_ecb, const EVP_CIPHER*, (), false, nullptr)                                                        \
  X(EVP_get_cipherbyname, const EVP_CIPHER*, (const char*), false, nullptr)                                   \
  X(EVP_sha1, const EVP_MD*, (), false, nullptr)                                                              \
  X(EVP_sha256, const EVP_MD*, (), true, nullptr)                                                             \
  X(EVP_get_digestbyname, const EVP_MD*, (const char*), false, nullptr)                                       \
  X(EVP_CIPHER_block_size, int, (const EVP_CIPHER*), false, nullptr)                                          \
  X(EVP_CIPHER_key_length, int, (const EVP_CIPHER*), false, nullptr)                                          \
  X(EVP_CIPHER_iv_length, int, (const EVP_CIPHER*), false, nullptr)                                           \
  X(EVP_CIPHER_flags, unsigned long, (const EVP_CIPHER*), false, nullptr)                                     \
  X(EVP_MD_block_size, int, (const EVP_MD*), false, nullptr)                                                  \
  X(EVP_MD_size, int, (const EVP_MD*), false, nullptr)                                                        \
  X(ERR_get_error, unsigned long, (), false, nullptr)                                                         \
  X(ERR_reason_error_string, const char*, (unsigned long), false, nullptr)                                    \
  X(SHA1, unsigned char*, (const unsigned char*, size_t, unsigned char*), false, nullptr)                     \
  X(SHA256, unsigned char*, (const unsigned char*, size_t, unsigned char*), true, nullptr)                    \
  X(HMAC_CTX_init, void, (HMAC_CTX*), false, nullptr)                                                         \
  X(HMAC_CTX_cleanup, void, (HMAC_CTX*), false, "HMAC_cleanup")                                               \
  X(HMAC_Init, int, (HMAC_CTX*, const void*, int, const EVP_MD*), false, nullptr)                             \
  X(HMAC_Update, int, (HMAC_CTX*, const unsigned char*, size_t), false, nullptr)                              \
  X(HMAC_Final, int, (HMAC_CTX*, unsigned char*, unsigned int*), false, nullptr)                              \
  X(HMAC, unsigned char*,                                                                                     \
    (const EVP_MD*, const void*, int, const unsigned char*, size_t, unsigned char*, unsigned int*), false,   \
    nullptr)                                                                                                  \
  X(RSA_up_ref, int, (RSA*), false, nullptr)

// One key or certificate of a handle table; kind 0 holds nothing usable.
template <typename Object>
struct HandleEntry {
  Object* object;
  int32_t kind;
};

using RsaHandleEntry = HandleEntry<RSA>;      // kind 1 public key, 2 private key
using X509HandleEntry = HandleEntry<X509>;    // kind 1 certificate loaded

// Handle numbers index entries; 0 is never a handle, freed numbers are not reissued.
template <typename Object>
struct HandleTable {
  HandleEntry<Object>** entries;
  int32_t capacity;
  int32_t count;  // highest number issued
};

// The persistent record "Tarn-Crypto" of one program.
struct CryptoState {
  unsigned long version;  // SSLeay () when the routines were bound
  HandleTable<RSA> rsa;
  HandleTable<X509> x509;
#define CRYPTO_ROUTINE_FIELD(name, result, parameters, optional, alternative) result(*name) parameters;
  CRYPTO_ROUTINES(CRYPTO_ROUTINE_FIELD)
#undef CRYPTO_ROUTINE_FIELD
};

// The messages of the library, byte for byte.
inline constexpr char kUnsupportedCipher[] = "Unsupported cipher";
inline constexpr char kUnsupportedDigest[] = "Unsupported digest";
inline constexpr char kNoSha256[] = "The OpenSSL library in use does not support SHA256";

// The running program's state, bound and registered on first use; null (with
// the reason recorded) when a routine is missing. The state is looked up for
// the program on every call, so no later program can reach a freed one.
CryptoState* crypto_state_get(TnProgram* program);

// Records the program's newest message as the record "Tarn-Crypto-Error".
void crypto_set_error(TnProgram* program, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The recorded message, or null when none was recorded.
const char* crypto_recorded_error(TnProgram* program);

// 2 for "hex" in any letter case, 1 (raw bytes) for every other text.
int32_t crypto_format(const char* text, int32_t length);

// Two lower-case hex characters per byte, no terminator.
void crypto_hex(const unsigned char* bytes, int32_t length, char* out);

// PEM pass-phrase callback: user is the pass-phrase variable.
int crypto_passphrase_callback(char* buffer, int size, int writing, void* user);

// A lent text argument with its length (embedded NULs allowed).
struct Text {
  const char* data;
  int32_t length;
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(data); }
};

TnVariable* argument(TnVariableHash* parameters, int32_t position);
Text text_argument(TnVariableHash* parameters, int32_t position);
int32_t integer_argument(TnVariableHash* parameters, int32_t position);

// A host block of size bytes, or null when size does not fit the host's 32-bit sizes.
unsigned char* allocate_bytes(TnProgram* program, int64_t size);

// Hands length bytes of block (capacity bytes from allocate_bytes) to variable.
void hand_over(TnVariable* variable, unsigned char* block, int32_t length, int64_t capacity);

// A digest as hex text (format 2) or raw bytes (format 1) into variable.
void set_digest(TnProgram* program, TnVariable* variable, const unsigned char* digest, int32_t length,
                int32_t format);

// A digest context of the state's routines, destroyed with the scope; every
// step's answer is checked.
class DigestContext {
public:
  explicit DigestContext(CryptoState* state) : state(state), context(state->EVP_MD_CTX_create()) {}
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  ~DigestContext();

  // Starts md afresh and feeds data; false on failure.
  bool Start(const EVP_MD* md, const void* data, size_t length);
  // The whole digest of data into out (room for the digest's size); false on failure.
  bool Digest(const EVP_MD* md, const void* data, size_t length, unsigned char* out, unsigned int* written);

  CryptoState* state;
  EVP_MD_CTX* context;  // null when creation failed
};

// The named digest or cipher, or null with "Unsupported digest" or
// "Unsupported cipher" recorded.
const EVP_MD* named_digest(TnProgram* program, CryptoState* state, TnVariable* name);
const EVP_CIPHER* named_cipher(TnProgram* program, CryptoState* state, TnVariable* name);

// A new EVP_PKEY that shares key (one more reference on it), or null.
EVP_PKEY* shared_pkey(CryptoState* state, RSA* key);

}  // namespace crypto
