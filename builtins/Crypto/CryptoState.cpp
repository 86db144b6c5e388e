// The per-program state record with its bound OpenSSL routines, the error
// record, and the argument and result helpers of TNBCrypto.
#include "builtins/Crypto/CryptoState.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "builtins/Crypto/Handles.h"
#include "framework/Hash.h"

namespace crypto {

namespace {

// The record's key and its length without the terminator: sizeof counts the trailing NUL, so
// "Tarn-Crypto" gives 12 and the length 11.
constexpr char kStateKey[] = "Tarn-Crypto";
constexpr int32_t kStateKeyLength = sizeof(kStateKey) - 1;
constexpr char kErrorKey[] = "Tarn-Crypto-Error";
constexpr int32_t kErrorKeyLength = sizeof(kErrorKey) - 1;
// Slots each handle table starts with, all null, with no number issued yet.
constexpr int32_t kFirstCapacity = 512;
// Stack room for one formatted message including its terminator; longer messages are cut to 8191
// characters.
constexpr int32_t kMessageRoom = 8192;

// Looks one routine up, then its alternative; false when a required one is missing.
template <typename Routine>
bool bind(TnProgram* program, Routine& slot, const char* name, bool optional, const char* alternative) {
  // The slot is written even when both lookups fail, so a missing optional routine such as
  // EVP_sha256 stays null and callers must test it before use.
  void* address = tnProgram_SSL_Function(program, name);
  if (!address && alternative) address = tnProgram_SSL_Function(program, alternative);
  slot = reinterpret_cast<Routine>(address);
  return address || optional;
}

// The name a failed lookup reports: the last one tried.
const char* missing_name(const char* name, const char* alternative) { return alternative ? alternative : name; }

// Binds every routine in lookup order; the first missing name, or null.
const char* bind_routines(TnProgram* program, CryptoState& state) {
// Expands to one test per routine, in the order CRYPTO_ROUTINES lists them, and returns at the
// first failure; for HMAC_CTX_cleanup with neither name present the reported name is
// "HMAC_cleanup".
#define CRYPTO_ROUTINE_BIND(name, result, parameters, optional, alternative) \
  if (!bind(program, state.name, #name, optional, alternative)) return missing_name(#name, alternative);
  CRYPTO_ROUTINES(CRYPTO_ROUTINE_BIND)
#undef CRYPTO_ROUTINE_BIND
  return nullptr;
}

template <typename Object>
HandleTable<Object> new_table(TnProgram* program) {
  auto** entries = static_cast<HandleEntry<Object>**>(tnProgram_Allocate(program, kFirstCapacity * sizeof(void*)));
  std::fill_n(entries, kFirstCapacity, nullptr);
  return {entries, kFirstCapacity, 0};
}

template <typename Object>
void free_table(TnProgram* program, HandleTable<Object>& table, void (*release)(Object*)) {
  // Numbers run from 1 through count because 0 is never issued; each entry goes through
  // release_entry with the table's release routine.
  for (int32_t number = 1; number <= table.count; number++) release_entry(program, table, number, release);
  tnProgram_Free(program, table.entries);
}

// Release callback of "Tarn-Crypto": every key, certificate and table.
void crypto_state_free(TnProgram* program, void* data) {
  // Both tables are released before the record itself, since RSA_free and X509_free are read from
  // the record.
  auto* state = static_cast<CryptoState*>(data);
  free_table(program, state->rsa, state->RSA_free);
  free_table(program, state->x509, state->X509_free);
  tnProgram_Free(program, state);
}

void free_message(TnProgram* program, void* text) { tnProgram_Free(program, text); }

}  // namespace

CryptoState* crypto_state_get(TnProgram* program) {
  if (auto* state = static_cast<CryptoState*>(tnProgram_Lookup_Persistent(program, kStateKey, kStateKeyLength)))
    return state;
  auto* state = static_cast<CryptoState*>(tnProgram_Allocate(program, sizeof(CryptoState)));
  // On a missing routine the record is freed without being registered, so the next call finds
  // nothing under the key and tries binding again.
  if (const char* missing = bind_routines(program, *state)) {
    crypto_set_error(program, "Unable to load SSL routine %s\n", missing);
    tnProgram_Free(program, state);
    return nullptr;
  }
  state->version = state->SSLeay();
  state->rsa = new_table<RSA>(program);
  state->x509 = new_table<X509>(program);
  // The password-based algorithms are added once per program, when its record is created and
  // before the record reaches any caller.
  state->PKCS5_PBE_add();
  state->PKCS12_PBE_add();
  // Registration hands the record to the host with crypto_state_free as its release, which frees
  // both tables and then the record.
  tnProgram_Register_Persistent(program, kStateKey, kStateKeyLength, state, crypto_state_free);
  return state;
}

void crypto_set_error(TnProgram* program, const char* format, ...) {
  char message[kMessageRoom];
  va_list arguments;
  va_start(arguments, format);
  int written = std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  // vsnprintf answers the length it wanted, not what it wrote: a negative answer becomes 0, and
  // 10000 becomes 8191, the bytes actually in message.
  size_t length = std::min(size_t(std::max(written, 0)), sizeof message - 1);
  auto* copy = static_cast<char*>(tnProgram_Allocate(program, int32_t(length + 1)));
  std::memcpy(copy, message, length);
  copy[length] = '\0';
  // The message is copied to a host block so it outlives this frame; crypto_recorded_error reads
  // it back under the same key.
  tnProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, copy, free_message);
}

const char* crypto_recorded_error(TnProgram* program) {
  return static_cast<const char*>(tnProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
}

int32_t crypto_format(const char* text, int32_t length) {
  // Only a three-character text can match: "HEX" gives 2, while "hex " or "hexa" gives 1.
  return length == 3 && compare_nocase(text, "hex", 3) == 0 ? 2 : 1;
}

void crypto_hex(const unsigned char* bytes, int32_t length, char* out) {
  // High nibble first: byte 0xA5 becomes 'a' then '5', so out needs 2 * length bytes.
  static constexpr char digits[] = "0123456789abcdef";
  for (int32_t i = 0; i < length; i++) {
    *out++ = digits[bytes[i] >> 4];
    *out++ = digits[bytes[i] & 15];
  }
}

int crypto_passphrase_callback(char* buffer, int size, int, void* user) {
  int32_t length = 0;
  const char* text = tnVariable_Value(static_cast<TnVariable*>(user), &length);
  // The copy is clamped to the buffer's size and is never negative; the writing flag is ignored,
  // and the count returned is how much of the pass-phrase was used.
  int count = std::max(0, std::min(size, int(length)));
  std::memcpy(buffer, text, size_t(count));
  return count;
}

TnVariable* argument(TnVariableHash* parameters, int32_t position) { return tnVariableHash_Index(parameters, position); }

Text text_argument(TnVariableHash* parameters, int32_t position) {
  Text text{nullptr, 0};
  text.data = tnVariable_Value(argument(parameters, position), &text.length);
  return text;
}

int32_t integer_argument(TnVariableHash* parameters, int32_t position) {
  return tnVariable_Value_Integer(argument(parameters, position));
}

unsigned char* allocate_bytes(TnProgram* program, int64_t size) {
  if (size <= 0 || size > INT32_MAX) return nullptr;
  return static_cast<unsigned char*>(tnProgram_Allocate(program, int32_t(size)));
}

void hand_over(TnVariable* variable, unsigned char* block, int32_t length, int64_t capacity) {
  tnVariable_SetValue_Nocopy(variable, reinterpret_cast<char*>(block), length, int32_t(capacity));
}

void set_digest(TnProgram* program, TnVariable* variable, const unsigned char* digest, int32_t length,
                int32_t format) {
  if (format != 2) {
    tnVariable_SetValue(variable, reinterpret_cast<const char*>(digest), length);
    return;
  }
  // Two characters per byte plus one spare byte: a 32-byte digest takes a 65-byte block holding 64
  // characters.
  unsigned char* text = allocate_bytes(program, 2 * int64_t(length) + 1);
  crypto_hex(digest, length, reinterpret_cast<char*>(text));
  hand_over(variable, text, 2 * length, 2 * int64_t(length) + 1);
}

DigestContext::~DigestContext() {
  if (context) state->EVP_MD_CTX_destroy(context);
}

bool DigestContext::Start(const EVP_MD* md, const void* data, size_t length) {
  // Each Start re-initializes the context, so one DigestContext can hash repeatedly, as the PBKDF1
  // rounds do; a null context fails at once.
  return context && state->EVP_DigestInit(context, md) == 1 && state->EVP_DigestUpdate(context, data, length) == 1;
}

bool DigestContext::Digest(const EVP_MD* md, const void* data, size_t length, unsigned char* out,
                           unsigned int* written) {
  return Start(md, data, length) && state->EVP_DigestFinal(context, out, written) == 1;
}

const EVP_MD* named_digest(TnProgram* program, CryptoState* state, TnVariable* name) {
  const EVP_MD* md = state->EVP_get_digestbyname(tnVariable_Value(name, nullptr));
  if (!md) crypto_set_error(program, "%s", kUnsupportedDigest);
  return md;
}

const EVP_CIPHER* named_cipher(TnProgram* program, CryptoState* state, TnVariable* name) {
  const EVP_CIPHER* cipher = state->EVP_get_cipherbyname(tnVariable_Value(name, nullptr));
  if (!cipher) crypto_set_error(program, "%s", kUnsupportedCipher);
  return cipher;
}

EVP_PKEY* shared_pkey(CryptoState* state, RSA* key) {
  EVP_PKEY* pkey = state->EVP_PKEY_new();
  if (!pkey) return nullptr;
  // The extra reference is taken before assigning, so the new EVP_PKEY owns one reference while
  // the caller keeps its own; freeing either leaves the other usable.
  if (state->RSA_up_ref(key) != 1) {
    state->EVP_PKEY_free(pkey);
    return nullptr;
  }
  if (state->EVP_PKEY_assign(pkey, kEvpPkeyRsa, key) != 1) {
    // Assignment failed, so the reference taken above is dropped again before the empty EVP_PKEY
    // is freed.
    state->RSA_free(key);
    state->EVP_PKEY_free(pkey);
    return nullptr;
  }
  return pkey;
}

}  // namespace crypto
