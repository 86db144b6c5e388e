// Digests and HMACs: MD5 and HMAC-MD5 on the framework's own code, SHA-1,
// SHA-256 and every named digest through OpenSSL.
#include "builtins/Crypto/CryptoBuiltins.h"
#include "framework/MD5.h"

using namespace crypto;

namespace {

constexpr int32_t kFileBlock = 8192;

// A fixed-size digest routine of the state (SHA1 or SHA256).
using FixedDigest = unsigned char* (*CryptoState::*)(const unsigned char*, size_t, unsigned char*);
// A digest of the state for the keyed form (EVP_sha1 or EVP_sha256).
using DigestMaker = const EVP_MD* (*CryptoState::*)();
// A measure of a digest (EVP_MD_block_size or EVP_MD_size).
using DigestMeasure = int (*CryptoState::*)(const EVP_MD*);

// crypto_sha1 / crypto_sha256 (&buffer, format, &result).
int fixed_digest(TnProgram* program, TnVariableHash* parameters, TnVariable* result, FixedDigest routine,
                 int32_t size) {
  // Setting the result to 0 before anything else makes every early return below report failure,
  // and the caller sees 1 only once the digest is stored.
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  // The state holds the routine as a member pointer that may be null. A missing routine is
  // reported through crypto_set_error rather than called.
  if (!(state->*routine)) {
    crypto_set_error(program, "%s", kNoSha256);
    return 0;
  }
  Text buffer = text_argument(parameters, 0);
  // The buffer is sized kMaxDigestSize for any routine. Only the first size bytes are formatted:
  // 20 for SHA-1 and 32 for SHA-256, as the two callers pass.
  unsigned char digest[kMaxDigestSize];
  if (!(state->*routine)(buffer.bytes(), size_t(buffer.length), digest)) return 0;
  Text format = text_argument(parameters, 1);
  // The format text picks the output encoding through crypto_format, and the formatted digest goes
  // into parameter 2 instead of the result.
  set_digest(program, argument(parameters, 2), digest, size, crypto_format(format.data, format.length));
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// crypto_hmac_sha1 / crypto_hmac_sha256 (&buffer, key, format, &result).
int keyed_digest(TnProgram* program, TnVariableHash* parameters, TnVariable* result, DigestMaker maker) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  if (!state) return 0;
  // As with the fixed routines, a digest maker the state lacks is reported rather than called.
  if (!(state->*maker)) {
    crypto_set_error(program, "%s", kNoSha256);
    return 0;
  }
  Text buffer = text_argument(parameters, 0), key = text_argument(parameters, 1);
  unsigned char digest[kMaxDigestSize];
  unsigned int length = 0;
  // HMAC reports its own output length, so one path serves both digests without a size argument:
  // 20 bytes for SHA-1 and 32 for SHA-256.
  if (!state->HMAC((state->*maker)(), key.data, key.length, buffer.bytes(), size_t(buffer.length), digest, &length))
    return 0;
  Text format = text_argument(parameters, 2);
  set_digest(program, argument(parameters, 3), digest, int32_t(length), crypto_format(format.data, format.length));
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// crypto_digest_block_size / crypto_digest_size (digestname): -1 on failure.
int digest_measure(TnProgram* program, TnVariableHash* parameters, TnVariable* result, DigestMeasure measure) {
  if (!program) return 0;
  // The result is -1 unless the state exists and the name resolves to a digest, in which case it
  // becomes that digest's block size or output size.
  tnVariable_SetValue_Integer(result, -1);
  CryptoState* state = crypto_state_get(program);
  const EVP_MD* md = state ? named_digest(program, state, argument(parameters, 0)) : nullptr;
  if (md) tnVariable_SetValue_Integer(result, (state->*measure)(md));
  return 0;
}

void set_md5_hex(TnVariable* variable, const unsigned char* digest) {
  // The buffer holds exactly 32 hex characters and no terminator, which is enough because the
  // length is passed explicitly when storing.
  char hex[32];
  MD5::ToHex(digest, hex);
  tnVariable_SetValue(variable, hex, 32);
}

}  // namespace

TARN_EXPORT int bi_crypto_md5(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  Text buffer = text_argument(parameters, 0);
  unsigned char digest[16];
  // MD5 runs on the framework's own code, with no crypto state needed. The hex text of the digest
  // becomes the result itself, not a success flag.
  MD5().Digest(buffer.data, uint32_t(buffer.length), digest);
  set_md5_hex(result, digest);
  return 0;
}

TARN_EXPORT int bi_crypto_md5_file(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  int32_t length = 0;
  char* path = tnVariable_Value_NS(argument(parameters, 0), &length);
  // The location argument selects the root for the path. The path copy is freed as soon as the
  // open has used it.
  TnFile* file = tnFile_Open(program, location_parameter(argument(parameters, 1)), path, length, 1);
  tnProgram_Free(program, path);
  if (!file) return 0;
  MD5 md5;
  unsigned char block[kFileBlock];
  int32_t count = 0;
  while ((count = tnFile_Read(file, block, kFileBlock)) == kFileBlock) md5.Update(block, kFileBlock);
  tnFile_Close(file);
  // The file is closed before this check, so a negative count, which is a read error, returns
  // without leaking the handle.
  if (count < 0) return 0;
  unsigned char digest[16];
  // Final consumes the trailing partial block, which may be empty, and produces the 16-byte
  // digest.
  md5.Final(block, uint32_t(count), digest);
  set_md5_hex(argument(parameters, 2), digest);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

TARN_EXPORT int bi_crypto_sha1(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return fixed_digest(program, parameters, result, &CryptoState::SHA1, 20);
}

TARN_EXPORT int bi_crypto_sha256(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return fixed_digest(program, parameters, result, &CryptoState::SHA256, 32);
}

namespace crypto {

int crypto_hmac_md5(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  Text buffer = text_argument(parameters, 0), key = text_argument(parameters, 1);
  Text format = text_argument(parameters, 2);
  unsigned char digest[16];
  // HMAC-MD5 also runs without CryptoState and has no failure path here, so once a program is
  // given the result is always 1.
  MD5().HMAC(buffer.data, uint32_t(buffer.length), key.data, uint32_t(key.length), digest);
  set_digest(program, argument(parameters, 3), digest, 16, crypto_format(format.data, format.length));
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

}  // namespace crypto

TARN_EXPORT int bi_crypto_hmac_sha1(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return keyed_digest(program, parameters, result, &CryptoState::EVP_sha1);
}

TARN_EXPORT int bi_crypto_hmac_sha256(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return keyed_digest(program, parameters, result, &CryptoState::EVP_sha256);
}

TARN_EXPORT int bi_crypto_digest_block_size(TnProgram* program, TnVariableHash* parameters, TnVariable* result,
                                            void**) {
  return digest_measure(program, parameters, result, &CryptoState::EVP_MD_block_size);
}

TARN_EXPORT int bi_crypto_digest_size(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  return digest_measure(program, parameters, result, &CryptoState::EVP_MD_size);
}

// crypto_evp_digest (digestname, &buffer, &digest): the raw digest.
TARN_EXPORT int bi_crypto_evp_digest(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  const EVP_MD* md = state ? named_digest(program, state, argument(parameters, 0)) : nullptr;
  if (!md) return 0;
  Text buffer = text_argument(parameters, 1);
  // The buffer gets one byte more than the digest size. hand_over receives both this capacity and
  // the actual length.
  int64_t capacity = int64_t(state->EVP_MD_size(md)) + 1;
  unsigned char* out = allocate_bytes(program, capacity);
  if (!out) return 0;
  unsigned int length = 0;
  // On a failed digest the buffer is still owned here, so it is freed before returning.
  if (!DigestContext(state).Digest(md, buffer.data, size_t(buffer.length), out, &length)) {
    tnProgram_Free(program, out);
    return 0;
  }
  // After hand_over, parameter 2 owns the buffer, so it must not be freed here.
  hand_over(argument(parameters, 2), out, int32_t(length), capacity);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}

// crypto_evp_hmac (digestname, key, &buffer, &digest): the raw HMAC.
TARN_EXPORT int bi_crypto_evp_hmac(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void**) {
  if (!program) return 0;
  tnVariable_SetValue_Integer(result, 0);
  CryptoState* state = crypto_state_get(program);
  const EVP_MD* md = state ? named_digest(program, state, argument(parameters, 0)) : nullptr;
  if (!md) return 0;
  Text key = text_argument(parameters, 1), buffer = text_argument(parameters, 2);
  int64_t capacity = int64_t(state->EVP_MD_size(md)) + 1;
  unsigned char* out = allocate_bytes(program, capacity);
  if (!out) return 0;
  unsigned int length = 0;
  // Unlike crypto_hmac_sha1, the key comes from parameter 1 and the buffer from parameter 2, and
  // the raw HMAC goes to parameter 3 without formatting.
  if (!state->HMAC(md, key.data, key.length, buffer.bytes(), size_t(buffer.length), out, &length)) {
    tnProgram_Free(program, out);
    return 0;
  }
  hand_over(argument(parameters, 3), out, int32_t(length), capacity);
  tnVariable_SetValue_Integer(result, 1);
  return 0;
}
