// TNBCrypto's function table: one row per builtin, in the order loaders and
// scripts know it.
#include <iterator>

#include "builtins/Crypto/CryptoBuiltins.h"

namespace crypto {

namespace {

using binding::Name;
using binding::row;

// Each row gives a builtin's script name, then its parameter names, then the function it runs; a
// leading & marks a parameter taken by reference, such as &dk, which bi_crypto_pbkdf1 fills with
// the derived key. Since loaders and scripts rely on the row order, a row's position matters as
// much as its content, and binding::end_of_table closes the list.
constexpr BuiltinFunction functions[] = {
    row<"rsa_generate_keypair", "pubkey_file", "privkey_file", "bits", "e", "passphrase">(bi_rsa_generate_keypair),
    row<"rsa_generate_keypair_mem", "&pubkey", "&privkey", "bits", "e", "passphrase">(bi_rsa_generate_keypair_mem),
    row<"rsa_generate_keypair_mem_cipher", "&pubkey", "&privkey", "bits", "e", "passphrase", "ciphername">(
        bi_rsa_generate_keypair_mem_cipher),
    row<"rsa_load_publickey", "pubkey_file", "&rsa">(bi_rsa_load_publickey),
    row<"rsa_load_publickey_mem", "pubkey", "&rsa">(bi_rsa_load_publickey_mem),
    row<"rsa_load_privatekey", Name{"privkey_file", 11}, "&rsa", "passphrase">(bi_rsa_load_privatekey),
    row<"rsa_load_privatekey_mem", "privkey", "&rsa", "passphrase">(bi_rsa_load_privatekey_mem),
    row<"rsa_save_privatekey", "privkey_file", "&rsa", "passphrase">(bi_rsa_save_privatekey),
    row<"rsa_save_privatekey_mem", "&privkey", "&rsa", "passphrase">(bi_rsa_save_privatekey_mem),
    row<"rsa_save_privatekey_mem_cipher", "&privkey", "&rsa", "passphrase", "ciphername">(
        bi_rsa_save_privatekey_mem_cipher),
    row<"rsa_public_encrypt", "rsa", "plaintext", "&encrypted">(bi_rsa_public_encrypt),
    row<"rsa_public_decrypt", "rsa", "encrypted", "&plaintext">(bi_rsa_public_decrypt),
    row<"rsa_private_encrypt", "rsa", "plaintext", "&encrypted">(bi_rsa_private_encrypt),
    row<"rsa_private_decrypt", "rsa", "encrypted", "&plaintext">(bi_rsa_private_decrypt),
    row<"rsa_sign", "rsa", "buffer", "&signature">(bi_rsa_sign),
    row<"rsa_verify", "rsa", "buffer", "signature">(bi_rsa_verify),
    row<"rsa_free", "&rsa">(bi_rsa_free),
    row<"x509_load", "cert", Name{"&x509", 3}>(bi_x509_load),
    row<"x509_create", "cert", Name{"&x509", 3}>(bi_x509_create),
    row<"x509_verify", Name{"&x509", 3}, "trusted_certs">(bi_x509_verify),
    row<"x509_rsa_publickey", "&x509", "&rsa">(bi_x509_rsa_publickey),
    row<"x509_free", "&rsa">(bi_x509_free),
    row<"crypto_rand_bytes", "n">(bi_crypto_rand_bytes),
    row<"crypto_base64_encode", "data">(bi_crypto_base64_encode),
    row<"crypto_base64_decode", "data">(bi_crypto_base64_decode),
    row<"bf_encrypt", "key", "plaintext", "&encrypted">(bi_bf_encrypt),
    row<"bf_decrypt", "key", "encrypted", "&plaintext">(bi_bf_decrypt),
    row<"crypto_md5", "buffer">(bi_crypto_md5),
    row<"crypto_md5_file", "file", "location", "&hash">(bi_crypto_md5_file),
    row<"crypto_sha1", "&buffer", "format", "&result">(bi_crypto_sha1),
    row<"crypto_sha256", "&buffer", "format", "&result">(bi_crypto_sha256),
    row<"crypto_hmac_md5", "&buffer", "key", "format", "&result">(crypto_hmac_md5),
    row<"crypto_hmac_sha1", "&buffer", "key", "format", "&result">(bi_crypto_hmac_sha1),
    row<"crypto_hmac_sha256", "&buffer", "key", "format", "&result">(bi_crypto_hmac_sha256),
    row<"crypto_cipher_block_size", "ciphername">(bi_crypto_cipher_block_size),
    row<"crypto_cipher_key_length", "ciphername">(bi_crypto_cipher_key_length),
    row<"crypto_cipher_iv_length", "ciphername">(bi_crypto_cipher_iv_length),
    row<"crypto_cipher_mode", "ciphername">(bi_crypto_cipher_mode),
    row<"crypto_evp_encrypt", "ciphername", "key", "iv", "plaintext", "&encrypted">(bi_crypto_evp_encrypt),
    row<"crypto_evp_decrypt", "ciphername", "key", "iv", "encrypted", "&plaintext">(bi_crypto_evp_decrypt),
    row<"crypto_digest_block_size", "digestname">(bi_crypto_digest_block_size),
    row<"crypto_digest_size", "digestname">(bi_crypto_digest_size),
    row<"crypto_evp_digest", "digestname", "&buffer", "&digest">(bi_crypto_evp_digest),
    row<"crypto_evp_hmac", "digestname", "key", "&buffer", "&digest">(bi_crypto_evp_hmac),
    row<"crypto_xor", "&buffer", "&dest">(bi_crypto_xor),
    row<"crypto_pbkdf1", "digestname", "password", "salt", "iterations", "dklen", "&dk">(bi_crypto_pbkdf1),
    row<"crypto_pbkdf2", "digestname", "password", "salt", "iterations", "dklen", "&dk">(bi_crypto_pbkdf2),
    row<"crypto_library_version", "info">(bi_crypto_library_version),
    row<"crypto_last_error">(bi_crypto_last_error),
    row<"crypto_last_ssl_error">(bi_crypto_last_ssl_error),
    binding::end_of_table,
};

// Counting the rows at compile time means adding or removing a builtin stops the build until this
// number is changed with it, which keeps the row count and the expected table size from drifting
// apart.
static_assert(std::size(functions) == 51, "50 builtins and the terminator");

// The table pairs a leading field of 1 with the rows; it has static storage inside this unit, so
// the address handed out below stays valid for as long as the library stays loaded.
const BuiltinFunctionTable table = {1, functions};

}  // namespace

}  // namespace crypto

// The exported entry point by which the host reaches the library's builtins: it builds nothing, so
// every call returns the same address, and since the rows are constexpr they never change after
// load.
TARN_EXPORT const BuiltinFunctionTable* tarn_function_table() { return &crypto::table; }
