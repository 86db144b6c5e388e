// The builtin bodies of TNBCrypto, in table order. Each returns at once on the
// release call (program null); the return value means nothing.
#pragma once

#include "builtins/Crypto/CryptoState.h"

#define CRYPTO_BODY(name) TARN_EXPORT int bi_##name(TnProgram*, TnVariableHash*, TnVariable*, void**);

// RSA keys and X.509 certificates.
CRYPTO_BODY(rsa_generate_keypair)
CRYPTO_BODY(rsa_generate_keypair_mem)
CRYPTO_BODY(rsa_generate_keypair_mem_cipher)
CRYPTO_BODY(rsa_load_publickey)
CRYPTO_BODY(rsa_load_publickey_mem)
CRYPTO_BODY(rsa_load_privatekey)
CRYPTO_BODY(rsa_load_privatekey_mem)
CRYPTO_BODY(rsa_save_privatekey)
CRYPTO_BODY(rsa_save_privatekey_mem)
CRYPTO_BODY(rsa_save_privatekey_mem_cipher)
CRYPTO_BODY(rsa_public_encrypt)
CRYPTO_BODY(rsa_public_decrypt)
CRYPTO_BODY(rsa_private_encrypt)
CRYPTO_BODY(rsa_private_decrypt)
CRYPTO_BODY(rsa_sign)
CRYPTO_BODY(rsa_verify)
CRYPTO_BODY(rsa_free)
CRYPTO_BODY(x509_load)
CRYPTO_BODY(x509_create)
CRYPTO_BODY(x509_verify)
CRYPTO_BODY(x509_rsa_publickey)
CRYPTO_BODY(x509_free)

// Random bytes, base64, digests, HMACs, ciphers, key derivation, errors.
CRYPTO_BODY(crypto_rand_bytes)
CRYPTO_BODY(crypto_base64_encode)
CRYPTO_BODY(crypto_base64_decode)
CRYPTO_BODY(bf_encrypt)
CRYPTO_BODY(bf_decrypt)
CRYPTO_BODY(crypto_md5)
CRYPTO_BODY(crypto_md5_file)
CRYPTO_BODY(crypto_sha1)
CRYPTO_BODY(crypto_sha256)
CRYPTO_BODY(crypto_hmac_sha1)
CRYPTO_BODY(crypto_hmac_sha256)
CRYPTO_BODY(crypto_cipher_block_size)
CRYPTO_BODY(crypto_cipher_key_length)
CRYPTO_BODY(crypto_cipher_iv_length)
CRYPTO_BODY(crypto_cipher_mode)
CRYPTO_BODY(crypto_evp_encrypt)
CRYPTO_BODY(crypto_evp_decrypt)
CRYPTO_BODY(crypto_digest_block_size)
CRYPTO_BODY(crypto_digest_size)
CRYPTO_BODY(crypto_evp_digest)
CRYPTO_BODY(crypto_evp_hmac)
CRYPTO_BODY(crypto_xor)
CRYPTO_BODY(crypto_pbkdf1)
CRYPTO_BODY(crypto_pbkdf2)
CRYPTO_BODY(crypto_library_version)
CRYPTO_BODY(crypto_last_error)
CRYPTO_BODY(crypto_last_ssl_error)

#undef CRYPTO_BODY

namespace crypto {

// HMAC-MD5 on the framework's MD5; reachable only through the function table.
int crypto_hmac_md5(TnProgram* program, TnVariableHash* parameters, TnVariable* result, void** data);

}  // namespace crypto
