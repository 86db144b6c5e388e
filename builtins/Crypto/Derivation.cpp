// Password-based key derivation (RFC 2898): PBKDF1 over a digest, PBKDF2
// over its HMAC.
#include <cstring>

#include "builtins/Crypto/CryptoBuiltins.h"
#include "framework/Hash.h"

using namespace crypto;

namespace {

// PBKDF1 is defined for these digests only.
constexpr const char* kPbkdf1Digests[] = {"md2", "md5", "sha1"};

// A derived key longer than this is refused: it bounds every size below
// long before any of them could overflow the host's 32-bit lengths.
constexpr int32_t kMaxDerivedKeyLength = 1 << 20;

// The length must match exactly before the case-insensitive compare, so "SHA1" passes while "sha"
// or "sha1x" fail even though one is a prefix of the other.
bool pbkdf1_digest(Text name) {
  for (const char* digest : kPbkdf1Digests) {
    if (size_t(name.length) == std::strlen(digest) && compare_nocase(name.data, digest, uint32_t(name.length)) == 0)
      return true;
  }
  return false;
}

// The parameters both derivations share.
struct Derivation {
  Text password;
  Text salt;
  int32_t iterations;
  int32_t length;
  TnVariable* key;
};

// Positions 1 to 5 follow the digest name at position 0, which each builtin reads on its own.
Derivation derivation_arguments(TnVariableHash* parameters) {
  return {text_argument(parameters, 1), text_argument(parameters, 2), integer_argument(parameters, 3),
          integer_argument(parameters, 4), argument(parameters, 5)};
}

// An old-style HMAC context in a host block, cleaned up and freed with the scope.
class HmacContext {
public:
  // The context lives in a host block of kHmacContextSize bytes and is initialized in place by
  // HMAC_CTX_init.
  HmacContext(TnProgram* program, CryptoState* state)
      : program(program),
        state(state),
        context(static_cast<HMAC_CTX*>(tnProgram_Allocate(program, kHmacContextSize))) {
    state->HMAC_CTX_init(context);
  }
  HmacContext(const HmacContext&) = delete;
  HmacContext& operator=(const HmacContext&) = delete;
  // Cleanup runs before the block is returned, so the routine never touches freed memory.
  ~HmacContext() {
    state->HMAC_CTX_cleanup(context);
    tnProgram_Free(program, context);
  }

  // HMAC (password, salt || INT (index)) into out.
  bool FirstBlock(const EVP_MD* md, const Derivation& derivation, uint32_t index, unsigned char* out) {
    // INT (index) is a four-byte big-endian counter: block 1 appends 00 00 00 01 to the salt.
    const unsigned char counter[4] = {uint8_t(index >> 24), uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index)};
    unsigned int written = 0;
    return state->HMAC_Init(context, derivation.password.data, derivation.password.length, md) == 1 &&
           state->HMAC_Update(context, derivation.salt.bytes(), size_t(derivation.salt.length)) == 1 &&
           state->HMAC_Update(context, counter, sizeof counter) == 1 &&
           state->HMAC_Final(context, out, &written) == 1;
  }

  TnProgram* program;
  CryptoState* state;
  HMAC_CTX* context;
};

// Block index of PBKDF2: U1 = the first HMAC, then Uj = HMAC (Uj-1), all XORed.
bool pbkdf2_block(HmacContext& hmac, const EVP_MD* md, const Derivation& derivation, uint32_t index, int32_t size,
                  unsigned char* u, unsigned char* block) {
  // block starts as U1 and u as its copy; with iterations 1 the loop never runs and the block is
  // U1 alone.
  if (!hmac.FirstBlock(md, derivation, index, block)) return false;
  std::memcpy(u, block, size_t(size));
  for (int32_t round = 1; round < derivation.iterations; round++) {
    // HMAC writes each Uj over Uj-1 in u, so only the newest U is kept while block collects the
    // XOR of all of them.
    if (!hmac.state->HMAC(md, derivation.password.data, derivation.password.length, u, size_t(size), u, nullptr))
      return false;
    for (int32_t i = 0; i < size; i++) block[i] ^= u[i];
  }
  return true;
}

}  // namespace

// crypto_pbkdf1 (digestname, password, salt, iterations, dklen, &dk).
TARN_EXPORT int bi_crypto_pbkdf1(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  // The result stays 0 until the end, so every early return reports failure, with the reason
  // recorded where one is.
  tnVariable_SetValue_Integer(result, 0);
  Derivation derivation = derivation_arguments(parameters);
  // PBKDF1 takes exactly an 8-byte salt; any other length is refused before the state is bound.
  if (derivation.salt.length != 8) {
    crypto_set_error(program, "Invalid salt length");
    return 0;
  }
  if (derivation.iterations <= 0) {
    crypto_set_error(program, "Invalid number of iterations");
    return 0;
  }
  if (!pbkdf1_digest(text_argument(parameters, 0))) {
    crypto_set_error(program, "Invalid digest");
    return 0;
  }
  CryptoState* state = crypto_state_get(program);
  const EVP_MD* md = state ? named_digest(program, state, argument(parameters, 0)) : nullptr;
  if (!md) return 0;
  int32_t size = state->EVP_MD_size(md);
  // A PBKDF1 key is at most one digest long: with sha1, dklen 20 is the maximum and 21 is refused.
  if (derivation.length <= 0 || derivation.length > size) {
    crypto_set_error(program, "Invalid derived key length");
    return 0;
  }
  unsigned char* t = allocate_bytes(program, int64_t(size) + 1);
  DigestContext digest(state);
  unsigned int written = 0;
  // T1 hashes password then salt; each later round hashes the previous T back into t itself, so
  // iterations 1000 gives 999 rounds after T1.
  bool done = digest.Start(md, derivation.password.data, size_t(derivation.password.length)) &&
              state->EVP_DigestUpdate(digest.context, derivation.salt.data, size_t(derivation.salt.length)) == 1 &&
              state->EVP_DigestFinal(digest.context, t, &written) == 1;
  for (int32_t round = 1; done && round < derivation.iterations; round++)
    done = digest.Digest(md, t, size_t(size), t, &written);
  if (!done) {
    tnProgram_Free(program, t);
    return 0;
  }
  // Only the first dklen bytes become the variable's value; the rest of the block stays as its
  // spare capacity.
  hand_over(derivation.key, t, derivation.length, int64_t(size) + 1);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// crypto_pbkdf2 (digestname, password, salt, iterations, dklen, &dk).
TARN_EXPORT int bi_crypto_pbkdf2(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  Derivation derivation = derivation_arguments(parameters);
  if (derivation.iterations <= 0) {
    crypto_set_error(program, "Invalid number of iterations");
    return 0;
  }
  if (derivation.length <= 0 || derivation.length > kMaxDerivedKeyLength) {
    crypto_set_error(program, "Invalid derived key length");
    return 0;
  }
  CryptoState* state = crypto_state_get(program);
  const EVP_MD* md = state ? named_digest(program, state, argument(parameters, 0)) : nullptr;
  if (!md) return 0;
  int64_t size = state->EVP_MD_size(md);
  if (size <= 0) return 0;
  // Blocks are rounded up: dklen 50 with a 20-byte digest needs 3 blocks and a 61-byte block, of
  // which only 50 bytes are handed over.
  int64_t blocks = (derivation.length + size - 1) / size;
  int64_t capacity = size * blocks + 1;
  unsigned char* u = allocate_bytes(program, size);
  unsigned char* out = allocate_bytes(program, capacity);
  bool done = true;
  {
    // The context sits in its own scope so its cleanup and free happen before u is freed and
    // before the result is handed over.
    HmacContext hmac(program, state);
    for (int64_t index = 1; done && index <= blocks; index++)
      done = pbkdf2_block(hmac, md, derivation, uint32_t(index), int32_t(size), u, out + (index - 1) * size);
  }
  tnProgram_Free(program, u);
  if (!done) {
    tnProgram_Free(program, out);
    return 0;
  }
  hand_over(derivation.key, out, derivation.length, capacity);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}
