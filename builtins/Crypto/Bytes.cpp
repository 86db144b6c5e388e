// Byte builtins of TNBCrypto: random bytes, base64, XOR, and the library's
// version and error texts.
#include <algorithm>
#include <cstring>

#include "builtins/Crypto/CryptoBuiltins.h"
#include "framework/Base64.h"

using namespace crypto;

// crypto_rand_bytes (n): n random bytes; the value stays unset on any failure.
TARN_EXPORT int bi_crypto_rand_bytes(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  int32_t count = integer_argument(parameters, 0);
  if (count < 1) return 0;
  CryptoState* state = crypto_state_get(program);
  unsigned char* bytes = state ? allocate_bytes(program, int64_t(count) + 1) : nullptr;
  if (!bytes) return 0;
  if (state->RAND_bytes(bytes, count) != 1) {
    tnProgram_Free(program, bytes);
    return 0;
  }
  hand_over(result, bytes, count, int64_t(count) + 1);
  return 0;
}

// crypto_base64_encode (data): the base64 text.
TARN_EXPORT int bi_crypto_base64_encode(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  Text data = text_argument(parameters, 0);
  int64_t capacity = int64_t(data.length) / 3 * 4 + 5;
  unsigned char* text = allocate_bytes(program, capacity);
  if (!text) return 0;
  hand_over(result, text, base64_encode(data.data, reinterpret_cast<char*>(text), data.length), capacity);
  return 0;
}

// crypto_base64_decode (data): the decoded bytes.
TARN_EXPORT int bi_crypto_base64_decode(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  Text data = text_argument(parameters, 0);
  int64_t capacity = int64_t(data.length) + 1;
  unsigned char* bytes = allocate_bytes(program, capacity);
  if (!bytes) return 0;
  hand_over(result, bytes, base64_decode(data.data, reinterpret_cast<char*>(bytes), data.length), capacity);
  return 0;
}

// crypto_xor (&buffer, &dest): dest becomes a new value, dest XOR buffer over
// the shorter length; the text the host lent is never written.
TARN_EXPORT int bi_crypto_xor(TnProgram* program, TnVariableHash* parameters, TnVariable*, void**) {
  if (!program) return 0;
  Text buffer = text_argument(parameters, 0), dest = text_argument(parameters, 1);
  int32_t count = std::min(buffer.length, dest.length);
  if (count == 0) return 0;
  unsigned char* bytes = allocate_bytes(program, int64_t(dest.length) + 1);
  if (!bytes) return 0;
  std::memcpy(bytes, dest.data, size_t(dest.length));
  for (int32_t i = 0; i < count; i++) bytes[i] ^= buffer.bytes()[i];
  hand_over(argument(parameters, 1), bytes, dest.length, int64_t(dest.length) + 1);
  return 0;
}

// crypto_library_version (info): OpenSSL's version text for info.
TARN_EXPORT int bi_crypto_library_version(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                          void**) {
  if (!program) return 0;
  CryptoState* state = crypto_state_get(program);
  const char* text = state ? state->SSLeay_version(integer_argument(parameters, 0)) : nullptr;
  tnVariable_SetValue(result, text ? text : "", -1);
  return 0;
}

// crypto_last_error (): the recorded message, else the reason of OpenSSL's next error.
TARN_EXPORT int bi_crypto_last_error(TnProgram* program, TnVariableHash*, TnVariable* result, void**) {
  if (!program) return 0;
  const char* text = crypto_recorded_error(program);
  if (!text) {
    CryptoState* state = crypto_state_get(program);
    unsigned long code = state ? state->ERR_get_error() : 0;
    text = code ? state->ERR_reason_error_string(code) : nullptr;
  }
  tnVariable_SetValue(result, text ? text : "", -1);
  return 0;
}

// crypto_last_ssl_error (): OpenSSL's next error code, taken off its queue.
TARN_EXPORT int bi_crypto_last_ssl_error(TnProgram* program, TnVariableHash*, TnVariable* result, void**) {
  if (!program) return 0;
  CryptoState* state = crypto_state_get(program);
  tnVariable_SetValue_Integer(result, state ? int32_t(state->ERR_get_error()) : 0);
  return 0;
}
