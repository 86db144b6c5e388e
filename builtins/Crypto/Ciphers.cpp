// Symmetric ciphers: the measures and mode of a named cipher, encryption and
// decryption with any named cipher, and Blowfish in ECB mode.
#include <algorithm>
#include <iterator>

#include "builtins/Crypto/CryptoBuiltins.h"

using namespace crypto;

namespace {

// The whole mode field of the cipher flags (EVP_CIPH_MODE): its low three bits
// alone would report XTS, key wrap and OCB as "ecb", "cbc" and "cfb".
constexpr unsigned long kModeMask = 0xF0007;
// Indexed by the masked mode value, 0 to 4, OpenSSL's stream, ECB, CBC, CFB and OFB modes; any
// larger mode falls outside and crypto_cipher_mode reports it as unrecognized.
constexpr const char* kModeNames[] = {"stream", "ecb", "cbc", "cfb", "ofb"};

using CipherMeasure = int (*CryptoState::*)(const EVP_CIPHER*);

// One direction of a cipher: the Init, Update and Final routines.
struct Direction {
  // Pointers to CryptoState's routine fields, so one Run body serves both directions by picking
  // the fields at call time.
  int (*CryptoState::*init)(EVP_CIPHER_CTX*, const EVP_CIPHER*, const unsigned char*, const unsigned char*);
  int (*CryptoState::*update)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
  int (*CryptoState::*final)(EVP_CIPHER_CTX*, unsigned char*, int*);
};

// Shared by the named-cipher and Blowfish builtins.
constexpr Direction kEncrypt{&CryptoState::EVP_EncryptInit, &CryptoState::EVP_EncryptUpdate,
                             &CryptoState::EVP_EncryptFinal};
constexpr Direction kDecrypt{&CryptoState::EVP_DecryptInit, &CryptoState::EVP_DecryptUpdate,
                             &CryptoState::EVP_DecryptFinal};

// After masking, values 0 and 1 are stream and ECB; named_cipher_run treats anything above 1 as a
// mode that takes an IV.
unsigned long cipher_mode(CryptoState* state, const EVP_CIPHER* cipher) {
  return state->EVP_CIPHER_flags(cipher) & kModeMask;
}

// A cipher context of the state's routines, freed with the scope.
class CipherContext {
public:
  // The context may be null; each caller checks it before calling Run.
  explicit CipherContext(CryptoState* state) : state(state), context(state->EVP_CIPHER_CTX_new()) {}
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  // Frees the context on every return path, failures in Run included.
  ~CipherContext() {
    if (context) state->EVP_CIPHER_CTX_free(context);
  }

  // Runs the cipher over input into output; false, output untouched, when a step fails.
  bool Run(TnProgram* program, const EVP_CIPHER* cipher, const Direction& direction, const unsigned char* key,
           const unsigned char* iv, Text input, TnVariable* output) {
    // Taken as at least 1, so a stream cipher or a reported zero still gives a nonzero divisor.
    int block = std::max(state->EVP_CIPHER_block_size(cipher), 1);
    // Room for the input rounded down to whole blocks, one more block for padding, and one extra
    // byte. For example, block 16 and input 20 give (1 + 1) * 16 + 1 = 33; input 32 gives 49,
    // enough for 48 padded bytes.
    int64_t capacity = (int64_t(input.length) / block + 1) * block + 1;
    unsigned char* out = allocate_bytes(program, capacity);
    if (!out) return false;
    state->EVP_CIPHER_CTX_init(context);
    int written = 0, last = 0;
    // The short-circuit skips later steps once one fails; Final writes after the bytes Update
    // wrote, and a decryption with bad padding fails here.
    if ((state->*direction.init)(context, cipher, key, iv) != 1 ||
        (state->*direction.update)(context, out, &written, input.bytes(), input.length) != 1 ||
        (state->*direction.final)(context, out + written, &last) != 1) {
      // Freed on failure so nothing reaches output.
      tnProgram_Free(program, out);
      return false;
    }
    state->EVP_CIPHER_CTX_cleanup(context);
    // The result length is the Update bytes plus the Final bytes; capacity is the allocated size.
    hand_over(output, out, written + last, capacity);
    return true;
  }

  CryptoState* state;
  EVP_CIPHER_CTX* context;  // null when creation failed
};

// crypto_cipher_block_size, _key_length, _iv_length (ciphername): -1 on failure.
int cipher_measure(TnProgram* program, TnVariableHash* parameters, TnVariable* result, CipherMeasure measure) {
  if (!program) return 0;
  // Set first so that every failure path leaves -1.
  tnVariable_SetValue_Integer(result, -1);
  CryptoState* state = crypto_state_get(program);
  const EVP_CIPHER* cipher = state ? named_cipher(program, state, argument(parameters, 0)) : nullptr;
  // The member pointer picks which measure of the cipher is reported.
  if (cipher) tnVariable_SetValue_Integer(result, (state->*measure)(cipher));
  return 0;
}

// crypto_evp_encrypt / crypto_evp_decrypt (ciphername, key, iv, input, &output).
int named_cipher_run(TnProgram* program, TnVariableHash* parameters, TnVariable* result, const Direction& direction) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  const EVP_CIPHER* cipher = state ? named_cipher(program, state, argument(parameters, 0)) : nullptr;
  if (!cipher) return 0;
  // Stream and ECB ciphers take no IV, whatever the parameter holds.
  bool uses_iv = cipher_mode(state, cipher) > 1;
  // The IV parameter is read only when the mode uses one.
  Text iv = uses_iv ? text_argument(parameters, 2) : Text{nullptr, 0};
  CipherContext context(state);
  // A failed context creation leaves result 0 and sets no error text.
  if (!context.context) return 0;
  Text key = text_argument(parameters, 1);
  // The key must match exactly; a 16-byte key for a cipher whose key length is 32 is refused.
  if (key.length != state->EVP_CIPHER_key_length(cipher)) {
    crypto_set_error(program, "Incorrect key length");
    return 0;
  }
  // Checked only for modes that take an IV.
  if (uses_iv && iv.length != state->EVP_CIPHER_iv_length(cipher)) {
    crypto_set_error(program, "Incorrect IV length");
    return 0;
  }
  if (context.Run(program, cipher, direction, key.bytes(), iv.bytes(), text_argument(parameters, 3),
                  argument(parameters, 4)))
    tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// bf_encrypt / bf_decrypt (key, input, &output): Blowfish-ECB with a 16-byte key.
int blowfish_run(TnProgram* program, TnVariableHash* parameters, TnVariable* result, const Direction& direction) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  const EVP_CIPHER* cipher = state->EVP_bf_ecb();
  Text key = text_argument(parameters, 0);
  // Unlike named_cipher_run, a wrong key length or a missing cipher sets no error text.
  if (!cipher || key.length != state->EVP_CIPHER_key_length(cipher)) return 0;
  CipherContext context(state);
  if (context.context &&
      context.Run(program, cipher, direction, key.bytes(), nullptr, text_argument(parameters, 1), argument(parameters, 2)))
    tnVariable_SetValue_Integer(result, 1);
  return 0;
}

}  // namespace

TARN_EXPORT int bi_crypto_cipher_block_size(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                            void**) {
  return cipher_measure(program, parameters, result, &CryptoState::EVP_CIPHER_block_size);
}

TARN_EXPORT int bi_crypto_cipher_key_length(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                            void**) {
  return cipher_measure(program, parameters, result, &CryptoState::EVP_CIPHER_key_length);
}

TARN_EXPORT int bi_crypto_cipher_iv_length(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                           void**) {
  return cipher_measure(program, parameters, result, &CryptoState::EVP_CIPHER_iv_length);
}

// crypto_cipher_mode (ciphername): the mode's name, "unknown" on failure.
TARN_EXPORT int bi_crypto_cipher_mode(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  const char* name = "unknown";
  CryptoState* state = crypto_state_get(program);
  if (const EVP_CIPHER* cipher = state ? named_cipher(program, state, argument(parameters, 0)) : nullptr) {
    unsigned long mode = cipher_mode(state, cipher);
    // An unknown cipher name leaves "unknown" without setting a text here; a known cipher with a
    // mode beyond the table also records an error.
    if (mode < std::size(kModeNames))
      name = kModeNames[mode];
    else
      crypto_set_error(program, "Unrecognized cipher mode");
  }
  tnVariable_SetValue(result, name, -1);
  return 0;
}

// The two named-cipher builtins differ only in the direction table they pass.
TARN_EXPORT int bi_crypto_evp_encrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return named_cipher_run(program, parameters, result, kEncrypt);
}

TARN_EXPORT int bi_crypto_evp_decrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return named_cipher_run(program, parameters, result, kDecrypt);
}

// Blowfish builtins pass the same direction tables, with the cipher fixed to ECB.
TARN_EXPORT int bi_bf_encrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return blowfish_run(program, parameters, result, kEncrypt);
}

TARN_EXPORT int bi_bf_decrypt(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return blowfish_run(program, parameters, result, kDecrypt);
}
